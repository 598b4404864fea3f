// Recordings in every sentence set a common receiver sends (GGA with VTG, GGA with RMC, RMC before GGA, all three;
// GP and GN talkers), written by mkdrive over a small grid town made here, replay through gpsreplay and the file
// replay with the shipped receiver description: one position per recorded second, the same positions whatever the
// set. A set the description lacks gives no position at all, a wrong choice of type loses or shifts seconds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

const std::string kBin = TOOL_FOLDER;

int RunTool(const std::string& command) {
  return std::system(("ASAN_OPTIONS=detect_leaks=0 " + command + " 2> /dev/null").c_str());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(SentenceSets, EveryRecordedSetReplaysOnePositionPerFix) {
  platform::testing::TempFolder folder("sentence_sets");
  ASSERT_FALSE(folder.Path().empty());
  const std::string town = folder.Path() + "/town";
  ASSERT_EQ(RunTool(kBin + "/mkbasemap --grid 6x6 --spacing 0.004 --origin 11.5,49.9 --levels 1 --no-db --out " + town +
                " > /dev/null"),
            0);
  // Up the grid's middle column, with seconds without a fix (quality 0, RMC status V) on the way.
  const std::string drive = " --from 11.5081,49.9005 --to 11.5081,49.918 --dropout 8+3 --seed 3";
  std::vector<std::string> reference;
  for (const char* talker : {"GP", "GN"}) {
    for (const char* set : {"gga+rmc+vtg", "gga+vtg", "gga+rmc", "rmc+gga"}) {
      const std::string name = folder.Path() + "/" + talker + "-" + set;
      SCOPED_TRACE(name);
      ASSERT_EQ(RunTool(kBin + "/mkdrive " + town + drive + " --talker " + talker + " --sentences " + set + " --out " +
                    name + ".nmea --truth " + name + ".csv > /dev/null"),
                0);
      ASSERT_EQ(RunTool(kBin + "/gpsreplay " + town + " " + name + ".nmea > " + name + ".tsv"), 0);
      const std::vector<std::string> truth = Lines(platform::testing::ReadFileBytes(name + ".csv"));
      const std::vector<std::string> replay = Lines(platform::testing::ReadFileBytes(name + ".tsv"));
      ASSERT_GT(truth.size(), 20u);
      // Below the header lines: one position per second of the drive, each second once and in order.
      ASSERT_EQ(replay.size(), truth.size());
      for (size_t i = 2; i < replay.size(); ++i) {
        EXPECT_EQ(std::stoul(replay[i]), std::stoul(replay[i - 1]) + 1) << replay[i];
      }
      if (reference.empty()) reference = replay;
      EXPECT_EQ(replay, reference);
    }
  }
}

}  // namespace
