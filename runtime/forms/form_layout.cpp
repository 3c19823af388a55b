/*
 * Turns a form record into what window creation needs, without calling the window system: flag
 * bits, a client rectangle, frame styles, and a filled record for a form made at run time.
 * scaledLength converts each size or coordinate through truncatedToInt, and formGeometry applies
 * it to each axis. frameStyle applies caption, frame style, window kind, start state and kiosk
 * rules in a fixed order, where later steps may replace earlier bits. The remaining functions give
 * the movie's scale text, its numbered file names, the bridge movie stamped with the form index,
 * and the file path behind a resource URL.
 */
#include "forms/form_layout.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "support/text.h"

namespace nxr {

namespace {

using namespace window_style;

// The single-precision percent factor; the product is formed in extended precision.
constexpr float kPercent = 0.01f;

// A value strictly inside the range is cast, which truncates toward zero, so 511.99998 becomes 511
// and -3.7 becomes -3.
int32_t truncatedToInt(long double value) {
  // Products beyond the integer range cannot be window sizes; they stop at its ends.
  if (value >= static_cast<long double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (value <= static_cast<long double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(value);
}

}  // namespace

// Each boolean setting maps to one bit, and startState 1 or 2 and the two window kinds each add
// one bit. A frameStyle of 0..5 shifts kStyleStandard, so 4 gives 0x100000; any other value leaves
// every style bit clear.
uint32_t formFlagsFromRecord(const FormRecord& record) {
  namespace f = form_flags;
  uint32_t flags = 0;
  if (record.showMinButton) flags |= f::kMinimizeButton;
  if (record.showMaxButton) flags |= f::kMaximizeButton;
  if (record.showSystemMenu) flags |= f::kSystemMenu;
  if (record.visibleAtStart) flags |= f::kVisibleAtStart;
  if (record.topmost) flags |= f::kTopmost;
  if (record.scaleMovie) flags |= f::kScaleMovie;
  if (record.keepAspect) flags |= f::kKeepAspect;
  if (record.startState == 1) flags |= f::kStartMinimized;
  if (record.startState == 2) flags |= f::kStartMaximized;
  if (record.frameStyle >= 0 && record.frameStyle <= 5)
    flags |= f::kStyleStandard << record.frameStyle;
  if (record.windowKind == kWindowKindLayered) flags |= f::kLayered;
  if (record.windowKind == kWindowKindShaped) flags |= f::kShaped;
  if (record.fixedStage) flags |= f::kFixedStage;
  return flags;
}

int32_t scaledLength(int32_t value, int32_t unit, int32_t screenLength) {
  switch (unit) {
    case 0:
      return value;
    case 1:
      // 0.01f lies slightly below 0.01 and is widened before the product is formed, so 100 percent
      // of 800 gives 799.99998..., which truncates to 799.
      return truncatedToInt(static_cast<long double>(value) * screenLength *
                            static_cast<long double>(kPercent));
    default:
      return 0;
  }
}

FormGeometry formGeometry(const FormRecord& record, int32_t screenWidth, int32_t screenHeight) {
  FormGeometry geometry;
  geometry.width = scaledLength(record.width, record.sizeUnit, screenWidth);
  geometry.height = scaledLength(record.height, record.sizeUnit, screenHeight);
  // Centring ignores x, y and positionUnit and uses integer halves of the already scaled size: a
  // 300-wide form on a 1024 screen gets x = 512 - 150 = 362.
  if (record.centered) {
    geometry.x = screenWidth / 2 - geometry.width / 2;
    geometry.y = screenHeight / 2 - geometry.height / 2;
  } else {
    geometry.x = scaledLength(record.x, record.positionUnit, screenWidth);
    geometry.y = scaledLength(record.y, record.positionUnit, screenHeight);
  }
  return geometry;
}

FrameStyle frameStyle(const FormRecord& record, bool kioskMain) {
  FrameStyle result;
  uint32_t& style = result.style;
  uint32_t& exStyle = result.exStyle;
  // Without a caption the frame gets a system menu whether or not showSystemMenu is set.
  if (record.noCaption) {
    style = kPopup | kClipChildren | kBorder | kSystemMenu;
  } else {
    style = kClipChildren | kCaption;
    if (record.showMinButton) style |= kMinimizeBox;
    if (record.showMaxButton) style |= kMaximizeBox;
    if (record.showSystemMenu) style |= kSystemMenu;
  }
  // The order matters: this switch may replace the caption-based style outright, a shaped kind
  // then replaces it again, and the start state and visibility bits are ORed onto whatever
  // remains.
  switch (record.frameStyle) {
    case 1:  // "sizeablestandard"
      style |= kThickFrame;
      break;
    case 2:  // "tool"
      exStyle = kExToolWindow;
      break;
    case 3:  // "sizeabletool"
      style |= kThickFrame;
      exStyle = kExToolWindow;
      break;
    case 4:  // "dialog"
      // Dialog drops any minimize and maximize boxes set above; with a caption it always carries
      // the system menu.
      style = record.noCaption ? kPopup | kClipChildren | kDialogFrame
                               : kClipChildren | kCaption | kSystemMenu;
      break;
    case 5:  // "noborder"
      style = kPopup | kClipChildren;
      break;
    default:  // "standard" and unknown styles
      break;
  }
  if (record.windowKind == kWindowKindLayered) exStyle |= kExLayered;
  // Replacing style here drops caption, frame and buttons, but a tool-window exStyle from the
  // switch remains.
  if (record.windowKind == kWindowKindShaped) style = kPopup | kClipChildren;
  if (record.startState == 1) {
    style |= kMinimize;
  } else if (record.startState == 2) {
    style |= kMaximize;
  }
  if (record.visibleAtStart) style |= kVisible;
  // The kiosk path discards every earlier bit, including the layered and tool-window extended
  // styles.
  if (kioskMain) {
    style = kPopup | kVisible;
    exStyle = 0;
    result.adjustToClient = false;
  }
  // Applied last, so every result carries kClipChildren; for the kiosk main form the style becomes
  // 0x92000000.
  style |= kClipChildren;
  return result;
}

FormRecord runtimeFormRecord(const std::u16string& name, int32_t x, int32_t y, int32_t width,
                             int32_t height, const std::u16string& styleName) {
  FormRecord record;
  record.name = name;
  record.centered = false;
  record.x = x;
  record.y = y;
  record.width = width;
  record.height = height;
  record.sizeUnit = 0;
  record.positionUnit = 0;
  static constexpr std::u16string_view kStyleNames[] = {
      u"standard", u"sizeablestandard", u"tool", u"sizeabletool", u"dialog", u"noborder"};
  record.frameStyle = 0;
  record.windowKind = kWindowKindNormal;
  // Names are compared exactly, so a different letter case or an empty name keeps style 0. Fields
  // not assigned here keep FormRecord's defaults.
  for (int32_t i = 0; i < 6; ++i) {
    if (styleName == kStyleNames[i]) record.frameStyle = i;
  }
  // transparent changes only the window kind; frameStyle stays 0.
  if (styleName == u"transparent") record.windowKind = kWindowKindTransparent;
  record.noCaption = false;
  record.showMaxButton = true;
  record.showMinButton = true;
  record.showSystemMenu = true;
  record.startState = 0;
  record.scaleMovie = true;
  record.keepAspect = false;
  record.visibleAtStart = true;
  record.topmost = false;
  record.alpha = 255;
  record.fadeStep = 0;
  record.fadeIn = 0;
  record.fadeOut = 0;
  record.escapeCloses = false;
  record.altF4Closes = true;
  return record;
}

std::u16string scaleModeText(bool scaleMovie, bool keepAspect) {
  if (!scaleMovie) return u"NoScale";
  return keepAspect ? u"ShowAll" : u"ExactFit";
}

std::u16string movieDataFileName(int32_t formIndex) {
  // Widening before adding 1 keeps the largest index from overflowing; index 0 is numbered 1.
  return u"~swd" + toDecimal(static_cast<int64_t>(formIndex) + 1) + u".dat";
}

std::u16string bridgeMovieFileName(int32_t formIndex) {
  return u"~swd" + toDecimal(static_cast<int64_t>(formIndex) + 1) + u".swf";
}

std::optional<std::vector<uint8_t>> markedBridgeMovie(const std::vector<uint8_t>& bridgeMovie,
                                                      int32_t formIndex) {
  static constexpr char kMarker[] = "!}id}!";
  constexpr size_t kMarkerLength = sizeof(kMarker) - 1;
  // Six digits hold every index a run can reach; a wider number would overwrite the bytes after
  // the marker.
  if (formIndex < 0 || formIndex > 999999) return std::nullopt;
  // Only the first marker is found and replaced; any later ones stay as they are.
  auto found =
      std::search(bridgeMovie.begin(), bridgeMovie.end(), kMarker, kMarker + kMarkerLength);
  if (found == bridgeMovie.end()) return std::nullopt;
  std::vector<uint8_t> marked = bridgeMovie;
  char digits[8];
  // %.6d zero-pads to six digits, so index 1 writes 000001. Only those six bytes are copied, not
  // the terminating null, so the length does not change.
  std::snprintf(digits, sizeof(digits), "%.6d", static_cast<int>(formIndex));
  std::copy(digits, digits + kMarkerLength, marked.begin() + (found - bridgeMovie.begin()));
  return marked;
}

std::u16string resourcePathForUrl(std::u16string_view url, std::u16string_view currentDirectory) {
  std::u16string directory(currentDirectory);
  // The prefix test is case-sensitive. A backslash is added only when the directory does not
  // already end in one, and slashes after the prefix are left as they are.
  if (url.starts_with(kLocalResourcePrefix)) {
    if (directory.empty() || directory.back() != u'\\') directory += u'\\';
    return directory + std::u16string(url.substr(kLocalResourcePrefix.size()));
  }
  // Dropping the seven-character scheme leaves the URL's own leading slash as the separator, and
  // every forward slash in the joined path, the directory's included, becomes a backslash.
  if (url.starts_with(u"file://")) {
    std::u16string path = directory + std::u16string(url.substr(7));
    std::replace(path.begin(), path.end(), u'/', u'\\');
    return path;
  }
  return std::u16string(url);
}

}  // namespace nxr
