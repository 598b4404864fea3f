// Tests of the coordinate converter: the worked values and edge cases of the shifts and Gauss-Krueger zones, and
// the series and shifts checked against PROJ's cs2cs, run at test time with the table's own ellipsoids and
// three-parameter shifts, so that the comparison tests this converter's method rather than PROJ's datum database.
#include "BasicComp/RetrievalEngine/Code/geo_converter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <limits>
#include <locale>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/temp_folder.h"

namespace {

constexpr double kMetresPerDegree = 6378137.0 * std::numbers::pi / 180.0;

TEST(GeoConverterTablesTest, RowsKeepTheirNamesAndEllipsoids) {
  std::set<std::string> names;
  for (const GeoDatum& datum : DatumTable) {
    ASSERT_NE(datum.name, nullptr);
    EXPECT_TRUE(names.insert(datum.name).second) << datum.name;
    EXPECT_GE(datum.ellipsoid, 0) << datum.name;
    EXPECT_LT(datum.ellipsoid, kEllipsoidCount) << datum.name;
  }
  EXPECT_STREQ(DatumTable[6].name, "Ascension Island `58");
  EXPECT_STREQ(DatumTable[8].name, "Astro Beacon \"E\"");
  EXPECT_STREQ(DatumTable[kWgs84DatumRow].name, "WGS 84");
  EXPECT_STREQ(DatumTable[kGaussKruegerDatumRow].name, "Potsdam_Rauenberg_DHDN");
  EXPECT_EQ(DatumTable[kGaussKruegerDatumRow].ellipsoid, 3);
  EXPECT_EQ(DatumTable[kGaussKruegerDatumRow].dx, 606);
  EXPECT_EQ(DatumTable[kGaussKruegerDatumRow].dz, 413);
  EXPECT_STREQ(EllipsoidTable[3].name, "Bessel 1841");
  EXPECT_STREQ(EllipsoidTable[20].name, "WGS 84");
  EXPECT_EQ(EllipsoidTable[22].a, 6377301.243);
}

TEST(GeoConverterTest, EllipsoidOfTheDatumRow) {
  const GeoEllipsoidAxes bessel = GeoConverter(kGaussKruegerDatumRow).EllipsoidOf();
  EXPECT_EQ(bessel.a, 6377397.155);
  EXPECT_NEAR(bessel.e2, 0.0066743722318, 1e-13);
  const GeoEllipsoidAxes wgs84 = GeoConverter(kWgs84DatumRow).EllipsoidOf();
  EXPECT_NEAR(wgs84.e2, 0.00669437999014, 1e-14);
}

TEST(GeoConverterTest, MeridianArc) {
  EXPECT_EQ(MeridianArc(0.0, 6378137.0, 0.00669437999014), 0.0);
  // The quarter meridian of WGS 84 is 10 001 965.729 m; the sixth-order series is good to well under a millimetre.
  EXPECT_NEAR(MeridianArc(std::numbers::pi / 2.0, 6378137.0, 0.00669437999014), 10001965.729, 0.001);
  EXPECT_EQ(MeridianArc(-0.5, 6378137.0, 0.00669437999014), -MeridianArc(0.5, 6378137.0, 0.00669437999014));
}

TEST(GeoConverterTest, WorkedExampleBerlin) {
  GeoConverter converter(kWgs84DatumRow);
  const GeoGrid grid = converter.Wgs84ToGaussKrueger(52.5, 13.4);
  EXPECT_NEAR(grid.x, 4595175.0, 1.0);
  EXPECT_NEAR(grid.y, 5819460.0, 1.0);
  EXPECT_EQ(converter.Datum(), kGaussKruegerDatumRow);
  const GeoLatLon back = GeoConverter(kWgs84DatumRow).GaussKruegerToWgs84(grid.x, grid.y);
  EXPECT_NEAR((back.latitude - 52.5) * kMetresPerDegree, 0.0, 0.001);
  EXPECT_NEAR((back.longitude - 13.4) * kMetresPerDegree, 0.0, 0.001);
}

TEST(GeoConverterTest, RoundTripThroughGaussKruegerInEveryZone) {
  GeoConverter converter(kWgs84DatumRow);
  for (const double latitude : {45.0, 50.25, 54.9}) {
    for (double longitude = 1.6; longitude < 19.5; longitude += 0.7) {
      SCOPED_TRACE(std::to_string(latitude) + "," + std::to_string(longitude));
      const GeoGrid grid = converter.Wgs84ToGaussKrueger(latitude, longitude);
      const GeoLatLon back = converter.GaussKruegerToWgs84(grid.x, grid.y);
      EXPECT_NEAR((back.latitude - latitude) * kMetresPerDegree, 0.0, 0.01);
      EXPECT_NEAR((back.longitude - longitude) * kMetresPerDegree, 0.0, 0.01);
    }
  }
}

TEST(GeoConverterTest, FloatFormsRoundTheDoubleResults) {
  GeoConverter converter(kWgs84DatumRow);
  const GeoGridF grid_f = converter.Wgs84ToGaussKruegerFloat(48.1f, 11.6f);
  const GeoGrid grid = converter.Wgs84ToGaussKrueger(double{48.1f}, double{11.6f});
  EXPECT_EQ(grid_f.x, static_cast<float>(grid.x));
  EXPECT_EQ(grid_f.y, static_cast<float>(grid.y));
  const GeoLatLonF back_f = converter.GaussKruegerToWgs84Float(grid_f.x, grid_f.y);
  const GeoLatLon back = converter.GaussKruegerToWgs84(double{grid_f.x}, double{grid_f.y});
  EXPECT_EQ(back_f.latitude, static_cast<float>(back.latitude));
  EXPECT_EQ(back_f.longitude, static_cast<float>(back.longitude));
}

TEST(GeoConverterTest, GaussKruegerPicksTheNearestZoneOneToSix) {
  struct Case {
    double longitude;
    int zone;
  };
  const std::vector<Case> cases = {
      {-10.0, 1}, {2.0, 1}, {4.4, 1}, {4.6, 2}, {9.0, 3}, {12.1, 4},
      {15.2, 5}, {16.4, 5}, {16.6, 6}, {20.0, 6}, {30.0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longitude);
    GeoConverter converter(kWgs84DatumRow);
    const GeoGrid grid = converter.GeographicToGaussKrueger(50.0, c.longitude, 28);
    EXPECT_EQ(converter.Datum(), 28);
    const GeoGrid in_zone = converter.GeographicToTransverseMercator(50.0, c.longitude, 0.0, 3.0 * c.zone, 1.0);
    EXPECT_EQ(grid.x, in_zone.x + 500000.0 + c.zone * 1000000.0);
    EXPECT_EQ(grid.y, in_zone.y);
  }
  GeoConverter converter(kWgs84DatumRow);
  EXPECT_EQ(converter.GeographicToGaussKrueger(50.0, 9.0, kGaussKruegerDatumRow).x, 3500000.0);
  // 2 degrees beyond zone 6's meridian lies further out than half a zone's width (1.5 degrees, 107 km here).
  EXPECT_GT(converter.GeographicToGaussKrueger(50.0, 20.0, kGaussKruegerDatumRow).x - 6500000.0, 107500.0);
}

TEST(GeoConverterTest, GaussKruegerInverseReadsTheZoneFromTheEasting) {
  struct Case {
    double easting;
    double central_meridian;
    double x;  // From the central meridian.
  };
  const std::vector<Case> cases = {
      {500000.0, 3.0, -1000000.0},  // Below 1 000 000: zone 1, far west of its meridian.
      {0.0, 3.0, -1500000.0},
      {999999.0, 3.0, -500001.0},
      {1500000.0, 3.0, 0.0},
      {3512345.0, 9.0, 12345.0},
      {6500000.0, 18.0, 0.0},
      {7500000.0, 21.0, 0.0},  // No upper limit: zone 7.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.easting);
    GeoConverter converter(kWgs84DatumRow);
    const GeoLatLon position = converter.GaussKruegerToGeographic(c.easting, 5540000.0, 29);
    EXPECT_EQ(converter.Datum(), 29);
    const GeoLatLon expected = converter.TransverseMercatorToGeographic(c.x, 5540000.0, 0.0, c.central_meridian, 1.0);
    EXPECT_EQ(position.latitude, expected.latitude);
    EXPECT_EQ(position.longitude, expected.longitude);
  }
  GeoConverter converter(kWgs84DatumRow);
  EXPECT_NEAR(converter.GaussKruegerToGeographic(3500000.0, 5540000.0, 103).longitude, 9.0, 1e-12);
}

uint64_t Bits(double value) { return std::bit_cast<uint64_t>(value); }

TEST(GeoConverterTest, WgsRowIsTheIdentityBitForBit) {
  const GeoConverter converter(kGaussKruegerDatumRow);
  for (const GeoLatLon p : {GeoLatLon{52.123456789012345, 13.4}, GeoLatLon{-0.0, -180.0}, GeoLatLon{90.0, 1e-300},
                            GeoLatLon{std::numeric_limits<double>::quiet_NaN(), 7.0}}) {
    for (const GeoLatLon out : {converter.DatumToWgs84(p.latitude, p.longitude, kWgs84DatumRow),
                                converter.Wgs84ToDatum(p.latitude, p.longitude, kWgs84DatumRow)}) {
      EXPECT_EQ(Bits(out.latitude), Bits(p.latitude));
      EXPECT_EQ(Bits(out.longitude), Bits(p.longitude));
    }
  }
  EXPECT_EQ(converter.Datum(), kGaussKruegerDatumRow);  // The shifts leave the datum row alone.
}

TEST(GeoConverterTest, RowsWithoutAShiftStillChangeTheEllipsoid) {
  const GeoConverter converter(kWgs84DatumRow);
  // "Yeb": Bessel 1841 without a shift moves the latitude by about 0.00056 degrees and keeps the longitude.
  const GeoLatLon yeb = converter.DatumToWgs84(52.5, 13.4, 102);
  EXPECT_NEAR(yeb.latitude - 52.5, 0.00056, 0.00001);
  EXPECT_NEAR(yeb.longitude, 13.4, 1e-12);
  // "NAD83": GRS 80 differs from WGS 84 by a tenth of a millimetre here.
  const GeoLatLon nad83 = converter.DatumToWgs84(52.5, 13.4, 66);
  EXPECT_NEAR((nad83.latitude - 52.5) * kMetresPerDegree, -0.0001, 0.00003);
}

TEST(GeoConverterTest, ShiftsTakePolesEquatorAndQuarterMeridiansExactly) {
  const GeoConverter converter(kWgs84DatumRow);
  for (const int32_t row : {102, 66}) {
    SCOPED_TRACE(row);
    for (const bool to_wgs : {true, false}) {
      const auto shift = [&](double latitude, double longitude) {
        return to_wgs ? converter.DatumToWgs84(latitude, longitude, row)
                      : converter.Wgs84ToDatum(latitude, longitude, row);
      };
      EXPECT_NEAR(shift(90.0, 10.0).latitude, 90.0, 1e-9);  // Z is the polar semi-axis.
      EXPECT_NEAR(shift(-90.0, 10.0).latitude, -90.0, 1e-9);
      EXPECT_EQ(shift(0.0, 10.0).latitude, 0.0);  // No geocentric latitude on the equator: Z stays 0.
      EXPECT_NEAR(shift(0.0, 10.0).longitude, 10.0, 1e-12);
      EXPECT_NEAR(shift(45.0, 90.0).longitude, 90.0, 1e-12);  // X = 0 on the quarter meridians.
      EXPECT_NEAR(shift(45.0, -90.0).longitude, -90.0, 1e-12);
      EXPECT_NEAR(shift(45.0, 135.0).longitude, 135.0, 1e-12);
      EXPECT_NEAR(shift(-45.0, -135.0).longitude, -135.0, 1e-12);
      EXPECT_EQ(shift(0.0, -180.0).longitude, -180.0);  // X' < 0 and Y' just below 0: the western end.
    }
  }
}

// ---- Checks against PROJ ----

bool Cs2csInstalled() {
  static const bool installed = std::system("command -v cs2cs > /dev/null 2>&1") == 0;
  return installed;
}

class GeoConverterProjTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!Cs2csInstalled()) GTEST_SKIP() << "cs2cs not installed (Debian package proj-bin, in scripts/packages.txt)";
  }
};

// One output row of cs2cs: longitude (or easting), latitude (or northing), and the ellipsoidal height of the result
// on the target's ellipsoid for an input height of 0.
struct ProjRow {
  double first = 0.0;
  double second = 0.0;
  double height = 0.0;
};

// Runs cs2cs over `points` (longitude or easting first, as cs2cs takes proj strings) from `source` to `target`.
// Empty, with a test failure, when it does not run or prints something that is not three numbers a line.
std::vector<ProjRow> RunCs2cs(const std::string& source, const std::string& target,
                              const std::vector<std::pair<double, double>>& points) {
  platform::testing::TempFolder folder("geo_converter_test");
  if (folder.Path().empty()) {
    ADD_FAILURE() << "no temporary folder";
    return {};
  }
  const std::string input = folder.Path() + "/in.txt";
  const std::string output = folder.Path() + "/out.txt";
  {
    std::ofstream file(input);
    file.imbue(std::locale::classic());
    file << std::setprecision(17);
    for (const auto& [first, second] : points) file << first << ' ' << second << " 0\n";
  }
  const std::string command =
      "cs2cs --3d -f %.12f " + source + " +to " + target + " < \"" + input + "\" > \"" + output + "\" 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream file(output);
  file.imbue(std::locale::classic());
  std::vector<ProjRow> rows;
  std::string line;
  std::string text;
  while (std::getline(file, line)) {
    text += line + "\n";
    std::istringstream fields(line);
    fields.imbue(std::locale::classic());
    ProjRow row;
    if (fields >> row.first >> row.second >> row.height) rows.push_back(row);
  }
  if (status != 0 || rows.size() != points.size()) {
    ADD_FAILURE() << command << "\n" << text;
    return {};
  }
  return rows;
}

std::string Number(double value) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::setprecision(17) << value;
  return text.str();
}

// The geographic system of a datum row for PROJ: the row's ellipsoid by its numbers and its three-parameter shift.
std::string ProjGeographic(int32_t row) {
  const GeoDatum& datum = DatumTable[row];
  const GeoEllipsoid& ellipsoid = EllipsoidTable[datum.ellipsoid];
  return "+proj=longlat +a=" + Number(ellipsoid.a) + " +rf=" + Number(ellipsoid.inverse_flattening) +
         " +towgs84=" + std::to_string(datum.dx) + "," + std::to_string(datum.dy) + "," + std::to_string(datum.dz) +
         " +no_defs";
}

// Gauss-Krueger zone `zone` on the ellipsoid and shift of a datum row.
std::string ProjGaussKrueger(int32_t row, int zone) {
  std::string geographic = ProjGeographic(row);
  return "+proj=tmerc +lat_0=0 +lon_0=" + std::to_string(3 * zone) +
         " +k=1 +x_0=" + std::to_string(zone * 1000000 + 500000) + " +y_0=0" +
         geographic.substr(geographic.find(" +a="));
}

// How close the method comes to PROJ's exact transformations:
// - The transverse-Mercator series (to A^6, with the higher e'^2 terms dropped) agree with PROJ's projection to
//   about half a millimetre, up to 2 degrees beyond a zone's meridian; kSeriesTolerance allows 2 mm.
// - The three-parameter shift moves a point at height 0 to one h metres above or below the target ellipsoid and then
//   reads its latitude as if it lay on the surface. That tilts the latitude by e^2 h sin(phi) cos(phi) /
//   (1 - e^2 sin^2(phi)) metres, under kHeightTilt h sin(phi) cos(phi) for every ellipsoid of the table (e^2 is at
//   most 0.0068). The longitude is exact. For DHDN in Germany h is about 40 m, a few centimetres; a datum on a much
//   smaller ellipsoid without a shift ("Yeb", h = 698 m) is off by two metres.
constexpr double kSeriesTolerance = 0.002;
constexpr double kHeightTilt = 0.0070;
constexpr double kRoundingTolerance = 0.001;

double LatitudeTilt(double latitude, double height) {
  const double phi = latitude * std::numbers::pi / 180.0;
  return kHeightTilt * std::fabs(height * std::sin(phi) * std::cos(phi));
}

struct ZonePoint {
  double latitude;
  double longitude;
  int zone;
};

// Points of one zone: near its meridian and at its edges, and for zones 1 and 6 beyond them by up to 2 degrees.
std::vector<ZonePoint> ZonePoints(int zone) {
  std::vector<ZonePoint> points;
  for (const double latitude : {47.3, 51.5, 55.0}) {
    for (const double offset : {-1.49, -0.4, 0.0, 0.9, 1.49}) points.push_back({latitude, 3.0 * zone + offset, zone});
  }
  if (zone == 1) {
    points.push_back({50.5, 1.0, 1});
    points.push_back({43.2, 2.0, 1});
  } else if (zone == 6) {
    points.push_back({54.0, 20.0, 6});
    points.push_back({46.1, 19.5, 6});
  }
  return points;
}

// The points of a zone, as cs2cs takes them (longitude first), and their grid positions as `project` gives them.
struct ZoneBatch {
  std::vector<ZonePoint> points;
  std::vector<std::pair<double, double>> geographic;
  std::vector<std::pair<double, double>> grid;
};

template <typename Project>
ZoneBatch ProjectZone(int zone, Project project) {
  ZoneBatch batch;
  batch.points = ZonePoints(zone);
  for (const ZonePoint& p : batch.points) {
    batch.geographic.emplace_back(p.longitude, p.latitude);
    const GeoGrid g = project(p);
    batch.grid.emplace_back(g.x, g.y);
  }
  return batch;
}

TEST_F(GeoConverterProjTest, TransverseMercatorSeriesInEveryZone) {
  double worst = 0.0;
  for (int zone = 1; zone <= 6; ++zone) {
    SCOPED_TRACE("zone " + std::to_string(zone));
    GeoConverter converter(kWgs84DatumRow);
    const ZoneBatch batch = ProjectZone(zone, [&](const ZonePoint& p) {
      return converter.GeographicToGaussKrueger(p.latitude, p.longitude, kGaussKruegerDatumRow);
    });
    // Same ellipsoid on both sides and no shift: PROJ's projection alone.
    const std::string bessel = "+proj=longlat +a=6377397.155 +rf=299.1528128 +no_defs";
    std::string projected = ProjGaussKrueger(kGaussKruegerDatumRow, zone);
    projected = projected.substr(0, projected.find(" +towgs84")) + " +no_defs";
    const std::vector<ProjRow> forward = RunCs2cs(bessel, projected, batch.geographic);
    const std::vector<ProjRow> inverse = RunCs2cs(projected, bessel, batch.grid);
    ASSERT_EQ(forward.size(), batch.points.size());
    ASSERT_EQ(inverse.size(), batch.points.size());
    for (size_t i = 0; i < batch.points.size(); ++i) {
      SCOPED_TRACE(std::to_string(batch.points[i].latitude) + "," + std::to_string(batch.points[i].longitude));
      const auto [easting, northing] = batch.grid[i];
      EXPECT_EQ(static_cast<int>(easting / 1000000.0), zone);
      const double forward_error = std::hypot(easting - forward[i].first, northing - forward[i].second);
      EXPECT_LT(forward_error, kSeriesTolerance);
      const GeoLatLon back = converter.GaussKruegerToGeographic(easting, northing, kGaussKruegerDatumRow);
      const double inverse_error = std::hypot(
          (back.latitude - inverse[i].second) * kMetresPerDegree,
          (back.longitude - inverse[i].first) * kMetresPerDegree * std::cos(back.latitude * std::numbers::pi / 180.0));
      EXPECT_LT(inverse_error, kSeriesTolerance);
      worst = std::max({worst, forward_error, inverse_error});
    }
  }
  RecordProperty("worst_series_error_m", Number(worst));
}

TEST_F(GeoConverterProjTest, GaussKruegerShortcutsWithTheDhdnShift) {
  const std::string wgs84 = ProjGeographic(kWgs84DatumRow);
  for (int zone = 1; zone <= 6; ++zone) {
    SCOPED_TRACE("zone " + std::to_string(zone));
    GeoConverter converter(kWgs84DatumRow);
    const ZoneBatch batch =
        ProjectZone(zone, [&](const ZonePoint& p) { return converter.Wgs84ToGaussKrueger(p.latitude, p.longitude); });
    const std::string projected = ProjGaussKrueger(kGaussKruegerDatumRow, zone);
    const std::vector<ProjRow> forward = RunCs2cs(wgs84, projected, batch.geographic);
    const std::vector<ProjRow> inverse = RunCs2cs(projected, wgs84, batch.grid);
    ASSERT_EQ(forward.size(), batch.points.size());
    ASSERT_EQ(inverse.size(), batch.points.size());
    for (size_t i = 0; i < batch.points.size(); ++i) {
      SCOPED_TRACE(std::to_string(batch.points[i].latitude) + "," + std::to_string(batch.points[i].longitude));
      const auto [easting, northing] = batch.grid[i];
      const double forward_error = std::hypot(easting - forward[i].first, northing - forward[i].second);
      EXPECT_LT(forward_error, kSeriesTolerance + LatitudeTilt(batch.points[i].latitude, forward[i].height));
      const GeoLatLon back = converter.GaussKruegerToWgs84(easting, northing);
      const double phi = back.latitude * std::numbers::pi / 180.0;
      EXPECT_LT(std::fabs(back.longitude - inverse[i].first) * kMetresPerDegree * std::cos(phi), kSeriesTolerance);
      EXPECT_LT(std::fabs(back.latitude - inverse[i].second) * kMetresPerDegree,
                kSeriesTolerance + LatitudeTilt(back.latitude, inverse[i].height));
    }
  }
}

TEST_F(GeoConverterProjTest, DatumShiftsOfSeveralRows) {
  struct Case {
    int32_t row;
    std::vector<std::pair<double, double>> positions;  // Latitude, longitude.
  };
  // Each datum where it is used; together they cover every quadrant of longitude, both hemispheres, shifts up to
  // 1.6 km and a datum without a shift on a smaller ellipsoid.
  const std::vector<Case> cases = {
      {28, {{48.0, 2.0}, {40.4, -3.7}, {60.0, 25.0}}},
      {75, {{51.5, -0.1}, {57.0, -4.0}}},
      {61, {{40.0, -100.0}, {34.0, -118.0}}},
      {95, {{35.7, 139.7}}},
      {4, {{-15.4, 28.3}}},
      {21, {{46.9, 7.4}}},
      {99, {{-33.9, 151.2}}},
      {89, {{-22.6, 17.1}}},
      {83, {{-21.1, 55.5}}},
      {103, {{52.5, 13.4}, {48.1, 11.6}}},
      {66, {{40.0, -100.0}}},
      {16, {{-34.6, -58.4}}},
      {53, {{28.2, -177.4}}},
      {47, {{7.1, 125.6}}},
      {102, {{52.5, 13.4}}},
  };
  const std::string wgs84 = ProjGeographic(kWgs84DatumRow);
  const GeoConverter converter(kWgs84DatumRow);
  for (const Case& c : cases) {
    SCOPED_TRACE(DatumTable[c.row].name);
    std::vector<std::pair<double, double>> proj_input;
    for (const auto& [latitude, longitude] : c.positions) proj_input.emplace_back(longitude, latitude);
    const std::vector<ProjRow> to_wgs = RunCs2cs(ProjGeographic(c.row), wgs84, proj_input);
    const std::vector<ProjRow> from_wgs = RunCs2cs(wgs84, ProjGeographic(c.row), proj_input);
    ASSERT_EQ(to_wgs.size(), c.positions.size());
    ASSERT_EQ(from_wgs.size(), c.positions.size());
    for (size_t i = 0; i < c.positions.size(); ++i) {
      const auto [latitude, longitude] = c.positions[i];
      SCOPED_TRACE(std::to_string(latitude) + "," + std::to_string(longitude));
      for (const auto& [ours, proj] : {std::pair{converter.DatumToWgs84(latitude, longitude, c.row), to_wgs[i]},
                                       std::pair{converter.Wgs84ToDatum(latitude, longitude, c.row), from_wgs[i]}}) {
        EXPECT_LT(std::fabs(ours.longitude - proj.first) * kMetresPerDegree, kRoundingTolerance);
        EXPECT_LT(std::fabs(ours.latitude - proj.second) * kMetresPerDegree,
                  kRoundingTolerance + LatitudeTilt(latitude, proj.height));
      }
    }
  }
}

}  // namespace
