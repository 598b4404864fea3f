// The place search of the map view on the grid town mkbasemap makes at test time (fixture desktop_shell_grid_map,
// with the town's addresses listed beside it): two countries give the country list, and a town, a street and a
// house number of the selected country, taken from that list, are found, shown and taken as a route point.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/resources/place_search_resources.h"
#include "desktop/shell/tests/search/place_search_fixture.h"
#include "platform/kernel/codepage.h"

namespace dr = desktop_resources;

namespace {

// The grid town's western country: five-digit postal codes; the eastern one has four digits.
constexpr int kWestCountry = 17;

struct Address {
  std::string town, street, number;
};

// The first address of the list whose postal code has `digits` digits and whose number is plain digits, its names
// in the 8-bit text of the dialog's entries (the list is UTF-8).
Address FirstAddress(size_t digits) {
  std::ifstream list(std::string(GRID_MAP) + "/addresses.csv");
  std::string row;
  std::getline(list, row);  // the heading
  while (std::getline(list, row)) {
    std::vector<std::string> fields;
    std::stringstream cells(row);
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    if (fields.size() < 4 || fields[0].empty() || fields[2].size() != digits) continue;
    if (fields[3].empty() || fields[3].find_first_not_of("0123456789") != std::string::npos) continue;
    return Address{platform::Utf8ToCp1252(fields[0]), platform::Utf8ToCp1252(fields[1]), fields[3]};
  }
  return Address{};
}

class PlaceSearchGridTest : public place_search_test::PlaceSearchFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenView(GRID_MAP)); }
};

TEST_F(PlaceSearchGridTest, AnAddressOfTheSelectedCountryIsFoundShownAndTakenAsARoutePoint) {
  Command(m_view, 13);
  PlaceSearchDialog* dialog = m_view->PlaceSearch();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->IsWindowVisible());
  // Two countries: their list stays, and the town entry is open for the country it selected.
  EXPECT_TRUE(dialog->IsMultiCountry());
  EXPECT_TRUE(dialog->CountryList().IsWindowVisible());
  EXPECT_EQ(dialog->CountryList().GetCount(), 2);
  EXPECT_TRUE(dialog->TownEntry().IsWindowEnabled());
  EXPECT_FALSE(dialog->StreetEntry().IsWindowEnabled());

  const Address address = FirstAddress(dialog->CountryList().GetSelectedCode() == kWestCountry ? 5 : 4);
  ASSERT_FALSE(address.town.empty()) << "no address in " << GRID_MAP << "/addresses.csv";
  Choose(*dialog, dialog->TownEntry(), address.town.substr(0, 3), address.town);
  ASSERT_TRUE(dialog->StreetEntry().IsWindowEnabled());
  Choose(*dialog, dialog->StreetEntry(), address.street.substr(0, 4), address.street);
  EXPECT_EQ(std::string(dialog->DetailLine(5).Str()).rfind("Ziel: " + address.street, 0), 0u)
      << dialog->DetailLine(5).Str();
  CWnd* number = dialog->GetDlgItem(dr::kIdcSearchNumber);
  ASSERT_NE(number, nullptr);
  ASSERT_TRUE(number->IsWindowEnabled()) << address.street << " has house numbers";
  Type(number->m_hWnd, address.number);
  EXPECT_TRUE(dialog->NumberFound());

  // Show: the house is marked and the map centred on it.
  Command(dialog, dr::kIdcSearchShow);
  ASSERT_EQ(m_view->SearchMarks().size(), 1u);
  const GeoPoint house = m_view->FoundPosition();
  EXPECT_NEAR(m_view->GetCanvas().GetCentre().x, house.x, 1e-4);
  EXPECT_NEAR(m_view->GetCanvas().GetCentre().y, house.y, 1e-4);

  Command(dialog, dr::kIdcSearchRoutePoint);
  ASSERT_EQ(m_picked.size(), 1u);
  EXPECT_EQ(m_picked[0].street, address.street);
  EXPECT_EQ(m_picked[0].house_number, address.number);
  EXPECT_EQ(m_picked[0].town_name.rfind(address.town, 0), 0u) << m_picked[0].town_name;
  EXPECT_NEAR(m_picked[0].longitude, house.x, 1e-4);
  EXPECT_NEAR(m_picked[0].latitude, house.y, 1e-4);

  // A number the street does not have.
  number->SetWindowText("");
  Type(number->m_hWnd, "9999");
  EXPECT_FALSE(dialog->NumberFound());
}

}  // namespace
