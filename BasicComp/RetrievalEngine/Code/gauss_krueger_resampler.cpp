// Resampling in Gauss-Krueger metres.
#include "BasicComp/RetrievalEngine/Code/gauss_krueger_resampler.h"

// Turns a polyline in degrees into plane metres for the base class to work on, and turns single
// plane points back into degrees. The old points are cleared first, so one resampler can take
// polylines one after another, and an empty input leaves it empty.
void GaussKruegerResampler::SetPolyline(const std::vector<GeoPoint>& points) {
  m_points.clear();
  for (const GeoPoint& p : points) {
    // A GeoPoint holds longitude in x and latitude in y, while the converter takes latitude first,
    // hence the swapped arguments. The float results are coarse at this size: eastings near 3 500
    // 000 step by 0.25 m, northings near 5 500 000 by 0.5 m.
    const GeoGridF grid = m_converter.Wgs84ToGaussKruegerFloat(p.y, p.x);
    m_points.push_back(PlanePoint{grid.x, grid.y});
  }
}

GeoPoint GaussKruegerResampler::ToWgs84(PlanePoint point) const {
  // The zone is read back from the easting, so the point must still carry its zone millions and
  // false easting. For 3 570 000 the converter finds zone 3, central meridian 9 degrees, and 70
  // 000 m east of it.
  const GeoLatLonF position = m_converter.GaussKruegerToWgs84Float(point.x, point.y);
  // Swaps back to the GeoPoint order, longitude first.
  return GeoPoint{position.longitude, position.latitude};
}
