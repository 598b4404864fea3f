// The route options flow: the same destination calculated twice from a standing vehicle, first the quickest route
// with every road allowed, then the shortest without motorways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "handheld/navigation/tests/e2e/flow_support.h"

namespace {

using navigation_flows::DebugLines;
using navigation_flows::Flow;
using navigation_flows::LinesWith;
using navigation_flows::Pictures;

struct Route {
  int kind = -1;
  int length = -1;
  int duration = -1;
  int motorway_items = -1;
};

Route ParseRoute(const std::string& line) {
  Route route;
  const size_t at = line.find("route: kind");
  if (at == std::string::npos) return route;
  std::sscanf(line.c_str() + at, "route: kind %d length %d duration %d motorway items %d", &route.kind, &route.length,
              &route.duration, &route.motorway_items);
  return route;
}

TEST(RouteOptionsFlow, TheOptionsChangeTheRecordAndTheRoute) {
  const Flow flow("options");
  const std::vector<std::string> lines = DebugLines(flow);
  const std::vector<std::string> options = LinesWith(lines, "route: options");
  const std::vector<std::string> routes = LinesWith(lines, "route: kind");
  ASSERT_EQ(options.size(), 2u);
  ASSERT_EQ(routes.size(), 2u);

  // The record the server got: every road allowed and the small distance share, then motorways (classes 0 and 8)
  // avoided and the large distance share.
  struct Expected {
    const char* what;
    const char* weight;
    const char* classes;
  };
  const Expected expected[] = {{"quickest, motorways allowed", "distance weight 0.1", "class indices 0/0 "},
                               {"shortest, motorways avoided", "distance weight 0.8", "class indices 3/3 "}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NE(options[i].find("route type 2 factor5 0.25"), std::string::npos) << expected[i].what << options[i];
    EXPECT_NE(options[i].find(expected[i].weight), std::string::npos) << expected[i].what << options[i];
    EXPECT_NE(options[i].find(expected[i].classes), std::string::npos) << expected[i].what << options[i];
  }

  const Route quickest = ParseRoute(routes[0]);
  const Route shortest = ParseRoute(routes[1]);
  ASSERT_EQ(quickest.kind, RouteKindNumber(RouteResultKind::kFound)) << routes[0];
  ASSERT_EQ(shortest.kind, RouteKindNumber(RouteResultKind::kFound)) << routes[1];
  ASSERT_GE(quickest.motorway_items, 0) << "the route line names no motorway pieces: " << routes[0];
  // The quickest way runs over the A 70 and the A 9. If this fails, the pair no longer takes a motorway and the
  // flow needs another one: the check below then proves nothing.
  EXPECT_GT(quickest.motorway_items, 0) << "the quickest route takes no motorway: " << routes[0];
  // Motorways avoided: not one motorway piece on the route.
  EXPECT_EQ(shortest.motorway_items, 0) << routes[1];
  // The quickest route is not the slower. (The shortest may be the longer here: the motorway it may not take is the
  // short way too.)
  EXPECT_LE(quickest.duration, shortest.duration);
  // The vehicle is some 11 km from the street; both routes stay on the way there.
  for (const Route& route : {quickest, shortest}) {
    EXPECT_GT(route.length, 9000);
    EXPECT_LT(route.length, 20000);
  }
  std::printf("quickest %d m %d s, %d motorway pieces; shortest %d m %d s\n", quickest.length, quickest.duration,
              quickest.motorway_items, shortest.length, shortest.duration);

  // Both option states and both routes were shown.
  const std::vector<std::string> pictures = Pictures(flow);
  for (const char* name : {"04_options_quickest.png", "05_route_quickest.png", "07_options_shortest.png",
                           "08_route_shortest.png"}) {
    EXPECT_NE(std::find(pictures.begin(), pictures.end(), name), pictures.end()) << name;
  }
}

}  // namespace
