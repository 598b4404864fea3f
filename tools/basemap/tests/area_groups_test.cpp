// A country with more districts than one area-tree record can list: its districts go into groups, and the tree
// builds with every district reaching its country through the group's parent chain.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "desktop/indexgen/area_tree_writer.h"
#include "foundation/byte_order.h"
#include "platform/testing/temp_folder.h"
#include "tools/basemap/index_tables.h"

namespace basemap {
namespace {

struct TreeNode {
  int32_t level = 0;
  uint32_t parent = 0;
  float box[4] = {};
  std::string name;
  size_t children = 0;
};

TreeNode NodeAt(const std::vector<uint8_t>& tree, uint32_t offset) {
  TreeNode node;
  const uint8_t* record = tree.data() + offset;
  const uint16_t length = LoadU16(record);
  node.level = LoadI32(record + area_tree::kLevelOffset);
  node.parent = LoadU32(record + area_tree::kParentOffset);
  for (size_t k = 0; k < 4; ++k) node.box[k] = LoadF32(record + area_tree::kBoundsOffset + 4 * k);
  node.name = reinterpret_cast<const char*>(record + area_tree::kNameOffset);
  node.children = (length - area_tree::kFixedSize - node.name.size()) / 4;
  return node;
}

TEST(AreaGroups, ACountryWithMoreDistrictsThanARecordListsBuildsItsTree) {
  struct Case {
    size_t districts;
    size_t groups;  // 0: the districts stay directly under the country
  };
  const Case cases[] = {{area_tree::kMaxChildren, 0}, {area_tree::kMaxChildren + 1, 2}, {5000, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.districts);
    platform::testing::TempFolder folder("area_groups");
    ASSERT_FALSE(folder.Path().empty());
    std::vector<AreaEntry> areas = {{1, -1, "17", kCountryAreaLevel, DegreeRect{0.0f, 0.0f, 100.0f, 1.0f}}};
    for (size_t i = 0; i < c.districts; ++i) {
      const float x = static_cast<float>(i) * 0.01f;
      areas.push_back({static_cast<int32_t>(i + 2), 1, "Neudorf " + std::to_string(i), kDistrictAreaLevel,
                       DegreeRect{x, 0.0f, x + 0.01f, 1.0f}});
    }
    std::string error;
    ASSERT_TRUE(WriteAreaTables(areas, folder.Path(), &error)) << error;

    AreaOffsetMap offsets;
    std::vector<uint8_t> tree;
    std::ostringstream errors;
    ASSERT_TRUE(BuildAreaTree(folder.Path(), false, offsets, tree, errors)) << errors.str();
    EXPECT_EQ(errors.str().find("not processed"), std::string::npos) << errors.str();
    const uint32_t country = offsets.at(1);
    EXPECT_EQ(NodeAt(tree, country).children, c.groups == 0 ? c.districts : c.groups);
    for (size_t i = 0; i < c.districts; ++i) {
      const TreeNode district = NodeAt(tree, offsets.at(static_cast<uint32_t>(i + 2)));
      ASSERT_EQ(district.name, "Neudorf " + std::to_string(i));
      if (c.groups == 0) {
        ASSERT_EQ(district.parent, country);
        continue;
      }
      // The group has the district's level, so a lookup of the district's country by level steps over it.
      const TreeNode group = NodeAt(tree, district.parent);
      ASSERT_EQ(group.parent, country);
      ASSERT_EQ(group.level, kDistrictAreaLevel);
      ASSERT_EQ(group.name.rfind("17 ", 0), 0u) << group.name;
      ASSERT_LE(group.box[0], district.box[0]);
      ASSERT_GE(group.box[2], district.box[2]);
    }
  }
}

}  // namespace
}  // namespace basemap
