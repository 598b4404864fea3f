// The address database of the real extract's base map (written by osm2base with its address list): every address
// of the list is found through the database's own tables (town, street, house number), and for every street and
// town the database answers as the map engine does (names, area ids, element ids, postal codes).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "display/level_engine.h"
#include "foundation/csv_line.h"
#include "handheld/address/address_database.h"
#include "handheld/storage/archive_access.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"

namespace {

namespace fs = std::filesystem;

// The fields stand in the order of the seven list columns, because ReadAddresses fills them by
// position. The house number stays text and is parsed where it is used.
struct Address {
  std::string town, street, postal_code, number;
  uint32_t element = 0;
  int side = 0;
  uint32_t object = 0;
};

// A file that cannot be opened gives an empty list, which the size check in SetUp then catches.
// Rows without exactly seven fields are skipped, while a seven-field row whose numeric column
// holds no number throws and fails the test.
std::vector<Address> ReadAddresses(const std::string& path) {
  std::vector<Address> addresses;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    const std::vector<std::string> f = SplitCsvLine(line);
    if (f.size() != 7) continue;
    // Texts back into the map's 8-bit form.
    addresses.push_back(Address{platform::Utf8ToCp1252(f[0]), platform::Utf8ToCp1252(f[1]),
                                platform::Utf8ToCp1252(f[2]), f[3], static_cast<uint32_t>(std::stoul(f[4])),
                                std::stoi(f[5]), static_cast<uint32_t>(std::stoul(f[6]))});
  }
  return addresses;
}

// The database hands names out capitalised word by word; the engine's street molecules keep the map's own case
// ("BT 14" against "Bt 14"): names are compared without case.
bool SameName(const std::string& a, const std::string& b) {
  return platform::Cp1252UpperString(a) == platform::Cp1252UpperString(b);
}

// Takes the common query interface, so the database and the engine are walked by the same code.
// The search is by prefix, so the visitor also meets longer names. The city is only lent for the
// duration of the visit.
template <class Visit>
void ForEachCity(IMapQuery& source, const std::string& name, Visit visit) {
  const CityIteratorPtr cities = source.FindCities(name, 0);
  auto* it = cities.Get();
  for (; it != nullptr && it->IsValid(); it->Next()) {
    if (const CityRecordPtr city = it->Current()) visit(*city);
  }
}

// The areas of the cities named exactly `name`.
std::set<int32_t> CityAreas(IMapQuery& source, const std::string& name) {
  // A set, because several cities may share a name or an area. It can contain -1, the answer of a
  // city without an area.
  std::set<int32_t> areas;
  ForEachCity(source, name, [&](const CityRecord& city) {
    if (city.Name() == name) areas.insert(city.AreaId());
  });
  return areas;
}

class AddressExtract : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path base = NORTH_BAYREUTH_BASE_MAP;
    // Both files are needed, so their absence skips the tests and does not fail them.
    if (!fs::exists(base / "db" / "DATABASE.TXT") || !fs::exists(base / "addresses.csv")) {
      GTEST_SKIP() << "no address database in " << base;
    }
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
    // The engine has to be open before the database is created, since the database uses its file
    // pool and passes queries on to it.
    m_engine = six::RefCntPtr<LevelEngine>(new LevelEngine(16 * 1024));
    ASSERT_TRUE(m_engine->Open(platform::Utf8ToUtf16((base / "maps" / "basemap.lvl").string())));
    m_database = server::CreateAddressDatabase(m_engine->GetFilePool(), server::EngineInterface(m_engine));
    ASSERT_TRUE(m_database);
    ASSERT_TRUE(m_database->Open(platform::Utf8ToUtf16((base / "db").string()), u""));
    ASSERT_TRUE(m_database->IsLoaded());
    m_addresses = ReadAddresses((base / "addresses.csv").string());
    // Keeps the tests from passing on an empty or nearly empty list.
    ASSERT_GT(m_addresses.size(), 100u);
  }

  // Declared before the database, so it is destroyed after it.
  six::RefCntPtr<LevelEngine> m_engine;
  server::IAddressDatabasePtr m_database;
  std::vector<Address> m_addresses;
};

TEST_F(AddressExtract, EveryAddressIsFoundByTownStreetAndNumber) {
  // Remembers the areas of each town, so the city search runs once per town and not once per
  // address.
  std::map<std::string, std::set<int32_t>> town_areas;
  size_t checked = 0;
  for (const Address& address : m_addresses) {
    if (address.town.empty()) continue;
    SCOPED_TRACE(address.town + " / " + address.street + " " + address.number);
    auto areas = town_areas.find(address.town);
    if (areas == town_areas.end()) areas = town_areas.emplace(address.town, CityAreas(*m_database, address.town)).first;
    ASSERT_FALSE(areas->second.empty());
    bool found = false;
    // A town name may stand for several areas, and the street may lie in any of them.
    for (const int32_t area : areas->second) {
      const ResultSetPtr streets = m_database->QueryInArea(area, ToEngineText(address.street));
      for (; streets && streets->IsValid() && !found; streets->Next()) {
        const GeoMoleculePtr street = streets->Current();
        // The query matches only the start of the name, and an area may hold several streets of
        // one name. The name check drops longer names, and the id check picks the very street of
        // the list.
        if (!SameName(street->Name(), address.street) || street->Id() != address.object) continue;
        // Parsing stops at the first character that is not a digit, so 12a is looked up as 12.
        const HouseNumber number{static_cast<uint16_t>(std::stoul(address.number)), 0};
        EXPECT_TRUE(street->HasHouseNumber(number));
        EXPECT_NE(street->LocateHouseNumber(number).cookie, -1);
        found = true;
      }
    }
    EXPECT_TRUE(found);
    ++checked;
  }
  EXPECT_GT(checked, 100u);
}

TEST_F(AddressExtract, StreetsAndTownsAnswerAsTheEngineDoes) {
  // Many addresses share a street. emplace keeps the first one for each object, so every street is
  // compared once. The pointers stay valid because the address list is not changed after SetUp.
  std::map<uint32_t, const Address*> streets;
  std::set<std::string> towns;
  for (const Address& address : m_addresses) {
    streets.emplace(address.object, &address);
    if (!address.town.empty()) towns.insert(address.town);
  }
  for (const auto& [object, address] : streets) {
    SCOPED_TRACE(address->street + " " + std::to_string(object));
    const GeoMoleculePtr own = m_database->GetGeoMolecule(object, 0);
    const GeoMoleculePtr engine = m_engine->GetGeoMoleculeByKey(static_cast<int32_t>(object), address->street, 0);
    ASSERT_TRUE(own && engine);
    EXPECT_TRUE(SameName(own->Name(), engine->Name())) << own->Name() << " / " << engine->Name();
    EXPECT_EQ(own->PostalCode().Text(), engine->PostalCode().Text());
    EXPECT_EQ(own->AreaId(), engine->AreaId());
    // Only the engine's ids are sorted, so the database must deliver its own in ascending order
    // already.
    std::vector<uint32_t> members = engine->MemberIds();
    std::sort(members.begin(), members.end());
    EXPECT_EQ(own->MemberIds(), members);
  }
  for (const std::string& town : towns) {
    SCOPED_TRACE(town);
    EXPECT_EQ(CityAreas(*m_database, town), CityAreas(*m_engine, town));
    for (const int32_t area : CityAreas(*m_database, town)) {
      // -1 means that the city has no area, so there is no name to compare.
      if (area != -1) {
        EXPECT_EQ(m_database->GetAreaName(area), m_engine->GetAreaName(area));
      }
    }
  }
}

}  // namespace
