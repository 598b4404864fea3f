// The map window's settings and rectangle arithmetic: speed ranges, TX.ini fallbacks, the non-scroll and
// look-ahead rectangles, the direction arrow's index.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "handheld/mapviews/map_window.h"
#include "handheld/mapviews/route_marks.h"
#include "handheld/mapviews/tests/map_window_fixture.h"
#include "platform/kernel/codepage.h"

namespace mapviews_test {
namespace {

// Checks the map window's pure arithmetic on plain values first, then the reading of its settings
// from TX.ini in the device's folder. The arithmetic tests need no host or window and concentrate
// on bounds, rounding and degenerate input. The settings tests use the window fixture for its file
// tree alone: they write or remove the file, drop the cached copy and read everything afresh
// through ReadMapSettings.
TEST(SpeedRanges, DefaultTableChangesWidthOnlyAboveEachSpeed) {
  // One object serves the whole walk because Lookup remembers its last width. At 0 no range's
  // speed has been exceeded yet, so the width is 0.0; after 101 has set 5.0, a return to 0 or -5
  // exceeds none either and keeps 5.0.
  SpeedRanges ranges = SpeedRanges::Parse(SpeedRanges::kDefaultText);
  ASSERT_EQ(ranges.Pairs().size(), 4u);
  struct Case {
    double speed;
    double width;
  };
  // Walked in order, as the fixes come: a speed at a range's bound keeps the range below it.
  for (const Case& c : {Case{0, 0.0}, Case{1, 0.5}, Case{20, 0.5}, Case{21, 1.0}, Case{60, 1.0}, Case{61, 2.0},
                        Case{100, 2.0}, Case{101, 5.0}, Case{0, 5.0}, Case{-5, 5.0}}) {
    EXPECT_EQ(ranges.Lookup(c.speed), c.width) << "at " << c.speed << " km/h";
  }
}

TEST(SpeedRanges, SkipsPairsThatAreNotTwoFiniteNumbersWithAWidth) {
  struct Case {
    const char16_t* text;
    size_t pairs;
  };
  // A bad pair is dropped alone and its neighbours survive. Widths of 0 and -1 count as bad, and
  // so does 1e400, which is too large for a double. Spaces may lead a number, but one before the
  // dash spoils the pair.
  for (const Case& c : {Case{u"0-0.5, 20-1", 2}, Case{u"0-0.5,,x-1, 20-1", 2}, Case{u"5-0, 5--1, 7-2", 1},
                        Case{u"nan-1, 1-inf, 1e400-2", 0}, Case{u"", 0}, Case{u"10", 0}, Case{u"10-", 0},
                        Case{u" 10 - 2", 0}, Case{u" 10- 2", 1}}) {
    EXPECT_EQ(SpeedRanges::Parse(c.text).Pairs().size(), c.pairs) << platform::Utf16ToUtf8(c.text);
  }
  std::u16string many;
  for (int i = 0; i < 100; ++i) many += u"1-1,";
  EXPECT_EQ(SpeedRanges::Parse(many).Pairs().size(), SpeedRanges::kMaxPairs);
}

TEST(MapRectangles, NonScrollAndLookAheadOfTheDeviceScreen) {
  const int margins[4] = {20, 20, 20, 20};
  // The margins are percentages of the window: 20 % of 240 is 48 and of 320 is 64, taken off both
  // sides.
  const RECT non_scroll = NonScrollRect(RECT{0, 0, 240, 320}, margins);
  EXPECT_EQ(non_scroll.left, 48);
  EXPECT_EQ(non_scroll.top, 64);
  EXPECT_EQ(non_scroll.right, 192);
  EXPECT_EQ(non_scroll.bottom, 256);
  // The middle half of the width and the lower half of the height: 144 / 4 = 36 goes off each
  // side, giving 84 and 156, and the top moves down by 192 / 2 to 160.
  const RECT look = LookAheadRect(non_scroll);
  EXPECT_EQ(look.left, 84);
  EXPECT_EQ(look.top, 160);
  EXPECT_EQ(look.right, 156);
  EXPECT_EQ(look.bottom, 256);
  // Degenerate windows give degenerate rectangles, never a fault.
  for (const RECT& r : {RECT{0, 0, 0, 0}, RECT{0, 0, 1, 1}, RECT{0, 0, 0x7FFFFFFF, 0x7FFFFFFF}}) {
    const RECT n = NonScrollRect(r, margins);
    EXPECT_LE(n.left, n.right);
    EXPECT_LE(n.top, n.bottom);
  }
}

TEST(ArrowIndex, NearestOfTwelveDirections) {
  struct Case {
    double angle;
    int index;
  };
  // Each direction covers 30 degrees around its centre, so 15 already belongs to the next one. -20
  // is 340, and (340 + 15) / 30 gives 11; 345 gives 12, which wraps to 0.
  for (const Case& c : {Case{0, 0}, Case{14.9, 0}, Case{15, 1}, Case{40, 1}, Case{-20, 11}, Case{-100, 9},
                        Case{345, 0}, Case{-345, 1}, Case{-350, 0}, Case{180, 6}, Case{-360, 0}, Case{359.9, 0}}) {
    EXPECT_EQ(ArrowIndex(c.angle), c.index) << c.angle;
  }
  EXPECT_EQ(ArrowIndex(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(ArrowIndex(std::numeric_limits<double>::infinity()), 0);
}

TEST(RoutePens, WidthFromScaleAndRouteWidth) {
  EXPECT_EQ(RoutePenWidth(1.0, 8, 2.0), 32);   // trunc(4.5) x 8
  EXPECT_EQ(RoutePenWidth(4.0, 8, 2.0), 16);   // trunc(1.5) x 8 = 8, at least twice the width
  EXPECT_EQ(RoutePenWidth(4.0, 8, 2.5), 20);   // blocked streets: at least 2.5 times
  EXPECT_EQ(RoutePenWidth(0.0, 8, 2.0), 0);    // no projection
  EXPECT_EQ(RoutePenWidth(std::nan(""), 8, 2.0), 0);
  // The pen widens as the scale shrinks, so a tiny scale needs the upper limit.
  EXPECT_LE(RoutePenWidth(1e-9, 64, 2.0), 4096);
}

TEST(TourPoints, StepsSkipSeparatorsAndStopAtTheEnds) {
  const GeoPoint a{1, 1}, b{2, 2}, sep{-1, -1};
  const std::vector<GeoPoint> points = {a, sep, b, sep};
  EXPECT_EQ(StepTourPoint(points, 0, true), 2);
  EXPECT_EQ(StepTourPoint(points, 2, true), 3);  // ends on the separator: nothing shown
  EXPECT_TRUE(IsTourSeparator(points[3]));
  EXPECT_EQ(StepTourPoint(points, 3, true), 3);
  EXPECT_EQ(StepTourPoint(points, 2, false), 0);
  EXPECT_EQ(StepTourPoint(points, 0, false), 0);
  // An empty list also answers 0, so a caller has to check the size before using the index.
  EXPECT_EQ(StepTourPoint({}, 0, true), 0);
}

class MapSettingsTest : public MapWindowTest {};

TEST_F(MapSettingsTest, ValuesOutOfRangeFallBackToTheDefaults) {
  WriteSettings(
      "[Map]\nRouteWidth=65\nMinAngleDiff=181\nSensitiveAreaWidth=-1\nNonScrollRect=20,46,20,20\n"
      "PointResolution=0.05\n[AutoZoomDelay]\nDelay=3601\n[SchematicAttribs]\nRadius=0\n");
  // Most values lie just past their limit, and each falls back on its own instead of spoiling the
  // whole file. The delay is written in seconds and kept in milliseconds.
  const MapSettings fallback = ReadMapSettings(SettingsIniPath());
  EXPECT_EQ(fallback.route_width, 8);
  EXPECT_EQ(fallback.min_angle_diff, 15);
  EXPECT_EQ(fallback.sensitive_width, 5);
  EXPECT_EQ(fallback.non_scroll_margins[1], 20);
  EXPECT_EQ(fallback.point_resolution, 3.0);
  EXPECT_EQ(fallback.auto_zoom_delay_ms, 20000u);

  WriteSettings(
      "[Map]\nRouteWidth=64\nMinAngleDiff=0\nSensitiveAreaWidth=100\nNonScrollRect=0,45,10,5\n"
      "PointResolution=3000\n[AutoZoomDelay]\nDelay=0\n");
  // The same limits from the inside, where zero is a proper value and not a missing one. Two
  // opposite margins of 45 % still leave a tenth of the window.
  const MapSettings edges = ReadMapSettings(SettingsIniPath());
  EXPECT_EQ(edges.route_width, 64);
  EXPECT_EQ(edges.min_angle_diff, 0);
  EXPECT_EQ(edges.sensitive_width, 100);
  EXPECT_EQ(edges.non_scroll_margins[0], 0);
  EXPECT_EQ(edges.non_scroll_margins[1], 45);
  EXPECT_EQ(edges.non_scroll_margins[3], 5);
  EXPECT_EQ(edges.point_resolution, 3000.0);
  EXPECT_EQ(edges.auto_zoom_delay_ms, 0u);
}

TEST_F(MapSettingsTest, MissingFileReadsEveryDefault) {
  std::filesystem::remove(m_tree.Host("Travonix/TX.ini"));
  // Without this the reader could still be given the removed file's cached lines.
  frame::IniCache::Instance().ResetForTesting();
  const MapSettings settings = ReadMapSettings(SettingsIniPath());
  const MapSettings defaults;
  EXPECT_EQ(settings.route_width, defaults.route_width);
  // A COLORREF holds blue in its high byte and red in its low one, so these are blue, green and
  // red.
  EXPECT_EQ(settings.day_route_colour, 0xFF0000u);
  EXPECT_EQ(settings.night_route_colour, 0xFF00u);
  EXPECT_EQ(settings.destination_point_colour, 0xFFu);
  EXPECT_EQ(settings.speed_ranges, std::u16string(SpeedRanges::kDefaultText));
}

}  // namespace
}  // namespace mapviews_test
