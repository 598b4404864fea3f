// The onboard server on the extract's device (osm2base, then mkdevice plain and with --pack-db), each case beside
// its peer in one run:
// - OpenDataset: CreateIOnboardServer to its return and the release, against its two heavy opens done directly
//   (the level list in a LevelEngine, the network's description in a routing module);
// - AddressLookup: town, street and house number (FindCities, the town's entry, QueryInArea of its area with the
//   street's name, the molecule, HasHouseNumber and LocateHouseNumber) over 1,000 addresses of the truth file, through
//   the own tables plain and archived, through the engine (the database closed), and in an in-memory SQLite table
//   indexed on town, street and number; counters give the first lookup after opening and the 99th percentile;
// - PositionChain: the matched positions of a drive along a route through RouteState::OnPosition and the server's
//   position signal, against MapMatcher::Match of the same fixes; the off-route calculations apart.
// Ratios of each group's CPU-time medians to its reference close the report.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "bench/ratio_reporter.h"
#include "display/level_engine.h"
#include "foundation/csv_line.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/onboard/route_state.h"
#include "handheld/positioning/map_matcher.h"
#include "handheld/storage/archive_access.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/settings.h"
#include "tools/drive/drive.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kLookups = 1000;
constexpr int kCacheKb = 8192;
const std::u16string kDataset = u"\\Storage Card\\Maps\\NorthBayreuth";

void Run(const std::string& command) {
  if (std::system((command + " > /dev/null").c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::abort();
  }
}

// The extract's base map with its truth file, and its two devices; made once and kept in the build folder.
std::string Prepared() {
  static const std::string cache = [] {
    const std::string folder = SERVER_BENCH_CACHE_DIR;
    const std::string base = folder + "/north-bayreuth";
    if (!fs::exists(base + "/addresses.csv")) {
      fs::remove_all(base);
      Run(std::string(OSM2BASE_COMMAND) + " \"" + NORTH_BAYREUTH_EXTRACT + "\" --out \"" + base +
          "\" --addresses \"" + base + "/addresses.csv\"");
    }
    for (const char* variant : {"device", "device-packed"}) {
      const std::string root = folder + "/" + variant;
      if (fs::exists(root + "/Travonix/NavServer.ini")) continue;
      fs::remove_all(root);
      Run(std::string(MKDEVICE_COMMAND) + " --out \"" + root + "\" --dataset \"NorthBayreuth=" + base +
          "\" --auto-log 0" + (std::string(variant) == "device-packed" ? " --pack-db" : ""));
    }
    return folder;
  }();
  return cache;
}

// The layer's settings for one device, as the main window has them.
class DeviceScope {
 public:
  explicit DeviceScope(const std::string& root)
      : m_root("device_root", root), m_program("program_folder", root + "/Travonix") {
    static const bool loaded = server::ArchiveDllBinding::Load();
    if (!loaded) std::abort();
  }

 private:
  platform::ScopedSetting m_root;
  platform::ScopedSetting m_program;
};

std::string DeviceRoot(bool packed) { return Prepared() + (packed ? "/device-packed" : "/device"); }

Onboard::IOnboardServerPtr MakeServer(LevelEnginePtr engine = CreateLevelEngine(kCacheKb)) {
  Onboard::IOnboardServerPtr server =
      CreateIOnboardServer(RouteEnginePtr(engine), CreateDatasetLocation(NavServerIniPath()));
  if (!server || static_cast<server::OnboardServer&>(*server).ReopenSteps().size() != 4) std::abort();
  return server;
}

// The level list as the server hands it to the map engine: relative to the working folder (the engine reads the
// list through 8-bit calls and the maps archive through a binding that resolves device paths).
std::string LevelListPath(const std::u16string& device_path) {
  return fs::relative(platform::HostPathW(device_path)).string();
}

// ---- OpenDataset ----

void BM_OpenDataset_Server(benchmark::State& state) {
  DeviceScope scope(DeviceRoot(false));
  for (auto _ : state) {
    Onboard::IOnboardServerPtr server = MakeServer();
    benchmark::DoNotOptimize(server.Get());
  }
}
BENCHMARK(BM_OpenDataset_Server)->Unit(benchmark::kMillisecond);

void BM_OpenDataset_DirectOpens(benchmark::State& state) {
  DeviceScope scope(DeviceRoot(false));
  for (auto _ : state) {
    LevelEnginePtr engine = CreateLevelEngine(kCacheKb);
    if (!engine->Open(LevelListPath(kDataset + u"\\maps\\basemap.lvl"))) std::abort();
    RoutingModulePtr module = CreateRoutingModule(RouteEnginePtr(engine));
    const std::u16string description = kDataset + u"\\kwa\\mapa.rd";
    if (!module || !module->OpenNetwork(NetworkPath(description.begin(), description.end()))) std::abort();
  }
}
BENCHMARK(BM_OpenDataset_DirectOpens)->Unit(benchmark::kMillisecond);

// ---- AddressLookup ----

struct Address {
  std::string town;  // Windows-1252, as the map stores it
  std::string street;
  uint16_t number = 0;
  int32_t element = -1;
  uint32_t object = 0;
};

// kLookups addresses with a town and a plain number, the truth file's in turn.
const std::vector<Address>& Lookups() {
  static const std::vector<Address> lookups = [] {
    std::vector<Address> all;
    std::ifstream in(Prepared() + "/north-bayreuth/addresses.csv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      const std::vector<std::string> f = SplitCsvLine(line);
      if (f.size() != 7 || f[0].empty() || f[3].empty() ||
          f[3].find_first_not_of("0123456789") != std::string::npos || f[3].size() > 4) {
        continue;
      }
      all.push_back(Address{platform::Utf8ToCp1252(f[0]), platform::Utf8ToCp1252(f[1]),
                            static_cast<uint16_t>(std::stoul(f[3])), std::stoi(f[4]),
                            static_cast<uint32_t>(std::stoul(f[6]))});
    }
    if (all.empty()) std::abort();
    std::vector<Address> chosen;
    for (size_t i = 0; chosen.size() < kLookups; ++i) chosen.push_back(all[i % all.size()]);
    return chosen;
  }();
  return lookups;
}

// One lookup as the address page makes it; true when the number was found on the street.
bool Lookup(IMapQuery& query, const Address& address) {
  const std::string town = platform::Cp1252UpperString(address.town);
  const std::string street_name = platform::Cp1252UpperString(address.street);
  const CityIteratorPtr cities = query.FindCities(address.town, 0);
  for (auto* it = cities.Get(); it != nullptr && it->IsValid(); it->Next()) {
    const CityRecordPtr city = it->Current();
    if (!city || platform::Cp1252UpperString(city->Name()) != town) continue;
    for (ResultSetPtr set = query.QueryInArea(city->AreaId(), ToEngineText(address.street)); set && set->IsValid();
         set->Next()) {
      const GeoMoleculePtr street = set->Current();
      if (!street || platform::Cp1252UpperString(street->Name()) != street_name) continue;
      const HouseNumber number{address.number, 0};
      if (street->HasHouseNumber(number) && street->LocateHouseNumber(number).cookie != -1) return true;
    }
  }
  return false;
}

// Runs the lookups; sets the found share, the first lookup's time and the 99th percentile (milliseconds).
template <class Look>
void LookupLoop(benchmark::State& state, Look look, double first_ms) {
  const std::vector<Address>& addresses = Lookups();
  std::vector<double> times;
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    times.clear();
    for (const Address& address : addresses) {
      const Clock::time_point start = Clock::now();
      found += look(address) ? 1 : 0;
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(addresses.size());
  state.counters["p99_ms"] = times.empty() ? 0.0 : times[times.size() * 99 / 100];
  state.counters["first_ms"] = first_ms;
}

// The first lookup on a freshly opened server (its tables' first pages from the disk cache, not the pool).
double FirstLookupMs(bool close_database) {
  Onboard::IOnboardServerPtr server = MakeServer();
  if (close_database) server->GetDatasets()->Close();
  const Clock::time_point start = Clock::now();
  Lookup(*server->GetDatasets(), Lookups().front());
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void OwnTables(benchmark::State& state, bool packed) {
  DeviceScope scope(DeviceRoot(packed));
  const double first = FirstLookupMs(false);
  Onboard::IOnboardServerPtr server = MakeServer();
  Onboard::AddressDatabasePtr database = server->GetDatasets();
  if (!database->IsOpen()) std::abort();
  LookupLoop(state, [&](const Address& a) { return Lookup(*database, a); }, first);
}

void BM_AddressLookup_Engine(benchmark::State& state) {
  DeviceScope scope(DeviceRoot(false));
  const double first = FirstLookupMs(true);
  Onboard::IOnboardServerPtr server = MakeServer();
  Onboard::AddressDatabasePtr database = server->GetDatasets();
  database->Close();
  LookupLoop(state, [&](const Address& a) { return Lookup(*database, a); }, first);
}
BENCHMARK(BM_AddressLookup_Engine)->Unit(benchmark::kMillisecond);

void BM_AddressLookup_OwnTables(benchmark::State& state) { OwnTables(state, false); }
BENCHMARK(BM_AddressLookup_OwnTables)->Unit(benchmark::kMillisecond);

void BM_AddressLookup_OwnTablesPacked(benchmark::State& state) { OwnTables(state, true); }
BENCHMARK(BM_AddressLookup_OwnTablesPacked)->Unit(benchmark::kMillisecond);

void BM_AddressLookup_Sqlite(benchmark::State& state) {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) std::abort();
  sqlite3_exec(db,
               "CREATE TABLE address(town TEXT, street TEXT, number INTEGER, element INTEGER, object INTEGER);"
               "CREATE INDEX by_town ON address(town); CREATE INDEX by_street ON address(street);"
               "CREATE INDEX by_number ON address(number);",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO address VALUES(?, ?, ?, ?, ?)", -1, &insert, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (size_t i = 0; i < Lookups().size(); ++i) {
    const Address& a = Lookups()[i];
    sqlite3_bind_text(insert, 1, a.town.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, a.street.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, a.number);
    sqlite3_bind_int(insert, 4, a.element);
    sqlite3_bind_int64(insert, 5, a.object);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(insert);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, "SELECT element, object FROM address WHERE town = ? AND street = ? AND number = ? LIMIT 1",
                     -1, &query, nullptr);
  const auto look = [&](const Address& a) {
    sqlite3_bind_text(query, 1, a.town.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(query, 2, a.street.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(query, 3, a.number);
    const bool found = sqlite3_step(query) == SQLITE_ROW && sqlite3_column_int(query, 0) == a.element;
    sqlite3_reset(query);
    return found;
  };
  const Clock::time_point start = Clock::now();
  look(Lookups().front());
  const double first = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  LookupLoop(state, look, first);
  sqlite3_finalize(query);
  sqlite3_close(db);
}
BENCHMARK(BM_AddressLookup_Sqlite)->Unit(benchmark::kMillisecond);

// ---- PositionChain ----

// A route across the extract (Neudrossenfeld to Bindlach), a drive along it and the drive's matched positions.
struct Chain {
  LevelEnginePtr engine;
  Onboard::IOnboardServerPtr server;
  RouteResult route;
  PositionQueryPtr destination;
  std::vector<GpsFix> fixes;
  std::vector<GpsData> matched;
};

Chain& TheChain() {
  static Chain* chain = [] {
    auto* c = new Chain();
    static DeviceScope scope(DeviceRoot(false));
    c->engine = CreateLevelEngine(kCacheKb);
    c->server = MakeServer(c->engine);
    Onboard::IOnboardServer& server = *c->server;
    c->destination = server.CreateRoutePointFromValues(GeoPoint{11.6270f, 50.0010f}, -1);
    c->route = server.CalculateRouteBetween(server.CreateRoutePointFromValues(GeoPoint{11.5011f, 50.0183f}, -1),
                                            c->destination, nullptr);
    if (c->route.kind != RouteResultKind::kFound) std::abort();
    // The drive passes the start of every fifth route item and the destination.
    std::vector<GeoPoint> through;
    size_t index = 0;
    GeoPoint last{};
    for (RouteCursorPtr cursor = c->route.route->Rewind(); cursor && cursor->IsValid(); cursor->Next(), ++index) {
      if (index % 5 == 0) through.push_back(cursor->Current().start);
      if (!cursor->Current().shape.empty()) last = cursor->Current().shape.back();
    }
    through.push_back(last);
    drive::StreetMap streets;
    if (!streets.Load(*c->engine)) std::abort();
    drive::DriveOptions options;
    options.seed = 5;
    for (const drive::DriveSample& s : drive::Drive(streets.Plan(through), options)) {
      c->fixes.push_back(drive::ReportedFix(s));
    }
    MapMatcher matcher(six::IntfPtr<ObjectQuerySource>(c->engine, static_cast<ObjectQuerySource*>(c->engine.Get())));
    for (const GpsFix& fix : c->fixes) {
      matcher.Match({fix});
      c->matched.push_back(matcher.GetPosition());
    }
    return c;
  }();
  return *chain;
}

void BM_PositionChain_MapMatcher(benchmark::State& state) {
  Chain& c = TheChain();
  const six::IntfPtr<ObjectQuerySource> source(c.engine, static_cast<ObjectQuerySource*>(c.engine.Get()));
  for (auto _ : state) {
    MapMatcher matcher(source);
    for (const GpsFix& fix : c.fixes) matcher.Match({fix});
  }
  state.counters["fixes"] = static_cast<double>(c.fixes.size());
}
BENCHMARK(BM_PositionChain_MapMatcher)->Unit(benchmark::kMillisecond);

// A receiver of the chain's signals that only counts and copies, as the pages' receivers do.
struct ChainSink {
  HandlerList& Links() { return links; }
  void OnPosition(const GpsData* position) { last = *position; }
  void OnProgress(const RouteCursorPtr*, const GpsData*) { ++progress; }
  void OnOffRoute() { ++off_route; }
  GpsData last;
  size_t progress = 0;
  size_t off_route = 0;
  HandlerList links;
};

void BM_PositionChain_RouteState(benchmark::State& state) {
  Chain& c = TheChain();
  ChainSink sink;
  c.server->position.Connect(&sink, &ChainSink::OnPosition);
  for (auto _ : state) {
    server::RouteState route_state;
    route_state.progress.Connect(&sink, &ChainSink::OnProgress);
    route_state.off_route.Connect(&sink, &ChainSink::OnOffRoute);
    route_state.SetRoute(c.route);
    sink.progress = sink.off_route = 0;
    for (const GpsData& position : c.matched) {
      c.server->position.Emit(&position);
      route_state.OnPosition(&position);
    }
  }
  c.server->position.DisconnectReceiver(&sink);
  state.counters["progress"] = static_cast<double>(sink.progress);
  state.counters["off_route"] = static_cast<double>(sink.off_route);
}
BENCHMARK(BM_PositionChain_RouteState)->Unit(benchmark::kMillisecond);

// What an off-route position costs the dispatch thread: a whole calculation from it to the destination (the first
// matched positions that left the route, at most five per iteration; the start of the drive when none did).
void BM_PositionChain_OffRouteCalculation(benchmark::State& state) {
  Chain& c = TheChain();
  std::vector<GpsData> off;
  {
    struct Collect {
      HandlerList& Links() { return links; }
      void OnOffRoute() { hit = true; }
      bool hit = false;
      HandlerList links;
    } collect;
    server::RouteState route_state;
    route_state.off_route.Connect(&collect, &Collect::OnOffRoute);
    route_state.SetRoute(c.route);
    for (const GpsData& position : c.matched) {
      collect.hit = false;
      route_state.OnPosition(&position);
      if (collect.hit && off.size() < 5) off.push_back(position);
    }
  }
  if (off.empty()) off.push_back(c.matched.front());
  double slowest_ms = 0;
  for (auto _ : state) {
    for (const GpsData& position : off) {
      const Clock::time_point start = Clock::now();
      const RouteResult result = c.server->CalculateRoute(&position, c.destination, false, nullptr);
      benchmark::DoNotOptimize(result.kind);
      slowest_ms = std::max(slowest_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  c.server->StopNavigation();
  state.counters["calculations"] = static_cast<double>(off.size());
  state.counters["slowest_ms"] = slowest_ms;
}
BENCHMARK(BM_PositionChain_OffRouteCalculation)->Unit(benchmark::kMillisecond);

// The ratios per group: each run's CPU time over its group's reference.
class GroupRatioReporter : public CpuTimeReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    const struct {
      const char* group;
      const char* reference;
    } groups[] = {{"BM_OpenDataset_", "BM_OpenDataset_DirectOpens"},
                  {"BM_AddressLookup_", "BM_AddressLookup_Engine"},
                  {"BM_PositionChain_", "BM_PositionChain_MapMatcher"}};
    for (const auto& g : groups) {
      double base = 0;
      for (const auto& [name, time] : Times()) {
        if (name.rfind(g.reference, 0) == 0) base = time;
      }
      if (base <= 0) continue;
      std::printf("\nTime relative to %s (CPU time%s):\n", g.reference, TimesKind());
      for (const auto& [name, time] : Times()) {
        if (name.rfind(g.group, 0) == 0) std::printf("  %-45s %10.2f\n", name.c_str(), time / base);
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GroupRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
