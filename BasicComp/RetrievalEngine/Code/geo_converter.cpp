// Datum shifts, transverse Mercator and Gauss-Krueger zones of the coordinate converter.
#include "BasicComp/RetrievalEngine/Code/geo_converter.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

namespace {

// The shifts convert angles with their own factors (pi / 180 and 180 / pi written out), which differ from the grid
// operations' factors in the last digits; mixing them would move results by a few nanodegrees.
constexpr double kShiftDegreesToRadians = 3.141592653589793 * 0.005555555555555556;
constexpr double kShiftRadiansToDegrees = 180.0 * 0.3183098861837907;

// WGS 84 (a = 6378137, 1/f = 298.257223563) in the forms the shifts use.
constexpr double kWgs84OneMinusE2 = 0.9933056200098587;
constexpr double kWgs84InverseOneMinusE2 = 1.0067394967422765;
constexpr double kWgs84A2 = 40680631590769.0;
constexpr double kWgs84B2 = 40408299984661.445;
constexpr double kWgs84AB = 40544237135322.805;
constexpr double kWgs84A2B2 = 1.6438351648852887e27;
constexpr double kWgs84B = 6356752.314245179;

// Gauss-Krueger zones: 3 degrees wide, the zone number in the easting's millions, 500 km false easting.
constexpr int kFirstZone = 1;
constexpr int kLastZone = 6;
constexpr double kZoneWidthDegrees = 3.0;
constexpr double kZoneEastingStep = 1000000.0;
constexpr double kFalseEasting = 500000.0;
// Larger than any |x| a zone of the table gives for a real position (under 8e7 m even at the antimeridian).
constexpr double kNoZoneYet = 1e8;

const GeoDatum& DatumRow(int32_t row) {
  assert(row >= 0 && row < kDatumCount);
  if (row < 0 || row >= kDatumCount) return DatumTable[kWgs84DatumRow];
  return DatumTable[row];
}

// The forms of one ellipsoid the surface-point step needs.
struct ShiftEllipsoid {
  double one_minus_e2;
  double a2;
  double b2;
  double ab;
  double a2b2;
  double b;
};

struct Geocentric {
  double x;
  double y;
  double z;
};

// The earth-centred point at zero height below (latitude, longitude) in degrees: through the geocentric latitude,
// with the poles and the meridians at +-90 degrees (where the tangents run away) taken exactly.
Geocentric SurfacePoint(double latitude, double longitude, const ShiftEllipsoid& e) {
  const double phi = latitude * kShiftDegreesToRadians;
  const double lambda = longitude * kShiftDegreesToRadians;
  double psi = phi;
  if (latitude != 0.0 && latitude != 90.0 && latitude != -90.0) psi = std::atan(e.one_minus_e2 * std::tan(phi));
  const double tan_psi = std::tan(psi);
  const double d = e.a2 * tan_psi * tan_psi + e.b2;
  Geocentric g{};
  if (longitude != 90.0 && longitude != -90.0) {
    const double tan_lambda = std::tan(lambda);
    g.x = std::fabs(e.ab / std::sqrt((1.0 + tan_lambda * tan_lambda) * d));
    g.y = std::fabs(g.x * tan_lambda);
  } else {
    g.x = 0.0;
    g.y = std::fabs(e.ab / std::sqrt(d));
  }
  if (longitude < -90.0 || longitude > 90.0) g.x = -g.x;
  if (longitude < 0.0) g.y = -g.y;
  if (latitude == 90.0) {
    g.z = e.b;
  } else if (latitude == -90.0) {
    g.z = -e.b;
  } else {
    g.z = std::sqrt(e.a2b2 / d) * tan_psi;
  }
  return g;
}

// The geocentric latitude of a shifted point, in radians.
double GeocentricLatitude(const Geocentric& g) { return std::atan(g.z / std::sqrt(g.x * g.x + g.y * g.y)); }

// The longitude of a shifted point in degrees, in [-180, 180).
double ShiftedLongitude(const Geocentric& g) {
  double longitude = std::atan(g.y / g.x) * kShiftRadiansToDegrees;
  if (g.x < 0.0) longitude += g.y > 0.0 ? 180.0 : -180.0;
  return longitude;
}

// p[i] = v^i for the powers the series take.
std::array<double, 7> Powers(double v) {
  std::array<double, 7> p{1.0};
  for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * v;
  return p;
}

}  // namespace

double MeridianArc(double latitude, double a, double e2) {
  if (latitude == 0.0) return 0.0;
  const double e4 = e2 * e2;
  const double e6 = e4 * e2;
  return a * ((1.0 - e2 / 4.0 - 3.0 * e4 / 64.0 - 5.0 * e6 / 256.0) * latitude -
              (3.0 * e2 / 8.0 + 3.0 * e4 / 32.0 + 45.0 * e6 / 1024.0) * std::sin(2.0 * latitude) +
              (15.0 * e4 / 256.0 + 45.0 * e6 / 1024.0) * std::sin(4.0 * latitude) -
              (35.0 * e6 / 3072.0) * std::sin(6.0 * latitude));
}

GeoEllipsoidAxes GeoConverter::EllipsoidOf() const {
  const GeoEllipsoid& ellipsoid = EllipsoidTable[DatumRow(m_datum).ellipsoid];
  const double f = 1.0 / ellipsoid.inverse_flattening;
  return GeoEllipsoidAxes{ellipsoid.a, 2.0 * f - f * f};
}

GeoGrid GeoConverter::GeographicToTransverseMercator(double latitude, double longitude, double origin_latitude,
                                                     double central_meridian, double scale_factor) const {
  const auto [a, e2] = EllipsoidOf();
  const double ep2 = e2 / (1.0 - e2);
  const double phi = latitude * kDegreeFactor;
  const double lambda = longitude * kDegreeFactor;
  const double phi0 = origin_latitude * kDegreeFactor;
  const double lambda0 = central_meridian * kDegreeFactor;

  const double m0 = MeridianArc(phi0, a, e2);
  const double m = MeridianArc(phi, a, e2);
  const double sin_phi = std::sin(phi);
  const double cos_phi = std::cos(phi);
  const double tan_phi = std::tan(phi);
  const double n = a / std::sqrt(1.0 - e2 * sin_phi * sin_phi);
  const double t = tan_phi * tan_phi;
  const double c = ep2 * cos_phi * cos_phi;
  const std::array<double, 7> big_a = Powers((lambda - lambda0) * cos_phi);

  constexpr double kSixth = 1.0 / 6.0;
  constexpr double kOneHundredTwentieth = 1.0 / 120.0;
  constexpr double kTwentyFourth = 1.0 / 24.0;
  constexpr double kSevenHundredTwentieth = 1.0 / 720.0;
  GeoGrid grid;
  grid.x = scale_factor * n *
           (big_a[1] + (1.0 - t + c) * big_a[3] * kSixth +
            (5.0 - 18.0 * t + t * t + 72.0 * c - 58.0 * ep2) * big_a[5] * kOneHundredTwentieth);
  grid.y =
      scale_factor * (m - m0 +
                      n * tan_phi *
                          (big_a[2] / 2.0 + (5.0 - t + 9.0 * c + 4.0 * c * c) * big_a[4] * kTwentyFourth +
                           (61.0 - 58.0 * t + t * t + 600.0 * c - 330.0 * ep2) * big_a[6] * kSevenHundredTwentieth));
  return grid;
}

GeoLatLon GeoConverter::TransverseMercatorToGeographic(double x, double y, double origin_latitude,
                                                       double central_meridian, double scale_factor) const {
  const auto [a, e2] = EllipsoidOf();
  const double ep2 = e2 / (1.0 - e2);
  const double root = std::sqrt(1.0 - e2);
  const double e1 = (1.0 - root) / (1.0 + root);
  const double e1_2 = e1 * e1;
  const double e1_3 = e1_2 * e1;
  const double e1_4 = e1_3 * e1;
  const double e4 = e2 * e2;
  const double e6 = e4 * e2;

  const double m = MeridianArc(origin_latitude * kDegreeFactor, a, e2) + y / scale_factor;
  const double mu = m / (a * (1.0 - e2 / 4.0 - 3.0 * e4 / 64.0 - 5.0 * e6 / 256.0));
  const double phi1 = mu + (3.0 * e1 / 2.0 - 27.0 * e1_3 / 32.0) * std::sin(2.0 * mu) +
                      (21.0 * e1_2 / 16.0 - 55.0 * e1_4 / 32.0) * std::sin(4.0 * mu) +
                      (151.0 * e1_3 / 96.0) * std::sin(6.0 * mu) + (1097.0 * e1_4 / 512.0) * std::sin(8.0 * mu);

  const double sin_phi1 = std::sin(phi1);
  const double cos_phi1 = std::cos(phi1);
  const double tan_phi1 = std::tan(phi1);
  const double c1 = ep2 * cos_phi1 * cos_phi1;
  const double t1 = tan_phi1 * tan_phi1;
  const double w = 1.0 - e2 * sin_phi1 * sin_phi1;
  const double n1 = a / std::sqrt(w);
  const double r1 = a * (1.0 - e2) / std::pow(w, 1.5);
  const std::array<double, 7> d = Powers(x / (n1 * scale_factor));

  const double phi =
      phi1 - (n1 * tan_phi1 / r1) *
                 (d[2] / 2.0 - (5.0 + 3.0 * t1 + 10.0 * c1 - 4.0 * c1 * c1 - 9.0 * ep2) * d[4] / 24.0 +
                  (61.0 + 90.0 * t1 + 298.0 * c1 + 45.0 * t1 * t1 - 252.0 * ep2 - 3.0 * c1 * c1) * d[6] / 720.0);
  const double lambda = central_meridian * kDegreeFactor +
                        (d[1] - (1.0 + 2.0 * t1 + c1) * d[3] / 6.0 +
                         (5.0 - 2.0 * c1 + 28.0 * t1 - 3.0 * c1 * c1 + 8.0 * ep2 + 24.0 * t1 * t1) * d[5] / 120.0) /
                            cos_phi1;
  return GeoLatLon{phi * kRadianFactor, lambda * kRadianFactor};
}

GeoLatLon GeoConverter::DatumToWgs84(double latitude, double longitude, int32_t datum) const {
  if (datum == kWgs84DatumRow) return GeoLatLon{latitude, longitude};
  const GeoDatum& row = DatumRow(datum);
  const GeoEllipsoid& ellipsoid = EllipsoidTable[row.ellipsoid];
  const double a = ellipsoid.a;
  const double f = 1.0 / ellipsoid.inverse_flattening;
  const double b = a * (1.0 - f);
  const double e2 = 2.0 * f - f * f;
  const ShiftEllipsoid source{1.0 - e2, a * a, b * b, a * b, a * a * b * b, b};

  Geocentric g = SurfacePoint(latitude, longitude, source);
  g.x += row.dx;
  g.y += row.dy;
  g.z += row.dz;
  const double phi = std::atan(std::tan(GeocentricLatitude(g)) * kWgs84InverseOneMinusE2);
  return GeoLatLon{phi * kShiftRadiansToDegrees, ShiftedLongitude(g)};
}

GeoLatLon GeoConverter::Wgs84ToDatum(double latitude, double longitude, int32_t datum) const {
  if (datum == kWgs84DatumRow) return GeoLatLon{latitude, longitude};
  const GeoDatum& row = DatumRow(datum);
  constexpr ShiftEllipsoid kSource{kWgs84OneMinusE2, kWgs84A2, kWgs84B2, kWgs84AB, kWgs84A2B2, kWgs84B};

  Geocentric g = SurfacePoint(latitude, longitude, kSource);
  g.x -= row.dx;
  g.y -= row.dy;
  g.z -= row.dz;
  const double f = 1.0 / EllipsoidTable[row.ellipsoid].inverse_flattening;
  const double e2 = 2.0 * f - f * f;
  const double phi = std::atan(std::tan(GeocentricLatitude(g)) / (1.0 - e2));
  return GeoLatLon{phi * kShiftRadiansToDegrees, ShiftedLongitude(g)};
}

GeoGrid GeoConverter::GeographicToGaussKrueger(double latitude, double longitude, int32_t datum) {
  m_datum = datum;
  int kept_zone = kFirstZone;
  double kept_distance = kNoZoneYet;
  GeoGrid kept;
  for (int zone = kFirstZone; zone <= kLastZone; ++zone) {
    const GeoGrid grid = GeographicToTransverseMercator(latitude, longitude, 0.0, kZoneWidthDegrees * zone, 1.0);
    // Strictly smaller: on a tie the lower zone stays. Zone 1 is taken first in any case, so that a position that
    // no zone brings within kNoZoneYet (only unreal ones, such as NaN) still gets a defined result.
    if (std::fabs(grid.x) < kept_distance || zone == kFirstZone) {
      kept_zone = zone;
      kept_distance = std::min(kept_distance, std::fabs(grid.x));
      kept = grid;
    }
  }
  return GeoGrid{kept.x + kFalseEasting + kept_zone * kZoneEastingStep, kept.y};
}

GeoLatLon GeoConverter::GaussKruegerToGeographic(double easting, double northing, int32_t datum) {
  m_datum = datum;
  // The zone stays a double: an easting beyond the int range (or NaN) then gives a far-off result instead of an
  // undefined conversion.
  double zone = std::trunc(easting * 1e-6);
  if (zone == 0.0) zone = kFirstZone;
  return TransverseMercatorToGeographic(easting - zone * kZoneEastingStep - kFalseEasting, northing, 0.0,
                                        kZoneWidthDegrees * zone, 1.0);
}

GeoLatLon GeoConverter::GaussKruegerToWgs84(double easting, double northing) {
  m_datum = kGaussKruegerDatumRow;
  const GeoLatLon local = GaussKruegerToGeographic(easting, northing, kGaussKruegerDatumRow);
  return DatumToWgs84(local.latitude, local.longitude, kGaussKruegerDatumRow);
}

GeoGrid GeoConverter::Wgs84ToGaussKrueger(double latitude, double longitude) {
  m_datum = kGaussKruegerDatumRow;
  const GeoLatLon local = Wgs84ToDatum(latitude, longitude, kGaussKruegerDatumRow);
  return GeographicToGaussKrueger(local.latitude, local.longitude, kGaussKruegerDatumRow);
}

GeoLatLonF GeoConverter::GaussKruegerToWgs84Float(float easting, float northing) {
  const GeoLatLon result = GaussKruegerToWgs84(easting, northing);
  return GeoLatLonF{static_cast<float>(result.latitude), static_cast<float>(result.longitude)};
}

GeoGridF GeoConverter::Wgs84ToGaussKruegerFloat(float latitude, float longitude) {
  const GeoGrid result = Wgs84ToGaussKrueger(latitude, longitude);
  return GeoGridF{static_cast<float>(result.x), static_cast<float>(result.y)};
}
