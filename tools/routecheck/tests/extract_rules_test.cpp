// The traffic rules of the north-bayreuth extract on calculated routes: one-way pieces (the direction in bits 9-10
// of the engine's road attribute word: 1 along the shape, 3 against it, 2 both ways, 0 closed) are driven only in
// their sense, every move of a route is one the network cursor admits (direction, turn restrictions, manoeuvres),
// turns across the restricted junctions the extract names cost no less than the exact oracle's optimum, and a
// walker keeps off the motorways at 5 km/h. The map is the shared conversion of the test run (fixture
// north_bayreuth_base_map); without it the cases skip.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "platform/testing/test_seed.h"
#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "tools/routecheck/route_quality.h"
#include "tools/routecli/route_pairs.h"

namespace routecheck {
namespace {

constexpr uint32_t kDirectionShift = 9;
constexpr uint32_t kAlongShape = 1;
constexpr uint32_t kAgainstShape = 3;
constexpr uint32_t kClosed = 0;
// An item starts at a crossing, which lies on an end of its piece; farther than this it is not judged.
constexpr double kEndMetres = 5.0;

class ExtractRules : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(std::string(NORTH_BAYREUTH_BASE_MAP) + "/kwa/mapa.rd")) {
      GTEST_SKIP() << "no north-bayreuth base map (fixture north_bayreuth_base_map)";
    }
    std::string error;
    ASSERT_TRUE(m_map.Open(NORTH_BAYREUTH_BASE_MAP, error)) << error;
    m_streets = routecli::StreetMiddles(*m_map.engine, m_map.engine->GetBounds());
    ASSERT_GT(m_streets.size(), 1000u);
    for (const routecli::StreetPoint& street : m_streets) m_middle[static_cast<int32_t>(street.element)] = street;
  }
  void TearDown() override { m_map.Close(); }

  std::vector<routecli::RoutePair> Pairs(size_t count, const char* name) {
    routecli::PairOptions options;
    options.count = count;
    options.seed = platform::testing::TestSeed(name);
    options.bands_km = {5.0};
    std::vector<routecli::RoutePair> pairs;
    std::string error;
    EXPECT_TRUE(routecli::DrawPairs(m_streets, options, pairs, &error)) << error;
    return pairs;
  }

  // The piece's direction value and shape ends; false when the engine does not know it.
  bool Piece(int32_t id, uint32_t& direction, GeoPoint& first, GeoPoint& last) {
    const MapObjectHandlePtr object = m_map.engine->GetObjectByKey(id);
    if (!object) return false;
    uint32_t attributes = 0;
    object->RoadAttributes(attributes);
    std::vector<std::pair<float, float>> points;
    if (!object->ShapePoints(points) || points.size() < 2) return false;
    direction = (attributes >> kDirectionShift) & 3u;
    first = GeoPoint{points.front().first, points.front().second};
    last = GeoPoint{points.back().first, points.back().second};
    return true;
  }

  // Items between the route's own end pieces driven against their piece's direction value; counts the items judged
  // on one-way pieces.
  std::vector<std::string> OneWayViolations(const RouteItemList& route, size_t& judged) {
    std::vector<std::string> violations;
    for (size_t i = 1; i + 1 < route.items.size(); ++i) {
      const RouteItem& item = route.items[i];
      uint32_t direction = 0;
      GeoPoint first;
      GeoPoint last;
      if (item.link_id == -1 || !Piece(item.link_id, direction, first, last)) continue;
      if (direction != kAlongShape && direction != kAgainstShape && direction != kClosed) continue;
      const double from_first = GreatCircleDistance(item.start, first);
      const double from_last = GreatCircleDistance(item.start, last);
      if (std::min(from_first, from_last) > kEndMetres) continue;
      ++judged;
      const bool along = from_first < from_last;
      if (direction == kClosed || (direction == kAlongShape) != along) {
        violations.push_back("piece " + std::to_string(item.link_id) + " (direction value " +
                             std::to_string(direction) + ") driven " + (along ? "along" : "against") +
                             " its shape");
      }
    }
    return violations;
  }

  routecli::RoutePair PairBetween(int32_t from, int32_t to) const {
    routecli::RoutePair pair;
    pair.from = m_middle.at(from);
    pair.to = m_middle.at(to);
    pair.straight_m = GreatCircleDistance(pair.from.lon, pair.from.lat, pair.to.lon, pair.to.lat);
    return pair;
  }

  // The street-piece middles nearest to two points, as a pair.
  routecli::RoutePair PairNear(GeoPoint from, GeoPoint to) const {
    const auto nearest = [&](GeoPoint point) {
      const routecli::StreetPoint* best = &m_streets.front();
      for (const routecli::StreetPoint& street : m_streets) {
        if (GreatCircleDistance(point.x, point.y, street.lon, street.lat) <
            GreatCircleDistance(point.x, point.y, best->lon, best->lat)) {
          best = &street;
        }
      }
      return *best;
    };
    routecli::RoutePair pair;
    pair.from = nearest(from);
    pair.to = nearest(to);
    pair.straight_m = GreatCircleDistance(pair.from.lon, pair.from.lat, pair.to.lon, pair.to.lat);
    return pair;
  }

  // The level-0 crossing nearest to a point and the link ids that meet there.
  std::pair<ElementId, std::vector<int32_t>> CrossingNear(GeoPoint point) {
    ElementId best;
    double best_distance = 1e30;
    ElementPtr element = m_map.store->GetElement(ElementRef{ElementId{0, 0}, -1, 0});
    for (; element->IsValid(); element->Next()) {
      const double d = GreatCircleDistance(point, element->GetPosition());
      if (d < best_distance) {
        best_distance = d;
        best = element->GetRef().id;
      }
    }
    std::vector<int32_t> ids;
    element->MoveTo(ElementRef{best, -1, 0});
    for (uint32_t i = 0; i < element->GetLinkCount(); ++i) {
      const int32_t id = m_map.store->CreateNodeCursor(element, static_cast<int32_t>(i), 2)->GetLinkId();
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return {best, ids};
  }

  RoutableMap m_map;
  std::vector<routecli::StreetPoint> m_streets;
  std::map<int32_t, routecli::StreetPoint> m_middle;
};

TEST_F(ExtractRules, CarRoutesKeepOneWayPiecesAndEveryMoveTheCursorAdmits) {
  QualityRun run(m_map, RouteOptions(1, 1));
  ASSERT_TRUE(run.IsReady());
  size_t judged = 0;
  size_t routes = 0;
  for (const routecli::RoutePair& pair : Pairs(100, "extract one-way pairs")) {
    const PairOutcome outcome = run.Run(pair);
    SCOPED_TRACE(testing::Message() << pair.from.lon << "," << pair.from.lat << " -> " << pair.to.lon << ","
                                    << pair.to.lat);
    // Only a route that passes one crossing twice is beyond a search that labels crossings (counted in the
    // route quality run); any other pair the oracle connects must have a route.
    if (outcome.optimum.Connected() && !outcome.optimum.crossing_entered_twice) {
      EXPECT_TRUE(outcome.Found()) << "code " << outcome.code << " where the oracle connects";
    }
    if (!outcome.Found()) continue;
    ++routes;
    EXPECT_EQ(outcome.walk.refused_moves, 0) << outcome.walk.problem;
    const CalculatedRoutePtr route = run.Calculator().GetResult(-1, true);
    ASSERT_TRUE(route);
    for (const std::string& violation : OneWayViolations(route->list, judged)) ADD_FAILURE() << violation;
  }
  std::printf("car routes: %zu, items on one-way pieces judged: %zu\n", routes, judged);
  // Pieces closed to cars and their islands leave some pairs unconnected; most are.
  EXPECT_GE(routes, 80u);
  // The extract's motorway carriageways and one-way streets are crossed by many of these routes.
  EXPECT_GT(judged, 50u);
}

TEST_F(ExtractRules, AKeptCalculatorAnswersAsAFreshOne) {
  // One calculator for every leg, as the routing module keeps it, against a fresh one per leg: failed legs (pieces
  // closed to cars are among the pairs) must leave nothing behind that changes a later answer.
  QualityRun kept(m_map, RouteOptions(1, 1));
  ASSERT_TRUE(kept.IsReady());
  size_t failed = 0;
  for (const routecli::RoutePair& pair : Pairs(60, "extract kept calculator pairs")) {
    const PairOutcome again = kept.Run(pair);
    QualityRun fresh(m_map, RouteOptions(1, 1));
    const PairOutcome first = fresh.Run(pair);
    SCOPED_TRACE(testing::Message() << pair.from.lon << "," << pair.from.lat << " -> " << pair.to.lon << ","
                                    << pair.to.lat);
    if (!first.Found()) ++failed;
    EXPECT_EQ(again.code, first.code);
    EXPECT_EQ(again.length_m, first.length_m);
    if (again.Found()) {
      EXPECT_TRUE(again.walk.walked) << again.walk.problem;
      EXPECT_NEAR(again.walk.cost, first.walk.cost, 1e-6 * first.walk.cost);
    }
  }
  // Without failed legs in between the case proves little.
  EXPECT_GT(failed, 0u);
}

TEST_F(ExtractRules, AFailedLegLeavesNothingBehind) {
  // A leg that ends without a route (20), then a leg across the extract on the same calculator: the second route
  // must be the one a fresh calculator finds, ending on its own destination's piece.
  const routecli::RoutePair failing = PairNear({11.6013996f, 49.9812938f}, {11.4913479f, 50.0376381f});
  const routecli::RoutePair next = PairNear({11.5003247f, 49.9888287f}, {11.6043100f, 49.9747086f});
  QualityRun kept(m_map, RouteOptions(1, 1));
  ASSERT_TRUE(kept.IsReady());
  kept.Run(failing);
  const PairOutcome again = kept.Run(next);
  QualityRun fresh(m_map, RouteOptions(1, 1));
  const PairOutcome first = fresh.Run(next);
  ASSERT_TRUE(first.Found()) << "code " << first.code;
  EXPECT_EQ(again.code, first.code);
  EXPECT_EQ(again.length_m, first.length_m);
  EXPECT_TRUE(again.walk.walked) << again.walk.problem;
  const CalculatedRoutePtr route = kept.Calculator().GetResult(-1, true);
  ASSERT_TRUE(route);
  ASSERT_FALSE(route->list.items.empty());
  EXPECT_EQ(route->list.items.back().link_id, again.destination.link_id);
}

TEST_F(ExtractRules, BackwardsAlongAMotorwayCarriagewayLeavesAndComesBack) {
  // The longest one-way motorway piece (A 9 or A 70): from 20 % of the way to 80 % against its sense.
  int32_t best = -1;
  double best_length = 0.0;
  for (const routecli::StreetPoint& street : m_streets) {
    const MapObjectHandlePtr object = m_map.engine->GetObjectByKey(static_cast<int32_t>(street.element));
    std::vector<EngineString> numbers;
    if (!object || !object->RouteNumbers(numbers)) continue;
    const bool motorway = std::any_of(numbers.begin(), numbers.end(), [](const EngineString& n) {
      return n == "A 9" || n == "A 70" || n == "A9" || n == "A70";
    });
    uint32_t direction = 0;
    GeoPoint first;
    GeoPoint last;
    if (!motorway || !Piece(static_cast<int32_t>(street.element), direction, first, last)) continue;
    if (direction != kAlongShape && direction != kAgainstShape) continue;
    const double length = GreatCircleDistance(first, last);
    if (length > best_length) {
      best_length = length;
      best = static_cast<int32_t>(street.element);
    }
  }
  ASSERT_NE(best, -1) << "no one-way motorway piece in the extract";
  ASSERT_GT(best_length, 600.0);
  uint32_t direction = 0;
  GeoPoint first;
  GeoPoint last;
  ASSERT_TRUE(Piece(best, direction, first, last));
  // Ahead of the start in the piece's own sense lies `ahead`; the destination is behind it.
  const GeoPoint entry = direction == kAlongShape ? first : last;
  const GeoPoint exit = direction == kAlongShape ? last : first;
  const auto at = [](GeoPoint a, GeoPoint b, float t) {
    return GeoPoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  };
  routecli::RoutePair pair;
  const GeoPoint start = at(entry, exit, 0.8f);
  const GeoPoint destination = at(entry, exit, 0.2f);
  pair.from = routecli::StreetPoint{start.x, start.y, static_cast<uint32_t>(best)};
  pair.to = routecli::StreetPoint{destination.x, destination.y, static_cast<uint32_t>(best)};
  pair.straight_m = GreatCircleDistance(start, destination);
  QualityRun run(m_map, RouteOptions(1, 1));
  ASSERT_TRUE(run.IsReady());
  const PairOutcome outcome = run.Run(pair);
  ASSERT_TRUE(outcome.Found()) << "code " << outcome.code;
  EXPECT_EQ(outcome.walk.refused_moves, 0) << outcome.walk.problem;
  EXPECT_GT(outcome.length_m, 2.0 * pair.straight_m) << "the route must leave the carriageway and come back";
  EXPECT_GE(outcome.excess, -1e-4);
  size_t judged = 0;
  const CalculatedRoutePtr route = run.Calculator().GetResult(-1, true);
  ASSERT_TRUE(route);
  for (const std::string& violation : OneWayViolations(route->list, judged)) ADD_FAILURE() << violation;
  std::printf("backwards on piece %d: %.0f m straight, route %.0f m\n", best, pair.straight_m, outcome.length_m);
}

TEST_F(ExtractRules, TurnsAcrossTheRestrictedJunctionsCostNoLessThanTheOptimum) {
  // The no-right-turn from the B 85 into Kulmbacher Strasse, the no-right-turn from the B 85 into the motorway
  // link, and the only-straight-on slip roads of the A 70 junction with the B 85.
  const GeoPoint junctions[] = {{11.49722f, 50.02713f}, {11.49110f, 50.03758f}, {11.4929f, 50.0400f}};
  QualityRun run(m_map, RouteOptions(1, 1));
  ASSERT_TRUE(run.IsReady());
  size_t pairs = 0;
  size_t refused_turns = 0;
  for (const GeoPoint junction : junctions) {
    const auto [via, ids] = CrossingNear(junction);
    SCOPED_TRACE(testing::Message() << "junction near " << junction.x << "," << junction.y);
    ASSERT_GE(ids.size(), 2u);
    // Which direct moves the cursor refuses at this crossing.
    ElementPtr element = m_map.store->GetElement(ElementRef{via, -1, 0});
    for (uint32_t from = 0; from < element->GetLinkCount(); ++from) {
      CursorPtr cursor = m_map.store->CreateCursor(element, true, static_cast<int32_t>(from), 2, nullptr);
      std::set<int32_t> admitted;
      for (; cursor->IsValid(); cursor->Next()) admitted.insert(cursor->GetIndex());
      CursorPtr plain = m_map.store->CreateCursor(element, true, NetworkCursor::kNoEntryLink, 2, nullptr);
      for (; plain->IsValid(); plain->Next()) {
        if (!admitted.count(plain->GetIndex()) && plain->GetIndex() != static_cast<int32_t>(from)) ++refused_turns;
      }
    }
    for (const int32_t from : ids) {
      for (const int32_t to : ids) {
        if (from == to || !m_middle.count(from) || !m_middle.count(to)) continue;
        ++pairs;
        const PairOutcome outcome = run.Run(PairBetween(from, to));
        SCOPED_TRACE(testing::Message() << "from piece " << from << " to piece " << to);
        if (!outcome.optimum.Connected()) continue;
        ASSERT_TRUE(outcome.Found()) << "code " << outcome.code << " where the oracle connects";
        EXPECT_EQ(outcome.walk.refused_moves, 0) << outcome.walk.problem;
        EXPECT_TRUE(outcome.walk.walked) << outcome.walk.problem;
        EXPECT_GE(outcome.excess, -1e-4) << "route " << outcome.walk.cost << " optimum " << outcome.optimum.cost;
      }
    }
  }
  std::printf("restricted junctions: %zu pairs across them, %zu turns the cursor refuses there\n", pairs,
              refused_turns);
  EXPECT_GT(pairs, 6u);
  // The junctions carry their restrictions, or the case proves nothing.
  EXPECT_GT(refused_turns, 0u);
}

TEST_F(ExtractRules, WalkersKeepOffMotorwaysAtFiveKilometresAnHour) {
  constexpr int32_t kWalker = 12;
  constexpr float kWalkingSpeed = 5.0f;
  QualityRun run(m_map, RouteOptions(1, kWalker));
  ASSERT_TRUE(run.IsReady());
  size_t routes = 0;
  for (const routecli::RoutePair& pair : Pairs(30, "extract walking pairs")) {
    const PairOutcome outcome = run.Run(pair);
    SCOPED_TRACE(testing::Message() << pair.from.lon << "," << pair.from.lat << " -> " << pair.to.lon << ","
                                    << pair.to.lat);
    if (outcome.optimum.Connected()) {
      EXPECT_TRUE(outcome.Found()) << "code " << outcome.code;
    }
    if (!outcome.Found()) continue;
    ++routes;
    const CalculatedRoutePtr route = run.Calculator().GetResult(-1, true);
    ASSERT_TRUE(route);
    const std::vector<RouteItem>& items = route->list.items;
    for (size_t i = 0; i < items.size(); ++i) {
      const RouteItem& item = items[i];
      const uint32_t road_class = item.class_byte & 31u;
      if (i != 0 && i + 1 != items.size()) {
        EXPECT_NE(road_class, 0u) << "item " << i << " (link " << item.link_id << ") on a motorway class";
        EXPECT_NE(road_class, 8u) << "item " << i << " (link " << item.link_id << ") on a motorway class";
      }
      EXPECT_NEAR(item.travel_time, static_cast<double>(item.length) * 3.6 / kWalkingSpeed, 1.0)
          << "item " << i << " of " << item.length << " m";
    }
  }
  EXPECT_GE(routes, 25u);
}

}  // namespace
}  // namespace routecheck
