// Turn angles, sectors and the geometry helpers of the junction analysis, with the cases their numeric rules were
// fixed by.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handheld/guidance/turn_geometry.h"
#include "platform/kernel/codepage.h"

namespace guidance {
namespace {

std::string S(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

TEST(TurnGeometry, TurnAngleThroughWholeDegreeBearings) {
  struct Case {
    GeoPoint p1, p2, p3, p4;
    float angle;
    std::string side;
  } cases[] = {
      {{0, 0}, {0, 1}, {0, 1}, {1, 1}, 89, "Right"},   // north, then east
      {{0, 0}, {0, 1}, {0, 1}, {-1, 1}, -91, "Left"},  // north, then west
      {{0, 0}, {0, 1}, {0, 1}, {0, 2}, 0, "keep"},     // straight on: no side word
      {{0, 0}, {0, 1}, {0, 1}, {0, 0}, 178, "Right"},  // back south
      {{0, 0}, {0, 1}, {0, 1}, {1, 2}, 45, "Right"},
      {{0, 0}, {1, 0}, {1, 0}, {0, 0}, 180, "Right"},  // east, then back west
      {{0, 0}, {0, 1}, {0, 1}, {0, 1}, 0, "keep"},     // a leaving segment of length 0 measures nothing
  };
  for (const Case& c : cases) {
    std::u16string side = u"keep";
    EXPECT_FLOAT_EQ(TurnAngle(c.p1, c.p2, c.p3, c.p4, side), c.angle) << c.p4.x << "," << c.p4.y;
    EXPECT_EQ(S(side), c.side) << c.p4.x << "," << c.p4.y;
  }
}

TurnSectors Sectors() {
  TurnSectors s;
  auto set = [&](TurnSectors::Sector sector, float min, float max) {
    s.min[sector] = min;
    s.max[sector] = max;
  };
  set(TurnSectors::kStraightAhead, -20, 20);
  set(TurnSectors::kSlightRight, 20, 45);
  set(TurnSectors::kToTheRight, 60, 135);  // 45..60 is a gap
  set(TurnSectors::kHardRight, 135, 170);
  set(TurnSectors::kHardLeft, -135, -170);
  set(TurnSectors::kToTheLeft, -45, -135);
  set(TurnSectors::kSlightLeft, -20, -45);
  set(TurnSectors::kReturn, -170, 170);
  return s;
}

TEST(TurnGeometry, SectorsFirstMatchWinsAndGapsGiveNone) {
  struct Case {
    float angle;
    bool hint;
    int32_t code;
    std::string direction;
  } cases[] = {
      {20, false, kTurnStraightAhead, "StraightAhead"},  // on the border: the earlier sector wins
      {30, false, kTurnSlightRight, "SlightRight"},     {50, false, kTurnNone, "before"},
      {90, false, kTurnRight, "Right"},                 {150, false, kTurnHardRight, "HardRight"},
      {150, true, kTurnUTurn, "UTurn"},                 {-150, false, kTurnHardLeft, "HardLeft"},
      {-90, false, kTurnLeft, "Left"},                  {-30, false, kTurnSlightLeft, "SlightLeft"},
      {175, false, kTurnUTurn, "UTurn"},                {-180, false, kTurnUTurn, "UTurn"},
  };
  TurnSectors sectors = Sectors();
  for (const Case& c : cases) {
    std::u16string direction = u"before";
    std::u16string side = c.angle > 0 ? u"Right" : u"Left";
    EXPECT_EQ(ClassifySector(c.angle, side, c.hint, sectors, direction), c.code) << c.angle;
    EXPECT_EQ(S(direction), c.direction) << c.angle;
  }
}

TEST(TurnGeometry, ClassifyTurnJoinsShapesAndSkipsRepeatedPoints) {
  TurnSectors sectors = Sectors();
  float angle = 0;
  std::u16string direction;
  // North into the junction, east out of it.
  std::vector<GeoPoint> a = {{0, 0}, {0, 0.5f}, {0, 1}};
  EXPECT_EQ(ClassifyTurnShapes(a, {{0, 1}, {1, 1}}, false, sectors, angle, direction), kTurnRight);
  EXPECT_FLOAT_EQ(angle, 89);
  EXPECT_EQ(S(direction), "Right");
  // The same streets stored the other way round meet at a's start and b's end: both are read backwards.
  EXPECT_EQ(ClassifyTurnShapes({{0, 1}, {0, 0.5f}, {0, 0}}, {{1, 1}, {0, 1}}, false, sectors, angle, direction),
            kTurnRight);
  EXPECT_FLOAT_EQ(angle, 89);
  // Shapes that share no point: b is moved to a's end.
  EXPECT_EQ(ClassifyTurnShapes(a, {{5, 5}, {6, 5}}, false, sectors, angle, direction), kTurnRight);
  EXPECT_FLOAT_EQ(angle, 89);
  // Repeated end points are passed over; a shape of one repeated point has no direction.
  EXPECT_EQ(ClassifyTurnShapes({{0, 0}, {0, 1}, {0, 1}}, {{0, 1}, {0, 1}, {1, 1}}, false, sectors, angle, direction),
            kTurnRight);
  EXPECT_FLOAT_EQ(angle, 89);
  EXPECT_EQ(ClassifyTurnShapes({{0, 1}, {0, 1}}, {{0, 1}, {1, 1}}, false, sectors, angle, direction), kTurnNone);
  EXPECT_EQ(ClassifyTurnShapes({{0, 0}}, {{0, 1}, {1, 1}}, false, sectors, angle, direction), kTurnNone);
}

TEST(TurnGeometry, TStreetPassThroughAndGeneralDirection) {
  EXPECT_EQ(TStreetSide(78.5f, 25), 1);  // half 12 by integer division
  EXPECT_EQ(TStreetSide(78.0f, 25), 0);
  EXPECT_EQ(TStreetSide(102.0f, 25), 0);
  EXPECT_EQ(TStreetSide(-101.5f, 25), -1);
  EXPECT_TRUE(IsPassThroughAngle(75.0f));
  EXPECT_TRUE(IsPassThroughAngle(-75.0f));
  EXPECT_FALSE(IsPassThroughAngle(75.5f));
  EXPECT_EQ(S(GeneralDirection(5.0f)), "StraightAhead");
  EXPECT_EQ(S(GeneralDirection(-6.0f)), "Left");
  EXPECT_EQ(S(GeneralDirection(6.0f)), "Right");
  EXPECT_EQ(S(GeneralDirection(std::numeric_limits<float>::quiet_NaN())), "");
}

TEST(TurnGeometry, PointAtThreshold) {
  // Segments of about 30, 40 and 50 m along the equator (1 degree is about 111,138 m on this sphere).
  const float m = 1.0f / 111138.0f;
  std::vector<GeoPoint> shape = {{0, 0}, {30 * m, 0}, {70 * m, 0}, {120 * m, 0}};
  GeoPoint point;
  auto index = [&](GeoPoint p) {
    for (size_t i = 0; i < shape.size(); ++i) {
      if (shape[i].x == p.x && shape[i].y == p.y) return static_cast<int>(i);
    }
    return -1;
  };
  struct Case {
    bool from_start;
    float threshold;
    int expected;
  } cases[] = {{true, 60, 2}, {false, 60, 1}, {true, 0, 1}, {false, 0, 2}, {true, 1000, 3}, {false, 1000, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(PointAtThreshold(shape, c.from_start, c.threshold, point));
    EXPECT_EQ(index(point), c.expected) << c.from_start << " " << c.threshold;
  }
  EXPECT_TRUE(PointAtThreshold({{3, 4}}, true, 10, point));
  EXPECT_EQ(point.x, 3);
  EXPECT_FALSE(PointAtThreshold({}, false, 10, point));
}

TEST(TurnGeometry, SameSideSlopesAndIntersections) {
  EXPECT_EQ(SameSideOfNormal({0, 0}, {2, 1}, {1, 2}), 1);
  EXPECT_EQ(SameSideOfNormal({0, 0}, {2, 1}, {3, 1}), 0);
  EXPECT_EQ(SameSideOfNormal({0, 0}, {2, 1}, {1, 3}), 0);  // on the normal itself
  EXPECT_EQ(SameSideOfNormal({0, 0}, {0, 0}, {1, 1}), 0);  // a equal to b: not-a-number compares false

  float angle = 0;
  std::u16string side = u"keep";
  TurnAngleBySlopes({0, 0}, {1, 1}, {1, 1}, {2, 1}, true, angle, side);
  EXPECT_NEAR(angle, 44.98f, 0.005f);
  EXPECT_EQ(S(side), "Right");
  side = u"keep";
  TurnAngleBySlopes({0, 0}, {1, 1}, {1, 1}, {0.5f, 0.5f}, true, angle, side);
  EXPECT_NEAR(angle, -180.0f, 0.1f);
  EXPECT_EQ(S(side), "Left");
  side = u"keep";
  TurnAngleBySlopes({0, 0}, {1, 1}, {1, 1}, {2, 2}, true, angle, side);
  EXPECT_EQ(angle, 0.0f);
  EXPECT_EQ(S(side), "keep");
  // North-south segments: the angle between the lines comes from atan2.
  side = u"keep";
  TurnAngleBySlopes({0, 0}, {0, 1}, {0, 1}, {1, 1}, true, angle, side);
  EXPECT_NEAR(angle, 89.98f, 0.05f);
  EXPECT_EQ(S(side), "Right");
  side = u"keep";
  TurnAngleBySlopes({0, 0}, {0, 1}, {0, 1}, {0, 2}, true, angle, side);
  EXPECT_EQ(angle, 0.0f);

  GeoPoint point{9, 9};
  EXPECT_TRUE(LineIntersection({0, 0}, {1, 1}, {0, 1}, {1, 0}, point));
  EXPECT_FLOAT_EQ(point.x, 0.5f);
  EXPECT_FLOAT_EQ(point.y, 0.5f);
  EXPECT_TRUE(LineIntersection({0, 0}, {0, 2}, {-1, 1}, {1, 1}, point));
  EXPECT_FLOAT_EQ(point.x, 0.0f);
  EXPECT_FLOAT_EQ(point.y, 1.0f);
  point = GeoPoint{9, 9};
  EXPECT_FALSE(LineIntersection({0, 0}, {1, 1}, {0, 1}, {1, 2}, point));
  EXPECT_FALSE(LineIntersection({0, 0}, {0, 1}, {1, 0}, {1, 1}, point));
  EXPECT_EQ(point.x, 9.0f);
}

TEST(TurnGeometry, DirectionIconFromTurns) {
  EXPECT_EQ(DirectionIconFromTurns(kTurnStraightAhead, {kTurnRight}), 16);
  EXPECT_EQ(DirectionIconFromTurns(kTurnStraightAhead, {kTurnSlightLeft, kTurnSlightRight}), 20);
  EXPECT_EQ(DirectionIconFromTurns(kTurnStraightAhead, {kTurnHardLeft}), 0);
  EXPECT_EQ(DirectionIconFromTurns(kTurnSlightLeft, {kTurnStraightAhead, kTurnSlightRight}), 14);
  EXPECT_EQ(DirectionIconFromTurns(kTurnSlightRight, {}), 3);
  EXPECT_EQ(DirectionIconFromTurns(kTurnLeft, {kTurnRight, kTurnStraightAhead}), 2);
  EXPECT_EQ(DirectionIconFromTurns(kTurnNone, {}), -1);
}

}  // namespace
}  // namespace guidance
