// routecli: routes on a base map through the routing module, as test tooling (see kUsage). Everything goes
// through the product's classes: the multi-level engine of the map, the routing module over it, the route
// calculator and the route cursor.
//
// Opening a map folder B (the rule every routing tool shares): the level list B/maps/basemap.lvl of a base map,
// else B/maps/mapa.lvl of an extract, opened with CreateLevelMapEngine (the maps alone: routes need no style set);
// the routing module made with CreateRoutingModule over that engine's interface; its network opened from
// B/kwa/mapa.rd, or from the description the caller names instead.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "display/level_map_engine.h"
#include "routing/access/routing_module.h"
#include "routing/calculation/route_calculator.h"
#include "tools/routecli/route_text.h"

namespace routecli {

extern const char kUsage[];

// The files of a map folder by the opening rule; false with the reason when the folder has no level list.
// One line of the tool's output, printf-formatted (lines longer than 1023 bytes are cut).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Puts the reason where the caller wants it and answers false, so a failing step reads `return Fail(error, ...)`.
bool Fail(std::string* error, const std::string& text);

struct MapFolder {
  std::string level_list;   // B/maps/basemap.lvl or B/maps/mapa.lvl
  std::string description;  // B/kwa/mapa.rd or the one named
};
// The files of map folder B; a relative B is named from the root in them (the current directory joined once).
bool FindMapFolder(const std::string& folder, const std::string& description, MapFolder& files, std::string* error);

// An opened map folder: the engine, and the module with its network. The module makes its calculators through
// the session, which keeps the last one made, so the statistics of a request can be read after it.
class MapSession {
 public:
  // Page cache of the engine in KB.
  static constexpr uint32_t kEngineCacheKb = 8 * 1024;

  MapSession() = default;
  ~MapSession();
  MapSession(const MapSession&) = delete;
  MapSession& operator=(const MapSession&) = delete;

  // Opens by the rule above; with `open_network` false the module is made without a network. False with the
  // reason, naming the file, when the level list or the network cannot be opened.
  bool Open(const MapFolder& files, std::string* error, bool open_network = true);

  LevelMapEngine& Engine() { return *m_engine; }
  const RoutingModulePtr& Module() const { return m_module; }
  const RouteEnginePtr& EngineInterface() const { return m_interface; }
  // The calculator the module made last; empty before its first request. Requests may run on several threads.
  RouteCalculatorPtr LastCalculator() const;
  // A module over the same engine without a network.
  RoutingModulePtr ModuleWithoutNetwork();

 private:
  LevelMapEnginePtr m_engine;
  RouteEnginePtr m_interface;
  RoutingModulePtr m_module;
  struct Last {
    std::mutex mutex;
    RouteCalculatorPtr calculator;
  };
  std::shared_ptr<Last> m_last = std::make_shared<Last>();
};

enum class Command { kRoute, kLeg, kPairs, kBatch, kTree, kTreeRead };

// A point of the command line: LON,LAT, or LON,LAT,LINK,OFFSET for `leg`.
struct PointArgument {
  double lon = 0.0;
  double lat = 0.0;
  int32_t link = -1;
  float offset = 0.0f;
};

struct Options {
  Command command = Command::kRoute;
  std::string folder;
  std::string description;  // --rd
  PointArgument from;
  PointArgument to;
  std::vector<PointArgument> vias;
  int32_t route_type = 1;   // --fastest 1, --shortest 0
  int32_t vehicle = 1;
  bool avoid_motorways = false;
  std::string geojson;
  bool stats = false;
  bool first_attempt = false;
  bool reuse = false;
  bool cases = false;
  size_t count = 0;
  uint32_t seed = 0;
  std::vector<double> bands_km;
  std::string pairs;
  int32_t tree_depth = 1;      // --depth (tree)
  float tree_limit = 0.0f;     // --limit METRES (tree)
  std::string tree_out;        // --out FILE (tree)
  int32_t tree_bitrate = 0;    // --bitrate BPS (tree-read)
  size_t tree_chunk = 0;       // --chunk BYTES (tree-read)
};

// Splits the arguments (without the program name); false with the reason for a usage error.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string* error);

// The route options a command asks for: route type, vehicle, and with avoid_motorways the multiplier index 3 for
// road classes 0 and 8.
RouteOptions RequestOptions(const Options& options);

// The meaning of a result kind of the routing module; "unknown kind" for a value outside the enum.
const char* RouteKindText(RouteResultKind kind);

// Runs a command on an opened session; appends what it prints to `out`. False with the reason when it could not
// be carried out (a file that cannot be read or written); a route that is not found is an answer, not a failure.
bool Run(MapSession& session, const Options& options, std::string& out, std::string* error);

// One leg of `route` as calculated: the module's result and the items its cursor walks, with their texts and
// turns, and the points asked for.
struct RouteLeg {
  RouteResult result;
  std::vector<GeoJsonItem> items;
  GeoPoint requested_start;
  GeoPoint requested_destination;
};
// The legs of `route` (one without vias): CalculateRouteEx, or CalculateMultiLeg over from, vias and to, with the
// options of the command line set on the module.
std::vector<RouteLeg> CalculateRoutes(MapSession& session, const Options& options);
// The located point of a query; `requested` when the query holds no record.
GeoPoint LocatedPoint(const PositionQueryPtr& query, GeoPoint requested);

// Installs, for its lifetime, a clock of which every reading lies 250 ms after the previous one, so that a search
// asks its progress consumer at every progress check: the cancel cases then cancel within one progress period
// on any machine. The host clock is back afterwards. Not to be made while other threads wait on the clock.
class ScopedSteppingClock {
 public:
  ScopedSteppingClock();
  ~ScopedSteppingClock();
  ScopedSteppingClock(const ScopedSteppingClock&) = delete;
  ScopedSteppingClock& operator=(const ScopedSteppingClock&) = delete;
};

// The case table of `leg --cases`: one row per case, with the expected and the actual code (no expected code for a
// case that is not reachable on the map, with the reason; no code when none was calculated) and the module's kind.
struct LegCase {
  std::string name;
  std::optional<RouteCode> expected;
  std::optional<RouteCode> code;
  std::optional<RouteResultKind> kind;
  std::string note;  // why the case is not reachable, or what it was made from
  // The module's own row makes no calculation: it compares this kind with `kind`, and the table shows the two
  // kinds in the code columns.
  std::optional<RouteResultKind> expected_kind;
};
std::vector<LegCase> RunLegCases(MapSession& session);

}  // namespace routecli
