// The repeat-advice request of the navigation screen ('A' and the repeat button) on the grid town's device, with the
// server placed on the route by a short recorded drive: one request at a time, and a request after the previous one
// was spoken speaks the advice again. The first request is held inside the server by a route calculation that
// keeps the server busy until the test lets it go.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/progress_consumer.h"
#include "handheld/mapviews/nav_screen_page.h"
#include "handheld/mapviews/tests/map_window_fixture.h"
#include "handheld/mapviews/tests/nav_screen_fixture.h"
#include "handheld/mapviews/tests/recording_page_controller.h"
#include "handheld/testing/nmea_drive.h"
#include "platform/kernel/debug.h"
#include "platform/user/user.h"

namespace mapviews_test {
namespace {

// A progress consumer that stops the calculation reporting to it at its first report until Release: the server
// holds its lock across the calculation, so every request to it waits meanwhile.
class HeldProgress : public IPercentConsumer {
 public:
  bool ShouldCancel() override {
    Hold();
    return false;
  }
  void SetPercent(int) override { Hold(); }

  void WaitUntilHeld() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_held; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }

 private:
  void Hold() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_held = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_released; });
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  bool m_released = false;
};

class NavScreenAdviceRepeatTest : public NavScreenFixture {
 protected:
  void TearDown() override {
    m_page.reset();
    if (m_server) m_server->DropAlternativeGpsReceiver();
    m_driver.RunUntilIdle();
    MapWindowTest::TearDown();
  }

  // The page guiding along a route from the grid's south-west towards its middle, and the server's position on the
  // route's first street (a drive along it, replayed as fast as it reads), so the advice has content.
  void GuideOnRoute() {
    GiveTheDeviceTheGuidance();
    if (HasFatalFailure()) return;
    StartServer();
    m_destination = Grid(6, 4);
    const RouteResult route = m_server->CalculateRouteFromPoint(
        Grid(1, 0), m_server->CreateRoutePointFromValues(m_destination, -1), false, nullptr);
    ASSERT_EQ(route.kind, RouteResultKind::kFound);
    m_page = std::make_unique<CNMapPage>(&m_controller, m_server, m_engine);
    m_page->ShowRoute(route);
    ShowPage(*m_page, true);
    m_driver.RunUntilIdle();
    ASSERT_TRUE(m_page->GuidanceConnected());

    ASSERT_TRUE(m_tree.WriteFile("drive.nmea", handheld::testing::StraightDrive(Grid(1, 0).x, Grid(1, 0).y,
                                                                                Grid(2, 0).x, Grid(2, 0).y, 10)));
    SentenceGpsReceiverPtr replay = m_server->UseAlternativeGpsReceiver();
    ASSERT_TRUE(replay);
    replay->SetReplayRate(0);
    ASSERT_TRUE(replay->OpenFile(u"\\drive.nmea"));
    for (int round = 0; round < 2000 && !AdviceHasContent(); ++round) {
      m_clock->Advance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(AdviceHasContent()) << "the drive placed the server on the route";
    m_driver.RunUntilIdle();
  }

  // The grid device has no guidance configuration: without one the server's advisor finds no advice. The
  // program's archive goes in as mkdevice puts it.
  void GiveTheDeviceTheGuidance() {
    std::ifstream archive(GUIDANCE_ARCHIVE, std::ios::binary);
    ASSERT_TRUE(archive) << GUIDANCE_ARCHIVE;
    const std::string bytes((std::istreambuf_iterator<char>(archive)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(m_tree.WriteFile("Travonix/CONFIGFILES/ADVISOR.VXA", bytes));
    std::ifstream ini(m_tree.Host("Travonix/NavServer.ini"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    const std::string section = "[Properties]\r\n";
    ASSERT_EQ(text.rfind(section, 0), 0u);
    text.insert(section.size(), "ConfigFilesDir=\\Travonix\\CONFIGFILES\\ADVISOR.VXA\r\n");
    ASSERT_TRUE(m_tree.WriteFile("Travonix/NavServer.ini", text));
    frame::IniCache::Instance().ResetForTesting();
  }

  bool AdviceHasContent() {
    const guidance::AdvicePtr advice = m_server->GetAdvice();
    return advice && advice->HasContent();
  }

  // Waits until the advice worker has ended; the repeat requests it posted stay in the queue.
  void WaitForAdviceWorker() {
    for (int round = 0; round < 2000 && m_page->AdviceThreadRunning(); ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(m_page->AdviceThreadRunning());
  }

  // Takes the repeat requests waiting in the page's queue and handles them; their count, and the "speak:" lines
  // they wrote into `spoken`.
  int HandleRepeatRequests(std::vector<std::string>& spoken) {
    const uint64_t mark = platform::DebugLogWritten();
    int count = 0;
    MSG msg;
    while (PeekMessageW(&msg, m_page->GetHwnd(), CNMapPage::kFlushAndSpeak, CNMapPage::kFlushAndSpeak, PM_REMOVE)) {
      DispatchMessageW(&msg);
      ++count;
    }
    spoken.clear();
    for (const std::string& line : platform::DebugLogSince(mark)) {
      if (line.rfind("speak:", 0) == 0) spoken.push_back(line);
    }
    return count;
  }

  RecordingPageController m_controller;
  std::unique_ptr<CNMapPage> m_page;
  GeoPoint m_destination;
};

TEST_F(NavScreenAdviceRepeatTest, ASecondRequestWhileTheFirstRunsDoesNothingAndOneAfterItSpeaksAgain) {
  GuideOnRoute();
  if (HasFatalFailure()) return;
  // The same route calculated again, held inside the server until released.
  HeldProgress progress;
  Onboard::IOnboardServerPtr server = m_server;
  const GeoPoint destination = m_destination;
  std::thread calculation([&progress, server, destination] {
    server->CalculateRouteFromPoint(Grid(1, 0), server->CreateRoutePointFromValues(destination, -1), false,
                                    &progress);
  });
  progress.WaitUntilHeld();

  m_page->OnKey('A', 0);
  EXPECT_TRUE(m_page->AdviceThreadRunning());
  // Neither the key again nor the button starts a second request.
  m_page->OnKey('a', 0);
  m_page->OnCommand();
  progress.Release();
  calculation.join();
  WaitForAdviceWorker();
  if (HasFatalFailure()) return;
  std::vector<std::string> first;
  EXPECT_EQ(HandleRepeatRequests(first), 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].rfind("speak: ", 0), 0u) << first[0];
  EXPECT_GT(first[0].size(), std::string("speak: \n").size()) << "the advice's script was spoken";

  // The request answered and spoken (the queue flushed first): the next press repeats the advice.
  m_page->OnKey('A', 0);
  WaitForAdviceWorker();
  if (HasFatalFailure()) return;
  std::vector<std::string> second;
  EXPECT_EQ(HandleRepeatRequests(second), 1);
  EXPECT_EQ(second, first);
}

}  // namespace
}  // namespace mapviews_test
