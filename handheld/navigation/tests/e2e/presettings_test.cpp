// The presettings flow (scenarios/presettings.txt, then presettings_cancel.txt): the values Ok stored, nothing of
// the later Cancel, the unit and muting handed to the server and the radii and a new tour's route list in miles, the
// volume steps with their words, and the two words' loudness in the spoken wave file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "handheld/navigation/tests/e2e/flow_support.h"
#include "handheld/navigation/tests/e2e/list_dumps.h"

namespace navigation_flows {
namespace {

const Flow kFlow("presettings");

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
  EXPECT_EQ(Pictures(kFlow).size(), 14u);
}

}  // namespace
}  // namespace navigation_flows
