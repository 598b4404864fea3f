// mapdrive run as a program on a device of the server tests' grid town with the guidance archive and the voices: a
// recorded drive to a destination, the navigation screen following it with advice, speech and the next-crossing
// view, a script of keys; the map mode; and the usage errors.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "handheld/testing/device_tree.h"
#include "platform/testing/file_bytes.h"
#include "tools/mapdrive/tests/mapdrive_log.h"

namespace {

const std::string kBin = TOOL_FOLDER;
const std::string kGrid = SERVER_GRID_MAP;
// The drive crosses the grid town from its south-west towards its north-east. The destination lies in the middle of
// a street piece, where the route ends; the drive goes on to the piece's far end, past it.
constexpr char kFrom[] = "11.504,49.9";
constexpr char kTo[] = "11.526,49.916";
constexpr char kDriveTo[] = "11.528,49.916";
// The map area of the navigation screen on the 240 x 320 screen.
constexpr int kMapWidth = 240;
constexpr int kMapHeight = 200;

using mapdrive_test::Fields;
using mapdrive_test::Line;
using mapdrive_test::ParseLog;
using mapdrive_test::Read;
using mapdrive_test::RunIn;

class MapDriveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_tree = std::make_unique<handheld::testing::DeviceTree>("mapdrive");
    const std::string folder = s_tree->Folder();
    ASSERT_EQ(RunIn(folder, s_tree->MkdeviceCommand(kBin, "--dataset Grid=" + kGrid + " --guidance " + kBin +
                                                              "/CONFIGFILES/ADVISOR.VXA")),
              0)
        << Read(folder + "/last.err");
    ASSERT_EQ(RunIn(folder, kBin + "/mkdrive " + kGrid + " --from " + kFrom + " --to " + kDriveTo +
                                " --out drive.nmea --seed 7"),
              0)
        << Read(folder + "/last.err");
  }
  static void TearDownTestSuite() { s_tree.reset(); }

  static std::string MapDrive(const std::string& arguments) {
    return kBin + "/mapdrive --device '" + s_tree->Root() + "' --from " + kFrom + " --to " + kTo +
           " --drive drive.nmea " + arguments;
  }
  static std::string Folder() { return s_tree->Folder(); }

  static std::unique_ptr<handheld::testing::DeviceTree> s_tree;
};

std::unique_ptr<handheld::testing::DeviceTree> MapDriveTest::s_tree;

TEST_F(MapDriveTest, TheScreenFollowsTheDriveToItsDestination) {
  const std::string folder = Folder();
  ASSERT_TRUE(platform::testing::WriteFileBytes(folder + "/keys.txt",
                                                "at 20 key 78\nat 40 key 78\nat 30 key 84\nat 50 key 84\n"
                                                "at 70 key ADD\n"));
  ASSERT_EQ(RunIn(folder, MapDrive("--frames frames --every 5 --tap-before 120 --script keys.txt "
                                   "--speech wav:drive.wav --log drive.log")),
            0)
      << Read(folder + "/last.err");
  const std::vector<Line> log = ParseLog(Read(folder + "/drive.log"));
  ASSERT_FALSE(log.empty());

  // The drive ends at the destination, and the controller was told.
  int last = 0;
  bool arrived = false, told = false;
  for (const Line& line : log) {
    last = std::max(last, line.t);
    if (line.f[0] == "arrived") {
      arrived = true;
      // The arrival is announced in the destination's last band, 30 m on the grid's streets (whole metres to the
      // route's end, which is the destination given: it lies on the street), and the page ends the drive when it
      // hears it. A mark in an earlier sentence would end the drive before that band.
      EXPECT_LE(std::atof(line.f[1].c_str()), 30.0 + 1.0);
    }
    if (line.f[0] == "call" && line.f[1] == "DisconnectServerSignal") told = true;
  }
  EXPECT_TRUE(arrived);
  EXPECT_TRUE(told);
  // One frame per 5 s of drive time.
  size_t frames = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/frames")) frames += entry.is_regular_file();
  EXPECT_EQ(frames, static_cast<size_t>(last / 5 + 1));

  int map_lines = 0, north_up = 0, night = 0, spoken = 0, pictures = 0, most_pending = -1;
  for (const Line& line : log) {
    if (line.f[0] == "map") {
      ++map_lines;
      // scale, rotation, centre, marker, marker point, heading-up, night, shown, posted, speed text, route, arrow
      ASSERT_EQ(line.f.size(), 13u);
      int x = 0, y = 0;
      ASSERT_EQ(std::sscanf(line.f[5].c_str(), "%d,%d", &x, &y), 2);
      // The map follows the vehicle: the marker stays on the map but while the manual zoom holds the view.
      if (line.f[8] == "map" && (line.t < 70 || line.t > 90) && line.t > 2) {
        EXPECT_TRUE(x >= 0 && x < kMapWidth && y >= 0 && y < kMapHeight) << "t=" << line.t << " " << line.f[5];
      }
      if (line.t > 21 && line.t < 40) {
        ++north_up;
        EXPECT_EQ(line.f[6], "0") << line.t;
        EXPECT_DOUBLE_EQ(std::atof(line.f[2].c_str()), 0.0) << line.t;
      } else if (line.t > 41) {
        EXPECT_EQ(line.f[6], "1") << line.t;
      }
      if (line.t > 31 && line.t < 50) night += line.f[7] == "1";
      if (line.t > 51) {
        EXPECT_EQ(line.f[7], "0") << line.t;
      }
    } else if (line.f[0] == "speak") {
      ++spoken;
    } else if (line.f[0] == "junction picture") {
      ++pictures;
    } else if (line.f[0] == "pending") {
      most_pending = std::atoi(line.f[1].c_str());
    }
  }
  EXPECT_EQ(map_lines, last + 1);
  EXPECT_GT(north_up, 0);
  EXPECT_GT(night, 0);
  EXPECT_GT(spoken, 0);
  EXPECT_GT(pictures, 0);
  EXPECT_EQ(most_pending, 1);
  EXPECT_GT(std::filesystem::file_size(folder + "/drive.wav"), 44u);
}

TEST_F(MapDriveTest, MapModeFollowsThePositionWithoutThePage) {
  const std::string folder = Folder();
  ASSERT_EQ(RunIn(folder, MapDrive("--mode map --log map.log")), 0) << Read(folder + "/last.err");
  int maps = 0;
  for (const Line& line : ParseLog(Read(folder + "/map.log"))) {
    EXPECT_NE(line.f[0], "speak");
    EXPECT_NE(line.f[0], "call");
    maps += line.f[0] == "map";
  }
  EXPECT_GT(maps, 100);
}

TEST_F(MapDriveTest, ADriveCutShortLeavesThePageWorking) {
  const std::string folder = Folder();
  // The first 60 s of the drive (each fix a GGA sentence and those after it up to the next).
  std::istringstream whole(Read(folder + "/drive.nmea"));
  std::string cut;
  int fixes = 0;
  for (std::string line; std::getline(whole, line);) {
    if (line.rfind("$GPGGA", 0) == 0 && ++fixes > 60) break;
    cut += line + "\n";
  }
  ASSERT_TRUE(platform::testing::WriteFileBytes(folder + "/cut.nmea", cut));
  ASSERT_TRUE(platform::testing::WriteFileBytes(folder + "/late.txt", "at 59 key 78\nat 59 key ADD\n"));
  ASSERT_EQ(RunIn(folder, kBin + "/mapdrive --device '" + s_tree->Root() + "' --from " + kFrom + " --to " + kTo +
                              " --drive cut.nmea --script late.txt --log cut.log"),
            0)
      << Read(folder + "/last.err");
  const std::vector<Line> log = ParseLog(Read(folder + "/cut.log"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().f[0], "ended");
  EXPECT_EQ(log.back().t, 59);
  // The keys of the last second still reached the page: north-up after them.
  std::string heading_up;
  for (const Line& line : log) {
    if (line.f[0] == "map") heading_up = line.f[6];
  }
  EXPECT_EQ(heading_up, "0");
}

TEST_F(MapDriveTest, UsageErrorsEndWithTwo) {
  const std::string folder = Folder();
  const std::string device = "--device '" + s_tree->Root() + "'";
  const struct {
    const char* what;
    std::string arguments;
  } cases[] = {
      {"nothing", ""},
      {"no drive", device + " --from 11.5,49.9 --to 11.52,49.91"},
      {"both destinations", device + " --from 11.5,49.9 --to 11.52,49.91 --to-address \"A|B|1\" --drive drive.nmea"},
      {"a bad mode", device + " --from 11.5,49.9 --to 11.52,49.91 --drive drive.nmea --mode sideways"},
      {"a bad point", device + " --from 200,49.9 --to 11.52,49.91 --drive drive.nmea"},
      {"a missing drive", device + " --from 11.5,49.9 --to 11.52,49.91 --drive none.nmea"},
      {"no device", "--device nowhere --from 11.5,49.9 --to 11.52,49.91 --drive drive.nmea"},
      {"a bad speech sink", device + " --from 11.5,49.9 --to 11.52,49.91 --drive drive.nmea --speech loud"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunIn(folder, kBin + "/mapdrive " + c.arguments), 2) << c.what;
}

}  // namespace
