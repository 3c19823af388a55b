// What a clip's drawing methods (moveTo, lineTo, curveTo, fills and line styles) have drawn:
// kept as outlines in the clip's coordinates, for its bounds and for hit tests by shape.
#pragma once

#include <vector>

#include "movie.h"

namespace nxr::timeline {

class Drawing {
 public:
  struct Point {
    double x = 0, y = 0;  // twips
  };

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
  struct Stroke {
    std::vector<Point> points;  // a polyline (curves flattened)
    double width = 0;
  };
  void addEdgeTo(Point p);
  void include(Point p, double halfWidth);
  void closeFill();

  Rect bounds_;
  Point pen_;
  double lineWidth_ = -1;
  bool filling_ = false;
  std::vector<Point> fillOutline_;  // of the fill being drawn
  std::vector<std::vector<Point>> fills_;
  std::vector<Stroke> strokes_;
};

}  // namespace nxr::timeline
