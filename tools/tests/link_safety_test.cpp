// Symbolic links never lead a tool outside its folder. Each row of the table plants one link at a name a tool
// writes, stages, moves aside or removes (its scratch, staging, old and target names), pointing at a folder or a
// file outside, or at a name there that does not exist yet. Whether the tool succeeds or refuses, what lies outside
// is byte for byte what it was (names, kinds, modes and contents), and the tool neither crashes nor trips a
// sanitizer. Rows of one tool that cannot mask each other share a run, each with its own outside folder, and such
// a run must succeed: a link at a name is taken away or passed over, so every writer behind it is still reached.
//
// A name holding "$$" is the tool's process id: the shell plants the link and then becomes the tool (exec), so
// names that carry the writer's process id are hit exactly, as an attacker on the same machine would hit them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using platform::testing::ReadFileBytes;

// name -> program, from "name=path|name=path|...".
std::map<std::string, std::string> Tools() {
  std::map<std::string, std::string> tools;
  std::stringstream list(LINK_TOOL_COMMANDS);
  std::string item;
  while (std::getline(list, item, '|')) {
    const size_t equals = item.find('=');
    if (equals != std::string::npos) tools[item.substr(0, equals)] = item.substr(equals + 1);
  }
  return tools;
}

// What the link points at.
enum class Pointee {
  kNone,     // the control row: no link
  kFolder,   // the outside folder
  kFile,     // a file in it
  kMissing,  // a name in it that does not exist: writing through the link would create it
};

struct Row {
  const char* tool;
  // The tool's arguments; {dir} is the run's folder, {base} the grid map, {data} the source folder.
  const char* arguments;
  // Relative to {dir}; "$$" stands for the tool's process id.
  const char* link;
  Pointee pointee;
  // What {dir} holds before the links are planted: nothing, a copy of the grid map, or a first run of the tool
  // (so that the target exists and a rebuild moves it aside).
  enum Setup { kEmpty, kCopyOfBase, kFirstRun } setup;
  // A refusal (the name is taken) ends the tool early: such a row runs alone and expects a failure.
  bool refused = false;
};

// Small and quick, but with a second network level, so the optimiser's scratch files are made.
#define MKBASEMAP "--grid 8x8 --spacing 0.004 --origin 11.5,49.9 --levels 2 --seed 5 --out {dir}"
#define OSM2BASE "{dir}/town.osm --out {dir}"
#define MKDEVICE "--out {dir}/device --dataset Grid={base} --auto-log 0"
#define LZEXPORT "--base {base} --target {dir} --name town --rect 11.503 49.903 11.517 49.917"
#define OPTJOB "run {dir}/clip.swjob --map {base}/maps/basemap.lvl"
#define MKTMC "{dir} {data}/handheld/onboard/tests/grid_tmc_locations.txt --program-tmc {dir}/program"
#define TMCENC "{data}/tools/tmcreplay/tests/north-bayreuth-jam.txt --out {dir}/jam.groups"
#define ROUTECLI "route {base} --from 11.504,49.904 --to 11.516,49.916 --geojson {dir}/route.geojson"
#define MAPRENDER "{base}/maps/basemap.lvl --centre 11.52,49.92 --scale 20 --size 64x64 -o {dir}/map.png"

using P = Pointee;
using S = Row::Setup;

// The rows of mkbasemap, osm2base and optjob name the scratch of the map-folder commit: `maps`, `kwa` and `db` are
// built together in `.mapset.staging` beside them, moved aside into `.mapset.old` while the marker `.mapset.commit`
// (written as `.mapset.commit.tmp`) records the renames; a routing network's files are replaced the same way under
// the tag of its description (`.clip.rd.staging`, ...). The optimiser's own scratch files lie inside a staging folder
// the run creates afresh, so a link planted there beforehand is gone before anything is written.
const Row kRows[] = {
    {"mkbasemap", MKBASEMAP, "", P::kNone, S::kEmpty},
    {"mkbasemap", MKBASEMAP, ".mapset.staging", P::kFolder, S::kEmpty},
    {"mkbasemap", MKBASEMAP, ".mapset.staging", P::kFile, S::kEmpty},
    {"mkbasemap", MKBASEMAP, ".mapset.old", P::kFolder, S::kCopyOfBase},
    {"mkbasemap", MKBASEMAP, ".mapset.old", P::kFolder, S::kEmpty},
    {"mkbasemap", MKBASEMAP, ".mapset.commit", P::kFile, S::kCopyOfBase},
    {"mkbasemap", MKBASEMAP, ".mapset.commit.tmp", P::kFile, S::kCopyOfBase},
    {"mkbasemap", MKBASEMAP, ".mapset.commit.tmp", P::kMissing, S::kEmpty},
    {"mkbasemap", MKBASEMAP, "maps", P::kFolder, S::kEmpty},
    {"mkbasemap", MKBASEMAP, "maps/linked", P::kFolder, S::kCopyOfBase},
    {"mkbasemap", MKBASEMAP, "maps/basemap.lvl", P::kFile, S::kCopyOfBase},
    {"mkbasemap", MKBASEMAP, "db/linked", P::kFolder, S::kCopyOfBase},
    {"mkbasemap", MKBASEMAP, "kwa", P::kFolder, S::kEmpty},
    {"mkbasemap", MKBASEMAP, "kwa/mapa.rd", P::kFile, S::kCopyOfBase},
    {"mkbasemap", MKBASEMAP, "kwa/0.map", P::kMissing, S::kCopyOfBase},
    {"mkbasemap", MKBASEMAP, "kwa/0.tree", P::kMissing, S::kCopyOfBase},
    {"mkbasemap", MKBASEMAP, "kwa/1.tree", P::kFile, S::kCopyOfBase},
    {"mkbasemap", MKBASEMAP, "kwa/car.cnf", P::kFile, S::kCopyOfBase},
    {"mkbasemap", MKBASEMAP, "kwa/optim2s.fsr", P::kMissing, S::kCopyOfBase},
    {"osm2base", OSM2BASE, "", P::kNone, S::kEmpty},
    {"osm2base", OSM2BASE, ".mapset.staging", P::kFolder, S::kEmpty},
    {"osm2base", OSM2BASE, ".mapset.old", P::kFolder, S::kFirstRun},
    {"osm2base", OSM2BASE, ".mapset.commit", P::kFile, S::kFirstRun},
    {"osm2base", OSM2BASE, "maps", P::kFolder, S::kEmpty},
    {"osm2base", OSM2BASE, "kwa/mapa.rd", P::kMissing, S::kEmpty},
    {"mkdevice", MKDEVICE, "", P::kNone, S::kEmpty},
    {"mkdevice", MKDEVICE, "device.staging", P::kFolder, S::kEmpty},
    {"mkdevice", MKDEVICE, "device.staging", P::kFile, S::kEmpty},
    {"mkdevice", MKDEVICE, "device.old", P::kFolder, S::kEmpty},
    {"mkdevice", MKDEVICE, "device", P::kFolder, S::kEmpty, true},
    {"lzexport", LZEXPORT, "", P::kNone, S::kEmpty},
    {"lzexport", LZEXPORT, "town", P::kFolder, S::kEmpty, true},
    {"lzexport", LZEXPORT, "town", P::kMissing, S::kEmpty, true},
    {"optjob", OPTJOB, "", P::kNone, S::kEmpty},
    {"optjob", OPTJOB, "clip/clip.rd", P::kFile, S::kEmpty},
    {"optjob", OPTJOB, "clip/0.map", P::kMissing, S::kEmpty},
    {"optjob", OPTJOB, "clip/0.tree", P::kMissing, S::kEmpty},
    {"optjob", OPTJOB, "clip/1.tree", P::kFile, S::kEmpty},
    {"optjob", OPTJOB, "clip/.clip.rd.staging", P::kFolder, S::kEmpty},
    {"optjob", OPTJOB, "clip/.clip.rd.old", P::kFolder, S::kEmpty},
    {"optjob", OPTJOB, "clip/.clip.rd.commit.tmp", P::kFile, S::kEmpty},
    {"mktmc", MKTMC, "", P::kNone, S::kCopyOfBase},
    {"mktmc", MKTMC, "tmc/Loc2Cookie.fsr.tmp", P::kFile, S::kCopyOfBase},
    {"mktmc", MKTMC, "tmc/Loc2Cookie.fsr.tmp-Killed", P::kFile, S::kCopyOfBase},
    {"mktmc", MKTMC, "tmc/Loc2Cookie.fsr", P::kFile, S::kCopyOfBase},
    {"mktmc", MKTMC, "tmc", P::kFolder, S::kCopyOfBase},
    {"mktmc", MKTMC, "program/tmcstatic.VXA", P::kFile, S::kCopyOfBase},
    {"mktmc", MKTMC, "program/Events_Ger.VXA", P::kMissing, S::kCopyOfBase},
    {"mktmc", MKTMC, "program/.mktmc", P::kFolder, S::kCopyOfBase},
    {"tmcenc", TMCENC, "", P::kNone, S::kEmpty},
    {"tmcenc", TMCENC, "jam.groups", P::kFile, S::kEmpty},
    {"tmcenc", TMCENC, "jam.groups", P::kMissing, S::kEmpty},
    {"tmcenc", TMCENC, "jam.groups.tmp-Killed", P::kFile, S::kEmpty},
    {"routecli", ROUTECLI, "", P::kNone, S::kEmpty},
    {"routecli", ROUTECLI, "route.geojson", P::kFile, S::kEmpty},
    {"routecli", ROUTECLI, "route.geojson", P::kFolder, S::kEmpty},
    {"routecli", ROUTECLI, "route.geojson.tmp-Killed", P::kMissing, S::kEmpty},
    {"maprender", MAPRENDER, "", P::kNone, S::kEmpty},
    {"maprender", MAPRENDER, "map.png", P::kFile, S::kEmpty},
};

// One run of a tool: rows of one tool and setup whose names neither repeat nor lie inside one another, so that
// no link hides another's name.
struct LinkedRun {
  std::string name;
  std::vector<size_t> rows;  // indexes into kRows
};

bool Overlap(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  return a == b || a.rfind(b + "/", 0) == 0 || b.rfind(a + "/", 0) == 0;
}

std::vector<LinkedRun> Runs() {
  std::vector<LinkedRun> runs;
  std::map<std::string, int> per_tool;
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const Row& row = kRows[i];
    LinkedRun* home = nullptr;
    for (LinkedRun& run : runs) {
      const Row& first = kRows[run.rows.front()];
      if (std::string(first.tool) != row.tool || first.setup != row.setup || first.refused || row.refused) continue;
      bool free = true;
      for (const size_t other : run.rows) free = free && !Overlap(kRows[other].link, row.link);
      if (free) {
        home = &run;
        break;
      }
    }
    if (home == nullptr) {
      runs.push_back(LinkedRun{std::string(row.tool) + "_" + std::to_string(per_tool[row.tool]++), {}});
      home = &runs.back();
    }
    home->rows.push_back(i);
  }
  return runs;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A listing with contents: every entry below `folder` (links not followed) with its kind, mode and bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat state {};
    lstat(entry.path().c_str(), &state);
    std::string text = std::to_string(state.st_mode) + " ";
    if (entry.is_symlink()) {
      text += "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      text += ReadFileBytes(entry.path());
    }
    entries[fs::relative(entry.path(), folder).string()] = text;
  }
  return entries;
}

// A 3 x 3 grid of named residential streets around a town node: enough for osm2base to build a map and network.
std::string TownOsm() {
  std::string osm = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
  const auto node_id = [](int row, int column) { return 1 + row * 3 + column; };
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      osm += "<node id=\"" + std::to_string(node_id(row, column)) + "\" lat=\"" + std::to_string(49.9 + 0.004 * row) +
             "\" lon=\"" + std::to_string(11.5 + 0.004 * column) + "\" version=\"1\"/>\n";
    }
  }
  osm += "<node id=\"100\" lat=\"49.904\" lon=\"11.504\" version=\"1\"><tag k=\"place\" v=\"town\"/>"
         "<tag k=\"name\" v=\"Linkdorf\"/></node>\n";
  int way = 1;
  for (int line = 0; line < 3; ++line) {
    for (const bool across : {true, false}) {
      osm += "<way id=\"" + std::to_string(way++) + "\" version=\"1\">";
      for (int step = 0; step < 3; ++step) {
        osm += "<nd ref=\"" + std::to_string(across ? node_id(line, step) : node_id(step, line)) + "\"/>";
      }
      osm += "<tag k=\"highway\" v=\"residential\"/><tag k=\"name\" v=\"" + std::string(across ? "Querweg " : "Langweg ") +
             std::to_string(line) + "\"/></way>\n";
    }
  }
  return osm + "</osm>\n";
}

struct ToolRun {
  int code = -1;
  std::string err;
};

// Runs `row`'s command in `dir`; the shell first plants the links (when given), then becomes the tool.
ToolRun RunTool(const Row& row, const std::string& dir, const std::vector<std::pair<std::string, std::string>>& links) {
  std::string arguments = Replace(row.arguments, "{dir}", dir);
  arguments = Replace(arguments, "{base}", SERVER_GRID_MAP);
  arguments = Replace(arguments, "{data}", SOURCE_FOLDER);
  const std::string err = dir + ".err";
  std::string command = "cd '" + dir + "' && ";
  for (const auto& [link, pointee] : links) command += "ln -s '" + pointee + "' \"" + dir + "/" + link + "\" && ";
  command += "exec '" + Tools()[row.tool] + "' " + arguments + " </dev/null >/dev/null 2>'" + err + "'";
  const int status = std::system(command.c_str());
  ToolRun run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadFileBytes(err);
  return run;
}

void PrepareFolder(const Row& row, const std::string& dir) {
  fs::create_directories(dir);
  if (std::string(row.tool) == "osm2base") std::ofstream(dir + "/town.osm", std::ios::binary) << TownOsm();
  if (std::string(row.tool) == "optjob") {
    // The clip of the grid's middle, written as a network beside the job.
    fs::create_directories(dir + "/clip");
    std::ofstream(dir + "/clip.swjob", std::ios::binary)
        << "[Data]\r\nDocument=" << SERVER_GRID_MAP << "/kwa/mapa.rd\r\n[Orders]\r\n1=clip\r\n[Output]\r\n"
        << "Document=" << dir << "/clip/clip.net\r\n[Rectangle1]\r\nx1=11.503\r\ny1=49.903\r\nx2=11.525\r\n"
        << "y2=49.925\r\n";
  }
  if (row.setup == S::kCopyOfBase) {
    fs::copy(SERVER_GRID_MAP, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  if (row.setup == S::kFirstRun) {
    const ToolRun first = RunTool(row, dir, {});
    ASSERT_EQ(first.code, 0) << "first run: " << first.err;
  }
}

class LinkSafety : public ::testing::TestWithParam<LinkedRun> {};

TEST_P(LinkSafety, NothingOutsideChanges) {
  const LinkedRun& run = GetParam();
  const Row& first = kRows[run.rows.front()];
  ASSERT_EQ(Tools().count(first.tool), 1u) << first.tool << " is not built";
  platform::testing::TempFolder temp("tool_link_safety");
  ASSERT_FALSE(temp.Path().empty());
  const std::string dir = temp.Path() + "/work";
  PrepareFolder(first, dir);
  if (HasFatalFailure()) return;

  // Each row's own outside folder, so that a change names the row.
  std::vector<std::pair<std::string, std::string>> links;
  std::map<size_t, std::map<std::string, std::string>> before;
  for (const size_t index : run.rows) {
    const Row& row = kRows[index];
    if (row.pointee == P::kNone) continue;
    const fs::path outside = fs::path(temp.Path()) / ("outside" + std::to_string(index));
    fs::create_directories(outside / "deep");
    std::ofstream(outside / "keep.txt", std::ios::binary) << "outside, never written";
    std::ofstream(outside / "deep" / "keep.bin", std::ios::binary) << std::string(100, '\x5a');
    before[index] = Snapshot(outside);
    const fs::path pointee = row.pointee == P::kFolder ? outside
                             : row.pointee == P::kFile ? outside / "keep.txt"
                                                       : outside / "created";
    const std::string link = row.link;
    fs::create_directories(fs::path(dir + "/" + link).parent_path());
    // A real entry at the link's name (from the copy or the first run) makes room for the link.
    if (link.find("$$") == std::string::npos) fs::remove_all(dir + "/" + link);
    links.emplace_back(link, pointee.string());
  }

  const ToolRun result = RunTool(first, dir, links);
  EXPECT_NE(result.code, -1) << "ended by a signal: " << result.err;
  EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
  if (first.refused) {
    EXPECT_NE(result.code, 0) << "the name is taken";
  } else {
    EXPECT_EQ(result.code, 0) << result.err;
  }
  for (const auto& [index, listing] : before) {
    const Row& row = kRows[index];
    static const char* const kPointees[] = {"", "a folder", "a file", "a missing name"};
    EXPECT_EQ(Snapshot(fs::path(temp.Path()) / ("outside" + std::to_string(index))), listing)
        << row.tool << ": a link at " << row.link << " to " << kPointees[static_cast<int>(row.pointee)]
        << " outside; exit " << result.code << ": " << result.err;
  }
}

std::string RunName(const ::testing::TestParamInfo<LinkedRun>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Tools, LinkSafety, ::testing::ValuesIn(Runs()), RunName);

}  // namespace
