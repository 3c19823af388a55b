// The control's settings as a container sets and reads them, with their text forms (SAlign,
// Scale, BGColor) and the FlashVars the movie receives. Portable: no Windows types.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nxr::player {

struct ControlProperties {
  long reportedVersion = 9 << 16;  // major version in bits 16-23
  long backgroundColor = -1;       // 0x00RRGGBB; -1: the movie's own colour
  int quality = 1;
  int scaleMode = 0;  // ShowAll, NoBorder, ExactFit, NoScale
  int alignMode = 0;  // bits: 1 left, 2 right, 4 top, 8 bottom
  bool loop = true;
  bool menu = true;
  bool deviceFont = false;
  bool embedMovie = false;
  bool seamlessTabbing = true;
  std::u16string movieUrl;
  std::u16string wmode = u"Window";  // takes effect at the next in-place activation
  std::u16string base, quality2 = u"High", swRemote, flashVars, allowScriptAccess = u"sameDomain",
                       movieData, allowNetworking = u"all", allowFullScreen = u"false";

  std::u16string salign() const;
  void setSAlign(std::u16string_view letters);
  std::u16string scale() const;
  bool setScale(std::u16string_view name);  // false for a name that is no scale mode
  bool setScaleMode(int mode);              // false outside 0..3
  // "RRGGBB" in upper case, or empty when the movie's colour applies.
  std::u16string bgColor() const;
  bool setBgColor(std::u16string_view text);  // "#RRGGBB", "RRGGBB" or empty
  // The stage colour: the set one, else the movie's, else white.
  uint32_t stageColor(long movieColor) const;
  bool windowlessMode() const;  // WMode "Transparent" or "Opaque"
  bool transparentMode() const;
  std::u16string versionText() const;  // "$version": "WIN major,minor,build,0"
};

// "a=1&b=x%20y" into name/value pairs, decoded as FlashVars are given.
std::vector<std::pair<std::u16string, std::u16string>> parseFlashVars(std::u16string_view vars);

// Case folding for the names a container may write in any case.
std::u16string lowerCase(std::u16string_view text);

}  // namespace nxr::player
