// Query rectangles from degrees, points with a radius and polylines with a width; the polyline of a source.
#include "BasicComp/RetrievalEngine/Code/query_spec.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "BasicComp/RetrievalEngine/Code/engine_flavour.h"

namespace {

// The handheld's single-precision radians-to-degrees factor.
constexpr float kHandheldDegreesPerRadian = 57.295784f;

}  // namespace

int32_t StoredValue(float degrees) {
  const double units = static_cast<double>(degrees) * 100000.0;
  // NaN has to be caught first, since it would fail both range tests below. Those tests precede
  // the cast because converting an out-of-range double to int32_t is undefined.
  if (std::isnan(units)) return 0;
  if (units <= -2147483648.0) return INT32_MIN;
  if (units >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(units);
}

// Corners keep the order they are given in: swapped inputs give a swapped rectangle.
IntRect StoredRect(float x1, float y1, float x2, float y2) {
  return IntRect{StoredValue(x1), StoredValue(y1), StoredValue(x2), StoredValue(y2)};
}

IntRect AroundPointRect(GeoPoint centre, int32_t distance) {
  const float d = static_cast<float>(distance);
  GeoPoint low = centre.OffsetMetres(-d, -d);
  const GeoPoint high = centre.OffsetMetres(d, d);
  // The handheld takes the southern edge through radians and back in single precision, which can move it by a
  // unit; its boxes are kept as its own queries make them.
  if constexpr (kHandheldEngine) {
    // Only the southern edge is replaced; the other three stay as OffsetMetres gave them.
    low.y = centre.y * kRadiansPerDegreeF * kHandheldDegreesPerRadian - d * kDegreesPerMetreF;
  }
  return StoredRect(low.x, low.y, high.x, high.y);
}

IntRect WidenedBox(const std::vector<GeoPoint>& points, int32_t distance) {
  if (points.empty()) return IntRect();
  GeoPoint low = points[0];
  GeoPoint high = points[0];
  for (const GeoPoint& p : points) {
    low = GeoPoint{std::min(low.x, p.x), std::min(low.y, p.y)};
    high = GeoPoint{std::max(high.x, p.x), std::max(high.y, p.y)};
  }
  // The comparison is by magnitude but the signed latitude is kept: with points (10, -50) and (12,
  // 20), low is (10, -50), high is (12, 20) and widest is -50.
  const float widest = std::fabs(low.y) > std::fabs(high.y) ? low.y : high.y;
  const float d = static_cast<float>(distance);
  const float west = GeoPoint{low.x, widest}.OffsetMetres(-d, 0.0f).x;
  const float east = GeoPoint{high.x, widest}.OffsetMetres(d, 0.0f).x;
  const float south = low.OffsetMetres(0.0f, -d).y;
  const float north = high.OffsetMetres(0.0f, d).y;
  return StoredRect(west, south, east, north);
}

std::vector<GeoPoint> CollectPolyline(PolylineSource& source) {
  std::vector<GeoPoint> points;
  PolylinePartsPtr parts = source.EnumerateParts();
  // Cleared by the first part that has points, not by the first part seen: parts {}, {A, B}, {B,
  // C} give A, B, C. A later part of one point adds nothing.
  bool first = true;
  // A null enumerator counts as a polyline without points.
  while (parts && parts->HasPart()) {
    const std::vector<GeoPoint> part = parts->PartPoints();
    if (!part.empty()) {
      points.insert(points.end(), part.begin() + (first ? 0 : 1), part.end());
      first = false;
    }
    parts->Next();
  }
  return points;
}

namespace {

class PointListParts final : public PolylineParts {
 public:
  explicit PointListParts(const std::vector<std::vector<GeoPoint>>& parts) : m_parts(parts) {}
  bool HasPart() override { return m_next < m_parts.size(); }
  std::vector<GeoPoint> PartPoints() override { return HasPart() ? m_parts[m_next] : std::vector<GeoPoint>(); }
  void Next() override {
    if (HasPart()) ++m_next;
  }

 private:
  // A copy of the lists, so a walk stays valid after the polyline that started it is gone.
  std::vector<std::vector<GeoPoint>> m_parts;
  size_t m_next = 0;
};

}  // namespace

// Each call starts a separate walk at the first part. The pointer is null when the enumerator
// cannot be allocated, which CollectPolyline accepts.
PolylinePartsPtr PointListPolyline::EnumerateParts() {
  return PolylinePartsPtr(new (std::nothrow) PointListParts(m_parts));
}
