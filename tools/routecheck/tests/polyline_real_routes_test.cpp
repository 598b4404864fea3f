// Route shapes of real routes through the route polyline: on the grid of the routing tests and on the
// north-bayreuth extract, seeded pairs of street-piece middles are routed through the routing module, and every
// item shape the route cursor hands out must encode and decode back to the same points in route units. A shape
// that needs 256 pairs or more is refused; refusals are counted and printed, never a failure by themselves.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/test_seed.h"
#include "routing/access/routing_module.h"
#include "routing/calculation/route_calculator.h"
#include "routing/calculation/tests/support/links_polyline_check.h"
#include "tools/routecheck/route_quality.h"
#include "tools/routecli/route_pairs.h"

namespace routecheck {
namespace {

constexpr size_t kPairs = 100;

struct MapCase {
  const char* name;
  const char* folder;
};

void CheckShapes(const MapCase& map_case) {
  if (!std::filesystem::exists(std::string(map_case.folder) + "/kwa/mapa.rd")) {
    GTEST_SKIP() << "no base map in " << map_case.folder;
  }
  RoutableMap map;
  std::string error;
  ASSERT_TRUE(map.Open(map_case.folder, error)) << error;
  const RoutingModulePtr module = CreateRoutingModule(RouteEnginePtr(map.engine));
  ASSERT_TRUE(module);
  ASSERT_TRUE(module->OpenNetwork(std::string(map_case.folder) + "/kwa/mapa.rd"));
  module->SetOptions(RouteOptions(1, 1));

  const std::vector<routecli::StreetPoint> streets = routecli::StreetMiddles(*map.engine, map.engine->GetBounds());
  routecli::PairOptions options;
  options.count = kPairs;
  options.seed = platform::testing::TestSeed(std::string("polyline real routes ") + map_case.name);
  std::vector<routecli::RoutePair> pairs;
  ASSERT_TRUE(routecli::DrawPairs(streets, options, pairs, &error)) << error;

  size_t routes = 0;
  size_t shapes = 0;
  size_t points = 0;
  size_t refused = 0;
  size_t largest = 0;
  for (const routecli::RoutePair& pair : pairs) {
    const PositionQueryPtr from = module->CreatePositionQueryForPoint(
        GeoPoint{static_cast<float>(pair.from.lon), static_cast<float>(pair.from.lat)},
        static_cast<int32_t>(pair.from.element));
    const PositionQueryPtr to = module->CreatePositionQueryForPoint(
        GeoPoint{static_cast<float>(pair.to.lon), static_cast<float>(pair.to.lat)},
        static_cast<int32_t>(pair.to.element));
    const RouteResult result = module->CalculateRouteEx(from, to, nullptr);
    if (result.kind != RouteResultKind::kFound || !result.route) continue;
    ++routes;
    for (RouteCursor& cursor = *result.route; cursor.IsValid();) {
      const RouteItem& item = cursor.Current();
      ++shapes;
      points += item.shape.size();
      const links_test::PolylineCheck check = links_test::CheckPolylineRoundTrip(item.shape);
      EXPECT_EQ(check.problem, "") << map_case.name << " pair " << pair.from.lon << "," << pair.from.lat << " -> "
                                   << pair.to.lon << "," << pair.to.lat << " item " << cursor.Index() << " link "
                                   << item.link_id << " of " << item.shape.size() << " points";
      if (check.refused) {
        ++refused;
        std::printf("%s: item %d (link %d, %zu points) refused: %u pairs\n", map_case.name, cursor.Index(),
                    item.link_id, item.shape.size(), check.refused_count);
      }
      largest = std::max(largest, check.pairs);
      if (!cursor.Next()) break;
    }
  }
  std::printf("%s: %zu routes of %zu pairs, %zu item shapes with %zu points, %zu refused, largest polyline %zu "
              "pairs\n",
              map_case.name, routes, pairs.size(), shapes, points, refused, largest);
  // The pairs are drawn on connected street pieces: most of them must give a route, or nothing was checked.
  EXPECT_GT(routes, pairs.size() / 2);
  EXPECT_GT(shapes, routes);
  map.Close();
}

TEST(PolylineRealRoutes, GridRouteShapesDecodeBack) { CheckShapes(MapCase{"grid", GRID60_BASE_MAP}); }

TEST(PolylineRealRoutes, ExtractRouteShapesDecodeBack) {
  CheckShapes(MapCase{"north-bayreuth", NORTH_BAYREUTH_BASE_MAP});
}

}  // namespace
}  // namespace routecheck
