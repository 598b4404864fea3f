// Route links of the route tree: the packed link word, the tree's link order, and the shape operations that orient
// and cut a stretch where a route joins the tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "routing/calculation/route_link.h"

namespace {

using Shape = std::vector<GeoPoint>;

// Spells the points out, each coordinate with the six decimals of std::to_string, so that a failed
// comparison shows the shapes. An empty shape gives an empty string.
std::string Text(const Shape& shape) {
  std::string text;
  for (const GeoPoint& p : shape) text += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
  return text;
}

// Bits 0 to 2 of the word hold the level, bit 3 the sign, bit 4 the flag, and the 27 bits from bit
// 5 on the magnitude. For 5 at level 7 without the flag that is 5 * 32 + 7 = 167, or 0xA7.
TEST(RouteLink, LinkWordPacksLevelSignFlagAndMagnitude) {
  struct Case {
    int32_t number;
    uint32_t level;
    bool flag;
    uint32_t word;
  };
  const Case cases[] = {
      {-5, 2, true, 0xBA},  // 160 magnitude + 8 sign + 16 flag + 2 level
      {-5, 2, false, 0xAA},
      {5, 7, false, 0xA7},
      {0, 3, true, 0x13},
      // The level keeps its low three bits only.
      {1, 9, false, 0x21},
      // The magnitude's low 27 bits: the largest fits, the sign of INT32_MIN survives with magnitude 0.
      {0x07FFFFFF, 0, false, 0xFFFFFFE0},
      {INT32_MIN, 0, false, 0x08},
  };
  for (const Case& c : cases) {
    RouteLink link(c.number, c.level, {});
    link.SetFlag(c.flag);
    EXPECT_EQ(link.LinkWord(), c.word) << c.number;
    EXPECT_EQ(link.GetLevel(), c.level & 7) << c.number;
    EXPECT_EQ(link.GetFlag(), c.flag) << c.number;
    // INT32_MIN cannot be read back: its magnitude 0x80000000 has no bit among the low 27, so the
    // word keeps just the sign.
    if (c.number != INT32_MIN) {
      EXPECT_EQ(link.GetNumber(), c.number);
    }
  }
}

TEST(RouteLink, SetLinkNumberKeepsLevelAndFlag) {
  RouteLink link(-5, 2, {});
  link.SetFlag(true);
  // The sign belongs to the number: going from -5 to 0 clears bit 3 as well, which leaves 16 for
  // the flag and 2 for the level.
  link.SetLinkNumber(0);
  EXPECT_EQ(link.LinkWord(), 0x12u);
  EXPECT_EQ(link.GetNumber(), 0);
  link.SetLinkNumber(-7);
  EXPECT_EQ(link.GetNumber(), -7);
  EXPECT_EQ(link.GetLevel(), 2u);
  EXPECT_TRUE(link.GetFlag());
  // Back from -7 to 7 the sign bit must go again; left behind, it would give 0xFA instead of 0xF2.
  link.SetLinkNumber(7);
  EXPECT_EQ(link.LinkWord(), (7u << 5) | 0x12u);
}

TEST(RouteLink, DefaultAndCopiedLinks) {
  const RouteLink& none = NoRouteLink();
  EXPECT_EQ(none.LinkWord(), 0u);
  EXPECT_TRUE(none.GetPoints().empty());
  EXPECT_TRUE(none.GetChildren().empty());
  EXPECT_EQ(none.ItemNumber(), 0);
  EXPECT_EQ(none.ChildAt(0), nullptr);
  // The value is FLT_MAX, the largest finite float, in hexadecimal notation.
  EXPECT_EQ(none.GetMetric1(), 0x1.fffffep127f);
  EXPECT_EQ(none.GetMetric2(), 0x1.fffffep127f);

  CostedRouteLink child(3, 0, {{1, 1}});
  CostedRouteLink link(-4, 1, {{0, 0}, {1, 1}});
  // The list holds plain addresses that the link does not own: the child is a local variable and
  // stands here twice. An index equal to the size gives null below.
  link.Children() = {&child, &child};
  // Bits 1 and 15 are set, so the check on the copy covers both ends of the 16-bit mask.
  link.SetReferenceMask(0x8002);
  link.SetItemNumber(9);
  link.SetTravelTime(42);
  link.remaining_time = 0.5f;
  link.remaining_length = 800.0f;
  EXPECT_EQ(link.ChildAt(1), &child);
  EXPECT_EQ(link.ChildAt(2), nullptr);
  EXPECT_EQ(link.GetMetric3(), 0x1.fffffep127f);

  CostedRouteLink copy;
  // Set before the assignment and different from the source's 0.5, so the check below can tell a
  // kept value from a copied one.
  copy.remaining_time = 2.0f;
  copy = link;
  EXPECT_EQ(copy.LinkWord(), link.LinkWord());
  EXPECT_EQ(copy.GetPoints().size(), 2u);
  EXPECT_EQ(copy.ItemNumber(), 9);
  EXPECT_EQ(copy.GetChildren(), link.GetChildren());
  EXPECT_EQ(copy.ReferenceMask(), 0x8002);
  EXPECT_EQ(copy.GetTravelTime(), 42);
  // The remaining time and length belong to the item, not to what it was assigned from.
  EXPECT_EQ(copy.remaining_time, 2.0f);
  EXPECT_EQ(copy.remaining_length, 0.0f);
}

TEST(RouteLink, ReferenceBitsCoverTheFirstSixteenChildren) {
  RouteLink link;
  link.SetReferenceMask(0xFFFF);
  for (const uint32_t child : {0u, 1u, 15u}) EXPECT_TRUE(link.IsReference(child)) << child;
  // All sixteen bits are set, so an index wrapped to 16 or 32 would find a set bit (40 would
  // become 8). Larger indices have to be refused by their range.
  for (const uint32_t child : {16u, 20u, 40u, 0xFFFFFFFFu}) EXPECT_FALSE(link.IsReference(child)) << child;
  link.SetReferenceMask(0x0002);
  EXPECT_FALSE(link.IsReference(0));
  EXPECT_TRUE(link.IsReference(1));
  // 17 wrapped to 16 would be 1, the one bit set here, and would wrongly answer true.
  EXPECT_FALSE(link.IsReference(17));
}

TEST(RouteLinkOrder, NumberUnsignedThenLastPoint) {
  struct Case {
    int32_t number_a;
    GeoPoint last_a;
    int32_t number_b;
    GeoPoint last_b;
    bool a_first;
    bool b_first;
  };
  const Case cases[] = {
      {3, {9, 9}, -1, {0, 0}, true, false},  // -1 is 0xFFFFFFFF unsigned
      {-1, {0, 0}, -2, {0, 0}, false, true},
      {4, {1, 2}, 4, {1, 3}, true, false},
      {4, {0, 5}, 4, {1, 0}, true, false},   // x before y
      {4, {1, 2}, 4, {1, 2}, false, false},  // equivalent
  };
  for (const Case& c : cases) {
    // The first points differ in every case, so the equivalent pair also shows that they play no
    // part in the order.
    const RouteLink a(c.number_a, 0, {{7, 7}, c.last_a});
    const RouteLink b(c.number_b, 0, {{8, 8}, c.last_b});
    // Both directions are asked because two links are equivalent exactly when neither comes before
    // the other.
    EXPECT_EQ(RouteLinkOrder(a, b), c.a_first) << c.number_a << " " << c.number_b;
    EXPECT_EQ(RouteLinkOrder(b, a), c.b_first) << c.number_a << " " << c.number_b;
  }
  // A link without shape orders as ending at (0, 0).
  EXPECT_TRUE(RouteLinkOrder(RouteLink(4, 0, {}), RouteLink(4, 0, {{0, 1}})));
  EXPECT_FALSE(RouteLinkOrder(RouteLink(4, 0, {}), RouteLink(4, 0, {{0, 0}})));
}

// The shape is turned in place, or left alone, so that the wanted end lies at the reference. On a
// tie the last point counts as the nearer one: from (2.5, 1) both ends are 3.5 away, so the shape
// turns when it should begin there and stays when it should end there.
TEST(RouteLinkShape, OrientPointsBeginsOrEndsAtTheNearerEnd) {
  struct Case {
    Shape points;
    GeoPoint reference;
    bool at_end;
    Shape expected;
  };
  const Case cases[] = {
      {{{0, 0}, {5, 0}}, {5, 0}, false, {{5, 0}, {0, 0}}},
      {{{0, 0}, {5, 0}}, {0, 0}, false, {{0, 0}, {5, 0}}},
      {{{0, 0}, {5, 0}}, {2.5f, 1}, false, {{5, 0}, {0, 0}}},  // equal distances turn it
      {{{0, 0}, {5, 0}}, {0, 0}, true, {{5, 0}, {0, 0}}},
      {{{0, 0}, {5, 0}}, {5, 0}, true, {{0, 0}, {5, 0}}},
      {{{0, 0}, {5, 0}}, {2.5f, 1}, true, {{0, 0}, {5, 0}}},  // equal distances keep it
      // Sum of coordinate differences, not the plane distance: from (3, 3) the first point is 6 away (4.24 in the
      // plane), the last 4.5 (4.5), so the last counts as nearer.
      {{{0, 0}, {1, 3}, {7.5f, 3}}, {3, 3}, false, {{7.5f, 3}, {1, 3}, {0, 0}}},
      {{{1, 1}}, {9, 9}, false, {{1, 1}}},
      {{}, {0, 0}, true, {}},
  };
  for (const Case& c : cases) {
    Shape points = c.points;
    OrientPoints(points, c.reference, c.at_end);
    EXPECT_EQ(points, c.expected) << Text(c.points) << " ref " << c.reference.x << "," << c.reference.y << " at end "
                                  << c.at_end << " gave " << Text(points);
  }
}

// The two cuts are not mirror images. The start cut puts the point before the nearest vertex and
// keeps that vertex, unless it is vertex 0: 2.2 is nearest to vertex 2, so (2, 0) stays although
// the point lies beyond it. The end cut goes by segment: 1.2 lies between vertices 1 and 2, so
// vertices 0 and 1 stay and the point follows. Past the end, 3.5 still belongs to the last segment
// and takes the place of (3, 0).
TEST(RouteLinkShape, TrimShapeStartAndEnd) {
  const Shape line{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  struct Case {
    const char* what;
    bool start;
    Shape shape;
    GeoPoint point;
    Shape expected;
  };
  const Case cases[] = {
      {"start after vertex 2", true, line, {2.2f, 0.1f}, {{2.2f, 0.1f}, {2, 0}, {3, 0}}},
      {"start near vertex 3", true, line, {2.8f, 0.1f}, {{2.8f, 0.1f}, {3, 0}}},
      {"start before the shape never keeps vertex 0", true, line, {-1, 0}, {{-1, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {"start on one point", true, {{5, 5}}, {1, 1}, {{1, 1}}},
      {"start on nothing", true, {}, {1, 1}, {{1, 1}}},
      {"end on segment 2", false, line, {1.2f, 0.1f}, {{0, 0}, {1, 0}, {1.2f, 0.1f}}},
      {"end before the shape keeps vertex 0", false, line, {-1, 0}, {{0, 0}, {-1, 0}}},
      {"end past the shape", false, line, {3.5f, 0}, {{0, 0}, {1, 0}, {2, 0}, {3.5f, 0}}},
      {"end on one point", false, {{5, 5}}, {1, 1}, {{5, 5}, {1, 1}}},
      {"end on nothing", false, {}, {1, 1}, {{1, 1}}},
  };
  for (const Case& c : cases) {
    // Both cuts change the shape in place, so each case works on a copy.
    Shape shape = c.shape;
    if (c.start) {
      TrimShapeStart(c.point, shape);
    } else {
      TrimShapeEnd(c.point, shape);
    }
    EXPECT_EQ(shape, c.expected) << c.what << ": " << Text(shape);
  }
}

}  // namespace
