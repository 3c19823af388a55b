// Drawing the stage into a device context: the Windows output of the player.
#pragma once

#include <windows.h>

namespace nxr::player {

// The stage is filled with its colour unless it is transparent; the frame marker is drawn on
// top.
struct StageLook {
  COLORREF background;
  bool transparent;
  long frame;   // 0-based current frame
  long frames;  // 0 when no movie is loaded
};

void drawStage(HDC dc, const RECT& stage, const StageLook& look);

}  // namespace nxr::player
