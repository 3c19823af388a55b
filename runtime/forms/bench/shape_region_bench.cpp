// Builds the region of a full-HD shape with many runs per row in two ways, in one run: one
// ExtCreateRegion request for every run rectangle, and one CombineRgn per run. Prints both times
// and their ratio. Arguments: runs per row (default 64), repetitions of the fast way (default 5).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "forms/shape_region.h"

namespace {

double seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int kWidth = 1920, kHeight = 1080;
  const int runsPerRow = argc > 1 ? std::atoi(argv[1]) : 64;
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
  if (runsPerRow < 1 || runsPerRow > kWidth / 2 || repetitions < 1) return 2;

  // Rows of runs separated by black pixels; the pattern shifts from row to row so that no two
  // neighbouring rows share their runs (the region cannot merge them into taller bands).
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight, 0);
  const int period = kWidth / runsPerRow;
  for (int y = 0; y < kHeight; ++y) {
    for (int r = 0; r < runsPerRow; ++r) {
      const int x0 = r * period + (y % 2);
      for (int x = x0; x < x0 + period / 2 && x < kWidth; ++x) pixels[y * kWidth + x] = 0xFFFFFF;
    }
  }

  LARGE_INTEGER t0 = now();
  std::vector<nxr::ShapeRect> rects = nxr::opaqueRuns(pixels.data(), kWidth, kHeight, kWidth);
  LARGE_INTEGER t1 = now();
  nxr::ScopedRegion fast;
  for (int i = 0; i < repetitions; ++i) fast = nxr::regionFromRects(rects);
  LARGE_INTEGER t2 = now();

  nxr::ScopedRegion slow(CreateRectRgn(0, 0, 0, 0));
  for (const nxr::ShapeRect& r : rects) {
    nxr::ScopedRegion one(CreateRectRgn(r.left, r.top, r.right, r.bottom));
    CombineRgn(slow.get(), slow.get(), one.get(), RGN_OR);
  }
  LARGE_INTEGER t3 = now();

  const double scan = seconds(t0, t1);
  const double batched = seconds(t1, t2) / repetitions;
  const double perRun = seconds(t2, t3);
  const bool equal = fast && EqualRgn(fast.get(), slow.get());
  std::printf("shape %dx%d, %d runs per row, %zu rectangles\n", kWidth, kHeight, runsPerRow,
              rects.size());
  std::printf("scan of the pixels:            %10.3f ms\n", scan * 1000);
  std::printf("one ExtCreateRegion request:   %10.3f ms (mean of %d)\n", batched * 1000,
              repetitions);
  std::printf("one CombineRgn per run:        %10.3f ms\n", perRun * 1000);
  std::printf("ratio (per run / one request): %10.1f x\n", perRun / batched);
  std::printf("regions equal: %s\n", equal ? "yes" : "NO");
  return equal ? 0 : 1;
}
