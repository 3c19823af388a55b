/*
 * Checks opaqueRuns against a table of small images, each case named in the failure trace. A
 * separate test checks that rows are read stride pixels apart rather than width pixels apart.
 */
#include "forms/shape_runs.h"

#include <gtest/gtest.h>

#include <vector>

namespace nxr {
namespace {

constexpr uint32_t B = 0x000000;  // pure black
constexpr uint32_t W = 0xFFFFFF;

TEST(ShapeRuns, Cases) {
  struct Case {
    const char* name;
    int32_t width, height;
    std::vector<uint32_t> pixels;
    int32_t dx, dy;
    std::vector<ShapeRect> runs;
  };
  const Case cases[] = {
      {"black middle column gives two rectangles per row",
       3,
       2,
       {W, B, W, W, B, W},
       0,
       0,
       {{0, 0, 1, 1}, {2, 0, 3, 1}, {0, 1, 1, 2}, {2, 1, 3, 2}}},
      {"only exact black is cut away",
       3,
       1,
       {0x010000, B, 0x000001},
       0,
       0,
       {{0, 0, 1, 1}, {2, 0, 3, 1}}},
      {"near black green stays", 2, 1, {0x000100, 0x000100}, 0, 0, {{0, 0, 2, 1}}},
      {"the unused top byte does not count", 2, 1, {0xFF000000, W}, 0, 0, {{1, 0, 2, 1}}},
      {"all black gives nothing", 2, 2, {B, B, B, B}, 0, 0, {}},
      {"a full row is one run", 4, 1, {W, W, W, W}, 0, 0, {{0, 0, 4, 1}}},
      {"moved by the offset", 3, 1, {B, W, W}, 5, -2, {{6, -2, 8, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stride equals the width here, so each case's pixels are tightly packed rows.
    EXPECT_EQ(opaqueRuns(c.pixels.data(), c.width, c.height, c.width, c.dx, c.dy), c.runs);
  }
}

TEST(ShapeRuns, RowsAreStrideApart) {
  // Two rows of two pixels in rows of four; the padding is never read as pixels.
  const std::vector<uint32_t> pixels{W, B, W, W, B, W, W, W};
  const std::vector<ShapeRect> runs{{0, 0, 1, 1}, {1, 1, 2, 2}};
  // Width 2 with stride 4: row 0 reads W, B and gives (0,0,1,1), and row 1 reads B, W and gives
  // (1,1,2,2). With a stride of 2, row 1 would read W, W and give (0,1,2,2).
  EXPECT_EQ(opaqueRuns(pixels.data(), 2, 2, 4), runs);
}

}  // namespace
}  // namespace nxr
