// Boolean: the constructor, toString and valueOf.
#include "builtins.h"

namespace nxr::avm1 {

namespace {

// Called without new, Boolean() with no argument yields undefined rather than false, and extra
// arguments are ignored.
Value booleanCall(Activation& act, Object*, std::span<const Value> args) {
  if (args.empty()) return Value();
  return Value(act.engine.toBool(act, args[0]));
}

// With new, the converted first argument (false when there is none) becomes the object's
// primitive, which is what toString and valueOf read back.
Value booleanCtor(Activation& act, Object* self, std::span<const Value> args) {
  if (self) {
    self->primitive = Value(args.empty() ? false : act.engine.toBool(act, args[0]));
    self->hasPrimitive = true;
  }
  return objValue(self);
}

Value toString(Activation&, Object* self, std::span<const Value>) {
  // Anything whose primitive is not a boolean, including a null self, gives undefined.
  if (!self || !self->primitive.isBool()) return Value();
  return Value(self->primitive.asBool() ? u"true" : u"false");
}

Value valueOf(Activation&, Object* self, std::span<const Value>) {
  if (!self || !self->primitive.isBool()) return Value();
  return self->primitive;
}

}  // namespace

void installBoolean(Engine& e) {
  Object* p = e.makeObject();
  // The prototype carries false as its own primitive, so calling toString or valueOf on
  // Boolean.prototype itself gives false.
  p->primitive = Value(false);
  p->hasPrimitive = true;
  e.booleanProto = p;
  defineClass(e, u"Boolean", booleanCall, booleanCtor, p);
  e.defineMethod(p, u"toString", toString);
  e.defineMethod(p, u"valueOf", valueOf);
}

}  // namespace nxr::avm1
