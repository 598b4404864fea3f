#include "BasicComp/RetrievalEngine/Code/geodesy.h"

#include <cmath>

double FlatDistance(GeoPoint a, GeoPoint b) {
  const double dx = (static_cast<double>(b.x) - a.x) * kRadiansPerDegree * std::cos(a.y * kRadiansPerDegree) *
                    kEarthRadiusMetres;
  const double dy = (static_cast<double>(b.y) - a.y) * kRadiansPerDegree * kEarthRadiusMetres;
  return std::sqrt(dx * dx + dy * dy);
}

DegreeRect MetricBox(GeoPoint centre, float half_side) {
  const GeoPoint low = centre.OffsetMetres(-half_side, -half_side);
  const GeoPoint high = centre.OffsetMetres(half_side, half_side);
  return {low.x, low.y, high.x, high.y};
}
