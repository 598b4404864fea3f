// The tour list over the grid town's device: points added from an address selection or the map's pick (rows,
// vector and stored descriptors in step), the stored tour found again on the map with the points it lacks told and
// removed, and the list's edits rewriting exactly the keys they change.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "display/level_engine.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/mapviews/page_controller.h"
#include "handheld/navigation/destination.h"
#include "handheld/navigation/destination_list.h"
#include "handheld/navigation/destination_resolve.h"
#include "handheld/navigation/tour_controller.h"
#include "handheld/navigation/tests/map/grid_server_device.h"
#include "handheld/navigation/tour_list_page.h"
#include "handheld/navigation/tour_points.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "handheld/toolkit/resource_instance.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/controls/control_types.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

namespace {

// Runs the tour list page, and later the tour controller that owns such a page, against a real
// engine and real ini files, with recorders in place of the surrounding program. Descriptors reach
// the page either through AddPoint or by being stored first and read by LoadPoints. Window
// messages then drive the page, and the tests compare four things that must agree: list rows, the
// points vector, the stored keys and the recorders' logs. The fixture must find a street, its city
// and its molecule before the page is created, as every descriptor and record is built from them.
constexpr char kSections[] =
    "[TourList]\r\nSize=240,320\r\nStatus=0,0,240,20\r\nTitle=8,22,232,36\r\nItems=8,40,232,200\r\n"
    "Calculate=8,204,80,226,2\r\nInput=84,204,156,226,2\r\nDelete=160,204,232,226,2\r\n"
    "MoveUp=8,230,80,252,2\r\nMoveDown=84,230,156,252,2\r\nDeleteAll=160,230,232,252,2\r\n"
    "NavStart=8,256,116,278,2\r\nMainMenu=124,256,232,278,2\r\nRealGPS=8,296,88,314\r\nRealLOGO=150,296,230,316\r\n"
    "[ProgressDlg]\r\nSize=200,100\r\nDesc=5,5,195,25\r\nBar=10,40,110,50\r\nRouteFrom=5,60,195,75\r\n"
    "RouteTo=5,80,195,95\r\n";

std::string Narrow(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

// The page's requests as text, in order.
class RecordingController : public IPageController {
 public:
  void Show() override {}
  // Hide, SwitchPage and SetTourIndex write to one shared log, so a test can check the order of
  // requests as well as their number. The other overrides do nothing or give an empty answer.
  void Hide(bool) override { log += "hide;"; }
  void ShowHelp() override {}
  bool OnArrowKey(WPARAM) override { return false; }
  bool CalculateRoute(bool, bool) override { return false; }
  void SaveDestination(std::u16string_view, int32_t, const char16_t*) override {}
  bool HasGpsFix() override { return false; }
  void SwitchPage(int32_t command, HWND) override { log += "switch " + std::to_string(command) + ";"; }
  bool HasRecent() override { return false; }
  bool HasPersonal() override { return false; }
  bool HasMapSpecific(std::u16string_view) override { return false; }
  bool CanCalculateTour() override { return false; }
  void SetPageText(std::u16string_view) override {}
  std::u16string GetPageText() override { return {}; }
  bool IsStartFailure() override { return false; }
  void NoOperation() override {}
  const GpsData* GetGpsData() override { return nullptr; }
  bool HasTourPoints() override { return false; }
  void SetTourIndex(int32_t index) override { log += "index " + std::to_string(index) + ";"; }
  bool StartStopTrip(HWND, bool, bool, bool) override { return false; }
  void ShowRouteLeg(int32_t) override {}
  void RefreshEntryPage(int32_t, int32_t) override {}
  bool NextTourPoint(bool) override { return false; }
  void DisconnectServerSignal() override {}
  void SetWorkerSuspended(int32_t, int32_t) override {}
  void StartOwnerTimer() override {}
  void RestartGpsReceiver(int32_t, int32_t) override {}
  RouteOptions& GetRouteOptions(RouteOptions& record) override { return record; }
  std::u16string DestinationText(const DestinationEntry&, bool) override { return {}; }
  void OnRouteFailure(RouteResultKind, const DestinationEntry&, const DestinationEntry&, int32_t, bool) override {}
  // Returns a reference to the recorder's own member. A test can therefore place a pick before a
  // command and afterwards see whether the page has cleared it.
  MapDestination& PickedDestination() override { return picked; }
  std::string log;
  MapDestination picked;
};

// Answers the page's questions without opening a window. The delete question is logged even when
// the answer is No, so a refusal can be told from a question never asked. Each text of a point not
// found is kept as its own element, which makes the number of messages countable.
class Answers : public TourListQuestions {
 public:
  bool ConfirmDeleteAll(HWND) override {
    log += "delete all?;";
    return yes;
  }
  void TellNotFound(HWND, const std::u16string& text) override { told.push_back(text); }
  bool yes = false;
  std::string log;
  std::vector<std::u16string> told;
};

// Holds everything the page works on. The page gets plain pointers to the controller, the points
// and the answers, so these members must outlive it; they are declared before m_page for that
// reason, and TearDown destroys the page first.
class TourOnMap : public navigation_test::GridServerDevice {
 protected:
  TourOnMap() : GridServerDevice("tour_list_map") {}
  void SetUp() override {
    OpenDevice(kSections);
    m_engine = m_server->QueryRetrievalEngine();
    ASSERT_TRUE(m_engine);
    const GridStreet probe = ProbeStreet();
    m_position = probe.position;
    m_street = probe.street;
    m_city = probe.city;
    m_record.city = probe.city_record;
    ASSERT_FALSE(m_street.empty());
    ASSERT_FALSE(m_city.empty());
    ASSERT_TRUE(m_record.city);
    // Resolves the probe street once through the engine. StreetRecord builds its address objects
    // from this molecule, so a street that can't be resolved stops the set-up here and not in the
    // middle of a test.
    m_street_molecule = ResolveDestination(*m_engine, m_position.x, m_position.y, m_street, m_city);
    ASSERT_TRUE(m_street_molecule);
    m_page = std::make_unique<TourList>(m_server, &m_controller, &m_points, &m_answers);
    // The window has to exist and be active before a test runs, because the helpers below reach
    // the list box through the page's window handle.
    ShowPage(*m_page, true);
    SendMessageW(m_page->GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  }
  // The order matters: the page goes first because it uses the server and the members below, then
  // the molecule, the record and the engine reference are released, and only then does the base
  // class take the device down.
  void TearDown() override {
    m_page.reset();
    m_street_molecule = GeoMoleculePtr();
    m_record = DestinationRecord();
    m_engine = nullptr;
    GridServerDevice::TearDown();
  }

  std::vector<std::u16string> Stored() { return ReadDestinationList(TourPointsIniPath(), kTourSection); }
  // Replaces the whole section, numbering the values from "0" in order, so nothing of an earlier
  // tour is left; an empty vector gives an empty tour. The page knows nothing of the change until
  // LoadPoints is called.
  void Store(const std::vector<std::u16string>& values) {
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    for (size_t i = 0; i < values.size(); ++i) pairs.emplace_back(platform::Utf8ToUtf16(std::to_string(i)), values[i]);
    ASSERT_EQ(IniReplaceSection(TourPointsIniPath(), kTourSection, pairs), 1);
  }
  // Position and city are the same for every descriptor; only the second text differs. The false
  // near the end marks the point as not picked by the user on the map.
  std::u16string StreetDescriptor(const std::u16string& second) {
    return BuildDestinationString(m_position.x, m_position.y, m_city, second, u"", u"", u"", u"", u"", false, u"");
  }
  // Works on a copy, so m_record keeps its city without a street and can serve as the city-only
  // selection in the tests.
  DestinationRecord StreetRecord(const std::u16string& number) {
    DestinationRecord record = m_record;
    record.street = MakeAddressObject(m_street_molecule);
    record.house_number_text = number;
    return record;
  }
  // LB_GETCURSEL gives -1 when no row is selected, which is what the tests expect after the only
  // row is deleted.
  int Selection() {
    return static_cast<int>(SendMessageW(GetDlgItem(m_page->GetHwnd(), TourList::kListId), LB_GETCURSEL, 0, 0));
  }
  void Command(int id) { SendMessageW(m_page->GetHwnd(), WM_COMMAND, id, 0); }
  // Sets the selection in the list box directly, without telling the page. A command sent
  // afterwards has to act on the row the box itself reports.
  void SelectRow(int row) {
    SendMessageW(GetDlgItem(m_page->GetHwnd(), TourList::kListId), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
  }
  // Rows and stored keys agree with the points' second texts, in order.
  void ExpectInStep(const std::vector<std::u16string>& seconds) {
    // The sizes are asserted first because the loop indexes the stored values and the rows by the
    // expected count. An ASSERT in a helper leaves only the helper, so the calling test goes on
    // after a failure here.
    ASSERT_EQ(m_page->RowCount(), static_cast<int>(seconds.size()));
    ASSERT_EQ(m_points.size(), seconds.size());
    const std::vector<std::u16string> stored = Stored();
    ASSERT_EQ(stored.size(), seconds.size());
    for (size_t i = 0; i < seconds.size(); ++i) {
      ParsedDestination parsed;
      ParseDestinationString(stored[i], parsed);
      EXPECT_EQ(parsed.second, seconds[i]) << i;
      // The row is searched, not compared, because it also holds the city line. The points vector
      // is checked by its size alone; its contents are checked in the tests that need them.
      EXPECT_NE(m_page->RowText(static_cast<int>(i)).find(seconds[i]), std::u16string::npos) << i;
    }
  }

  RouteEnginePtr m_engine;
  GeoPoint m_position{};
  std::u16string m_street;
  std::u16string m_city;
  DestinationRecord m_record;
  GeoMoleculePtr m_street_molecule;
  RecordingController m_controller;
  Answers m_answers;
  // Owned by the fixture but filled and edited by the page through its pointer, so the tests see
  // each change at once.
  std::vector<DestinationEntry> m_points;
  std::unique_ptr<TourList> m_page;
};

TEST_F(TourOnMap, AddedPointsAreRowsVectorElementsAndStoredKeysInStep) {
  EXPECT_FALSE(TourList::HasStoredTour());
  // An index of -1 appends; an index from 0 on replaces that point, as the second half of the test
  // shows.
  ASSERT_TRUE(m_page->AddPoint(StreetRecord(u"3"), -1));
  EXPECT_EQ(Selection(), 0);
  // CurrentRow is one ahead of the selected index here: row 0 is selected and the value is 1.
  // Replacing row 0 further down gives the same pair.
  EXPECT_EQ(m_page->CurrentRow(), 1);
  EXPECT_TRUE(TourList::HasStoredTour());
  ASSERT_EQ(m_points.size(), 1u);
  EXPECT_EQ(m_points[0].first_text, m_city);
  // Only the start is compared, since the house number may follow the street name in this text.
  // The number itself is checked in its parsed form on the next line.
  EXPECT_EQ(m_points[0].second_text.substr(0, m_street.size()), m_street);
  EXPECT_EQ(m_points[0].house_number.number, 3);
  EXPECT_FALSE(m_points[0].user_defined);
  ParsedDestination parsed;
  ParseDestinationString(Stored()[0], parsed);
  EXPECT_EQ(parsed.plain_name, m_city);
  EXPECT_EQ(parsed.house_number_text, u"3");
  EXPECT_FALSE(parsed.user_defined);
  // AddPoint is given address objects and no coordinates, so the stored position need not equal
  // the probe's exactly. The tolerance of 0.002 degrees is half the 0.004 between neighbouring
  // grid streets.
  EXPECT_NEAR(parsed.x, m_position.x, 0.002);
  EXPECT_NEAR(parsed.y, m_position.y, 0.002);
  // Row: the city line, then the street with its number.
  const std::u16string row = m_page->RowText(0);
  EXPECT_EQ(row.substr(0, m_city.size()), m_city) << Narrow(row);
  EXPECT_NE(row.find(u'\n' + m_street), std::u16string::npos) << Narrow(row);

  // A city alone, then the map's pick replacing the first point.
  DestinationRecord city_only = m_record;
  ASSERT_TRUE(m_page->AddPoint(city_only, -1));
  EXPECT_EQ(Selection(), 1);
  ASSERT_EQ(m_points.size(), 2u);
  EXPECT_EQ(m_points[1].first_text, m_city);
  {
    // A set pick takes precedence over the record handed to AddPoint: the call below passes the
    // city-only m_record, yet the point gets the pick's street text and is marked as user defined.
    MapDestination& pick = m_controller.picked;
    pick.set = 1;
    pick.has_street = 1;
    pick.route_point = m_server->CreateRoutePointFromValues(m_position, -1);
    // Copies unit by unit from char16_t to wchar_t, which is exact for characters that take a
    // single UTF-16 unit.
    pick.city = std::wstring(m_city.begin(), m_city.end());
    pick.street = L"Picked here";
  }
  ASSERT_TRUE(m_page->AddPoint(m_record, 0));
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(m_page->CurrentRow(), 1);
  ASSERT_EQ(m_points.size(), 2u);
  EXPECT_TRUE(m_points[0].user_defined);
  EXPECT_EQ(m_points[0].second_text, u"Picked here");
  const std::vector<std::u16string> stored = Stored();
  ASSERT_EQ(stored.size(), 2u);
  ParseDestinationString(stored[0], parsed);
  EXPECT_TRUE(parsed.user_defined);
  EXPECT_EQ(parsed.second, u"Picked here");
  const std::u16string row0 = m_page->RowText(0);
  const std::u16string tail = u"Picked here\n" + LoadResourceString(kPickedPointTextId, 255);
  // Without this check a row shorter than the tail would make the unsigned subtraction below wrap
  // round, and substr would throw.
  ASSERT_GE(row0.size(), tail.size());
  EXPECT_EQ(row0.substr(row0.size() - tail.size()), tail);

  // Nothing to add from, and an index that names no point.
  m_controller.picked.Clear();
  EXPECT_FALSE(m_page->AddPoint(DestinationRecord(), -1));
  // Two points are present, so 0 and 1 are the valid indices and 2 is the first one beyond them. A
  // refused call leaves the stored keys as they were.
  EXPECT_FALSE(m_page->AddPoint(m_record, 2));
  EXPECT_EQ(Stored().size(), 2u);
}

TEST_F(TourOnMap, LoadingFindsStoredPointsAgainAndRemovesWhatTheMapLacks) {
  const std::u16string picked =
      BuildDestinationString(m_position.x, m_position.y, m_city, u"Picked here", u"", u"", u"", u"", u"", true, u"");
  // Three degrees off on both axes and with an unknown city and street, so neither the position
  // nor the names can lead to a match.
  const std::u16string lost =
      BuildDestinationString(m_position.x + 3, m_position.y + 3, u"Atlantis", u"Nowhere", u"", u"", u"", u"", u"",
                             false, u"");
  // The street with a house number and a word the map lacks: found on later tries.
  Store({StreetDescriptor(m_street + u" Nord 3"), lost, picked, lost, StreetDescriptor(m_street)});
  // Five values are stored, with the lost one at 1 and 3. After the first removal the later values
  // move up by one, so a loader that kept counting by the old numbers would skip or remove the
  // wrong point. Points 0, 2 and 4 must remain, in that order.
  m_page->LoadPoints();
  ASSERT_EQ(m_answers.told.size(), 2u);
  EXPECT_NE(m_answers.told[0].find(u"Atlantis"), std::u16string::npos);
  ExpectInStep({m_street + u" Nord 3", u"Picked here", m_street});
  // The number is still read as 3 although the word before it is unknown to the map, and the
  // stored text keeps that word.
  EXPECT_EQ(m_points[0].house_number.number, 3);
  EXPECT_EQ(m_points[0].first_text, m_city);
  EXPECT_TRUE(m_points[1].user_defined);
  EXPECT_TRUE(m_points[1].route_point);
  EXPECT_EQ(Selection(), 0);
  EXPECT_TRUE(m_page->IsControlEnabled(TourList::kCalculateId));

  // Values that are no descriptors are told and removed like points the map lacks; nothing else happens.
  m_answers.told.clear();
  // The values cover too few fields, no separator, numbers that are not finite (nan, and 1e999
  // beyond the range of a double), coordinates outside 180 and 90 degrees with a very long text,
  // and a value made of nothing but separators.
  Store({u"|", u"no separators", u"2|nan|1e999|x|y| | | | |", u"7|-200|95|" + std::u16string(600, u'x') + u"|",
         std::u16string(100000, u'|')});
  m_page->LoadPoints();
  EXPECT_EQ(m_answers.told.size(), 5u);
  EXPECT_EQ(m_page->RowCount(), 0);
  EXPECT_TRUE(Stored().empty());

  // An empty stored tour: nothing shown, the buttons that need rows off.
  Store({});
  m_page->LoadPoints();
  EXPECT_EQ(m_page->RowCount(), 0);
  EXPECT_TRUE(m_points.empty());
  for (int id : {TourList::kDeleteId, TourList::kCalculateId, TourList::kNavStartId, TourList::kDeleteAllId}) {
    EXPECT_FALSE(m_page->IsControlEnabled(id)) << id;
  }
  for (int id : {TourList::kInputId, TourList::kMainMenuId}) EXPECT_TRUE(m_page->IsControlEnabled(id)) << id;

  // While no map is open nothing is loaded, told or removed: a dataset that fails to open keeps the stored tour.
  Store({StreetDescriptor(m_street), lost});
  // Gives a known state before the engine is closed: the lost point is removed and one row is
  // left.
  m_page->LoadPoints();
  ASSERT_EQ(m_page->RowCount(), 1);
  m_answers.told.clear();
  // The stored order now differs from what the page shows. If the load below did run, it would
  // tell the lost point and shorten the list to one key, so two stored keys and no message show
  // that it stopped early.
  Store({lost, StreetDescriptor(m_street)});
  m_engine->Close();
  m_page->LoadPoints();
  EXPECT_TRUE(m_answers.told.empty());
  EXPECT_EQ(Stored().size(), 2u);
  EXPECT_EQ(m_page->RowCount(), 1);
  EXPECT_EQ(m_points.size(), 1u);
}

TEST_F(TourOnMap, EditsKeepRowsPointsAndStoredKeysInStep) {
  // The test's own model of the tour. Each edit is made on the page and repeated here by hand,
  // then ExpectInStep compares the two. The numbers 1 to 5 make every row distinct, so a wrong
  // order shows up.
  std::vector<std::u16string> seconds;
  std::vector<std::u16string> values;
  for (int i = 1; i <= 5; ++i) {
    seconds.push_back(m_street + u" " + platform::Utf8ToUtf16(std::to_string(i)));
    values.push_back(StreetDescriptor(seconds.back()));
  }
  Store(values);
  // A key behind the list's end is no part of the tour and stays.
  ASSERT_EQ(IniWriteString(kTourSection, u"9", u"behind", TourPointsIniPath()), 1);
  m_page->LoadPoints();
  ExpectInStep(seconds);

  // Row 2 of 5 deleted: the keys after it move up, row 2 stays selected.
  SelectRow(2);
  Command(TourList::kDeleteId);
  // The texts now end in 1, 2, 4, 5. Index 2 stays selected but names the former row 3.
  seconds.erase(seconds.begin() + 2);
  ExpectInStep(seconds);
  EXPECT_EQ(Selection(), 2);
  // Moves at the ends do nothing; a move swaps two neighbours and follows the row.
  SelectRow(0);
  Command(TourList::kMoveUpId);
  // Four rows are left, so row 3 is the last and MoveDown has no neighbour to swap with.
  SelectRow(3);
  Command(TourList::kMoveDownId);
  ExpectInStep(seconds);
  SelectRow(0);
  Command(TourList::kMoveDownId);
  // The order becomes 2, 1, 4, 5, and the selection goes from 0 to 1 along with the moved row.
  std::swap(seconds[0], seconds[1]);
  ExpectInStep(seconds);
  EXPECT_EQ(Selection(), 1);
  // The last row deleted: the one before is selected.
  SelectRow(3);
  Command(TourList::kDeleteId);
  // Leaves 2, 1, 4. Index 3 no longer exists, so the selection falls back to 2.
  seconds.pop_back();
  ExpectInStep(seconds);
  EXPECT_EQ(Selection(), 2);

  // DeleteAll answered No changes nothing; Yes empties the tour.
  Command(TourList::kDeleteAllId);
  ExpectInStep(seconds);
  m_answers.yes = true;
  Command(TourList::kDeleteAllId);
  ExpectInStep({});
  EXPECT_EQ(m_answers.log, "delete all?;delete all?;");
  EXPECT_FALSE(TourList::HasStoredTour());
  std::u16string behind;
  // The default is empty, so a key lost through DeleteAll would fail the comparison.
  IniReadString(behind, kTourSection, u"9", TourPointsIniPath(), u"");
  EXPECT_EQ(behind, u"behind");
}

TEST_F(TourOnMap, ButtonsFollowTheRowCountAndCommandsReachTheController) {
  struct Case {
    int rows;
    bool delete_on, calculate_on;
  };
  // One point is enough to delete or to start guidance to it, but a calculation needs two, a start
  // and a destination.
  for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, true}}) {
    std::vector<std::u16string> values;
    for (int i = 0; i < c.rows; ++i) values.push_back(StreetDescriptor(m_street));
    Store(values);
    m_page->LoadPoints();
    EXPECT_EQ(m_page->IsControlEnabled(TourList::kDeleteId), c.delete_on) << c.rows;
    EXPECT_EQ(m_page->IsControlEnabled(TourList::kNavStartId), c.delete_on) << c.rows;
    EXPECT_EQ(m_page->IsControlEnabled(TourList::kDeleteAllId), c.delete_on) << c.rows;
    EXPECT_EQ(m_page->IsControlEnabled(TourList::kCalculateId), c.calculate_on) << c.rows;
  }
  // The only row deleted: no selection and an empty key "0".
  Store({StreetDescriptor(m_street)});
  m_page->LoadPoints();
  Command(TourList::kDeleteId);
  EXPECT_EQ(Selection(), -1);
  EXPECT_FALSE(TourList::HasStoredTour());

  Store({StreetDescriptor(m_street), StreetDescriptor(m_street)});
  m_page->LoadPoints();
  // Set once before the loop and checked after it, so at least one of the commands has to clear
  // it.
  m_controller.picked.set = 1;
  SelectRow(1);
  for (int id : {TourList::kCalculateId, TourList::kInputId, TourList::kEnterId, TourList::kNavStartId,
                 TourList::kMainMenuId, TourList::kMenuId553, TourList::kMenuId470}) {
    Command(id);
  }
  // Seven commands give eight entries: Calculate switches to 2, Input and Enter both to 6,
  // NavStart writes two entries and the three menu commands hide. NavStart reports the selected
  // row 1 before it switches, so the index is already set when the switch is handled.
  EXPECT_EQ(m_controller.log, "switch 2;switch 6;switch 6;index 1;switch 12;hide;hide;hide;");
  // Every handled command forgets the map's pick.
  EXPECT_EQ(m_controller.picked.set, 0);
  // Up and Down stop at the ends.
  SendMessageW(m_page->GetHwnd(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(Selection(), 1);
  SelectRow(0);
  SendMessageW(m_page->GetHwnd(), WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(Selection(), 0);
}

// The tour controller with its tour list only: the other pages' hooks write what they are given.
class ListOnlyTour : public TourController {
 public:
  ListOnlyTour(const NavControllerSetup& setup, TourListQuestions* questions) : TourController(setup, questions) {}
  std::string log;
  std::vector<TourLeg> legs;
  TourTotals totals;

 protected:
  // Hands out default choices and reports success, so a calculation goes ahead without an options
  // page. The log tells which of the two pages was asked.
  bool ReadRouteChoices(NavPage slot, RouteChoices& choices) override {
    choices = RouteChoices{};
    log += slot == NavPage::kTourOptions ? "tour options;" : "options;";
    return true;
  }
  // Keeps a copy of the legs for the test and leaves the sum to the base class, so the totals
  // checked later are the controller's own.
  TourTotals SetRouteLegs(const std::vector<TourLeg>& given) override {
    legs = given;
    return TourController::SetRouteLegs(given);
  }
  void ShowTourRoutes(const std::vector<RouteResult>& results, const TourTotals& given) override {
    log += "routes " + std::to_string(results.size()) + ";";
    totals = given;
  }
  void ClearEntry() override { log += "clear entry;"; }
};

// Answers the route failure dialog with "back" unless a test changes it, and logs the message
// number. An empty log therefore means that no failure was shown.
class FailureAnswers : public NavControllerDialogs {
 public:
  int32_t RunWithoutGps(NavWithoutGPSDlg&, HWND) override { return 2; }
  int32_t RunRouteFailure(HWND, int32_t message_id, const std::u16string&, bool) override {
    log += "failure " + std::to_string(message_id) + ";";
    return answer;
  }
  int32_t answer = kFailureBack;
  std::string log;
};

// The controller made here has its own list and its own points, apart from the fixture's m_page
// and m_points, though both use the same stored section. The tests therefore read TourPoints and
// List from the controller.
class TourControllerOnMap : public TourOnMap {
 protected:
  // The controller is given the addresses of m_failures and m_answers, which belong to the
  // fixture, so it must not outlive the test body.
  std::unique_ptr<ListOnlyTour> MakeTour() {
    NavControllerSetup setup;
    setup.context.server = m_server;
    setup.dialogs = &m_failures;
    return std::make_unique<ListOnlyTour>(setup, &m_answers);
  }
  FailureAnswers m_failures;
};

TEST_F(TourControllerOnMap, ATourOfThreeStopsIsCalculatedLegByLeg) {
  auto tour = MakeTour();
  // The add command takes its address from the record, so the record is filled before each switch.
  tour->Record() = StreetRecord(u"3");
  tour->SwitchPage(kNavAddTourPoint, nullptr);
  EXPECT_TRUE(tour->HasTourPoints());
  EXPECT_FALSE(tour->CanCalculateTour());
  tour->Record() = m_record;
  tour->SwitchPage(kNavAddTourPoint, nullptr);
  tour->Record() = StreetRecord(u"9");
  tour->SwitchPage(kNavAddTourPoint, nullptr);
  ASSERT_EQ(tour->TourPoints().size(), 3u);
  EXPECT_TRUE(tour->CanCalculateTour());
  EXPECT_EQ(ReadDestinationList(TourPointsIniPath(), kTourSection).size(), 3u);

  // Drops what the three additions logged, so that only the calculation is compared.
  tour->log.clear();
  tour->SwitchPage(kNavCalculateTour, nullptr);
  // Three stops make two legs, and the route options are read once for the whole tour, not once
  // for each leg.
  EXPECT_EQ(tour->log, "options;routes 2;");
  EXPECT_EQ(m_failures.log, "");
  ASSERT_EQ(tour->legs.size(), 2u);
  EXPECT_EQ(tour->totals.length, tour->legs[0].result.length + tour->legs[1].result.length);
  EXPECT_EQ(tour->totals.duration, tour->legs[0].result.duration + tour->legs[1].result.duration);
  EXPECT_EQ(tour->legs[0].from, m_city + u", " + tour->TourPoints()[0].second_text);
  // Every stop is filed once in the Recent list.
  const std::vector<std::u16string> recent = ReadDestinationList(SettingsIniPath(), u"Recent");
  // The middle stop ends the first leg and starts the second; filing both ends of both legs would
  // give four entries.
  EXPECT_EQ(recent.size(), 3u);
}

TEST_F(TourControllerOnMap, TheFailedPointIsReplacedByTheNextPointAdded) {
  auto tour = MakeTour();
  for (const char16_t* number : {u"1", u"2", u"3"}) {
    tour->Record() = StreetRecord(number);
    tour->SwitchPage(kNavAddTourPoint, nullptr);
  }
  // The second leg fails at its destination (the third point), and the user goes back to correct it.
  tour->OnRouteFailure(RouteResultKind::kDestinationVehicle, tour->TourPoints()[2], tour->TourPoints()[1], 2, false);
  // Counted from 1: leg 2 ends at the third point, which is index 2 in the vector.
  EXPECT_EQ(tour->FailedTourIndex(), 3);
  EXPECT_TRUE(tour->BackChosen());
  tour->Record() = StreetRecord(u"7");
  tour->SwitchPage(kNavAddTourPoint, nullptr);
  ASSERT_EQ(tour->TourPoints().size(), 3u);
  EXPECT_EQ(tour->TourPoints()[2].house_number.number, 7);
  // The choice to go back holds for one addition: the new point has taken the failed one's place,
  // and the mark is gone.
  EXPECT_FALSE(tour->BackChosen());
  ParsedDestination parsed;
  ParseDestinationString(ReadDestinationList(TourPointsIniPath(), kTourSection)[2], parsed);
  EXPECT_EQ(parsed.house_number_text, u"7");
  // Without a failure marked, points are appended; the tour list command forgets the failure.
  tour->SwitchPage(kNavTourList, nullptr);
  EXPECT_EQ(tour->FailedTourIndex(), -1);
  // No new record is set, so the point added may equal the one before it; the tour accepts
  // duplicates.
  tour->SwitchPage(kNavAddTourPoint, nullptr);
  EXPECT_EQ(tour->TourPoints().size(), 4u);
}

TEST_F(TourControllerOnMap, ShowingTheTourLoadsTheStoredTour) {
  Store({StreetDescriptor(m_street + u" 4"), StreetDescriptor(m_street)});
  auto tour = MakeTour();
  tour->Show();
  EXPECT_EQ(tour->TourPoints().size(), 2u);
  EXPECT_EQ(tour->List().RowCount(), 2);
  // Loading a tour chooses no point to drive to, so the index stays at -1.
  EXPECT_EQ(tour->TourIndex(), -1);
  // The tour's options page before guidance gives the options of the next command once.
  tour->log.clear();
  tour->SwitchPage(kNavTourOptions, nullptr);
  tour->SwitchPage(99, nullptr);
  tour->SwitchPage(99, nullptr);
  // Each of the three switches logs one entry. The switch to the tour options still reads the
  // ordinary options, the next command reads the tour's, and the one after that is back to the
  // ordinary ones.
  EXPECT_EQ(tour->log, "options;tour options;options;");
}

}  // namespace
