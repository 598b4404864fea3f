// The datasets flow (scenarios/datasets.txt): the switches the dataset list made, in order, the map in use at the
// end, and the entry page's boxes searching the map switched to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handheld/navigation/tests/e2e/flow_support.h"
#include "handheld/navigation/tests/e2e/list_dumps.h"

namespace navigation_flows {
namespace {

const Flow kFlow("datasets");

TEST(Datasets, OkSwitchesToTheChosenMapAndReturnKeepsTheCurrent) {
  const std::vector<std::string> lines = DebugLines(kFlow);
  // The extract at the start, the grid after the first OK, the extract again after the second; Return opened no
  // map.
  const std::vector<std::string> opened = LinesWith(lines, "onboard server: map: opened ");
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_NE(opened[0].find("\\Maps\\NorthBayreuth/"), std::string::npos) << opened[0];
  EXPECT_NE(opened[1].find("\\Maps\\Grid/"), std::string::npos) << opened[1];
  EXPECT_NE(opened[2].find("\\Maps\\NorthBayreuth/"), std::string::npos) << opened[2];
  EXPECT_EQ(LinesWith(lines, "page: MapListDlg shown").size(), 3u);
  EXPECT_EQ(IniString(kFlow, "\\Travonix\\NavServer.ini", "Properties", "Last used database directory"),
            "\\Storage Card\\Maps\\NorthBayreuth");
  EXPECT_EQ(Pictures(kFlow).size(), 7u);
}

TEST(Datasets, TheEntryPageSearchesTheMapSwitchedTo) {
  const std::vector<std::string> lines = DebugLines(kFlow);
  // The entry page opened on the extract and again on the grid: the grid's two countries and its one town beginning
  // with S (the grid town of the server tests) instead of the extract's.
  using Dumps = std::vector<std::vector<std::string>>;
  // The device is English: the countries in English, in the order of their names.
  EXPECT_EQ(ListDumps(lines, 105), (Dumps{{"Germany"}, {"Austria", "Germany"}}));
  const Dumps towns = ListDumps(lines, 100);
  ASSERT_EQ(towns.size(), 2u);
  EXPECT_GT(towns[0].size(), 1u);
  for (const std::string& town : towns[0]) EXPECT_NE(town, "Steinthal");
  EXPECT_EQ(towns[1], (std::vector<std::string>{"Steinthal"}));
  // The dumps came after the map each was made on had been opened.
  const size_t grid = FindLine(lines, "onboard server: map: opened \\Storage Card\\Maps\\Grid/");
  ASSERT_NE(grid, std::string::npos);
  EXPECT_LT(FindLine(lines, "control 100 "), grid);
  EXPECT_NE(FindLine(lines, "control 100 ", grid), std::string::npos);
}

}  // namespace
}  // namespace navigation_flows
