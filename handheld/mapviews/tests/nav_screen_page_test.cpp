// The navigation screen on the grid town's device with the real server and a route through the town: the redraws
// the dispatch thread posts, the advice's texts and speech, the tap between map and next-crossing view, the stop
// dialog, the street block and reaching a destination with and without a further leg. The controller is the
// recording one.

#include "handheld/mapviews/nav_screen_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "handheld/guidance/advice.h"
#include "handheld/mapviews/demo_drive.h"
#include "handheld/mapviews/tests/map_window_fixture.h"
#include "handheld/mapviews/tests/nav_screen_fixture.h"
#include "handheld/mapviews/tests/recording_page_controller.h"
#include "platform/kernel/debug.h"
#include "platform/user/user.h"

namespace mapviews_test {
namespace {

class NavScreenPageTest : public NavScreenFixture {
 protected:
  void TearDown() override {
    m_page.reset();
    m_driver.RunUntilIdle();
    m_route = RouteResult();
    MapWindowTest::TearDown();
  }

  // The page showing a route from the grid's south-west towards its middle, as the controller shows it.
  void ShowRouteOnPage() {
    StartServer();
    m_route = m_server->CalculateRouteFromPoint(Grid(1, 0), m_server->CreateRoutePointFromValues(Grid(6, 4), -1),
                                                false, nullptr);
    ASSERT_EQ(m_route.kind, RouteResultKind::kFound);
    m_page = std::make_unique<CNMapPage>(&m_controller, m_server, m_engine);
    m_page->ShowRoute(m_route);
    ShowPage(*m_page, true);
    m_driver.RunUntilIdle();
    ASSERT_NE(m_page->GetHwnd(), nullptr);
    ASSERT_TRUE(m_page->Map().HasRoute());
    m_controller.ClearCalls();
  }

  // An advice whose current record speaks `script`, `progress` per cent of the way to its manoeuvre.
  static guidance::AdvicePtr Advice(std::u16string script, uint16_t progress = 50,
                                    std::u16string next_street = u"Ringstraße",
                                    const guidance::KeyedTable* sentences = nullptr) {
    guidance::AdviceList list;
    guidance::AdviceRecord record;
    record.icon = 5;
    record.progress = progress;
    record.remaining_length = 2500;
    record.remaining_time = 300.0f;
    record.to_street.Set(next_street);
    record.text = std::move(script);
    list.Append(record);
    return guidance::AdvicePtr(new guidance::Advice(std::move(list), sentences));
  }

  // Whether a message waits in the page's queue (left there).
  bool Pending(UINT message) {
    MSG msg;
    return PeekMessageW(&msg, m_page->GetHwnd(), message, message, PM_NOREMOVE) != 0;
  }

  static int CountLines(const std::string& prefix) {
    const std::vector<std::string> log = platform::DebugLog();
    return static_cast<int>(std::count_if(log.begin(), log.end(),
                                          [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
  }

  // Runs the UI loop until the page's block worker has reported back.
  void WaitForBlock() {
    for (int round = 0; round < 2000 && (m_page->BlockThreadRunning() || !IsWindowEnabled(m_page->GetHwnd()));
         ++round) {
      m_driver.RunUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_driver.RunUntilIdle();
  }

  RecordingPageController m_controller;
  RouteResult m_route;
  std::unique_ptr<CNMapPage> m_page;
};

TEST(CutStreetName, CutsAtTheMarkerAndAt64UnitsKeepingPairsWhole) {
  const std::u16string sixty_three(63, u'a');
  const struct {
    std::u16string name;
    std::u16string shown;
  } cases[] = {
      {u"Hauptstraße", u"Hauptstraße"},
      {u"Bahnhofstraße/U-Bahn", u"Bahnhofstraße"},
      {u"/U", u""},
      {std::u16string(70, u'x'), std::u16string(64, u'x')},
      {sixty_three + u"\U0001F697" + u"b", sixty_three},  // the pair would straddle the cut
      {std::u16string(62, u'a') + u"\U0001F697" + u"b", std::u16string(62, u'a') + u"\U0001F697"},
  };
  for (const auto& c : cases) EXPECT_EQ(CutStreetName(c.name), c.shown) << c.name.size();
}

TEST_F(NavScreenPageTest, FixesPostOneRedrawUntilItIsHandledAndALostFixPostsNone) {
  ShowRouteOnPage();
  // Two fixes from the dispatch thread before the UI thread runs: one redraw draws the second.
  std::thread dispatch([this] {
    const GpsData first = Fix(Grid(1, 0.2f), 0, 30);
    const GpsData second = Fix(Grid(1, 0.4f), 0, 30);
    m_page->OnPositionUpdate(&first);
    m_page->OnPositionUpdate(&second);
  });
  dispatch.join();
  EXPECT_EQ(m_page->PendingRedraws(), 1);
  m_driver.RunUntilIdle();
  EXPECT_EQ(m_page->PendingRedraws(), 0);
  EXPECT_EQ(m_page->MostPendingRedraws(), 1);
  const MapWindowState drawn = m_page->Map().Snapshot();
  EXPECT_FLOAT_EQ(drawn.marker_position.y, Grid(1, 0.4f).y);

  // A fix of quality -1 changes nothing: no redraw, the marker stays.
  GpsData lost = Fix(Grid(1, 0.6f), 0, 30);
  lost.fix.hdop = -1.0f;
  m_page->OnPositionUpdate(&lost);
  EXPECT_EQ(m_page->PendingRedraws(), 0);
  m_driver.RunUntilIdle();
  EXPECT_FLOAT_EQ(m_page->Map().Snapshot().marker_position.y, Grid(1, 0.4f).y);

  // Once handled, the next fix posts again.
  const GpsData third = Fix(Grid(1, 0.8f), 0, 30);
  m_page->OnPositionUpdate(&third);
  EXPECT_EQ(m_page->PendingRedraws(), 1);
}

TEST_F(NavScreenPageTest, AdviceSpeaksItsScriptAndAnAtSignMeansTheDestination) {
  ShowRouteOnPage();
  const struct {
    std::u16string script;
    bool speak;
    bool reached;
  } cases[] = {
      {u"[TurnRight]", true, false},
      {u"@", false, true},
      {u"[Destination]@", true, true},
      {u"", false, false},
  };
  for (const auto& c : cases) {
    m_driver.RunUntilIdle();
    ASSERT_TRUE(m_page->Map().HasRoute());
    const guidance::AdvicePtr advice = Advice(c.script);
    m_page->OnRouteProgress(&advice);
    EXPECT_EQ(Pending(CNMapPage::kSpeak), c.speak) << std::string(c.script.begin(), c.script.end());
    EXPECT_EQ(Pending(CNMapPage::kDestinationReached), c.reached);
    // Reaching the destination clears the route: the next case gets it again.
    m_driver.RunUntilIdle();
    if (c.reached) m_page->ShowRoute(m_route);
  }
  EXPECT_EQ(m_page->NextStreet(), u"Ringstraße");

  // Without a route the advice is ignored.
  m_page->Map().ClearRoute();
  platform::ClearDebugLog();
  const guidance::AdvicePtr advice = Advice(u"[TurnLeft]");
  m_page->OnRouteProgress(&advice);
  m_driver.RunUntilIdle();
  EXPECT_EQ(CountLines("speak:"), 0);
}

TEST_F(NavScreenPageTest, TheSpokenScriptIsLoggedAndTheStreetTextsAppliedOnTheUiThread) {
  ShowRouteOnPage();
  platform::ClearDebugLog();
  std::thread dispatch([this] {
    const guidance::AdvicePtr advice = Advice(u"[TurnRight]", 50, u"Lindenweg/U2");
    m_page->OnRouteProgress(&advice);
  });
  dispatch.join();
  m_driver.RunUntilIdle();
  EXPECT_EQ(CountLines("speak: [TurnRight]"), 1);
  char16_t text[80] = {};
  GetWindowTextW(GetDlgItem(m_page->GetHwnd(), CNMapPage::kNextStreetId), text, 80);
  EXPECT_EQ(std::u16string(text), u"Lindenweg");
  EXPECT_TRUE(m_page->Bar().IsShown());
  EXPECT_DOUBLE_EQ(m_page->Bar().Fraction(), 0.5);
}

// The screen speaks the spoken advice's script: a number group of the sentence reaches the speech output as the
// number's words, not as a word that has no clip.
TEST_F(NavScreenPageTest, TheSpokenScriptHasTheNumbersAsWords) {
  ShowRouteOnPage();
  platform::ClearDebugLog();
  const guidance::KeyedTable sentences = {{u"x00", u"[x00]"}};
  const guidance::AdvicePtr advice = Advice(u"[In] #500# [metres,] [turn] [right]", 50, u"Ringstraße", &sentences);
  m_page->OnRouteProgress(&advice);
  m_driver.RunUntilIdle();
  EXPECT_EQ(CountLines("speak: [In] [500] [metres,] [turn] [right]"), 1);
}

TEST_F(NavScreenPageTest, ATapSwitchesBetweenMapAndCrossingView) {
  ShowRouteOnPage();
  HWND map = m_page->Map().GetWindow();
  HWND view = m_page->CrossingView().GetWindow();
  ASSERT_NE(map, nullptr);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(IsWindowVisible(map));
  EXPECT_FALSE(IsWindowVisible(view));
  EXPECT_TRUE(m_page->OnTap());
  EXPECT_TRUE(m_page->ArrowMode());
  EXPECT_FALSE(IsWindowVisible(map));
  EXPECT_TRUE(IsWindowVisible(view));
  EXPECT_TRUE(m_page->OnTap());
  EXPECT_TRUE(IsWindowVisible(map));
  EXPECT_FALSE(IsWindowVisible(view));
}

TEST_F(NavScreenPageTest, KeysTurnTheMapAndStopAsksFirst) {
  ShowRouteOnPage();
  const bool north = m_page->AlwaysNorth();
  m_page->OnKey('N', 0);
  EXPECT_NE(m_page->AlwaysNorth(), north);
  EXPECT_EQ(m_page->Map().Snapshot().heading_up, north);

  // "Continue" leaves everything running; "Menu" stops the guidance and ends the controller.
  m_driver.AnswerNextModal(535);
  m_page->OnKey(VK_ESCAPE, 0);
  EXPECT_TRUE(m_page->GuidanceConnected());
  EXPECT_EQ(m_controller.Joined(), "NextTourPoint(1)");
  m_controller.ClearCalls();
  m_driver.AnswerNextModal(470);
  m_page->Stop(true);
  EXPECT_FALSE(m_page->GuidanceConnected());
  EXPECT_FALSE(m_page->PositionConnected());
  EXPECT_EQ(m_controller.Joined(),
            "NextTourPoint(1)|StartStopTrip(1,0,0)|DisconnectServerSignal|StartOwnerTimer|Hide(0)");
}

TEST_F(NavScreenPageTest, ReachingTheDestinationEndsTheGuidanceOrDrivesOnToTheNextLeg) {
  for (const bool drive_through : {false, true}) {
    SCOPED_TRACE(drive_through);
    WriteSettings(drive_through ? "[Preferences]\nDriveThrough=1\n" : "[Preferences]\nDriveThrough=0\n");
    ShowRouteOnPage();
    if (drive_through) {
      // As the controller does: the next leg is calculated (the server hands it to the page) and shown.
      m_controller.SetLegs({m_route}, [this](const RouteResult&) {
        const RouteResult leg = m_server->CalculateRouteFromPoint(
            Grid(6, 4), m_server->CreateRoutePointFromValues(Grid(2, 8), -1), false, nullptr);
        EXPECT_EQ(leg.kind, RouteResultKind::kFound);
        m_page->ShowRoute(leg);
      });
    }
    DemoDriveRunning() = true;
    const guidance::AdvicePtr advice = Advice(u"@");
    m_page->OnRouteProgress(&advice);
    m_driver.RunUntilIdle();
    EXPECT_FALSE(DemoDriveRunning());
    EXPECT_EQ(m_page->GuidanceConnected(), drive_through);
    EXPECT_EQ(m_page->PositionConnected(), true);
    EXPECT_EQ(m_page->Map().HasRoute(), drive_through);
    EXPECT_EQ(m_controller.Joined(), drive_through
                                         ? "RestartGpsReceiver(0,0)|NextTourPoint(1)|NextTourPoint(0)"
                                         : "RestartGpsReceiver(0,0)|DisconnectServerSignal|StartOwnerTimer");
    m_page.reset();
    m_server = Onboard::IOnboardServerPtr();
    m_engine = LevelEnginePtr();
  }
}

TEST_F(NavScreenPageTest, ABlockMarksTheRoadAheadAndIsLiftedAgain) {
  ShowRouteOnPage();
  // 5 km, as the dialog offers it.
  m_driver.AnswerNextModal(IDOK);
  m_page->BlockStreet(true);
  EXPECT_FALSE(IsWindowEnabled(m_page->GetHwnd()));
  WaitForBlock();
  EXPECT_TRUE(m_page->BlockActive());
  EXPECT_GT(m_page->BlockedSegmentCount(), 0u);
  EXPECT_TRUE(IsWindowEnabled(m_page->GetHwnd()));

  // Lifting asks first; "No" keeps it.
  m_driver.AnswerNextModal(539);
  m_page->BlockStreet(true);
  EXPECT_TRUE(m_page->BlockActive());
  m_driver.AnswerNextModal(538);
  m_page->BlockStreet(true);
  WaitForBlock();
  EXPECT_FALSE(m_page->BlockActive());
  EXPECT_EQ(m_page->BlockedSegmentCount(), 0u);
}

TEST_F(NavScreenPageTest, TheSimulationsSpeedKeyGoesOnAsStopWhenCancelled) {
  WriteSettings("[Perix]\nSimulation=1\n");
  ShowRouteOnPage();
  // OK sets the replay's speed and nothing else happens.
  m_driver.AnswerNextModal(IDOK);
  m_page->OnKey('S', 0);
  EXPECT_TRUE(m_page->GuidanceConnected());
  EXPECT_EQ(m_controller.Joined(), "");
  // Cancel goes on as the stop key: the stop dialog, and "Menu" ends the guidance.
  m_driver.AnswerNextModal(IDCANCEL);
  m_driver.AnswerNextModal(470);
  m_page->OnKey('s', 0);
  EXPECT_FALSE(m_page->GuidanceConnected());
  EXPECT_NE(m_controller.Joined().find("Hide(0)"), std::string::npos) << m_controller.Joined();
}

TEST_F(NavScreenPageTest, DestructionWhileTheFeedingThreadRunsWaitsForIt) {
  ShowRouteOnPage();
  std::atomic<bool> stop{false};
  Onboard::IOnboardServerPtr server = m_server;
  std::thread dispatch([&stop, server] {
    for (int k = 0; !stop.load() && k < 100000; ++k) {
      GpsData fix = Fix(Grid(1, 0.001f * static_cast<float>(k % 500)), 0, 30);
      server->position.Emit(&fix);
      const guidance::AdvicePtr advice = Advice(u"[TurnRight]");
      server->advice.Emit(&advice);
    }
  });
  m_page->OnKey('A', 0);
  // A street block still running when the page goes.
  m_driver.AnswerNextModal(IDOK);
  m_page->BlockStreet(true);
  m_page.reset();
  stop = true;
  dispatch.join();
  m_driver.RunUntilIdle();
}

}  // namespace
}  // namespace mapviews_test
