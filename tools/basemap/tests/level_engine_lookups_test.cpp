// The level engine's area lookups over a base map with index tables: the point types of an area, area and type
// names.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "BasicComp/RetrievalEngine/Code/engine_flavour.h"
#include "BasicComp/RetrievalEngine/Code/name_search_key.h"
#include "display/level_engine.h"
#include "platform/kernel/clock.h"
#include "platform/testing/temp_folder.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/tests/small_town.h"
#include "tools/basemap/town_model.h"

namespace basemap {
namespace {

// Whether `area` is `ancestor` or lies below it in the model's area tree.
bool WithinArea(const std::map<int32_t, int32_t>& parents, int32_t area, int32_t ancestor) {
  for (int depth = 0; area >= 0 && depth < 64; ++depth) {
    if (area == ancestor) return true;
    const auto parent = parents.find(area);
    area = parent == parents.end() ? -1 : parent->second;
  }
  return false;
}

// The small town in the table form, which keeps the model's area ids, so expectations can be read off the model,
// and a level engine not yet opened on it.
class LevelEngineLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    std::string error;
    platform::ScopedFakeClock clock(0, 134000000000000000ull);
    clock->SetAutoAdvance(true);
    ASSERT_TRUE(BuildBaseMap(m_model, m_folder.Path(), m_result, &error, IndexForm::kTables)) << error;
    m_engine = CreateLevelEngine(4096);
    ASSERT_TRUE(m_engine);
  }

  const TownModel m_model{SmallTown()};
  platform::testing::TempFolder m_folder{"basemap_level_lookups"};
  BaseMapResult m_result;
  LevelEnginePtr m_engine;
};

// The level engine lists the type codes of the point objects of each area of the model, the points of the areas
// it contains included, and nothing for an unknown area or a closed map.
TEST_F(LevelEngineLookups, EveryAreaListsTheTypesOfItsPoints) {
  EXPECT_TRUE(m_engine->GetPoiTypeCodes(m_model.Areas().front().id).empty()) << "no map open";
  ASSERT_TRUE(m_engine->Open(m_result.level_list));

  std::map<int32_t, int32_t> parents;
  for (const MemorySource::Area& area : m_model.Areas()) parents[area.id] = area.parent;
  size_t areas_with_points = 0;
  for (const MemorySource::Area& area : m_model.Areas()) {
    SCOPED_TRACE("area " + std::to_string(area.id) + " " + area.name);
    std::set<int32_t> expected;
    for (const TownObject& object : m_model.Objects()) {
      if (object.object.letter == 't' && WithinArea(parents, object.object.area_id, area.id)) {
        expected.insert(object.object.code);
      }
    }
    areas_with_points += expected.empty() ? 0 : 1;
    EXPECT_EQ(m_engine->GetPoiTypeCodes(area.id), expected);
  }
  EXPECT_GT(areas_with_points, 0u);
  EXPECT_TRUE(m_engine->GetPoiTypeCodes(987654).empty());
  m_engine->Close();
  EXPECT_TRUE(m_engine->GetPoiTypeCodes(m_model.Areas().front().id).empty());
}

// The names of areas and types come from the first level in the build's text form: the model's area names (as the
// map stores them, capitalised) and the type table's names.
TEST_F(LevelEngineLookups, AreaAndTypeNamesComeInTheBuildsTextForm) {
  EXPECT_TRUE(m_engine->GetAreaName(m_model.Areas().back().id).empty()) << "no map open";
  ASSERT_TRUE(m_engine->Open(m_result.level_list));
  for (const MemorySource::Area& area : m_model.Areas()) {
    if (area.parent < 0) continue;  // countries are named by their country records
    std::string expected = area.name;
    CapitaliseName(expected.data(), expected.data() + expected.size());
    EXPECT_EQ(m_engine->GetAreaName(area.id), ToEngineText(expected)) << area.name;
  }
  EXPECT_TRUE(m_engine->GetAreaName(987654).empty());
  const std::string town_type = m_engine->GetTypeName(kTownCode);
  ASSERT_FALSE(town_type.empty());
  EXPECT_EQ(m_engine->GetTypeText(kTownCode), ToEngineText(town_type));
  EXPECT_TRUE(m_engine->GetTypeText(31999).empty());
}

}  // namespace
}  // namespace basemap
