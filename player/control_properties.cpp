/*
 * Converts the control's settings between stored values and the text a container writes or reads:
 * alignment letters to bit flags, scale names to an index, hex colour text to a number, the packed
 * version to "$version" text, and a FlashVars string to decoded name/value pairs. Names and
 * letters match in any case. setScale and setBgColor return false and leave the field unchanged on
 * text they reject.
 */
#include "player/control_properties.h"

#include <algorithm>
#include <cwctype>

#include "base/text.h"

namespace nxr::player {
namespace {

// Indexed by scaleMode, so the order must match the header's mode numbers.
constexpr const char16_t* kScaleNames[] = {u"ShowAll", u"NoBorder", u"ExactFit", u"NoScale"};
constexpr struct {
  char16_t letter;
  int bit;
} kAlignLetters[] = {{u'L', 1}, {u'R', 2}, {u'T', 4}, {u'B', 8}};

bool isHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
// ORing 0x20 lower-cases a letter: 'B' becomes 'b', giving 11.
int hexValue(char16_t c) { return c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10; }

// "+" becomes a space and "%41" becomes 'A'. A "%" without two hex digits after it is kept as is.
std::u16string urlDecode(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'+') {
      out += u' ';
    } else if (text[i] == u'%' && i + 2 < text.size() && isHexDigit(text[i + 1]) &&
               isHexDigit(text[i + 2])) {
      out += char16_t(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::u16string lowerCase(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = char16_t(std::towlower(c));
  return out;
}

// Letters come out in L, R, T, B order: mode 5 gives "LT".
std::u16string ControlProperties::salign() const {
  std::u16string text;
  for (const auto& a : kAlignLetters) {
    if (alignMode & a.bit) text += a.letter;
  }
  return text;
}

// Letters are matched in any case and unknown ones are ignored, so "tlx" gives 5.
void ControlProperties::setSAlign(std::u16string_view letters) {
  int mode = 0;
  for (char16_t c : letters) {
    for (const auto& a : kAlignLetters) {
      if (char16_t(std::towupper(c)) == a.letter) mode |= a.bit;
    }
  }
  alignMode = mode;
}

std::u16string ControlProperties::scale() const { return kScaleNames[scaleMode]; }

bool ControlProperties::setScale(std::u16string_view name) {
  const std::u16string wanted = lowerCase(name);
  for (int mode = 0; mode < 4; ++mode) {
    if (wanted == lowerCase(kScaleNames[mode])) return setScaleMode(mode);
  }
  return false;
}

bool ControlProperties::setScaleMode(int mode) {
  if (mode < 0 || mode > 3) return false;
  scaleMode = mode;
  return true;
}

std::u16string ControlProperties::bgColor() const {
  if (backgroundColor < 0) return u"";
  std::u16string hex = toHex(uint32_t(backgroundColor));
  for (auto& c : hex) c = char16_t(std::towupper(c));
  // Pads with leading zeros to six digits, so 0xFF gives "0000FF".
  return std::u16string(6 - std::min<size_t>(6, hex.size()), u'0') + hex;
}

// Empty text, or "#" alone, resets to the movie's colour; more than six characters or a non-hex
// one is rejected.
bool ControlProperties::setBgColor(std::u16string_view text) {
  if (!text.empty() && text[0] == u'#') text.remove_prefix(1);
  if (text.empty()) {
    backgroundColor = -1;
    return true;
  }
  if (text.size() > 6 || !std::all_of(text.begin(), text.end(), isHexDigit)) return false;
  long value = 0;
  for (char16_t c : text) value = value * 16 + hexValue(c);
  backgroundColor = value;
  return true;
}

uint32_t ControlProperties::stageColor(long movieColor) const {
  if (backgroundColor >= 0) return uint32_t(backgroundColor);
  // A negative movie colour means the movie has none, and white is used.
  return movieColor >= 0 ? uint32_t(movieColor) : 0xFFFFFFu;
}

bool ControlProperties::windowlessMode() const {
  const std::u16string mode = lowerCase(wmode);
  return mode == u"transparent" || mode == u"opaque";
}

bool ControlProperties::transparentMode() const { return lowerCase(wmode) == u"transparent"; }

std::u16string ControlProperties::versionText() const {
  // Each byte gives one number: the default 9 << 16 gives "WIN 9,0,0,0".
  const long major = (reportedVersion >> 16) & 0xFF, minor = (reportedVersion >> 8) & 0xFF,
             build = reportedVersion & 0xFF;
  return u"WIN " + toDecimal(major) + u"," + toDecimal(minor) + u"," + toDecimal(build) + u",0";
}

std::vector<std::pair<std::u16string, std::u16string>> parseFlashVars(std::u16string_view vars) {
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  size_t start = 0;
  // The <= also processes the part after a trailing '&'. Empty parts and parts with an empty name
  // such as "=x" are skipped, and a name without '=' gets an empty value: "a=1&&b" gives (a,1),
  // (b,"").
  while (start <= vars.size()) {
    size_t end = vars.find(u'&', start);
    if (end == std::u16string_view::npos) end = vars.size();
    const std::u16string_view pair = vars.substr(start, end - start);
    const size_t eq = pair.find(u'=');
    if (!pair.empty() && eq != 0) {
      pairs.emplace_back(urlDecode(pair.substr(0, eq)),
                         eq == std::u16string_view::npos ? u"" : urlDecode(pair.substr(eq + 1)));
    }
    start = end + 1;
  }
  return pairs;
}

}  // namespace nxr::player
