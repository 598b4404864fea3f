// The map window on the grid town: the route's segments and boxes, following the vehicle, the automatic zoom and
// its hold, the canvas's draw and tap answers, a canvas made again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/poi_types.h"
#include "handheld/frame/units.h"
#include "handheld/guidance/advice.h"
#include "handheld/guidance/advice_list.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/mapviews/tests/map_window_fixture.h"
#include "handheld/positioning/gps_component.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/settings.h"

namespace mapviews_test {
namespace {

// The items of a route as a fresh cursor walks them.
std::vector<RouteItem> Items(const RouteResult& result) {
  // The list is filled in cursor order, so items[i] and items[i + 1] are neighbours on the route.
  // The pointer is tested before IsValid(), so a null cursor gives an empty list, and callers that
  // take front() or back() need a route with at least one item.
  std::vector<RouteItem> items;
  for (RouteCursorPtr cursor = RouteHolder::GetRoute(result); cursor && cursor->IsValid(); cursor->Next()) {
    items.push_back(cursor->Current());
  }
  return items;
}

// Equal within a map unit or two: a fit from another view may round the centre differently.
bool SameRect(const DegreeRect& a, const DegreeRect& b) {
  // The tolerance is in degrees. Floats between 32 and 64 lie about 3.8e-6 apart, so 2e-5 leaves
  // roughly five float steps there. The comparison is strict, and a NaN in either box makes the
  // answer false.
  constexpr float kTolerance = 2e-5f;
  return std::fabs(a.x1 - b.x1) < kTolerance && std::fabs(a.y1 - b.y1) < kTolerance &&
         std::fabs(a.x2 - b.x2) < kTolerance && std::fabs(a.y2 - b.y2) < kTolerance;
}

TEST_F(MapWindowTest, RouteSegmentsFollowTheItemsWithShapesAtBothEnds) {
  StartServer();
  const RouteResult result = Route(Grid(0, 0), Grid(5, 3));
  const std::vector<RouteItem> items = Items(result);
  // Three items give a first, a last and at least one middle item. With fewer, the loop over the
  // middle items would check nothing and the test would still pass.
  ASSERT_GE(items.size(), 3u);

  RouteGeometry geometry;
  ASSERT_TRUE(BuildRouteGeometry({RouteHolder::GetRoute(result)}, m_engine.Get(), geometry));
  // One segment per item is what lets the loop below use the same index for both lists, so a
  // mismatch must stop the test here.
  ASSERT_EQ(geometry.segments.size(), items.size());
  ASSERT_EQ(geometry.leg_boxes.size(), 1u);
  const RouteSegment& first = geometry.segments.front();
  const RouteSegment& last = geometry.segments.back();
  // The two end segments take their points from the item's own shape and carry kNoElement, because
  // the route may begin and end part of the way along a street. The middle ones name a whole
  // element by its link id.
  EXPECT_EQ(first.points.front(), items.front().start);
  EXPECT_EQ(first.points.back(), items.front().shape.back());
  EXPECT_EQ(first.element_id, RouteSegment::kNoElement);
  EXPECT_EQ(last.points.back(), items.back().shape.back());
  EXPECT_EQ(last.element_id, RouteSegment::kNoElement);
  // The first and last items are left out. With 5 items i runs from 1 to 3, and items[i + 1]
  // reaches index 4 at most. Writing the bound as i + 1 < size() also avoids an unsigned underflow
  // on an empty list.
  for (size_t i = 1; i + 1 < items.size(); ++i) {
    const RouteSegment& middle = geometry.segments[i];
    EXPECT_EQ(middle.element_id, static_cast<uint32_t>(items[i].link_id)) << i;
    ASSERT_EQ(middle.points.size(), 2u) << i;
    EXPECT_EQ(middle.points[0], items[i].start) << i;
    // A middle segment ends where the next item starts, so neighbouring segments join without a
    // gap.
    EXPECT_EQ(middle.points[1], items[i + 1].start) << i;
  }
  // With a single leg both boxes must hold each point of the route, including the shape points at
  // the two ends.
  for (const RouteSegment& segment : geometry.segments) {
    for (const GeoPoint& p : segment.points) {
      EXPECT_TRUE(geometry.whole_box.Contains(p));
      EXPECT_TRUE(geometry.leg_boxes[0].Contains(p));
    }
  }
}

TEST_F(MapWindowTest, MissingLegHandleStopsWithTheLegsBeforeIt) {
  StartServer();
  const RouteResult a = Route(Grid(0, 0), Grid(2, 0));
  const RouteResult b = Route(Grid(2, 0), Grid(2, 3));
  RouteGeometry two;
  ASSERT_TRUE(BuildRouteGeometry({RouteHolder::GetRoute(a), RouteHolder::GetRoute(b)}, m_engine.Get(), two));
  EXPECT_EQ(two.leg_boxes.size(), 2u);

  RouteGeometry cut;
  // The null handle stands between two good legs. The call answers false but keeps what it had
  // built: the segments and the box of leg a stay, and leg b is not reached.
  EXPECT_FALSE(BuildRouteGeometry({RouteHolder::GetRoute(a), RouteCursorPtr(), RouteHolder::GetRoute(b)},
                                  m_engine.Get(), cut));
  EXPECT_EQ(cut.segments.size(), Items(a).size());
  EXPECT_EQ(cut.leg_boxes.size(), 1u);

  // Without an engine the segments are cleared and nothing is built.
  EXPECT_TRUE(BuildRouteGeometry({RouteHolder::GetRoute(a)}, nullptr, cut));
  // `cut` still held the segments of leg a from the call before, so an empty list proves they were
  // removed. The call answers true, so success alone does not mean that there are segments.
  EXPECT_TRUE(cut.segments.empty());
}

TEST_F(MapWindowTest, RouteLegsAndTheWholeRouteFitTheMap) {
  MakeWindow(false, false);
  const RouteResult a = Route(Grid(0, 0), Grid(2, 0));
  const RouteResult b = Route(Grid(2, 0), Grid(2, 6));
  GeoPoint destination;
  // SetRoute writes the destination back to the caller: the last shape point of the last leg, not
  // the end of the first.
  m_window->SetRoute(destination, {a, b});
  ASSERT_TRUE(m_window->HasRoute());
  EXPECT_EQ(destination, Items(b).back().shape.back());

  EngineCanvas& canvas = *m_window->Canvas();
  // Legs count from 0, and the index equal to the number of legs stands for the whole route. Here
  // 0 and 1 are legs, 2 is everything and 3 is out of range and leaves the view alone.
  m_window->ShowRouteLeg(0);
  const DegreeRect leg0 = canvas.GetVisibleBox();
  m_window->ShowRouteLeg(2);  // the number of legs: the whole route
  const DegreeRect whole = canvas.GetVisibleBox();
  EXPECT_FALSE(SameRect(leg0, whole));
  // Leg 0 runs east along one grid row, while the whole route also goes six grid steps north, so
  // its fitted view must be taller.
  EXPECT_GT(whole.y2 - whole.y1, leg0.y2 - leg0.y1);
  m_window->ShowRouteLeg(3);  // beyond: nothing
  EXPECT_TRUE(SameRect(canvas.GetVisibleBox(), whole));

  // Clearing the route keeps the leg boxes.
  m_window->ClearRoute();
  EXPECT_FALSE(m_window->HasRoute());
  m_window->ShowRouteLeg(0);
  const DegreeRect again = canvas.GetVisibleBox();
  EXPECT_TRUE(SameRect(again, leg0)) << again.x1 << "," << again.y1 << " " << again.x2 << "," << again.y2 << " vs "
                                     << leg0.x1 << "," << leg0.y1 << " " << leg0.x2 << "," << leg0.y2;
}

TEST_F(MapWindowTest, RouteWaitsForTheCanvasAndOutlivesIt) {
  StartServer();
  const RouteResult result = Route(Grid(1, 1), Grid(4, 4));
  // The window is made by hand because the test needs the state in which an engine is set but no
  // canvas exists yet.
  m_window = CreateMapWindow(m_server, &m_listener, true, false);
  m_window->SetEngine(m_engine);
  // The destination starts away from zero, so the (0, 0) expected below must have been written by
  // SetRoute.
  GeoPoint destination{1, 1};
  m_window->SetRoute(destination, {result});
  EXPECT_EQ(destination, (GeoPoint{0, 0}));
  EXPECT_FALSE(m_window->HasRoute());

  m_parent = std::make_unique<WindowBase>(DisplayFlavour::kHandheld);
  m_parent->Create(0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, nullptr, nullptr);
  m_window->CreateCanvasObject();
  m_window->Create(RECT{0, 0, 240, 320}, m_parent->Handle());
  // The route given before the canvas existed was not kept for later, so it has to be set again
  // now that there is one.
  m_window->SetRoute(destination, {result});
  EXPECT_EQ(destination, Items(result).back().shape.back());
  m_window->SetFlagPosition(destination.x, destination.y);

  // The route belongs to the map window and not to its canvas: the window handle goes, HasRoute()
  // stays true, and the second canvas needs no new SetRoute.
  m_window->DestroyCanvas();
  EXPECT_EQ(m_window->GetWindow(), nullptr);
  EXPECT_TRUE(m_window->HasRoute());
  m_window->CreateCanvasObject();
  m_window->Create(RECT{0, 0, 240, 320}, m_parent->Handle());
  ASSERT_NE(m_window->GetWindow(), nullptr);
  EXPECT_TRUE(m_window->HasRoute());
  m_window->ShowWholeRoute();
  EXPECT_TRUE(m_driver.RunUntilIdle());
}

TEST_F(MapWindowTest, PositionAnswersWhetherTheMarkerMustBeRedrawn) {
  MakeWindow(true, false);
  const GpsData fix = Fix(Grid(2, 2), 90, 30);
  EXPECT_TRUE(m_window->SetPosition(fix));
  // The same fix a second time changes nothing on the map, so no redraw is asked for. Below, a
  // course of 95 instead of 90 at the same place is enough to ask again.
  EXPECT_FALSE(m_window->SetPosition(fix));
  EXPECT_TRUE(m_window->SetPosition(Fix(Grid(2, 2), 95, 30)));
  // Coordinates that are not finite or off the globe are ignored.
  EXPECT_FALSE(m_window->SetPosition(Fix(GeoPoint{NAN, 50.0f}, 95, 30)));
  // Longitudes end at 180, so 181 is just off the globe.
  EXPECT_FALSE(m_window->SetPosition(Fix(GeoPoint{181.0f, 50.0f}, 95, 30)));
  // The refused fixes left no trace: the marker is still at the last accepted position.
  EXPECT_EQ(m_window->Snapshot().marker_position, Grid(2, 2));

  // A map page that does not follow the position never asks for a redraw.
  std::unique_ptr<MapWindow> plain = CreateMapWindow(m_server, &m_listener, false, false);
  EXPECT_FALSE(plain->SetPosition(Fix(Grid(1, 1), 0, 0)));
}

TEST_F(MapWindowTest, AutomaticZoomFollowsTheSpeedRangesAndHoldsAfterAManualZoom) {
  MakeWindow(true, false);
  // The scale is in metres per pixel. In a client area 250 pixels wide, 1 km across would be 1000
  // / 250 = 4, and the 0.5 km range would be 2.
  const double metres_per_km_across = 1000.0 / ClientWidth();
  struct Step {
    int speed;
    double km_across;
  };
  GeoPoint p = Grid(3, 3);
  // The speeds sit on both sides of the limits: 20 still shows 0.5 km and 21 already 1 km, 60
  // shows 1 km and 61 shows 2 km. The last step drops from 101 to 5 to show that the zoom also
  // comes back in.
  for (const Step& step : {Step{20, 0.5}, Step{21, 1.0}, Step{60, 1.0}, Step{61, 2.0}, Step{101, 5.0}, Step{5, 0.5}}) {
    // About 11 m north, so that each fix has a new position; an unchanged fix asks for no redraw.
    p.y += 0.0001f;
    m_window->SetPosition(Fix(p, 0, step.speed));
    m_window->RedrawVehicle();
    EXPECT_NEAR(m_window->Snapshot().scale, step.km_across * metres_per_km_across, 1e-9) << step.speed << " km/h";
  }

  // A manual zoom starts the hold. From here the clock is moved by hand, so the end of the hold
  // can be tested to the second.
  m_window->ZoomIn();
  const double zoomed = m_window->Snapshot().scale;
  p.y += 0.0001f;
  m_window->SetPosition(Fix(p, 0, 61));
  m_window->RedrawVehicle();
  // Compared exactly: during the hold the scale must not be computed anew at all, though 61 km/h
  // would ask for 2 km across.
  EXPECT_EQ(m_window->Snapshot().scale, zoomed);
  ASSERT_TRUE(m_driver.AdvanceClock(19000));
  p.y += 0.0001f;
  m_window->SetPosition(Fix(p, 0, 101));
  m_window->RedrawVehicle();
  EXPECT_EQ(m_window->Snapshot().scale, zoomed) << "held for 20 s";
  // 19000 + 1000 ms makes exactly 20 s since the zoom, and the hold is over at that moment. The
  // fixes that came meanwhile did not prolong it.
  ASSERT_TRUE(m_driver.AdvanceClock(1000));
  p.y += 0.0001f;
  m_window->SetPosition(Fix(p, 0, 61));
  m_window->RedrawVehicle();
  EXPECT_NEAR(m_window->Snapshot().scale, 2.0 * metres_per_km_across, 1e-9);
}

TEST_F(MapWindowTest, ResumeAutoZoomEndsTheHoldOnlyOnAStreet) {
  MakeWindow(true, false);
  // The last argument says whether the vehicle is on a street. With false, the resume below has no
  // effect and the manual scale stays.
  m_window->SetPosition(Fix(Grid(3, 3), 0, 30, false));
  m_window->RedrawVehicle();
  m_window->ZoomOut();
  const double zoomed = m_window->Snapshot().scale;
  m_window->ResumeAutoZoom(30);
  EXPECT_EQ(m_window->Snapshot().scale, zoomed);

  // This lets the first hold run out, so the one tested next comes from the second ZoomOut alone.
  ASSERT_TRUE(m_driver.AdvanceClock(20000));
  m_window->SetPosition(Fix(Grid(3, 3.1f), 0, 30, true));
  m_window->ZoomOut();
  // The zoom just before started a fresh hold and the clock has not moved, so it is this call that
  // ends it. It also sets the scale itself, without a redraw of the vehicle: 30 km/h gives 1 km
  // across.
  m_window->ResumeAutoZoom(30);
  EXPECT_NEAR(m_window->Snapshot().scale, 1000.0 / ClientWidth(), 1e-9);
}

TEST_F(MapWindowTest, HeadingUpTurnsOnlyBeyondTheMinimumStepAndKeepsTheVehicleInTheLookAhead) {
  MakeWindow(true, false);
  struct Step {
    int course;
    double rotation;
  };
  GeoPoint p = Grid(4, 4);
  // The rotation is 360 minus the course, and a new course is measured against the one last
  // applied, not the last one received. After 90 the map stands at 270; 100 is 10 degrees off and
  // turns nothing; 106 is 16 degrees from 90, though 6 from 100, and turns the map to 254.
  for (const Step& step : {Step{90, 270}, Step{100, 270}, Step{106, 254}, Step{0, 360}}) {
    p.x += 0.0002f;
    m_window->SetPosition(Fix(p, step.course, 30));
    m_window->RedrawVehicle();
    const MapWindowState state = m_window->Snapshot();
    // Both sides are brought into 0 to 360, so a rotation of 0 and one of 360 count as the same.
    EXPECT_NEAR(std::fmod(state.rotation + 360.0, 360.0), std::fmod(step.rotation, 360.0), 1e-6) << step.course;
    const RECT look = LookAheadRect(NonScrollRect(RECT{0, 0, 240, 320}, m_window->Settings().non_scroll_margins));
    // PtInRect leaves out the right and bottom edges, so the marker must lie truly inside the
    // look-ahead area.
    EXPECT_TRUE(PtInRect(&look, state.marker_point))
        << step.course << ": " << state.marker_point.x << "," << state.marker_point.y;
  }
  // Switching heading-up off turns the map back to north at once, without waiting for another fix.
  m_window->SetHeadingUp(false);
  EXPECT_EQ(m_window->Snapshot().rotation, 0.0);
  EXPECT_FALSE(m_window->Snapshot().heading_up);
}

TEST_F(MapWindowTest, HiddenPointsOfInterestSkipExactlyTheirTypeRange) {
  MakeWindow(true, false);
  m_window->SetPosition(Fix(Grid(4, 4), 0, 30));
  m_window->RedrawVehicle();
  EngineCanvas& canvas = *m_window->Canvas();
  // The lambdas raise the canvas's events as a draw would and read what the window's handlers
  // answer. The answer starts at 0, so a set bit must come from a handler.
  auto skipped = [&](uint32_t type) {
    uint32_t answer = 0;
    canvas.onFilterType.Emit(nullptr, type, &answer);
    return (answer & EngineListener::kSkipObject) != 0;
  };
  auto filters_class0 = [&] {
    uint32_t answer = 0, source = 0;
    canvas.onBeginPass.Emit(nullptr, 6, &source, &answer);
    return (answer & EngineListener::kFilterTypes) != 0;
  };
  EXPECT_FALSE(filters_class0());
  for (uint32_t type : {100u, 310u, 929u, 99u, 1010u}) EXPECT_FALSE(skipped(type)) << type;

  m_window->SetPoiDisplay(false, true);
  EXPECT_TRUE(filters_class0());
  // The hidden types are not one unbroken range: 100 and 310 to 929 are tested as skipped, while
  // 200 and 299 between them must stay. 99 and 930 lie directly beside skipped types and catch a
  // limit that is off by one.
  for (uint32_t type : {100u, 310u, 929u}) EXPECT_TRUE(skipped(type)) << type;
  for (uint32_t type : {99u, 200u, 299u, 930u, 1005u, 1010u, 1099u, 2000u}) EXPECT_FALSE(skipped(type)) << type;

  // The draw asks for passes once the window is ready, and ends at once before.
  uint32_t answer = EngineCanvas::kBeginDrawPreset;
  canvas.onBeginDraw.Emit(nullptr, &answer);
  EXPECT_TRUE(answer & EngineListener::kWantPasses);
  // This window gets an engine and a canvas but none of the further steps of the fixture, so its
  // draw is asked for before it is ready.
  std::unique_ptr<MapWindow> fresh = CreateMapWindow(m_server, &m_listener, true, false);
  fresh->SetEngine(m_engine);
  fresh->CreateCanvasObject();
  fresh->Create(RECT{0, 0, 240, 320}, m_parent->Handle());
  answer = EngineCanvas::kBeginDrawPreset;
  fresh->Canvas()->onBeginDraw.Emit(nullptr, &answer);
  // The whole answer is compared and not a single bit, so nothing besides kEndDrawing may be set.
  EXPECT_EQ(answer, EngineListener::kEndDrawing);
}

TEST_F(MapWindowTest, TapsAtTheBorderScrollAndOthersGoToTheOwner) {
  MakeWindow(false, false);
  EngineCanvas& canvas = *m_window->Canvas();
  canvas.SetScale(2.0);
  canvas.SetCentre(Grid(4.5f, 4.5f));
  // `owner` says whether the tap should reach the listener, `take` is what the listener answers,
  // and `go_on` is the value expected back. At y = 3 the tap is in the border: it scrolls, the
  // listener hears nothing and go_on becomes 0. At y = 5 the listener is asked, and go_on drops to
  // 0 when it takes the tap.
  struct Case {
    int x, y;
    bool owner;
    bool take;
    uint32_t go_on;
  };
  // The border is 5 pixels wide, its test strict: y = 5 is inside the map.
  for (const Case& c : {Case{120, 3, false, false, 0}, Case{120, 5, true, false, 1}, Case{120, 5, true, true, 0},
                        Case{2, 150, false, false, 0}, Case{237, 150, false, false, 0}, Case{120, 316, false, false, 0},
                        Case{0, 0, false, false, 0}, Case{239, 319, false, false, 0}}) {
    m_listener.calls.clear();
    m_listener.take_taps = c.take;
    // Border taps move the map from case to case, so each case compares with the centre just
    // before its own tap.
    const GeoPoint before = canvas.GetCentre();
    // Starting at 1 makes a 0 visible as something the handler wrote.
    uint32_t go_on = 1;
    canvas.onTap.Emit(MAKELPARAM(c.x, c.y), &go_on);
    EXPECT_EQ(go_on, c.go_on) << c.x << "," << c.y;
    EXPECT_EQ(m_listener.calls.size(), c.owner ? 1u : 0u) << c.x << "," << c.y;
    EXPECT_EQ(canvas.GetCentre() == before, c.owner) << c.x << "," << c.y << ": a border tap scrolls";
  }
}

TEST_F(MapWindowTest, ArrowPointsToTheDestinationWhileOffTheStreets) {
  MakeWindow(true, false);
  const RouteResult result = Route(Grid(1, 1), Grid(1, 6));
  GeoPoint destination;
  m_window->SetRoute(destination, {result});
  // Heading north with the destination straight ahead, then east with it on the left.
  m_window->SetPosition(Fix(Grid(1, 0), 0, 30, false));
  // The arrow is brought up to date by the redraw, so each fix is followed by one before the state
  // is read.
  m_window->RedrawVehicle();
  MapWindowState state = m_window->Snapshot();
  EXPECT_TRUE(state.arrow_shown);
  EXPECT_EQ(state.arrow_index, 0);
  EXPECT_TRUE(IsWindowVisible(m_window->ArrowWindow()));
  m_window->SetPosition(Fix(Grid(1, 0), 90, 30, false));
  m_window->RedrawVehicle();
  // The destination lies north, at bearing 0, and the course is 90, so it is 270 degrees clockwise
  // from straight ahead. Index 3 fits one index per quarter turn, with 0 for ahead.
  EXPECT_EQ(m_window->Snapshot().arrow_index, 3);
  m_window->SetPosition(Fix(Grid(1, 0.5f), 90, 30, true));
  m_window->RedrawVehicle();
  EXPECT_FALSE(m_window->Snapshot().arrow_shown);

  // Hidden controls keep the arrow hidden.
  m_window->HideControls();
  // This is the same fix that showed the arrow at the start, so the hidden controls must be what
  // keeps it away.
  m_window->SetPosition(Fix(Grid(1, 0), 0, 30, false));
  m_window->RedrawVehicle();
  EXPECT_FALSE(IsWindowVisible(m_window->ArrowWindow()));
}

TEST_F(MapWindowTest, SpeedTextIsAppliedOnTheInterfaceThread) {
  MakeWindow(true, false);
  m_window->SetSpeed(42);
  WCHAR text[32] = {};
  GetWindowTextW(m_window->SpeedWindow(), text, 32);
  EXPECT_EQ(std::u16string(text), u"");  // not before the posted message runs
  // SetSpeed only posts the text, so the label changes when the driver runs the messages.
  ASSERT_TRUE(m_driver.RunUntilIdle());
  GetWindowTextW(m_window->SpeedWindow(), text, 32);
  EXPECT_EQ(std::u16string(text), u"42 km/h");
  // A negative speed stands for an unknown one: the number becomes a dash and the unit stays.
  m_window->SetSpeed(-1);
  ASSERT_TRUE(m_driver.RunUntilIdle());
  GetWindowTextW(m_window->SpeedWindow(), text, 32);
  EXPECT_EQ(std::u16string(text), u"- km/h");
}

TEST_F(MapWindowTest, DispatchThreadFeedsWhileTheCanvasIsMadeAgain) {
  MakeWindow(true, false);
  const RouteResult result = Route(Grid(1, 1), Grid(5, 5));
  // Written by the feeder and read by the loop below on the other thread, hence atomic.
  std::atomic<bool> done{false};
  std::thread feeder([&] {
    for (int i = 0; i < 60; ++i) {
      // Ten of the 60 rounds set the route again, so some routes are likely to meet a canvas that
      // is being replaced. The destination is local to the feeder, so the two threads do not share
      // it.
      if (i % 6 == 0) {
        GeoPoint destination;
        m_window->SetRoute(destination, {result});
      }
      // The fixes vary in place, course and speed, and each fifth one is off the streets, so the
      // feeder passes through different paths of the window.
      m_window->SetPosition(Fix(Grid(1.0f + (i % 40) * 0.1f, 1), 90 + (i % 3) * 20, i % 120, i % 5 != 0));
      m_window->SetSpeed(i % 120);
      (void)m_window->HasRoute();
    }
    done = true;
  });
  // The user-interface thread makes the canvas again and again meanwhile; it never waits for the feeder.
  for (int round = 0; round < 2 || !done; ++round) {
    // At least two rounds run even if the feeder finishes early, and they go on until it is done.
    m_window->DestroyCanvas();
    m_window->CreateCanvasObject();
    m_window->Create(RECT{0, 0, 240, 320}, m_parent->Handle());
    m_window->RedrawVehicle();
    // The result is not checked, since the feeder may keep posting messages and the queue need not
    // become empty.
    m_driver.RunUntilIdle(200);
  }
  // After the join a single thread is left, so the checks below have a certain outcome.
  feeder.join();
  // Routes that came while no canvas was alive were dropped, as the page expects; the next one shows.
  GeoPoint destination;
  m_window->SetRoute(destination, {result});
  EXPECT_TRUE(m_window->HasRoute());
  m_window->RedrawVehicle();
  EXPECT_TRUE(m_driver.RunUntilIdle());
}

TEST_F(MapWindowTest, DistanceTextAndItsVisibilityFollowTheAdvice) {
  MakeWindow(true, false);
  const guidance::KeyedTable sentences;
  // Makes an advice with a single record. The advice takes the sentence table by pointer, which is
  // why the table is declared outside the lambda.
  auto advice = [&](int32_t distance, uint16_t progress) {
    guidance::AdviceList list;
    guidance::AdviceRecord record;
    record.distance = distance;
    record.progress = progress;
    list.Append(record);
    return guidance::AdvicePtr(new guidance::Advice(list, &sentences));
  };
  auto text = [&] {
    WCHAR buffer[32] = {};
    GetWindowTextW(m_window->DistanceWindow(), buffer, 32);
    return std::u16string(buffer);
  };
  m_window->UpdateAdvice(advice(300, 0));
  ASSERT_TRUE(m_driver.RunUntilIdle());
  // The expected text comes from the same formatter, so the test checks which distance and unit
  // the window passes on, not how they are written.
  EXPECT_EQ(text(), frame::FormatDistanceText(300, false));
  EXPECT_TRUE(IsWindowVisible(m_window->DistanceWindow()));
  // While the countdown bar runs the bar shows the distance instead.
  m_window->UpdateAdvice(advice(120, 40));
  ASSERT_TRUE(m_driver.RunUntilIdle());
  // The text is kept up to date even while its window is hidden.
  EXPECT_EQ(text(), frame::FormatDistanceText(120, false));
  EXPECT_FALSE(IsWindowVisible(m_window->DistanceWindow()));
  // An advice without content and a missing one change nothing.
  m_window->UpdateAdvice(guidance::AdvicePtr(new guidance::Advice(guidance::AdviceList(), &sentences)));
  m_window->UpdateAdvice(guidance::AdvicePtr());
  ASSERT_TRUE(m_driver.RunUntilIdle());
  // Still the 120 of the last advice that had a record.
  EXPECT_EQ(text(), frame::FormatDistanceText(120, false));
  // Miles once the metric flag is off.
  m_window->SetMetric(false);
  m_window->UpdateAdvice(advice(5000, 0));
  ASSERT_TRUE(m_driver.RunUntilIdle());
  EXPECT_EQ(text(), frame::FormatDistanceText(5000, true));
}

TEST_F(MapWindowTest, MarkerFarOffTheWindowIsNotDrawn) {
  MakeWindow(true, false);
  m_window->SetPosition(Fix(Grid(3, 3), 0, 10));
  m_window->RedrawVehicle();
  m_driver.RunUntilIdle();
  // A manual zoom holds the map; a fix 0.7 degrees east lies some 25000 pixels off at 2 m per pixel.
  m_window->ZoomIn();
  m_window->SetPosition(Fix(GeoPoint{Grid(3, 3).x + 0.7f, Grid(3, 3).y}, 0, 10, false));
  m_window->RedrawVehicle();
  InvalidateRect(m_window->GetWindow(), nullptr, FALSE);
  ASSERT_TRUE(m_driver.RunUntilIdle());
  const MapWindowState state = m_window->Snapshot();
  // The marker's place is kept unclamped, far beyond the window's width, and the drawing has to
  // cope with it.
  EXPECT_GT(state.marker_point.x, 16384);
  HDC dc = GetDC(m_window->GetWindow());
  int marker = 0;
  // Every second pixel is read in both directions, so a solid red patch of 2 by 2 pixels in this
  // area cannot be missed. A COLORREF is 0x00BBGGRR, so 0x0000FF is pure red.
  for (int y = 0; y < 318; y += 2) {
    for (int x = 0; x < 238; x += 2) marker += GetPixel(dc, x, y) == 0x0000FF;
  }
  ReleaseDC(m_window->GetWindow(), dc);
  EXPECT_EQ(marker, 0);
  // After the hold the map follows the vehicle there: background around the marker.
  ASSERT_TRUE(m_driver.AdvanceClock(20000));
  // 20 s after the manual zoom the hold is over. The latitude differs slightly from the fix
  // before, so this one counts as new.
  m_window->SetPosition(Fix(GeoPoint{Grid(3, 3).x + 0.7f, Grid(3, 3.1f).y}, 0, 10, false));
  m_window->RedrawVehicle();
  const MapWindowState there = m_window->Snapshot();
  const RECT look = LookAheadRect(NonScrollRect(RECT{0, 0, 240, 320}, m_window->Settings().non_scroll_margins));
  EXPECT_TRUE(PtInRect(&look, there.marker_point));
}

TEST_F(MapWindowTest, HidingPointsOfInterestKeepsEveryStreetPixel) {
  MakeWindow(true, false);
  m_window->RedrawVehicle();
  EngineCanvas& canvas = *m_window->Canvas();
  // The view is set after the vehicle's redraw, which may move the map itself, so both pictures
  // show the same piece of the town.
  canvas.SetRotation(0.0);
  canvas.SetScale(4.0);
  canvas.SetCentre(Grid(3, 3));
  auto paint = [&] {
    InvalidateRect(m_window->GetWindow(), nullptr, FALSE);
    m_driver.RunUntilIdle();
    std::vector<COLORREF> pixels;
    HDC dc = GetDC(m_window->GetWindow());
    // 84 rows of 67 samples, in the same order each time, so the two lists can be compared as a
    // whole.
    for (int y = 40; y < 290; y += 3) {
      for (int x = 0; x < 200; x += 3) pixels.push_back(GetPixel(dc, x, y));
    }
    ReleaseDC(m_window->GetWindow(), dc);
    return pixels;
  };
  const std::vector<COLORREF> shown = paint();
  m_window->SetPoiDisplay(false, true);
  const std::vector<COLORREF> hidden = paint();
  // The grid town has streets and no points of interest: a filter that took road types for its range would
  // leave holes here.
  EXPECT_EQ(hidden, shown);
  EXPECT_GT(std::count(shown.begin(), shown.end(), shown.front()), 0);
}

// The frame lines of the debug log written since `mark`.
std::vector<std::string> FrameLines(uint64_t mark) {
  std::vector<std::string> lines;
  for (const std::string& line : platform::DebugLogSince(mark)) {
    // rfind with position 0 can match at the very start only, so it works as a prefix test without
    // searching the rest of the line.
    if (line.rfind("map: ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

TEST_F(MapWindowTest, FramesAreLoggedOnlyWithADebugLogFileAndNotTwiceAlike) {
  const auto paint = [&] {
    InvalidateRect(m_window->GetWindow(), nullptr, FALSE);
    m_driver.RunUntilIdle();
  };
  // Without a log file the window draws (the window's first paints) and writes no line.
  uint64_t mark = platform::DebugLogWritten();
  MakeWindow(false, false);
  // Proves that something was drawn; otherwise an empty log would say nothing about the missing
  // log file.
  EXPECT_GT(m_window->Canvas()->LastDrawing().objects, 0u);
  EXPECT_EQ(FrameLines(mark), std::vector<std::string>{});
  // The map window goes before the parent that holds it, and both are made anew once logging is
  // on.
  m_window.reset();
  m_parent.reset();

  // A local that lives to the end of the test, so the setting holds for all the paints below.
  const platform::ScopedSetting log("debug_log", m_tree.Host("Windows/debug.log").string());
  mark = platform::DebugLogWritten();
  MakeWindow(false, false);
  const std::vector<std::string> first = FrameLines(mark);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0].rfind("map: drawn ", 0), 0u) << first[0];
  EXPECT_NE(first[0].find(" roads"), std::string::npos) << first[0];
  // The same frame again adds nothing; another view does.
  mark = platform::DebugLogWritten();
  paint();
  EXPECT_EQ(FrameLines(mark), std::vector<std::string>{});
  // Doubling the scale gives a different frame. The mark is taken after it, so the lines counted
  // are those written from the paint on.
  m_window->Canvas()->SetScale(m_window->Canvas()->GetScale() * 2.0);
  mark = platform::DebugLogWritten();
  paint();
  EXPECT_FALSE(FrameLines(mark).empty());
}

}  // namespace
}  // namespace mapviews_test
