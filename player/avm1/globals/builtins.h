// Helpers shared by the built-in classes.
#pragma once

#include <cmath>
#include <initializer_list>

#include "../engine.h"

namespace nxr::avm1 {

// The activation a native runs in: natives get the caller's, which is what the reference
// player uses for version rules inside built-ins.
inline Value objValue(Object* o) { return o ? Value(o) : Value(); }
inline Value fnValue(FunctionObject* f) { return Value(static_cast<Object*>(f)); }

// Reads a length or index argument as the built-ins do: NaN as 0, truncated.
inline double intArg(Engine& e, Activation& act, std::span<const Value> args, size_t i,
                     double fallback) {
  if (i >= args.size() || args[i].isUndefined()) return fallback;
  return double(e.toInt32(act, args[i]));
}

// A constructor function with a fresh prototype object, stored on _global under `name`.
FunctionObject* defineClass(Engine& e, StringView name, NativeFunction call, NativeFunction ctor,
                            Object* prototype);

// The object of a package such as flash.geom under _global, made when missing.
Object* packageObject(Engine& e, std::initializer_list<StringView> path);

// Array-like access that also works on plain objects.
double lengthOf(Activation& act, Object* o);
Value elementOf(Activation& act, Object* o, size_t i);

// NetConnection's requests: the body of the calls a connection made since its last request
// (false when there are none), and the reply's delivery to their responders.
bool netConnectionRequest(Activation& act, Object* connection, std::string& body);
void netConnectionReply(Activation& act, Object* connection, bool ok,
                        const std::vector<uint8_t>& bytes);

}  // namespace nxr::avm1
