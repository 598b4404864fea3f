// Our shortest routes on the north-bayreuth extract side by side with the peer router's, built from the same
// OpenStreetMap data with its own splitter and car tagging. For pairs whose points the peer places within 20 m of
// ours, our length must be within 2 % of the peer's, or the difference explained:
// - a rule: the peer's route, mapped onto our level-0 network by its node positions, makes a move our cursor
//   refuses (one-way, turn ban, vehicle rule);
// - a road set: it uses a way our network does not carry (no link joins two of its consecutive crossings);
// - the cost: the peer's route is possible on our network and the cheapest route of ours that follows it costs no
//   less, under our own distance cost, than our route (our distance mode adds a fixed cost per link).
// Every differing pair is logged with its explanation; a difference with none of them fails.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/test_seed.h"
#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "tools/routecheck/peer_router.h"
#include "tools/routecheck/route_quality.h"
#include "tools/routecli/route_pairs.h"

namespace routecheck {
namespace {

constexpr size_t kComparedPairs = 50;
constexpr size_t kDrawnPairs = 120;
constexpr double kPlacementMetres = 20.0;
constexpr double kAgreement = 0.02;
// Peer and map positions of one OpenStreetMap node differ by the map's coordinate rounding only.
constexpr double kSameNodeMetres = 3.0;

// Level-0 crossings by position, in cells of about 100 m.
class CrossingIndex {
 public:
  explicit CrossingIndex(const RoadNetworkStore& store) {
    ElementPtr element = store.GetElement(ElementRef{ElementId{0, 0}, -1, 0});
    for (; element && element->IsValid(); element->Next()) {
      const GeoPoint at = element->GetPosition();
      m_cells[Cell(at.x, at.y)].push_back(Entry{at, element->GetRef().id});
    }
  }
  // The crossing within kSameNodeMetres of the point, if any.
  bool Find(GeoPoint point, ElementId& id) const {
    const int64_t cx = Coordinate(point.x);
    const int64_t cy = Coordinate(point.y);
    double best = kSameNodeMetres;
    bool found = false;
    for (int64_t dx = -1; dx <= 1; ++dx) {
      for (int64_t dy = -1; dy <= 1; ++dy) {
        const auto cell = m_cells.find(Key(cx + dx, cy + dy));
        if (cell == m_cells.end()) continue;
        for (const Entry& entry : cell->second) {
          const double d = GreatCircleDistance(point, entry.at);
          if (d <= best) {
            best = d;
            id = entry.id;
            found = true;
          }
        }
      }
    }
    return found;
  }

 private:
  struct Entry {
    GeoPoint at;
    ElementId id;
  };
  static int64_t Coordinate(float degrees) { return static_cast<int64_t>(std::floor(degrees * 1000.0)); }
  static int64_t Key(int64_t cx, int64_t cy) { return cx * 1000003 + cy; }
  static int64_t Cell(float x, float y) { return Key(Coordinate(x), Coordinate(y)); }
  std::unordered_map<int64_t, std::vector<Entry>> m_cells;
};

// The link index at `from` whose target is `to`, the shortest when several; -1 when none.
int32_t LinkBetween(const RoadNetworkStore& store, ElementId from, ElementId to, int32_t vehicle) {
  ElementPtr element = store.GetElement(ElementRef{from, -1, 0});
  if (!element || !element->IsValid()) return -1;
  int32_t best = -1;
  int32_t best_length = 0;
  for (uint32_t i = 0; i < element->GetLinkCount(); ++i) {
    CursorPtr link = store.CreateNodeCursor(element, static_cast<int32_t>(i), vehicle);
    if (link->GetTargetRef().id != to) continue;
    if (best < 0 || link->GetLength() < best_length) {
      best = static_cast<int32_t>(i);
      best_length = link->GetLength();
    }
  }
  return best;
}

// The peer's database is built once for the suite, in a folder of this process's own: the test cases run as
// processes of their own, side by side, and one must never load a database another is still writing.
class PeerOnExtract : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!PeerRouter::Available()) return;
    if (!std::filesystem::exists(std::string(NORTH_BAYREUTH_BASE_MAP) + "/kwa/mapa.rd")) return;
    s_folder = new platform::testing::TempFolder("routecheck_peer");
    s_peer = new PeerRouter;
    s_error = new std::string;
    s_built = s_peer->Build(NORTH_BAYREUTH_EXTRACT, s_folder->Path() + "/north-bayreuth", *s_error);
  }
  static void TearDownTestSuite() {
    delete s_peer;
    delete s_error;
    delete s_folder;  // after the peer, which keeps its database files open
    s_peer = nullptr;
    s_error = nullptr;
    s_folder = nullptr;
  }
  void SetUp() override {
    if (!PeerRouter::Available()) GTEST_SKIP() << kPeerMissingText;
    if (s_peer == nullptr) GTEST_SKIP() << "no north-bayreuth base map (fixture north_bayreuth_base_map)";
    ASSERT_TRUE(s_built) << *s_error;
  }
  static platform::testing::TempFolder* s_folder;
  static PeerRouter* s_peer;
  static std::string* s_error;
  static bool s_built;
};
platform::testing::TempFolder* PeerOnExtract::s_folder = nullptr;
PeerRouter* PeerOnExtract::s_peer = nullptr;
std::string* PeerOnExtract::s_error = nullptr;
bool PeerOnExtract::s_built = false;

// The wrapper itself: both ways along the B 85 between Bindlach and the A 70 junction, each route placed on the
// road near the requested points and longer than the straight line; an unplaceable point far outside the extract
// gives no route.
TEST_F(PeerOnExtract, PlacesWaypointsAndRoutesBothWays) {
  const GeoPoint a{11.5600f, 50.0050f};
  const GeoPoint b{11.4960f, 50.0300f};
  for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
    for (const bool shortest : {true, false}) {
      const PeerRoute route = s_peer->Route(from, to, shortest);
      ASSERT_TRUE(route.found) << "error " << route.error;
      ASSERT_GE(route.points.size(), 3u);
      EXPECT_LT(GreatCircleDistance(route.points.front(), from), 500.0);
      EXPECT_LT(GreatCircleDistance(route.points.back(), to), 500.0);
      EXPECT_GT(route.length_m, GreatCircleDistance(from, to));
      EXPECT_GT(route.time_s, 0.0);
    }
  }
  EXPECT_FALSE(s_peer->Route(GeoPoint{30.0f, 10.0f}, a, true).found);
}

TEST_F(PeerOnExtract, ShortestRoutesAgreeOrTheDifferenceIsExplained) {
  PeerRouter& peer = *s_peer;
  std::string error;
  RoutableMap map;
  ASSERT_TRUE(map.Open(NORTH_BAYREUTH_BASE_MAP, error)) << error;
  const std::vector<routecli::StreetPoint> streets = routecli::StreetMiddles(*map.engine, map.engine->GetBounds());
  routecli::PairOptions options;
  options.count = kDrawnPairs;
  options.seed = platform::testing::TestSeed("peer router pairs");
  std::vector<routecli::RoutePair> pairs;
  ASSERT_TRUE(routecli::DrawPairs(streets, options, pairs, &error)) << error;

  QualityRun run(map, RouteOptions(0, 1));
  ASSERT_TRUE(run.IsReady());
  const OracleCosts costs = run.Costs();
  const CrossingIndex crossings(*map.store);

  size_t compared = 0;
  size_t agree = 0;
  std::map<std::string, size_t> explained;
  for (const routecli::RoutePair& pair : pairs) {
    if (compared == kComparedPairs) break;
    const GeoPoint from{static_cast<float>(pair.from.lon), static_cast<float>(pair.from.lat)};
    const GeoPoint to{static_cast<float>(pair.to.lon), static_cast<float>(pair.to.lat)};
    const PeerRoute theirs = peer.Route(from, to, true);
    if (!theirs.found || theirs.points.size() < 2) continue;
    if (GreatCircleDistance(theirs.points.front(), from) > kPlacementMetres ||
        GreatCircleDistance(theirs.points.back(), to) > kPlacementMetres) {
      continue;
    }
    const PairOutcome ours = run.Run(pair);
    if (!ours.Found()) continue;
    ++compared;
    const double difference = std::fabs(ours.length_m - theirs.length_m) / theirs.length_m;
    if (difference <= kAgreement) {
      ++agree;
      continue;
    }
    // Map the peer's route onto our crossings and follow it.
    std::vector<ElementId> path;
    for (const GeoPoint point : theirs.points) {
      ElementId id;
      if (crossings.Find(point, id) && (path.empty() || !(path.back() == id))) path.push_back(id);
    }
    std::string cause;
    std::vector<int32_t> indices;
    for (size_t i = 0; i + 1 < path.size() && cause.empty(); ++i) {
      const int32_t index = LinkBetween(*map.store, path[i], path[i + 1], run.CursorVehicle());
      if (index < 0) cause = "road set";
      indices.push_back(index);
    }
    if (cause.empty() && path.size() >= 2) {
      const PathCheck check = CheckPath(*map.store, run.CursorVehicle(), costs, path.front(), indices);
      if (check.refused_moves > 0) {
        cause = "rule (" + check.problem + ")";
      } else {
        // The cheapest route of ours that follows the peer's between its first and last crossing.
        OracleEndpoint start = run.Oracle().Place(ours.start);
        OracleEndpoint destination = run.Oracle().Place(ours.destination);
        OracleEndpoint first;
        first.element = ElementRef{path.front(), -1, 0};
        OracleEndpoint last;
        last.element = ElementRef{path.back(), -1, 0};
        const double head = run.Oracle().Solve(start, first, false).cost;
        const double tail = run.Oracle().Solve(last, destination, false).cost;
        const double followed = head + check.cost + tail;
        if (std::isfinite(followed) && followed >= ours.walk.cost * (1.0 - 1e-4)) {
          char text[160];
          std::snprintf(text, sizeof text, "cost (theirs %.1f against ours %.1f under our distance cost)", followed,
                        ours.walk.cost);
          cause = text;
        }
      }
    } else if (cause.empty()) {
      cause = "road set";
    }
    const std::string kind = cause.substr(0, cause.find(' '));
    std::printf("differ %.6f,%.6f -> %.6f,%.6f: ours %.0f m, peer %.0f m (%.1f %%): %s\n", pair.from.lon,
                pair.from.lat, pair.to.lon, pair.to.lat, ours.length_m, theirs.length_m, 100.0 * difference,
                cause.empty() ? "UNEXPLAINED" : cause.c_str());
    EXPECT_FALSE(cause.empty()) << "unexplained difference from " << pair.from.lon << "," << pair.from.lat << " to "
                                << pair.to.lon << "," << pair.to.lat;
    if (!cause.empty()) ++explained[kind];
  }
  std::printf("peer comparison: %zu pairs compared, %zu within 2 %%", compared, agree);
  for (const auto& [kind, count] : explained) std::printf(", %zu explained by %s", count, kind.c_str());
  std::printf("\n");
  EXPECT_GE(compared, kComparedPairs / 2) << "too few pairs placed alike by both routers";
  map.Close();
}

}  // namespace
}  // namespace routecheck
