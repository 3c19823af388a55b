#include "drawing.h"

#include <algorithm>
#include <cmath>

namespace nxr::timeline {

namespace {

constexpr int kCurveSteps = 16;  // segments a curve is flattened to for hit tests

double distanceToSegment(Drawing::Point p, Drawing::Point a, Drawing::Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Even-odd rule over a closed outline.
bool insideOutline(Drawing::Point p, const std::vector<Drawing::Point>& outline) {
  bool inside = false;
  const size_t n = outline.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const auto& a = outline[i];
    const auto& b = outline[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
      inside = !inside;
    }
  }
  return inside;
}

}  // namespace

void Drawing::clear() { *this = Drawing(); }

void Drawing::lineStyle(double width) { lineWidth_ = width; }

void Drawing::beginFill() {
  closeFill();
  filling_ = true;
  fillOutline_.assign(1, pen_);
}

void Drawing::endFill() {
  closeFill();
  filling_ = false;
}

void Drawing::closeFill() {
  if (fillOutline_.size() >= 3) fills_.push_back(fillOutline_);
  fillOutline_.clear();
}

void Drawing::moveTo(Point p) {
  pen_ = p;
  // A move inside a fill starts a new outline of it.
  if (filling_) {
    closeFill();
    fillOutline_.assign(1, p);
  }
  if (lineWidth_ >= 0) strokes_.push_back(Stroke{{p}, lineWidth_});
}

void Drawing::include(Point p, double halfWidth) {
  const Rect r{p.x - halfWidth, p.y - halfWidth, p.x + halfWidth, p.y + halfWidth, true};
  if (!bounds_.valid) {
    bounds_ = r;
    return;
  }
  bounds_.xMin = std::min(bounds_.xMin, r.xMin), bounds_.yMin = std::min(bounds_.yMin, r.yMin);
  bounds_.xMax = std::max(bounds_.xMax, r.xMax), bounds_.yMax = std::max(bounds_.yMax, r.yMax);
}

void Drawing::addEdgeTo(Point p) {
  const double half = lineWidth_ >= 0 ? lineWidth_ / 2 : 0;
  include(pen_, half);
  include(p, half);
  if (filling_) fillOutline_.push_back(p);
  if (lineWidth_ >= 0) {
    if (strokes_.empty() || strokes_.back().width != lineWidth_ ||
        strokes_.back().points.empty()) {
      strokes_.push_back(Stroke{{pen_}, lineWidth_});
    }
    strokes_.back().points.push_back(p);
  }
  pen_ = p;
}

void Drawing::lineTo(Point p) { addEdgeTo(p); }

void Drawing::curveTo(Point c, Point a) {
  const Point start = pen_;
  const double half = lineWidth_ >= 0 ? lineWidth_ / 2 : 0;
  // The curve's extremes: where its derivative is zero on each axis.
  auto at = [&](double t) {
    const double u = 1 - t;
    return Point{u * u * start.x + 2 * u * t * c.x + t * t * a.x,
                 u * u * start.y + 2 * u * t * c.y + t * t * a.y};
  };
  for (int axis = 0; axis < 2; ++axis) {
    const double p0 = axis ? start.y : start.x, p1 = axis ? c.y : c.x, p2 = axis ? a.y : a.x;
    const double d = p0 - 2 * p1 + p2;
    if (d == 0) continue;
    const double t = (p0 - p1) / d;
    if (t > 0 && t < 1) include(at(t), half);
  }
  // Flattened for the outlines; the end lands exactly on the anchor.
  for (int i = 1; i < kCurveSteps; ++i) addEdgeTo(at(double(i) / kCurveSteps));
  addEdgeTo(a);
}

bool Drawing::contains(Point p) const {
  for (const auto& f : fills_) {
    if (insideOutline(p, f)) return true;
  }
  if (fillOutline_.size() >= 3 && insideOutline(p, fillOutline_)) return true;
  for (const Stroke& s : strokes_) {
    const double half = std::max(s.width / 2, 10.0);
    for (size_t i = 1; i < s.points.size(); ++i) {
      if (distanceToSegment(p, s.points[i - 1], s.points[i]) <= half) return true;
    }
  }
  return false;
}

}  // namespace nxr::timeline
