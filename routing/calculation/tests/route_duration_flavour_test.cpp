// A route's duration against its roads: the sum of each link's length at its class's speed, whatever the lengths of
// the links, so a road is never driven faster on average than its classes allow.
#include <gtest/gtest.h>

#include <vector>

#include "routing/calculation/route_calculator.h"
#include "routing/calculation/tests/support/calc_test_network.h"

namespace {

using calc_test::AtPoint;
using calc_test::EntryChange;
using calc_test::GridLevel;

// Speeds of TestProfile's classes used here.
float ClassKmh(int road_class) { return road_class == 1 ? 100.0f : road_class == 8 ? 90.0f : 85.0f; }

struct Road {
  float spacing;                 // metres between the crossings
  std::vector<int> classes;      // the class of each link, west to east
};

class RouteDurationTest : public calc_test::CalcFixture, public ::testing::WithParamInterface<Road> {};

// One road west to east through a crossing after every link (a main road through villages of short links), driven
// from its first crossing to its last.
TEST_P(RouteDurationTest, DurationIsTheSumOfTheLinksAtTheirClassSpeeds) {
  const Road& road = GetParam();
  const int crossings = static_cast<int>(road.classes.size()) + 1;
  GridLevel grid{crossings, 1, road.spacing};
  std::vector<EntryChange> changes;
  double exact_seconds = 0.0;
  for (int c = 0; c + 1 < crossings; ++c) {
    const int road_class = road.classes[static_cast<size_t>(c)];
    changes.push_back({grid.Index(c, 0), grid.HorizontalId(c, 0), -1, road_class});
    changes.push_back({grid.Index(c + 1, 0), grid.HorizontalId(c, 0), -1, road_class});
    exact_seconds += road.spacing * 3.6 / ClassKmh(road_class);
  }
  ASSERT_NO_FATAL_FAILURE(AddChangedLevel(grid.Level(), changes));
  RouteCalculatorPtr calculator = NewCalculator();
  ASSERT_EQ(calculator->Calculate(AtPoint(grid.Position(0, 0)), AtPoint(grid.Position(crossings - 1, 0)),
                                  RouteRequestFlags{}),
            RouteCode::kRouteFound);
  const CalculatedRoutePtr route = calculator->GetResult(-1, true);
  ASSERT_TRUE(route);
  int32_t item_seconds = 0;
  for (const RouteItem& item : route->list.items) item_seconds += item.travel_time;
  const float seconds = calculator->GetDuration() * 3600.0f;
  EXPECT_NEAR(seconds, static_cast<float>(item_seconds), 0.01f);
  EXPECT_NEAR(calculator->GetLength(), road.spacing * static_cast<float>(crossings - 1), 1.0f);
  // Never faster than the classes allow, and in whole seconds: the two halves of the search and the link where they
  // meet each give up less than a second, whatever the number of links.
  EXPECT_LE(seconds, exact_seconds + 0.01) << "average above the class speeds";
  EXPECT_GT(seconds, exact_seconds - 3.0);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, RouteDurationTest,
    ::testing::Values(Road{200.0f, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},   // 7.2 s a link
                      Road{35.0f, std::vector<int>(20, 1)},             // 1.26 s a link
                      Road{20.0f, std::vector<int>(30, 1)},             // 0.72 s a link: none a whole second
                      Road{60.0f, {1, 1, 8, 8, 8, 1, 1, 8, 8, 1, 1, 3, 3, 1}}));

}  // namespace
