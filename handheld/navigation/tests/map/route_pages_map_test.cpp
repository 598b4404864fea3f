// The route list and the route calculation page over routes of the grid town's device: the list's entries and
// totals, its commands, the demonstration drive's length limit, its pace and its start at the first fix; the
// calculation page's totals, its tour points, its commands and keys, and its canvas released late after Escape.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display/level_engine.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/frame/units.h"
#include "handheld/mapviews/demo_drive.h"
#include "handheld/mapviews/distance_time_display.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/mapviews/tests/recording_page_controller.h"
#include "handheld/navigation/route_calc_page.h"
#include "handheld/navigation/route_list_page.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/positioning/gps_component.h"
#include "handheld/positioning/gps_receivers.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

namespace {

constexpr char kSections[] =
    "[RouteCalcPage]\r\nSize=240,320\r\nStatus=8,4,232,32\r\nRealArea=0,34,240,196\r\nDist=8,200,56,216\r\n"
    "DistData=58,200,128,216\r\nDuration=132,200,176,216\r\nDurationData=178,200,232,216\r\n"
    "ShowRouteList=8,220,232,242,2\r\nMainMenu=8,246,116,266,2\r\nCancel=124,246,232,266,2\r\n"
    "RealGPS=8,290,88,308\r\nRealLOGO=150,270,230,320\r\n"
    "[RouteList]\r\nSize=240,320\r\nStatus=8,4,232,32\r\nTitle=2,34,238,66\r\nItems=8,68,232,220\r\n"
    "ShowMap=8,222,116,242,2\r\nStartNavigation=124,222,232,242,2\r\nStartSimulation=8,245,116,265,2\r\n"
    "Cancel=124,245,232,265,2\r\nMainMenu=8,268,144,288,2\r\nRealGPS=8,290,88,308\r\nRealLOGO=150,270,230,320\r\n";

// The grid town: 10 x 10 streets 0.004 degrees apart from 11.5, 49.9.
GeoPoint Grid(float column, float row) { return GeoPoint{11.5f + column * 0.004f, 49.9f + row * 0.004f}; }

class RoutePagesOnMap : public toolkit_test::HostedToolkit {
 protected:
  static void SetUpTestSuite() {
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
  }

  void SetUp() override {
    ASSERT_TRUE(std::filesystem::is_directory(SERVER_GRID_DEVICE)) << "the grid device fixture is missing";
    ASSERT_TRUE(m_tree.CopyDevice(SERVER_GRID_DEVICE));
    m_tree.Enter();
    ASSERT_TRUE(m_tree.WriteFile("Travonix/ScreenDescGerCE.dat", kSections));
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    m_engine = CreateLevelEngine(4096);
    m_server = CreateIOnboardServer(RouteEnginePtr(m_engine), CreateDatasetLocation(NavServerIniPath()));
    ASSERT_TRUE(m_server);
    GpsStatus::Instance().Reset();
    DemoDriveRunning() = false;
  }
  void TearDown() override {
    GpsStatus::Instance().Reset();
    DemoDriveRunning() = false;
    m_server = nullptr;
    m_engine = nullptr;
    ResetFileLocationsForTesting();
    m_tree.Leave();
  }

  RouteResult Route(GeoPoint from, GeoPoint to) {
    RouteResult result = m_server->CalculateRouteBetween(m_server->CreateRoutePointFromValues(from, -1),
                                                         m_server->CreateRoutePointFromValues(to, -1), nullptr);
    EXPECT_EQ(result.kind, RouteResultKind::kFound);
    return result;
  }
  // The tour A - B - C along the grid's streets.
  std::vector<RouteListItem> Tour() {
    return {{Route(Grid(1, 1), Grid(5, 1)), u"A, First", u"B, Second"},
            {Route(Grid(5, 1), Grid(5, 6)), u"B, Second", u"C, Third"}};
  }
  void Setting(const char16_t* section, const char16_t* key, int value) {
    ASSERT_EQ(IniWriteInt(section, key, value, SettingsIniPath()), 1);
  }

  static void Command(PageWindow& page, int id) { SendMessageW(page.GetHwnd(), WM_COMMAND, id, 0); }
  static void Key(PageWindow& page, WPARAM key) { SendMessageW(page.GetHwnd(), WM_KEYDOWN, key, 0); }
  static void Activate(PageWindow& page) { SendMessageW(page.GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0); }
  static std::u16string Text(HWND window) {
    WCHAR text[128] = {};
    const int length = GetWindowTextW(window, text, 128);
    return std::u16string(text, length > 0 ? static_cast<size_t>(length) : 0);
  }

  // The demonstration's timer runs on it.
  platform::ScopedFakeClock m_clock{1000000};
  handheld::testing::DeviceTree m_tree{"route_pages_map"};
  LevelEnginePtr m_engine;
  Onboard::IOnboardServerPtr m_server;
  mapviews_test::RecordingPageController m_owner;
};

TEST_F(RoutePagesOnMap, TheListShowsEachLegAndTheTotals) {
  RouteList page(m_server, &m_owner, m_engine, 431);
  const std::vector<RouteListItem> tour = Tour();
  int32_t length = -1, duration = -1;
  page.SetLegs(tour, length, duration);
  EXPECT_EQ(length, tour[0].result.length + tour[1].result.length);
  EXPECT_EQ(duration, tour[0].result.duration + tour[1].result.duration);
  ShowPage(page, true);
  Activate(page);
  ASSERT_NE(page.List(), nullptr);
  ASSERT_EQ(page.List()->Count(), 3);
  // The labels come from the language bundle (none here): the values, then the two ends of the leg.
  EXPECT_EQ(page.List()->ItemText(1), frame::FormatDistanceText(tour[1].result.length, false) + u"\n" +
                                          FormatDuration(tour[1].result.duration) + u"\nB, Second\nC, Third");
  EXPECT_EQ(page.List()->ItemText(2),
            frame::FormatDistanceText(length, false) + u"\n" + FormatDuration(duration) + u"\n");
  EXPECT_EQ(page.List()->Selection(), 0);

  // In miles, read when the legs are set; the entries change at the next activation.
  const std::u16string in_kilometres = page.List()->ItemText(2);
  Setting(u"Preferences", u"DistanceUnitKilometres", 0);
  page.SetLegs(tour, length, duration);
  EXPECT_EQ(page.List()->ItemText(2), in_kilometres);
  Activate(page);
  EXPECT_EQ(page.List()->ItemText(2), frame::FormatDistanceText(length, true) + u"\n" + FormatDuration(duration) +
                                          u"\n");
  // Totals that would pass 32 bits stop at the largest length.
  RouteListItem longest = tour[0];
  longest.result.length = 2000000000;
  page.SetLegs({longest, longest}, length, duration);
  EXPECT_EQ(length, 2147483647);
}

TEST_F(RoutePagesOnMap, TheListsCommandsLeadTheController) {
  struct Case {
    const char* what;
    int selection;  // 0, 1 legs; 2 the totals line
    int command;    // a control id, or a key as -key
    const char* calls;
    bool started_from_list;
  };
  const Case cases[] = {
      {"back to the options", 0, RouteList::kCancelId, "SwitchPage(2)", false},
      {"a leg on the map", 1, RouteList::kShowMapId, "SwitchPage(10)|ShowRouteLeg(1)", false},
      {"the totals line shows the whole tour", 2, RouteList::kShowMapId, "SwitchPage(10)|ShowRouteLeg(2)", false},
      {"Escape is ShowMap", 0, -VK_ESCAPE, "SwitchPage(10)|ShowRouteLeg(0)", false},
      {"guidance to the end of leg 1", 1, RouteList::kStartNavigationId, "SetTourIndex(2)|SwitchPage(4)", true},
      {"the totals line has no end to drive to", 2, RouteList::kStartNavigationId, "", false},
      {"main menu", 1, RouteList::kMainMenuId, "Hide(1)", false},
      {"a demonstration on the totals line", 2, RouteList::kStartSimulationId, "", false},
  };
  for (const Case& c : cases) {
    RouteList page(m_server, &m_owner, m_engine, 431);
    int32_t length = 0, duration = 0;
    page.SetLegs(Tour(), length, duration);
    ShowPage(page, true);
    Activate(page);
    page.List()->SetSelection(c.selection);
    m_owner.ClearCalls();
    if (c.command < 0) {
      Key(page, static_cast<WPARAM>(-c.command));
    } else {
      Command(page, c.command);
    }
    EXPECT_EQ(m_owner.Joined(), c.calls) << c.what;
    EXPECT_EQ(page.StartedFromList(), c.started_from_list) << c.what;
  }
}

TEST_F(RoutePagesOnMap, TheListsKeysStayOnItsEntriesAndClearedLegsShowNothing) {
  RouteList page(m_server, &m_owner, m_engine, 431);
  int32_t length = 0, duration = 0;
  page.SetLegs(Tour(), length, duration);
  ShowPage(page, true);
  Activate(page);
  Key(page, VK_UP);
  EXPECT_EQ(page.List()->Selection(), 0);
  for (int i = 0; i < 4; ++i) Key(page, VK_DOWN);
  EXPECT_EQ(page.List()->Selection(), 2);  // the totals line can be selected, nothing beyond

  page.ClearLegs();
  Activate(page);
  EXPECT_EQ(page.List()->Count(), 3);  // the entries stay until the next fill
  m_owner.ClearCalls();
  Command(page, RouteList::kShowMapId);
  page.List()->SetSelection(0);
  Command(page, RouteList::kStartSimulationId);
  EXPECT_EQ(m_owner.Joined(), "");
  EXPECT_FALSE(std::filesystem::exists(m_tree.Host("GPSDemoFile.txt")));
}

TEST_F(RoutePagesOnMap, ADemonstrationDrivesALegUpToTheLimitAndStartsGuidanceAtTheFirstFix) {
  struct Case {
    const char* what;
    bool kilometres;
    int32_t length;  // the leg's length as the list reads it
    bool found;
    int simulation;  // TX.ini [Perix] "Simulation"
    bool starts;
  };
  const Case cases[] = {
      {"exactly 100 km", true, 100000, true, 0, true},
      {"a metre beyond 100 km", true, 100001, true, 0, false},
      {"exactly 60 miles", false, 96560, true, 1, true},
      {"a metre beyond 60 miles", false, 96561, true, 0, false},
      {"a leg without a route", true, 1000, false, 0, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(m_tree.Host("GPSDemoFile.txt"));
    GpsStatus::Instance().Reset();
    DemoDriveRunning() = false;
    Setting(u"Preferences", u"DistanceUnitKilometres", c.kilometres ? 1 : 0);
    Setting(u"Perix", u"Simulation", c.simulation);
    std::vector<RouteListItem> tour = Tour();
    tour[1].result.length = c.length;
    if (!c.found) tour[1].result.kind = RouteResultKind::kNoRoute;
    RouteList page(m_server, &m_owner, m_engine, 431);
    int32_t length = 0, duration = 0;
    page.SetLegs(tour, length, duration);
    ShowPage(page, true);
    Activate(page);
    page.List()->SetSelection(1);
    m_owner.ClearCalls();
    // A refused leg is told with a message.
    if (!c.starts) m_driver.AnswerNextModal(IDOK);
    Command(page, RouteList::kStartSimulationId);
    EXPECT_EQ(m_driver.PendingAnswers(), 0u) << c.what;
    EXPECT_EQ(std::filesystem::exists(m_tree.Host("GPSDemoFile.txt")), c.starts) << c.what;
    EXPECT_EQ(page.Legs().empty(), c.starts) << c.what;
    if (!c.starts) {
      EXPECT_EQ(m_owner.Joined(), "") << c.what;
      continue;
    }
    EXPECT_EQ(m_owner.Joined(), "SetWorkerSuspended(1,0)") << c.what;
    // Without a fix the timer ticks on.
    ASSERT_TRUE(m_driver.AdvanceClock(3 * RouteList::kSimulationTimerMs));
    EXPECT_EQ(m_owner.Joined(), "SetWorkerSuspended(1,0)") << c.what;
    EXPECT_FALSE(page.StartedFromList());
    GpsData fix;
    fix.fix.hdop = 1.0f;
    GpsStatus::Instance().Update(fix.fix.Reading());
    ASSERT_EQ(GpsStatus::Instance().GetState(), 2);
    // The first tick with a fix starts guidance, and the timer ends.
    ASSERT_TRUE(m_driver.AdvanceClock(3 * RouteList::kSimulationTimerMs));
    EXPECT_EQ(m_owner.Joined(), "SetWorkerSuspended(1,0)|SetTourIndex(2)|SwitchPage(4)") << c.what;
    EXPECT_TRUE(page.StartedFromList()) << c.what;
    // Only a device without its own simulation lets the navigation screen end the drive.
    EXPECT_EQ(DemoDriveRunning().load(), c.simulation == 0) << c.what;
    m_server->DropAlternativeGpsReceiver();
  }
}

TEST_F(RoutePagesOnMap, TheDemonstrationRunsAtTheSettingsSpeedAndUnpacedAtZeroOrBelow) {
  // A rate of zero or below paces nothing: the receiver replays the file as fast as it reads it (a negative rate
  // would otherwise make a negative wait between fixes).
  const struct {
    const char* what;
    const char16_t* setting;  // TX.ini [Perix] "DemonstrationSpeed"; null leaves the key out
    float rate;
  } cases[] = {{"no setting", nullptr, 3.0f}, {"5", u"5", 5.0f}, {"0", u"0", 0.0f}, {"-3", u"-3", 0.0f}};
  for (const auto& c : cases) {
    if (c.setting != nullptr) {
      ASSERT_EQ(IniWriteString(u"Perix", u"DemonstrationSpeed", c.setting, SettingsIniPath()), 1);
    }
    RouteList page(m_server, &m_owner, m_engine, 431);
    int32_t length = 0, duration = 0;
    page.SetLegs(Tour(), length, duration);
    ShowPage(page, true);
    Activate(page);
    page.List()->SetSelection(0);
    Command(page, RouteList::kStartSimulationId);
    ASSERT_TRUE(page.Legs().empty()) << c.what << ": the demonstration did not start";
    const SentenceGpsReceiverPtr receiver = m_server->UseAlternativeGpsReceiver();
    ASSERT_TRUE(receiver) << c.what;
    EXPECT_EQ(receiver->GetReplayRate(), c.rate) << c.what;
    m_server->DropAlternativeGpsReceiver();
  }
}

TEST_F(RoutePagesOnMap, TheCalculationPageShowsTheTotalsAndStepsThroughTheTourPoints) {
  // The display mode the user chose on the navigation screen stays as it is, also a choice made while a page that
  // never showed a tour existed.
  Setting(u"Preferences", u"DistToDestMode", 1);
  {
    RouteCalcPage unused(&m_owner, m_server, m_engine);
    Setting(u"Preferences", u"DistToDestMode", 2);
  }
  EXPECT_EQ(IniReadInt(u"Preferences", u"DistToDestMode", SettingsIniPath(), -1), 2);
  std::vector<RouteListItem> tour = Tour();
  {
    RouteCalcPage page(&m_owner, m_server, m_engine);
    ShowPage(page, true);
    Activate(page);
    HWND distance = GetDlgItem(page.GetHwnd(), RouteCalcPage::kDistanceValueId);
    HWND time = GetDlgItem(page.GetHwnd(), RouteCalcPage::kDurationValueId);
    ASSERT_NE(distance, nullptr);
    // Before any tour the values stay as they are.
    EXPECT_EQ(Text(distance), u"");
    EXPECT_EQ(Text(time), u"");

    page.ShowRoutes({tour[0].result, tour[1].result}, 12345, 5400);
    Activate(page);
    EXPECT_EQ(Text(distance), frame::FormatDistanceText(12345, false));
    EXPECT_EQ(Text(time), u"1:30");
    EXPECT_EQ(page.Display().GetMode(), DistanceTimeDisplay::kRemainingTime);
    EXPECT_TRUE(page.Map().Snapshot().has_route);

    // The tour points: each leg's start, then the destination; 'B' steps on, 'A' back.
    const RouteCursorPtr second_leg = RouteHolder::GetRoute(tour[1].result);
    ASSERT_TRUE(second_leg && second_leg->IsValid());
    const GeoPoint second_start = second_leg->Current().start;
    ASSERT_TRUE(tour[1].result.destination);
    const GeoPoint destination = tour[1].result.destination->GetPosition();
    Key(page, 'B');
    EXPECT_NEAR(page.Map().Snapshot().centre.x, second_start.x, 1e-4);
    EXPECT_NEAR(page.Map().Snapshot().centre.y, second_start.y, 1e-4);
    Key(page, 'B');
    EXPECT_NEAR(page.Map().Snapshot().centre.x, destination.x, 1e-4);
    EXPECT_NEAR(page.Map().Snapshot().centre.y, destination.y, 1e-4);
    Key(page, 'A');
    EXPECT_NEAR(page.Map().Snapshot().centre.y, second_start.y, 1e-4);

    // Miles, when the settings say so at the next tour.
    Setting(u"Preferences", u"DistanceUnitKilometres", 0);
    page.ShowRoutes({tour[0].result}, 12345, 60);
    Activate(page);
    EXPECT_EQ(Text(distance), frame::FormatDistanceText(12345, true));
    EXPECT_EQ(Text(time), u"0:01");
    // No valid route: nothing to draw, and the keys find only the one point there is.
    page.ShowRoutes({RouteResult{}}, 0, 0);
    Key(page, 'B');
    Key(page, 'R');
    EXPECT_FALSE(page.Map().Snapshot().has_route);
  }
  EXPECT_EQ(IniReadInt(u"Preferences", u"DistToDestMode", SettingsIniPath(), -1), 2);
}

TEST_F(RoutePagesOnMap, TheCalculationPagesCommandsAndEscape) {
  struct Case {
    const char* what;
    int command;  // a control id, or a key as -key
    const char* calls;
  };
  const Case cases[] = {
      {"back to the options", RouteCalcPage::kCancelId, "SwitchPage(2)"},
      {"the route list", RouteCalcPage::kShowRouteListId, "SwitchPage(9)"},
      {"main menu", RouteCalcPage::kMainMenuId, "Hide(1)"},
      {"guidance, the picked destination forgotten", RouteCalcPage::kStartNavigationId, "SwitchPage(4)"},
      {"Escape", -VK_ESCAPE, "SwitchPage(2)"},
      {"an arrow key scrolls the map only", -VK_LEFT, ""},
  };
  RouteCalcPage page(&m_owner, m_server, m_engine);
  ShowPage(page, true);
  Activate(page);
  for (const Case& c : cases) {
    m_owner.PickedDestination().set = 1;
    m_owner.ClearCalls();
    if (c.command < 0) {
      Key(page, static_cast<WPARAM>(-c.command));
    } else {
      Command(page, c.command);
    }
    EXPECT_EQ(m_owner.Joined(), c.calls) << c.what;
    EXPECT_EQ(m_owner.PickedDestination().set, c.command == RouteCalcPage::kStartNavigationId ? 0 : 1) << c.what;
  }

  // Escape leaves the canvas to the timer when the page is hidden; a plain hide releases it at once.
  Key(page, VK_ESCAPE);
  ShowPage(page, false);
  EXPECT_NE(page.Map().Canvas(), nullptr);
  SendMessageW(page.GetHwnd(), WM_TIMER, RouteCalcPage::kReleaseTimer, 0);
  EXPECT_EQ(page.Map().Canvas(), nullptr);
  ShowPage(page, true);
  EXPECT_NE(page.Map().Canvas(), nullptr);
  ShowPage(page, false);
  EXPECT_EQ(page.Map().Canvas(), nullptr);
  // The page is never closed.
  ShowPage(page, true);
  EXPECT_EQ(SendMessageW(page.GetHwnd(), WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(IsWindowVisible(page.GetHwnd()));
}

}  // namespace
