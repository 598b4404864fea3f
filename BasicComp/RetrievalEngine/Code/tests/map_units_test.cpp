// Checked degrees to map units: what a reader may convert and what it must refuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "BasicComp/RetrievalEngine/Code/map_units.h"

namespace {

// Checks the conversion of float degrees to integer map units, 100000 to the degree, for a single
// value and for a four-value box. Both tests look at the returned flag and at the output, since a
// refusal must leave the caller's old data in place.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(CheckedUnits, ConvertsPlacesOnEarthAndRefusesTheRest) {
  struct Case {
    float degrees;
    bool ok;
    int32_t units;
  };
  const Case cases[] = {
      {0.0f, true, 0},
      {11.5f, true, 1150000},
      {-11.5f, true, -1150000},
      // The double product keeps 13.4's float just below 1340000, truncated toward zero.
      {13.4f, true, 1339999},
      {-13.4f, true, -1339999},
      {180.0f, true, 18000000},
      {-180.0f, true, -18000000},
      {180.0001f, false, 0},
      {-180.0001f, false, 0},
      {kNaN, false, 0},
      {-kNaN, false, 0},
      {kInf, false, 0},
      {-kInf, false, 0},
      {3.0e9f, false, 0},
      {-3.0e9f, false, 0},
      {std::numeric_limits<float>::max(), false, 0},
      {std::numeric_limits<float>::lowest(), false, 0},
      {std::numeric_limits<float>::denorm_min(), true, 0},
  };
  for (const Case& c : cases) {
    // 77 matches no expected result in the table, so a refusal that still wrote 0 would show up.
    int32_t units = 77;
    EXPECT_EQ(CheckedDegreesToMapUnits(c.degrees, units), c.ok) << c.degrees;
    EXPECT_EQ(units, c.ok ? c.units : 77) << c.degrees << ": a refused value leaves the output untouched";
  }
}

TEST(CheckedUnits, BoxIsRefusedWholeWhenAnyCornerIsRefused) {
  const float good[4] = {11.5f, 49.9f, 11.6f, 50.0f};
  IntRect rect;
  ASSERT_TRUE(CheckedDegreeBoxToMapUnits(good, rect));
  // 11.5 and 50.0 are exact as floats, so truncation cannot shift these two results.
  EXPECT_EQ(rect.x1, 1150000);
  EXPECT_EQ(rect.y2, 5000000);
  for (int corner = 0; corner < 4; ++corner) {
    // 1.0e30f is finite, so testing for NaN and infinity alone would let it through.
    for (float bad : {kNaN, kInf, -kInf, 1.0e30f}) {
      float box[4] = {good[0], good[1], good[2], good[3]};
      // With the last corner bad, three good values come first; storing them before the refusal
      // would change the rectangle.
      box[corner] = bad;
      IntRect untouched{1, 2, 3, 4};
      EXPECT_FALSE(CheckedDegreeBoxToMapUnits(box, untouched)) << corner << " " << bad;
      EXPECT_EQ(untouched.x1, 1);
      EXPECT_EQ(untouched.y1, 2);
      EXPECT_EQ(untouched.x2, 3);
      EXPECT_EQ(untouched.y2, 4);
    }
  }
}

}  // namespace
