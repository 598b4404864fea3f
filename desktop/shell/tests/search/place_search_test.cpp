// The place search of the map view on the real base map of the north of Bayreuth (fixture north_bayreuth_base_map),
// driven on the headless host: Hauptstraße in Bindlach found and shown; a house number of a Bindlach street that
// has them found, shown and taken as a route point; the window kept with its entries when closed and reopened,
// locked while the view is busy, gone when the view is hidden; and the rules for typed house numbers and bracketed
// names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "desktop/resources/map_view_resources.h"
#include "desktop/resources/place_search_resources.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/shell/map_view.h"
#include "desktop/shell/tests/search/place_search_fixture.h"
#include "desktop/shell/tests/window_test_support.h"
#include "foundation/poi_table.h"
#include "platform/host/host.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "platform/user/modal_hook.h"
#include "platform/user/window_host.h"

namespace dr = desktop_resources;

namespace {

TEST(PlaceSearchRules, TypedHouseNumbers) {
  const struct {
    const char* typed;
    const char* kept;
    uint16_t value;
  } cases[] = {
      {"12", "12", 12},       {"0123", "123", 123},     {"1234567", "12345", 12345}, {"12a", "12", 12},
      {"a12", "12", 12},      {"99999", "99999", 65534}, {"65535", "65535", 65534}, {"0", "", 0},
      {"", "", 0},            {"000", "", 0},           {"12345x6", "12345", 12345},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const CString kept = PlaceSearchDialog::CleanHouseNumber(c.typed);
    EXPECT_EQ(std::string(kept.Str()), c.kept);
    EXPECT_EQ(PlaceSearchDialog::HouseNumberValue(kept), c.value);
  }
}

TEST(PlaceSearchRules, BracketedPartsAreCutOnlyAfterTheFourthCharacter) {
  const struct {
    const char* text;
    const char* kept;
  } cases[] = {
      {"Bindla (Bayreuth)", "Bindla"}, {"Abc(x)", "Abc(x)"}, {"Ab (x)", "Ab (x)"},
      {"Abcd(x)", "Abc"},              {"Bindlach", "Bindlach"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PlaceSearchDialog::CutBracket(c.text), c.kept) << c.text;
}

class PlaceSearchTest : public place_search_test::PlaceSearchFixture {
 protected:
  void SetUp() override {
    m_map = NORTH_BAYREUTH_BASE_MAP;
    if (!std::filesystem::exists(m_map + "/maps")) GTEST_SKIP() << "no base map (fixture north_bayreuth_base_map)";
    ASSERT_NO_FATAL_FAILURE(OpenView(m_map));
  }

  // The first address of `street` in `town` the base-map builder listed: the street and the number.
  std::pair<std::string, std::string> AddressOf(const std::string& town, const std::string& street) {
    std::ifstream list(m_map + "/addresses.csv");
    std::string row;
    const std::string prefix = town + "," + street + ",";
    while (std::getline(list, row)) {
      if (row.rfind(prefix, 0) != 0) continue;
      std::vector<std::string> fields;
      std::stringstream cells(row);
      for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
      if (fields.size() >= 4) return {street, fields[3]};
    }
    return {street, ""};
  }
  void RedrawCanvas() {
    ::RedrawWindow(m_view->GetCanvas().GetWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    m_driver.RunUntilIdle();
  }
  COLORREF CanvasPixel(int x, int y) {
    const HWND canvas = m_view->GetCanvas().GetWindow();
    HDC dc = ::GetDC(canvas);
    const COLORREF colour = ::GetPixel(dc, x, y);
    ::ReleaseDC(canvas, dc);
    return colour;
  }
  std::string TextOf(CWnd& window) {
    CString text;
    window.GetWindowText(text);
    return text.Str();
  }

  std::string m_map;
};

TEST_F(PlaceSearchTest, HauptstrasseInBindlachIsShownAndANumberedHouseBecomesARoutePoint) {
  Command(m_view, 13);
  PlaceSearchDialog* dialog = m_view->PlaceSearch();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->IsWindowVisible());
  // One country: no country list, the town entry in its place and enabled.
  EXPECT_FALSE(dialog->IsMultiCountry());
  EXPECT_FALSE(dialog->CountryList().IsWindowVisible());
  EXPECT_TRUE(dialog->TownEntry().IsWindowEnabled());
  EXPECT_FALSE(dialog->StreetEntry().IsWindowEnabled());

  Choose(*dialog, dialog->TownEntry(), "Bindl", "Bindlach");
  ASSERT_TRUE(dialog->StreetEntry().IsWindowEnabled());
  // Hauptstraße without a number: showing it marks the street's objects.
  Choose(*dialog, dialog->StreetEntry(), "Hauptstr", "Hauptstra");
  EXPECT_EQ(std::string(dialog->DetailLine(5).Str()).rfind("Ziel: Hauptstra", 0), 0u) << dialog->DetailLine(5).Str();
  const std::string town_line = dialog->DetailLine(3).Str();
  EXPECT_NE(town_line.find("Bindlach"), std::string::npos) << town_line;
  Command(dialog, dr::kIdcSearchShow);
  EXPECT_FALSE(m_view->SearchMarks().empty());
  EXPECT_EQ(m_view->FoundPosition().x, -1.0f);
  // Its number field is open and, once the street's list is closed as a click on its line closes it, takes a
  // click at its middle (the street entry is one field high, above it): the map has number 12 on it.
  CWnd* number = dialog->GetDlgItem(dr::kIdcSearchNumber);
  ASSERT_NE(number, nullptr);
  ASSERT_TRUE(number->IsWindowEnabled()) << "Hauptstraße has house numbers";
  dialog->StreetEntry().ShowDropDown(FALSE);
  RECT number_client{};
  ::GetClientRect(number->m_hWnd, &number_client);
  m_driver.Click(number->m_hWnd, POINT{number_client.right / 2, number_client.bottom / 2});
  m_driver.RunUntilIdle();
  EXPECT_EQ(::GetFocus(), number->m_hWnd);
  Type(number->m_hWnd, "12");
  EXPECT_TRUE(dialog->NumberFound());

  // A street of Bindlach with house numbers in the map, and one of its numbers, from the map's address list.
  const auto [street, house_number] = AddressOf("Bindlach", "Am Rain");
  ASSERT_FALSE(house_number.empty()) << "no address of Am Rain in " << m_map << "/addresses.csv";
  Choose(*dialog, dialog->StreetEntry(), street, street);
  ASSERT_TRUE(number->IsWindowEnabled()) << "the street has house numbers";
  Type(number->m_hWnd, house_number);
  EXPECT_TRUE(dialog->NumberFound());
  EXPECT_EQ(TextOf(*number), house_number);

  // Show: the placed house is marked and the map centred on it.
  Command(dialog, dr::kIdcSearchShow);
  ASSERT_EQ(m_view->SearchMarks().size(), 1u);
  const GeoPoint house = m_view->FoundPosition();
  EXPECT_NEAR(house.x, 11.61, 0.05);
  EXPECT_NEAR(house.y, 49.98, 0.03);
  EXPECT_NEAR(m_view->GetCanvas().GetCentre().x, house.x, 1e-4);
  // Drawn over the map: a red ring in a black one around the house.
  const POINT pixel = m_view->GetCanvas().WorldToScreen(house);
  RedrawCanvas();
  std::string rings;  // outwards from the house: r red, b black, - the map
  for (int dx = 0; dx <= 20; ++dx) {
    const COLORREF colour = CanvasPixel(pixel.x + dx, pixel.y);
    const char kind = colour == RGB(255, 0, 0) ? 'r' : colour == RGB(0, 0, 0) ? 'b' : '-';
    if (rings.empty() || rings.back() != kind) rings += kind;
  }
  EXPECT_EQ(rings, "rb-");

  // The route point carries the place's texts and the house's position.
  Command(dialog, dr::kIdcSearchRoutePoint);
  ASSERT_EQ(m_picked.size(), 1u);
  EXPECT_EQ(m_picked[0].street, street);
  EXPECT_EQ(m_picked[0].house_number, house_number);
  EXPECT_EQ(m_picked[0].town_name.rfind("Bindlach", 0), 0u) << m_picked[0].town_name;
  // The town from the house's area chain; it stands for the district Bindlach does not have.
  EXPECT_EQ(m_picked[0].town, "Bindlach");
  EXPECT_EQ(m_picked[0].district, "Bindlach");
  EXPECT_NEAR(m_picked[0].longitude, house.x, 1e-4);
  EXPECT_NEAR(m_picked[0].latitude, house.y, 1e-4);
  EXPECT_EQ(m_picked[0].radius_km, RoutePoint::kDefaultRadiusKm);

  // A number the street does not have: the cross picture.
  Type(number->m_hWnd, "999");
  EXPECT_FALSE(dialog->NumberFound());

  // Typing is cleaned as it goes: a leading zero and letters vanish, five digits at most stay.
  number->SetWindowText("");
  Type(number->m_hWnd, "0a123");
  EXPECT_EQ(TextOf(*number), "123");
  Type(number->m_hWnd, "4567");
  EXPECT_EQ(TextOf(*number), "12345");
}

TEST_F(PlaceSearchTest, TheWindowKeepsItsEntriesWhenClosedAndIsLockedWhileTheViewIsBusy) {
  Command(m_view, 13);
  PlaceSearchDialog* dialog = m_view->PlaceSearch();
  ASSERT_NE(dialog, nullptr);
  Choose(*dialog, dialog->TownEntry(), "Bindl", "Bindlach");
  const std::string town = TextOf(dialog->TownEntry());
  ASSERT_FALSE(town.empty());

  Command(dialog, dr::kIdcSearchClose);
  EXPECT_FALSE(dialog->IsWindowVisible());
  Command(m_view, 13);
  EXPECT_EQ(m_view->PlaceSearch(), dialog);
  EXPECT_TRUE(dialog->IsWindowVisible());
  EXPECT_EQ(TextOf(dialog->TownEntry()), town);
  EXPECT_TRUE(dialog->StreetEntry().IsWindowEnabled());

  m_view->SetBusy(true);
  EXPECT_FALSE(dialog->IsWindowEnabled());
  m_view->SetBusy(false);
  EXPECT_TRUE(dialog->IsWindowEnabled());

  // The route point button only in the route panel.
  m_view->SetPanelMode(CMapView::kAreaPanel);
  Command(m_view, 13);
  EXPECT_FALSE(dialog->GetDlgItem(dr::kIdcSearchRoutePoint)->IsWindowVisible());

  // Another map, or the view hidden: the window goes.
  m_view->ShowWindow(SW_HIDE);
  m_driver.RunUntilIdle();
  EXPECT_EQ(m_view->PlaceSearch(), nullptr);
}

TEST_F(PlaceSearchTest, ATownAloneZoomsToTheTownAndF1AsksTheFrameForTheHelpFile) {
  Command(m_view, 13);
  PlaceSearchDialog* dialog = m_view->PlaceSearch();
  ASSERT_NE(dialog, nullptr);
  Choose(*dialog, dialog->TownEntry(), "Bindl", "Bindlach");
  const MapObjectHandlePtr town = dialog->TownEntry().CurrentItem();
  ASSERT_TRUE(town);
  const DegreeRect box = town->BoundsDegrees();
  Command(dialog, dr::kIdcSearchShow);
  const GeoPoint centre = m_view->GetCanvas().GetCentre();
  EXPECT_NEAR(centre.x, (box.x1 + box.x2) / 2, 0.01);
  EXPECT_NEAR(centre.y, (box.y1 + box.y2) / 2, 0.01);
  EXPECT_TRUE(m_view->SearchMarks().empty());

  struct HelpAnswer {
    HandlerList links;
    HandlerList& Links() { return links; }
    void Answer(CString* path) { *path = "C:\\Programme\\Hilfe.chm"; }
  } frame;
  m_view->HelpFileRequested.Connect(&frame, &HelpAnswer::Answer);
  HELPINFO info{};
  info.cbSize = sizeof(info);
  const uint64_t mark = platform::DebugLogWritten();
  EXPECT_EQ(dialog->SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info)), TRUE);
  const std::vector<std::string> log = platform::DebugLogSince(mark);
  const std::string request =
      "HtmlHelp C:\\Programme\\Hilfe.chm::/Auswahl_einer_Route_mit_Korridor.htm#RoutenpunkteAuswaehlen";
  EXPECT_NE(std::find(log.begin(), log.end(), request), log.end());
}

TEST_F(PlaceSearchTest, APoiCategoryLimitsTheNameSearchToItsTypes) {
  // An installation with its key and a German type table: one category of the street types, one of a type the
  // map does not hold.
  platform::testing::TempFolder install("place_search_install");
  platform::ScopedSetting program_folder("program_folder", install.Path());
  const std::filesystem::path folder(install.Path());
  ASSERT_TRUE(platform::testing::WriteFileBytes(folder / "PoiKey.ini", std::string_view("[Poi]\nKey=47305852\n")));
  const PoiKey key = {'4', '7', '3', '0', '5', '8', '5', '2'};
  const auto table = WritePoiTable({{"Tankstelle", 7311, 7311}, {"Strassen", 1005, 1090}}, key);
  ASSERT_TRUE(table.has_value());
  ASSERT_TRUE(platform::testing::WriteFileBytes(folder / "German_Poitypes.bin", *table));
  m_view->SetInstallFolder(install.Path().c_str());

  Command(m_view, 13);
  PlaceSearchDialog* dialog = m_view->PlaceSearch();
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->CategoryList().GetCount(), 2);
  Choose(*dialog, dialog->TownEntry(), "Bindl", "Bindlach");
  CWnd* poi_mode = dialog->GetDlgItem(dr::kIdcSearchPoiMode);
  ASSERT_TRUE(poi_mode->IsWindowEnabled());
  dialog->GetDlgItem(dr::kIdcSearchStreetMode)->SendMessage(BM_SETCHECK, BST_UNCHECKED);
  poi_mode->SendMessage(BM_SETCHECK, BST_CHECKED);
  Command(dialog, dr::kIdcSearchPoiMode);
  EXPECT_FALSE(dialog->IsStreetMode());
  EXPECT_FALSE(dialog->StreetEntry().IsWindowEnabled());
  ASSERT_TRUE(dialog->PoiNameEntry().IsWindowEnabled());

  // The first category is chosen: nothing of its type is named so.
  const HWND poi_edit = ::GetWindow(dialog->PoiNameEntry().m_hWnd, GW_CHILD);
  Type(poi_edit, "Am Rain");
  EXPECT_EQ(dialog->PoiNameEntry().GetCount(), 0);

  // The street category finds the street by its name, and it becomes a route point.
  dialog->CategoryList().SetCurSel(1);
  dialog->SendMessage(WM_COMMAND, MAKEWPARAM(dr::kIdcSearchCategory, CBN_SELENDOK),
                      reinterpret_cast<LPARAM>(dialog->CategoryList().m_hWnd));
  m_driver.RunUntilIdle();
  EXPECT_EQ(TextOf(dialog->PoiNameEntry()), "") << "a new category starts the name again";
  Choose(*dialog, dialog->PoiNameEntry(), "Am Rain", "Am Rain");
  Command(dialog, dr::kIdcSearchRoutePoint);
  ASSERT_EQ(m_picked.size(), 1u);
  EXPECT_EQ(m_picked[0].street, "Am Rain");
  EXPECT_EQ(m_picked[0].house_number, "");
  EXPECT_NEAR(m_picked[0].longitude, 11.61, 0.05);
}

}  // namespace
