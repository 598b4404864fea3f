// The address search over the real extract's base map: the place key the street box searches with gives the town
// back (the street box's first query depends on it), and the city and street lists, driven as the entry page drives
// them, give the extract's towns by name and by postal code and the town's streets, a page at a time; the entry page's
// current position on a street whose map name carries its road number takes the street by its own name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "display/level_engine.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/mapviews/page_controller.h"
#include "handheld/mapviews/tests/recording_page_controller.h"
#include "handheld/navigation/address_entry_page.h"
#include "handheld/navigation/destination.h"
#include "handheld/navigation/destination_resolve.h"
#include "handheld/testing/device_tree.h"
#include "handheld/toolkit/page_window.h"
#include "handheld/toolkit/custom_controls.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/controls/control_types.h"
#include "platform/controls/controls.h"
#include "platform/user/user.h"
#include "handheld/navigation/address_search_lists.h"
#include "handheld/storage/archive_access.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"

namespace {

namespace fs = std::filesystem;

// A server that is only its map: what the lists ask of the onboard server.
class MapOnlyServer final : public Onboard::IOnboardServer {
 public:
  explicit MapOnlyServer(RouteEnginePtr engine) : m_engine(std::move(engine)) {}
  bool OpenNetwork(const NetworkPath&) override { return false; }
  RouteResult CalculateRoute(const GpsData*, PositionQueryPtr, bool, IPercentConsumer*) override { return {}; }
  std::vector<RouteResult> CalculateMultiLeg(std::vector<PositionQueryPtr>, IPercentConsumer*) override {
    return {};
  }
  RouteResult CalculateRouteBetween(PositionQueryPtr, PositionQueryPtr, IPercentConsumer*) override { return {}; }
  PositionQueryPtr CreateRoutePoint(AddressObjectPtr, int32_t) override { return {}; }
  PositionQueryPtr CreateRoutePointFromObject(std::unique_ptr<IElementList>) override { return {}; }
  PositionQueryPtr CreateRoutePointFromValues(GeoPoint, int32_t) override { return {}; }
  PositionQueryPtr CreateRoutePointFromValue(int32_t) override { return {}; }
  void SetRouteOptions(const RouteOptions&) override {}
  RouteOptions GetRouteOptions() override { return {}; }
  bool SetElementMark(const std::vector<int32_t>&, uint8_t) override { return false; }
  bool SetElementValue(const std::vector<int32_t>&, uint8_t) override { return false; }
  bool RemoveElementMarks(const std::vector<int32_t>&) override { return false; }
  Onboard::AddressDatabasePtr GetDatasets() override { return {}; }
  RouteEnginePtr QueryRetrievalEngine() override { return m_engine; }
  traffic::TmcManagerPtr GetTmcManager() override { return {}; }
  guidance::AdvicePtr GetAdvice() override { return {}; }
  server::MapDatasetListPtr GetDatasetList() override { return {}; }
  SentenceGpsReceiverPtr UseAlternativeGpsReceiver() override { return {}; }
  void DropAlternativeGpsReceiver() override {}
  traffic::TmcReceiverPtr GetTmcReceiver() override { return {}; }
  bool DetectGpsPort(int16_t) override { return false; }
  std::vector<int32_t> RecalculateRoute(int32_t, IPercentConsumer*, bool) override { return {}; }
  void UseTrafficMessages(bool) override {}
  int32_t GetLanguage() override { return 1; }
  void SetGuidanceSettings(const Onboard::GuidanceSettingsRecord*) override {}
  void StopNavigation() override {}
  RouteResult CalculateRouteFromPoint(GeoPoint, PositionQueryPtr, bool, IPercentConsumer*) override { return {}; }
  GpsData GetPosition() override { return {}; }
  RouteCursorPtr GetRoute() override { return {}; }
  std::vector<std::string> ReopenSteps() override { return {}; }

 private:
  RouteEnginePtr m_engine;
};

class AddressSearchExtract : public toolkit_test::HostedToolkit {
 protected:
  void SetUp() override {
    const fs::path maps = fs::path(NORTH_BAYREUTH_BASE_MAP) / "maps" / "basemap.lvl";
    if (!fs::exists(maps)) GTEST_SKIP() << "no base map in " << NORTH_BAYREUTH_BASE_MAP;
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
    m_engine = six::RefCntPtr<LevelEngine>(new LevelEngine(16 * 1024));
    ASSERT_TRUE(m_engine->Open(platform::Utf8ToUtf16(maps.string())));
    m_server = Onboard::IOnboardServerPtr(new MapOnlyServer(RouteEnginePtr(m_engine)));
    m_page = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(m_page);
    m_combo = std::make_unique<ComboBoxControl>(m_page, 100, 0x78571E, 0);
    m_box = m_combo->GetHwnd();
    ASSERT_TRUE(m_box);
  }
  void TearDown() override {
    m_combo.reset();
    if (m_page) DestroyWindow(m_page);
    m_server = nullptr;
    m_engine = nullptr;
  }

  int Count() const { return static_cast<int>(SendMessageW(m_box, CB_GETCOUNT, 0, 0)); }
  std::u16string Entry(int index) const {
    WCHAR text[256] = {};
    SendMessageW(m_box, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return reinterpret_cast<const char16_t*>(text);
  }
  // The extract's one country.
  CountryRecordPtr Country() {
    const std::vector<CountryRecordPtr> countries = m_engine->ListCountries(1);
    for (const CountryRecordPtr& country : countries) {
      if (country && country->CountryCode() != 0) return country;
    }
    return {};
  }

  // The town the city box lists for its name.
  CityRecordPtr Town(const std::u16string& name) {
    for (CityIteratorPtr it = m_engine->FindCities(MapText(name), 0); it && it->IsValid(); it->Next()) {
      CityRecordPtr city = it->Current();
      if (city && city->WideName() == name) return city;
    }
    return {};
  }

  six::RefCntPtr<LevelEngine> m_engine;
  Onboard::IOnboardServerPtr m_server;
  HWND m_page = nullptr;
  std::unique_ptr<ComboBoxControl> m_combo;
  HWND m_box = nullptr;
};

TEST_F(AddressSearchExtract, BindlachsPlaceKeyGivesBindlachBack) {
  const CityRecordPtr bindlach = Town(u"Bindlach");
  ASSERT_TRUE(bindlach);
  ASSERT_NE(bindlach->PlaceId(), bindlach->AreaId()) << "the street box is enabled for a town with streets";
  const CityRecordPtr again = m_engine->GetObjectArea(static_cast<uint32_t>(bindlach->PlaceId()), 0);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->WideName(), u"Bindlach");
  EXPECT_EQ(again->AreaId(), bindlach->AreaId());
  EXPECT_EQ(CityEntryText(*m_engine, *again).rfind(u"Bindlach", 0), 0u);

  // Its streets by prefix, as the street box queries them.
  QueryOptions streets = m_engine->GetQueryOptions();
  streets.type_low = static_cast<int32_t>(kFirstStreetType);
  streets.type_end = static_cast<int32_t>(kLastStreetType) + 1;
  m_engine->SetQueryOptions(streets);
  bool found = false;
  for (ResultSetPtr it = m_engine->QueryInArea(again->AreaId(), u"Haupt"); it && it->IsValid(); it->Next()) {
    GeoMoleculePtr street = it->Current();
    ASSERT_TRUE(street);
    EXPECT_GE(street->TypeCode(), kFirstStreetType);
    EXPECT_LE(street->TypeCode(), kLastStreetType);
    found = found || StreetEntryText(*m_engine, *street).rfind(u"Hauptstraße", 0) == 0;
  }
  EXPECT_TRUE(found) << "Hauptstraße in Bindlach";
}

// A city's region is looked up by its place's key without making the place's object: every level's answer is the
// object's own, for the places of every letter's first page, and a key that names no object has none.
TEST_F(AddressSearchExtract, APlacesAreasByKeyAreThoseOfItsObject) {
  int places = 0;
  int known = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    CityIteratorPtr it = m_engine->FindCities(std::string(1, letter), 0);
    for (int i = 0; i < kCityPageSize && it && it->IsValid(); ++i, it->Next()) {
      const CityRecordPtr city = it->Current();
      ASSERT_TRUE(city);
      const MapObjectHandlePtr place = m_engine->GetObjectByKey(city->PlaceId());
      ++places;
      for (int32_t level = 0; level <= 3; ++level) {
        const int32_t expected = place ? place->AreaAncestor(level) : -1;
        EXPECT_EQ(m_engine->GetObjectAncestorByKey(city->PlaceId(), level), expected)
            << city->Name() << " at level " << level;
        known += expected != -1 ? 1 : 0;
      }
    }
  }
  EXPECT_GT(places, 26);
  EXPECT_GT(known, 0) << "the extract's places lie in areas";
  for (const int32_t key : {0, -1, std::numeric_limits<int32_t>::max()}) {
    EXPECT_EQ(m_engine->GetObjectAncestorByKey(key, 0), -1) << key;
  }
}

TEST_F(AddressSearchExtract, TownsAreFoundByNameAndByPostalCodeAPageAtATime) {
  CountryRecordPtr country = Country();
  ASSERT_TRUE(country) << "the extract names its country";
  CityList cities(m_server, &country);
  cities.SetComboBox(m_box);
  struct Case {
    const char16_t* typed;
    bool postal;
    const char16_t* listed;  // an entry that starts so
  };
  const Case cases[] = {
      {u"Bind", false, u"Bindlach"},
      {u"95463", true, u"95463 Bindlach"},
      // A character the map's code page lacks: searched as '?', which no name holds.
      {u"Bind\u4e2d", false, nullptr},
  };
  for (const Case& c : cases) {
    SetWindowTextW(m_box, c.typed);
    cities.OnEditChange();
    EXPECT_EQ(cities.PostalMode(), c.postal) << platform::Utf16ToUtf8(c.typed);
    EXPECT_LE(Count(), kCityPageSize);
    bool listed = false;
    for (int i = 0; i < Count(); ++i) listed = listed || (c.listed && Entry(i).rfind(c.listed, 0) == 0);
    EXPECT_EQ(listed, c.listed != nullptr) << platform::Utf16ToUtf8(c.typed);
  }
  // Without a country scope a postal code is searched as a name.
  CountryRecordPtr none;
  CityList unscoped(m_server, &none);
  unscoped.Search(u"95463");
  EXPECT_FALSE(unscoped.PostalMode());

  // One letter finds more towns than a page: the last entry selected loads the next six and stays selected.
  SetWindowTextW(m_box, u"B");
  cities.OnEditChange();
  ASSERT_EQ(Count(), kCityPageSize);
  SendMessageW(m_box, CB_SETCURSEL, kCityPageSize - 1, 0);
  cities.OnSelChange();
  EXPECT_GT(Count(), kCityPageSize);
  EXPECT_LE(Count(), 2 * kCityPageSize);
  EXPECT_EQ(SendMessageW(m_box, CB_GETCURSEL, 0, 0), kCityPageSize - 1);
}

TEST_F(AddressSearchExtract, TheStreetBoxListsTheTownsStreetsAndNoMotorway) {
  CityRecordPtr city = Town(u"Bindlach");
  ASSERT_TRUE(city);
  StreetList streets(m_server, &city);
  streets.SetWindows(m_box, nullptr);
  streets.Refill();
  EXPECT_EQ(Count(), kStreetPageSize);
  ASSERT_TRUE(city);
  EXPECT_EQ(city->WideName(), u"Bindlach");
  // Every street of the town, page by page: none is a motorway piece, and Hauptstraße is among them.
  bool main_street = false;
  GeoMoleculePtr street;
  for (size_t i = 0; streets.GetAt(i, street); ++i) {
    EXPECT_NE(street->TypeCode(), 1010) << platform::Utf16ToUtf8(ToEngineText(street->Name()));
    main_street = main_street || ToEngineText(street->Name()).rfind(u"Hauptstraße", 0) == 0;
  }
  EXPECT_TRUE(main_street);
  SetWindowTextW(m_box, u"Haupt");
  streets.OnEditChange();
  ASSERT_GE(Count(), 1);
  EXPECT_EQ(Entry(0).rfind(u"Hauptstraße", 0), 0u);
}

// The street box's pages against a plain scan of the town's area query, each object's areas asked of the object
// itself: the same objects in the same order (motorway pieces and other towns' objects left out) and each entry the
// object's own entry text; for the streets and a category, each refilled twice for the same town (the second refill
// searches the place record the first one took).
TEST_F(AddressSearchExtract, TheStreetBoxListsWhatAPlainScanOfTheTownFinds) {
  const PoiTypeRecord kinds[] = {{}, {u"All points of interest", 100, 930}};
  for (const PoiTypeRecord& type : kinds) {
    CityRecordPtr city = Town(u"Bindlach");
    ASSERT_TRUE(city);
    StreetList streets(m_server, &city);
    streets.SetWindows(m_box, nullptr);
    streets.SetType(type);
    for (int round = 0; round < 2; ++round) {
      streets.Refill();
      for (int count = 0; count != Count();) {
        count = Count();
        streets.FillPage(static_cast<size_t>(count));
      }
      ASSERT_TRUE(city);
      const int32_t town = city->AreaId();
      QueryOptions options = m_engine->GetQueryOptions();
      options.types.clear();
      options.type_low = type.first == -1 ? static_cast<int32_t>(kFirstStreetType) : type.first;
      options.type_end = type.first == -1 ? static_cast<int32_t>(kLastStreetType) + 1 : type.last;
      m_engine->SetQueryOptions(options);
      std::vector<std::u16string> expected;
      for (ResultSetPtr it = m_engine->QueryInArea(town, u""); it && it->IsValid(); it->Next()) {
        GeoMoleculePtr object = it->Current();
        ASSERT_TRUE(object);
        bool in_town = object->AreaId() == town;
        for (int32_t level = 0; level <= 3; ++level) in_town = in_town || object->AncestorArea(level) == town;
        if (object->TypeCode() != 1010 && in_town) expected.push_back(StreetEntryText(*m_engine, *object));
      }
      const std::string what = platform::Utf16ToUtf8(type.name.empty() ? u"streets" : type.name);
      EXPECT_GT(expected.size(), static_cast<size_t>(kStreetPageSize)) << what;
      ASSERT_EQ(Count(), static_cast<int>(expected.size())) << what << ", refill " << round;
      for (int i = 0; i < Count(); ++i) EXPECT_EQ(Entry(i), expected[static_cast<size_t>(i)]) << what << " " << i;
    }
  }
}

// A box without the toolkit's one-step message (the system's combo box) takes a page entry by entry.
TEST_F(AddressSearchExtract, ABoxWithoutTheOneStepFillTakesThePageEntryByEntry) {
  platform::RegisterSystemControls();
  HWND system_box = CreateWindowExW(0, u"ComboBox", u"", WS_POPUP | CBS_DROPDOWN, 0, 0, 224, 200, nullptr, nullptr,
                                    nullptr, nullptr);
  ASSERT_TRUE(system_box);
  CountryRecordPtr country = Country();
  CityList toolkit_cities(m_server, &country);
  toolkit_cities.SetComboBox(m_box);
  CityList system_cities(m_server, &country);
  system_cities.SetComboBox(system_box);
  for (CityList* cities : {&toolkit_cities, &system_cities}) {
    cities->Search(u"B");
    cities->FillPage(0);
  }
  ASSERT_EQ(Count(), kCityPageSize);
  ASSERT_EQ(SendMessageW(system_box, CB_GETCOUNT, 0, 0), kCityPageSize);
  for (int i = 0; i < kCityPageSize; ++i) {
    WCHAR text[256] = {};
    SendMessageW(system_box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), Entry(i)) << i;
  }
  DestroyWindow(system_box);
}

TEST_F(AddressSearchExtract, TheLastChosenCountryIsRememberedAndADamagedOneGivesTheFirst) {
  CountryRecordPtr country = Country();
  ASSERT_TRUE(country);
  const int code = country->CountryCode();
  struct Case {
    const char* stored;  // LastKnownCountry before the fill; null: none
    int selected;        // the code chosen and stored again
  };
  const std::string own = std::to_string(code);
  const Case cases[] = {{nullptr, 0}, {own.c_str(), code}, {"-5", 0}, {"99999999999", 0}, {"abc", 0}};
  for (const Case& c : cases) {
    std::string ini = "[Preferences]\r\n";
    if (c.stored) ini += std::string("LastKnownCountry=") + c.stored + "\r\n";
    // The lists remember the country in the program folder's TX.ini.
    std::ofstream(m_folder / "TX.ini", std::ios::binary | std::ios::trunc) << ini;
    frame::IniCache::Instance().ResetForTesting();
    CountryList countries(m_server);
    countries.SetWindows(m_box, nullptr);
    countries.Fill();
    ASSERT_TRUE(countries.HasEntries());
    CountryRecordPtr selected;
    ASSERT_TRUE(countries.GetAt(countries.Selected(), selected));
    // Without a stored country the first entry is taken, whatever its code.
    const int expected = c.selected != 0 ? c.selected : countries.Records().front()->CountryCode();
    EXPECT_EQ(selected->CountryCode(), expected) << (c.stored ? c.stored : "none");
    EXPECT_EQ(IniReadInt(u"Preferences", u"LastKnownCountry", SettingsIniPath(), -1), expected);
  }
}

// The controller as the entry page sees it: only the vehicle's fix.
class FixOnlyController final : public mapviews_test::RecordingPageController {
 public:
  bool HasGpsFix() override { return true; }
  const GpsData* GetGpsData() override { return &fix; }

  GpsData fix;
};

constexpr char kTourSection[] =
    "[TourMainPage]\r\nSize=240,320\r\nStatus=8,4,232,32\r\nCountryStatic=8,34,80,50\r\n"
    "CountryCb=84,34,232,50,8\r\nCityStatic=8,52,232,68\r\nCityCb=8,68,232,84,8\r\nTypeStatic=8,86,80,102\r\n"
    "TypeCb=84,86,232,102,8\r\nStreetStatic=8,104,232,120\r\nStreetCb=8,120,232,136,8\r\n"
    "HNumStatic=8,140,80,156\r\nHNum=84,140,148,156,32\r\nTakeOn=8,230,116,252,2\r\n"
    "CurrentPos=124,230,232,252,2\r\nShowOnMap=8,256,116,278,2\r\nCancel=124,256,232,278,2\r\n";

TEST_F(AddressSearchExtract, TheCurrentPositionOnAStreetWithItsRoadNumberTakesTheStreetByItsOwnName) {
  // The vehicle stands in front of Bindlach, Hauptstraße 12, whose piece the map names with the road's number.
  int32_t element = -1;
  ObjectQuerySource& objects = *m_engine;
  for (ResultSetIteratorPtr it = objects.QueryObjects(DegreeRect{11.5955f, 50.0052f, 11.5963f, 50.0058f},
                                                      static_cast<int32_t>(kFirstStreetType),
                                                      static_cast<int32_t>(kLastStreetType) + 1);
       it && it->IsValid() && element == -1; it->Next()) {
    const MapObjectHandlePtr object = m_engine->GetObjectByKey(static_cast<int32_t>(it->CurrentId()));
    if (object && object->NameText() == u"Hauptstraße/St 2183") element = static_cast<int32_t>(it->CurrentId());
  }
  ASSERT_NE(element, -1) << "no piece named \"Hauptstraße/St 2183\" at the door";

  handheld::testing::DeviceTree tree("current_position_extract");
  tree.Enter();
  ASSERT_TRUE(tree.WriteFile("Travonix/ScreenDescEngCE.dat", kTourSection));
  ASSERT_TRUE(tree.WriteFile("Travonix/ScreenDescGerCE.dat", kTourSection));
  ResetFileLocationsForTesting();
  frame::IniCache::Instance().ResetForTesting();
  {
    FixOnlyController controller;
    controller.fix.segment_id = element;
    DestinationRecord record;
    TourMainPage page(m_server, &record.city, &record.second, &record.street, &record.house_number_text,
                      &record.point, &record.country, &controller);
    ShowPage(page, true);
    SendMessageW(page.GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
    SendMessageW(page.GetHwnd(), WM_COMMAND, AddressEntryPage::kCurrentPositionId, 0);
    ASSERT_TRUE(record.city);
    EXPECT_EQ(record.city->WideName(), u"Bindlach");
    const GeoMoleculePtr street = AddressMolecule(record.street);
    ASSERT_TRUE(street) << "the street was looked up with the road number in its name";
    EXPECT_EQ(ToEngineText(street->Name()), u"Hauptstraße");
    WCHAR shown[64] = {};
    GetWindowTextW(page.ControlWindow(AddressEntryPage::kStreetBoxId), shown, 64);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(shown)).rfind(u"Hauptstraße", 0), 0u);
    ShowPage(page, false);
  }
  ResetFileLocationsForTesting();
  tree.Leave();
}

}  // namespace
