// Drives over the north-bayreuth extract to Hauptstraße 12 in Bindlach: a device made from the extract with the
// guidance archive and the voices, the route planned by navserver-cli, the drive made through its points by mkdrive
// with a 30 s dropout, and mapdrive following it to the destination. The short drive (label mapdrive) starts on the
// Ku 14 east of Neudrossenfeld, where the calculated route is at most 5 km; the demonstration drive (label long)
// starts on the B 85 north of Neudrossenfeld.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "handheld/testing/device_tree.h"
#include "platform/testing/file_bytes.h"

namespace {

const std::string kBin = TOOL_FOLDER;
const std::string kBaseMap = NORTH_BAYREUTH_BASE_MAP;
constexpr char kShortFrom[] = "11.548824,50.021748";
constexpr char kDemoFrom[] = "11.49720,50.02630";

std::string Read(const std::string& path) { return platform::testing::ReadFileBytes(path); }

int RunIn(const std::string& folder, const std::string& command) {
  const int code = std::system(("cd '" + folder + "' && " + command + " > last.out 2> last.err").c_str());
  return WIFEXITED(code) ? WEXITSTATUS(code) : -1;
}

std::vector<std::vector<std::string>> Rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (!fields.empty()) rows.push_back(fields);
  }
  return rows;
}

// Runs the whole drive from `from` with its dropout from second `dropout` and checks the log.
void DriveToBindlach(const std::string& from, int dropout, int max_route_metres) {
  handheld::testing::DeviceTree tree("mapdrive_bindlach");
  const std::string folder = tree.Folder();
  ASSERT_EQ(RunIn(folder, tree.MkdeviceCommand(kBin, "--dataset NorthBayreuth=" + kBaseMap + " --guidance " + kBin +
                                                         "/CONFIGFILES/ADVISOR.VXA")),
            0)
      << Read(folder + "/last.err");
  const std::string device = "--device '" + tree.Root() + "'";
  ASSERT_EQ(RunIn(folder, kBin + "/navserver-cli " + device + " --timeout 300 -e open -e \"dest address Bindlach "
                              "Hauptstraße 12\" -e \"route --from " + from + " --vias 40 vias.txt\""),
            0)
      << Read(folder + "/last.err");
  std::string destination;
  for (const auto& row : Rows(Read(folder + "/last.out"))) {
    if (row[0] == "dest" && row.size() >= 5) destination = row[4];
  }
  ASSERT_FALSE(destination.empty()) << Read(folder + "/last.out");
  ASSERT_EQ(RunIn(folder, kBin + "/mkdrive " + kBaseMap + " --from " + from + " --to " + destination +
                              " $(cat vias.txt) --out drive.nmea --truth drive.csv --seed 7 --dropout " +
                              std::to_string(dropout) + "+30"),
            0)
      << Read(folder + "/last.err");
  ASSERT_EQ(RunIn(folder, kBin + "/mapdrive " + device + " --from " + from +
                              " --to-address \"Bindlach|Hauptstraße|12\" --drive drive.nmea --frames frames "
                              "--every 5 --tap-before 300 --speech wav:drive.wav --log drive.log"),
            0)
      << Read(folder + "/last.err");

  std::map<std::string, int> sources;
  int spoken = 0, dropout_redraws = 0;
  bool arrived = false;
  std::string most_pending;
  std::string dropout_marker;
  for (const auto& row : Rows(Read(folder + "/drive.log"))) {
    const int t = std::atoi(row[0].c_str() + 2);
    if (row[1] == "junction picture") {
      std::istringstream words(row[2]);
      std::string link, kind, follow, source;
      words >> link >> kind >> follow >> source;
      ++sources[source];
    } else if (row[1] == "speak") {
      ++spoken;
    } else if (row[1] == "arrived") {
      arrived = true;
    } else if (row[1] == "pending") {
      most_pending = row[2];
    } else if (row[1] == "route" && t == 0) {
      EXPECT_LE(std::atoi(row[3].c_str()), max_route_metres);
    } else if (row[1] == "position" && t > dropout + 2 && t < dropout + 30) {
      // No fix in the dropout: the fixes are lost and the marker stays where the last one put it.
      EXPECT_LT(std::atof(row[6].c_str()), 0.0) << row[0];
      ++dropout_redraws;
    } else if (row[1] == "map" && t > dropout + 1 && t < dropout + 30) {
      if (dropout_marker.empty()) dropout_marker = row[5];
      EXPECT_EQ(row[5], dropout_marker) << row[0];
    }
  }
  EXPECT_TRUE(arrived);
  EXPECT_GE(spoken, 3);
  EXPECT_GT(sources["map"], 0);
  EXPECT_GT(sources["description"], 0);
  EXPECT_EQ(most_pending, "1");
  EXPECT_GT(dropout_redraws, 0);
}

TEST(MapDriveBindlach, TheShortDriveReachesBindlach) {
  if (!std::filesystem::exists(kBaseMap + "/maps/basemap.lvl")) GTEST_SKIP() << "no base map of the extract";
  DriveToBindlach(kShortFrom, 60, 5000);
}

TEST(MapDriveBindlach, TheDemonstrationDriveReachesBindlach) {
  if (!std::filesystem::exists(kBaseMap + "/maps/basemap.lvl")) GTEST_SKIP() << "no base map of the extract";
  DriveToBindlach(kDemoFrom, 120, 10000);
}

}  // namespace
