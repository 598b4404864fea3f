// The presettings flow (scenarios/presettings.txt, then presettings_cancel.txt): the values Ok stored, the settings
// files untouched by the later Cancel, the registry's ports in the port list, the unit and muting handed to the
// server and the radii and a new tour's route list in miles, a destination's map without its points of interest, the
// volume steps with their words, and the two words' loudness in the spoken wave file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/poi_types.h"
#include "handheld/navigation/tests/e2e/flow_support.h"
#include "handheld/navigation/tests/e2e/list_dumps.h"

namespace navigation_flows {
namespace {

const Flow kFlow("presettings");
// The device's screen, which the pages fill.
constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;

// The 16-bit samples of a wave file's data chunk.
std::vector<int16_t> Samples(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples;
  const size_t data = bytes.find("data", 12);
  if (data == std::string::npos || data + 8 > bytes.size()) return samples;
  for (size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  }
  return samples;
}

// What the map window drew in one frame ("map: drawn N objects, P points of interest, R roads"), and the line
// that logged it.
struct DrawnFrame {
  int objects = -1;
  int pois = -1;
  int roads = -1;
  size_t line = std::string::npos;
};

// The fullest frame drawn between the lines `from` and `to`: the destination's whole map rather than a part of it
// drawn again.
DrawnFrame FullestFrame(const std::vector<std::string>& lines, size_t from, size_t to) {
  DrawnFrame fullest;
  for (size_t i = from; i < std::min(to, lines.size()); ++i) {
    DrawnFrame frame;
    frame.line = i;
    if (std::sscanf(lines[i].c_str(), "map: drawn %d objects, %d points of interest, %d roads", &frame.objects,
                    &frame.pois, &frame.roads) == 3 &&
        frame.objects > fullest.objects) {
      fullest = frame;
    }
  }
  return fullest;
}

// The screen boxes of the point-of-interest symbols a frame drew ("map: symbols TYPE:L,T,R,B ..." after its counts).
std::vector<std::array<int, 4>> PoiSymbolBoxes(const std::vector<std::string>& lines, const DrawnFrame& frame) {
  std::vector<std::array<int, 4>> boxes;
  if (frame.line + 1 >= lines.size() || lines[frame.line + 1].rfind("map: symbols", 0) != 0) return boxes;
  std::istringstream words(lines[frame.line + 1].substr(std::strlen("map: symbols")));
  std::string word;
  while (words >> word) {
    int type = 0;
    std::array<int, 4> box{};
    if (std::sscanf(word.c_str(), "%d:%d,%d,%d,%d", &type, &box[0], &box[1], &box[2], &box[3]) == 5 &&
        IsPoiTypeCode(type)) {
      boxes.push_back(box);
    }
  }
  return boxes;
}

std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The width and height a PNG's header chunk gives; 0 x 0 for a file too short to hold one.
std::array<int, 2> PngSize(const std::string& bytes) {
  if (bytes.size() < 24) return {0, 0};
  const auto be32 = [&](size_t at) {
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
                            static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
                            static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 |
                            static_cast<uint8_t>(bytes[at + 3]));
  };
  return {be32(16), be32(20)};
}

int Peak(std::vector<int16_t>::const_iterator from, std::vector<int16_t>::const_iterator to) {
  int peak = 0;
  for (auto it = from; it != to; ++it) peak = std::max(peak, std::abs(static_cast<int>(*it)));
  return peak;
}

TEST(Presettings, OkStoresTheChangedChoicesAndCancelNothing) {
  // The five changes of the first run; the second run's changes were cancelled.
  const struct {
    const char* key;
    const char* value;
  } expected[] = {{"ShowPoiInMapMode", "0"}, {"StreetDisp", "1"},    {"COMPORT", "1"},
                  {"VolValue", "80"},        {"DistanceUnitKilometres", "0"}, {"TimeFormat12h", "1"},
                  {"RadioMuting", "1"},      {"AlwaysNorth", "0"},  {"ArrowMode", "0"},
                  {"ShowPoiInNavigMode", "1"}, {"DriveThrough", "0"}, {"TMCReceiver", "1"},
                  {"ShowLastMap", "1"}};
  for (const auto& e : expected) {
    EXPECT_EQ(IniString(kFlow, "\\Travonix\\TX.ini", "Preferences", e.key), e.value) << e.key;
  }
  const std::string section = IniString(kFlow, "\\Travonix\\SPGPS.ini", "SerialPort Detection", "Defaults");
  ASSERT_FALSE(section.empty());
  EXPECT_EQ(IniString(kFlow, "\\Travonix\\SPGPS.ini", section, "Baud Rate"), "9600");
  std::string missing;
  EXPECT_TRUE(InOrder(PageSequence(DebugLines(kFlow)),
                      {"NavigPage", "MapPage", "GpsConf", "VolCntr", "FormatPage", "NavigPage"}, missing))
      << missing;
}

TEST(Presettings, CancelLeavesBothSettingsFilesByteForByte) {
  // The files as the Ok run left them (kept by the flow's run after each script) against those after the Cancel run:
  // equal values are not enough, a rewrite in another order or form would be a change the user did not ask for.
  for (const char* name : {"TX.ini", "SPGPS.ini"}) {
    const std::string before = FileBytes(kFlow.Work() / "after1" / name);
    ASSERT_FALSE(before.empty()) << name;
    // Compared as a truth value: a failure would print both files' bytes.
    EXPECT_TRUE(FileBytes(kFlow.Device() / "Travonix" / name) == before) << name << " changed in the Cancel run";
  }
}

TEST(Presettings, ThePortListShowsTheRegistrysPortsWithTheStoredOneChosen) {
  const std::vector<std::string> lines = DebugLines(kFlow);
  // Dumped when the page came up and after the first port was picked: the same two ports of the registry, in port
  // order with their drivers' names; the stored port 3 chosen first, then COM1.
  const std::vector<std::string> ports = {"1: GPS Mouse", "3: Bluetooth GPS"};
  EXPECT_EQ(ListDumps(lines, 101), (std::vector<std::vector<std::string>>{ports, ports}));
  std::vector<std::string> chosen;
  for (const std::string& text : EditTexts(lines)) {
    if (text.rfind("101 ", 0) == 0) chosen.push_back(text.substr(4));
  }
  EXPECT_EQ(chosen, (std::vector<std::string>{"3: Bluetooth GPS", "1: GPS Mouse"}));
}

TEST(Presettings, OkHandsTheUnitAndMutingOnAndTheRadiiFollowTheUnit) {
  const std::vector<std::string> lines = DebugLines(kFlow);
  // The start hands the stored choices to the server, Ok the new ones; Cancel hands nothing.
  const std::vector<std::string> handed = LinesWith(lines, "guidance settings: ");
  ASSERT_EQ(handed.size(), 3u);
  EXPECT_NE(handed[0].find(" miles 0 muting 0"), std::string::npos) << handed[0];
  EXPECT_NE(handed[1].find(" miles 1 muting 1"), std::string::npos) << handed[1];
  EXPECT_EQ(handed[2], handed[1]);
  EXPECT_EQ(ListDumps(lines, 202), (std::vector<std::vector<std::string>>{{"3.0mls", "6mls", "9mls"}}));
}

TEST(Presettings, ATourMadeAfterOkListsItsLegAndTotalsInMiles) {
  const std::vector<std::vector<std::string>> lists = ListDumps(DebugLines(kFlow), 200);
  ASSERT_EQ(lists.size(), 1u);
  const std::vector<std::string>& rows = lists[0];
  // The one leg between the two stops, then the totals.
  ASSERT_EQ(rows.size(), 2u);
  const std::regex leg(R"(Distance: [0-9]+(\.[0-9])?(mls|yd)\s)");
  const std::regex totals(R"(Total distance: [0-9]+(\.[0-9])?(mls|yd)\s)");
  EXPECT_TRUE(std::regex_search(rows[0], leg)) << rows[0];
  EXPECT_TRUE(std::regex_search(rows[1], totals)) << rows[1];
  for (const std::string& row : rows) EXPECT_EQ(row.find("km"), std::string::npos) << row;
}

TEST(Presettings, TheDestinationsMapDrawnAfterOkLeavesOutThePointsOfInterest) {
  const std::vector<std::string> lines = DebugLines(kFlow);
  // Before: the frames until the presettings open; after: those between Ok's settings and the nearest points.
  const size_t presettings = FindLine(lines, "page: NavigPage shown");
  const size_t ok = FindLine(lines, " miles 1 muting 1", presettings);
  const size_t nearest = FindLine(lines, "control 202 ", ok);
  ASSERT_NE(nearest, std::string::npos);
  const DrawnFrame before = FullestFrame(lines, 0, presettings);
  const DrawnFrame after = FullestFrame(lines, ok, nearest);
  ASSERT_GT(before.objects, 0);
  ASSERT_GT(after.objects, 0);
  EXPECT_GT(before.pois, 0);
  EXPECT_EQ(after.pois, 0);
  EXPECT_GT(before.roads, 0);
  EXPECT_EQ(after.roads, before.roads);
  const std::filesystem::path first = kFlow.RunFolder() / "01_destination_map.png";
  const std::filesystem::path second = kFlow.RunFolder() / "13_destination_map_after.png";
  // Compared as a truth value: a failure would print both pictures' bytes.
  EXPECT_TRUE(FileBytes(first) != FileBytes(second)) << "the two pictures are the same";
  ASSERT_EQ(PngSize(FileBytes(first)), (std::array<int, 2>{kScreenWidth, kScreenHeight}));
  // Each symbol of the first picture is gone from the second: its box differs. The pictures are of a page filling
  // the screen, whose coordinates the boxes are in; a box reaching beyond it is compared where it lies inside.
  const std::vector<std::array<int, 4>> boxes = PoiSymbolBoxes(lines, before);
  ASSERT_FALSE(boxes.empty());
  for (const std::array<int, 4>& box : boxes) {
    const int left = std::max(box[0], 0);
    const int top = std::max(box[1], 0);
    const int right = std::min(box[2], kScreenWidth);
    const int bottom = std::min(box[3], kScreenHeight);
    if (right <= left || bottom <= top) continue;
    const std::string rect = std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right - left) +
                             "," + std::to_string(bottom - top);
    const std::string command = std::string("'") + IMGCMP + "' '" + first.string() + "' '" + second.string() +
                                "' --rect " + rect + " >/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the symbol at " << rect << " still shows after Ok";
  }
}

TEST(Presettings, AControllerMadeAfterOkPutsTheBeepBeforeItsNotices) {
  const std::vector<std::string> lines = DebugLines(kFlow);
  const size_t ok = FindLine(lines, " miles 1 muting 1");
  ASSERT_NE(ok, std::string::npos);
  int before = 0;
  int after = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("navigation controller: beep before notices ", 0) != 0) continue;
    EXPECT_EQ(lines[i].back(), i < ok ? '0' : '1') << lines[i];
    ++(i < ok ? before : after);
  }
  EXPECT_GT(before, 0);
  EXPECT_GT(after, 0);
}

TEST(Presettings, EachVolumeStepSpeaksItsWordAtTheNewLevel) {
  const std::vector<std::string> lines = DebugLines(kFlow);
  const size_t first = FindLine(lines, "volume: 90");
  ASSERT_NE(first, std::string::npos);
  const size_t spoken = FindLine(lines, "speak: [leiser]", first);
  const size_t played = FindLine(lines, "speech: played leiser", spoken);
  const size_t second = FindLine(lines, "volume: 80", played);
  ASSERT_NE(second, std::string::npos) << "the second step came before the first word was heard";
  EXPECT_NE(FindLine(lines, "speech: played leiser", FindLine(lines, "speak: [leiser]", second)), std::string::npos);
  // The two words alone in the wave file, one after the other: the second at 80 of the first's 90.
  const std::vector<int16_t> samples = Samples(kFlow.RunFolder() / "audio.wav");
  ASSERT_GT(samples.size(), 1000u);
  ASSERT_EQ(samples.size() % 2, 0u);
  const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
  const double ratio = static_cast<double>(Peak(middle, samples.end())) / Peak(samples.begin(), middle);
  EXPECT_NEAR(ratio, 8.0 / 9.0, 0.02 * 8.0 / 9.0);
  EXPECT_EQ(Pictures(kFlow).size(), 16u);
}

}  // namespace
}  // namespace navigation_flows
