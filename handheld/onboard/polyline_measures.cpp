/*
 * Measures along a street piece's shape from a point beside it. Both length functions raise the
 * vertex k found by PolylineNearestVertex to at least 1, so that a segment k - 1 .. k exists, then
 * add great-circle metres from the point's projection on it, one towards the last point, the other
 * towards the first.
 */
#include "handheld/onboard/polyline_measures.h"

#include <algorithm>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"

namespace server {

std::vector<GeoPoint> ShapePointsOf(const MapObjectHandle& object) {
  std::vector<std::pair<float, float>> pairs;
  std::vector<GeoPoint> points;
  if (!object.ShapePoints(pairs)) return points;
  points.reserve(pairs.size());
  for (const auto& [x, y] : pairs) points.push_back(GeoPoint{x, y});
  return points;
}

size_t PolylineNearestVertex(GeoPoint point, const std::vector<GeoPoint>& points) {
  if (points.size() < 2) return 0;
  size_t best = 0;
  float best_distance = SquaredDistance(point, points[0]);
  for (size_t i = 1; i < points.size(); ++i) {
    const float distance = SquaredDistance(point, NearestPointOnSegment(point, points[i - 1], points[i]));
    // For points at 0, 10 and 20 on a line and a position beside 10, both segments are equally
    // near: the tie sets best to 2, and the closing check steps back to vertex 1.
    if (distance <= best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  if (best >= 1 && SquaredDistance(point, points[best - 1]) <= SquaredDistance(point, points[best])) return best - 1;
  return best;
}

double PolylineLengthFromPoint(GeoPoint point, const std::vector<GeoPoint>& points) {
  if (points.size() < 2) return 0.0;
  const size_t k = std::max<size_t>(1, PolylineNearestVertex(point, points));
  const GeoPoint projection = NearestPointOnSegment(point, points[k - 1], points[k]);
  double length = GreatCircleDistance(projection, points[k]);
  for (size_t i = k + 1; i < points.size(); ++i) length += GreatCircleDistance(points[i - 1], points[i]);
  return length;
}

double PolylineLengthToPoint(GeoPoint point, const std::vector<GeoPoint>& points) {
  if (points.size() < 2) return 0.0;
  const size_t k = std::max<size_t>(1, PolylineNearestVertex(point, points));
  const GeoPoint projection = NearestPointOnSegment(point, points[k - 1], points[k]);
  double length = GreatCircleDistance(projection, points[k - 1]);
  // With k = 1 the projection already lies on the first segment and nothing is added.
  for (size_t i = k - 1; i > 0; --i) length += GreatCircleDistance(points[i - 1], points[i]);
  return length;
}

}  // namespace server
