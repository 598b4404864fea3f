// The exact oracle checked against Boost's Dijkstra over the in-memory copy of level 0, on mkbasemap's grid, which
// carries one-way streets but no turn rule: labelling (crossing, entry link) pairs must then find exactly what a
// crossing-labelled search finds, for endpoints on crossings and on links.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "routing/network/map_set.h"
#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "routing/network/road_network_store.h"
#include "tools/routecheck/exact_oracle.h"
#include "tools/routecheck/level0_graph.h"
#include "tools/routecheck/route_quality.h"

namespace routecheck {
namespace {

constexpr int32_t kCarCursorVehicle = 2;

// The grid of the routing tests (fixture grid60_base_map).
std::string GridDescription() {
  const std::filesystem::path rd = std::filesystem::path(GRID60_BASE_MAP) / "kwa" / "mapa.rd";
  return std::filesystem::exists(rd) ? rd.string() : std::string();
}

// A cost with the calculator's shape (length over a speed by road class, plus one per ordinary link) that does
// not depend on the calculator: the check is about the search, not the cost.
float ClassSpeed(const NetworkCursor& cursor) { return 20.0f + 10.0f * static_cast<float>(cursor.GetRoadClass() & 7); }

OracleCosts PlainCosts() {
  OracleCosts costs;
  costs.link = [](NetworkCursor& cursor) {
    const float extra = (cursor.GetRoadClass() & 31) < 16 ? 1.0f : 0.0f;
    return static_cast<float>(cursor.GetLength()) / ClassSpeed(cursor) + extra;
  };
  costs.part = [](NetworkCursor& cursor, bool, float metres) { return metres / ClassSpeed(cursor); };
  return costs;
}

class OracleOnGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string rd = GridDescription();
    ASSERT_FALSE(rd.empty()) << "no grid in " << GRID60_BASE_MAP << " (fixture grid60_base_map)";
    m_store = MapSet::Current().Open(rd, EngineLinkPtr());
    ASSERT_TRUE(m_store) << "cannot open " << rd;
    ASSERT_GE(m_store->GetPartCount(), 3) << "the grid should have three levels";
  }

  // A random endpoint: a crossing, or a point on one of its links at a random offset.
  OracleEndpoint RandomEndpoint(const Level0Graph& graph, std::mt19937& random, bool on_link) {
    std::uniform_int_distribution<uint32_t> pick(0, graph.NodeCount() - 1);
    OracleEndpoint endpoint;
    endpoint.element = ElementRef{graph.IdOf(pick(random)), -1, 0};
    endpoint.position = RoutePosition{};
    if (!on_link) return endpoint;
    ElementPtr element = m_store->GetElement(endpoint.element);
    const uint32_t count = element->GetLinkCount();
    if (count == 0) return endpoint;
    const int32_t index = static_cast<int32_t>(std::uniform_int_distribution<uint32_t>(0, count - 1)(random));
    CursorPtr cursor = m_store->CreateNodeCursor(element, index, kCarCursorVehicle);
    endpoint.position.link_id = cursor->GetLinkId();
    endpoint.position.offset =
        std::uniform_real_distribution<float>(0.0f, 1.0f)(random) * static_cast<float>(cursor->GetLength());
    return endpoint;
  }

  // The oracle and Boost over the same copy agree for 100 random pairs, half on crossings, half on links.
  void ExpectOracleEqualsBoost(const OracleCosts& costs, const char* what) {
    const std::unique_ptr<Level0Graph> made = Level0Graph::Build(*m_store, kCarCursorVehicle, costs.link);
    Level0Graph& graph = *made;
    ASSERT_GT(graph.NodeCount(), 3000u);
    ASSERT_GT(graph.LinkCount(), graph.NodeCount());
    ExactOracle oracle(*m_store, kCarCursorVehicle, costs);

    std::mt19937 random(19);
    int connected = 0;
    size_t settled = 0;
    for (int pair = 0; pair < 100; ++pair) {
      const bool on_link = pair % 2 == 1;
      const OracleEndpoint start = RandomEndpoint(graph, random, on_link);
      const OracleEndpoint destination = RandomEndpoint(graph, random, on_link);
      if (on_link && start.position.link_id == destination.position.link_id) continue;
      std::vector<NodeCost> seeds;
      for (const ExactOracle::End& end : oracle.StartEnds(start, false)) {
        seeds.push_back(NodeCost{graph.NodeOf(end.crossing.id), end.cost});
      }
      std::vector<NodeCost> targets;
      for (const ExactOracle::End& end : oracle.DestinationEnds(destination)) {
        targets.push_back(NodeCost{graph.NodeOf(end.crossing.id), end.cost});
      }
      const double floor = graph.ShortestCost(seeds, targets);
      const OracleResult exact = oracle.Solve(start, destination, false);
      SCOPED_TRACE("pair " + std::to_string(pair) + (on_link ? " (on links)" : " (crossings)"));
      ASSERT_EQ(exact.Connected(), std::isfinite(floor));
      if (!exact.Connected()) continue;
      ++connected;
      settled += exact.settled;
      EXPECT_NEAR(exact.cost, floor, 1e-9 * floor);
      EXPECT_FALSE(exact.crossing_entered_twice);
      EXPECT_EQ(exact.crossings.size(), exact.link_ids.size() + 1);
  }
    std::printf("oracle against Boost on the grid with %s: %d of 100 pairs connected, %zu labels settled, "
                "%u crossings, %zu links\n", what, connected, settled, graph.NodeCount(), graph.LinkCount());
    // The grid is one connected town: nearly every pair must have a route, or the check proves nothing.
    EXPECT_GE(connected, 90);
  }

  NetworkStorePtr m_store;
};

TEST_F(OracleOnGrid, EqualsBoostDijkstraWithAPlainCost) { ExpectOracleEqualsBoost(PlainCosts(), "a plain cost"); }

TEST_F(OracleOnGrid, EqualsBoostDijkstraWithTheCalculatorsCosts) {
  RoutableMap map;
  std::string error;
  ASSERT_TRUE(map.Open(GRID60_BASE_MAP, error)) << error;
  QualityRun run(map, RouteOptions(1, 1));
  ASSERT_TRUE(run.IsReady());
  ASSERT_EQ(run.CursorVehicle(), kCarCursorVehicle);
  m_store = map.store;
  ExpectOracleEqualsBoost(run.Costs(), "the calculator's costs (fastest, vehicle 1)");
  map.Close();
}

// An upper-level link that merges a chain of road pieces must cost what the pieces cost on level 0 together: its
// length at its speed plus 1.0 for every piece, not 1.0 for the merged link. Otherwise the upper levels prefer links
// that merge many pieces and the route found there is dearer on level 0 than the one they passed over.
TEST_F(OracleOnGrid, UpperLinksCostWhatTheirPiecesCost) {
  RoutableMap map;
  std::string error;
  ASSERT_TRUE(map.Open(GRID60_BASE_MAP, error)) << error;
  QualityRun run(map, RouteOptions(1, 1));
  ASSERT_TRUE(run.IsReady());
  RouteCalculator& calculator = run.Calculator();
  const RoadNetworkStore& store = *map.store;
  int merged = 0;
  for (uint16_t part = 1; part < store.GetPartCount(); ++part) {
    for (ElementPtr crossing = store.GetElementsInRect(store.GetPartInfo(part), part); crossing && crossing->IsValid();
         crossing->Next()) {
      for (CursorPtr link = store.CreateNodeCursor(crossing, 0, kCarCursorVehicle); link->IsValid(); link->Next()) {
        if (!link->IsOptimised() || (link->GetRoadClass() & 31) >= 16) continue;
        const float cost = CalculatorLinkCost(calculator, *link, true);
        if (cost == FLT_MAX) continue;
        const auto pieces = static_cast<float>(store.ReadChain(link->GetLinkId()).size());
        const float length_cost =
            CalculatorPartCost(calculator, *link, true, static_cast<float>(link->GetLength()));
        SCOPED_TRACE("link " + std::to_string(link->GetLinkId()) + " on level " + std::to_string(part));
        EXPECT_NEAR(cost, length_cost + pieces, 1e-4f * cost);
        if (pieces >= 2.0f) ++merged;
      }
    }
  }
  // The grid's upper levels merge pieces: without such links the check proves nothing.
  EXPECT_GT(merged, 100);
  map.Close();
}

}  // namespace
}  // namespace routecheck
