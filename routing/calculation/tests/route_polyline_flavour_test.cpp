// The route polyline: route units, the split of long steps into byte pairs, the refusal of shapes that need more
// than 255 pairs, and decoding back to every shape point in route units.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "platform/testing/test_seed.h"
#include "routing/calculation/route_polyline.h"
#include "routing/calculation/tests/support/links_polyline_check.h"

namespace {

// A point half a unit inside route units (ux, uy), so that truncation lands on them whatever the float rounding.
GeoPoint AtUnits(int32_t ux, int32_t uy) {
  const auto inside = [](int32_t u) { return static_cast<float>((u + (u < 0 ? -0.5 : 0.5)) * kDegreesPerRouteUnit); };
  const GeoPoint p{inside(ux), inside(uy)};
  EXPECT_EQ(DegreesToRouteUnits(p), (RouteUnitPoint{ux, uy}));
  return p;
}

TEST(RouteUnits, TruncateTowardZero) {
  struct Case {
    float degrees;
    int32_t units;
  };
  const Case cases[] = {
      {0.0f, 0},       {0.00001f, 0},   {-0.00001f, 0},     {0.0000108f, 1}, {-0.0000108f, -1},
      {1.0f, 93206},   {-1.0f, -93206}, {11.5f, 1071877},   {-90.0f, -8388608},
      // Nothing a shape can hold overflows or is undefined: such coordinates give 0.
      {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 0}, {1e30f, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DegreesToRouteUnits(GeoPoint{c.degrees, -c.degrees}).x, c.units) << c.degrees;
  }
  // Back to degrees: a unit is 360 / 2^25 degrees.
  EXPECT_FLOAT_EQ(RouteUnitsToDegrees(RouteUnitPoint{33554432 / 4, -33554432 / 8}).x, 90.0f);
  EXPECT_FLOAT_EQ(RouteUnitsToDegrees(RouteUnitPoint{33554432 / 4, -33554432 / 8}).y, -45.0f);
}

TEST(RoutePolyline, StepsAndSplits) {
  struct Case {
    const char* what;
    int32_t dx;
    int32_t dy;
    std::vector<PolylinePair> pairs;
  };
  const Case cases[] = {
      {"equal points", 0, 0, {{0, 0}}},
      {"the largest single step", 127, -128, {{127, -128}}},
      {"just too long", 128, 0, {{126, 0}, {2, 0}}},
      {"split along x, back west", -300, 10, {{-126, 4}, {-126, 4}, {-48, 2}}},
      {"an exact multiple of 126 ends with (0, 0)", 252, 0, {{126, 0}, {126, 0}, {0, 0}}},
      {"split along y", 127, -129, {{124, -126}, {3, -3}}},
      {"y wins a tie", 200, -200, {{126, -126}, {74, -74}}},
  };
  const int32_t x0 = 100000;
  const int32_t y0 = 500000;
  for (const Case& c : cases) {
    const std::vector<PolylinePair> pairs = EncodeRoutePolyline({AtUnits(x0, y0), AtUnits(x0 + c.dx, y0 + c.dy)});
    EXPECT_EQ(pairs, c.pairs) << c.what;
    int32_t sum_x = 0;
    int32_t sum_y = 0;
    for (const PolylinePair p : pairs) {
      sum_x += p.dx;
      sum_y += p.dy;
    }
    EXPECT_EQ(sum_x, c.dx) << c.what;
    EXPECT_EQ(sum_y, c.dy) << c.what;
  }
}

TEST(RoutePolyline, RefusesShapesOfMoreThan255Pairs) {
  EXPECT_TRUE(EncodeRoutePolyline({}).empty());
  EXPECT_TRUE(EncodeRoutePolyline({GeoPoint{11.5f, 49.9f}}).empty());

  struct Case {
    const char* what;
    std::vector<GeoPoint> shape;
    uint32_t refused_count;  // 0: accepted
  };
  std::vector<GeoPoint> steps_255;
  for (int32_t i = 0; i <= 255; ++i) steps_255.push_back(AtUnits(100000 + i, 500000));
  std::vector<GeoPoint> steps_256 = steps_255;
  steps_256.push_back(AtUnits(100000 + 256, 500000));
  const Case cases[] = {
      // 93206 units east: 739 pieces of 126 and the rest.
      {"one degree at the equator", {{0.0f, 0.0f}, {1.0f, 0.0f}}, 740},
      {"255 steps", steps_255, 0},
      {"256 steps", steps_256, 256},
      {"a long step after short ones", {AtUnits(0, 0), AtUnits(1, 0), AtUnits(2 + 126 * 254, 0)}, 256},
      // Both ends of the 32-bit unit range: counted, not interpolated.
      {"across the whole unit range", {{-23000.0f, 0.0f}, {23000.0f, 0.0f}}, 34027864},
  };
  for (const Case& c : cases) {
    try {
      const std::vector<PolylinePair> pairs = EncodeRoutePolyline(c.shape);
      EXPECT_EQ(c.refused_count, 0u) << c.what << ": accepted with " << pairs.size() << " pairs";
      EXPECT_EQ(pairs.size(), c.shape.size() - 1) << c.what;
    } catch (const RoutePolylineTooLong& refusal) {
      EXPECT_EQ(refusal.PairCount(), c.refused_count) << c.what;
    }
  }
}

TEST(RoutePolyline, APieceNearTheDateLineStaysInThePairRange) {
  // Near 180 degrees one float step of the interpolation is 1.4 units: the third piece of this step comes out at
  // 128 units east. Stored as its low byte it would decode 256 units west.
  const std::vector<GeoPoint> shape{{179.908447265625f, -89.8985824584961f}, {179.9151611328125f, -89.89884948730469f}};
  const links_test::PolylineCheck check = links_test::CheckPolylineRoundTrip(shape);
  EXPECT_FALSE(check.refused);
  EXPECT_EQ(check.pairs, 5u);
  EXPECT_EQ(check.problem, "");
}

TEST(RoutePolyline, RandomShapesDecodeToEveryPointInRouteUnits) {
  struct Place {
    const char* where;
    GeoPoint origin;
  };
  // Town streets, and the far corners of the coordinate range where one float step exceeds a unit.
  const Place places[] = {{"Bayreuth", {11.57f, 49.94f}}, {"the date line", {179.9f, -89.9f}},
                          {"west", {-179.95f, 60.0f}},    {"origin", {0.0f, 0.0f}}};
  const uint32_t seed = platform::testing::TestSeed("route polyline random shapes");
  std::mt19937 random(seed);
  for (const Place& place : places) {
    for (int shape_index = 0; shape_index < 200; ++shape_index) {
      std::uniform_int_distribution<int> count(2, 12);
      // Steps up to 0.02 degree: long ones split into up to about 15 pieces.
      std::uniform_real_distribution<float> step(-0.02f, 0.02f);
      std::vector<GeoPoint> shape{place.origin};
      const int n = count(random);
      for (int i = 1; i < n; ++i) {
        const float scale = (i % 3 == 0) ? 0.01f : 1.0f;  // some short steps between the long ones
        shape.push_back(GeoPoint{shape.back().x + step(random) * scale, shape.back().y + step(random) * scale});
      }
      const links_test::PolylineCheck check = links_test::CheckPolylineRoundTrip(shape);
      EXPECT_FALSE(check.refused) << place.where << " seed " << seed;
      ASSERT_EQ(check.problem, "") << place.where << " seed " << seed << " shape " << shape_index;
    }
  }
}

}  // namespace
