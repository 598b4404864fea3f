// The tour flow: three stops entered, the tour calculated, shown on the route calculation page and listed, its first
// leg driven as the demonstration drive and the leg to the restaurant calculated from where the drive ended; then,
// after a second start on the same device, the stored tour listed again, edited and deleted.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "handheld/navigation/tests/e2e/flow_support.h"
#include "handheld/navigation/tests/e2e/list_dumps.h"

namespace {

using navigation_flows::DebugLines;
using navigation_flows::DistanceMetres;
using navigation_flows::FindLine;
using navigation_flows::Flow;
using navigation_flows::InOrder;
using navigation_flows::IniList;
using navigation_flows::PageSequence;
using navigation_flows::ListDumps;
using navigation_flows::ParseDescriptor;
using navigation_flows::ReadLines;

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The kilometres of a route list line ("Distance: 6.3km").
double Kilometres(const std::string& row, const std::string& label) {
  const size_t at = row.find(label);
  if (at == std::string::npos) return -1;
  return std::strtod(row.c_str() + at + label.size(), nullptr);
}

// A calculated route as the controller logs it ("route: kind K length L duration D motorway items M from X,Y to X,Y").
struct LoggedRoute {
  int kind = -1;
  double from_x = 0;
  double from_y = 0;
  double to_x = 0;
  double to_y = 0;
};
LoggedRoute ParseRoute(const std::string& line) {
  LoggedRoute route;
  const size_t at = line.find("route: kind");
  int length = 0;
  int duration = 0;
  int motorway = 0;
  if (at == std::string::npos ||
      std::sscanf(line.c_str() + at, "route: kind %d length %d duration %d motorway items %d from %lf,%lf to %lf,%lf",
                  &route.kind, &length, &duration, &motorway, &route.from_x, &route.from_y, &route.to_x,
                  &route.to_y) != 8) {
    route.kind = -1;
  }
  return route;
}

// Degrees of an NMEA value (dddmm.mmmm).
double NmeaDegrees(double value) {
  const double degrees = static_cast<int>(value / 100);
  return degrees + (value - degrees * 100) / 60;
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

TEST_F(TourFlow, TheFirstLegIsDrivenAndTheNextCalculatedFromWhereTheDriveEnded) {
  // The stops as the tour stored them: the second stop, then the restaurant, first of the recent destinations.
  const std::vector<std::string> recent = IniList(m_flow, "\\Travonix\\TX.ini", "Recent");
  ASSERT_GE(recent.size(), 2u);
  const navigation_flows::Descriptor restaurant = ParseDescriptor(recent[0]);
  const navigation_flows::Descriptor second = ParseDescriptor(recent[1]);
  const auto metres_from = [](const navigation_flows::Descriptor& stop, double x, double y) {
    return DistanceMetres(stop.x, stop.y, x, y);
  };

  // The demonstration file in the device root: one $GPGGA and one $GPVTG a second along leg 0, to the second stop.
  const std::vector<std::string> demonstration = ReadLines(m_flow.Device() / "GPSDemoFile.txt");
  ASSERT_GE(demonstration.size(), 4u) << "no demonstration file";
  std::string last_position;
  for (const std::string& sentence : demonstration) {
    if (sentence.rfind("$GPGGA,", 0) == 0) last_position = sentence;
  }
  double latitude = 0;
  double longitude = 0;
  ASSERT_EQ(std::sscanf(last_position.c_str(), "$GPGGA,%*d,%lf,N,%lf,E", &latitude, &longitude), 2) << last_position;
  EXPECT_LT(metres_from(second, NmeaDegrees(longitude), NmeaDegrees(latitude)), 50) << last_position;

  // Guidance from the list: the route to the second stop, advice on the way, the arrival, then the guidance ends.
  const size_t list = FindLine(m_lines, "page: RouteList shown");
  const size_t guidance = FindLine(m_lines, "route: kind ", list);
  ASSERT_NE(guidance, std::string::npos) << "no guidance after the route list";
  const LoggedRoute to_second = ParseRoute(m_lines[guidance]);
  EXPECT_EQ(to_second.kind, RouteKindNumber(RouteResultKind::kFound)) << m_lines[guidance];
  EXPECT_LT(metres_from(second, to_second.to_x, to_second.to_y), 50) << m_lines[guidance];
  const size_t ended = FindLine(m_lines, "route: guidance disconnected", guidance);
  ASSERT_NE(ended, std::string::npos) << "the guidance did not end";
  std::vector<std::string> spoken;
  for (size_t i = guidance; i < ended; ++i) {
    if (m_lines[i].rfind("speak: ", 0) == 0) spoken.push_back(m_lines[i]);
  }
  ASSERT_GE(spoken.size(), 3u);
  EXPECT_TRUE(Contains(spoken.back(), "[reached] [your] [destination]")) << spoken.back();

  // Stop offers the next stop; NextDest calculates the leg to the restaurant from where the drive ended.
  const size_t stop = FindLine(m_lines, "dialog: StopNavigDlg", ended);
  ASSERT_NE(stop, std::string::npos);
  EXPECT_TRUE(Contains(m_lines[stop], " 1150")) << m_lines[stop];
  const size_t next = FindLine(m_lines, "route: kind ", stop);
  ASSERT_NE(next, std::string::npos) << "NextDest calculated nothing";
  const LoggedRoute to_restaurant = ParseRoute(m_lines[next]);
  EXPECT_EQ(to_restaurant.kind, RouteKindNumber(RouteResultKind::kFound)) << m_lines[next];
  EXPECT_LT(metres_from(second, to_restaurant.from_x, to_restaurant.from_y), 50) << m_lines[next];
  EXPECT_LT(metres_from(restaurant, to_restaurant.to_x, to_restaurant.to_y), 50) << m_lines[next];

  // The restaurant is the last stop: Stop offers no next one, and NewDest returns to the route list.
  const size_t last_stop = FindLine(m_lines, "dialog: StopNavigDlg", next);
  ASSERT_NE(last_stop, std::string::npos);
  EXPECT_FALSE(Contains(m_lines[last_stop], " 1150")) << m_lines[last_stop];
  EXPECT_NE(FindLine(m_lines, "page: RouteList shown", last_stop), std::string::npos);
  std::string missing;
  EXPECT_TRUE(InOrder(PageSequence(m_lines), {"RouteList", "StopNavigDlg", "StopNavigDlg", "RouteList", "TourList"},
                      missing))
      << missing;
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
