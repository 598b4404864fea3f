// Map builds killed (as kill -9 does) or interrupted (Ctrl-C) at their own progress points: mkbasemap, osm2base,
// optjob's clip and lzexport. Each tool's folder afterwards holds the old map or the new one, compared file by file
// with a reference of each (a commit a kill left half done is first completed or undone, as the next run of any
// builder does); the references pass `mapinfo --check`; one more successful run leaves no scratch file.
//
// The moments are drawn from the progress points the tool reports (TRAVONIX_TEST_PROGRESS_LOG), seeded
// (TRAVONIX_TEST_SEED replays a run); TRAVONIX_TEST_KILL_MOMENTS sets how many per tool (10 by default; the `long`
// run takes 100).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/map_folder_commit.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/test_seed.h"

namespace {

namespace fs = std::filesystem;

// Every table the builders write carries its creation time: a fixed one makes two builds of one input equal.
constexpr char kFixedTime[] = "SOURCE_DATE_EPOCH=1700000000";

int RunTool(const std::string& command, const std::string& environment, const std::string& log) {
  const std::string line = std::string(kFixedTime) + " " + environment + " " + command + " > \"" + log + "\" 2>&1";
  return std::system(line.c_str());
}

// Relative path -> bytes of every file below `folder`'s entries `entries` (folders as empty entries), as a reader
// sees them. Files whose name ends in one of `opaque` count by their presence alone (an archive carries the time it
// was packed).
using Tree = std::map<std::string, std::string>;
Tree Contents(const fs::path& folder, const std::vector<std::string>& entries, const std::vector<std::string>& opaque) {
  Tree tree;
  for (const std::string& entry : entries) {
    if (!fs::exists(folder / entry)) continue;
    tree[entry] = "";
    for (auto walk = fs::recursive_directory_iterator(folder / entry); walk != fs::recursive_directory_iterator();
         ++walk) {
      const fs::directory_entry& item = *walk;
      // A builder's staging, old and marker names begin with '.': no reader opens them, the next run removes them.
      if (item.path().filename().string()[0] == '.') {
        walk.disable_recursion_pending();
        continue;
      }
      const std::string name = fs::relative(item.path(), folder).string();
      bool by_presence = item.is_directory();
      for (const std::string& end : opaque) {
        by_presence = by_presence || (name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0);
      }
      tree[name] = by_presence ? std::string() : platform::testing::ReadFileBytes(item.path());
    }
  }
  return tree;
}

// The files a build uses for the time being: staging, old and marker names of a commit (all begin with '.'), the
// optimiser's sort, coordinate, page and description scratch files.
std::vector<std::string> ScratchLeft(const fs::path& folder) {
  std::vector<std::string> left;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    const std::string name = item.path().filename().string();
    if (name[0] == '.' || name.rfind("Coords_Sep", 0) == 0 || name.rfind("array.srt-", 0) == 0 ||
        (name.rfind("map-", 0) == 0 && name.find(".tmp") != std::string::npos) ||
        (name.rfind("rd", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)) {
      left.push_back(fs::relative(item.path(), folder).string());
    }
  }
  return left;
}

// What the next run of any builder does first: a commit a kill left between its renames is undone.
void RecoverCommits(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> markers;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    const std::string name = item.path().filename().string();
    const std::string end = ".commit";
    if (name[0] == '.' && name.size() > end.size() + 1 && name.compare(name.size() - end.size(), end.size(), end) == 0) {
      markers.emplace_back(item.path().parent_path().string(), name.substr(1, name.size() - end.size() - 1));
    }
  }
  for (const auto& [where, tag] : markers) {
    std::string error;
    EXPECT_TRUE(MapFolderCommit::Recover(where, tag, &error)) << error;
  }
}

int Moments() {
  const char* count = std::getenv("TRAVONIX_TEST_KILL_MOMENTS");
  const int moments = count != nullptr ? std::atoi(count) : 10;
  return moments > 0 ? moments : 10;
}

// One tool's scenario: `command(out, variant)` builds map `variant` (0 or 1) into the folder `out`; an empty
// command for variant 0 means the old state is "nothing there" (an export makes a new folder).
struct Scenario {
  std::string name;
  std::vector<std::string> entries;  // what of `out` is compared
  std::vector<std::string> opaque;   // file name ends compared by presence
  std::function<std::string(const std::string& out, int variant)> command;
  std::string check;                 // what `mapinfo --check` reads, relative to `out`; empty for none
  std::function<void(const std::string& out)> prepare = [](const std::string&) {};
};

void Interrupt(const Scenario& scenario, const std::string& work) {
  const std::string logs = work + "/logs";
  fs::create_directories(logs);
  // The references, and the number of progress points of each build.
  Tree reference[2];
  int points[2] = {0, 0};
  for (int variant = 0; variant < 2; ++variant) {
    const std::string out = work + "/reference" + std::to_string(variant);
    scenario.prepare(out);
    const std::string command = scenario.command(out, variant);
    if (command.empty()) continue;
    const std::string progress = logs + "/points" + std::to_string(variant);
    ASSERT_EQ(RunTool(command, "TRAVONIX_TEST_PROGRESS_LOG=" + progress, logs + "/reference.log"), 0)
        << platform::testing::ReadFileBytes(logs + "/reference.log");
    std::istringstream lines(platform::testing::ReadFileBytes(progress));
    for (std::string line; std::getline(lines, line);) ++points[variant];
    reference[variant] = Contents(out, scenario.entries, scenario.opaque);
    ASSERT_FALSE(reference[variant].empty());
    ASSERT_TRUE(ScratchLeft(out).empty());
    if (!scenario.check.empty()) {
      EXPECT_EQ(RunTool(std::string(MAPINFO_COMMAND) + " --check \"" + out + "/" + scenario.check + "\"", "",
                    logs + "/check.log"),
                0)
          << platform::testing::ReadFileBytes(logs + "/check.log");
    }
  }
  ASSERT_GT(points[1], 3) << "the build reports too few progress points";

  const std::string out = work + "/out";
  scenario.prepare(out);
  int current = 0;
  if (const std::string first = scenario.command(out, 0); !first.empty()) {
    ASSERT_EQ(RunTool(first, "", logs + "/first.log"), 0) << platform::testing::ReadFileBytes(logs + "/first.log");
  }
  std::mt19937 random(platform::testing::TestSeed("interrupted " + scenario.name));
  const int moments = Moments();
  for (int moment = 0; moment < moments; ++moment) {
    // Each run builds the map the folder does not hold, so each moment can tell the two apart.
    const int target = reference[0].empty() ? 1 : 1 - current;
    const int total = std::max(points[target], 1);
    const int point = 1 + static_cast<int>(random() % static_cast<unsigned>(total));
    const bool kill = random() % 2 == 0;
    SCOPED_TRACE(scenario.name + (kill ? ": kill -9" : ": Ctrl-C") + " at progress point " + std::to_string(point) +
                 " of " + std::to_string(total));
    const std::string environment =
        std::string(kill ? "TRAVONIX_TEST_KILL_AT_STEP=" : "TRAVONIX_TEST_INTERRUPT_AT_STEP=") + std::to_string(point);
    RunTool(scenario.command(out, target), environment, logs + "/moment.log");
    RecoverCommits(out);
    const Tree now = Contents(out, scenario.entries, scenario.opaque);
    const bool old_map = now == reference[current];
    const bool new_map = now == reference[target];
    EXPECT_TRUE(old_map || new_map) << "neither the old map nor the new one:\n"
                                    << platform::testing::ReadFileBytes(logs + "/moment.log");
    if (!old_map && !new_map) return;
    current = new_map ? target : current;
    if (reference[0].empty() && current == 1) {
      // An export does not replace a finished extract: the user removes it before the next one.
      fs::remove_all(out + "/" + scenario.entries.front());
      current = 0;
    }
  }
  // One more successful run: the new map, and nothing of the killed runs beside it.
  const int target = reference[0].empty() ? 1 : 1 - current;
  ASSERT_EQ(RunTool(scenario.command(out, target), "", logs + "/last.log"), 0)
      << platform::testing::ReadFileBytes(logs + "/last.log");
  EXPECT_TRUE(Contents(out, scenario.entries, scenario.opaque) == reference[target]);
  const std::vector<std::string> left = ScratchLeft(out);
  EXPECT_TRUE(left.empty()) << "left: " << (left.empty() ? "" : left.front());
}

std::string Mkbasemap(const std::string& out, int variant) {
  return std::string(MKBASEMAP_COMMAND) + (variant == 0 ? " --grid 3x3 --origin 11.5,49.9" : " --grid 4x3 --origin 11.51,49.9") +
         " --spacing 0.002 --levels 2 --out \"" + out + "\"";
}

// A small town of OpenStreetMap ways: a grid of `size` x `size` nodes joined along rows and columns.
std::string OsmGrid(int size, double lon, const char* street) {
  std::ostringstream osm;
  osm << "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\">\n";
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      osm << "<node id=\"" << 1 + y * size + x << "\" version=\"1\" timestamp=\"2024-05-01T00:00:00Z\" lat=\""
          << 49.9 + 0.002 * y << "\" lon=\"" << lon + 0.002 * x << "\"/>\n";
    }
  }
  int way = 1000;
  for (int row = 0; row < size; ++row) {
    for (const bool across : {true, false}) {
      osm << "<way id=\"" << way++ << "\" version=\"1\" timestamp=\"2024-05-01T00:00:00Z\">";
      for (int i = 0; i < size; ++i) osm << "<nd ref=\"" << 1 + (across ? row * size + i : i * size + row) << "\"/>";
      osm << "<tag k=\"highway\" v=\"residential\"/><tag k=\"name\" v=\"" << street << ' ' << row << (across ? 'a' : 'b')
          << "\"/></way>\n";
    }
  }
  osm << "</osm>\n";
  return osm.str();
}

class InterruptedBuild : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(m_folder.Path().empty()); }
  const std::string& Work() const { return m_folder.Path(); }

  // A base map with network for the clip and the export: built once per test.
  std::string Base() {
    const std::string base = Work() + "/base";
    EXPECT_EQ(RunTool(std::string(MKBASEMAP_COMMAND) +
                      " --grid 6x6 --spacing 0.002 --origin 11.5,49.9 --levels 2 --out \"" + base + "\"",
                  "", Work() + "/base.log"),
              0)
        << platform::testing::ReadFileBytes(Work() + "/base.log");
    return base;
  }

 private:
  platform::testing::TempFolder m_folder{"interrupted_build"};
};

TEST_F(InterruptedBuild, Mkbasemap) {
  Interrupt({"mkbasemap", {"maps", "kwa", "db"}, {}, Mkbasemap, "maps/basemap.lvl"}, Work());
}

TEST_F(InterruptedBuild, Osm2base) {
  for (int variant = 0; variant < 2; ++variant) {
    std::ofstream(Work() + "/town" + std::to_string(variant) + ".osm", std::ios::binary)
        << OsmGrid(3 + variant, 11.5 + 0.01 * variant, variant == 0 ? "Ringstraße" : "Bergweg");
  }
  const std::string work = Work();
  Interrupt({"osm2base", {"maps", "kwa", "db"}, {},
             [work](const std::string& out, int variant) {
               return std::string(OSM2BASE_COMMAND) + " \"" + work + "/town" + std::to_string(variant) +
                      ".osm\" --levels 2 --out \"" + out + "\"";
             },
             "maps/basemap.lvl"},
            Work());
}

// optjob's clip over an earlier clip: the folder's network is the first rectangle's or the second's.
TEST_F(InterruptedBuild, OptjobClip) {
  const std::string base = Base();
  const std::string work = Work();
  for (int variant = 0; variant < 2; ++variant) {
    const double west = 11.5 + 0.004 * variant;
    std::ofstream(work + "/clip" + std::to_string(variant) + ".swjob", std::ios::binary)
        << "[Data]\r\nDocument=" << base << "/kwa/mapa.rd\r\n[Orders]\r\n1=clip\r\n[Output]\r\nDocument=OUT/kwa/mapa.net"
        << "\r\n[Rectangle1]\r\nx1=" << west << "\r\ny1=49.899\r\nx2=" << west + 0.0065 << "\r\ny2=49.9065\r\n";
  }
  Scenario scenario{"optjob clip", {"kwa"}, {}, nullptr, "maps/basemap.lvl"};
  // The map beside the network is the base map's: the clip reads crossing positions from it.
  scenario.prepare = [base](const std::string& out) {
    fs::create_directories(out + "/kwa");
    fs::copy(base + "/maps", out + "/maps", fs::copy_options::recursive);
  };
  scenario.command = [work](const std::string& out, int variant) {
    // The job names its output folder; one job file per output folder.
    const std::string job = out + ".clip" + std::to_string(variant) + ".swjob";
    std::string text = platform::testing::ReadFileBytes(work + "/clip" + std::to_string(variant) + ".swjob");
    text.replace(text.find("OUT/"), 3, out);
    platform::testing::WriteFileBytes(job, text);
    return std::string(OPTJOB_COMMAND) + " run \"" + job + "\" --map \"" + out + "/maps/basemap.lvl\"";
  };
  Interrupt(scenario, Work());
}

TEST_F(InterruptedBuild, Lzexport) {
  const std::string base = Base();
  Scenario scenario{"lzexport", {"E"}, {".VXA", "manifest.txt"}, nullptr, ""};
  scenario.prepare = [](const std::string& out) { fs::create_directories(out); };
  scenario.command = [base](const std::string& out, int variant) {
    if (variant == 0) return std::string();
    return std::string(LZEXPORT_COMMAND) + " --base \"" + base + "\" --target \"" + out +
           "\" --name E --rect 11.5 49.9 11.506 49.906";
  };
  Interrupt(scenario, Work());
}

}  // namespace
