// Tests of the clip region's geometry: circles as ellipses in degrees, the corridor band and its groups, and the
// union of both.
#include <gtest/gtest.h>

#include <vector>

#include "BasicComp/RetrievalEngine/Code/clip_region.h"

namespace {

// Map units from degrees.
IntRect Units(double x1, double y1, double x2, double y2) {
  return IntRect{static_cast<int32_t>(x1 * 100000), static_cast<int32_t>(y1 * 100000),
                 static_cast<int32_t>(x2 * 100000), static_cast<int32_t>(y2 * 100000)};
}

TEST(ClipRectTest, CircleBoxIsWiderInLongitudeAwayFromTheEquator) {
  const ClipRect equator = ClipRect::Circle(10.0f, 0.0f, 63.68f);
  EXPECT_NEAR(equator.y2 - equator.cy, 0.573, 0.001);  // 1/100 of the radius in radians.
  EXPECT_NEAR(equator.x2 - equator.cx, 0.573, 0.001);
  const ClipRect north = ClipRect::Circle(10.0f, 60.0f, 63.68f);
  EXPECT_NEAR(north.y2 - north.cy, 0.573, 0.001);
  EXPECT_NEAR(north.x2 - north.cx, 1.146, 0.002);
  EXPECT_LT(north.x1, north.x2);
  EXPECT_LT(north.y1, north.y2);
}

TEST(ClipRectTest, RectanglesAgainstTheEllipse) {
  // Box 9..11 x 4..6 around (10, 5) on the equator's scale, set directly.
  const ClipRect circle{10.0f, 5.0f, 9.0f, 4.0f, 11.0f, 6.0f};
  struct Case {
    IntRect rect;
    bool meets;
  };
  const std::vector<Case> cases = {
      {Units(10.9, 5.9, 12, 7), false},   // Touches the box at a corner outside the ellipse.
      {Units(10.5, 5.5, 12, 7), true},    // Its nearest corner lies inside the ellipse.
      {Units(9.95, 5.99, 10.05, 8), true},  // Crosses the centre's longitude within the box's latitudes.
      {Units(0, 4.99, 9.01, 5.01), true},   // Crosses the centre's latitude.
      {Units(11.5, 0, 12, 10), false},      // Beside the box on x.
      {Units(0, 6.5, 20, 7), false},        // Beside the box on y.
      {Units(12, 7, 10.9, 5.9), false},     // Corners given in any order.
      {Units(0, 0, 20, 20), true},          // Covers the circle.
      {Units(8.8, 3.8, 9.2, 4.2), false},   // Lower left corner, outside the ellipse.
      {Units(9.0, 4.5, 9.5, 4.7), true},    // Lower left, inside.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect.x1);
    SCOPED_TRACE(c.rect.y1);
    EXPECT_EQ(circle.Intersects(c.rect), c.meets);
  }
  EXPECT_FALSE(ClipRect::Circle(10.0f, 5.0f, 0.0f).Contains(10.0f, 5.0f));
}

TEST(DegreeRectTest, OverlapOnEachAxis) {
  EXPECT_TRUE(DegreeRect::OverlapsHalfOpen({1, 0, 1, 1}, {1, 0, 3, 1}));  // Equal minimums, zero width.
  EXPECT_TRUE(DegreeRect::OverlapsHalfOpen({0, 0, 2, 2}, {1, 1, 3, 3}));
  EXPECT_FALSE(DegreeRect::OverlapsHalfOpen({0, 0, 2, 2}, {2, 0, 3, 2}));  // Starting where the other ends.
  EXPECT_TRUE(DegreeRect::OverlapsHalfOpen({2, 0, 3, 2}, {0, 0, 2.5f, 2}));
  EXPECT_FALSE(DegreeRect::OverlapsHalfOpen({2, 0, 3, 2}, {0, 0, 2, 2}));
}

TEST(ClipPolygonSetTest, BandAlongARoute) {
  // A route along the equator from 0 to 10 degrees, 11.1 km either side (about 0.1 degree).
  const ClipPolygonSet band({{0.0f, 0.0f}, {5.0f, 0.0f}, {10.0f, 0.0f}}, 11.1f);
  EXPECT_NEAR(band.HalfWidthLatitude(), 0.0999, 0.0005);
  struct Case {
    IntRect rect;
    bool meets;
  };
  const std::vector<Case> cases = {
      {Units(2, 0.05, 3, 0.5), true},      // Reaches into the band from above.
      {Units(2, 0.2, 3, 0.5), false},      // Above the band.
      {Units(2, -0.05, 3, 0.05), true},    // Straddles the line.
      {Units(11, -1, 12, 1), false},       // Beyond the route's end and its band.
      {Units(-5, 5, -4, 6), false},        // Outside the band's box.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect.y1);
    EXPECT_EQ(band.Intersects(c.rect), c.meets);
  }
}

TEST(ClipPolygonSetTest, TheNegativeSideOfASegmentCountsInsideItsWidenedBox) {
  // A diagonal segment: its widened box reaches far beyond the band at the two free corners.
  const ClipPolygonSet band({{0.0f, 0.0f}, {1.0f, 1.0f}}, 11.1f);
  EXPECT_TRUE(band.Intersects(Units(0.9, 0.0, 0.95, 0.05)));   // Below the line, 0.6 degree from it.
  EXPECT_FALSE(band.Intersects(Units(0.0, 0.9, 0.05, 0.95)));  // The mirror image above it.
  EXPECT_TRUE(band.Intersects(Units(0.45, 0.5, 0.5, 0.55)));   // On the line.
}

TEST(ClipPolygonSetTest, ASinglePointHasNoSegments) {
  const ClipPolygonSet point({{1.0f, 1.0f}}, 10.0f);
  EXPECT_LT(point.Box().x1, 1.0f);
  EXPECT_GT(point.Box().y2, 1.0f);
  EXPECT_FALSE(point.Intersects(Units(0.99, 0.99, 1.01, 1.01)));
  EXPECT_FALSE(ClipPolygonSet().Intersects(Units(-100, -80, 100, 80)));
}

TEST(ClipPolygonSetTest, ASegmentThatJumpsOverGridCellsIsFoundInTheMiddle) {
  // (0, 0) and (0.5, 0) share a cell of the 10 x 10 grid over 0..10; the jump to (10, 10) crosses many cells.
  const ClipPolygonSet band({{0.0f, 0.0f}, {0.5f, 0.0f}, {10.0f, 10.0f}}, 5.0f);
  ASSERT_EQ(band.Groups().size(), 2u);
  // The middle of the long segment lies in neither end point's cell.
  EXPECT_TRUE(band.Intersects(Units(5.2, 4.95, 5.3, 5.05)));
  EXPECT_FALSE(band.Intersects(Units(3.0, 6.0, 3.1, 6.1)));
  for (const ClipPolygonSet::Group& group : band.Groups()) {
    for (uint32_t i = group.first; i <= group.last; ++i) {
      EXPECT_GE(band.Points()[i].x, group.box.x1);
      EXPECT_LE(band.Points()[i].x, group.box.x2);
    }
  }
}

TEST(ClipRegionTest, CorridorOrAnyCircle) {
  ClipRegion region;
  EXPECT_TRUE(region.IsEmpty());
  EXPECT_FALSE(region.Intersects(Units(-180, -90, 180, 90)));
  region.AddCircle(20.0f, 20.0f, 11.0f);
  region.AddCircle(30.0f, 20.0f, 11.0f);
  region.Corridor().SetPoints({{0.0f, 0.0f}, {10.0f, 0.0f}});
  region.Corridor().SetWidth(11.1f);
  EXPECT_TRUE(region.Intersects(Units(5, -0.05, 5.1, 0.05)));
  EXPECT_TRUE(region.Intersects(Units(29.95, 19.95, 30.05, 20.05)));
  EXPECT_FALSE(region.Intersects(Units(25, 19, 26, 21)));
  const ClipRegion copy = region;
  EXPECT_TRUE(copy.Intersects(Units(19.95, 19.95, 20.05, 20.05)));
  region.Clear();
  EXPECT_TRUE(region.IsEmpty());
  EXPECT_FALSE(region.Intersects(Units(19.95, 19.95, 20.05, 20.05)));
}

}  // namespace
