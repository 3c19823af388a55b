// The global functions: number parsing and tests, escape/unescape, timers, ASSetPropFlags.
#include <limits>

#include "builtins.h"

namespace nxr::avm1 {

namespace {

// With no argument the result is true; otherwise the first argument goes through the engine's
// number conversion, so a string such as "abc" also gives true.
Value isNaN(Activation& act, Object*, std::span<const Value> args) {
  if (args.empty()) return Value(true);
  return Value(std::isnan(act.engine.toNumber(act, arg(args, 0))));
}

// With no argument the result is false; otherwise the converted number must be neither NaN nor an
// infinity.
Value isFinite(Activation& act, Object*, std::span<const Value> args) {
  if (args.empty()) return Value(false);
  return Value(std::isfinite(act.engine.toNumber(act, arg(args, 0))));
}

// Letters in either case count from 10, so 'z' and 'Z' are 35. Any other character gives 99, which
// is above every allowed radix, so the digit loop in parseInt stops on it.
int digitValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Skips leading whitespace and one sign, then picks the radix and adds up digits. For example
// "0x1F" switches to radix 16 and gives 31, "017" is octal 15, and "019" is decimal 19.
Value parseInt(Activation& act, Object*, std::span<const Value> args) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (args.empty()) return Value(nan);
  const String s = act.engine.toString(act, args[0]);
  int radix = 0;
  // An undefined radix stays 0, which means choose it from the text; any given radix outside 2..36
  // (0 included) gives NaN.
  if (args.size() > 1 && !args[1].isUndefined()) {
    radix = act.engine.toInt32(act, args[1]);
    if (radix < 2 || radix > 36) return Value(nan);
  }
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // The 0x prefix is skipped only when the radix is automatic or 16, so parseInt("0x10", 10) stops
  // at 'x' and gives 0.
  if (radix == 0 || radix == 16) {
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
      i += 2;
      radix = 16;
    }
  }
  // The octal test scans to the end of the string, not just the leading digits, so "017px" is
  // decimal 17 because 'p' fails the test. A lone "0" is decimal.
  if (radix == 0) {
    // A leading zero means octal when every digit is one.
    bool octal = i + 1 < s.size() && s[i] == '0';
    for (size_t k = i; octal && k < s.size(); ++k) octal = s[k] >= '0' && s[k] <= '7';
    radix = octal ? 8 : 10;
  }
  double v = 0;
  size_t digits = 0;
  // Digits accumulate in a double until the first character that is not a digit of the radix, so
  // very long inputs lose precision instead of overflowing.
  for (; i < s.size(); ++i) {
    const int d = digitValue(s[i]);
    if (d >= radix) break;
    v = v * radix + d;
    ++digits;
  }
  // No digits at all, as in "", "-" or "0x", gives NaN rather than 0.
  if (!digits) return Value(nan);
  return Value(negative ? -v : v);
}

Value parseFloat(Activation& act, Object*, std::span<const Value> args) {
  // Unlike parseInt, a missing argument gives undefined, not NaN.
  if (args.empty()) return Value();
  return Value(parseFloatPrefix(act.engine.toString(act, args[0])));
}

Value escape(Activation& act, Object*, std::span<const Value> args) {
  if (args.empty()) return Value();
  const String s = act.engine.toString(act, args[0]);
  // From version 6 the text is escaped as UTF-8 bytes; earlier versions keep only the low byte of
  // each code unit. For example U+00E9 gives "%C3%A9" in version 6 and "%E9" before it.
  const std::string bytes = act.version >= 6 ? toUtf8(s) : [&] {
    std::string b;
    for (char16_t c : s) b += char(c & 0xFF);
    return b;
  }();
  static const char* hex = "0123456789ABCDEF";
  String out;
  for (char c : bytes) {
    const uint8_t b = uint8_t(c);
    // Only ASCII letters and digits pass through unchanged; space and all punctuation become
    // uppercase %XX.
    if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
      out += char16_t(b);
    } else {
      out += u'%';
      out += char16_t(hex[b >> 4]);
      out += char16_t(hex[b & 15]);
    }
  }
  return Value(out);
}

Value unescape(Activation& act, Object*, std::span<const Value> args) {
  if (args.empty()) return Value();
  const String s = act.engine.toString(act, args[0]);
  std::string bytes;
  // Reuses digitValue but accepts only values below 16, so 'g' and above count as non-hex.
  auto hexValue = [](char16_t c) {
    const int d = digitValue(c);
    return d < 16 ? d : -1;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%') {
      // A '%' at the very end stops decoding. If the first digit is not hex, '%' and that
      // character are both dropped. If only one character follows, decoding stops. If the second
      // digit is not hex, both characters are consumed and nothing is added. For example "%41"
      // gives "A" and "%4G" gives nothing.
      if (i + 1 >= s.size()) break;
      const int h = hexValue(s[i + 1]);
      if (h < 0) {
        ++i;
        continue;
      }
      if (i + 2 >= s.size()) break;
      const int l = hexValue(s[i + 2]);
      i += 2;
      if (l >= 0) bytes += char(h * 16 + l);
    } else if (c < 0x80) {
      bytes += char(c);
    } else {
      bytes += toUtf8(StringView(&s[i], 1));
    }
  }
  return Value(act.version >= 6 ? fromUtf8(bytes) : fromLatin1(bytes));
}

// Takes two call forms: (function, delay, args...) and (object, methodName, delay, args...).
// Anything else, or fewer than two arguments, gives undefined and schedules nothing.
Value addInterval(Activation& act, std::span<const Value> args, bool once) {
  Engine& e = act.engine;
  if (args.size() < 2) return Value();
  Interval iv;
  size_t next;
  // A function first argument always takes the function form; the object form needs a third
  // argument for the delay.
  if (args[0].asObject() && args[0].asObject()->isFunction()) {
    iv.function = args[0];
    next = 1;
  } else if (args[0].isObject() && args.size() >= 3) {
    iv.object = args[0];
    iv.method = e.toString(act, args[1]);
    next = 2;
  } else {
    return Value();
  }
  double ms = e.toNumber(act, arg(args, next));
  // A non-finite or negative delay becomes 0.
  if (!std::isfinite(ms) || ms < 0) ms = 0;
  iv.interval = ms;
  iv.args.assign(args.begin() + long(std::min(next + 1, args.size())), args.end());
  iv.once = once;
  iv.id = e.nextIntervalId++;
  // The due time is at least 1 ms past the current timer time, so a delay of 0 gives due =
  // timerNow + 1.
  iv.due = e.timerNow + std::max(ms, 1.0);
  e.intervals[iv.id] = std::move(iv);
  // The id was already post-incremented, so this returns the id just stored.
  return Value(double(e.nextIntervalId - 1));
}

Value setInterval(Activation& act, Object*, std::span<const Value> args) {
  return addInterval(act, args, false);
}

Value setTimeout(Activation& act, Object*, std::span<const Value> args) {
  return addInterval(act, args, true);
}

Value clearInterval(Activation& act, Object*, std::span<const Value> args) {
  if (args.empty()) return Value();
  const double id = act.engine.toNumber(act, args[0]);
  // Timeouts and intervals share one id map, which is why clearTimeout is installed as this same
  // function. A non-finite id is ignored.
  if (std::isfinite(id)) act.engine.intervals.erase(int(id));
  return Value();
}

Value getTimer(Activation& act, Object*, std::span<const Value>) {
  return Value(std::floor(act.engine.host().timerMilliseconds()));
}

// Does nothing and returns undefined.
Value updateAfterEvent(Activation&, Object*, std::span<const Value>) { return Value(); }

// Called as (object, names, set, clear). Bits in clear are removed before bits in set are added,
// so a bit named in both ends up set. For example flags 0b0101 with set 2 and clear 1 gives
// 0b0110; the result is cut to 16 bits.
Value asSetPropFlags(Activation& act, Object*, std::span<const Value> args) {
  Engine& e = act.engine;
  Object* o = arg(args, 0).asObject();
  if (!o || args.size() < 3) return Value();
  const int32_t set = e.toInt32(act, args[2]);
  const int32_t clear = args.size() > 3 ? e.toInt32(act, args[3]) : 0;
  auto apply = [&](Property& p) {
    p.flags = uint16_t((p.flags & ~uint32_t(clear)) | uint32_t(set));
  };
  // A null names argument applies the flags to every own property.
  if (args[1].isNull()) {
    o->forEachOwn(apply);
    return Value();
  }
  std::vector<String> names;
  // Names come from an Array's elements or from a comma-split string. "a,b," yields "a", "b" and
  // "", and names with no own property are skipped.
  if (auto* list = dynamic_cast<ArrayObject*>(args[1].asObject())) {
    for (auto& v : list->elements) names.push_back(e.toString(act, v));
  } else {
    const String s = e.toString(act, args[1]);
    size_t pos = 0;
    for (;;) {
      const size_t comma = s.find(u',', pos);
      names.push_back(s.substr(pos, comma == String::npos ? String::npos : comma - pos));
      if (comma == String::npos) break;
      pos = comma + 1;
    }
  }
  for (auto& n : names) {
    if (Property* p = o->findOwn(n, false)) apply(*p);
  }
  return Value();
}

}  // namespace

void installGlobalFunctions(Engine& e) {
  Object* g = e.global;
  e.defineMethod(g, u"isNaN", isNaN);
  e.defineMethod(g, u"isFinite", isFinite);
  e.defineMethod(g, u"parseInt", parseInt);
  e.defineMethod(g, u"parseFloat", parseFloat);
  e.defineMethod(g, u"escape", escape);
  e.defineMethod(g, u"unescape", unescape);
  e.defineMethod(g, u"setInterval", setInterval);
  e.defineMethod(g, u"setTimeout", setTimeout);
  e.defineMethod(g, u"clearInterval", clearInterval);
  e.defineMethod(g, u"clearTimeout", clearInterval);
  e.defineMethod(g, u"getTimer", getTimer);
  e.defineMethod(g, u"updateAfterEvent", updateAfterEvent);
  e.defineMethod(g, u"ASSetPropFlags", asSetPropFlags);
  // NaN and Infinity are plain DontEnum globals, separate from the methods above.
  g->defineOwn(u"NaN", Value(std::numeric_limits<double>::quiet_NaN()), attr::DontEnum);
  g->defineOwn(u"Infinity", Value(std::numeric_limits<double>::infinity()), attr::DontEnum);
}

}  // namespace nxr::avm1
