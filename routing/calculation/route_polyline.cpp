// The route polyline: route units and the step encoding of shapes (route_polyline.h).
#include "routing/calculation/route_polyline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

int32_t ToUnits(float degrees) {
  const double units = static_cast<double>(degrees) * kRouteUnitsPerDegree;
  // Keeps the conversion defined for any input; every real coordinate lies far inside.
  if (!(std::fabs(units) < 2147483647.0)) return 0;
  return static_cast<int32_t>(units);
}

// The low eight bits of each coordinate of a step, as the pair stores them. Pieces of a split step stay within a
// few units of 126, so nothing is lost on real shapes.
PolylinePair LowBytes(int64_t dx, int64_t dy) {
  return PolylinePair{static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint64_t>(dx) & 0xFFu)),
                      static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint64_t>(dy) & 0xFFu))};
}

bool FitsPair(int64_t value) { return value >= -128 && value <= 127; }

// A piece of a split step. Near 180 degrees one float step of the interpolation is more than a unit, so a piece
// can come out at 128; stored as its low byte (-128) it would put every later point of the shape 256 units off.
// Held to the pair's range instead, the running point stays the decoder's, and the following pieces catch up.
PolylinePair Saturated(int64_t dx, int64_t dy) {
  return PolylinePair{static_cast<int8_t>(std::clamp<int64_t>(dx, -128, 127)),
                      static_cast<int8_t>(std::clamp<int64_t>(dy, -128, 127))};
}

}  // namespace

RouteUnitPoint DegreesToRouteUnits(GeoPoint point) { return RouteUnitPoint{ToUnits(point.x), ToUnits(point.y)}; }

GeoPoint RouteUnitsToDegrees(RouteUnitPoint units) {
  return GeoPoint{static_cast<float>(units.x * kDegreesPerRouteUnit),
                  static_cast<float>(units.y * kDegreesPerRouteUnit)};
}

std::vector<PolylinePair> EncodeRoutePolyline(std::vector<GeoPoint> points) {
  std::vector<PolylinePair> pairs;
  if (points.size() < 2) return pairs;
  // Pairs the shape needs so far. Once past the limit the shape is refused, so the rest is only counted: a wild
  // coordinate then costs no interpolation of millions of pieces.
  uint64_t needed = 0;
  for (size_t a = 1; a < points.size(); ++a) {
    const GeoPoint from = points[a - 1];
    const GeoPoint to = points[a];
    const RouteUnitPoint from_units = DegreesToRouteUnits(from);
    const RouteUnitPoint to_units = DegreesToRouteUnits(to);
    const int64_t dx = int64_t{to_units.x} - from_units.x;
    const int64_t dy = int64_t{to_units.y} - from_units.y;
    if (FitsPair(dx) && FitsPair(dy)) {
      ++needed;
      if (needed <= kMaxPolylinePairs) pairs.push_back(PolylinePair{static_cast<int8_t>(dx), static_cast<int8_t>(dy)});
      continue;
    }
    // Split along the larger coordinate (y on a tie) into pieces of 126 units, interpolating in degrees; each
    // piece is measured from the running point, so the rounding of one piece never accumulates.
    const int64_t larger = std::llabs(dy) < std::llabs(dx) ? std::llabs(dx) : std::llabs(dy);
    const int64_t pieces = larger / kPolylineSplitUnits;
    needed += static_cast<uint64_t>(pieces) + 1;
    if (needed > kMaxPolylinePairs) continue;
    const float fraction = static_cast<float>(kPolylineSplitUnits) / static_cast<float>(larger);
    RouteUnitPoint running = from_units;
    for (int64_t i = 1; i <= pieces; ++i) {
      const float l = static_cast<float>(i) * fraction;
      const GeoPoint between{(1.0f - l) * from.x + l * to.x, (1.0f - l) * from.y + l * to.y};
      const RouteUnitPoint at = DegreesToRouteUnits(between);
      const PolylinePair piece = Saturated(at.x - running.x, at.y - running.y);
      pairs.push_back(piece);
      running.x += piece.dx;
      running.y += piece.dy;
    }
    pairs.push_back(LowBytes(to_units.x - running.x, to_units.y - running.y));
  }
  if (needed > kMaxPolylinePairs) {
    throw RoutePolylineTooLong(static_cast<uint32_t>(std::min<uint64_t>(needed, std::numeric_limits<uint32_t>::max())));
  }
  return pairs;
}

std::vector<RouteUnitPoint> DecodeRoutePolylineUnits(RouteUnitPoint first, std::span<const PolylinePair> pairs) {
  std::vector<RouteUnitPoint> points;
  points.reserve(pairs.size());
  RouteUnitPoint running = first;
  for (const PolylinePair pair : pairs) {
    running.x = static_cast<int32_t>(static_cast<uint32_t>(running.x) + static_cast<uint32_t>(int32_t{pair.dx}));
    running.y = static_cast<int32_t>(static_cast<uint32_t>(running.y) + static_cast<uint32_t>(int32_t{pair.dy}));
    points.push_back(running);
  }
  return points;
}

std::vector<GeoPoint> DecodeRoutePolyline(RouteUnitPoint first, std::span<const PolylinePair> pairs) {
  std::vector<GeoPoint> points;
  points.reserve(pairs.size());
  for (const RouteUnitPoint units : DecodeRoutePolylineUnits(first, pairs)) points.push_back(RouteUnitsToDegrees(units));
  return points;
}
