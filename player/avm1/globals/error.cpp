// Error: message, name and toString.
#include "builtins.h"

namespace nxr::avm1 {

namespace {

Value errorCtor(Activation& act, Object* self, std::span<const Value> args) {
  // The message is set only for a defined first argument. Otherwise it is inherited from the
  // prototype's "Error".
  if (self && !args.empty() && !args[0].isUndefined()) {
    act.engine.setMember(act, self, u"message", args[0]);
  }
  return objValue(self);
}

Value errorCall(Activation& act, Object*, std::span<const Value> args) {
  // Error() without new builds a fresh object on errorProto and runs the constructor on it.
  Object* o = act.engine.heap().make<Object>(act.engine.errorProto);
  return errorCtor(act, o, args);
}

Value toString(Activation& act, Object* self, std::span<const Value>) {
  if (!self) return Value();
  // Reads message through getMember so the prototype default applies. The name is not part of the
  // result.
  return Value(act.engine.toString(act, act.engine.getMember(act, self, u"message")));
}

}  // namespace

void installError(Engine& e) {
  Object* p = e.makeObject();
  e.errorProto = p;
  defineClass(e, u"Error", errorCall, errorCtor, p);
  // The defaults are DontEnum, so they stay out of for..in enumeration of errors.
  p->defineOwn(u"message", Value(u"Error"), attr::DontEnum);
  p->defineOwn(u"name", Value(u"Error"), attr::DontEnum);
  e.defineMethod(p, u"toString", toString);
}

}  // namespace nxr::avm1
