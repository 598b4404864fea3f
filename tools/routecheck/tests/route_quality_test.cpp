// The route calculation against the exact oracle on the grid of the routing tests and on the north-bayreuth
// extract: fastest routes for vehicle type 1 between seeded pairs of street-piece middles. No route may fail where
// the oracle connects, none may be cheaper than the optimum beyond float rounding (a cheaper route means a rule
// ignored on one side), none may make a move the network cursor refuses, and at least 95 % must cost within 1 % of
// the optimum. A pair whose only routes pass one crossing twice is a known limit of a search that labels crossings:
// it is counted, not failed. The distribution is printed per map and per top level with the worst pairs. The CI run
// draws ROUTE_QUALITY_PAIRS pairs per map (100); the full run (label routing_quality_full) draws 1000.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/test_seed.h"
#include "tools/routecheck/route_quality.h"
#include "tools/routecli/route_pairs.h"

namespace routecheck {
namespace {

constexpr double kCheaperTolerance = 1e-4;
constexpr double kWithinOnePercentShare = 0.95;

std::string LinkList(const std::vector<int32_t>& ids) {
  std::string text;
  for (const int32_t id : ids) text += (text.empty() ? "" : " ") + std::to_string(id);
  return text;
}

struct MapCase {
  const char* name;
  const char* folder;
  std::vector<double> bands_km;
};

void RunQuality(const MapCase& map_case) {
  if (!std::filesystem::exists(std::string(map_case.folder) + "/kwa/mapa.rd")) {
    GTEST_SKIP() << "no base map in " << map_case.folder;
  }
  RoutableMap map;
  std::string error;
  ASSERT_TRUE(map.Open(map_case.folder, error)) << error;
  const std::vector<routecli::StreetPoint> streets = routecli::StreetMiddles(*map.engine, map.engine->GetBounds());
  routecli::PairOptions options;
  options.count = ROUTE_QUALITY_PAIRS;
  options.seed = platform::testing::TestSeed(std::string("route quality ") + map_case.name);
  options.bands_km = map_case.bands_km;
  std::vector<routecli::RoutePair> pairs;
  ASSERT_TRUE(routecli::DrawPairs(streets, options, pairs, &error)) << error;

  QualityRun run(map, RouteOptions(1, 1));
  ASSERT_TRUE(run.IsReady());
  std::vector<PairOutcome> outcomes;
  size_t compared = 0;
  size_t within = 0;
  size_t crossing_twice = 0;
  for (const routecli::RoutePair& pair : pairs) {
    outcomes.push_back(run.Run(pair));
    const PairOutcome& o = outcomes.back();
    SCOPED_TRACE(testing::Message() << map_case.name << " pair " << o.pair.from.lon << "," << o.pair.from.lat
                                    << " -> " << o.pair.to.lon << "," << o.pair.to.lat << " code " << o.code);
    if (!o.optimum.Connected()) continue;
    // A search that labels crossings cannot follow a route that must pass one crossing twice (round a loop to get
    // past a turn ban): such misses are counted and printed, every other miss fails.
    if (!o.Found() && o.optimum.crossing_entered_twice) {
      ++crossing_twice;
      continue;
    }
    EXPECT_TRUE(o.Found()) << "the calculation failed where the oracle connects (optimum " << o.optimum.cost << ")";
    if (!o.Found()) continue;
    EXPECT_TRUE(o.walk.walked) << o.walk.problem << "; route links " << LinkList(o.walk.link_ids);
    EXPECT_EQ(o.walk.refused_moves, 0) << o.walk.problem;
    if (!o.walk.walked) continue;
    EXPECT_GE(o.excess, -kCheaperTolerance) << "route " << o.walk.cost << " optimum " << o.optimum.cost;
    ++compared;
    if (o.excess <= 0.01) ++within;
  }
  std::printf("%s", DescribeOutcomes(std::string("route quality on ") + map_case.name, outcomes).c_str());
  std::printf("  no route where only a route passing a crossing twice exists: %zu\n", crossing_twice);
  ASSERT_GT(compared, pairs.size() / 2) << "too few pairs compared for the figures to mean anything";
  EXPECT_GE(static_cast<double>(within), kWithinOnePercentShare * static_cast<double>(compared))
      << within << " of " << compared << " routes within 1 % of the optimum";
  map.Close();
}

TEST(RouteQuality, GridAgainstTheExactOracle) {
  // A third of the pairs below 5 km, between 5 and 40 km and above, so that every top level occurs.
  RunQuality(MapCase{"grid", GRID60_BASE_MAP, {5.0, 40.0}});
}

TEST(RouteQuality, ExtractAgainstTheExactOracle) {
  RunQuality(MapCase{"north-bayreuth", NORTH_BAYREUTH_BASE_MAP, {5.0}});
}

TEST(RouteQuality, TopLevelMeetingsOnTheGridArePricedByTheirWholeWay) {
  // Long grid pairs whose meeting on level 2 was once chosen at crossings the backward search had lifted but not
  // settled: their labels were read as costing nothing, and the routes came out 6 to 12 % above the optimum.
  if (!std::filesystem::exists(std::string(GRID60_BASE_MAP) + "/kwa/mapa.rd")) GTEST_SKIP() << "no grid map";
  RoutableMap map;
  std::string error;
  ASSERT_TRUE(map.Open(GRID60_BASE_MAP, error)) << error;
  const std::vector<routecli::StreetPoint> streets = routecli::StreetMiddles(*map.engine, map.engine->GetBounds());
  const auto middle_at = [&](double lon, double lat) {
    routecli::StreetPoint best;
    double best_d = 1e-5;
    for (const routecli::StreetPoint& p : streets) {
      const double d = std::abs(p.lon - lon) + std::abs(p.lat - lat);
      if (d < best_d) {
        best_d = d;
        best = p;
      }
    }
    return best;
  };
  const double cases[][4] = {{11.495000, 49.631531, 11.455000, 50.040001},
                             {11.220000, 50.065001, 11.254958, 49.699835},
                             {11.129264, 49.995279, 11.070183, 49.584982}};
  QualityRun run(map, RouteOptions(1, 1));
  ASSERT_TRUE(run.IsReady());
  for (const auto& c : cases) {
    routecli::RoutePair pair;
    pair.from = middle_at(c[0], c[1]);
    pair.to = middle_at(c[2], c[3]);
    SCOPED_TRACE(testing::Message() << c[0] << "," << c[1] << " -> " << c[2] << "," << c[3]);
    ASSERT_NE(pair.from.element, 0u);
    ASSERT_NE(pair.to.element, 0u);
    const PairOutcome o = run.Run(pair);
    ASSERT_TRUE(o.Found());
    EXPECT_EQ(o.top_level, 2);
    ASSERT_TRUE(o.walk.walked) << o.walk.problem;
    EXPECT_LE(o.excess, 0.01) << "route " << o.walk.cost << " optimum " << o.optimum.cost;
  }
  map.Close();
}

}  // namespace
}  // namespace routecheck
