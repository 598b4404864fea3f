// Checked conversion of degrees read from a file (float) to map units (1e-5 degree). A reader refuses the record
// whose degrees are not finite or lie beyond any place on earth instead of converting them: a float outside the
// int32 range turned into an int is undefined, and a NaN held at an end of the range would make a box cover half
// the world. The name-browser generator's area bounds go through it.
#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/int_geometry.h"

// Map units per degree; the product is taken in double precision, as the query side converts.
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
