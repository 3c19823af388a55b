// AsBroadcaster: listener lists and broadcastMessage, added to any object by initialize.
#include "builtins.h"

namespace nxr::avm1 {

namespace {

// Reads the _listeners member through getMember; a missing member, or one that is not an array,
// gives null.
ArrayObject* listeners(Activation& act, Object* self) {
  Value v = act.engine.getMember(act, self, u"_listeners");
  Object* o = v.asObject();
  return o && o->isArray() ? static_cast<ArrayObject*>(o) : nullptr;
}

// Listeners match as `==` matches them (undefined and null alike, numbers and their text).
bool sameListener(const Value& a, const Value& b, int version) {
  // Example: "1" and 1 match through the number conversion, while NaN matches nothing, not even
  // NaN.
  if (a.isNullish() || b.isNullish()) return a.isNullish() && b.isNullish();
  if (a.isObject() || b.isObject()) return a.asObject() == b.asObject();
  if (a.type() == b.type()) {
    if (a.isString()) return a.asString() == b.asString();
    if (a.isBool()) return a.asBool() == b.asBool();
  }
  return primitiveToNumber(a, version) == primitiveToNumber(b, version);
}

// Removes only the first match and answers whether one was found.
bool removeFrom(ArrayObject* list, const Value& l, int version) {
  for (size_t i = 0; i < list->elements.size(); ++i) {
    if (sameListener(list->elements[i], l, version)) {
      list->elements.erase(list->elements.begin() + long(i));
      return true;
    }
  }
  return false;
}

// A listener already there moves to the end; a missing list is made anew.
Value addListener(Activation& act, Object* self, std::span<const Value> args) {
  // A null self answers true and does nothing.
  if (!self) return Value(true);
  ArrayObject* list = listeners(act, self);
  if (!list) {
    list = act.engine.makeArray();
    act.engine.setMember(act, self, u"_listeners", Value(static_cast<Object*>(list)));
  }
  const Value l = arg(args, 0);
  removeFrom(list, l, act.version);
  list->elements.push_back(l);
  return Value(true);
}

// Answers true only when a matching listener was found and removed.
Value removeListener(Activation& act, Object* self, std::span<const Value> args) {
  ArrayObject* list = self ? listeners(act, self) : nullptr;
  if (!list) return Value(false);
  return Value(removeFrom(list, arg(args, 0), act.version));
}

// Calls the named method on each listener, with the listener as this and the arguments after the
// name. It loops over a rooted copy, so listeners added or removed during the broadcast don't
// change this round. Answers true when there was at least one listener.
Value broadcastMessage(Activation& act, Object* self, std::span<const Value> args) {
  ArrayObject* list = self ? listeners(act, self) : nullptr;
  if (!list || args.empty()) return Value();
  Engine& e = act.engine;
  const String name = e.toString(act, args[0]);
  const std::vector<Value> snapshot = list->elements;
  act.valueRoots.insert(act.valueRoots.end(), snapshot.begin(), snapshot.end());
  for (auto& l : snapshot) {
    // An empty name calls the listener itself.
    Value f = name.empty() ? l : e.getMember(act, l, name);
    e.call(act, f, l, args.subspan(1));
  }
  return Value(!snapshot.empty());
}

// Copies the three methods from AsBroadcaster onto the object and puts a new empty _listeners
// array there, replacing any earlier list. All four members are hidden from enumeration.
Value initialize(Activation& act, Object*, std::span<const Value> args) {
  Object* o = arg(args, 0).asObject();
  if (!o) return Value();
  Engine& e = act.engine;
  Object* b = e.asBroadcaster;
  for (const char16_t* n : {u"broadcastMessage", u"addListener", u"removeListener"}) {
    e.setMember(act, o, n, e.getMember(act, b, n));
    if (Property* p = o->findOwn(n, true)) p->flags |= attr::DontEnum;
  }
  e.setMember(act, o, u"_listeners", Value(static_cast<Object*>(e.makeArray())));
  if (Property* p = o->findOwn(u"_listeners", true)) p->flags |= attr::DontEnum;
  return Value();
}

Value broadcasterCall(Activation&, Object*, std::span<const Value>) { return Value(); }

}  // namespace

// Calling AsBroadcaster does nothing. Its methods sit on the class object itself, which is where
// initialize copies them from.
void installBroadcaster(Engine& e) {
  Object* p = e.makeObject();
  FunctionObject* b = defineClass(e, u"AsBroadcaster", broadcasterCall, nullptr, p);
  e.asBroadcaster = b;
  e.defineMethod(b, u"initialize", initialize);
  e.defineMethod(b, u"addListener", addListener);
  e.defineMethod(b, u"removeListener", removeListener);
  e.defineMethod(b, u"broadcastMessage", broadcastMessage);
}

// Makes `o` a broadcaster, as the built-in objects with listeners are.
void makeBroadcaster(Engine& e, Object* o) {
  Activation act(e, 8);
  // Runs initialize as a script call would, with o as its only argument.
  const Value args[] = {Value(o)};
  initialize(act, nullptr, args);
}

}  // namespace nxr::avm1
