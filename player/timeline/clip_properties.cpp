// Properties of MovieClip.prototype that are accessors rather than the numbered display
// properties: the blend mode.
#include <cmath>

#include "player.h"

namespace nxr::timeline {

using avm1::Activation;
using avm1::Object;
using avm1::Value;

namespace {

// Blend modes by number, as PlaceObject3 and scripts number them (0 also means "normal").
constexpr const char16_t* kBlendModes[] = {u"normal", u"normal",   u"layer",    u"multiply",
                                           u"screen", u"lighten",  u"darken",   u"difference",
                                           u"add",    u"subtract", u"invert",   u"alpha",
                                           u"erase",  u"overlay",  u"hardlight"};
constexpr int kBlendModeCount = int(std::size(kBlendModes));

Clip* self(Object* o) { return dynamic_cast<Clip*>(o); }

Value getBlendMode(Activation&, Object* o, std::span<const Value>) {
  Clip* c = self(o);
  if (!c) return Value();
  return Value(kBlendModes[c->blendMode < kBlendModeCount ? c->blendMode : 1]);
}

// Names must match exactly; numbers are taken modulo 256; null and undefined mean normal;
// anything else leaves the mode as it was.
Value setBlendMode(Activation&, Object* o, std::span<const Value> args) {
  Clip* c = self(o);
  if (!c) return Value();
  const Value& v = avm1::arg(args, 0);
  int mode = -1;
  if (v.isNullish()) {
    mode = 1;
  } else if (v.isNumber()) {
    mode = int(uint8_t(avm1::toInt32(v.asNumber())));
  } else if (v.isString()) {
    for (int i = 1; i < kBlendModeCount; ++i) {
      if (v.asString() == kBlendModes[i]) mode = i;
    }
  }
  if (mode >= 0 && mode < kBlendModeCount) c->blendMode = uint8_t(mode);
  return Value();
}

void addAccessor(avm1::Engine& e, Object* o, avm1::StringView name, avm1::NativeFunction getter,
                 avm1::NativeFunction setter) {
  avm1::Property& p = o->defineOwn(name, Value(), avm1::attr::DontEnum | avm1::attr::DontDelete);
  p.getter = e.makeNative(getter);
  p.setter = e.makeNative(setter);
}

}  // namespace

void installClipProperties(Player& player) {
  avm1::Engine& e = player.engine();
  addAccessor(e, e.movieClipProto, u"blendMode", getBlendMode, setBlendMode);
}

}  // namespace nxr::timeline
