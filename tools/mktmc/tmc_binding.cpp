// Reading the location source and binding locations to the road pieces of a map.

#include "tools/mktmc/tmc_binding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <set>
#include <sstream>

#include "platform/kernel/codepage.h"

namespace mktmc {

namespace {

using Node = std::pair<float, float>;

// Splits a source line at the bars and keeps a trailing empty field, which getline alone would
// drop: "a|b|" gives three fields, so the field counts checked by ReadSource hold when the last
// one is blank. An empty line gives no fields at all, so callers must skip it before looking at
// the first.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '|')) fields.push_back(field);
  if (!line.empty() && line.back() == '|') fields.push_back("");
  return fields;
}

// Treats the ground as flat and shrinks longitude by the cosine of the mean latitude, which is
// close enough for the short distances compared here. At latitude 60, 0.001 degrees of longitude
// are about 55.7 m, against 111.3 m for the same step in latitude.
double Metres(double lon1, double lat1, double lon2, double lat2) {
  constexpr double kDegree = 111320.0;
  const double dx = (lon2 - lon1) * kDegree * std::cos((lat1 + lat2) * 0.5 * 3.14159265358979 / 180.0);
  const double dy = (lat2 - lat1) * kDegree;
  return std::sqrt(dx * dx + dy * dy);
}

// Adds up the bends as well as the ends, so the shortest way is measured along the road. Fewer
// than two points give 0.
double PieceLength(const Piece& piece) {
  double length = 0;
  for (size_t i = 1; i < piece.points.size(); ++i) {
    length += Metres(piece.points[i - 1].first, piece.points[i - 1].second, piece.points[i].first,
                     piece.points[i].second);
  }
  return length;
}

// The pieces of the way in travel direction from the location at (from_lon, from_lat) to the one at (to_lon,
// to_lat), on the carriageway that leads there: the way starts at the node nearest the first location from which a
// node near the second can be reached, and ends at the reachable node nearest the second (so a location sits at
// the piece end point nearest its coordinate, per carriageway). Empty when there is no such way.
std::vector<size_t> Way(const std::vector<Piece>& pieces, double from_lon, double from_lat, double to_lon,
                        double to_lat) {
  // A passable direction of one piece. The piece is kept as an index into the given list, which is
  // also what the way returns.
  struct Edge {
    Node to;
    size_t piece;
    double length;
  };
  // Nodes are compared by exact coordinates: two pieces connect only where their end points are
  // equal to the last bit.
  std::map<Node, std::vector<Edge>> edges;
  std::set<Node> nodes;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    // Guards front() and back() against an empty piece; a single point has no second end to lead
    // to.
    if (piece.points.size() < 2) continue;
    const Node first = piece.points.front();
    const Node last = piece.points.back();
    const double length = PieceLength(piece);
    nodes.insert(first);
    nodes.insert(last);
    // Direction 1 gives this edge, 3 the reverse one below, and 2 passes both tests and gets both.
    // A piece of direction 0 adds its nodes but no edge, so no way runs over it.
    if (piece.direction == 1 || piece.direction == 2) edges[first].push_back({last, i, length});
    if (piece.direction == 3 || piece.direction == 2) edges[last].push_back({first, i, length});
  }
  constexpr double kReach = 800.0;  // metres around a location where its node may lie
  std::vector<std::pair<double, Node>> starts;
  for (const Node& node : nodes) {
    const double d = Metres(from_lon, from_lat, node.first, node.second);
    if (d <= kReach) starts.push_back({d, node});
  }
  // Nearest first, with ties settled by coordinate, so the choice of start does not depend on the
  // order of the pieces.
  std::sort(starts.begin(), starts.end());
  // Several starts are tried because the nearest node may lie on the opposite carriageway, from
  // which the target cannot be reached. The first start with a usable end wins, even if a later
  // one would give a shorter way.
  for (const auto& start : starts) {
    std::map<Node, double> distance = {{start.second, 0.0}};
    std::map<Node, std::pair<Node, size_t>> previous;
    using Item = std::pair<double, Node>;
    // std::greater turns the queue round so that the shortest distance comes out first, which the
    // search relies on.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    queue.push({0.0, start.second});
    while (!queue.empty()) {
      const auto [d, node] = queue.top();
      queue.pop();
      // An improved node is queued again and its old entry stays. If a node was queued at 500 m
      // and then at 300 m, the 300 entry is handled first and the 500 one is dropped here.
      if (d > distance[node]) continue;
      for (const Edge& edge : edges[node]) {
        const double next = d + edge.length;
        auto found = distance.find(edge.to);
        if (found == distance.end() || next < found->second) {
          distance[edge.to] = next;
          previous[edge.to] = {node, edge.piece};
          queue.push({next, edge.to});
        }
      }
    }
    double best = kReach;
    const Node* end = nullptr;
    // Looks through previous rather than distance because the start never gets an entry there:
    // nothing improves on its 0. A found way therefore has at least one piece.
    for (const auto& [node, d] : previous) {
      const double to_target = Metres(node.first, node.second, to_lon, to_lat);
      // Starting from the reach, this accepts an end at exactly 800 m and then narrows to the
      // nearest node. The pointer kept below stays valid because previous is not changed after the
      // search.
      if (to_target <= best) {
        best = to_target;
        end = &node;
      }
    }
    if (end == nullptr) continue;
    std::vector<size_t> way;
    Node at = *end;
    // Walks back from the end to the start, collecting pieces last to first, hence the reversal
    // below. The guard bounds the walk by the number of pieces.
    for (size_t guard = 0; guard <= pieces.size() && at != start.second; ++guard) {
      auto step = previous.find(at);
      if (step == previous.end()) break;
      way.push_back(step->second.second);
      at = step->second.first;
    }
    std::reverse(way.begin(), way.end());
    return way;
  }
  return {};
}

// Recodes the map's direction for the cookie record: 1 stays 1, 3 becomes 2, and both ways or none
// become 0.
int16_t Kind(uint32_t direction) { return direction == 1 ? 1 : direction == 3 ? 2 : 0; }

}  // namespace

// Takes the road numbers from the part after the first slash: "Main Road/A 9;E 51" gives A9 and
// E51. Without a slash there are none, and empty parts are dropped.
std::vector<std::string> RoadNumbersOf(const std::string& name) {
  std::vector<std::string> numbers;
  const size_t slash = name.find('/');
  if (slash == std::string::npos) return numbers;
  std::istringstream in(name.substr(slash + 1));
  std::string part;
  while (std::getline(in, part, ';')) {
    part.erase(std::remove(part.begin(), part.end(), ' '), part.end());
    if (!part.empty()) numbers.push_back(part);
  }
  return numbers;
}

// Appends the records of the text to source, one per line, and stops at the first bad line. What
// was read before it stays in source, so the result is to be used only after true is returned.
bool ReadSource(const std::string& text, Source& source, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // Counts blank and comment lines too, so the number matches what a text editor shows.
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  // Names and road numbers go from UTF-8 to code page 1252 here, the same 8-bit form in which
  // Content spells the German event texts.
  auto cp = [](const std::string& utf8) { return platform::Utf8ToCp1252(utf8); };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const auto f = SplitFields(line);
    try {
      if (f[0] == "area" && f.size() == 4) {
        source.areas.push_back({static_cast<uint32_t>(std::stoul(f[1])), cp(f[2]),
                                static_cast<uint32_t>(std::stoul(f[3]))});
      } else if (f[0] == "line" && f.size() == 7) {
        SourceLine l;
        l.code = static_cast<uint32_t>(std::stoul(f[1]));
        l.road_number = cp(f[2]);
        l.first_name = cp(f[3]);
        l.second_name = cp(f[4]);
        l.area = static_cast<uint32_t>(std::stoul(f[5]));
        l.carriageways = std::stoi(f[6]);
        source.lines.push_back(l);
      } else if (f[0] == "point" && f.size() == 8) {
        const uint32_t line_code = static_cast<uint32_t>(std::stoul(f[2]));
        // Points are stored inside their line, so the line must come earlier in the text. Their
        // order in the text becomes the chain order that Bind and Content follow.
        auto owner = std::find_if(source.lines.begin(), source.lines.end(),
                                  [line_code](const SourceLine& l) { return l.code == line_code; });
        if (owner == source.lines.end()) return fail("the point names a line not given before it");
        SourcePoint p;
        p.code = static_cast<uint32_t>(std::stoul(f[1]));
        p.lon = std::stod(f[3]);
        p.lat = std::stod(f[4]);
        p.name = cp(f[5]);
        p.road_name = cp(f[6]);
        p.area = static_cast<uint32_t>(std::stoul(f[7]));
        owner->points.push_back(p);
      } else {
        return fail("expected area|..., line|... or point|... with all their fields");
      }
    } catch (...) {
      // std::stoul and its relatives throw both for text without a number and for a number out of
      // range; either way the line is reported rather than the exception passed on.
      return fail("a number is malformed");
    }
  }
  return true;
}

// Ties the locations to road pieces: for each pair of neighbouring points on a line it searches a
// way in both directions and writes two records per piece, one for each end of the stretch. An
// inner point thus gets records from the stretches on both sides. Roads or stretches that cannot
// be matched become warnings, and the rest is still bound.
Binding Bind(const Source& source, const std::map<std::string, std::vector<Piece>>& pieces_by_road,
             uint32_t country, uint32_t table) {
  Binding binding;
  auto id = [&](uint32_t code) { return (country * 100 + table) * 100000 + code; };
  for (const SourceLine& line : source.lines) {
    auto road = pieces_by_road.find(line.road_number);
    if (road == pieces_by_road.end()) {
      binding.warnings.push_back("no pieces of " + line.road_number + " in the map");
      continue;
    }
    const std::vector<Piece>& pieces = road->second;
    // Written as i + 1 < size because size - 1 would wrap on a line without points. A line with
    // one point has no stretch and yields no records.
    for (size_t i = 0; i + 1 < line.points.size(); ++i) {
      const SourcePoint& a = line.points[i];
      const SourcePoint& b = line.points[i + 1];
      // Traffic in the negative direction (from b towards a), then in the positive direction.
      const std::vector<size_t> negative = Way(pieces, b.lon, b.lat, a.lon, a.lat);
      const std::vector<size_t> positive = Way(pieces, a.lon, a.lat, b.lon, b.lat);
      // One direction is enough, as on a one-way road; only a stretch without any way is reported.
      if (negative.empty() && positive.empty()) {
        binding.warnings.push_back(line.road_number + ": no way between " + a.name + " and " + b.name);
      }
      for (size_t piece : negative) {
        // The direction code sits above two low bits. Bit 0 is 0 for negative and 1 for positive
        // traffic; bit 1 is 0 at the location the traffic heads for and 1 at the one it comes
        // from. A piece of direction 3 on the negative way gives 2 << 2 = 8, so a gets 8 and b
        // gets 10.
        const int16_t kind = static_cast<int16_t>(Kind(pieces[piece].direction) << 2);
        binding.cookies.push_back({id(a.code), static_cast<int32_t>(pieces[piece].id), static_cast<int16_t>(kind | 0)});
        binding.cookies.push_back({id(b.code), static_cast<int32_t>(pieces[piece].id), static_cast<int16_t>(kind | 2)});
      }
      for (size_t piece : positive) {
        // Here b is the destination, so the low bits are 1 for b and 3 for a: a piece of direction
        // 1 gives 5 and 7. A two-way piece can appear in both loops and then carries four records
        // for this stretch.
        const int16_t kind = static_cast<int16_t>(Kind(pieces[piece].direction) << 2);
        binding.cookies.push_back({id(b.code), static_cast<int32_t>(pieces[piece].id), static_cast<int16_t>(kind | 1)});
        binding.cookies.push_back({id(a.code), static_cast<int32_t>(pieces[piece].id), static_cast<int16_t>(kind | 3)});
      }
    }
  }
  return binding;
}

// Builds the table records for one language: areas, then each line followed by its points, then
// the special codes, the bound cookies and the events. The ids must be formed as in Bind, or the
// cookies would refer to no location.
tmc_tools::TmcTableContent Content(const Source& source, const Binding& binding, uint32_t country, uint32_t table,
                                   const std::string& language) {
  tmc_tools::TmcTableContent c;
  // Code 0 stands for "none" and stays 0, so an area without a parent or a missing neighbour does
  // not turn into the id 10100000.
  auto id = [&](uint32_t code) { return code == 0 ? 0u : (country * 100 + table) * 100000 + code; };
  for (const SourceArea& area : source.areas) {
    tmc_tools::LocationRecord r;
    r.id = id(area.code);
    r.location_class = 2;
    r.type = 3;
    r.first_name = area.name;
    r.area = id(area.parent);
    c.locations.push_back(r);
  }
  for (const SourceLine& line : source.lines) {
    tmc_tools::LocationRecord r;
    r.id = id(line.code);
    r.location_class = 1;
    r.type = 1;
    r.first_name = line.first_name;
    r.second_name = line.second_name;
    r.road_number = line.road_number;
    r.area = id(line.area);
    c.locations.push_back(r);
    for (size_t i = 0; i < line.points.size(); ++i) {
      const SourcePoint& p = line.points[i];
      tmc_tools::LocationRecord point;
      point.id = id(p.code);
      point.location_class = 0;
      point.type = 1;
      point.first_name = p.name;
      point.road_name = p.road_name;
      point.road_number = line.road_number;
      point.area = id(p.area);
      point.line = id(line.code);
      point.chained = true;
      // The neighbours follow the source order, and the ends of the chain get 0. With the codes
      // 11, 12, 13 the middle point has 13 as positive and 11 as negative.
      point.positive = i + 1 < line.points.size() ? id(line.points[i + 1].code) : 0;
      point.negative = i > 0 ? id(line.points[i - 1].code) : 0;
      c.locations.push_back(point);
    }
  }
  // The special codes, so that cancellations of all locations decode.
  for (uint32_t code : {65533u, 65534u, 65535u}) {
    tmc_tools::LocationRecord r;
    r.id = id(code);
    c.locations.push_back(r);
  }
  c.cookies = binding.cookies;

  // Any other language name selects the English texts.
  const bool german = language == "Ger";
  struct Event {
    uint16_t code;
    const char* german;
    const char* english;
    uint8_t cancels, update_class, directionality, duration_type;
  };
  // A3 (directionality): 1 one direction, 2 both. A4 (duration type): 1 dynamic, 0 longer-lasting.
  static const Event kEvents[] = {
      {1, "Verkehrsbehinderung", "traffic problem", 0, 1, 1, 1},
      {2, "stockender Verkehr", "slow traffic", 0, 1, 1, 1},
      {101, "Stau", "stationary traffic", 0, 1, 1, 1},
      {102, "Stau auf 1 km", "stationary traffic for 1 km", 0, 1, 1, 1},
      {108, "z\xE4hfl\xFCssiger Verkehr", "heavy traffic", 0, 1, 1, 1},
      {401, "Stau wegen Unfall", "queuing traffic due to an accident", 0, 1, 1, 1},
      {701, "Baustelle", "roadworks", 0, 5, 2, 0},
      {703, "Bauarbeiten", "construction work", 0, 5, 2, 0},
      {1200, "Ausfahrt gesperrt", "exit closed", 0, 7, 1, 0},
      {1201, "Einfahrt gesperrt", "entry closed", 0, 8, 1, 0},
      {625, "Verkehrslage normal", "traffic has returned to normal", 1, 1, 1, 1},
      {2047, "Meldung aufgehoben", "message cancelled", 1, 1, 1, 1},
  };
  for (const Event& event : kEvents) {
    tmc_tools::EventRecord e;
    e.code = event.code;
    e.text = german ? event.german : event.english;
    e.attributes[0] = event.cancels;
    e.attributes[1] = event.update_class;
    e.attributes[2] = event.directionality;
    e.attributes[3] = event.duration_type;
    e.attributes[6] = 16;
    c.events.push_back(e);
  }
  // The class numbers used in kEvents are 1, 5, 7 and 8; an event with a new class needs an entry
  // here as well to have a class name.
  c.update_classes = {{1, german ? "Verkehrslage" : "Level of service"},
                      {5, german ? "Baustellen" : "Roadworks"},
                      {7, german ? "Ausfahrten" : "Exit restrictions"},
                      {8, german ? "Einfahrten" : "Entry restrictions"}};
  return c;
}

}  // namespace mktmc
