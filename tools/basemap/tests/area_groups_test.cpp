// A country with more districts than one area-tree record can list: its districts go into groups, and the tree
// builds with every district reaching its country through the group's parent chain.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "desktop/indexgen/area_tree_writer.h"
#include "desktop/indexgen/tests/index_fixtures.h"
#include "platform/testing/temp_folder.h"
#include "tools/basemap/index_tables.h"

namespace basemap {
namespace {

TEST(AreaGroups, ACountryWithMoreDistrictsThanARecordListsBuildsItsTree) {
  for (const index_fixtures::DistrictGroupCase& c : index_fixtures::kDistrictGroupCases) {
    SCOPED_TRACE(c.districts);
    platform::testing::TempFolder folder("area_groups");
    ASSERT_FALSE(folder.Path().empty());
    std::vector<AreaEntry> areas = {{1, -1, "17", kCountryAreaLevel, DegreeRect{0.0f, 0.0f, 100.0f, 1.0f}}};
    for (size_t i = 0; i < c.districts; ++i) {
      const float x = static_cast<float>(i) * 0.01f;
      areas.push_back({static_cast<int32_t>(i + 2), 1, "Neudorf " + std::to_string(i), kGridDistrictAreaLevel,
                       DegreeRect{x, 0.0f, x + 0.01f, 1.0f}});
    }
    std::string error;
    ASSERT_TRUE(WriteAreaTables(areas, folder.Path(), &error)) << error;

    AreaOffsetMap offsets;
    std::vector<uint8_t> tree;
    std::ostringstream errors;
    ASSERT_TRUE(BuildAreaTree(folder.Path(), false, offsets, tree, errors)) << errors.str();
    EXPECT_EQ(errors.str().find("not processed"), std::string::npos) << errors.str();
    index_fixtures::ExpectDistrictsReachTheirCountry(tree, offsets, 1, 2, c.districts, c.groups,
                                                     kGridDistrictAreaLevel);
  }
}

}  // namespace
}  // namespace basemap
