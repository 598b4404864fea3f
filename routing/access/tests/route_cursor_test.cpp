// The route cursor over routes laid on the small built map (items as the calculator hands them out): shapes in the
// direction of travel, trimmed to the start and the destination, attribute words mirrored with reversed shapes,
// walking past both ends, the junction's branches and their shapes, clones and rewinds sharing the filled items.
#include "routing/access/route_cursor.h"

#include <gtest/gtest.h>

#include <vector>

#include "routing/access/tests/access_test_support.h"
#include "routing/access/tests/access_town.h"
#include "routing/network/map_set.h"

namespace access_test {
namespace {

RouteItem Item(GeoPoint start, int32_t link, int32_t length, uint8_t class_byte, uint8_t attribute_byte) {
  RouteItem item;
  item.start = start;
  item.link_id = link;
  item.length = length;
  item.travel_time = length / 10;
  item.class_byte = class_byte;
  item.attribute_byte = attribute_byte;
  return item;
}

void ExpectShape(const std::vector<GeoPoint>& shape, const std::vector<GeoPoint>& expected, const char* name) {
  ASSERT_EQ(shape.size(), expected.size()) << name;
  for (size_t i = 0; i < shape.size(); ++i) {
    EXPECT_NEAR(shape[i].x, expected[i].x, 1e-6) << name << " point " << i;
    EXPECT_NEAR(shape[i].y, expected[i].y, 1e-6) << name << " point " << i;
  }
}

class RouteCursorTest : public TownTest {
 protected:
  void SetUp() override {
    TownTest::SetUp();
    ScriptedCalculator* calculator = new ScriptedCalculator;
    m_owner = RouteCalculatorPtr(calculator);
    calculator->network = MapSet::Current().Open(Town().Description(), m_engine);
    ASSERT_TRUE(calculator->network);
  }
  void TearDown() override {
    m_owner = RouteCalculatorPtr();
    TownTest::TearDown();
  }

  RouteCursorPtr Cursor(std::vector<RouteItem> items, GeoPoint destination) {
    CalculatedRoutePtr route(new CalculatedRoute());
    route->list.items = std::move(items);
    route->list.destination = destination;
    route->ResetFilledFlags();
    return RouteCursorPtr(new RouteCursor(m_owner, route, m_engine, 1, false));
  }

  uint32_t RoadWord(int32_t id) {
    uint32_t word = 0;
    m_engine->GetObjectByKey(id)->RoadAttributes(word);
    return word;
  }

  uint32_t TypeCode(int32_t id) { return m_engine->GetObjectByKey(id)->TypeCode(); }

  RouteCalculatorPtr m_owner;
};

// From (8.403, 49.0) east along A, then north along B (stored from north to south) to (8.41, 49.004).
TEST_F(RouteCursorTest, ShapesRunInTheDirectionOfTravelFromStartToDestination) {
  const GeoPoint start{8.403f, 49.0f};
  const GeoPoint destination{8.41f, 49.004f};
  RouteCursorPtr cursor =
      Cursor({Item(start, Town().a, 500, 0x05, 0x01), Item(kJunction, Town().b, 400, 0x06, 0x00)}, destination);
  ASSERT_TRUE(cursor->IsValid());
  std::vector<RouteItem> first;
  std::vector<RouteItem> second;
  cursor->GetBranches(first, second);
  EXPECT_TRUE(first.empty());
  EXPECT_TRUE(second.empty());

  // The first link begins exactly at the start and ends at the vertex nearest the second link's start.
  EXPECT_EQ(cursor->Current().shape.front(), start);
  ExpectShape(cursor->Current().shape, {start, kMiddle, kJunction}, "first link");
  EXPECT_EQ(cursor->Current().attributes, RouteCursor::FillAttributes(RoadWord(Town().a), 0x05, 0x01));

  ASSERT_TRUE(cursor->Next());
  ExpectShape(cursor->Current().shape, {kJunction, destination}, "last link, reversed and trimmed");
  EXPECT_EQ(cursor->Current().attributes,
            RouteCursor::MirrorAttributes(RouteCursor::FillAttributes(RoadWord(Town().b), 0x06, 0x00)));

  // Past the end: the zeroed item; one step back reloads the last link.
  EXPECT_FALSE(cursor->Next());
  EXPECT_FALSE(cursor->IsValid());
  EXPECT_EQ(cursor->Current().link_id, 0);
  EXPECT_EQ(cursor->Current().length, 0);
  EXPECT_TRUE(cursor->Current().shape.empty());
  ASSERT_TRUE(cursor->Previous());
  EXPECT_EQ(cursor->Current().link_id, Town().b);
  ASSERT_TRUE(cursor->Previous());
  EXPECT_FALSE(cursor->Previous());
  EXPECT_FALSE(cursor->IsValid());
  EXPECT_TRUE(cursor->Next());
  EXPECT_EQ(cursor->Index(), 0);
}

TEST_F(RouteCursorTest, ARouteOfOneLinkRunsFromStartToDestination) {
  const GeoPoint start{8.407f, 49.0f};
  const GeoPoint destination{8.402f, 49.0f};
  RouteCursorPtr cursor = Cursor({Item(start, Town().a, 365, 0x05, 0x01)}, destination);
  ASSERT_TRUE(cursor->IsValid());
  ExpectShape(cursor->Current().shape, {start, kMiddle, destination}, "westward on A");
  EXPECT_EQ(cursor->Current().attributes,
            RouteCursor::MirrorAttributes(RouteCursor::FillAttributes(RoadWord(Town().a), 0x05, 0x01)));
}

TEST_F(RouteCursorTest, TheJunctionListsTheOtherRoadsWithTheirShapes) {
  const GeoPoint start{8.403f, 49.0f};
  const GeoPoint destination{8.41f, 49.004f};
  RouteCursorPtr cursor =
      Cursor({Item(start, Town().a, 500, 0x05, 0x01), Item(kJunction, Town().b, 400, 0x06, 0x00)}, destination);
  ASSERT_TRUE(cursor->Next());
  std::vector<RouteItem> first;
  std::vector<RouteItem> second;
  cursor->GetBranches(first, second);
  // C may be taken; D, one way towards the junction, may not.
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0].link_id, Town().c);
  EXPECT_EQ(second[0].link_id, Town().d);
  EXPECT_LT(RouteFlatDistance(kJunction, first[0].start), 5.0);
  // Each road's object type comes with it, read along with its shape: the junction's readers need not fetch it again.
  EXPECT_NE(TypeCode(Town().c), 0u);
  EXPECT_EQ(first[0].type_code, TypeCode(Town().c));
  EXPECT_EQ(second[0].type_code, TypeCode(Town().d));
  EXPECT_EQ(cursor->Current().type_code, TypeCode(Town().b));
  std::vector<GeoPoint> shape;
  ASSERT_TRUE(cursor->GetLinkShape(first[0], shape));
  ExpectShape(shape, {kJunction, kEast}, "branch C");
  ASSERT_TRUE(cursor->GetLinkShape(second[0], shape));
  ExpectShape(shape, {kJunction, GeoPoint{8.41f, 48.99f}}, "branch D, from the junction");

  // Route links are found from the current link back to the first, with the shapes the walk gave them.
  RouteCursorPtr rewound = cursor->Rewind();
  ASSERT_TRUE(rewound);
  EXPECT_EQ(rewound->Index(), 0);
  const RouteItem first_link = rewound->Current();
  ASSERT_TRUE(cursor->GetLinkShape(first_link, shape));
  ExpectShape(shape, {start, kMiddle, kJunction}, "first link through GetLinkShape");
  EXPECT_FALSE(rewound->GetLinkShape(first[0], shape)) << "branches exist only where they were asked for";

  // A clone keeps the position and the branches.
  RouteCursorPtr clone = cursor->Clone();
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->Index(), 1);
  ASSERT_TRUE(clone->GetLinkShape(first[0], shape));
  ExpectShape(shape, {kJunction, kEast}, "branch C of the clone");
  EXPECT_EQ(clone->Current().shape.size(), cursor->Current().shape.size());
}

}  // namespace
}  // namespace access_test
