/*
 * Converts text between UTF-8, UTF-16, single bytes and numbers. The UTF-8 decoder checks each
 * sequence's lead byte, continuation bytes, range and shortest form, and gives up with nullopt at
 * the first fault. The encoder instead replaces lone surrogates and never fails. Code points above
 * U+FFFF are surrogate pairs on the UTF-16 side.
 */
#include "base/text.h"

namespace nxr {

std::optional<std::u16string> utf8ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    const uint8_t b0 = static_cast<uint8_t>(bytes[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    int extra;
    uint32_t cp;
    uint32_t minimum;
    if ((b0 & 0xE0) == 0xC0) {
      extra = 1, cp = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2, cp = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3, cp = b0 & 0x07, minimum = 0x10000;
    } else {
      // A continuation byte (10xxxxxx), or a lead byte of F8 or above, cannot start a sequence.
      return std::nullopt;
    }
    // Fewer than extra bytes remain after the lead: a lead C3 as the last byte has n - i == 1 ==
    // extra.
    if (n - i <= static_cast<size_t>(extra)) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const uint8_t b = static_cast<uint8_t>(bytes[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (b & 0x3F);
    }
    // The minimum rejects overlong forms: C0 AF decodes to 0x2F, which is below 0x80.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    if (cp >= 0x10000) {
      // U+1F600 becomes 0xF600, which splits into 0xD800 + 0x3D and 0xDC00 + 0x200.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    // Only a high surrogate followed by a low one forms a pair.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::u16string bytesToWide(std::string_view bytes) {
  std::u16string out;
  for (char c : bytes) {
    // Reading stops at the first zero byte, as it would for a C string.
    if (c == 0) break;
    out.push_back(static_cast<uint8_t>(c));
  }
  return out;
}

std::optional<std::string> wideToBytes(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    // One character above 0xFF fails the whole text; no partial result is returned.
    if (c > 0xFF) return std::nullopt;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

int32_t parseDecimal(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // Overflow wraps modulo 2^32: 4294967297 reads as 1.
    value = value * 10u + static_cast<uint32_t>(text[i] - u'0');
  }
  // Negating in unsigned arithmetic turns 5 into 0xFFFFFFFB, which the cast below makes -5.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

std::u16string toDecimal(int64_t value) { return asU16(std::to_string(value)); }

std::u16string toHex(uint32_t value) {
  static const char16_t digits[] = u"0123456789abcdef";
  std::u16string out;
  do {
    // Digits come out least significant first and are inserted at the front; the do-while makes 0
    // a single digit.
    out.insert(out.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return out;
}

}  // namespace nxr
