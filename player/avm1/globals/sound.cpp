// Sound: the volume and channel mix of a clip's sounds (or of every sound, without a target).
// A Sound keeps its target as a path, so it follows whichever clip answers to that path now;
// without such a clip its getters answer undefined and its setters do nothing. The engine has no
// audio output: start, stop and the loading methods keep no sound to play.
#include "builtins.h"

namespace nxr::avm1 {

namespace {

const char16_t* const kSoundKind = u"Sound";

struct SoundData {
  bool global = true;  // made without a target: every sound
  String path;         // the target's absolute path
  std::shared_ptr<StageObject::SoundTransform> globalTransform;
  String attached;  // the linkage name given to attachSound
};

// The transform of every sound, shared by the class and the Sounds made without a target.
std::shared_ptr<StageObject::SoundTransform> globalTransform(Object* soundClass) {
  if (!soundClass->nativeData)
    soundClass->nativeData = std::make_shared<StageObject::SoundTransform>();
  return std::static_pointer_cast<StageObject::SoundTransform>(soundClass->nativeData);
}

SoundData* soundOf(Object* self) {
  return self && self->nativeKind == kSoundKind ? static_cast<SoundData*>(self->nativeData.get())
                                                : nullptr;
}

StageObject::SoundTransform* transformOf(Activation& act, Object* self) {
  SoundData* d = soundOf(self);
  if (!d) return nullptr;
  if (d->global) return d->globalTransform.get();
  StageObject* start = act.target ? act.target : act.baseClip;
  StageObject* clip = act.engine.resolveTarget(act, start, d->path);
  return clip ? &clip->sound : nullptr;
}

Value soundCall(Activation&, Object*, std::span<const Value>) { return Value(); }

Value soundCtor(Activation& act, Object* self, std::span<const Value> args) {
  if (!self) return Value();
  Engine& e = act.engine;
  auto d = std::make_shared<SoundData>();
  Property* cls = e.global->findOwn(u"Sound", true);
  Object* soundClass = cls ? cls->value.asObject() : nullptr;
  if (soundClass)
    d->globalTransform = globalTransform(soundClass);
  else
    d->globalTransform = std::make_shared<StageObject::SoundTransform>();
  const Value target = arg(args, 0);
  if (!target.isUndefined()) {
    d->global = false;
    if (StageObject* clip = target.asObject() ? target.asObject()->asStage() : nullptr) {
      d->path = clip->dotPath();
    } else {
      // Paths are relative to the clip whose script made the Sound.
      const String path = e.toString(act, target);
      StageObject* base = act.target ? act.target : act.baseClip;
      const bool absolute = path.starts_with(u"_level") || path.starts_with(u"/") ||
                            path.starts_with(u"_root") || path.starts_with(u"_global");
      d->path = absolute || !base ? path : base->dotPath() + u"." + path;
    }
  }
  self->nativeKind = kSoundKind;
  self->nativeData = d;
  return objValue(self);
}

Value getVolume(Activation& act, Object* self, std::span<const Value>) {
  auto* t = transformOf(act, self);
  return t ? Value(t->volume) : Value();
}

Value setVolume(Activation& act, Object* self, std::span<const Value> args) {
  auto* t = transformOf(act, self);
  const double v = double(act.engine.toInt32(act, arg(args, 0)));
  if (t) t->volume = v;
  return Value();
}

Value getPan(Activation& act, Object* self, std::span<const Value>) {
  auto* t = transformOf(act, self);
  if (!t) return Value();
  return Value(t->ll != 100 ? 100 - t->ll : t->rr - 100);
}

Value setPan(Activation& act, Object* self, std::span<const Value> args) {
  auto* t = transformOf(act, self);
  const double pan = double(act.engine.toInt32(act, arg(args, 0)));
  if (!t) return Value();
  t->ll = pan > 0 ? 100 - pan : 100;
  t->rr = pan < 0 ? 100 + pan : 100;
  t->lr = t->rl = 0;
  return Value();
}

Value getTransform(Activation& act, Object* self, std::span<const Value>) {
  auto* t = transformOf(act, self);
  if (!t) return Value();
  Object* o = act.engine.makeObject();
  o->defineOwn(u"ll", Value(t->ll));
  o->defineOwn(u"lr", Value(t->lr));
  o->defineOwn(u"rr", Value(t->rr));
  o->defineOwn(u"rl", Value(t->rl));
  return Value(o);
}

Value setTransform(Activation& act, Object* self, std::span<const Value> args) {
  auto* t = transformOf(act, self);
  Object* o = arg(args, 0).asObject();
  if (!t || !o) return Value();
  Engine& e = act.engine;
  const struct {
    const char16_t* name;
    double StageObject::SoundTransform::*field;
  } fields[] = {{u"ll", &StageObject::SoundTransform::ll},
                {u"lr", &StageObject::SoundTransform::lr},
                {u"rr", &StageObject::SoundTransform::rr},
                {u"rl", &StageObject::SoundTransform::rl}};
  for (const auto& f : fields) {
    const Value v = e.getMember(act, o, f.name);
    if (!v.isUndefined()) t->*f.field = double(e.toInt32(act, v));
  }
  return Value();
}

Value attachSound(Activation& act, Object* self, std::span<const Value> args) {
  if (SoundData* d = soundOf(self)) d->attached = act.engine.toString(act, arg(args, 0));
  return Value();
}

// Nothing plays, so there is no position or duration to report.
Value noSound(Activation&, Object*, std::span<const Value>) { return Value(); }

}  // namespace

void installSound(Engine& e) {
  Object* p = e.makeObject();
  defineClass(e, u"Sound", soundCall, soundCtor, p);
  e.defineMethod(p, u"getPan", getPan);
  e.defineMethod(p, u"getTransform", getTransform);
  e.defineMethod(p, u"getVolume", getVolume);
  e.defineMethod(p, u"setPan", setPan);
  e.defineMethod(p, u"setTransform", setTransform);
  e.defineMethod(p, u"setVolume", setVolume);
  e.defineMethod(p, u"stop", noSound);
  e.defineMethod(p, u"attachSound", attachSound);
  e.defineMethod(p, u"start", noSound);
  // Members movies from version 6 see.
  const uint16_t v6 = attr::DontEnum | attr::DontDelete | attr::Version6;
  for (const char16_t* name : {u"getDuration", u"setDuration", u"getPosition", u"setPosition",
                               u"loadSound", u"getBytesLoaded", u"getBytesTotal"}) {
    e.defineMethod(p, name, noSound, v6);
  }
  for (const char16_t* name : {u"duration", u"position"}) {
    Property& prop = p->defineOwn(name, Value(), v6);
    prop.getter = e.makeNative(noSound);
  }
}

}  // namespace nxr::avm1
