// The desktop's polyline resampler: street polylines measured and divided in Gauss-Krueger metres through the
// coordinate converter. The handheld build, which has no converter, uses SphereResampler instead.
#pragma once

#include "BasicComp/RetrievalEngine/Code/geo_converter.h"
#include "BasicComp/RetrievalEngine/Code/object_geometry.h"

class GaussKruegerResampler : public PolylineResampler {
 public:
  // Each point converted from WGS 84 to Gauss-Krueger (easting, northing). Every point takes the zone nearest to
  // its own meridian, so a polyline should not straddle a zone border.
  void SetPolyline(const std::vector<GeoPoint>& points) override;

 protected:
  GeoPoint ToWgs84(PlanePoint point) const override;

 private:
  // The converter keeps a datum row that every Gauss-Krueger operation overwrites, so it is state of the
  // resampler, not shared.
  mutable GeoConverter m_converter{kWgs84DatumRow};
};
