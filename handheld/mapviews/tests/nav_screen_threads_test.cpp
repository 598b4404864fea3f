// The navigation screen while every thread of a drive runs at once, on the grid town's device: a drive replayed by
// the server's sentence receiver as fast as it reads (positions, advice and route progress on the dispatch thread),
// the advice repeated on its worker, the street block on its worker blocking and lifting, keys and taps on the UI
// thread, the canvas made again mid-drive, a zoom and a shift animation, and the page destroyed while all of it
// runs. Built with ThreadSanitizer this is the screen's race check; in every build it checks that the page leaves
// nothing connected behind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "foundation/counted_lock.h"
#include "foundation/link.h"
#include "handheld/mapviews/nav_screen_page.h"
#include "handheld/mapviews/tests/map_window_fixture.h"
#include "handheld/mapviews/tests/nav_screen_fixture.h"
#include "handheld/mapviews/tests/recording_page_controller.h"
#include "handheld/testing/nmea_drive.h"
#include "platform/kernel/debug.h"
#include "platform/user/user.h"

namespace mapviews_test {
namespace {

// Counts the positions the server emits (connected after the page: once it counts one, the page had it).
struct PositionCount {
  HandlerList& Links() { return links; }
  void OnPosition(const GpsData*) { ++count; }
  std::atomic<int> count{0};
  HandlerList links;
};

class NavScreenThreadsTest : public NavScreenFixture {
 protected:
  // The UI thread's loop for what is queued now, bounded: the drive keeps posting.
  static void Pump() {
    MSG msg;
    for (int i = 0; i < 200 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  // Runs the loop until the page's block worker has reported back (the page is enabled again).
  void WaitForBlock(CNMapPage& page) {
    for (int round = 0; round < 2000 && (page.BlockThreadRunning() || !IsWindowEnabled(page.GetHwnd())); ++round) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Pump();
  }

  RecordingPageController m_controller;
};

TEST_F(NavScreenThreadsTest, ADriveAtFullSpeedMeetsEveryActionOfTheUserAndThePagesEnd) {
  StartServer();
  const RouteResult route = m_server->CalculateRouteFromPoint(
      Grid(1, 0), m_server->CreateRoutePointFromValues(Grid(6, 4), -1), false, nullptr);
  ASSERT_EQ(route.kind, RouteResultKind::kFound);
  // Along the route's first street, again and again.
  ASSERT_TRUE(m_tree.WriteFile("drive.nmea", handheld::testing::StraightDrive(Grid(1, 0).x, Grid(1, 0).y,
                                                                              Grid(6, 0).x, Grid(6, 0).y, 60)));
  const size_t receivers = m_server->position.ConnectionCount();
  PositionCount positions;
  SentenceGpsReceiverPtr replay = m_server->UseAlternativeGpsReceiver();
  ASSERT_TRUE(replay);
  ASSERT_TRUE(replay->OpenFile(u"\\drive.nmea"));
  replay->SetReplayRate(0);  // no pacing

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto page = std::make_unique<CNMapPage>(&m_controller, m_server, m_engine);
    page->ShowRoute(route);
    ShowPage(*page, true);
    Pump();
    ASSERT_TRUE(page->GuidanceConnected());
    m_server->position.Connect(&positions, &PositionCount::OnPosition);
    const int seen = positions.count.load();
    // The replay may have read its first fix before the rate was set: that fix waits its pacing on the fake clock,
    // which only this thread moves.
    while (positions.count.load() < seen + 5) {
      m_clock->Advance(10);
      std::this_thread::yield();
    }

    // The advice repeated on its worker, as the repeat button asks every 100 ms while held.
    for (int press = 0; press < 5; ++press) {
      page->OnCommand();
      m_clock->Advance(100);
      Pump();
    }
    // The street block: blocking, then lifting.
    m_driver.AnswerNextModal(IDOK);
    page->BlockStreet(true);
    WaitForBlock(*page);
    m_driver.AnswerNextModal(538);
    page->BlockStreet(true);
    WaitForBlock(*page);
    // Keys and taps: arrow mode there and back, the map's own keys.
    page->OnTap();
    page->OnTap();
    page->OnKey(VK_LEFT, 0);
    page->OnKey(VK_RIGHT, 0);
    Pump();
    // The canvas made again mid-drive.
    page->Map().DestroyCanvas();
    Pump();
    page->Map().CreateCanvasObject();
    Pump();
    // A zoom and a shift animation, their frames on the fake clock.
    page->Map().ZoomIn();
    for (int frame = 0; frame < 8; ++frame) {
      m_clock->Advance(50);
      Pump();
    }
    page->Map().ScrollLeft();
    for (int frame = 0; frame < 8; ++frame) {
      m_clock->Advance(50);
      Pump();
    }
    // A block still running and the advice worker busy when the page goes.
    page->OnCommand();
    m_driver.AnswerNextModal(IDOK);
    page->BlockStreet(true);
    m_server->position.DisconnectReceiver(&positions);
    page.reset();
    EXPECT_EQ(m_server->position.ConnectionCount(), receivers);
    Pump();
  }
  m_server->DropAlternativeGpsReceiver();
  {
    CountedLockGuard emission(m_server->position.EmissionLock());
  }
  m_driver.RunUntilIdle();
}

}  // namespace
}  // namespace mapviews_test
