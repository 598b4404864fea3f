// The failing route's results (scenarios/failure.txt): the vehicle stands far outside the only map, so the
// calculation fails at its start; the failure dialog names that, its map shows the vehicle's place, and the entry
// page keeps the destination.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "handheld/navigation/tests/e2e/flow_support.h"

namespace navigation_flows {
namespace {

constexpr double kVehicleLon = 11.0050;
constexpr double kVehicleLat = 49.5050;

class Failure : public ::testing::Test {
 protected:
  Flow m_flow{"failure"};
};

double Coordinate(const std::vector<std::string>& lines, const std::string& key) {
  for (const std::string& line : lines) {
    if (line.rfind(key + " = ", 0) == 0) return std::strtod(line.c_str() + key.size() + 3, nullptr);
  }
  return 0;
}

TEST_F(Failure, TellsAStartFailureAndShowsTheVehicle) {
  const std::vector<std::string> lines = DebugLines(m_flow);
  const std::vector<std::string> kinds = LinesWith(lines, "route: kind ");
  ASSERT_EQ(kinds.size(), 2u);
  for (const std::string& kind : kinds) EXPECT_EQ(kind.find(RouteLineStart(RouteResultKind::kFound)), std::string::npos) << kind;
  // The start failure's message (1086) with Back and ShowMap, twice.
  EXPECT_EQ(LinesWith(lines, "dialog: DestNotFoundMsgBox items 1067 1068 1069 1086").size(), 2u);
  std::string missing;
  EXPECT_TRUE(InOrder(PageSequence(lines),
                      {"NavigMainPage", "NavOptPage", "DestNotFoundMsgBox", "NavShowPage", "NavigMainPage",
                       "NavOptPage", "DestNotFoundMsgBox", "NavigMainPage"},
                      missing))
      << missing;
  // The map page's view is centred on the vehicle.
  const std::vector<std::string> view = ReadLines(m_flow.Device() / "My Documents" / "TXPosition.txt");
  const double lon = (Coordinate(view, "LonTopLeft") + Coordinate(view, "LonBottomRight")) / 2;
  const double lat = (Coordinate(view, "LatTopLeft") + Coordinate(view, "LatBottomRight")) / 2;
  EXPECT_LT(DistanceMetres(lon, lat, kVehicleLon, kVehicleLat), 300) << lon << "," << lat;
}

TEST_F(Failure, BackKeepsTheDestinationOnTheEntryPage) {
  const std::vector<std::string> lines = DebugLines(m_flow);
  const size_t back = FindLine(lines, "dialog: DestNotFoundMsgBox", FindLine(lines, "page: NavShowPage shown"));
  ASSERT_NE(back, std::string::npos);
  const size_t city = FindLine(lines, "control 100 CUSTOMCOMBOBOX: text ''; 1 entries: ", back);
  const size_t street = FindLine(lines, "control 101 CUSTOMCOMBOBOX: text ''; 1 entries: Hauptstraße", back);
  EXPECT_NE(city, std::string::npos);
  EXPECT_NE(street, std::string::npos);
}

}  // namespace
}  // namespace navigation_flows
