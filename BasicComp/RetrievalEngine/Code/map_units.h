// Map units and float-degree rectangles: the conversions between map units (1e-5 degree, the integer coordinates
// of every map file) and degrees, and the one rectangle in float degrees. The compiler's source interface, the
// clip region, the engines and the display's canvases share them, beside the float degree point (geo_point.h).
#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/int_geometry.h"

// Map units (1e-5 degree) to degrees: the product in double, rounded to float.
inline float MapUnitsToDegrees(int32_t units) { return static_cast<float>(units * 0.00001); }

// Degrees to map units: degrees x 100000, truncated toward zero; values beyond the 32-bit range (or NaN) are
// clamped to it instead of overflowing the conversion.
inline int32_t DegreesToMapUnits(float degrees) {
  const float units = degrees * 100000.0f;
  if (!(units > -2147483648.0f)) return INT32_MIN;
  if (!(units < 2147483648.0f)) return INT32_MAX;
  return static_cast<int32_t>(units);
}

// A rectangle in degrees (x longitude, y latitude), minimum corner first.
struct DegreeRect {
  float x1 = 0.0f;
  float y1 = 0.0f;
  float x2 = 0.0f;
  float y2 = 0.0f;

  static DegreeRect FromMapUnits(const IntRect& rect) {
    return DegreeRect{MapUnitsToDegrees(rect.x1), MapUnitsToDegrees(rect.y1), MapUnitsToDegrees(rect.x2),
                      MapUnitsToDegrees(rect.y2)};
  }
  IntRect ToMapUnits() const {
    return IntRect{DegreesToMapUnits(x1), DegreesToMapUnits(y1), DegreesToMapUnits(x2), DegreesToMapUnits(y2)};
  }

  // The clip region's overlap, half open and not symmetric: on each axis, when b starts after a, it must start
  // before a ends; otherwise the starts are equal (even for no width) or b ends after a starts. Integer boxes in
  // map units use the closed test instead (IntRect::IntersectsClosed).
  static bool OverlapsHalfOpen(const DegreeRect& a, const DegreeRect& b) {
    return AxisOverlapsHalfOpen(a.x1, a.x2, b.x1, b.x2) && AxisOverlapsHalfOpen(a.y1, a.y2, b.y1, b.y2);
  }

  friend bool operator==(const DegreeRect&, const DegreeRect&) = default;

 private:
  static bool AxisOverlapsHalfOpen(float a1, float a2, float b1, float b2) {
    return b1 > a1 ? b1 < a2 : (a1 == b1 || b2 > a1);
  }
};

// Checked conversion of degrees read from a file to map units. A reader refuses the record whose degrees are not
// finite or lie beyond any place on earth instead of converting them: a float outside the int32 range turned into
// an int is undefined, and a NaN held at an end of the range would make a box cover half the world. The
// name-browser generator's area bounds go through it; it keeps that generator's double-precision product.
// Map units per degree of the checked conversion.
constexpr double kCheckedUnitsPerDegree = 100000.0;
// No longitude or latitude lies beyond 180 degrees.
constexpr double kMaxCheckedDegrees = 180.0;

// Degrees x 100000 truncated toward zero. False, with `units` untouched, for NaN, infinities and values beyond
// 180 degrees either way.
inline bool CheckedDegreesToMapUnits(float degrees, int32_t& units) {
  const double value = static_cast<double>(degrees);
  if (!std::isfinite(value) || std::fabs(value) > kMaxCheckedDegrees) return false;
  units = static_cast<int32_t>(std::trunc(value * kCheckedUnitsPerDegree));
  return true;
}

// The box of four floats (min x, min y, max x, max y, degrees) in map units, in the order given (not normalised).
// False, with `rect` untouched, when any of them is refused.
inline bool CheckedDegreeBoxToMapUnits(const float bounds[4], IntRect& rect) {
  IntRect converted;
  if (!CheckedDegreesToMapUnits(bounds[0], converted.x1) || !CheckedDegreesToMapUnits(bounds[1], converted.y1) ||
      !CheckedDegreesToMapUnits(bounds[2], converted.x2) || !CheckedDegreesToMapUnits(bounds[3], converted.y2)) {
    return false;
  }
  rect = converted;
  return true;
}
