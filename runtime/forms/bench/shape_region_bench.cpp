// Builds the region of a full-HD shape with many runs per row in the ways compared, in one run:
// ExtCreateRegion requests for the collected run rectangles (in bands of several sizes, one band
// being a single request), and one CombineRgn per run. Prints the times and the ratio of the
// per-run way to the default. Arguments: runs per row (default 64), repetitions of the default
// (default 5).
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
  const double scan = seconds(t0, now());

  // The default way, and other band sizes for choosing it (a band of every rectangle is one
  // request).
  LARGE_INTEGER t1 = now();
  nxr::ScopedRegion fast;
  for (int i = 0; i < repetitions; ++i) fast = nxr::regionFromRects(rects);
  const double banded = seconds(t1, now()) / repetitions;
  std::printf("shape %dx%d, %d runs per row, %zu rectangles\n", kWidth, kHeight, runsPerRow,
              rects.size());
  std::printf("scan of the pixels:            %10.3f ms\n", scan * 1000);
  std::printf("bands of %4zu (the default):   %10.3f ms (mean of %d)\n", nxr::kRectsPerBand,
              banded * 1000, repetitions);
  const size_t others[] = {1, 8, 128, 512, 2000, rects.size()};
  for (size_t band : others) {
    LARGE_INTEGER b0 = now();
    nxr::ScopedRegion other = nxr::regionFromRects(rects, band);
    const double took = seconds(b0, now());
    std::printf("bands of %7zu:              %10.3f ms%s\n", band, took * 1000,
                other && fast && EqualRgn(other.get(), fast.get()) ? "" : " (region differs)");
  }

  LARGE_INTEGER t2 = now();
  nxr::ScopedRegion slow(CreateRectRgn(0, 0, 0, 0));
  for (const nxr::ShapeRect& r : rects) {
    nxr::ScopedRegion one(CreateRectRgn(r.left, r.top, r.right, r.bottom));
    CombineRgn(slow.get(), slow.get(), one.get(), RGN_OR);
  }
  const double perRun = seconds(t2, now());

  const bool equal = fast && EqualRgn(fast.get(), slow.get());
  std::printf("one CombineRgn per run:        %10.3f ms\n", perRun * 1000);
  std::printf("ratio (per run / banded):      %10.1f x\n", perRun / banded);
  std::printf("regions equal: %s\n", equal ? "yes" : "NO");
  return equal ? 0 : 1;
}
