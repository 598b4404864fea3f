// Drives over the north-bayreuth extract to Hauptstraße 12 in Bindlach. A fixture step makes the device (the extract
// with the guidance archive, the voices and the junction pictures), plans the route with navserver-cli and records
// the drives with mkdrive; the tests copy the device and run mapdrive on it. The CI drive starts on the Ku 14 east of
// Neudrossenfeld, where the calculated route is at most 5 km, and has a 30 s dropout. In label long: the
// demonstration drive from the B 85 north of Neudrossenfeld, and a drive from the A 70 before its junction with the
// A 9, the one that meets the motorway pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "handheld/testing/device_tree.h"
#include "platform/testing/file_bytes.h"
#include "tools/mapdrive/tests/mapdrive_log.h"
#include "tools/imgcmp/image_compare.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = TOOL_FOLDER;
const std::string kBaseMap = NORTH_BAYREUTH_BASE_MAP;
const std::string kData = MAPDRIVE_BINDLACH_DATA;
constexpr char kShortFrom[] = "11.548824,50.021748";
constexpr char kDemoFrom[] = "11.49720,50.02630";
constexpr char kMotorwayFrom[] = "11.5620,50.0327";
constexpr char kDestination[] = "\"Bindlach|Hauptstraße|12\"";
// The CI drive's dropout and its script: north-up and back, the night view and back, one zoom by hand.
constexpr int kDropout = 60;
constexpr char kCiScript[] = "at 20 key 78\nat 40 key 78\nat 100 key 84\nat 110 key 84\nat 130 key ADD\n";
constexpr int kManualZoom = 130;
// A point on the St 2183 in the village north of the CI route that the second CI drive passes: off the calculated
// route, which turns south before it.
constexpr char kOffRouteVia[] = "11.56766,50.02704";
// Its first three minutes (about 3 km): the detour and the way back to the route.
constexpr int kDetourSeconds = 180;

// Colours on the screen (0xRRGGBB).
constexpr uint32_t kMarkerRed = 0xFF0000;
constexpr uint32_t kDayRoute = 0x0000FF;
constexpr uint32_t kNightRoute = 0x00FF00;
constexpr uint32_t kViewBackground = 0x18527B;
constexpr uint32_t kViewCross = 0x006400;  // the screen description's CrossColor

using mapdrive_test::Fields;
using mapdrive_test::Line;
using mapdrive_test::ParseLog;
using mapdrive_test::Read;
using mapdrive_test::RunIn;

bool HaveBaseMap() { return fs::exists(kBaseMap + "/maps/basemap.lvl"); }

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};
Box ParseBox(const std::string& text) {
  Box box;
  std::sscanf(text.c_str(), "%d,%d,%d,%d", &box.left, &box.top, &box.right, &box.bottom);
  return box;
}

struct Point {
  double x = 0, y = 0;
};
Point ParsePoint(const std::string& text) {
  Point p;
  std::sscanf(text.c_str(), "%lf,%lf", &p.x, &p.y);
  return p;
}

// One map line of the log: the map window's state after a UI step.
struct MapState {
  int t = 0;
  double scale = 0, rotation = 0;
  Point marker;
  int x = 0, y = 0;  // the marker's point on the map
  bool heading_up = true, night = false, view = false, has_route = false, arrow = false;
  int posted = 0;
  std::string speed_text;
};

MapState ParseMap(const Line& line) {
  MapState s;
  s.t = line.t;
  s.scale = std::atof(line.f[1].c_str());
  s.rotation = std::atof(line.f[2].c_str());
  s.marker = ParsePoint(line.f[4]);
  std::sscanf(line.f[5].c_str(), "%d,%d", &s.x, &s.y);
  s.heading_up = line.f[6] == "1";
  s.night = line.f[7] == "1";
  s.view = line.f[8] == "view";
  s.posted = std::atoi(line.f[9].c_str());
  s.speed_text = line.f[10];
  s.has_route = line.f[11] == "1";
  s.arrow = line.f[12] == "1";
  return s;
}

// What one run of mapdrive left: the log split by kind and the frames.
struct Drive {
  std::string folder;
  std::vector<Line> log;
  std::vector<MapState> maps;
  Box screen, non_scroll, look_ahead;
  int last = 0;
  bool arrived = false;
  double arrived_metres = 1e9;

  const MapState* MapAt(int t) const {
    for (const MapState& m : maps) {
      if (m.t == t) return &m;
    }
    return nullptr;
  }
  // Whether the frame of second `t` shows the route colour ahead of the marker (heading-up).
  bool RouteAhead(int t, int every) const;
  imgcmp::Image Frame(int t, int every) const {
    imgcmp::Image image;
    std::string error;
    char name[32];
    std::snprintf(name, sizeof name, "/frames/frame_%04d.png", t / every);
    EXPECT_TRUE(imgcmp::ReadImage(folder + name, image, error)) << error;
    return image;
  }
};

Drive LoadDrive(const std::string& folder, const std::string& log_name) {
  Drive drive;
  drive.folder = folder;
  drive.log = ParseLog(Read(folder + "/" + log_name));
  for (const Line& line : drive.log) {
    drive.last = std::max(drive.last, line.t);
    if (line.f[0] == "map" && line.f.size() >= 13) drive.maps.push_back(ParseMap(line));
    if (line.f[0] == "rects" && line.f.size() >= 4) {
      drive.screen = ParseBox(line.f[1]);
      drive.non_scroll = ParseBox(line.f[2]);
      drive.look_ahead = ParseBox(line.f[3]);
    }
    if (line.f[0] == "arrived") {
      drive.arrived = true;
      drive.arrived_metres = std::atof(line.f[1].c_str());
    }
  }
  return drive;
}

// Pixels of `colour` in the frame within `box` (screen coordinates, clipped to the map).
int CountColour(const imgcmp::Image& image, const Box& box, uint32_t colour) {
  int count = 0;
  for (int y = std::max(box.top, 0); y < std::min(box.bottom, image.height); ++y) {
    for (int x = std::max(box.left, 0); x < std::min(box.right, image.width); ++x) {
      count += image.pixels[static_cast<size_t>(y) * image.width + x] == colour;
    }
  }
  return count;
}

// A word script without the destination mark and the blanks around it.
std::string WordsOf(std::string script) {
  script.erase(std::remove(script.begin(), script.end(), '@'), script.end());
  const size_t begin = script.find_first_not_of(' ');
  const size_t end = script.find_last_not_of(' ');
  return begin == std::string::npos ? std::string() : script.substr(begin, end - begin + 1);
}

double AngleApart(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

// The device, the plan and the drives the tests share, made once per run into kData.
std::string Destination() {
  std::string destination;
  std::istringstream in(Read(kData + "/plan.txt"));
  for (std::string row; std::getline(in, row);) {
    std::istringstream parts(row);
    Fields f;
    for (std::string field; std::getline(parts, field, '\t');) f.push_back(field);
    if (f.size() >= 5 && f[0] == "dest") destination = f[4];
  }
  return destination;
}

bool PlanRoute(const std::string& folder, const std::string& device, const std::string& from) {
  return RunIn(folder, kBin + "/navserver-cli --device '" + device + "' --timeout 300 -e open -e \"dest address "
                                "Bindlach Hauptstraße 12\" -e \"route --from " + from + " --vias 40 vias.txt\"") ==
         0;
}

// A copy of the shared device for one test.
class BindlachRun {
 public:
  explicit BindlachRun(const std::string& name) : m_tree("mapdrive_" + name) {
    EXPECT_TRUE(m_tree.CopyDevice(kData + "/device"));
  }
  const std::string& Folder() const { return m_tree.Folder(); }
  const std::string& Root() const { return m_tree.Root(); }
  std::string MapDrive(const std::string& drive, const std::string& arguments) const {
    return kBin + "/mapdrive --device '" + Root() + "' --from " + kShortFrom + " --to-address " + kDestination +
           " --drive '" + drive + "' " + arguments;
  }

 private:
  handheld::testing::DeviceTree m_tree;
};

// The drive's first `seconds` fixes (each from its GGA sentence to the next).
std::string CutDrive(const std::string& nmea, int seconds) {
  std::istringstream whole(nmea);
  std::string cut;
  int fixes = 0;
  for (std::string line; std::getline(whole, line);) {
    if (line.rfind("$GPGGA", 0) == 0 && ++fixes > seconds) break;
    cut += line + "\n";
  }
  return cut;
}

bool Drive::RouteAhead(int t, int every) const {
  const MapState* m = MapAt(t);
  if (m == nullptr || m->view) return false;
  const imgcmp::Image image = Frame(t, every);
  const int sx = screen.left + m->x, sy = screen.top + m->y;
  return CountColour(image, Box{sx - 30, sy - 30, sx + 31, sy + 2}, m->night ? kNightRoute : kDayRoute) > 0;
}

// The checks every full drive of the navigation screen passes; `manual_zoom` is the second of the zoom by hand
// (-1 for none), `dropout` the first second of the 30 s without fixes (-1 for none). `route_returns`: the route
// passes again close to where it was driven, so the cut at the vehicle cannot be seen below it.
void CheckFullDrive(const Drive& drive, int manual_zoom, int dropout, bool route_returns = false) {
  // The arrival is announced in the destination's last band, 30 m on the St 2183 (whole metres to the route's end,
  // which lies half a metre before the door), and the page ends the drive when it hears it.
  EXPECT_TRUE(drive.arrived);
  EXPECT_LE(drive.arrived_metres, 30.0 + 1.0);
  const int width = drive.non_scroll.right > 0 ? drive.screen.right - drive.screen.left : 0;
  ASSERT_GT(width, 0) << "no rects line";
  ASSERT_EQ(drive.maps.size(), static_cast<size_t>(drive.last + 1));
  size_t frames = 0;
  for (const auto& entry : fs::directory_iterator(drive.folder + "/frames")) frames += entry.is_regular_file();
  EXPECT_EQ(frames, static_cast<size_t>(drive.last / 5 + 1));
  auto in_hold = [&](int t) { return manual_zoom >= 0 && t >= manual_zoom && t < manual_zoom + 20; };
  auto in_dropout = [&](int t) { return dropout >= 0 && t > dropout && t < dropout + 30; };

  // The automatic zoom: the width of the last speed range the speed exceeds, 0.5, 1, 2 or 5 km across the map,
  // changed only when the speed crosses into another range; the zoom by hand holds for 20 s, during which the
  // speed is not read at all.
  const std::vector<std::pair<double, double>> ranges = {{0, 0.5}, {20, 1}, {60, 2}, {100, 5}};
  double range = 0, expected = 0, last_speed = 0;
  bool view_before = false;
  std::map<int, double> headings;
  std::map<int, bool> on_street;
  int zoom_checks = 0, follow_checks = 0, turn_checks = 0;
  size_t map_index = 0;
  std::set<int> script_seconds;
  for (const Line& line : drive.log) {
    if (line.f[0] == "script") script_seconds.insert(line.t);
  }
  for (const Line& line : drive.log) {
    if (line.f[0] == "position" && line.f.size() >= 8) {
      const double hdop = std::atof(line.f[5].c_str());
      if (hdop <= -1.0) continue;  // no fix: nothing changes
      headings[line.t] = std::atof(line.f[6].c_str());
      on_street[line.t] = line.f[3] == "1";
      last_speed = std::atof(line.f[7].c_str());
      if (in_hold(line.t) && line.t != manual_zoom) continue;
      double km = range;
      for (const auto& [speed, width_km] : ranges) {
        if (last_speed > speed) km = width_km;
      }
      if (km != range) expected = km * 1000.0 / width;
      range = km;
      continue;
    }
    if (line.f[0] != "map") continue;
    const MapState& m = drive.maps[map_index++];
    if (view_before && !m.view) {
      // Back from the junction view: the map resumes the zoom of the current speed.
      for (const auto& [speed, km] : ranges) {
        if (last_speed > speed) range = km;
      }
      if (range > 0) expected = range * 1000.0 / width;
    }
    view_before = m.view;
    if (m.t == manual_zoom) expected = m.scale;
    if (expected > 0) {
      EXPECT_NEAR(m.scale, expected, expected * 0.01) << "t=" << m.t;
      ++zoom_checks;
    }
    // A key of the script turns the map after the second's redraw.
    if (m.posted == 0 || m.view || in_hold(m.t) || m.t < 3 || script_seconds.count(m.t)) continue;
    // After each redraw: the marker in the look-ahead rectangle (heading-up) or the non-scroll rectangle.
    const Box& box = m.heading_up ? drive.look_ahead : drive.non_scroll;
    EXPECT_TRUE(box.Holds(m.x, m.y)) << "t=" << m.t << " marker " << m.x << "," << m.y;
    ++follow_checks;
    if (m.heading_up && headings.count(m.t)) {
      EXPECT_LE(AngleApart(m.rotation, 360.0 - headings[m.t]), 15.0) << "t=" << m.t;
      ++turn_checks;
    } else if (!m.heading_up) {
      EXPECT_EQ(m.rotation, 0.0) << "t=" << m.t;
    }
  }
  EXPECT_GT(zoom_checks, drive.last / 2);
  EXPECT_GT(follow_checks, drive.last / 3);
  EXPECT_GT(turn_checks, 0);

  // The frames: the marker where the log put it, the route ahead of it and none behind it on straight stretches,
  // the junction view's background while the view is shown.
  const int every = 5;
  int route_ahead = 0, straight = 0, view_frames = 0;
  for (int t = 0; t <= drive.last; t += every) {
    const MapState* m = drive.MapAt(t);
    ASSERT_NE(m, nullptr) << t;
    const imgcmp::Image image = drive.Frame(t, every);
    if (image.width == 0) continue;
    const Box map{drive.screen.left, drive.screen.top, drive.screen.right, drive.screen.bottom};
    if (m->view) {
      ++view_frames;
      const int area = (map.right - map.left) * (map.bottom - map.top);
      EXPECT_GT(CountColour(image, map, kViewBackground) + CountColour(image, map, kViewCross), area / 2) << "t=" << t;
      continue;
    }
    if (t < 3 || t == drive.last || in_hold(t) || in_dropout(t) || script_seconds.count(t)) continue;
    const int sx = drive.screen.left + m->x, sy = drive.screen.top + m->y;
    const Box& rect = m->heading_up ? drive.look_ahead : drive.non_scroll;
    const Box marker_area{drive.screen.left + rect.left - 12, drive.screen.top + rect.top - 12,
                          drive.screen.left + rect.right + 12, drive.screen.top + rect.bottom + 12};
    const int red = CountColour(image, Box{sx - 12, sy - 12, sx + 13, sy + 13}, kMarkerRed);
    EXPECT_GT(red, 20) << "t=" << t << ": no marker at " << sx << "," << sy;
    EXPECT_EQ(CountColour(image, map, kMarkerRed), CountColour(image, marker_area, kMarkerRed)) << "t=" << t;
    if (!m->heading_up || !on_street[t]) continue;
    const uint32_t route = m->night ? kNightRoute : kDayRoute;
    if (drive.RouteAhead(t, every)) {
      ++route_ahead;
    } else {
      ADD_FAILURE() << "t=" << t << ": no route ahead of the marker";
    }
    // Straight: the heading within 5 degrees over the 10 s before the frame.
    bool is_straight = headings.count(t) > 0 && !route_returns;
    for (int back = t - 10; back < t && is_straight; ++back) {
      is_straight = headings.count(back) > 0 && AngleApart(headings[back], headings[t]) <= 5.0;
    }
    if (is_straight) {
      ++straight;
      EXPECT_EQ(CountColour(image, Box{sx - 3, sy + 13, sx + 4, sy + 21}, route), 0)
          << "t=" << t << ": the route behind the vehicle";
    }
  }
  EXPECT_GT(route_ahead, 0);
  EXPECT_TRUE(straight > 0 || route_returns);

  // Junction pictures: each (link, kind, following kind) once; the flag at the destination.
  std::set<std::string> built;
  std::map<std::string, int> sources;
  for (const Line& line : drive.log) {
    if (line.f[0] != "junction picture") continue;
    std::istringstream words(line.f[1]);
    std::string link, kind, follow, source, detail;
    words >> link >> kind >> follow >> source;
    EXPECT_TRUE(built.insert(link + " " + kind + " " + follow).second) << "t=" << line.t << " " << line.f[1];
    ++sources[source];
    if (source == "destination") {
      words >> detail;
      ++sources[detail];
    }
  }
  EXPECT_GT(sources["map"], 0);
  EXPECT_GT(sources["DestAppr"], 0);
  EXPECT_GT(sources["DestFlag"], 0);
  EXPECT_GT(view_frames, 0);

  // Near the destination its advice shows the approach (kind 36) within the first band of its distances (500 m on
  // the St 2183), and the flag (kind 31) with the arrival.
  int approach = 0;
  std::string last_kind;
  for (const Line& line : drive.log) {
    if (line.f[0] != "advice" || line.f.size() < 5) continue;
    last_kind = line.f[2];
    approach += line.f[4] == "Destination" && line.f[2] == "36" && std::atoi(line.f[1].c_str()) <= 500;
  }
  EXPECT_GT(approach, 0);
  EXPECT_EQ(last_kind, "31");

  // The spoken scripts follow the advice in order, and the WAV holds them.
  std::vector<std::string> advised;
  size_t matched = 0;
  int spoken = 0;
  for (const Line& line : drive.log) {
    if (line.f[0] == "advice" && line.f.size() >= 4) advised.push_back(WordsOf(line.f[3]));
    if (line.f[0] != "speak") continue;
    ++spoken;
    const std::string script = WordsOf(line.f.size() > 1 ? line.f[1] : "");
    const auto found = std::find(advised.begin() + static_cast<std::ptrdiff_t>(matched), advised.end(), script);
    EXPECT_NE(found, advised.end()) << "t=" << line.t << " spoke '" << script << "' before it was advised";
    if (found != advised.end()) matched = static_cast<size_t>(found - advised.begin());
  }
  EXPECT_GE(spoken, 3);
  // Every word of a spoken script has its clip: the player plays them and skips none.
  int played = 0;
  for (const Line& line : drive.log) {
    if (line.f[0] != "speech" || line.f.size() < 2) continue;
    EXPECT_EQ(line.f[1].rfind("played ", 0), 0u) << "t=" << line.t << " " << line.f[1];
    ++played;
  }
  EXPECT_GE(played, spoken);
  // Every spoken script leaves its words' sound in the file (a thousand samples at least).
  EXPECT_GT(fs::file_size(drive.folder + "/drive.wav"), 44u + spoken * 2000u);

  // Never more than one WM_USER pending.
  for (const Line& line : drive.log) {
    if (line.f[0] == "pending") {
      EXPECT_EQ(line.f[1], "1");
    }
  }
}

// The dropout: no redraw posted and the speed text cleared while it lasts, the marker still; the map follows
// again within three fixes after it.
void CheckDropout(const Drive& drive, int dropout) {
  const MapState* before = drive.MapAt(dropout);
  ASSERT_NE(before, nullptr);
  int quiet = 0;
  for (int t = dropout + 2; t < dropout + 30; ++t) {
    const MapState* m = drive.MapAt(t);
    ASSERT_NE(m, nullptr) << t;
    EXPECT_EQ(m->posted, 0) << "t=" << t;
    EXPECT_EQ(m->speed_text, "- km/h") << "t=" << t;
    EXPECT_EQ(m->marker.x, drive.MapAt(dropout + 2)->marker.x) << "t=" << t;
    EXPECT_EQ(m->marker.y, drive.MapAt(dropout + 2)->marker.y) << "t=" << t;
    ++quiet;
  }
  EXPECT_GT(quiet, 20);
  bool follows = false;
  for (int t = dropout + 30; t <= dropout + 33 && !follows; ++t) {
    const MapState* m = drive.MapAt(t);
    follows = m != nullptr && m->posted == 1 && m->marker.x != drive.MapAt(dropout + 2)->marker.x;
  }
  EXPECT_TRUE(follows);
}

class MapDriveBindlach : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveBaseMap()) GTEST_SKIP() << "no base map of the extract";
    if (!fs::exists(kData + "/drive.nmea")) GTEST_SKIP() << "the shared drive was not made";
  }
};

// The fixture step: the device, the plan of the CI route and its two drives (the second through a point off the
// route).
TEST(MapDriveBindlachSetup, MakesTheDeviceAndTheDrives) {
  if (!HaveBaseMap()) GTEST_SKIP() << "no base map of the extract";
  std::error_code code;
  fs::remove_all(kData, code);
  fs::create_directories(kData, code);
  ASSERT_FALSE(code) << code.message();
  ASSERT_EQ(RunIn(kData, kBin + "/mkdevice --out '" + kData + "/device' --dataset NorthBayreuth=" + kBaseMap +
                             " --guidance " + kBin + "/CONFIGFILES/ADVISOR.VXA"),
            0)
      << Read(kData + "/last.err");
  ASSERT_TRUE(PlanRoute(kData, kData + "/device", kShortFrom)) << Read(kData + "/last.err");
  fs::rename(kData + "/last.out", kData + "/plan.txt", code);
  const std::string destination = Destination();
  ASSERT_FALSE(destination.empty()) << Read(kData + "/plan.txt");
  std::string vias = Read(kData + "/vias.txt");
  std::replace(vias.begin(), vias.end(), '\n', ' ');
  ASSERT_EQ(RunIn(kData, kBin + "/mkdrive " + kBaseMap + " --from " + kShortFrom + " --to " + destination + " " +
                             vias + " --out drive.nmea --seed 7 --dropout " + std::to_string(kDropout) + "+30"),
            0)
      << Read(kData + "/last.err");
  // The same drive without the dropout, for the damaged copies.
  ASSERT_EQ(RunIn(kData, kBin + "/mkdrive " + kBaseMap + " --from " + kShortFrom + " --to " + destination + " " +
                             vias + " --out plain.nmea --seed 7"),
            0)
      << Read(kData + "/last.err");
  // The detour: the drive leaves the route for a point off it before it goes on through the rest of the points.
  ASSERT_EQ(RunIn(kData, kBin + "/mkdrive " + kBaseMap + " --from " + kShortFrom + " --to " + destination +
                             " --via " + kOffRouteVia + " --out detour.nmea --seed 7"),
            0)
      << Read(kData + "/last.err");
  ASSERT_TRUE(platform::testing::WriteFileBytes(kData + "/via.nmea",
                                                CutDrive(Read(kData + "/detour.nmea"), kDetourSeconds)));
}

TEST_F(MapDriveBindlach, TheShortDriveReachesBindlach) {
  BindlachRun run("ci");
  const std::string folder = run.Folder();
  ASSERT_TRUE(platform::testing::WriteFileBytes(folder + "/keys.txt", kCiScript));
  ASSERT_EQ(RunIn(folder, run.MapDrive(kData + "/drive.nmea", "--frames frames --every 5 --tap-before 300 "
                                                               "--script keys.txt --speech wav:drive.wav --log drive.log")),
            0)
      << Read(folder + "/last.err");
  const Drive drive = LoadDrive(folder, "drive.log");
  for (const Line& line : drive.log) {
    if (line.f[0] == "route" && line.t == 0) {
      EXPECT_LE(std::atoi(line.f[2].c_str()), 5000);
    }
  }
  CheckFullDrive(drive, kManualZoom, kDropout);
  CheckDropout(drive, kDropout);
  // North-up and back, the night view and back.
  for (const MapState& m : drive.maps) {
    if (m.t > 20 && m.t < 40) {
      EXPECT_FALSE(m.heading_up) << m.t;
    }
    if (m.t > 40) {
      EXPECT_TRUE(m.heading_up) << m.t;
    }
    EXPECT_EQ(m.night, m.t >= 100 && m.t < 110) << m.t;
  }
}

// The same start through a point off the route: the server calculates the route again, and within three fixes of
// each new route the map shows it ahead of the vehicle.
TEST_F(MapDriveBindlach, ADetourGivesANewRouteAheadOfTheVehicle) {
  BindlachRun run("detour");
  const std::string folder = run.Folder();
  ASSERT_EQ(RunIn(folder, run.MapDrive(kData + "/via.nmea", "--frames frames --every 1 --log drive.log")), 0)
      << Read(folder + "/last.err");
  const Drive drive = LoadDrive(folder, "drive.log");
  EXPECT_EQ(drive.last, kDetourSeconds - 1);
  int recalculated = 0;
  for (const Line& line : drive.log) {
    // The first fixes on the road replace the route from the start point by one from the vehicle.
    if (line.f[0] != "route" || line.t < 20) continue;
    EXPECT_EQ(line.f[1], "8") << "t=" << line.t;
    ++recalculated;
    bool ahead = false;
    for (int t = line.t; t <= line.t + 3 && !ahead; ++t) ahead = drive.RouteAhead(t, 1);
    EXPECT_TRUE(ahead) << "t=" << line.t << ": the new route is not ahead of the vehicle";
  }
  EXPECT_GT(recalculated, 0);
}

// The motion feedback of the map mode on the device (pan.txt, north-up): around each command of the script the
// view and the feedback's counts.
struct Motion {
  std::string command;
  Point before, after;
  double scale = 0;
  int width = 0, height = 0;
  int zooms = 0, zoom_frames = 0, shifts = 0, shift_frames = 0, surfaces = 0;
  std::string surface;
};

TEST_F(MapDriveBindlach, MapModeFeedbackFollowsThePanScript) {
  BindlachRun run("pan");
  const std::string folder = run.Folder();
  ASSERT_EQ(RunIn(folder, run.MapDrive(kData + "/drive.nmea", std::string("--mode map --north-up --script ") +
                                                                   PAN_SCRIPT + " --log pan.log")),
            0)
      << Read(folder + "/last.err");
  std::vector<Motion> motions;
  std::string command;
  for (const Line& line : ParseLog(Read(folder + "/pan.log"))) {
    if (line.f[0] == "script") command = line.f[1];
    if (line.f[0] != "motion" || line.f.size() < 12) continue;
    if (line.f[1] == "before") {
      Motion m;
      m.command = command;
      m.before = ParsePoint(line.f[2]);
      motions.push_back(m);
      continue;
    }
    Motion& m = motions.back();
    m.after = ParsePoint(line.f[2]);
    m.scale = std::atof(line.f[3].c_str());
    EXPECT_EQ(line.f[4], "0.0") << "north-up";
    std::sscanf(line.f[5].c_str(), "%dx%d", &m.width, &m.height);
    m.zooms = std::atoi(line.f[6].c_str());
    m.zoom_frames = std::atoi(line.f[7].c_str());
    m.shifts = std::atoi(line.f[8].c_str());
    m.shift_frames = std::atoi(line.f[9].c_str());
    m.surfaces = std::atoi(line.f[10].c_str());
    m.surface = line.f[11];
  }
  ASSERT_EQ(motions.size(), 8u);
  // The drags and the arrow key: the view moves against the stylus by whole per cent of the window, so at one scale
  // the move in degrees per pixel of those per cent is the same for each of them.
  const struct {
    size_t index;
    int dx, dy;  // the stylus's move (the arrow key as the step it scrolls)
  } scrolls[] = {{0, -60, 60}, {1, 40, 0}, {4, 24, 0}, {6, -20, -50}};
  double per_pixel_x = 0, per_pixel_y = 0;
  for (const auto& c : scrolls) {
    const Motion& m = motions[c.index];
    SCOPED_TRACE(m.command);
    ASSERT_EQ(m.scale, motions[0].scale);
    const double px = (std::abs(c.dx) * 100 / m.width) * m.width / 100.0;
    const double py = (std::abs(c.dy) * 100 / m.height) * m.height / 100.0;
    const double east = m.after.x - m.before.x, north = m.after.y - m.before.y;
    EXPECT_EQ(east > 0, c.dx < 0);
    if (c.dy == 0) {
      EXPECT_NEAR(north, 0.0, 1e-6);
    } else {
      EXPECT_EQ(north > 0, c.dy > 0);
    }
    if (per_pixel_x == 0) per_pixel_x = std::fabs(east) / px;
    if (per_pixel_y == 0 && c.dy != 0) per_pixel_y = std::fabs(north) / py;
    EXPECT_NEAR(std::fabs(east) / px, per_pixel_x, per_pixel_x * 0.03);
    if (c.dy != 0) {
      EXPECT_NEAR(std::fabs(north) / py, per_pixel_y, per_pixel_y * 0.03);
    }
  }
  // A drag that ends where it started scrolls nothing.
  EXPECT_EQ(motions[2].after.x, motions[2].before.x);
  EXPECT_EQ(motions[2].after.y, motions[2].before.y);
  // The zoom keys: one animation each, at most five frames; the arrow key: one shift of one frame.
  EXPECT_EQ(motions[3].zooms, motions[2].zooms + 1);
  EXPECT_GE(motions[3].zoom_frames, 0);
  EXPECT_LE(motions[3].zoom_frames, 5);
  EXPECT_EQ(motions[7].zooms, motions[6].zooms + 1);
  EXPECT_LE(motions[7].zoom_frames, 5);
  EXPECT_EQ(motions[4].shifts, motions[3].shifts + 1);
  EXPECT_EQ(motions[4].shift_frames, 1);
  // The new size: the next drag makes a new surface of three by three windows.
  EXPECT_EQ(motions[5].width, 198);
  EXPECT_EQ(motions[6].surfaces, motions[5].surfaces + 1);
  EXPECT_EQ(motions[6].surface, std::to_string(3 * motions[6].width) + "x" + std::to_string(3 * motions[6].height));
}

// ---- Bad input on copies of the device: each drive runs to its end with exit 0 and the documented fallback ----

// A sentence with its checksum recomputed over the text between '$' and '*'.
std::string WithChecksum(const std::string& sentence) {
  const size_t star = sentence.find('*');
  const std::string body = sentence.substr(1, star == std::string::npos ? std::string::npos : star - 1);
  unsigned sum = 0;
  for (const char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X", sum);
  return "$" + body + tail;
}

// The drive with the fixes of seconds [from, to) moved `degrees` east: the longitude of each GGA and RMC sentence
// rewritten, with its checksum.
std::string MoveEast(const std::string& nmea, int from, int to, double degrees) {
  std::istringstream in(nmea);
  std::string out;
  int fix = -1;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool gga = line.rfind("$GPGGA", 0) == 0, rmc = line.rfind("$GPRMC", 0) == 0;
    fix += gga;
    if ((gga || rmc) && fix >= from && fix < to) {
      Fields f;
      std::istringstream parts(line.substr(0, line.find('*')));
      for (std::string field; std::getline(parts, field, ',');) f.push_back(field);
      std::string& lon = f[gga ? 4 : 5];
      const double value = std::atof(lon.c_str());
      const double moved = std::floor(value / 100) + std::fmod(value, 100) / 60 + degrees;
      char text[32];
      std::snprintf(text, sizeof text, "%03d%07.4f", static_cast<int>(moved), (moved - std::floor(moved)) * 60);
      lon = text;
      line.clear();
      for (size_t i = 0; i < f.size(); ++i) line += (i ? "," : "") + f[i];
      line = WithChecksum(line + "*");
    }
    out += line + "\r\n";
  }
  return out;
}

// Runs mapdrive on the (damaged) copy with `drive` as its drive file.
Drive DriveDamaged(const BindlachRun& run, const std::string& drive, const std::string& arguments) {
  const std::string folder = run.Folder();
  EXPECT_TRUE(platform::testing::WriteFileBytes(folder + "/bad.nmea", drive));
  EXPECT_EQ(RunIn(folder, run.MapDrive(folder + "/bad.nmea", "--log drive.log " + arguments)), 0)
      << Read(folder + "/last.err");
  return LoadDrive(folder, "drive.log");
}

TEST_F(MapDriveBindlach, WithoutJunctionPicturesTheViewShowsTheFrameOnly) {
  BindlachRun run("no_pictures");
  fs::remove_all(run.Root() + "/Travonix/CONFIGFILES/HiWayImages");
  const Drive drive = DriveDamaged(run, CutDrive(Read(kData + "/plain.nmea"), 160), "--tap-before 300");
  EXPECT_EQ(drive.last, 159);
  int descriptions = 0, maps = 0;
  for (const Line& line : drive.log) {
    if (line.f[0] != "junction picture") continue;
    std::istringstream words(line.f[1]);
    std::string link, kind, follow, source, word, result;
    words >> link >> kind >> follow >> source;
    while (words >> word) result = word;
    if (source == "description") {
      ++descriptions;
      EXPECT_EQ(result, "-1") << line.f[1];
    }
    maps += source == "map" && result == "1";
  }
  EXPECT_GT(descriptions, 0);
  EXPECT_GT(maps, 0);
}

TEST_F(MapDriveBindlach, AMinuteOffTheMapAndBack) {
  // From second 60 the fixes lie 0.7 degrees east, beyond the extract, for a minute.
  const std::string moved = MoveEast(CutDrive(Read(kData + "/plain.nmea"), 180), 60, 120, 0.7);
  BindlachRun run("off_map");
  const Drive drive = DriveDamaged(run, moved, "--frames frames --every 1");
  EXPECT_EQ(drive.last, 179);
  int away = 0, arrow = 0;
  for (const MapState& m : drive.maps) {
    if (m.t < 63 || m.t >= 120) continue;
    away += m.marker.x > 12.2;
    arrow += m.arrow;
  }
  EXPECT_GT(away, 50) << "the marker follows the fixes off the map";
  EXPECT_GT(arrow, 50) << "the arrow window points to the destination";
  // Off the map the marker is drawn on the background.
  const MapState* off = drive.MapAt(90);
  ASSERT_NE(off, nullptr);
  const int sx = drive.screen.left + off->x, sy = drive.screen.top + off->y;
  EXPECT_GT(CountColour(drive.Frame(90, 1), Box{sx - 12, sy - 12, sx + 13, sy + 13}, kMarkerRed), 20);
  // Once the server matches the vehicle to a street again, the arrow window goes.
  int matched = -1;
  for (const Line& line : drive.log) {
    if (matched < 0 && line.t >= 120 && line.f[0] == "position" && line.f[3] == "1") matched = line.t;
  }
  ASSERT_GT(matched, 0);
  ASSERT_NE(drive.MapAt(matched), nullptr);
  EXPECT_FALSE(drive.MapAt(matched)->arrow) << "t=" << matched;
  // Back on the road: the route and the following within three fixes.
  bool back = false;
  for (int t = 120; t <= 123 && !back; ++t) {
    const MapState* m = drive.MapAt(t);
    back = m != nullptr && m->has_route && m->marker.x < 12.0 && drive.look_ahead.Holds(m->x, m->y) &&
           drive.RouteAhead(t, 1);
  }
  EXPECT_TRUE(back);
}

TEST_F(MapDriveBindlach, ADriveCutAfterAMinuteLeavesThePageWorking) {
  BindlachRun run("cut");
  ASSERT_TRUE(platform::testing::WriteFileBytes(run.Folder() + "/late.txt",
                                                "at 59 key 78\nat 59 key ADD\nat 59 answer 470\nat 59 click #583\n"));
  const Drive drive = DriveDamaged(run, CutDrive(Read(kData + "/plain.nmea"), 60), "--script late.txt");
  ASSERT_FALSE(drive.log.empty());
  EXPECT_EQ(drive.last, 59);
  const MapState* last = drive.MapAt(59);
  ASSERT_NE(last, nullptr);
  // The keys of the last second reached the page: north-up and zoomed in; Stop, answered with the menu, ends the
  // trip through the controller.
  EXPECT_FALSE(last->heading_up);
  EXPECT_LT(last->scale, drive.MapAt(58)->scale);
  bool stopped = false;
  std::string calls;
  for (const Line& line : drive.log) {
    if (line.f[0] == "call") calls += line.f[1] + " ";
    if (line.f[0] == "script") calls += "[" + line.f[1] + "] ";
    stopped |= line.f[0] == "call" && line.f[1].rfind("StartStopTrip", 0) == 0;
  }
  EXPECT_TRUE(stopped) << calls;
}

TEST_F(MapDriveBindlach, SettingsOutOfRangeFallBackToTheirDefaults) {
  BindlachRun run("settings");
  {
    // Appended in the file's own UTF-16LE.
    const std::string text =
        "[Map]\r\nRouteWidth=500\r\nMinAngleDiff=-5\r\nSensitiveAreaWidth=1000\r\nNonScrollRect=90,-3,50,46\r\n"
        "PointResolution=nan\r\nSpeed range=x-y, 5, 0-1, -, 1e999-2, 30--1\r\n[AutoZoomDelay]\r\nDelay=99999\r\n"
        "[SchematicAttribs]\r\nRadius=0\r\n";
    std::string wide;
    for (const char c : text) wide += std::string{c, '\0'};
    const std::string ini = run.Root() + "/Travonix/TX.ini";
    ASSERT_TRUE(platform::testing::WriteFileBytes(ini, Read(ini) + wide));
  }
  const Drive drive = DriveDamaged(run, CutDrive(Read(kData + "/plain.nmea"), 90), "--frames frames --every 5");
  EXPECT_EQ(drive.last, 89);
  // The default rectangles: 20 per cent of the map on each side.
  const int width = drive.screen.right - drive.screen.left + 2, height = drive.screen.bottom - drive.screen.top + 2;
  EXPECT_EQ(drive.non_scroll.left, width * 20 / 100);
  EXPECT_EQ(drive.non_scroll.top, height * 20 / 100);
  EXPECT_EQ(drive.non_scroll.right, width - width * 20 / 100);
  // Of the speed ranges only the one readable pair is kept: 1 km across the map once the vehicle moves.
  int routes = 0;
  for (const MapState& m : drive.maps) {
    if (m.t < 5) continue;
    EXPECT_NEAR(m.scale, 1000.0 / (width - 2), 0.01) << "t=" << m.t;
    if (m.t % 5 == 0 && m.t > 5 && !m.view) routes += drive.RouteAhead(m.t, 5);
  }
  EXPECT_GT(routes, 0) << "the route is drawn with the default width";
}

// A long drive from `from` in a copy of the device: planned, recorded with a dropout at `dropout` and driven with
// the CI drive's script.
Drive DriveFrom(const BindlachRun& run, const std::string& from, int dropout) {
  const std::string folder = run.Folder();
  EXPECT_TRUE(PlanRoute(folder, run.Root(), from)) << Read(folder + "/last.err");
  std::string vias = Read(folder + "/vias.txt");
  std::replace(vias.begin(), vias.end(), '\n', ' ');
  EXPECT_EQ(RunIn(folder, kBin + "/mkdrive " + kBaseMap + " --from " + from + " --to " + Destination() + " " + vias +
                              " --out long.nmea --seed 7 --dropout " + std::to_string(dropout) + "+30"),
            0)
      << Read(folder + "/last.err");
  EXPECT_TRUE(platform::testing::WriteFileBytes(folder + "/keys.txt", kCiScript));
  EXPECT_EQ(RunIn(folder, kBin + "/mapdrive --device '" + run.Root() + "' --from " + from + " --to-address " +
                              kDestination + " --drive long.nmea --frames frames --every 5 --tap-before 300 "
                              "--script keys.txt --speech wav:drive.wav --log drive.log"),
            0)
      << Read(folder + "/last.err");
  return LoadDrive(folder, "drive.log");
}

// Junction pictures of the drive by what they show: a description picture on a motorway link, picture 0 for a far
// advice (kind 37).
struct PictureCounts {
  int motorway_descriptions = 0;
  int far = 0;
};
PictureCounts CountPictures(const Drive& drive) {
  PictureCounts counts;
  for (const Line& line : drive.log) {
    if (line.f[0] != "junction picture" || line.f.size() < 3) continue;
    std::istringstream words(line.f[1]);
    std::string link, kind, follow, source, number;
    words >> link >> kind >> follow >> source >> number;
    if (source == "description" && line.f[2] == "highway 1") ++counts.motorway_descriptions;
    if (kind == "37" && source == "description" && number == "0") ++counts.far;
  }
  return counts;
}

// The demonstration drive from the B 85 north of Neudrossenfeld, its dropout at 120 s: the CI drive's checks and
// picture 0 for the far advice.
TEST_F(MapDriveBindlach, TheDemonstrationDriveReachesBindlach) {
  BindlachRun run("demo");
  const Drive drive = DriveFrom(run, kDemoFrom, 120);
  CheckFullDrive(drive, kManualZoom, 120);
  CheckDropout(drive, 120);
  EXPECT_GT(CountPictures(drive).far, 0);
}

// From the A 70 before its junction with the A 9 (routes of 10 km and more, too long for CI): a description
// picture on the motorway.
TEST_F(MapDriveBindlach, TheMotorwayDriveReachesBindlach) {
  BindlachRun run("motorway");
  const Drive drive = DriveFrom(run, kMotorwayFrom, 120);
  // The route turns back from the A 9 under the motorway it came on.
  CheckFullDrive(drive, kManualZoom, 120, true);
  CheckDropout(drive, 120);
  EXPECT_GT(CountPictures(drive).motorway_descriptions, 0);
}

}  // namespace
