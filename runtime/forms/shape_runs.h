// The rectangles of a window shape: every run of pixels in a row that are not pure black. Only
// red, green and blue all 0 cut a pixel away. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nxr {

struct ShapeRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  bool operator==(const ShapeRect&) const = default;
};

// Pixels as 32-bit values 0x00RRGGBB (the top byte is ignored), rows from the top of the image,
// stride pixels apart. Each run from x0 to x1 (exclusive) in row y gives (x0 + dx, y + dy,
// x1 + dx, y + 1 + dy); the rectangles come row by row, left to right.
std::vector<ShapeRect> opaqueRuns(const uint32_t* pixels, int32_t width, int32_t height,
                                  size_t stride, int32_t dx = 0, int32_t dy = 0);

}  // namespace nxr
