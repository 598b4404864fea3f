// Every tool follows the same command-line conventions: --help prints the usage on stdout and exits 0, an unknown
// option exits 2 naming the tool on stderr, and an argument the 8-bit code page cannot carry exits 1 naming it.
// The table runs the built programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "tools/common/tests/tool_runs.h"

namespace {

using tool_runs::RunTool;
using tool_runs::ToolRun;

std::map<std::string, std::string> Tools() { return tool_runs::Tools(TOOL_COMMANDS); }

// The folder the tools run in: a fresh temporary folder, or, when TOOL_TEST_FOLDER names one (the second run of
// these tests), a folder of that name inside it, so every path the tools get passes through that name.
class WorkFolder {
 public:
  explicit WorkFolder(const std::string& prefix) : m_temp(prefix) {
    const char* name = std::getenv("TOOL_TEST_FOLDER");
    m_path = m_temp.Path();
    if (m_path.empty() || name == nullptr || *name == '\0') return;
    m_path += "/" + std::string(name);
    std::error_code code;
    if (!std::filesystem::create_directory(m_path, code)) m_path.clear();
  }
  // Empty when the folder could not be made; tests assert on it.
  const std::string& Path() const { return m_path; }

 private:
  platform::testing::TempFolder m_temp;
  std::string m_path;
};

struct Convention {
  const char* tool;
  const char* usage_line;     // a line the usage printed by --help holds
  bool refuses_unknown;       // exits 2 with "<tool>: unknown option" (the archive tool keeps its own usage)
  const char* eight_bit_args; // arguments with a Cyrillic name the tool must refuse; nullptr when it takes UTF-8
};

constexpr Convention kConventions[] = {
    {"mkbasemap", "--grid WxH", true, "--out \xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0"},
    {"mapinfo", "--rect X1,Y1,X2,Y2", true, "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.lvl"},
    {"osm2base", "--country CC", true, "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.osm --out out"},
    {"maprender", "--variant alt", true, "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.lvl"},
    {"mapsearch", "--radius METRES", true, "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.lvl cities A"},
    {"mapview", "--screenshot OUT.png", true, "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.lvl --headless"},
    {"fsrtool", "--collation 0-3", true, "dump \xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.fsr"},
    {"uidemo", "--script file", true, nullptr},
    {"controlsdemo", "--script file", true, nullptr},
    {"platform_tour", "<work folder>", true, nullptr},
    {"vxa32", "Usage: VXA32 <command>", false, "l \xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0"},
    {"navserver-cli", "--device ROOT", true, nullptr},
    {"mkdevice", "--out ROOT", true, nullptr},
    {"gpsreplay", "--serial DEVICE", true, nullptr},
    {"mkdrive", "--talker GP|GN", true, nullptr},
    {"guidecli", "junctions B --from LON,LAT", true, nullptr},
    {"mktmc", "--program-tmc DIR", true, "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0 s.txt --program-tmc p"},
    {"tmcenc", "--out FILE", true, nullptr},
    {"tmcreplay", "--program-tmc DIR", true, nullptr},
    {"uidata", "--data DIR --out DIR", true, nullptr},
};

TEST(ToolConventions, HelpUnknownOptionsAndEightBitArguments) {
  const std::map<std::string, std::string> tools = Tools();
  WorkFolder folder("tool_conventions");
  ASSERT_FALSE(folder.Path().empty());
  size_t tested = 0;
  for (const Convention& c : kConventions) {
    const auto found = tools.find(c.tool);
    if (found == tools.end()) continue;  // not built here (osm2base needs libosmium)
    SCOPED_TRACE(c.tool);
    ++tested;
    const ToolRun help = RunTool(found->second, "--help", folder.Path());
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find(c.usage_line), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    const ToolRun unknown = RunTool(found->second, "--no-such-option", folder.Path());
    if (c.refuses_unknown) {
      EXPECT_EQ(unknown.code, 2);
      EXPECT_EQ(unknown.err.rfind(std::string(c.tool) + ": unknown option --no-such-option\n", 0), 0u) << unknown.err;
      EXPECT_NE(unknown.err.find(c.usage_line), std::string::npos) << unknown.err;
      EXPECT_EQ(unknown.out, "");
    } else {
      EXPECT_NE(unknown.code, 0);
    }

    if (c.eight_bit_args != nullptr) {
      const ToolRun cyrillic = RunTool(found->second, c.eight_bit_args, folder.Path());
      EXPECT_EQ(cyrillic.code, 1);
      EXPECT_NE(cyrillic.err.find("cannot be represented in the 8-bit code page"), std::string::npos) << cyrillic.err;
      EXPECT_NE(cyrillic.err.find("\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0"), std::string::npos) << cyrillic.err;
    }
  }
  EXPECT_GE(tested, 10u);
}

// Every tool that reads a point reads it by the one LON,LAT rule, and a point it refuses is a usage error: exit 2,
// the tool's name and the refused text on stderr, nothing done. The points are near misses of good ones.
TEST(ToolConventions, ABadPointIsAUsageError) {
  const std::map<std::string, std::string> tools = Tools();
  WorkFolder folder("tool_points");
  ASSERT_FALSE(folder.Path().empty());
  // navserver-cli reads its points in commands; it wants a device tree before it runs any.
  std::filesystem::create_directories(folder.Path() + "/device/Travonix");
  const struct {
    const char* tool;
    const char* arguments;
    const char* refused;
  } cases[] = {
      {"mkbasemap", "--grid 4x4 --spacing 0.002 --origin 8.4,49x --levels 1 --out town", "8.4,49x"},
      {"maprender", "m.lvl --centre 8.4\\;49 --scale 5 --size 64x64 -o v.png", "8.4;49"},
      {"mapsearch", "m.lvl around 8.4,91 --radius 300", "8.4,91"},
      {"mkdrive", "B --from 11.5,50 --via 11.55,50,3 --to 11.6,50 --out d.nmea", "11.55,50,3"},
      {"mkdrive", "B --from 11.5,50 --to nan,50 --out d.nmea", "nan,50"},
      {"guidecli", "junctions B --from '11.5, 50' --to 11.6,50.1", "11.5, 50"},
      {"guidecli", "drive B --from 11.5,50 --to 11.6,+50.1 --language german", "11.6,+50.1"},
      {"navserver-cli", "--device device -e 'dest point 200,50'", "dest point 200,50"},
      {"navserver-cli", "--device device -e 'route --from 11.5,50.1x'", "11.5,50.1x"},
      {"navserver-cli", "--device device -e 'between 11.5,50 11.6'", "11.6"},
      {"navserver-cli", "--device device -e 'multileg 11.5,50 11.6,50 inf,50'", "inf,50"},
  };
  size_t tested = 0;
  for (const auto& c : cases) {
    const auto found = tools.find(c.tool);
    if (found == tools.end()) continue;
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
    ++tested;
    const ToolRun run = RunTool(found->second, c.arguments, folder.Path());
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_EQ(run.err.rfind(std::string(c.tool) + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.refused), std::string::npos) << run.err;
  }
  EXPECT_GE(tested, 8u);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/town"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/d.nmea"));
}

// A map under a folder whose name the 8-bit code page carries but ASCII does not: the shell hands the name in
// UTF-8, the tools convert it once and the platform layer names the files in UTF-8 on disk again, so every tool
// that writes or reads the map finds it (it used to write "KÃ¤rten" or not find the map at all).
TEST(ToolConventions, MapsUnderAFolderNamedWithUmlautsAreWrittenAndRead) {
  const std::map<std::string, std::string> tools = Tools();
  WorkFolder folder("tool_umlauts");
  ASSERT_FALSE(folder.Path().empty());
  const std::string map = "'K\xC3\xA4rten/maps/basemap.lvl'";
  const struct {
    const char* tool;
    std::string arguments;
  } steps[] = {
      {"mkbasemap", "--grid 4x4 --spacing 0.002 --origin 8.4,49 --levels 1 --out 'K\xC3\xA4rten'"},
      {"mapinfo", map},
      {"mapinfo", "--check 'K\xC3\xA4rten/maps'"},
      {"mapsearch", map + " postal 7"},
      {"maprender", map + " --centre 8.403,49.003 --scale 5 --size 64x64 -o 'K\xC3\xA4rten/view.png'"},
      {"fsrtool", "dump 'K\xC3\xA4rten/maps/Countries.fsr'"},
  };
  for (const auto& step : steps) {
    const auto found = tools.find(step.tool);
    if (found == tools.end()) continue;
    SCOPED_TRACE(std::string(step.tool) + " " + step.arguments);
    const ToolRun run = RunTool(found->second, step.arguments, folder.Path());
    EXPECT_EQ(run.code, 0) << run.err;
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path() + "/K\xC3\xA4rten/maps/basemap.lvl"));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path() + "/K\xC3\xA4rten/view.png"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/K\xC3\x83\xC2\xA4rten"));
}

// Every tool at work on small inputs made here, each path given whole (absolute, so under the second run it holds
// the folder named with umlauts and blanks): the map and its network, a route, a drive and its replay, the traffic
// tables, groups and their replay, a device and the server on it. Each step reads what the steps before wrote, so
// a tool that loses a path on its way to a file fails its step or the next.
TEST(ToolConventions, EveryToolWorksOnSmallInputsWhereverItsFilesAre) {
  const std::map<std::string, std::string> tools = Tools();
  WorkFolder folder("tool_inputs");
  ASSERT_FALSE(folder.Path().empty());
  const std::string f = folder.Path();
  // A line of the grid's middle column (x 11.52, a crossing every 0.004 degrees from 49.9) and one jam on it.
  platform::testing::WriteFileBytes(f + "/locations.txt",
                                    "area|1|Deutschland|0\narea|2|Rasterland|1\nline|100|B27|S\xC3\xBC" "d|Nord|2|1\n"
                                    "point|1001|100|11.52|49.904|Reihe 1|Landstra\xC3\x9F" "e|2\n"
                                    "point|1002|100|11.52|49.908|Reihe 2|Landstra\xC3\x9F" "e|2\n"
                                    "point|1003|100|11.52|49.912|Reihe 3|Landstra\xC3\x9F" "e|2\n");
  platform::testing::WriteFileBytes(f + "/jam.txt", "5 1002 101 1 1 0\n");
  const std::string q = "'" + f;  // the folder, quoted for the shell with what follows up to the closing quote
  const struct {
    const char* tool;
    std::string arguments;
    std::string printed;  // a text stdout holds
    std::string written;  // a file the step writes, below the folder
  } steps[] = {
      {"mkbasemap", "--grid 10x10 --spacing 0.004 --origin 11.5,49.9 --seed 5 --levels 1 --out " + q + "/town'", "",
       "/town/kwa/mapa.rd"},
      {"mapinfo", q + "/town/maps/basemap.lvl'", "map: " + f + "/town/maps/basemap.lvl\n", ""},
      {"netinfo", q + "/town/kwa/mapa.rd'", "map set: " + f + "/town/kwa/mapa.rd\n", ""},
      {"routecli", "route " + q + "/town' --from 11.5201,49.902 --to 11.5201,49.918 --geojson " + q + "/route.json'",
       "route found", "/route.json"},
      {"mkdrive", q + "/town' --from 11.5201,49.902 --to 11.5201,49.918 --out " + q + "/drive.nmea' --truth " + q +
                      "/drive.csv'",
       "", "/drive.csv"},
      {"gpsreplay", q + "/town' " + q + "/drive.nmea'", "Landstra\xC3\x9F" "e", ""},
      {"guidecli", "junctions " + q + "/town' --from 11.5201,49.902 --to 11.5201,49.918", "Landstra\xC3\x9F" "e", ""},
      {"mktmc", q + "/town' " + q + "/locations.txt' --program-tmc " + q + "/program'", " locations, ",
       "/town/tmc/Loc2Cookie.fsr"},
      {"tmcenc", q + "/jam.txt' --out " + q + "/jam.groups'", "1 messages", "/jam.groups"},
      {"tmcreplay", q + "/town' " + q + "/jam.groups' --program-tmc " + q + "/program'", "Stau", ""},
      {"mkdevice", "--out " + q + "/device' --dataset 'Grid=" + f + "/town' --program-tmc " + q + "/program'", "",
       "/device/Travonix/NavServer.ini"},
      {"navserver-cli",
       "--device " + q + "/device' -e open -e 'gps-file \"" + f + "/drive.nmea\"' -e 'wait-for position'",
       "\tposition\t", ""},
  };
  size_t tested = 0;
  for (const auto& step : steps) {
    const auto found = tools.find(step.tool);
    if (found == tools.end()) continue;
    SCOPED_TRACE(std::string(step.tool) + " " + step.arguments);
    ++tested;
    const ToolRun run = RunTool(found->second, step.arguments, f);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find(step.printed), std::string::npos) << run.out;
    if (!step.written.empty()) {
      EXPECT_TRUE(std::filesystem::is_regular_file(f + step.written)) << step.written;
    }
  }
  EXPECT_EQ(tested, std::size(steps));
}

}  // namespace
