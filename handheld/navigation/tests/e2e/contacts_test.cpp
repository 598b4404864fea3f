// The contacts flow (scenarios/contacts.txt, then contacts_more.txt): the store read, the contact chosen by a search
// routed to its street and number with the entry page's input panel up, the town the map lacks told and left out,
// the ambiguous town asked, the district's town found by its name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handheld/navigation/tests/e2e/flow_support.h"

namespace navigation_flows {
namespace {

const Flow kFlow("contacts");

TEST(Contacts, ChosenAddressesBecomeDestinationsAndUnknownTownsAreTold) {
  const std::vector<std::string> lines = DebugLines(kFlow);
  // Both runs read the whole store: the extract's contacts and the two the flow added.
  const std::vector<std::string> read = LinesWith(lines, "contacts: ");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0], read[1]);
  std::string missing;
  EXPECT_TRUE(InOrder(PageSequence(lines),
                      {"ExtContactDlg", "NavigMainPage", "NavOptPage", "ExtContactDlg", "MsgBox", "NavigMainPage",
                       "ExtContactDlg", "ListDlg", "NavigMainPage", "ExtContactDlg", "NavigMainPage", "NavOptPage"},
                      missing))
      << missing;
  EXPECT_EQ(LinesWith(lines, "dialog: MsgBox items 1 1137").size(), 1u);
  // The entry page after "Zum Bahnhof": town, street and number; after the list dialog's choice: the town only.
  const std::vector<std::string> expected = {"100 Bindlach", "101 Bahnhofstraße", "103 20", "100 Heinersreuth",
                                             "101 "};
  EXPECT_EQ(EditTexts(lines), expected);
  // Each OK that looked the town up (found or not) leaves to the entry page with its input panel up: the first
  // before the page's boxes are read.
  EXPECT_EQ(LinesWith(lines, "input panel: ").size(), 4u);
  EXPECT_EQ(LinesWith(lines, "input panel: shown").size(), 4u);
  EXPECT_LT(FindLine(lines, "input panel: shown"), FindLine(lines, "control 100 "));
  EXPECT_EQ(LinesWith(lines, RouteLineStart(RouteResultKind::kFound)).size(), 2u);
  // Newest first: the district's contact as its town (no street of that name there), then "Zum Bahnhof" at
  // Bahnhofstraße 20 of Bindlach, found by its postal code.
  const std::vector<std::string> recent = IniList(kFlow, "\\Travonix\\TX.ini", "Recent");
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(ParseDescriptor(recent[0]).name, "Heinersreuth");
  const Descriptor station = ParseDescriptor(recent[1]);
  EXPECT_EQ(station.name, "Bindlach");
  EXPECT_EQ(station.second, "Bahnhofstraße 20");
  EXPECT_EQ(Pictures(kFlow).size(), 11u);
}

}  // namespace
}  // namespace navigation_flows
