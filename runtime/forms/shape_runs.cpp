/*
 * Scans each row for runs of pixels that are not pure black and gives one single-row rectangle per
 * run, moved by the offset.
 */
#include "forms/shape_runs.h"

namespace nxr {

namespace {
// The top byte is masked off, so 0xFF000000 counts as black.
bool isBlack(uint32_t pixel) { return (pixel & 0x00FFFFFFu) == 0; }
}  // namespace

std::vector<ShapeRect> opaqueRuns(const uint32_t* pixels, int32_t width, int32_t height,
                                  size_t stride, int32_t dx, int32_t dy) {
  std::vector<ShapeRect> runs;
  if (!pixels || width <= 0 || height <= 0) return runs;
  for (int32_t y = 0; y < height; ++y) {
    // The row start is computed in size_t, so y times stride does not overflow int.
    const uint32_t* row = pixels + static_cast<size_t>(y) * stride;
    int32_t x = 0;
    while (x < width) {
      while (x < width && isBlack(row[x])) ++x;
      if (x == width) break;
      const int32_t x0 = x;
      while (x < width && !isBlack(row[x])) ++x;
      runs.push_back({x0 + dx, y + dy, x + dx, y + 1 + dy});
    }
  }
  return runs;
}

}  // namespace nxr
