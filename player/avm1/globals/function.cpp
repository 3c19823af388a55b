// Function: call and apply, and the Function constructor.
#include "builtins.h"

namespace nxr::avm1 {

namespace {

// The first argument becomes this, with null and undefined both passed as undefined; the remaining
// arguments go to the call unchanged. A non-function this gives undefined.
Value functionCall(Activation& act, Object* self, std::span<const Value> args) {
  if (!self || !self->isFunction()) return Value();
  Value thisValue = arg(args, 0);
  if (thisValue.isNullish()) thisValue = Value();
  const std::span<const Value> rest = args.empty() ? args : args.subspan(1);
  return act.engine.call(act, Value(self), thisValue, rest);
}

Value functionApply(Activation& act, Object* self, std::span<const Value> args) {
  if (!self || !self->isFunction()) return Value();
  Value thisValue = arg(args, 0);
  if (thisValue.isNullish()) thisValue = Value();
  std::vector<Value> list;
  // The second argument is read as array-like through lengthOf and elementOf, capped at
  // ArrayObject::kMaxLength. A non-object gives no arguments; apply(o, [1, 2]) calls with 1 and 2.
  if (Object* a = arg(args, 1).asObject()) {
    const double n = lengthOf(act, a);
    for (size_t i = 0; i < size_t(n) && i < ArrayObject::kMaxLength; ++i) {
      list.push_back(elementOf(act, a, i));
    }
  }
  return act.engine.call(act, Value(self), thisValue, list);
}

// Serves both calls and construction. The first argument is returned unchanged; with none, a fresh
// object with no prototype link.
Value functionCtor(Activation& act, Object*, std::span<const Value> args) {
  if (!args.empty()) return args[0];
  Object* o = act.engine.heap().make<Object>(nullptr);
  o->deleteProto();
  return Value(o);
}

}  // namespace

void installFunction(Engine& e) {
  Object* p = e.functionProto;
  FunctionObject* ctor = e.makeNative(functionCtor, functionCtor, p);
  e.functionCtor = ctor;
  e.global->defineOwn(u"Function", fnValue(ctor), attr::DontEnum);
  e.defineMethod(p, u"call", functionCall);
  e.defineMethod(p, u"apply", functionApply);
  // Constructors made before Function existed get their link now.
  e.objectCtor->setProto(Value(p));
}

}  // namespace nxr::avm1
