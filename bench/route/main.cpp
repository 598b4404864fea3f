// Route calculation side by side, one route per iteration cycling through seeded pairs of street-piece middles, per
// map and distance band:
// - ours: CalculateRouteEx through the routing module on position queries made before timing (fastest, vehicle 1;
//   the result's length and duration are read, shapes are not built);
// - peer: the peer router on the same OpenStreetMap data (the extract, and the grid written out as OpenStreetMap
//   data), waypoints placed before timing, motorcar quickest, the in-memory route list;
// - floor: Boost's dijkstra_shortest_paths over the in-memory copy of level 0 (links the cursor admits for the
//   vehicle, our link costs, no turn rules) between the crossings our calculation snapped to, stopped when the
//   target is settled.
// That is the warm case: the map, the module and the peer's database opened once, every crossing position kept
// from the routes before. Two more cases time what a user waits for:
// - cold: a fresh map session per route as `routecli route` opens it (engine, module, network, queries at the
//   points), then the route; the peer loads its database, places both waypoints and routes, per route;
// - command: the user's command itself, one child process per route, its CPU time (user and system, from the
//   child's resource use): `routecli route B --from --to` against `routino-router` on the peer's database with
//   the same points, motorcar, quickest (ROUTE_BENCH_ROUTECLI=PATH runs another build's routecli). Both print
//   their route (to /dev/null); the peer prints its full text list (--output-text-all): its shorter lists crash
//   in its library on some routes.
// The ratios ours/peer (warm, cold, command) and ours/floor per map and band are printed from the medians of CPU
// time, with our search's statistics as counters (settled nodes per level, label blocks, node position calls, per
// route). Before timing, every pair's route length is compared with the peer's: the share within 5 % is printed
// per band.
//
// Maps: the north-bayreuth extract through osm2base, and mkbasemap's grid of 120 x 120 junctions at 0.005 degrees
// with three levels (about 43 x 66 km), built once into the build folder. ROUTE_BENCH_PAIRS sets the pairs per map
// (default 60). Run: configure with -DTRAVONIX_BENCH=ON in an optimised build, then bin/route_bench
// --benchmark_repetitions=5.
// ROUTE_BENCH_DUMP=FILE instead calculates every pair once and writes each route (kind, length, duration, then
// every item's fields) to FILE, so that two builds can be compared route by route; ROUTE_BENCH_ONLY=STEM keeps
// only the bands whose name starts with STEM (as "extract/below5km"), for instruction counts of one band.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "routing/access/position_query.h"
#include "routing/access/routing_module.h"
#include "tools/basemap/town_model.h"
#include "tools/osm2base/testing/osm_text.h"
#include "tools/routecheck/level0_graph.h"
#include "tools/routecheck/peer_router.h"
#include "tools/routecheck/route_quality.h"
#include "tools/routecli/route_cli.h"
#include "tools/routecli/route_pairs.h"

#if ROUTE_BENCH_HAVE_PEER
#include <routino.h>
#endif

extern char** environ;

namespace {

using routecheck::Level0Graph;
using routecheck::NodeCost;

[[noreturn]] void Die(const std::string& text) {
  std::fprintf(stderr, "route_bench: %s\n", text.c_str());
  std::exit(1);
}

constexpr uint32_t kGridSide = 120;
constexpr double kGridSpacing = 0.005;
constexpr double kGridOriginX = 11.0;
constexpr double kGridOriginY = 49.5;
constexpr uint32_t kGridLevels = 3;
constexpr uint32_t kGridSeed = 7;
constexpr uint32_t kPairSeed = 19;

size_t PairCount() {
  if (const char* text = std::getenv("ROUTE_BENCH_PAIRS")) return std::strtoul(text, nullptr, 10);
  return 60;
}

// Runs `command` into a sibling folder of `folder`, renamed when complete, unless `folder` is there already.
void BuildOnce(const std::filesystem::path& folder, const std::string& command_before_out) {
  if (std::filesystem::exists(folder / "kwa" / "mapa.rd")) return;
  const std::filesystem::path building = folder.string() + ".building";
  std::filesystem::remove_all(building);
  const std::string command = command_before_out + " --out \"" + building.string() + "\" > /dev/null";
  std::printf("building %s\n", folder.string().c_str());
  if (std::system(command.c_str()) != 0) Die("failed: " + command);
  std::filesystem::rename(building, folder);
}

// One pair made ready for every contender before timing.
struct ReadyPair {
  // The points in degrees, as the cold and the command cases are given them.
  GeoPoint from_point;
  GeoPoint to_point;
  PositionQueryPtr from;
  PositionQueryPtr to;
  uint32_t floor_from = Level0Graph::kNoNode;
  uint32_t floor_to = Level0Graph::kNoNode;
  int peer_from = -1;
  int peer_to = -1;
  RouteSearchStatistics statistics;
};

struct MapData {
  std::string name;
  std::string folder;       // the base map folder
  std::string peer_folder;  // the peer's database
  routecli::MapFolder files;
  routecheck::RoutableMap map;
  RoutingModulePtr module;
  std::unique_ptr<routecheck::QualityRun> run;
  std::unique_ptr<Level0Graph> graph;
  std::unique_ptr<routecheck::PeerRouter> peer;
  std::vector<double> bands_km;
  std::map<int, std::vector<ReadyPair>> bands;  // pairs by distance band
  std::map<int, std::pair<size_t, size_t>> lengths_within;  // per band: pairs within 5 % of the peer's, compared
};

std::vector<std::unique_ptr<MapData>>& Maps() {
  static std::vector<std::unique_ptr<MapData>> maps;
  return maps;
}

void Prepare(MapData& data, const std::string& folder, const std::string& osm_for_peer) {
  std::string error;
  data.folder = folder;
  if (!routecli::FindMapFolder(folder, std::string(), data.files, &error)) Die(error);
  if (!data.map.Open(folder, error)) Die(error);
  data.module = CreateRoutingModule(RouteEnginePtr(data.map.engine));
  if (!data.module || !data.module->OpenNetwork(folder + "/kwa/mapa.rd")) Die("no routing module over " + folder);
  data.module->SetOptions(RouteOptions(1, 1));
  data.run = std::make_unique<routecheck::QualityRun>(data.map, RouteOptions(1, 1));
  if (!data.run->IsReady()) Die("no route calculator");
  data.graph = Level0Graph::Build(*data.map.store, data.run->CursorVehicle(), data.run->Costs().link);
  if (routecheck::PeerRouter::Available()) {
    data.peer = std::make_unique<routecheck::PeerRouter>();
    const std::string peer_folder = std::string(ROUTE_BENCH_CACHE_DIR) + "/peer-" + data.name;
    if (!data.peer->Build(osm_for_peer, peer_folder, error)) Die(error);
    data.peer_folder = peer_folder;
  } else {
    std::printf("%s: the peer is left out\n", routecheck::kPeerMissingText);
  }
  const std::vector<routecli::StreetPoint> streets =
      routecli::StreetMiddles(*data.map.engine, data.map.engine->GetBounds());
  routecli::PairOptions options;
  options.count = PairCount();
  options.seed = kPairSeed;
  options.bands_km = data.bands_km;
  std::vector<routecli::RoutePair> pairs;
  if (!routecli::DrawPairs(streets, options, pairs, &error)) Die(error);
  for (const routecli::RoutePair& pair : pairs) {
    const GeoPoint from{static_cast<float>(pair.from.lon), static_cast<float>(pair.from.lat)};
    const GeoPoint to{static_cast<float>(pair.to.lon), static_cast<float>(pair.to.lat)};
    ReadyPair ready;
    ready.from_point = from;
    ready.to_point = to;
    ready.from = data.module->CreatePositionQueryForPoint(from, static_cast<int32_t>(pair.from.element));
    ready.to = data.module->CreatePositionQueryForPoint(to, static_cast<int32_t>(pair.to.element));
    if (!ready.from || !ready.to || ready.from->GetCount() == 0 || ready.to->GetCount() == 0) continue;
    // Our calculation once, for the crossings it snaps to and its statistics.
    const routecheck::PairOutcome outcome = data.run->Run(pair);
    if (!outcome.Found()) continue;
    if (const RouteSearchStatistics* statistics = GetRouteStatistics(data.run->Calculator())) {
      ready.statistics = *statistics;
    }
    const routecheck::OracleEndpoint start = data.run->Oracle().Place(outcome.start);
    const routecheck::OracleEndpoint destination = data.run->Oracle().Place(outcome.destination);
    ready.floor_from = data.graph->NodeOf(start.element.id);
    ready.floor_to = data.graph->NodeOf(destination.element.id);
    if (ready.floor_from == Level0Graph::kNoNode || ready.floor_to == Level0Graph::kNoNode) continue;
    if (data.peer) {
      ready.peer_from = data.peer->PlaceWaypoint(from);
      ready.peer_to = data.peer->PlaceWaypoint(to);
      // Only pairs the peer routes count for it.
      const routecheck::PeerRoute peer_route = data.peer->RouteBetween(ready.peer_from, ready.peer_to, false, false);
      if (!peer_route.found) continue;
      const double ours = data.module->CalculateRouteEx(ready.from, ready.to, nullptr).length;
      std::pair<size_t, size_t>& within = data.lengths_within[pair.band];
      within.second += 1;
      if (std::fabs(ours - peer_route.length_m) <= 0.05 * peer_route.length_m) within.first += 1;
    }
    data.bands[pair.band].push_back(std::move(ready));
  }
}

void Setup() {
  const std::filesystem::path cache = ROUTE_BENCH_CACHE_DIR;
  // The extract.
  if (std::filesystem::exists(NORTH_BAYREUTH_EXTRACT)) {
    const std::filesystem::path folder = cache / "north-bayreuth";
    BuildOnce(folder, std::string(OSM2BASE_COMMAND) + " \"" + NORTH_BAYREUTH_EXTRACT + "\"");
    auto data = std::make_unique<MapData>();
    data->name = "extract";
    data->bands_km = {5.0};
    Prepare(*data, folder.string(), NORTH_BAYREUTH_EXTRACT);
    Maps().push_back(std::move(data));
  }
  // The grid, and the same grid as OpenStreetMap data for the peer.
  const std::string side = std::to_string(kGridSide);
  const std::filesystem::path grid = cache / ("grid" + side);
  char spacing[32];
  std::snprintf(spacing, sizeof spacing, "%g", kGridSpacing);
  BuildOnce(grid, std::string(MKBASEMAP_COMMAND) + " --grid " + side + "x" + side + " --spacing " + spacing +
                      " --origin 11.0,49.5 --levels 3 --seed 7");
  const std::filesystem::path grid_osm = cache / ("grid" + side + ".osm");
  if (!std::filesystem::exists(grid_osm)) {
    basemap::TownParameters parameters;
    parameters.columns = kGridSide;
    parameters.rows = kGridSide;
    parameters.spacing = kGridSpacing;
    parameters.origin_x = kGridOriginX;
    parameters.origin_y = kGridOriginY;
    parameters.levels = kGridLevels;
    parameters.seed = kGridSeed;
    const basemap::TownModel model(parameters);
    std::ofstream(grid_osm) << osm2base::GridAsOsm(model);
  }
  auto data = std::make_unique<MapData>();
  data->name = "grid";
  data->bands_km = {5.0, 40.0};
  Prepare(*data, grid.string(), grid_osm.string());
  Maps().push_back(std::move(data));
}

void SetCounters(benchmark::State& state, const std::vector<ReadyPair>& pairs) {
  double settled[3] = {};
  double blocks = 0;
  double positions = 0;
  for (const ReadyPair& pair : pairs) {
    for (int level = 0; level < 3; ++level) {
      settled[level] += static_cast<double>(pair.statistics.settled[0][level] + pair.statistics.settled[1][level]);
      blocks += pair.statistics.label_blocks[level];
    }
    positions += static_cast<double>(pair.statistics.node_position_calls);
  }
  const double n = static_cast<double>(pairs.size());
  for (int level = 0; level < 3; ++level) state.counters["settled" + std::to_string(level)] = settled[level] / n;
  state.counters["label_blocks"] = blocks / n;
  state.counters["node_positions"] = positions / n;
}

void Ours(benchmark::State& state, MapData* data, int band) {
  const std::vector<ReadyPair>& pairs = data->bands[band];
  size_t next = 0;
  for (auto _ : state) {
    const ReadyPair& pair = pairs[next++ % pairs.size()];
    const RouteResult result = data->module->CalculateRouteEx(pair.from, pair.to, nullptr);
    benchmark::DoNotOptimize(result.length);
    benchmark::DoNotOptimize(result.duration);
  }
  SetCounters(state, pairs);
}

void Peer(benchmark::State& state, MapData* data, int band) {
  const std::vector<ReadyPair>& pairs = data->bands[band];
  size_t next = 0;
  for (auto _ : state) {
    const ReadyPair& pair = pairs[next++ % pairs.size()];
    const routecheck::PeerRoute route = data->peer->RouteBetween(pair.peer_from, pair.peer_to, false, false);
    benchmark::DoNotOptimize(route.length_m);
  }
}

void Floor(benchmark::State& state, MapData* data, int band) {
  const std::vector<ReadyPair>& pairs = data->bands[band];
  size_t next = 0;
  for (auto _ : state) {
    const ReadyPair& pair = pairs[next++ % pairs.size()];
    const double cost = data->graph->ShortestCost({NodeCost{pair.floor_from, 0.0}}, {NodeCost{pair.floor_to, 0.0}});
    benchmark::DoNotOptimize(cost);
  }
}

// A fresh map session per route, as `routecli route` opens it, and the route through it.
void ColdOurs(benchmark::State& state, MapData* data, int band) {
  const std::vector<ReadyPair>& pairs = data->bands[band];
  size_t next = 0;
  for (auto _ : state) {
    const ReadyPair& pair = pairs[next++ % pairs.size()];
    routecli::MapSession session;
    std::string error;
    if (!session.Open(data->files, &error, true)) Die(error);
    routecli::Options options;
    options.from = routecli::PointArgument{pair.from_point.x, pair.from_point.y};
    options.to = routecli::PointArgument{pair.to_point.x, pair.to_point.y};
    const std::vector<routecli::RouteLeg> legs = routecli::CalculateRoutes(session, options);
    benchmark::DoNotOptimize(legs.front().result.length);
  }
}

#if ROUTE_BENCH_HAVE_PEER
// The peer's database loaded per route, both waypoints placed, the route with its full text list.
void ColdPeer(benchmark::State& state, MapData* data, int band) {
  const std::vector<ReadyPair>& pairs = data->bands[band];
  Routino_Profile* profile = Routino_GetProfile("motorcar");
  Routino_Translation* translation = Routino_GetTranslation("");
  size_t next = 0;
  for (auto _ : state) {
    const ReadyPair& pair = pairs[next++ % pairs.size()];
    Routino_Database* database = Routino_LoadDatabase(data->peer_folder.c_str(), nullptr);
    if (database == nullptr) Die("the peer's database does not load from " + data->peer_folder);
    Routino_Waypoint* waypoints[2] = {Routino_FindWaypoint(database, profile, pair.from_point.y, pair.from_point.x),
                                      Routino_FindWaypoint(database, profile, pair.to_point.y, pair.to_point.x)};
    Routino_Output* output = nullptr;
    if (waypoints[0] != nullptr && waypoints[1] != nullptr) {
      output = Routino_CalculateRoute(database, profile, translation, waypoints, 2,
                                      ROUTINO_ROUTE_QUICKEST | ROUTINO_ROUTE_LIST_TEXT_ALL, nullptr);
    }
    benchmark::DoNotOptimize(output);
    if (output != nullptr) Routino_DeleteRoute(output);
    std::free(waypoints[0]);
    std::free(waypoints[1]);
    Routino_UnloadDatabase(database);
  }
}
#endif

// Runs a command with its output to /dev/null and answers its CPU time (user and system) in seconds.
double CommandCpuSeconds(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) Die("cannot start " + arguments[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Die("failed: " + arguments[0] + " " + arguments[1]);
  }
  const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string Degrees(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7f", static_cast<double>(value));
  return text;
}

// The routecli the command case runs: ROUTE_BENCH_ROUTECLI names another build's (to time two builds in turn).
std::string RoutecliCommand() {
  const char* other = std::getenv("ROUTE_BENCH_ROUTECLI");
  return other != nullptr && *other != 0 ? other : ROUTECLI_COMMAND;
}

void CommandOurs(benchmark::State& state, MapData* data, int band) {
  const std::vector<ReadyPair>& pairs = data->bands[band];
  const std::string routecli = RoutecliCommand();
  size_t next = 0;
  for (auto _ : state) {
    const ReadyPair& pair = pairs[next++ % pairs.size()];
    state.SetIterationTime(CommandCpuSeconds(
        {routecli, "route", data->folder, "--from",
         Degrees(pair.from_point.x) + "," + Degrees(pair.from_point.y), "--to",
         Degrees(pair.to_point.x) + "," + Degrees(pair.to_point.y)}));
  }
}

void CommandPeer(benchmark::State& state, MapData* data, int band) {
  const std::vector<ReadyPair>& pairs = data->bands[band];
  const std::string share = ROUTE_BENCH_PEER_SHARE;
  size_t next = 0;
  for (auto _ : state) {
    const ReadyPair& pair = pairs[next++ % pairs.size()];
    state.SetIterationTime(CommandCpuSeconds(
        {ROUTE_BENCH_PEER_COMMAND, "--dir=" + data->peer_folder, "--profiles=" + share + "/profiles.xml",
         "--translations=" + share + "/translations.xml", "--transport=motorcar", "--quickest",
         "--lon1=" + Degrees(pair.from_point.x), "--lat1=" + Degrees(pair.from_point.y),
         "--lon2=" + Degrees(pair.to_point.x), "--lat2=" + Degrees(pair.to_point.y), "--output-text-all",
         "--output-stdout"}));
  }
}

std::string BandName(const MapData& data, int band) {
  char text[64];
  const std::vector<double>& limits = data.bands_km;
  if (band == 0) {
    std::snprintf(text, sizeof text, "below%gkm", limits.front());
  } else if (band == static_cast<int>(limits.size())) {
    std::snprintf(text, sizeof text, "above%gkm", limits.back());
  } else {
    std::snprintf(text, sizeof text, "%g-%gkm", limits[static_cast<size_t>(band) - 1],
                  limits[static_cast<size_t>(band)]);
  }
  return text;
}

// The console report, then per map and band ours/peer in the warm, the cold and the command case and ours/floor,
// from the medians (or the single runs). The command runs' times are their children's CPU times, given as manual
// time; every other run's is its own CPU time.
class RouteRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Manual-time runs carry the suffix "/manual_time".
      std::string name = run.run_name.str();
      const std::string manual = "/manual_time";
      if (name.size() > manual.size() && name.compare(name.size() - manual.size(), manual.size(), manual) == 0) {
        name.resize(name.size() - manual.size());
      }
      const bool command = name.find("/command/") != std::string::npos;
      const double time = command ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") m_medians[name] = time;
      } else if (run.iterations > 0) {
        m_times[name] = time;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const std::map<std::string, double>& times = m_medians.empty() ? m_times : m_medians;
    std::printf("\nours / peer (warm, cold, command) and ours / floor (CPU time%s):\n",
                m_medians.empty() ? "" : ", medians");
    const auto ratio = [&times](const std::string& ours, const std::string& other) {
      const auto a = times.find(ours);
      const auto b = times.find(other);
      char text[16];
      if (a == times.end() || b == times.end() || b->second <= 0) return std::string("   n/a");
      std::snprintf(text, sizeof text, "%6.2f", a->second / b->second);
      return std::string(text);
    };
    const std::string suffix = "/ours";
    for (const auto& [name, time] : times) {
      // The warm runs name the bands: route/<map>/<band>/ours.
      if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 ||
          name.find("/cold/") != std::string::npos || name.find("/command/") != std::string::npos) {
        continue;
      }
      const std::string stem = name.substr(0, name.size() - suffix.size());
      std::printf("  %-28s warm %s  cold %s  command %s  ours/floor %s\n", stem.c_str(),
                  ratio(name, stem + "/peer").c_str(), ratio(stem + "/cold/ours", stem + "/cold/peer").c_str(),
                  ratio(stem + "/command/ours", stem + "/command/peer").c_str(), ratio(name, stem + "/floor").c_str());
    }
  }

 private:
  std::map<std::string, double> m_times;
  std::map<std::string, double> m_medians;
};

// Every pair of a band once through the module, the results kept. Not inlined, so that an instruction count can
// be limited to it (valgrind --tool=callgrind --toggle-collect='*MeasuredPass*').
[[gnu::noinline]] std::vector<RouteResult> MeasuredPass(MapData& data, const std::vector<ReadyPair>& pairs) {
  std::vector<RouteResult> results;
  results.reserve(pairs.size());
  for (const ReadyPair& pair : pairs) results.push_back(data.module->CalculateRouteEx(pair.from, pair.to, nullptr));
  return results;
}

// Every pair of a band once through the module as the benchmark's loop does it, each route let go at once (its
// calculator and holder released within the pass). Not inlined, for an instruction count of what a timed route
// costs (valgrind --tool=callgrind --toggle-collect='*MeasuredLoop*').
[[gnu::noinline]] void MeasuredLoop(MapData& data, const std::vector<ReadyPair>& pairs) {
  for (const ReadyPair& pair : pairs) {
    const RouteResult result = data.module->CalculateRouteEx(pair.from, pair.to, nullptr);
    benchmark::DoNotOptimize(result.length);
  }
}

// Every pair of the kept bands through the module, each route written as text. The pairs are calculated before
// the pass that is written (once unmeasured, once by MeasuredLoop), so that the store's kept crossing positions
// are as warm as in the benchmark.
void DumpRoutes(const char* path, const std::string& only) {
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) Die(std::string("cannot write ") + path);
  for (const std::unique_ptr<MapData>& data : Maps()) {
    for (const auto& [band, pairs] : data->bands) {
      const std::string stem = data->name + "/" + BandName(*data, band);
      if (stem.compare(0, only.size(), only) != 0) continue;
      for (const ReadyPair& pair : pairs) data->module->CalculateRouteEx(pair.from, pair.to, nullptr);
      MeasuredLoop(*data, pairs);
      const std::vector<RouteResult> results = MeasuredPass(*data, pairs);
      for (size_t i = 0; i < results.size(); ++i) {
        const RouteResult& result = results[i];
        std::fprintf(out, "%s %zu kind %d length %d duration %d\n", stem.c_str(), i, RouteKindNumber(result.kind),
                     result.length, result.duration);
        if (!result.route) continue;
        for (RouteCursor& cursor = *result.route; cursor.IsValid(); cursor.Next()) {
          const RouteItem& item = cursor.Current();
          std::fprintf(out, "  %.9g %.9g link %d length %d time %d class %u attribute %u element %u.%u.%d.%u\n",
                       static_cast<double>(item.start.x), static_cast<double>(item.start.y), item.link_id,
                       item.length, item.travel_time, item.class_byte, item.attribute_byte, item.element.id.page,
                       item.element.id.offset, item.element.reserved, item.element.part);
        }
      }
    }
  }
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  if (const char* dump = std::getenv("ROUTE_BENCH_DUMP")) {
    const char* only = std::getenv("ROUTE_BENCH_ONLY");
    DumpRoutes(dump, only != nullptr ? only : "");
    for (const std::unique_ptr<MapData>& data : Maps()) data->map.Close();
    return 0;
  }
  for (const std::unique_ptr<MapData>& data : Maps()) {
    for (const auto& [band, pairs] : data->bands) {
      if (pairs.empty()) continue;
      const std::string stem = "route/" + data->name + "/" + BandName(*data, band);
      std::printf("%s: %zu pairs", stem.c_str(), pairs.size());
      const auto within = data->lengths_within.find(band);
      if (within != data->lengths_within.end() && within->second.second > 0) {
        std::printf(", lengths within 5 %% of the peer's: %zu of %zu (%.0f %%)", within->second.first,
                    within->second.second, 100.0 * static_cast<double>(within->second.first) /
                                               static_cast<double>(within->second.second));
      }
      std::printf("\n");
      benchmark::RegisterBenchmark((stem + "/ours").c_str(), Ours, data.get(), band);
      if (data->peer) benchmark::RegisterBenchmark((stem + "/peer").c_str(), Peer, data.get(), band);
      benchmark::RegisterBenchmark((stem + "/floor").c_str(), Floor, data.get(), band);
      benchmark::RegisterBenchmark((stem + "/cold/ours").c_str(), ColdOurs, data.get(), band);
#if ROUTE_BENCH_HAVE_PEER
      if (data->peer) benchmark::RegisterBenchmark((stem + "/cold/peer").c_str(), ColdPeer, data.get(), band);
#endif
      benchmark::RegisterBenchmark((stem + "/command/ours").c_str(), CommandOurs, data.get(), band)->UseManualTime();
      if (data->peer && std::filesystem::exists(ROUTE_BENCH_PEER_COMMAND)) {
        benchmark::RegisterBenchmark((stem + "/command/peer").c_str(), CommandPeer, data.get(), band)
            ->UseManualTime();
      }
    }
  }
  RouteRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const std::unique_ptr<MapData>& data : Maps()) data->map.Close();
  return 0;
}
