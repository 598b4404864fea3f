/*
 * Turns a command line into one routing job on a map and returns its report as text.
 * ParseArguments fills and checks an Options, FindMapFolder names the map and network files,
 * MapSession::Open brings up the engine, the interface and the module in that order, and Run
 * passes the options to the command's function. Reports are appended to one string. A job that
 * cannot be done returns false with an error text, whereas a route that is not found is an
 * ordinary report. The module's calculator factory and the session share the last calculator made,
 * from which the search statistics are read.
 */
#include "tools/routecli/route_cli.h"

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "BasicComp/RetrievalEngine/Code/engine_flavour.h"
#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "foundation/progress_consumer.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/codepage.h"
#include "routing/network/routing_profile.h"
#include "tools/common/command_line.h"
#include "tools/common/host_path.h"
#include "tools/routecli/route_pairs.h"
#include "tools/routecli/route_text.h"
#include "tools/routecli/route_tree_cli.h"

namespace routecli {

// A new option has to be added in three places: here, in the splitter's list in ParseArguments and
// in AllowedOptions.
const char kUsage[] =
    "usage: routecli route B --from LON,LAT --to LON,LAT [--via LON,LAT]... [--fastest|--shortest] [--vehicle N]\n"
    "                        [--avoid-motorways] [--geojson FILE] [--stats] [--rd FILE]\n"
    "       routecli leg B --from LON,LAT[,LINK,OFFSET] --to LON,LAT[,LINK,OFFSET] [--first-attempt] [--reuse]\n"
    "                      [--vehicle N] [--rd FILE]\n"
    "       routecli leg B --cases [--rd FILE]\n"
    "       routecli pairs B --count N --seed S [--bands KM[,KM]] > FILE\n"
    "       routecli batch B --pairs FILE [--fastest|--shortest] [--vehicle N] [--rd FILE]\n"
    "       routecli tree B --from LON,LAT --to LON,LAT [--depth N] [--limit METRES] [--out FILE] [--geojson FILE]\n"
    "       routecli tree-read FILE [--bitrate BPS | --chunk BYTES] [--geojson FILE]\n"
    "\n"
    "B is a map folder: B/maps/basemap.lvl (a base map) or B/maps/mapa.lvl (an extract), with its routing network\n"
    "B/kwa/mapa.rd (--rd FILE names another description).\n"
    "  route   a route through the routing module (with --via: one leg per pair of points, then the totals):\n"
    "          the kind, length, duration, the located points and one line per item (link, name, road number,\n"
    "          length, time, turn in degrees, positive to the right)\n"
    "  leg     one calculation of the route calculator between two positions (LON,LAT alone: a node position;\n"
    "          with LINK,OFFSET: on that link, OFFSET metres from its first vertex); --cases runs a case for every\n"
    "          result code the map can produce and prints expected and actual code and the module's kind\n"
    "  pairs   seeded start and destination pairs at the middles of random street pieces; --bands draws equal\n"
    "          numbers below, between and above the given straight distances\n"
    "  batch   every pair of a pairs file through the routing module: kinds, median time per route by band, and\n"
    "          the peak resident memory after 100 routes and after all of them\n"
    "  tree    a route tree (the main route and the alternatives leaving it) by the route calculator: the code,\n"
    "          the progress values, the items in number order, the expected and available items, the stream length,\n"
    "          the travel times, the legs calculated and the time taken\n"
    "  tree-read  a route tree file read into a fresh graph (paced with --bitrate, or parsed in --chunk pieces):\n"
    "          the same item listing, the progress and the time waited\n"
    "options:\n"
    "  --from LON,LAT        start (route, leg)\n"
    "  --to LON,LAT          destination (route, leg)\n"
    "  --via LON,LAT         an intermediate point; may be given more than once (route)\n"
    "  --fastest             travel-time route (route type 1, the default)\n"
    "  --shortest            distance route (route type 0)\n"
    "  --vehicle N           the vehicle type of the route options (1 car, 12 pedestrian; default 1)\n"
    "  --avoid-motorways     cost multiplier index 3 (0.05) for road classes 0 and 8\n"
    "  --geojson FILE        write the route as a GeoJSON FeatureCollection (route)\n"
    "  --stats               print the calculator's search statistics (route)\n"
    "  --first-attempt       the calculation never turns back behind the start (leg)\n"
    "  --reuse               the calculation may reuse the previous backward phase (leg)\n"
    "  --cases               the code table on this map (leg)\n"
    "  --count N             number of pairs (pairs)\n"
    "  --seed S              seed of the draw (pairs)\n"
    "  --bands KM[,KM]       distance band limits in km (pairs)\n"
    "  --pairs FILE          a file written by routecli pairs (batch)\n"
    "  --depth N             branch depth up to which side exits are always tried (tree; default 1)\n"
    "  --limit METRES        route distance from the start within which exits are tried to depth 7, 0 to\n"
    "                        10000000 (tree; 0)\n"
    "  --out FILE            write the route tree file (tree)\n"
    "  --bitrate BPS         read the file paced to this bit rate (tree-read)\n"
    "  --chunk BYTES         parse the file in pieces of this size instead (tree-read)\n"
    "  --rd FILE             the map-set description to route on instead of B/kwa/mapa.rd\n"
    "  --help                this text\n";

// Returns false so that a caller can set the text and leave in one statement. A null error is
// accepted and drops the text, and a text already there is replaced.
bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

std::string Format(const char* format, ...) {
  // The result is cut at 1023 characters, so long reports are put together from many short calls.
  // The arguments are C variadic, which means a std::string has to be passed through c_str().
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

namespace {

// The whole text must be a number: "12x" and an empty text are refused, while leading blanks are
// accepted because strtod skips them. The value may be overwritten even when the result is false.
bool ParseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

bool ParseInteger(const std::string& text, long long low, long long high, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll reports overflow through errno and does not clear it on success, so a value left by an
  // earlier call would make a good number look bad.
  errno = 0;
  value = std::strtoll(text.c_str(), &end, 10);
  // The range check comes on top of the overflow check, because an overflowing text yields the
  // largest long long, which a wide enough range would let through.
  return errno == 0 && end == text.c_str() + text.size() && value >= low && value <= high;
}

// Empty parts are kept, so "1,,2" gives three parts and an empty text gives one. The callers then
// refuse them, as ParseNumber takes no empty text.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t begin = 0;
  for (;;) {
    const size_t comma = text.find(',', begin);
    // For the last part comma is npos, and npos - begin is still at least as long as what remains,
    // so substr takes the rest.
    parts.push_back(text.substr(begin, comma - begin));
    if (comma == std::string::npos) return parts;
    begin = comma + 1;
  }
}

// LON,LAT (any number the C conversion reads, also nan and inf: the module answers those) or, when `with_link`,
// also LON,LAT,LINK,OFFSET.
bool ParsePoint(const std::string& name, const std::string& text, bool with_link, PointArgument& point,
                std::string* error) {
  const std::vector<std::string> parts = SplitCommas(text);
  // A text of two parts leaves the link at -1, which LegPosition takes as a node position.
  long long link = -1;
  double offset = 0.0;
  // The tests run from left to right, so parts 2 and 3 are read only once the count is known to be
  // 4. Three parts are refused for either form. The link must fit in 28 bits, and the offset must
  // be finite and not negative.
  const bool ok = (parts.size() == 2 || (with_link && parts.size() == 4)) && ParseNumber(parts[0], point.lon) &&
                  ParseNumber(parts[1], point.lat) &&
                  (parts.size() == 2 || (ParseInteger(parts[2], 0, 0x0FFFFFFF, link) &&
                                         ParseNumber(parts[3], offset) && std::isfinite(offset) && offset >= 0.0));
  if (!ok) {
    return Fail(error, name + " takes " + (with_link ? "LON,LAT[,LINK,OFFSET]" : "LON,LAT") + ", not '" + text + "'");
  }
  point.link = static_cast<int32_t>(link);
  point.offset = static_cast<float>(offset);
  return true;
}

// Which options each command takes besides --rd.
const std::map<Command, std::set<std::string>>& AllowedOptions() {
  // ParseArguments looks commands up with at(), which throws on a missing key, so a new command
  // needs an entry here even if it takes no options.
  static const std::map<Command, std::set<std::string>> kAllowed = {
      {Command::kRoute,
       {"--from", "--to", "--via", "--fastest", "--shortest", "--vehicle", "--avoid-motorways", "--geojson", "--stats"}},
      {Command::kLeg, {"--from", "--to", "--first-attempt", "--reuse", "--vehicle", "--cases"}},
      {Command::kPairs, {"--count", "--seed", "--bands"}},
      {Command::kBatch, {"--pairs", "--fastest", "--shortest", "--vehicle"}},
      {Command::kTree, {"--from", "--to", "--depth", "--limit", "--out", "--geojson", "--fastest", "--shortest",
                        "--vehicle"}},
      {Command::kTreeRead, {"--bitrate", "--chunk", "--geojson"}},
  };
  return kAllowed;
}

// Map texts go through here on their way out, so names and road numbers in the reports and the
// GeoJSON items are UTF-8.
std::string Utf8Name(const EngineString& text) { return platform::Cp1252ToUtf8(MapText(text)); }

// The first name and the first road number of a street piece; empty texts for a piece the engine does not know.
void StreetTexts(LevelMapEngine& engine, int32_t link, std::string& name, std::string& ref) {
  // Cleared before the early returns, so a caller that reuses its strings does not see the texts
  // of an earlier piece.
  name.clear();
  ref.clear();
  if (link < 0) return;
  const MapObjectHandlePtr object = engine.GetObjectByKey(link);
  if (!object) return;
  std::vector<EngineString> texts;
  if (object->Names(texts) && !texts.empty()) name = Utf8Name(texts.front());
  if (object->RouteNumbers(texts) && !texts.empty()) ref = Utf8Name(texts.front());
}

// The shape of an element in degrees; empty when the engine does not know it.
std::vector<GeoPoint> ElementShape(LevelMapEngine& engine, int32_t element) {
  std::vector<GeoPoint> shape;
  if (element < 0) return shape;
  const MapObjectHandlePtr object = engine.GetObjectByKey(element);
  std::vector<std::pair<float, float>> points;
  // An element without a readable shape looks the same to the caller as an unknown one: an empty
  // list.
  if (!object || !object->ShapePoints(points)) return shape;
  for (const auto& [x, y] : points) shape.push_back(GeoPoint{x, y});
  return shape;
}

// Narrows to the map's float coordinates. Between 8 and 16 degrees a float moves in steps of about
// 0.00000095 degrees, roughly 0.1 m of latitude, so the point can shift by that order before it is
// located.
GeoPoint ToGeoPoint(const PointArgument& point) {
  return GeoPoint{static_cast<float>(point.lon), static_cast<float>(point.lat)};
}

// "LON,LAT" of a point with seven decimals.
std::string PointText(GeoPoint p) { return Format("%.7f,%.7f", static_cast<double>(p.x), static_cast<double>(p.y)); }

// The located point of a query against the requested one.
std::string LocatedText(const char* what, GeoPoint requested, const PositionQueryPtr& query) {
  std::string line = std::string(what) + " " + PointText(requested);
  // A missing query and one without records read the same in the report.
  if (!query || query->GetCount() == 0) return line + " not located\n";
  // The first record is the one reported, as in LocatedPoint, so the text and the GeoJSON end
  // points agree.
  const RoutePosition& record = query->Records().front();
  const GeoPoint located{record.x, record.y};
  return line + " located " + PointText(located) + Format(" (%.1f m away) on element %d\n",
                                                            GreatCircleDistance(requested, located), record.link_id);
}

// Peak resident memory of this process in KB.
long PeakResidentKb() {
  // Zeroed first, so a failing call would report 0 and not a random number.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives this value in KB. It is a high-water mark that does not fall when memory is
  // released, so two readings show growth but not current use.
  return usage.ru_maxrss;
}

// Walks a result's route from its first item.
std::vector<GeoJsonItem> WalkRoute(LevelMapEngine& engine, const RouteResult& result) {
  std::vector<GeoJsonItem> items;
  if (!result.route) return items;
  RouteCursorPtr cursor = result.route->Rewind();
  for (; cursor && cursor->IsValid();) {
    const RouteItem& item = cursor->Current();
    GeoJsonItem line;
    line.shape = item.shape;
    line.link = item.link_id;
    line.length_m = item.length;
    line.time_s = item.travel_time;
    StreetTexts(engine, item.link_id, line.name, line.ref);
    // Must come before the push_back, while items.back() is still the previous item. The first
    // item has nothing to turn from and gets 0.
    line.turn_deg = items.empty() ? 0 : TurnDegrees(items.back().shape, line.shape);
    items.push_back(std::move(line));
    // Next is asked before the loop condition, so the walk ends either when there is no further
    // item or when the cursor turns invalid.
    if (!cursor->Next()) break;
  }
  return items;
}

std::string ItemsText(const std::vector<GeoJsonItem>& items) {
  std::string out = Format("items %zu\n", items.size());
  out += "  #    link       length_m  time_s  turn  name (ref)\n";
  for (size_t index = 0; index < items.size(); ++index) {
    const GeoJsonItem& line = items[index];
    // The temporary string behind the road number lives until the end of the whole statement, so
    // its c_str() is still valid while Format reads it.
    out += Format("  %-4zu %-10d %8d %7d %5d  %s%s\n", index, line.link, line.length_m, line.time_s, line.turn_deg,
                  line.name.c_str(), line.ref.empty() ? "" : (" (" + line.ref + ")").c_str());
  }
  return out;
}

// In the arrays split by direction, index 0 is the backward phase and index 1 the forward phase.
// The counters are cast because %llu expects exactly unsigned long long.
std::string StatisticsText(const RouteSearchStatistics& stats) {
  std::string out = "statistics\n";
  out += Format("  top level %d, backward phase reused %s, node positions %llu\n", stats.top_level,
                stats.backward_reused ? "yes" : "no", static_cast<unsigned long long>(stats.node_position_calls));
  out += Format("  lifts backward %llu, forward %llu\n", static_cast<unsigned long long>(stats.lifts[0]),
                static_cast<unsigned long long>(stats.lifts[1]));
  for (int level = 0; level < RouteSearchStatistics::kLevels; ++level) {
    out += Format("  level %d: settled backward %llu forward %llu, relaxed backward %llu forward %llu, "
                  "label blocks %u, open list peak %u\n",
                  level, static_cast<unsigned long long>(stats.settled[0][level]),
                  static_cast<unsigned long long>(stats.settled[1][level]),
                  static_cast<unsigned long long>(stats.relaxed[0][level]),
                  static_cast<unsigned long long>(stats.relaxed[1][level]), stats.label_blocks[level],
                  stats.open_list_peak[level]);
  }
  return out;
}

// Reports the legs that CalculateRoutes has already worked out. The only failure it returns is a
// GeoJSON file that cannot be written, and by then the text report is complete in out.
bool RunRoute(MapSession& session, const Options& options, std::string& out, std::string* error) {
  const std::vector<RouteLeg> legs = CalculateRoutes(session, options);
  std::vector<GeoJsonItem> all_items;
  // Summed in 64 bits, since the totals may cover many legs.
  int64_t total_length = 0, total_duration = 0;
  for (size_t index = 0; index < legs.size(); ++index) {
    const RouteLeg& leg = legs[index];
    const RouteResult& result = leg.result;
    if (legs.size() > 1) out += Format("leg %zu\n", index + 1);
    out += Format("kind %d (%s)\nlength %d m\nduration %d s\n", RouteKindNumber(result.kind),
                  RouteKindText(result.kind), result.length, result.duration);
    out += LocatedText("start", leg.requested_start, result.start);
    out += LocatedText("destination", leg.requested_destination, result.destination);
    out += ItemsText(leg.items);
    total_length += result.length;
    total_duration += result.duration;
    // The items of all legs are joined in travel order, so the GeoJSON file shows one continuous
    // list.
    all_items.insert(all_items.end(), leg.items.begin(), leg.items.end());
  }
  if (legs.size() > 1) {
    out += Format("total length %lld m\ntotal duration %lld s\n", static_cast<long long>(total_length),
                  static_cast<long long>(total_duration));
  }
  if (options.stats) {
    // This is the calculator the module's factory made last. The figures are not summed over the
    // legs of a --via route, and the pointer is empty when no calculation needed a calculator.
    const RouteCalculatorPtr calculator = session.LastCalculator();
    const RouteSearchStatistics* stats = calculator ? GetRouteStatistics(*calculator) : nullptr;
    out += stats ? StatisticsText(*stats) : "statistics: none (no calculation ran)\n";
  }
  if (!options.geojson.empty() && !legs.empty()) {
    // Uses the point actually found on the map, or the requested one where nothing was located, so
    // the file has both end points even for a failed route.
    const GeoPoint start = LocatedPoint(legs.front().result.start, legs.front().requested_start);
    const GeoPoint destination = LocatedPoint(legs.back().result.destination, legs.back().requested_destination);
    if (!platform::ReplaceFileContents(tools::HostPath(options.geojson), RouteGeoJson(start, all_items, destination))) {
      return Fail(error, "cannot write " + options.geojson);
    }
  }
  return true;
}

// A calculator on the session's network with the options' profile.
RouteCalculatorPtr LegCalculator(MapSession& session, const RouteOptions& route_options) {
  RouteCalculatorPtr calculator = CreateRouteCalculator();
  if (!calculator) return calculator;
  calculator->SetNetwork(session.Module()->GetNetwork());
  calculator->SetProfile(calculator->ProfileFromSettings(route_options));
  return calculator;
}

// A node position at the point, or a position on the link (its reference node the link's first vertex).
RoutePosition LegPosition(LevelMapEngine& engine, const PointArgument& point) {
  RoutePosition position;
  // By default the position and its reference node are the same point. For a link whose shape
  // cannot be read, the node therefore stays at the given point.
  position.x = position.node_x = static_cast<float>(point.lon);
  position.y = position.node_y = static_cast<float>(point.lat);
  if (point.link >= 0) {
    position.link_id = point.link;
    position.offset = point.offset;
    const std::vector<GeoPoint> shape = ElementShape(engine, point.link);
    if (!shape.empty()) {
      // The offset counts from the first vertex, so the reference node has to be that vertex.
      // Taking the other end would measure the offset from the wrong side.
      position.node_x = shape.front().x;
      position.node_y = shape.front().y;
    }
  }
  return position;
}

// Returns true on all paths, which is why it takes no error text: mismatches, a missing calculator
// and unsuccessful codes are all part of the report.
bool RunLeg(MapSession& session, const Options& options, std::string& out) {
  if (options.cases) {
    const std::vector<LegCase> cases = RunLegCases(session);
    out += "case                                          expected  code  kind  note\n";
    for (const LegCase& c : cases) {
      // The table's numbers: -1 where a row has none.
      const int32_t kind = c.kind ? RouteKindNumber(*c.kind) : -1;
      // Rows of this sort compare kinds, so the kind is printed in the code column as well. An
      // empty actual kind appears as -1 and is flagged.
      if (c.expected_kind) {
        out += Format("%-44s  %8d  %4d  %4d  %s%s\n", c.name.c_str(), RouteKindNumber(*c.expected_kind), kind, kind,
                      c.expected_kind == c.kind ? "" : "MISMATCH ", c.note.c_str());
      } else if (!c.expected && !c.code) {
        // Neither an expectation nor a result: a code this map cannot produce, shown with dashes
        // and not flagged.
        out += Format("%-44s  %8s  %4s  %4s  %s\n", c.name.c_str(), "-", "-", "-", c.note.c_str());
      } else {
        // Comparing the optionals also flags a row that has an expected code but no actual one.
        // Such a row shows -1 in the code column.
        out += Format("%-44s  %8d  %4d  %4d  %s%s\n", c.name.c_str(), c.expected ? RouteCodeNumber(*c.expected) : -1,
                      c.code ? RouteCodeNumber(*c.code) : -1, kind, c.expected == c.code ? "" : "MISMATCH ",
                      c.note.c_str());
      }
    }
    return true;
  }
  RouteCalculatorPtr calculator = LegCalculator(session, RequestOptions(options));
  if (!calculator) {
    out += "no calculator\n";
    return true;
  }
  RouteRequestFlags flags;
  // The options are booleans, while the request flags are set as 1 or 0.
  flags.first_attempt = options.first_attempt ? 1 : 0;
  flags.reuse_search = options.reuse ? 1 : 0;
  const RouteCode code = calculator->Calculate(LegPosition(session.Engine(), options.from),
                                               LegPosition(session.Engine(), options.to), flags);
  const RouteResultKind kind = RouteKindFromCode(code);
  out += Format("code %d (%s)\nkind %d (%s)\n", RouteCodeNumber(code), RouteCodeText(code), RouteKindNumber(kind),
                RouteKindText(kind));
  // The items are printed only if the calculator holds a result, but the code, the length and the
  // duration appear in either case.
  const CalculatedRoutePtr result = calculator->GetResult();
  if (result) {
    out += Format("items %zu\n  #    start                     link        length_m  time_s  class\n",
                  result->list.items.size());
    for (size_t i = 0; i < result->list.items.size(); ++i) {
      const RouteItem& item = result->list.items[i];
      out += Format("  %-4zu %-25s %-10d %9d %7d  %u\n", i, PointText(item.start).c_str(), item.link_id, item.length,
                    item.travel_time, static_cast<unsigned>(item.class_byte));
    }
  }
  const float length = calculator->GetLength();
  const float hours = calculator->GetDuration();
  // The duration comes in hours, so 0.25 h is printed as 900 s. A negative duration means none and
  // is printed as -1, and the casts cut off fractions without rounding.
  out += Format("length %d m\nduration %d s\n", static_cast<int32_t>(length),
                hours < 0.0f ? -1 : static_cast<int32_t>(hours * 3600.0f));
  return true;
}

bool RunPairs(MapSession& session, const Options& options, std::string& out, std::string* error) {
  const std::vector<StreetPoint> streets = StreetMiddles(session.Engine(), session.Engine().GetBounds());
  std::vector<RoutePair> pairs;
  // DrawPairs sets the error text itself, so it is passed on unchanged.
  if (!DrawPairs(streets, PairOptions{options.count, options.seed, options.bands_km}, pairs, error)) return false;
  // The count, seed and bands go into the heading so that the same draw can be repeated from the
  // file alone. The heading lines start with # to set them apart from the pairs.
  std::string header = Format("# routecli pairs: %zu pairs, seed %u, bands", options.count, options.seed);
  for (const double band : options.bands_km) header += Format(" %g", band);
  out += header + " km\n# FROM_LON,FROM_LAT,ELEMENT TO_LON,TO_LAT,ELEMENT STRAIGHT_M BAND\n" + FormatPairs(pairs);
  return true;
}

// Takes a copy because it sorts, which leaves the caller's order alone. For 4, 1, 3, 2 the sorted
// middle values are 2 and 3 and the result is 2.5. An empty list gives 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Reads and parses the whole pairs file before the first route, so a malformed line ends the
// command early and not halfway through a long run.
bool RunBatch(MapSession& session, const Options& options, std::string& out, std::string* error) {
  std::ifstream file(tools::HostPath(options.pairs), std::ios::binary);
  if (!file) return Fail(error, "cannot read the pairs file " + options.pairs);
  std::stringstream text;
  text << file.rdbuf();
  std::vector<RoutePair> pairs;
  std::string reason;
  if (!ParsePairs(text.str(), pairs, &reason)) return Fail(error, options.pairs + ": " + reason);
  const RoutingModulePtr& module = session.Module();
  // Set once, since all pairs are routed with the same options.
  module->SetOptions(RequestOptions(options));
  std::map<RouteResultKind, size_t> kinds;
  std::map<int, std::vector<double>> times_ms;
  // Stays at -1 when the file has fewer than 100 pairs, and the report then leaves that line out.
  long peak_after_100 = -1;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const RoutePair& pair = pairs[i];
    // The drawn element goes along with the point, unlike in CalculateRoutes, where the user gives
    // coordinates only and -1 is passed.
    const PositionQueryPtr from = module->CreatePositionQueryForPoint(
        GeoPoint{static_cast<float>(pair.from.lon), static_cast<float>(pair.from.lat)},
        static_cast<int32_t>(pair.from.element));
    const PositionQueryPtr to = module->CreatePositionQueryForPoint(
        GeoPoint{static_cast<float>(pair.to.lon), static_cast<float>(pair.to.lat)},
        static_cast<int32_t>(pair.to.element));
    // The clock starts after both positions are located, so the time covers the route calculation
    // alone.
    const auto begin = std::chrono::steady_clock::now();
    const RouteResult result = module->CalculateRouteEx(from, to, nullptr);
    const auto end = std::chrono::steady_clock::now();
    ++kinds[result.kind];
    // Each result counts here whatever its kind, so quick failures pull a band's median down. The
    // kinds table shows how many there were.
    times_ms[pair.band].push_back(std::chrono::duration<double, std::milli>(end - begin).count());
    // Taken after exactly 100 routes, to be set against the reading at the end: a clear rise
    // between the two points to memory that grows with the number of routes.
    if (i + 1 == 100) peak_after_100 = PeakResidentKb();
  }
  out += Format("routes %zu\nkinds\n", pairs.size());
  // The map is ordered by kind, so the lines keep the same order from run to run.
  for (const auto& [kind, count] : kinds) {
    out += Format("  %-3d %-44s %zu\n", RouteKindNumber(kind), RouteKindText(kind), count);
  }
  out += "median time per route by band\n";
  for (const auto& [band, times] : times_ms) {
    out += Format("  band %d: %.3f ms over %zu routes\n", band, Median(times), times.size());
  }
  if (peak_after_100 >= 0) out += Format("peak resident memory after 100 routes: %ld KB\n", peak_after_100);
  out += Format("peak resident memory after %zu routes: %ld KB\n", pairs.size(), PeakResidentKb());
  return true;
}

}  // namespace

// The caller passes the requested point as the fallback, so it gets a usable point for a null or
// empty query too.
GeoPoint LocatedPoint(const PositionQueryPtr& query, GeoPoint requested) {
  if (!query || query->GetCount() == 0) return requested;
  return GeoPoint{query->Records().front().x, query->Records().front().y};
}

// Shared path for reports that need whole routes: sets the options, locates the points,
// calculates, and joins each result with its item list and its two requested points.
std::vector<RouteLeg> CalculateRoutes(MapSession& session, const Options& options) {
  const RoutingModulePtr& module = session.Module();
  module->SetOptions(RequestOptions(options));
  // The points stand in travel order: start, vias, destination. With n points there are n - 1
  // legs.
  std::vector<PointArgument> points = {options.from};
  points.insert(points.end(), options.vias.begin(), options.vias.end());
  points.push_back(options.to);
  std::vector<PositionQueryPtr> queries;
  for (const PointArgument& point : points) {
    queries.push_back(module->CreatePositionQueryForPoint(ToGeoPoint(point), -1));
  }
  std::vector<RouteResult> results;
  // Two points go through the single-route call. As soon as there is a via point, the module gets
  // the whole list at once.
  if (points.size() == 2) {
    results.push_back(module->CalculateRouteEx(queries[0], queries[1], nullptr));
  } else {
    results = module->CalculateMultiLeg(queries, nullptr);
  }
  std::vector<RouteLeg> legs;
  for (size_t i = 0; i < results.size(); ++i) {
    // Result i runs from point i to point i + 1. With one via there are three points, and the two
    // results cover points 0 to 1 and 1 to 2.
    legs.push_back(RouteLeg{results[i], WalkRoute(session.Engine(), results[i]), ToGeoPoint(points[i]),
                            ToGeoPoint(points[i + 1])});
  }
  return legs;
}

namespace {

// The folder named from the root: a relative one is joined to the current directory here, once, so that the dozens
// of map files opened below it are not each mapped from the current directory again. Unchanged when it is rooted
// already (a leading separator or a drive) or the current directory cannot be named in the 8-bit code page.
std::string FromRoot(const std::string& folder) {
  // isalpha is undefined for negative values, and an 8-bit folder name may contain such
  // characters, hence the cast to unsigned char.
  const bool drive = folder.size() >= 2 && folder[1] == ':' && std::isalpha(static_cast<unsigned char>(folder[0]));
  if (folder.empty() || folder[0] == '/' || folder[0] == '\\' || drive) return folder;
  std::error_code code;
  // The overload with an error code does not throw for file system errors, so a failure can fall
  // back to the folder as given.
  const std::filesystem::path absolute = std::filesystem::absolute(tools::HostPath(folder), code);
  std::string rooted;
  if (code || !tools::CodePagePath(absolute.string(), rooted, nullptr)) return folder;
  return rooted;
}

}  // namespace

bool FindMapFolder(const std::string& given, const std::string& description, MapFolder& files, std::string* error) {
  // Starts empty, so a failed search leaves no names from an earlier call.
  files = MapFolder{};
  const std::string folder = FromRoot(given);
  // The rule looks at the host's files; the engine and the network take the list's 8-bit name again.
  const std::string level_list = tools::FindLevelList(tools::HostPath(folder));
  if (level_list.empty() || !tools::CodePagePath(level_list, files.level_list, error)) {
    // Replaces any text CodePagePath may have set, and names the folder as the user typed it, not
    // the rooted form.
    return Fail(error, "the folder " + given + " has neither maps/basemap.lvl nor maps/mapa.lvl");
  }
  // The name is only put together here. Whether the network behind it can be opened turns out in
  // MapSession::Open.
  files.description = description.empty() ? folder + "/kwa/mapa.rd" : description;
  return true;
}

// Copies the pointer under the lock, because the module's factory may be replacing it on another
// thread.
RouteCalculatorPtr MapSession::LastCalculator() const {
  std::lock_guard<std::mutex> guard(m_last->mutex);
  return m_last->calculator;
}

// Takes things down in the reverse order of Open. The module and the last calculator go first
// because they work on the interface and the network, then the interface, and the engine is closed
// last.
MapSession::~MapSession() {
  m_module = RoutingModulePtr();
  {
    // The factory may hold its own reference to this shared block, so the calculator is dropped
    // explicitly and not left to the block's end.
    std::lock_guard<std::mutex> guard(m_last->mutex);
    m_last->calculator = RouteCalculatorPtr();
  }
  m_interface = RouteEnginePtr();
  // The pointer is empty if Open was not called or could not create the engine.
  if (m_engine) m_engine->Close();
}

// Each step needs the one before it: the interface wraps the engine, the module takes the
// interface, and the network is opened through the module. After a failure the parts already made
// stay in the members and the destructor releases them.
bool MapSession::Open(const MapFolder& files, std::string* error, bool open_network) {
  m_engine = CreateLevelMapEngine(kEngineCacheKb);
  if (!m_engine) return Fail(error, "out of memory");
  if (!m_engine->Open(files.level_list) || !m_engine->HasMaps()) {
    // The engine's own description is preferred because it can name the cause. The plain message
    // covers the case where no error was recorded, such as a list without maps.
    if (m_engine->LastOpenError().IsSet()) return Fail(error, m_engine->LastOpenError().Describe());
    return Fail(error, "cannot open the level list " + files.level_list);
  }
  m_interface = RouteEnginePtr(m_engine);
  // The factory captures this shared pointer and not the session, so it still has a valid place to
  // store to if the module outlives the session.
  std::shared_ptr<Last> last = m_last;
  m_module = CreateRoutingModule(m_interface, [last]() {
    RouteCalculatorPtr calculator = CreateRouteCalculator();
    // Locked after the calculator is made, so the mutex is held just for the assignment. A null
    // calculator is stored as well, and LastCalculator then returns null.
    std::lock_guard<std::mutex> guard(last->mutex);
    last->calculator = calculator;
    return calculator;
  });
  if (!m_module) return Fail(error, "out of memory");
  // Without open_network the module is ready but has no network, and the description is not looked
  // at.
  if (open_network && !m_module->OpenNetwork(files.description)) {
    // The file at fault (a level or id table the description names), not the description.
    return Fail(error, m_module->LastOpenError().IsSet()
                           ? "cannot open the routing network: " + m_module->LastOpenError().Describe()
                           : "cannot open the routing network " + files.description);
  }
  return true;
}

// Needs an opened session, as it shares the interface. No factory is passed, so its calculators do
// not replace the one LastCalculator returns.
RoutingModulePtr MapSession::ModuleWithoutNetwork() { return CreateRoutingModule(m_interface); }

namespace {

// Reads the options of both tree commands. It runs after the check against AllowedOptions, so an
// option found here belongs to the command, and those not given keep the defaults of Options.
bool ParseTreeOptions(const tools::SplitArguments& split, Options& options, std::string* error) {
  long long value = 0;
  if (const std::string* depth = split.Value("--depth")) {
    if (!ParseInteger(*depth, -1000000, 1000000, value)) return Fail(error, "--depth takes a whole number");
    options.tree_depth = static_cast<int32_t>(value);
  }
  if (const std::string* limit = split.Value("--limit")) {
    double metres = 0.0;
    if (!ParseNumber(*limit, metres) || metres < 0 || metres > 10000000) {
      return Fail(error, "--limit takes 0 to 10000000 metres, not '" + *limit + "'");
    }
    options.tree_limit = static_cast<float>(metres);
  }
  if (const std::string* out = split.Value("--out")) {
    if (out->empty()) return Fail(error, "--out needs a file name");
    options.tree_out = *out;
  }
  // A file is either paced by bit rate or cut into pieces, so asking for both is refused before
  // either value is read.
  if (split.Has("--bitrate") && split.Has("--chunk")) return Fail(error, "--bitrate and --chunk exclude each other");
  if (const std::string* bitrate = split.Value("--bitrate")) {
    if (!ParseInteger(*bitrate, 1, 1000000000, value)) return Fail(error, "--bitrate takes 1 to 1000000000 bits/s");
    options.tree_bitrate = static_cast<int32_t>(value);
  }
  if (const std::string* chunk = split.Value("--chunk")) {
    // The upper limit 1 << 24 is the 16777216 named in the message, so the two must change
    // together.
    if (!ParseInteger(*chunk, 1, 1 << 24, value)) return Fail(error, "--chunk takes 1 to 16777216 bytes");
    options.tree_chunk = static_cast<size_t>(value);
  }
  return true;
}

}  // namespace

// Checks in stages: split the arguments, find the command, refuse options the command does not
// take, then read the values. On failure the options may be partly filled and must not be used.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string* error) {
  options = Options{};
  // --via may repeat; the splitter takes every other option once.
  std::vector<std::string> rest;
  std::vector<std::string> vias;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--via") {
      if (i + 1 >= args.size()) return Fail(error, "--via needs LON,LAT");
      // Takes the next argument whatever it looks like and steps over it. A wrong value is refused
      // later by ParsePoint.
      vias.push_back(args[++i]);
    } else {
      rest.push_back(args[i]);
    }
  }
  tools::SplitArguments split;
  // Entries with false are switches without a value; the others take the argument that follows.
  if (!split.Split(rest,
                   {{"--from"}, {"--to"}, {"--fastest", false}, {"--shortest", false}, {"--vehicle"},
                    {"--avoid-motorways", false}, {"--geojson"}, {"--stats", false}, {"--first-attempt", false},
                    {"--reuse", false}, {"--cases", false}, {"--count"}, {"--seed"}, {"--bands"}, {"--pairs"},
                    {"--rd"}, {"--depth"}, {"--limit"}, {"--out"}, {"--bitrate"}, {"--chunk"}},
                   error)) {
    return false;
  }
  const std::vector<std::string>& positional = split.Positional();
  if (positional.empty()) return Fail(error, "a command is missing (route, leg, pairs or batch)");
  static const std::map<std::string, Command> kCommands = {
      {"route", Command::kRoute}, {"leg", Command::kLeg}, {"pairs", Command::kPairs}, {"batch", Command::kBatch},
      {"tree", Command::kTree}, {"tree-read", Command::kTreeRead}};
  const auto command = kCommands.find(positional[0]);
  if (command == kCommands.end()) return Fail(error, "unknown command '" + positional[0] + "'");
  options.command = command->second;
  if (positional.size() < 2) return Fail(error, positional[0] + " needs a map folder");
  if (positional.size() > 2) return Fail(error, "unexpected argument '" + positional[2] + "'");
  // For tree-read this second word is the tree file, not a map folder.
  options.folder = positional[1];
  const std::set<std::string>& allowed = AllowedOptions().at(options.command);
  // Checked apart from the loop below because --via was taken out before the splitter ran and is
  // not among its values.
  if (!vias.empty() && !allowed.count("--via")) return Fail(error, positional[0] + " does not take --via");
  for (const auto& [name, value] : split.Values()) {
    if (name != "--rd" && !allowed.count(name)) return Fail(error, positional[0] + " does not take " + name);
  }
  if (const std::string* rd = split.Value("--rd")) options.description = *rd;
  if (split.Has("--fastest") && split.Has("--shortest")) return Fail(error, "--fastest and --shortest exclude each other");
  // Fastest is the default, so --fastest changes nothing by itself and serves to make the choice
  // explicit.
  options.route_type = split.Has("--shortest") ? 0 : 1;
  if (const std::string* vehicle = split.Value("--vehicle")) {
    long long value = 0;
    if (!ParseInteger(*vehicle, 0, 255, value)) return Fail(error, "--vehicle takes 0 to 255, not '" + *vehicle + "'");
    options.vehicle = static_cast<int32_t>(value);
  }
  options.avoid_motorways = split.Has("--avoid-motorways");
  options.stats = split.Has("--stats");
  options.first_attempt = split.Has("--first-attempt");
  options.reuse = split.Has("--reuse");
  options.cases = split.Has("--cases");
  if (const std::string* geojson = split.Value("--geojson")) {
    if (geojson->empty()) return Fail(error, "--geojson needs a file name");
    options.geojson = *geojson;
  }
  // Only the leg command works on positions the user can pin to a link, so the four-part form is
  // refused elsewhere.
  const bool with_link = options.command == Command::kLeg;
  for (const std::string& via : vias) {
    PointArgument point;
    if (!ParsePoint("--via", via, false, point, error)) return false;
    options.vias.push_back(point);
  }
  // The code table makes its own positions from the map, which is why leg needs no points with
  // --cases.
  if (options.command == Command::kRoute || options.command == Command::kTree ||
      (options.command == Command::kLeg && !options.cases)) {
    const std::string* from = split.Value("--from");
    const std::string* to = split.Value("--to");
    if (from == nullptr || to == nullptr) return Fail(error, positional[0] + " needs --from and --to");
    if (!ParsePoint("--from", *from, with_link, options.from, error)) return false;
    if (!ParsePoint("--to", *to, with_link, options.to, error)) return false;
  } else if (options.cases && (split.Has("--from") || split.Has("--to"))) {
    return Fail(error, "--cases takes no --from or --to");
  }
  if (options.command == Command::kPairs) {
    const std::string* count = split.Value("--count");
    const std::string* seed = split.Value("--seed");
    long long value = 0;
    if (count == nullptr || !ParseInteger(*count, 1, 10000000, value)) {
      return Fail(error, "pairs needs --count 1 to 10000000");
    }
    options.count = static_cast<size_t>(value);
    // The upper limit is the largest 32-bit value, so the cast below loses nothing.
    if (seed == nullptr || !ParseInteger(*seed, 0, 0xFFFFFFFFll, value)) {
      return Fail(error, "pairs needs --seed 0 to 4294967295");
    }
    options.seed = static_cast<uint32_t>(value);
    if (const std::string* bands = split.Value("--bands")) {
      for (const std::string& part : SplitCommas(*bands)) {
        double km = 0.0;
        // Written as !(km > 0.0) so that nan is refused too, since comparisons with nan are false.
        // Each limit must be above the last: "5,20" passes, while "20,5" and "5,5" do not.
        if (!ParseNumber(part, km) || !(km > 0.0) || !std::isfinite(km) ||
            (!options.bands_km.empty() && !(km > options.bands_km.back()))) {
          return Fail(error, "--bands takes ascending distances in km above 0, not '" + *bands + "'");
        }
        options.bands_km.push_back(km);
      }
    }
  }
  if (options.command == Command::kTree || options.command == Command::kTreeRead) {
    if (!ParseTreeOptions(split, options, error)) return false;
  }
  if (options.command == Command::kBatch) {
    const std::string* pairs = split.Value("--pairs");
    if (pairs == nullptr || pairs->empty()) return Fail(error, "batch needs --pairs FILE");
    options.pairs = *pairs;
  }
  return true;
}

// Route, leg and batch all build their options here, so the same switches give the same profile in
// each of them.
RouteOptions RequestOptions(const Options& options) {
  RouteOptions route_options(options.route_type, options.vehicle);
  if (options.avoid_motorways) {
    // Multiplier index 3 (0.05) for the motorway classes, as the desktop route panel sets it.
    route_options.class_factor_index[0] = 3;
    route_options.class_factor_index[8] = 3;
  }
  return route_options;
}

const char* RouteKindText(RouteResultKind kind) {
  // Indexed by the number of the result kind, so the order must follow the enumeration. The
  // assertion below catches a missing or surplus text but not two that are swapped.
  static const char* const kTexts[] = {
      "cancelled",
      "failed",
      "start not located",
      "destination not located",
      "network file error",
      "same position",
      "no network",
      "label memory full (backward)",
      "route found",
      "start closed by a mark",
      "destination closed by a mark",
      "start not on a node",
      "destination not on a node",
      "label memory full (forward)",
      "no route",
      "start leads into a dead end",
      "start closed for the vehicle",
      "start of road class 24",
      "start of road class 26 or 28",
      "destination closed for the vehicle",
      "destination of road class 24",
      "destination of road class 26 or 28",
      "start usable at neither end",
      "destination usable at neither end",
  };
  static_assert(std::size(kTexts) == kRouteResultKindCount, "one text per result kind");
  const int32_t index = RouteKindNumber(kind);
  // A number outside the table gets a fixed text instead of a read past the array.
  if (index < 0 || index >= static_cast<int32_t>(std::size(kTexts))) return "unknown kind";
  return kTexts[index];
}

// The options must come from a successful ParseArguments, as the command functions do not repeat
// its checks. They append to out, so text already there is kept.
bool Run(MapSession& session, const Options& options, std::string& out, std::string* error) {
  switch (options.command) {
    case Command::kRoute: return RunRoute(session, options, out, error);
    case Command::kLeg: return RunLeg(session, options, out);
    case Command::kPairs: return RunPairs(session, options, out, error);
    case Command::kBatch: return RunBatch(session, options, out, error);
    case Command::kTree: return RunTree(session, options, out, error);
    // The one command that works without the map: it gets no session, just the options.
    case Command::kTreeRead: return RunTreeRead(options, out, error);
  }
  // Reached only for a value outside the listed commands. With no default label in the switch, a
  // compiler can warn when a new command is left out.
  return Fail(error, "unknown command");
}

}  // namespace routecli
