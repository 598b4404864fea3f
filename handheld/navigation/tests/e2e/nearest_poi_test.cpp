// The nearest points of interest flow (scenarios/nearest_poi.txt): the restaurant Return took became the entry
// page's destination (filed in Recent when the route started) and a route to it was found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handheld/navigation/tests/e2e/flow_support.h"

namespace navigation_flows {
namespace {

const Flow kFlow("nearest_poi");

TEST(NearestPoi, TheFirstRestaurantWithinFiveKilometresBecomesTheDestination) {
  const std::vector<std::string> lines = DebugLines(kFlow);
  std::string missing;
  EXPECT_TRUE(InOrder(PageSequence(lines), {"NavigMainPage", "NearestPOIPage", "NavigMainPage", "NavOptPage"}, missing))
      << missing;
  EXPECT_EQ(LinesWith(lines, "route: kind 8 ").size(), 1u);
  EXPECT_EQ(EditTexts(lines), (std::vector<std::string>{"100 Bindlach", "101 Cafeteria Sonngard"}));
  const std::vector<std::string> recent = IniList(kFlow, "\\Travonix\\TX.ini", "Recent");
  ASSERT_EQ(recent.size(), 1u);
  const Descriptor chosen = ParseDescriptor(recent[0]);
  // The map lists the cafeteria next to where the vehicle stands first.
  EXPECT_EQ(chosen.name, "Bindlach");
  EXPECT_EQ(chosen.second, "Cafeteria Sonngard");
  EXPECT_LT(DistanceMetres(11.60316, 49.97418, chosen.x, chosen.y), 5000.0);
  EXPECT_EQ(Pictures(kFlow).size(), 4u);
}

}  // namespace
}  // namespace navigation_flows
