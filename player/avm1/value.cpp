/*
 * Implements the engine's value conversions and its string storage. Numbers become text and text
 * becomes numbers by rules that change with the movie version. Also here: 32-bit integer wrapping,
 * UTF-8, Latin-1 and UTF-16 transcoding, case folding and XML escaping. Strings live in
 * reference-counted shared nodes. A long concatenation makes a node that keeps its two parts until
 * flatten joins them into one text. Freed nodes are recycled through a per-thread free list.
 * flatten and destroy walk the part trees with explicit stacks, so long append chains cannot
 * overflow the call stack.
 */
#include "value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <vector>

namespace nxr::avm1 {

// Widens each byte to one code unit, so it is only correct for ASCII input.
String ascii(std::string_view s) { return String(s.begin(), s.end()); }

namespace {
// Shorter results of a concatenation are copied at once; the parts of longer ones are kept.
constexpr size_t kFlatBelow = 256;
}  // namespace

namespace {
// Freed string nodes of one thread, up to a bound; a node may be freed by another thread than
// the one that made it (it is plain memory from operator new either way).
struct FreeNodes {
  // Overlays the memory of a freed SharedString; the static_assert in operator delete checks that
  // it fits.
  struct Node {
    Node* next;
  };
  static constexpr size_t kMost = 65536;
  Node* head = nullptr;
  size_t count = 0;
  // Set by the destructor, so nodes freed during or after thread teardown go straight to the
  // global delete instead of onto the list being torn down.
  bool closed = false;
  ~FreeNodes() {
    closed = true;
    while (head) {
      Node* next = head->next;
      ::operator delete(head);
      head = next;
    }
  }
};
// One list per thread, so taking and returning nodes needs no locking.
thread_local FreeNodes freeNodes;
}  // namespace

void* Value::SharedString::operator new(size_t size) {
  FreeNodes& pool = freeNodes;
  // Reuses a node only for the exact SharedString size; any other size gets fresh memory.
  if (FreeNodes::Node* node = pool.head; node && size == sizeof(SharedString)) {
    pool.head = node->next;
    --pool.count;
    return node;
  }
  return ::operator new(size);
}

void Value::SharedString::operator delete(void* node) noexcept {
  FreeNodes& pool = freeNodes;
  // When the list is closed or already holds kMost nodes, the memory is released for real.
  if (pool.closed || pool.count >= FreeNodes::kMost) {
    ::operator delete(node);
    return;
  }
  static_assert(sizeof(SharedString) >= sizeof(FreeNodes::Node));
  auto* free = static_cast<FreeNodes::Node*>(node);
  free->next = pool.head;
  pool.head = free;
  ++pool.count;
}

// A total below kFlatBelow (256) is copied into b's own buffer; for example, 200 + 100 characters
// gives 300 and becomes a node that keeps both parts.
Value Value::concat(const Value& a, String b) {
  if (a.stringLength() + b.size() >= kFlatBelow) return concat(a, Value(std::move(b)));
  b.insert(0, a.asString());
  return Value(std::move(b));
}

Value Value::concat(String a, const Value& b) {
  if (a.size() + b.stringLength() >= kFlatBelow) return concat(Value(std::move(a)), b);
  a += b.asString();
  return Value(std::move(a));
}

// The short path reserves the exact total once before appending both pieces.
Value Value::concat(const Value& a, StringView b) {
  const size_t length = a.stringLength() + b.size();
  if (length >= kFlatBelow) return concat(a, Value(String(b)));
  String text;
  text.reserve(length);
  text += a.asString();
  text += b;
  return Value(std::move(text));
}

Value Value::concat(StringView a, const Value& b) {
  const size_t length = a.size() + b.stringLength();
  if (length >= kFlatBelow) return concat(Value(String(a)), b);
  String text;
  text.reserve(length);
  text += a;
  text += b.asString();
  return Value(std::move(text));
}

Value Value::concat(const Value& a, const Value& b) {
  // Short results are copied at once; the parts of a long one are kept until it is read.
  const size_t length = a.stringLength() + b.stringLength();
  // A node with an empty side would buy nothing, so an empty part always gives a plain copy, even
  // of a long string; for example, 300 + 0 characters copies 300.
  if (length < kFlatBelow || b.stringLength() == 0 || a.stringLength() == 0) {
    String text;
    text.reserve(length);
    text += a.asString();
    text += b.asString();
    return Value(std::move(text));
  }
  // The node starts from an empty string value. It takes a reference on each part, because it now
  // shares them, and records the combined length, which flatten later uses to reserve its buffer.
  Value v(String{});
  v.string_->left = a.string_;
  v.string_->right = b.string_;
  ++a.string_->references;
  ++b.string_->references;
  v.string_->length = uint32_t(length);
  return v;
}

// Right is pushed before left, so parts pop in left-to-right order. Only nodes without a left part
// contribute text; any other node is split into its two parts. For example, with s = (A+B)+C the
// stack pops A+B first, which pushes A and B, and the text comes out as A, B, C.
void Value::flatten(SharedString* s) {
  String text;
  text.reserve(s->length);
  // Parts in order, without recursion: a string appended to in a loop is a deep chain.
  std::vector<const SharedString*> pending{s->right, s->left};
  while (!pending.empty()) {
    const SharedString* part = pending.back();
    pending.pop_back();
    if (part->left) {
      pending.push_back(part->right);
      pending.push_back(part->left);
    } else {
      text += part->text;
    }
  }
  // The parts are saved and released only after the text is built, since the loop above reads from
  // them; after this the node is flat and its references stay with it.
  SharedString* left = s->left;
  SharedString* right = s->right;
  s->text = std::move(text);
  s->left = s->right = nullptr;
  if (--left->references == 0) destroy(left);
  if (--right->references == 0) destroy(right);
}

// Releases a node and every part whose count drops to zero. A flat node is simply deleted.
void Value::destroy(SharedString* s) {
  if (!s->left) {
    delete s;
    return;
  }
  // Without recursion: a string appended to in a loop is a deep chain. Flat parts go at once and
  // one part that is a chain itself is followed next, so the usual chain needs no list.
  std::vector<SharedString*> dead;
  for (;;) {
    SharedString* next = nullptr;
    // A part still referenced elsewhere stays. A flat part is deleted at once. The first chain
    // part found becomes the next node to visit, and any further chain part waits in `dead`.
    for (SharedString* part : {s->left, s->right}) {
      if (!part || --part->references != 0) continue;
      if (!part->left) {
        delete part;
      } else if (!next) {
        next = part;
      } else {
        dead.push_back(part);
      }
    }
    delete s;
    if (!next) {
      if (dead.empty()) return;
      next = dead.back();
      dead.pop_back();
    }
    s = next;
  }
}

// Whole numbers other than zero, below 1e15 in magnitude, are written backwards from the buffer's
// end. For example, -1234 writes the pair "34", then "12" through the w >= 10 branch, then '-',
// and returns "-1234". Zero and every other number go through numberToString, and the result is
// cut to the buffer's size.
StringView numberToText(double n, NumberText& buffer) {
  // Whole numbers of up to 15 digits print as they are, written from the end of the buffer.
  const double magnitude = std::fabs(n);
  if (n != 0 && magnitude < 1e15 && n == std::trunc(n)) {
    char16_t* end = buffer + std::size(buffer);
    char16_t* p = end;
    // Values below 1e15 fit in uint64_t; once fewer than 32 bits remain, the faster 32-bit loop
    // below takes over.
    uint64_t u = uint64_t(magnitude);
    // Above 32 bits a digit at a time; below, two at a time by 32-bit arithmetic (cheaper).
    while (u > 0xFFFFFFFFu) {
      *--p = char16_t('0' + u % 10);
      u /= 10;
    }
    // The two digits of k, for k from 0 to 99, are stored at index 2*k.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    uint32_t w = uint32_t(u);
    while (w >= 100) {
      const uint32_t pair = (w % 100) * 2;
      w /= 100;
      *--p = char16_t(kPairs[pair + 1]);
      *--p = char16_t(kPairs[pair]);
    }
    if (w >= 10) {
      *--p = char16_t(kPairs[w * 2 + 1]);
      *--p = char16_t(kPairs[w * 2]);
    } else {
      *--p = char16_t('0' + w);
    }
    if (n < 0) *--p = u'-';
    return StringView(p, size_t(end - p));
  }
  const String text = numberToString(n);
  const size_t size = std::min(text.size(), std::size(buffer));
  std::copy_n(text.data(), size, buffer);
  return StringView(buffer, size);
}

String numberToString(double n) {
  // The order matters: NaN, the infinities and zero (either sign gives "0") are settled before the
  // digits are formatted.
  if (std::isnan(n)) return u"NaN";
  if (std::isinf(n)) return n > 0 ? u"Infinity" : u"-Infinity";
  if (n == 0) return u"0";
  // Whole numbers of up to 15 digits print as they are.
  if (std::fabs(n) < 1e15 && n == std::trunc(n)) {
    NumberText buffer;
    return String(numberToText(n, buffer));
  }
  char buf[40];
  // %.14e gives 15 significant digits.
  std::snprintf(buf, sizeof buf, "%.14e", n);
  // buf: [-]d.dddddddddddddde[+-]xx
  std::string text(buf);
  const bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  const size_t e = text.find('e');
  int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += exponent < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(exponent));
  } else if (exponent < 0) {
    // Exponent -3 with digits "25" gives "0.0025": two zeros, then the digits.
    out += "0." + std::string(size_t(-exponent - 1), '0') + digits;
  } else if (size_t(exponent) + 1 >= digits.size()) {
    // A value that rounds to a whole number at 15 digits is padded with zeros; for example, digits
    // "1234" with exponent 3 gives "1234".
    out += digits + std::string(exponent + 1 - digits.size(), '0');
  } else {
    out += digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  }
  return ascii(out);
}

String numberToRadixString(double n, int radix) {
  // Radix 10 and invalid radixes both give the decimal text. Other radixes first truncate the
  // number and wrap it to 32 bits.
  if (radix == 10 || radix < 2 || radix > 36) return numberToString(n);
  if (std::isnan(n)) return u"NaN";
  if (std::isinf(n)) return n > 0 ? u"Infinity" : u"-Infinity";
  int32_t i = toInt32(n);
  const bool negative = i < 0;
  // Negating in unsigned arithmetic keeps INT32_MIN exact. For example, -255 in radix 16 gives
  // "-ff".
  uint32_t u = negative ? 0u - uint32_t(i) : uint32_t(i);
  String out;
  do {
    const int d = int(u % uint32_t(radix));
    out.insert(out.begin(), char16_t(d < 10 ? '0' + d : 'a' + d - 10));
    u /= uint32_t(radix);
  } while (u);
  if (negative) out.insert(out.begin(), u'-');
  return out;
}

namespace {

bool isSpace(char16_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Parses [sign] digits [. digits] [e [sign] digits] from the start; returns characters used.
size_t scanDecimal(StringView s, double& out) {
  // The matched characters are copied to a narrow string for strtod. An exponent counts only if
  // digits follow it, so "1e" reads as 1 and uses 1 character. Text without any digit, such as "."
  // or "-", uses 0 characters.
  size_t i = 0;
  std::string text;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) text += char(s[i++]);
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') text += char(s[i++]), ++digits;
  if (i < s.size() && s[i] == '.') {
    text += '.';
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') text += char(s[i++]), ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    std::string exp = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp += char(s[j++]);
    size_t expDigits = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') exp += char(s[j++]), ++expDigits;
    if (expDigits) {
      text += exp;
      i = j;
    }
  }
  out = std::strtod(text.c_str(), nullptr);
  return i;
}

}  // namespace

// The reference player reads digits one at a time: fractions add up digit by digit, dots after
// the first are skipped (and then no exponent follows), and the exponent wraps at 32 bits.
double parseFloatPrefix(StringView s) {
  // Example: "1.2.3" counts two dots and adds each digit at its place, giving 1 + 0.2 + 0.03 =
  // 1.23. A trailing "e5" would then be ignored.
  size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  double v = 0, scale = 1;
  int dots = 0;
  size_t digits = 0;
  for (; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == '.') {
      ++dots;
    } else if (c >= '0' && c <= '9') {
      ++digits;
      if (dots == 0) {
        v = v * 10 + (c - '0');
      } else {
        scale /= 10;
        v += (c - '0') * scale;
      }
    } else {
      break;
    }
  }
  // Text without digits, such as "", "-" or ".", is NaN here; the version-4 path of stringToNumber
  // turns that into 0.
  if (digits == 0) return std::numeric_limits<double>::quiet_NaN();
  if (dots <= 1 && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    bool expNegative = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) expNegative = s[j++] == '-';
    uint32_t exponent = 0;
    bool any = false;
    for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; ++j) {
      exponent = exponent * 10 + uint32_t(s[j] - '0');
      any = true;
    }
    if (any) {
      // The exponent is read as uint32_t and then reinterpreted as signed; for example, 4294967295
      // becomes -1, so the value is divided by 10.
      const int32_t e = int32_t(exponent);
      v *= std::pow(10.0, expNegative ? -double(e) : double(e));
    }
  }
  return negative ? -v : v;
}

double stringToNumber(StringView s, int version) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Below version 5, "12abc" gives 12 and "abc" gives 0.
  if (version < 5) {
    // The longest numeric prefix; anything else is 0.
    double v = parseFloatPrefix(s);
    return std::isnan(v) ? 0 : v;
  }
  size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  StringView t = s.substr(i);
  if (t.empty()) return nan;
  // Requires at least one character after "0x", and every character after it must be a hex digit.
  // The result is taken as a signed 32-bit value, so "0xFFFFFFFF" gives -1, while "0x" alone and
  // "0x1g" give NaN.
  if (version >= 6 && t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    uint32_t v = 0;
    for (size_t k = 2; k < t.size(); ++k) {
      const char16_t c = t[k];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return nan;
      v = v * 16 + uint32_t(d);
    }
    return double(int32_t(v));
  }
  // A leading zero with octal digits only is an octal number (from version 6), read as a 32-bit
  // integer; white space before it makes it decimal.
  if (version >= 6 && i == 0) {
    size_t k = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    // "010" gives 8 and "-010" gives -8, but " 010" gives 10 because of the white space, and "09"
    // is not octal, so it reads as decimal 9. The loop multiplies in the failing digit too, but
    // that value is then discarded.
    if (t.size() > k + 1 && t[k] == '0') {
      bool octal = true;
      double v = 0;
      for (size_t j = k; j < t.size() && octal; ++j) {
        octal = t[j] >= '0' && t[j] <= '7';
        v = v * 8 + (t[j] - '0');
      }
      if (octal) return double(toInt32(t[0] == '-' ? -v : v));
    }
  }
  // "Infinity" is not a number here: only digits are.
  double v;
  const size_t used = scanDecimal(t, v);
  // The whole rest must be consumed, so trailing text or trailing white space, as in "12 ", gives
  // NaN.
  if (used == 0 || used != t.size()) return nan;
  return v;
}

// Reinterprets the wrapped value; for example, 4294967295 becomes -1.
int32_t toInt32(double n) { return int32_t(toUint32(n)); }

uint32_t toUint32(double n) {
  // Non-finite values give 0. Other values are truncated toward zero and reduced modulo 2^32 into
  // the unsigned range; for example, -1 gives 4294967295 and 4294967296.5 gives 0.
  if (!std::isfinite(n)) return 0;
  if (n >= 0 && n < 4294967296.0) return uint32_t(n);
  double m = std::fmod(std::trunc(n), 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return uint32_t(m);
}

uint16_t toUint16(double n) { return uint16_t(toUint32(n)); }

bool primitiveToBool(const Value& v, int version) {
  switch (v.type()) {
    case Value::Type::undefined:
    case Value::Type::null:
      return false;
    case Value::Type::boolean:
      return v.asBool();
    case Value::Type::number:
      return !std::isnan(v.asNumber()) && v.asNumber() != 0;
    case Value::Type::string:
      // From version 7 any non-empty string is true. Before that the string is converted to a
      // number, so "0" is false, and so is "abc" (NaN in version 6, 0 below version 5).
      if (version >= 7) return !v.asString().empty();
      {
        const double n = stringToNumber(v.asString(), version);
        return !std::isnan(n) && n != 0;
      }
    case Value::Type::object:
      return true;
  }
  return false;
}

double primitiveToNumber(const Value& v, int version) {
  switch (v.type()) {
    case Value::Type::undefined:
    case Value::Type::null:
      // Undefined and null give NaN from version 7 and 0 before it; objects always give NaN here.
      return version >= 7 ? std::numeric_limits<double>::quiet_NaN() : 0.0;
    case Value::Type::boolean:
      return v.asBool() ? 1 : 0;
    case Value::Type::number:
      return v.asNumber();
    case Value::Type::string:
      return stringToNumber(v.asString(), version);
    case Value::Type::object:
      return std::numeric_limits<double>::quiet_NaN();
  }
  return 0;
}

String primitiveToString(const Value& v, int version) {
  switch (v.type()) {
    case Value::Type::undefined:
      // Undefined is empty text below version 7, and booleans are "1" and "0" below version 5.
      return version >= 7 ? u"undefined" : u"";
    case Value::Type::null:
      return u"null";
    case Value::Type::boolean:
      if (version < 5) return v.asBool() ? u"1" : u"0";
      return v.asBool() ? u"true" : u"false";
    case Value::Type::number:
      return numberToString(v.asNumber());
    case Value::Type::string:
      return v.asString();
    case Value::Type::object:
      return u"[object Object]";
  }
  return u"";
}

String fromUtf8(std::string_view b) {
  String out;
  out.reserve(b.size());
  // An invalid lead byte or a bad continuation byte gives one U+FFFD and moves on by one byte; a
  // sequence cut short by the end gives one U+FFFD and stops.
  for (size_t i = 0; i < b.size();) {
    const uint8_t c = uint8_t(b[i]);
    uint32_t cp;
    size_t n;
    if (c < 0x80) {
      cp = c, n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, n = 4;
    } else {
      out += char16_t(0xFFFD);
      ++i;
      continue;
    }
    if (i + n > b.size()) {
      out += char16_t(0xFFFD);
      break;
    }
    bool ok = true;
    for (size_t k = 1; k < n; ++k) {
      const uint8_t cc = uint8_t(b[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out += char16_t(0xFFFD);
      ++i;
      continue;
    }
    i += n;
    // Code points from U+10000 up become a surrogate pair; for example, U+1F600 gives 0xD83D,
    // 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
  }
  return out;
}

String fromLatin1(std::string_view b) {
  String out;
  out.reserve(b.size());
  // Each byte becomes the code unit of the same value.
  for (char c : b) out += char16_t(uint8_t(c));
  return out;
}

std::string toUtf8(StringView s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    // A well-formed surrogate pair is joined into one code point; a lone surrogate becomes U+FFFD.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

char16_t foldCase(char16_t c) {
  // Examples: Latin-1, Greek and Cyrillic capitals move up by a fixed offset (0xC0 to 0xE0); 0xD7
  // and 0x3A2 in those ranges are left alone.
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F)) {
    return char16_t(c + 32);
  }
  // 0x400 to 0x40F map 80 higher, to 0x450 to 0x45F.
  if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);
  // Blocks where capital and small letters alternate.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177) || (c >= 0x460 && c <= 0x481) ||
      (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F) || (c >= 0x1E00 && c <= 0x1EFF)) {
    // In these blocks an even code is a capital and the next odd code is its small letter, so odd
    // codes stay as they are.
    return char16_t(c | 1) == c ? c : char16_t(c + 1);
  }
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
    // In these blocks the capitals are the odd codes.
    return (c & 1) ? char16_t(c + 1) : c;
  }
  return c;
}

String foldCase(StringView s) {
  String out(s);
  for (auto& c : out) c = foldCase(c);
  return out;
}

bool equalsIgnoreCase(StringView a, StringView b) {
  // Folding never changes the length, so different sizes can never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  }
  return true;
}

const char16_t* typeOfName(const Value& v) {
  switch (v.type()) {
    case Value::Type::undefined:
      return u"undefined";
    case Value::Type::null:
      return u"null";
    case Value::Type::boolean:
      return u"boolean";
    case Value::Type::number:
      return u"number";
    case Value::Type::string:
      return u"string";
    case Value::Type::object:
      // Every object, including a function, gives "object" here.
      return u"object";
  }
  return u"undefined";
}

void appendXmlEscaped(String& out, StringView text) {
  // Appends to `out` without clearing it; only these five characters are replaced.
  for (char16_t c : text) {
    switch (c) {
      case '&':
        out += u"&amp;";
        break;
      case '<':
        out += u"&lt;";
        break;
      case '>':
        out += u"&gt;";
        break;
      case '"':
        out += u"&quot;";
        break;
      case '\'':
        out += u"&apos;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace nxr::avm1
