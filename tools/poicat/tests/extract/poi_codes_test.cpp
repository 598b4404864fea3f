// The points of interest of the real extract's base map (the shared conversion of the test run) against the
// category list: each lies in exactly one category, so a category page finds every one of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/object_record.h"
#include "BasicComp/RetrievalEngine/Code/poi_types.h"
#include "foundation/file_pool.h"
#include "tools/basemap/map_info.h"
#include "tools/poicat/poi_categories.h"

namespace {

TEST(PoiCategoriesOnTheExtract, EveryPointOfInterestLiesInExactlyOneCategory) {
  const std::string level = std::string(NORTH_BAYREUTH_BASE_MAP) + "/maps/level0";
  if (!std::filesystem::exists(level + ".rid")) GTEST_SKIP() << "the extract's base map is not there";
  std::ifstream in(POI_CATEGORIES, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<poicat::CategoryRow> rows;
  std::string error;
  ASSERT_TRUE(poicat::ParseCategories(text, rows, &error)) << error;

  MapRetrievalEngine engine(FilePool::Create(4096));
  ASSERT_TRUE(engine.Open(level + ".rid", true));
  const IntRect everything{object_record::kMinCoordinate, object_record::kMinCoordinate,
                           object_record::kMaxCoordinate, object_record::kMaxCoordinate};
  std::map<uint32_t, size_t> by_code;
  for (const basemap::ObjectInfo& object : basemap::ObjectsInRect(engine, everything)) {
    if (!IsPoiTypeCode(static_cast<int32_t>(object.code))) continue;
    ++by_code[object.code];
    EXPECT_EQ(object.letter, 't') << object.name;
    EXPECT_FALSE(object.name.empty()) << object.id;
  }
  size_t total = 0;
  for (const auto& [code, count] : by_code) {
    SCOPED_TRACE(code);
    total += count;
    int32_t holders = 0;
    // Rows 0 and 1 are the streets and every point of interest.
    for (size_t i = 2; i < rows.size(); ++i) holders += code >= uint32_t(rows[i].first) && code < uint32_t(rows[i].last);
    EXPECT_EQ(holders, 1);
  }
  // The extract's villages have their inns, shops, churches and stations.
  EXPECT_GT(total, 50u);
  EXPECT_GE(by_code.size(), 10u);
}

}  // namespace
