// Shapes as outlines: the edges of filled areas and the lines of a movie's shapes, and what a
// clip's drawing methods (moveTo, lineTo, curveTo, fills and line styles) have drawn. They give
// bounds and hit tests by shape; nothing is rendered from them.
#pragma once

#include <cstdint>
#include <vector>

#include "movie.h"

namespace nxr::timeline {

struct Point {
  double x = 0, y = 0;  // twips
};

class Outline {
 public:
  // `fill`: +1 with a fill on the edge's right only, -1 on its left only, 0 otherwise (the
  // sides as the edge runs from a to b); `lineWidth` < 0: no line on it.
  void addEdge(Point a, Point b, int fill, double lineWidth);
  // A quadratic curve, flattened.
  void addCurve(Point a, Point control, Point b, int fill, double lineWidth);
  // Fills by the non-zero rule instead of even-odd.
  void setNonZero(bool on) { nonZero_ = on; }
  // Inside a fill or on a line.
  bool contains(Point p) const;

 private:
  struct Edge {
    Point a, b;
    int fill = 0;
    double lineWidth = -1;
  };
  std::vector<Edge> edges_;
  bool nonZero_ = false;
};

// The outline of a DefineShape, DefineShape2, 3 or 4 tag's data. Reading stops at the first
// record that does not fit.
Outline readShapeOutline(const uint8_t* p, size_t n, uint16_t tagCode);

class Drawing {
 public:
  void clear();
  // A line width in twips; negative: no line.
  void lineStyle(double width);
  void beginFill();
  void endFill();
  void moveTo(Point p);
  void lineTo(Point p);
  void curveTo(Point control, Point anchor);

  // Bounds of the edges, widened by half the line width where a line was drawn.
  const Rect& bounds() const { return bounds_; }
  // Whether a point (this clip's coordinates) is inside a fill or on a line.
  bool contains(Point p) const;

 private:
  void include(Point p, double halfWidth);
  void closeFill();

  Rect bounds_;
  Point pen_;
  Point fillStart_;
  double lineWidth_ = -1;
  bool filling_ = false;
  Outline outline_;
};

}  // namespace nxr::timeline
