// The ".tree" reader and the rectangle query over it: which files load, how the child words come out, and which
// pages a rectangle visits in which order. Runs against both builds.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/file_backend.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/network_flavour.h"
#include "routing/network/network_index_tree.h"

namespace {

constexpr uint16_t kInner = NetworkIndexTree::kInnerValue;

// The file bytes of a sequence of 16-bit values, little-endian.
std::vector<uint8_t> TreeBytes(const std::vector<uint16_t>& values) {
  std::vector<uint8_t> bytes;
  for (uint16_t value : values) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
  }
  return bytes;
}

// `depth` inner nodes, each the lower child of the one before, every other child a leaf.
std::vector<uint16_t> NestedTree(int depth) {
  std::vector<uint16_t> values(static_cast<size_t>(depth), kInner);
  for (int i = 0; i <= depth; ++i) values.push_back(static_cast<uint16_t>(i));
  return values;
}

// The same depth along upper children: each inner node's lower child is a leaf.
std::vector<uint16_t> UpperNestedTree(int depth) {
  std::vector<uint16_t> values;
  for (int i = 0; i < depth; ++i) {
    values.push_back(kInner);
    values.push_back(static_cast<uint16_t>(i));
  }
  values.push_back(static_cast<uint16_t>(depth));
  return values;
}

NetworkIndexTree Loaded(const std::vector<uint16_t>& values) {
  NetworkIndexTree tree;
  const std::vector<uint8_t> bytes = TreeBytes(values);
  EXPECT_EQ(tree.Load(bytes.data(), bytes.size()), TreeLoadStatus::kLoaded);
  return tree;
}

uint32_t LeafWord(uint16_t page) { return (static_cast<uint32_t>(page) << 1) | 1u; }
uint32_t InnerWord(uint32_t index) { return index << 1; }

std::vector<uint16_t> Pages(const std::vector<IndexLeaf>& leaves) {
  std::vector<uint16_t> pages;
  for (const IndexLeaf& leaf : leaves) pages.push_back(leaf.page);
  return pages;
}

const DegreeRect kBounds{0.0f, 0.0f, 10.0f, 10.0f};

TEST(NetworkIndexTreeLoad, AcceptsOnlyCompleteTreesWithAnInnerRoot) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    TreeLoadStatus status;
  };
  const std::vector<Case> cases = {
      {"root with two leaves", TreeBytes({kInner, 5, 9}), TreeLoadStatus::kLoaded},
      {"odd trailing byte", [] { auto b = TreeBytes({kInner, 5, 9}); b.push_back(7); return b; }(),
       TreeLoadStatus::kLoaded},
      {"empty file", {}, TreeLoadStatus::kTooShort},
      // What the writer produces for a root without children.
      {"a lone leaf, 2 bytes", TreeBytes({5}), TreeLoadStatus::kTooShort},
      {"3 bytes", {0xFF, 0xFF, 0x05}, TreeLoadStatus::kTooShort},
      {"two leaves without an inner root", TreeBytes({5, 9}), TreeLoadStatus::kLeafRoot},
      {"root missing its second child", TreeBytes({kInner, 5}), TreeLoadStatus::kTruncated},
      {"inner child missing its subtree", TreeBytes({kInner, kInner, 5, 9}), TreeLoadStatus::kTruncated},
      {"inner values only", TreeBytes(std::vector<uint16_t>(40, kInner)), TreeLoadStatus::kTruncated},
      {"64 levels", TreeBytes(NestedTree(64)), TreeLoadStatus::kLoaded},
      {"65 levels", TreeBytes(NestedTree(65)), TreeLoadStatus::kTooDeep},
      {"64 levels of upper children", TreeBytes(UpperNestedTree(64)), TreeLoadStatus::kLoaded},
      {"65 levels of upper children", TreeBytes(UpperNestedTree(65)), TreeLoadStatus::kTooDeep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetworkIndexTree tree;
    EXPECT_EQ(tree.Load(c.bytes.data(), c.bytes.size()), c.status) << TreeLoadStatusText(c.status);
    EXPECT_EQ(tree.IsEmpty(), c.status != TreeLoadStatus::kLoaded);
    if (tree.IsEmpty()) {
      // A failed load leaves nothing a walk could descend into.
      EXPECT_EQ(tree.NodeTableSize(), 0u);
      EXPECT_EQ(tree.LeafCount(), 0u);
      EXPECT_TRUE(tree.LeavesInRect(kBounds, kBounds).empty());
    }
  }
}

TEST(NetworkIndexTreeLoad, NumbersInnerNodesInFileOrder) {
  // root(inner 0(inner 1(1, 2), 3), 4)
  const NetworkIndexTree tree = Loaded({kInner, kInner, kInner, 1, 2, 3, 4});
  EXPECT_EQ(tree.Root().first, InnerWord(0));
  EXPECT_EQ(tree.Root().second, LeafWord(4));
  ASSERT_NE(tree.Node(0), nullptr);
  EXPECT_EQ(tree.Node(0)->first, InnerWord(1));
  EXPECT_EQ(tree.Node(0)->second, LeafWord(3));
  ASSERT_NE(tree.Node(1), nullptr);
  EXPECT_EQ(tree.Node(1)->first, LeafWord(1));
  EXPECT_EQ(tree.Node(1)->second, LeafWord(2));
  // The table holds (file size / 4) + 1 pairs; past it there is none.
  EXPECT_EQ(tree.NodeTableSize(), 14u / 4 + 1);
  EXPECT_EQ(tree.Node(static_cast<uint32_t>(tree.NodeTableSize())), nullptr);
  EXPECT_EQ(tree.LeafCount(), 4u);
  EXPECT_EQ(NetworkIndexTree::LeafPage(LeafWord(0xFFFE)), 0xFFFE);
}

TEST(NetworkIndexTreeLoad, ALaterBadFileReplacesALoadedTree) {
  NetworkIndexTree tree = Loaded({kInner, 5, 9});
  const std::vector<uint8_t> bad = TreeBytes({5, 9});
  EXPECT_EQ(tree.Load(bad.data(), bad.size()), TreeLoadStatus::kLeafRoot);
  EXPECT_TRUE(tree.IsEmpty());
  const std::vector<uint8_t> good = TreeBytes({kInner, 7, 8});
  EXPECT_EQ(tree.Load(good.data(), good.size()), TreeLoadStatus::kLoaded);
  EXPECT_EQ(tree.Root().first, LeafWord(7));
}

TEST(NetworkIndexTreeLoad, ReadsTheWholeFileThroughABackend) {
  platform::testing::TempFolder folder("index_tree");
  ASSERT_FALSE(folder.Path().empty());
  const std::string path = folder.Path() + "/0.tree";
  const std::vector<uint8_t> bytes = TreeBytes({kInner, kInner, 1, 2, 3});
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);

  // The network file opens the index with the backend of its own path width.
  const NetworkPath network_path(path.begin(), path.end());
  BasicMemoryFileBackend<NetworkChar> backend;
  ASSERT_TRUE(backend.Open(network_path.c_str(), 0));
  NetworkIndexTree tree;
  EXPECT_EQ(tree.Load(backend), TreeLoadStatus::kLoaded) << NetworkFlavourName();
  EXPECT_EQ(tree.LeafCount(), 3u);

  BasicMemoryFileBackend<NetworkChar> closed;
  EXPECT_EQ(tree.Load(closed), TreeLoadStatus::kReadFailed);
  EXPECT_TRUE(tree.IsEmpty());
}

TEST(NetworkIndexTreeQuery, ListsTheLeavesWhoseCellsMeetTheRectangle) {
  // Bounds 0..10 both ways. One split across x: page 5 below x = 5, page 9 above. Two splits: below x = 5 the cell
  // is split across y into pages 1 (y < 5) and 2; above x = 5 lies page 3.
  const NetworkIndexTree one_split = Loaded({kInner, 5, 9});
  const NetworkIndexTree two_splits = Loaded({kInner, kInner, 1, 2, 3});
  struct Case {
    const char* name;
    const NetworkIndexTree* tree;
    DegreeRect query;
    std::vector<uint16_t> pages;
  };
  const std::vector<Case> cases = {
      {"lower half", &one_split, {1, 1, 2, 2}, {5}},
      {"upper half", &one_split, {6, 1, 7, 2}, {9}},
      {"both halves, lower first", &one_split, {1, 1, 7, 2}, {5, 9}},
      {"whole level", &one_split, kBounds, {5, 9}},
      // Half open: a query ending at the split line does not reach the upper cell, one starting there does not
      // reach the lower cell.
      {"ends at the split", &one_split, {1, 1, 5, 2}, {5}},
      {"starts at the split", &one_split, {5, 1, 6, 2}, {9}},
      {"outside the bounds", &one_split, {20, 20, 30, 30}, {}},
      {"second split across y, lower", &two_splits, {1, 1, 2, 2}, {1}},
      {"second split across y, upper", &two_splits, {1, 6, 2, 7}, {2}},
      {"across the y split", &two_splits, {1, 4, 2, 6}, {1, 2}},
      {"upper x only", &two_splits, {6, 1, 7, 9}, {3}},
      {"all, in pre-order", &two_splits, kBounds, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Pages(c.tree->LeavesInRect(c.query, kBounds)), c.pages);
  }
}

TEST(NetworkIndexTreeQuery, GivesEachLeafItsCell) {
  const NetworkIndexTree tree = Loaded({kInner, kInner, 1, 2, 3});
  const std::vector<IndexLeaf> expected = {
      {1, {0, 0, 5, 5}},
      {2, {0, 5, 5, 10}},
      {3, {5, 0, 10, 10}},
  };
  EXPECT_EQ(tree.LeavesInRect(kBounds, kBounds), expected);
}

TEST(NetworkIndexTreeQuery, ListsARepeatedPageOnceWithTheLaterCell) {
  // An empty cell carries the page where the next cell begins; one scan from that page serves both.
  const NetworkIndexTree tree = Loaded({kInner, 4, 4});
  const std::vector<IndexLeaf> expected = {{4, {5, 0, 10, 10}}};
  EXPECT_EQ(tree.LeavesInRect(kBounds, kBounds), expected);
  // Not repeated in a row once another page lies between.
  const NetworkIndexTree apart = Loaded({kInner, kInner, 4, 6, 4});
  EXPECT_EQ(Pages(apart.LeavesInRect(kBounds, kBounds)), (std::vector<uint16_t>{4, 6, 4}));
}

TEST(NetworkIndexTreeQuery, SkipsLeavesBeyondTheLastPage) {
  const NetworkIndexTree tree = Loaded({kInner, 5, 9});
  EXPECT_EQ(Pages(tree.LeavesInRect(kBounds, kBounds, 8)), (std::vector<uint16_t>{5}));
  EXPECT_EQ(Pages(tree.LeavesInRect(kBounds, kBounds, 9)), (std::vector<uint16_t>{5, 9}));
}

TEST(NetworkIndexTreeQuery, ScansTheWholeLevelWithoutAUsableIndex) {
  const NetworkIndexTree loaded = Loaded({kInner, 5, 9});
  NetworkIndexTree lone_leaf;
  const std::vector<uint8_t> two_bytes = TreeBytes({5});
  ASSERT_EQ(lone_leaf.Load(two_bytes.data(), two_bytes.size()), TreeLoadStatus::kTooShort);
  const DegreeRect query{1, 1, 2, 2};

  const std::vector<const NetworkIndexTree*> unusable = {nullptr, &lone_leaf};
  for (const NetworkIndexTree* tree : unusable) {
    const IndexLeafList list = CandidateLeaves(tree, query, kBounds);
    EXPECT_TRUE(list.whole_level);
    EXPECT_EQ(list.leaves, (std::vector<IndexLeaf>{{0, kBounds}}));
  }
  const IndexLeafList indexed = CandidateLeaves(&loaded, query, kBounds);
  EXPECT_FALSE(indexed.whole_level);
  EXPECT_EQ(Pages(indexed.leaves), (std::vector<uint16_t>{5}));
  // With an index, a rectangle away from every cell visits nothing.
  const IndexLeafList none = CandidateLeaves(&loaded, {20, 20, 30, 30}, kBounds);
  EXPECT_FALSE(none.whole_level);
  EXPECT_TRUE(none.leaves.empty());
}

}  // namespace
