// Routes over a small store in both builds: expanding optimised links into source segments with their times,
// expanding one link, link marks with their directions, and locating positions past closed links.
#include <initializer_list>

#include <gtest/gtest.h>

#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "routing/network/network_flavour.h"
#include "routing/network/road_network_store.h"
#include "routing/network/tests/support/store_fixture.h"

namespace {

using store_test::TestLevel;

const GeoPoint kOrigin{8.4f, 49.0f};

// Z - A - B - C northwards, 250 m apart: source segments 10 (Z-A), 11 (A-B) and 12 (B-C), 250 m each. Identifiers
// from 40 are optimised: 40 = [11, 12], 44 = [11], 46 has no chain.
class RouteStoreTest : public store_test::StoreFixture {
 protected:
  void SetUp() override {
    for (int i = 0; i < 4; ++i) {
      const GeoPoint p = kOrigin.OffsetMetres(0.0f, 250.0f * i);
      m_level.AddCrossing(p.x, p.y);
    }
    m_level.AddRoad(kZ, kA, 10, 50);
    m_level.AddRoad(kA, kB, 11, 50);
    m_level.AddRoad(kB, kC, 12, 50);
    AddLevel(m_level, 40);
    WriteOptimisedToSimple({{40, 11}, {40, 12}, {40, 0}, {44, 11}, {44, 0}});
  }

  ElementRef Ref(int crossing) const { return ElementRef{m_level.Id(crossing), -1, 0}; }

  static RouteItem Item(int32_t link_id, int32_t length, int32_t time, ElementRef element = ElementRef::None()) {
    RouteItem item;
    item.link_id = link_id;
    item.length = length;
    item.travel_time = time;
    item.element = element;
    item.class_byte = 7;
    return item;
  }

  // What an expanded item must show: its link, the crossing it leaves and its time. No item leaves the expansion
  // marked as checked.
  struct ExpectedItem {
    int32_t link_id;
    int crossing;
    int32_t time;
  };
  void ExpectItems(const RouteItemList& route, std::initializer_list<ExpectedItem> expected) const {
    ASSERT_EQ(route.items.size(), expected.size());
    size_t i = 0;
    for (const ExpectedItem& e : expected) {
      EXPECT_EQ(route.items[i].link_id, e.link_id) << i;
      EXPECT_EQ(route.items[i].element, Ref(e.crossing)) << i;
      EXPECT_EQ(route.items[i].travel_time, e.time) << i;
      EXPECT_FALSE(route.items[i].link_checked) << i;
      ++i;
    }
  }

  // An element and a cursor standing on its link with that id (the cursor reads through the element).
  struct OnLink {
    ElementPtr element;
    CursorPtr cursor;
  };
  OnLink CursorOn(int crossing, int32_t link_id) {
    OnLink on{m_store->GetElement(Ref(crossing)), nullptr};
    for (on.cursor = m_store->CreateNodeCursor(on.element, 0, 0); on.cursor->IsValid(); on.cursor->Next()) {
      if (on.cursor->GetLinkId() == link_id) return on;
    }
    ADD_FAILURE() << "no link " << link_id;
    return on;
  }

  MarkRecord Mark(std::vector<int32_t> segments, uint8_t byte, bool directional = false) {
    MarkRecord mark;
    for (const int32_t id : segments) {
      // Each segment is anchored at its southern end, the crossing before it.
      mark.entries.push_back(MarkEntry{id, m_level.Position(id - 10)});
    }
    mark.value = std::make_shared<MarkValue>(byte);
    mark.directional = directional;
    return mark;
  }

  static constexpr int kZ = 0, kA = 1, kB = 2, kC = 3;
  TestLevel m_level;
};

TEST_F(RouteStoreTest, ExpandRouteGivesSourceSegmentsWithTheBuildsRounding) {
  RouteItemList route;
  route.items = {Item(10, 250, 25, Ref(kZ)), Item(-1, 5, 5), Item(44, 250, 0)};
  route.destination = GeoPoint{1.0f, 2.0f};
  ASSERT_TRUE(m_store->ExpandRoute(route));
  ASSERT_EQ(route.items.size(), 2u);
  EXPECT_EQ(route.items[0].link_id, 10);
  EXPECT_EQ(route.items[0].element, Ref(kZ));
  const RouteItem& piece = route.items[1];
  EXPECT_EQ(piece.link_id, 11);
  EXPECT_EQ(piece.length, 250);
  // 250 m at 100 km/h (a stretch without time): 8.9999998 s truncated on the desktop, 9 s on the handheld.
  EXPECT_EQ(piece.travel_time, kHandheldNetwork ? 9 : 8);
  EXPECT_EQ(piece.element, Ref(kA));
  EXPECT_EQ(piece.start, m_level.Position(kA));
  EXPECT_EQ(piece.class_byte, 7);
  EXPECT_EQ(route.destination, (GeoPoint{1.0f, 2.0f}));
}

TEST_F(RouteStoreTest, ExpandRouteSharesTheTimeOfAStretchSlowerThanOneMetrePerSecond) {
  RouteItemList route;
  route.items = {Item(10, 250, 25, Ref(kZ)), Item(40, 500, 1000)};
  ASSERT_TRUE(m_store->ExpandRoute(route));
  ExpectItems(route, {{10, kZ, 25}, {11, kA, 500}, {12, kB, 500}});
}

// The pieces of an optimised stretch take as long as the stretch: 41 s over two equal pieces are 20 s and 21 s, where
// times worked out piece by piece from the stretch's speed would lose a second on each.
TEST_F(RouteStoreTest, ExpandRouteKeepsTheTimeOfAStretchOverItsPieces) {
  RouteItemList route;
  route.items = {Item(10, 250, 25, Ref(kZ)), Item(40, 500, 41)};
  ASSERT_TRUE(m_store->ExpandRoute(route));
  ExpectItems(route, {{10, kZ, 25}, {11, kA, 20}, {12, kB, 21}});
}

// A route without optimised links is placed where it stands: the stretch without a link goes, an item without a
// crossing takes the one its link leaves after the previous link, an item whose link does not leave its crossing
// takes the next one, and no item leaves the expansion marked as checked.
TEST_F(RouteStoreTest, ExpandRoutePlacesARouteWithoutChainsOnItsCrossings) {
  RouteItemList route;
  route.items = {Item(10, 250, 25, Ref(kZ)), Item(-1, 5, 5), Item(11, 250, 20), Item(12, 250, 15, Ref(kZ))};
  route.items[0].link_checked = true;
  ASSERT_TRUE(m_store->ExpandRoute(route));
  ExpectItems(route, {{10, kZ, 25}, {11, kA, 20}, {12, kB, 15}});
  ASSERT_EQ(route.items.size(), 3u);
  EXPECT_EQ(route.items[2].start, m_level.Position(kB));
}

TEST_F(RouteStoreTest, ExpandRouteReportsAnOptimisedLinkWithoutChain) {
  RouteItemList route;
  route.items = {Item(10, 250, 25, Ref(kZ)), Item(46, 250, 25)};
  EXPECT_FALSE(m_store->ExpandRoute(route));
  ASSERT_EQ(route.items.size(), 1u);
  EXPECT_EQ(route.items[0].link_id, 10);
}

TEST_F(RouteStoreTest, ExpandLinkFollowsTheChainFromItsCrossing) {
  RouteItemList out;
  ASSERT_TRUE(m_store->ExpandLink(40, Ref(kA), out));
  ASSERT_EQ(out.items.size(), 2u);
  EXPECT_EQ(out.items[0].link_id, 11);
  EXPECT_EQ(out.items[0].start, m_level.Position(kA));
  EXPECT_EQ(out.items[1].link_id, 12);
  EXPECT_EQ(out.items[1].start, m_level.Position(kB));
  for (const RouteItem& item : out.items) {
    EXPECT_EQ(item.length, 250);
    EXPECT_EQ(item.travel_time, 0);
    EXPECT_EQ(item.element, ElementRef::None());
  }
  // From a crossing the chain does not leave, and from no crossing.
  RouteItemList lost;
  EXPECT_FALSE(m_store->ExpandLink(40, Ref(kZ), lost));
  EXPECT_FALSE(m_store->ExpandLink(40, ElementRef::None(), lost));
}

TEST_F(RouteStoreTest, DirectionalMarkAppliesForwardFromItsAnchorAndBackwardOnTheReverse) {
  const MarkRecord mark = Mark({11}, 0, true);
  ASSERT_TRUE(m_store->MarkLinks(mark));
  EXPECT_EQ(m_store->GetMarkCount(0), 2);
  struct Case {
    int from;
    int direction;
    bool marked;
  };
  const Case cases[] = {
      {kA, 0, true}, {kA, 1, true}, {kA, 2, false},  // A -> B
      {kB, 0, true}, {kB, 1, false}, {kB, 2, true},  // B -> A
  };
  for (const Case& c : cases) {
    const OnLink on = CursorOn(c.from, 11);
    EXPECT_EQ(m_store->FindMark(*on.cursor, c.direction) != nullptr, c.marked) << c.from << " " << c.direction;
  }
  EXPECT_EQ(m_store->FindMark(*CursorOn(kA, 10).cursor, 0), nullptr);
}

TEST_F(RouteStoreTest, MarkPlacedTwiceAnswersOneValueAndUnmarksInTwoSteps) {
  const MarkRecord mark = Mark({11, 12}, 0x80 | 15);
  ASSERT_TRUE(m_store->MarkLinks(mark));
  ASSERT_TRUE(m_store->MarkLinks(mark));
  EXPECT_EQ(m_store->GetMarkCount(0), 8);
  const MarkValue* value = m_store->FindMark(*CursorOn(kB, 12).cursor, 1);
  ASSERT_EQ(value, mark.value.get());
  EXPECT_EQ(value->Value(), 30);
  EXPECT_TRUE(value->IsSpeed());

  // The routing module rewrites the shared byte; the store sees it at once.
  mark.value->Store(10);
  EXPECT_EQ(m_store->FindMark(*CursorOn(kC, 12).cursor, 2)->Value(), 20);

  ASSERT_TRUE(m_store->UnmarkLinks(mark));
  EXPECT_EQ(m_store->GetMarkCount(0), 4);
  EXPECT_EQ(m_store->FindMark(*CursorOn(kA, 11).cursor, 0), mark.value.get());
  ASSERT_TRUE(m_store->UnmarkLinks(mark));
  EXPECT_EQ(m_store->GetMarkCount(0), 0);
  EXPECT_EQ(m_store->FindMark(*CursorOn(kA, 11).cursor, 0), nullptr);
  EXPECT_FALSE(m_store->MarkLinks(MarkRecord{}));
}

TEST_F(RouteStoreTest, LocatePositionPassesOverCrossingsWhoseLinksAreAllClosed) {
  const GeoPoint near_a = kOrigin.OffsetMetres(30.0f, 260.0f);
  RoutePosition free;
  free.x = free.node_x = near_a.x;
  free.y = free.node_y = near_a.y;
  RoutePosition position = free;
  ASSERT_TRUE(m_store->LocatePosition(position));
  EXPECT_EQ((GeoPoint{position.x, position.y}), m_level.Position(kA));
  EXPECT_EQ((GeoPoint{position.node_x, position.node_y}), m_level.Position(kA));
  EXPECT_EQ(position.offset, 0.0f);

  // Closing 10 and 11 leaves B and C open: B's link 12 is still open.
  const MarkRecord lower = Mark({10, 11}, 0);
  ASSERT_TRUE(m_store->MarkLinks(lower));
  position = free;
  ASSERT_TRUE(m_store->LocatePosition(position));
  EXPECT_EQ((GeoPoint{position.x, position.y}), m_level.Position(kB));

  // Every link within 4500 m closed: nothing, and the position stays.
  const MarkRecord upper = Mark({12}, 0);
  ASSERT_TRUE(m_store->MarkLinks(upper));
  position = free;
  EXPECT_FALSE(m_store->LocatePosition(position));
  EXPECT_EQ(position.x, free.x);

  // A position on a known link: true while that link is open near its reference point.
  RoutePosition on_link = free;
  on_link.link_id = 12;
  on_link.node_x = m_level.Position(kB).x;
  on_link.node_y = m_level.Position(kB).y;
  EXPECT_FALSE(m_store->LocatePosition(on_link));
  ASSERT_TRUE(m_store->UnmarkLinks(upper));
  EXPECT_TRUE(m_store->LocatePosition(on_link));
  on_link.link_id = 99;
  EXPECT_FALSE(m_store->LocatePosition(on_link));
}

// Over two parts, a mark of a source segment also marks the optimised link of part 1 that contains it, in both of
// its travel directions, found by snapping at the segment's geometry.
TEST_F(RouteStoreTest, MarkOfASourceSegmentReachesTheOptimisedLinkAbove) {
  TestLevel upper;
  const int low = upper.AddCrossing(m_level.Position(kA).x, m_level.Position(kA).y);
  const int high = upper.AddCrossing(m_level.Position(kC).x, m_level.Position(kC).y);
  upper.AddOptimisedRoad(low, high, 50000);
  AddLevel(upper, 50000);
  WriteSimpleToOptimised({{11, 50000}, {12, 50000}});

  const MarkRecord mark = Mark({11}, 0);
  ASSERT_TRUE(m_store->MarkLinks(mark));
  EXPECT_EQ(m_store->GetMarkCount(0), 2);
  EXPECT_EQ(m_store->GetMarkCount(1), 4);
  const ElementPtr up = m_store->GetElement(ElementRef{upper.Id(low), -1, 1});
  CursorPtr link = m_store->CreateNodeCursor(up, 0, 0);
  ASSERT_TRUE(link->IsValid());
  ASSERT_EQ(link->GetLinkId(), 50000);
  EXPECT_EQ(m_store->FindMark(*link, 1), mark.value.get());
  EXPECT_EQ(m_store->FindMark(*link, 2), mark.value.get());

  ASSERT_TRUE(m_store->UnmarkLinks(mark));
  EXPECT_EQ(m_store->GetMarkCount(0), 0);
  EXPECT_EQ(m_store->GetMarkCount(1), 0);
  EXPECT_EQ(m_store->FindMark(*link, 0), nullptr);
}

}  // namespace
