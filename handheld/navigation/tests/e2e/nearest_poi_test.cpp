// The nearest points of interest flow (scenarios/nearest_poi.txt): the page's categories, radii and the points
// within the radius; the restaurant Return took became the entry page's destination (filed in Recent when the route
// started) and a route to it was found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "handheld/navigation/tests/e2e/flow_support.h"
#include "handheld/navigation/tests/e2e/list_dumps.h"

namespace navigation_flows {
namespace {

const Flow kFlow("nearest_poi");

TEST(NearestPoi, TheFirstRestaurantWithinFiveKilometresBecomesTheDestination) {
  const std::vector<std::string> lines = DebugLines(kFlow);
  std::string missing;
  EXPECT_TRUE(InOrder(PageSequence(lines), {"NavigMainPage", "NearestPOIPage", "NavigMainPage", "NavOptPage"}, missing))
      << missing;
  EXPECT_EQ(LinesWith(lines, RouteLineStart(RouteResultKind::kFound)).size(), 1u);
  const std::vector<std::string> edits = EditTexts(lines);
  ASSERT_GE(edits.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(edits.end() - 2, edits.end()),
            (std::vector<std::string>{"100 Bindlach", "101 Cafeteria Sonngard"}));
  const std::vector<std::string> recent = IniList(kFlow, "\\Travonix\\TX.ini", "Recent");
  ASSERT_EQ(recent.size(), 1u);
  const Descriptor chosen = ParseDescriptor(recent[0]);
  // The map lists the cafeteria next to where the vehicle stands first.
  EXPECT_EQ(chosen.name, "Bindlach");
  EXPECT_EQ(chosen.second, "Cafeteria Sonngard");
  EXPECT_LT(DistanceMetres(11.60316, 49.97418, chosen.x, chosen.y), 5000.0);
  EXPECT_EQ(Pictures(kFlow).size(), 4u);
}

TEST(NearestPoi, ListsTheCategoriesRadiiAndThePointsWithinTheRadius) {
  const std::vector<std::string> lines = DebugLines(kFlow);
  const std::vector<std::vector<std::string>> types = ListDumps(lines, 201);
  ASSERT_EQ(types.size(), 1u);
  ASSERT_GE(types[0].size(), 4u);
  EXPECT_EQ(types[0][0], "Choose a category");
  EXPECT_EQ(types[0][3], "Eating and drinking");
  EXPECT_EQ(ListDumps(lines, 202), (std::vector<std::vector<std::string>>{{"5.0km", "10km", "15km"}}));
  const std::vector<std::vector<std::string>> found = ListDumps(lines, 200);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_GE(found[0].size(), 3u);
  // Each row: the place line, the name, the distance; none beyond the 5 km chosen (the engine searches a square).
  for (const std::string& row : found[0]) {
    const size_t last = row.rfind('\n');
    ASSERT_NE(last, std::string::npos) << row;
    const std::string distance = row.substr(last + 1);
    const double value = std::atof(distance.c_str());
    const bool metres = distance.find("km") == std::string::npos;
    EXPECT_NE(distance.find(" away"), std::string::npos) << row;
    EXPECT_LE(metres ? value : value * 1000.0, 5000.0) << row;
  }
  EXPECT_EQ(found[0][0].substr(found[0][0].find('\n') + 1, 18), "Cafeteria Sonngard");
}

}  // namespace
}  // namespace navigation_flows
