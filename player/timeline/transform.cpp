// flash.geom.Transform and MovieClip.transform: a clip's matrix and colour transform, alone and
// concatenated with its parents', as Matrix and ColorTransform objects made on each read; and
// the older Color class over the same colour transform.
#include <cmath>

#include "avm1/globals/geom.h"
#include "player.h"

namespace nxr::timeline {

using avm1::Activation;
using avm1::arg;
using avm1::Object;
using avm1::Value;

namespace {

// Refers to a clip rather than copying its state, so every accessor reads and writes the live
// clip. `trace` keeps the clip reachable for as long as the Transform is.
class TransformObject : public Object {
 public:
  using Object::Object;
  void trace(avm1::Marker& m) override {
    Object::trace(m);
    m.mark(clip);
  }
  Clip* clip = nullptr;
};

Clip* clipOf(Object* o) {
  auto* t = dynamic_cast<TransformObject*>(o);
  // Anything not built by `makeTransform` yields null, and the accessors then return undefined.
  return t ? t->clip : nullptr;
}

Value makeTransform(Activation& act, Object* proto, Clip* clip) {
  auto* t = act.engine.heap().make<TransformObject>(proto);
  t->clip = clip;
  return Value(static_cast<Object*>(t));
}

Object* transformProto(Activation& act) {
  Object* cls = avm1::geomClass(act, u"Transform");
  // Looked up on each call, so it follows whatever flash.geom.Transform is at the time; null if
  // the class or its prototype is missing.
  return cls ? act.engine.getMember(act, cls, u"prototype").asObject() : nullptr;
}

// Clip matrices keep translation in twips, and Matrix objects use pixels: tx 200 becomes 10.
Value matrixValue(Activation& act, const Matrix& m) {
  const Value v[] = {Value(m.a), Value(m.b), Value(m.c), Value(m.d), Value(m.tx / 20),
                     Value(m.ty / 20)};
  return avm1::makeGeom(act, u"Matrix", v);
}

// A colour transform with the clip's alpha as its alpha multiplier.
avm1::ColorTransformData colorOf(const Clip* c) {
  avm1::ColorTransformData ct = c->color;
  // The clip's alpha percentage replaces the stored alpha multiplier: alpha 50 gives 0.5.
  ct.alphaMultiplier = c->alpha / 100;
  return ct;
}

void setColor(Clip* c, const avm1::ColorTransformData& ct) {
  c->color = ct;
  // The inverse of `colorOf`: a multiplier of 0.5 sets alpha to 50.
  c->alpha = ct.alphaMultiplier * 100;
  c->transformedByScript = true;
}

// Offsets are kept as 16-bit whole numbers, wrapping when they overflow.
double wrapOffset(double v) {
  if (!std::isfinite(v)) return 0;
  // 40000 wraps to -25536 and -40000 to 25536; 100.6 first rounds to 101. NaN and infinities give
  // 0.
  const double w = std::fmod(std::round(v), 65536.0);
  return w >= 32768 ? w - 65536 : w < -32768 ? w + 65536 : w;
}

// `outer` applied after `inner`.
avm1::ColorTransformData concat(const avm1::ColorTransformData& outer,
                                const avm1::ColorTransformData& inner) {
  avm1::ColorTransformData r;
  r.redMultiplier = outer.redMultiplier * inner.redMultiplier;
  r.greenMultiplier = outer.greenMultiplier * inner.greenMultiplier;
  r.blueMultiplier = outer.blueMultiplier * inner.blueMultiplier;
  r.alphaMultiplier = outer.alphaMultiplier * inner.alphaMultiplier;
  // The outer multiplier scales the inner offset before the outer offset is added. An inner red
  // offset of 100 under an outer multiplier of 0.5 and offset 10 gives 60.
  r.redOffset = wrapOffset(outer.redMultiplier * inner.redOffset + outer.redOffset);
  r.greenOffset = wrapOffset(outer.greenMultiplier * inner.greenOffset + outer.greenOffset);
  r.blueOffset = wrapOffset(outer.blueMultiplier * inner.blueOffset + outer.blueOffset);
  r.alphaOffset = wrapOffset(outer.alphaMultiplier * inner.alphaOffset + outer.alphaOffset);
  return r;
}

Value transformConstruct(Activation& act, Object* self, std::span<const Value> args) {
  auto* clip = dynamic_cast<Clip*>(arg(args, 0).asObject());
  if (!clip) return Value::null();  // `new` gives undefined
  // The new object takes the prototype of the object being constructed.
  return makeTransform(act, self ? self->proto() : nullptr, clip);
}

// Calling Transform without `new` does nothing and returns undefined.
Value transformCall(Activation&, Object*, std::span<const Value>) { return Value(); }

Value getMatrix(Activation& act, Object* o, std::span<const Value>) {
  Clip* c = clipOf(o);
  return c ? matrixValue(act, c->matrix) : Value();
}

Value setMatrix(Activation& act, Object* o, std::span<const Value> args) {
  Clip* c = clipOf(o);
  Object* cls = avm1::geomClass(act, u"Matrix");
  const Value& v = arg(args, 0);
  // Only a Matrix changes the clip.
  if (!c || !cls || !v.asObject() || !act.engine.instanceOf(act, v, cls)) return Value();
  auto number = [&](const char16_t* name) {
    const double n = act.engine.toNumber(act, act.engine.getMember(act, v, name));
    // Non-finite members become 0, so a Matrix with a NaN member still changes the clip.
    return std::isfinite(n) ? n : 0;
  };
  Matrix m;
  m.a = number(u"a"), m.b = number(u"b"), m.c = number(u"c"), m.d = number(u"d");
  // Pixels go back to twips, rounded: tx 10.03 gives 200.6, which rounds to 201.
  m.tx = std::round(number(u"tx") * 20), m.ty = std::round(number(u"ty") * 20);
  c->matrix = m;
  c->readMatrix();
  c->transformedByScript = true;
  return Value();
}

Value getColorTransform(Activation& act, Object* o, std::span<const Value>) {
  Clip* c = clipOf(o);
  return c ? avm1::makeColorTransform(act, colorOf(c)) : Value();
}

Value setColorTransform(Activation&, Object* o, std::span<const Value> args) {
  Clip* c = clipOf(o);
  // A value that is not a ColorTransform leaves the clip unchanged.
  const avm1::ColorTransformData* ct = avm1::colorTransformOf(arg(args, 0));
  if (c && ct) setColor(c, *ct);
  return Value();
}

Value getConcatenatedMatrix(Activation& act, Object* o, std::span<const Value>) {
  Clip* c = clipOf(o);
  return c ? matrixValue(act, c->concatenatedMatrix()) : Value();
}

Value getConcatenatedColorTransform(Activation& act, Object* o, std::span<const Value>) {
  Clip* c = clipOf(o);
  if (!c) return Value();
  avm1::ColorTransformData ct = colorOf(c);
  // Each parent's transform is applied outside those below it, up to the root. A clip at alpha 50
  // under a parent at alpha 50 gives 0.25.
  for (Clip* p = c->parent; p; p = p->parent) ct = concat(colorOf(p), ct);
  return avm1::makeColorTransform(act, ct);
}

Value getPixelBounds(Activation& act, Object* o, std::span<const Value>) {
  Clip* c = clipOf(o);
  if (!c) return Value();
  const Rect r = c->boundsIn(nullptr);
  // Invalid bounds give a zero rectangle rather than undefined.
  if (!r.valid) return avm1::makeRectangle(act, 0, 0, 0, 0);
  const double x = std::round(r.xMin / 20), y = std::round(r.yMin / 20);
  // Each edge is rounded in pixels before the size is taken: xMin 30 and xMax 70 twips give 2 and
  // 4, so the width is 2.
  return avm1::makeRectangle(act, x, y, std::round(r.xMax / 20) - x, std::round(r.yMax / 20) - y);
}

// MovieClip.transform: a new Transform on every read; assigning one copies its clip's matrix
// and colour transform.
Value getClipTransform(Activation& act, Object* o, std::span<const Value>) {
  auto* c = dynamic_cast<Clip*>(o);
  // Two reads give two objects that act on the same clip.
  return c ? makeTransform(act, transformProto(act), c) : Value();
}

Value setClipTransform(Activation&, Object* o, std::span<const Value> args) {
  auto* c = dynamic_cast<Clip*>(o);
  Clip* from = clipOf(arg(args, 0).asObject());
  // Assigning anything but a Transform changes nothing.
  if (!c || !from) return Value();
  c->matrix = from->matrix;
  c->readMatrix();
  c->transformedByScript = true;
  // The copied colour transform includes the source clip's alpha.
  setColor(c, colorOf(from));
  return Value();
}

// ---- Color ----

// A Color acts on its target, a clip or a path resolved each time from the calling timeline.
class ColorObject : public Object {
 public:
  using Object::Object;
  void trace(avm1::Marker& m) override {
    Object::trace(m);
    m.mark(target);
  }
  Value target;
};

Clip* colorTarget(Activation& act, Object* o) {
  auto* c = dynamic_cast<ColorObject*>(o);
  if (!c) return nullptr;
  // A clip target is used directly unless it has been removed. A string is resolved on each call
  // against the current target, or the base clip when there is none. Any other value yields null,
  // and the Color methods then do nothing.
  if (auto* clip = dynamic_cast<Clip*>(c->target.asObject())) return clip->removed ? nullptr : clip;
  if (!c->target.isString()) return nullptr;
  avm1::StageObject* base = act.target ? act.target : act.baseClip;
  if (!base) return nullptr;
  return dynamic_cast<Clip*>(act.engine.resolveTarget(act, base, c->target.asString()));
}

Value colorConstruct(Activation& act, Object* self, std::span<const Value> args) {
  auto* c = act.engine.heap().make<ColorObject>(self ? self->proto() : nullptr);
  // The target is kept as given; nothing is resolved at construction.
  c->target = arg(args, 0);
  return Value(static_cast<Object*>(c));
}

Value colorCall(Activation&, Object*, std::span<const Value>) { return Value(); }

Value colorSetRgb(Activation& act, Object* o, std::span<const Value> args) {
  Clip* c = colorTarget(act, o);
  if (!c || args.empty()) return Value();
  const uint32_t rgb = uint32_t(act.engine.toInt32(act, args[0]));
  avm1::ColorTransformData ct = colorOf(c);
  ct.redMultiplier = ct.greenMultiplier = ct.blueMultiplier = 0;
  // 0xFF8000 sets the offsets to 255, 128 and 0. The colour multipliers are zeroed, so only the
  // offsets colour the clip, while alpha is kept.
  ct.redOffset = (rgb >> 16) & 0xFF;
  ct.greenOffset = (rgb >> 8) & 0xFF;
  ct.blueOffset = rgb & 0xFF;
  setColor(c, ct);
  return Value();
}

Value colorGetRgb(Activation& act, Object* o, std::span<const Value>) {
  Clip* c = colorTarget(act, o);
  if (!c) return Value();
  const auto& ct = c->color;
  // Only the offsets are read, each masked to 8 bits, so an offset of -1 reads as 255.
  const int rgb = (int(ct.redOffset) & 0xFF) << 16 | (int(ct.greenOffset) & 0xFF) << 8 |
                  (int(ct.blueOffset) & 0xFF);
  return Value(double(rgb));
}

// setTransform and getTransform speak in percentages (ra, ga, ba, aa) and offsets (rb, gb...).
struct TransformField {
  // One table drives both setTransform and getTransform; multiplier fields are scaled by 100 in
  // each direction.
  const char16_t* name;
  double avm1::ColorTransformData::*field;
  bool multiplier;
};
constexpr TransformField kTransformFields[] = {
    {u"ra", &avm1::ColorTransformData::redMultiplier, true},
    {u"rb", &avm1::ColorTransformData::redOffset, false},
    {u"ga", &avm1::ColorTransformData::greenMultiplier, true},
    {u"gb", &avm1::ColorTransformData::greenOffset, false},
    {u"ba", &avm1::ColorTransformData::blueMultiplier, true},
    {u"bb", &avm1::ColorTransformData::blueOffset, false},
    {u"aa", &avm1::ColorTransformData::alphaMultiplier, true},
    {u"ab", &avm1::ColorTransformData::alphaOffset, false},
};

Value colorSetTransform(Activation& act, Object* o, std::span<const Value> args) {
  Clip* c = colorTarget(act, o);
  Object* t = arg(args, 0).asObject();
  if (!c || !t) return Value();
  avm1::Engine& e = act.engine;
  avm1::ColorTransformData ct = colorOf(c);
  // Fields the object does not have keep their values.
  for (const TransformField& f : kTransformFields) {
    if (!e.hasProperty(act, t, f.name)) continue;
    const double n = e.toNumber(act, e.getMember(act, t, f.name));
    if (!std::isfinite(n)) continue;
    // `ra` 50 becomes a multiplier of 0.5; offsets are stored as given, without wrapping.
    ct.*f.field = f.multiplier ? n / 100 : n;
  }
  setColor(c, ct);
  return Value();
}

Value colorGetTransform(Activation& act, Object* o, std::span<const Value>) {
  Clip* c = colorTarget(act, o);
  if (!c) return Value();
  const avm1::ColorTransformData ct = colorOf(c);
  Object* out = act.engine.makeObject();
  for (const TransformField& f : kTransformFields) {
    // `aa` reflects the clip's alpha through `colorOf`.
    act.engine.setMember(act, out, f.name, Value(f.multiplier ? ct.*f.field * 100 : ct.*f.field));
  }
  return Value(out);
}

void accessor(avm1::Engine& e, Object* o, StringView name, avm1::NativeFunction get,
              avm1::NativeFunction set) {
  // Each accessor is DontEnum and DontDelete. A setter is attached only when one is given, so the
  // concatenated and pixel-bounds properties have none.
  avm1::Property& p = o->defineOwn(name, Value(), avm1::attr::DontEnum | avm1::attr::DontDelete);
  p.getter = e.makeNative(get);
  if (set) p.setter = e.makeNative(set);
}

}  // namespace

void installTransform(Player& player) {
  avm1::Engine& e = player.engine();
  // Gives the flash.geom package object that Transform is defined on.
  Object* geom = avm1::packageObject(e, {u"flash", u"geom"});
  Object* proto = e.makeObject();
  avm1::FunctionObject* cls = e.makeNative(transformCall, transformConstruct, proto);
  geom->defineOwn(u"Transform", Value(static_cast<Object*>(cls)));
  accessor(e, proto, u"matrix", getMatrix, setMatrix);
  accessor(e, proto, u"colorTransform", getColorTransform, setColorTransform);
  accessor(e, proto, u"concatenatedMatrix", getConcatenatedMatrix, nullptr);
  accessor(e, proto, u"concatenatedColorTransform", getConcatenatedColorTransform, nullptr);
  accessor(e, proto, u"pixelBounds", getPixelBounds, nullptr);
  accessor(e, e.movieClipProto, u"transform", getClipTransform, setClipTransform);

  Object* colorProto = e.makeObject();
  avm1::FunctionObject* color = e.makeNative(colorCall, colorConstruct, colorProto);
  // Color is global and DontEnum, while Transform lives on flash.geom with no attributes.
  e.global->defineOwn(u"Color", Value(static_cast<Object*>(color)), avm1::attr::DontEnum);
  e.defineMethod(colorProto, u"setRGB", colorSetRgb);
  e.defineMethod(colorProto, u"getRGB", colorGetRgb);
  e.defineMethod(colorProto, u"setTransform", colorSetTransform);
  e.defineMethod(colorProto, u"getTransform", colorGetTransform);
}

}  // namespace nxr::timeline
