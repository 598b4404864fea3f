// Test support: whether a shape survives the route polyline. The shape is encoded, the pairs are summed from its
// first point in route units, and every shape point must come out exactly at the place its step ends (after one pair
// for a short step, after k + 1 for a step split into k pieces of 126 units); the same points in degrees must lie
// within one unit. Shared by the polyline's own tests and the check on real routes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "routing/calculation/route_polyline.h"

namespace links_test {

struct PolylineCheck {
  bool refused = false;     // the shape needs 256 pairs or more
  uint32_t refused_count = 0;
  size_t pairs = 0;
  std::string problem;      // empty when the shape decodes back
};

// The pairs a shape needs: one per step that fits a pair, k + 1 per step split into k pieces.
inline uint64_t PolylinePairsNeeded(const std::vector<GeoPoint>& shape) {
  uint64_t needed = 0;
  for (size_t a = 1; a < shape.size(); ++a) {
    const RouteUnitPoint from = DegreesToRouteUnits(shape[a - 1]);
    const RouteUnitPoint to = DegreesToRouteUnits(shape[a]);
    const int64_t dx = int64_t{to.x} - from.x;
    const int64_t dy = int64_t{to.y} - from.y;
    const bool fits = dx >= -128 && dx <= 127 && dy >= -128 && dy <= 127;
    needed += fits ? 1 : static_cast<uint64_t>(std::max(std::llabs(dx), std::llabs(dy)) / kPolylineSplitUnits + 1);
  }
  return needed;
}

inline PolylineCheck CheckPolylineRoundTrip(const std::vector<GeoPoint>& shape) {
  PolylineCheck check;
  std::ostringstream problem;
  const uint64_t needed = PolylinePairsNeeded(shape);
  std::vector<PolylinePair> pairs;
  try {
    pairs = EncodeRoutePolyline(shape);
  } catch (const RoutePolylineTooLong& refusal) {
    check.refused = true;
    check.refused_count = refusal.PairCount();
    if (needed <= kMaxPolylinePairs || refusal.PairCount() != needed) {
      problem << "refused with " << refusal.PairCount() << " pairs, needs " << needed;
    }
    check.problem = problem.str();
    return check;
  }
  check.pairs = pairs.size();
  if (shape.size() < 2) {
    if (!pairs.empty()) problem << pairs.size() << " pairs for " << shape.size() << " points";
    check.problem = problem.str();
    return check;
  }
  if (pairs.size() != needed) {
    problem << pairs.size() << " pairs, needs " << needed;
    check.problem = problem.str();
    return check;
  }
  const RouteUnitPoint first = DegreesToRouteUnits(shape[0]);
  const std::vector<RouteUnitPoint> decoded = DecodeRoutePolylineUnits(first, pairs);
  size_t at = 0;
  for (size_t a = 1; a < shape.size() && problem.str().empty(); ++a) {
    at += static_cast<size_t>(PolylinePairsNeeded({shape[a - 1], shape[a]}));
    const RouteUnitPoint expected = DegreesToRouteUnits(shape[a]);
    if (at > decoded.size() || !(decoded[at - 1] == expected)) {
      problem << "point " << a << " (" << expected.x << ", " << expected.y << ") not reproduced";
      if (at <= decoded.size()) problem << ": got (" << decoded[at - 1].x << ", " << decoded[at - 1].y << ")";
    }
  }
  const std::vector<GeoPoint> degrees = DecodeRoutePolyline(first, pairs);
  for (size_t i = 0; i < degrees.size() && problem.str().empty(); ++i) {
    const RouteUnitPoint back = DegreesToRouteUnits(degrees[i]);
    if (std::abs(back.x - decoded[i].x) > 1 || std::abs(back.y - decoded[i].y) > 1) {
      problem << "decoded point " << i << " in degrees is more than a unit away";
    }
  }
  check.problem = problem.str();
  return check;
}

}  // namespace links_test
