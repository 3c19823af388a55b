// What a form's record decides before any window exists: the form flags, the frame's position,
// size and window styles, the record of a form made at run time, and the texts and files of its
// movie. Portable: no Windows calls, so the rules are tested natively.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/payload/project_data.h"

namespace nxr {

// Bits of a form's flag set.
namespace form_flags {
inline constexpr uint32_t kMinimizeButton = 0x1;
inline constexpr uint32_t kMaximizeButton = 0x2;
inline constexpr uint32_t kSystemMenu = 0x4;
inline constexpr uint32_t kVisibleAtStart = 0x10;
inline constexpr uint32_t kTopmost = 0x20;
inline constexpr uint32_t kScaleMovie = 0x40;
inline constexpr uint32_t kKeepAspect = 0x80;
inline constexpr uint32_t kStartMinimized = 0x1000;
inline constexpr uint32_t kStartMaximized = 0x2000;
inline constexpr uint32_t kStyleStandard = 0x10000;  // shifted left by the frame style 0..5
inline constexpr uint32_t kLayered = 0x400000;
inline constexpr uint32_t kShaped = 0x800000;
inline constexpr uint32_t kFixedStage = 0x1000000;
}  // namespace form_flags

// Window style bits, with the system's values, so that the rules read as written.
namespace window_style {
inline constexpr uint32_t kPopup = 0x80000000;
inline constexpr uint32_t kMinimize = 0x20000000;
inline constexpr uint32_t kVisible = 0x10000000;
inline constexpr uint32_t kClipChildren = 0x02000000;
inline constexpr uint32_t kMaximize = 0x01000000;
inline constexpr uint32_t kCaption = 0x00C00000;
inline constexpr uint32_t kBorder = 0x00800000;
inline constexpr uint32_t kDialogFrame = 0x00400000;
inline constexpr uint32_t kSystemMenu = 0x00080000;
inline constexpr uint32_t kThickFrame = 0x00040000;
inline constexpr uint32_t kMinimizeBox = 0x00020000;
inline constexpr uint32_t kMaximizeBox = 0x00010000;
inline constexpr uint32_t kExToolWindow = 0x80;
inline constexpr uint32_t kExLayered = 0x80000;
}  // namespace window_style

// windowKind values of a form record.
inline constexpr int32_t kWindowKindNormal = 0;
inline constexpr int32_t kWindowKindLayered = 1;
inline constexpr int32_t kWindowKindShaped = 2;
inline constexpr int32_t kWindowKindTransparent = 3;

uint32_t formFlagsFromRecord(const FormRecord& record);

// The client rectangle a record asks for on a screen of the given size.
struct FormGeometry {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};
FormGeometry formGeometry(const FormRecord& record, int32_t screenWidth, int32_t screenHeight);

// One size or coordinate in the record's unit: 0 pixels, 1 percent of the screen length (the
// factor 0.01 in single precision, the product truncated), anything else 0.
int32_t scaledLength(int32_t value, int32_t unit, int32_t screenLength);

// The frame's styles for a form that is not transparent. kioskMain: the main form of a kiosk
// build, whose frame is a visible popup covering the screen.
struct FrameStyle {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  // Whether the frame's outer size comes from the client size through the styles; the kiosk
  // main form takes the screen's size as it is.
  bool adjustToClient = true;
};
FrameStyle frameStyle(const FormRecord& record, bool kioskMain);

// The record of a form created by a movie at run time, before its movie is set.
FormRecord runtimeFormRecord(const std::u16string& name, int32_t x, int32_t y, int32_t width,
                             int32_t height, const std::u16string& styleName);

// The control's Scale text for the movie: "ShowAll", "ExactFit" or "NoScale".
std::u16string scaleModeText(bool scaleMovie, bool keepAspect);

// The files written for an older movie of the form with this index: "~swd%d.dat" and
// "~swd%d.swf" numbered from 1.
std::u16string movieDataFileName(int32_t formIndex);
std::u16string bridgeMovieFileName(int32_t formIndex);

// The bridge movie with its marker "!}id}!" overwritten by the form index as six digits; nullopt
// when the marker does not occur or the index does not fit in six digits.
std::optional<std::vector<uint8_t>> markedBridgeMovie(const std::vector<uint8_t>& bridgeMovie,
                                                      int32_t formIndex);

// The start of the URLs the bridge movie uses for files beside the program.
inline constexpr std::u16string_view kLocalResourcePrefix = u"http://nxr.local/";

// The file a resource URL names, for a process whose current directory is currentDirectory:
// the local prefix and "file://" name files under that directory, anything else is a path.
std::u16string resourcePathForUrl(std::u16string_view url, std::u16string_view currentDirectory);

}  // namespace nxr
