// flash.geom: Point, Rectangle and Matrix keep their numbers as ordinary properties (scripts read
// and replace them freely, and the methods read them back through the object model);
// ColorTransform keeps its eight numbers natively behind accessors on its prototype.
#include "geom.h"

#include <cmath>

namespace nxr::avm1 {

namespace {

// Reads through getMember, so getters and the prototype chain take part.
Value get(Activation& act, const Value& o, StringView name) {
  return act.engine.getMember(act, o, name);
}

// The conversion may run the value's valueOf.
double getNum(Activation& act, const Value& o, StringView name) {
  return act.engine.toNumber(act, get(act, o, name));
}

double argNum(Activation& act, std::span<const Value> args, size_t i) {
  return act.engine.toNumber(act, arg(args, i));
}

// A null self is skipped, so a method reached without an object writes nothing.
void put(Activation& act, Object* o, StringView name, const Value& v) {
  if (o) act.engine.setMember(act, o, name, v);
}

// The addition of two script values (strings join, everything else adds as numbers).
Value addValues(Activation& act, const Value& a, const Value& b) {
  // Follows the script + operator on the primitives: "1" and 2 give "12", while 1 and 2 give 3.
  // Point.add and the right and bottom getters use it, so string coordinates join rather than add.
  Engine& e = act.engine;
  const Value pa = e.toPrimitive(act, a), pb = e.toPrimitive(act, b);
  if (pa.isString() || pb.isString()) return Value(e.toString(act, pa) + e.toString(act, pb));
  return Value(e.toNumber(act, pa) + e.toNumber(act, pb));
}

// Equal only for the same type and value. NaN never equals NaN, 0 equals -0, and objects compare
// by identity.
bool sameValue(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Value::Type::undefined:
    case Value::Type::null:
      return true;
    case Value::Type::boolean:
      return a.asBool() == b.asBool();
    case Value::Type::number:
      return a.asNumber() == b.asNumber();
    case Value::Type::string:
      return a.asString() == b.asString();
    case Value::Type::object:
      return a.asObject() == b.asObject();
  }
  return false;
}

// The class is looked up through flash.geom on every call, so a replaced or removed class changes
// the answer.
bool isInstance(Activation& act, const Value& v, StringView className) {
  Object* cls = geomClass(act, className);
  return cls && act.engine.instanceOf(act, v, cls);
}

// "(name=value, ...)" with the listed members of `self`.
Value describe(Activation& act, Object* self,
               std::initializer_list<std::pair<StringView, StringView>> fields) {
  String s = u"(";
  bool first = true;
  for (const auto& [label, name] : fields) {
    if (!first) s += u", ";
    first = false;
    s += label;
    s += u'=';
    s += act.engine.toString(act, get(act, Value(self), name));
  }
  s += u')';
  return Value(std::move(s));
}

// The property's own value stays undefined; a native getter is attached, and a setter only when
// one is given.
void addAccessor(Engine& e, Object* o, StringView name, NativeFunction getter,
                 NativeFunction setter, uint16_t flags) {
  Property& p = o->defineOwn(name, Value(), flags);
  p.getter = e.makeNative(getter);
  if (setter) p.setter = e.makeNative(setter);
}

// ---- Point ----

Value pointCtor(Activation& act, Object* self, std::span<const Value> args) {
  // Without arguments both coordinates are 0. Otherwise the arguments are stored as given,
  // unconverted, so new Point("a") keeps the string.
  if (args.empty()) {
    put(act, self, u"x", Value(0));
    put(act, self, u"y", Value(0));
  } else {
    put(act, self, u"x", args[0]);
    put(act, self, u"y", arg(args, 1));
  }
  return Value();
}

// Example: (3, 4) gives sqrt(9 + 16) = 5.
double pointLength(Activation& act, const Value& p) {
  const double x = getNum(act, p, u"x"), y = getNum(act, p, u"y");
  return std::sqrt(x * x + y * y);
}

Value pointGetLength(Activation& act, Object* self, std::span<const Value>) {
  return Value(pointLength(act, objValue(self)));
}

// The result is built through whatever flash.geom.Point currently is, from the unconverted sums.
Value pointAdd(Activation& act, Object* self, std::span<const Value> args) {
  const Value me = objValue(self), other = arg(args, 0);
  const Value x = addValues(act, get(act, me, u"x"), get(act, other, u"x"));
  const Value y = addValues(act, get(act, me, u"y"), get(act, other, u"y"));
  const Value xy[] = {x, y};
  return makeGeom(act, u"Point", xy);
}

Value pointSubtract(Activation& act, Object* self, std::span<const Value> args) {
  const Value me = objValue(self), other = arg(args, 0);
  const double x = getNum(act, me, u"x") - getNum(act, other, u"x");
  const double y = getNum(act, me, u"y") - getNum(act, other, u"y");
  return makePoint(act, x, y);
}

// Calls subtract on the first argument and reads the result's length. For (0,0) and (3,4), the
// difference (-3,-4) has length 5.
Value pointDistance(Activation& act, Object*, std::span<const Value> args) {
  const Value b[] = {arg(args, 1)};
  const Value difference = act.engine.callMethod(act, arg(args, 0), u"subtract", b);
  return get(act, difference, u"length");
}

Value pointEquals(Activation& act, Object* self, std::span<const Value> args) {
  const Value other = arg(args, 0);
  // Only Point instances can be equal, and stored values compare by type: x = 1 differs from x =
  // "1".
  if (!other.isObject() || !isInstance(act, other, u"Point")) return Value(false);
  const Value me = objValue(self);
  return Value(sameValue(get(act, me, u"x"), get(act, other, u"x")) &&
               sameValue(get(act, me, u"y"), get(act, other, u"y")));
}

Value pointClone(Activation& act, Object* self, std::span<const Value>) {
  const Value me = objValue(self);
  const Value xy[] = {get(act, me, u"x"), get(act, me, u"y")};
  return makeGeom(act, u"Point", xy);
}

// f = 1 gives a and f = 0 gives b. With a = (10,0), b = (0,0) and f = 0.25, the result is (2.5,
// 0).
Value pointInterpolate(Activation& act, Object*, std::span<const Value> args) {
  const Value a = arg(args, 0), b = arg(args, 1);
  const double f = argNum(act, args, 2);
  const double ax = getNum(act, a, u"x"), ay = getNum(act, a, u"y");
  const double bx = getNum(act, b, u"x"), by = getNum(act, b, u"y");
  return makePoint(act, bx + f * (ax - bx), by + f * (ay - by));
}

// Scales to length args[0]: (3,4).normalize(10) uses f = 2 and gives (6,8). A zero or NaN length
// fails the test and leaves the point as it is.
Value pointNormalize(Activation& act, Object* self, std::span<const Value> args) {
  const Value me = objValue(self);
  const double length = pointLength(act, me);
  if (length > 0) {
    const double f = argNum(act, args, 0) / length;
    put(act, self, u"x", Value(getNum(act, me, u"x") * f));
    put(act, self, u"y", Value(getNum(act, me, u"y") * f));
  }
  return Value();
}

Value pointOffset(Activation& act, Object* self, std::span<const Value> args) {
  const Value me = objValue(self);
  put(act, self, u"x", Value(getNum(act, me, u"x") + argNum(act, args, 0)));
  put(act, self, u"y", Value(getNum(act, me, u"y") + argNum(act, args, 1)));
  return Value();
}

// The angle is in radians: polar(2, 0) gives (2, 0).
Value pointPolar(Activation& act, Object*, std::span<const Value> args) {
  const double length = argNum(act, args, 0), angle = argNum(act, args, 1);
  return makePoint(act, length * std::cos(angle), length * std::sin(angle));
}

Value pointToString(Activation& act, Object* self, std::span<const Value>) {
  return describe(act, self, {{u"x", u"x"}, {u"y", u"y"}});
}

// ---- Rectangle ----

Value rectCtor(Activation& act, Object* self, std::span<const Value> args) {
  const char16_t* names[] = {u"x", u"y", u"width", u"height"};
  // With no arguments all four are 0. Otherwise each missing argument takes whatever arg gives for
  // an absent index.
  for (size_t i = 0; i < 4; ++i) put(act, self, names[i], args.empty() ? Value(0) : arg(args, i));
  return Value();
}

// A numeric snapshot of a rectangle's four members.
struct Rect {
  double x, y, width, height;
};

Rect readRect(Activation& act, const Value& r) {
  return {getNum(act, r, u"x"), getNum(act, r, u"y"), getNum(act, r, u"width"),
          getNum(act, r, u"height")};
}

void writeRect(Activation& act, Object* self, const Rect& r) {
  put(act, self, u"x", Value(r.x));
  put(act, self, u"y", Value(r.y));
  put(act, self, u"width", Value(r.width));
  put(act, self, u"height", Value(r.height));
}

Value rectValue(Activation& act, const Rect& r) {
  return makeRectangle(act, r.x, r.y, r.width, r.height);
}

Value rectToString(Activation& act, Object* self, std::span<const Value>) {
  return describe(act, self, {{u"x", u"x"}, {u"y", u"y"}, {u"w", u"width"}, {u"h", u"height"}});
}

Value rectClone(Activation& act, Object* self, std::span<const Value>) {
  const Value me = objValue(self);
  const Value v[] = {get(act, me, u"x"), get(act, me, u"y"), get(act, me, u"width"),
                     get(act, me, u"height")};
  return makeGeom(act, u"Rectangle", v);
}

Value rectIsEmpty(Activation& act, Object* self, std::span<const Value>) {
  const Rect r = readRect(act, objValue(self));
  // Written with negations so a NaN width or height also counts as empty.
  return Value(!(r.width > 0) || !(r.height > 0));
}

Value rectSetEmpty(Activation& act, Object* self, std::span<const Value>) {
  writeRect(act, self, {0, 0, 0, 0});
  return Value();
}

// Half-open. For (0,0,10,10), the point (0,0) is inside and (10,5) is not.
bool containsXY(const Rect& r, double x, double y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

Value rectContains(Activation& act, Object* self, std::span<const Value> args) {
  return Value(
      containsXY(readRect(act, objValue(self)), argNum(act, args, 0), argNum(act, args, 1)));
}

Value rectContainsPoint(Activation& act, Object* self, std::span<const Value> args) {
  const Value p = arg(args, 0);
  return Value(
      containsXY(readRect(act, objValue(self)), getNum(act, p, u"x"), getNum(act, p, u"y")));
}

// All edges are inclusive, so a rectangle contains itself.
Value rectContainsRectangle(Activation& act, Object* self, std::span<const Value> args) {
  const Rect r = readRect(act, objValue(self)), o = readRect(act, arg(args, 0));
  return Value(o.x >= r.x && o.y >= r.y && o.x + o.width <= r.x + r.width &&
               o.y + o.height <= r.y + r.height);
}

Value rectEquals(Activation& act, Object* self, std::span<const Value> args) {
  const Value other = arg(args, 0);
  if (!other.isObject() || !isInstance(act, other, u"Rectangle")) return Value(false);
  const Value me = objValue(self);
  for (const char16_t* n : {u"x", u"y", u"width", u"height"}) {
    if (!sameValue(get(act, me, n), get(act, other, n))) return Value(false);
  }
  return Value(true);
}

// Grows by dx on each side. (10,10,20,20) inflated by (5,5) becomes (5,5,30,30).
void inflateBy(Activation& act, Object* self, double dx, double dy) {
  Rect r = readRect(act, objValue(self));
  writeRect(act, self, {r.x - dx, r.y - dy, r.width + 2 * dx, r.height + 2 * dy});
}

Value rectInflate(Activation& act, Object* self, std::span<const Value> args) {
  inflateBy(act, self, argNum(act, args, 0), argNum(act, args, 1));
  return Value();
}

Value rectInflatePoint(Activation& act, Object* self, std::span<const Value> args) {
  const Value p = arg(args, 0);
  inflateBy(act, self, getNum(act, p, u"x"), getNum(act, p, u"y"));
  return Value();
}

void offsetBy(Activation& act, Object* self, double dx, double dy) {
  const Value me = objValue(self);
  put(act, self, u"x", Value(getNum(act, me, u"x") + dx));
  put(act, self, u"y", Value(getNum(act, me, u"y") + dy));
}

Value rectOffset(Activation& act, Object* self, std::span<const Value> args) {
  offsetBy(act, self, argNum(act, args, 0), argNum(act, args, 1));
  return Value();
}

Value rectOffsetPoint(Activation& act, Object* self, std::span<const Value> args) {
  const Value p = arg(args, 0);
  offsetBy(act, self, getNum(act, p, u"x"), getNum(act, p, u"y"));
  return Value();
}

// Needs a positive overlap on both axes: rectangles that only touch, or have NaN members, do not
// intersect.
bool overlap(const Rect& a, const Rect& b, Rect& out) {
  const double left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const double right = std::min(a.x + a.width, b.x + b.width);
  const double bottom = std::min(a.y + a.height, b.y + b.height);
  if (!(right > left) || !(bottom > top)) return false;
  out = {left, top, right - left, bottom - top};
  return true;
}

Value rectIntersects(Activation& act, Object* self, std::span<const Value> args) {
  Rect out{};
  return Value(overlap(readRect(act, objValue(self)), readRect(act, arg(args, 0)), out));
}

Value rectIntersection(Activation& act, Object* self, std::span<const Value> args) {
  Rect out{0, 0, 0, 0};
  if (!overlap(readRect(act, objValue(self)), readRect(act, arg(args, 0)), out)) {
    // No overlap gives the rectangle (0,0,0,0).
    out = {0, 0, 0, 0};
  }
  return rectValue(act, out);
}

Value rectUnion(Activation& act, Object* self, std::span<const Value> args) {
  const Rect a = readRect(act, objValue(self)), b = readRect(act, arg(args, 0));
  // An empty side is ignored. When both are empty the second is returned.
  if (!(a.width > 0) || !(a.height > 0)) return rectValue(act, b);
  if (!(b.width > 0) || !(b.height > 0)) return rectValue(act, a);
  const double left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const double right = std::max(a.x + a.width, b.x + b.width);
  const double bottom = std::max(a.y + a.height, b.y + b.height);
  return rectValue(act, {left, top, right - left, bottom - top});
}

Value rectGetLeft(Activation& act, Object* self, std::span<const Value>) {
  return get(act, objValue(self), u"x");
}
Value rectGetTop(Activation& act, Object* self, std::span<const Value>) {
  return get(act, objValue(self), u"y");
}
Value rectGetRight(Activation& act, Object* self, std::span<const Value>) {
  const Value me = objValue(self);
  return addValues(act, get(act, me, u"x"), get(act, me, u"width"));
}
Value rectGetBottom(Activation& act, Object* self, std::span<const Value>) {
  const Value me = objValue(self);
  return addValues(act, get(act, me, u"y"), get(act, me, u"height"));
}
// Keeps the right edge: x = 10, width = 20, left set to 15 gives x = 15 and width 15. The snapshot
// is read first, so the order of the two writes does not matter.
Value rectSetLeft(Activation& act, Object* self, std::span<const Value> args) {
  const Rect r = readRect(act, objValue(self));
  const double v = argNum(act, args, 0);
  put(act, self, u"width", Value(r.width + r.x - v));
  put(act, self, u"x", Value(v));
  return Value();
}
Value rectSetTop(Activation& act, Object* self, std::span<const Value> args) {
  const Rect r = readRect(act, objValue(self));
  const double v = argNum(act, args, 0);
  put(act, self, u"height", Value(r.height + r.y - v));
  put(act, self, u"y", Value(v));
  return Value();
}
// Moves only the right edge; x stays as it is.
Value rectSetRight(Activation& act, Object* self, std::span<const Value> args) {
  const Rect r = readRect(act, objValue(self));
  put(act, self, u"width", Value(argNum(act, args, 0) - r.x));
  return Value();
}
Value rectSetBottom(Activation& act, Object* self, std::span<const Value> args) {
  const Rect r = readRect(act, objValue(self));
  put(act, self, u"height", Value(argNum(act, args, 0) - r.y));
  return Value();
}
Value rectGetTopLeft(Activation& act, Object* self, std::span<const Value>) {
  const Value me = objValue(self);
  const Value xy[] = {get(act, me, u"x"), get(act, me, u"y")};
  return makeGeom(act, u"Point", xy);
}
// Keeps the bottom-right corner fixed while moving the top-left to the point.
Value rectSetTopLeft(Activation& act, Object* self, std::span<const Value> args) {
  const Rect r = readRect(act, objValue(self));
  const Value p = arg(args, 0);
  const double x = getNum(act, p, u"x"), y = getNum(act, p, u"y");
  writeRect(act, self, {x, y, r.width + r.x - x, r.height + r.y - y});
  return Value();
}
Value rectGetBottomRight(Activation& act, Object* self, std::span<const Value>) {
  // Computed as numbers, whereas topLeft copies the stored values.
  const Rect r = readRect(act, objValue(self));
  return makePoint(act, r.x + r.width, r.y + r.height);
}
Value rectSetBottomRight(Activation& act, Object* self, std::span<const Value> args) {
  const Rect r = readRect(act, objValue(self));
  const Value p = arg(args, 0);
  put(act, self, u"width", Value(getNum(act, p, u"x") - r.x));
  put(act, self, u"height", Value(getNum(act, p, u"y") - r.y));
  return Value();
}
Value rectGetSize(Activation& act, Object* self, std::span<const Value>) {
  const Value me = objValue(self);
  const Value wh[] = {get(act, me, u"width"), get(act, me, u"height")};
  return makeGeom(act, u"Point", wh);
}
// Copies the point's x and y values unconverted into width and height.
Value rectSetSize(Activation& act, Object* self, std::span<const Value> args) {
  const Value p = arg(args, 0);
  put(act, self, u"width", get(act, p, u"x"));
  put(act, self, u"height", get(act, p, u"y"));
  return Value();
}

// ---- Matrix ----

constexpr const char16_t* kMatrixFields[] = {u"a", u"b", u"c", u"d", u"tx", u"ty"};

// Defaults form the identity matrix.
struct Mat {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

Mat readMatrix(Activation& act, const Value& m) {
  return {getNum(act, m, u"a"), getNum(act, m, u"b"),  getNum(act, m, u"c"),
          getNum(act, m, u"d"), getNum(act, m, u"tx"), getNum(act, m, u"ty")};
}

void writeMatrix(Activation& act, Object* self, const Mat& m) {
  const double v[] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
  for (size_t i = 0; i < 6; ++i) put(act, self, kMatrixFields[i], Value(v[i]));
}

// With no arguments this gives the identity. Otherwise each of the six fields takes its argument
// as given, and absent ones take arg's default.
Value matrixCtor(Activation& act, Object* self, std::span<const Value> args) {
  if (args.empty()) {
    writeMatrix(act, self, Mat{});
  } else {
    for (size_t i = 0; i < 6; ++i) put(act, self, kMatrixFields[i], arg(args, i));
  }
  return Value();
}

Value matrixToString(Activation& act, Object* self, std::span<const Value>) {
  return describe(
      act, self,
      {{u"a", u"a"}, {u"b", u"b"}, {u"c", u"c"}, {u"d", u"d"}, {u"tx", u"tx"}, {u"ty", u"ty"}});
}

Value matrixClone(Activation& act, Object* self, std::span<const Value>) {
  const Value me = objValue(self);
  Value v[6];
  for (size_t i = 0; i < 6; ++i) v[i] = get(act, me, kMatrixFields[i]);
  return makeGeom(act, u"Matrix", v);
}

Value matrixIdentity(Activation& act, Object* self, std::span<const Value>) {
  writeMatrix(act, self, Mat{});
  return Value();
}

// this = this followed by `n`.
Mat multiply(const Mat& m, const Mat& n) {
  return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,          m.c * n.a + m.d * n.c,
          m.c * n.b + m.d * n.d, m.tx * n.a + m.ty * n.c + n.tx, m.tx * n.b + m.ty * n.d + n.ty};
}

Value matrixConcat(Activation& act, Object* self, std::span<const Value> args) {
  const Mat n = readMatrix(act, arg(args, 0));
  writeMatrix(act, self, multiply(readMatrix(act, objValue(self)), n));
  return Value();
}

// Inverts the 2x2 part by its determinant and solves the translation. For a = d = 2, tx = 10, the
// result is a = d = 0.5, tx = -5.
Value matrixInvert(Activation& act, Object* self, std::span<const Value>) {
  const Mat m = readMatrix(act, objValue(self));
  const double det = m.a * m.d - m.b * m.c;
  Mat r;
  r.a = m.d / det;
  r.b = -m.b / det;
  r.c = -m.c / det;
  r.d = m.a / det;
  r.tx = -(r.a * m.tx + r.c * m.ty);
  r.ty = -(r.b * m.tx + r.d * m.ty);
  writeMatrix(act, self, r);
  return Value();
}

Value matrixRotate(Activation& act, Object* self, std::span<const Value> args) {
  const double angle = argNum(act, args, 0);
  const double cs = std::cos(angle), sn = std::sin(angle);
  // Appends a rotation by the angle in radians after the current transform.
  writeMatrix(act, self, multiply(readMatrix(act, objValue(self)), {cs, sn, -sn, cs, 0, 0}));
  return Value();
}

// Equal to concatenating scale (sx, sy): a, c and tx are multiplied by sx, while b, d and ty are
// multiplied by sy.
Value matrixScale(Activation& act, Object* self, std::span<const Value> args) {
  const double sx = argNum(act, args, 0), sy = argNum(act, args, 1);
  const Mat m = readMatrix(act, objValue(self));
  writeMatrix(act, self, {m.a * sx, m.b * sy, m.c * sx, m.d * sy, m.tx * sx, m.ty * sy});
  return Value();
}

Value matrixTranslate(Activation& act, Object* self, std::span<const Value> args) {
  Mat m = readMatrix(act, objValue(self));
  // Adds directly to the translation, i.e. after the current transform.
  m.tx += argNum(act, args, 0);
  m.ty += argNum(act, args, 1);
  writeMatrix(act, self, m);
  return Value();
}

// With rotation 0 this is a scale of sx and sy plus the translation (tx, ty).
Mat box(double sx, double sy, double rotation, double tx, double ty) {
  const double cs = std::cos(rotation), sn = std::sin(rotation);
  return {cs * sx, sn * sy, -sn * sx, cs * sy, tx, ty};
}

// The fallback applies only to an absent argument; an explicit undefined is converted.
double optionalNum(Activation& act, std::span<const Value> args, size_t i, double fallback) {
  return i < args.size() ? act.engine.toNumber(act, args[i]) : fallback;
}

Value matrixCreateBox(Activation& act, Object* self, std::span<const Value> args) {
  const double sx = argNum(act, args, 0), sy = argNum(act, args, 1);
  const double rotation = argNum(act, args, 2);
  const double tx = optionalNum(act, args, 3, 0), ty = optionalNum(act, args, 4, 0);
  writeMatrix(act, self, box(sx, sy, rotation, tx, ty));
  return Value();
}

Value matrixCreateGradientBox(Activation& act, Object* self, std::span<const Value> args) {
  // Gradients are defined over a square of 1638.4 pixels.
  const double w = argNum(act, args, 0), h = argNum(act, args, 1);
  const double rotation = optionalNum(act, args, 2, 0);
  const double tx = optionalNum(act, args, 3, 0), ty = optionalNum(act, args, 4, 0);
  // A w = h = 1638.4 box at (0,0) gives scale 1 and translation (819.2, 819.2), the box's centre.
  writeMatrix(act, self, box(w / 1638.4, h / 1638.4, rotation, tx + w / 2, ty + h / 2));
  return Value();
}

Value matrixTransformPoint(Activation& act, Object* self, std::span<const Value> args) {
  const Mat m = readMatrix(act, objValue(self));
  const Value p = arg(args, 0);
  const double x = getNum(act, p, u"x"), y = getNum(act, p, u"y");
  // Example: translation (10,0) maps (1,1) to (11,1).
  return makePoint(act, m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty);
}

Value matrixDeltaTransformPoint(Activation& act, Object* self, std::span<const Value> args) {
  const Mat m = readMatrix(act, objValue(self));
  const Value p = arg(args, 0);
  const double x = getNum(act, p, u"x"), y = getNum(act, p, u"y");
  // The same mapping without tx and ty.
  return makePoint(act, m.a * x + m.c * y, m.b * x + m.d * y);
}

// ---- ColorTransform ----

const char16_t* const kColorTransformKind = u"ColorTransform";

Value colorTransformCtor(Activation& act, Object* self, std::span<const Value> args) {
  if (!self) return Value();
  auto data = std::make_shared<ColorTransformData>();
  double* fields[] = {&data->redMultiplier,   &data->greenMultiplier, &data->blueMultiplier,
                      &data->alphaMultiplier, &data->redOffset,       &data->greenOffset,
                      &data->blueOffset,      &data->alphaOffset};
  // Up to eight arguments fill the red, green, blue and alpha multipliers, then the four offsets
  // in the same order. Extra arguments are ignored; fields not given keep ColorTransformData's
  // defaults.
  for (size_t i = 0; i < 8 && i < args.size(); ++i) *fields[i] = act.engine.toNumber(act, args[i]);
  // The tag is compared by address in colorTransformOf, not by text.
  self->nativeKind = kColorTransformKind;
  self->nativeData = data;
  return Value();
}

// One getter per field. Objects without colour data, the prototype itself among them, read
// undefined.
template <double ColorTransformData::*Field>
Value ctGet(Activation&, Object* self, std::span<const Value>) {
  ColorTransformData* d = colorTransformOf(objValue(self));
  return d ? Value(d->*Field) : Value();
}

template <double ColorTransformData::*Field>
Value ctSet(Activation& act, Object* self, std::span<const Value> args) {
  ColorTransformData* d = colorTransformOf(objValue(self));
  // The argument is converted even when there is no data, so its valueOf runs either way.
  const double v = argNum(act, args, 0);
  if (d) d->*Field = v;
  return Value();
}

Value ctGetRgb(Activation&, Object* self, std::span<const Value>) {
  ColorTransformData* d = colorTransformOf(objValue(self));
  if (!d) return Value();
  // Offsets are truncated to 32-bit integers and masked to a byte, so -1 reads as 0xFF. Offsets
  // 255, 128 and 0 give 0xFF8000 = 16744448.
  const uint32_t r = uint32_t(toInt32(d->redOffset)) & 0xFF;
  const uint32_t g = uint32_t(toInt32(d->greenOffset)) & 0xFF;
  const uint32_t b = uint32_t(toInt32(d->blueOffset)) & 0xFF;
  return Value(double((r << 16) | (g << 8) | b));
}

Value ctSetRgb(Activation& act, Object* self, std::span<const Value> args) {
  ColorTransformData* d = colorTransformOf(objValue(self));
  const uint32_t rgb = uint32_t(act.engine.toInt32(act, arg(args, 0)));
  if (!d) return Value();
  // Zeroing the colour multipliers makes the output colour the constant offsets; alpha is left
  // untouched. 0x336699 gives offsets 51, 102 and 153.
  d->redMultiplier = d->greenMultiplier = d->blueMultiplier = 0;
  d->redOffset = double((rgb >> 16) & 0xFF);
  d->greenOffset = double((rgb >> 8) & 0xFF);
  d->blueOffset = double(rgb & 0xFF);
  return Value();
}

Value ctConcat(Activation&, Object* self, std::span<const Value> args) {
  ColorTransformData* d = colorTransformOf(objValue(self));
  const ColorTransformData* o = colorTransformOf(arg(args, 0));
  if (!d || !o) return Value();
  // Offsets are updated first because they need the old multipliers. With red multiplier 2, offset
  // 10 here and multiplier 1, offset 5 in o, the offset becomes 10 + 2*5 = 20 and the multiplier
  // 2.
  d->redOffset += d->redMultiplier * o->redOffset;
  d->greenOffset += d->greenMultiplier * o->greenOffset;
  d->blueOffset += d->blueMultiplier * o->blueOffset;
  d->alphaOffset += d->alphaMultiplier * o->alphaOffset;
  d->redMultiplier *= o->redMultiplier;
  d->greenMultiplier *= o->greenMultiplier;
  d->blueMultiplier *= o->blueMultiplier;
  d->alphaMultiplier *= o->alphaMultiplier;
  return Value();
}

Value ctToString(Activation& act, Object* self, std::span<const Value>) {
  return describe(act, self,
                  {{u"redMultiplier", u"redMultiplier"},
                   {u"greenMultiplier", u"greenMultiplier"},
                   {u"blueMultiplier", u"blueMultiplier"},
                   {u"alphaMultiplier", u"alphaMultiplier"},
                   {u"redOffset", u"redOffset"},
                   {u"greenOffset", u"greenOffset"},
                   {u"blueOffset", u"blueOffset"},
                   {u"alphaOffset", u"alphaOffset"}});
}

FunctionObject* defineGeomClass(Engine& e, Object* package, StringView name, NativeFunction ctor,
                                Object* prototype) {
  // The same native is passed for calls, with the given prototype.
  FunctionObject* f = e.makeNative(ctor, nullptr, prototype);
  package->defineOwn(name, fnValue(f));
  return f;
}

}  // namespace

// Walks the dotted path from the global object, reusing own properties that hold objects.
// Elsewhere it makes an object, keeping the flags of a non-object property it replaces, or hidden
// when there was none.
Object* packageObject(Engine& e, std::initializer_list<StringView> path) {
  Object* at = e.global;
  for (StringView name : path) {
    Property* p = at->findOwn(name, true);
    Object* next = p ? p->value.asObject() : nullptr;
    if (!next) {
      next = e.makeObject();
      at->defineOwn(name, Value(next), p ? p->flags : attr::DontEnum);
    }
    at = next;
  }
  return at;
}

// Read through getMember on each use, so scripts that replace a class change what makeGeom builds.
// Null when any step is missing.
Object* geomClass(Activation& act, StringView name) {
  Engine& e = act.engine;
  Object* flash = get(act, Value(e.global), u"flash").asObject();
  Object* geom = flash ? get(act, Value(flash), u"geom").asObject() : nullptr;
  return geom ? get(act, Value(geom), name).asObject() : nullptr;
}

Value makeGeom(Activation& act, StringView name, std::span<const Value> args) {
  Object* cls = geomClass(act, name);
  // Undefined when the class cannot be found.
  return cls ? act.engine.construct(act, Value(cls), args) : Value();
}

Value makePoint(Activation& act, double x, double y) {
  const Value v[] = {Value(x), Value(y)};
  return makeGeom(act, u"Point", v);
}

Value makeRectangle(Activation& act, double x, double y, double width, double height) {
  const Value v[] = {Value(x), Value(y), Value(width), Value(height)};
  return makeGeom(act, u"Rectangle", v);
}

// The pointer is into data the object shares ownership of. Null for values that are not objects or
// not tagged as colour transforms.
ColorTransformData* colorTransformOf(const Value& v) {
  Object* o = v.asObject();
  return o && o->nativeKind == kColorTransformKind
             ? static_cast<ColorTransformData*>(o->nativeData.get())
             : nullptr;
}

Value makeColorTransform(Activation& act, const ColorTransformData& data) {
  // Constructed without arguments, then overwritten; if the result carries no colour data, it is
  // returned as constructed.
  Value v = makeGeom(act, u"ColorTransform", {});
  if (ColorTransformData* d = colorTransformOf(v)) *d = data;
  return v;
}

void installGeom(Engine& e) {
  Object* geom = packageObject(e, {u"flash", u"geom"});
  const uint16_t hidden = attr::DontEnum | attr::DontDelete;

  Object* point = e.makeObject();
  FunctionObject* pointClass = defineGeomClass(e, geom, u"Point", pointCtor, point);
  // distance, interpolate and polar sit on the class itself; the rest are on instances' prototype.
  e.defineMethod(pointClass, u"distance", pointDistance);
  e.defineMethod(pointClass, u"interpolate", pointInterpolate);
  e.defineMethod(pointClass, u"polar", pointPolar);
  addAccessor(e, point, u"length", pointGetLength, nullptr, hidden);
  e.defineMethod(point, u"add", pointAdd);
  e.defineMethod(point, u"subtract", pointSubtract);
  e.defineMethod(point, u"equals", pointEquals);
  e.defineMethod(point, u"clone", pointClone);
  e.defineMethod(point, u"normalize", pointNormalize);
  e.defineMethod(point, u"offset", pointOffset);
  e.defineMethod(point, u"toString", pointToString);

  Object* rect = e.makeObject();
  defineGeomClass(e, geom, u"Rectangle", rectCtor, rect);
  addAccessor(e, rect, u"left", rectGetLeft, rectSetLeft, hidden);
  addAccessor(e, rect, u"top", rectGetTop, rectSetTop, hidden);
  addAccessor(e, rect, u"right", rectGetRight, rectSetRight, hidden);
  addAccessor(e, rect, u"bottom", rectGetBottom, rectSetBottom, hidden);
  addAccessor(e, rect, u"topLeft", rectGetTopLeft, rectSetTopLeft, hidden);
  addAccessor(e, rect, u"bottomRight", rectGetBottomRight, rectSetBottomRight, hidden);
  addAccessor(e, rect, u"size", rectGetSize, rectSetSize, hidden);
  e.defineMethod(rect, u"clone", rectClone);
  e.defineMethod(rect, u"isEmpty", rectIsEmpty);
  e.defineMethod(rect, u"setEmpty", rectSetEmpty);
  e.defineMethod(rect, u"contains", rectContains);
  e.defineMethod(rect, u"containsPoint", rectContainsPoint);
  e.defineMethod(rect, u"containsRectangle", rectContainsRectangle);
  e.defineMethod(rect, u"equals", rectEquals);
  e.defineMethod(rect, u"inflate", rectInflate);
  e.defineMethod(rect, u"inflatePoint", rectInflatePoint);
  e.defineMethod(rect, u"offset", rectOffset);
  e.defineMethod(rect, u"offsetPoint", rectOffsetPoint);
  e.defineMethod(rect, u"intersects", rectIntersects);
  e.defineMethod(rect, u"intersection", rectIntersection);
  e.defineMethod(rect, u"union", rectUnion);
  e.defineMethod(rect, u"toString", rectToString);

  Object* matrix = e.makeObject();
  defineGeomClass(e, geom, u"Matrix", matrixCtor, matrix);
  e.defineMethod(matrix, u"toString", matrixToString);
  e.defineMethod(matrix, u"clone", matrixClone);
  e.defineMethod(matrix, u"identity", matrixIdentity);
  e.defineMethod(matrix, u"concat", matrixConcat);
  e.defineMethod(matrix, u"invert", matrixInvert);
  e.defineMethod(matrix, u"rotate", matrixRotate);
  e.defineMethod(matrix, u"scale", matrixScale);
  e.defineMethod(matrix, u"translate", matrixTranslate);
  e.defineMethod(matrix, u"createBox", matrixCreateBox);
  e.defineMethod(matrix, u"createGradientBox", matrixCreateGradientBox);
  e.defineMethod(matrix, u"transformPoint", matrixTransformPoint);
  e.defineMethod(matrix, u"deltaTransformPoint", matrixDeltaTransformPoint);

  // The colour transform's members are enumerable, in this order of creation.
  Object* ct = e.makeObject();
  defineGeomClass(e, geom, u"ColorTransform", colorTransformCtor, ct);
  using D = ColorTransformData;
  addAccessor(e, ct, u"alphaMultiplier", ctGet<&D::alphaMultiplier>, ctSet<&D::alphaMultiplier>, 0);
  addAccessor(e, ct, u"redMultiplier", ctGet<&D::redMultiplier>, ctSet<&D::redMultiplier>, 0);
  addAccessor(e, ct, u"greenMultiplier", ctGet<&D::greenMultiplier>, ctSet<&D::greenMultiplier>, 0);
  addAccessor(e, ct, u"blueMultiplier", ctGet<&D::blueMultiplier>, ctSet<&D::blueMultiplier>, 0);
  addAccessor(e, ct, u"alphaOffset", ctGet<&D::alphaOffset>, ctSet<&D::alphaOffset>, 0);
  addAccessor(e, ct, u"redOffset", ctGet<&D::redOffset>, ctSet<&D::redOffset>, 0);
  addAccessor(e, ct, u"greenOffset", ctGet<&D::greenOffset>, ctSet<&D::greenOffset>, 0);
  addAccessor(e, ct, u"blueOffset", ctGet<&D::blueOffset>, ctSet<&D::blueOffset>, 0);
  // Reads the three colour offsets packed as one number and writes them back, together with zero
  // colour multipliers.
  addAccessor(e, ct, u"rgb", ctGetRgb, ctSetRgb, 0);
  e.defineMethod(ct, u"concat", ctConcat, 0);
  e.defineMethod(ct, u"toString", ctToString, 0);
}

}  // namespace nxr::avm1
