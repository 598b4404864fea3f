// navserver-cli's GPS sources beside the file replay, on a device of the grid town: the serial receiver reading a
// pseudo-terminal the project's feeder drives, and the demonstration drive written over the current route and
// replayed to the destination.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "handheld/testing/device_tree.h"
#include "platform/devices/pty_feeder.h"
#include "platform/testing/file_bytes.h"

namespace {

const std::string kGridMap = SERVER_GRID_MAP;
const std::string kBin = TOOL_FOLDER;

std::string Read(const std::string& path) { return platform::testing::ReadFileBytes(path); }

class GpsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_tree.Folder().empty());
    ASSERT_EQ(Run(m_tree.MkdeviceCommand(kBin, "--dataset grid=" + kGridMap)), 0) << Read(m_tree.Folder() + "/err");
  }
  // Runs a program in the test's folder; its exit status, its output in `out`.
  int Run(const std::string& command, std::string* out = nullptr) {
    const std::string folder = m_tree.Folder();
    const int status = std::system(("cd '" + folder + "' && " + command + " > out 2> err").c_str());
    if (out != nullptr) *out = Read(folder + "/out");
    return status;
  }
  std::string NavServer(const std::string& arguments) {
    return kBin + "/navserver-cli --device device --timeout 300 " + arguments;
  }
  // The matched street pieces of the position lines.
  static std::vector<int> MatchedPieces(const std::string& output) {
    std::vector<int> pieces;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
      char point[64];
      int piece = -1;
      if (std::sscanf(line.c_str(), "t=%*f\tposition\t%63s\t%d", point, &piece) == 2 && piece != -1) {
        pieces.push_back(piece);
      }
    }
    return pieces;
  }

  handheld::testing::DeviceTree m_tree{"navserver_gps"};
};

TEST_F(GpsCommands, SerialReceiverReadsTheFeederOnPortOne) {
  ASSERT_EQ(Run(kBin + "/mkdrive " + kGridMap + " --from 11.504,49.904 --to 11.520,49.920 --out drive.nmea"), 0);
  platform::PtyFeeder feeder(platform::PtyFeeder::SplitSeconds(Read(m_tree.Folder() + "/drive.nmea")),
                             m_tree.Folder() + "/ttyGPS", {115200, 4.0, true});
  ASSERT_TRUE(feeder.IsPlugged());
  feeder.Resume();
  std::string out;
  // The settings file of the device gets the rate asked for; the receiver probes its own rates as well.
  // Every position is printed: two equal matched positions in a row (a held point) count once in "changes".
  ASSERT_EQ(Run(NavServer("--positions all -e open -e 'gps-serial ttyGPS --baud 115200' "
                          "-e 'wait-for matched 5 --timeout 240'"),
                &out),
            0)
      << out << Read(m_tree.Folder() + "/err");
  EXPECT_GE(MatchedPieces(out).size(), 5u) << out;
  EXPECT_NE(Read(m_tree.Host("Travonix/SPGPS.ini")).find("Baud Rate=115200"), std::string::npos);
  // Without a device behind the name the receiver keeps trying; positions carry no fix.
  ASSERT_EQ(Run(NavServer("-e open -e 'gps-serial nothing-here' -e 'wait 1' -e position"), &out), 0) << out;
  EXPECT_TRUE(MatchedPieces(out).empty()) << out;
  EXPECT_NE(Run(NavServer("-e open -e 'gps-serial ttyGPS --baud fast'")), 0);
}

TEST_F(GpsCommands, DemonstrationDriveFollowsTheRouteToItsEnd) {
  std::string out;
  ASSERT_EQ(Run(NavServer("--fake-clock -e open -e 'dest point 11.520,49.920' -e 'route --from 11.504,49.904' "
                          "-e 'demo-drive demo.nmea' -e 'gps-file device/demo.nmea --rate 20' "
                          "-e 'wait-for arrived --timeout 240'"),
                &out),
            0)
      << out << Read(m_tree.Folder() + "/err");
  // The file lies in the device root, a relative handheld path.
  EXPECT_TRUE(std::filesystem::exists(m_tree.Host("demo.nmea")));
  EXPECT_NE(out.find("demo-drive\t"), std::string::npos) << out;
  EXPECT_NE(out.find("\tarrived\t"), std::string::npos) << out;
  // Every matched position lies on one of the route's items.
  std::vector<int> items;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("item\t", 0) == 0) items.push_back(std::atoi(line.c_str() + 5));
  }
  const std::vector<int> pieces = MatchedPieces(out);
  ASSERT_GE(pieces.size(), 10u);
  for (int piece : pieces) EXPECT_NE(std::find(items.begin(), items.end(), piece), items.end()) << piece;
  // No route, no file.
  EXPECT_NE(Run(NavServer("-e open -e 'demo-drive none.nmea'")), 0);
  EXPECT_FALSE(std::filesystem::exists(m_tree.Host("none.nmea")));
}

TEST_F(GpsCommands, RecordingFilesAreHostPathsAbsoluteOrRelative) {
  // An empty group file and an empty sentence file: opened, nothing received.
  ASSERT_TRUE(platform::testing::WriteFileBytes(m_tree.Folder() + "/groups.rds", ""));
  ASSERT_TRUE(platform::testing::WriteFileBytes(m_tree.Folder() + "/drive.nmea", ""));
  const std::string groups = m_tree.Folder() + "/groups.rds";
  const std::string drive = m_tree.Folder() + "/drive.nmea";
  std::string out;
  ASSERT_EQ(Run(NavServer("-e open -e 'tmc-file " + groups + "' -e 'tmc-file groups.rds' -e 'gps-file " + drive +
                          "' -e 'gps-file drive.nmea'"),
                &out),
            0)
      << out << Read(m_tree.Folder() + "/err");
  EXPECT_NE(Run(NavServer("-e open -e 'tmc-file " + m_tree.Folder() + "/missing.rds'"), &out), 0);
  EXPECT_NE(Read(m_tree.Folder() + "/err").find("cannot open"), std::string::npos);
}

}  // namespace
