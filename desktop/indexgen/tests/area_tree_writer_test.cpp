// Tests of the area tree writer: record order and bytes, merged siblings, page breaks, bad lists and inputs.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "desktop/indexgen/area_tree_writer.h"
#include "desktop/indexgen/tests/index_fixtures.h"
#include "platform/testing/temp_folder.h"

namespace {

using index_fixtures::Area;
using index_fixtures::U16At;
using index_fixtures::U32At;

// The key of the top-level list, and the parent of nodes that stand directly under the root.
constexpr uint32_t kNone = 0xFFFFFFFF;

// One record taken apart. The numbers lie at fixed places: length at 0, level at 2, parent at 6,
// city at 10, box at 14. From 30 on come the name with its closing zero and the child offsets,
// whose number follows only from the length: 39 bytes with an empty name leave 8, so two children.
struct TreeRecord {
  uint32_t offset;
  uint16_t length;
  int32_t level;
  uint32_t parent;
  uint32_t city;
  // Two minima followed by two maxima, as the merged boxes in the tests show.
  float box[4];
  std::string name;
  std::vector<uint32_t> children;
};

// The records in file order, walked as the engine walks them: record after record, a zero length ends a page.
std::vector<TreeRecord> Records(const std::vector<uint8_t>& tree) {
  std::vector<TreeRecord> records;
  EXPECT_EQ(tree.size() % 8192, 0u);
  for (size_t page = 0; page < tree.size() / 8192; ++page) {
    size_t position = 0;
    // A length takes two bytes. A page with less than that left ends without a mark.
    while (position + 2 <= 8192) {
      const size_t offset = page * 8192 + position;
      TreeRecord record{};
      record.offset = static_cast<uint32_t>(offset);
      record.length = U16At(tree, offset);
      if (record.length == 0) break;
      EXPECT_LE(position + record.length, 8192u) << "record at " << offset << " crosses its page";
      // The check above does not stop the walk, so it is left here before anything is read beyond
      // the page.
      if (position + record.length > 8192) return records;
      record.level = static_cast<int32_t>(U32At(tree, offset + 2));
      record.parent = U32At(tree, offset + 6);
      record.city = U32At(tree, offset + 10);
      std::memcpy(record.box, tree.data() + offset + 14, 16);
      record.name = reinterpret_cast<const char*>(tree.data() + offset + 30);
      // Starts behind the zero that ends the name; leftover bytes too few for an offset are not
      // read.
      for (size_t c = offset + 31 + record.name.size(); c + 4 <= offset + record.length; c += 4) {
        record.children.push_back(U32At(tree, c));
      }
      records.push_back(record);
      position += record.length;
    }
  }
  return records;
}

class AreaTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(m_temp.Path().empty()); }
  const std::string& Folder() const { return m_temp.Path(); }
  // Builds into memory with the city-name option off. The messages are emptied first, so each test
  // sees those of its last build only.
  bool Build(std::vector<uint8_t>& tree, AreaOffsetMap& map) {
    m_errors.str("");
    return BuildAreaTree(Folder(), false, map, tree, m_errors);
  }

  platform::testing::TempFolder m_temp{"area_tree"};
  std::ostringstream m_errors;
};

// The box runs x, x + 1, x + 2, x + 3, so areas with different x show in a union which of them
// gave each side.
Area A(uint32_t id, const std::string& name, int32_t level, float x = 1.0f) {
  return Area{id, name, level, {x, x + 1, x + 2, x + 3}};
}

TEST_F(AreaTreeTest, WritesRootThenEachSiblingSetInDescendingKeyOrderFollowedByTheirChildren) {
  ASSERT_TRUE(index_fixtures::WriteAreas(Folder(), {A(10, "A", 5, 1), A(20, "B", 5, 2), A(11, "A1", 3, 3),
                                                   A(12, "A2", 3, 4), A(13, "X", 1, 5), A(14, "Y", 1, 6),
                                                   A(21, "B1", 3, 7)}));
  // The lists are given out of order on purpose: the order in the file must come from the names
  // and the order of child offsets from the ids, not from these lists.
  ASSERT_TRUE(index_fixtures::WriteLists(Folder(), {{kNone, {20, 10}}, {10, {12, 11}}, {11, {13}}, {12, {14}},
                                                    {20, {21}}}));
  std::vector<uint8_t> tree;
  AreaOffsetMap map;
  ASSERT_TRUE(Build(tree, map));
  ASSERT_EQ(tree.size(), 8192u);
  const std::vector<TreeRecord> records = Records(tree);
  std::vector<std::string> names;
  std::vector<uint32_t> offsets;
  for (const TreeRecord& record : records) {
    names.push_back(record.name);
    offsets.push_back(record.offset);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"", "B", "A", "B1", "A2", "A1", "Y", "X"}));
  // Each length is 31 + name + 4 for each child. Root 31 + 8 = 39, B 31 + 1 + 4 = 36, A 31 + 1 + 8
  // = 40, B1 33, A2 and A1 37 each, Y and X 32 each; added up they give these offsets and the end
  // at 286.
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 39, 75, 115, 148, 185, 222, 254}));
  EXPECT_EQ(U16At(tree, 286), 0u);  // The end mark after the last record.
  // The root is listed under the key of the top-level list but without an offset, although its
  // record lies at 0.
  EXPECT_EQ(map, (AreaOffsetMap{{10, 75}, {11, 185}, {12, 148}, {13, 254}, {14, 222}, {20, 39}, {21, 115},
                                {kNone, kNone}}));

  // The root: its exact bytes.
  std::vector<uint8_t> root;
  index_fixtures::Put<uint16_t>(root, 39);
  index_fixtures::Put<int32_t>(root, 10);
  index_fixtures::Put<uint32_t>(root, kNone);
  index_fixtures::Put<uint32_t>(root, 0);
  for (float v : {1.0f, 2.0f, 4.0f, 5.0f}) index_fixtures::Put(root, v);  // Union of A's and B's boxes.
  root.push_back(0);
  index_fixtures::Put<uint32_t>(root, 39);  // The top-level nodes in file order: B, A.
  index_fixtures::Put<uint32_t>(root, 75);
  EXPECT_EQ(std::vector<uint8_t>(tree.begin(), tree.begin() + 39), root);

  // Parents and children by offset: A lists its children in id order (A1 = 11, A2 = 12).
  EXPECT_EQ(records[2].children, (std::vector<uint32_t>{185, 148}));
  // A lies under the root, yet its parent field says none and not 0.
  EXPECT_EQ(records[2].parent, kNone);
  EXPECT_EQ(records[3].parent, 39u);
  EXPECT_EQ(records[6].parent, 148u);
  EXPECT_EQ(records[7].parent, 185u);
  EXPECT_EQ(records[7].level, 1);
  EXPECT_EQ(records[7].length, 32u);
  // Areas above level 2 that have children are traced with their depth.
  EXPECT_EQ(m_errors.str(), "\tA\n\t\tA1\n\t\tA2\n\tB\n");
}

// Merging joins the sub-area lists and the boxes. Area 42 is listed under both TOWN areas, so the
// joined list has to drop the second mention.
TEST_F(AreaTreeTest, MergesSiblingsOfOneLevelAndName) {
  // 30 and 31: one node; 32 has the name on another level. 33's box is all zero, so 34's replaces it.
  ASSERT_TRUE(index_fixtures::WriteAreas(
      Folder(), {Area{30, "TOWN", 2, {5, 5, 6, 6}}, Area{31, "TOWN", 2, {1, 7, 2, 8}}, A(32, "TOWN", 4),
                 Area{33, "ZONE", 2, {0, 0, 0, 0}}, Area{34, "ZONE", 2, {9, 9, 10, 10}}, A(40, "P", 1),
                 A(41, "Q", 1), A(42, "R", 1)}));
  ASSERT_TRUE(index_fixtures::WriteLists(Folder(),
                                         {{kNone, {31, 30, 32, 33, 34}}, {30, {40, 42}}, {31, {41, 42}}}));
  std::vector<uint8_t> tree;
  AreaOffsetMap map;
  ASSERT_TRUE(Build(tree, map));
  std::map<uint32_t, TreeRecord> by_offset;
  for (const TreeRecord& record : Records(tree)) by_offset[record.offset] = record;
  // The root, three top-level nodes (TOWN on two levels, and ZONE) and three sub-areas.
  ASSERT_EQ(by_offset.size(), 1u + 3u + 3u);
  EXPECT_EQ(map.at(30), map.at(31));
  EXPECT_NE(map.at(30), map.at(32));
  EXPECT_EQ(map.at(33), map.at(34));
  const TreeRecord& town = by_offset.at(map.at(30));
  EXPECT_EQ(town.children, (std::vector<uint32_t>{map.at(40), map.at(41), map.at(42)}));
  // Side by side: min(5, 1) = 1, min(5, 7) = 5, max(6, 2) = 6, max(6, 8) = 8.
  EXPECT_EQ(std::vector<float>(town.box, town.box + 4), (std::vector<float>{1, 5, 6, 8}));
  const TreeRecord& zone = by_offset.at(map.at(33));
  // A plain union with the all-zero box would have given 0, 0, 10, 10.
  EXPECT_EQ(std::vector<float>(zone.box, zone.box + 4), (std::vector<float>{9, 9, 10, 10}));
  for (uint32_t id : {40u, 41u, 42u}) EXPECT_EQ(by_offset.at(map.at(id)).parent, map.at(30)) << id;
}

// The last argument of WriteAreas leaves out the levels and boxes. Without them 1 and 2 differ in
// nothing but their id and share a node.
TEST_F(AreaTreeTest, PlainTableGivesLevelMinusOneAndMergesAcrossLevels) {
  ASSERT_TRUE(index_fixtures::WriteAreas(Folder(), {A(1, "SAME", 3), A(2, "SAME", 7), A(3, "OTHER", 7)}, false));
  // Area 1 is listed at the top and again under 3. It keeps its first place, so the count below
  // stays at the root and two nodes.
  ASSERT_TRUE(index_fixtures::WriteLists(Folder(), {{kNone, {1, 2, 3}}, {3, {1}}}));
  std::vector<uint8_t> tree;
  AreaOffsetMap map;
  ASSERT_TRUE(Build(tree, map));
  const std::vector<TreeRecord> records = Records(tree);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(map.at(1), map.at(2));
  // Starts behind the root. The box keeps its starting values, minima at the largest float and
  // maxima at the lowest, since no area supplied one.
  for (size_t i = 1; i < records.size(); ++i) {
    EXPECT_EQ(records[i].level, -1);
    EXPECT_EQ(records[i].box[0], FLT_MAX);
    EXPECT_EQ(records[i].box[2], -FLT_MAX);
  }
  // Area 3 has a list, but level -1 is not above 2, so nothing is traced.
  EXPECT_EQ(m_errors.str(), "");
}

// TOWNSHIP begins with TOWN, so it would lose its name too if names were matched by their
// beginning.
TEST_F(AreaTreeTest, CityNameOptionEmptiesNamesOfNodesThatAreTheirCitysArea) {
  ASSERT_TRUE(index_fixtures::WriteAreas(Folder(), {A(1, "TOWN", 3), A(2, "VILLAGE", 3), A(3, "TOWNSHIP", 3)}));
  ASSERT_TRUE(index_fixtures::WriteLists(Folder(), {{kNone, {1, 2, 3}}}));
  // TOWN's row names its node; VILLAGE's row names another area; TOWNSHIP has no row of its own.
  ASSERT_TRUE(index_fixtures::WriteCities(Folder(), {{0, "TOWN", 1, 50, 1}, {0, "VILLAGE", 9, 51, 1}}, {}));
  // Both settings run on the same input, which shows that the option alone makes the difference.
  for (const bool option : {false, true}) {
    std::vector<uint8_t> tree;
    AreaOffsetMap map;
    ASSERT_TRUE(BuildAreaTree(Folder(), option, map, tree, m_errors));
    std::map<uint32_t, std::string> names;
    for (const TreeRecord& record : Records(tree)) names[record.offset] = record.name;
    // The offsets are looked up anew for each build, because an emptied name shortens its record
    // by four bytes and can move those behind it.
    EXPECT_EQ(names.at(map.at(1)), option ? "" : "TOWN");
    EXPECT_EQ(names.at(map.at(2)), "VILLAGE");
    EXPECT_EQ(names.at(map.at(3)), "TOWNSHIP");
  }
}

// Area 1 exists and even has a list, but nothing leads to it from the top, so it gets neither a
// record nor an entry in the map.
TEST_F(AreaTreeTest, WithoutATopLevelListHoldsOnlyTheRoot) {
  ASSERT_TRUE(index_fixtures::WriteAreas(Folder(), {A(1, "LONELY", 3)}));
  ASSERT_TRUE(index_fixtures::WriteLists(Folder(), {{1, {2}}}));
  std::vector<uint8_t> tree;
  AreaOffsetMap map;
  ASSERT_TRUE(Build(tree, map));
  std::vector<uint8_t> expected(8192, 0);
  std::vector<uint8_t> root;
  // 30 bytes of fixed fields and the zero of the empty name; no children follow.
  index_fixtures::Put<uint16_t>(root, 31);
  index_fixtures::Put<int32_t>(root, 10);
  index_fixtures::Put<uint32_t>(root, kNone);
  index_fixtures::Put<uint32_t>(root, 0);
  for (float v : {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX}) index_fixtures::Put(root, v);
  std::copy(root.begin(), root.end(), expected.begin());
  // The whole page is compared, so the rest of it has to be zeros.
  EXPECT_EQ(tree, expected);
  EXPECT_EQ(map, (AreaOffsetMap{{kNone, kNone}}));
}

// One top-level node T with 119 children of 64-byte records: root 35 + T (507 + name) + 7616 bytes fill page 0
// exactly when T's name has 34 characters.
struct PageCase {
  // The only thing that varies: each further character moves the children behind T by one byte.
  size_t t_name_length;
  size_t pages;
  uint32_t last_record;  // Offset of the last record (the child with the smallest name).
  // Where the two zero bytes after the last record are expected.
  uint32_t end_mark;
};

TEST_F(AreaTreeTest, RecordsAndEndMarkMoveToANewPageOnlyWhenTheyDoNotFit) {
  // With 35 characters the last child would start at 8129 and end at 8193, so it moves to page 1.
  // With 33 the records end at 8191 and the mark, which takes two bytes, opens a page of its own.
  const PageCase cases[] = {
      {34, 2, 8192 - 64, 8192},  // Exactly full: the end mark opens page 1.
      {35, 2, 8192, 8192 + 64},  // One byte short: the last record opens page 1.
      {33, 2, 8192 - 65, 8192},  // One byte left: too little for the end mark.
      {32, 1, 8192 - 66, 8190},  // Two bytes left: the end mark stays.
  };
  for (const PageCase& c : cases) {
    std::vector<Area> areas{A(1, std::string(c.t_name_length, 'T'), 5)};
    std::vector<uint32_t> children;
    for (uint32_t i = 0; i < 119; ++i) {
      char name[40];
      // The letter and 32 digits make 33 characters, so a record is 31 + 33 = 64 bytes. The
      // leading zeros make name order equal to number order; as siblings are written in descending
      // order, child 0 with id 100 comes last.
      std::snprintf(name, sizeof name, "C%032u", i);
      areas.push_back(A(100 + i, name, 3));
      children.push_back(100 + i);
    }
    ASSERT_TRUE(index_fixtures::WriteAreas(Folder(), areas));
    ASSERT_TRUE(index_fixtures::WriteLists(Folder(), {{kNone, {1}}, {1, children}}));
    std::vector<uint8_t> tree;
    AreaOffsetMap map;
    ASSERT_TRUE(Build(tree, map)) << c.t_name_length;
    EXPECT_EQ(tree.size(), c.pages * 8192) << c.t_name_length;
    EXPECT_EQ(map.at(100), c.last_record) << c.t_name_length;
    // The root, T and the 119 children: moving a record must neither lose nor repeat one.
    EXPECT_EQ(Records(tree).size(), 121u) << c.t_name_length;
    EXPECT_EQ(U16At(tree, c.end_mark), 0u);
  }
}

// Without a memory of the areas already placed, the loop from 4 back to 1 would never end. An area
// listed twice stays where it was placed first.
TEST_F(AreaTreeTest, PlacesEveryAreaOnceWhenListsShareChildrenOrLoop) {
  ASSERT_TRUE(index_fixtures::WriteAreas(Folder(), {A(1, "ONE", 5), A(2, "TWO", 5), A(3, "THREE", 3),
                                                   A(4, "FOUR", 2)}));
  // 3 is listed under 1 and under 2; 4 lists its ancestor 1 and itself.
  ASSERT_TRUE(index_fixtures::WriteLists(Folder(), {{kNone, {1, 2}}, {1, {3}}, {2, {3}}, {3, {4}}, {4, {1, 4}}}));
  std::vector<uint8_t> tree;
  AreaOffsetMap map;
  ASSERT_TRUE(Build(tree, map));
  const std::vector<TreeRecord> records = Records(tree);
  ASSERT_EQ(records.size(), 5u);
  std::map<uint32_t, TreeRecord> by_offset;
  size_t references = 0;
  for (const TreeRecord& record : records) {
    by_offset[record.offset] = record;
    references += record.children.size();
  }
  // The root lists 1 and 2, 1 lists 3, and 3 lists 4.
  EXPECT_EQ(references, 4u);  // A tree: every node but the root is somebody's child exactly once.
  // Area 1 gets the shared child; the list of 2 then has nothing left to add.
  EXPECT_EQ(by_offset.at(map.at(3)).parent, map.at(1));
  EXPECT_TRUE(by_offset.at(map.at(2)).children.empty());
  EXPECT_TRUE(by_offset.at(map.at(4)).children.empty());
}

// Two separate refusals. The first is a chain in which each area lists the next, 300 levels deep,
// with hardly anything in each record, so only the depth can be the reason.
TEST_F(AreaTreeTest, RefusesListsDeeperThanTheBoundAndRecordsLongerThanAPage) {
  std::vector<Area> areas;
  IdFileMap lists{{kNone, {1}}};
  for (uint32_t i = 1; i <= 300; ++i) {
    areas.push_back(A(i, "L" + std::to_string(i), 3));
    lists[i] = {i + 1};
  }
  ASSERT_TRUE(index_fixtures::WriteAreas(Folder(), areas));
  ASSERT_TRUE(index_fixtures::WriteLists(Folder(), lists));
  std::vector<uint8_t> tree;
  AreaOffsetMap map;
  EXPECT_FALSE(Build(tree, map));

  // 2041 top-level nodes: the root's record would be 31 + 4 x 2041 = 8195 bytes.
  areas.clear();
  // 2040 nodes would still fit, with 31 + 4 x 2040 = 8191 bytes; one more passes the 8192 of a
  // page.
  lists = {{kNone, {}}};
  for (uint32_t i = 1; i <= 2041; ++i) {
    areas.push_back(A(i, "N" + std::to_string(i), 3));
    lists[kNone].push_back(i);
  }
  ASSERT_TRUE(index_fixtures::WriteAreas(Folder(), areas));
  ASSERT_TRUE(index_fixtures::WriteLists(Folder(), lists));
  EXPECT_FALSE(Build(tree, map));
  // The number is 0xFFFFFFFF in decimal, the key of the top-level list, so the message names the
  // root.
  EXPECT_NE(m_errors.str().find("Id: 4294967295 not processed"), std::string::npos);
}

// The limit has to be checked on the joined list. A check on each area's own list would see at
// most 1020 entries, about 4115 bytes, and let the record through.
TEST_F(AreaTreeTest, RefusesMergedSiblingsWhoseSubAreasTogetherOutgrowARecord) {
  // Two areas "TWIN" of one level share a node; each lists half of the sub-areas, far below what a record holds on
  // its own. The node's record is 31 + 4 + 4 x n bytes: 2039 fill a page to 8191 bytes, 2040 would need 8195.
  for (const uint32_t count : {2039u, 2040u}) {
    std::vector<Area> areas{A(1, "TWIN", 5), A(2, "TWIN", 5)};
    IdFileMap lists{{kNone, {1, 2}}};
    for (uint32_t i = 0; i < count; ++i) {
      areas.push_back(A(10 + i, "D" + std::to_string(i), 3));
      // Even numbers go to area 1 and odd ones to area 2, so no sub-area is in both lists and the
      // joined list has exactly `count` entries.
      lists[1 + i % 2].push_back(10 + i);
    }
    ASSERT_TRUE(index_fixtures::WriteAreas(Folder(), areas));
    ASSERT_TRUE(index_fixtures::WriteLists(Folder(), lists));
    std::vector<uint8_t> tree;
    AreaOffsetMap map;
    const bool built = Build(tree, map);
    EXPECT_EQ(built, count == 2039u) << count;
    if (built) {
      EXPECT_EQ(map.at(1), map.at(2));
      // Proves that the accepted node holds all 2039 sub-areas: 31 + 4 + 8156 = 8191.
      EXPECT_EQ(U16At(tree, map.at(1)), 8191u);
    } else {
      // The message gives the id of the first of the merged areas and the number of the joined
      // list, not that of one area.
      EXPECT_NE(m_errors.str().find("Id: 1 not processed: \"TWIN\" holds 2040 sub-areas"), std::string::npos)
          << m_errors.str();
    }
  }
}

// Uses ReadAreaIndexes, which puts the tree file in place itself, where the other tests only build
// it in memory. A failure must show before the old file is touched.
TEST_F(AreaTreeTest, MissingOrUnusableInputsLeaveThePreviousTreeAlone) {
  const std::string tree_path = Folder() + "/EAreaI.tre";
  const std::vector<uint8_t> previous{1, 2, 3};
  {
    std::ofstream out(tree_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(previous.data()), 3);
  }
  // Encoded once and written by hand below, so that a case can cut it short by a byte.
  const auto lists_bytes = EncodeIdFile({{kNone, {1}}});
  const struct {
    const char* what;
    bool areas;
    bool other_layout;
    size_t list_bytes;  // 0: no EAreaP.fsr.
  } cases[] = {
      {"no EAreaI.fsr", false, false, lists_bytes.size()},
      {"EAreaI.fsr of another layout", true, true, lists_bytes.size()},
      {"no EAreaP.fsr", true, false, 0},
      {"EAreaP.fsr cut inside a record", true, false, lists_bytes.size() - 1},
  };
  for (const auto& c : cases) {
    // Both inputs are removed first, so no case can lean on a file from the one before.
    std::filesystem::remove(Folder() + "/EAreaI.fsr");
    std::filesystem::remove(Folder() + "/EAreaP.fsr");
    if (c.areas && !c.other_layout) {
      ASSERT_TRUE(index_fixtures::WriteAreas(Folder(), {A(1, "X", 3)}));
    }
    if (c.other_layout) {
      // A table that exists and holds a row, but whose field types are not those of the area
      // table; opening it alone does not reveal the problem.
      ASSERT_TRUE(index_fixtures::WriteTable(Folder() + "/EAreaI.fsr", {4, 4, 11, 4}, 1, 76,
                                             std::vector<uint8_t>(76, 0)));
    }
    if (c.list_bytes > 0) {
      std::ofstream out(Folder() + "/EAreaP.fsr", std::ios::binary);
      out.write(reinterpret_cast<const char*>(lists_bytes.data()), static_cast<std::streamsize>(c.list_bytes));
    }
    AreaOffsetMap map;
    EXPECT_FALSE(ReadAreaIndexes(map, Folder().c_str(), false)) << c.what;
    EXPECT_EQ(index_fixtures::ReadFileByteVector(tree_path), previous) << c.what;
  }
  // And the good case replaces it.
  ASSERT_TRUE(index_fixtures::WriteAreas(Folder(), {A(1, "X", 3)}));
  ASSERT_TRUE(index_fixtures::WriteLists(Folder(), {{kNone, {1}}}));
  AreaOffsetMap map;
  EXPECT_TRUE(ReadAreaIndexes(map, Folder().c_str(), false));
  EXPECT_EQ(index_fixtures::ReadFileByteVector(tree_path).size(), 8192u);
  // The root with its one child takes 31 + 4 = 35 bytes, and the first node follows directly.
  EXPECT_EQ(map.at(1), 35u);
}

}  // namespace
