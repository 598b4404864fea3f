// Integer rectangles and points: both overlap rules as one table, and the projection onto a segment.
#include "foundation/int_geometry.h"

#include <gtest/gtest.h>

namespace {

// Rectangles are given as low x, low y, high x, high y. The two rules part where edges only touch:
// half-open leaves the high edge out, closed counts it.
TEST(IntRect, OverlapRulesTable) {
  struct Case {
    const char* what;
    IntRect a;
    IntRect b;
    bool half_open;
    bool closed;
  };
  // The empty ranges with equal starts rule out a plain "start below the other's end" test for the
  // half-open rule: 5 < 5 is false, yet an overlap is expected. An empty range on the far edge
  // still does not overlap.
  const Case cases[] = {
      {"inside", {0, 0, 10, 10}, {2, 2, 5, 5}, true, true},
      {"apart on x", {0, 0, 10, 10}, {20, 0, 30, 10}, false, false},
      {"apart on y", {0, 0, 10, 10}, {0, 20, 10, 30}, false, false},
      {"touching edge x", {0, 0, 10, 10}, {10, 0, 20, 10}, false, true},
      {"touching edge y", {0, 0, 10, 10}, {0, 10, 10, 20}, false, true},
      {"touching corner", {0, 0, 10, 10}, {10, 10, 20, 20}, false, true},
      {"touching from the left", {10, 0, 20, 10}, {0, 0, 10, 10}, false, true},
      {"overlapping by one", {0, 0, 10, 10}, {9, 9, 20, 20}, true, true},
      {"equal", {0, 0, 10, 10}, {0, 0, 10, 10}, true, true},
      {"empty ranges with equal starts", {5, 5, 5, 5}, {5, 5, 5, 5}, true, true},
      {"empty range inside", {5, 5, 5, 5}, {0, 0, 10, 10}, true, true},
      {"point on the far edge", {10, 10, 10, 10}, {0, 0, 10, 10}, false, true},
      {"negative coordinates", {-20, -20, -10, -10}, {-15, -15, 0, 0}, true, true},
      {"crossing bands", {0, 4, 10, 6}, {4, 0, 6, 10}, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.IntersectsHalfOpen(c.b), c.half_open) << c.what << " (half-open)";
    EXPECT_EQ(c.a.IntersectsClosed(c.b), c.closed) << c.what << " (closed)";
  }
}

TEST(IntPoint, SquaredDistanceAndScaling) {
  EXPECT_EQ(SquaredDistance({0, 0}, {3, 4}), 25);
  // The difference is 200000 and its square 4 * 10^10, so the arithmetic has to widen before
  // multiplying.
  EXPECT_EQ(SquaredDistance({-100000, 0}, {100000, 0}), 40000000000LL) << "no 32-bit overflow";
  EXPECT_EQ(ScaleVector({2, -3}, 4), (IntPoint{8, -12}));
}

TEST(IntPoint, ProjectionOntoSegment) {
  struct Case {
    const char* what;
    IntPoint p, a, b, expected;
  };
  // Position along the segment runs from B (0) to A (1), and results outside that range are held
  // at the nearer end. For P (4, 7) it is 4 * 10 / 100 = 0.4, giving (4, 0). With A equal to B the
  // squared length is zero and cannot be divided by.
  const Case cases[] = {
      {"A equal to B gives B", {5, 5}, {1, 1}, {1, 1}, {1, 1}},
      {"beyond A gives A", {20, 0}, {10, 0}, {0, 0}, {10, 0}},
      {"behind B gives B", {-5, 3}, {10, 0}, {0, 0}, {0, 0}},
      {"inside gives the foot of the perpendicular", {4, 7}, {10, 0}, {0, 0}, {4, 0}},
      {"diagonal, rounded to the nearest point", {0, 10}, {10, 10}, {0, 0}, {5, 5}},
      {"on the segment stays", {3, 3}, {10, 10}, {0, 0}, {3, 3}},
  };
  for (const Case& c : cases) {
    // No case expects (-1, -1), so a result that was never written fails.
    IntPoint result{-1, -1};
    IntPoint& returned = ProjectIntPointOnSegment(c.p, c.a, c.b, result);
    EXPECT_EQ(&returned, &result);
    EXPECT_EQ(result, c.expected) << c.what;
  }
}

TEST(IntPoint, NearestSegmentSearchFindsTheInnerPoint) {
  // A polyline (0,0)-(100,0)-(100,100); P lies beside the middle of the first segment.
  const IntPoint line[] = {{0, 0}, {100, 0}, {100, 100}};
  const IntPoint p{50, 3};
  // Squared distances are not negative, so -1 can mean that no segment has been measured yet.
  int64_t best = -1;
  for (int i = 0; i + 1 < 3; ++i) {
    IntPoint foot;
    ProjectIntPointOnSegment(p, line[i + 1], line[i], foot);
    const int64_t d = SquaredDistance(p, foot);
    if (best < 0 || d < best) best = d;
  }
  // The first segment's foot is (50, 0), squared distance 9; the second's is (100, 3), squared
  // distance 2500.
  EXPECT_EQ(best, 9);
}

}  // namespace
