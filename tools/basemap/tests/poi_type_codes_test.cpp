#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "display/level_engine.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/tests/helpers/temp_folder.h"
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

// The level engine lists the type codes of the point objects of each area of the model, the points of the areas
// it contains included, and nothing for an unknown area or a closed map.
TEST(PoiTypeCodes, EveryAreaListsTheTypesOfItsPoints) {
  const TownModel model(SmallTown());
  platform::testing::TempFolder folder("basemap_poi_types");
  ASSERT_FALSE(folder.Path().empty());
  BaseMapResult result;
  std::string error;
  {
    platform::ScopedFakeClock clock(0, 134000000000000000ull);
    clock->SetAutoAdvance(true);
    // The table form keeps the model's area ids, so the expectation can be read off the model.
    ASSERT_TRUE(BuildBaseMap(model, folder.Path(), result, &error, IndexForm::kTables)) << error;
  }
  LevelEnginePtr engine = CreateLevelEngine(4096);
  ASSERT_TRUE(engine);
  EXPECT_TRUE(engine->GetPoiTypeCodes(model.Areas().front().id).empty()) << "no map open";
  ASSERT_TRUE(engine->Open(result.level_list));

  std::map<int32_t, int32_t> parents;
  for (const MemorySource::Area& area : model.Areas()) parents[area.id] = area.parent;
  size_t areas_with_points = 0;
  for (const MemorySource::Area& area : model.Areas()) {
    SCOPED_TRACE("area " + std::to_string(area.id) + " " + area.name);
    std::set<int32_t> expected;
    for (const TownObject& object : model.Objects()) {
      if (object.object.letter == 't' && WithinArea(parents, object.object.area_id, area.id)) {
        expected.insert(object.object.code);
      }
    }
    areas_with_points += expected.empty() ? 0 : 1;
    EXPECT_EQ(engine->GetPoiTypeCodes(area.id), expected);
  }
  EXPECT_GT(areas_with_points, 0u);
  EXPECT_TRUE(engine->GetPoiTypeCodes(987654).empty());
  engine->Close();
  EXPECT_TRUE(engine->GetPoiTypeCodes(model.Areas().front().id).empty());
}

}  // namespace
}  // namespace basemap
