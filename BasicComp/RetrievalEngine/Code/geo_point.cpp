// Great-circle distance, metric offsets and nearest segment points of float degree points.
#include "BasicComp/RetrievalEngine/Code/geo_point.h"

#include <algorithm>
#include <cmath>

GeoPoint GeoPoint::OffsetMetres(float dx, float dy) const {
  // The cosine is taken of the single-precision angle, as the engine's point queries do.
  const double metres_per_radian = std::cos(y * kRadiansPerDegreeF) * kEarthRadiusMetres;
  GeoPoint result;
  result.x = static_cast<float>((dx / metres_per_radian + x * kRadiansPerDegreeF) * kDegreesPerRadian);
  result.y = dy * kDegreesPerMetreF + y;
  return result;
}

double GreatCircleDistance(double lon1, double lat1, double lon2, double lat2) {
  // The law of cosines leaves up to a decimetre between equal points; a position compared with itself is 0 away.
  if (lon1 == lon2 && lat1 == lat2) return 0.0;
  const double k = kRadiansPerDegree;
  double c =
      std::cos(k * lon2 - k * lon1) * std::cos(k * lat2) * std::cos(k * lat1) + std::sin(k * lat2) * std::sin(k * lat1);
  // Rounding can push the cosine of nearly equal or antipodal points past 1 or -1, where acos has no value.
  c = std::clamp(c, -1.0, 1.0);
  return std::acos(c) * kEarthRadiusMetres;
}

double GreatCircleDistance(GeoPoint p1, GeoPoint p2) { return GreatCircleDistance(p1.x, p1.y, p2.x, p2.y); }

GeoPoint NearestPointOnSegment(GeoPoint p, GeoPoint a, GeoPoint b, float* t) {
  const GeoPoint along = a - b;
  const GeoPoint from_b = p - b;
  const float length_squared = along.x * along.x + along.y * along.y;
  float parameter = 0.0f;
  if (length_squared != 0.0f) {
    parameter = (from_b.x * along.x + from_b.y * along.y) / length_squared;
    if (parameter < 0.0f) {
      parameter = 0.0f;
    } else if (parameter >= 1.0f) {
      parameter = 1.0f;
    }
  }
  if (t != nullptr) *t = parameter;
  return b + along * parameter;
}
