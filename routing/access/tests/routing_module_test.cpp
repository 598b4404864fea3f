// The routing module against scripted calculators on the small built map's network: the kinds it produces itself,
// the recalculation rules on the remaining length, several destinations, multi-leg requests, the options applied
// to each request's profile, the start turn's lengths and the element marks.
#include "routing/access/routing_module.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/progress_consumer.h"
#include "routing/access/tests/access_test_support.h"
#include "routing/access/tests/access_town.h"
#include "routing/network/map_set.h"

namespace access_test {
namespace {

// The smallest route a cursor can walk. Its item's 100 m and 10 s are independent of the scripted
// leg's own length and time, which are what the module reports, so a result of 100 m in a test
// with another leg length would show the wrong source.
RouteItemList OneItemRoute(GeoPoint start, int32_t link) {
  RouteItemList route;
  RouteItem item;
  item.start = start;
  item.link_id = link;
  item.length = 100;
  item.travel_time = 10;
  route.items.push_back(item);
  route.destination = start;
  return route;
}

using ElementsOf = access_test::ElementIdList;

// Runs the module with a factory that makes scripted calculators and records each one. A test sets
// m_script or m_by_destination, sends a request, then reads from m_made what the calculator was
// asked. The scripts are handed over when a calculator is made, so they must be set before the
// request that makes it.
class RoutingModuleTest : public TownTest {
 protected:
  void SetUp() override {
    TownTest::SetUp();
    // The factory runs when the module needs a calculator, not here, so it sees the scripts as
    // they are at that later moment.
    m_module = CreateRoutingModule(m_engine, [this] {
      auto* calculator = new ScriptedCalculator;
      calculator->script = m_script;
      calculator->by_destination = m_by_destination;
      // A start value other than 0, so that the options test can tell a copied 0 from an entry
      // that was left alone.
      calculator->GetProfile().SetTypeAttribute(0, 4);
      m_made.push_back(calculator);
      RouteCalculatorPtr handle(calculator);
      // The second handle keeps the calculator alive after the module lets go of its own, which is
      // what makes the raw pointers in m_made readable.
      m_kept.push_back(handle);
      return handle;
    });
    ASSERT_TRUE(m_module);
  }
  // The module goes first because it holds the factory, which captures this fixture. The kept
  // calculators follow, and the base class takes down the town last.
  void TearDown() override {
    m_module = RoutingModulePtr();
    m_kept.clear();
    TownTest::TearDown();
  }

  // The ASSERT leaves only this helper, so a test goes on after a failed open. A successful open
  // must also leave no error behind.
  void Open() {
    ASSERT_TRUE(m_module->OpenNetwork(Town().Description())) << m_module->LastOpenError().Describe();
    EXPECT_FALSE(m_module->LastOpenError().IsSet());
  }

  // The vehicle eastward on A at (8.403, 49.0).
  static MatchedPosition Vehicle() {
    return MatchedPosition{{8.4031f, 49.0001f}, {8.403f, 49.0f}, kWest, kMiddle, Town().a};
  }

  RoutingModulePtr m_module;
  // Legs answered in the order of the calls: the first call to a calculator gets the first leg,
  // the recalculation the second.
  std::vector<ScriptedLeg> m_script;
  // Legs chosen by the destination's element id instead, for tests in which several destinations
  // or legs are asked for.
  std::vector<std::pair<int32_t, ScriptedLeg>> m_by_destination;
  // Plain pointers, valid only while m_kept holds the matching handles. Clearing this list resets
  // the count of made calculators without destroying any.
  std::vector<ScriptedCalculator*> m_made;
  std::vector<RouteCalculatorPtr> m_kept;  // keeps every made calculator readable after its request
};

TEST_F(RoutingModuleTest, WithoutNetworkOrPositionsTheModuleAnswersItself) {
  PositionQueryPtr start = m_module->CreatePositionQueryForPoint(GeoPoint{8.403f, 49.0f}, -1);
  PositionQueryPtr destination = m_module->CreatePositionQueryForPoint(GeoPoint{8.465f, 49.0f}, -1);
  // A latitude is given but the longitude is not a number, so the query exists and holds no
  // record. This differs from the null query used further down, and the module must treat both
  // alike.
  PositionQueryPtr nowhere = m_module->CreatePositionQueryForPoint(GeoPoint{NAN, 49.0f}, -1);
  ASSERT_TRUE(start && destination && nowhere);
  EXPECT_FALSE(m_module->GetNetwork());
  // The name is refused for its extension, and the failed open must not leave a network behind.
  EXPECT_FALSE(m_module->OpenNetwork("not-a-map-set.txt"));
  EXPECT_FALSE(m_module->GetNetwork());
  // The module hands on why: the file and the map set's reason.
  EXPECT_EQ(m_module->LastOpenError().file, "not-a-map-set.txt");
  EXPECT_EQ(m_module->LastOpenError().text, MapSetErrorText(MapSetError::kExtension));

  struct Case {
    const char* name;
    RouteResult result;
    RouteResultKind kind;
  };
  using Kind = RouteResultKind;
  // All requests run while this table is filled, with no network open. The rows with a missing
  // start or destination still report that and not kNoNetwork, so the positions are checked before
  // the network.
  const Case cases[] = {
      {"no network, route", m_module->CalculateRoute(Vehicle(), destination, 0, nullptr, -1), Kind::kNoNetwork},
      {"no network, between positions", m_module->CalculateRouteEx(start, destination, nullptr), Kind::kNoNetwork},
      {"no destination record", m_module->CalculateRoute(Vehicle(), nowhere, 0, nullptr, -1), Kind::kNoDestination},
      {"no destination", m_module->CalculateRoute(Vehicle(), PositionQueryPtr(), 0, nullptr, -1),
       Kind::kNoDestination},
      {"no start record", m_module->CalculateRouteEx(nowhere, destination, nullptr), Kind::kNoStart},
      {"no start", m_module->CalculateRouteEx(PositionQueryPtr(), destination, nullptr), Kind::kNoStart},
      {"start but no destination", m_module->CalculateRouteEx(start, nowhere, nullptr), Kind::kNoDestination},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result.kind, c.kind) << c.name;
    EXPECT_FALSE(c.result.route) << c.name;
    EXPECT_EQ(c.result.length, 0) << c.name;
    EXPECT_EQ(c.result.duration, 0) << c.name;
  }
  // Even a refused request hands back the caller's own query objects. The indices 2 and 4 are the
  // rows "no destination record" and "no start record", so rows added above them shift these
  // checks.
  EXPECT_EQ(cases[2].result.destination.Get(), nowhere.Get());
  EXPECT_EQ(cases[4].result.start.Get(), nowhere.Get());
  // Marks belong to the network, so without one both calls answer false.
  EXPECT_FALSE(m_module->MarkElementsPercent({Town().a}, 5));
  EXPECT_FALSE(m_module->UnmarkElements({Town().a}));
}

// A first route longer than twice the straight distance, or more than 2000 m over a remaining length above 5000 m,
// is calculated once more without the first-attempt rule; kinds 0 and 5 are final.
TEST_F(RoutingModuleTest, RecalculationFollowsTheRemainingLength) {
  Open();
  PositionQueryPtr destination = m_module->CreatePositionQueryForPoint(GeoPoint{8.465f, 49.0f}, -1);
  // A query built as the module builds its own start, so that d is measured from the same matched
  // position, 8.403, as in the module.
  PositionQuery vehicle(m_engine);
  vehicle.AddVehicle(Vehicle());
  const double d = RouteFlatDistance(vehicle.GetPosition(), destination->GetPosition());
  // The rows with 6000 left need 8000 m to stay within twice the distance; otherwise the first
  // rule would already ask again. Here d is about 4520 m, so twice that is about 9040 m.
  ASSERT_GT(d, 4000.0);
  // Rounds to float in one place, so the scripted length and the whole metres expected from it
  // come from the same value.
  const auto length = [](double metres) { return static_cast<float>(metres); };

  struct Case {
    const char* name;
    int32_t previous;
    RouteCode first_code;
    float first_length;
    RouteCode second_code;
    float second_length;
    size_t calls;
    RouteResultKind kind;
    int32_t result_length;
  };
  using enum RouteCode;
  using Kind = RouteResultKind;
  // With 6000 left, 8001 is 2001 m more and is asked again, while 8000 is exactly 2000 more and
  // stands. With 5000 left the second rule is off, so about 9040 m stands although it is some 4000
  // more. The second answer is final even when worse, as 3d in the first row shows. A missing
  // route or a dead end at the start is also asked again.
  const Case cases[] = {
      {"over twice the distance: again, and worse", -1, kRouteFound, length(2 * d + 100), kRouteFound, length(3 * d),
       2, Kind::kFound, static_cast<int32_t>(length(3 * d))},
      {"within twice the distance", -1, kRouteFound, length(2 * d - 100), kRouteFound, 1.0f, 1, Kind::kFound,
       static_cast<int32_t>(length(2 * d - 100))},
      {"6000 left, 8001 m", 6000, kRouteFound, 8001.0f, kRouteFound, 7000.0f, 2, Kind::kFound, 7000},
      {"6000 left, 8000 m", 6000, kRouteFound, 8000.0f, kRouteFound, 7000.0f, 1, Kind::kFound, 8000},
      {"5000 left, any length within twice", 5000, kRouteFound, length(2 * d - 1), kRouteFound, 7000.0f, 1,
       Kind::kFound, static_cast<int32_t>(length(2 * d - 1))},
      {"cancelled", -1, kCancelled, 0.0f, kRouteFound, 7000.0f, 1, Kind::kCancelled, 0},
      {"same position", -1, kSamePosition, 0.0f, kRouteFound, 7000.0f, 1, Kind::kSamePosition, 0},
      {"no route: again", -1, kNoRoute, 0.0f, kNoRoute, 0.0f, 2, Kind::kNoRoute, 0},
      {"dead end on the first attempt: again", -1, kStartDeadEnd, 0.0f, kRouteFound, 7000.0f, 2, Kind::kFound, 7000},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(m_module->OpenNetwork(Town().Description())) << c.name;  // a fresh kept calculator
    // Only this case's calculator may be counted below; the earlier ones live on in m_kept.
    m_made.clear();
    const RouteItemList route = OneItemRoute(GeoPoint{8.403f, 49.0f}, Town().a);
    m_script = {ScriptedLeg{c.first_code, c.first_length, 0.5f, route},
                ScriptedLeg{c.second_code, c.second_length, 0.75f, route}};
    const RouteResult result = m_module->CalculateRoute(Vehicle(), destination, 1, nullptr, c.previous);
    ASSERT_EQ(m_made.size(), 1u) << c.name;
    const ScriptedCalculator& calculator = *m_made[0];
    // An ASSERT, because calls[1] is read below when two calls are expected.
    ASSERT_EQ(calculator.calls.size(), c.calls) << c.name;
    EXPECT_EQ(calculator.calls[0].flags.first_attempt, 1) << c.name;
    EXPECT_EQ(calculator.calls[0].flags.reuse_search, 1) << c.name;
    if (c.calls == 2) {
      // With the flag still set, the second call would repeat the first under the same rule.
      EXPECT_EQ(calculator.calls[1].flags.first_attempt, 0) << c.name;
    }
    // The network is set once per calculator, not once per attempt.
    EXPECT_EQ(calculator.set_network_calls, 1) << c.name;
    EXPECT_EQ(result.kind, c.kind) << c.name;
    EXPECT_EQ(result.length, c.result_length) << c.name;
    EXPECT_EQ(result.start->GetKind(), 3) << c.name;
    EXPECT_EQ(result.destination.Get(), destination.Get()) << c.name;
    // The same position also carries a route, though an empty one, so callers cannot take a route
    // object as a sign that there is something to drive.
    EXPECT_EQ(static_cast<bool>(result.route), c.kind == Kind::kFound || c.kind == Kind::kSamePosition) << c.name;
  }
}

TEST_F(RoutingModuleTest, TheKeptCalculatorServesEveryRecalculation) {
  Open();
  PositionQueryPtr destination = m_module->CreatePositionQueryForPoint(GeoPoint{8.465f, 49.0f}, -1);
  // 5000 m is below twice the distance of about 4520 m, so the first request needs one attempt.
  // The second passes 5000 as the remaining length, which is not above 5000, so it needs one as
  // well: two calls in all.
  m_script = {ScriptedLeg{RouteCode::kRouteFound, 5000.0f, 0.1f, OneItemRoute(GeoPoint{8.403f, 49.0f}, Town().a)}};
  const RouteResult first = m_module->CalculateRoute(Vehicle(), destination, 0, nullptr, -1);
  const RouteResult second = m_module->CalculateRoute(Vehicle(), destination, 1, nullptr, first.length);
  ASSERT_EQ(m_made.size(), 1u);
  EXPECT_EQ(m_made[0]->calls.size(), 2u);
  EXPECT_EQ(m_made[0]->set_network_calls, 1);
  // The calculator reports hours and the result seconds: 0.1 h is 360 s.
  EXPECT_EQ(first.duration, 360);
  // The first result's cursor still walks its own leg.
  ASSERT_TRUE(first.route && second.route);
  // The second request ran on the same calculator, so this fails if a new calculation overwrites
  // the route that an earlier cursor walks.
  EXPECT_TRUE(first.route->IsValid());
  EXPECT_EQ(first.route->Current().link_id, Town().a);
}

// The route search measures every candidate destination with the module's options, under the module lock, without
// the observer; the nearest reachable one wins, the first of equal lengths.
TEST_F(RoutingModuleTest, SeveralDestinationsGiveTheNearestReachable) {
  Open();
  PositionQueryPtr start = m_module->CreatePositionQueryForPoint(GeoPoint{8.403f, 49.0f}, -1);
  const GeoPoint somewhere{8.41f, 49.0f};
  // E lies between A and C in the list and is never reachable, so each row also checks that the
  // search goes on past a candidate that fails.
  struct Case {
    const char* name;
    RouteCode a_code;
    float a_length;
    RouteCode c_code;
    float c_length;
    int32_t expected_link;  // -1: no route
  };
  using enum RouteCode;
  // At 900 against 900 the first stays, so a later candidate must be strictly shorter to replace
  // it; at 901 against 900 it does. A destination that could not be snapped counts as unreachable,
  // just like one without a route.
  const Case cases[] = {
      {"only the second reachable", kNoRoute, 0.0f, kRouteFound, 900.0f, Town().c},
      {"equal lengths: the first", kRouteFound, 900.0f, kRouteFound, 900.0f, Town().a},
      {"the shorter one", kRouteFound, 901.0f, kRouteFound, 900.0f, Town().c},
      {"none reachable", kNoRoute, 0.0f, kDestinationNotSnapped, 0.0f, -1},
  };
  RouteOptions options;
  options.route_type = 0;
  m_module->SetOptions(options);
  RecordingProgress observer;
  for (const Case& c : cases) {
    m_made.clear();
    // The legs are keyed by element id, so the same answer serves both the measuring call and the
    // final one for the winner.
    m_by_destination = {{Town().a, ScriptedLeg{c.a_code, c.a_length, 0.1f, OneItemRoute(somewhere, Town().a)}},
                        {Town().e, ScriptedLeg{kNoRoute, 0.0f, 0.0f, {}}},
                        {Town().c, ScriptedLeg{c.c_code, c.c_length, 0.1f, OneItemRoute(somewhere, Town().c)}}};
    PositionQueryPtr destinations = m_module->CreatePositionQueryForElements(
        std::make_unique<ElementsOf>(std::vector<int32_t>{Town().a, Town().e, Town().c}));
    ASSERT_EQ(destinations->GetCount(), 3) << c.name;
    const RouteResult result = m_module->CalculateRouteEx(start, destinations, &observer);
    ASSERT_EQ(m_made.size(), 1u) << c.name;
    const ScriptedCalculator& calculator = *m_made[0];
    if (c.expected_link == -1) {
      // With no candidate left, the answer is kFailed rather than kNoRoute, and no fourth call is
      // made.
      EXPECT_EQ(result.kind, RouteResultKind::kFailed) << c.name;
      EXPECT_EQ(calculator.calls.size(), 3u) << c.name;
      continue;
    }
    // Three measuring calls and then one full calculation to the winner, which alone receives the
    // observer.
    ASSERT_EQ(calculator.calls.size(), 4u) << c.name;
    EXPECT_EQ(result.kind, RouteResultKind::kFound) << c.name;
    EXPECT_EQ(calculator.calls.back().destination.link_id, c.expected_link) << c.name;
    EXPECT_EQ(calculator.calls.back().observer, &observer) << c.name;
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(calculator.calls[i].observer, nullptr) << c.name;
      EXPECT_EQ(calculator.calls[i].profile.RouteType(), 0) << c.name << " candidate " << i;
      // The measuring calls run without the first-attempt rule, so candidates are compared by
      // lengths found under equal conditions.
      EXPECT_EQ(calculator.calls[i].flags.first_attempt, 0) << c.name;
    }
  }
}

TEST_F(RoutingModuleTest, MultiLegGivesOneResultPerPairInOrder) {
  Open();
  std::vector<PositionQueryPtr> positions{
      m_module->CreatePositionQuery(Town().a), m_module->CreatePositionQuery(Town().c),
      m_module->CreatePositionQuery(Town().e), m_module->CreatePositionQuery(Town().b)};
  // One position forms no pair and neither does none, so the result is empty and no calculator is
  // made.
  EXPECT_TRUE(m_module->CalculateMultiLeg({positions[0]}, nullptr).empty());
  EXPECT_TRUE(m_module->CalculateMultiLeg({}, nullptr).empty());
  EXPECT_TRUE(m_made.empty());

  // The pairs are A to C, C to E and E to B. The middle one fails, and the last must still be
  // calculated.
  m_by_destination = {
      {Town().c, ScriptedLeg{RouteCode::kRouteFound, 100.0f, 0.01f, OneItemRoute(kJunction, Town().c)}},
      {Town().e, ScriptedLeg{RouteCode::kNoRoute, 0.0f, 0.0f, {}}},
      {Town().b, ScriptedLeg{RouteCode::kRouteFound, 300.0f, 0.03f, OneItemRoute(kJunction, Town().b)}}};
  const std::vector<RouteResult> legs = m_module->CalculateMultiLeg(positions, nullptr);
  ASSERT_EQ(legs.size(), 3u);
  const RouteResultKind kinds[] = {RouteResultKind::kFound, RouteResultKind::kNoRoute, RouteResultKind::kFound};
  const int32_t lengths[] = {100, 0, 300};
  // Four positions give three legs, and a failed leg keeps its place, so leg i always runs from
  // position i to position i + 1.
  for (size_t i = 0; i < legs.size(); ++i) {
    EXPECT_EQ(legs[i].kind, kinds[i]) << "leg " << i;
    EXPECT_EQ(legs[i].length, lengths[i]) << "leg " << i;
    EXPECT_EQ(legs[i].start.Get(), positions[i].Get()) << "leg " << i;
    EXPECT_EQ(legs[i].destination.Get(), positions[i + 1].Get()) << "leg " << i;
  }
  EXPECT_EQ(m_made.size(), 3u);  // a fresh calculator per leg
}

TEST_F(RoutingModuleTest, OptionsAreAppliedToEveryRequestsProfile) {
  Open();
  RouteOptions options;
  // A speed above 0 replaces the profile's value, while 0 means that the class keeps its default.
  // The factor indices below have no such exception.
  options.class_speed[2] = 77;
  options.class_speed[3] = 0;
  options.class_factor_index[0] = 0;  // copied even when 0 (the calculator's profile starts with 4)
  options.class_factor_index[5] = 2;
  options.factor_index10 = 3;
  options.factor_index20 = 1;
  options.route_type = 2;
  options.factor5 = 0.6f;
  options.distance_weight = 0.4f;
  options.vehicle_type = 12;
  options.use_marks = 0;
  m_module->SetOptions(options);
  EXPECT_EQ(m_module->GetOptions().vehicle_type, 12);
  m_script = {ScriptedLeg{RouteCode::kRouteFound, 500.0f, 0.1f, OneItemRoute(GeoPoint{8.403f, 49.0f}, Town().a)}};
  PositionQueryPtr destination = m_module->CreatePositionQueryForPoint(GeoPoint{8.415f, 49.0f}, -1);
  // The result is not needed: the calculator records the profile and the flags it was called with,
  // and those are checked.
  m_module->CalculateRoute(Vehicle(), destination, 0, nullptr, -1);
  ASSERT_EQ(m_made.size(), 1u);
  ASSERT_FALSE(m_made[0]->calls.empty());
  const RoutingProfile& profile = m_made[0]->calls[0].profile;
  const RoutingProfile defaults;
  EXPECT_EQ(profile.ClassSpeed(2), 77.0f);
  EXPECT_EQ(profile.ClassSpeed(3), defaults.ClassSpeed(3));
  // The calculator's own 4 must be gone, which proves that an index of 0 is written and not taken
  // as unset.
  EXPECT_EQ(profile.TypeAttribute(0), 0);
  EXPECT_EQ(profile.TypeAttribute(5), 2);
  EXPECT_EQ(profile.TypeAttribute(RoutingProfile::kHighClassSlot), 3);
  EXPECT_EQ(profile.TypeAttribute(RoutingProfile::kSecondGroupSlot), 1);
  EXPECT_EQ(profile.RouteType(), 2);
  EXPECT_EQ(profile.CostMultiplier(5), 0.6f);
  EXPECT_EQ(profile.MixFactor(), 0.4f);
  EXPECT_EQ(profile.VehicleType(), 12);
  // This option travels in the request's flags, not in the profile.
  EXPECT_EQ(m_made[0]->calls[0].flags.use_marks, 0);
  // The speed table is rebuilt from the new class speed.
  RoutingProfile expected = defaults;
  // The expected entry is made the same way, by setting the class speed and then building the
  // table. If the module set the speed without rebuilding, the entry would still follow the
  // default speed.
  expected.SetClassSpeed(2, 77.0f);
  expected.BuildSpeedTable();
  EXPECT_EQ(profile.SpeedTableEntry(2), expected.SpeedTableEntry(2));

  // The next request on the kept calculator starts again from its own profile: a speed of 0 keeps the default,
  // not the speed the previous options gave.
  options.class_speed[2] = 0;
  m_module->SetOptions(options);
  m_module->CalculateRoute(Vehicle(), destination, 0, nullptr, -1);
  ASSERT_EQ(m_made.size(), 1u);
  EXPECT_EQ(m_made[0]->calls.back().profile.ClassSpeed(2), defaults.ClassSpeed(2));
  EXPECT_EQ(m_made[0]->calls.back().profile.TypeAttribute(5), 2);
}

// The route turns back at the vehicle: its second link starts at the vehicle's element's first vertex in the
// direction of travel. The cursor then begins with the way forward to the element's far end and the way back along
// all of it, and the result counts the forward stretch twice.
TEST_F(RoutingModuleTest, AStartTurnCountsTheWayForwardTwice) {
  // Eastward at 8.403 on A, the vehicle has kWest behind it, so node is kWest, about 219 m back.
  Open();
  PositionQuery vehicle(m_engine);
  vehicle.AddVehicle(Vehicle());
  const RoutePosition& at = vehicle.Records()[0];
  const GeoPoint node{at.node_x, at.node_y};
  // A is 0.01 degree long at latitude 49, about 729 m once cut to whole metres.
  const auto whole = static_cast<int32_t>(PolylineLength(ShapeOf(*m_engine, Town().a)));

  RouteItemList route;
  RouteItem back;
  back.start = GeoPoint{at.x, at.y};
  back.link_id = Town().a;
  // The calculator's first item is only the stretch from the vehicle back to kWest, out of the
  // whole of A.
  back.length = 219;
  back.travel_time = 22;
  RouteItem next;
  // This start marks the turn: an eastward route would leave A at the junction, not at kWest.
  next.start = node;
  next.link_id = Town().b;
  next.length = 400;
  // A copy of the second item on B, moved to kNorth, so that the route goes on after the turn and
  // all later items must be kept.
  RouteItem last = next;
  last.start = kNorth;
  route.items = {back, next, last};
  route.destination = kNorth;
  m_script = {ScriptedLeg{RouteCode::kRouteFound, 5000.0f, 0.2f, route}};
  PositionQueryPtr destination = m_module->CreatePositionQueryForPoint(GeoPoint{8.465f, 49.0f}, -1);
  const RouteResult result = m_module->CalculateRoute(Vehicle(), destination, 0, nullptr, -1);
  ASSERT_EQ(result.kind, RouteResultKind::kFound);
  ASSERT_TRUE(result.route);
  // With 729 m for A, forward is 729 - 219 = 510 m. Its time is scaled from the back stretch in
  // whole numbers, 510 * 22 / 219 = 51 s. The result is then 5000 + 1020 = 6020 m and 720 + 102 =
  // 822 s.
  const int32_t forward = whole - 219;
  const int32_t forward_time = forward * 22 / 219;
  EXPECT_EQ(result.length, 5000 + 2 * forward);
  EXPECT_EQ(result.duration, 720 + 2 * forward_time);
  // Three items become four: the way forward is put in front, and the first item is stretched from
  // 219 m to the whole of A.
  EXPECT_EQ(result.route->ItemCount(), 4);
  EXPECT_EQ(result.route->Current().length, forward);
  EXPECT_EQ(result.route->Current().travel_time, forward_time);
  ASSERT_TRUE(result.route->Next());
  EXPECT_EQ(result.route->Current().length, whole);
  EXPECT_EQ(result.route->Current().link_id, Town().a);
}

TEST_F(RoutingModuleTest, TheSamePositionGivesAnEmptyRoute) {
  Open();
  // The outcome comes from the script, not from comparing the two positions, so this checks only
  // how the module passes it on.
  m_script = {ScriptedLeg{RouteCode::kSamePosition, 0.0f, 0.0f, {}}};
  PositionQueryPtr destination = m_module->CreatePositionQueryForPoint(GeoPoint{8.403f, 49.0f}, -1);
  const RouteResult result = m_module->CalculateRoute(Vehicle(), destination, 0, nullptr, -1);
  EXPECT_EQ(result.kind, RouteResultKind::kSamePosition);
  ASSERT_TRUE(result.route);
  // The cursor exists but stands on no item, so callers must ask IsValid before reading Current.
  EXPECT_FALSE(result.route->IsValid());
  EXPECT_EQ(result.length, 0);
  EXPECT_EQ(result.duration, 0);
}

TEST_F(RoutingModuleTest, MarksGoToTheNetwork) {
  Open();
  // The top bit is set next to the element's id. Going through uint32_t keeps the OR unsigned, and
  // the value passed on is negative.
  const int32_t whole_a = static_cast<int32_t>(static_cast<uint32_t>(Town().a) | 0x80000000u);
  // An id that the network does not know marks nothing, and the call says so.
  EXPECT_FALSE(m_module->MarkElementsPercent({999999}, 5));
  EXPECT_TRUE(m_module->MarkElementsPercent({whole_a}, 5));
  EXPECT_TRUE(m_module->MarkElementsSpeed({whole_a}, 30));  // the same mark, another value
  // The answer is false both right after marking and when the mark is already gone, so callers
  // cannot use it to learn whether a mark was removed.
  EXPECT_FALSE(m_module->UnmarkElements({whole_a}));
  EXPECT_FALSE(m_module->UnmarkElements({whole_a}));
}

}  // namespace
}  // namespace access_test
