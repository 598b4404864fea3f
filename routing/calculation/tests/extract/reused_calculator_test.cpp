// A calculator set back after each request (ResetRouteCalculatorForReuse, as the routing module keeps one between
// requests) against a new calculator per request, on the real extract's network (fixture north_bayreuth_base_map)
// and on the synthetic grid of three levels (fixture grid60_base_map). Without a map its case skips.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "display/level_engine.h"
#include "routing/calculation/route_calculator.h"
#include "routing/calculation/route_search.h"
#include "routing/calculation/tests/support/calc_test_network.h"
#include "routing/network/map_set.h"

namespace {

using calc_test::AtPoint;

// Everything a request hands out, and what its search did.
struct RequestAnswer {
  RouteCode code = RouteCode::kCancelled;
  float length = 0.0f;
  float duration = 0.0f;
  std::vector<RouteItem> items;
  GeoPoint destination;
  RouteSearchStatistics stats;
};

RequestAnswer Answer(RouteCalculator& calculator, const RoutePosition& start, const RoutePosition& destination,
                     const RouteRequestFlags& flags) {
  RequestAnswer answer;
  answer.code = calculator.Calculate(start, destination, flags);
  answer.length = calculator.GetLength();
  answer.duration = calculator.GetDuration();
  if (const CalculatedRoutePtr route = calculator.GetResult(-1, true)) {
    answer.items = route->list.items;
    answer.destination = route->list.destination;
  }
  answer.stats = *GetRouteStatistics(calculator);
  return answer;
}

void ExpectSameAnswer(const RequestAnswer& reused, const RequestAnswer& fresh) {
  EXPECT_EQ(reused.code, fresh.code);
  EXPECT_EQ(reused.length, fresh.length);
  EXPECT_EQ(reused.duration, fresh.duration);
  EXPECT_EQ(reused.destination.x, fresh.destination.x);
  EXPECT_EQ(reused.destination.y, fresh.destination.y);
  ASSERT_EQ(reused.items.size(), fresh.items.size());
  for (size_t i = 0; i < fresh.items.size(); ++i) {
    const RouteItem& a = reused.items[i];
    const RouteItem& b = fresh.items[i];
    EXPECT_TRUE(a.start.x == b.start.x && a.start.y == b.start.y && a.link_id == b.link_id &&
                a.length == b.length && a.travel_time == b.travel_time && a.class_byte == b.class_byte &&
                a.attribute_byte == b.attribute_byte && a.element == b.element)
        << "item " << i;
  }
  // The same search, not only the same route: the counts show any state an earlier request left behind.
  for (int phase = 0; phase < 2; ++phase) {
    for (int level = 0; level < RouteSearchStatistics::kLevels; ++level) {
      EXPECT_EQ(reused.stats.settled[phase][level], fresh.stats.settled[phase][level]) << phase << " " << level;
      EXPECT_EQ(reused.stats.relaxed[phase][level], fresh.stats.relaxed[phase][level]) << phase << " " << level;
    }
    EXPECT_EQ(reused.stats.lifts[phase], fresh.stats.lifts[phase]) << phase;
  }
  for (int level = 0; level < RouteSearchStatistics::kLevels; ++level) {
    EXPECT_EQ(reused.stats.label_blocks[level], fresh.stats.label_blocks[level]) << level;
    EXPECT_EQ(reused.stats.open_list_peak[level], fresh.stats.open_list_peak[level]) << level;
  }
  EXPECT_EQ(reused.stats.top_level, fresh.stats.top_level);
  EXPECT_EQ(reused.stats.backward_reused, fresh.stats.backward_reused);
}

struct Request {
  GeoPoint from;
  GeoPoint to;
  uint8_t first_attempt;
  uint8_t reuse_search;
  int32_t route_type;  // of the test profile
};

// Runs the requests in order through one calculator set back after each and through a new calculator each,
// comparing every answer. Returns how many requests left the stop factor latched (state that outlives a request).
int CompareWithNewCalculators(const NetworkStorePtr& store, const std::vector<Request>& requests) {
  RouteCalculatorPtr reused = CreateRouteCalculator();
  EXPECT_TRUE(reused);
  if (!reused) return 0;
  reused->SetNetwork(store);
  int latched = 0;
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "request " << i);
    const Request& request = requests[i];
    RouteRequestFlags flags;
    flags.first_attempt = request.first_attempt;
    flags.reuse_search = request.reuse_search;
    flags.use_marks = static_cast<uint8_t>(i % 2);
    RouteCalculatorPtr fresh = CreateRouteCalculator();
    EXPECT_TRUE(fresh);
    if (!fresh) return latched;
    fresh->SetProfile(calc_test::TestProfile(request.route_type));
    fresh->SetNetwork(store);
    reused->SetProfile(calc_test::TestProfile(request.route_type));
    const RoutePosition start = AtPoint(request.from);
    const RoutePosition destination = AtPoint(request.to);
    const RequestAnswer fresh_answer = Answer(*fresh, start, destination, flags);
    const RequestAnswer reused_answer = Answer(*reused, start, destination, flags);
    ExpectSameAnswer(reused_answer, fresh_answer);
    if (dynamic_cast<RouteCalculatorImpl&>(*reused).StopFactor() != 1.2f) ++latched;
    EXPECT_TRUE(ResetRouteCalculatorForReuse(*reused));
  }
  return latched;
}

// A base map's routing network, opened as the routing module opens it (the level engine gives the crossing
// positions); no store when the map is not there.
struct OpenedMap {
  LevelEnginePtr engine;
  NetworkStorePtr store;
};

OpenedMap OpenMap(const std::string& folder) {
  OpenedMap map;
  const std::string rd = folder + "/kwa/mapa.rd";
  if (!std::filesystem::exists(rd)) return map;
  map.engine = CreateLevelEngine(4096);
  EXPECT_TRUE(map.engine);
  if (!map.engine || !map.engine->Open(folder + "/maps/basemap.lvl")) {
    ADD_FAILURE() << "cannot open the level engine of " << folder;
    return map;
  }
  map.store = MapSet::Current().Open(NetworkPath(rd.begin(), rd.end()),
                                     six::IntfPtr<RetrievalEngine::IRetrievalEngine>(map.engine));
  EXPECT_TRUE(map.store) << rd;
  return map;
}

// Short and long routes, repeated destinations that a kept backward phase would serve, failures, the same
// position and other flags.
TEST(ReusedCalculator, AnswersOnTheExtractAsANewOne) {
  const OpenedMap map = OpenMap(NORTH_BAYREUTH_BASE_MAP);
  if (!map.store) GTEST_SKIP() << "no north-bayreuth base map (fixture north_bayreuth_base_map)";
  const GeoPoint neudrossenfeld{11.5011f, 50.0183f};
  const GeoPoint gemein{11.5986f, 49.9913f};
  CompareWithNewCalculators(map.store, {
      {neudrossenfeld, gemein, 0, 1, 1},
      {{11.5400f, 50.0100f}, gemein, 0, 1, 1},  // the same destination
      {{11.598245f, 50.006695f}, {11.492673f, 50.010634f}, 1, 1, 0},
      {{11.5200f, 50.0000f}, {11.5260f, 50.0030f}, 0, 0, 1},  // no route between these two
      {{40.0f, 10.0f}, gemein, 0, 1, 1},                        // the start far off the network
      {gemein, gemein, 0, 1, 0},                                // the same position
      {{11.513460f, 49.982811f}, {11.602426f, 49.980567f}, 1, 0, 0},
      {gemein, neudrossenfeld, 0, 1, 1},
      {{11.5600f, 49.9950f}, {11.5650f, 49.9990f}, 1, 1, 0},
      {neudrossenfeld, gemein, 0, 1, 1},
  });
}

// Routes over all three levels, some long enough to latch the stop factor, mixed with short ones.
TEST(ReusedCalculator, AnswersOnTheGridAsANewOne) {
  const OpenedMap map = OpenMap(GRID60_BASE_MAP);
  if (!map.store) GTEST_SKIP() << "no grid (fixture grid60_base_map)";
  ASSERT_GE(map.store->GetPartCount(), 3);
  const int latched = CompareWithNewCalculators(map.store, {
      {{11.224f, 49.812f}, {11.411f, 49.630f}, 0, 1, 0},  // latches the stop factor
      {{11.300f, 49.800f}, {11.411f, 49.630f}, 0, 1, 0},  // the same destination and profile
      {{11.050f, 49.550f}, {11.550f, 50.050f}, 0, 1, 1},
      {{11.284f, 49.586f}, {11.482f, 49.845f}, 1, 1, 0},  // latches
      {{11.310f, 49.810f}, {11.330f, 49.820f}, 1, 1, 1},
      {{11.438f, 49.762f}, {11.064f, 49.691f}, 0, 0, 0},  // latches
      {{11.100f, 49.600f}, {11.250f, 49.620f}, 0, 0, 1},
      {{11.520f, 49.520f}, {11.080f, 49.980f}, 1, 1, 0},
      {{11.200f, 49.700f}, {11.210f, 49.700f}, 0, 1, 0},
  });
  EXPECT_GT(latched, 0) << "no request of the sequence latches the stop factor";
}

}  // namespace
