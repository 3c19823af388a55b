// Object: the root prototype's methods (hasOwnProperty, addProperty, watch...), the Object
// constructor and Object.registerClass.
#include "builtins.h"

namespace nxr::avm1 {

// Builds a native function with separate call and construct handlers and the given prototype,
// binds it on the global under the name, hidden from for-in, and returns it so callers can add
// static members.
FunctionObject* defineClass(Engine& e, StringView name, NativeFunction call, NativeFunction ctor,
                            Object* prototype) {
  FunctionObject* f = e.makeNative(call, ctor, prototype);
  e.global->defineOwn(name, fnValue(f), attr::DontEnum);
  return f;
}

// Arrays report their element count directly; any other object's length member is read, possibly
// through a getter, and converted: NaN, infinite, zero or negative values give 0, and 3.7 gives 3.
double lengthOf(Activation& act, Object* o) {
  if (!o) return 0;
  if (o->isArray()) return double(static_cast<ArrayObject*>(o)->elements.size());
  const double n = act.engine.toNumber(act, act.engine.getMember(act, o, u"length"));
  return std::isfinite(n) && n > 0 ? std::trunc(n) : 0;
}

// For arrays an index past the end is undefined; any other object is asked for the member named by
// the decimal index, so 2 reads "2".
Value elementOf(Activation& act, Object* o, size_t i) {
  if (o && o->isArray()) {
    auto* a = static_cast<ArrayObject*>(o);
    return i < a->elements.size() ? a->elements[i] : Value();
  }
  return act.engine.getMember(act, o, numberToString(double(i)));
}

namespace {

Value objectCall(Activation& act, Object*, std::span<const Value> args) {
  Engine& e = act.engine;
  // A non-nullish argument is wrapped by toObject.
  if (!args.empty() && !args[0].isNullish()) return Value(e.toObject(act, args[0]));
  // Called as a function without a value, Object makes an object without a prototype.
  Object* o = e.heap().make<Object>(nullptr);
  o->deleteProto();
  return Value(o);
}

Value objectConstruct(Activation& act, Object* self, std::span<const Value> args) {
  // new Object(x) with a non-nullish x returns x's object instead of the freshly made self.
  if (!args.empty() && !args[0].isNullish()) return Value(act.engine.toObject(act, args[0]));
  return Value(self);
}

Value hasOwnProperty(Activation& act, Object* self, std::span<const Value> args) {
  if (!self || args.empty()) return Value(false);
  // Properties hidden from this version still count as own.
  const String name = act.engine.toString(act, args[0]);
  return Value(self->hasSpecial(act, name) || self->findOwn(name, act.caseSensitive()) != nullptr);
}

Value isPropertyEnumerable(Activation& act, Object* self, std::span<const Value> args) {
  if (!self || args.empty()) return Value(false);
  const String name = act.engine.toString(act, args[0]);
  // Special properties count as enumerable, except length.
  if (self->hasSpecial(act, name)) return Value(name != u"length");
  const Property* p = self->findOwn(name, act.caseSensitive());
  return Value(p && !(p->flags & attr::DontEnum));
}

// The walk starts at the argument's prototype, so o.isPrototypeOf(o) is false; the 256-step cap
// ends the loop on a cyclic chain, and a non-object argument gives false.
Value isPrototypeOf(Activation& act, Object* self, std::span<const Value> args) {
  Object* o = arg(args, 0).asObject();
  int d = 0;
  for (Object* p = o ? o->proto() : nullptr; p && d < 256; p = p->proto(), ++d) {
    if (p == self) return Value(true);
  }
  (void)act;
  return Value(false);
}

Value objectToString(Activation&, Object* self, std::span<const Value>) {
  // Functions print as "[type Function]"; every other object, arrays included, prints "[object
  // Object]".
  if (self && self->isFunction()) return Value(u"[type Function]");
  return Value(u"[object Object]");
}

Value objectValueOf(Activation&, Object* self, std::span<const Value>) {
  if (self && self->hasPrimitive) return self->primitive;
  return objValue(self);
}

// Needs a non-empty name and a function getter; a setter that is not a function is dropped, which
// makes the property read-only.
Value addProperty(Activation& act, Object* self, std::span<const Value> args) {
  if (!self || args.size() < 2) return Value(false);
  const String name = act.engine.toString(act, args[0]);
  Object* getter = args[1].asObject();
  Object* setter = arg(args, 2).asObject();
  if (name.empty() || !getter || !getter->isFunction()) return Value(false);
  if (setter && !setter->isFunction()) setter = nullptr;
  // A property of that name goes: the new one comes last, enumerable.
  self->removeOwn(name, act.caseSensitive());
  // The stored value stays undefined; reads and writes go through the attached getter and setter.
  Property* p = &self->defineOwn(name, Value());
  p->getter = getter;
  p->setter = setter;
  return Value(true);
}

// At most one watcher per name; any existing one whose name matches under the current case rule is
// erased first, so the new spelling becomes the key. The third argument is kept with the callback.
Value watch(Activation& act, Object* self, std::span<const Value> args) {
  if (!self || args.size() < 2) return Value(false);
  Object* cb = args[1].asObject();
  if (!cb || !cb->isFunction()) return Value(false);
  const String name = act.engine.toString(act, args[0]);
  auto& w = self->watchers();
  for (auto it = w.begin(); it != w.end(); ++it) {
    if (act.caseSensitive() ? it->first == name : equalsIgnoreCase(it->first, name)) {
      w.erase(it);
      break;
    }
  }
  w[name] = Watcher{cb, arg(args, 2)};
  return Value(true);
}

// Returns true only when a watcher was actually removed.
Value unwatch(Activation& act, Object* self, std::span<const Value> args) {
  if (!self || args.empty()) return Value(false);
  const String name = act.engine.toString(act, args[0]);
  auto& w = self->watchers();
  for (auto it = w.begin(); it != w.end(); ++it) {
    if (act.caseSensitive() ? it->first == name : equalsIgnoreCase(it->first, name)) {
      w.erase(it);
      return Value(true);
    }
  }
  return Value(false);
}

Value registerClass(Activation& act, Object*, std::span<const Value> args) {
  // With fewer than two arguments nothing changes.
  if (args.size() < 2) return Value(false);
  const String name = act.engine.toString(act, args[0]);
  Object* ctor = args[1].asObject();
  // Only a function registers; null unregisters; anything else is refused.
  if ((ctor && !ctor->isFunction()) || (!ctor && !args[1].isNull())) return Value(false);
  // Before version 7 names differing only in case are one name; the last spelling stays.
  Engine& e = act.engine;
  auto sameName = [&](StringView other) {
    return act.version < 7 ? equalsIgnoreCase(other, name) : other == name;
  };
  // Both the map and the order list are pruned, so the encoder's newest-first search over the
  // order list never finds a stale name.
  std::erase_if(e.registeredClasses, [&](const auto& entry) { return sameName(entry.first); });
  std::erase_if(e.classRegistrationOrder, sameName);
  if (ctor) {
    e.registeredClasses[name] = ctor;
    e.classRegistrationOrder.push_back(name);
  }
  return Value(true);
}

}  // namespace

void installObject(Engine& e) {
  Object* p = e.objectProto;
  // Reuses the prototype the engine already made rather than creating one, and records the
  // constructor on the engine.
  FunctionObject* ctor = e.makeNative(objectCall, objectConstruct, p);
  e.objectCtor = ctor;
  e.global->defineOwn(u"Object", fnValue(ctor), attr::DontEnum);
  e.defineMethod(p, u"hasOwnProperty", hasOwnProperty);
  e.defineMethod(p, u"isPropertyEnumerable", isPropertyEnumerable);
  e.defineMethod(p, u"isPrototypeOf", isPrototypeOf);
  e.defineMethod(p, u"toString", objectToString);
  e.defineMethod(p, u"toLocaleString", objectToString);
  e.defineMethod(p, u"valueOf", objectValueOf);
  e.defineMethod(p, u"addProperty", addProperty);
  e.defineMethod(p, u"watch", watch);
  e.defineMethod(p, u"unwatch", unwatch);
  // registerClass is a static member of the constructor, not of the prototype.
  e.defineMethod(ctor, u"registerClass", registerClass);
}

}  // namespace nxr::avm1
