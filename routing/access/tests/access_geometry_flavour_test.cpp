// The route access layer's geometry and word rules, without a map: the flat distance, the link attribute word and
// its mirror, the start-turn split and the module's result kinds (the measures along a shape are tested with
// polyline_geometry.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "routing/access/position_query.h"
#include "routing/access/route_cursor.h"
#include "routing/access/routing_module.h"
#include "routing/calculation/route_calculator.h"

namespace {

constexpr double kMetresPerDegree = kRadiansPerDegree * kEarthRadiusMetres;

TEST(AccessGeometry, FlatDistanceTakesTheCosineOfTheFirstPoint) {
  // Differences of the float coordinates; the cosine of the single-precision argument.
  const double dy = (static_cast<double>(50.001f) - 50.0) * kMetresPerDegree;
  const double dx = (static_cast<double>(11.001f) - 11.0) * kMetresPerDegree;
  const double cosine = std::cos(static_cast<double>(50.0f * kRadiansPerDegreeF));
  EXPECT_NEAR(RouteFlatDistance({11.0f, 50.0f}, {11.0f, 50.001f}), dy, 1e-6);
  EXPECT_NEAR(RouteFlatDistance({11.0f, 50.0f}, {11.001f, 50.0f}), cosine * dx, 1e-6);
  EXPECT_NEAR(RouteFlatDistance({11.0f, 50.0f}, {11.001f, 50.001f}), std::hypot(cosine * dx, dy), 1e-6);
  // Measured with the first point's latitude: not symmetric.
  EXPECT_NE(RouteFlatDistance({11.0f, 50.0f}, {11.001f, 60.0f}), RouteFlatDistance({11.001f, 60.0f}, {11.0f, 50.0f}));
  EXPECT_EQ(RouteFlatDistance({11.0f, 50.0f}, {11.0f, 50.0f}), 0.0);
}

TEST(AccessGeometry, LinkAttributeWordFromTheClassAndAttributeBytes) {
  struct Case {
    uint32_t element;
    uint8_t class_byte;
    uint8_t attribute_byte;
    uint32_t expected;
  };
  const Case cases[] = {
      {0xFFFFFFFFu, 0x00, 0x00, 0x1FFFF800u},  // bits 11-28 only from the element
      {0, 0x08, 0x00, 1u << 0},
      {0, 0x10, 0x00, 1u << 1},  // class 16: at most 23
      {0, 0x18, 0x00, 1u << 0},  // class 24: bit 1 stays clear
      {0, 0x20, 0x00, 1u << 2},
      {0, 0x40, 0x00, 1u << 3},
      {0, 0x80, 0x00, 1u << 4},
      {0, 0x07, 0x00, 0xE0000000u},
      {0, 0x00, 0x04, 1u << 5},
      {0, 0x00, 0x08, 1u << 6},
      {0, 0x00, 0x10, 1u << 7},
      {0, 0x00, 0x20, 1u << 8},
      {0, 0x00, 0x03, 0x600u},
      {0x00001000u, 0x01, 0x01, 0x20001200u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RouteCursor::FillAttributes(c.element, c.class_byte, c.attribute_byte), c.expected)
        << std::hex << c.element << " " << int{c.class_byte} << " " << int{c.attribute_byte};
  }
}

TEST(AccessGeometry, MirroringTheAttributeWordTwiceRestoresIt) {
  struct Case {
    uint32_t word;
    uint32_t mirrored;
  };
  const Case cases[] = {
      {0x00000000u, 0x10000000u},                              // bit 28 inverted
      {0x10000000u, 0x00000000u}, {0x00001000u, 0x10002000u},  // 12 <-> 13
      {0x00800000u, 0x10400000u},                              // 23 <-> 22
      {0x00050000u, 0x100A0000u},                              // 16 -> 17, 18 -> 19
      {0x00000200u, 0x10000600u},                              // direction 1 -> 3
      {0x00000600u, 0x10000200u},                              // direction 3 -> 1
      {0x00000400u, 0x10000400u},                              // direction 2 stays
      {0x01000800u, 0x11000800u},                              // bits 11 and 24 stay
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RouteCursor::MirrorAttributes(c.word), c.mirrored) << std::hex << c.word;
    EXPECT_EQ(RouteCursor::MirrorAttributes(RouteCursor::MirrorAttributes(c.word)), c.word) << std::hex << c.word;
  }
}

// An element of about 300 m along a meridian whose first link was 100 m: the way forward to the far end (200 m)
// comes first, then the way back along the whole element (300 m); times from the first link's speed.
TEST(AccessGeometry, StartTurnSplitsTheFirstElement) {
  const GeoPoint junction{11.0f, 50.0f};
  const GeoPoint far_end{11.0f, static_cast<float>(50.0 + 300.2 / kMetresPerDegree)};
  const std::vector<GeoPoint> element{junction, far_end};
  const auto whole = static_cast<int32_t>(PolylineLength(element));
  ASSERT_EQ(whole, 300);

  const auto route = [&](int32_t first_length, GeoPoint next_start) {
    std::vector<RouteItem> items(3);
    items[0].start = GeoPoint{11.0f, 50.0009f};
    items[0].link_id = 7;
    items[0].length = first_length;
    items[0].travel_time = 10;
    items[0].element.id = ElementId{3, 4};  // the crossing the calculator started from
    items[1].start = next_start;
    items[1].link_id = 8;
    items[2].link_id = 9;
    return items;
  };

  std::vector<RouteItem> items = route(100, junction);
  ASSERT_TRUE(RouteCursor::SplitStartTurn(items, element));
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].length, 200);
  EXPECT_EQ(items[0].travel_time, 20);
  EXPECT_EQ(items[0].link_id, 7);
  EXPECT_EQ(items[0].start.y, 50.0009f);
  EXPECT_EQ(items[1].length, 300);
  EXPECT_EQ(items[1].travel_time, 30);
  EXPECT_EQ(items[1].start.y, far_end.y);  // the way back starts at the element's far end
  // The roads met at the far end are found there, not at the start's crossing (a dead end would meet the
  // start's cross streets).
  EXPECT_FALSE(items[1].element.HasPage());
  EXPECT_TRUE(items[0].element.HasPage());
  EXPECT_EQ(items[2].link_id, 8);

  struct Refused {
    const char* name;
    int32_t first_length;
    GeoPoint next_start;
  };
  const Refused refused[] = {
      {"first link longer than its element", 301, junction},
      {"second link not at an end of the element", 100, GeoPoint{11.001f, 50.0f}},
  };
  for (const Refused& c : refused) {
    std::vector<RouteItem> unchanged = route(c.first_length, c.next_start);
    EXPECT_FALSE(RouteCursor::SplitStartTurn(unchanged, element)) << c.name;
    EXPECT_EQ(unchanged.size(), 3u) << c.name;
    EXPECT_EQ(unchanged[0].length, c.first_length) << c.name;
  }
}

TEST(AccessGeometry, ResultKindsOfTheCalculatorCodes) {
  struct Case {
    RouteCode code;
    RouteResultKind kind;
    bool route;
  };
  using enum RouteCode;
  using Kind = RouteResultKind;
  const Case cases[] = {
      {kCancelled, Kind::kCancelled, false},
      {kOpenListEmpty, Kind::kFailed, false},
      {kRouteFound, Kind::kFound, true},
      {kContinue, Kind::kFailed, false},
      {kStartMarkReached, Kind::kNoNetwork, false},
      {kBackwardLabelsFull, Kind::kBackwardMemory, false},
      {kNetworkIoError, Kind::kFileError, false},
      {kLevelFinished, Kind::kFailed, false},
      {kNetworkFailure, Kind::kFailed, false},
      {kStartClosedByMark, Kind::kStartClosed, false},
      {kDestinationClosedByMark, Kind::kDestinationClosed, false},
      {kForwardLabelsFull, Kind::kForwardMemory, false},
      {kNoRoute, Kind::kNoRoute, false},
      {kStartNotSnapped, Kind::kNoStart, false},
      {kDestinationNotSnapped, Kind::kNoDestination, false},
      {kStartDeadEnd, Kind::kDeadEnd, false},
      {kStartClosed, Kind::kStartVehicle, false},
      {kStartClass24, Kind::kStartClass24, false},
      {kStartClass26, Kind::kStartClass26, false},
      {kDestinationClosed, Kind::kDestinationVehicle, false},
      {kDestinationClass24, Kind::kDestinationClass24, false},
      {kDestinationClass26, Kind::kDestinationClass26, false},
      {kSamePosition, Kind::kSamePosition, true},
      {kStartUnusable, Kind::kStartUnusable, false},
      {kDestinationUnusable, Kind::kDestinationUnusable, false},
      {kStartLinkMissing, Kind::kStartNotOnNode, false},
      {kDestinationLinkMissing, Kind::kDestinationNotOnNode, false},
      {kNoRouteAnyLevel, Kind::kFailed, false},
      {kNoRouteGraph, Kind::kFailed, false},
      // A value outside the enum (a damaged double, a newer calculator) is a failure without a route.
      {static_cast<RouteCode>(1000), Kind::kFailed, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RouteKindFromCode(c.code), c.kind) << RouteCodeText(c.code);
    EXPECT_EQ(CodeCarriesRoute(c.code), c.route) << RouteCodeText(c.code);
  }
  // Every code of the calculator has its row.
  for (const RouteCodeInfo& row : kRouteCodeTable) {
    EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases), [&](const Case& c) { return c.code == row.code; }))
        << row.text;
  }
}

TEST(AccessGeometry, PointsOutsideTheWorldAreNotLocatable) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  const GeoPoint refused[] = {{nan, 50.0f}, {11.0f, nan}, {inf, 50.0f}, {11.0f, -inf}, {180.5f, 0.0f}, {0.0f, -90.5f}};
  for (const GeoPoint& p : refused) EXPECT_FALSE(IsLocatablePoint(p)) << p.x << "," << p.y;
  const GeoPoint accepted[] = {{180.0f, 90.0f}, {-180.0f, -90.0f}, {11.5f, 50.0f}};
  for (const GeoPoint& p : accepted) EXPECT_TRUE(IsLocatablePoint(p)) << p.x << "," << p.y;
}

}  // namespace
