// Float points in degrees (x longitude, y latitude) and the spherical helpers on them: great-circle distance,
// offsets in metres and the nearest point of a segment. The engine's point queries, object geometry, route access
// and the road network optimiser measure with these, so every caller gets the same numbers; the measures along a
// polyline built on them are in polyline_geometry.h.
#pragma once

// The sphere all distances are measured on, in metres.
constexpr double kEarthRadiusMetres = 6367444.0;
// Degrees to radians for great-circle distances.
constexpr double kRadiansPerDegree = 0.017453292519944444;
// Radians to degrees, the reciprocal the metric offsets use.
constexpr double kDegreesPerRadian = 57.29577951307855;
// Single-precision factors of the metric offsets: radians per degree, and degrees of latitude per metre.
constexpr float kRadiansPerDegreeF = 0.017453292f;
constexpr float kDegreesPerMetreF = 8.998239e-6f;

struct GeoPoint {
  float x = 0.0f;
  float y = 0.0f;

  // The point dx metres east and dy metres north of this one. Computed in single precision apart from the sphere's
  // radius and the radians-to-degrees factor, so that boxes built from it match the engine's point queries bit for
  // bit; no failure (near the poles the longitude offset grows without bound).
  GeoPoint OffsetMetres(float dx, float dy) const;
};

inline GeoPoint operator+(GeoPoint a, GeoPoint b) { return GeoPoint{a.x + b.x, a.y + b.y}; }
inline GeoPoint operator-(GeoPoint a, GeoPoint b) { return GeoPoint{a.x - b.x, a.y - b.y}; }
inline GeoPoint operator*(GeoPoint p, float factor) { return GeoPoint{p.x * factor, p.y * factor}; }

// Both coordinates equal as floats: a NaN coordinate equals nothing, not even itself, and 0 equals -0.
inline bool operator==(GeoPoint a, GeoPoint b) { return a.x == b.x && a.y == b.y; }

// Metres along the great circle between two points on the sphere of kEarthRadiusMetres, by the spherical law of
// cosines in double precision (the cosine clamped to -1..1 first). Never negative. Near zero and near the antipode
// the law of cosines loses digits: two points a few metres apart can be off by some millimetres; equal points give
// exactly 0.
double GreatCircleDistance(GeoPoint p1, GeoPoint p2);
double GreatCircleDistance(double lon1, double lat1, double lon2, double lat2);

// The point of segment A-B nearest to P in plane degrees: B + t (A - B) with t the projection parameter clamped to
// 0..1 (0 when A and B coincide). `t`, when given, receives that parameter. Single precision throughout.
GeoPoint NearestPointOnSegment(GeoPoint p, GeoPoint a, GeoPoint b, float* t = nullptr);

// dx^2 + dy^2 of two points in plane degrees, single precision: for comparing nearness along a shape, not a
// distance in metres.
inline float SquaredDistance(GeoPoint a, GeoPoint b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}
