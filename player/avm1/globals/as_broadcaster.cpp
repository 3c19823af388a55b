// AsBroadcaster: listener lists and broadcastMessage, added to any object by initialize.
#include "builtins.h"

namespace nxr::avm1 {

namespace {

ArrayObject* listeners(Activation& act, Object* self) {
  Value v = act.engine.getMember(act, self, u"_listeners");
  Object* o = v.asObject();
  return o && o->isArray() ? static_cast<ArrayObject*>(o) : nullptr;
}

Value addListener(Activation& act, Object* self, std::span<const Value> args) {
  if (!self) return Value(true);
  ArrayObject* list = listeners(act, self);
  if (!list) return Value(true);
  const Value l = arg(args, 0);
  for (auto& v : list->elements) {
    if (v.type() == l.type() && v.asObject() == l.asObject() && l.isObject()) return Value(true);
  }
  list->elements.push_back(l);
  return Value(true);
}

Value removeListener(Activation& act, Object* self, std::span<const Value> args) {
  ArrayObject* list = self ? listeners(act, self) : nullptr;
  if (!list) return Value(false);
  const Value l = arg(args, 0);
  for (size_t i = 0; i < list->elements.size(); ++i) {
    const Value& v = list->elements[i];
    if (v.isObject() && l.isObject() && v.asObject() == l.asObject()) {
      list->elements.erase(list->elements.begin() + long(i));
      return Value(true);
    }
  }
  return Value(false);
}

Value broadcastMessage(Activation& act, Object* self, std::span<const Value> args) {
  ArrayObject* list = self ? listeners(act, self) : nullptr;
  if (!list || args.empty()) return Value();
  Engine& e = act.engine;
  const String name = e.toString(act, args[0]);
  const std::vector<Value> snapshot = list->elements;
  act.valueRoots.insert(act.valueRoots.end(), snapshot.begin(), snapshot.end());
  for (auto& l : snapshot) {
    Value f = e.getMember(act, l, name);
    e.call(act, f, l, args.subspan(1));
  }
  return Value(!snapshot.empty());
}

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
  const Value args[] = {Value(o)};
  initialize(act, nullptr, args);
}

}  // namespace nxr::avm1
