// The route calculation measured against the exact oracle on one base map: each pair of points is located as the
// routing module locates it, calculated by a route calculator under a prepared profile, and compared with the
// oracle's optimum under the same costs. The calculated route is costed like the oracle's: item by item on level 0
// (the link with the item's id at the crossing reached, the calculator's link cost in travel direction) plus the
// two part costs of the endpoints, so upper-level links are never costed as such. The same walk checks that every
// move of the route is one the network cursor admits (direction, turn bans, manoeuvres, vehicle rules).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/level_engine.h"
#include "routing/calculation/route_calculator.h"
#include "routing/network/road_network_store.h"
#include "tools/routecheck/exact_oracle.h"
#include "tools/routecli/route_pairs.h"

namespace routecheck {

// A base map folder opened for routing: its level list in an engine and its routing network over that engine.
struct RoutableMap {
  std::string folder;
  LevelEnginePtr engine;
  NetworkStorePtr store;

  // Opens `folder`/maps/basemap.lvl and `folder`/kwa/mapa.rd; false with `error` set on failure.
  bool Open(const std::string& base_map_folder, std::string& error);
  void Close();
};

// What the walk of a calculated route found.
struct RouteWalk {
  bool walked = false;          // every item's link was found where the route reached it
  double cost = 0.0;            // level-0 cost with both part costs
  int refused_moves = 0;        // moves the cursor does not admit with the route's own entry links
  std::string problem;          // why the walk failed, or the first refused move
  std::vector<int32_t> link_ids;
};

// A path of level-0 links from a crossing, each given by its index in the record of the crossing reached: its cost
// (travelled forward) and the moves the cursor refuses when the path is entered by no link.
struct PathCheck {
  double cost = 0.0;
  int refused_moves = 0;
  std::string problem;
};
PathCheck CheckPath(const RoadNetworkStore& store, int32_t cursor_vehicle, const OracleCosts& costs, ElementId from,
                    const std::vector<int32_t>& link_indices);

struct PairOutcome {
  routecli::RoutePair pair;
  RoutePosition start;
  RoutePosition destination;
  int32_t code = -1;  // the calculator's code as the report prints it (RouteCodeNumber); -1 before a calculation
  int32_t top_level = -1;
  double length_m = 0.0;
  RouteWalk walk;
  OracleResult optimum;
  // Route cost over optimum minus one; 0 when either is missing.
  double excess = 0.0;
  bool Found() const { return code == RouteCodeNumber(RouteCode::kRouteFound); }
};

// One calculator and one oracle over a map, both under the profile made from `options`.
class QualityRun {
 public:
  QualityRun(RoutableMap& map, const RouteOptions& options);

  bool IsReady() const { return m_calculator && m_oracle != nullptr; }
  RouteCalculator& Calculator() { return *m_calculator; }
  ExactOracle& Oracle() { return *m_oracle; }
  // The network cursor's vehicle type of the calculator (2 for car-like vehicles).
  int32_t CursorVehicle() const { return m_cursor_vehicle; }
  // The costs the oracle uses (the calculator's, under its profile).
  OracleCosts Costs();

  // Locates both points on their pieces, calculates (first attempt clear, as a retry of the module does) and
  // compares with the oracle.
  PairOutcome Run(const routecli::RoutePair& pair);
  // Costs and checks a route of the calculator between two located endpoints.
  RouteWalk Walk(const RouteItemList& route, const OracleEndpoint& start, const OracleEndpoint& destination);

 private:
  RoutableMap& m_map;
  RouteCalculatorPtr m_calculator;
  std::unique_ptr<ExactOracle> m_oracle;
  int32_t m_cursor_vehicle = 2;
};

// The figures of a set of outcomes as the quality test prints them: the distribution of the excess over the
// optimum (exact, within 0.1 %, 1 %, 3 %, 10 %, beyond; median, 95th percentile, maximum) overall and per top
// level, the histogram of result codes, and the worst pairs with what can be told of their cause.
std::string DescribeOutcomes(const std::string& title, const std::vector<PairOutcome>& outcomes, size_t worst = 10);

}  // namespace routecheck
