// flash.geom: Point, Rectangle, Matrix and ColorTransform, and what other built-ins (BitmapData,
// Transform, filters) use of them.
#pragma once

#include "builtins.h"

namespace nxr::avm1 {

// The eight numbers of a colour transform, as ColorTransform objects keep them.
struct ColorTransformData {
  double redMultiplier = 1, greenMultiplier = 1, blueMultiplier = 1, alphaMultiplier = 1;
  double redOffset = 0, greenOffset = 0, blueOffset = 0, alphaOffset = 0;
};

// The class `name` of package flash.geom as a script sees it now, or null.
Object* geomClass(Activation& act, StringView name);
// `new flash.geom.<name>(args...)`; undefined when the class is gone.
Value makeGeom(Activation& act, StringView name, std::span<const Value> args);
Value makePoint(Activation& act, double x, double y);
Value makeRectangle(Activation& act, double x, double y, double width, double height);

// The colour transform a ColorTransform object holds, or null for other values.
ColorTransformData* colorTransformOf(const Value& v);
Value makeColorTransform(Activation& act, const ColorTransformData& data);

}  // namespace nxr::avm1
