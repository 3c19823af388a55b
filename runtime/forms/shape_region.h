// Window shapes: the shape bitmap made from a BMP file image, and the region of its pixels that
// are not pure black. Windows only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/win.h"
#include "forms/shape_runs.h"

namespace nxr {

// A device-dependent bitmap for the screen made from a BMP file image ("BM", file header, bitmap
// information, pixels at the header's offset); none when the bytes are no complete bitmap file.
ScopedBitmap loadShapeBitmap(std::span<const uint8_t> file);

// The pixels of a bitmap as 32-bit values 0x00RRGGBB, rows from the top; empty when the bitmap
// cannot be read.
std::vector<uint32_t> bitmapPixels(HBITMAP bitmap, int32_t* width, int32_t* height);

// The region made of the rectangles, by as few ExtCreateRegion calls as possible: all at once,
// or, when the system refuses a request that large (or it holds more than rectsPerCall
// rectangles), in bands of consecutive rectangles whose regions are OR-combined.
ScopedRegion regionFromRects(std::span<const ShapeRect> rects,
                             size_t rectsPerCall = static_cast<size_t>(-1));

// The region of every pixel of the bitmap that is not pure black, moved by (dx, dy); none
// without a bitmap.
ScopedRegion regionFromBitmap(HBITMAP bitmap, int32_t dx, int32_t dy);

// Gives the region to the frame (SetWindowRgn with redraw), which owns it from then on; false
// when the system refused it (the region is then still released).
bool setFrameRegion(HWND frame, ScopedRegion region);

}  // namespace nxr
