// Legs on small grids in both builds: the codes of the leg (found, same position, not snapped), the route's items
// from start to destination with their length, and what a new calculator answers.
#include <gtest/gtest.h>

#include <cmath>

#include "routing/calculation/route_calculator.h"
#include "routing/calculation/tests/support/calc_test_network.h"

namespace {

using calc_test::AtPoint;
using calc_test::GridLevel;

class LegTest : public calc_test::CalcFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(AddChangedLevel(m_grid.Level(), {})); }
  GridLevel m_grid{5, 5, 200.0f};
};

TEST_F(LegTest, NewCalculatorHasNoRouteAndTheTreeSlotIsNotBuilt) {
  RouteCalculatorPtr calculator = CreateRouteCalculator();
  ASSERT_TRUE(calculator);
  EXPECT_EQ(calculator->GetLength(), -1.0f);
  EXPECT_EQ(calculator->GetDuration(), -1.0f);
  EXPECT_TRUE(calculator->GetResult(-1, true)->list.items.empty());
  EXPECT_EQ(calculator->CalculateRoute(nullptr), RouteCode::kNoRouteGraph);
  EXPECT_FALSE(calculator->GetNetwork());
}

TEST_F(LegTest, RouteBetweenTwoCrossingsRunsAlongTheGrid) {
  RouteCalculatorPtr calculator = NewCalculator();
  const RoutePosition start = AtPoint(m_grid.Position(0, 0));
  const RoutePosition destination = AtPoint(m_grid.Position(3, 2));
  ASSERT_EQ(calculator->Calculate(start, destination, RouteRequestFlags{}), RouteCode::kRouteFound);
  const CalculatedRoutePtr route = calculator->GetResult(-1, true);
  ASSERT_TRUE(route);
  const auto& items = route->list.items;
  ASSERT_FALSE(items.empty());
  // Five blocks of 200 m, whatever the order of the turns.
  int32_t link_metres = 0;
  for (const RouteItem& item : items) {
    if (item.link_id != -1) link_metres += item.length;
  }
  EXPECT_EQ(link_metres, 1000);
  EXPECT_NEAR(calculator->GetLength(), 1000.0f, 10.0f);
  EXPECT_GT(calculator->GetDuration(), 0.0f);
  EXPECT_EQ(route->list.destination.x, destination.x);
  EXPECT_EQ(route->list.destination.y, destination.y);
  // Consecutive link items join: each starts where the previous one's road ends.
  const RouteItem* previous = nullptr;
  for (const RouteItem& item : items) {
    if (item.link_id == -1) continue;
    if (previous != nullptr) {
      EXPECT_NEAR(GreatCircleDistance(previous->start, item.start), 200.0, 2.0) << item.link_id;
    }
    previous = &item;
  }
  const RouteSearchStatistics* stats = GetRouteStatistics(*calculator);
  ASSERT_NE(stats, nullptr);
  EXPECT_EQ(stats->top_level, 0);
  EXPECT_GT(stats->settled[RouteSearchStatistics::kBackward][0], 0u);
}

// The leg's statistics count the crossing positions the store had to compute: some on a store that knows none yet,
// none when the same leg runs again (the store keeps what it computed), and the answer stays the same.
TEST_F(LegTest, StatisticsCountThePositionsTheStoreComputed) {
  RouteCalculatorPtr calculator = NewCalculator();
  const RoutePosition start = AtPoint(m_grid.Position(0, 0));
  const RoutePosition destination = AtPoint(m_grid.Position(4, 3));
  const RouteSearchStatistics* stats = GetRouteStatistics(*calculator);
  ASSERT_NE(stats, nullptr);
  ASSERT_EQ(calculator->Calculate(start, destination, RouteRequestFlags{}), RouteCode::kRouteFound);
  EXPECT_GT(stats->node_position_calls, 0u);
  const float length = calculator->GetLength();
  ASSERT_EQ(calculator->Calculate(start, destination, RouteRequestFlags{}), RouteCode::kRouteFound);
  EXPECT_EQ(stats->node_position_calls, 0u);
  EXPECT_EQ(calculator->GetLength(), length);
}

TEST_F(LegTest, SamePositionEmptiesTheResult) {
  RouteCalculatorPtr calculator = NewCalculator();
  const RoutePosition a = AtPoint(m_grid.Position(0, 0));
  const RoutePosition b = AtPoint(m_grid.Position(4, 4));
  ASSERT_EQ(calculator->Calculate(a, b, RouteRequestFlags{}), RouteCode::kRouteFound);
  EXPECT_GT(calculator->GetLength(), 0.0f);
  const CalculatedRoutePtr older = calculator->GetResult(-1, true);
  const size_t older_items = older->list.items.size();
  EXPECT_EQ(calculator->Calculate(a, a, RouteRequestFlags{}), RouteCode::kSamePosition);
  EXPECT_TRUE(calculator->GetResult(-1, true)->list.items.empty());
  EXPECT_EQ(calculator->GetLength(), 0.0f);
  EXPECT_EQ(calculator->GetDuration(), 0.0f);
  // The list an older reader holds is its own.
  EXPECT_EQ(older->list.items.size(), older_items);
}

TEST_F(LegTest, EndsFarFromTheNetworkAreNotSnapped) {
  RouteCalculatorPtr calculator = NewCalculator();
  const RoutePosition near = AtPoint(m_grid.Position(1, 1));
  const GeoPoint origin = m_grid.Position(0, 0);
  struct Case {
    RoutePosition start;
    RoutePosition destination;
    RouteCode code;
  };
  const Case cases[] = {
      {AtPoint(origin.OffsetMetres(0.0f, -3000.0f)), near, RouteCode::kRouteFound},   // found at the second radius
      {AtPoint(origin.OffsetMetres(0.0f, -6000.0f)), near, RouteCode::kStartNotSnapped},
      {near, AtPoint(origin.OffsetMetres(-6000.0f, 0.0f)), RouteCode::kDestinationNotSnapped},
      {AtPoint(GeoPoint{NAN, 49.5f}), near, RouteCode::kStartNotSnapped},
      {near, AtPoint(GeoPoint{11.0f, INFINITY}), RouteCode::kDestinationNotSnapped},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(calculator->Calculate(c.start, c.destination, RouteRequestFlags{}), c.code) << c.start.y;
    if (c.code != RouteCode::kRouteFound) {
      EXPECT_EQ(calculator->GetLength(), -1.0f);
    }
  }
}

}  // namespace
