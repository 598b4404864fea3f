// The map view page and the moving-map page over the grid town's device (10 x 10 streets 0.004 degrees apart from
// 11.5, 49.9), on the headless host with a fake clock, owned by a controller that records what the pages ask.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display/level_engine.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/mapviews/tests/recording_page_controller.h"
#include "handheld/navigation/map_view_page.h"
#include "handheld/navigation/moving_map_page.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "platform/host/host.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

namespace {

// Drives the two map pages through window messages and checks their controls, map canvas and calls
// to the controller. The fixture opens an onboard server over a copied device; server and pages
// share one engine, so the maps the server opens are those the pages draw. Keys and commands are
// sent to the page window and fixes go in through the server's position signal, often from a
// second thread. Pages post part of their work, so a check that depends on it must first let the
// script driver empty the message queue. Timed work runs on the fake clock, which the tests
// advance by hand.
constexpr float kOriginX = 11.5f;
constexpr float kOriginY = 49.9f;
constexpr float kSpacing = 0.004f;

// Columns count eastwards and rows northwards in blocks, so whole numbers are crossings and a
// fraction in one argument lies on a street between two of them. Grid(2.0f, 2.5f) gives 11.508,
// 49.91: on column 2, half way between rows 2 and 3.
GeoPoint Grid(float column, float row) { return GeoPoint{kOriginX + column * kSpacing, kOriginY + row * kSpacing}; }

// Screen descriptions of both page kinds. PlacePage asks for the first section by name. The
// MovingMap section has no StartNavigation entry, in line with the test that finds no such button
// on that page.
constexpr char kSections[] =
    "[NavShowPage]\r\nSize=240,320\r\nStatus=8,4,232,32\r\nRealArea=0,34,240,238\r\n"
    "StartNavigation=8,244,116,268,2\r\nCancel=124,244,232,268,2\r\nRealGPS=8,290,88,308\r\n"
    "RealLOGO=150,270,230,320\r\n"
    "[MovingMap]\r\nSize=240,320\r\nStatus=8,4,232,32\r\nRealArea=0,34,240,266\r\nCancel=8,270,116,294,2\r\n"
    "RealGPS=8,298,88,316\r\nRealLOGO=150,270,230,320\r\n";

// Records every request; SwitchPage runs the test's reaction, and StartStopTrip answers whether the trip keeps
// running.
class Controller : public mapviews_test::RecordingPageController {
 public:
  void SwitchPage(int32_t command, HWND page_window) override {
    // Recorded before the reaction runs, so the call is in the log even when the reaction hides
    // the page that is still handling its message.
    RecordingPageController::SwitchPage(command, page_window);
    if (on_switch) on_switch(command);
  }
  bool StartStopTrip(HWND window, bool stop, bool with_dialog, bool intermediate) override {
    // The base class only adds the call to the log here; its result is dropped and the test's own
    // answer is returned.
    RecordingPageController::StartStopTrip(window, stop, with_dialog, intermediate);
    return trip_keeps_running;
  }

  // Empty unless a test sets it, and SwitchPage then only records.
  std::function<void(int32_t)> on_switch;
  // False tells the page that the trip has ended, which lets it hide; true makes it stay open and
  // connected.
  bool trip_keeps_running = false;
};

// A fix matched at `point` with the given quality, the receiver's speed `speed` (absent when negative) and the
// matcher's speed `matched_speed`.
GpsData Fix(GeoPoint point, float hdop, int speed, int matched_speed = 30) {
  GpsData fix;
  fix.fix.longitude = point.x;
  fix.fix.latitude = point.y;
  fix.fix.hdop = hdop;
  fix.fix.speed = static_cast<int16_t>(speed < 0 ? 0 : speed);
  // The flag, not the zero, marks a missing speed: a receiver standing still also reports 0. With
  // speed -1 the page has to fall back on matched_speed, 30 by default.
  fix.fix.speed_flag = speed < 0 ? kFieldAbsent : 0;
  // Raw and matched position are the same point, so tests can compare the marker with `matched`
  // exactly.
  fix.matched = point;
  fix.speed = static_cast<int16_t>(matched_speed);
  fix.on_street = 1;
  return fix;
}

// Gives each test its own device copy, host, engine and server. Pages are locals of the test
// bodies: they hold the address of m_controller and use the server, so they have to be gone before
// TearDown releases it.
class MapPagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
  }

  void SetUp() override {
    // The host kind is chosen before the host starts; the pages need a running host for their
    // windows.
    platform::SetSetting("host", "headless");
    platform::StartHost();
    // A fatal failure here skips the test body, but GoogleTest still calls TearDown, which
    // therefore has to cope with a server and an engine that were never made.
    ASSERT_FALSE(m_tree.Folder().empty());
    ASSERT_TRUE(m_tree.CopyDevice(SERVER_GRID_DEVICE)) << "the grid device fixture is missing";
    m_tree.Enter();
    ASSERT_TRUE(m_tree.WriteFile("Travonix/ScreenDescGerCE.dat", kSections));
    // File locations and the ini cache are shared by the whole process and may still describe the
    // previous test's folder. They are dropped after Enter and before NavServerIniPath is asked,
    // or the server could open on the wrong copy.
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    // The night view is one flag for the process, not one per window, so a value left by another
    // test would carry over.
    MapWindow::NightView() = false;
    m_engine = CreateLevelEngine(4096);
    m_server = CreateIOnboardServer(RouteEnginePtr(m_engine), CreateDatasetLocation(NavServerIniPath()));
    ASSERT_TRUE(m_server);
    // Asks the engine rather than the server: this shows that the server loaded its dataset into
    // the very engine the pages are given.
    ASSERT_TRUE(m_engine->HasMaps()) << "the server opened no map";
  }

  void TearDown() override {
    // The server goes before the engine it works on, and both go before the device folder is left.
    // The caches are cleared after leaving, so the next test starts without these paths, and the
    // host stops last.
    m_server = Onboard::IOnboardServerPtr();
    m_engine = LevelEnginePtr();
    m_tree.Leave();
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    platform::StopHost();
  }

  // TX.ini lines (CR LF added).
  void WriteSettings(const std::string& text) {
    // Turns each line feed into CR LF, so "[Position]\nWriteInFile=1\n" is written with two CR LF
    // pairs. The text must not contain CR already, or it would be doubled.
    std::string bytes;
    for (char c : text) {
      if (c == '\n') bytes += '\r';
      bytes += c;
    }
    ASSERT_TRUE(m_tree.WriteFile("Travonix/TX.ini", bytes));
    // Without this a page could still get the values cached from the former text. Tests call
    // WriteSettings before they make the page that is to see the settings.
    frame::IniCache::Instance().ResetForTesting();
  }

  std::unique_ptr<MapViewPage> PlacePage(bool with_start = true, bool follow = false) {
    return std::make_unique<MapViewPage>(m_server, u"NavShowPage", &m_controller, m_engine, with_start, 420, follow);
  }

  // Shows the page as a controller does: its window made on the first show, then activated.
  void Show(PageWindow& page) {
    ShowPage(page, true);
    SendMessageW(page.GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
    // Lets posted messages and paints run, so that the caller sees the page in its settled state.
    m_driver.RunUntilIdle();
  }

  void Key(PageWindow& page, int key) {
    // Goes straight to the page window, whichever control has the focus. The handler has returned
    // when SendMessageW does; the pump then runs what it posted.
    SendMessageW(page.GetHwnd(), WM_KEYDOWN, static_cast<WPARAM>(key), 0);
    m_driver.RunUntilIdle();
  }

  static std::u16string SpeedText(MapViewPage& page) {
    WCHAR text[32] = {};
    GetWindowTextW(page.Map().SpeedWindow(), text, 32);
    return text;
  }

  handheld::testing::DeviceTree m_tree{"map_pages_test"};
  // Time stands still unless a test advances it, so a delay can be checked to the millisecond.
  platform::ScopedFakeClock m_clock{1000000};
  platform::ScriptDriver m_driver;
  LevelEnginePtr m_engine;
  Onboard::IOnboardServerPtr m_server;
  Controller m_controller;
};

TEST_F(MapPagesTest, ThePlacePageMakesItsControlsFromTheFlagsAndStaysOpenOnClose) {
  struct Case {
    bool with_start;
    bool follow;
    bool start_made;
  };
  // A following page never has the start button, whatever it is asked for.
  for (const Case& c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
    SCOPED_TRACE(std::to_string(c.with_start) + std::to_string(c.follow));
    std::unique_ptr<MapViewPage> page = PlacePage(c.with_start, c.follow);
    Show(*page);
    const HWND window = page->GetHwnd();
    EXPECT_EQ(GetDlgItem(window, MapViewPage::kStartNavigationId) != nullptr, c.start_made);
    EXPECT_NE(GetDlgItem(window, MapViewPage::kCancelId), nullptr);
    // The map window fills the area.
    ASSERT_NE(page->Map().GetWindow(), nullptr);
    RECT map{};
    GetWindowRect(page->Map().GetWindow(), &map);
    // GetWindowRect answers in screen coordinates. The RECT is converted as two points into the
    // page's client coordinates, in which the described area is given.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&map), 2);
    const RECT& area = page->FindArea(MapViewPage::kMapAreaId);
    EXPECT_EQ(map.left, area.left);
    EXPECT_EQ(map.top, area.top);
    EXPECT_EQ(map.right, area.right);
    EXPECT_EQ(map.bottom, area.bottom);
    EXPECT_GT(area.bottom - area.top, 100);

    // Tab walks 501, 320 and back; without the start button it stays on Cancel.
    const int first = c.start_made ? MapViewPage::kStartNavigationId : MapViewPage::kCancelId;
    // Without the start button the walk has to begin on the one button left, so the focus is put
    // there by hand.
    if (!c.start_made) page->SetFocusId(MapViewPage::kCancelId);
    std::vector<int> walked;
    for (int i = 0; i < 3; ++i) {
      Key(*page, VK_TAB);
      walked.push_back(page->GetFocusId());
    }
    const std::vector<int> expected = c.start_made ? std::vector<int>{320, 501, 320} : std::vector<int>{320, 320, 320};
    EXPECT_EQ(walked, expected) << "from " << first;

    // The default window procedure would destroy the window on WM_CLOSE. The page answers 0 and
    // keeps it, and the controller is not told.
    EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(m_controller.Joined(), "");
  }
}

TEST_F(MapPagesTest, ButtonsGoToTheControllerAndStartIsOffWhileItWorks) {
  std::unique_ptr<MapViewPage> page = PlacePage();
  std::unique_ptr<MapViewPage> other = PlacePage();
  Show(*page);
  std::vector<std::string> seen;
  m_controller.on_switch = [&](int32_t command) {
    // Runs inside SwitchPage, while the page is still handling the button, and so catches the
    // state at that moment. "2: start 0 cancel 0 canvas 1" means command 2 arrived with both
    // buttons off and the canvas present. It must be taken before the hide below, which releases
    // the canvas.
    seen.push_back(std::to_string(command) + ": start " + std::to_string(page->IsControlEnabled(501)) +
                   " cancel " + std::to_string(page->IsControlEnabled(320)) + " canvas " +
                   std::to_string(page->Map().Canvas() != nullptr));
    // The controller goes on to another page while the button is handled.
    if (command == 2) {
      ShowPage(*page, false);
      ShowPage(*other, true);
    }
  };
  struct Case {
    WPARAM command;
    const char* seen;  // empty: nothing reaches the controller
  };
  // 501 and 581 lead to the same request. In the last case the high word of the parameter carries
  // a notification code, so the id of the start button alone must not count as a press.
  const Case cases[] = {
      {501, "2: start 0 cancel 0 canvas 1"},
      {581, "2: start 0 cancel 0 canvas 1"},
      // Cancel releases the canvas before the controller hears of it.
      {320, "0: start 1 cancel 1 canvas 0"},
      {1057, ""},
      {MAKEWPARAM(501, kFocusAdvance), ""},
  };
  for (const Case& c : cases) {
    seen.clear();
    // The start commands hide the page in the reaction and Cancel releases the canvas, so each
    // case begins by showing the page again.
    Show(*page);
    SendMessageW(page->GetHwnd(), WM_COMMAND, c.command, 0);
    EXPECT_EQ(seen, c.seen[0] ? std::vector<std::string>{c.seen} : std::vector<std::string>{}) << c.command;
    // Both buttons must be on again after the handler, even though the page was hidden in the
    // middle of it.
    EXPECT_TRUE(page->IsControlEnabled(501)) << c.command;
    EXPECT_TRUE(page->IsControlEnabled(320)) << c.command;
  }
  // The focus-advance notification moved the focus on.
  EXPECT_EQ(page->GetFocusId(), 320);
}

TEST_F(MapPagesTest, TheCanvasLivesWhileThePageIsShownAndEscapeReleasesItLater) {
  std::unique_ptr<MapViewPage> page = PlacePage();
  // Hides the page from within its own key handling, as a controller does that moves on to another
  // page.
  m_controller.on_switch = [&](int32_t) { ShowPage(*page, false); };
  Show(*page);
  ASSERT_NE(page->Map().Canvas(), nullptr);

  // A plain hide releases the canvas at once; the next show makes it again.
  ShowPage(*page, false);
  EXPECT_EQ(page->Map().Canvas(), nullptr);
  Show(*page);
  ASSERT_NE(page->Map().Canvas(), nullptr);
  EXPECT_NE(page->Map().GetWindow(), nullptr);

  // Escape: the controller hides the page, and the canvas goes 100 ms later.
  Key(*page, VK_ESCAPE);
  EXPECT_EQ(m_controller.Joined(), "SwitchPage(0)");
  EXPECT_FALSE(IsWindowVisible(page->GetHwnd()));
  EXPECT_NE(page->Map().Canvas(), nullptr);
  // One millisecond short of the delay the canvas must still be there; the single step that
  // follows completes the delay and releases it.
  m_driver.AdvanceClock(MapViewPage::kReleaseDelayMs - 1);
  EXPECT_NE(page->Map().Canvas(), nullptr);
  m_driver.AdvanceClock(1);
  EXPECT_EQ(page->Map().Canvas(), nullptr);

  // Shown again before the release: the visible page keeps its canvas.
  Show(*page);
  Key(*page, VK_ESCAPE);
  Show(*page);
  // Ten times the delay: long enough for the release that Escape scheduled to have come due, which
  // must then leave the visible page alone.
  m_driver.AdvanceClock(10 * MapViewPage::kReleaseDelayMs);
  EXPECT_NE(page->Map().Canvas(), nullptr);
  // The deferred release was used up: the next hide releases at once.
  ShowPage(*page, false);
  EXPECT_EQ(page->Map().Canvas(), nullptr);
}

TEST_F(MapPagesTest, KeysScrollZoomAndTurnTheNightViewOn) {
  std::unique_ptr<MapViewPage> page = PlacePage();
  Show(*page);
  // The middle of the ten by ten streets, whose columns and rows run from 0 to 9, so the map can
  // scroll in each direction.
  page->ShowPlace(Grid(4.5f, 4.5f).x, Grid(4.5f, 4.5f).y, GeoMoleculePtr(), -1);
  // The reference holds only while the page stays shown, since a hide releases the canvas.
  EngineCanvas& canvas = *page->Map().Canvas();
  struct Case {
    int key;
    int dx, dy;  // sign of the centre's move east and north
    int zoom;    // sign of the scale's change
    bool night;  // the night view turns
  };
  // The cases run on one page, each compared with the state just before it. Zooming in makes the
  // scale smaller, hence -1 for the plus keys. 'T' and F5 each turn the night view over, so after
  // both it is back where it began.
  const Case cases[] = {
      {VK_LEFT, -1, 0, 0, false},     {VK_RIGHT, 1, 0, 0, false},   {VK_UP, 0, 1, 0, false},
      {VK_DOWN, 0, -1, 0, false},     {VK_ADD, 0, 0, -1, false},    {VK_OEM_PLUS, 0, 0, -1, false},
      {VK_SUBTRACT, 0, 0, 1, false},  {VK_OEM_MINUS, 0, 0, 1, false}, {'T', 0, 0, 0, true},
      {VK_F5, 0, 0, 0, true},         {'Q', 0, 0, 0, false},        {VK_RETURN, 0, 0, 0, false},
  };
  // Neighbouring float values near 11.5 are about 1e-6 apart, so the limit of 1e-9 hides no real
  // move of the centre and still takes equal values as 0.
  auto sign = [](double d) { return d > 1e-9 ? 1 : (d < -1e-9 ? -1 : 0); };
  for (const Case& c : cases) {
    const GeoPoint before = canvas.GetCentre();
    const double scale = canvas.GetScale();
    const bool night = MapWindow::NightView();
    Key(*page, c.key);
    const GeoPoint after = canvas.GetCentre();
    EXPECT_EQ(sign(double(after.x) - before.x), c.dx) << c.key;
    EXPECT_EQ(sign(double(after.y) - before.y), c.dy) << c.key;
    EXPECT_EQ(sign(canvas.GetScale() - scale), c.zoom) << c.key;
    EXPECT_EQ(MapWindow::NightView() != night, c.night) << c.key;
  }
  EXPECT_EQ(m_controller.Joined(), "");
}

TEST_F(MapPagesTest, ShowPlaceCentresOnThePlaceWithThePoiSettingOfMapMode) {
  struct Case {
    const char* settings;
    bool pois_hidden;
  };
  // Only the map-mode setting counts on a map page: the two must not be swapped.
  const Case cases[] = {{"", false},
                        {"[Preferences]\nShowPoiInMapMode=0\n", true},
                        {"[Preferences]\nShowPoiInNavigMode=0\n", false},
                        {"[Preferences]\nShowPoiInMapMode=2\nShowPoiInNavigMode=0\n", false}};
  // A missing setting and the value 2 both leave the objects shown; only 0 for the map mode hides
  // them. The page is made after the settings are written, so it reads those of its own case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    WriteSettings(c.settings);
    std::unique_ptr<MapViewPage> page = PlacePage();
    Show(*page);
    EngineCanvas& canvas = *page->Map().Canvas();
    const GeoPoint place = Grid(3.0f, 3.5f);
    page->ShowPlace(place.x, place.y, GeoMoleculePtr(), -1);
    EXPECT_NEAR(canvas.GetCentre().x, place.x, 1e-5);
    EXPECT_NEAR(canvas.GetCentre().y, place.y, 1e-5);
    EXPECT_NEAR(canvas.GetScale(), page->Map().Settings().point_resolution, 1e-9);
    EXPECT_TRUE(page->Map().IsObjectMode());
    EXPECT_EQ(canvas.ViewSettings().streetDisplay, 1);
    // Puts the filter question to the page's listeners directly instead of judging a drawn
    // picture. The answer starts at 0, so a set kSkipObject bit can only come from a listener.
    uint32_t answer = 0;
    canvas.onFilterType.Emit(nullptr, 310u, &answer);
    EXPECT_EQ((answer & EngineListener::kSkipObject) != 0, c.pois_hidden);
  }

  // Without a place the map goes to the object's points: the zero point does not move it away again.
  std::unique_ptr<MapViewPage> page = PlacePage();
  Show(*page);
  // The server finds the street piece at this position, and its element id leads to the map object
  // whose first point is the expected centre.
  const PositionQueryPtr street = m_server->CreateRoutePointFromValues(Grid(2.0f, 2.5f), -1);
  ASSERT_TRUE(street);
  MapObjectHandlePtr object = m_server->QueryRetrievalEngine()->GetObjectByKey(street->SingleElementId());
  ASSERT_TRUE(object);
  ASSERT_TRUE(object->PointCount() > 0);
  GeoPoint first;
  object->PointDegrees(0, first.x, first.y);
  page->ShowPlace(0.0f, 0.0f, GeoMoleculePtr(), street->SingleElementId());
  EXPECT_NEAR(page->Map().Canvas()->GetCentre().x, first.x, 1e-5);
  EXPECT_NEAR(page->Map().Canvas()->GetCentre().y, first.y, 1e-5);

  // A place that is no position on the earth (a damaged fix as the failure place) leaves the map where it was and
  // draws no flag.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const GeoPoint bad : {GeoPoint{nan, nan}, GeoPoint{1e30f, -1e30f}, GeoPoint{-200.0f, 95.0f},
                             GeoPoint{std::numeric_limits<float>::infinity(), 50.0f}}) {
    page->ShowPlace(bad.x, bad.y, GeoMoleculePtr(), -1);
    // Forces a paint at once, so the drawing code also runs with the refused place. The centre
    // must still be the object's point from the call above.
    RedrawWindow(page->Map().GetWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    m_driver.RunUntilIdle();
    EXPECT_NEAR(page->Map().Canvas()->GetCentre().x, first.x, 1e-5) << bad.x;
    EXPECT_NEAR(page->Map().Canvas()->GetCentre().y, first.y, 1e-5) << bad.y;
  }
}

TEST_F(MapPagesTest, APickOnThePagesMapBecomesTheMapDestination) {
  std::unique_ptr<MapViewPage> page = PlacePage();
  Show(*page);
  const GeoPoint place = Grid(2.0f, 2.5f);
  page->ShowPlace(place.x, place.y, GeoMoleculePtr(), -1);
  m_driver.RunUntilIdle();
  MapWindow& map = page->Map();
  // The pick button's window is looked up only after the panel button has opened the panel.
  SendMessageW(map.GetWindow(), WM_COMMAND, MapControls::kPanelButton, 0);
  m_driver.RunUntilIdle();
  ASSERT_NE(map.ButtonWindow(MapControls::kPickButton), nullptr);
  m_driver.Click(map.ButtonWindow(MapControls::kPickButton), POINT{5, 5});
  m_driver.RunUntilIdle();
  ASSERT_TRUE(map.IsPickMode());
  // The tap lands on the street half a block from the centre: the page leaves it to the map window.
  const GeoPoint target = Grid(2.0f, 2.75f);
  m_driver.Click(map.GetWindow(), map.Canvas()->WorldToScreen(target));
  m_driver.RunUntilIdle();
  MapDestination& destination = m_controller.PickedDestination();
  // The destination carries its own lock; it is held while the fields are read and until the test
  // ends.
  CountedLockGuard guard(destination.lock);
  EXPECT_EQ(destination.set, 1);
  EXPECT_TRUE(destination.route_point);
  EXPECT_EQ(destination.has_street, 1);
  EXPECT_FALSE(destination.street.empty());
  // The map shows the pick: a point of the street piece tapped.
  EXPECT_NEAR(map.Canvas()->GetCentre().x, target.x, 1e-4);
  // Column 2 runs north and south, so the longitude must agree closely, while the latitude may lie
  // up to one block away along the street.
  EXPECT_NEAR(map.Canvas()->GetCentre().y, target.y, kSpacing);
  EXPECT_EQ(m_controller.Joined(), "");
}

TEST_F(MapPagesTest, MapPagesKeepThePositionFileOnlyWhenAsked) {
  const std::filesystem::path file = m_tree.Host("My Documents/TXPosition.txt");
  // Reads the whole file anew on each call, unchanged by line end conversion.
  auto text = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  struct Case {
    const char* settings;
    bool follow;
    bool written_at_activation;
  };
  // A following page writes the fix itself, never at its activation.
  for (const Case& c : {Case{"", false, false}, Case{"[Position]\nWriteInFile=1\n", false, true},
                        Case{"[Position]\nWriteInFile=1\n", true, false}}) {
    SCOPED_TRACE(std::string(c.settings) + std::to_string(c.follow));
    // A file left by the previous case would pass for one written now. Removing a file that does
    // not exist is no error.
    std::filesystem::remove(file);
    WriteSettings(c.settings);
    std::unique_ptr<MapViewPage> page;
    if (c.follow) {
      page = std::make_unique<MovingMap>(&m_controller, m_server, m_engine, Fix(Grid(1.0f, 1.0f), 1.0f, 0));
    } else {
      page = PlacePage();
    }
    Show(*page);
    ASSERT_EQ(std::filesystem::exists(file), c.written_at_activation);
    if (c.written_at_activation) {
      // The map section alone, its corners around the map's centre.
      const std::string written = text();
      EXPECT_EQ(written.rfind("[MapCoordinates]\n", 0), 0u) << written;
      EXPECT_NE(written.find("LonTopLeft = 11."), std::string::npos) << written;
    }
    if (c.follow) {
      const GpsData fix = Fix(Grid(2.0f, 1.0f), 1.0f, 30);
      // The fix comes from another thread. After the join the file is read without pumping
      // messages, so the page has to write it within the emission and not in a posted redraw.
      std::thread dispatch([&] { m_server->position.Emit(&fix); });
      dispatch.join();
      const std::string written = text();
      // Column 2 gives 11.5 + 2 * 0.004 = 11.508. The position section comes first and the map
      // section follows it.
      EXPECT_EQ(written.rfind("[GPSPosition]\nLon = 11.508000", 0), 0u) << written;
      EXPECT_NE(written.find("[MapCoordinates]\n"), std::string::npos) << written;
    }
  }
}

// ---- The moving map ----------------------------------------------------------------------------------------------

TEST_F(MapPagesTest, TheMovingMapOpensAtTheLastFixAndStartsATripOnlyWithMoveMap) {
  struct Case {
    const char* settings;
    const char* calls;
  };
  const Case cases[] = {{"", ""},
                        {"[Preferences]\nMoveMap=0\n", ""},
                        {"[Preferences]\nMoveMap=1\n", "StartStopTrip(0,1,0)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    WriteSettings(c.settings);
    m_controller.ClearCalls();
    const GeoPoint start = Grid(4.0f, 4.0f);
    MovingMap page(&m_controller, m_server, m_engine, Fix(start, 1.0f, 20));
    // Making the page does not subscribe it to positions; it is connected only after it has been
    // shown.
    EXPECT_FALSE(page.IsConnected());
    Show(page);
    page.Show();
    m_driver.RunUntilIdle();
    EXPECT_TRUE(page.IsConnected());
    EXPECT_EQ(GetDlgItem(page.GetHwnd(), MapViewPage::kStartNavigationId), nullptr);
    EXPECT_EQ(page.GetFocusId(), MapViewPage::kCancelId);
    const MapWindowState state = page.Map().Snapshot();
    EXPECT_TRUE(state.heading_up);
    EXPECT_NEAR(state.centre.x, start.x, 1e-5);
    EXPECT_NEAR(state.centre.y, start.y, 1e-5);
    EXPECT_EQ(m_controller.Joined(), c.calls);
  }
  // A last fix that is no position opens the map where it is.
  GpsData damaged = Fix(Grid(4.0f, 4.0f), 1.0f, 20);
  // Only the raw longitude is damaged, the matched point stays valid, so the opening centre must
  // depend on the raw fix being a position.
  damaged.fix.longitude = std::numeric_limits<float>::quiet_NaN();
  MovingMap page(&m_controller, m_server, m_engine, damaged);
  Show(page);
  const GeoPoint centre = page.Map().Snapshot().centre;
  page.Show();
  RedrawWindow(page.Map().GetWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  m_driver.RunUntilIdle();
  // An exact comparison is wanted: the map must not move at all, and a centre that had become NaN
  // would not equal anything.
  EXPECT_TRUE(page.Map().Snapshot().centre == centre);
}

TEST_F(MapPagesTest, TheFixQualityDecidesWhetherSpeedAndPositionAreTaken) {
  struct Case {
    float hdop;
    int speed;  // the receiver's; -1 absent
    const char16_t* shown;
    bool moves;
  };
  const Case cases[] = {
      {kHdopAbsent, 42, u"- km/h", false},  // a fresh record
      {kHdopInvalidFix, 42, u"- km/h", false},
      {-0.5f, 42, u"42 km/h", false},
      {0.0f, 42, u"42 km/h", true},
      {1.5f, -1, u"30 km/h", true},  // no speed from the receiver: the matcher's
  };
  // Quality decides in two steps. An absent or invalid value shows no speed and keeps the marker;
  // a negative one such as -0.5 shows the speed but still keeps the marker; from 0 upwards both
  // are taken.
  MovingMap page(&m_controller, m_server, m_engine, Fix(Grid(1.0f, 1.0f), 1.0f, 0));
  Show(page);
  page.Show();
  float row = 1.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hdop);
    // Each fix lies a quarter block further north, from row 1.25 to 2.25, so a marker that moved
    // cannot be mistaken for one that stayed.
    row += 0.25f;
    const GeoPoint before = page.Map().Snapshot().marker_position;
    const GpsData fix = Fix(Grid(1.0f, row), c.hdop, c.speed);
    std::thread dispatch([&] { m_server->position.Emit(&fix); });
    dispatch.join();
    m_driver.RunUntilIdle();
    EXPECT_EQ(SpeedText(page), c.shown);
    const GeoPoint after = page.Map().Snapshot().marker_position;
    EXPECT_EQ(after == fix.matched, c.moves);
    if (!c.moves) {
      EXPECT_TRUE(after == before);
    }
  }
}

TEST_F(MapPagesTest, PositionsFasterThanRedrawsLeaveOneRedrawPending) {
  MovingMap page(&m_controller, m_server, m_engine, Fix(Grid(1.0f, 1.0f), 1.0f, 0));
  Show(page);
  page.Show();
  std::vector<GpsData> fixes;
  // Forty fixes, 0.05 blocks apart, from column 1 to 2.95. None is handled in between, because the
  // test thread does not pump until the dispatch thread is done.
  for (int i = 0; i < 40; ++i) fixes.push_back(Fix(Grid(1.0f + 0.05f * i, 1.0f), 1.0f, 30));
  std::thread dispatch([&] {
    for (const GpsData& fix : fixes) m_server->position.Emit(&fix);
  });
  dispatch.join();
  EXPECT_EQ(page.RedrawsPending(), 1);
  MSG msg;
  // PM_NOREMOVE only looks for the message and leaves it in the queue for the driver to handle
  // below.
  EXPECT_TRUE(PeekMessageW(&msg, page.GetHwnd(), MovingMap::kRedrawMessage, MovingMap::kRedrawMessage, PM_NOREMOVE));
  m_driver.RunUntilIdle();
  EXPECT_EQ(page.RedrawsPending(), 0);
  // The single redraw has to show the newest position, not the one that posted it.
  EXPECT_TRUE(page.Map().Snapshot().marker_position == fixes.back().matched);
  // Handled: the next position may post again.
  const GpsData next = Fix(Grid(4.0f, 1.0f), 1.0f, 30);
  m_server->position.Emit(&next);
  EXPECT_EQ(page.RedrawsPending(), 1);
  m_driver.RunUntilIdle();
  EXPECT_EQ(page.RedrawsPending(), 0);
}

TEST_F(MapPagesTest, LeavingTheMovingMapEndsTheTripOrStaysWithIt) {
  struct Case {
    bool by_escape;
    bool trip_keeps_running;
    const char* calls;
  };
  // The first number is the stop argument, 1 here as against 0 when a trip is started. Hide
  // follows only if the controller answers that the trip does not keep running.
  const Case cases[] = {{false, false, "StartStopTrip(1,1,0)|Hide(1)"},
                        {false, true, "StartStopTrip(1,1,0)"},
                        {true, false, "StartStopTrip(1,1,0)|Hide(1)"},
                        {true, true, "StartStopTrip(1,1,0)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.by_escape) + std::to_string(c.trip_keeps_running));
    m_controller.ClearCalls();
    m_controller.trip_keeps_running = c.trip_keeps_running;
    MovingMap page(&m_controller, m_server, m_engine, Fix(Grid(1.0f, 1.0f), 1.0f, 0));
    Show(page);
    page.Show();
    if (c.by_escape) {
      Key(page, VK_ESCAPE);
    } else {
      SendMessageW(page.GetHwnd(), WM_COMMAND, MapViewPage::kCancelId, 0);
    }
    EXPECT_EQ(m_controller.Joined(), c.calls);
    EXPECT_EQ(page.IsConnected(), c.trip_keeps_running);
    // Escape does not defer the canvas release of the map pages.
    ShowPage(page, false);
    EXPECT_EQ(page.Map().Canvas(), nullptr);
    // A position after leaving reaches the page only while it is still connected.
    const GpsData fix = Fix(Grid(3.0f, 1.0f), 1.0f, 30);
    m_server->position.Emit(&fix);
    EXPECT_EQ(page.RedrawsPending(), c.trip_keeps_running ? 1 : 0);
    // Checked before the queue is pumped: a connected page takes over the marker position during
    // the emission, and only the redraw waits.
    EXPECT_EQ(page.Map().Snapshot().marker_position == fix.matched, c.trip_keeps_running);
    m_driver.RunUntilIdle();
  }
}

TEST_F(MapPagesTest, TheMovingMapGoesWhilePositionsArrive) {
  // The count before any page exists is the measure, as the signal may have receivers of its own.
  const size_t receivers = m_server->position.ConnectionCount();
  for (int round = 0; round < 5; ++round) {
    auto page = std::make_unique<MovingMap>(&m_controller, m_server, m_engine, Fix(Grid(1.0f, 1.0f), 1.0f, 0));
    Show(*page);
    std::atomic<bool> stop{false};
    std::thread dispatch([&] {
      for (int i = 0; !stop.load(); ++i) {
        // The column runs from 1.00 to 1.99 and starts again, so positions keep changing however
        // long the loop lasts.
        const GpsData fix = Fix(Grid(1.0f + 0.01f * (i % 100), 1.0f), 1.0f, 30);
        m_server->position.Emit(&fix);
      }
    });
    // The page is destroyed while the other thread goes on emitting; `stop` is set only
    // afterwards, so the whole destruction runs under arriving positions. The destructor must cut
    // the connection without a receiver being called on a dead page.
    page.reset();
    stop = true;
    dispatch.join();
    EXPECT_EQ(m_server->position.ConnectionCount(), receivers) << round;
  }
  // The rounds do not pump after the destruction, so messages may be left over; they are run off
  // here, with the pages gone.
  m_driver.RunUntilIdle();
}

}  // namespace
