// Ends of a leg on links of a small grid: the seeding codes of closed, one-way, marked and missing links, dead
// ends on a first attempt, and the route's end items cut to the endpoints, including a route on one link.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "routing/calculation/route_calculator.h"
#include "routing/calculation/tests/support/calc_test_network.h"

namespace {

using calc_test::AtPoint;
using calc_test::EntryChange;
using calc_test::GridLevel;

// A 5 x 3 grid, 200 m blocks, and a dead-end crossing 200 m south of (0, 0) on road 3000.
class EndpointTest : public calc_test::CalcFixture {
 protected:
  void Build(const std::vector<EntryChange>& changes) {
    const GeoPoint south = m_grid.Position(0, 0).OffsetMetres(0.0f, -200.0f);
    m_dead_end = m_grid.Level().AddCrossing(south.x, south.y);
    m_grid.Level().AddRoad(m_grid.Index(0, 0), m_dead_end, 3000, 40);
    ASSERT_NO_FATAL_FAILURE(AddChangedLevel(m_grid.Level(), changes));
  }
  // The road east of (c, r), `offset` metres from (c, r).
  RoutePosition East(int c, int r, float offset) const {
    return OnLink(m_grid.Level(), m_grid.Index(c, r), m_grid.Index(c + 1, r), m_grid.HorizontalId(c, r), offset);
  }
  // The same road referenced from its eastern end.
  RoutePosition EastFromItsEnd(int c, int r, float offset) const {
    return OnLink(m_grid.Level(), m_grid.Index(c + 1, r), m_grid.Index(c, r), m_grid.HorizontalId(c, r), offset);
  }
  static RouteRequestFlags Flags(bool first_attempt) {
    RouteRequestFlags flags;
    flags.first_attempt = first_attempt ? 1 : 0;
    return flags;
  }

  GridLevel m_grid{5, 3, 200.0f};
  int m_dead_end = -1;
};

TEST_F(EndpointTest, SeedingCodesOfTheEndpointLinks) {
  const int e = m_grid.Index(1, 1);
  const int32_t id = m_grid.HorizontalId(1, 1);
  struct Case {
    const char* name;
    std::vector<EntryChange> changes;
    bool start_side;  // the changed link carries the start, else the destination
    bool first_attempt;
    RouteCode code;
  };
  const Case cases[] = {
      {"two-way", {}, true, false, RouteCode::kRouteFound},
      {"closed start", {{e, id, 0}}, true, false, RouteCode::kStartClosed},
      {"closed start, class 24 stays open", {{e, id, 0, 24}}, true, false, RouteCode::kRouteFound},
      {"closed start, class 26", {{e, id, 0, 26}}, true, false, RouteCode::kStartClass26},
      {"closed start, class 28", {{e, id, 0, 28}}, true, false, RouteCode::kStartClass26},
      {"closed destination", {{e, id, 0}}, false, false, RouteCode::kDestinationClosed},
      {"closed destination, class 24", {{e, id, 0, 24}}, false, false, RouteCode::kRouteFound},
      {"closed destination, class 26", {{e, id, 0, 26}}, false, false, RouteCode::kDestinationClass26},
      {"one-way against the start, first attempt", {{e, id, 3}}, true, true, RouteCode::kStartUnusable},
      {"one-way against the start, retry", {{e, id, 3}}, true, false, RouteCode::kRouteFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_store = NetworkStorePtr(new RoadNetworkStore);
    m_store->SetEngineLink(m_link.ptr);
    m_grid = GridLevel(5, 3, 200.0f);
    ASSERT_NO_FATAL_FAILURE(Build(c.changes));
    RouteCalculatorPtr calculator = NewCalculator();
    const RoutePosition on_link = East(1, 1, 50.0f);
    const RoutePosition other = AtPoint(m_grid.Position(4, 2));
    const RouteCode code = c.start_side ? calculator->Calculate(on_link, other, Flags(c.first_attempt))
                                        : calculator->Calculate(other, on_link, Flags(c.first_attempt));
    EXPECT_EQ(code, c.code);
  }
}

TEST_F(EndpointTest, MissingLinksDeadEndsAndClosingMarks) {
  ASSERT_NO_FATAL_FAILURE(Build({}));
  RouteCalculatorPtr calculator = NewCalculator();
  const RoutePosition node = AtPoint(m_grid.Position(4, 2));
  // The snap takes only crossings that have the position's link: a link the network lacks is not snapped.
  RoutePosition unknown = East(1, 1, 50.0f);
  unknown.link_id = 999;
  EXPECT_EQ(calculator->Calculate(unknown, node, Flags(false)), RouteCode::kStartNotSnapped);
  EXPECT_EQ(calculator->Calculate(node, unknown, Flags(false)), RouteCode::kDestinationNotSnapped);

  // Towards the dead end: a first attempt refuses, a retry turns back.
  const RoutePosition into_dead_end =
      OnLink(m_grid.Level(), m_grid.Index(0, 0), m_dead_end, 3000, 100.0f);
  EXPECT_EQ(calculator->Calculate(into_dead_end, node, Flags(true)), RouteCode::kStartDeadEnd);
  EXPECT_EQ(calculator->Calculate(into_dead_end, node, Flags(false)), RouteCode::kRouteFound);

  // A closing mark on the start's road, then on the destination's.
  MarkRecord mark;
  mark.entries.push_back(MarkEntry{m_grid.HorizontalId(1, 1), m_grid.Position(1, 1)});
  mark.value = std::make_shared<MarkValue>(0x80);
  ASSERT_TRUE(m_store->MarkLinks(mark));
  EXPECT_EQ(calculator->Calculate(East(1, 1, 50.0f), node, Flags(false)), RouteCode::kStartClosedByMark);
  EXPECT_EQ(calculator->Calculate(node, East(1, 1, 50.0f), Flags(false)), RouteCode::kDestinationClosedByMark);
  RouteRequestFlags without_marks = Flags(false);
  without_marks.use_marks = 0;
  EXPECT_EQ(calculator->Calculate(East(1, 1, 50.0f), node, without_marks), RouteCode::kRouteFound);
}

TEST_F(EndpointTest, EndItemsAreCutToTheEndpoints) {
  ASSERT_NO_FATAL_FAILURE(Build({}));
  RouteCalculatorPtr calculator = NewCalculator();
  const RoutePosition start = East(1, 1, 50.0f);
  const RoutePosition destination = East(3, 1, 120.0f);
  ASSERT_EQ(calculator->Calculate(start, destination, Flags(true)), RouteCode::kRouteFound);
  const auto& items = calculator->GetResult(-1, true)->list.items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].link_id, start.link_id);
  EXPECT_EQ(items[0].length, 150);
  EXPECT_EQ(items[0].start.x, start.x);
  EXPECT_EQ(items[0].start.y, start.y);
  EXPECT_EQ(items[1].link_id, m_grid.HorizontalId(2, 1));
  EXPECT_EQ(items[1].length, 200);
  EXPECT_EQ(items[2].link_id, destination.link_id);
  EXPECT_EQ(items[2].length, 120);
  EXPECT_FLOAT_EQ(calculator->GetLength(), 470.0f);

  // Behind the start: a first attempt goes round the block, a retry turns at once.
  const RoutePosition behind = East(0, 1, 100.0f);
  ASSERT_EQ(calculator->Calculate(start, behind, Flags(true)), RouteCode::kRouteFound);
  const float round_the_block = calculator->GetLength();
  ASSERT_EQ(calculator->Calculate(start, behind, Flags(false)), RouteCode::kRouteFound);
  EXPECT_FLOAT_EQ(calculator->GetLength(), 150.0f);
  EXPECT_GT(round_the_block, 600.0f);

  // A start on a crossing: item 0 is the first link, whole.
  ASSERT_EQ(calculator->Calculate(AtPoint(m_grid.Position(1, 1)), destination, Flags(true)), RouteCode::kRouteFound);
  const auto& from_node = calculator->GetResult(-1, true)->list.items;
  ASSERT_FALSE(from_node.empty());
  EXPECT_EQ(from_node[0].link_id, m_grid.HorizontalId(1, 1));
  EXPECT_EQ(from_node[0].length, 200);
}

TEST_F(EndpointTest, RouteOnOneLinkIsOneItem) {
  ASSERT_NO_FATAL_FAILURE(Build({}));
  RouteCalculatorPtr calculator = NewCalculator();
  struct Case {
    const char* name;
    RoutePosition start;
    RoutePosition destination;
    bool first_attempt;
    int32_t length;
  };
  const Case cases[] = {
      {"ahead, same reference", East(1, 1, 30.0f), East(1, 1, 130.0f), true, 100},
      {"ahead, other reference", East(1, 1, 30.0f), EastFromItsEnd(1, 1, 70.0f), true, 100},
      {"behind, retry", East(1, 1, 130.0f), East(1, 1, 30.0f), false, 100},
      {"behind, other reference, retry", East(1, 1, 130.0f), EastFromItsEnd(1, 1, 150.0f), false, 80},
      {"half a metre apart", East(1, 1, 30.0f), East(1, 1, 30.5f), true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(calculator->Calculate(c.start, c.destination, Flags(c.first_attempt)), RouteCode::kRouteFound);
    const auto& items = calculator->GetResult(-1, true)->list.items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].link_id, c.start.link_id);
    EXPECT_EQ(items[0].length, c.length);
    EXPECT_EQ(items[0].start.x, c.start.x);
    EXPECT_FLOAT_EQ(calculator->GetLength(), static_cast<float>(c.length));
  }
  // Behind the start on a first attempt: round the block, never one item.
  ASSERT_EQ(calculator->Calculate(East(1, 1, 130.0f), East(1, 1, 30.0f), Flags(true)), RouteCode::kRouteFound);
  EXPECT_GT(calculator->GetResult(-1, true)->list.items.size(), 1u);
}

TEST_F(EndpointTest, EndItemsTakeTheTimeOfTheirPartAtTheLinkSpeed) {
  ASSERT_NO_FATAL_FAILURE(Build({}));
  // Walking: 5 km/h on every class below 16.
  RouteCalculatorPtr calculator = NewCalculator(calc_test::TestProfile(1, 12));
  struct Case {
    RoutePosition start;
    RoutePosition destination;
  };
  const Case cases[] = {{East(1, 1, 50.0f), East(3, 1, 120.0f)}, {East(1, 1, 190.0f), East(3, 1, 3.0f)}};
  for (const Case& c : cases) {
    ASSERT_EQ(calculator->Calculate(c.start, c.destination, Flags(true)), RouteCode::kRouteFound);
    const auto& items = calculator->GetResult(-1, true)->list.items;
    ASSERT_GE(items.size(), 2u);
    int32_t seconds = 0;
    for (const RouteItem& item : items) {
      EXPECT_NEAR(item.travel_time, item.length * 3.6 / 5.0, 1.0) << item.link_id << " " << item.length;
      seconds += item.travel_time;
    }
    EXPECT_NEAR(calculator->GetDuration() * 3600.0f, static_cast<float>(seconds), 1.0f);
  }
}

// Start and destination on one one-way road (east only), referenced from the same end or from opposite ends: ahead
// of the start one item, behind it round the block; the backward phase's seed of the destination is a start
// target exactly when the start lies on its way to the destination.
TEST_F(EndpointTest, OneWayRoadWithBothEnds) {
  const int32_t id = m_grid.HorizontalId(1, 1);
  ASSERT_NO_FATAL_FAILURE(Build({{m_grid.Index(1, 1), id, 1}, {m_grid.Index(2, 1), id, 3}}));
  RouteCalculatorPtr calculator = NewCalculator();
  struct Case {
    const char* name;
    RoutePosition start;
    RoutePosition destination;
    int32_t length;  // 0: round the block
  };
  const Case cases[] = {
      {"ahead, same reference", East(1, 1, 30.0f), East(1, 1, 130.0f), 100},
      {"ahead, other reference", East(1, 1, 30.0f), EastFromItsEnd(1, 1, 70.0f), 100},
      {"behind, same reference", East(1, 1, 130.0f), East(1, 1, 30.0f), 0},
      {"behind, other reference", East(1, 1, 130.0f), EastFromItsEnd(1, 1, 170.0f), 0},
  };
  for (const bool first_attempt : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (first_attempt ? ", first attempt" : ", retry"));
      ASSERT_EQ(calculator->Calculate(c.start, c.destination, Flags(first_attempt)), RouteCode::kRouteFound);
      if (c.length != 0) {
        EXPECT_EQ(calculator->GetResult(-1, true)->list.items.size(), 1u);
        EXPECT_FLOAT_EQ(calculator->GetLength(), static_cast<float>(c.length));
      } else {
        EXPECT_GT(calculator->GetLength(), 600.0f);
      }
    }
  }
}

// Crossing (2, 1) forbids arriving from the west and leaving north. A start on the road from the west and a
// destination on the road north meet at that crossing, which is both the start's end and a destination seed: the
// route must not make the forbidden turn there.
class TurnAtTheMeetingTest : public EndpointTest {};

TEST_F(TurnAtTheMeetingTest, ForbiddenTurnAtASharedEndIsNotTaken) {
  // Interior crossings list their links south, west, east, north (the order the grid adds its roads).
  m_grid.Level().SetTurns(m_grid.Index(2, 1), {MakeTurnByte(1, 3)});
  ASSERT_NO_FATAL_FAILURE(Build({}));
  RouteCalculatorPtr calculator = NewCalculator();
  const RoutePosition start = East(1, 1, 50.0f);
  const RoutePosition north = OnLink(m_grid.Level(), m_grid.Index(2, 1), m_grid.Index(2, 2),
                                     m_grid.VerticalId(2, 1), 100.0f);
  ASSERT_EQ(calculator->Calculate(start, north, Flags(true)), RouteCode::kRouteFound);
  const auto& items = calculator->GetResult(-1, true)->list.items;
  ASSERT_GE(items.size(), 2u);
  EXPECT_FALSE(items.size() == 2 && items[1].link_id == north.link_id) << "turned at the forbidden turn";
  EXPECT_GT(calculator->GetLength(), 250.0f);
  // From the east the same turn is allowed: 150 m to the crossing, 100 m up.
  const RoutePosition from_east = EastFromItsEnd(2, 1, 50.0f);
  RouteRequestFlags retry = Flags(false);
  ASSERT_EQ(calculator->Calculate(from_east, north, retry), RouteCode::kRouteFound);
  EXPECT_FLOAT_EQ(calculator->GetLength(), 250.0f);
}

}  // namespace
