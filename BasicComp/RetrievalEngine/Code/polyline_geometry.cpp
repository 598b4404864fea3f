// Nearest segment, projections and metres along float degree polylines, and map objects' shape points.
#include "BasicComp/RetrievalEngine/Code/polyline_geometry.h"

#include <algorithm>
#include <limits>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"

namespace {

// The end vertex of the segment the metres are measured on: NearestShapeVertex, but at least 1 (the shape has two
// or more points).
size_t MeasuredSegmentEnd(GeoPoint point, const std::vector<GeoPoint>& shape) {
  return std::max<size_t>(NearestShapeVertex(point, shape), 1);
}

// A point just off the end vertex `end` towards `other`, on their segment: half a metre in, or the segment's middle
// when it is shorter than a metre. Not the middle of a long segment: a house number at a street's node would move
// half a link away, and the route would end, and announce the arrival, that far short of the door.
GeoPoint OffTheVertex(GeoPoint end, GeoPoint other) {
  constexpr double kClearanceMetres = 0.5;
  const double metres = GreatCircleDistance(end, other);
  // Float degrees resolve some 0.4 m of latitude: a step that rounds back onto the vertex is doubled.
  for (double share = kClearanceMetres / metres; share < 0.5; share *= 2.0) {
    const GeoPoint moved = end + (other - end) * static_cast<float>(share);
    if (!(moved == end)) return moved;
  }
  return end + (other - end) * 0.5f;
}

}  // namespace

size_t NearestSegmentEnd(GeoPoint point, const std::vector<GeoPoint>& shape) {
  if (shape.size() < 2) return 0;
  float best = SquaredDistance(point, shape[0]);
  size_t best_end = 0;
  for (size_t i = 1; i < shape.size(); ++i) {
    const float distance = SquaredDistance(point, NearestPointOnSegment(point, shape[i - 1], shape[i]));
    if (distance <= best) {
      best = distance;
      best_end = i;
    }
  }
  return best_end;
}

size_t NearestShapeVertex(GeoPoint point, const std::vector<GeoPoint>& shape) {
  const size_t d = NearestSegmentEnd(point, shape);
  if (d == 0) return 0;
  return SquaredDistance(point, shape[d - 1]) <= SquaredDistance(point, shape[d]) ? d - 1 : d;
}

double OffsetFromStart(GeoPoint point, const std::vector<GeoPoint>& shape) {
  if (shape.size() < 2) return 0.0;
  const size_t k = MeasuredSegmentEnd(point, shape);
  const GeoPoint projection = NearestPointOnSegment(point, shape[k - 1], shape[k]);
  // Summed from the projection back to the start: the order fixes the rounding every caller relies on.
  double metres = GreatCircleDistance(projection, shape[k - 1]);
  for (size_t i = k - 1; i >= 1; --i) metres += GreatCircleDistance(shape[i - 1], shape[i]);
  return metres;
}

double LengthToEnd(GeoPoint point, const std::vector<GeoPoint>& shape, const std::vector<double>* segment_metres) {
  if (shape.size() < 2) return 0.0;
  const size_t k = MeasuredSegmentEnd(point, shape);
  const GeoPoint projection = NearestPointOnSegment(point, shape[k - 1], shape[k]);
  const bool measured = segment_metres != nullptr && segment_metres->size() == shape.size();
  double metres = GreatCircleDistance(projection, shape[k]);
  for (size_t i = k + 1; i < shape.size(); ++i) {
    metres += measured ? (*segment_metres)[i] : GreatCircleDistance(shape[i - 1], shape[i]);
  }
  return metres;
}

double PolylineLength(const std::vector<GeoPoint>& shape) {
  double metres = 0.0;
  for (size_t i = 1; i < shape.size(); ++i) metres += GreatCircleDistance(shape[i - 1], shape[i]);
  return metres;
}

float SquaredDistanceToShape(GeoPoint point, const std::vector<GeoPoint>& shape) {
  float best = std::numeric_limits<float>::infinity();
  for (size_t i = 1; i < shape.size(); ++i) {
    best = std::min(best, SquaredDistance(point, NearestPointOnSegment(point, shape[i - 1], shape[i])));
  }
  return best;
}

GeoPoint ProjectOnPolyline(GeoPoint point, const std::vector<GeoPoint>& shape) {
  if (shape.empty()) return point;
  if (shape.size() < 2) return shape[0];
  GeoPoint nearest = shape[0];
  double best = FlatDistanceSingleCosine(shape[0], point.x, point.y);
  for (size_t i = 1; i < shape.size(); ++i) {
    const GeoPoint a = shape[i - 1];
    const GeoPoint along = shape[i] - a;
    const float length_squared = along.x * along.x + along.y * along.y;
    float t = 0.0f;
    if (length_squared != 0.0f) t = ((point.x - a.x) * along.x + (point.y - a.y) * along.y) / length_squared;
    // Clamped so that a NaN parameter stays NaN and loses every comparison below.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const GeoPoint candidate = a + along * t;
    const double distance = FlatDistanceSingleCosine(candidate, point.x, point.y);
    if (distance < best) {
      best = distance;
      nearest = candidate;
    }
  }
  const size_t n = shape.size();
  if (nearest == shape[0]) nearest = OffTheVertex(shape[0], shape[1]);
  if (nearest == shape[n - 1]) nearest = OffTheVertex(shape[n - 1], shape[n - 2]);
  return nearest;
}

std::vector<GeoPoint> ToGeoPoints(const std::vector<std::pair<float, float>>& points) {
  std::vector<GeoPoint> out;
  out.reserve(points.size());
  for (const auto& [x, y] : points) out.push_back(GeoPoint{x, y});
  return out;
}

std::vector<GeoPoint> ShapePointsOf(const MapObjectHandle& object) {
  std::vector<std::pair<float, float>> points;
  if (!object.ShapePoints(points)) return {};
  return ToGeoPoints(points);
}
