// The next-crossing view on the headless host over a real route: the onboard server on a copy of the grid device
// calculates it, the advice records stand on its own junction cursor. Checked: the off-road arrow's angle and
// drawing, the distance box and the countdown, one junction picture per change of its keys, the speed text applied
// on the UI thread, the owner's tap and button, and fixes and advice that are ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "display/level_engine.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/frame/units.h"
#include "handheld/guidance/advice.h"
#include "handheld/mapviews/next_crossing_view.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/pictures.h"
#include "platform/host/host.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

namespace {

// The two ends of the route SetUp calculates. SetUp asserts that a route is found between them, so
// other coordinates must still lead to a route on the grid device's map.
constexpr GeoPoint kSouth{11.5201f, 49.902f};
constexpr GeoPoint kEast{11.5321f, 49.926f};
// Written into the settings in decimal, as 65535, and read back from the window as the same value.
// As a COLORREF it has red and green at full and no blue, which is yellow.
constexpr COLORREF kCross = 0x00FFFF;
constexpr COLORREF kBackground = SchematicCrossingView::kBackground;
// 240 wide and 260 high, the Size that SetUp writes into the [Arrow] section, so the areas given
// there can be compared with window pixels directly.
constexpr RECT kViewRect{0, 20, 240, 280};

const WCHAR* ParentClass() {
  // A function-local static runs its initialiser once per process, so the class is registered for
  // the first test and found again by the later ones; a second registration under the same name
  // would fail.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"CrossingViewTestParent";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  return u"CrossingViewTestParent";
}

// Holds one device tree, one server, one route and at most one view per test. SetUp makes them in
// the order they depend on each other, TearDown releases them the other way round, and the tests
// reach the view through MakeView, Advice, Fix and Pixel.
class NextCrossingViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
  }

  // The order matters: the settings files are written before the tree is entered and the caches
  // are reset, and the server is created after both, so that it reads this test's folder. A failed
  // assertion leaves the remaining members empty, which TearDown has to cope with.
  void SetUp() override {
    platform::SetSetting("host", "headless");
    platform::StartHost();
    ASSERT_FALSE(m_tree.Folder().empty());
    ASSERT_TRUE(m_tree.CopyDevice(SERVER_GRID_DEVICE)) << "the device fixture is missing";
    // The section as the handheld's data ships it, with a cross colour the probes tell from the arrow's; in both
    // languages' files, since the device may carry the build's user-interface data.
    for (const char* file : {"Travonix/ScreenDescGerCE.dat", "Travonix/ScreenDescEngCE.dat"}) {
      // The numbers return in the checks: Speed=174,0,240,16 gives a text window of 240 - 174 = 66
      // by 16 pixels, and Distance=0,0,170,40 gives a box 40 pixels high.
      ASSERT_TRUE(m_tree.WriteFile(file, "[Arrow]\r\nSize=240,260\r\nDistance=0,0,170,40\r\nSpeed=174,0,240,16\r\n"
                                         "CrossColor=" + std::to_string(kCross) + "\r\n"));
    }
    m_tree.Enter();
    // Both caches outlive a single test. Without the resets, paths and values read in the
    // preceding test's tree could be answered here.
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    m_server = CreateIOnboardServer(RouteEnginePtr(CreateLevelEngine(4096)),
                                    CreateDatasetLocation(NavServerIniPath()));
    ASSERT_TRUE(m_server);
    m_engine = m_server->QueryRetrievalEngine();
    m_route = m_server->CalculateRouteBetween(m_server->CreateRoutePointFromValues(kSouth, -1),
                                              m_server->CreateRoutePointFromValues(kEast, -1), nullptr);
    ASSERT_EQ(m_route.kind, RouteResultKind::kFound);
    m_parent = CreateWindowExW(0, ParentClass(), u"page", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                               nullptr, nullptr);
  }

  // The view goes before its parent window, and the message queue is run empty while the server is
  // still there. Route and engine are released ahead of the server they came from, and the host
  // stops last because the window calls need it.
  void TearDown() override {
    m_view.reset();
    if (m_parent != nullptr) DestroyWindow(m_parent);
    m_driver.RunUntilIdle();
    m_route = RouteResult();
    m_engine = EngineInterfacePtr();
    m_server = Onboard::IOnboardServerPtr();
    m_tree.Leave();
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    platform::StopHost();
  }

  // Creates the window first, then hands over engine and route, and drains the queue so that a
  // test starts with nothing pending. The check is an EXPECT because a gtest ASSERT cannot be used
  // in a function that returns a value. A second call replaces the view and leaves the earlier
  // reference dangling.
  SchematicCrossingView& MakeView() {
    m_view = std::make_unique<SchematicCrossingView>([this] { ++m_taps; }, [this] { ++m_commands; });
    EXPECT_TRUE(m_view->Create(kViewRect, m_parent));
    m_view->SetEngine(m_engine);
    m_view->SetRoute(m_route);
    m_driver.RunUntilIdle();
    return *m_view;
  }

  // An advice on the junction `place` items from the route's start; `kinds` are its records, the first current.
  guidance::AdvicePtr Advice(int32_t place, std::vector<int32_t> kinds, int32_t distance, uint16_t progress) {
    // Place 0 is the route's first item, place 1 the one after it. The walk stops as soon as the
    // cursor turns invalid, so a place beyond the end gives an advice with an invalid cursor. The
    // records differ in their kind alone; cursor, distance and progress are the same for the whole
    // list.
    RouteCursorPtr cursor = m_route.route->Rewind();
    for (int32_t k = 0; k < place && cursor->IsValid(); ++k) cursor->Next();
    guidance::AdviceList list;
    for (int32_t kind : kinds) {
      guidance::AdviceRecord record;
      record.icon = kind;
      record.junction_cursor = cursor;
      record.distance = distance;
      record.progress = progress;
      record.text = u"advice";
      list.Append(record);
    }
    return guidance::AdvicePtr(new guidance::Advice(std::move(list), nullptr));
  }

  // The defaults are a position due north of the destination used in the tests (same longitude,
  // latitude 49.91 against 49.80), with a course of 0, which is north.
  static GpsData Fix(bool on_street, int16_t course = 0, float longitude = 11.52f, float latitude = 49.91f) {
    GpsData data;
    data.fix.longitude = longitude;
    data.fix.latitude = latitude;
    data.fix.course = course;
    data.on_street = on_street ? 1 : 0;
    return data;
  }

  // Paints the view now and answers the pixel at client (x, y).
  COLORREF Pixel(int x, int y) {
    HWND window = m_view->GetWindow();
    // UpdateWindow paints at once, but just when something is invalid, hence the call before it.
    // The message queue is not run, so posted work such as a new speed text stays pending.
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, x, y) & 0xFFFFFF;
    ReleaseDC(window, dc);
    return colour;
  }

  std::vector<std::string> PictureLines(uint64_t mark) {
    std::vector<std::string> lines;
    for (const std::string& text : platform::DebugLogSince(mark)) {
      // A search backwards from position 0 can match at the very start alone, so this is a test
      // for the prefix and not for the words anywhere in the line.
      if (text.rfind("junction picture: ", 0) == 0) lines.push_back(text);
    }
    return lines;
  }

  // Members are destroyed in reverse order, so the device tree, declared first, outlasts the
  // server, route and view that may still use its files.
  handheld::testing::DeviceTree m_tree{"next_crossing_view_test"};
  platform::ScriptDriver m_driver;
  Onboard::IOnboardServerPtr m_server;
  EngineInterfacePtr m_engine;
  RouteResult m_route;
  HWND m_parent = nullptr;
  std::unique_ptr<SchematicCrossingView> m_view;
  int m_taps = 0;
  int m_commands = 0;
};

TEST(NextCrossingArrow, PointsToTheDestinationInStepsOfFifteenDegrees) {
  // Compass bearings of the destination from the vehicle; the arrow's angle turns it to the left when positive.
  struct Case {
    int16_t course;
    double bearing;
    int32_t angle;
  };
  // The expected angle is course minus bearing, cut towards zero to a multiple of 15. Bearing 20
  // at course 0 gives -20 and so -15, bearing -29 gives 29 and so 15, and course 270 with bearing
  // 100 gives 170 and so 165.
  const Case cases[] = {
      {0, 0, 0},      {0, -20, 15},  {0, -29, 15},  {0, -30, 30},
      {0, 20, -15},   {0, 44, -30},  {90, 0, 90},   {180, 180, 0},
      {270, 100, 165}, {45, 45, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.course) + " " + std::to_string(c.bearing));
    const double radians = c.bearing * 3.141592653589793 / 180.0;
    // The bearing is laid out in plain degrees, with the sine on the longitude and the cosine on
    // the latitude, and no correction for the shorter degrees of longitude at this latitude. The
    // expected angles hold for that geometry.
    const float x = static_cast<float>(11.5 + 0.01 * std::sin(radians));
    const float y = static_cast<float>(49.9 + 0.01 * std::cos(radians));
    const int32_t angle = SchematicCrossingView::ArrowAngleTowards(c.course, 11.5f, 49.9f, x, y);
    EXPECT_EQ(angle % 15, 0);
    // Both sides are brought into 0 to 359 before they are compared, since % keeps the sign in
    // C++: -15 becomes 345, and 180 and -180 count as the same direction.
    EXPECT_EQ(((angle % 360) + 360) % 360, ((c.angle % 360) + 360) % 360) << angle;
  }
}

TEST_F(NextCrossingViewTest, OffTheRoadTheArrowFollowsTheDestination) {
  SchematicCrossingView& view = MakeView();
  RECT client{};
  GetClientRect(view.GetWindow(), &client);
  // For a client of 240 x 260 the probes are built from xm = 120, y1 = 65 and y2 = 195, the top
  // and bottom of the arrow when it points straight up.
  const int xm = client.right / 2;
  const int y1 = client.bottom / 4;
  const int y2 = client.bottom - client.bottom / 4;

  view.OnPosition(Fix(false, 0));
  EXPECT_EQ(view.ArrowAngle(), 0) << "no destination: straight up";
  EXPECT_EQ(Pixel(xm, y1 + 6), SchematicCrossingView::kArrowLeft) << "the tip at the top";
  EXPECT_EQ(Pixel(xm, y2 - 3), kCross) << "the notch at the bottom";
  EXPECT_EQ(Pixel(xm - 12, (y1 + y2) / 2 + 20), SchematicCrossingView::kArrowLeft) << "left half";
  EXPECT_EQ(Pixel(xm + 12, (y1 + y2) / 2 + 20), kCross) << "right half, outlined";

  // Due south of the vehicle heading north: the arrow turns round.
  view.SetDestination(11.52f, 49.80f);
  view.OnPosition(Fix(false, 0));
  // A half turn may be reported as 180 or -180, so its size alone is checked.
  EXPECT_EQ(std::abs(view.ArrowAngle()), 180);
  EXPECT_EQ(Pixel(xm, y2 - 6), SchematicCrossingView::kArrowLeft) << "the tip at the bottom";
  EXPECT_EQ(Pixel(xm, y1 + 3), kCross) << "the notch at the top";

  // Without a destination, and on a street, the angle stays whatever the course.
  view.SetDestination(0.0f, 0.0f);
  // Longitude and latitude 0 stand for no destination. The course changes to 90 here, and the
  // angle must still be the one left by the fix before.
  view.OnPosition(Fix(false, 90));
  EXPECT_EQ(std::abs(view.ArrowAngle()), 180);
  view.SetDestination(11.52f, 49.80f);
  // With this destination a fix off the road at course 90 would give 90 - 180 = -90. The unchanged
  // 180 therefore shows that a fix on a street does not turn the arrow.
  view.OnPosition(Fix(true, 90));
  EXPECT_TRUE(view.OnStreet());
  EXPECT_EQ(std::abs(view.ArrowAngle()), 180);
  EXPECT_EQ(Pixel(1, 1), kBackground) << "on a street without advice the background shows at the corners";
}

TEST_F(NextCrossingViewTest, FixesOutsideTheWorldAndEmptyAdviceAreIgnored) {
  SchematicCrossingView& view = MakeView();
  view.SetDestination(11.52f, 49.80f);
  const float nan = std::nanf("");
  // The fixes are marked as on a street while the view starts off it, so OnStreet would turn true
  // if one of them were taken. They cover not-a-number, infinity, a longitude beyond 180 and a
  // latitude below -90.
  for (GpsData fix : {Fix(true, 0, nan, 49.9f), Fix(true, 0, 11.5f, INFINITY), Fix(true, 0, 181.0f, 49.9f),
                      Fix(true, 0, 11.5f, -90.5f)}) {
    view.OnPosition(fix);
    EXPECT_FALSE(view.OnStreet());
    EXPECT_EQ(view.ArrowAngle(), 0);
  }
  // A null advice and an advice with an empty list are two different inputs, and both must leave
  // the shown distance at -1, the value for none.
  view.OnAdvice(guidance::AdvicePtr());
  view.OnAdvice(guidance::AdvicePtr(new guidance::Advice(guidance::AdviceList(), nullptr)));
  EXPECT_EQ(view.ShownDistance(), -1);
  const uint64_t mark = platform::DebugLogWritten();
  view.OnPosition(Fix(true));
  EXPECT_EQ(Pixel(1, 1), kBackground);
  EXPECT_TRUE(PictureLines(mark).empty());
}

TEST_F(NextCrossingViewTest, TheDistanceBoxShowsOnlyWithoutCountdown) {
  SchematicCrossingView& view = MakeView();
  view.OnPosition(Fix(true));
  const RECT area = view.FindArea(SchematicCrossingView::kDistanceArea);
  ASSERT_GT(area.bottom - area.top, 20);
  // With a box 40 pixels high at the origin, the probe is (20, 20): half the height in from the
  // left edge and halfway down.
  const int x = area.left + (area.bottom - area.top) / 2;  // left of the centred text, inside the rounded corners
  const int y = (area.top + area.bottom) / 2;

  view.OnAdvice(Advice(1, {10}, 300, 0));
  EXPECT_EQ(view.ShownDistance(), 300);
  EXPECT_EQ(Pixel(x, y), kCross);

  // A progress other than 0 means that the countdown runs, so 120 is not shown although the advice
  // carries it. The step after it returns to progress 0 and must bring the box back.
  view.OnAdvice(Advice(1, {10}, 120, 40));
  EXPECT_EQ(view.ShownDistance(), -1) << "the countdown bar is running";
  EXPECT_EQ(Pixel(x, y), kBackground);

  view.OnAdvice(Advice(1, {10}, 80, 0));
  EXPECT_EQ(view.ShownDistance(), 80);
  EXPECT_EQ(Pixel(x, y), kCross);
}

TEST_F(NextCrossingViewTest, BuildsOnePicturePerJunctionAndKinds) {
  SchematicCrossingView& view = MakeView();
  view.OnPosition(Fix(true));
  // Repeats the walk Advice makes for place 1, to learn the link id that the log lines must name
  // for that junction.
  RouteCursorPtr cursor = m_route.route->Rewind();
  cursor->Next();
  const int32_t link = cursor->Current().link_id;

  const uint64_t mark = platform::DebugLogWritten();
  struct Step {
    const char* what;
    guidance::AdvicePtr advice;
    bool builds;
  };
  // The distance is changed between the first steps as well, and the second step proves that it is
  // not part of the key: 300 becomes 200 and the picture stays. Link, first kind and second kind
  // decide.
  const Step steps[] = {
      {"first advice", Advice(1, {10}, 300, 0), true},
      {"same junction and kind, nearer", Advice(1, {10}, 200, 0), false},
      {"another kind", Advice(1, {11}, 150, 0), true},
      {"a following advice", Advice(1, {11, 31}, 100, 0), true},
      {"another junction", Advice(2, {11, 31}, 100, 0), true},
  };
  int32_t built = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    view.OnAdvice(step.advice);
    // Several paints for one advice must share one picture, so the count may rise by one per step
    // at most, not by one per paint.
    for (int paint = 0; paint < 3; ++paint) Pixel(1, 1);
    built += step.builds ? 1 : 0;
    EXPECT_EQ(view.PicturesBuilt(), built);
  }
  const std::vector<std::string> lines = PictureLines(mark);
  // An ASSERT, because the lines are indexed below. Four of the five steps build, so lines[2]
  // belongs to the fourth step, the one with kinds 11 and 31; lines[0] has -1 where there is no
  // second kind.
  ASSERT_EQ(static_cast<int32_t>(lines.size()), built);
  EXPECT_EQ(lines[0].rfind("junction picture: " + std::to_string(link) + " 10 -1 ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[2].rfind("junction picture: " + std::to_string(link) + " 11 31 ", 0), 0u) << lines[2];
  for (const std::string& line : lines) {
    EXPECT_GE(std::count(line.begin(), line.end(), ' '), 6) << line;
  }

  // Create drops the kept picture: the next paint builds it again.
  ASSERT_TRUE(view.Create(kViewRect, m_parent));
  m_driver.RunUntilIdle();
  Pixel(1, 1);
  EXPECT_EQ(view.PicturesBuilt(), built + 1);
}

TEST_F(NextCrossingViewTest, TheDestinationFlagIsDrawnFromTheProgramFolder) {
  // A blue 12 x 10 flag (0x00RRGGBB pixels; read back as the COLORREF 0xFF0000).
  std::vector<uint32_t> pixels(12 * 10, 0x0000FF);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::EncodeBmp(pixels.data(), 12, 10, 24, bytes));
  // The flag is in the tree before the view exists, so it is there when the first picture is
  // built.
  ASSERT_TRUE(m_tree.WriteFile("Travonix/CONFIGFILES/HiWayImages/DestFlag.bmp",
                               std::string(bytes.begin(), bytes.end())));
  SchematicCrossingView& view = MakeView();
  view.OnPosition(Fix(true));
  const uint64_t mark = platform::DebugLogWritten();
  view.OnAdvice(Advice(1, {31}, 50, 40));
  RECT client{};
  GetClientRect(view.GetWindow(), &client);
  // For a client of 240 x 260 and a box 40 high the rectangle runs from (46, 46) to (234, 254).
  // Its centre, (140, 150), must lie in the flag, and (44, 44), just outside its corner, must
  // still be background.
  const RECT area = view.FindArea(SchematicCrossingView::kDistanceArea);
  // The picture's rectangle, the flag centred in it.
  const int left = client.right / 40 + 40, top = client.bottom / 40 + (area.bottom - area.top);
  const int right = client.right - client.right / 40, bottom = client.bottom - client.bottom / 40;
  EXPECT_EQ(Pixel((left + right) / 2, (top + bottom) / 2), 0xFF0000u);
  EXPECT_EQ(Pixel(left - 2, top - 2), kBackground);
  const std::vector<std::string> lines = PictureLines(mark);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" 31 -1 destination DestFlag "), std::string::npos) << lines[0];
}

TEST_F(NextCrossingViewTest, ARouteWithoutItemsPaintsTheBackground) {
  SchematicCrossingView& view = MakeView();
  // The advice is made from the fixture's own route, so its cursor is valid although the view is
  // then given an empty route. The picture is still counted as built, but the probe shows
  // background.
  const guidance::AdvicePtr advice = Advice(1, {10}, 300, 40);
  view.SetRoute(RouteResult());
  view.OnPosition(Fix(true));
  view.OnAdvice(advice);
  EXPECT_EQ(Pixel(120, 150), kBackground);
  EXPECT_EQ(view.PicturesBuilt(), 1);
}

TEST_F(NextCrossingViewTest, SpeedFromAnotherThreadIsAppliedOnTheUiThread) {
  SchematicCrossingView& view = MakeView();
  std::thread feeder([&view] {
    view.SetSpeed(40);
    view.SetSpeed(57);
  });
  // After the join both calls have certainly returned, so a text that is still old shows that they
  // merely left work for the UI thread. Once the queue is run, the later speed, 57, must be the
  // one shown.
  feeder.join();
  WCHAR text[32] = {};
  GetWindowTextW(view.SpeedWindow(), text, 32);
  EXPECT_NE(std::u16string(text), frame::FormatSpeedText(57, false)) << "not applied before the UI thread runs";
  m_driver.RunUntilIdle();
  GetWindowTextW(view.SpeedWindow(), text, 32);
  EXPECT_EQ(std::u16string(text), frame::FormatSpeedText(57, false));

  view.SetMetric(false);
  view.SetSpeed(100);
  m_driver.RunUntilIdle();
  GetWindowTextW(view.SpeedWindow(), text, 32);
  // The flag of FormatSpeedText is the opposite of SetMetric's: metric text is formatted with
  // false, the other units with true.
  EXPECT_EQ(std::u16string(text), frame::FormatSpeedText(100, true));

  RECT speed{};
  GetWindowRect(view.SpeedWindow(), &speed);
  EXPECT_EQ(speed.right - speed.left, 66);
  EXPECT_EQ(speed.bottom - speed.top, 16);
}

TEST_F(NextCrossingViewTest, TapsAndTheRepeatButtonGoToTheOwner) {
  SchematicCrossingView& view = MakeView();
  // SendMessageW returns after the window has handled the message, so the counters can be read
  // without running the queue. The command with id 911 is not the repeat button's and must not
  // reach the owner, which keeps m_commands at 1.
  SendMessageW(view.GetWindow(), WM_LBUTTONDOWN, 0, MAKELPARAM(100, 100));
  SendMessageW(view.GetWindow(), WM_COMMAND, MAKEWPARAM(SchematicCrossingView::kRepeatButton, 0), 0);
  SendMessageW(view.GetWindow(), WM_COMMAND, MAKEWPARAM(911, 0), 0);
  EXPECT_EQ(m_taps, 1);
  EXPECT_EQ(m_commands, 1);

  RECT client{}, button{};
  GetClientRect(view.GetWindow(), &client);
  GetWindowRect(view.ButtonWindow(), &button);
  EXPECT_EQ(button.right - button.left, 33);
  EXPECT_EQ(button.bottom - button.top, 30);
}

TEST_F(NextCrossingViewTest, RadiusComesFromTheSettingsWithinItsRange) {
  struct Case {
    const char* value;
    int32_t radius;
  };
  // A missing entry, 0, 10001 and a text that is no number all fall back to 40; 60 is taken as it
  // stands.
  for (const Case& c : {Case{nullptr, 40}, Case{"60", 60}, Case{"0", 40}, Case{"10001", 40}, Case{"x", 40}}) {
    SCOPED_TRACE(c.value ? c.value : "missing");
    std::string text = "[SchematicAttribs]\r\n";
    if (c.value != nullptr) text += std::string("Radius=") + c.value + "\r\n";
    ASSERT_TRUE(m_tree.WriteFile("Travonix/TX.ini", text));
    // The file has just been rewritten, and without the reset the value cached for the preceding
    // case could be read again.
    frame::IniCache::Instance().ResetForTesting();
    // No window is created: the settings are available right after construction, and the empty
    // callbacks are not called.
    SchematicCrossingView view(nullptr, nullptr);
    EXPECT_EQ(view.Radius(), c.radius);
    EXPECT_EQ(view.CrossColor(), kCross);
  }
}

}  // namespace
