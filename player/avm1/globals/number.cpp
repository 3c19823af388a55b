// Number: the constructor, its constants and toString with a radix.
#include <limits>

#include "builtins.h"

namespace nxr::avm1 {

namespace {

// Called without new, Number gives a primitive number and no object; Number() with no argument is
// 0.
Value numberCall(Activation& act, Object*, std::span<const Value> args) {
  if (args.empty()) return Value(0.0);
  return Value(act.engine.toNumber(act, args[0]));
}

// Stores the converted number in the new object's primitive slot, which valueOf and toString read
// back; without a self the conversion still runs.
Value numberCtor(Activation& act, Object* self, std::span<const Value> args) {
  const double n = args.empty() ? 0.0 : act.engine.toNumber(act, args[0]);
  if (self) {
    self->primitive = Value(n);
    self->hasPrimitive = true;
  }
  return objValue(self);
}

Value toString(Activation& act, Object* self, std::span<const Value> args) {
  // Only objects holding a numeric primitive answer; any other this gives undefined.
  if (!self || !self->hasPrimitive || !self->primitive.isNumber()) return Value();
  const double n = self->primitive.asNumber();
  int radix = 10;
  if (!args.empty() && !args[0].isUndefined()) radix = act.engine.toInt32(act, args[0]);
  // A missing or undefined radix, or one outside 2 to 36, falls back to decimal: 37 and 1 both
  // print base 10, and 16.7 truncates to 16.
  if (radix < 2 || radix > 36) radix = 10;
  return Value(numberToRadixString(n, radix));
}

// Returns the primitive of any object that has one, without checking that it is a number.
Value valueOf(Activation&, Object* self, std::span<const Value>) {
  if (!self || !self->hasPrimitive) return Value();
  return self->primitive;
}

}  // namespace

void installNumber(Engine& e) {
  Object* p = e.makeObject();
  // The prototype itself holds 0, so the methods called on it see the number 0 rather than
  // returning undefined.
  p->primitive = Value(0.0);
  p->hasPrimitive = true;
  e.numberProto = p;
  FunctionObject* ctor = defineClass(e, u"Number", numberCall, numberCtor, p);
  e.defineMethod(p, u"toString", toString);
  e.defineMethod(p, u"valueOf", valueOf);
  const uint16_t constant = attr::DontEnum | attr::DontDelete | attr::ReadOnly;
  ctor->defineOwn(u"MAX_VALUE", Value(std::numeric_limits<double>::max()), constant);
  // MIN_VALUE is the smallest positive denormal double, not the smallest normal one.
  ctor->defineOwn(u"MIN_VALUE", Value(std::numeric_limits<double>::denorm_min()), constant);
  ctor->defineOwn(u"NaN", Value(std::numeric_limits<double>::quiet_NaN()), constant);
  ctor->defineOwn(u"NEGATIVE_INFINITY", Value(-std::numeric_limits<double>::infinity()), constant);
  ctor->defineOwn(u"POSITIVE_INFINITY", Value(std::numeric_limits<double>::infinity()), constant);
}

}  // namespace nxr::avm1
