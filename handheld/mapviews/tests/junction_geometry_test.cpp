// The junction pictures' plane geometry: the turn angle and its side test, the cut of segments to the picture
// rectangle and the filter that keeps what connects to the route.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "handheld/mapviews/junction_geometry.h"

namespace {

JunctionSegment Seg(int32_t id, float x1, float y1, float x2, float y2) {
  return JunctionSegment{id, GeoPoint{x1, y1}, GeoPoint{x2, y2}};
}

std::string Text(const JunctionSegmentList& list) {
  std::string text;
  for (const JunctionSegment& s : list) {
    text += std::to_string(s.id) + ":(" + std::to_string(static_cast<int>(std::lround(s.from.x))) + "," +
            std::to_string(static_cast<int>(std::lround(s.from.y))) + ")-(" +
            std::to_string(static_cast<int>(std::lround(s.to.x))) + "," +
            std::to_string(static_cast<int>(std::lround(s.to.y))) + ") ";
  }
  return text;
}

TEST(JunctionTurnAngle, GivesTheTurnWithItsSideOnFlatCoordinates) {
  struct Case {
    const char* what;
    GeoPoint q1;
    float angle;
  };
  // The vehicle comes up from (0, -1) to the joint at the origin and leaves towards q1.
  const Case cases[] = {
      {"straight on", {0.0f, 1.0f}, 0.0f},
      {"right angle to the right", {1.0f, 0.0f}, 90.0f},
      {"right angle to the left", {-1.0f, 0.0f}, -90.0f},
      // Both directions vertical gives 180, and the same-side rule turns that into 0.
      {"a reversal along the line", {0.0f, -1.0f}, 0.0f},
      {"half right", {1.0f, 1.0f}, 45.0f},
      {"half left", {-1.0f, 1.0f}, -45.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float angle = 999.0f;
    TurnSide side = TurnSide::kUnknown;
    ASSERT_TRUE(TurnAngle({0.0f, -1.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, c.q1, angle, side, true));
    // The angle's own pi of 22/7 moves results by a few hundredths of a degree.
    EXPECT_NEAR(angle, c.angle, 0.1f);
  }
}

TEST(JunctionTurnAngle, KeepsTheSideItWasGivenWhenTheDirectionsAreParallel) {
  float angle = 0.0f;
  TurnSide side = TurnSide::kRight;
  TurnAngle({0.0f, -1.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}, angle, side, true);
  EXPECT_EQ(side, TurnSide::kRight);
  side = TurnSide::kLeft;
  TurnAngle({0.0f, -1.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}, angle, side, true);
  EXPECT_EQ(side, TurnSide::kLeft);
}

TEST(JunctionSideOfLine, FollowsFloatArithmeticOnHorizontalAndVerticalLines) {
  struct Case {
    const char* what;
    GeoPoint a, b, c;
    int32_t same;
  };
  const Case cases[] = {
      // a-b horizontal: the perpendicular through b is the line x = 1, its slope infinite.
      {"horizontal, c beyond the perpendicular", {0, 0}, {1, 0}, {2, 5}, 0},
      {"horizontal, c on a's side", {0, 0}, {1, 0}, {0.5f, 3}, 1},
      // On the perpendicular itself infinity times zero is NaN: no comparison holds, which counts as one side.
      {"horizontal, c on the perpendicular", {0, 0}, {1, 0}, {1, 7}, 1},
      // a-b vertical: the perpendicular is the line y = 1, its slope zero.
      {"vertical, c beyond the perpendicular", {0, 0}, {0, 1}, {3, 2}, 0},
      {"vertical, c on a's side", {0, 0}, {0, 1}, {3, 0.5f}, 1},
      {"slanted, c on a's side", {0, 0}, {1, 1}, {0, 1}, 1},
      {"slanted, c beyond", {0, 0}, {1, 1}, {2, 2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t same = -1;
    ASSERT_TRUE(SideOfLine(c.a, c.b, c.c, same));
    EXPECT_EQ(same, c.same);
  }
}

TEST(JunctionClipSegments, CutsEachSegmentToTheRectangle) {
  struct Case {
    const char* what;
    JunctionSegment in;
    const char* out;
  };
  const Case cases[] = {
      {"inside stays", Seg(1, 10, 10, 20, 20), "1:(10,10)-(20,20) "},
      {"crossing with both ends outside is dropped", Seg(1, -10, 50, 110, 50), ""},
      {"above", Seg(2, 50, 50, 50, -50), "2:(50,50)-(50,0) "},
      {"below", Seg(2, 50, 50, 50, 150), "2:(50,50)-(50,100) "},
      {"left", Seg(2, 50, 50, -50, 50), "2:(50,50)-(0,50) "},
      {"right", Seg(2, 50, 50, 150, 50), "2:(50,50)-(100,50) "},
      // Corner regions try two edges: the first crossing lies outside here, so the second is taken.
      {"above left: left edge outside, top edge taken", Seg(3, 50, 50, -50, -150), "3:(50,50)-(25,0) "},
      {"below left: bottom edge outside, left edge taken", Seg(3, 50, 50, -150, 150), "3:(50,50)-(0,75) "},
      {"above right: top edge taken first", Seg(3, 50, 50, 150, -150), "3:(50,50)-(75,0) "},
      {"below right: bottom edge outside, right edge taken", Seg(3, 50, 50, 250, 150), "3:(50,50)-(100,75) "},
      {"the inside end as to keeps the direction", Seg(4, 50, -50, 50, 50), "4:(50,0)-(50,50) "},
      // An outside end on the line of an edge fits no strict row; the corner rows take it.
      {"outside end on the left edge's line", Seg(5, 50, 50, 0, -50), "5:(50,50)-(25,0) "},
      {"a cut that shrinks to one pixel is dropped", Seg(6, 0.2f, 50, -5, 50), ""},
      {"a non-finite outside end is dropped", Seg(7, 50, 50, std::numeric_limits<float>::infinity(), 50), ""},
      {"NaN ends are outside", Seg(8, std::nanf(""), 1, 2, std::nanf("")), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JunctionSegmentList list{c.in};
    ClipSegments(list, 0, 0, 100, 100);
    EXPECT_EQ(Text(list), c.out);
  }
}

TEST(JunctionClipSegments, KeepsAnUnchangedSegmentEvenWhenItIsOnePixel) {
  JunctionSegmentList list{Seg(1, 10.2f, 10.2f, 10.7f, 10.7f), Seg(2, 50, 50, 50, -50), Seg(3, 20, 20, 30, 30)};
  ClipSegments(list, 0, 0, 100, 100);
  EXPECT_EQ(Text(list), "1:(10,10)-(11,11) 2:(50,50)-(50,0) 3:(20,20)-(30,30) ");
}

TEST(JunctionKeepConnected, KeepsWhatConnectsToTheRoute) {
  struct Case {
    const char* what;
    JunctionSegmentList main, second, third;
    const char* main_out;
    const char* second_out;
    const char* third_out;
  };
  const Case cases[] = {
      {"a single route piece stays, and nothing else can connect to it",
       {Seg(1, 0, 0, 10, 0)},
       {Seg(5, 10, 0, 10, 10)},
       {Seg(6, 0, 0, 0, 10)},
       "1:(0,0)-(10,0) ",
       "",
       ""},
      {"a route piece whose only neighbour is an exact duplicate goes",
       {Seg(1, 0, 0, 10, 0), Seg(1, 0, 0, 10, 0)},
       {},
       {},
       "",
       "",
       ""},
      {"a reversed duplicate touches",
       {Seg(1, 0, 0, 10, 0), Seg(1, 10, 0, 0, 0)},
       {},
       {},
       "1:(0,0)-(10,0) 1:(10,0)-(0,0) ",
       "",
       ""},
      {"a side road grows piece by piece outward; a piece not linked to it is dropped",
       {Seg(1, 0, 0, 10, 0), Seg(2, 10, 0, 20, 0)},
       {Seg(5, 10, 10, 10, 20), Seg(5, 10, 0, 10, 10), Seg(5, 50, 50, 60, 60)},
       {},
       "1:(0,0)-(10,0) 2:(10,0)-(20,0) ",
       "5:(10,0)-(10,10) 5:(10,10)-(10,20) ",
       ""},
      {"a side road that never touches the route is dropped whole",
       {Seg(1, 0, 0, 10, 0), Seg(2, 10, 0, 20, 0)},
       {Seg(7, 30, 30, 40, 40)},
       {},
       "1:(0,0)-(10,0) 2:(10,0)-(20,0) ",
       "",
       ""},
      {"an entry road grows on the side roads already kept",
       {Seg(1, 0, 0, 10, 0), Seg(2, 10, 0, 20, 0)},
       {Seg(5, 20, 0, 20, 10)},
       {Seg(6, 0, 0, 0, -10), Seg(6, 20, 10, 30, 10)},
       "1:(0,0)-(10,0) 2:(10,0)-(20,0) ",
       "5:(20,0)-(20,10) ",
       "6:(0,0)-(0,-10) 6:(20,10)-(30,10) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JunctionSegmentList main = c.main, second = c.second, third = c.third;
    KeepConnected(main, second, third);
    EXPECT_EQ(Text(main), c.main_out);
    EXPECT_EQ(Text(second), c.second_out);
    EXPECT_EQ(Text(third), c.third_out);
  }
}

TEST(JunctionSaturation, CutsHugeAndNonFiniteValues) {
  EXPECT_EQ(ScreenCoordinate(1e30), kMaxScreenCoordinate);
  EXPECT_EQ(ScreenCoordinate(-1e30), -kMaxScreenCoordinate);
  EXPECT_EQ(ScreenCoordinate(std::nan("")), 0);
  EXPECT_EQ(ScreenCoordinate(-12.9), -12);
  EXPECT_EQ(SaturateToInt(3e9), std::numeric_limits<int32_t>::max());
}

}  // namespace
