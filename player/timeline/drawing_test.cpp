// Outlines of drawn and defined shapes: bounds of lines and curves, and hit tests by the fill
// rules.
#include "drawing.h"

#include <gtest/gtest.h>

#include <array>

namespace nxr::timeline {
namespace {

// Bits most significant first, as shape records are written.
class BitWriter {
 public:
  void put(uint32_t v, unsigned n) {
    for (int i = int(n) - 1; i >= 0; --i) bits_.push_back((v >> i) & 1);
  }
  void putSigned(int32_t v, unsigned n) { put(uint32_t(v) & ((1u << n) - 1), n); }
  void align() {
    while (bits_.size() % 8) bits_.push_back(false);
  }
  std::vector<uint8_t> bytes() {
    align();
    std::vector<uint8_t> out;
    for (size_t i = 0; i < bits_.size(); i += 8) {
      uint8_t b = 0;
      for (size_t k = 0; k < 8; ++k) b = uint8_t(b << 1 | bits_[i + k]);
      out.push_back(b);
    }
    return out;
  }

 private:
  std::vector<bool> bits_;
};

// A square's edges, from (x, y), `size` twips, clockwise on the screen (y down).
void square(BitWriter& w, int x, int y, int size) {
  // Style change: move to, fill style 1 on the right.
  w.put(0, 1);
  w.put(0x05, 5);  // fill1 and move
  w.put(15, 5);
  w.putSigned(x, 15);
  w.putSigned(y, 15);
  w.put(1, 1);  // fill1 = 1 (one fill bit)
  const int deltas[4][2] = {{size, 0}, {0, size}, {-size, 0}, {0, -size}};
  for (auto& d : deltas) {
    w.put(1, 1);   // edge
    w.put(1, 1);   // straight
    w.put(13, 4);  // 15 bits
    w.put(1, 1);   // general line
    w.putSigned(d[0], 15);
    w.putSigned(d[1], 15);
  }
}

// DefineShape (or DefineShape4 with `nonZero`) data: one solid fill, no lines, the squares.
std::vector<uint8_t> shapeTag(bool shape4, bool nonZero,
                              const std::vector<std::array<int, 3>>& squares) {
  BitWriter w;
  w.put(1, 8), w.put(0, 8);  // id 1
  for (int rect = 0; rect < (shape4 ? 2 : 1); ++rect) {
    w.put(0, 5);  // empty bounds: not read for outlines
    w.align();
  }
  if (shape4) w.put(nonZero ? 0x04 : 0, 8);
  w.put(1, 8);  // one fill style
  w.put(0, 8);  // solid
  w.put(0xFF0000, 24);
  if (shape4) w.put(0xFF, 8);
  w.put(0, 8);  // no line styles
  w.put(1, 4), w.put(0, 4);  // fill bits, line bits
  for (auto& s : squares) square(w, s[0], s[1], s[2]);
  w.put(0, 6);  // end
  return w.bytes();
}

TEST(Outline, ShapeRecordsFillByTheirRule) {
  // A 400-twip square with a 200-twip square inside, both drawn the same way round.
  const std::vector<std::array<int, 3>> nested = {{0, 0, 400}, {100, 100, 200}};
  const struct {
    bool shape4, nonZero;
    Point p;
    bool inside;
  } cases[] = {
      {false, false, {50, 50}, true},   {false, false, {200, 200}, false},
      {false, false, {500, 50}, false}, {true, false, {200, 200}, false},
      {true, true, {200, 200}, true},   {true, true, {50, 50}, true},
      {true, true, {-10, 200}, false},
  };
  for (const auto& c : cases) {
    const auto data = shapeTag(c.shape4, c.nonZero, nested);
    const Outline o =
        readShapeOutline(data.data(), data.size(), c.shape4 ? tag::DefineShape4 : tag::DefineShape);
    EXPECT_EQ(o.contains(c.p), c.inside)
        << c.shape4 << c.nonZero << " at " << c.p.x << "," << c.p.y;
  }
}

TEST(Outline, TruncatedShapesAreReadSafely) {
  const auto data = shapeTag(true, true, {{0, 0, 400}});
  for (size_t n = 0; n <= data.size(); ++n) {
    const Outline o = readShapeOutline(data.data(), n, tag::DefineShape4);
    (void)o.contains({50, 50});
  }
}

TEST(Drawing, BoundsTakeLinesAndCurveExtremes) {
  Drawing d;
  d.moveTo({0, 0});
  EXPECT_FALSE(d.bounds().valid);  // a move alone draws nothing
  d.lineTo({200, 0});
  EXPECT_EQ(d.bounds().xMax, 200);
  EXPECT_EQ(d.bounds().yMax, 0);
  // The curve from (200, 0) through control (300, 400) to (400, 0) peaks at y = 200.
  d.curveTo({300, 400}, {400, 0});
  EXPECT_EQ(d.bounds().xMax, 400);
  EXPECT_EQ(d.bounds().yMax, 200);
  // A 20-pixel line widens what it draws by half its width.
  d.lineStyle(400);
  d.lineTo({400, 100});
  EXPECT_EQ(d.bounds().xMax, 600);
  EXPECT_EQ(d.bounds().yMax, 300);
  d.clear();
  EXPECT_FALSE(d.bounds().valid);
}

TEST(Drawing, FillsCloseAndOverlapByEvenOdd) {
  Drawing d;
  d.beginFill();
  d.moveTo({0, 0});
  d.lineTo({400, 0});
  d.lineTo({400, 400});
  d.lineTo({0, 400});  // closed by endFill
  d.moveTo({100, 100});
  d.lineTo({300, 100});
  d.lineTo({300, 300});
  d.lineTo({100, 300});
  d.endFill();
  EXPECT_TRUE(d.contains({50, 200}));
  EXPECT_FALSE(d.contains({200, 200}));  // the inner square cuts a hole
  EXPECT_FALSE(d.contains({450, 200}));
  // An open line is hit along its width only.
  Drawing line;
  line.lineStyle(100);
  line.moveTo({0, 0});
  line.lineTo({1000, 0});
  EXPECT_TRUE(line.contains({500, 40}));
  EXPECT_FALSE(line.contains({500, 80}));
}

}  // namespace
}  // namespace nxr::timeline
