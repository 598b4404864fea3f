// Routes on the routing network osm2base writes for the north-bayreuth extract (the shared conversion of the test
// run, fixture north_bayreuth_base_map), opened as the routing module opens it: the base map's level engine gives
// the crossing positions. Without the map the cases skip.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "display/level_engine.h"
#include "routing/calculation/route_calculator.h"
#include "routing/calculation/tests/support/calc_test_network.h"
#include "routing/network/map_set.h"

namespace {

using calc_test::AtPoint;

class NorthBayreuthRoute : public ::testing::Test {
 protected:
  static std::string Folder() { return NORTH_BAYREUTH_BASE_MAP; }

  void SetUp() override {
    const std::string rd = Folder() + "/kwa/mapa.rd";
    if (!std::filesystem::exists(rd)) GTEST_SKIP() << "no north-bayreuth base map (fixture north_bayreuth_base_map)";
    m_engine = CreateLevelEngine(4096);
    ASSERT_TRUE(m_engine);
    ASSERT_TRUE(m_engine->Open(Folder() + "/maps/basemap.lvl"));
    m_store = MapSet::Current().Open(NetworkPath(rd.begin(), rd.end()),
                                     six::IntfPtr<RetrievalEngine::IRetrievalEngine>(m_engine));
    ASSERT_TRUE(m_store);
    ASSERT_GE(m_store->GetPartCount(), 2);
    m_calculator = CreateRouteCalculator();
    ASSERT_TRUE(m_calculator);
    m_calculator->SetProfile(calc_test::TestProfile());
    m_calculator->SetNetwork(m_store);
  }

  LevelEnginePtr m_engine;
  NetworkStorePtr m_store;
  RouteCalculatorPtr m_calculator;
};

// Neudrossenfeld to Gemein, about 7.6 km apart: over the upper level, at most twice the straight distance.
TEST_F(NorthBayreuthRoute, NeudrossenfeldToGemeinUsesTheUpperLevel) {
  const GeoPoint from{11.5011f, 50.0183f};
  const GeoPoint to{11.5986f, 49.9913f};
  const RoutePosition start = AtPoint(from);
  const RoutePosition destination = AtPoint(to);
  ASSERT_EQ(m_calculator->Calculate(start, destination, RouteRequestFlags{}), RouteCode::kRouteFound);
  const double straight = FlatDistance(from, to);
  EXPECT_GT(m_calculator->GetLength(), straight * 0.95);
  EXPECT_LT(m_calculator->GetLength(), straight * 2.0);
  EXPECT_GT(m_calculator->GetDuration(), 0.0f);
  const RouteSearchStatistics* stats = GetRouteStatistics(*m_calculator);
  ASSERT_NE(stats, nullptr);
  EXPECT_EQ(stats->top_level, 1);
  const CalculatedRoutePtr route = m_calculator->GetResult(-1, true);
  ASSERT_FALSE(route->list.items.empty());
  // The points lie off the roads and snap to their nearest crossings (within 200 m here). Each item starts no
  // farther from the one before than that one's length (plus rounding); the destination point is the destination.
  const auto& items = route->list.items;
  EXPECT_LT(GreatCircleDistance(items.front().start, from), 200.0);
  EXPECT_EQ(route->list.destination.x, to.x);
  for (size_t i = 1; i < items.size(); ++i) {
    EXPECT_LE(GreatCircleDistance(items[i - 1].start, items[i].start), items[i - 1].length + 5.0) << i;
  }
  EXPECT_LT(GreatCircleDistance(items.back().start, to), items.back().length + 200.0);
  std::printf("route: %zu items, %.0f m, %.2f min; settled backward %llu/%llu forward %llu/%llu\n", items.size(),
              m_calculator->GetLength(), m_calculator->GetDuration() * 60.0,
              static_cast<unsigned long long>(stats->settled[0][0]), static_cast<unsigned long long>(stats->settled[0][1]),
              static_cast<unsigned long long>(stats->settled[1][0]), static_cast<unsigned long long>(stats->settled[1][1]));
}

// Walking pairs where an exact search finds a level-0 route while the upper level offers no way through: the leg
// repeats one level lower.
TEST_F(NorthBayreuthRoute, PairsWithARouteBelowTheUpperLevelAreFound) {
  struct Case {
    GeoPoint from;
    GeoPoint to;
    int32_t vehicle;
  };
  const Case cases[] = {
      {{11.598245f, 50.006695f}, {11.492673f, 50.010634f}, 12},
      {{11.513460f, 49.982811f}, {11.602426f, 49.980567f}, 12},
  };
  for (const Case& c : cases) {
    m_calculator->SetProfile(calc_test::TestProfile(1, c.vehicle));
    EXPECT_EQ(m_calculator->Calculate(AtPoint(c.from), AtPoint(c.to), RouteRequestFlags{}), RouteCode::kRouteFound)
        << c.from.x << "," << c.from.y << " vehicle " << c.vehicle;
  }
}

// The profile's own defaults route the same leg, and the shortest route is not longer than the fastest.
TEST_F(NorthBayreuthRoute, DefaultProfileRoutesAndShortestIsNotLonger) {
  const RoutePosition start = AtPoint(GeoPoint{11.5011f, 50.0183f});
  const RoutePosition destination = AtPoint(GeoPoint{11.5986f, 49.9913f});
  m_calculator->SetProfile(RoutingProfile());
  ASSERT_EQ(m_calculator->Calculate(start, destination, RouteRequestFlags{}), RouteCode::kRouteFound);
  const float fastest = m_calculator->GetLength();
  m_calculator->SetProfile(m_calculator->ProfileFromSettings(RouteOptions(0, 1)));
  ASSERT_EQ(m_calculator->Calculate(start, destination, RouteRequestFlags{}), RouteCode::kRouteFound);
  EXPECT_LE(m_calculator->GetLength(), fastest);
}

}  // namespace
