// The onboard server on a device made from the north-bayreuth extract, driven by navserver-cli as programs: the
// scripted Bindlach drive (an address destination, a route from Neudrossenfeld, a replayed drive with a dropout,
// outliers and a detour, on the fake clock) and the same device's answers beside the desktop tools' answers for
// the same questions (routecli, mapinfo, mapsearch).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "handheld/testing/device_tree.h"
#include "platform/testing/file_bytes.h"
#include "routing/access/routing_module.h"

namespace {

const std::string kBaseMap = NORTH_BAYREUTH_BASE_MAP;
const std::string kBin = TOOL_FOLDER;
const std::string kScript = BINDLACH_SCRIPT;
// A point on Gartenstraße, which leaves the route in Bindlach and meets it again further on: the drive passes it.
const GeoPoint kDetour{11.5886f, 50.0093f};
constexpr double kDropoutSeconds = 40;

using Fields = std::vector<std::string>;

std::string Read(const std::string& path) { return platform::testing::ReadFileBytes(path); }

std::vector<Fields> SplitLines(const std::string& text, char separator = '\t') {
  std::vector<Fields> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    Fields fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, separator);) fields.push_back(field);
    if (!fields.empty()) lines.push_back(fields);
  }
  return lines;
}

GeoPoint Point(const std::string& text) {
  float x = 0, y = 0;
  if (std::sscanf(text.c_str(), "%f,%f", &x, &y) != 2) ADD_FAILURE() << "not a point: " << text;
  return GeoPoint{x, y};
}

std::string PointText(GeoPoint p) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f,%.6f", p.x, p.y);
  return text;
}

// Runs a program in `folder`; its standard output.
std::string RunIn(const std::string& folder, const std::string& command, int* status = nullptr) {
  const std::string out = folder + "/last.out";
  const int code = std::system(("cd '" + folder + "' && " + command + " > '" + out + "' 2> '" + folder + "/last.err'").c_str());
  if (status != nullptr) {
    *status = code;
  } else {
    EXPECT_EQ(code, 0) << command << "\n" << Read(folder + "/last.err");
  }
  return Read(out);
}

// One device for every test of the suite: the extract's base map with the guidance archive.
class BindlachDevice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::filesystem::exists(kBaseMap + "/maps/basemap.lvl")) return;
    s_tree = std::make_unique<handheld::testing::DeviceTree>("navserver_drive");
    RunIn(s_tree->Folder(), s_tree->MkdeviceCommand(kBin, "--dataset bayreuth=" + kBaseMap + " --guidance " + kBin +
                                                              "/CONFIGFILES/ADVISOR.VXA"));
  }
  static void TearDownTestSuite() { s_tree.reset(); }
  void SetUp() override {
    if (!s_tree) GTEST_SKIP() << "no base map of the extract";
    ASSERT_TRUE(std::filesystem::is_directory(s_tree->Host("Travonix")));
  }
  static std::string Folder() { return s_tree->Folder(); }
  static std::string NavServer(const std::string& arguments) {
    return kBin + "/navserver-cli --device '" + s_tree->Root() + "' --timeout 300 " + arguments;
  }

  static std::unique_ptr<handheld::testing::DeviceTree> s_tree;
};

std::unique_ptr<handheld::testing::DeviceTree> BindlachDevice::s_tree;

// The event lines of navserver-cli ("t=<seconds>" first) and its other lines, in order.
struct Line {
  double t = -1;  // clock seconds of an event, -1 for a command's output
  Fields f;       // without the time
};

std::vector<Line> Parse(const std::string& output) {
  std::vector<Line> lines;
  for (Fields& fields : SplitLines(output)) {
    Line line;
    if (fields[0].rfind("t=", 0) == 0) {
      line.t = std::atof(fields[0].c_str() + 2);
      fields.erase(fields.begin());
    }
    line.f = std::move(fields);
    if (!line.f.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

bool IsEvent(const Line& line, const char* kind) { return line.t >= 0 && line.f[0] == kind; }

// The element ids of a route signal's item list.
std::vector<int32_t> RouteItems(const Line& line) {
  std::vector<int32_t> ids;
  if (line.f.size() < 5) return ids;
  for (const Fields& f : SplitLines(line.f[4], ',')) {
    for (const std::string& id : f) ids.push_back(std::atoi(id.c_str()));
  }
  return ids;
}

// The seconds of the drive where the course turns least over a window of the dropout's length with a margin.
size_t StraightestSecond(const std::string& truth_csv) {
  const std::vector<Fields> rows = SplitLines(truth_csv, ',');  // utc,lon,lat,piece,street,offset,speed,course,..
  size_t best = 0;
  double best_turn = 1e9;
  const size_t window = static_cast<size_t>(kDropoutSeconds) + 10;
  for (size_t s = 6; s + window < rows.size(); ++s) {
    const double first = std::atof(rows[s - 5][7].c_str());
    double turn = 0;
    for (size_t k = s - 5; k < s - 5 + window; ++k) {
      turn = std::max(turn, std::fabs(std::remainder(std::atof(rows[k][7].c_str()) - first, 360.0)));
    }
    if (turn < best_turn) {
      best_turn = turn;
      best = s;
    }
  }
  return best;
}

TEST_F(BindlachDevice, ScriptedDriveFromAddressToArrival) {
  const std::string folder = Folder();
  // The script's commands before its replay plan the drive: they write the route's points for mkdrive.
  std::string plan;
  GeoPoint from;
  for (const Fields& words : SplitLines(Read(kScript), ' ')) {
    if (words[0] == "gps-file") break;
    for (size_t i = 0; i + 1 < words.size(); ++i) {
      if (words[i] == "--from") from = Point(words[i + 1]);
    }
    for (const std::string& word : words) plan += word + " ";
    plan += "\n";
  }
  std::ofstream(folder + "/plan.txt") << plan;
  const std::vector<Line> planned = Parse(RunIn(folder, NavServer("--script plan.txt")));
  GeoPoint destination;
  std::string vias_file;
  for (const Line& line : planned) {
    if (line.f[0] == "dest") destination = Point(line.f[4]);
    if (line.f[0] == "vias") vias_file = line.f[2];
  }
  ASSERT_FALSE(vias_file.empty()) << plan;
  std::vector<GeoPoint> vias{from};
  for (const Fields& words : SplitLines(Read(folder + "/" + vias_file), ' ')) vias.push_back(Point(words[1]));
  vias.push_back(destination);
  ASSERT_EQ(vias.size(), 22u);
  // The detour goes between the two points where it lengthens the drive least.
  size_t at = 1;
  double least = 1e30;
  for (size_t i = 1; i < vias.size(); ++i) {
    const double extra = GreatCircleDistance(vias[i - 1], kDetour) + GreatCircleDistance(kDetour, vias[i]) -
                         GreatCircleDistance(vias[i - 1], vias[i]);
    if (extra < least) {
      least = extra;
      at = i;
    }
  }
  vias.insert(vias.begin() + static_cast<std::ptrdiff_t>(at), kDetour);
  std::string points = "--from " + PointText(vias.front()) + " --to " + PointText(vias.back());
  for (size_t i = 1; i + 1 < vias.size(); ++i) points += " --via " + PointText(vias[i]);
  const std::string mkdrive = kBin + "/mkdrive " + kBaseMap + " " + points + " --noise 4 --outliers 10";
  RunIn(folder, mkdrive + " --out plain.nmea --truth plain.csv");
  const size_t dropout = StraightestSecond(Read(folder + "/plain.csv"));
  RunIn(folder, mkdrive + " --out bindlach.nmea --truth bindlach.csv --dropout " + std::to_string(dropout) + "+" +
                  std::to_string(static_cast<int>(kDropoutSeconds)));
  const size_t seconds = SplitLines(Read(folder + "/bindlach.csv")).size() - 1;

  const std::string drive = NavServer("--fake-clock --positions all --script '" + kScript + "'");
  const std::string output = RunIn(folder, drive);
  // The fake clock makes the run repeat exactly, but for the times measured on the host's clock and the serial
  // receiver's first report (no receiver answers), which the server prints between other commands' lines at a
  // moment of its own.
  const auto repeatable = [](const std::string& text) {
    std::vector<std::string> kept;
    for (const Fields& f : SplitLines(text)) {
      if (f.size() == 2 && f[1].size() > 3 && f[1].compare(f[1].size() - 3, 3, " ms") == 0) continue;
      if (f[0] == "lookup" || (f.size() > 2 && f[1] == "position" && f[2] == "0.000000,0.000000")) continue;
      std::string line;
      for (const std::string& field : f) line += field + "\t";
      kept.push_back(line);
    }
    return kept;
  };
  const std::vector<std::string> first = repeatable(output);
  const std::vector<std::string> second = repeatable(RunIn(folder, drive));
  EXPECT_EQ(first.size(), second.size());
  for (size_t k = 0; k < std::min(first.size(), second.size()); ++k) {
    ASSERT_EQ(first[k], second[k]) << "line " << k << " of the second run differs";
  }

  const std::vector<Line> lines = Parse(output);
  // The route, found, after its route signal; its items.
  std::vector<int32_t> route;
  size_t i = 0;
  bool signalled = false;
  for (; i < lines.size() && lines[i].f[0] != "kind"; ++i) signalled = signalled || IsEvent(lines[i], "route");
  ASSERT_LT(i, lines.size());
  const std::string found = std::to_string(RouteKindNumber(RouteResultKind::kFound)) + " (found)";
  EXPECT_EQ(lines[i].f[1], found);
  EXPECT_TRUE(signalled && lines[i - 1].f[1] == found) << "the route signal comes before the result";
  for (++i; i < lines.size() && lines[i].f[0] == "item"; ++i) route.push_back(std::atoi(lines[i].f[1].c_str()));
  ASSERT_GT(route.size(), 20u);
  ASSERT_EQ(lines[i].f[0], "end");
  const GeoPoint route_end = Point(lines[i].f[1]);
  // The routing module places the house number on its piece of street; the route ends there.
  EXPECT_LE(GreatCircleDistance(route_end, destination), 30.0);

  // Walk the drive.
  size_t fixes = 0, on_route = 0, matched_before_recalculation = 0, no_fix = 0;
  double dropout_begin = -1, dropout_end = -1;
  size_t advice_with_content = 0, spoken = 0;
  bool advice_on_request = false, arrived = false, empty_after_stop = false, closed = false;
  GeoPoint last_position;
  std::vector<double> recalculations;  // automatic ones: a route signal during the drive, not after a block
  bool at_detour = false;
  std::vector<double> advice_times, route_times;
  int32_t current_segment = -1;
  std::vector<int32_t> blocked;
  bool block_checked = false, lifted = false;
  for (; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (IsEvent(line, "position")) {
      ASSERT_EQ(line.f.size(), 5u);
      if (line.f[4] == "fix") {
        ++fixes;
        last_position = Point(line.f[1]);
        const int32_t segment = std::atoi(line.f[2].c_str());
        if (segment != -1) current_segment = segment;
        if (recalculations.empty() && segment != -1) {
          ++matched_before_recalculation;
          on_route += std::count(route.begin(), route.end(), segment) != 0;
        }
      } else if (fixes > 0) {
        ++no_fix;
        if (dropout_begin < 0) dropout_begin = line.t;
        dropout_end = line.t;
      }
    } else if (IsEvent(line, "advice")) {
      advice_times.push_back(line.t);
      advice_with_content += line.f[1] == "content";
      spoken += line.f.size() > 3 && !line.f[3].empty();
    } else if (IsEvent(line, "route") && fixes > 0) {
      route_times.push_back(line.t);
      bool after_block = false;
      for (size_t k = i + 1; k < lines.size() && !IsEvent(lines[k], "position"); ++k) {
        after_block = after_block || lines[k].f[0] == "block";
      }
      if (after_block) continue;
      recalculations.push_back(line.t);
      EXPECT_EQ(line.f[1], "8 (found)");
      at_detour = at_detour || GreatCircleDistance(last_position, kDetour) < 250;
    } else if (line.t < 0 && line.f[0] == "block") {
      // The street block: element references (bit 31) of the route's items ahead of the vehicle, which the new
      // route leaves out; lifted, the route may use them again.
      size_t signal = i - 1;  // the route signal of the block's recalculation (its advice may follow)
      while (signal > 0 && IsEvent(lines[signal], "advice")) --signal;
      ASSERT_TRUE(IsEvent(lines[signal], "route") && lines[signal].f[1] == "8 (found)") << "a block recalculates";
      const std::vector<int32_t> recalculated = RouteItems(lines[signal]);
      if (std::atoi(line.f[1].c_str()) == 0) {
        lifted = !blocked.empty();
        for (const int32_t id : blocked) {
          lifted = lifted && std::count(recalculated.begin(), recalculated.end(), id) != 0;
        }
        continue;
      }
      ASSERT_EQ(line.f.size(), 2 + std::stoul(line.f[1]));
      const auto here = std::find(route.begin(), route.end(), current_segment);
      ASSERT_NE(here, route.end()) << "the vehicle is on the route";
      for (size_t k = 2; k < line.f.size(); ++k) {
        const uint32_t reference = static_cast<uint32_t>(std::stoul(line.f[k]));
        EXPECT_NE(reference & 0x80000000u, 0u);
        const auto id = static_cast<int32_t>(reference & 0x0FFFFFFFu);
        blocked.push_back(id);
        EXPECT_NE(std::find(here + 1, route.end(), id), route.end()) << id << " is not on the route ahead";
        EXPECT_EQ(std::count(recalculated.begin(), recalculated.end(), id), 0) << id << " still used";
      }
      block_checked = true;
    } else if (IsEvent(line, "arrived")) {
      arrived = true;
      EXPECT_LE(GreatCircleDistance(Point(line.f[1]), route_end), 30.0);
    } else if (line.t < 0 && line.f[0] == "advice") {
      if (!arrived) advice_on_request = advice_on_request || (line.f[1] == "content" && line.f.size() > 2);
      if (arrived) empty_after_stop = line.f[1] == "empty";
    } else if (line.t < 0 && line.f[0] == "close") {
      closed = arrived;
    }
  }
  // Every fix reached the server: one position each, up to the arrival a few seconds before the drive's end.
  EXPECT_GE(fixes + no_fix, seconds * 95 / 100) << "fixes lost";
  EXPECT_GE(on_route, matched_before_recalculation * 9 / 10) << "progress positions on the route's items";
  EXPECT_GE(no_fix, static_cast<size_t>(kDropoutSeconds));
  EXPECT_GE(advice_with_content, 10u);
  EXPECT_GE(spoken, 3u) << "advice with spoken texts";
  EXPECT_TRUE(advice_on_request);
  EXPECT_TRUE(block_checked);
  EXPECT_TRUE(lifted) << "block 0 lifts the block";
  EXPECT_TRUE(at_detour) << "an off-route recalculation where the drive leaves the route";
  EXPECT_TRUE(arrived);
  EXPECT_TRUE(empty_after_stop) << "advice after stop";
  EXPECT_TRUE(closed);
  // Quiet times: the 2000 ms after an automatic recalculation, and the dropout.
  for (const double r : recalculations) {
    for (const double a : advice_times) EXPECT_FALSE(a > r && a <= r + 2.0) << "advice at " << a << " after " << r;
    for (const double o : route_times) EXPECT_FALSE(o > r && o <= r + 2.0) << "route at " << o << " after " << r;
  }
  for (const double a : advice_times) EXPECT_FALSE(a >= dropout_begin && a <= dropout_end) << "advice in the dropout";
  for (const double o : route_times) EXPECT_FALSE(o >= dropout_begin && o <= dropout_end) << "route in the dropout";
}

}  // namespace

namespace {

struct RouteAnswer {
  int kind = -1;
  long length = -1;
  std::vector<std::pair<long, long>> items;  // element id, length in metres
};

TEST_F(BindlachDevice, BetweenGivesTheRouteRoutecliGives) {
  // From Neudrossenfeld to Bindlach, and back from Bindlach's Gartenstraße.
  const std::pair<std::string, std::string> kCases[] = {{"11.5011,50.0183", "11.5959,50.0055"},
                                                        {"11.5886,50.0093", "11.5150,50.0249"}};
  for (const auto& [from, to] : kCases) {
    SCOPED_TRACE(from + " to " + to);
    RouteAnswer server, desktop;
    for (const Line& line : Parse(RunIn(Folder(), NavServer("-e open -e 'between " + from + " " + to + "'")))) {
      if (line.f[0] == "kind") {
        server.kind = std::atoi(line.f[1].c_str());
        server.length = std::atol(line.f[3].c_str());
      } else if (line.f[0] == "item") {
        server.items.emplace_back(std::atol(line.f[1].c_str()), std::atol(line.f[3].c_str()));
      }
    }
    std::istringstream routed(RunIn(Folder(), kBin + "/routecli route " + kBaseMap + " --from " + from + " --to " + to));
    bool listing = false;
    for (std::string text; std::getline(routed, text);) {
      long index = 0, link = 0, length = 0;
      if (std::sscanf(text.c_str(), "kind %d", &desktop.kind) == 1 ||
          std::sscanf(text.c_str(), "length %ld m", &desktop.length) == 1) {
        continue;
      }
      if (text.rfind("items ", 0) == 0) listing = true;
      if (listing && std::sscanf(text.c_str(), " %ld %ld %ld", &index, &link, &length) == 3) {
        desktop.items.emplace_back(link, length);
      }
    }
    EXPECT_EQ(server.kind, RouteKindNumber(RouteResultKind::kFound));
    EXPECT_EQ(server.kind, desktop.kind);
    EXPECT_EQ(server.length, desktop.length);
    EXPECT_GT(server.items.size(), 5u);
    EXPECT_EQ(server.items, desktop.items);
  }
}

struct MapObject {
  unsigned type = 0;
  std::string name;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

TEST_F(BindlachDevice, ObjectsListWhatMapinfoLists) {
  std::map<unsigned, MapObject> server, desktop;
  const std::string rect = "11.59,49.97,11.62,49.99";
  for (const Line& line : Parse(RunIn(Folder(), NavServer("-e open -e 'objects " + rect + " --types 1001-1099'")))) {
    if (line.f[0] != "object") continue;
    ASSERT_GE(line.f.size(), 4u);
    MapObject object;
    object.type = static_cast<unsigned>(std::stoul(line.f[2]));
    object.name = line.f.size() > 4 ? line.f[4] : "";
    ASSERT_EQ(std::sscanf(line.f[3].c_str(), "%f,%f,%f,%f", &object.x1, &object.y1, &object.x2, &object.y2), 4);
    server[static_cast<unsigned>(std::stoul(line.f[1]))] = object;
  }
  std::istringstream listed(RunIn(Folder(), kBin + "/mapinfo " + kBaseMap + "/maps/basemap.lvl --rect " + rect));
  for (std::string text; std::getline(listed, text);) {
    unsigned id = 0, layer = 0;
    char letter = 0;
    MapObject object;
    int end = 0;
    if (std::sscanf(text.c_str(), "%u %c type %u layer %u [%f,%f %f,%f]%n", &id, &letter, &object.type, &layer,
                    &object.x1, &object.y1, &object.x2, &object.y2, &end) != 8 ||
        object.type < 1001 || object.type > 1099) {
      continue;
    }
    object.name = text.substr(static_cast<size_t>(end));
    while (!object.name.empty() && object.name.front() == ' ') object.name.erase(0, 1);
    while (!object.name.empty() && object.name.back() == ' ') object.name.pop_back();
    desktop[id] = object;
  }
  ASSERT_GT(desktop.size(), 20u);
  EXPECT_EQ(server.size(), desktop.size());
  for (const auto& [id, want] : desktop) {
    SCOPED_TRACE("object " + std::to_string(id));
    const auto got = server.find(id);
    ASSERT_NE(got, server.end());
    EXPECT_EQ(got->second.type, want.type);
    EXPECT_EQ(got->second.name, want.name);
    // mapinfo prints five decimals.
    for (const auto& [a, b] : {std::pair{got->second.x1, want.x1}, std::pair{got->second.y1, want.y1},
                               std::pair{got->second.x2, want.x2}, std::pair{got->second.y2, want.y2}}) {
      EXPECT_NEAR(a, b, 6e-6);
    }
  }
}

TEST_F(BindlachDevice, AddressAnswersAgreeWithMapsearch) {
  // The map names the street "Hauptstraße/St 2183"; mapsearch and the address database both find it as Hauptstraße.
  std::map<long, std::set<long>> pieces_of_number;  // house number -> the pieces whose ranges end at it
  std::set<long> pieces;
  std::istringstream numbers(RunIn(
      Folder(), kBin + "/mapsearch " + kBaseMap + "/maps/basemap.lvl numbers Hauptstraße --city Bindlach"));
  for (std::string text; std::getline(numbers, text);) {
    // "<piece> <name>: side 1 (type T): LOW HIGH side 2 (type T): LOW HIGH"
    const long piece = std::atol(text.c_str());
    size_t at = text.find(": side 1");
    if (piece <= 0 || at == std::string::npos) continue;
    pieces.insert(piece);
    for (size_t side = text.find("):", at); side != std::string::npos; side = text.find("):", side + 2)) {
      long low = 0, high = 0;
      if (std::sscanf(text.c_str() + side + 2, " %ld %ld", &low, &high) == 2) {
        pieces_of_number[low].insert(piece);
        pieces_of_number[high].insert(piece);
      }
    }
  }
  ASSERT_GE(pieces_of_number.size(), 5u);
  std::string commands = "-e open";
  for (const auto& entry : pieces_of_number) {
    commands += " -e 'address Bindlach Hauptstraße " + std::to_string(entry.first) + "'";
  }
  // Each address command: per street, its elements, whether it has the number and where the number lies.
  std::vector<long> positions;
  bool ours = false;
  for (const Line& line : Parse(RunIn(Folder(), NavServer(commands)))) {
    if (line.f[0] == "elements") {
      std::set<long> elements;
      for (size_t k = 1; k < line.f.size(); ++k) elements.insert(std::atol(line.f[k].c_str()));
      ours = std::includes(elements.begin(), elements.end(), pieces.begin(), pieces.end());
    } else if (ours && line.f[0] == "HasHouseNumber") {
      EXPECT_EQ(line.f[1], "1") << "number " << std::next(pieces_of_number.begin(), positions.size())->first;
    } else if (ours && line.f[0] == "PositionOfHouseNumber") {
      positions.push_back(std::atol(line.f[1].c_str()));
    }
  }
  ASSERT_EQ(positions.size(), pieces_of_number.size()) << "one street holding every piece mapsearch lists";
  size_t k = 0;
  for (const auto& [number, where] : pieces_of_number) {
    EXPECT_EQ(where.count(positions[k++]), 1u) << "house number " << number;
  }
}

}  // namespace
