// Scripted sessions of bin/loxbridgezed on the headless host, on a copy of a small grid town made by mkbasemap at
// test time: the main menu, the about box, the area mode with a marked and estimated area, the return to the main
// menu and the settings written at the end; and the refusals of the main menu and the map view, one run each. The
// debug log, where the sessions look for the messages shown, is UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "foundation/file_pool.h"
#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Metres between two points given in degrees (a sphere suffices for distances of a few hundred metres).
double MetresBetween(double x1, double y1, double x2, double y2) {
  constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
  constexpr double kMetresPerDegree = 6371000.0 * kRadiansPerDegree;
  const double dx = (x2 - x1) * std::cos((y1 + y2) / 2 * kRadiansPerDegree);
  return std::hypot(dx, y2 - y1) * kMetresPerDegree;
}

// Where the engine places a house number on the street of a town whose name begins with `street`, as the place
// search asks it: the town by name, the street among the town's objects, the number located on it.
bool HouseNumberPosition(const std::string& base_map, const std::string& town, const std::string& street,
                         uint16_t number, double& x, double& y) {
  MapRetrievalEngine engine(FilePool::Create(1024));
  if (!engine.Open(base_map + "/maps/basemap.lvl")) return false;
  int32_t area = -1;
  for (CityIteratorPtr towns = engine.FindCities(town, 0); towns && towns->IsValid(); towns->Next()) {
    if (towns->Current() && towns->Current()->Name() == town) area = towns->Current()->AreaId();
  }
  if (area == -1) return false;
  engine.SetQueryOptions(QueryOptions{});
  for (ResultSetPtr objects = engine.QueryInArea(area, street); objects && objects->IsValid(); objects->Next()) {
    const GeoMoleculePtr found = objects->Current();
    if (!found || found->AreaId() != area || found->Name().rfind(street, 0) != 0) continue;
    HouseNumber wanted;
    wanted.number = number;
    if (!found->HasHouseNumber(wanted)) continue;
    const MoleculePosition position = found->LocateHouseNumber(wanted);
    x = position.x;
    y = position.y;
    return true;
  }
  return false;
}

class LoxbridgeZedSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(std::string(GRID_MAP) + "/maps")) << "the grid map fixture is missing";
    ASSERT_FALSE(m_work.Path().empty());
    fs::copy(GRID_MAP, Map(), fs::copy_options::recursive);
    std::ofstream(Map() + "/maps/exportdata.ini") << "0.000061469866\n0.0022\n0.65\n";
    fs::create_directories(Custom());
    fs::create_directories(m_work.Path() + "/build/demo");
  }
  void TearDown() override {
    if (!HasFailure() || m_work.Path().empty()) return;
    std::error_code ignored;
    fs::remove_all("loxbridgezed_pictures", ignored);
    fs::copy(m_work.Path() + "/build/demo", "loxbridgezed_pictures", fs::copy_options::recursive, ignored);
  }

  std::string Map() const { return m_work.Path() + "/grid"; }
  std::string Custom() const { return m_work.Path() + "/custom"; }
  std::string Registry() const { return m_work.Path() + "/hkcu.txt"; }
  std::string Log() const { return m_work.Path() + "/debug.log"; }
  // The names in the custom-maps folder, hidden ones included.
  std::vector<std::string> CustomEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Custom())) names.push_back(entry.path().filename().string());
    return names;
  }

  void WriteRegistry(const std::string& base_map, const std::string& custom, const std::string& extra = {}) {
    std::ofstream(Registry()) << "[Software\\Quorvil\\Dorvane]\n\"BaseMap\"=sz:\"" << base_map
                              << "\"\n\"CustomMaps\"=sz:\"" << custom << "\"\n" << extra;
  }

  // Runs a script from the scratch folder; the exit code.
  int Run(const std::string& script, const std::string& environment = {}) {
    std::error_code ignored;
    fs::remove(Log(), ignored);
    const std::string command = "cd " + Quoted(m_work.Path()) + " && " + environment + " PLATFORM_REGISTRY_HKCU=" +
                                Quoted(Registry()) + " PLATFORM_DRIVE_C=" + Quoted(m_work.Path()) +
                                " PLATFORM_DEBUG_LOG=" + Quoted(Log()) + " " + Quoted(LOXBRIDGEZED) +
                                " --host headless --fake-clock 1000000 --script " + Quoted(script) + " 2>" +
                                Quoted(m_work.Path() + "/stderr.txt");
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  platform::testing::TempFolder m_work{"loxbridgezed_session"};
};

TEST_F(LoxbridgeZedSession, AnAreaExportedAfterACancelAndTheSettingsSavedAtTheEnd) {
  // A language outside the table becomes German (2); the saved rectangle gives the window its place and size.
  WriteRegistry(Map(), Custom(),
                "\"Language\"=dword:00000007\n\"WinPosSize\"=sz:\"100 50 700 850\"\n\"WriteStats\"=dword:00000001\n");
  ASSERT_EQ(Run(GRID_SCRIPT), 0) << ReadFile(m_work.Path() + "/stderr.txt");

  const std::string log = ReadFile(Log());
  // The about box with the program's title, then area mode and back.
  EXPECT_NE(log.find("MessageDialog LoxbridgeZed 2.0: Über LoxbridgeZed"), std::string::npos) << log;
  const size_t area = log.find("loxbridgezed: mode 1");
  ASSERT_NE(area, std::string::npos) << log;
  EXPECT_NE(log.find("loxbridgezed: mode 0", area), std::string::npos) << log;
  // The grid map has its figures: no notice.
  EXPECT_EQ(log.find("MessageBox Hinweis"), std::string::npos) << log;
  for (const char* picture : {"lz_main_menu.png", "lz_area.png", "lz_progress.png", "lz_route.png"}) {
    EXPECT_TRUE(fs::exists(m_work.Path() + "/build/demo/" + picture)) << picture;
  }
  // The first export was held and cancelled silently, the second ran to its end and asked how to go on.
  EXPECT_NE(log.find("loxbridgezed: export held in step 1"), std::string::npos) << log;
  EXPECT_EQ(log.find("Export fehlgeschlagen"), std::string::npos) << log;
  EXPECT_NE(log.find("MessageDialog Wie wollen Sie fortfahren?: Der Export der Karte ist abgeschlossen."),
            std::string::npos)
      << log;
  // Only the finished extracts, under their names: no staging folder of any run.
  std::vector<std::string> entries = CustomEntries();
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"grid4", "gridroute"}));
  for (const char* extract : {"grid4", "gridroute"}) {
    EXPECT_TRUE(fs::exists(Custom() + "/" + extract + "/maps/mapa.lvl")) << extract;
    EXPECT_TRUE(fs::exists(Custom() + "/" + extract + "/kwa/mapa.rd")) << extract;
    EXPECT_TRUE(fs::exists(Custom() + "/" + extract + "/db")) << extract;
  }
  // The route: one leg found, its totals shown; the area extract has no data.ini, the route's names its two
  // points, both picked on the map (user-defined).
  EXPECT_NE(log.find("route leg 1: kind 8"), std::string::npos) << log;
  EXPECT_NE(log.find("loxbridgezed: route totals 3."), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(Custom() + "/grid4/data.ini"));
  const std::string data_ini = ReadFile(Custom() + "/gridroute/data.ini");
  EXPECT_NE(data_ini.find("[MapSpecific]"), std::string::npos) << data_ini;
  for (const char* key : {"\n0=2|11.00", "\n1=2|11.04"}) EXPECT_NE(data_ini.find(key), std::string::npos) << data_ini;
  EXPECT_EQ(data_ini.find("\n2="), std::string::npos) << data_ini;
  EXPECT_EQ(std::count(data_ini.begin(), data_ini.end(), '|'), 2 * 10) << data_ini;
  EXPECT_EQ(std::count(data_ini.begin(), data_ini.end(), '<'), 2) << data_ini;  // "<UDD>" twice
  // The corridor extract routes between its own two points.
  std::string ends[2];
  for (int i = 0; i < 2; ++i) {
    const size_t at = data_ini.find("\n" + std::to_string(i) + "=2|");
    ASSERT_NE(at, std::string::npos) << data_ini;
    const size_t lon = at + 5;
    const size_t lat = data_ini.find('|', lon) + 1;
    ends[i] = data_ini.substr(lon, lat - 1 - lon) + "," + data_ini.substr(lat, data_ini.find('|', lat) - lat);
  }
  const std::string route_file = m_work.Path() + "/route.txt";
  const std::string route = Quoted(ROUTECLI) + " route " + Quoted(Custom() + "/gridroute") + " --from " + ends[0] +
                            " --to " + ends[1] + " > " + Quoted(route_file) + " 2>&1";
  EXPECT_EQ(std::system(route.c_str()), 0);
  EXPECT_EQ(ReadFile(route_file).rfind("kind 8", 0), 0u) << ReadFile(route_file);
  // One statistics line per export.
  const std::string stats = ReadFile(m_work.Path() + "/ExportStats.txt");
  EXPECT_EQ(std::count(stats.begin(), stats.end(), '\n'), 2) << stats;
  EXPECT_NE(stats.find("\tgrid4\tArea\t"), std::string::npos) << stats;
  EXPECT_NE(stats.find("\tgridroute\tRoute\t"), std::string::npos) << stats;

  const std::string registry = ReadFile(Registry());
  EXPECT_NE(registry.find("\"Language\"=dword:00000002"), std::string::npos) << registry;
  EXPECT_NE(registry.find("\"WinPosSize\"=sz:\"100 50 700 850\""), std::string::npos) << registry;
  EXPECT_NE(registry.find("\"Zoomed\"=dword:00000000"), std::string::npos) << registry;
  EXPECT_NE(registry.find("\"BaseMap\"=sz:\"" + Map() + "\""), std::string::npos) << registry;
  EXPECT_NE(registry.find("\"LastMap\"=sz:\"gridroute\""), std::string::npos) << registry;
}

TEST_F(LoxbridgeZedSession, FoldersAndMapsThatCannotBeUsedKeepTheMainMenu) {
  fs::create_directories(m_work.Path() + "/nodb/kwa");
  fs::create_directories(m_work.Path() + "/nodb/maps");
  // Every table there, but no level list.
  fs::copy(Map(), m_work.Path() + "/nolevels", fs::copy_options::recursive);
  for (const auto& entry : fs::directory_iterator(m_work.Path() + "/nolevels/maps")) {
    if (entry.path().extension() == ".lvl") fs::remove(entry.path());
  }
  const struct {
    const char* name;
    std::string base_map;
    std::string custom;
    const char* message;
  } cases[] = {
      {"custom maps folder missing", Map(), m_work.Path() + "/missing",
       "MessageDialog Problem: Ordner ungültig | Der Ordner für eigene Karten"},
      {"base map without db", m_work.Path() + "/nodb", Custom(),
       "MessageDialog Problem: Ordner ungültig | Der Ordner enthält keine Basiskarte:"},
      {"base map without a level list", m_work.Path() + "/nolevels", Custom(), "Laden fehlgeschlagen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRegistry(c.base_map, c.custom);
    ASSERT_EQ(Run(REFUSALS_SCRIPT), 0) << ReadFile(m_work.Path() + "/stderr.txt");
    const std::string log = ReadFile(Log());
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    // Either no switch at all or straight back to the main menu.
    const size_t area = log.find("loxbridgezed: mode 1");
    if (area != std::string::npos) {
      EXPECT_NE(log.find("loxbridgezed: mode 0", area), std::string::npos) << log;
    }
    EXPECT_TRUE(fs::is_empty(Custom()));
  }
}

// The export's refusals and failures on the marked four blocks: each shows its message (or none for a cancel)
// and leaves the custom-maps folder as it was.
TEST_F(LoxbridgeZedSession, ExportRefusalsAndFailuresLeaveTheCustomMapsFolderAsItWas) {
  const std::string mark =
      "click #1002\nclick #7\ngeo-drag 11.01 49.52 11.02 49.51\nclick #1027\nclick #1024\n";
  const struct {
    const char* name;
    const char* map_name;
    const char* before;  // script lines before the export button
    std::string environment;
    const char* message;  // in the debug log; null: none at all
    bool answered;        // the message is a dialog the script answers
  } cases[] = {
      {"empty name", "", "", "", "Bitte geben Sie einen Namen für die Karte ein!", true},
      {"a folder of that name", "taken", "", "",
       "konnte nicht erstellt werden.", true},
      {"a name that is no plain folder name", "grid.", "", "", "konnte nicht erstellt werden.", true},
      {"a map of that name", "complete", "", "", "Unter diesem Namen gibt es schon eine Karte.", true},
      {"too little free space", "small", "", "PLATFORM_DISK_FREE_BYTES=1048576",
       "Es ist nicht genug temporärer Speicherplatz | in ", true},
      {"cancelled in a middle step", "middle", "export-hold 30\n", "", nullptr, false},
      {"a table the export needs is missing", "broken", "", "", "MessageDialog Problem: Export fehlgeschlagen.", true},
  };
  fs::create_directories(Custom() + "/taken");
  fs::create_directories(Custom() + "/complete/kwa");
  fs::create_directories(Custom() + "/complete/maps");
  const std::vector<std::string> before = CustomEntries();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool broken = std::string(c.name).find("missing") != std::string::npos;
    if (broken) fs::remove(Map() + "/maps/ETypeI.fsr");
    WriteRegistry(Map(), Custom());
    std::string script = mark + "type " + c.map_name + "\n" + c.before;
    if (c.answered) script += "answer 1\n";
    script += "click #1025\n";
    if (c.message == nullptr) {
      // The cancel lands once the worker holds in its step.
      script += "wait log loxbridgezed: export held in step 30 120\nactivate Karte wird kopiert\nanswer 1\n"
                "click #3009\nwait gone Karte wird kopiert 120\n";
    } else if (broken) {
      script = mark + "type " + c.map_name + "\nanswer 1\nclick #1025\nwait gone Karte wird kopiert 120\n";
    }
    script += "quit\n";
    const std::string script_file = m_work.Path() + "/case.txt";
    std::ofstream(script_file) << script;
    ASSERT_EQ(Run(script_file, c.environment), 0) << ReadFile(m_work.Path() + "/stderr.txt");
    const std::string log = ReadFile(Log());
    if (c.message != nullptr) {
      EXPECT_NE(log.find(c.message), std::string::npos) << log;
    } else {
      EXPECT_NE(log.find("loxbridgezed: export held in step 30"), std::string::npos) << log;
      EXPECT_EQ(log.find("MessageDialog"), std::string::npos) << log;
    }
    EXPECT_EQ(CustomEntries(), before);
    EXPECT_TRUE(fs::is_empty(Custom() + "/taken"));
  }
}

// The route export's refusals and failures on two route points of the grid: each shows its message (or none for
// a cancel) and leaves the custom-maps folder as it was.
TEST_F(LoxbridgeZedSession, RouteRefusalsAndFailuresLeaveTheCustomMapsFolderAsItWas) {
  const std::string one_point = "click #1003\nclick #8\ngeo-click 11.005 49.5125\n";
  const std::string two_points = one_point + "geo-click 11.045 49.5125\n";
  const struct {
    const char* name;
    std::string points;
    const char* map_name;
    std::string environment;
    const char* message;  // in the debug log; null: none at all (a cancel)
  } cases[] = {
      {"one route point", one_point, "one", "", "Eine Route braucht mindestens zwei Routenpunkte."},
      // The calculation's own message, once for the corridor shown and once more for the export.
      {"two identical points", one_point + "geo-click 11.005 49.5125\nanswer 1\n", "same", "",
       "Zwischen Punkt 1 und Punkt 2 gibt es keine Route."},
      {"empty name", two_points, "", "", "Bitte geben Sie einen Namen für die Karte ein!"},
      {"a folder of that name", two_points, "taken", "", "konnte nicht erstellt werden."},
      {"a name that is no plain folder name", two_points, "a|b", "", "konnte nicht erstellt werden."},
      {"too little free space", two_points, "small", "PLATFORM_DISK_FREE_BYTES=1048576",
       "Es ist nicht genug temporärer Speicherplatz | in "},
      {"cancelled in its first step", two_points, "held", "", nullptr},
  };
  fs::create_directories(Custom() + "/taken");
  const std::vector<std::string> before = CustomEntries();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRegistry(Map(), Custom());
    std::string script = c.points + "click #1045\nclick #1024\ntype " + c.map_name + "\n";
    if (c.message != nullptr) {
      script += "answer 1\nclick #1046\n";
    } else {
      script += "export-hold 1\nclick #1046\nwait window Karte wird kopiert\n"
                "activate Karte wird kopiert\nanswer 1\nclick #3009\nwait gone Karte wird kopiert 120\n";
    }
    script += "quit\n";
    const std::string script_file = m_work.Path() + "/case.txt";
    std::ofstream(script_file) << script;
    ASSERT_EQ(Run(script_file, c.environment), 0) << ReadFile(m_work.Path() + "/stderr.txt");
    const std::string log = ReadFile(Log());
    if (c.message != nullptr) {
      EXPECT_NE(log.find(c.message), std::string::npos) << log;
    } else {
      EXPECT_NE(log.find("loxbridgezed: export held in step 1"), std::string::npos) << log;
      EXPECT_EQ(log.find("MessageDialog"), std::string::npos) << log;
    }
    EXPECT_EQ(CustomEntries(), before);
    EXPECT_TRUE(fs::is_empty(Custom() + "/taken"));
  }
}

// The session on the base map of the real extract (label long): an area round Bindlach, cancelled once and then
// exported, a corridor from Bindlach's Hauptstraße (found by the place search) towards Bayreuth, and a POI set sent
// to a copy of the grid town's device. Its custom-maps folder stays for the viewer's session.
TEST(LoxbridgeZedBindlach, AreaAndCorridorExportedOnTheRealMap) {
  const std::string base_map = NORTH_BAYREUTH_BASE_MAP;
  if (!fs::exists(base_map + "/maps")) GTEST_SKIP() << "no base map of the real extract in " << base_map;
  ASSERT_TRUE(fs::is_directory(SERVER_GRID_DEVICE)) << "the server_grid_device fixture is missing";
  const std::string out = BINDLACH_SESSION;
  std::error_code ignored;
  fs::remove_all(out, ignored);
  const std::string custom = out + "/custom";
  fs::create_directories(custom);
  fs::create_directories(out + "/build/demo");
  // The handheld knows its program folder; the POI folder holds one set.
  const std::string device = out + "/device";
  fs::copy(SERVER_GRID_DEVICE, device, fs::copy_options::recursive);
  fs::create_directories(device + "/Windows");
  std::ofstream(device + "/Windows/registry.hklm.txt")
      << "[Software\\Apps\\Kolvo Ostrel]\n\"InstallDir\"=sz:\"\\\\Travonix\"\n";
  const std::string pois = out + "/pois";
  fs::create_directories(pois + "/Bindlach");
  for (const char* file : {"poi.lvl", "poi.dat", "poi.mpl", "poi.nam", "poi.rid"}) {
    std::ofstream(pois + "/Bindlach/" + file, std::ios::binary) << std::string(5000, 'p');
  }
  const std::string registry = out + "/hkcu.txt";
  const std::string log_file = out + "/debug.log";
  std::ofstream(registry) << "[Software\\Quorvil\\Dorvane]\n\"BaseMap\"=sz:\"" << base_map
                          << "\"\n\"CustomMaps\"=sz:\"" << custom << "\"\n\"POIsDir\"=sz:\"" << pois
                          << "\"\n\"Language\"=dword:00000002\n\"WriteStats\"=dword:00000001\n";
  const std::string command = "cd " + Quoted(out) + " && PLATFORM_REGISTRY_HKCU=" + Quoted(registry) +
                              " PLATFORM_DRIVE_C=" + Quoted(out) + " PLATFORM_DEBUG_LOG=" + Quoted(log_file) +
                              " PLATFORM_RAPI_DEVICE=" + Quoted(device) + " " + Quoted(LOXBRIDGEZED) +
                              " --host headless --fake-clock 1000000 --script " + Quoted(BINDLACH_SCRIPT) + " 2>" +
                              Quoted(out + "/stderr.txt");
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(out + "/stderr.txt");

  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(custom)) entries.push_back(entry.path().filename().string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"bindlach", "bindlach-bayreuth"}));
  for (const char* extract : {"bindlach", "bindlach-bayreuth"}) {
    for (const char* folder : {"db", "kwa", "maps"}) {
      EXPECT_TRUE(fs::is_directory(custom + "/" + extract + "/" + folder)) << extract << "/" << folder;
    }
  }
  // Two destination strings, split field by field: kind 2 with their coordinates; the first is the house the place
  // search found, where the engine places that number, the second was picked on the map.
  double house_x = 0.0;
  double house_y = 0.0;
  ASSERT_TRUE(HouseNumberPosition(base_map, "Bindlach", "Hauptstra", 12, house_x, house_y));
  const std::string data_ini = ReadFile(custom + "/bindlach-bayreuth/data.ini");
  for (const char* key : {"0=", "1="}) {
    SCOPED_TRACE(key);
    const size_t at = data_ini.find(std::string("\n") + key);
    ASSERT_NE(at, std::string::npos) << data_ini;
    std::string value = data_ini.substr(at + 3, data_ini.find('\n', at + 1) - at - 3);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    std::vector<std::string> fields;
    std::stringstream cells(value);
    for (std::string cell; std::getline(cells, cell, '|');) fields.push_back(cell);
    ASSERT_EQ(fields.size(), 10u) << value;
    EXPECT_EQ(fields[0], "2") << value;
    const bool first = key[0] == '0';
    if (first) {
      EXPECT_LT(MetresBetween(std::stod(fields[1]), std::stod(fields[2]), house_x, house_y), 50.0) << value;
      EXPECT_EQ(fields[4].rfind("Hauptstra", 0), 0u) << value;
      EXPECT_EQ(fields[4].substr(fields[4].size() - 3), " 12") << value;
      // The town twice and the district from the house's area chain: Bindlach has no districts of its own, so
      // the town stands for its district.
      EXPECT_EQ(fields[3], "Bindlach") << value;
      EXPECT_EQ(fields[5], "Bindlach") << value;
      EXPECT_EQ(fields[6], "Bindlach") << value;
      EXPECT_EQ(fields[7], "Bindlach") << value;
      EXPECT_EQ(fields[8], "95463") << value;
      EXPECT_EQ(fields[9], "") << value;
    } else {
      // The city limit south of Bindlach, as picked.
      EXPECT_NEAR(std::stod(fields[1]), 11.6033, 0.005) << value;
      EXPECT_NEAR(std::stod(fields[2]), 49.9718, 0.005) << value;
      EXPECT_EQ(fields[9], "<UDD>") << value;
    }
  }
  EXPECT_EQ(data_ini.find("\n2="), std::string::npos) << data_ini;

  const std::string log = ReadFile(log_file);
  EXPECT_NE(log.find("route leg 1: kind 8"), std::string::npos) << log;
  EXPECT_EQ(log.find("Export fehlgeschlagen"), std::string::npos) << log;
  size_t questions = 0;
  for (size_t at = log.find("MessageDialog Wie wollen Sie fortfahren?"); at != std::string::npos;
       at = log.find("MessageDialog Wie wollen Sie fortfahren?", at + 1)) {
    ++questions;
  }
  EXPECT_EQ(questions, 2u) << log;
  const std::string stats = ReadFile(out + "/ExportStats.txt");
  const size_t route_line = stats.find("\tbindlach-bayreuth\tRoute\t");
  EXPECT_NE(stats.find("\tbindlach\tArea\t"), std::string::npos) << stats;
  EXPECT_NE(route_line, std::string::npos) << stats;
  EXPECT_LT(stats.find("\tbindlach\tArea\t"), route_line) << stats;
  EXPECT_EQ(std::count(stats.begin(), stats.end(), '\n'), 2) << stats;
  EXPECT_EQ(std::count(stats.begin(), stats.end(), '\t'), 2 * 13) << stats;
  // The POI set on the handheld, whole.
  EXPECT_NE(log.find("MessageDialog Fertig: Karte Bindlach erfolgreich \xc3\xbc" "bertragen"), std::string::npos) << log;
  for (const char* file : {"poi.lvl", "poi.dat", "poi.mpl", "poi.nam", "poi.rid"}) {
    const std::string copied = device + "/Travonix/POI/Bindlach/" + file;
    ASSERT_TRUE(fs::exists(copied)) << copied;
    EXPECT_EQ(fs::file_size(copied), 5000u) << copied;
  }
  const std::string settings = ReadFile(registry);
  EXPECT_NE(settings.find("\"LastMap\"=sz:\"bindlach-bayreuth\""), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"Language\"=dword:00000002"), std::string::npos) << settings;
  for (const char* picture : {"lz_main_menu.png", "lz_about.png", "lz_area.png", "lz_progress.png",
                              "lz_cancel_question.png", "lz_closing_question.png", "lz_place_search.png",
                              "lz_route_options.png", "lz_route.png", "lz_poi.png", "lz_poi_done.png"}) {
    EXPECT_TRUE(fs::exists(out + "/build/demo/" + picture)) << picture;
  }
}

}  // namespace
