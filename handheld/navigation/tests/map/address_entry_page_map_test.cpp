// The navigation's entry page over the grid town's device, driven as the user drives it (typed text, box choices,
// buttons), with a controller of the test that records what the page asks of it: a city alone makes a destination,
// a street gives the house-number check, the city box pages six at a time, another country empties the boxes, a
// destination picked on the map while the page was hidden is applied on activation, the GPS state reaches the page
// only through its posted message, and the current position gives its city and street.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "display/level_engine.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/mapviews/page_controller.h"
#include "handheld/navigation/address_entry_page.h"
#include "handheld/navigation/destination.h"
#include "handheld/navigation/destination_list.h"
#include "handheld/navigation/destination_resolve.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/resource_instance.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/controls/control_types.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

namespace {

// The fixture builds an entry page on a copy of the grid device and hands it pointers to the
// fields of one destination record, so what the user chooses can be read back there. Helpers set a
// control's content and then send the page the notification that belongs to it. Tests compare the
// controls' states, the record and the text log of the controller. SetUp has to write these two
// sections, one for each kind of page, before a page is created. The page has to go before the
// server, while record, controller and questions still exist.
constexpr char kSection[] =
    "[NavigMainPage]\r\nSize=240,320\r\nStatus=8,4,232,32\r\nCountryStatic=8,34,80,50\r\nCountryCb=84,34,232,50,8\r\n"
    "CityStatic=8,52,232,68\r\nCityCb=8,68,232,84,8\r\nTypeStatic=8,86,80,102\r\nTypeCb=84,86,232,102,8\r\n"
    "StreetStatic=8,104,232,120\r\nStreetCb=8,120,232,136,8\r\nHNumStatic=8,140,80,156\r\nHNum=84,140,148,156,32\r\n"
    "SaveAs=152,138,232,158,2\r\nRecent=8,162,76,182,2\r\nPersonal=80,162,160,182,2\r\nMapSpec=164,162,232,182,2\r\n"
    "ExtContact=8,186,116,206,2\r\nNearestPOI=124,186,232,206,2\r\nZiel=8,210,232,226\r\n"
    "Finish=8,230,116,252,2\r\nShowOnMap=124,230,232,252,2\r\nCancel=8,256,116,278,2\r\n"
    "RealGPS=8,290,88,308\r\nRealLOGO=150,270,230,320\r\n"
    "[TourMainPage]\r\nSize=240,320\r\nStatus=8,4,232,32\r\nCountryStatic=8,34,80,50\r\n"
    "CountryCb=84,34,232,50,8\r\nCityStatic=8,52,232,68\r\nCityCb=8,68,232,84,8\r\nTypeStatic=8,86,80,102\r\n"
    "TypeCb=84,86,232,102,8\r\nStreetStatic=8,104,232,120\r\nStreetCb=8,120,232,136,8\r\n"
    "HNumStatic=8,140,80,156\r\nHNum=84,140,148,156,32\r\nTakeOn=8,230,116,252,2\r\n"
    "CurrentPos=124,230,232,252,2\r\nShowOnMap=8,256,116,278,2\r\nCancel=124,256,232,278,2\r\n";

// The controller as the page sees it: the calls the page makes, as text.
class RecordingController final : public IPageController {
 public:
  void Show() override {}
  // The log gets one entry per call, each closed by a semicolon, so a single string comparison
  // checks which calls came, with what values and in what order. Hide(false) adds "hide 0;".
  void Hide(bool apply) override { log += std::string("hide ") + (apply ? "1" : "0") + ";"; }
  void ShowHelp() override {}
  bool OnArrowKey(WPARAM) override { return false; }
  bool CalculateRoute(bool, bool) override { return false; }
  // The entry holds the list, the maximum count and the label, for example "save Personal 150
  // Zuhause;". A null label is written as "-", which keeps it distinct from an empty one.
  void SaveDestination(std::u16string_view list, int32_t max_count, const char16_t* label) override {
    log += "save " + platform::Utf16ToUtf8(std::u16string(list)) + " " + std::to_string(max_count) + " " +
           (label ? platform::Utf16ToUtf8(label) : std::string("-")) + ";";
  }
  // Stays false even when a test reports a fix to GpsStatus, so a button that becomes enabled
  // after a fix owes this to the status message and not to this answer.
  bool HasGpsFix() override { return false; }
  void SwitchPage(int32_t command, HWND) override { log += "switch " + std::to_string(command) + ";"; }
  bool HasRecent() override { return has_recent; }
  bool HasPersonal() override { return has_personal; }
  bool HasMapSpecific(std::u16string_view) override { return false; }
  bool CanCalculateTour() override { return false; }
  void SetPageText(std::u16string_view) override {}
  std::u16string GetPageText() override { return {}; }
  bool IsStartFailure() override { return false; }
  void NoOperation() override {}
  // Hands out the address of the member, so a test can change fix.segment_id between two commands
  // and the page sees the new value without being told.
  const GpsData* GetGpsData() override { return &fix; }
  bool HasTourPoints() override { return false; }
  void SetTourIndex(int32_t) override {}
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
  // A reference, not a copy: the page resets the pick through it, and the tests read the result in
  // picked.set.
  MapDestination& PickedDestination() override { return picked; }

  std::string log;
  bool has_recent = false;
  bool has_personal = false;
  GpsData fix;
  MapDestination picked;
};

// Answers the page's questions without opening a dialog. The label is given back as set by the
// test, nullopt standing for a user who gives none, and told counts the notices that something was
// saved.
class ScriptedQuestions final : public AddressEntryQuestions {
 public:
  std::optional<std::u16string> AskLabel(HWND) override { return label; }
  void TellSaved(HWND) override { ++told; }
  std::optional<std::u16string> label;
  int told = 0;
};

// Holds everything a page needs for one test. The page keeps the addresses of m_record's fields
// and of the controller and questions, so these members must stay where they are for as long as
// the page lives.
class EntryPageOnMap : public toolkit_test::HostedToolkit {
 protected:
  // Runs once for all tests of the fixture, since the archive library is bound for the process.
  // The program folder setting is a local object and has to be alive while Load runs.
  static void SetUpTestSuite() {
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
  }

  // The order matters: the device is copied and entered first, then its descriptions are replaced,
  // then the process-wide state is reset, and only after that are the server and the page built,
  // which read the files of this copy.
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::is_directory(SERVER_GRID_DEVICE)) << "the grid device fixture is missing";
    ASSERT_TRUE(m_tree.CopyDevice(SERVER_GRID_DEVICE));
    m_tree.Enter();
    // The device carries the build's descriptions: the test's sections replace them in both languages.
    ASSERT_TRUE(m_tree.WriteFile("Travonix/ScreenDescEngCE.dat", kSection));
    ASSERT_TRUE(m_tree.WriteFile("Travonix/ScreenDescGerCE.dat", kSection));
    // File locations, the ini cache and the GPS status outlive a single test. Without these resets
    // a test could start with the paths, file contents or fix of the one before it.
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    GpsStatus::Instance().Reset();
    m_server = CreateIOnboardServer(RouteEnginePtr(CreateLevelEngine(4096)), CreateDatasetLocation(NavServerIniPath()));
    ASSERT_TRUE(m_server);
    m_engine = m_server->QueryRetrievalEngine();
    ASSERT_TRUE(m_engine);
    // A street piece half way between two crossings, its street and its town.
    const PositionQueryPtr point = m_server->CreateRoutePointFromValues(GeoPoint{11.502f, 49.904f}, -1);
    ASSERT_TRUE(point);
    m_element = point->SingleElementId();
    MapObjectHandlePtr object = m_engine->GetObjectByKey(m_element);
    ASSERT_TRUE(object);
    const std::u16string name = object->NameText();
    // Keeps the part before the first slash: "A/B" gives "A". Without a slash, find returns npos
    // and substr keeps the whole name.
    m_street = name.substr(0, name.find(u'/'));
    m_city_area = CityAreaOf(*object);
    m_city = m_engine->GetAreaName(m_city_area);
    ASSERT_FALSE(m_street.empty());
    ASSERT_FALSE(m_city.empty());
    // The country box starts at the stored country, the town's: sorted by name in the device's language, the
    // town's country need not come first.
    IniWriteInt(u"Preferences", u"LastKnownCountry", object->Country(), SettingsIniPath());
    // The page is given addresses inside m_record and writes its results there. The country must
    // already be stored at this point, or the town typed later would be searched in another
    // country.
    m_page = std::make_unique<NavigMainPage>(m_server, &m_record.city, &m_record.second, &m_record.street,
                                             &m_record.house_number_text, &m_record.point, &m_record.country,
                                             &m_controller, &m_questions);
    // Showing alone is not enough: the page gets its activation as a separate message, and Pump
    // then delivers what the boxes posted, so that each test starts from a settled page.
    ShowPage(*m_page, true);
    SendMessageW(m_page->GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
    Pump();
  }

  // Takes things down in the reverse order of use: the page first, then the engine, then the
  // server it came from. The file locations are reset before the device tree is left, so no path
  // into it is kept.
  void TearDown() override {
    m_page.reset();
    GpsStatus::Instance().Reset();
    m_engine = nullptr;
    m_server = nullptr;
    ResetFileLocationsForTesting();
    m_tree.Leave();
  }

  // Runs the posted messages (the boxes post their notifications).
  static void Pump() {
    MSG msg;
    // Bounded: an indicator that stays invalid would give WM_PAINT for ever.
    for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  HWND Box(int id) const { return m_page->ControlWindow(id); }
  // Packs the control's id into the low word and the notification code into the high word, as
  // WM_COMMAND expects. SendMessageW returns after the page has handled it, so the callers can
  // check results at once.
  void Notify(int id, WORD code) {
    SendMessageW(m_page->GetHwnd(), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Box(id)));
  }
  // A combo box does not report CBN_EDITCHANGE when a program sets its text, so the notification
  // is sent by hand. The house number is a plain edit field, whose code is EN_CHANGE; the other
  // fields typed into here are combo boxes.
  void Type(int id, const std::u16string& text) {
    SetWindowTextW(Box(id), text.c_str());
    Notify(id, id == AddressEntryPage::kHouseNumberId ? EN_CHANGE : CBN_EDITCHANGE);
  }
  // CB_SETCURSEL moves the selection silently, so CBN_SELENDOK follows by hand to tell the page
  // that the user has settled on the entry.
  void Choose(int id, int index) {
    SendMessageW(Box(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Notify(id, CBN_SELENDOK);
  }
  int Count(int id) const { return static_cast<int>(SendMessageW(Box(id), CB_GETCOUNT, 0, 0)); }
  std::u16string Entry(int id, int index) const {
    WCHAR text[256] = {};
    SendMessageW(Box(id), CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return reinterpret_cast<const char16_t*>(text);
  }
  // Finds the first entry that begins with the prefix, or -1. rfind with start position 0 can
  // match only at the beginning. A prefix is used because an entry may show more than the bare
  // name; an empty prefix would match entry 0.
  int IndexOf(int id, const std::u16string& prefix) const {
    for (int i = 0; i < Count(id); ++i) {
      if (Entry(id, i).rfind(prefix, 0) == 0) return i;
    }
    return -1;
  }
  // Asks both the page's own record of the control and the window itself, so a control counts as
  // enabled only if the two agree.
  bool Enabled(int id) const { return m_page->IsControlEnabled(id) && IsWindowEnabled(Box(id)); }

  // Types the town's name and picks it: the record holds the town.
  void ChooseTown() {
    // A failing ASSERT leaves just this helper and the calling test runs on, so a missing town
    // shows up first here and then as further failures in the caller.
    Type(AddressEntryPage::kCityBoxId, m_city);
    const int town = IndexOf(AddressEntryPage::kCityBoxId, m_city);
    ASSERT_GE(town, 0);
    Choose(AddressEntryPage::kCityBoxId, town);
    ASSERT_TRUE(m_record.city);
  }
  // Needs a chosen town first: the street box is disabled until then, and its search is within
  // that town.
  void ChooseStreet() {
    Type(AddressEntryPage::kStreetBoxId, m_street);
    const int street = IndexOf(AddressEntryPage::kStreetBoxId, m_street);
    ASSERT_GE(street, 0);
    Choose(AddressEntryPage::kStreetBoxId, street);
    ASSERT_TRUE(m_record.street);
  }

  handheld::testing::DeviceTree m_tree{"address_entry_page_map"};
  Onboard::IOnboardServerPtr m_server;
  RouteEnginePtr m_engine;
  // The road element of the probe point. Put into the controller's fix as segment_id, it makes the
  // vehicle stand on m_street in m_city, which is what the position tests expect back.
  int32_t m_element = -1;
  std::u16string m_street;
  std::u16string m_city;
  int32_t m_city_area = -1;
  // The target of the page's pointers. Tests may assign a fresh record to it, since that changes
  // the contents and leaves the addresses as they are.
  DestinationRecord m_record;
  RecordingController m_controller;
  ScriptedQuestions m_questions;
  std::unique_ptr<NavigMainPage> m_page;
};

TEST_F(EntryPageOnMap, ATownAloneIsADestinationAndItsStreetsAreListed) {
  EXPECT_FALSE(Enabled(AddressEntryPage::kFinishId));
  EXPECT_FALSE(Enabled(AddressEntryPage::kSaveAsId));
  EXPECT_FALSE(IsWindowEnabled(Box(AddressEntryPage::kStreetBoxId)));
  // Three letters can match several towns, so just the bounds are checked: at least one hit, and
  // no more than a single page of them.
  Type(AddressEntryPage::kCityBoxId, m_city.substr(0, 3));
  EXPECT_GE(Count(AddressEntryPage::kCityBoxId), 1);
  EXPECT_LE(Count(AddressEntryPage::kCityBoxId), kCityPageSize);
  ChooseTown();
  EXPECT_EQ(m_record.city->AreaId(), m_city_area);
  EXPECT_TRUE(Enabled(AddressEntryPage::kFinishId));
  EXPECT_TRUE(Enabled(AddressEntryPage::kShowOnMapId));
  EXPECT_TRUE(Enabled(AddressEntryPage::kSaveAsId));
  // The street box lists the town's first streets.
  EXPECT_TRUE(IsWindowEnabled(Box(AddressEntryPage::kStreetBoxId)));
  EXPECT_GE(Count(AddressEntryPage::kStreetBoxId), 1);
  EXPECT_LE(Count(AddressEntryPage::kStreetBoxId), kStreetPageSize);

  // The controller only records, so the page stays as it is and all three commands can be sent in
  // a row. Finish and ShowOnMap ask for a page switch, Cancel for hiding without applying.
  SendMessageW(m_page->GetHwnd(), WM_COMMAND, AddressEntryPage::kFinishId, 0);
  SendMessageW(m_page->GetHwnd(), WM_COMMAND, AddressEntryPage::kShowOnMapId, 0);
  SendMessageW(m_page->GetHwnd(), WM_COMMAND, AddressEntryPage::kNavigationCancelId, 0);
  EXPECT_EQ(m_controller.log, "switch 2;switch 7;hide 0;");
}

TEST_F(EntryPageOnMap, ReturnInTheCityBoxTakesTheFirstEntry) {
  Type(AddressEntryPage::kCityBoxId, m_city);
  ASSERT_GE(Count(AddressEntryPage::kCityBoxId), 1);
  const std::u16string first = Entry(AddressEntryPage::kCityBoxId, 0);
  // Clears the selection, so the town in the record can come only from Return itself. The key goes
  // to the page and not to the box, which is why the focus id is set next.
  SendMessageW(Box(AddressEntryPage::kCityBoxId), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  m_page->SetFocusId(AddressEntryPage::kCityBoxId);
  SendMessageW(m_page->GetHwnd(), WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(m_record.city);
  EXPECT_EQ(first.rfind(m_record.city->WideName(), 0), 0u);
  EXPECT_TRUE(Enabled(AddressEntryPage::kSaveAsId));
}

TEST_F(EntryPageOnMap, TheHouseNumberFieldTellsWhetherTheStreetHasTheNumber) {
  ChooseTown();
  ChooseStreet();
  GeoMoleculePtr street = AddressMolecule(m_record.street);
  ASSERT_TRUE(street);
  ASSERT_TRUE(street->HasHouseNumbers()) << "the grid's streets carry house numbers";
  EXPECT_TRUE(IsWindowEnabled(Box(AddressEntryPage::kHouseNumberId)));
  int found = 0;
  // Looks for the lowest number from 1 to 999 that the street has. Zero serves as "none found
  // yet", which is why the search does not start there.
  for (uint16_t n = 1; n < 1000 && found == 0; ++n) {
    if (street->HasHouseNumber(HouseNumber{n, 0})) found = n;
  }
  ASSERT_NE(found, 0);
  struct Case {
    std::u16string text;
    int state;
  };
  // Empty text is the one case that stays unchecked; text without a number and numbers up to the
  // 16-bit limit 65535 count as not found. The last case must be one that is not found, because
  // the check after the loop relies on the page being left in that state.
  const Case cases[] = {
      {platform::Utf8ToUtf16(std::to_string(found)), AddressEntryPage::kNumberFound},
      {u"60000", AddressEntryPage::kNumberNotFound},
      {u"", AddressEntryPage::kNumberUnchecked},
      {u"abc", AddressEntryPage::kNumberNotFound},
      {u"0", AddressEntryPage::kNumberNotFound},
      {u"65535", AddressEntryPage::kNumberNotFound},
      // Only 31 characters are read.
      {std::u16string(100, u'7'), AddressEntryPage::kNumberNotFound},
  };
  for (const Case& c : cases) {
    Type(AddressEntryPage::kHouseNumberId, c.text);
    EXPECT_EQ(m_page->GetHouseNumberState(), c.state) << platform::Utf16ToUtf8(c.text);
    // The record keeps what was typed, cut to kMaxSearchText characters, whether or not the number
    // exists. A short text such as "60000" is compared whole, the hundred sevens only by their
    // beginning.
    EXPECT_EQ(m_record.house_number_text, c.text.substr(0, kMaxSearchText));
  }
  // A number the street lacks can still be confirmed.
  EXPECT_TRUE(Enabled(AddressEntryPage::kFinishId));
}

TEST_F(EntryPageOnMap, TheStreetBoxLoadsTheNextPageWhenItsLastEntryIsSelected) {
  ChooseTown();
  const int street_box = AddressEntryPage::kStreetBoxId;
  ASSERT_EQ(Count(street_box), kStreetPageSize) << "the grid's towns have more than eight streets";
  // With n entries per page, index n - 1 is the last one. The notification must add between 1 and
  // n entries behind it, and the selection must still be at n - 1, so the user can go on scrolling
  // from there.
  SendMessageW(Box(street_box), CB_SETCURSEL, kStreetPageSize - 1, 0);
  Notify(street_box, CBN_SELCHANGE);
  EXPECT_GT(Count(street_box), kStreetPageSize);
  EXPECT_LE(Count(street_box), 2 * kStreetPageSize);
  EXPECT_EQ(SendMessageW(Box(street_box), CB_GETCURSEL, 0, 0), kStreetPageSize - 1);
  // An earlier entry loads nothing.
  const int count = Count(street_box);
  SendMessageW(Box(street_box), CB_SETCURSEL, 0, 0);
  Notify(street_box, CBN_SELCHANGE);
  EXPECT_EQ(Count(street_box), count);
  // Entry i of the box is the street the list hands out for i.
  for (int i = 0; i < count; ++i) {
    GeoMoleculePtr street;
    // Box and list must stay in step across the page boundary too, so the entries added by the
    // second load are compared along with the first ones.
    ASSERT_TRUE(m_page->Streets().GetAt(static_cast<size_t>(i), street));
    EXPECT_EQ(Entry(street_box, i).rfind(ToEngineText(street->Name()), 0), 0u) << i;
  }
}

TEST_F(EntryPageOnMap, TypingSixteenCharactersOrMoreSearchesNothing) {
  Type(AddressEntryPage::kCityBoxId, m_city.substr(0, 1));
  const int count = Count(AddressEntryPage::kCityBoxId);
  // A count above zero is needed here: otherwise a list left alone by the long text could not be
  // told from one that was emptied.
  ASSERT_GT(count, 0);
  Type(AddressEntryPage::kCityBoxId, std::u16string(100, u'x'));
  EXPECT_EQ(Count(AddressEntryPage::kCityBoxId), count);
  // Fifteen characters search: nothing is that long.
  Type(AddressEntryPage::kCityBoxId, std::u16string(15, u'x'));
  EXPECT_EQ(Count(AddressEntryPage::kCityBoxId), 0);
}

TEST_F(EntryPageOnMap, ChoosingACountryOrClearingEmptiesTownStreetAndNumber) {
  struct Case {
    const char* what;
    std::function<void()> empty;
  };
  const Case cases[] = {
      // The tour controller's call after it took a point.
      {"clear", [&] { m_page->Clear(); }},
      // Last: the town is not in the other country.
      {"another country",
       [&] {
         // Picks a country other than the selected one: from entry 0 it goes to 1, from any other,
         // say 3, to 0. This needs at least two countries in the box.
         const LRESULT selected = SendMessageW(Box(AddressEntryPage::kCountryBoxId), CB_GETCURSEL, 0, 0);
         Choose(AddressEntryPage::kCountryBoxId, selected == 0 ? 1 : 0);
       }},
  };
  for (const Case& c : cases) {
    ChooseTown();
    ChooseStreet();
    Type(AddressEntryPage::kHouseNumberId, u"60000");
    ASSERT_GT(Count(AddressEntryPage::kTypeBoxId), 0);
    // Marks a pick as pending, so the zero expected after the step proves that the page has reset
    // it. The filled boxes and the typed number serve the same purpose for the other checks.
    m_controller.picked.set = 1;
    c.empty();
    EXPECT_FALSE(m_record.city) << c.what;
    EXPECT_EQ(Count(AddressEntryPage::kCityBoxId), 0) << c.what;
    EXPECT_EQ(Count(AddressEntryPage::kStreetBoxId), 0) << c.what;
    WCHAR text[64] = {};
    GetWindowTextW(Box(AddressEntryPage::kHouseNumberId), text, 64);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), u"") << c.what;
    EXPECT_FALSE(Enabled(AddressEntryPage::kFinishId)) << c.what;
    EXPECT_FALSE(m_page->IsDestinationComplete()) << c.what;
    // Every category again, and no pick of the map pending.
    EXPECT_EQ(m_page->Types().City(), -1) << c.what;
    EXPECT_EQ(m_controller.picked.set, 0) << c.what;
  }
}

TEST_F(EntryPageOnMap, ADestinationPickedOnTheMapWhileHiddenIsAppliedOnActivation) {
  ShowPage(*m_page, false);
  const PositionQueryPtr point = m_server->CreateRoutePointFromValues(GeoPoint{11.502f, 49.904f}, -1);
  {
    MapDestination& destination = m_controller.picked;
    destination.set = 1;
    destination.route_point = point;
    // Copied character by character because the pick's town is wchar_t text while m_city is
    // char16_t, so a plain assignment would not compile. No street is set, which is why the record
    // has none after activation.
    destination.city.assign(m_city.begin(), m_city.end());
  }
  EXPECT_FALSE(m_record.city);
  ShowPage(*m_page, true);
  SendMessageW(m_page->GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  ASSERT_TRUE(m_record.city);
  EXPECT_EQ(m_record.city->AreaId(), m_city_area);
  // Compares the pointers: the record must refer to the very point that was picked, not to another
  // one worked out from the town.
  EXPECT_EQ(m_record.point.Get(), point.Get());
  EXPECT_FALSE(m_record.street);
  EXPECT_TRUE(Enabled(AddressEntryPage::kFinishId));
  EXPECT_FALSE(IsWindowEnabled(Box(AddressEntryPage::kStreetBoxId)));
  WCHAR text[128] = {};
  GetWindowTextW(Box(AddressEntryPage::kStreetBoxId), text, 128);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), LoadResourceString(1196, 128));
  // A town the map lacks changes nothing and the pick stays pending.
  m_record = DestinationRecord();
  // The flag is still 1 from the first pick, so the next activation tries again, this time with a
  // name that cannot be resolved. The record was emptied just before, so a town found in it would
  // have to come from this attempt.
  m_controller.picked.city = L"Atlantis";
  SendMessageW(m_page->GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_FALSE(m_record.city);
  EXPECT_EQ(m_controller.picked.set, 1);
}

TEST_F(EntryPageOnMap, TheGpsStateReachesThePageOnlyThroughItsMessage) {
  ChooseTown();
  // Disabled by hand although a town is chosen, so that the page's refresh becomes visible: once
  // the GPS message is handled, the button must be enabled again.
  m_page->EnableControl(AddressEntryPage::kFinishId, false);
  GpsData record;
  record.fix.hdop = 1.0f;
  record.fix.satellites = 6;
  // The update runs on a thread of its own and is joined before the checks. The status is
  // therefore already 2 while the page is unchanged, and only Pump on this thread lets the page
  // react.
  std::thread dispatch([&] { GpsStatus::Instance().Update(record.fix.Reading()); });
  dispatch.join();
  ASSERT_EQ(GpsStatus::Instance().GetState(), 2);
  EXPECT_FALSE(Enabled(AddressEntryPage::kFinishId)) << "changed on the emitting thread";
  Pump();
  EXPECT_TRUE(Enabled(AddressEntryPage::kFinishId));
}

TEST_F(EntryPageOnMap, ThePersonalLabelIsAskedAndTheDestinationSaved) {
  ChooseTown();
  // Without a label nothing is saved: the log stays empty and the Personal button stays disabled.
  m_questions.label = std::nullopt;
  SendMessageW(m_page->GetHwnd(), WM_COMMAND, AddressEntryPage::kSaveAsId, 0);
  EXPECT_EQ(m_controller.log, "");
  EXPECT_FALSE(Enabled(AddressEntryPage::kPersonalId));
  m_questions.label = u"Zuhause";
  SendMessageW(m_page->GetHwnd(), WM_COMMAND, AddressEntryPage::kSaveAsId, 0);
  EXPECT_EQ(m_controller.log, "save Personal 150 Zuhause;");
  EXPECT_EQ(m_questions.told, 1);
  // The controller's has_personal is false throughout, so the button is enabled by the save itself
  // and not by asking the controller again.
  EXPECT_TRUE(Enabled(AddressEntryPage::kPersonalId));
}

TEST_F(EntryPageOnMap, TheCurrentPositionGivesTheTownAndStreetWhereTheVehicleStands) {
  m_controller.fix.segment_id = m_element;
  // Sent straight to the page as a command; its section in the description lists no button for it,
  // unlike that of the tour page.
  SendMessageW(m_page->GetHwnd(), WM_COMMAND, AddressEntryPage::kCurrentPositionId, 0);
  ASSERT_TRUE(m_record.city);
  EXPECT_EQ(m_record.city->AreaId(), m_city_area);
  GeoMoleculePtr street = AddressMolecule(m_record.street);
  ASSERT_TRUE(street);
  EXPECT_EQ(ToEngineText(street->Name()), m_street);
  // A house number is optional here. If there is one, stoi reads its leading digits, so "12a"
  // would give 12, and the result must be a valid number.
  if (!m_record.house_number_text.empty()) {
    HouseNumber number{static_cast<uint16_t>(std::stoi(platform::Utf16ToUtf8(m_record.house_number_text))), 0};
    EXPECT_TRUE(number.IsValid());
  }
  EXPECT_TRUE(Enabled(AddressEntryPage::kFinishId));
  // No road element: no town and no street.
  m_controller.fix.segment_id = -1;
  SendMessageW(m_page->GetHwnd(), WM_COMMAND, AddressEntryPage::kCurrentPositionId, 0);
  EXPECT_FALSE(m_record.city);
  EXPECT_FALSE(m_record.street);
}

// Needs no device, hence no fixture. The rows for country 17 fit a look at the first character.
// Those for 48 fit a look at the third, or at the last if the text is shorter: "AB1" gives 1 and
// is postal, "ABC1" gives C and "1A" gives A, and neither is. Empty text and country 0 are never
// postal in this table.
TEST(AddressSearch, PostalCodeSearchIsDecidedByOneCharacter) {
  struct Case {
    const char16_t* text;
    uint16_t country;
    bool postal;
  };
  const Case cases[] = {
      {u"95463", 17, true},  {u"Bind", 17, false}, {u"9", 0, false},   {u"", 17, false},
      {u"AB1", 48, true},    {u"1A", 48, false},   {u"A1", 48, true},  {u"1", 48, true},
      {u"ABC1", 48, false},  {u"B9", 17, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPostalSearch(c.text, c.country), c.postal)
        << platform::Utf16ToUtf8(c.text) << " in " << c.country;
  }
}

TEST_F(EntryPageOnMap, TheTourPageTakesADestinationAndOffersThePositionOnlyWithAFix) {
  // A second page on the same record and controller as m_page. Being local, it is gone at the end
  // of the test, before TearDown releases the server.
  TourMainPage tour(m_server, &m_record.city, &m_record.second, &m_record.street, &m_record.house_number_text,
                    &m_record.point, &m_record.country, &m_controller, &m_questions);
  ShowPage(tour, true);
  SendMessageW(tour.GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  Pump();
  EXPECT_FALSE(tour.IsControlEnabled(AddressEntryPage::kCurrentPositionId));
  EXPECT_FALSE(tour.IsControlEnabled(AddressEntryPage::kTakeOnId));
  GpsData record;
  record.fix.hdop = 1.0f;
  record.fix.satellites = 6;
  // SetUp left the status without a fix, so the position button starts disabled. Update on another
  // thread only posts the news, and the button is enabled once Pump has delivered it.
  std::thread dispatch([&] { GpsStatus::Instance().Update(record.fix.Reading()); });
  dispatch.join();
  Pump();
  EXPECT_TRUE(tour.IsControlEnabled(AddressEntryPage::kCurrentPositionId));
  // The vehicle's street is taken; TakeOn hands it to the controller.
  m_controller.fix.segment_id = m_element;
  SendMessageW(tour.GetHwnd(), WM_COMMAND, AddressEntryPage::kCurrentPositionId, 0);
  ASSERT_TRUE(m_record.city);
  EXPECT_TRUE(tour.IsControlEnabled(AddressEntryPage::kTakeOnId));
  // Set after the position was taken, so the zero at the end shows that the commands that follow
  // drop a pending pick. The log shows both as page switches, 5 for TakeOn and 11 for Cancel,
  // where the navigation page's Cancel asks for Hide.
  m_controller.picked.set = 1;
  SendMessageW(tour.GetHwnd(), WM_COMMAND, AddressEntryPage::kTakeOnId, 0);
  SendMessageW(tour.GetHwnd(), WM_COMMAND, AddressEntryPage::kTourCancelId, 0);
  EXPECT_EQ(m_controller.log, "switch 5;switch 11;");
  EXPECT_EQ(m_controller.picked.set, 0);
}

}  // namespace

