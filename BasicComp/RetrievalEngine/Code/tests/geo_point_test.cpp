// Tests of the float degree points: operators, metric offsets, great-circle distances against a direct haversine,
// and the nearest point of a segment.
#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "platform/testing/test_seed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(GeoPointTest, OperatorsWorkComponentWise) {
  const GeoPoint a{13.25f, 52.5f};
  const GeoPoint b{1.0f, -2.5f};
  EXPECT_EQ((a + b).x, 14.25f);
  EXPECT_EQ((a + b).y, 50.0f);
  EXPECT_EQ((a - b).x, 12.25f);  // First minus second.
  EXPECT_EQ((a - b).y, 55.0f);
  EXPECT_EQ((b * 4.0f).y, -10.0f);
}

TEST(GeoPointTest, EqualityIsStrict) {
  struct Case {
    GeoPoint a;
    GeoPoint b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {{1.0f, 2.0f}, {1.0f, 2.0f}, true},
      {{0.0f, 0.0f}, {-0.0f, 0.0f}, true},
      {{1.0f, 2.0f}, {1.0f, 2.0000002f}, false},
      {{1.0f, 2.0f}, {1.5f, 2.0f}, false},
      {{kNaN, 0.0f}, {0.0f, 0.0f}, false},  // A NaN equals nothing: not the origin,
      {{0.0f, kNaN}, {0.0f, 0.0f}, false},
      {{kNaN, kNaN}, {5.0f, 6.0f}, false},
      {{kNaN, 1.0f}, {kNaN, 1.0f}, false},  // not even itself.
      {{kNaN, kNaN}, {kNaN, kNaN}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a.x) + "," + std::to_string(c.a.y) + " vs " + std::to_string(c.b.x) + "," +
                 std::to_string(c.b.y));
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

TEST(GeoPointTest, OffsetMetresMovesAlongTheSphere) {
  struct Case {
    GeoPoint start;
    float dx;
    float dy;
  };
  const std::vector<Case> cases = {
      {{13.4f, 52.5f}, 1000.0f, 0.0f},  {{13.4f, 52.5f}, 0.0f, -1000.0f}, {{-70.0f, -33.0f}, 250.0f, 250.0f},
      {{15.0f, 60.0f}, -5000.0f, 0.0f}, {{0.0f, 0.0f}, 100.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start.x) + "," + std::to_string(c.start.y));
    const GeoPoint moved = c.start.OffsetMetres(c.dx, c.dy);
    // One step on one axis is a great-circle arc of that length, up to the float resolution of the coordinates
    // (a float latitude between 32 and 64 degrees resolves 0.42 m) and the arc against the parallel (under a
    // millimetre here).
    if (c.dx == 0.0f || c.dy == 0.0f) {
      EXPECT_NEAR(GreatCircleDistance(c.start, moved), std::hypot(c.dx, c.dy), 0.5);
    }
    EXPECT_EQ(moved.x > c.start.x, c.dx > 0.0f);
    EXPECT_EQ(moved.y > c.start.y, c.dy > 0.0f);
  }
  const GeoPoint none = GeoPoint{13.4f, 52.5f}.OffsetMetres(0.0f, 0.0f);
  EXPECT_EQ(none.x, 13.4f);
  EXPECT_EQ(none.y, 52.5f);
}

TEST(GeoPointTest, OffsetMetresMatchesTheSinglePrecisionBoxOfThePointQueries) {
  // The point queries build their box as x -+ d / (cos(y r) R) in radians with r a float: the offset by -d and +d
  // must give those corners bit for bit, so that both agree on what lies inside.
  const float r = 0.017453292f;
  for (const GeoPoint p : {GeoPoint{13.4f, 52.5f}, GeoPoint{-122.3f, 47.6f}, GeoPoint{151.2f, -33.9f}}) {
    for (const float d : {1.0f, 150.0f, 25000.0f}) {
      const double per_radian = std::cos(p.y * r) * 6367444.0;
      const auto low_x = static_cast<float>((p.x * r - d / per_radian) * 57.29577951307855);
      const auto high_x = static_cast<float>((d / per_radian + p.x * r) * 57.29577951307855);
      const float low_y = p.y - d * 8.998239e-6f;
      const float high_y = d * 8.998239e-6f + p.y;
      EXPECT_EQ(p.OffsetMetres(-d, -d).x, low_x);
      EXPECT_EQ(p.OffsetMetres(-d, -d).y, low_y);
      EXPECT_EQ(p.OffsetMetres(d, d).x, high_x);
      EXPECT_EQ(p.OffsetMetres(d, d).y, high_y);
    }
  }
}

// The haversine form, which keeps its digits for near and far points alike.
double Haversine(double lon1, double lat1, double lon2, double lat2) {
  const double k = std::numbers::pi / 180.0;
  const double s_lat = std::sin((lat2 - lat1) * k / 2.0);
  const double s_lon = std::sin((lon2 - lon1) * k / 2.0);
  const double h = s_lat * s_lat + std::cos(lat1 * k) * std::cos(lat2 * k) * s_lon * s_lon;
  return 2.0 * std::asin(std::min(1.0, std::sqrt(h))) * kEarthRadiusMetres;
}

// The law of cosines gets the cosine c to a few units of 1e-16; acos turns an error e of c into about e / sin(angle)
// of angle, and never more than sqrt(2 e) next to 0 and pi. Add 1e-9 of the distance for the trigonometry.
double LawOfCosinesTolerance(double distance) {
  const double angle = distance / kEarthRadiusMetres;
  const double e = 1e-15;
  return 1e-9 * distance + kEarthRadiusMetres * std::min(std::sqrt(2.0 * e), e / std::max(std::sin(angle), 1e-300));
}

TEST(GreatCircleDistanceTest, AgreesWithHaversineOnSeededRandomPoints) {
  std::mt19937 random(platform::testing::TestSeed("great circle distance"));
  std::uniform_real_distribution<float> lon(-180.0f, 180.0f);
  std::uniform_real_distribution<float> lat(-90.0f, 90.0f);
  std::uniform_real_distribution<float> near(-0.01f, 0.01f);  // Up to about a kilometre apart.
  for (int i = 0; i < 2000; ++i) {
    const GeoPoint a{lon(random), lat(random)};
    const GeoPoint b = (i % 2 == 0) ? GeoPoint{lon(random), lat(random)} : a + GeoPoint{near(random), near(random)};
    const double expected = Haversine(a.x, a.y, b.x, b.y);
    const double distance = GreatCircleDistance(a, b);
    ASSERT_NEAR(distance, expected, LawOfCosinesTolerance(expected)) << a.x << "," << a.y << " " << b.x << "," << b.y;
    EXPECT_EQ(GreatCircleDistance(double{a.x}, double{a.y}, double{b.x}, double{b.y}), distance);
  }
}

TEST(GreatCircleDistanceTest, KnownArcsOnTheSphere) {
  const double quarter = std::numbers::pi / 2.0 * kEarthRadiusMetres;
  EXPECT_NEAR(GreatCircleDistance(0.0, 0.0, 0.0, 1.0), kEarthRadiusMetres * std::numbers::pi / 180.0, 1e-6);
  EXPECT_NEAR(GreatCircleDistance(0.0, 0.0, 90.0, 0.0), quarter, 1e-6);
  EXPECT_NEAR(GreatCircleDistance(0.0, 0.0, 0.0, 90.0), quarter, 1e-6);
  EXPECT_NEAR(GreatCircleDistance(25.0, 90.0, -40.0, 90.0), 0.0, 0.2);  // Both at the pole, any longitude.
  const double degree = kEarthRadiusMetres * std::numbers::pi / 180.0;
  EXPECT_NEAR(GreatCircleDistance(179.5, 0.0, -179.5, 0.0), degree, LawOfCosinesTolerance(degree));
}

TEST(GreatCircleDistanceTest, CosineIsClampedForEqualAndAntipodalPoints) {
  // At latitude 1 the rounded cosine of a point with itself comes out above 1 and of its antipode below -1; acos
  // of either would be NaN.
  const GeoPoint p{10.0f, 1.0f};
  EXPECT_EQ(GreatCircleDistance(p, p), 0.0);
  EXPECT_EQ(GreatCircleDistance(p, GeoPoint{-170.0f, -1.0f}), std::numbers::pi * kEarthRadiusMetres);
}

TEST(NearestPointOnSegmentTest, ProjectsAndClampsToTheEnds) {
  const GeoPoint a{2.0f, 2.0f};
  const GeoPoint b{0.0f, 0.0f};
  struct Case {
    GeoPoint p;
    GeoPoint expected;
    float t;
  };
  const std::vector<Case> cases = {
      {{1.0f, 1.0f}, {1.0f, 1.0f}, 0.5f},     // On the segment.
      {{0.0f, 2.0f}, {1.0f, 1.0f}, 0.5f},     // Beside its middle.
      {{2.0f, 1.0f}, {1.5f, 1.5f}, 0.75f},
      {{-1.0f, -3.0f}, {0.0f, 0.0f}, 0.0f},   // Behind B.
      {{5.0f, 4.0f}, {2.0f, 2.0f}, 1.0f},     // Beyond A.
      {{2.0f, 2.0f}, {2.0f, 2.0f}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.p.x) + "," + std::to_string(c.p.y));
    float t = -1.0f;
    const GeoPoint q = NearestPointOnSegment(c.p, a, b, &t);
    EXPECT_EQ(q.x, c.expected.x);
    EXPECT_EQ(q.y, c.expected.y);
    EXPECT_EQ(t, c.t);
  }
}

TEST(SquaredDistanceTest, SumsTheSquaredDifferencesInSinglePrecision) {
  struct Case {
    GeoPoint a;
    GeoPoint b;
    float expected;
  };
  const std::vector<Case> cases = {
      {{0.0f, 0.0f}, {3.0f, 4.0f}, 25.0f},
      {{3.0f, 4.0f}, {0.0f, 0.0f}, 25.0f},  // symmetric
      {{-1.0f, 2.0f}, {-1.0f, 2.0f}, 0.0f},
      {{8.5f, 49.0f}, {8.0f, 48.75f}, 0.3125f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SquaredDistance(c.a, c.b), c.expected) << c.a.x << "," << c.a.y;
  }
}

TEST(NearestPointOnSegmentTest, DegenerateSegmentGivesItsPoint) {
  const GeoPoint a{7.0f, 50.0f};
  float t = -1.0f;
  const GeoPoint q = NearestPointOnSegment(GeoPoint{8.0f, 51.0f}, a, a, &t);
  EXPECT_EQ(t, 0.0f);
  EXPECT_EQ(q.x, a.x);
  EXPECT_EQ(q.y, a.y);
}

}  // namespace
