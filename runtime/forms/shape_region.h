// Window shapes: the shape bitmap made from a BMP file image, and the region of its pixels that
// are not pure black. Windows only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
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

// Rectangles per ExtCreateRegion request. Some systems add a request's rectangles one at a time,
// each at a cost that grows with the region, so one request for a whole shape costs as much as
// one CombineRgn per run; small bands merged pairwise cost a fraction of it.
inline constexpr size_t kRectsPerBand = 32;

// The region made of the rectangles: one ExtCreateRegion request per band of at most
// rectsPerBand consecutive rectangles (a band the system refuses is halved), the bands' regions
// OR-combined pairwise as they come, so that few region handles exist at a time.
ScopedRegion regionFromRects(std::span<const ShapeRect> rects, size_t rectsPerBand = kRectsPerBand);

// The region of every pixel of the bitmap that is not pure black, moved by (dx, dy); none
// without a bitmap.
ScopedRegion regionFromBitmap(HBITMAP bitmap, int32_t dx, int32_t dy);

// Gives the region to the frame (SetWindowRgn with redraw), which owns it from then on; false
// when the system refused it (the region is then still released).
bool setFrameRegion(HWND frame, ScopedRegion region);

// A form's shape: the bitmap it paints and the region cut from it, set on the frame.
class FormShape {
 public:
  // Makes the shape bitmap from a BMP file image (the previous bitmap is gone even when this
  // fails) and, when it was made, sets its region moved by (dx, dy) on the frame. Returns
  // whether the bitmap was made: the form is shaped from then on, even without a region.
  bool setFromBytes(HWND frame, std::span<const uint8_t> file, int32_t dx, int32_t dy);
  // The same from a file; a file that cannot be read changes nothing and gives false.
  bool setFromFile(HWND frame, const std::u16string& path, int32_t dx, int32_t dy);
  // Takes the region off the frame; the bitmap stays until the next shape.
  static void remove(HWND frame);

  HBITMAP bitmap() const { return bitmap_.get(); }

 private:
  ScopedBitmap bitmap_;
};

}  // namespace nxr
