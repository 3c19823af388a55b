// flash.display.BitmapData: a bitmap in memory, its pixels kept with premultiplied alpha as the
// reference player keeps them (so colours read back with its rounding), and the pixel
// operations scripts run on it. Methods answer negative codes for missing or unusable
// arguments, as the reference player's do.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geom.h"

namespace nxr::avm1 {

namespace {

const char16_t* const kBitmapKind = u"BitmapData";

// A bitmap's state, held in the owning object's nativeData. After dispose, width and height are 0
// and pixels is empty, so at() may be called only where inside() agrees.
struct Bitmap {
  int width = 0, height = 0;
  bool transparent = true;
  bool disposed = false;
  std::vector<uint32_t> pixels;  // premultiplied ARGB, row by row

  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint32_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Premultiplication and its inverse with the reference player's single-precision rounding.
uint32_t premultiply(uint32_t argb) {
  // Example: 0x80FF0000 has alpha 128 and factor 128/255, and red 255 × 0.502 rounds to 128,
  // giving 0x80800000. Alpha 0 drops the colour entirely, so it can't be read back.
  const uint32_t a = argb >> 24;
  if (a == 255) return argb;
  if (a == 0) return 0;
  const float f = float(a) / 255.0f;
  auto ch = [&](int shift) {
    return uint32_t(std::lround(float((argb >> shift) & 0xFF) * f)) << shift;
  };
  return (a << 24) | ch(16) | ch(8) | ch(0);
}

// Divides each channel by the same factor and caps it at 255, so 0x80800000 comes back as
// 0x80FF0000. Fully transparent and fully opaque pixels are returned as they are.
uint32_t unmultiply(uint32_t argb) {
  const uint32_t a = argb >> 24;
  if (a == 255 || a == 0) return argb;
  const float f = float(a) / 255.0f;
  auto ch = [&](int shift) {
    const double v = std::round(double((argb >> shift) & 0xFF) / double(f));
    return uint32_t(std::min(v, 255.0)) << shift;
  };
  return (a << 24) | ch(16) | ch(8) | ch(0);
}

// The colour a script reads: opaque bitmaps hand out what they hold, which is not always
// opaque (threshold writes colours as they come).
uint32_t readColor(const Bitmap& b, uint32_t stored) {
  return b.transparent ? unmultiply(stored) : stored;
}

Bitmap* bitmapOf(const Value& v) {
  Object* o = v.asObject();
  return o && o->nativeKind == kBitmapKind ? static_cast<Bitmap*>(o->nativeData.get()) : nullptr;
}

// The bitmap of `self` when it is a live one.
Bitmap* live(Object* self) {
  Bitmap* b = bitmapOf(objValue(self));
  return b && !b->disposed ? b : nullptr;
}

int intOf(Activation& act, const Value& v) { return act.engine.toInt32(act, v); }

// Gives the int32 bit pattern as unsigned, so -1 becomes 0xFFFFFFFF, opaque white.
uint32_t colorOf(Activation& act, const Value& v) { return uint32_t(act.engine.toInt32(act, v)); }

// Stores a colour given unmultiplied; opaque bitmaps keep full alpha.
void store(Bitmap& b, int x, int y, uint32_t argb) {
  if (!b.transparent) argb |= 0xFF000000u;
  b.at(x, y) = premultiply(argb);
}

struct IntRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// A rectangle argument: any object with x, y, width and height.
bool rectArg(Activation& act, const Value& v, IntRect& r) {
  if (!v.isObject()) return false;
  Engine& e = act.engine;
  Value f[4];
  const char16_t* names[] = {u"x", u"y", u"width", u"height"};
  for (size_t i = 0; i < 4; ++i) {
    f[i] = e.getMember(act, v, names[i]);
    if (f[i].isUndefined()) return false;
  }
  r = {intOf(act, f[0]), intOf(act, f[1]), intOf(act, f[2]), intOf(act, f[3])};
  return true;
}

// A point argument; missing members read as 0.
void pointArg(Activation& act, const Value& v, int& x, int& y) {
  Engine& e = act.engine;
  x = intOf(act, e.getMember(act, v, u"x"));
  y = intOf(act, e.getMember(act, v, u"y"));
}

// `r` clipped to the bitmap; false when nothing is left.
bool clip(const Bitmap& b, IntRect& r) {
  // Computed in 64 bits so that x + width cannot overflow. Example: {-5, 2, 10, 3} on an 8×4
  // bitmap becomes {0, 2, 5, 2}.
  const int64_t left = std::max<int64_t>(r.x, 0), top = std::max<int64_t>(r.y, 0);
  const int64_t right = std::min<int64_t>(int64_t(r.x) + r.width, b.width);
  const int64_t bottom = std::min<int64_t>(int64_t(r.y) + r.height, b.height);
  if (right <= left || bottom <= top) return false;
  r = {int(left), int(top), int(right - left), int(bottom - top)};
  return true;
}

// The offsets (x, y) within `r` whose source pixel (r.x + x, r.y + y) lies in `source` and whose
// destination (px + x, py + y) lies in `dest`: the loops of the copying methods visit only those,
// so a huge rectangle costs no more than the bitmaps' own size.
struct OffsetRange {
  int x0, x1, y0, y1;
};
// On each axis, low is the first offset where both the source and destination coordinates are
// non-negative. high is where either leaves its bitmap or the rectangle ends. Example: r.x = -2,
// width 10, source width 5, px = 1, dest width 4: low = 2 and high = min(10, 7, 3) = 3. Only
// offset 2 is visited, copying source x 0 to dest x 3.
bool overlap(const IntRect& r, int px, int py, const Bitmap& source, const Bitmap& dest,
             OffsetRange& out) {
  auto range = [](int64_t length, int64_t from, int64_t fromLimit, int64_t to, int64_t toLimit,
                  int& lo, int& hi) {
    const int64_t low = std::max<int64_t>({0, -from, -to});
    const int64_t high = std::min<int64_t>({length, fromLimit - from, toLimit - to});
    // lo is capped at hi, so x0 never exceeds x1 even when the range is empty.
    lo = int(std::min(low, high));
    hi = int(high);
    return high > low;
  };
  return range(r.width, r.x, source.width, px, dest.width, out.x0, out.x1) &&
         range(r.height, r.y, source.height, py, dest.height, out.y0, out.y1);
}

// Looks up flash.display.BitmapData through the global object each time it is called; null when
// any step is missing.
Object* bitmapClass(Activation& act) {
  Engine& e = act.engine;
  Object* flash = e.getMember(act, Value(e.global), u"flash").asObject();
  Object* display = flash ? e.getMember(act, Value(flash), u"display").asObject() : nullptr;
  return display ? e.getMember(act, Value(display), u"BitmapData").asObject() : nullptr;
}

// A new BitmapData object holding `pixels`.
Value makeBitmap(Activation& act, const Bitmap& pixels) {
  Object* cls = bitmapClass(act);
  if (!cls) return Value();
  const Value args[] = {Value(pixels.width), Value(pixels.height), Value(pixels.transparent),
                        Value(0)};
  Value v = act.engine.construct(act, Value(cls), args);
  if (Bitmap* b = bitmapOf(v)) *b = pixels;
  return v;
}

// ---- construction and properties ----

Value bitmapCtor(Activation& act, Object* self, std::span<const Value> args) {
  // Answers null when there are fewer than two arguments, or a size is below 1 (NaN included) or
  // over the limits. Sizes are truncated. Transparency defaults to true and the fill to
  // 0xFFFFFFFF. The fill goes through store, so opaque bitmaps get full alpha.
  if (!self || args.size() < 2) return Value::null();
  Engine& e = act.engine;
  const double w = e.toNumber(act, args[0]), h = e.toNumber(act, args[1]);
  const bool transparent = args.size() > 2 ? e.toBool(act, args[2]) : true;
  const uint32_t fill = args.size() > 3 ? colorOf(act, args[3]) : 0xFFFFFFFFu;
  if (!(w >= 1) || !(h >= 1)) return Value::null();
  // The reference player's size limits: 2880 pixels a side before version 10; from version
  // 10, 8191 a side and 16 777 215 pixels in all.
  const double iw = std::trunc(w), ih = std::trunc(h);
  if (act.version >= 10) {
    // Example: 4096 × 4096 is 16 777 216 pixels, one too many, so it fails from version 10, while
    // 4095 × 4096 passes.
    if (iw > 8191 || ih > 8191 || iw * ih > 16777215) return Value::null();
  } else if (iw > 2880 || ih > 2880) {
    return Value::null();
  }
  auto b = std::make_shared<Bitmap>();
  b->width = int(iw);
  b->height = int(ih);
  b->transparent = transparent;
  b->pixels.assign(size_t(b->width) * size_t(b->height), 0);
  for (int y = 0; y < b->height; ++y) {
    for (int x = 0; x < b->width; ++x) store(*b, x, y, fill);
  }
  self->nativeKind = kBitmapKind;
  self->nativeData = b;
  return objValue(self);
}

// These getters answer -1 once the bitmap is disposed.
Value getWidth(Activation&, Object* self, std::span<const Value>) {
  Bitmap* b = live(self);
  return Value(b ? b->width : -1);
}

Value getHeight(Activation&, Object* self, std::span<const Value>) {
  Bitmap* b = live(self);
  return Value(b ? b->height : -1);
}

Value getTransparent(Activation&, Object* self, std::span<const Value>) {
  Bitmap* b = live(self);
  return b ? Value(b->transparent) : Value(-1);
}

Value getRectangle(Activation& act, Object* self, std::span<const Value>) {
  Bitmap* b = live(self);
  if (!b) return Value(-1);
  return makeRectangle(act, 0, 0, b->width, b->height);
}

// ---- pixels ----

Value getPixel32(Activation& act, Object* self, std::span<const Value> args) {
  // Answers the stored colour unpremultiplied, as a signed 32-bit number: opaque red 0xFFFF0000
  // reads -65536. A point outside gives 0; missing arguments give -1.
  Bitmap* b = live(self);
  if (!b || args.size() < 2) return Value(-1);
  const int x = intOf(act, args[0]), y = intOf(act, args[1]);
  if (!b->inside(x, y)) return Value(0);
  return Value(double(int32_t(readColor(*b, b->at(x, y)))));
}

// Works like getPixel32 but drops the alpha byte, so the result is never negative.
Value getPixel(Activation& act, Object* self, std::span<const Value> args) {
  Bitmap* b = live(self);
  if (!b || args.size() < 2) return Value(-1);
  const int x = intOf(act, args[0]), y = intOf(act, args[1]);
  if (!b->inside(x, y)) return Value(0);
  return Value(double(readColor(*b, b->at(x, y)) & 0xFFFFFF));
}

// Keeps the pixel's current alpha and replaces only the colour, which is then premultiplied by
// that alpha, so under alpha 0 the colour is lost. Points outside are ignored, and the answer is 0
// either way.
Value setPixel(Activation& act, Object* self, std::span<const Value> args) {
  Bitmap* b = live(self);
  if (!b || args.size() < 3) return Value(-1);
  const int x = intOf(act, args[0]), y = intOf(act, args[1]);
  const uint32_t color = colorOf(act, args[2]);
  if (b->inside(x, y)) {
    const uint32_t alpha = b->at(x, y) & 0xFF000000u;
    store(*b, x, y, alpha | (color & 0xFFFFFF));
  }
  return Value(0);
}

// Alpha comes from the argument, though store forces it to 255 on opaque bitmaps.
Value setPixel32(Activation& act, Object* self, std::span<const Value> args) {
  Bitmap* b = live(self);
  if (!b || args.size() < 3) return Value(-1);
  const int x = intOf(act, args[0]), y = intOf(act, args[1]);
  const uint32_t color = colorOf(act, args[2]);
  if (b->inside(x, y)) store(*b, x, y, color);
  return Value(0);
}

// Clipped to the bitmap. A rectangle wholly outside changes nothing and still answers 0.
Value fillRect(Activation& act, Object* self, std::span<const Value> args) {
  Bitmap* b = live(self);
  if (!b || args.size() < 2) return Value(-1);
  IntRect r;
  if (!rectArg(act, args[0], r)) return Value(-1);
  const uint32_t color = colorOf(act, args[1]);
  if (clip(*b, r)) {
    for (int y = r.y; y < r.y + r.height; ++y) {
      for (int x = r.x; x < r.x + r.width; ++x) store(*b, x, y, color);
    }
  }
  return Value(0);
}

// Frees the pixels and marks the bitmap, so later calls see it as missing. A second dispose does
// nothing more.
Value dispose(Activation&, Object* self, std::span<const Value>) {
  if (Bitmap* b = live(self)) {
    b->disposed = true;
    b->width = b->height = 0;
    b->pixels = {};
  }
  return Value();
}

// A new BitmapData with a copy of this one's size, transparency and pixels.
Value clone(Activation& act, Object* self, std::span<const Value>) {
  Bitmap* b = live(self);
  if (!b) return Value(-1);
  return makeBitmap(act, *b);
}

// Moves the content by (dx, dy), reading from a copy of the old pixels. Pixels whose source lies
// outside keep their old values, so scrolling by dx = 2 leaves columns 0 and 1 as they were.
Value scroll(Activation& act, Object* self, std::span<const Value> args) {
  Bitmap* b = live(self);
  if (!b || args.size() < 2) return Value(-1);
  const int dx = intOf(act, args[0]), dy = intOf(act, args[1]);
  const std::vector<uint32_t> old = b->pixels;
  for (int y = 0; y < b->height; ++y) {
    const int64_t sy = int64_t(y) - dy;
    if (sy < 0 || sy >= b->height) continue;
    for (int x = 0; x < b->width; ++x) {
      const int64_t sx = int64_t(x) - dx;
      if (sx < 0 || sx >= b->width) continue;
      b->at(x, y) = old[size_t(sy) * size_t(b->width) + size_t(sx)];
    }
  }
  return Value(0);
}

// Replaces the 4-connected area of pixels whose stored value exactly equals the start pixel's,
// using an explicit stack. Answers 1 when it filled, and 0 when the start is outside or already
// has the colour.
Value floodFill(Activation& act, Object* self, std::span<const Value> args) {
  Bitmap* b = live(self);
  if (!b || args.size() < 3) return Value(-1);
  const int x0 = intOf(act, args[0]), y0 = intOf(act, args[1]);
  const uint32_t color = colorOf(act, args[2]);
  if (!b->inside(x0, y0)) return Value(0);
  const uint32_t target = b->at(x0, y0);
  const uint32_t replacement = premultiply(b->transparent ? color : color | 0xFF000000u);
  // Needed because filled pixels would otherwise still match the target, and the loop would never
  // end.
  if (target == replacement) return Value(0);
  std::vector<std::pair<int, int>> todo{{x0, y0}};
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    // Neighbours are pushed unchecked; those out of range or already filled are dropped here when
    // popped.
    if (!b->inside(x, y) || b->at(x, y) != target) continue;
    b->at(x, y) = replacement;
    todo.emplace_back(x + 1, y);
    todo.emplace_back(x - 1, y);
    todo.emplace_back(x, y + 1);
    todo.emplace_back(x, y - 1);
  }
  return Value(1);
}

// Truncates into 0..255, and NaN gives 0. Example: 200 × 0.5 + 30 = 130, while 100 × 2 + 100 = 300
// gives 255.
uint8_t transformChannel(uint32_t value, double multiplier, double offset) {
  const double v = double(value) * multiplier + offset;
  if (!(v > 0)) return 0;
  return uint8_t(std::min(v, 255.0));
}

// Works on unpremultiplied values and stores the results premultiplied. Gives -2 for a bad
// rectangle and -3 when the second argument is not a colour transform.
Value colorTransform(Activation& act, Object* self, std::span<const Value> args) {
  Bitmap* b = live(self);
  if (!b || args.size() < 2) return Value(-1);
  IntRect r;
  if (!rectArg(act, args[0], r)) return Value(-2);
  const ColorTransformData* ct = colorTransformOf(args[1]);
  if (!ct) return Value(-3);
  if (clip(*b, r)) {
    for (int y = r.y; y < r.y + r.height; ++y) {
      for (int x = r.x; x < r.x + r.width; ++x) {
        const uint32_t c = unmultiply(b->at(x, y));
        const uint32_t a = transformChannel(c >> 24, ct->alphaMultiplier, ct->alphaOffset);
        const uint32_t red = transformChannel((c >> 16) & 0xFF, ct->redMultiplier, ct->redOffset);
        const uint32_t g = transformChannel((c >> 8) & 0xFF, ct->greenMultiplier, ct->greenOffset);
        const uint32_t bl = transformChannel(c & 0xFF, ct->blueMultiplier, ct->blueOffset);
        store(*b, x, y, (a << 24) | (red << 16) | (g << 8) | bl);
      }
    }
  }
  return Value(-1);
}

// Channels are named by bit: 1 red, 2 green, 4 blue, 8 alpha.
int channelShift(int channel) {
  switch (channel) {
    case 1:
      return 16;
    case 2:
      return 8;
    case 4:
      return 0;
    case 8:
      return 24;
    default:
      return -1;
  }
}

// Gives -2 when the source is not a bitmap, -3 when it is disposed and -4 for a bad rectangle. The
// point defaults to (0, 0). Both pixels are unpremultiplied, one byte is replaced and the result
// is stored again, so copying into alpha also rescales the stored colour.
Value copyChannel(Activation& act, Object* self, std::span<const Value> args) {
  Bitmap* b = live(self);
  if (!b || args.size() < 5) return Value(-1);
  Bitmap* src = bitmapOf(args[0]);
  if (!src) return Value(-2);
  if (src->disposed) return Value(-3);
  IntRect r;
  if (!rectArg(act, args[1], r)) return Value(-4);
  int px = 0, py = 0;
  if (args[2].isObject()) pointArg(act, args[2], px, py);
  const int from = channelShift(intOf(act, args[3]));
  const int to = channelShift(intOf(act, args[4]));
  // An unknown source channel copies zeros; an unknown destination changes nothing.
  if (to < 0) return Value(-1);
  const Bitmap source = *src;  // the source may be this bitmap
  OffsetRange o;
  if (!overlap(r, px, py, source, *b, o)) return Value(-1);
  for (int y = o.y0; y < o.y1; ++y) {
    for (int x = o.x0; x < o.x1; ++x) {
      const int sx = r.x + x, sy = r.y + y, dx = px + x, dy = py + y;
      const uint32_t s = unmultiply(source.pixels[size_t(sy) * size_t(source.width) + size_t(sx)]);
      uint32_t d = unmultiply(b->at(dx, dy));
      const uint32_t value = from < 0 ? 0 : (s >> from) & 0xFF;
      // Example: with from = 16 (red) and to = 24 (alpha), a source red of 0x40 becomes the
      // destination's alpha.
      d = (d & ~(0xFFu << to)) | (value << to);
      store(*b, dx, dy, d);
    }
  }
  return Value(-1);
}

// Codes -1 to -4 in turn: missing this or argument, other not a live bitmap, widths differ,
// heights differ. Equal bitmaps give 0. Otherwise the answer is a new transparent bitmap in which
// identical pixels stay 0.
Value compare(Activation& act, Object* self, std::span<const Value> args) {
  Bitmap* b = live(self);
  if (!b || args.empty()) return Value(-1);
  Bitmap* other = bitmapOf(args[0]);
  if (!other || other->disposed) return Value(-2);
  if (b->width != other->width) return Value(-3);
  if (b->height != other->height) return Value(-4);
  Bitmap diff;
  diff.width = b->width;
  diff.height = b->height;
  diff.transparent = true;
  diff.pixels.assign(b->pixels.size(), 0);
  bool different = false;
  for (size_t i = 0; i < b->pixels.size(); ++i) {
    const uint32_t p = unmultiply(b->pixels[i]), q = unmultiply(other->pixels[i]);
    if (p == q) continue;
    different = true;
    // Where the colour differs, each channel is the difference modulo 256 under full alpha, so red
    // 0x20 against 0x30 gives 0xF0. Where only alpha differs, the pixel is white with the alpha
    // difference as its alpha.
    if ((p & 0xFFFFFF) != (q & 0xFFFFFF)) {
      auto sub = [&](int shift) { return (((p >> shift) & 0xFF) - ((q >> shift) & 0xFF)) & 0xFF; };
      diff.pixels[i] = premultiply(0xFF000000u | (sub(16) << 16) | (sub(8) << 8) | sub(0));
    } else {
      const uint32_t alpha = (((p >> 24) - (q >> 24)) & 0xFF);
      diff.pixels[i] = premultiply((alpha << 24) | 0xFFFFFF);
    }
  }
  if (!different) return Value(0);
  return makeBitmap(act, diff);
}

// Compares the source's stored (premultiplied) pixels under a mask; matches take `color`, the
// others are copied when `copySource` is set. Unknown operations compare with "<".
Value threshold(Activation& act, Object* self, std::span<const Value> args) {
  // Codes -2 to -4 match copyChannel's; otherwise the answer is the count of matching pixels. The
  // test is unsigned over the whole masked value: with mask 0xFF000000 and limit 0x80000000, "<"
  // picks alpha below 0x80. The replacement is premultiplied without forcing alpha, and copied
  // pixels go over raw.
  Bitmap* b = live(self);
  if (!b || args.size() < 5) return Value(-1);
  Bitmap* src = bitmapOf(args[0]);
  if (!src) return Value(-2);
  if (src->disposed) return Value(-3);
  IntRect r;
  if (!rectArg(act, args[1], r)) return Value(-4);
  int px = 0, py = 0;
  if (args[2].isObject()) pointArg(act, args[2], px, py);
  const String op = args[3].isString() ? args[3].asString() : String();
  const uint32_t limit = colorOf(act, args[4]);
  const uint32_t color = args.size() > 5 ? colorOf(act, args[5]) : 0;
  const uint32_t mask = args.size() > 6 ? colorOf(act, args[6]) : 0xFFFFFFFFu;
  const bool copySource = args.size() > 7 && act.engine.toBool(act, args[7]);
  const uint32_t want = limit & mask;
  auto test = [&](uint32_t v) {
    if (op == u"==") return v == want;
    if (op == u"!=") return v != want;
    if (op == u"<=") return v <= want;
    if (op == u">") return v > want;
    if (op == u">=") return v >= want;
    return v < want;
  };
  const Bitmap source = *src;  // the source may be this bitmap
  const uint32_t replacement = premultiply(color);
  int count = 0;
  OffsetRange o;
  if (!overlap(r, px, py, source, *b, o)) return Value(count);
  for (int y = o.y0; y < o.y1; ++y) {
    for (int x = o.x0; x < o.x1; ++x) {
      const int64_t sx = int64_t(r.x) + x, sy = int64_t(r.y) + y;
      const int64_t dx = int64_t(px) + x, dy = int64_t(py) + y;
      const uint32_t s = source.pixels[size_t(sy) * size_t(source.width) + size_t(sx)];
      if (test(s & mask)) {
        b->at(int(dx), int(dy)) = replacement;
        ++count;
      } else if (copySource) {
        b->at(int(dx), int(dy)) = s;
      }
    }
  }
  return Value(count);
}

// Whether the bitmap, placed at `firstPoint`, has a pixel whose alpha exceeds the threshold at
// a point, inside a rectangle, or where another bitmap is also above its own threshold.
Value hitTest(Activation& act, Object* self, std::span<const Value> args) {
  // Thresholds are clamped to 0..255 and compared with the stored alpha by ">". The second
  // argument picks the mode: a BitmapData (-3 when disposed), then an object with the four
  // rectangle members, then any other object as a point. A non-object answers -2.
  Bitmap* b = live(self);
  if (!b || args.size() < 3) return Value(-1);
  Engine& e = act.engine;
  int fx = 0, fy = 0;
  if (args[0].isObject()) pointArg(act, args[0], fx, fy);
  const uint32_t firstThreshold = uint32_t(std::clamp(e.toInt32(act, args[1]), 0, 255));
  auto opaqueAt = [&](const Bitmap& bm, int64_t x, int64_t y, uint32_t threshold) {
    if (x < 0 || y < 0 || x >= bm.width || y >= bm.height) return false;
    return (bm.pixels[size_t(y) * size_t(bm.width) + size_t(x)] >> 24) > threshold;
  };
  const Value& second = args[2];
  if (Bitmap* other = bitmapOf(second)) {
    if (other->disposed) return Value(-3);
    int sx = 0, sy = 0;
    if (args.size() > 3 && args[3].isObject()) pointArg(act, args[3], sx, sy);
    const uint32_t secondThreshold =
        args.size() > 4 ? uint32_t(std::clamp(e.toInt32(act, args[4]), 0, 255)) : 1;
    // Maps each of the other bitmap's pixels into this one's space: pixel (x, y) lands on (sx + x
    // - fx, sy + y - fy). The second threshold defaults to 1.
    for (int y = 0; y < other->height; ++y) {
      for (int x = 0; x < other->width; ++x) {
        if (!opaqueAt(*other, x, y, secondThreshold)) continue;
        if (opaqueAt(*b, int64_t(sx) + x - fx, int64_t(sy) + y - fy, firstThreshold)) {
          return Value(true);
        }
      }
    }
    return Value(false);
  }
  if (!second.isObject()) return Value(-2);
  IntRect r;
  if (rectArg(act, second, r)) {
    // The rectangle is moved into the bitmap's own coordinates before clipping.
    r.x -= fx;
    r.y -= fy;
    if (!clip(*b, r)) return Value(false);
    for (int y = r.y; y < r.y + r.height; ++y) {
      for (int x = r.x; x < r.x + r.width; ++x) {
        if (opaqueAt(*b, x, y, firstThreshold)) return Value(true);
      }
    }
    return Value(false);
  }
  int x = 0, y = 0;
  pointArg(act, second, x, y);
  return Value(opaqueAt(*b, int64_t(x) - fx, int64_t(y) - fy, firstThreshold));
}

// The reference player's noise generator: the minimal standard multiplicative generator
// (16807 modulo 2^31 - 1) seeded with the script's seed.
struct ParkMiller {
  // The state stays in 1..2^31 - 2, so state × 16807 fits easily in 64 bits.
  int64_t state;
  explicit ParkMiller(int32_t seed) {
    // Seeds below 1 count from 1 downwards: 0 is 1, -1 is 2...
    int64_t s = seed > 0 ? int64_t(seed) : 1 - int64_t(seed);
    // Example: seed 2147483647 reduces to 0, which the next line turns into 1. INT32_MIN becomes
    // 2147483649 and reduces to 2.
    s %= 2147483647;
    if (s == 0) s = 1;
    state = s;
  }
  uint32_t next() {
    state = state * 16807 % 2147483647;
    return uint32_t(state);
  }
};

// Overwrites every pixel from a generator seeded anew on each call, so the same arguments always
// give the same image. low and high are clamped to 0..255 and default to 0 and 255; channels
// defaults to 7, which is red, green and blue. Undrawn channels are 0, with alpha 255.
Value noise(Activation& act, Object* self, std::span<const Value> args) {
  Bitmap* b = live(self);
  if (!b || args.empty()) return Value(-1);
  Engine& e = act.engine;
  ParkMiller rng(e.toInt32(act, args[0]));
  const uint32_t low = args.size() > 1 ? uint32_t(std::clamp(e.toInt32(act, args[1]), 0, 255)) : 0;
  const uint32_t high =
      args.size() > 2 ? uint32_t(std::clamp(e.toInt32(act, args[2]), 0, 255)) : 255;
  const int32_t channels = args.size() > 3 ? e.toInt32(act, args[3]) : 7;
  const bool gray = args.size() > 4 && e.toBool(act, args[4]);
  auto random = [&]() -> uint32_t {
    if (high < low) return low;
    // When high < low, every draw is low. Example: low 100 and high 103 draw 100 + next() % 4.
    return low + rng.next() % (high - low + 1);
  };
  for (int y = 0; y < b->height; ++y) {
    for (int x = 0; x < b->width; ++x) {
      uint32_t r = 0, g = 0, bl = 0, a = 255;
      if (gray) {
        // Gray draws one value for all three colours and ignores the red, green and blue bits.
        r = g = bl = random();
      } else {
        if (channels & 1) r = random();
        if (channels & 2) g = random();
        if (channels & 4) bl = random();
      }
      // Opaque bitmaps draw no alpha.
      if ((channels & 8) && b->transparent) a = random();
      // Noise is premultiplied with an 8-bit shift rather than a division.
      auto mul = [&](uint32_t c) { return a == 255 ? c : (c * a + 128) >> 8; };
      // Example: c = 200 and a = 128 give (25600 + 128) >> 8 = 100. Pixels are written directly,
      // without store.
      b->at(x, y) = (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(bl);
    }
  }
  return Value(0);
}

// Defines an own property whose value is undefined and whose reads go to the native getter, with
// attribute flags 0.
void addGetter(Engine& e, Object* o, StringView name, NativeFunction getter) {
  Property& p = o->defineOwn(name, Value(), 0);
  p.getter = e.makeNative(getter);
}

// Calling BitmapData without new answers undefined.
Value noCall(Activation&, Object*, std::span<const Value>) { return Value(); }

}  // namespace

// Registers the class under flash.display. The channel constants are plain properties on the
// constructor, with defineOwn's default attributes.
void installBitmapData(Engine& e) {
  Object* display = packageObject(e, {u"flash", u"display"});
  Object* p = e.makeObject();
  FunctionObject* cls = e.makeNative(noCall, bitmapCtor, p);
  display->defineOwn(u"BitmapData", fnValue(cls));
  addGetter(e, p, u"width", getWidth);
  addGetter(e, p, u"height", getHeight);
  addGetter(e, p, u"transparent", getTransparent);
  addGetter(e, p, u"rectangle", getRectangle);
  e.defineMethod(p, u"getPixel", getPixel);
  e.defineMethod(p, u"getPixel32", getPixel32);
  e.defineMethod(p, u"setPixel", setPixel);
  e.defineMethod(p, u"setPixel32", setPixel32);
  e.defineMethod(p, u"fillRect", fillRect);
  e.defineMethod(p, u"dispose", dispose);
  e.defineMethod(p, u"clone", clone);
  e.defineMethod(p, u"scroll", scroll);
  e.defineMethod(p, u"floodFill", floodFill);
  e.defineMethod(p, u"colorTransform", colorTransform);
  e.defineMethod(p, u"copyChannel", copyChannel);
  e.defineMethod(p, u"compare", compare);
  e.defineMethod(p, u"threshold", threshold);
  e.defineMethod(p, u"hitTest", hitTest);
  e.defineMethod(p, u"noise", noise);
  cls->defineOwn(u"RED_CHANNEL", Value(1));
  cls->defineOwn(u"GREEN_CHANNEL", Value(2));
  cls->defineOwn(u"BLUE_CHANNEL", Value(4));
  cls->defineOwn(u"ALPHA_CHANNEL", Value(8));
}

}  // namespace nxr::avm1
