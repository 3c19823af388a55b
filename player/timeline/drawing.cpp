/*
 * Keeps shapes as lists of straight edges, each with a fill side and an optional line width, so
 * that points can be hit-tested and bounds measured. readShapeOutline walks the records of a shape
 * tag, skipping style data except line widths, and turns each edge record into Outline edges.
 * Drawing tracks a pen, the start of the current fill and a line width as script drawing calls
 * arrive. It appends edges to its own Outline and widens its bounds as it goes. Fills are closed
 * with an extra edge whenever beginFill, endFill or moveTo ends them, and curves become 16
 * straight edges.
 */
#include "drawing.h"

#include <algorithm>
#include <cmath>

namespace nxr::timeline {

namespace {

constexpr int kCurveSteps = 16;  // segments a curve is flattened to

// The point is projected onto the segment and clamped to its ends. For example, a = (0,0), b =
// (10,0), p = (15,3) gives t = 1.5, clamped to 1, so the distance is hypot(5,3) ≈ 5.83. A
// zero-length segment measures from a.
double distanceToSegment(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// This is a quadratic Bézier point. For a = (0,0), c = (10,20), b = (20,0) and t = 0.5, it is
// (10,10).
Point curvePoint(Point a, Point c, Point b, double t) {
  const double u = 1 - t;
  return {u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y};
}

}  // namespace

// ---- outlines ----

void Outline::addEdge(Point a, Point b, int fill, double lineWidth) {
  // An edge with neither fill nor line can never affect contains, so it is not stored.
  if (fill == 0 && lineWidth < 0) return;
  edges_.push_back({a, b, fill, lineWidth});
}

void Outline::addCurve(Point a, Point control, Point b, int fill, double lineWidth) {
  Point prev = a;
  for (int i = 1; i <= kCurveSteps; ++i) {
    // The last step uses b itself rather than a computed point, so the next edge starts exactly
    // where the curve ends.
    const Point next = i == kCurveSteps ? b : curvePoint(a, control, b, double(i) / kCurveSteps);
    addEdge(prev, next, fill, lineWidth);
    prev = next;
  }
}

bool Outline::contains(Point p) const {
  // A ray to the right of the point: the fill boundaries it crosses.
  int crossings = 0, winding = 0;
  for (const Edge& e : edges_) {
    // One endpoint must lie strictly above the point and the other not, so a vertex shared by two
    // edges is counted once. Horizontal edges never count.
    if (e.fill != 0 && (e.a.y > p.y) != (e.b.y > p.y) &&
        p.x < (e.b.x - e.a.x) * (p.y - e.a.y) / (e.b.y - e.a.y) + e.a.x) {
      ++crossings;
      // Each crossing adds the edge's fill side, signed by whether the edge runs up or down.
      winding += (e.b.y > e.a.y ? 1 : -1) * e.fill;
    }
  }
  // Fills use the winding rule for non-zero outlines and crossing parity otherwise. Drawings never
  // call setNonZero, so they use parity.
  if (nonZero_ ? winding != 0 : crossings % 2 == 1) return true;
  for (const Edge& e : edges_) {
    // Hairlines (width 0) still take a pixel.
    if (e.lineWidth >= 0 && distanceToSegment(p, e.a, e.b) <= std::max(e.lineWidth / 2, 10.0)) {
      return true;
    }
  }
  return false;
}

Outline readShapeOutline(const uint8_t* data, size_t n, uint16_t tagCode) {
  Outline out;
  const int shapeVersion = tagCode == tag::DefineShape    ? 1
                           : tagCode == tag::DefineShape2 ? 2
                           : tagCode == tag::DefineShape3 ? 3
                                                          : 4;
  // Fewer than two bytes give an empty outline. Otherwise two bytes are skipped before the bounds
  // rectangle.
  if (n < 2) return out;
  BitReader r(data + 2, n - 2);
  readRect(r);
  if (shapeVersion == 4) {
    readRect(r);
    // Version 4 has a second rectangle and a flags byte whose 0x04 bit selects the non-zero rule.
    out.setNonZero(r.bits(8) & 0x04);
  }
  auto u8 = [&] { return r.bits(8); };
  auto u16 = [&] {
    const uint32_t lo = r.bits(8);
    return lo | r.bits(8) << 8;
  };
  auto skipColor = [&] { r.bits(shapeVersion >= 3 ? 32 : 24); };
  // Solid fills carry a colour; gradient types carry a matrix, a count and colour records, with
  // 0x13 having 16 more bits; bitmap types carry an id and a matrix. Other types read nothing
  // more.
  auto skipFillStyle = [&] {
    const uint32_t type = u8();
    if (type == 0x00) {
      skipColor();
    } else if (type == 0x10 || type == 0x12 || type == 0x13) {
      readMatrix(r);
      r.bits(4);
      const uint32_t count = r.bits(4);
      for (uint32_t i = 0; i < count && r.ok(); ++i) {
        u8();
        skipColor();
      }
      if (type == 0x13) u16();
    } else if (type >= 0x40 && type <= 0x43) {
      u16();
      readMatrix(r);
    }
  };
  std::vector<double> lineWidths;  // of the current line style array, 1-based
  auto readStyles = [&] {
    r.align();
    uint32_t fills = u8();
    // From version 2 on, a count byte of 0xFF means the real count follows in 16 bits.
    if (fills == 0xFF && shapeVersion >= 2) fills = u16();
    for (uint32_t i = 0; i < fills && r.ok(); ++i) skipFillStyle();
    uint32_t lines = u8();
    if (lines == 0xFF && shapeVersion >= 2) lines = u16();
    // A new style array replaces the old widths, so later line indices refer to the newest array.
    lineWidths.clear();
    for (uint32_t i = 0; i < lines && r.ok(); ++i) {
      lineWidths.push_back(u16());
      if (shapeVersion == 4) {
        const uint32_t f1 = u8(), f2 = u8();
        (void)f2;
        // The extra 16-bit value is read only when the join bits equal 2.
        if (((f1 >> 4) & 3) == 2) u16();  // miter limit
        if (f1 & 0x08) {
          skipFillStyle();
        } else {
          skipColor();
        }
      } else {
        skipColor();
      }
    }
  };
  readStyles();
  // These bit counts size the style indices in the records until a new style array resets them.
  unsigned fillBits = r.bits(4), lineBits = r.bits(4);
  uint32_t fill0 = 0, fill1 = 0, line = 0;
  Point pen;
  // Records are capped at 2^20, and reading stops as soon as the reader fails.
  for (size_t records = 0; r.ok() && records < (1u << 20); ++records) {
    const auto width = [&] {
      // Line index 0, or an index past the current array, means no line.
      return line > 0 && line <= lineWidths.size() ? lineWidths[line - 1] : -1.0;
    };
    if (r.bits(1) == 0) {
      const uint32_t flags = r.bits(5);
      // A non-edge record with all five flags clear ends the shape.
      if (flags == 0 || !r.ok()) break;
      if (flags & 0x01) {
        const unsigned bits = r.bits(5);
        pen.x = r.sbits(bits);
        pen.y = r.sbits(bits);
      }
      if (flags & 0x02) fill0 = r.bits(fillBits);
      if (flags & 0x04) fill1 = r.bits(fillBits);
      if (flags & 0x08) line = r.bits(lineBits);
      if ((flags & 0x10) && shapeVersion >= 2) {
        readStyles();
        fillBits = r.bits(4);
        lineBits = r.bits(4);
      }
      continue;
    }
    // The value is +1 when only fill1 is set, -1 when only fill0 is set, and 0 when both or
    // neither are. For example, fill0 = 2 and fill1 = 0 give -1.
    const int fill = int(fill1 != 0) - int(fill0 != 0);
    if (r.bits(1) == 1) {
      const unsigned bits = r.bits(4) + 2;
      Point to = pen;
      // A general line has both deltas; otherwise one more bit picks a vertical or a horizontal
      // edge.
      if (r.bits(1)) {
        to.x += r.sbits(bits);
        to.y += r.sbits(bits);
      } else if (r.bits(1)) {
        to.y += r.sbits(bits);
      } else {
        to.x += r.sbits(bits);
      }
      if (!r.ok()) break;
      out.addEdge(pen, to, fill, width());
      pen = to;
    } else {
      const unsigned bits = r.bits(4) + 2;
      // Both deltas are relative: the control point from the pen, then the anchor from the control
      // point.
      Point control{pen.x + r.sbits(bits), pen.y + r.sbits(bits)};
      Point anchor{control.x + r.sbits(bits), control.y + r.sbits(bits)};
      if (!r.ok()) break;
      out.addCurve(pen, control, anchor, fill, width());
      pen = anchor;
    }
  }
  return out;
}

// ---- drawing methods ----

void Drawing::clear() { *this = Drawing(); }

void Drawing::lineStyle(double width) { lineWidth_ = width; }

void Drawing::beginFill() {
  // Any fill already open is closed at the pen before the new one starts there.
  closeFill();
  filling_ = true;
  fillStart_ = pen_;
}

void Drawing::endFill() {
  closeFill();
  filling_ = false;
}

// A fill's outline is closed back to where it started.
void Drawing::closeFill() {
  // The closing edge has a fill and no line. The fill start moves to the pen even when no fill is
  // open.
  if (filling_ && (pen_.x != fillStart_.x || pen_.y != fillStart_.y)) {
    outline_.addEdge(pen_, fillStart_, 1, -1);
  }
  fillStart_ = pen_;
}

void Drawing::moveTo(Point p) {
  // A move inside a fill starts a new outline of it.
  closeFill();
  pen_ = p;
  fillStart_ = p;
}

void Drawing::include(Point p, double halfWidth) {
  const Rect r{p.x - halfWidth, p.y - halfWidth, p.x + halfWidth, p.y + halfWidth, true};
  // The first point sets the bounds outright; later points only widen them.
  if (!bounds_.valid) {
    bounds_ = r;
    return;
  }
  bounds_.xMin = std::min(bounds_.xMin, r.xMin), bounds_.yMin = std::min(bounds_.yMin, r.yMin);
  bounds_.xMax = std::max(bounds_.xMax, r.xMax), bounds_.yMax = std::max(bounds_.yMax, r.yMax);
}

void Drawing::lineTo(Point p) {
  // Without a line the half width is 0, so bounds cover only the path.
  const double half = lineWidth_ >= 0 ? lineWidth_ / 2 : 0;
  include(pen_, half);
  include(p, half);
  // Edges outside a fill carry only the line, and addEdge drops them when there is no line either.
  outline_.addEdge(pen_, p, filling_ ? 1 : 0, lineWidth_);
  pen_ = p;
}

void Drawing::curveTo(Point c, Point a) {
  const double half = lineWidth_ >= 0 ? lineWidth_ / 2 : 0;
  include(pen_, half);
  include(a, half);
  // The curve's extremes: where its derivative is zero on each axis.
  for (int axis = 0; axis < 2; ++axis) {
    // Each axis is solved on its own. For p0 = 0, p1 = 20 and p2 = 0, d = -40 and t = 0.5, so the
    // curve reaches y = 10, beyond both end points.
    const double p0 = axis ? pen_.y : pen_.x, p1 = axis ? c.y : c.x, p2 = axis ? a.y : a.x;
    const double d = p0 - 2 * p1 + p2;
    // When d is 0 the axis has no turning point, and its extremes are the end points already
    // included.
    if (d == 0) continue;
    const double t = (p0 - p1) / d;
    if (t > 0 && t < 1) include(curvePoint(pen_, c, a, t), half);
  }
  outline_.addCurve(pen_, c, a, filling_ ? 1 : 0, lineWidth_);
  pen_ = a;
}

bool Drawing::contains(Point p) const {
  // The fill being drawn counts as closed.
  if (filling_ && (pen_.x != fillStart_.x || pen_.y != fillStart_.y)) {
    // A copy takes the closing edge, so testing a point does not change the drawing.
    Outline closed = outline_;
    closed.addEdge(pen_, fillStart_, 1, -1);
    return closed.contains(p);
  }
  return outline_.contains(p);
}

}  // namespace nxr::timeline
