// The map pages' results (scenarios/map_pages.txt): the pages in order, the moving map's logbook trip and its
// redraws, never more than one pending.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "handheld/navigation/tests/e2e/flow_support.h"

namespace navigation_flows {
namespace {

class MapPages : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the two tests share no Flow object.
  Flow m_flow{"map_pages"};
};

TEST_F(MapPages, ShowTheDestinationThenFollowTheVehicle) {
  const std::vector<std::string> lines = DebugLines(m_flow);
  std::string missing;
  EXPECT_TRUE(InOrder(PageSequence(lines),
                      {"NavigMainPage", "NavShowPage", "NavigMainPage", "NavShowPage", "NavOptPage", "ValueDlg",
                       "MovingMap", "StopLogDlg", "MovingMap", "StopLogDlg"},
                      missing))
      << missing;
  const std::vector<std::string> redraws = LinesWith(lines, "moving map: redraw posted, ");
  // Without this check a log with no redraw lines would pass, since the loop below would have
  // nothing to test.
  EXPECT_FALSE(redraws.empty());
  for (const std::string& line : redraws) {
    // The prefix itself ends in ", ", so rfind always finds one; + 2 skips it and atoi reads the
    // number there, giving 0 and failing if no digits follow.
    EXPECT_EQ(std::atoi(line.c_str() + line.rfind(", ") + 2), 1) << line;
  }
}

TEST_F(MapPages, TheMovingMapLogsATrip) {
  const auto rows = LogbookRows(m_flow.Device() / "Travonix" / "Log.txt");
  // The size checks are ASSERTs because the indexing below would run out of range on a shorter
  // log.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[0].empty());
  ASSERT_EQ(rows[2].size(), 12u);
  ASSERT_EQ(rows[3].size(), 12u);
  EXPECT_EQ(rows[2][6], "00:00:00");
  EXPECT_EQ(rows[3][6], "00:01:00");
}

}  // namespace
}  // namespace navigation_flows
