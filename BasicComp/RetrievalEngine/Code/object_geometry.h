// Measuring street polylines for the geometry objects: the distance from a point to a polyline, and resampling a
// polyline into equal parts in a metric plane. The geometry objects place house numbers and pick a street's
// representative object with them.
//
// The two engine builds resample in different planes, behind PolylineResampler: the desktop in Gauss-Krueger
// metres through the coordinate converter (GaussKruegerResampler), the handheld, which has no converter, on a
// sphere's tangent plane around the polyline's middle point (SphereResampler).
#pragma once

#include <cstdint>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"

// The shortest distance in metres from `point` to the polyline `points` (degrees): the great-circle distance to
// the nearest point of each piece in plane degrees, and to the first point; a single point gives the distance to
// it. No points gives the largest double (nothing is near).
double DistanceToPolyline(GeoPoint point, const std::vector<GeoPoint>& points);

// A point in the resampling plane, in metres.
struct PlanePoint {
  float x = 0.0f;
  float y = 0.0f;
};

class PolylineResampler {
 public:
  // How Resample divides the polyline into `count` results: the centres of `count` equal parts, the `count` inner
  // points of count + 1 equal parts, or `count` points including both ends.
  enum Mode : int32_t { kCentres = 0, kInnerPoints = 1, kWithEnds = 2 };

  virtual ~PolylineResampler() = default;
  // Resamples and appends the results to `out` as WGS 84 degrees; nothing for fewer than two points.
  virtual void ResampleToWgs84(int32_t count, int32_t mode, std::vector<GeoPoint>& out);
  // Sum of the plane lengths of the pieces.
  virtual double Length() const;
  // Replaces the polyline by `points` (WGS 84 degrees, x longitude) in plane metres.
  virtual void SetPolyline(const std::vector<GeoPoint>& points) = 0;
  // Fills Resampled() with points of the plane polyline; empty for a count of 0 or less, or a polyline of no
  // length.
  virtual void Resample(int32_t count, int32_t mode);

  const std::vector<PlanePoint>& Points() const { return m_points; }
  const std::vector<PlanePoint>& Resampled() const { return m_resampled; }

 protected:
  virtual GeoPoint ToWgs84(PlanePoint point) const = 0;

  std::vector<PlanePoint> m_points;
  std::vector<PlanePoint> m_resampled;
};

// The handheld's plane: x = (lon - lon_m) * k * cos(lat_m * k) * R, y = (lat - lat_m) * k * R around the middle
// point m (number n / 2) of the polyline, R the sphere's radius. A middle point at 90 degrees latitude or beyond
// leaves the polyline empty. Writes the plane points to the debug output.
class SphereResampler : public PolylineResampler {
 public:
  void SetPolyline(const std::vector<GeoPoint>& points) override;

 protected:
  GeoPoint ToWgs84(PlanePoint point) const override;

 private:
  double m_origin_lon = 0.0;
  double m_origin_lat = 0.0;
  double m_cos_lat = 1.0;
};
