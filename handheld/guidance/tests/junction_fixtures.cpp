// junction_fixtures OUT: empties OUT and builds small base maps of single junctions, with their routing networks, into OUT/<name>/,
// one per junction, and the routes the checks drive through them into OUT/<name>/routes/<route>.args (guidecli's
// --from, --to and --heading arguments). The checks run in the handheld builds through guidecli; only this program
// links the desktop's base-map builder.
//
// Every junction lies around 11.0 E, 50.0 N in Germany (country 13) unless it says otherwise; positions are given in
// metres east and north of that point, so that the angles between pieces are the angles a driver sees.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/town_model.h"

namespace {

constexpr double kOriginLon = 11.0;
constexpr double kOriginLat = 50.0;
constexpr double kMetresPerDegree = 111320.0;
constexpr uint16_t kGermany = 13;
constexpr uint16_t kEngland = 48;
// Flags-word bits the engine turns into road attributes: a roundabout, a piece that is part of an intersection.
constexpr uint32_t kRoundaboutWord = 1u << 30;
constexpr uint32_t kIntersectionWord = 1u << 20;
// Flags-word bits of the bifurcation byte (bits 15-18 its low nibble, 26-29 its high one) and the priority nibble
// (bits 21-24), for a piece stored in the direction of travel: the start flag (2) on the piece leading into the
// junction, the target flag (4) on the pieces leaving it.
constexpr uint32_t kForkStartWord = 1u << 16;          // byte 0x02: a simple fork
constexpr uint32_t kMultipleForkStartWord = 1u << 27;  // byte 0x20: one of several forks
constexpr uint32_t kForkTargetWord = 1u << 17;         // byte 0x04
constexpr uint32_t kPriorityStartWord = 1u << 22;
constexpr uint32_t kPriorityTargetWord = 1u << 23;
// Flags-word bit of a link inside a junction of several crossings (the engine's plural-junction road bit).
constexpr uint32_t kPluralJunctionWord = 1u << 19;
// The type of the point object that names an intersection (one of 920 to 923).
constexpr uint16_t kIntersectionNameCode = 921;

struct Metres {
  double east;
  double north;
};

double Lon(Metres at) {
  return kOriginLon + at.east / (kMetresPerDegree * std::cos(kOriginLat * 3.14159265358979 / 180.0));
}
double Lat(Metres at) { return kOriginLat + at.north / kMetresPerDegree; }

// A point `length` metres from `from` in the direction `bearing` (degrees, 0 north, clockwise).
Metres Towards(Metres from, double bearing, double length) {
  double radians = bearing * 3.14159265358979 / 180.0;
  return Metres{from.east + std::sin(radians) * length, from.north + std::cos(radians) * length};
}

struct Road {
  uint16_t code = basemap::kResidentialCode;
  std::vector<Metres> points;
  std::string name;  // "Name/REF" as the importer writes it; "/A 9" for a road with a number only
  uint32_t direction = basemap::kBothWays;
  uint32_t street_attributes = 0;
  uint32_t flags = 0;
};

class Fixture {
 public:
  Fixture(std::string name, uint16_t country = kGermany) : m_name(std::move(name)), m_country(country) {}

  void Add(const Road& road) {
    basemap::TownObject piece;
    MemorySource::Object& object = piece.object;
    for (Metres at : road.points) {
      object.points.push_back(IntPoint{basemap::TownModel::ToMapUnits(Lon(at)), basemap::TownModel::ToMapUnits(Lat(at))});
    }
    object.letter = object.points.size() == 2 ? 'l' : 'p';
    object.code = road.code;
    object.type_byte = basemap::RoadLayer(road.code);
    if (!road.name.empty()) object.names.push_back(NameEntry{road.name, basemap::kGermanLanguage});
    object.object_word = road.direction | road.flags;
    object.country = m_country;
    piece.street_attributes = road.street_attributes;
    if (road.street_attributes & basemap::kRoundabout) object.object_word |= kRoundaboutWord;
    if (road.street_attributes & basemap::kSlipRoad) object.object_word |= kIntersectionWord;
    m_content.objects.push_back(std::move(piece));
  }

  // A point object naming the intersection whose pieces' boxes hold `at`.
  void AddIntersectionName(Metres at, const std::string& name) {
    basemap::TownObject place;
    MemorySource::Object& object = place.object;
    object.letter = 't';
    object.points.push_back(IntPoint{basemap::TownModel::ToMapUnits(Lon(at)), basemap::TownModel::ToMapUnits(Lat(at))});
    object.code = kIntersectionNameCode;
    object.type_byte = basemap::kTownLayer;
    object.names.push_back(NameEntry{name, basemap::kGermanLanguage});
    object.country = m_country;
    m_content.objects.push_back(std::move(place));
  }

  // A route of the checks: from `from` to `to`, with a vehicle heading at the start when given; `options` are
  // further guidecli options of the route.
  void Route(const std::string& name, Metres from, Metres to, const char* heading = nullptr, const char* options = nullptr) {
    std::string args = "--from " + Degrees(from) + " --to " + Degrees(to);
    if (heading) args += std::string(" --heading ") + heading;
    if (options) args += std::string(" ") + options;
    m_routes.emplace_back(name, args);
  }

  bool Build(const std::string& out) {
    basemap::TownParameters parameters;
    parameters.levels = 1;
    parameters.map_date = "2026-01-01";
    MemorySource::Country country;
    country.code = m_country;
    country.home_language = basemap::kGermanLanguage;
    country.own_name = m_country == kEngland ? "England" : "Deutschland";
    m_content.countries.push_back(country);
    const basemap::TownModel model(parameters, std::move(m_content));
    basemap::BaseMapResult result;
    std::string error;
    const std::string folder = out + "/" + m_name;
    if (!basemap::BuildBaseMap(model, folder, result, &error)) {
      std::fprintf(stderr, "junction_fixtures: %s: %s\n", m_name.c_str(), error.c_str());
      return false;
    }
    std::filesystem::create_directories(folder + "/routes");
    for (const auto& [name, args] : m_routes) std::ofstream(folder + "/routes/" + name + ".args") << args << "\n";
    return true;
  }

 private:
  static std::string Degrees(Metres at) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.6f,%.6f", Lon(at), Lat(at));
    return text;
  }

  std::string m_name;
  uint16_t m_country;
  basemap::TownModel::Content m_content;
  std::vector<std::pair<std::string, std::string>> m_routes;
};

Road Street(std::vector<Metres> points, std::string name, uint16_t code = basemap::kResidentialCode) {
  Road road;
  road.code = code;
  road.points = std::move(points);
  road.name = std::move(name);
  return road;
}

Road OneWay(Road road) {
  road.direction = basemap::kOneWayForward;
  return road;
}

Road Motorway(std::vector<Metres> points, std::string name) {
  return OneWay(Street(std::move(points), std::move(name), basemap::kHighwayCode));
}

Road Ramp(std::vector<Metres> points, uint16_t code) {
  Road road = OneWay(Street(std::move(points), "", code));
  road.street_attributes = basemap::kSlipRoad;
  return road;
}

// A residential stem from the south meeting a residential street running west to east.
Fixture TJunction() {
  Fixture f("t_junction");
  f.Add(Street({{-400, 0}, {0, 0}}, "Hauptstra\xDF" "e"));
  f.Add(Street({{0, 0}, {400, 0}}, "Hauptstra\xDF" "e"));
  f.Add(Street({{0, -400}, {0, 0}}, "Gartenweg"));
  f.Route("left", {0, -350}, {-300, 0});
  return f;
}

// Four arms and a ring of four pieces of radius 40 m, one way round: anticlockwise where traffic keeps right,
// clockwise in England. Entered from the south, left by the third exit.
Fixture Roundabout(bool england) {
  Fixture f(england ? "roundabout_england" : "roundabout", england ? kEngland : kGermany);
  const double radius = 40;
  // The ring's points at bearings 180 (south), 90, 0, 270 and the pieces between them, each with two inner points.
  const double arms[] = {180, 90, 0, 270};
  const char* names[] = {"S\xFC" "dstra\xDF" "e", "Oststra\xDF" "e", "Nordstra\xDF" "e", "Weststra\xDF" "e"};
  for (int i = 0; i < 4; ++i) {
    const double from = arms[i];
    const double to = england ? from + 90 : from - 90;  // clockwise: bearings grow
    std::vector<Metres> points;
    for (int k = 0; k <= 3; ++k) points.push_back(Towards({0, 0}, from + (to - from) * k / 3.0, radius));
    Road ring = OneWay(Street(points, "Ring", basemap::kMajorRoadCode));
    ring.street_attributes = basemap::kRoundabout;
    f.Add(ring);
    f.Add(Street({Towards({0, 0}, from, radius), Towards({0, 0}, from, 400)}, names[i], basemap::kMajorRoadCode));
  }
  // Anticlockwise from the south the exits are east, north, west; clockwise west, north, east.
  f.Route("third_exit", Towards({0, 0}, 180, 350), Towards({0, 0}, england ? 90 : 270, 350));
  return f;
}

// A road from the south forking into two equal branches, 14 degrees left and 6 degrees right of straight on.
Fixture YFork() {
  Fixture f("y_fork");
  f.Add(Street({{0, -400}, {0, 0}}, "Talstra\xDF" "e", basemap::kStreetCode));
  f.Add(Street({{0, 0}, Towards({0, 0}, -14, 400)}, "Bergweg", basemap::kStreetCode));
  f.Add(Street({{0, 0}, Towards({0, 0}, 6, 400)}, "Waldweg", basemap::kStreetCode));
  f.Route("left", {0, -350}, Towards({0, 0}, -14, 350));
  f.Route("right", {0, -350}, Towards({0, 0}, 6, 350));
  return f;
}

// The Y fork marked as a fork in the map: the road leading in carries the start flag in its bifurcation byte (0x02,
// or 0x20 for one of several forks), both branches the target flag.
Fixture MarkedFork(bool multiple) {
  Fixture f(multiple ? "marked_fork_multiple" : "marked_fork");
  Road in = Street({{0, -400}, {0, 0}}, "Talstra\xDF" "e", basemap::kStreetCode);
  in.flags = multiple ? kMultipleForkStartWord : kForkStartWord;
  Road left = Street({{0, 0}, Towards({0, 0}, -14, 400)}, "Bergweg", basemap::kStreetCode);
  Road right = Street({{0, 0}, Towards({0, 0}, 6, 400)}, "Waldweg", basemap::kStreetCode);
  left.flags = right.flags = kForkTargetWord;
  f.Add(in);
  f.Add(left);
  f.Add(right);
  f.Route("left", {0, -350}, Towards({0, 0}, -14, 350));
  f.Route("right", {0, -350}, Towards({0, 0}, 6, 350));
  return f;
}

// A priority road turning left, marked by its priority nibbles, with a minor road straight on.
Fixture PriorityRoad() {
  Fixture f("priority_road");
  Road in = Street({{0, -600}, {0, 0}}, "/B 4", basemap::kMainRoadCode);
  in.flags = kPriorityStartWord;
  Road on = Street({{0, 0}, {-600, 0}}, "/B 4", basemap::kMainRoadCode);
  on.flags = kPriorityTargetWord;
  f.Add(in);
  f.Add(on);
  f.Add(Street({{0, 0}, {0, 400}}, "Feldweg"));
  f.Route("follow", {0, -550}, {-550, 0});
  f.Route("leave", {0, -550}, {0, 350});
  return f;
}

// A motorway northwards with an exit ramp bearing off to the right onto a primary road running east.
Fixture MotorwayExit() {
  Fixture f("motorway_exit");
  f.Add(Motorway({{0, -2000}, {0, 0}}, "/A 9"));
  f.Add(Motorway({{0, 0}, {0, 2000}}, "/A 9"));
  f.Add(Ramp({{0, 0}, {40, 200}, {150, 350}}, basemap::kMainRoadCode));
  f.Add(Street({{150, 350}, {1500, 350}}, "/B 2", basemap::kMainRoadCode));
  f.Route("exit", {0, -1900}, {1400, 350});
  f.Route("pass", {0, -1900}, {0, 1900});
  return f;
}

// A primary road running east with a ramp bearing off to the left onto the motorway "A 9" northwards.
Fixture MotorwayEntry() {
  Fixture f("motorway_entry");
  f.Add(Street({{-1500, -400}, {-300, -400}}, "/B 2", basemap::kMainRoadCode));
  f.Add(Street({{-300, -400}, {800, -400}}, "/B 2", basemap::kMainRoadCode));
  f.Add(Ramp({{-300, -400}, {-200, -250}, {-40, -150}, {0, 0}}, basemap::kMainRoadCode));
  f.Add(Motorway({{0, -2000}, {0, 0}}, "/A 9"));
  f.Add(Motorway({{0, 0}, {0, 3000}}, "/A 9"));
  f.Route("enter", {-1400, -400}, {0, 2900});
  return f;
}

// The motorway "A 70" eastwards leaves by a motorway connector on the right onto the motorway "A 9" northwards.
Fixture Interchange() {
  Fixture f("interchange");
  f.Add(Motorway({{-3000, -1000}, {-600, -1000}}, "/A 70"));
  f.Add(Motorway({{-600, -1000}, {2000, -1000}}, "/A 70"));
  Road connector = Ramp({{-600, -1000}, {-400, -1050}, {-150, -800}, {-30, -400}, {0, 0}}, basemap::kHighwayCode);
  connector.name = "";
  f.Add(connector);
  f.Add(Motorway({{0, -3000}, {0, 0}}, "/A 9"));
  f.Add(Motorway({{0, 0}, {0, 3000}}, "/A 9"));
  f.Route("change", {-2900, -1000}, {0, 2900});
  return f;
}

// A two-way street northwards that ends in a dead end at its far end, with a cross street at its south end; the
// vehicle starts on it heading north, away from a destination in the south. Ahead lies only the dead end, so the
// route turns back at the vehicle: the way forward to the dead end, then back along the whole street. The destination
// lies two pieces beyond the turn, as a route that turns back at the start holds more than two links.
Fixture DeadEnd() {
  Fixture f("dead_end");
  f.Add(Street({{0, 0}, {0, 300}}, "Sackgasse"));
  f.Add(Street({{-400, 0}, {0, 0}}, "Querstra\xDF" "e"));
  f.Add(Street({{0, 0}, {400, 0}}, "Querstra\xDF" "e"));
  f.Add(Street({{0, -400}, {0, 0}}, "S\xFC" "dweg"));
  f.Add(Street({{0, -800}, {0, -400}}, "S\xFC" "dweg"));
  f.Route("start_turn", {0, 150}, {0, -700}, "0");
  return f;
}

// A block of four streets 300 m square east of a street running west: the vehicle starts on the block's south side
// heading east, away from a destination on the street to the west. Round the block is over twice the straight
// distance, so the route turns back at the vehicle, where the street's far end is a junction, not a dead end.
Fixture Block() {
  Fixture f("block");
  f.Add(Street({{0, 0}, {300, 0}}, "Schulstra\xDF" "e"));
  f.Add(Street({{300, 0}, {300, 300}}, "Bachweg"));
  f.Add(Street({{300, 300}, {0, 300}}, "Kirchgasse"));
  f.Add(Street({{0, 300}, {0, 0}}, "M\xFC" "hlweg"));
  f.Add(Street({{0, 0}, {-200, 0}}, "Schulstra\xDF" "e"));
  f.Add(Street({{-200, 0}, {-600, 0}}, "Schulstra\xDF" "e"));
  f.Route("start_turn", {150, 0}, {-400, 0}, "90");
  return f;
}

// A divided main road running north and south, its carriageways 20 m apart (northbound in the east), joined across
// the median by a two-way link inside the junction (the plural-junction bit); a residential street from the east
// meets the northbound carriageway there. Turning left into the southbound carriageway crosses the median link.
Fixture DividedRoad() {
  Fixture f("divided_road");
  const std::string name = "Ringstra\xDF" "e";
  f.Add(OneWay(Street({{10, -600}, {10, 0}}, name, basemap::kMainRoadCode)));
  f.Add(OneWay(Street({{10, 0}, {10, 600}}, name, basemap::kMainRoadCode)));
  f.Add(OneWay(Street({{-10, 600}, {-10, 0}}, name, basemap::kMainRoadCode)));
  f.Add(OneWay(Street({{-10, 0}, {-10, -600}}, name, basemap::kMainRoadCode)));
  Road median = Street({{10, 0}, {-10, 0}}, name, basemap::kMainRoadCode);
  median.flags = kPluralJunctionWord;
  f.Add(median);
  f.Add(Street({{400, 0}, {10, 0}}, "Gartenweg"));
  f.Route("left", {350, 0}, {-10, -500});
  return f;
}

// A main street crossing a square: the short piece across it carries the intersection bit and no name of its own,
// and a point object names the square "Marktplatz".
Fixture Square() {
  Fixture f("square");
  f.Add(Street({{0, -400}, {0, 0}}, "Bahnhofstra\xDF" "e", basemap::kStreetCode));
  Road across = Street({{0, 0}, {6, 20}, {0, 40}}, "", basemap::kStreetCode);
  across.flags = kIntersectionWord;
  f.Add(across);
  f.Add(Street({{0, 40}, {0, 400}}, "Bahnhofstra\xDF" "e", basemap::kStreetCode));
  f.Add(Street({{0, 40}, {400, 40}}, "Rathausgasse"));
  f.AddIntersectionName({3, 20}, "Marktplatz");
  f.Route("through", {0, -350}, {0, 350});
  return f;
}

// A stem from the south meeting a street of three pieces at a T: the destination lies on the street's last piece,
// given as a point (the route's last item is the destination) or as the street itself (an address without a house
// number: the destination is reached on the street's first piece).
Fixture DestinationStreet() {
  Fixture f("destination");
  f.Add(Street({{0, -400}, {0, 0}}, "Feldweg"));
  f.Add(Street({{-400, 0}, {0, 0}}, "Lindenallee"));
  const std::string name = "Zielstra\xDF" "e";
  f.Add(Street({{0, 0}, {300, 0}}, name));
  f.Add(Street({{300, 0}, {600, 0}}, name));
  f.Add(Street({{600, 0}, {900, 0}}, name));
  f.Route("point", {0, -350}, {750, 0});
  f.Route("street", {0, -350}, {750, 0}, nullptr, "--to-street");
  return f;
}

// Four equal residential arms.
Fixture Crossroads() {
  Fixture f("crossroads");
  f.Add(Street({{0, -400}, {0, 0}}, "Lindenweg"));
  f.Add(Street({{0, 0}, {0, 400}}, "Lindenweg"));
  f.Add(Street({{-400, 0}, {0, 0}}, "Eichenweg"));
  f.Add(Street({{0, 0}, {400, 0}}, "Eichenweg"));
  f.Route("straight", {0, -350}, {0, 350});
  f.Route("right", {0, -350}, {350, 0});
  return f;
}

// Two pieces of one street meeting at a 40-degree bend, nothing else.
Fixture Bend() {
  Fixture f("bend");
  f.Add(Street({{0, -400}, {0, 0}}, "Kurvenweg"));
  f.Add(Street({{0, 0}, Towards({0, 0}, 40, 400)}, "Kurvenweg"));
  f.Route("through", {0, -350}, Towards({0, 0}, 40, 350));
  return f;
}

// A main road straight on northwards with a residential side road to the right.
Fixture SideRoad() {
  Fixture f("side_road");
  f.Add(Street({{0, -600}, {0, 0}}, "/B 4", basemap::kMainRoadCode));
  f.Add(Street({{0, 0}, {0, 600}}, "/B 4", basemap::kMainRoadCode));
  f.Add(Street({{0, 0}, {400, 0}}, "Wiesenweg"));
  f.Route("turn", {0, -550}, {350, 0});
  f.Route("stay", {0, -550}, {0, 550});
  return f;
}

// A main road bending 50 degrees to the left at a junction where a minor road goes straight on.
Fixture MainRoadBend() {
  Fixture f("main_road_bend");
  f.Add(Street({{0, -600}, {0, 0}}, "/B 4", basemap::kMainRoadCode));
  f.Add(Street({{0, 0}, Towards({0, 0}, -50, 600)}, "/B 4", basemap::kMainRoadCode));
  f.Add(Street({{0, 0}, {0, 400}}, "Feldweg"));
  f.Route("stay", {0, -550}, Towards({0, 0}, -50, 550));
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: junction_fixtures OUT\n");
    return 2;
  }
  const std::string out = argv[1];
  std::error_code code;
  std::filesystem::remove_all(out, code);
  Fixture fixtures[] = {TJunction(), Roundabout(false), Roundabout(true), YFork(),     MotorwayExit(), MotorwayEntry(),
                        Interchange(), DeadEnd(),       Block(),       Crossroads(),     Bend(),      SideRoad(),     MainRoadBend(),
                        MarkedFork(false), MarkedFork(true), PriorityRoad(), DividedRoad(), Square(),
                        DestinationStreet()};
  for (Fixture& fixture : fixtures) {
    if (!fixture.Build(out)) return 1;
  }
  return 0;
}
