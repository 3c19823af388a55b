// Math: the functions and constants.
#include <cmath>
#include <numbers>

#include "builtins.h"

namespace nxr::avm1 {

namespace {

// Reads argument i as a number: an index past the end gives NaN without any conversion, otherwise
// toNumber runs and may call the value's own valueOf.
double num(Activation& act, std::span<const Value> args, size_t i) {
  if (i >= args.size()) return std::nan("");
  return act.engine.toNumber(act, args[i]);
}

// The first two arguments are converted (their valueOf runs); the first is used.
template <double (*F)(double)>
Value unary(Activation& act, Object*, std::span<const Value> args) {
  const double x = num(act, args, 0);
  if (args.size() > 1) num(act, args, 1);
  return Value(F(x));
}

// Math.round adds one half and floors, so halves go up: 2.5 gives floor(3.0) = 3, -2.5 gives
// floor(-2.0) = -2, and -2.6 gives floor(-2.1) = -3; NaN stays NaN.
double roundHalfUp(double x) { return std::floor(x + 0.5); }

// y is converted before x; with one argument x is NaN, so the result is NaN.
Value atan2(Activation& act, Object*, std::span<const Value> args) {
  const double y = num(act, args, 0);
  const double x = num(act, args, 1);
  return Value(std::atan2(y, x));
}

Value pow(Activation& act, Object*, std::span<const Value> args) {
  // The C library's rules: pow(1, NaN) is 1.
  const double x = num(act, args, 0);
  // A missing exponent is NaN, so pow(x) is NaN for every x except 1.
  const double y = num(act, args, 1);
  return Value(std::pow(x, y));
}

// min and max compare their first two arguments only; a missing second one is NaN.
Value max(Activation& act, Object*, std::span<const Value> args) {
  // No arguments at all gives -Infinity, while one argument gives NaN; a third or later argument
  // is never converted, so max(3, 5, 9) is 5.
  if (args.empty()) return Value(-INFINITY);
  const double a = num(act, args, 0), b = num(act, args, 1);
  // The explicit test is needed because a > b is false whenever a is NaN, which would otherwise
  // return b.
  if (std::isnan(a) || std::isnan(b)) return Value(std::nan(""));
  return Value(a > b ? a : b);
}

Value min(Activation& act, Object*, std::span<const Value> args) {
  // No arguments gives Infinity, the mirror of max.
  if (args.empty()) return Value(INFINITY);
  const double a = num(act, args, 0), b = num(act, args, 1);
  if (std::isnan(a) || std::isnan(b)) return Value(std::nan(""));
  return Value(a < b ? a : b);
}

// The first two arguments are converted only for their side effects. The state lives in the
// engine, so every call from any script advances the same sequence.
Value random(Activation& act, Object*, std::span<const Value> args) {
  if (!args.empty()) num(act, args, 0);
  if (args.size() > 1) num(act, args, 1);
  auto& s = act.engine.randomState;
  // One linear congruential step on an unsigned 64-bit value; the arithmetic wraps modulo 2 to the
  // 64th, which is defined for unsigned types.
  s = s * 6364136223846793005ull + 1442695040888963407ull;
  // Keeping the top 53 bits and dividing by 2 to the 53rd gives a double that is at least 0 and
  // always below 1.
  return Value(double(s >> 11) / 9007199254740992.0);
}

// Numbers past the table: the first two arguments are read, the answer is NaN.
Value unknown(Activation& act, Object*, std::span<const Value> args) {
  num(act, args, 0);
  num(act, args, 1);
  return Value(std::nan(""));
}

}  // namespace

// Maps a native-table index to its handler; the table has 18 entries, so 0 is abs and 17 is pow,
// and any other index, negative or 18 and up, gives the NaN handler.
NativeFunction mathNative(int index) {
  // The order of the player's native table 200.
  static constexpr NativeFunction table[] = {unary<std::fabs>,
                                             min,
                                             max,
                                             unary<std::sin>,
                                             unary<std::cos>,
                                             atan2,
                                             unary<std::tan>,
                                             unary<std::exp>,
                                             unary<std::log>,
                                             unary<std::sqrt>,
                                             unary<roundHalfUp>,
                                             random,
                                             unary<std::floor>,
                                             unary<std::ceil>,
                                             unary<std::atan>,
                                             unary<std::asin>,
                                             unary<std::acos>,
                                             pow};
  // The non-negative test runs before the size_t cast so that a negative index cannot wrap into a
  // huge valid-looking one.
  return index >= 0 && size_t(index) < std::size(table) ? table[index] : unknown;
}

void installMath(Engine& e) {
  Object* m = e.makeObject();
  // Math is a plain object, not a class: it has no constructor, and the global binding is hidden
  // from for-in.
  e.global->defineOwn(u"Math", Value(m), attr::DontEnum);
  e.defineMethod(m, u"abs", unary<std::fabs>);
  e.defineMethod(m, u"acos", unary<std::acos>);
  e.defineMethod(m, u"asin", unary<std::asin>);
  e.defineMethod(m, u"atan", unary<std::atan>);
  e.defineMethod(m, u"ceil", unary<std::ceil>);
  e.defineMethod(m, u"cos", unary<std::cos>);
  e.defineMethod(m, u"exp", unary<std::exp>);
  e.defineMethod(m, u"floor", unary<std::floor>);
  e.defineMethod(m, u"log", unary<std::log>);
  e.defineMethod(m, u"round", unary<roundHalfUp>);
  e.defineMethod(m, u"sin", unary<std::sin>);
  e.defineMethod(m, u"sqrt", unary<std::sqrt>);
  e.defineMethod(m, u"tan", unary<std::tan>);
  e.defineMethod(m, u"atan2", atan2);
  e.defineMethod(m, u"pow", pow);
  e.defineMethod(m, u"max", max);
  e.defineMethod(m, u"min", min);
  e.defineMethod(m, u"random", random);
  // The constants can be neither enumerated, deleted nor overwritten.
  const uint16_t constant = attr::DontEnum | attr::DontDelete | attr::ReadOnly;
  m->defineOwn(u"E", Value(std::numbers::e), constant);
  m->defineOwn(u"LN10", Value(std::numbers::ln10), constant);
  m->defineOwn(u"LN2", Value(std::numbers::ln2), constant);
  m->defineOwn(u"LOG10E", Value(std::numbers::log10e), constant);
  m->defineOwn(u"LOG2E", Value(std::numbers::log2e), constant);
  m->defineOwn(u"PI", Value(std::numbers::pi), constant);
  // SQRT1_2 is derived as the reciprocal of the square root of two.
  m->defineOwn(u"SQRT1_2", Value((1 / std::numbers::sqrt2)), constant);
  m->defineOwn(u"SQRT2", Value(std::numbers::sqrt2), constant);
}

}  // namespace nxr::avm1
