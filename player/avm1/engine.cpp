/*
 * Runs script for the player. It builds the built-in objects, enters script from the host (frame
 * actions, handler calls, timers) and provides the member lookup, assignment, calls, conversions
 * and path resolution that execution uses. Each entry point makes its own Activation, whose scope
 * chain ends at the global object, and catches ScriptThrow and ScriptAbort, so script exceptions
 * and aborts stop there. Once aborted_ is set, those entry points return without running anything.
 * Prototype walks stop at kMaxProtoDepth, and collection marks engine roots plus every activation
 * reachable from `current` through `caller`.
 */
#include "engine.h"

#include <algorithm>
#include <cmath>

#include "super_object.h"

namespace nxr::avm1 {

namespace {

// Depth of prototype chains followed before a lookup gives up (a chain may loop).
constexpr int kMaxProtoDepth = 256;

// True when the name holds any path separator, for example "a.b" or "/x:y". getVariable and
// setVariable then take their path routes instead of a plain scope lookup.
bool isPathName(StringView name) {
  for (char16_t c : name) {
    if (c == '/' || c == ':' || c == '.') return true;
  }
  return false;
}

// Accepts "_level" in any case followed by at least one character, all of them digits. "_level12"
// gives 12, and "_level1a" fails. Stopping once n passes 100000 keeps n*10+9 within int, so a very
// long digit run returns false instead of overflowing.
bool levelNumber(StringView name, int& level) {
  if (name.size() <= 6 || !equalsIgnoreCase(name.substr(0, 6), u"_level")) return false;
  int n = 0;
  for (char16_t c : name.substr(6)) {
    if (c < '0' || c > '9' || n > 100000) return false;
    n = n * 10 + (c - '0');
  }
  level = n;
  return true;
}

}  // namespace

// objectProto and functionProto exist before any installer runs. makeNative gives every native
// function functionProto, so natives made during installation get a real prototype.
Engine::Engine(Host& host, int rootVersion) : host_(host), rootVersion_(rootVersion) {
  objectProto = heap_.make<Object>(nullptr);
  // Deleting the root prototype's proto makes hasProto false, so reading __proto__ on it finds
  // nothing (see getMemberRaw).
  objectProto->deleteProto();
  functionProto = heap_.make<Object>(objectProto);
  // The global object has no prototype: it answers only its own names.
  global = heap_.make<Object>(nullptr);
  global->deleteProto();
  installObject(*this);
  installFunction(*this);
  installArray(*this);
  installString(*this);
  installNumber(*this);
  installBoolean(*this);
  installMath(*this);
  installError(*this);
  installBroadcaster(*this);
  installDate(*this);
  installSystem(*this);
  installXml(*this);
  installLoadVars(*this);
  installExternalInterface(*this);
  installGlobalFunctions(*this);
  installMovieClip(*this);
  installGeom(*this);
  installBitmapData(*this);
  installSound(*this);
  installFileReference(*this);
  installAsNative(*this);
  installSharedObject(*this);
  installNetConnection(*this);
}

Engine::~Engine() { flushSharedObjects(); }

void Engine::actionLimitReached() {
  // Goes through abortScripts, so this throws ScriptAbort instead of returning.
  abortScripts(u"A script ran more than " + numberToString(double(limits_.maxActionsPerFrame)) +
               u" actions in one frame; scripts of this movie were stopped.");
}

void Engine::abortScripts(const String& why) {
  // Only the first abort sends a diagnostic; later aborts only throw. Each throw unwinds to the
  // nearest entry point: runActions, callFunctionFromHost or callHandler.
  if (!aborted_) host_.diagnostic(why);
  aborted_ = true;
  throw ScriptAbort{};
}

void Engine::checkLength(size_t length) {
  // A length equal to maxStringLength passes; one more character aborts all scripts.
  if (length > limits_.maxStringLength) {
    abortScripts(u"A script built a string longer than " +
                 numberToString(double(limits_.maxStringLength)) + u" characters; it was stopped.");
  }
}

void Engine::runActions(const MovieBytes& bytes, size_t start, size_t length, StageObject* clip,
                        int version) {
  // Frame actions run with the clip as target, base clip and `this`. Their scope chain is the
  // clip's target scope over the global scope, so a new unqualified variable lands on the clip
  // (setVariable's timeline rule).
  if (aborted_ || !clip) return;
  Activation act(*this, version);
  act.baseClip = clip;
  act.target = clip;
  act.thisValue = Value(static_cast<Object*>(clip));
  act.scope = heap_.make<Scope>(heap_.make<Scope>(nullptr, global, Scope::Kind::global), clip,
                                Scope::Kind::target);
  // An escaping ScriptThrow is traced through toStringNoThrow, because converting the thrown value
  // can itself throw. A ScriptAbort is swallowed, since abortScripts has already reported it.
  try {
    execute(act, bytes, start, length);
  } catch (const ScriptThrow& t) {
    // An uncaught exception ends this action block; the reference player prints it.
    trace(u"Warning: Uncaught exception, " + toStringNoThrow(act, t.value));
  } catch (const ScriptAbort&) {
  }
}

String Engine::toStringNoThrow(Activation& act, const Value& v) {
  // Only a ScriptThrow from the conversion becomes "[object]". A ScriptAbort still propagates to
  // the caller.
  try {
    return toString(act, v);
  } catch (const ScriptThrow&) {
    return u"[object]";
  }
}

bool Engine::callFunctionFromHost(const Value& function, const Value& thisValue,
                                  std::span<const Value> args, Value* result) {
  if (aborted_) return false;
  Object* f = function.asObject();
  if (!f || !f->isFunction()) return false;
  // The called function's own code version decides case sensitivity and the other version rules.
  // Natives and functions without code use the root movie's version.
  int version = rootVersion_;
  if (auto* fo = static_cast<FunctionObject*>(f); fo->code) version = fo->code->version;
  Activation act(*this, version);
  act.scope = heap_.make<Scope>(nullptr, global, Scope::Kind::global);
  // A clip passed as `this` also becomes the target and base clip, so paths inside the call
  // resolve from it. Otherwise both stay null.
  if (Object* t = thisValue.asObject(); t && t->asStage()) {
    act.target = act.baseClip = t->asStage();
  }
  try {
    Value r = call(act, function, thisValue, args);
    if (result) *result = r;
  } catch (const ScriptThrow& t) {
    trace(u"Warning: Uncaught exception, " + toStringNoThrow(act, t.value));
  } catch (const ScriptAbort&) {
  }
  // True whenever a function was called, even one that threw or aborted. False only when scripts
  // were already aborted or the value is not a function.
  return true;
}

bool Engine::callHandler(Object* object, StringView name, std::span<const Value> args,
                         Value* result) {
  if (!object || aborted_) return false;
  Activation act(*this, rootVersion_);
  act.scope = heap_.make<Scope>(nullptr, global, Scope::Kind::global);
  Value f;
  try {
    // The handler is looked up under the root version. A getter or __resolve that throws or aborts
    // during the lookup makes the handler count as missing.
    f = getMember(act, object, name);
  } catch (const ScriptThrow&) {
    return false;
  } catch (const ScriptAbort&) {
    return false;
  }
  if (!f.asObject() || !f.asObject()->isFunction()) return false;
  return callFunctionFromHost(f, Value(object), args, result);
}

void Engine::advanceTimers(double ms) {
  timerNow += ms;
  int fired = 0;
  for (;;) {
    // The earliest due interval first; ties by creation order.
    Interval* next = nullptr;
    for (auto& [id, iv] : intervals) {
      // The strict < keeps the first one met among equal due times.
      if (iv.due <= timerNow && (!next || iv.due < next->due)) next = &iv;
    }
    // At most 1000 firings happen per advance, whatever the clock jump. For example, a 0 ms
    // interval advanced by 5000 ms stops after 1000 firings.
    if (!next || ++fired > 1000 || aborted_) break;
    // The interval is copied because erasing a one-shot interval destroys the element `next`
    // points at, while its fields are still needed below.
    Interval iv = *next;
    if (iv.once) {
      intervals.erase(iv.id);
    } else {
      // A repeating interval is rescheduled from its old due time, not from now, so a late advance
      // catches up with several firings. The step of at least 1 ms keeps a zero interval from
      // firing forever at one time.
      next->due += std::max(iv.interval, 1.0);
    }
    // With a method name, the method is looked up on the object at each firing and called with it
    // as `this`. Otherwise the stored function runs with an undefined `this`.
    if (!iv.method.empty()) {
      if (Object* o = iv.object.asObject()) callHandler(o, iv.method, iv.args);
    } else {
      callFunctionFromHost(iv.function, Value(), iv.args, nullptr);
    }
  }
}

void Engine::maybeCollect() {
  // No collection runs while nativeDepth is nonzero, because natives in progress hold raw pointers
  // the collector cannot see.
  if (nativeDepth == 0 && heap_.wantsCollection()) collect();
}

void Engine::collect() {
  heap_.collect([&](Marker& m) {
    m.mark(global);
    for (Object* o : {objectProto, functionProto, arrayProto, stringProto, numberProto,
                      booleanProto, movieClipProto, textFieldProto, buttonProto, errorProto,
                      dateProto, xmlNodeProto, xmlProto}) {
      m.mark(o);
    }
    for (Object* o : {objectCtor, arrayCtor, functionCtor, asBroadcaster}) m.mark(o);
    for (auto& v : stack) m.mark(v);
    for (GcCell* c : held) m.mark(c);
    for (auto& [id, iv] : intervals) {
      m.mark(iv.function);
      m.mark(iv.object);
      for (auto& a : iv.args) m.mark(a);
    }
    for (auto& [name, o] : registeredClasses) m.mark(o);
    for (auto& [name, c] : externalCallbacks) m.mark(c.instance), m.mark(c.function);
    for (auto& [key, o] : sharedObjects) m.mark(o);
    for (auto& l : pendingLoads) m.mark(l.target);
    // Activations are found only through `current` and the caller links. One outside that chain is
    // not scanned, which is why call() roots native arguments only in an activation on it.
    for (Activation* a = current; a; a = a->caller) {
      m.mark(a->scope);
      m.mark(a->thisValue);
      m.mark(a->callee);
      m.mark(a->arguments);
      m.mark(a->target);
      m.mark(a->baseClip);
      m.mark(a->returnValue);
      m.mark(a->superProto);
      for (auto& r : a->registers) m.mark(r);
      for (auto* s : a->extraRoots) m.mark(s);
      for (auto& v : a->valueRoots) m.mark(v);
    }
    if (markStageRoots) markStageRoots(m);
  });
}

// ---- members ----

bool Engine::getMemberRaw(Activation& act, Object* base, StringView name, Value& out,
                          Object* thisObj, int depth) {
  // At each object on the chain, special values come first, then visible own properties, then the
  // __proto__ pseudo-name. A getter runs with the original receiver thisObj and the holding object
  // o. `depth` lets a caller count levels already walked.
  const bool cs = act.caseSensitive();
  Object* o = base;
  for (int d = depth; o && d < kMaxProtoDepth; ++d) {
    if (o->getSpecial(act, name, out)) return true;
    if (Property* p = o->findOwn(name, cs); p && propertyVisible(p->flags, act.version)) {
      if (p->getter) {
        out = callAccessor(act, p->getter, thisObj, {}, o);
      } else {
        out = p->value;
      }
      return true;
    }
    if (cs ? name == u"__proto__" : equalsIgnoreCase(name, u"__proto__")) {
      if (!o->hasProto()) return false;
      out = o->protoValue();
      // When a primitive was assigned as __proto__, that primitive is reported instead of the
      // object prototype.
      if (!o->protoPrimitive().isUndefined()) out = o->protoPrimitive();
      return true;
    }
    o = o->proto();
  }
  // A prototype chain that does not end is a script fault the reference player stops.
  if (o)
    abortScripts(
        u"A prototype chain is longer than 256 objects; scripts of this movie were stopped.");
  return false;
}

// getMemberRaw's search from `start`, for a receiver that is not made yet: a getter found on the
// way (or a chain too long) asks for the receiver object.
Engine::Lookup Engine::findOnPrototypes(Activation& act, Object* start, StringView name,
                                        Value& out) {
  const bool cs = act.caseSensitive();
  Object* o = start;
  // d starts at 1 because `start` is already one level above the string value. The limit then
  // matches getMemberRaw's walk on a boxed string.
  for (int d = 1; o && d < kMaxProtoDepth; ++d) {
    if (o->getSpecial(act, name, out)) return Lookup::found;
    if (Property* p = o->findOwn(name, cs); p && propertyVisible(p->flags, act.version)) {
      if (p->getter) return Lookup::needsObject;
      out = p->value;
      return Lookup::found;
    }
    if (cs ? name == u"__proto__" : equalsIgnoreCase(name, u"__proto__")) {
      return Lookup::needsObject;
    }
    o = o->proto();
  }
  // A chain that is too long returns needsObject, so the caller's getMemberRaw on a boxed string
  // reaches the same limit and aborts.
  return o ? Lookup::needsObject : Lookup::missing;
}

Value Engine::getMember(Activation& act, Object* base, StringView name) {
  if (!base) return Value();
  // A super object answers its own lookups.
  if (auto* s = base->asSuper()) return s->get(act, name);
  Value out;
  if (getMemberRaw(act, base, name, out, base, 0)) return out;
  // __resolve answers names that exist nowhere on the chain: the nearest plain __resolve
  // property that is an object decides (a function is called, another object answers
  // nothing); primitives, clips and getters are passed over.
  if (name != u"__resolve") {
    int d = 0;
    // For example, if obj has a function __resolve f and obj.foo exists nowhere, f("foo") is
    // called with obj as `this`. If the nearest plain __resolve holds a non-function object, the
    // result is undefined and farther ones are not tried.
    for (Object* o = base; o && d < kMaxProtoDepth; o = o->proto(), ++d) {
      const Property* p = o->findOwn(u"__resolve", act.caseSensitive());
      if (!p || p->getter || p->setter) continue;
      Object* f = p->value.asObject();
      if (!f || f->asStage()) continue;
      if (!f->isFunction()) return Value();
      const Value args[] = {Value(String(name))};
      return call(act, Value(f), Value(base), args);
    }
  }
  return Value();
}

Value Engine::getMember(Activation& act, const Value& base, StringView name) {
  if (Object* o = base.asObject()) return getMember(act, o, name);
  if (base.isString()) {
    if (name == u"length") return Value(double(base.stringLength()));
    // Methods are found on String.prototype's chain without making a String object; only the
    // names the object itself answers and getters (which see it as `this`) need one.
    if (!equalsIgnoreCase(name, u"length") && !equalsIgnoreCase(name, u"__proto__")) {
      Value out;
      const Lookup found = findOnPrototypes(act, stringProto, name, out);
      if (found == Lookup::found) return out;
      if (found == Lookup::missing) return Value();
    }
  }
  // Numbers and booleans are always boxed. A string gets here only when findOnPrototypes asked for
  // a receiver object.
  if (base.isString() || base.isNumber() || base.isBool()) {
    Object* boxed = toObject(act, base);
    Value out;
    if (getMemberRaw(act, boxed, name, out, boxed, 0)) return out;
  }
  return Value();
}

void Engine::setMember(Activation& act, const Value& base, StringView name, const Value& value) {
  // Assignments to primitive values are dropped.
  if (Object* o = base.asObject()) setMember(act, o, name, value);
}

void Engine::setMember(Activation& act, Object* base, StringView name, const Value& valueIn) {
  if (!base) return;
  const bool cs = act.caseSensitive();
  // Assigning __proto__ replaces the prototype at once, ahead of watchers and setters.
  if (cs ? name == u"__proto__" : equalsIgnoreCase(name, u"__proto__")) {
    base->setProto(valueIn);
    return;
  }
  Value value = valueIn;
  if (base->hasWatchers()) {
    auto it = base->watchers().end();
    // The loop keeps the last match, so when case-insensitive matching finds two spellings, the
    // later one in iteration order wins.
    for (auto i = base->watchers().begin(); i != base->watchers().end(); ++i) {
      if (cs ? i->first == name : equalsIgnoreCase(i->first, name)) it = i;
    }
    if (it != base->watchers().end() && it->second.callback) {
      Watcher w = it->second;
      it->second.callback = nullptr;  // a watcher does not fire for its own assignments
      const String watchedName = it->first;
      Value old = getMember(act, base, name);
      const Value args[] = {Value(String(name)), old, value, w.userData};
      // Restore puts the callback back even if the callback throws. It looks the watcher up by its
      // stored name and refills it only while it is still cleared, so a watcher replaced or
      // removed during the call is left as it is.
      struct Restore {
        Object* base;
        String name;
        Object* cb;
        ~Restore() {
          auto i = base->watchers().find(name);
          if (i != base->watchers().end() && !i->second.callback) i->second.callback = cb;
        }
      } restore{base, watchedName, w.callback};
      // What the callback returns is the value actually stored.
      value = call(act, Value(w.callback), Value(base), args);
    }
  }
  if (base->setSpecial(act, name, value)) return;
  if (Property* p = base->findOwn(name, cs)) {
    if (p->setter) {
      const Value args[] = {value};
      callAccessor(act, p->setter, base, args, base);
      return;
    }
    // A getter without a setter, or a read-only property, ignores the assignment silently.
    if (p->getter || (p->flags & attr::ReadOnly)) return;
    if (!propertyVisible(p->flags, act.version)) {
      // Assigning to a property hidden from this version clears all its flags. From then on it is
      // visible, writable, enumerable and deletable.
      p->flags = 0;
    }
    p->value = value;
    return;
  }
  // A getter/setter pair on the prototype chain applies to this object.
  int d = 0;
  // Only the first visible getter/setter pair up the chain counts, and a pair with no setter
  // swallows the assignment. Plain prototype properties are passed over, so the value becomes an
  // own property of base.
  for (Object* o = base->proto(); o && d < kMaxProtoDepth; o = o->proto(), ++d) {
    // Pairs hidden from this movie's version do not apply.
    if (Property* p = o->findOwn(name, cs);
        p && (p->getter || p->setter) && propertyVisible(p->flags, act.version)) {
      if (p->setter) {
        const Value args[] = {value};
        callAccessor(act, p->setter, base, args, o);
      }
      return;
    }
  }
  base->addOwn(name, value);
}

bool Engine::hasOwnProperty(Activation& act, Object* base, StringView name) {
  if (!base) return false;
  if (base->hasSpecial(act, name)) return true;
  const Property* p = base->findOwn(name, act.caseSensitive());
  return p && propertyVisible(p->flags, act.version);
}

bool Engine::hasProperty(Activation& act, Object* base, StringView name) {
  const bool cs = act.caseSensitive();
  int d = 0;
  for (Object* o = base; o && d < kMaxProtoDepth; o = o->proto(), ++d) {
    if (hasOwnProperty(act, o, name)) return true;
    // The __proto__ name counts as present on any object that has a prototype.
    if ((cs ? name == u"__proto__" : equalsIgnoreCase(name, u"__proto__")) && o->hasProto()) {
      return true;
    }
  }
  return false;
}

bool Engine::deleteMember(Activation& act, Object* base, StringView name) {
  if (!base) return false;
  const bool cs = act.caseSensitive();
  if (cs ? name == u"__proto__" : equalsIgnoreCase(name, u"__proto__")) {
    if (!base->hasProto()) return false;
    base->deleteProto();
    return true;
  }
  Property* p = base->findOwn(name, cs);
  if (!p) {
    // Array elements are not stored as properties. Deleting an index in range sets that element to
    // undefined without shrinking the array: delete a[1] on a three-element array leaves length 3.
    if (base->isArray()) {
      auto* a = static_cast<ArrayObject*>(base);
      const int64_t i = arrayIndex(name);
      if (i >= 0 && size_t(i) < a->elements.size()) {
        a->elements[size_t(i)] = Value();
        return true;
      }
    }
    return false;
  }
  if (p->flags & attr::DontDelete) return false;
  return base->removeOwn(name, cs);
}

std::vector<String> Engine::enumerate(Activation& act, Object* object) {
  std::vector<String> names;
  if (!object) return names;
  const bool cs = act.caseSensitive();
  // Each object's names in reverse creation order, the farthest prototype first; a name seen
  // again nearer the object moves to its later place.
  std::vector<Object*> chain;
  int d = 0;
  for (Object* o = object; o && d < kMaxProtoDepth; o = o->proto(), ++d) chain.push_back(o);
  std::vector<std::pair<String, bool>> all;  // name, enumerable
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Object* o = *it;
    std::vector<std::pair<String, bool>> level;
    std::vector<String> special;
    o->specialKeys(special);
    for (auto& s : special) level.emplace_back(s, true);
    // Names hidden from this version are still listed (their value reads as undefined).
    o->forEachOwn([&](Property& p) { level.emplace_back(p.name, !(p.flags & attr::DontEnum)); });
    // Specials come before own names in `level`, so after the reversal they follow them. For
    // example, with prototype names a, b and own names b, c, `all` is b, a, c, b. The first b has
    // a later copy and is dropped, which gives a, c, b.
    all.insert(all.end(), level.rbegin(), level.rend());
  }
  auto same = [&](const String& a, const String& b) {
    return cs ? a == b : equalsIgnoreCase(a, b);
  };
  for (size_t i = 0; i < all.size(); ++i) {
    bool later = false;
    for (size_t k = i + 1; k < all.size() && !later; ++k) later = same(all[i].first, all[k].first);
    // A nearer non-enumerable copy also hides a farther enumerable one, because only the last
    // occurrence is ever considered.
    if (!later && all[i].second) names.push_back(all[i].first);
  }
  return names;
}

// ---- calls ----

Value Engine::call(Activation& act, const Value& function, const Value& thisValue,
                   std::span<const Value> args) {
  Object* fo = function.asObject();
  if (fo && !fo->isFunction()) {
    // Calling a super object as a function runs the parent constructor through it.
    if (auto* sup = fo->asSuper()) return sup->construct(act, args);
  }
  if (!fo || !fo->isFunction()) return Value();
  auto* f = static_cast<FunctionObject*>(fo);
  // The depth limit is checked for native and script calls alike, before either runs.
  if (callDepth >= limits_.maxCallDepth) {
    abortScripts(
        u"256 levels of recursion were exceeded in one action list; scripts of this "
        u"movie were stopped.");
  }
  if (f->native) {
    // A native that takes a primitive `this` gets null as self for a string. During the call,
    // primitiveThis_ points at the original string, so the native can read it without boxing. Any
    // other non-nullish primitive `this` is boxed.
    const bool primitiveThis = f->takesPrimitiveThis && thisValue.isString();
    Object* self = thisValue.isObject()                     ? thisValue.asObject()
                   : thisValue.isNullish() || primitiveThis ? nullptr
                                                            : toObject(act, thisValue);
    // Natives hold raw references, so no collection runs under them, unless the native keeps
    // its values reachable; then its `this` and arguments stay rooted in the calling activation,
    // which must be one the collector sees.
    bool collects = f->collectsDuringCallbacks;
    if (collects) {
      collects = false;
      // Collection is allowed only if `act` is on the chain the collector walks. Otherwise values
      // rooted in it would go unmarked.
      for (Activation* a = current; a && !collects; a = a->caller) collects = a == &act;
    }
    const size_t rootsBefore = act.valueRoots.size();
    if (collects) {
      act.valueRoots.push_back(Value(self));
      act.valueRoots.insert(act.valueRoots.end(), args.begin(), args.end());
    } else {
      ++nativeDepth;
    }
    ++callDepth;
    struct Leave {
      Engine& e;
      Activation& act;
      bool collects;
      size_t rootsBefore;
      const Value* primitiveThis;
      ~Leave() {
        if (collects) {
          act.valueRoots.resize(std::min(act.valueRoots.size(), rootsBefore));
        } else {
          --e.nativeDepth;
        }
        --e.callDepth;
        e.primitiveThis_ = primitiveThis;
      }
    } leave{*this, act, collects, rootsBefore, primitiveThis_};
    primitiveThis_ = primitiveThis ? &thisValue : nullptr;
    return f->native(act, self, args);
  }
  // A function with neither a native nor code returns undefined.
  if (!f->code) return Value();
  return callScript(act, f, thisValue, args, nullptr);
}

Value Engine::callAccessor(Activation& act, Object* fn, Object* thisObj,
                           std::span<const Value> args, Object* holder) {
  auto* f = static_cast<FunctionObject*>(fn);
  // A script accessor gets the holding object in the slot that construct uses for the super
  // prototype. Native accessors go through call() with no holder.
  if (fn->isFunction() && f->code) return callScript(act, f, Value(thisObj), args, holder);
  return call(act, Value(fn), Value(thisObj), args);
}

Value Engine::callMethod(Activation& act, const Value& object, StringView name,
                         std::span<const Value> args) {
  Value f = getMember(act, object, name);
  return call(act, f, object, args);
}

Value Engine::construct(Activation& act, const Value& ctorValue, std::span<const Value> args) {
  Object* co = ctorValue.asObject();
  if (!co || !co->isFunction()) return Value();
  auto* f = static_cast<FunctionObject*>(co);
  Value protoValue = getMember(act, co, u"prototype");
  // When `prototype` is not an object, the new object gets no prototype object, and setProto
  // records the primitive instead.
  Object* obj = heap_.make<Object>(protoValue.asObject());
  if (!protoValue.isObject()) obj->setProto(protoValue);
  // __constructor__ and constructor are set before the constructor runs, so the constructor can
  // read them.
  obj->defineOwn(u"__constructor__", Value(co), attr::DontEnum);
  obj->defineOwn(u"constructor", Value(co), attr::DontEnum);
  if (f->constructor) {
    ++nativeDepth;
    struct Leave {
      Engine& e;
      ~Leave() { --e.nativeDepth; }
    } leave{*this};
    Value r = f->constructor(act, obj, args);
    // A constructor that refuses its arguments returns null: `new` then gives undefined.
    if (r.isNull()) return Value();
    return r.isObject() ? r : Value(obj);
  }
  // The new object's prototype is what `super` starts from inside a script constructor.
  Object* superProto = protoValue.asObject();
  if (f->native) {
    ++nativeDepth;
    struct Leave {
      Engine& e;
      ~Leave() { --e.nativeDepth; }
    } leave{*this};
    f->native(act, obj, args);
  } else {
    // A script constructor's return value is ignored; `new` always gives the new object.
    callScript(act, f, Value(obj), args, superProto);
  }
  return Value(obj);
}

bool Engine::instanceOf(Activation& act, const Value& v, Object* ctor) {
  Object* o = v.asObject();
  if (!o || !ctor) return false;
  Value protoValue = getMember(act, ctor, u"prototype");
  Object* proto = protoValue.asObject();
  if (!proto) return false;
  int d = 0;
  // The walk starts at o's prototype, so an object whose own identity is ctor.prototype does not
  // count as an instance. An __implements__ entry matches either as the constructor itself or by
  // having the same prototype.
  for (Object* p = o->proto(); p && d < kMaxProtoDepth; p = p->proto(), ++d) {
    if (p == proto) return true;
    // Interfaces named by `implements` count too.
    if (Property* impl = p->findOwn(u"__implements__", true)) {
      if (auto* list = dynamic_cast<ArrayObject*>(impl->value.asObject())) {
        for (auto& iface : list->elements) {
          if (iface.asObject() == ctor) return true;
          if (Object* io = iface.asObject()) {
            Value ip = getMember(act, io, u"prototype");
            if (ip.asObject() == proto) return true;
          }
        }
      }
    }
  }
  return false;
}

// ---- conversions ----

Value Engine::toPrimitive(Activation& act, const Value& v, bool preferString) {
  Object* o = v.asObject();
  if (!o) return v;
  // preferString goes straight to toString. For example, an object whose valueOf returns {} stays
  // an object here, and toNumber then gives NaN from version 5 on.
  if (preferString) return Value(toString(act, v));
  // Only valueOf is asked; an object it returns stays an object (a number NaN, or text when
  // added to text).
  // Without a valueOf to call, the value is undefined.
  const Value f = getMember(act, v, u"valueOf");
  if (!f.asObject() || !f.asObject()->isFunction()) return Value();
  Value r = call(act, f, v, {});
  return r.isPrimitive() ? r : v;
}

double Engine::toNumber(Activation& act, const Value& v) {
  if (!v.isObject()) return primitiveToNumber(v, act.version);
  Value p = toPrimitive(act, v);
  // Version 4 movies read an object's text as a number.
  if (p.isObject()) {
    return act.version < 5 ? primitiveToNumber(Value(toString(act, p)), act.version) : std::nan("");
  }
  return primitiveToNumber(p, act.version);
}

String Engine::toString(Activation& act, const Value& v) {
  if (!v.isObject()) return primitiveToString(v, act.version);
  Object* o = v.asObject();
  // A clip converts to its dot path without calling toString. A toString that returns a non-string
  // gives the fixed type text.
  if (StageObject* s = o->asStage(); s && s->isClip()) return s->dotPath();
  Value r = callMethod(act, v, u"toString", {});
  if (r.isString()) return r.asString();
  return o->isFunction() ? u"[type Function]" : u"[type Object]";
}

Object* Engine::toObject(Activation& act, const Value& v) {
  (void)act;
  if (Object* o = v.asObject()) return o;
  if (v.isString()) return heap_.make<StringObject>(stringProto, v);
  Object* proto = v.isString()   ? stringProto
                  : v.isNumber() ? numberProto
                  : v.isBool()   ? booleanProto
                                 : objectProto;
  Object* o = heap_.make<Object>(proto);
  // For null and undefined, the result is a plain object on objectProto with no primitive.
  if (!v.isNullish()) {
    o->primitive = v;
    o->hasPrimitive = true;
  }
  return o;
}

String Engine::typeOf(const Value& v) {
  if (Object* o = v.asObject()) {
    if (o->isFunction()) return u"function";
    if (StageObject* s = o->asStage()) return s->isClip() ? u"movieclip" : u"object";
    return u"object";
  }
  return typeOfName(v);
}

// ---- makers ----

ArrayObject* Engine::makeArray(std::vector<Value> elements) {
  auto* a = heap_.make<ArrayObject>(arrayProto);
  a->elements = std::move(elements);
  return a;
}

FunctionObject* Engine::makeNative(NativeFunction f, NativeFunction ctor, Object* prototype) {
  auto* fo = heap_.make<FunctionObject>(functionProto);
  fo->native = f;
  fo->constructor = ctor;
  if (prototype) {
    // The prototype link goes both ways: prototype on the function is fixed and hidden, and
    // constructor on the prototype is hidden.
    fo->defineOwn(u"prototype", Value(prototype), attr::DontEnum | attr::DontDelete);
    prototype->defineOwn(u"constructor", Value(static_cast<Object*>(fo)), attr::DontEnum);
  }
  return fo;
}

void Engine::defineMethod(Object* target, StringView name, NativeFunction f, uint16_t flags) {
  target->defineOwn(name, Value(static_cast<Object*>(makeNative(f))), flags);
}

Object* Engine::localsObject(Scope* scope) {
  if (!scope->object) {
    // The locals object has no prototype, so looking up a variable in a function's scope does not
    // find Object.prototype members.
    Object* locals = heap_.make<Object>(nullptr);
    locals->deleteProto();
    scope->object = locals;
  }
  return scope->object;
}

void Engine::makeLocalsObjects(Scope* chain) {
  for (Scope* s = chain; s; s = s->parent) {
    if (s->kind == Scope::Kind::local && !s->object) localsObject(s);
  }
}

FunctionObject* Engine::makeScriptFunction(Activation& act,
                                           std::shared_ptr<const FunctionCode> code) {
  // Every local scope on the chain gets its locals object before the scope is captured. The
  // closure and the function that made it then share one object, instead of the closure seeing a
  // scope with no object.
  makeLocalsObjects(act.scope);
  auto* f = heap_.make<FunctionObject>(functionProto);
  f->code = std::move(code);
  f->scope = act.scope;
  f->baseClip = act.baseClip;
  f->version = act.version;
  Object* proto = makeObject();
  proto->defineOwn(u"constructor", Value(static_cast<Object*>(f)), attr::DontEnum);
  f->defineOwn(u"prototype", Value(proto), attr::DontEnum | attr::DontDelete);
  return f;
}

Object* Engine::makeError(Activation& act, StringView message) {
  Value ctor = getMember(act, global, u"Error");
  const Value args[] = {Value(String(message))};
  Value e = construct(act, ctor, args);
  // If Error is missing or its construction gives no object, a plain object is returned.
  return e.asObject() ? e.asObject() : makeObject();
}

// ---- paths and variables ----

StageObject* Engine::resolveTarget(Activation& act, StageObject* start, StringView path) {
  bool found = false;
  Object* o = resolvePath(act, start, path, found);
  return o ? o->asStage() : nullptr;
}

Object* Engine::resolvePath(Activation& act, StageObject* start, StringView path, bool& found) {
  found = false;
  Object* cur = start;
  size_t pos = 0;
  if (path.empty()) {
    found = cur != nullptr;
    return cur;
  }
  // A leading slash starts at the movie root. The next segment is then not first, so "/a" reads a
  // as a member of the root.
  if (path[0] == '/') {
    cur = start ? start->movieRoot() : nullptr;
    pos = 1;
  }
  bool first = pos == 0;
  while (pos < path.size()) {
    // Only the first segment may start from null; a null later in the path ends the walk with
    // nothing.
    if (!cur && !first) return nullptr;
    // ".." steps to the parent clip; a non-clip has no parent. For example, "a/../b" goes to a,
    // back to its parent, then to b.
    if (path.compare(pos, 2, u"..") == 0) {
      StageObject* s = cur ? cur->asStage() : nullptr;
      cur = s ? s->parentClip() : nullptr;
      pos += 2;
    } else {
      size_t end = pos;
      while (end < path.size() && path[end] != '/' && path[end] != '.' && path[end] != ':') ++end;
      StringView seg = path.substr(pos, end - pos);
      pos = end;
      // An empty first segment, as in ".a", leaves cur at start.
      if (seg.empty()) {
        // Two slashes in a row name nothing.
        if (pos < path.size() && path[pos] == '/' && !first) return nullptr;
      } else if (first) {
        int level;
        if (equalsIgnoreCase(seg, u"_root")) {
          cur = start ? start->movieRoot() : nullptr;
        } else if (equalsIgnoreCase(seg, u"_parent")) {
          cur = start ? start->parentClip() : nullptr;
        } else if (seg == u"this") {
          // "this" is case-sensitive here, unlike the other first names. Without an object `this`,
          // the start clip stands in.
          cur = act.thisValue.asObject() ? act.thisValue.asObject() : start;
        } else if (equalsIgnoreCase(seg, u"_global") && act.version >= 6) {
          cur = global;
        } else if (levelNumber(seg, level)) {
          cur = stage_ ? stage_->level(level) : nullptr;
        } else {
          // A child clip with that name wins over a variable of the same name.
          StageObject* child = start ? start->childByName(seg, act.caseSensitive()) : nullptr;
          if (child) {
            cur = child;
          } else {
            // Otherwise a variable of the clip the path starts from (not of the scope chain).
            cur = start ? getMember(act, start, seg).asObject() : nullptr;
          }
        }
      } else {
        int level;
        if (equalsIgnoreCase(seg, u"_parent") && cur->asStage()) {
          cur = cur->asStage()->parentClip();
        } else if (equalsIgnoreCase(seg, u"_root") && cur->asStage()) {
          cur = cur->asStage()->movieRoot();
        } else if (levelNumber(seg, level)) {
          cur = stage_ ? stage_->level(level) : nullptr;
        } else {
          cur = getMember(act, cur, seg).asObject();
        }
      }
    }
    first = false;
    // One separator is skipped after each segment; a second one becomes an empty segment.
    if (pos < path.size() && (path[pos] == '/' || path[pos] == '.' || path[pos] == ':')) ++pos;
  }
  found = cur != nullptr;
  return cur;
}

Value Engine::lookupVariable(Activation& act, StringView name) {
  // Before version 7, "this" matches in any case.
  if (name == u"this" || (!act.caseSensitive() && equalsIgnoreCase(name, u"this"))) {
    return act.thisValue;
  }
  for (Scope* s = act.scope; s; s = s->parent) {
    // Movies before version 5 have no built-in objects (not even NaN or Infinity).
    if (act.version < 5 && s->kind == Scope::Kind::global) continue;
    // A function's locals not made yet hold nothing.
    if (!s->object) continue;
    // A plain own property answers at once; what a clip or array keeps itself comes first.
    Object* o = s->object;
    const Property* p = o->findOwn(name, act.caseSensitive());
    const bool visible = p && propertyVisible(p->flags, act.version);
    // Fast path for a visible plain own property. A special value of the same name is still
    // preferred over the stored one.
    if (visible && !p->getter && !o->asSuper()) {
      Value value = p->value;
      Value special;
      return o->getSpecial(act, name, special) ? special : value;
    }
    // hasProperty, with the object's own storage searched already.
    const bool isProtoName =
        act.caseSensitive() ? name == u"__proto__" : equalsIgnoreCase(name, u"__proto__");
    // Otherwise the full getMember runs if the name exists anywhere: specials, __proto__ or
    // prototypes. This also covers getters.
    if (visible || o->hasSpecial(act, name) || (isProtoName && o->hasProto()) ||
        hasProperty(act, o->proto(), name)) {
      return getMember(act, o, name);
    }
  }
  // A variable named _global hides the global object.
  if (act.version >= 6 &&
      (act.caseSensitive() ? name == u"_global" : equalsIgnoreCase(name, u"_global"))) {
    return Value(global);
  }
  // Names every clip answers (_root, _parent, _levelN) even outside a timeline.
  int level;
  if (act.caseSensitive() ? name == u"_root" : equalsIgnoreCase(name, u"_root")) {
    // _root follows the target, then the base clip, and falls back to level 0 when neither exists.
    StageObject* t = act.target ? act.target : act.baseClip;
    if (t) return Value(static_cast<Object*>(t->movieRoot()));
    if (stage_) return Value(static_cast<Object*>(stage_->level(0)));
  } else if (levelNumber(name, level) && stage_ &&
             (!act.caseSensitive() || name.substr(0, 6) == u"_level")) {
    // A level with no movie is undefined.
    StageObject* l = stage_->level(level);
    return l ? Value(static_cast<Object*>(l)) : Value();
  }
  return Value();
}

Value Engine::getVariable(Activation& act, StringView name) {
  if (!isPathName(name)) return lookupVariable(act, name);
  // "a.b.c": every scope that has "a" is tried until the whole path resolves.
  if (name.find_first_of(u":/") == StringView::npos && name.find(u"..") == StringView::npos &&
      name.front() != '.' && name.back() != '.') {
    std::vector<StringView> parts;
    size_t pos = 0;
    for (;;) {
      const size_t dot = name.find('.', pos);
      parts.push_back(name.substr(pos, dot == StringView::npos ? StringView::npos : dot - pos));
      if (dot == StringView::npos) break;
      pos = dot + 1;
    }
    const StringView first = parts[0];
    // Dotted names that start with a special first name go to resolvePath below instead.
    const bool special = first == u"this" || equalsIgnoreCase(first, u"_root") ||
                         equalsIgnoreCase(first, u"_parent") ||
                         equalsIgnoreCase(first, u"_global") ||
                         (first.size() > 6 && equalsIgnoreCase(first.substr(0, 6), u"_level"));
    if (!special) {
      for (Scope* s = act.scope; s; s = s->parent) {
        if (!hasProperty(act, s->object, first)) continue;
        Value cur = getMember(act, s->object, first);
        bool ok = true;
        for (size_t i = 1; i < parts.size() && ok; ++i) {
          Object* o = cur.asObject();
          if (!o || !hasProperty(act, o, parts[i])) {
            ok = false;
          } else {
            cur = getMember(act, o, parts[i]);
          }
        }
        if (ok) return cur;
      }
      return Value();
    }
  }
  // "path:variable", "/path:variable" or "a.b.c".
  size_t colon = name.rfind(':');
  size_t split = colon;
  if (split == StringView::npos) {
    split = name.rfind('.');
    if (split != StringView::npos && split > 0 && name[split - 1] == '.') split = StringView::npos;
  }
  // Without a split, the whole name is a path, and the result is the object it reaches, such as
  // "/a/b".
  if (split == StringView::npos) {
    bool found;
    Object* o = resolvePath(act, act.target, name, found);
    return found ? Value(o) : Value();
  }
  bool found;
  Object* o = resolvePath(act, act.target, name.substr(0, split), found);
  if (!found) return Value();
  return getMember(act, o, name.substr(split + 1));
}

void Engine::setVariable(Activation& act, StringView name, const Value& value) {
  // "a.b.c" = v: the first scope whose "a" leads to an object holding... "b" gets "c".
  if (isPathName(name) && name.find_first_of(u":/") == StringView::npos &&
      name.find(u"..") == StringView::npos && name.front() != '.' && name.back() != '.') {
    const size_t lastDot = name.rfind('.');
    const StringView objectPath = name.substr(0, lastDot);
    const StringView first = objectPath.substr(0, objectPath.find('.'));
    const bool special = first == u"this" || equalsIgnoreCase(first, u"_root") ||
                         equalsIgnoreCase(first, u"_parent") ||
                         equalsIgnoreCase(first, u"_global") ||
                         (first.size() > 6 && equalsIgnoreCase(first.substr(0, 6), u"_level"));
    if (!special) {
      Value target = getVariable(act, objectPath);
      if (Object* o = target.asObject()) setMember(act, o, name.substr(lastDot + 1), value);
      return;
    }
  }
  if (isPathName(name)) {
    size_t split = name.rfind(':');
    if (split == StringView::npos) split = name.rfind('.');
    if (split != StringView::npos) {
      bool found;
      Object* o = resolvePath(act, act.target, name.substr(0, split), found);
      // Paths are resolved from the current target, and the assignment is dropped when the path
      // reaches nothing.
      if (found) setMember(act, o, name.substr(split + 1), value);
      return;
    }
  }
  for (Scope* s = act.scope; s; s = s->parent) {
    // The walk stops at the global scope, so a plain name never assigns a global. x = 1 creates a
    // timeline x even when _global.x exists.
    if (s->kind == Scope::Kind::global) break;
    if (hasProperty(act, s->object, name)) {
      setMember(act, s->object, name, value);
      return;
    }
  }
  // A new variable belongs to the timeline, even when set inside a function.
  for (Scope* s = act.scope; s; s = s->parent) {
    if (s->kind == Scope::Kind::target) {
      setMember(act, s->object, name, value);
      return;
    }
  }
  // When the chain has no target scope, the nearest function's locals take the new variable. With
  // neither kind of scope, the assignment is dropped.
  for (Scope* s = act.scope; s; s = s->parent) {
    if (s->kind == Scope::Kind::local) {
      setMember(act, localsObject(s), name, value);
      return;
    }
  }
}

}  // namespace nxr::avm1
