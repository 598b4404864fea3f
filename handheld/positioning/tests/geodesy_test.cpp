// The geodesic helpers the positioning code measures with: the edge cases of bearings, distances, projections and
// polylines, as tables where they differ only in data.
#include "BasicComp/RetrievalEngine/Code/geodesy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Checks the geodesic and plane helpers against values worked out by hand or against each other.
// Points are in degrees with x as longitude and y as latitude. Results are compared exactly where
// an input or a representable number must come back, and with a tolerance where rounding enters.
// The tests share no state and can run in any order.
TEST(Geodesy, CompassBearingsAndEqualPoints) {
  const GeoPoint p{10, 50};
  const struct {
    GeoPoint to;
    double bearing;
  } cases[] = {{{10, 51}, 0}, {{11, 50}, 90}, {{10, 49}, 180}, {{9, 50}, 270}, {{10, 50}, 0}};
  for (const auto& c : cases) EXPECT_NEAR(FlatBearing(p, c.to), c.bearing, 1e-9) << c.to.x << "," << c.to.y;
  EXPECT_EQ(FlatDistanceSingleCosine(p, 10, 50), 0.0);
  EXPECT_EQ(GreatCircleDistance(p, p), 0.0);
  EXPECT_EQ(GeoDistance(10, 50, 10, 50), 0.0f);
  GeoPoint out{1, 2};
  // The return value 1 marks the case without a direction, yet the output is written, unlike in
  // PointAlongPolyline past the end.
  EXPECT_EQ(PointTowards(10, 50, 10, 50, 25.0, &out), 1);
  EXPECT_EQ(out, p) << "equal points answer the first one";
}

TEST(Geodesy, CosineKeepsTinyAnglesExactAndItsSignBeyondNinetyDegrees) {
  // The argument is the angle in radians, not its sine. For tiny angles the angle stands in for
  // the sine; at 0.001 this differs from std::cos by about 1.7e-13, so the exact comparison tells
  // the two ways apart.
  EXPECT_EQ(CosFromSin(0.001), std::sqrt(1 - 0.001 * 0.001));
  EXPECT_EQ(CosFromSin(-0.003), std::sqrt(1 - 0.003 * 0.003));
  EXPECT_NEAR(CosFromSin(1.0), std::cos(1.0), 1e-15);
  EXPECT_NEAR(CosFromSin(2.0), std::cos(2.0), 1e-15);
  // cos(2.0) is about -0.416, a sign that the square root alone would lose.
  EXPECT_LT(CosFromSin(2.0), 0.0);
}

TEST(Geodesy, HaversineMeasuresOnItsOwnSphere) {
  // Both distances are an angle times a radius: GeoDistance uses the half circumference divided by
  // pi, GreatCircleDistance kEarthRadiusMetres. Their quotient is therefore the same for each pair
  // of points.
  const double ratio = kHalfCircumferenceMetres / kGeodesyPi / kEarthRadiusMetres;
  // Held as float so that both functions measure the same rounded positions; 11.6f is about 4e-7
  // degrees off 11.6, a few centimetres, which could exceed the tolerance on a line of 1.3 km.
  const struct {
    float lon1, lat1, lon2, lat2;
  } cases[] = {{11.6f, 49.98f, 11.61f, 49.99f}, {0, 0, 1, 0}, {11.0f, 49.0f, 11.0f, 50.0f}};
  for (const auto& c : cases) {
    const double great = GreatCircleDistance(c.lon1, c.lat1, c.lon2, c.lat2);
    const double haversine = GeoDistance(c.lon1, c.lat1, c.lon2, c.lat2);
    EXPECT_NEAR(haversine / great, ratio, 2e-6);
    EXPECT_LT(haversine, great);
  }
}

TEST(Geodesy, ProjectionsOntoSegmentsStayOnThem) {
  const GeoPoint a{0, 0};
  const GeoPoint b{1, 0};
  const struct {
    const char* name;
    GeoPoint p, a, b, want;
  } cases[] = {
      {"beyond B", {2, 1}, a, b, b},
      {"beyond A", {-1, 1}, a, b, a},
      {"inside", {0.25f, 3}, a, b, {0.25f, 0}},
      {"zero length", {5, 5}, {1, 1}, {1, 1}, {1, 1}},
      {"vertical", {3, 0.5f}, {0, 0}, {0, 1}, {0, 0.5f}},
  };
  // For "beyond B" the foot on the endless line would be (2, 0), so the end (1, 0) answers
  // instead. A segment of zero length has no direction to project onto and answers its only point.
  for (const auto& c : cases) EXPECT_EQ(NearestPointOnSegment(c.p, c.a, c.b), c.want) << c.name;
}

TEST(Geodesy, VerticalLinesHaveNoDirectionAndNoCrossing) {
  double x = 7;
  double y = 7;
  EXPECT_FALSE(LineIntersection(1, 0, 1, 1, 2, 0, 2, 1, &x, &y));
  // Parallel lines that are not vertical, y = x and y = x + 1, fail as well; the 7 set above shows
  // that x is left alone.
  EXPECT_FALSE(LineIntersection(0, 0, 1, 1, 0, 1, 1, 2, &x, &y));
  EXPECT_EQ(x, 7);
  // One vertical line is enough for a crossing: x = 1 meets y = x at (1, 1), although the first
  // line has no finite slope.
  EXPECT_TRUE(LineIntersection(1, 0, 1, 5, 0, 0, 2, 2, &x, &y));
  EXPECT_DOUBLE_EQ(x, 1);
  EXPECT_DOUBLE_EQ(y, 1);
  EXPECT_TRUE(LineIntersection(0, 0, 2, 2, 0, 2, 2, 0, &x, &y));
  EXPECT_DOUBLE_EQ(x, 1);
  EXPECT_DOUBLE_EQ(y, 1);
  EXPECT_EQ(SegmentDirection(11, 49, 11, 50, false), kNoDirection);
  EXPECT_EQ(SegmentDirection(11, 49, 11, 50, true), kNoDirection);
  EXPECT_NEAR(SegmentDirection(0, 0, 1, 1, false), std::atan(1.0), 1e-12);
}

TEST(Geodesy, StepsAlongGreatCirclesAndPolylines) {
  // 50 m towards north-east, measured back with the same sphere.
  GeoPoint out;
  PointTowards(11.6f, 49.98f, 11.61f, 49.99f, 50.0, &out);
  EXPECT_NEAR(GeoDistance(11.6f, 49.98f, out.x, out.y), 50.0, 0.5);  // float positions: ulps of 0.4 m
  EXPECT_GT(out.x, 11.6f);
  EXPECT_GT(out.y, 49.98f);
  PointTowards(11.6f, 49.98f, 11.59f, 49.97f, 50.0, &out);
  EXPECT_LT(out.x, 11.6f) << "west stays west";
  EXPECT_LT(out.y, 49.98f);

  // An L of about 72 m east and 111 m north, so a point 10 m before the end lies on the second leg
  // and keeps longitude 11.601.
  const std::vector<GeoPoint> line{{11.6f, 49.98f}, {11.601f, 49.98f}, {11.601f, 49.981f}};
  const float length = PolylineLength(line);
  EXPECT_NEAR(length, GeoDistance(11.6f, 49.98f, 11.601f, 49.98f) + GeoDistance(11.601f, 49.98f, 11.601f, 49.981f),
              1e-3);
  GeoPoint along{0, 0};
  PointAlongPolyline(line, length - 10.0, &along);
  EXPECT_NEAR(along.x, 11.601f, 1e-6);
  EXPECT_NEAR(GeoDistance(along.x, along.y, 11.601f, 49.981f), 10.0, 0.5);
  GeoPoint untouched{1, 2};
  EXPECT_EQ(PointAlongPolyline(line, length + 1.0, &untouched), 1);
  EXPECT_EQ(untouched, (GeoPoint{1, 2})) << "past the end nothing is written";
  // A single point forms no segment, so even distance 0 writes nothing.
  PointAlongPolyline(std::vector<GeoPoint>{{5, 5}}, 0.0, &untouched);
  EXPECT_EQ(untouched, (GeoPoint{1, 2}));
}

TEST(Geodesy, PlaneHelpers) {
  std::vector<GeoPoint> corners{{5, 1}, {2, 7}};
  // x and y are sorted separately: (5, 1) and (2, 7) become the lower corner (2, 1) and the upper
  // corner (5, 7), neither of which was passed in.
  SortCoordinates(corners);
  EXPECT_EQ(corners[0], (GeoPoint{2, 1}));
  EXPECT_EQ(corners[1], (GeoPoint{5, 7}));
  // The border belongs to the rectangle.
  EXPECT_TRUE(PointInRect(0, 0, 10, 10, 10, 0));
  EXPECT_FALSE(PointInRect(0, 0, 10, 10, 11, 5));
  float sx = 0;
  float sy = 0;
  // The area has no width, so the x factor falls back to 1 instead of dividing by zero; y is 100
  // pixels over 1 degree.
  ViewScaleFactors(0, 0, 200, 100, 11, 49, 11, 50, &sx, &sy, true);
  EXPECT_EQ(sx, 1.0f);
  EXPECT_EQ(sy, 100.0f);
  ViewScaleFactors(0, 0, 200, 100, 11, 49, 12, 49, &sx, &sy, false);
  EXPECT_EQ(sx, 200.0f);
  EXPECT_EQ(sy, 1.0f);
  const GeoPoint turned = RotatePoint(1, 0, kGeodesyPi / 2, 0, 0, false);
  EXPECT_NEAR(turned.x, 0, 1e-6);
  EXPECT_NEAR(turned.y, 1, 1e-6);
  EXPECT_DOUBLE_EQ(PositiveMod(-1, 360), 359);
  // The literal is split because a hexadecimal escape takes in all following hexadecimal digits,
  // and the "e" would become part of it.
  EXPECT_EQ(NarrowFromWide(WideFromMultiByte("Stra\xdf" "e")), "Stra\xdf" "e");
}

}  // namespace
