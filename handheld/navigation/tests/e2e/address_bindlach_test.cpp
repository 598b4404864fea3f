// The address flow's results (scenarios/address_bindlach.txt): the stored destinations, the settings, the route
// request and the guidance in the debug log, the spoken words and the logbook's trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "handheld/navigation/tests/e2e/flow_support.h"

namespace navigation_flows {
namespace {

class AddressBindlach : public ::testing::Test {
 protected:
  Flow m_flow{"address_bindlach"};
};

// The same address is stored twice: in Recent without a label, which gives kind 2, and in Personal
// under "Zuhause", which gives kind 1.
TEST_F(AddressBindlach, StoresTheDestinationInRecentAndPersonal) {
  const std::vector<std::string> recent = IniList(m_flow, "\\Travonix\\TX.ini", "Recent");
  ASSERT_EQ(recent.size(), 1u);
  const std::vector<std::string> personal = IniList(m_flow, "\\Travonix\\Personal.ini", "Personal");
  ASSERT_EQ(personal.size(), 1u);
  const Descriptor last = ParseDescriptor(recent[0]);
  const Descriptor home = ParseDescriptor(personal[0]);
  EXPECT_EQ(last.kind, 2);
  EXPECT_EQ(home.kind, 1);
  EXPECT_EQ(home.label, "Zuhause");
  for (const Descriptor* stored : {&last, &home}) {
    EXPECT_EQ(stored->name, "Bindlach");
    // Tests only how the text starts, since a house number may follow the street.
    EXPECT_EQ(stored->second.rfind("Hauptstraße", 0), 0u) << stored->second;
    EXPECT_NE(stored->x, 0);
    EXPECT_NE(stored->y, 0);
  }
  // Positions are stored as text with five decimals, so the same point gives exactly equal numbers
  // in both lists and needs no tolerance.
  EXPECT_EQ(home.x, last.x);
  EXPECT_EQ(home.y, last.y);
  EXPECT_EQ(IniString(m_flow, "\\Travonix\\TX.ini", "Preferences", "LastKnownCountry"), "17");
}

TEST_F(AddressBindlach, GoesThroughThePagesToAQuickestRoute) {
  const std::vector<std::string> lines = DebugLines(m_flow);
  std::string missing;
  EXPECT_TRUE(InOrder(PageSequence(lines),
                      {"NavigMainPage", "PersonalDestDlg", "DestSavedMsgBox", "NavOptPage", "ValueDlg",
                       "NavWithoutGPSDlg"},
                      missing))
      << missing;
  const size_t options = FindLine(lines, "route: options");
  ASSERT_NE(options, std::string::npos);
  EXPECT_NE(lines[options].find("route type 2 factor5 0.25 distance weight 0.1 speeds 35/25/30 class indices 0/0"),
            std::string::npos)
      << lines[options];
  // The search starts at the options line, so the route must be logged after the options it was
  // asked for with.
  EXPECT_NE(FindLine(lines, "route: kind 8 ", options), std::string::npos);
}

TEST_F(AddressBindlach, SpeaksTheAdviceOnTheWay) {
  const std::vector<std::string> spoken = LinesWith(DebugLines(m_flow), "speak: ");
  EXPECT_GE(spoken.size(), 1u);
  for (const std::string& line : spoken) EXPECT_EQ(line.find("[Beep]"), std::string::npos) << line;
  // The log shows only the words to be spoken; this checks that sound data was written as well.
  EXPECT_GT(WaveDataBytes(m_flow.RunFolder() / "speech.wav"), 0u);
}

TEST_F(AddressBindlach, LogsTheTripFromStartToEnd) {
  const auto rows = LogbookRows(m_flow.Device() / "Travonix" / "Log.txt");
  // An empty row, the captions, the start and at least one more, so that the last row cannot be
  // the start row itself.
  ASSERT_GE(rows.size(), 4u);
  EXPECT_TRUE(rows[0].empty());
  ASSERT_EQ(rows[1].size(), 12u);
  const std::vector<std::string>& start = rows[2];
  const std::vector<std::string>& end = rows.back();
  ASSERT_EQ(start.size(), 12u);
  ASSERT_EQ(end.size(), 12u);
  // Columns 6 and 8 are the time and distance of the leg, both still zero at the start. Column 9
  // is the distance of the whole trip, which must have grown by the end.
  EXPECT_EQ(start[6], "00:00:00");
  EXPECT_EQ(start[8], "0,0");
  EXPECT_GT(LogbookNumber(end[9]), 0.0);
  // Positions keep the decimal point; distances have the decimal comma.
  EXPECT_NE(end[10].find('.'), std::string::npos);
  EXPECT_NE(end[9].find(','), std::string::npos);
  // Quit started the converter once.
  EXPECT_EQ(LinesWith(DebugLines(m_flow), "dialog: TabulantInfo items 1 1183").size(), 1u);
}

TEST_F(AddressBindlach, SavesEveryPage) {
  const std::vector<std::string> pictures = Pictures(m_flow);
  // A selection from the start, middle and end of the flow; further pictures do not fail the test.
  for (const char* name : {"01_menu.png", "02_entry.png", "11_options.png", "14_navigation.png", "22_menu.png"}) {
    EXPECT_NE(std::find(pictures.begin(), pictures.end(), name), pictures.end()) << name;
  }
}

}  // namespace
}  // namespace navigation_flows
