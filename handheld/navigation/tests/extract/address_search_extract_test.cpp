// The address search over the real extract's base map: the place key the street box searches with gives the town
// back (the street box's first query depends on it), and the town's entry text and streets are the map's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "display/level_engine.h"
#include "handheld/navigation/address_search_lists.h"
#include "handheld/storage/archive_access.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"

namespace {

namespace fs = std::filesystem;

class AddressSearchExtract : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path maps = fs::path(NORTH_BAYREUTH_BASE_MAP) / "maps" / "basemap.lvl";
    if (!fs::exists(maps)) GTEST_SKIP() << "no base map in " << NORTH_BAYREUTH_BASE_MAP;
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
    m_engine = six::RefCntPtr<LevelEngine>(new LevelEngine(16 * 1024));
    ASSERT_TRUE(m_engine->Open(platform::Utf8ToUtf16(maps.string())));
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

}  // namespace
