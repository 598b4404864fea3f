// Point-to-polyline distance and the polyline resamplers.
#include "BasicComp/RetrievalEngine/Code/object_geometry.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/kernel/debug.h"

namespace {

double PlaneDistance(PlanePoint a, PlanePoint b) {
  const double dx = double{b.x} - a.x;
  const double dy = double{b.y} - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

double DistanceToPolyline(GeoPoint point, const std::vector<GeoPoint>& points) {
  if (points.empty()) return std::numeric_limits<double>::max();
  double best = GreatCircleDistance(point, points[0]);
  for (size_t i = 1; i < points.size(); ++i) {
    const GeoPoint foot = NearestPointOnSegment(point, points[i - 1], points[i]);
    best = std::min(best, GreatCircleDistance(point, foot));
  }
  return best;
}

double PolylineResampler::Length() const {
  double length = 0.0;
  for (size_t i = 1; i < m_points.size(); ++i) length += PlaneDistance(m_points[i - 1], m_points[i]);
  return length;
}

// Walks the polyline once, with `at` as the current spot and `remaining` as the plane distance
// still to go to the next result.
void PolylineResampler::Resample(int32_t count, int32_t mode) {
  m_resampled.clear();
  if (count <= 0 || m_points.empty()) return;
  const int32_t n = mode == kWithEnds && count != 1 ? count - 2 : count;
  const double length = Length();
  // For 90 m and a count of 3, kCentres steps 30 m from 15 m (15, 45, 75), kInnerPoints steps 22.5
  // m, and kWithEnds has n = 1 and steps 45 m (0, 45, 90).
  const double step = mode != kCentres ? length / (n + 1) : length / n;
  // Written as a negation so that a NaN length also stops here, before either end is added.
  if (!(step > 0.0)) return;
  if (mode == kWithEnds) m_resampled.push_back(m_points.front());
  PlanePoint at = m_points.front();
  double remaining = mode == kCentres ? step / 2 : step;
  size_t next = 1;
  int32_t placed = 0;
  while (placed < n && next < m_points.size()) {
    const double piece = PlaneDistance(at, m_points[next]);
    // Taking equality here also consumes pieces of zero length, so the division below never meets
    // a zero `piece`. With 30 m remaining, a 20 m piece leaves 10 m, and a following 40 m piece
    // gives t = 0.25.
    if (piece <= remaining) {
      remaining -= piece;
      at = m_points[next++];
      continue;
    }
    const double t = remaining / piece;
    at = PlanePoint{static_cast<float>(at.x + t * (double{m_points[next].x} - at.x)),
                    static_cast<float>(at.y + t * (double{m_points[next].y} - at.y))};
    m_resampled.push_back(at);
    // `next` stays put, so one long piece can receive several points.
    remaining = step;
    ++placed;
  }
  if (mode == kWithEnds && count != 1) m_resampled.push_back(m_points.back());
}

void PolylineResampler::ResampleToWgs84(int32_t count, int32_t mode, std::vector<GeoPoint>& out) {
  if (m_points.size() < 2) return;
  Resample(count, mode);
  for (const PlanePoint& point : m_resampled) out.push_back(ToWgs84(point));
}

void SphereResampler::SetPolyline(const std::vector<GeoPoint>& points) {
  // Cleared before the early returns, so a rejected polyline leaves no older points to resample;
  // m_resampled keeps its old results until the next Resample.
  m_points.clear();
  if (points.empty()) return;
  const GeoPoint middle = points[points.size() / 2];
  // The cosine shrinks to zero at a pole, and ToWgs84 divides by it.
  if (std::fabs(middle.y) >= 90.0f) return;
  m_origin_lon = middle.x;
  m_origin_lat = middle.y;
  m_cos_lat = std::cos(middle.y * 0.017453292);
  OutputDebugStringA("ShapePoints\n");
  int index = 0;
  for (const GeoPoint& p : points) {
    const PlanePoint plane{
        static_cast<float>((p.x - m_origin_lon) * kRadiansPerDegree * m_cos_lat * kEarthRadiusMetres),
        static_cast<float>((p.y - m_origin_lat) * kRadiansPerDegree * kEarthRadiusMetres)};
    m_points.push_back(plane);
    char line[128];
    std::snprintf(line, sizeof(line), "Shape %d  x = %.3f , y = %.3f \n ", index++, plane.x, plane.y);
    OutputDebugStringA(line);
  }
}

// Inverts the projection of SetPolyline with the origin and cosine stored there, so it only fits
// points from the latest polyline.
GeoPoint SphereResampler::ToWgs84(PlanePoint point) const {
  return GeoPoint{static_cast<float>(m_origin_lon + point.x / (m_cos_lat * kEarthRadiusMetres) * kDegreesPerRadian),
                  static_cast<float>(m_origin_lat + point.y / kEarthRadiusMetres * kDegreesPerRadian)};
}
