// The stored lists flow (scenarios/lists*.txt): what the three runs left in the lists, the routes they found and
// the pages they passed. The lists as filed before the runs are in the flow's lists/<list>.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "handheld/navigation/tests/e2e/flow_support.h"

namespace navigation_flows {
namespace {

const Flow kFlow("lists");

std::vector<std::string> Filed(const std::string& list) {
  std::vector<std::string> values;
  std::ifstream in(kFlow.Work() / "lists" / (list + ".txt"));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) values.push_back(line);
  }
  return values;
}

TEST(Lists, PersonalRenamesChangeOnlyTheLabels) {
  const std::vector<std::string> before = Filed("personal");
  ASSERT_EQ(before.size(), 3u);
  const std::vector<std::string> after = IniList(kFlow, "\\Travonix\\Personal.ini", "Personal");
  ASSERT_EQ(after.size(), 3u);
  // The labelled entry: its label field replaced, nothing else.
  std::string home = before[0];
  home.replace(home.find("|Zuhause|"), 9, "|Büro|");
  EXPECT_EQ(after[0], home);
  // The entry without a label: the label inserted after its position, the kind now 1, the rest as it was.
  const Descriptor plain = ParseDescriptor(before[1]);
  const Descriptor praxis = ParseDescriptor(after[1]);
  EXPECT_EQ(praxis.kind, 1);
  EXPECT_EQ(praxis.label, "Praxis");
  EXPECT_EQ(praxis.name, plain.name);
  EXPECT_EQ(praxis.second, plain.second);
  EXPECT_EQ(after[1].substr(after[1].find("|Bindlach|")), before[1].substr(before[1].find("|Bindlach|")));
  // The picked point was chosen, not changed.
  EXPECT_EQ(after[2], before[2]);
}

TEST(Lists, RecentDeletesFollowTheListShown) {
  const std::vector<std::string> before = Filed("recent");
  ASSERT_EQ(before.size(), 3u);
  const std::vector<std::string> after = IniList(kFlow, "\\Travonix\\TX.ini", "Recent");
  // The second entry deleted, then the entry shown in its place (the third): of the three only the first is left,
  // below the three destinations the runs drove to.
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after.back(), before[0]);
  for (size_t i : {size_t{1}, size_t{2}}) EXPECT_EQ(std::count(after.begin(), after.end(), before[i]), 0);
}

TEST(Lists, EachChosenEntryGaveTheEntryPageItsDestinationAndARoute) {
  const std::vector<std::string> lines = DebugLines(kFlow);
  EXPECT_EQ(LinesWith(lines, RouteLineStart(RouteResultKind::kFound)).size(), 3u);
  // The entry page after each choice: the home's town, street and number; the picked point's town and the picked
  // text in the street box; the map's own point of interest.
  const std::vector<std::string> expected = {"100 Bindlach", "101 Hauptstraße (Hauptstraße/St 2183)", "103 12",
                                             "100 Bindlach", "101 (picked on the map)",
                                             "100 Bindlach", "101 Zum Bahnhof"};
  EXPECT_EQ(EditTexts(lines), expected);
  std::string missing;
  EXPECT_TRUE(InOrder(PageSequence(lines),
                      {"AddressPage", "AddressPage", "PersonalDestDlg", "PersonalDestDlg", "NavOptPage", "AddressPage",
                       "NavOptPage", "AddressPage", "NavOptPage"},
                      missing))
      << missing;
  // The routes filed their destinations as the entry page held them, newest first: the map's own point of
  // interest, the point picked on the map (its marker kept), the renamed home with the map's town and street.
  const std::vector<std::string> recent = IniList(kFlow, "\\Travonix\\TX.ini", "Recent");
  ASSERT_GE(recent.size(), 3u);
  const Descriptor map_specific = ParseDescriptor(recent[0]);
  EXPECT_EQ(map_specific.name, "Bindlach");
  EXPECT_EQ(map_specific.second, "Zum Bahnhof");
  EXPECT_EQ(recent[0].find("<UDD>"), std::string::npos);
  EXPECT_NE(recent[1].find("|Zum Bahnhof|"), std::string::npos);
  EXPECT_NE(recent[1].find("<UDD>"), std::string::npos);
  const Descriptor home = ParseDescriptor(recent[2]);
  EXPECT_EQ(home.name, "Bindlach");
  EXPECT_EQ(home.second, "Hauptstraße 12");
  EXPECT_EQ(home.map_city, "Bindlach");
  EXPECT_EQ(home.map_street.rfind("Hauptstraße", 0), 0u) << home.map_street;
  EXPECT_EQ(Pictures(kFlow).size(), 19u);
}

}  // namespace
}  // namespace navigation_flows
