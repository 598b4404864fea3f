// The datasets flow (scenarios/datasets.txt): the switches the dataset list made, in order, and the map in use at
// the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handheld/navigation/tests/e2e/flow_support.h"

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

}  // namespace
}  // namespace navigation_flows
