// Tests of the polyline measures: the nearest segment and vertex with their tie rules, the metres before and after
// the projection, the nearest of several shapes, on ties and degenerate shapes (no point, one point, repeated
// points, zero length, NaN); the flat projection that avoids the end vertices; the measured segment lengths.
#include "BasicComp/RetrievalEngine/Code/polyline_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Shape = std::vector<GeoPoint>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kNone = std::numeric_limits<float>::infinity();
// Metres of one degree of a great circle: shapes along the equator and meridians measure in whole degrees.
constexpr double kDegree = kRadiansPerDegree * kEarthRadiusMetres;

std::string Text(const Shape& shape, GeoPoint point) {
  std::string text = "point " + std::to_string(point.x) + "," + std::to_string(point.y) + " shape";
  for (const GeoPoint& p : shape) text += " " + std::to_string(p.x) + "," + std::to_string(p.y);
  return text;
}

// A NaN expectation asks for NaN; any other for a value within a millimetre.
void ExpectMetres(double actual, double expected, const char* what) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what << " " << actual;
  } else {
    EXPECT_NEAR(actual, expected, 1e-3) << what;
  }
}

TEST(PolylineGeometry, NearestSegmentVertexAndMetresOnTiesAndDegenerateShapes) {
  // Whole and half degrees keep every squared distance exact, so the ties below are real ties.
  const Shape line{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  const Shape bend{{0, 0}, {1, 0}, {1, 1}};
  struct Case {
    const char* name;
    Shape shape;
    GeoPoint point;
    size_t segment_end;
    size_t vertex;
    double offset;     // OffsetFromStart, in degrees of a great circle
    double to_end;     // LengthToEnd, in degrees
    float squared;     // SquaredDistanceToShape
  };
  const Case cases[] = {
      {"beside a segment, nearer its end", line, {1.75f, 0.5f}, 2, 2, 1.75, 1.25, 0.25f},
      // The earlier vertex is measured on the segment before it, which clamps the projection onto the vertex.
      {"beside a segment, nearer its start", line, {1.25f, 0.5f}, 2, 1, 1.0, 2.0, 0.25f},
      {"as near to both ends of a segment", line, {1.5f, 0.5f}, 2, 1, 1.0, 2.0, 0.25f},
      {"on a shared vertex: the later segment, the earlier vertex", line, {1, 0}, 2, 1, 1.0, 2.0, 0.0f},
      {"as near to two segments: the later one", bend, {0.5f, 0.5f}, 2, 1, 0.5, 1.5, 0.25f},
      {"before the first point", line, {-5, 0}, 1, 0, 0.0, 3.0, 25.0f},
      {"beyond the last point", line, {9, 0}, 3, 3, 3.0, 0.0, 36.0f},
      {"on the first point", line, {0, 0}, 1, 0, 0.0, 3.0, 0.0f},
      {"no point", {}, {1, 1}, 0, 0, 0.0, 0.0, kNone},
      {"one point", {{4, 4}}, {0, 0}, 0, 0, 0.0, 0.0, kNone},
      {"zero length", {{2, 3}, {2, 3}}, {0, 0}, 1, 0, 0.0, 0.0, 13.0f},
      {"repeated first point", {{0, 0}, {0, 0}, {4, 0}}, {0, 1}, 2, 1, 0.0, 4.0, 1.0f},
      {"repeated inner point", {{0, 0}, {1, 0}, {1, 0}, {2, 0}}, {1.5f, 0.5f}, 3, 2, 1.0, 1.0, 0.25f},
      // A NaN distance never wins: a NaN point keeps vertex 0 and measures NaN; a NaN vertex loses its segments.
      {"NaN point", line, {kNaN, 0}, 0, 0, kNaN, kNaN, kNone},
      {"NaN vertex", {{0, 0}, {kNaN, 0}, {2, 0}, {3, 0}}, {3, 0.5f}, 3, 3, kNaN, 0.0, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + Text(c.shape, c.point));
    EXPECT_EQ(NearestSegmentEnd(c.point, c.shape), c.segment_end);
    EXPECT_EQ(NearestShapeVertex(c.point, c.shape), c.vertex);
    ExpectMetres(OffsetFromStart(c.point, c.shape), c.offset * kDegree, "offset from the start");
    ExpectMetres(LengthToEnd(c.point, c.shape), c.to_end * kDegree, "length to the end");
    EXPECT_EQ(SquaredDistanceToShape(c.point, c.shape), c.squared);
  }
  // The same rules off the exact grid.
  struct IndexCase {
    GeoPoint point;
    size_t segment_end;
    size_t vertex;
  };
  const IndexCase off_grid[] = {
      {{0.5f, 0.1f}, 1, 0}, {{0.95f, 0.8f}, 2, 2}, {{0.9f, 0.5f}, 2, 1}, {{1.2f, 0.1f}, 2, 1}, {{-1.0f, 0.0f}, 1, 0},
  };
  for (const IndexCase& c : off_grid) {
    SCOPED_TRACE(Text(bend, c.point));
    EXPECT_EQ(NearestSegmentEnd(c.point, bend), c.segment_end);
    EXPECT_EQ(NearestShapeVertex(c.point, bend), c.vertex);
  }
}

TEST(PolylineGeometry, LengthsOfWholeShapesAndMeasuredSegments) {
  const Shape bend{{0, 0}, {1, 0}, {1, 1}};
  EXPECT_NEAR(PolylineLength(bend), 2 * kDegree, 1e-3);
  EXPECT_EQ(PolylineLength({{1, 1}}), 0.0);
  EXPECT_EQ(PolylineLength({}), 0.0);
  // A table of one length per point replaces the lengths after the projection's segment; any other size is ignored.
  const std::vector<double> measured{0.0, 10.0, 20.0};
  EXPECT_NEAR(LengthToEnd({0.25f, 0.5f}, bend, &measured), 0.75 * kDegree + 20.0, 1e-3);
  const std::vector<double> short_table{0.0, 10.0};
  EXPECT_NEAR(LengthToEnd({0.25f, 0.5f}, bend, &short_table), 1.75 * kDegree, 1e-3);
  // At a street's scale and latitude: the metres before and after the projection make up the shape.
  const Shape street{{11.0f, 50.0f}, {11.001f, 50.0f}, {11.001f, 50.001f}};
  const double first = GreatCircleDistance(street[0], street[1]);
  const double whole = first + GreatCircleDistance(street[1], street[2]);
  EXPECT_NEAR(PolylineLength(street), whole, 1e-9);
  struct Case {
    GeoPoint point;
    double offset;
  };
  const Case cases[] = {
      {{11.0004f, 50.0001f}, GreatCircleDistance(street[0], GeoPoint{11.0004f, 50.0f})},
      {{11.001f, 50.0007f}, first + GreatCircleDistance(street[1], GeoPoint{11.001f, 50.0007f})},
      {{11.0f, 50.0f}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(street, c.point));
    EXPECT_NEAR(OffsetFromStart(c.point, street), c.offset, 0.15);
    // Within a millimetre: the law of cosines loses digits on the short pieces either side of the projection.
    EXPECT_NEAR(OffsetFromStart(c.point, street) + LengthToEnd(c.point, street), whole, 1e-3);
  }
}

TEST(PolylineGeometry, ProjectOnPolylineNeverEndsOnAnEndVertex) {
  // Segments of 0.001 degree of longitude at 50 degrees north: about 71.5 m each.
  const Shape three{{11.0f, 50.0f}, {11.001f, 50.0f}, {11.002f, 50.0f}};
  const Shape two{{11.0f, 50.0f}, {11.001f, 50.0f}};
  const Shape short_two{{11.0f, 50.0f}, {11.000006f, 50.0f}};  // about 0.4 m
  struct Case {
    const char* name;
    const Shape* shape;
    GeoPoint point;
    GeoPoint expected;
  };
  // Onto an end vertex: half a metre along its segment, not its middle (a destination at a street's node stays
  // there); the middle of a segment shorter than a metre.
  const float in = 0.5f / 71.5f;
  const Case cases[] = {
      {"on the first vertex", &three, {11.0f, 50.0f}, three[0] + (three[1] - three[0]) * in},
      {"before the first vertex", &three, {10.999f, 50.0f}, three[0] + (three[1] - three[0]) * in},
      {"on the last vertex", &three, {11.002f, 50.0f}, three[2] + (three[1] - three[2]) * in},
      {"beyond the last vertex", &three, {11.003f, 50.0001f}, three[2] + (three[1] - three[2]) * in},
      {"beside the first segment", &three, {11.0003f, 50.0001f}, {11.0003f, 50.0f}},
      {"on the inner vertex", &three, {11.001f, 50.0002f}, {11.001f, 50.0f}},
      {"two points, on the first", &two, {11.0f, 50.0f}, two[0] + (two[1] - two[0]) * in},
      {"two points, on the last", &two, {11.001f, 50.0f}, two[1] + (two[0] - two[1]) * in},
      {"a short segment, on its last", &short_two, {11.00001f, 50.0f},
       short_two[0] + (short_two[1] - short_two[0]) * 0.5f},
  };
  for (const Case& c : cases) {
    const GeoPoint q = ProjectOnPolyline(c.point, *c.shape);
    EXPECT_NEAR(q.x, c.expected.x, 1e-6) << c.name;
    EXPECT_NEAR(q.y, c.expected.y, 1e-6) << c.name;
    EXPECT_FALSE(q == c.shape->front()) << c.name;
    EXPECT_FALSE(q == c.shape->back()) << c.name;
  }
  // Half a metre, measured on the ground.
  EXPECT_NEAR(GreatCircleDistance(ProjectOnPolyline(three[2], three), three[2]), 0.5, 0.1);
  // Without a segment: the point itself for no shape, the one point of a one-point shape.
  const GeoPoint alone{3.0f, 4.0f};
  EXPECT_TRUE(ProjectOnPolyline(alone, {}) == alone);
  EXPECT_TRUE(ProjectOnPolyline(alone, {{1.0f, 2.0f}}) == (GeoPoint{1.0f, 2.0f}));
}

}  // namespace
