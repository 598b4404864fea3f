// The tour flow: three stops entered, the tour calculated, shown on the route calculation page and listed; then,
// after a second start on the same device, the stored tour listed again, edited and deleted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "handheld/navigation/tests/e2e/flow_support.h"
#include "handheld/navigation/tests/e2e/list_dumps.h"

namespace {

using navigation_flows::DebugLines;
using navigation_flows::Flow;
using navigation_flows::InOrder;
using navigation_flows::IniList;
using navigation_flows::PageSequence;
using navigation_flows::ListDumps;
using navigation_flows::ParseDescriptor;

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The kilometres of a route list line ("Distance: 6.3km").
double Kilometres(const std::string& row, const std::string& label) {
  const size_t at = row.find(label);
  if (at == std::string::npos) return -1;
  return std::strtod(row.c_str() + at + label.size(), nullptr);
}

class TourFlow : public ::testing::Test {
 protected:
  const Flow m_flow{"tour3"};
  const std::vector<std::string> m_lines = DebugLines(m_flow);
};

TEST_F(TourFlow, TheTourIsCalculatedShownAndListed) {
  std::string missing;
  EXPECT_TRUE(InOrder(PageSequence(m_lines), {"TourMainPage", "TourList", "RouteOptPage", "RouteCalcPage", "RouteList"},
                      missing))
      << missing;

  // Two legs and the totals line, in kilometres; the totals are the legs' sums as the list rounds them.
  const std::vector<std::vector<std::string>> lists = ListDumps(m_lines, 200);
  ASSERT_EQ(lists.size(), 1u);
  const std::vector<std::string>& rows = lists[0];
  ASSERT_EQ(rows.size(), 3u);
  double legs = 0;
  for (size_t i = 0; i < 2; ++i) {
    const double km = Kilometres(rows[i], "Distance: ");
    EXPECT_GT(km, 0) << rows[i];
    EXPECT_TRUE(Contains(rows[i], "km")) << rows[i];
    EXPECT_TRUE(Contains(rows[i], "Time: ")) << rows[i];
    legs += km;
  }
  EXPECT_TRUE(Contains(rows[0], "Heisenstein")) << rows[0];
  EXPECT_TRUE(Contains(rows[1], "Zum Bahnhof")) << rows[1];
  EXPECT_NEAR(Kilometres(rows[2], "Total distance: "), legs, 0.6) << rows[2];
  EXPECT_TRUE(Contains(rows[2], "Total time: ")) << rows[2];

  // The stops as destinations, the last one first, each once.
  const std::vector<std::string> recent = IniList(m_flow, "\\Travonix\\TX.ini", "Recent");
  ASSERT_EQ(recent.size(), 3u);
  const char* const names[] = {"Zum Bahnhof", "Hauptstraße 12", "Heisenstein"};
  std::set<std::string> seen;
  for (size_t i = 0; i < recent.size(); ++i) {
    const navigation_flows::Descriptor stop = ParseDescriptor(recent[i]);
    EXPECT_EQ(stop.second, names[i]) << recent[i];
    EXPECT_EQ(stop.name, "Bindlach") << recent[i];
    EXPECT_TRUE(seen.insert(recent[i]).second) << "twice: " << recent[i];
  }
}

TEST_F(TourFlow, TheStoredTourIsListedAgainEditedAndDeleted) {
  // The second start lists the three stored stops in tour order; Move down on the first and Delete on the second
  // row leave the second and third stop; DeleteAll answered No keeps them, Yes empties the stored tour.
  const std::vector<std::vector<std::string>> lists = ListDumps(m_lines, 210);
  ASSERT_EQ(lists.size(), 3u);
  ASSERT_EQ(lists[0].size(), 3u);
  EXPECT_TRUE(Contains(lists[0][0], "Heisenstein")) << lists[0][0];
  EXPECT_TRUE(Contains(lists[0][1], "Hauptstraße")) << lists[0][1];
  EXPECT_TRUE(Contains(lists[0][2], "Zum Bahnhof")) << lists[0][2];
  for (size_t after = 1; after < 3; ++after) {
    ASSERT_EQ(lists[after].size(), 2u) << after;
    EXPECT_TRUE(Contains(lists[after][0], "Hauptstraße")) << lists[after][0];
    EXPECT_TRUE(Contains(lists[after][1], "Zum Bahnhof")) << lists[after][1];
  }
  EXPECT_EQ(navigation_flows::LinesWith(m_lines, "dialog: YesNoDlg").size(), 2u);
  EXPECT_TRUE(IniList(m_flow, "\\Travonix\\Routenpunkte.ini", "DestList").empty());
}

}  // namespace
