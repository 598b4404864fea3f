#include "BasicComp/RetrievalEngine/Code/geodesy.h"

#include <cmath>

double FlatDistance(GeoPoint a, GeoPoint b) {
  const double dx = (static_cast<double>(b.x) - a.x) * kRadiansPerDegree * std::cos(a.y * kRadiansPerDegree) *
                    kEarthRadiusMetres;
  const double dy = (static_cast<double>(b.y) - a.y) * kRadiansPerDegree * kEarthRadiusMetres;
  return std::sqrt(dx * dx + dy * dy);
}

double FlatDistanceSingleCosine(GeoPoint a, float x, float y) {
  const float latitude_radians = a.y * kRadiansPerDegreeF;
  const double dy = static_cast<double>(y - a.y) * kRadiansPerDegree * kEarthRadiusMetres;
  const double dx = std::cos(static_cast<double>(latitude_radians)) * static_cast<double>(x - a.x) *
                    kRadiansPerDegree * kEarthRadiusMetres;
  return std::sqrt(dx * dx + dy * dy);
}

double FlatBearing(GeoPoint from, GeoPoint to) {
  const double dx = (static_cast<double>(to.x) - from.x) * std::cos(from.y * kRadiansPerDegree);
  const double dy = static_cast<double>(to.y) - from.y;
  if (dx == 0.0 && dy == 0.0) return 0.0;
  double degrees = std::atan2(dx, dy) * kDegreesPerRadian;
  if (degrees < 0.0) degrees += 360.0;
  // A tiny negative angle plus 360 rounds to 360 itself, which is north.
  return degrees >= 360.0 ? 0.0 : degrees;
}

DegreeRect MetricBox(GeoPoint centre, float half_side) {
  const GeoPoint low = centre.OffsetMetres(-half_side, -half_side);
  const GeoPoint high = centre.OffsetMetres(half_side, half_side);
  return {low.x, low.y, high.x, high.y};
}
