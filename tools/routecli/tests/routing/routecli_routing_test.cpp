// routecli on the real extract's base map and the synthetic grid (fixtures north_bayreuth_base_map and
// grid60_base_map): the routes the tool prints, their GeoJSON, the options' effects, the code table of
// `leg --cases`, inputs that must end in a code and never a crash, and two threads on one module.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "BasicComp/RetrievalEngine/Code/object_geometry.h"
#include "foundation/progress_consumer.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/test_seed.h"
#include "routing/network/element_marks.h"
#include "routing/network/routing_profile.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/town_model.h"
#include "tools/routecli/route_cli.h"
#include "tools/routecli/route_pairs.h"

namespace routecli {
namespace {

// Neudrossenfeld to Gemein, about 7.6 km apart.
const PointArgument kNeudrossenfeld{11.5011, 50.0183};
const PointArgument kGemein{11.5986, 49.9913};

// Road classes the base networks give motorways.
bool IsMotorwayClass(uint8_t class_byte) { return (class_byte & 0x1F) == 0 || (class_byte & 0x1F) == 8; }

std::unique_ptr<MapSession> OpenSession(const std::string& folder) {
  MapFolder files;
  std::string error;
  auto session = std::make_unique<MapSession>();
  if (!FindMapFolder(folder, "", files, &error) || !session->Open(files, &error)) {
    ADD_FAILURE() << folder << ": " << error;
    return nullptr;
  }
  return session;
}

Options RouteOptionsFor(PointArgument from, PointArgument to) {
  Options options;
  options.command = Command::kRoute;
  options.from = from;
  options.to = to;
  return options;
}

double Straight(PointArgument a, PointArgument b) { return GreatCircleDistance(a.lon, a.lat, b.lon, b.lat); }

// The items of every leg's cursor as the route cursor hands them out (class bytes included).
std::vector<RouteItem> CursorItems(const RouteResult& result) {
  std::vector<RouteItem> items;
  if (!result.route) return items;
  RouteCursorPtr cursor = result.route->Rewind();
  for (; cursor && cursor->IsValid();) {
    items.push_back(cursor->Current());
    if (!cursor->Next()) break;
  }
  return items;
}

// Every [lon,lat] pair of a GeoJSON text, in order.
std::vector<GeoPoint> Coordinates(const std::string& json) {
  std::vector<GeoPoint> points;
  const std::regex pair(R"(\[(-?[0-9.]+),(-?[0-9.]+)\])");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), pair); it != std::sregex_iterator(); ++it) {
    points.push_back(GeoPoint{std::stof((*it)[1]), std::stof((*it)[2])});
  }
  return points;
}

class Extract : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_session = OpenSession(NORTH_BAYREUTH_BASE_MAP).release(); }
  static void TearDownTestSuite() {
    delete s_session;
    s_session = nullptr;
  }
  void SetUp() override { ASSERT_NE(s_session, nullptr); }

  static MapSession* s_session;
};
MapSession* Extract::s_session = nullptr;

TEST_F(Extract, NeudrossenfeldToGemein) {
  platform::testing::TempFolder folder("routecli_route");
  Options options = RouteOptionsFor(kNeudrossenfeld, kGemein);
  options.geojson = folder.Path() + "/route.geojson";
  options.stats = true;
  std::string out, error;
  ASSERT_TRUE(routecli::Run(*s_session, options, out, &error)) << error;
  SCOPED_TRACE(out);
  const std::string found = "kind " + std::to_string(RouteKindNumber(RouteResultKind::kFound));
  EXPECT_NE(out.find(found + " (route found)\n"), std::string::npos);
  EXPECT_NE(out.find("statistics\n  top level 1,"), std::string::npos);

  const std::vector<RouteLeg> legs = CalculateRoutes(*s_session, options);
  ASSERT_EQ(legs.size(), 1u);
  const RouteLeg& leg = legs.front();
  ASSERT_EQ(leg.result.kind, RouteResultKind::kFound);
  const double straight = Straight(kNeudrossenfeld, kGemein);
  EXPECT_GE(leg.result.length, straight);
  EXPECT_LE(leg.result.length, 2 * straight);
  EXPECT_GT(leg.result.duration, 0);
  ASSERT_FALSE(leg.items.empty());
  // Every item has its line with its street name (and road number where it has one).
  size_t named = 0, numbered = 0;
  int64_t item_length = 0;
  for (const GeoJsonItem& item : leg.items) {
    named += item.name.empty() ? 0 : 1;
    numbered += item.ref.empty() ? 0 : 1;
    const std::string texts = item.name + (item.ref.empty() ? "" : " (" + item.ref + ")");
    EXPECT_NE(out.find(std::to_string(item.link) + " "), std::string::npos) << item.link;
    EXPECT_NE(out.find(texts + "\n"), std::string::npos) << texts;
    item_length += item.length_m;
  }
  // Country roads through villages: most pieces carry a road number, the village streets a name.
  EXPECT_GT(named, 0u);
  EXPECT_GT(numbered, leg.items.size() / 2);
  EXPECT_NEAR(static_cast<double>(item_length), leg.result.length, 2.0 * leg.items.size());

  // The GeoJSON: the located start first, the located destination last, the items joined within 5 m.
  std::ifstream file(options.geojson);
  std::stringstream stream;
  stream << file.rdbuf();
  const std::string text = stream.str();
  const std::vector<GeoPoint> points = Coordinates(text);
  ASSERT_GE(points.size(), 4u);
  const GeoPoint start = LocatedPoint(leg.result.start, leg.requested_start);
  const GeoPoint destination = LocatedPoint(leg.result.destination, leg.requested_destination);
  EXPECT_LT(GreatCircleDistance(points.front(), start), 0.05);
  EXPECT_LT(GreatCircleDistance(points.back(), destination), 0.05);
  EXPECT_LT(GreatCircleDistance(leg.items.front().shape.front(), start), 5.0);
  EXPECT_LT(GreatCircleDistance(leg.items.back().shape.back(), destination), 5.0);
  for (size_t i = 1; i < leg.items.size(); ++i) {
    ASSERT_FALSE(leg.items[i - 1].shape.empty() || leg.items[i].shape.empty()) << i;
    EXPECT_LT(GreatCircleDistance(leg.items[i - 1].shape.back(), leg.items[i].shape.front()), 5.0) << "item " << i;
  }
  // One line per feature, the collection's opening and its end.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(leg.items.size() + 4));
}

TEST_F(Extract, OptionsChangeTheRouteAsAsked) {
  const std::vector<RouteLeg> fastest = CalculateRoutes(*s_session, RouteOptionsFor(kNeudrossenfeld, kGemein));
  Options shortest_options = RouteOptionsFor(kNeudrossenfeld, kGemein);
  shortest_options.route_type = 0;
  const std::vector<RouteLeg> shortest = CalculateRoutes(*s_session, shortest_options);
  ASSERT_EQ(fastest.front().result.kind, RouteResultKind::kFound);
  ASSERT_EQ(shortest.front().result.kind, RouteResultKind::kFound);
  EXPECT_LE(shortest.front().result.length, fastest.front().result.length);

  // Walking: no motorway item but the start's and the destination's own, every item at 5 km/h.
  Options walking = RouteOptionsFor(kNeudrossenfeld, kGemein);
  walking.vehicle = 12;
  const std::vector<RouteLeg> walk = CalculateRoutes(*s_session, walking);
  ASSERT_EQ(walk.front().result.kind, RouteResultKind::kFound);
  const std::vector<RouteItem> items = CursorItems(walk.front().result);
  ASSERT_FALSE(items.empty());
  for (size_t i = 1; i + 1 < items.size(); ++i) EXPECT_FALSE(IsMotorwayClass(items[i].class_byte)) << i;
  const double walking_seconds = walk.front().result.length / (5.0 / 3.6);
  EXPECT_NEAR(walk.front().result.duration, walking_seconds, 0.01 * walking_seconds + items.size());

  // Through a via point: two legs whose sums are the printed totals.
  Options via = RouteOptionsFor(kNeudrossenfeld, kGemein);
  via.vias.push_back(PointArgument{11.55, 50.0});
  std::string out, error;
  ASSERT_TRUE(routecli::Run(*s_session, via, out, &error)) << error;
  const std::vector<RouteLeg> legs = CalculateRoutes(*s_session, via);
  ASSERT_EQ(legs.size(), 2u);
  const int64_t length = int64_t{legs[0].result.length} + legs[1].result.length;
  const int64_t duration = int64_t{legs[0].result.duration} + legs[1].result.duration;
  EXPECT_NE(out.find("leg 2\nkind " + std::to_string(RouteKindNumber(RouteResultKind::kFound))), std::string::npos)
      << out;
  EXPECT_NE(out.find("total length " + std::to_string(length) + " m\ntotal duration " + std::to_string(duration) +
                     " s\n"),
            std::string::npos)
      << out;
}

TEST_F(Extract, AvoidingMotorwaysLeavesThem) {
  // The first seeded pair whose fastest route drives on a motorway class.
  std::vector<RoutePair> pairs;
  ASSERT_TRUE(DrawPairs(StreetMiddles(s_session->Engine(), s_session->Engine().GetBounds()),
                        PairOptions{60, platform::testing::TestSeed("routecli motorway pairs"), {}}, pairs, nullptr));
  bool tried = false;
  for (const RoutePair& pair : pairs) {
    if (pair.straight_m < 3000.0) continue;
    Options options = RouteOptionsFor(PointArgument{pair.from.lon, pair.from.lat}, PointArgument{pair.to.lon, pair.to.lat});
    const std::vector<RouteItem> fastest = CursorItems(CalculateRoutes(*s_session, options).front().result);
    // Ends on a motorway would have to drive along it to the next junction.
    if (fastest.size() < 3 || IsMotorwayClass(fastest.front().class_byte) ||
        IsMotorwayClass(fastest.back().class_byte)) {
      continue;
    }
    bool motorway = false;
    for (size_t i = 1; i + 1 < fastest.size(); ++i) motorway = motorway || IsMotorwayClass(fastest[i].class_byte);
    if (!motorway) continue;
    tried = true;
    options.avoid_motorways = true;
    const std::vector<RouteLeg> avoided = CalculateRoutes(*s_session, options);
    ASSERT_EQ(avoided.front().result.kind, RouteResultKind::kFound);
    const std::vector<RouteItem> items = CursorItems(avoided.front().result);
    for (size_t i = 1; i + 1 < items.size(); ++i) {
      EXPECT_FALSE(IsMotorwayClass(items[i].class_byte)) << "item " << i << " link " << items[i].link_id;
    }
    break;
  }
  EXPECT_TRUE(tried) << "no drawn pair's fastest route uses a motorway";
}

// `leg --cases` prints every reachable case with expected code = code, on the extract and on the grid.
TEST(LegCases, EveryReachableCaseGivesItsCode) {
  for (const char* folder : {NORTH_BAYREUTH_BASE_MAP, GRID60_BASE_MAP}) {
    SCOPED_TRACE(folder);
    const std::unique_ptr<MapSession> session = OpenSession(folder);
    ASSERT_TRUE(session);
    size_t reachable = 0;
    for (const LegCase& c : RunLegCases(*session)) {
      SCOPED_TRACE(c.name + ": " + c.note);
      if (c.expected_kind) {
        ++reachable;
        EXPECT_EQ(c.kind, c.expected_kind);
        continue;
      }
      if (!c.expected) continue;
      ++reachable;
      EXPECT_EQ(c.code, c.expected);
      ASSERT_TRUE(c.code.has_value());
      EXPECT_EQ(c.kind, RouteKindFromCode(*c.code));
    }
    // Found, same position, both outside, both marks, closed destination, cancel, backward labels, no network.
    EXPECT_GE(reachable, 10u);
  }
}

// Inputs that must end in a code of the table: never a crash, a hang or a wrong kind.
TEST_F(Extract, BadInputEndsInACode) {
  const RoutingModulePtr& module = s_session->Module();
  module->SetOptions(RouteOptions());
  const DegreeRect bounds = s_session->Engine().GetBounds();
  const GeoPoint good{static_cast<float>(kNeudrossenfeld.lon), static_cast<float>(kNeudrossenfeld.lat)};
  const GeoPoint other{static_cast<float>(kGemein.lon), static_cast<float>(kGemein.lat)};
  const float nan = std::nanf("");
  const float inf = INFINITY;
  struct Case {
    const char* what;
    GeoPoint from, to;
    int32_t from_element, to_element;
    std::vector<RouteResultKind> kinds;
    bool start_located, destination_located;
  };
  const GeoPoint outside{bounds.x1 - 0.2f, bounds.y1 - 0.2f};
  const Case cases[] = {
      {"start outside the map", outside, other, -1, -1, {RouteResultKind::kNoStart}, true, true},
      {"destination outside the map", good, outside, -1, -1, {RouteResultKind::kNoDestination}, true, true},
      {"start not a number", GeoPoint{nan, 50.0f}, other, -1, -1, {RouteResultKind::kNoStart}, false, true},
      {"destination infinite", good, GeoPoint{11.5f, inf}, -1, -1, {RouteResultKind::kNoDestination}, true, false},
      {"start latitude beyond 90", GeoPoint{11.5f, 95.0f}, other, -1, -1, {RouteResultKind::kNoStart}, false, true},
      {"same position", good, good, -1, -1, {RouteResultKind::kSamePosition}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PositionQueryPtr from = module->CreatePositionQueryForPoint(c.from, c.from_element);
    const PositionQueryPtr to = module->CreatePositionQueryForPoint(c.to, c.to_element);
    ASSERT_TRUE(from && to);
    EXPECT_EQ(from->GetCount() > 0, c.start_located);
    EXPECT_EQ(to->GetCount() > 0, c.destination_located);
    const RouteResult result = module->CalculateRouteEx(from, to, nullptr);
    EXPECT_NE(std::find(c.kinds.begin(), c.kinds.end(), result.kind), c.kinds.end()) << RouteKindText(result.kind);
    if (result.kind == RouteResultKind::kSamePosition) {
      EXPECT_EQ(result.length, 0);
      EXPECT_EQ(result.duration, 0);
      ASSERT_TRUE(result.route);
      EXPECT_EQ(result.route->ItemCount(), 0);
    }
  }
  // An element the engine does not know: a query without record, kind 2.
  const PositionQueryPtr unknown = module->CreatePositionQuery(0x0FFFFFF0);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->GetCount(), 0);
  EXPECT_EQ(module->CalculateRouteEx(unknown, module->CreatePositionQueryForPoint(other, -1), nullptr).kind,
            RouteResultKind::kNoStart);

  // A point outside the map is located nowhere by the search: its record is {point, point, -1, 0}.
  const PositionQueryPtr far = module->CreatePositionQueryForPoint(outside, -1);
  ASSERT_EQ(far->GetCount(), 1);
  EXPECT_EQ(far->Records()[0].link_id, -1);
  EXPECT_EQ(far->Records()[0].offset, 0.0f);

  // Marks of elements the engine does not know mark nothing.
  EXPECT_FALSE(module->MarkElementsSpeed({0x0FFFFFF0, 0x0FFFFFF1}, 0));

  // Options out of range: a route or a code, never a crash.
  for (const auto& [factor, vehicle, type] : std::vector<std::tuple<int32_t, int32_t, int32_t>>{
           {-5, 1, 1}, {9, 1, 1}, {0, 0, 1}, {0, 200, 1}, {0, 1, 7}}) {
    SCOPED_TRACE(testing::Message() << "factor index " << factor << " vehicle " << vehicle << " type " << type);
    RouteOptions odd(type, vehicle);
    for (int32_t& index : odd.class_factor_index) index = factor;
    module->SetOptions(odd);
    const RouteResult result = module->CalculateRouteEx(module->CreatePositionQueryForPoint(good, -1),
                                                        module->CreatePositionQueryForPoint(other, -1), nullptr);
    EXPECT_STRNE(RouteKindText(result.kind), "unknown kind");
  }
  module->SetOptions(RouteOptions());

  // A cancel ends the request with kind 0; the next request on the same module routes.
  {
    const ScopedSteppingClock clock;
    RecordingProgress progress;
    progress.cancel_after_polls = 1;
    const RouteResult cancelled = module->CalculateRouteEx(module->CreatePositionQueryForPoint(good, -1),
                                                           module->CreatePositionQueryForPoint(other, -1), &progress);
    EXPECT_EQ(cancelled.kind, RouteResultKind::kCancelled);
    EXPECT_EQ(progress.polls, 1);
  }
  const RouteResult after = module->CalculateRouteEx(module->CreatePositionQueryForPoint(good, -1),
                                                     module->CreatePositionQueryForPoint(other, -1), nullptr);
  EXPECT_EQ(after.kind, RouteResultKind::kFound);
}

// Label memory scaled down: the backward phase ends with kind 7, and never more blocks than the limits.
TEST_F(Extract, ScaledDownLabelBudgetsEndInKindSeven) {
  RouteCalculatorPtr last;
  RoutingModulePtr module = CreateRoutingModule(s_session->EngineInterface(), [&last]() {
    last = CreateRouteCalculator();
    if (last) SetLabelBudgetDivisorForTests(*last, 4096);
    return last;
  });
  ASSERT_TRUE(module);
  ASSERT_TRUE(module->OpenNetwork(std::string(NORTH_BAYREUTH_BASE_MAP) + "/kwa/mapa.rd"));
  const GeoPoint from{static_cast<float>(kNeudrossenfeld.lon), static_cast<float>(kNeudrossenfeld.lat)};
  const GeoPoint to{static_cast<float>(kGemein.lon), static_cast<float>(kGemein.lat)};
  const RouteResult result = module->CalculateRouteEx(module->CreatePositionQueryForPoint(from, -1),
                                                      module->CreatePositionQueryForPoint(to, -1), nullptr);
  EXPECT_EQ(result.kind, RouteResultKind::kBackwardMemory);
  ASSERT_TRUE(last);
  const RouteSearchStatistics* stats = GetRouteStatistics(*last);
  ASSERT_NE(stats, nullptr);
  for (int level = 0; level < RouteSearchStatistics::kLevels; ++level) EXPECT_LE(stats->label_blocks[level], 1u);
}

// The point of a 100 m lattice over the extract farthest from every street piece: placed on the nearest road,
// over 1 km away, and a route from there; the tool prints the distance.
TEST_F(Extract, PointFarFromEveryRoadIsPlacedOnTheNearest) {
  const DegreeRect bounds = s_session->Engine().GetBounds();
  std::vector<std::vector<GeoPoint>> shapes;
  ResultSetIteratorPtr objects = s_session->Engine().QueryObjects(bounds, kStreetTypes.first, kStreetTypes.end);
  for (; objects && objects->IsValid(); objects->Step()) {
    std::vector<GeoPoint> shape(objects->PointCount());
    for (uint32_t i = 0; i < shape.size(); ++i) objects->PointDegrees(i, shape[i].x, shape[i].y);
    shapes.push_back(std::move(shape));
  }
  // Vertices into 0.02 degree cells; the distance to the nearest vertex bounds the distance to the nearest piece
  // from above, so the lattice point is chosen by vertices and then measured against the shapes.
  const double step_y = 100.0 / 111195.0;
  const double step_x = step_y / std::cos((bounds.y1 + bounds.y2) / 2.0 * 0.0174533);
  GeoPoint farthest{};
  double farthest_m = -1.0;
  for (double y = bounds.y1 + step_y / 2; y < bounds.y2; y += step_y * 5) {
    for (double x = bounds.x1 + step_x / 2; x < bounds.x2; x += step_x * 5) {
      const GeoPoint p{static_cast<float>(x), static_cast<float>(y)};
      double nearest = 1e18;
      for (const std::vector<GeoPoint>& shape : shapes) {
        if (shape.empty() || std::fabs(shape.front().y - p.y) > 0.05f || std::fabs(shape.front().x - p.x) > 0.08f) continue;
        nearest = std::min(nearest, DistanceToPolyline(p, shape));
        if (nearest < farthest_m) break;
      }
      if (nearest < 1e17 && nearest > farthest_m) {
        farthest_m = nearest;
        farthest = p;
      }
    }
  }
  SCOPED_TRACE(testing::Message() << "farthest point " << farthest.x << "," << farthest.y << " at " << farthest_m);
  ASSERT_GT(farthest_m, 1000.0);
  Options options = RouteOptionsFor(PointArgument{farthest.x, farthest.y}, kGemein);
  std::string out, error;
  ASSERT_TRUE(routecli::Run(*s_session, options, out, &error)) << error;
  const std::vector<RouteLeg> legs = CalculateRoutes(*s_session, options);
  ASSERT_EQ(legs.size(), 1u);
  const GeoPoint located = LocatedPoint(legs.front().result.start, farthest);
  EXPECT_GT(GreatCircleDistance(farthest, located), 900.0);
  EXPECT_EQ(legs.front().result.kind, RouteResultKind::kFound);
  EXPECT_NE(out.find(" m away) on element "), std::string::npos) << out;
}

// A cut network: the store refuses it at open, and the module without a network answers kind 6.
TEST_F(Extract, CutPageFileIsRefusedAtOpen) {
  platform::testing::TempFolder folder("routecli_cut");
  namespace fs = std::filesystem;
  fs::copy(std::string(NORTH_BAYREUTH_BASE_MAP) + "/kwa", folder.Path() + "/kwa");
  const std::string page_file = folder.Path() + "/kwa/0.map";
  for (const uintmax_t size : {fs::file_size(page_file) / 2, uintmax_t{8192}, uintmax_t{100}}) {
    SCOPED_TRACE(size);
    fs::resize_file(page_file, size);
    RoutingModulePtr module = CreateRoutingModule(s_session->EngineInterface());
    ASSERT_TRUE(module);
    EXPECT_FALSE(module->OpenNetwork(folder.Path() + "/kwa/mapa.rd"));
    const GeoPoint from{static_cast<float>(kNeudrossenfeld.lon), static_cast<float>(kNeudrossenfeld.lat)};
    const GeoPoint to{static_cast<float>(kGemein.lon), static_cast<float>(kGemein.lat)};
    EXPECT_EQ(module->CalculateRouteEx(module->CreatePositionQueryForPoint(from, -1),
                                       module->CreatePositionQueryForPoint(to, -1), nullptr)
                  .kind,
              RouteResultKind::kNoNetwork);
  }
}

basemap::TownObject Road(uint32_t object_word, std::vector<IntPoint> points) {
  basemap::TownObject object;
  object.object.code = basemap::kStreetCode;
  object.object.points = std::move(points);
  object.object.object_word = object_word;
  return object;
}

// A one-way spur from a block into a dead end: a first attempt from the spur reports the dead end (23, kind 15),
// and the module's second attempt, free to turn, still finds no way out (20, kind 14).
TEST(DeadEnd, OneWayIntoADeadEndHasNoWayOut) {
  platform::testing::TempFolder folder("routecli_dead_end");
  basemap::TownModel::Content content;
  const IntPoint p0{1100000, 4950000}, p1{1101000, 4950000}, p2{1101000, 4951000}, p3{1100000, 4951000};
  const IntPoint dead_end{1102000, 4950000};
  for (const auto& [a, b] : std::vector<std::pair<IntPoint, IntPoint>>{{p0, p1}, {p1, p2}, {p2, p3}, {p3, p0}}) {
    content.objects.push_back(Road(basemap::kBothWays, {a, b}));
  }
  content.objects.push_back(Road(basemap::kOneWayForward, {p1, IntPoint{1101500, 4950000}, dead_end}));
  basemap::TownParameters parameters;
  parameters.levels = 1;
  const basemap::TownModel model(parameters, std::move(content));
  basemap::BaseMapResult built;
  std::string error;
  ASSERT_TRUE(basemap::BuildBaseMap(model, folder.Path() + "/town", built, &error)) << error;
  ASSERT_EQ(built.level_zero_ids.size(), 5u);
  const int32_t spur = static_cast<int32_t>(built.level_zero_ids[4]);
  const int32_t north = static_cast<int32_t>(built.level_zero_ids[2]);
  const std::unique_ptr<MapSession> session = OpenSession(folder.Path() + "/town");
  ASSERT_TRUE(session);
  const RoutingModulePtr& module = session->Module();
  const GeoPoint on_spur{11.0175f, 49.5f};
  const PositionQueryPtr start = module->CreatePositionQueryForPoint(on_spur, spur);
  const PositionQueryPtr destination = module->CreatePositionQueryForPoint(GeoPoint{11.005f, 49.51f}, north);
  ASSERT_EQ(start->GetCount(), 1);
  ASSERT_EQ(destination->GetCount(), 1);

  RouteCalculatorPtr calculator = CreateRouteCalculator();
  calculator->SetNetwork(module->GetNetwork());
  calculator->SetProfile(calculator->ProfileFromSettings(RouteOptions()));
  RouteRequestFlags flags;
  flags.first_attempt = 1;
  const RouteCode first = calculator->Calculate(start->Records()[0], destination->Records()[0], flags);
  EXPECT_EQ(first, RouteCode::kStartDeadEnd);
  EXPECT_EQ(RouteKindFromCode(first), RouteResultKind::kDeadEnd);
  flags.first_attempt = 0;
  EXPECT_EQ(calculator->Calculate(start->Records()[0], destination->Records()[0], flags),
            RouteCode::kNoRoute);

  MatchedPosition vehicle;
  vehicle.position = on_spur;
  vehicle.matched_point = on_spur;
  vehicle.segment_start = GeoPoint{11.015f, 49.5f};
  vehicle.segment_end = GeoPoint{11.02f, 49.5f};
  vehicle.element_id = spur;
  EXPECT_EQ(module->CalculateRoute(vehicle, destination, 0, nullptr, -1).kind, RouteResultKind::kNoRoute);
}

// Two threads on one module over the grid: one recalculating on the kept calculator, one walking the cursors of
// older routes and marking elements. Run under ThreadSanitizer to check for races (see the README).
TEST(TwoThreads, RecalculationWhileOlderCursorsAreWalked) {
  const std::unique_ptr<MapSession> session = OpenSession(GRID60_BASE_MAP);
  ASSERT_TRUE(session);
  const RoutingModulePtr& module = session->Module();
  std::vector<RoutePair> pairs;
  ASSERT_TRUE(DrawPairs(StreetMiddles(session->Engine(), session->Engine().GetBounds()),
                        PairOptions{12, platform::testing::TestSeed("routecli two threads"), {5.0}}, pairs, nullptr));
  // Older routes of the kept calculator, made before the threads start.
  std::vector<RouteCursorPtr> older;
  auto recalculate = [&](const RoutePair& pair) {
    MatchedPosition vehicle;
    vehicle.position = GeoPoint{static_cast<float>(pair.from.lon), static_cast<float>(pair.from.lat)};
    vehicle.matched_point = vehicle.position;
    const PositionQueryPtr destination = module->CreatePositionQueryForPoint(
        GeoPoint{static_cast<float>(pair.to.lon), static_cast<float>(pair.to.lat)}, static_cast<int32_t>(pair.to.element));
    return module->CalculateRoute(vehicle, destination, 1, nullptr, -1);
  };
  for (size_t i = 0; i < 3; ++i) {
    const RouteResult result = recalculate(pairs[i]);
    ASSERT_EQ(result.kind, RouteResultKind::kFound) << i;
    older.push_back(result.route);
  }
  std::vector<size_t> counts;
  for (const RouteCursorPtr& cursor : older) counts.push_back(static_cast<size_t>(cursor->ItemCount()));

  std::atomic<int> found{0};
  std::thread recalculating([&]() {
    for (size_t i = 3; i < pairs.size(); ++i) found += recalculate(pairs[i]).kind == RouteResultKind::kFound ? 1 : 0;
  });
  std::atomic<bool> same{true};
  std::thread walking([&]() {
    for (int round = 0; round < 4; ++round) {
      for (size_t k = 0; k < older.size(); ++k) {
        RouteCursorPtr cursor = older[k]->Rewind();
        size_t walked = 0;
        std::vector<int32_t> references;
        for (; cursor && cursor->IsValid(); ++walked) {
          std::vector<RouteItem> first, second;
          cursor->GetBranches(first, second);
          const RouteItem& item = cursor->Current();
          if (item.link_id >= 0) {
            references.push_back(static_cast<int32_t>(static_cast<uint32_t>(item.link_id) |
                                                      element_reference::kWholeElement));
          }
          if (!cursor->Next()) {
            ++walked;
            break;
          }
        }
        if (walked != counts[k]) same = false;
        module->MarkElementsPercent(references, 50);
        module->UnmarkElements(references);
      }
    }
  });
  recalculating.join();
  walking.join();
  EXPECT_TRUE(same) << "an older route changed while the kept calculator recalculated";
  EXPECT_EQ(found.load(), static_cast<int>(pairs.size() - 3));
}

// Requests of one module from two threads at once (each a calculator of its own, taking label blocks, search
// storage and link piece counts from what the process shares): every route is the one asked alone. Run under
// ThreadSanitizer to check for races.
TEST(TwoThreads, RoutesAskedAtOnceAreThoseAskedAlone) {
  const std::unique_ptr<MapSession> session = OpenSession(GRID60_BASE_MAP);
  ASSERT_TRUE(session);
  const RoutingModulePtr& module = session->Module();
  std::vector<RoutePair> pairs;
  ASSERT_TRUE(DrawPairs(StreetMiddles(session->Engine(), session->Engine().GetBounds()),
                        PairOptions{16, platform::testing::TestSeed("routecli routes at once"), {5.0}}, pairs,
                        nullptr));
  struct Outcome {
    RouteResultKind kind = RouteResultKind::kFailed;
    int32_t length = 0;
    int32_t duration = 0;
    bool operator==(const Outcome&) const = default;
  };
  auto query = [&](const StreetPoint& point) {
    const GeoPoint at{static_cast<float>(point.lon), static_cast<float>(point.lat)};
    return module->CreatePositionQueryForPoint(at, static_cast<int32_t>(point.element));
  };
  auto route = [&](const RoutePair& pair) {
    const RouteResult result = module->CalculateRouteEx(query(pair.from), query(pair.to), nullptr);
    return Outcome{result.kind, result.length, result.duration};
  };
  std::vector<Outcome> alone;
  for (const RoutePair& pair : pairs) alone.push_back(route(pair));
  ASSERT_GT(std::count_if(alone.begin(), alone.end(),
                          [](const Outcome& o) { return o.kind == RouteResultKind::kFound; }),
            8);

  std::vector<Outcome> at_once(pairs.size());
  auto half = [&](size_t first) {
    for (int round = 0; round < 2; ++round) {
      for (size_t i = first; i < pairs.size(); i += 2) at_once[i] = route(pairs[i]);
    }
  };
  std::thread even(half, size_t{0});
  std::thread odd(half, size_t{1});
  even.join();
  odd.join();
  for (size_t i = 0; i < pairs.size(); ++i) EXPECT_TRUE(at_once[i] == alone[i]) << "pair " << i;
}

}  // namespace
}  // namespace routecli
