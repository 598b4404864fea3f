// The navigation data functions over a real map: the grid town's device (made once by mkdevice), opened by the
// onboard server as the program opens it. A destination filed in the Recent list carries the names the map gives its
// street piece, the logbook names the same place, and the category list asks the map for a town's types.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "display/level_engine.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/frame/file_locations.h"
#include "handheld/navigation/destination_list.h"
#include "handheld/navigation/destination_resolve.h"
#include "handheld/navigation/poi_category.h"
#include "handheld/navigation/tests/map/grid_server_device.h"
#include "handheld/navigation/trip_logbook.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"

namespace {

class NavigationOnMap : public navigation_test::GridServerDevice {
 protected:
  NavigationOnMap() : GridServerDevice("navigation_map") {}
  void SetUp() override { OpenDevice(); }
};

TEST_F(NavigationOnMap, AFiledDestinationCarriesTheNamesOfItsStreetPiece) {
  // Half way between two crossings of the grid: one street piece.
  const PositionQueryPtr point = m_server->CreateRoutePointFromValues(GeoPoint{11.502f, 49.904f}, -1);
  ASSERT_TRUE(point);
  const int32_t element = point->SingleElementId();
  ASSERT_NE(element, -1);

  DestinationEntry entry;
  entry.route_point = point;
  entry.first_text = u"Town";
  entry.second_text = u"Street";
  entry.house_number = HouseNumber{3, 0};
  EnginePlaceSource places(m_server);
  ASSERT_TRUE(AddToDestinationList(places, u"Recent", kRecentListLength, entry, u""));
  const std::vector<std::u16string> recent = ReadDestinationList(SettingsIniPath(), u"Recent");
  ASSERT_EQ(recent.size(), 1u);
  ParsedDestination parsed;
  ParseDestinationString(recent[0], parsed);
  EXPECT_EQ(parsed.kind, 2);
  EXPECT_EQ(parsed.second, u"Street 3");
  EXPECT_NEAR(parsed.x, point->GetPosition().x, 1e-5);
  EXPECT_NEAR(parsed.y, point->GetPosition().y, 1e-5);

  // The map's own answers for that piece: its name, and the city whose area holds it with that city's postal code.
  RouteEnginePtr engine = m_server->QueryRetrievalEngine();
  MapObjectHandlePtr object = engine->GetObjectByKey(element);
  ASSERT_TRUE(object);
  EXPECT_FALSE(object->NameText().empty());
  EXPECT_EQ(parsed.object_text, object->NameText());
  EXPECT_EQ(parsed.map_street, object->NameText().substr(0, object->NameText().find(u'/')));
  ASSERT_NE(parsed.map_city, u" ") << "the grid's street pieces lie in towns";
  bool city_found = false;
  for (CityIteratorPtr cities = engine->FindCities(MapText(parsed.map_city), 0); cities && cities->IsValid();
       cities->Next()) {
    const CityRecordPtr city = cities->Current();
    if (city && ToEngineText(city->Name()) == parsed.map_city && city->AreaId() == CityAreaOf(*object)) {
      city_found = true;
      EXPECT_EQ(parsed.city_qualifier == u" " ? std::u16string() : parsed.city_qualifier,
                ToEngineText(std::string(city->PostalCodeText(), strnlen(city->PostalCodeText(), 16))));
    }
  }
  EXPECT_TRUE(city_found) << "no city of the name the descriptor gives";

  // The logbook names the same place.
  DeviceLogbookServices services([this] { return m_server; });
  const LogbookPlace place = services.PlaceAt(element);
  EXPECT_EQ(place.street, parsed.object_text);
  EXPECT_EQ(place.city, parsed.map_city);
  EXPECT_TRUE(services.PlaceAt(-1).street.empty());
  EXPECT_TRUE(places.PlaceOf(0x7FFFFFFF).object_text.empty());
}

TEST_F(NavigationOnMap, TheCategoryListAsksTheMapForATownsTypes) {
  ServerPoiCategorySource source(m_server);
  EXPECT_EQ(source.Language(), m_server->GetLanguage());
  const PositionQueryPtr point = m_server->CreateRoutePointFromValues(GeoPoint{11.502f, 49.904f}, -1);
  ASSERT_TRUE(point);
  MapObjectHandlePtr object = m_server->QueryRetrievalEngine()->GetObjectByKey(point->SingleElementId());
  ASSERT_TRUE(object);
  PoiTypeList list(source);
  list.SetRecords({{u"Streets", -1, -1}, {u"All", 100, 930}, {u"Anything", 0, 0x7FFFFFFF}, {u"POIs", 100, 930}});
  // The grid carries no points of interest, only the town's other point objects: the category of every code
  // shows, the point-of-interest range does not.
  ASSERT_NE(CityAreaOf(*object), -1);
  list.RefreshForCity(CityAreaOf(*object));
  EXPECT_EQ(list.Index(), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(NavigationOnMap, AStoredDestinationIsFoundByItsNameNearItsPositionOrInItsPlace) {
  RouteEnginePtr engine = m_server->QueryRetrievalEngine();
  const PositionQueryPtr point = m_server->CreateRoutePointFromValues(GeoPoint{11.502f, 49.904f}, -1);
  ASSERT_TRUE(point);
  MapObjectHandlePtr object = engine->GetObjectByKey(point->SingleElementId());
  ASSERT_TRUE(object);
  const std::u16string street = object->NameText().substr(0, object->NameText().find(u'/'));
  const int32_t town_area = CityAreaOf(*object);
  const std::u16string town = engine->GetAreaName(town_area);
  ASSERT_FALSE(street.empty());
  ASSERT_FALSE(town.empty());
  std::u16string postal_code;
  for (CityIteratorPtr cities = engine->FindCities(MapText(town), 0); cities && cities->IsValid(); cities->Next()) {
    const CityRecordPtr city = cities->Current();
    if (city && city->AreaId() == town_area) {
      postal_code = ToEngineText(std::string(city->PostalCodeText(), strnlen(city->PostalCodeText(), 16)));
    }
  }
  ASSERT_FALSE(postal_code.empty()) << "the grid's towns have postal codes";
  std::u16string lower = street;
  for (char16_t& c : lower) c = platform::Utf16Lower(c);

  const struct {
    const char* what;
    GeoPoint at;
    std::u16string name;
    std::u16string place;
    bool found;
  } cases[] = {
      {"near its position", {11.502f, 49.904f}, street, u"", true},
      {"near its position, in other letter case", {11.502f, 49.904f}, lower, u"", true},
      {"far away, in its place", {11.9f, 49.0f}, street, town, true},
      {"far away, in its postal code", {11.9f, 49.0f}, street, postal_code, true},
      {"far away without a place", {11.9f, 49.0f}, street, u"", false},
      {"far away in a place of another name", {11.9f, 49.0f}, street, town + u"x", false},
      {"a name the map lacks", {11.502f, 49.904f}, u"Nowhere Lane", town, false},
      {"no name", {11.502f, 49.904f}, u"", town, false},
  };
  for (const auto& c : cases) {
    const GeoMoleculePtr found = ResolveDestination(m_server, c.at.x, c.at.y, c.name, c.place);
    EXPECT_EQ(static_cast<bool>(found), c.found) << c.what;
    if (!found) continue;
    EXPECT_EQ(ToEngineText(platform::Cp1252UpperString(found->Name())),
              ToEngineText(platform::Cp1252UpperString(MapText(street))))
        << c.what;
    EXPECT_TRUE(ObjectHasNameId(*engine, town_area, *found)) << c.what;
    EXPECT_FALSE(ObjectHasNameId(*engine, 99999999, *found)) << c.what;
    // A route point made from it lies on the street.
    const PositionQueryPtr again = m_server->CreateRoutePoint(MakeAddressObject(found), 0);
    ASSERT_TRUE(again) << c.what;
    EXPECT_NE(again->GetCount(), 0) << c.what;
  }
}

}  // namespace
