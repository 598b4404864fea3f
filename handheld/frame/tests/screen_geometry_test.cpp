// Table arc sine, screen distance and bearing.
#include "handheld/frame/screen_geometry.h"

#include <gtest/gtest.h>

namespace {

// Checks the geometry functions with plain structs of its own, so they depend only on the member
// names. The last two arguments give the pixel size onto which the area is scaled.
struct Point {
  float x;
  float y;
};
struct Area {
  float left;
  float top;
  float right;
  float bottom;
};

TEST(ArcSineDegrees, TableCases) {
  struct Case {
    double s;
    int degrees;
  };
  // Whole degrees, rounded down: a sine must exceed a degree's table value to reach it, so 0.5
  // gives 29 and 0.5001 gives 30.
  const Case cases[] = {
      {0.0, 0}, {0.0174, 0}, {0.0176, 1}, {0.5, 29}, {0.5001, 30}, {0.7071, 44}, {0.9998, 88}, {0.9999, 89}, {1.0, 89},
  };
  for (const Case& c : cases) EXPECT_EQ(ArcSineDegrees(c.s), c.degrees) << "s = " << c.s;
}

TEST(ScreenGeometry, DistanceInPixels) {
  const Area area{0, 0, 100, 100};
  EXPECT_EQ(ScreenDistance(Point{10, 10}, 10, 10, area, 200, 200), 0);
  EXPECT_EQ(ScreenDistance(Point{0, 0}, 3, 4, area, 100, 100), 5);
  // Two pixels per unit turn 3 and 4 into 6 and 8, hence 10.
  EXPECT_EQ(ScreenDistance(Point{0, 0}, 3, 4, area, 200, 200), 10);
}

TEST(ScreenGeometry, BearingQuadrants) {
  const Area area{0, 0, 100, 100};
  const Point centre{50, 50};
  EXPECT_EQ(ScreenBearing(centre, centre, area, 100, 100), 0);
  EXPECT_EQ(ScreenBearing(centre, Point{60, 50}, area, 100, 100), 90);
  // Equal offsets have a sine of 0.7071, which the table gives as 44, so this diagonal is 46 and
  // not 45.
  EXPECT_EQ(ScreenBearing(centre, Point{60, 60}, area, 100, 100), 90 - 44);
  EXPECT_EQ(ScreenBearing(centre, Point{60, 40}, area, 100, 100), 90 + 44);
  EXPECT_EQ(ScreenBearing(centre, Point{40, 60}, area, 100, 100), 270 + 44);
  EXPECT_EQ(ScreenBearing(centre, Point{40, 40}, area, 100, 100), 270 - 44);
}

TEST(ScreenGeometry, PositionsDiffer) {
  EXPECT_FALSE(PositionsDiffer(Point{1, 2}, Point{1, 2}));
  EXPECT_TRUE(PositionsDiffer(Point{1, 2}, Point{1, 3}));
  EXPECT_TRUE(PositionsDiffer(Point{0, 2}, Point{1, 2}));
}

}  // namespace
