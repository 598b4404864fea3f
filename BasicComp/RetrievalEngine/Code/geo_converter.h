// Coordinate converter of the desktop programs: three-parameter shifts between WGS 84 and the local datums of a
// fixed table, and transverse-Mercator and 3-degree Gauss-Krueger grid coordinates. Object geometry measures and
// resamples street polylines in Gauss-Krueger metres through it. The handheld build carries no converter, so
// nothing that build needs may include this header.
#pragma once

#include <array>
#include <cstdint>

// One reference ellipsoid: semi-major axis in metres and inverse flattening.
struct GeoEllipsoid {
  const char* name;
  double a;
  double inverse_flattening;
};

// One geodetic datum: the shift in metres from its earth-centred coordinates to WGS 84 (WGS 84 = datum + shift) and
// the row of its ellipsoid in EllipsoidTable.
struct GeoDatum {
  const char* name;
  int32_t dx;
  int32_t dy;
  int32_t dz;
  int32_t ellipsoid;
};

constexpr int kEllipsoidCount = 23;
constexpr int kDatumCount = 104;

// Fixed tables, constant-initialised and never changed. A datum or ellipsoid is named everywhere by its row number;
// nothing looks one up by name.
extern const std::array<GeoEllipsoid, kEllipsoidCount> EllipsoidTable;
extern const std::array<GeoDatum, kDatumCount> DatumTable;

// The identity row of the shifts.
constexpr int32_t kWgs84DatumRow = 100;
// "Potsdam_Rauenberg_DHDN": the datum of the Gauss-Krueger shortcuts.
constexpr int32_t kGaussKruegerDatumRow = 103;

// A geographic position in degrees, east and north positive.
template <typename T>
struct BasicGeoLatLon {
  T latitude = 0;
  T longitude = 0;
};

// A grid position in metres: x the easting, y the northing.
template <typename T>
struct BasicGeoGrid {
  T x = 0;
  T y = 0;
};

using GeoLatLon = BasicGeoLatLon<double>;
using GeoGrid = BasicGeoGrid<double>;
using GeoLatLonF = BasicGeoLatLon<float>;
using GeoGridF = BasicGeoGrid<float>;

// Semi-major axis in metres and squared eccentricity.
struct GeoEllipsoidAxes {
  double a = 0.0;
  double e2 = 0.0;
};

// The length of the meridian from the equator to `latitude` (radians) on the ellipsoid (a, e2), by the series to
// the sixth power of the eccentricity; exactly 0 at the equator.
double MeridianArc(double latitude, double a, double e2);

// A small value object: its only state is the datum row whose ellipsoid the grid operations use, which every
// Gauss-Krueger operation overwrites. One instance serves one thread at a time; the tables may be read from any.
// A datum row outside the table is a programming error (asserted); release builds then take the WGS 84 row.
// No operation fails or throws: results of positions far outside the grid's zones are whatever the series give.
class GeoConverter {
 public:
  explicit GeoConverter(int32_t datum) : m_datum(datum) {}

  int32_t Datum() const { return m_datum; }

  // The ellipsoid of the converter's datum row.
  GeoEllipsoidAxes EllipsoidOf() const;

  // Transverse Mercator on the ellipsoid of the datum row, angles in degrees: x from the central meridian and y
  // from the origin latitude, without false easting or northing.
  GeoGrid GeographicToTransverseMercator(double latitude, double longitude, double origin_latitude,
                                         double central_meridian, double scale_factor) const;
  GeoLatLon TransverseMercatorToGeographic(double x, double y, double origin_latitude, double central_meridian,
                                           double scale_factor) const;

  // Three-parameter shifts between a datum row and WGS 84, heights taken as zero on both ellipsoids. Row 100 returns
  // the input unchanged. The datum member is neither read nor changed.
  GeoLatLon DatumToWgs84(double latitude, double longitude, int32_t datum) const;
  GeoLatLon Wgs84ToDatum(double latitude, double longitude, int32_t datum) const;

  // Gauss-Krueger in the 3-degree zones 1 to 6 (central meridians 3 to 18 degrees east) on the ellipsoid of
  // `datum`, which becomes the converter's datum row. Forward picks the zone nearest to the point's meridian
  // (west of 4.5 degrees zone 1, east of 16.5 degrees zone 6); the easting carries the zone in its millions and a
  // false easting of 500 000 m. Inverse reads the zone from the easting's millions (0 counts as 1, no upper limit).
  GeoGrid GeographicToGaussKrueger(double latitude, double longitude, int32_t datum);
  GeoLatLon GaussKruegerToGeographic(double easting, double northing, int32_t datum);

  // WGS 84 to and from Gauss-Krueger on the DHDN datum (row 103, which becomes the datum row).
  GeoLatLon GaussKruegerToWgs84(double easting, double northing);
  GeoGrid Wgs84ToGaussKrueger(double latitude, double longitude);
  GeoLatLonF GaussKruegerToWgs84Float(float easting, float northing);
  GeoGridF Wgs84ToGaussKruegerFloat(float latitude, float longitude);

 private:
  // Degrees to radians of the grid operations, and its reciprocal.
  static constexpr double kDegreeFactor = 0.0174532925199;
  static constexpr double kRadianFactor = 57.29577951322445;

  int32_t m_datum;
};
