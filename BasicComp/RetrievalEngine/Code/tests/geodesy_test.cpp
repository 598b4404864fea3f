// Tests of the flat distance and the metric box of route access.
#include "BasicComp/RetrievalEngine/Code/geodesy.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kMetresPerDegree = kEarthRadiusMetres * kRadiansPerDegree;

TEST(FlatDistanceTest, ScalesLongitudeByTheFirstPointsLatitude) {
  struct Case {
    GeoPoint a;
    GeoPoint b;
    double metres;
  };
  const double cos60 = std::cos(60.0 * kRadiansPerDegree);
  const Case cases[] = {
      {{8.0f, 0.0f}, {9.0f, 0.0f}, kMetresPerDegree},
      {{8.0f, 49.0f}, {8.0f, 50.0f}, kMetresPerDegree},
      {{8.0f, 60.0f}, {9.0f, 60.0f}, kMetresPerDegree * cos60},
      {{0.0f, 60.0f}, {3.0f, 64.0f}, std::hypot(3.0 * kMetresPerDegree * cos60, 4.0 * kMetresPerDegree)},
      {{8.4f, 49.0f}, {8.4f, 49.0f}, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(FlatDistance(c.a, c.b), c.metres, 1e-6 * (1.0 + c.metres)) << c.a.x << "," << c.a.y;
  }
  // Only the first point's latitude scales x, so the distance is not symmetric away from the equator.
  const GeoPoint south{8.0f, 40.0f};
  const GeoPoint north{9.0f, 60.0f};
  EXPECT_GT(FlatDistance(south, north), FlatDistance(north, south));
}

TEST(FlatDistanceTest, AgreesWithGreatCircleOverShortDistances) {
  const GeoPoint a{8.4f, 49.0f};
  const GeoPoint b{8.4041f, 49.0039f};
  EXPECT_NEAR(FlatDistance(a, b), GreatCircleDistance(a, b), 0.05);
}

TEST(FlatDistanceSingleCosineTest, RoundsOnlyTheCosinesArgumentToSinglePrecision) {
  struct Case {
    GeoPoint a;
    float x;
    float y;
  };
  const Case cases[] = {
      {{8.0f, 0.0f}, 9.0f, 0.0f},      {{8.0f, 49.0f}, 8.0f, 50.0f},   {{8.0f, 60.0f}, 9.0f, 60.0f},
      {{0.0f, 60.0f}, 3.0f, 64.0f},    {{8.4f, 49.0f}, 8.4f, 49.0f},   {{-71.3f, -33.7f}, -71.2f, -33.9f},
      {{8.4f, 49.0f}, 8.4041f, 49.0039f},
  };
  for (const Case& c : cases) {
    const float argument = c.a.y * 0.017453292f;
    const double dx = std::cos(static_cast<double>(argument)) * static_cast<double>(c.x - c.a.x) * kMetresPerDegree;
    const double dy = static_cast<double>(c.y - c.a.y) * kMetresPerDegree;
    const double expected = std::sqrt(dx * dx + dy * dy);
    EXPECT_DOUBLE_EQ(FlatDistanceSingleCosine(c.a, c.x, c.y), expected) << c.a.x << "," << c.a.y;
    // The two flat distances agree to well under a millimetre per kilometre.
    EXPECT_NEAR(FlatDistanceSingleCosine(c.a, c.x, c.y), FlatDistance(c.a, GeoPoint{c.x, c.y}), 1e-6 * expected);
  }
}

TEST(FlatBearingTest, CompassDegreesClockwiseFromNorth) {
  struct Case {
    GeoPoint from;
    GeoPoint to;
    double degrees;
  };
  const Case cases[] = {
      {{8.0f, 0.0f}, {8.0f, 1.0f}, 0.0},     // north
      {{8.0f, 0.0f}, {9.0f, 0.0f}, 90.0},    // east
      {{8.0f, 0.0f}, {8.0f, -1.0f}, 180.0},  // south
      {{8.0f, 0.0f}, {7.0f, 0.0f}, 270.0},   // west
      {{8.0f, 0.0f}, {9.0f, 1.0f}, 45.0},
      {{8.0f, 0.0f}, {7.0f, 1.0f}, 315.0},
      // At 60 degrees a degree of longitude is half as long as one of latitude.
      {{8.0f, 60.0f}, {9.0f, 60.5f}, 45.0},
      {{8.4f, 49.0f}, {8.4f, 49.0f}, 0.0},   // coinciding points
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(FlatBearing(c.from, c.to), c.degrees, 1e-4) << c.to.x << "," << c.to.y;
  }
  // A direction a hair west of north stays below 360.
  const double nearly_north = FlatBearing(GeoPoint{8.0f, 0.0f}, GeoPoint{8.0f - 1e-7f, 90.0f});
  EXPECT_GE(nearly_north, 0.0);
  EXPECT_LT(nearly_north, 360.0);
}

TEST(MetricBoxTest, SpansTheOffsetsOnBothSides) {
  const GeoPoint centre{8.4f, 49.0f};
  const DegreeRect box = MetricBox(centre, 500.0f);
  const GeoPoint low = centre.OffsetMetres(-500.0f, -500.0f);
  const GeoPoint high = centre.OffsetMetres(500.0f, 500.0f);
  EXPECT_EQ(box, (DegreeRect{low.x, low.y, high.x, high.y}));
  EXPECT_NEAR(FlatDistance(centre, GeoPoint{box.x2, centre.y}), 500.0, 0.5);
  EXPECT_NEAR(FlatDistance(centre, GeoPoint{centre.x, box.y1}), 500.0, 0.5);
}

}  // namespace
