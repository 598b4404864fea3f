// The navigation controller over the grid town's device: a route from the vehicle to an address is calculated under
// the progress dialog, filed in the Recent list and handed to the navigation screen; guidance asked for without a
// fix waits until the fix closes the no-fix dialog; a destination the map cannot reach offers its place; and the
// address selection a route point stands for is found again; the three controllers open the help at the topic of
// the page they show.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "display/level_engine.h"
#include "display/window_base.h"
#include "foundation/link.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/guidance/speech_output_instance.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/navigation/destination.h"
#include "handheld/navigation/destination_list.h"
#include "handheld/navigation/destination_resolve.h"
#include "handheld/navigation/moving_map_controller.h"
#include "handheld/navigation/nav_controller.h"
#include "handheld/navigation/tests/null_main_window_owner.h"
#include "handheld/navigation/tour_controller.h"
#include "handheld/navigation/tests/map/grid_server_device.h"
#include "handheld/navigation/tour_list_page.h"
#include "handheld/guidance/speech_output.h"
#include "handheld/toolkit/page_window.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/message_dialogs.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

namespace {

// Layouts of the two dialogs that can open while ScreenController keeps the pages away.
// ControllerOnMap hands them to OpenDevice, and a fixture whose UsesRealPages is true leaves them
// out.
constexpr char kSections[] =
    "[ProgressDlg]\r\nSize=200,100\r\nDesc=5,5,195,25\r\nBar=10,40,110,50\r\nRouteFrom=5,60,195,75\r\n"
    "RouteTo=5,80,195,95\r\n"
    "[NavWithoutGPSDlg]\r\nSize=200,100\r\nMsg=5,5,195,50\r\nCancel=60,60,140,90\r\n";

// Posted by Dialogs::RunWithoutGps and handled by FixSource::OnFix. Both sides must use this one
// number, and it lies in the WM_APP range so that it cannot clash with system messages.
constexpr UINT kFixArrives = WM_APP + 5;

// A fix for the GPS state: a valid position and quality.
GpsData FixAt(GeoPoint at) {
  // The point goes in twice, as the raw fix and as the matched position. x is the longitude and y
  // the latitude, so swapping them would put the vehicle far outside the grid.
  GpsData data;
  data.fix.longitude = at.x;
  data.fix.latitude = at.y;
  data.fix.position_flag = 0;
  data.fix.satellites = 6;
  data.fix.hdop = 1.0f;
  data.matched = at;
  return data;
}

// Answers the controller's dialogs and logs each call. The no-fix dialog really runs, because its
// closing is under test, while a route failure gets a preset answer without a window.
class Dialogs : public NavControllerDialogs {
 public:
  // The fix is posted, not sent, before the dialog runs. It stays in the queue until the dialog's
  // loop takes it, whereas a sent message would be handled before the dialog was up.
  int32_t RunWithoutGps(NavWithoutGPSDlg& dialog, HWND owner) override {
    log += "no fix;";
    // The fix comes while the dialog is up: the message is handled by the dialog's own loop.
    if (fix_window != nullptr) PostMessageW(fix_window, kFixArrives, 0, 0);
    return dialog.Run(owner);
  }
  // The number and the text both go into the log, so a test sees which message was chosen and
  // whose name it showed, as in "failure 1090 'the street';". The owner window and the flag are
  // ignored.
  int32_t RunRouteFailure(HWND, int32_t message_id, const std::u16string& text, bool) override {
    log += "failure " + std::to_string(message_id) + " '" + platform::Utf16ToUtf8(text) + "';";
    return answer;
  }
  // Null means that no fix is posted, so a test that expects the no-fix dialog has to set this
  // first, or nothing here would close the dialog.
  HWND fix_window = nullptr;
  int32_t answer = kFailureContinue;
  std::string log;
};

// Runs the real controller logic but replaces its display steps with log entries. The order of the
// entries in the log is what the tests check.
class ScreenController : public NavController {
 public:
  using NavController::NavController;
  std::string log;
  RouteResult shown;

 protected:
  // Puts default choices in place of whatever the caller passed, so a route can be calculated
  // without an options page to read them from.
  bool ReadRouteChoices(NavPage, RouteChoices& choices) override {
    choices = RouteChoices{};
    return true;
  }
  // Keeps a copy of the result, so that its kind and length can still be checked after the
  // calculation has returned.
  void ShowRouteOnScreen(const RouteResult& result) override {
    shown = result;
    log += "route shown;";
  }
  void ShowPlaceOnMap(float x, float y, const GeoMoleculePtr&, int32_t) override {
    log += "place;";
    place = GeoPoint{x, y};
  }
  void ClearRouteLegs() override { log += "clear legs;"; }

 public:
  // Meaningful only once the log holds "place;". Until then it is the zero point.
  GeoPoint place{};
};

// Updates the GPS state with a fix when its message arrives, on the user-interface thread.
class FixSource {
 public:
  // The handler is connected before the window exists, so no message can reach the window
  // unhandled. The window has no parent and serves just to receive the message.
  FixSource() {
    m_window.Messages().Connect(kFixArrives, this, &FixSource::OnFix);
    m_window.Create(0, 0, RECT{0, 0, 10, 10}, nullptr, nullptr);
  }
  HandlerList& Links() { return m_links; }
  HWND Window() const { return m_window.Handle(); }
  // Must be filled before the message is handled, since OnFix reads it at that moment and not when
  // the message is posted.
  GpsData fix;

 private:
  // Only the raw reading goes to the GPS state. The matched position in the same data is not used
  // here.
  void OnFix(WPARAM, LPARAM, LRESULT*, bool*) { GpsStatus::Instance().Update(fix.fix.Reading()); }
  // Declared before m_window, so it is destroyed after the window.
  HandlerList m_links;
  WindowBase m_window;
};

// Gives each test a controller whose address selection is complete and whose vehicle stands at
// another place of the grid. The GPS state starts without a fix, so tests that need one must
// supply it.
class ControllerOnMap : public navigation_test::GridServerDevice {
 protected:
  ControllerOnMap() : GridServerDevice("nav_controller_map") {}
  // Asked from SetUp and not from the constructor, where an override in a derived fixture would
  // not yet take effect.
  virtual bool UsesRealPages() const { return false; }
  void SetUp() override {
    OpenDevice(UsesRealPages() ? std::string_view() : std::string_view(kSections));
    // The GPS state is one instance for the whole process. Without the reset, a fix left by an
    // earlier test would keep the no-fix dialog from opening.
    GpsStatus::Instance().Reset();
    m_engine = m_server->QueryRetrievalEngine();
    ASSERT_TRUE(m_engine);
    // The destination: a street piece between two crossings, its street and its town.
    const GridStreet probe = ProbeStreet();
    m_position = probe.position;
    m_street = probe.street;
    m_city = probe.city;
    m_city_record = probe.city_record;
    ASSERT_TRUE(m_city_record);
    // Found again from the position and the names, the same way a stored destination is, so the
    // record holds a street object of the map and not just its text.
    m_street_molecule = ResolveDestination(*m_engine, m_position.x, m_position.y, m_street, m_city);
    ASSERT_TRUE(m_street_molecule);
    // The vehicle stands elsewhere in the grid.
    const PositionQueryPtr start = m_server->CreateRoutePointFromValues(GeoPoint{11.510f, 49.910f}, -1);
    ASSERT_TRUE(start);
    // The position is read back from the route point instead of reusing the literals, so later
    // comparisons work with the place the map gave.
    m_start = start->GetPosition();
    // This fills the position holder but not GpsStatus. The vehicle's place is therefore known
    // while HasGpsFix still answers false, which the guidance test relies on.
    m_positions.Write(FixAt(m_start));

    NavControllerSetup setup;
    setup.context.server = m_server;
    // The setup carries plain pointers to the fixture's members, so a controller must be gone
    // before the fixture is.
    setup.context.positions = &m_positions;
    setup.dialogs = &m_dialogs;
    m_controller = std::make_unique<ScreenController>(setup);
    // Town, street and house number together form the address selection. ChooseDestination falls
    // back on it when neither a picked place nor a tour point is set.
    DestinationRecord& record = m_controller->Record();
    record.city = m_city_record;
    record.street = MakeAddressObject(m_street_molecule);
    record.house_number_text = u"3";
  }
  void TearDown() override {
    // The controller goes first because it works with the server, then the objects taken from the
    // map, and the device last. Closing the device earlier would leave them referring to a map
    // that is no longer open.
    m_controller.reset();
    GpsStatus::Instance().Reset();
    m_street_molecule = GeoMoleculePtr();
    m_city_record = CityRecordPtr();
    m_engine = nullptr;
    GridServerDevice::TearDown();
  }

  RouteEnginePtr m_engine;
  GeoPoint m_position{};
  GeoPoint m_start{};
  std::u16string m_street;
  std::u16string m_city;
  CityRecordPtr m_city_record;
  GeoMoleculePtr m_street_molecule;
  PositionHolder m_positions;
  Dialogs m_dialogs;
  // Held by pointer because it can be made only after SetUp has opened the server, and must be
  // destroyed before the device closes.
  std::unique_ptr<ScreenController> m_controller;
};

TEST_F(ControllerOnMap, AFoundRouteIsFiledInRecentAndShown) {
  ASSERT_TRUE(m_controller->CalculateRoute(true, false));
  EXPECT_EQ(m_controller->log, "route shown;");
  EXPECT_EQ(m_controller->shown.kind, RouteResultKind::kFound);
  EXPECT_GT(m_controller->shown.length, 0);
  // An empty log means that neither the no-fix dialog nor a route failure came up on the way.
  EXPECT_EQ(m_dialogs.log, "");
  const std::vector<std::u16string> recent = ReadDestinationList(SettingsIniPath(), u"Recent");
  ASSERT_EQ(recent.size(), 1u);
  ParsedDestination parsed;
  ParseDestinationString(recent[0], parsed);
  EXPECT_EQ(parsed.kind, 2);
  EXPECT_EQ(parsed.plain_name, m_city);
  EXPECT_EQ(parsed.house_number_text, u"3");
  // Only the beginning is compared, since the filed text can go on after the street, for example
  // with the house number.
  EXPECT_EQ(parsed.second.substr(0, m_street.size()), m_street);
  // The same destination again: still one entry.
  ASSERT_TRUE(m_controller->CalculateRoute(true, false));
  EXPECT_EQ(ReadDestinationList(SettingsIniPath(), u"Recent").size(), 1u);

  // The map's pick goes before the address selection, a tour point before both.
  MapDestination& pick = m_controller->PickedDestination();
  // The address selection from SetUp stays in place, so the position found below can only come
  // from the pick. It is the vehicle's place, well away from the address.
  pick.set = 1;
  pick.route_point = m_server->CreateRoutePointFromValues(m_start, -1);
  EXPECT_NEAR(m_controller->ChooseDestination().route_point->GetPosition().x, m_start.x, 1e-4);
  DestinationEntry tour_point;
  tour_point.second_text = u"tour";
  m_controller->TourPoints().push_back(tour_point);
  // The index counts from 0, so this selects the point just added. The pick is still set, which
  // shows that the tour point wins over it.
  m_controller->SetTourIndex(0);
  EXPECT_EQ(m_controller->ChooseDestination().second_text, u"tour");
}

// The fix must be ready and its window known before guidance is asked for, because SwitchPage does
// not return until the dialog has closed. The route is then calculated within the same call.
TEST_F(ControllerOnMap, GuidanceWithoutAFixWaitsUntilTheFixClosesTheDialog) {
  FixSource source;
  source.fix = FixAt(m_start);
  m_dialogs.fix_window = source.Window();
  m_controller->Show();
  // Makes sure the dialog has a reason to open. With a fix already present, the rest of the test
  // would show nothing about waiting.
  EXPECT_FALSE(m_controller->HasGpsFix());
  m_controller->SwitchPage(kNavStartGuidance, nullptr);
  EXPECT_EQ(m_dialogs.log, "no fix;");
  EXPECT_TRUE(m_controller->HasGpsFix());
  // The old legs are cleared before the new route is shown, and each happens once.
  EXPECT_EQ(m_controller->log, "clear legs;route shown;");
  EXPECT_FALSE(m_controller->EntryCurrent());
}

// Calls the failure handler directly with made-up ends, so no unreachable place is needed in the
// grid.
TEST_F(ControllerOnMap, ADestinationFailureOffersItsPlaceAndItsStreet) {
  // A destination-side failure: the dialog shows the destination's street, ShowMap its place.
  DestinationEntry near;
  near.route_point = m_server->CreateRoutePointFromValues(m_position, -1);
  near.second_text = u"the street";
  m_dialogs.answer = kFailureShowMap;
  // The start entry is left empty. If the handler blamed the wrong end, the text in the log would
  // be empty and not the street.
  m_controller->OnRouteFailure(RouteResultKind::kNoRoute, near, DestinationEntry(), 0, false);
  EXPECT_EQ(m_dialogs.log, "failure 1090 'the street';");
  EXPECT_EQ(m_controller->log, "place;");
  EXPECT_NEAR(m_controller->place.x, m_position.x, 1e-4);
  // A failure at the destination blames the point after the index passed in: 0 gives 1. The start
  // failure in the next test passes 0 as well and gives 0.
  EXPECT_EQ(m_controller->FailedTourIndex(), 1);
}

TEST_F(ControllerOnMap, BackAfterAStartFailureMakesTheStartTheAddressSelection) {
  DestinationEntry start;
  start.route_point = m_server->CreateRoutePointFromValues(m_position, -1);
  start.house_number.number = 7;
  m_dialogs.answer = kFailureBack;
  // Empties the selection made by SetUp. Whatever the record holds afterwards must have been found
  // from the start's route point.
  m_controller->Record() = DestinationRecord();
  m_controller->OnRouteFailure(RouteResultKind::kStartVehicle, DestinationEntry(), start, 0, false);
  EXPECT_TRUE(m_controller->BackChosen());
  EXPECT_EQ(m_controller->FailedTourIndex(), 0);
  const DestinationRecord& record = m_controller->Record();
  ASSERT_TRUE(record.city);
  EXPECT_EQ(record.city->WideName(), m_city);
  EXPECT_TRUE(record.street);
  // The start becomes a town, street and house number, not a bare point on the map.
  EXPECT_FALSE(record.point);
  EXPECT_EQ(record.house_number_text, u"7");
  EXPECT_TRUE(record.country);
}

// The server's signal comes from another thread, while the recalculation has to run on this one.
// Each emission is therefore followed by emptying this thread's message queue.
TEST_F(ControllerOnMap, AJamOnTheRouteRecalculatesOnceOnTheUserInterfaceThread) {
  const auto emit = [this](std::set<uint32_t> messages) {
    std::thread timer([this, messages] { m_server->traffic.Emit(&messages); });
    // Joining first ensures that whatever the signal posted is already in the queue when the loop
    // below empties it. Otherwise the count could be read too early.
    timer.join();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  };
  const auto recalculations = [](uint64_t mark) {
    int count = 0;
    // The comparison yields 0 or 1, so this counts the lines equal to the text. Whole lines are
    // compared, not parts of them.
    for (const std::string& line : platform::DebugLogSince(mark)) count += line == "route: traffic jam on the route";
    return count;
  };
  // Before a route is shown nothing listens.
  uint64_t mark = platform::DebugLogWritten();
  emit({7});
  EXPECT_EQ(recalculations(mark), 0);
  ASSERT_TRUE(m_controller->CalculateRoute(false, false));
  ASSERT_TRUE(m_controller->ServerSignalConnected());
  // Taken anew after the calculation, so lines logged by the calculation itself are not counted.
  mark = platform::DebugLogWritten();
  emit({});
  // Two messages in one signal still give one recalculation, and the empty set before it gives
  // none, so the two emissions add up to 1.
  emit({7, 8});
  EXPECT_EQ(recalculations(mark), 1);
  // Once disconnected, the same signal that counted before must have no effect.
  m_controller->DisconnectServerSignal();
  mark = platform::DebugLogWritten();
  emit({7});
  EXPECT_EQ(recalculations(mark), 0);
}

// Each case changes the setting between making the controller and the notice. The beep follows the
// earlier value: 1 then 0 beeps, 0 then 1 does not.
TEST_F(ControllerOnMap, ANoticeFollowsTheRadioMutingChoiceOfTheControllersMaking) {
  // A speech output that is not open: the words go nowhere, the log shows them. Released however the test ends.
  SetSpeechOutputInstance(guidance::CreateSpeechOutput());
  // A shared_ptr given a deleter calls it even for a null pointer, which a unique_ptr would not.
  // That makes it a scope guard which also runs when an ASSERT leaves the test early.
  const std::shared_ptr<void> release(nullptr, [](void*) { SetSpeechOutputInstance(nullptr); });
  const struct {
    int at_making;
    int later;
    const char* spoken;
  } cases[] = {{1, 0, "speak: [Beep] [TrafficJamCollideWithRoute]"}, {0, 1, "speak: [TrafficJamCollideWithRoute]"}};
  for (const auto& c : cases) {
    IniWriteInt(u"Preferences", u"RadioMuting", c.at_making, SettingsIniPath());
    NavControllerSetup setup;
    setup.context.server = m_server;
    setup.context.positions = &m_positions;
    setup.dialogs = &m_dialogs;
    ScreenController controller(setup);
    // A new controller starts without the fixture's address, so the selection is copied over to
    // give it a destination.
    controller.Record() = m_controller->Record();
    IniWriteInt(u"Preferences", u"RadioMuting", c.later, SettingsIniPath());
    ASSERT_TRUE(controller.CalculateRoute(false, false));
    // Marked after the calculation, so anything spoken while the route was made stays out of the
    // comparison.
    const uint64_t mark = platform::DebugLogWritten();
    std::thread timer([this] {
      const std::set<uint32_t> messages{7};
      m_server->traffic.Emit(&messages);
    });
    timer.join();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    std::vector<std::string> spoken;
    for (const std::string& line : platform::DebugLogSince(mark)) {
      // A search from the end limited to position 0 matches only at the start of the line, so this
      // keeps the lines that begin with the prefix.
      if (line.rfind("speak: ", 0) == 0) spoken.push_back(line);
    }
    // Compares the whole list, so a second announcement would fail the test as well as a wrong
    // one.
    EXPECT_EQ(spoken, std::vector<std::string>{c.spoken}) << "RadioMuting " << c.at_making << " at the making";
    // Leaves the next case's controller as the sole listener. The fixture's own controller has
    // calculated no route here and so does not listen.
    controller.DisconnectServerSignal();
  }
}

// Declines to delete all points and drops the not-found notice, so no question can stop a test.
class Answers : public TourListQuestions {
 public:
  bool ConfirmDeleteAll(HWND) override { return false; }
  void TellNotFound(HWND, const std::u16string&) override {}
};

// The pages of the three controllers, open to the test.
class OpenNavigation : public NavigationController {
 public:
  using NavigationController::NavigationController;
  using NavigationController::Page;
};
class OpenTour : public TourController {
 public:
  using TourController::Page;
  using TourController::TourController;
};
class OpenMovingMap : public MovingMapController {
 public:
  using MovingMapController::MovingMapController;
  using MovingMapController::Page;
};

// Logs the busy state and logbook calls without their arguments, so a test can check which came
// and in what order.
class RecordingOwner : public navigation_test::NullMainWindowOwner {
 public:
  void PostBusyState(bool) override { log += "busy;"; }
  void RecordLogbookEvent(int32_t, int32_t, int32_t, bool) override { log += "logbook;"; }
  std::string log;
};

// The same device and address, but with the real pages. A test makes its own controllers from
// PageSetup and moves them from page to page by command.
class ControllersOnPages : public ControllerOnMap {
 protected:
  bool UsesRealPages() const override { return true; }
  NavControllerSetup PageSetup() {
    NavControllerSetup setup;
    setup.context.server = m_server;
    setup.context.positions = &m_positions;
    // Each call makes a new level engine, so two controllers in one test do not share one. The
    // owner and the dialogs are shared.
    setup.context.engine = LevelEnginePtr(CreateLevelEngine(4096));
    setup.context.owner = &m_owner;
    setup.dialogs = &m_dialogs;
    return setup;
  }
  // Which of the slots' pages are visible, in slot order.
  template <class C>
  static std::string Visible(C& controller) {
    // Names are joined by commas, so two visible pages would read "entry,map". Comparing with a
    // single name therefore also proves that the other slots are hidden.
    std::string shown;
    const std::pair<NavPage, const char*> slots[] = {
        {NavPage::kEntry, "entry"},       {NavPage::kOptions, "options"},
        {NavPage::kMap, "map"},           {NavPage::kNavigationScreen, "screen"},
        {NavPage::kRouteCalculation, "calculation"}, {NavPage::kRouteList, "route list"},
        {NavPage::kTourList, "tour list"}, {NavPage::kTourOptions, "tour options"},
        {NavPage::kMovingMap, "moving map"}};
    for (const auto& [slot, name] : slots) {
      PageWindow* page = controller.Page(slot);
      // A slot may have no page in this controller, or a page without a window yet. Both count as
      // not visible.
      if (page != nullptr && page->GetHwnd() != nullptr && IsWindowVisible(page->GetHwnd())) {
        shown += std::string(shown.empty() ? "" : ",") + name;
      }
    }
    return shown;
  }
  template <class C>
  static HWND Window(C& controller, NavPage slot) {
    // Gives the window of the page a command comes from. The controller must have a page in that
    // slot.
    return controller.Page(slot)->GetHwnd();
  }
  RecordingOwner m_owner;
};

TEST_F(ControllersOnPages, TheNavigationCommandsLeadFromTheEntryToGuidance) {
  // The fix has to be there first, or starting guidance would run the no-fix dialog.
  GpsStatus::Instance().Update(FixAt(m_start).fix.Reading());
  OpenNavigation navigation(PageSetup(), CityRecordPtr());
  navigation.Show();
  EXPECT_EQ(Visible(navigation), "entry");
  EXPECT_TRUE(navigation.EntryCurrent());
  DestinationRecord& record = navigation.Record();
  record.city = m_city_record;
  record.street = MakeAddressObject(m_street_molecule);
  record.house_number_text = u"3";
  // The second argument is the window of the page being left, so each call names the page the
  // previous step has shown.
  navigation.SwitchPage(kNavOptions, Window(navigation, NavPage::kEntry));
  EXPECT_EQ(Visible(navigation), "options");
  navigation.SwitchPage(kNavStartGuidance, Window(navigation, NavPage::kOptions));
  EXPECT_EQ(Visible(navigation), "screen");
  EXPECT_FALSE(navigation.EntryCurrent());
  EXPECT_TRUE(navigation.ServerSignalConnected());
  EXPECT_EQ(ReadDestinationList(SettingsIniPath(), u"Recent").size(), 1u);
  navigation.SwitchPage(kNavShowOnMap, Window(navigation, NavPage::kNavigationScreen));
  EXPECT_EQ(Visible(navigation), "map");
  navigation.SwitchPage(kNavEntry, Window(navigation, NavPage::kMap));
  EXPECT_EQ(Visible(navigation), "entry");
  navigation.Hide(false);
  // Exactly one busy call and no logbook event over the whole walk, which ends with Hide taking
  // the controller off the server's signal.
  EXPECT_EQ(m_owner.log, "busy;");
  EXPECT_FALSE(navigation.ServerSignalConnected());
}

TEST_F(ControllersOnPages, TheTourCollectsPointsAndCalculatesThem) {
  GpsStatus::Instance().Update(FixAt(m_start).fix.Reading());
  Answers answers;
  OpenTour tour(PageSetup(), &answers);
  tour.Show();
  EXPECT_EQ(Visible(tour), "entry");
  // A street, then the town itself: two places apart.
  for (bool street : {true, false}) {
    DestinationRecord& record = tour.Record();
    record.city = m_city_record;
    // A null street with an empty house number makes the town itself the tour point.
    record.street = street ? MakeAddressObject(m_street_molecule) : AddressObjectPtr();
    record.house_number_text = street ? u"3" : u"";
    tour.SwitchPage(kNavAddTourPoint, Window(tour, NavPage::kEntry));
    EXPECT_EQ(Visible(tour), "tour list");
    tour.SwitchPage(kNavEnterTourPoint, Window(tour, NavPage::kTourList));
    EXPECT_EQ(Visible(tour), "entry");
  }
  tour.SwitchPage(kNavTourList, Window(tour, NavPage::kEntry));
  EXPECT_EQ(tour.List().RowCount(), 2);
  tour.SwitchPage(kNavOptions, Window(tour, NavPage::kTourList));
  EXPECT_EQ(Visible(tour), "options");
  tour.SwitchPage(kNavCalculateTour, Window(tour, NavPage::kOptions));
  EXPECT_EQ(Visible(tour), "calculation");
  tour.SwitchPage(kNavRouteList, Window(tour, NavPage::kRouteCalculation));
  EXPECT_EQ(Visible(tour), "route list");
  // The tour's options before guidance, then guidance to the point after the chosen one.
  tour.SetTourIndex(1);
  tour.SwitchPage(kNavTourOptions, Window(tour, NavPage::kRouteList));
  EXPECT_EQ(Visible(tour), "tour options");
  tour.SwitchPage(kNavStartGuidance, Window(tour, NavPage::kTourOptions));
  EXPECT_EQ(Visible(tour), "screen");
  // With a fix present and both points reachable, no dialog may have come up during the tour.
  EXPECT_EQ(m_dialogs.log, "");
}

TEST_F(ControllersOnPages, TheMovingMapShowsItsPage) {
  GpsStatus::Instance().Update(FixAt(m_start).fix.Reading());
  OpenMovingMap moving(PageSetup());
  moving.Show();
  EXPECT_EQ(Visible(moving), "moving map");
  // The moving map follows the vehicle without a destination, so it must offer neither a tour
  // calculation nor tour points.
  EXPECT_FALSE(moving.CanCalculateTour());
  EXPECT_FALSE(moving.HasTourPoints());
}

TEST_F(ControllersOnPages, HelpOpensTheViewerAtTheTopicOfTheShownPage) {
  // A stand-in viewer that records its arguments, tab-separated, one line per start, and ends at once.
  const std::filesystem::path viewer = m_tree.Host("Travonix/peghelp");
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before it is made executable and started. The script logs next to itself, as its own path plus
  // ".log".
  std::ofstream(viewer, std::ios::binary)
      << "#!/bin/sh\nline=\nsep=\nfor a in \"$@\"; do line=\"$line$sep$a\"; sep='\t'; done\n"
         "printf '%s\\n' \"$line\" >> \"$0.log\"\n";
  std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
  const std::filesystem::path log = m_tree.Host("Travonix/peghelp.log");
  // The log's lines once it holds `count` of them, or what it holds after about 10 s.
  const auto lines = [&log](size_t count) {
    // The viewer runs as its own process, so the log is polled: 200 tries of 50 ms give the 10 s.
    // The file is read afresh on each try.
    std::vector<std::string> read;
    for (int tries = 0; tries < 200; ++tries) {
      read.clear();
      std::ifstream in(log);
      for (std::string line; std::getline(in, line);) read.push_back(line);
      // Accepts more lines than asked for, so a viewer started twice shows up as a difference in
      // the comparison.
      if (read.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return read;
  };
  GpsStatus::Instance().Update(FixAt(m_start).fix.Reading());
  OpenNavigation navigation(PageSetup(), CityRecordPtr());
  Answers answers;
  OpenTour tour(PageSetup(), &answers);
  OpenMovingMap moving(PageSetup());
  // The cases build on each other and must stay in this order: the second leaves the entry page
  // that the first has shown. An entry page leads to the SelectDestination topic, the other pages
  // to ImportDestination.
  const struct {
    const char* what;
    std::function<void()> step;
    IPageController* controller;
    const char* argument;
  } cases[] = {
      {"the navigation's entry page", [&] { navigation.Show(); }, &navigation,
       "file:CE_Navigation.htm#SelectDestination"},
      {"the navigation's screen after a route",
       [&] {
         DestinationRecord& record = navigation.Record();
         record.city = m_city_record;
         record.street = MakeAddressObject(m_street_molecule);
         record.house_number_text = u"3";
         navigation.SwitchPage(kNavStartGuidance, Window(navigation, NavPage::kEntry));
       },
       &navigation, "file:CE_Navigation.htm#ImportDestination"},
      {"the tour's entry page", [&] { tour.Show(); }, &tour, "file:CE_Navigation.htm#SelectDestination"},
      {"the tour's options", [&] { tour.SwitchPage(kNavTourOptions, Window(tour, NavPage::kEntry)); }, &tour,
       "file:CE_Navigation.htm#ImportDestination"},
      {"the moving map, which has no entry page", [&] { moving.Show(); }, &moving,
       "file:CE_Navigation.htm#ImportDestination"},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    c.step();
    c.controller->ShowHelp();
    expected.push_back(c.argument);
    // One start at a time, so the lines keep the order of the cases.
    ASSERT_EQ(lines(expected.size()), expected) << c.what;
  }
  navigation.Hide(false);
  tour.Hide(false);
  moving.Hide(false);
}

}  // namespace
