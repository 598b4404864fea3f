// The button column, the modes of taps and the route on the screen, on the grid town.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "handheld/mapviews/map_destination.h"
#include "handheld/mapviews/tests/map_window_fixture.h"
#include "handheld/positioning/gps_component.h"

namespace mapviews_test {
namespace {

// Drives a map window on the headless host and checks it from outside: where its buttons stand,
// what a tap or press changes, and which pixels carry the route's or a blocked street's colour.
// Each test builds its window with MakeWindow and acts through messages, clicks or direct calls.
// Where a result depends on queued input or painting, the driver runs until idle before the test
// looks. Pixel checks invalidate the window first, then read it back through its device context. A
// test that needs a second window resets m_window beforehand, because MakeWindow replaces the
// parent window first.
struct Placement {
  int id;
  int x, y, width, height;
};

class MapControlsTest : public MapWindowTest {
 protected:
  // The button's rectangle in the canvas's client coordinates; empty when it is hidden or not made.
  RECT Placed(int id) const {
    HWND button = m_window->ButtonWindow(id);
    // Hidden and missing buttons give the same zero rectangle, so a row of four zeros in an
    // expected table means "not on the screen". Telling the two apart takes a separate look at
    // ButtonWindow.
    if (button == nullptr || !IsWindowVisible(button)) return RECT{0, 0, 0, 0};
    RECT rect{};
    GetWindowRect(button, &rect);
    // GetWindowRect answers in screen coordinates, so the screen position of the canvas's client
    // corner is subtracted from all four sides.
    POINT origin{0, 0};
    ClientToScreen(m_window->GetWindow(), &origin);
    return RECT{rect.left - origin.x, rect.top - origin.y, rect.right - origin.x, rect.bottom - origin.y};
  }
  void Command(int id) {
    // The high word of WPARAM stays zero, which is BN_CLICKED, so this reads as a press of that
    // button even while it is hidden. SendMessageW returns after the handler has run; the driver
    // then works off whatever was posted.
    SendMessageW(m_window->GetWindow(), WM_COMMAND, static_cast<WPARAM>(id), 0);
    m_driver.RunUntilIdle();
  }
  void ExpectPlaced(const std::vector<Placement>& expected, const char* what) {
    for (const Placement& p : expected) {
      const RECT r = Placed(p.id);
      EXPECT_EQ(r.left, p.x) << what << " " << p.id;
      EXPECT_EQ(r.top, p.y) << what << " " << p.id;
      EXPECT_EQ(r.right - r.left, p.width) << what << " " << p.id;
      EXPECT_EQ(r.bottom - r.top, p.height) << what << " " << p.id;
    }
  }
  // The tap's continue flag.
  uint32_t Tap(POINT p) {
    // Starts at 1 so that a 0 afterwards proves a handler stopped the tap. MAKELPARAM keeps 16
    // bits of each coordinate, so -1 travels as 0xFFFF.
    uint32_t go_on = 1;
    m_window->Canvas()->onTap.Emit(MAKELPARAM(p.x, p.y), &go_on);
    m_driver.RunUntilIdle();
    return go_on;
  }
};

TEST_F(MapControlsTest, PanelCollapsesToItsToggleAndExpandsIntoTheModesColumn) {
  // The canvas's client area is 238 x 318 (its border takes a pixel on each side).
  MakeWindow(true, false);
  // The collapsed toggle sits flush in the bottom right corner: 205 + 33 = 238 and 297 + 21 = 318.
  ExpectPlaced({{890, 205, 297, 33, 21}, {894, 0, 0, 0, 0}, {898, 0, 0, 0, 0}}, "navigation, collapsed");
  Command(890);
  EXPECT_TRUE(m_window->IsPanelExpanded());
  // The column is stacked from the bottom: the last button ends at 288 + 30 = 318 and each one
  // above starts 29 pixels higher, sharing a one-pixel edge. Six buttons put the top one at 288 -
  // 5 x 29 = 143, and the toggle overlaps it by a pixel at 143 - 21 + 1 = 123.
  ExpectPlaced({{890, 205, 123, 33, 21},
                {1075, 205, 143, 33, 30},
                {910, 205, 172, 33, 30},
                {894, 205, 201, 33, 30},
                {898, 205, 230, 33, 30},
                {902, 205, 259, 33, 30},
                {946, 205, 288, 33, 30},
                {906, 0, 0, 0, 0},
                {1097, 0, 0, 0, 0}},
               "navigation, expanded");
  Command(890);
  EXPECT_FALSE(m_window->IsPanelExpanded());
  ExpectPlaced({{890, 205, 297, 33, 21}, {1075, 0, 0, 0, 0}}, "navigation, collapsed again");

  // A free map page: the pick button on top, the info button instead of north-up, no repeat or route button.
  m_window.reset();
  MakeWindow(false, false);
  Command(890);
  // Five buttons instead of six: the top one is at 288 - 4 x 29 = 172 and the toggle at 172 - 21 +
  // 1 = 152.
  ExpectPlaced({{890, 205, 152, 33, 21},
                {1097, 205, 172, 33, 30},
                {1075, 205, 201, 33, 30},
                {906, 205, 230, 33, 30},
                {898, 205, 259, 33, 30},
                {902, 205, 288, 33, 30},
                {894, 0, 0, 0, 0},
                {910, 0, 0, 0, 0},
                {946, 0, 0, 0, 0}},
               "map, expanded");
  EXPECT_EQ(m_window->ButtonWindow(954), nullptr);
}

TEST_F(MapControlsTest, InfoAndPickReleaseEachOther) {
  MakeWindow(false, false);
  // The mode buttons are hidden while the panel is collapsed, so it is opened before they are
  // clicked.
  Command(890);
  m_driver.Click(m_window->ButtonWindow(906), POINT{5, 5});
  m_driver.RunUntilIdle();
  EXPECT_TRUE(m_window->IsInfoMode());
  // Info mode's highlight is kept to show that pick mode brings its own, and that more than the
  // two mode flags changes.
  const uint8_t highlight = m_window->Canvas()->ViewSettings().highlight;
  m_driver.Click(m_window->ButtonWindow(1097), POINT{5, 5});
  m_driver.RunUntilIdle();
  EXPECT_TRUE(m_window->IsPickMode());
  EXPECT_FALSE(m_window->IsInfoMode());
  EXPECT_NE(m_window->Canvas()->ViewSettings().highlight, highlight);
  m_driver.Click(m_window->ButtonWindow(906), POINT{5, 5});
  m_driver.RunUntilIdle();
  EXPECT_TRUE(m_window->IsInfoMode());
  EXPECT_FALSE(m_window->IsPickMode());
}

TEST_F(MapControlsTest, InfoModeTakesTapsAndTheRepeatButtonGoesToTheOwner) {
  MakeWindow(false, false);
  m_window->SetInfoMode(true);
  // A result of 0 means the window used the tap itself; the empty record below confirms that the
  // owner's OnTap was not asked.
  EXPECT_EQ(Tap(POINT{120, 150}), 0u);
  EXPECT_TRUE(m_listener.calls.empty());
  m_window.reset();

  MakeWindow(true, false);
  Command(890);
  m_driver.Click(m_window->ButtonWindow(910), POINT{5, 5});
  m_driver.RunUntilIdle();
  // The listener belongs to the fixture and outlives both windows, so comparing the whole record
  // also rules out a late call from the first one.
  EXPECT_EQ(m_listener.calls, std::vector<std::string>{"command"});
}

TEST_F(MapControlsTest, PickFillsTheMapDestinationAndShowsThePoint) {
  MakeWindow(false, false);
  EngineCanvas& canvas = *m_window->Canvas();
  canvas.SetScale(2.0);
  canvas.SetCentre(Grid(2.0f, 2.5f));
  m_driver.RunUntilIdle();
  MapDestination& destination = m_listener.picked;
  {
    // The inner scope gives the lock back before the tap, whose pick is stored in this same object
    // through the listener.
    CountedLockGuard guard(destination.lock);
    destination.has_street = 1;  // left by an earlier pick
    destination.street = L"Earlier";
  }
  m_window->SetObjectMode(true);
  m_window->SetPickMode(true);
  // Converted only after scale and centre are set, since the pixel depends on both. The centre is
  // a crossing's column halfway between two rows, so the tap lands on a street and not on a
  // junction.
  const POINT street = canvas.WorldToScreen(Grid(2.0f, 2.5f));
  EXPECT_EQ(Tap(street), 0u);
  CountedLockGuard guard(destination.lock);
  EXPECT_EQ(destination.set, 1);
  EXPECT_TRUE(destination.route_point);
  EXPECT_NE(destination.street, L"Earlier");
  // The flag has to follow the text in both directions: a pick without a street name must clear
  // the 1 planted above, not just the old name.
  EXPECT_EQ(destination.has_street, destination.street.empty() ? 0 : 1);
  EXPECT_NEAR(canvas.GetScale(), m_window->Settings().point_resolution, 1e-9);
  // The picked point is the one shown.
  const GeoPoint centre = canvas.GetCentre();
  // One street spacing of slack, 0.004 degrees, so the shown point may differ from the tapped one
  // by up to a block.
  EXPECT_NEAR(centre.x, Grid(2.0f, 2.5f).x, kSpacing);
  EXPECT_NEAR(centre.y, Grid(2.0f, 2.5f).y, kSpacing);
}

TEST_F(MapControlsTest, RouteAheadIsDrawnAboveTheMarkerAndCutBehindIt) {
  struct Case {
    GeoPoint from, to;
  };
  // Routes in different directions: heading-up turns each so that the route ahead runs up the screen.
  for (const Case& c : {Case{Grid(0, 0), Grid(5, 5)}, Case{Grid(5, 1), Grid(0, 4)}, Case{Grid(3, 5), Grid(2, 0)}}) {
    m_window.reset();
    MakeWindow(true, false);
    const RouteResult result = Route(c.from, c.to);
    GeoPoint destination;
    m_window->SetRoute(destination, {result});
    ASSERT_TRUE(m_window->HasRoute());
    // The vehicle in the middle of a route piece in the middle of the route, heading along it.
    std::vector<RouteItem> items;
    for (RouteCursorPtr cursor = RouteHolder::GetRoute(result); cursor && cursor->IsValid(); cursor->Next()) {
      items.push_back(cursor->Current());
    }
    ASSERT_GE(items.size(), 3u);
    const RouteItem& item = items[items.size() / 2];
    ASSERT_GE(item.shape.size(), 2u);
    const GeoPoint a = item.shape[0], b = item.shape[1];
    // Half way along the first stretch of the piece, so there is route both ahead of the vehicle
    // and behind it.
    const GeoPoint vehicle = a + (b - a) * 0.5f;
    // A degree of longitude is shorter than one of latitude, so the eastward part is scaled by the
    // cosine of the latitude before the angle is taken.
    const double east = (double(b.x) - a.x) * std::cos(double(a.y) * 3.14159265359 / 180.0), north = double(b.y) - a.y;
    // atan2(east, north) gives a compass course, clockwise from north. Due west comes out as -90
    // and becomes 270. Rounding comes before the remainder, so -0.3 turns into 359.7, then 360,
    // then 0, and never leaves 0 to 359.
    const int course = static_cast<int>(std::lround(std::atan2(east, north) * 180.0 / 3.14159265359 + 360.0)) % 360;
    m_window->SetPosition(Fix(vehicle, course, 10));
    m_window->RedrawVehicle();
    InvalidateRect(m_window->GetWindow(), nullptr, FALSE);
    m_driver.RunUntilIdle();
    const MapWindowState state = m_window->Snapshot();
    const COLORREF route = m_window->Settings().day_route_colour;
    HDC dc = GetDC(m_window->GetWindow());
    // The piece is at least 200 m long, 100 m ahead at 2 m per pixel: route colour straight above the marker.
    int ahead = 0, behind = 0;
    // 17 pixels are read from 14 above the marker's point, and 15 must match, which leaves room
    // for two covered by something else.
    for (int dy = 14; dy <= 30; ++dy) ahead += GetPixel(dc, state.marker_point.x, state.marker_point.y - dy) == route;
    // The nine pixels below the marker must hold no route colour at all, as the part already
    // driven is cut off.
    for (int dy = 12; dy <= 20; ++dy) behind += GetPixel(dc, state.marker_point.x, state.marker_point.y + dy) == route;
    ReleaseDC(m_window->GetWindow(), dc);
    EXPECT_GE(ahead, 15) << "course " << course;
    EXPECT_EQ(behind, 0) << "course " << course;
  }
  // The night view draws the route in its own colour; the flag is the process's.
  Command(890);
  m_driver.Click(m_window->ButtonWindow(1075), POINT{5, 5});
  m_driver.RunUntilIdle();
  EXPECT_TRUE(MapWindow::NightView());
  InvalidateRect(m_window->GetWindow(), nullptr, FALSE);
  m_driver.RunUntilIdle();
  const MapWindowState state = m_window->Snapshot();
  HDC dc = GetDC(m_window->GetWindow());
  int night = 0;
  for (int dy = 14; dy <= 30; ++dy) {
    night += GetPixel(dc, state.marker_point.x, state.marker_point.y - dy) == m_window->Settings().night_route_colour;
  }
  ReleaseDC(m_window->GetWindow(), dc);
  EXPECT_GE(night, 15);
  // Switched back because the flag outlives the window.
  m_window->ToggleNightView();
  EXPECT_FALSE(MapWindow::NightView());
}

TEST_F(MapControlsTest, MiddleSegmentsStayStraightUntilZoomedIn) {
  MakeWindow(false, false);
  GeoPoint destination;
  const RouteResult result = Route(Grid(0, 0), Grid(6, 6));
  m_window->SetRoute(destination, {result});
  RouteCursorPtr cursor = RouteHolder::GetRoute(result);
  // Steps to the middle item, since the segments near the ends of the route are not what this test
  // is about.
  for (int32_t i = 0; i < cursor->ItemCount() / 2; ++i) cursor->Next();
  const GeoPoint middle = cursor->Current().start;
  EngineCanvas& canvas = *m_window->Canvas();
  // At 3000 m per pixel the whole grid, about 4 km from south to north, shrinks to little more
  // than a pixel, so no segment's shape is worth loading.
  canvas.SetScale(3000.0);
  canvas.SetCentre(middle);
  InvalidateRect(m_window->GetWindow(), nullptr, FALSE);
  m_driver.RunUntilIdle();
  const int overview = m_window->Snapshot().route_geometry_loads;
  EXPECT_EQ(overview, 0);
  canvas.SetScale(1.0);
  canvas.SetCentre(middle);
  InvalidateRect(m_window->GetWindow(), nullptr, FALSE);
  m_driver.RunUntilIdle();
  EXPECT_GT(m_window->Snapshot().route_geometry_loads, 0);
}

TEST_F(MapControlsTest, TinyCanvasesTakeFixesTapsAndThePanel) {
  // With a border pixel on each side, even the 3 x 3 window keeps just one pixel of client area.
  for (const RECT& rect : {RECT{0, 0, 0, 0}, RECT{0, 0, 1, 1}, RECT{0, 0, 3, 3}}) {
    m_window.reset();
    MakeWindow(true, false, rect);
    m_window->SetPosition(Fix(Grid(2, 2), 45, 50, false));
    m_window->RedrawVehicle();
    for (int x = -1; x <= 3; ++x) {
      // The taps run from -1 to 3 both ways, so they fall inside, on the border and outside every
      // one of these sizes.
      for (int y = -1; y <= 3; ++y) Tap(POINT{x, y});
    }
    // Sent twice to lay out the panel expanded and then collapsed again in a space too small for
    // any button.
    Command(890);
    Command(890);
    m_window->SetHeadingUp(false);
    EXPECT_TRUE(m_driver.RunUntilIdle()) << rect.right;
  }
}

TEST_F(MapControlsTest, TourPointsArePassedThroughSkippingSeparators) {
  MakeWindow(false, false);
  const GeoPoint sep{-1.0f, -1.0f};
  m_window->SetTourPoints({Grid(1, 1), sep, Grid(3, 3), sep});
  EngineCanvas& canvas = *m_window->Canvas();
  auto near = [](GeoPoint a, GeoPoint b) { return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f; };
  // The tour starts on its first point, so this step passes index 1, a separator, and shows index
  // 2.
  m_window->NextTourPoint();
  EXPECT_TRUE(near(canvas.GetCentre(), Grid(3, 3)));
  // Moved away on purpose: if the next step changed the view, the centre would no longer be
  // Grid(5, 5).
  canvas.SetCentre(Grid(5, 5));
  m_window->NextTourPoint();  // onto the last separator: nothing shown
  EXPECT_TRUE(near(canvas.GetCentre(), Grid(5, 5)));
  m_window->PreviousTourPoint();
  EXPECT_TRUE(near(canvas.GetCentre(), Grid(3, 3)));
  m_window->PreviousTourPoint();
  EXPECT_TRUE(near(canvas.GetCentre(), Grid(1, 1)));
  EXPECT_NEAR(canvas.GetScale(), m_window->Settings().point_resolution, 1e-9);
}

// The route's pen on the screen: measured across an axis-parallel piece of the grid, away from the vehicle.
TEST_F(MapControlsTest, RoutePenIsWideOnMapPagesAndTheRouteWidthWhileNavigating) {
  struct Case {
    bool navigation;
    int width;
  };
  for (const Case& c : {Case{false, 32}, Case{true, 8}}) {
    m_window.reset();
    MakeWindow(c.navigation, false);
    const RouteResult result = Route(Grid(0, 0), Grid(5, 5));
    GeoPoint destination;
    m_window->SetRoute(destination, {result});
    RouteCursorPtr cursor = RouteHolder::GetRoute(result);
    for (int32_t i = 0; i < cursor->ItemCount() / 2; ++i) cursor->Next();
    const RouteItem item = cursor->Current();
    ASSERT_GE(item.shape.size(), 2u);
    const GeoPoint middle = item.shape[0] + (item.shape[1] - item.shape[0]) * 0.5f;
    m_window->RedrawVehicle();  // ready to draw; the vehicle is nowhere near
    EngineCanvas& canvas = *m_window->Canvas();
    // Without rotation a street of the grid stays level or upright on the screen, which the
    // straight probes below rely on.
    canvas.SetRotation(0.0);
    canvas.SetScale(1.0);
    canvas.SetCentre(middle);
    InvalidateRect(m_window->GetWindow(), nullptr, FALSE);
    ASSERT_TRUE(m_driver.RunUntilIdle());
    const POINT p = canvas.WorldToScreen(middle);
    const COLORREF route = m_window->Settings().day_route_colour;
    HDC dc = GetDC(m_window->GetWindow());
    // The extent of route colour across the piece, 90 pixels along it from the middle (clear of the street's
    // name). The map pages draw the route under the street, so only its edges show: the extent counts.
    auto extent = [&](int x0, int y0, int dx, int dy) {
      int first = 1000, last = -1000;
      for (int d = -60; d <= 60; ++d) {
        if (GetPixel(dc, x0 + d * dx, y0 + d * dy) == route) {
          first = std::min(first, d);
          last = std::max(last, d);
        }
      }
      // With no match, first stays above last and the width is 0. Edges at -16 and 15 give 15 + 16
      // + 1 = 32, whatever is drawn between them.
      return last >= first ? last - first + 1 : 0;
    };
    // The piece may run either way, so one probe crosses a level piece and the other an upright
    // one. The probe that runs alongside misses it, and the larger result is the width.
    const int width = std::max(extent(p.x - 90, p.y, 0, 1), extent(p.x, p.y - 90, 1, 0));
    ReleaseDC(m_window->GetWindow(), dc);
    EXPECT_NEAR(width, c.width, 1) << (c.navigation ? "navigation" : "map");
  }
}

TEST_F(MapControlsTest, BlockedStreetsAreDrawnInTheirColourWhileNavigating) {
  MakeWindow(true, false);
  m_window->RedrawVehicle();
  EngineCanvas& canvas = *m_window->Canvas();
  canvas.SetRotation(0.0);
  canvas.SetScale(2.0);
  canvas.SetCentre(Grid(2, 2));
  const COLORREF blocked = m_window->Settings().destination_point_colour;
  auto count = [&] {
    InvalidateRect(m_window->GetWindow(), nullptr, FALSE);
    m_driver.RunUntilIdle();
    const POINT p = canvas.WorldToScreen(Grid(2, 2));
    HDC dc = GetDC(m_window->GetWindow());
    int n = 0;
    for (int d = -40; d <= 40; ++d) n += GetPixel(dc, p.x + d, p.y - 30) == blocked;
    ReleaseDC(m_window->GetWindow(), dc);
    return n;
  };
  // Shows first that nothing else on this line has the colour, so the later count is the pen
  // alone.
  EXPECT_EQ(count(), 0);
  m_window->SetBlockedSegments({{Grid(2, 1.5f), Grid(2, 2.5f)}});
  // At 2 m per pixel the pen is max(trunc(2.5) x 8, 2.5 x 8) = 20 pixels wide.
  EXPECT_NEAR(count(), 20, 1);
  m_window->SetBlockedSegments({});
  EXPECT_EQ(count(), 0);
}

TEST_F(MapControlsTest, HighlightedObjectIsShownAndDrawnInObjectMode) {
  MakeWindow(false, false);
  // The route only supplies the key of a real street. It is never handed to the window, so any
  // route colour found later comes from the highlighted object.
  const RouteResult result = Route(Grid(0, 0), Grid(3, 3));
  RouteCursorPtr cursor = RouteHolder::GetRoute(result);
  cursor->Next();
  const RouteItem item = cursor->Current();
  m_window->SetObjectMode(true);
  EngineCanvas& canvas = *m_window->Canvas();
  canvas.SetScale(2.0);
  m_window->ShowMapObject(item.link_id, 0);
  MapObjectHandlePtr object = m_engine->GetObjectByKey(item.link_id);
  ASSERT_TRUE(object);
  GeoPoint first;
  object->PointDegrees(0, first.x, first.y);
  EXPECT_NEAR(canvas.GetCentre().x, first.x, 1e-4);
  EXPECT_NEAR(canvas.GetCentre().y, first.y, 1e-4);
  auto route_pixels = [&] {
    InvalidateRect(m_window->GetWindow(), nullptr, FALSE);
    m_driver.RunUntilIdle();
    HDC dc = GetDC(m_window->GetWindow());
    int n = 0;
    for (int y = 0; y < 318; y += 2) {
      // Every second pixel is enough to find a line, and stopping at 200 keeps clear of the button
      // column at 205.
      for (int x = 0; x < 200; x += 2) n += GetPixel(dc, x, y) == m_window->Settings().day_route_colour;
    }
    ReleaseDC(m_window->GetWindow(), dc);
    return n;
  };
  EXPECT_GT(route_pixels(), 0);
  // A key of -1 takes the highlight away again.
  m_window->ShowMapObject(-1, 0);
  EXPECT_EQ(route_pixels(), 0);
}

}  // namespace
}  // namespace mapviews_test
