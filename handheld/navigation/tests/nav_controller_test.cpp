// The controllers' logic that needs no map: the failure table and what the failure dialog's answers do, the route
// options record built from the options page's choices and the settings, the destination texts of the progress
// dialog, stepping through a tour, and leaving the controller.
#include "handheld/navigation/nav_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/testing/device_tree.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/kernel/codepage.h"

namespace {

// Stands in for the main window and appends each reported call to one string, so a single
// comparison proves both which calls came and in what order. Loading, saving and applying settings
// and asking for the window handle leave no trace.
class RecordingOwner : public MainWindowOwner {
 public:
  void PostBusyState(bool apply) override { log += apply ? "busy 1;" : "busy 0;"; }
  // The three numbers are joined without separators, so kind 1 with values 0 and 1 reads "logbook
  // 101". The last flag is dropped.
  void RecordLogbookEvent(int32_t kind, int32_t value1, int32_t value2, bool) override {
    log += "logbook " + std::to_string(kind) + std::to_string(value1) + std::to_string(value2) + ";";
  }
  void SetWorkerSuspended(bool suspend) override { log += suspend ? "suspend;" : "resume;"; }
  void RestartGps() override { log += "restart gps;"; }
  PreferenceSettings LoadSettings() override { return {}; }
  void SaveSettings(const PreferenceSettings&) override {}
  void ApplySettings(const PreferenceSettings&) override {}
  HWND MainWindowHandle() const override { return nullptr; }
  std::string log;
};

// Answers at once in place of the modal dialogs and keeps its own log, apart from the owner's and
// the controller's.
class RecordingDialogs : public NavControllerDialogs {
 public:
  int32_t RunWithoutGps(NavWithoutGPSDlg&, HWND) override {
    log += "no fix;";
    // 2 is IDCANCEL in Win32, so a start of guidance without a fix counts as cancelled.
    return 2;
  }
  // The text stands in quotes so that an empty one still shows up, as ''.
  int32_t RunRouteFailure(HWND, int32_t message_id, const std::u16string& text, bool stepping) override {
    log += "failure " + std::to_string(message_id) + (stepping ? " stepping" : "") + " '" +
           platform::Utf16ToUtf8(text) + "';";
    return answer;
  }
  // Read afresh at every failure, so a test scripts the user's reaction by setting it before the
  // call.
  int32_t answer = kFailureContinue;
  std::string log;
};

// A controller without pages: its page hooks write what they are asked.
class PagelessController : public NavController {
 public:
  explicit PagelessController(const NavControllerSetup& setup) : NavController(setup) {}
  RouteChoices choices;
  bool has_options_page = true;
  std::string log;

 protected:
  // Returning false leaves the output untouched, which is how the hook reports that there is no
  // page to read.
  bool ReadRouteChoices(NavPage, RouteChoices& out) override {
    if (!has_options_page) return false;
    out = choices;
    return true;
  }
  // Four fixed decimals make the text predictable: 11.5 and 49.9 with element -1 give "place
  // 11.5000 49.9000 -1;". The molecule pointer is not recorded.
  void ShowPlaceOnMap(float x, float y, const GeoMoleculePtr&, int32_t element) override {
    char line[96];
    std::snprintf(line, sizeof line, "place %.4f %.4f %d;", static_cast<double>(x), static_cast<double>(y), element);
    log += line;
  }
  void RefreshEntry() override { log += "refresh;"; }
  void ClearRouteLegs() override { log += "clear legs;"; }
};

class NavControllerTest : public toolkit_test::HostedToolkit {
 protected:
  NavControllerTest() {
    // The tree is entered before the file locations and the ini cache are reset, so what is looked
    // up after the reset is looked up inside the tree. The GPS status is one shared instance and
    // is reset too, so no test inherits another's state.
    m_tree.Enter();
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    GpsStatus::Instance().Reset();
  }
  ~NavControllerTest() override {
    GpsStatus::Instance().Reset();
    m_tree.Leave();
  }
  // The setup carries plain pointers to the fixture's members. Each test holds the controller in a
  // local variable, so it is gone before those members are destroyed.
  std::unique_ptr<PagelessController> Make() {
    NavControllerSetup setup;
    setup.context.positions = &m_positions;
    setup.context.owner = &m_owner;
    setup.dialogs = &m_dialogs;
    return std::make_unique<PagelessController>(setup);
  }

  // Declared before the other members, so it is destroyed after them.
  handheld::testing::DeviceTree m_tree{"nav_controller"};
  PositionHolder m_positions;
  RecordingOwner m_owner;
  RecordingDialogs m_dialogs;
};

TEST(RouteFailureOf, GivesEachKindItsMessageAndFailingEnd) {
  using Kind = RouteResultKind;
  struct Case {
    Kind kind;
    int32_t message;
    bool at_start;
  };
  // Several kinds share a message and differ only in the end they blame: 1079 belongs to the start
  // for kStartVehicle and to the destination for kDestinationVehicle. Kinds without a message of
  // their own get 536 with at_start false, and so does the number 99.
  const Case cases[] = {{Kind::kNoStart, 1086, true},
                        {Kind::kNoDestination, 1086, true},
                        {Kind::kSamePosition, 543, true},
                        {Kind::kForwardMemory, 1090, true},
                        {Kind::kNoRoute, 1090, false},
                        {Kind::kStartVehicle, 1079, true},
                        {Kind::kStartClass24, 1074, true},
                        {Kind::kStartClass26, 1074, true},
                        {Kind::kDestinationVehicle, 1079, false},
                        {Kind::kDestinationClass24, 1074, false},
                        {Kind::kDestinationClass26, 1074, false},
                        {Kind::kCancelled, 536, false},
                        {Kind::kFailed, 536, false},
                        {Kind::kFileError, 536, false},
                        {Kind::kFound, 536, false},
                        {Kind::kDeadEnd, 536, false},
                        {Kind::kStartUnusable, 536, false},
                        {Kind::kDestinationUnusable, 536, false},
                        {static_cast<Kind>(99), 536, false}};
  for (const Case& c : cases) {
    const RouteFailure failure = RouteFailureOf(c.kind);
    // The kind's number is printed on a mismatch, since the loop goes on and the line alone would
    // not tell which row failed.
    EXPECT_EQ(failure.message_id, c.message) << RouteKindNumber(c.kind);
    EXPECT_EQ(failure.at_start, c.at_start) << RouteKindNumber(c.kind);
  }
}

TEST_F(NavControllerTest, AStartFailureOffersTheVehiclesPlaceAndMarksTheFailedTourPoint) {
  auto controller = Make();
  GpsData fix;
  fix.fix.longitude = 11.5f;
  fix.fix.latitude = 49.9f;
  m_positions.Write(fix);
  struct Case {
    RouteResultKind kind;
    int32_t leg;
    int32_t answer;
    int32_t failed_index;
    const char* log;
  };
  // The order of the rows matters because one controller runs them all. Leg 2 gives index 2 for a
  // start failure and 3 for a destination failure; a leg of -1 leaves the index alone, so the last
  // two rows still see the 3 of the second.
  const Case cases[] = {
      // No start entry: the fix gives the place (its matched point when it has one, below).
      {RouteResultKind::kStartVehicle, 2, kFailureShowMap, 2, "place 11.5000 49.9000 -1;"},
      // A destination failure without a destination point has no place; the index names the point after the leg.
      {RouteResultKind::kDestinationVehicle, 2, kFailureShowMap, 3, ""},
      {RouteResultKind::kNoRoute, -1, kFailureContinue, 3, ""},
      {RouteResultKind::kNoStart, -1, kFailureBack, 3, "refresh;"},
  };
  for (const Case& c : cases) {
    const int32_t kind = RouteKindNumber(c.kind);
    controller->log.clear();
    m_dialogs.log.clear();
    m_dialogs.answer = c.answer;
    // Both entries are empty, so the dialog text is empty and a place can come only from the
    // position holder.
    controller->OnRouteFailure(c.kind, DestinationEntry(), DestinationEntry(), c.leg, false);
    EXPECT_EQ(controller->IsStartFailure(), RouteFailureOf(c.kind).at_start) << kind;
    EXPECT_EQ(controller->FailedTourIndex(), c.failed_index) << kind;
    EXPECT_EQ(controller->log, c.log) << kind;
    EXPECT_EQ(m_dialogs.log, "failure " + std::to_string(RouteFailureOf(c.kind).message_id) + " '';") << kind;
  }
  // Holds because the last row answered kFailureBack, so a row added after it with another answer
  // could change the result.
  EXPECT_TRUE(controller->BackChosen());

  // The matched point wins over the raw fix; a damaged fix names no place; stepping shows the short form only.
  fix.matched = GeoPoint{11.25f, 49.75f};
  m_positions.Write(fix);
  controller->log.clear();
  m_dialogs.answer = kFailureShowMap;
  controller->OnRouteFailure(RouteResultKind::kNoStart, DestinationEntry(), DestinationEntry(), -1, false);
  EXPECT_EQ(controller->log, "place 11.2500 49.7500 -1;");
  // Both sources have to be spoiled, or one would still supply a place. The raw latitude stays
  // valid: one NaN coordinate is enough to reject the fix.
  fix.matched = GeoPoint{NAN, NAN};
  fix.fix.longitude = NAN;
  m_positions.Write(fix);
  controller->log.clear();
  controller->OnRouteFailure(RouteResultKind::kNoStart, DestinationEntry(), DestinationEntry(), -1, false);
  EXPECT_EQ(controller->log, "");
  // The two calls above added their own entries to the dialog log.
  m_dialogs.log.clear();
  controller->OnRouteFailure(RouteResultKind::kNoStart, DestinationEntry(), DestinationEntry(), -1, true);
  EXPECT_EQ(m_dialogs.log, "failure 1086 stepping '';");
  EXPECT_EQ(controller->log, "");
}

TEST_F(NavControllerTest, RouteOptionsFollowThePageChoicesAndTheRouteQuality) {
  auto controller = Make();
  struct Case {
    RouteChoices choices;
    // A percentage, divided by 100: "40" gives 0.40 and a missing key gives 0.25. Text that is no
    // number counts as 0, not as the default. The result is held between 0 and 10, so 1000000000
    // gives 10.
    const char16_t* quality;  // [Perix] RouteQuality, null when missing
    float factor5;
    float distance_weight;
    int32_t highway_index, ferry_index, toll_index;
  };
  // The row without a quality must come first: once a later row has written the key, it stays in
  // the ini file for the rest of the loop.
  const Case cases[] = {
      {{true, 0, false, false, false}, nullptr, 0.25f, 0.1f, 0, 0, 0},
      {{false, 0, true, false, false}, u"40", 0.40f, 0.8f, 3, 0, 0},
      {{true, 0, false, true, true}, u"abc", 0.0f, 0.1f, 0, 3, 3},
      // Out of range percentages are held inside it: never a negative or overwhelming multiplier.
      {{true, 0, false, false, false}, u"-100", 0.0f, 0.1f, 0, 0, 0},
      {{true, 0, false, false, false}, u"1000000000", 10.0f, 0.1f, 0, 0, 0},
  };
  for (const Case& c : cases) {
    if (c.quality != nullptr) {
      ASSERT_EQ(IniWriteString(u"Perix", u"RouteQuality", c.quality, SettingsIniPath()), 1);
    }
    // This only loads the page hook. The controller takes the choices over in SwitchPage, and
    // GetRouteOptions works from what was taken then.
    controller->choices = c.choices;
    // Any command takes the options page's choices first.
    controller->SwitchPage(99, nullptr);
    RouteOptions options;
    options.vehicle_type = 7;
    controller->GetRouteOptions(options);
    const std::string what = c.quality ? platform::Utf16ToUtf8(c.quality) : "default";
    EXPECT_EQ(options.route_type, 2) << what;
    EXPECT_FLOAT_EQ(options.factor5, c.factor5) << what;
    EXPECT_FLOAT_EQ(options.distance_weight, c.distance_weight) << what;
    // The class speeds are the same in each row, whatever the choices or the quality.
    EXPECT_EQ(options.class_speed[6], 35);
    EXPECT_EQ(options.class_speed[7], 25);
    EXPECT_EQ(options.class_speed[12], 30);
    EXPECT_EQ(options.class_speed[0], 0);
    // The highway choice reaches classes 0 and 8 alike, while class 1 between them stays at 0.
    EXPECT_EQ(options.class_factor_index[0], c.highway_index) << what;
    EXPECT_EQ(options.class_factor_index[8], c.highway_index) << what;
    EXPECT_EQ(options.class_factor_index[1], 0);
    EXPECT_EQ(options.factor_index10, c.ferry_index) << what;
    EXPECT_EQ(options.factor_index20, c.toll_index) << what;
    // Without a server the fields it does not set stay as given.
    EXPECT_EQ(options.vehicle_type, 7);
  }
  // Without an options page the choices last taken stay.
  controller->has_options_page = false;
  // Had these choices been taken, the highway index would be 3 as in the second row. The 0 below
  // comes from the loop's last row.
  controller->choices = RouteChoices{false, 0, true, true, true};
  controller->SwitchPage(99, nullptr);
  RouteOptions options;
  controller->GetRouteOptions(options);
  EXPECT_EQ(options.class_factor_index[0], 0);
}

TEST_F(NavControllerTest, DestinationTextShowsOnlyRealHouseNumbers) {
  auto controller = Make();
  struct Case {
    uint16_t number;
    bool is_start;
    const char16_t* tail;
  };
  // 0 and 65535 both mean that there is no house number, while 65534 is still shown as an ordinary
  // one.
  const Case cases[] = {{12, true, u"Bindlach, Hauptstraße 12"},
                        {0, false, u"Bindlach, Hauptstraße"},
                        {65535, true, u"Bindlach, Hauptstraße"},
                        {65534, false, u"Bindlach, Hauptstraße 65534"}};
  for (const Case& c : cases) {
    DestinationEntry entry;
    entry.first_text = u"Bindlach";
    entry.second_text = u"Hauptstraße";
    entry.house_number.number = c.number;
    // The suffix is set in every row yet appears in no expected text: the first ends in "12", not
    // "12b".
    entry.house_number.suffix = 'b';
    const std::u16string text = controller->DestinationText(entry, c.is_start);
    const std::u16string tail = c.tail;
    // Guards the subtraction below, which would wrap around for a text shorter than the tail and
    // make substr throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << c.number;
  }
}

// With true the call only asks whether a further point exists; with false it moves. A new
// controller has no points, so both answer false.
TEST_F(NavControllerTest, NextTourPointStopsAtTheLastPoint) {
  auto controller = Make();
  EXPECT_FALSE(controller->NextTourPoint(true));
  EXPECT_FALSE(controller->NextTourPoint(false));
  controller->TourPoints().resize(2);
  controller->SetTourIndex(0);
  EXPECT_TRUE(controller->NextTourPoint(true));
  controller->SetTourIndex(1);
  EXPECT_FALSE(controller->NextTourPoint(true));
  EXPECT_EQ(controller->TourIndex(), 1);
  // Moving on from the last point ends the tour: the answer is false and the index falls back to
  // -1, whereas asking left it at 1.
  EXPECT_FALSE(controller->NextTourPoint(false));
  EXPECT_EQ(controller->TourIndex(), -1);
  // An index past the points is no tour point: nothing moves.
  controller->SetTourIndex(5);
  EXPECT_FALSE(controller->NextTourPoint(false));
  EXPECT_EQ(controller->TourIndex(), 5);
}

TEST_F(NavControllerTest, TheListsAndTheOwnersOperationsAreForwarded) {
  auto controller = Make();
  EXPECT_FALSE(controller->HasRecent());
  EXPECT_FALSE(controller->HasPersonal());
  // Recent and personal destinations lie in different ini files, so filling one list must not make
  // the other appear filled.
  ASSERT_TRUE(FileDestination(SettingsIniPath(), u"Recent", kRecentListLength, u"2|1|2|a|b| | | | |"));
  EXPECT_TRUE(controller->HasRecent());
  EXPECT_FALSE(controller->HasPersonal());
  ASSERT_TRUE(FileDestination(PersonalIniPath(), u"Personal", kPersonalListLength, u"1|1|2|L|a|b| | | | |"));
  EXPECT_TRUE(controller->HasPersonal());
  const std::u16string data = MakeProgramPath(u"data.ini");
  EXPECT_FALSE(controller->HasMapSpecific(data));
  ASSERT_TRUE(FileDestination(data, u"MapSpecific", 10, u"2|1|2|a|b| | | | |"));
  EXPECT_TRUE(controller->HasMapSpecific(data));

  // Each of the calls from here to Hide that reaches the owner adds one entry, so the single log
  // comparison below also checks their order.
  controller->StartStopTrip(nullptr, true, false, true);
  controller->SetWorkerSuspended(1, 0);
  controller->RestartGpsReceiver(0, 0);
  // The picked destination and the tour index are set only so that Hide has something to clear.
  controller->PickedDestination().set = 1;
  controller->SetTourIndex(2);
  controller->Hide(true);
  EXPECT_EQ(m_owner.log, "logbook 101;suspend;restart gps;busy 1;");
  EXPECT_EQ(controller->PickedDestination().set, 0);
  EXPECT_EQ(controller->TourIndex(), -1);

  // Guidance without a fix asks first; cancelled, nothing is calculated and the sender stays.
  m_dialogs.log.clear();
  // No position was written in this test, so there is no fix and the dialog appears. The empty
  // controller log shows that after the cancel neither the entry was refreshed nor the route legs
  // cleared.
  controller->SwitchPage(kNavStartGuidance, nullptr);
  EXPECT_EQ(m_dialogs.log, "no fix;");
  EXPECT_EQ(controller->log, "");
}

}  // namespace
