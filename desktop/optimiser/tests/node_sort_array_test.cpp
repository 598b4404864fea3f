// The optimiser's scratch arrays: the split sort and its cell tree, the tree file it writes (read back by the index
// tree), cancelling, the depth limit, and the keyed lookup of the order array.
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/optimiser/node_sort_array.h"
#include "foundation/file_backend.h"
#include "foundation/progress_consumer.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/network_index_tree.h"

namespace {

// A sink that keeps what is written and fails the write numbered `fail_at` (1-based) and every later one.
class RecordingSink : public FileBackend {
 public:
  bool Open(const char*, int) override { return true; }
  long Seek(long, int) override { return 0; }
  bool ReadBlock(void*, uint32_t) override { return false; }
  bool WriteBlock(const void* buffer, uint32_t count) override {
    ++writes;
    if (fail_at > 0 && writes >= fail_at) return false;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    data.insert(data.end(), bytes, bytes + count);
    return true;
  }
  bool IsOpen() const override { return true; }
  long Tell() override { return static_cast<long>(data.size()); }
  bool Close() override { return true; }

  int fail_at = 0;
  int writes = 0;
  std::vector<uint8_t> data;
};

class NodeSortArrayTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return m_folder.Path() + "/" + name; }

  // An array holding `records`, with leaf size `leaf_size`.
  std::unique_ptr<NodeSortArray> Array(const std::vector<NodeSortRecord>& records, uint16_t leaf_size = 128) {
    auto array = std::make_unique<NodeSortArray>(leaf_size, 8, Path("array.srt"), true);
    for (uint32_t i = 0; i < records.size(); ++i) array->Put(i, records[i]);
    return array;
  }

  static std::vector<NodeSortRecord> Contents(NodeSortArray& array, uint32_t count) {
    std::vector<NodeSortRecord> records;
    for (uint32_t i = 0; i < count; ++i) records.push_back(array.Get(i));
    return records;
  }

  static std::vector<uint32_t> Tags(const std::vector<NodeSortRecord>& records) {
    std::vector<uint32_t> tags;
    for (const NodeSortRecord& record : records) tags.push_back(record.word1);
    return tags;
  }

  platform::testing::TempFolder m_folder{"node_sort"};
};

const float kLow = 0.0f;
const float kHigh = 10.0f;

// `count` records tagged 0..count-1 in word1: the first half near the top left (x 0.1.., y 9), the second half near
// the bottom of the lower-x half (x 3.., y 1). Sorted by x alone the top-left ones come first; split across x (both
// halves fall below x = 5) and then across y, the bottom ones come first.
std::vector<NodeSortRecord> TwoBands(uint32_t count) {
  std::vector<NodeSortRecord> records;
  for (uint32_t i = 0; i < count; ++i) {
    const bool top = i < count / 2;
    records.push_back(NodeSortRecord{top ? 0.1f + 0.01f * i : 3.0f + 0.01f * i, top ? 9.0f : 1.0f, i, 0});
  }
  return records;
}

// The cell tree walked as the optimiser fills its leaves: each leaf's records follow each other from the current
// record on; a leaf's value is the "page" of its first record, `per_page` records to a page.
struct LeafFill {
  NodeSortArray& array;
  uint32_t count;
  uint32_t per_page;
  uint32_t current = 0;
  std::vector<uint16_t> leaf_page_of_record = std::vector<uint16_t>(count, 0xFFFF);

  void Fill(SplitNode& node, float x1, float y1, float x2, float y2, bool split_x) {
    if (node.IsLeaf()) {
      node.value = static_cast<uint16_t>(current / per_page);
      while (current < count) {
        const NodeSortRecord record = array.Get(current);
        if (!(x1 <= record.x && record.x < x2 && y1 <= record.y && record.y < y2)) break;
        leaf_page_of_record[current++] = node.value;
      }
      return;
    }
    if (split_x) {
      const float middle = (x1 + x2) * 0.5f;
      Fill(*node.first, x1, y1, middle, y2, false);
      Fill(*node.second, middle, y1, x2, y2, false);
    } else {
      const float middle = (y1 + y2) * 0.5f;
      Fill(*node.first, x1, y1, x2, middle, true);
      Fill(*node.second, x1, middle, x2, y2, true);
    }
  }
};

TEST_F(NodeSortArrayTest, SplitsFromSixteenRecordsAndSortsFewer) {
  struct Case {
    uint32_t count;
    bool split;
  };
  for (const Case c : {Case{15, false}, Case{16, true}}) {
    SCOPED_TRACE(c.count);
    auto array = Array(TwoBands(c.count));
    SplitNode root;
    array->SplitRange(0, c.count - 1, true, kLow, kHigh, kLow, kHigh, root, nullptr);
    const std::vector<uint32_t> tags = Tags(Contents(*array, c.count));
    const uint32_t top_count = c.count / 2;
    std::vector<uint32_t> expected;
    // Split: the bottom band (y below 5) before the top band; sorted only: ascending x, the top band first.
    if (c.split) {
      for (uint32_t i = top_count; i < c.count; ++i) expected.push_back(i);
      for (uint32_t i = 0; i < top_count; ++i) expected.push_back(i);
    } else {
      for (uint32_t i = 0; i < c.count; ++i) expected.push_back(i);
    }
    EXPECT_EQ(tags, expected);
    EXPECT_TRUE(root.IsLeaf());
    EXPECT_EQ(array->Depth(), 0);
  }
}

TEST_F(NodeSortArrayTest, SortsSmallRangesByXThenYThenSignedSecondWord) {
  const std::vector<NodeSortRecord> records = {
      {2, 1, 0, 5}, {1, 2, 1, 0}, {1, 1, 2, 7}, {1, 1, 3, 0xFFFFFFFFu}, {1, 1, 4, 0},
  };
  auto array = Array(records);
  SplitNode root;
  array->SplitRange(0, 4, true, kLow, kHigh, kLow, kHigh, root, nullptr);
  // (1,1) with -1, 0, 7; then (1,2); then (2,1).
  EXPECT_EQ(Tags(Contents(*array, 5)), (std::vector<uint32_t>{3, 4, 2, 1, 0}));
}

TEST_F(NodeSortArrayTest, GivesChildNodesOnlyToRangesAboveTheLeafSize) {
  // b - a = 128 is split but keeps the node a leaf; b - a = 129 gets children.
  for (const uint32_t count : {129u, 130u}) {
    SCOPED_TRACE(count);
    std::vector<NodeSortRecord> records;
    for (uint32_t i = 0; i < count; ++i) records.push_back({0.05f * static_cast<float>(i % 100) + 0.01f, 0.07f * i, i, 0});
    auto array = Array(records);
    SplitNode root;
    array->SplitRange(0, count - 1, true, kLow, kHigh, kLow, kHigh, root, nullptr);
    EXPECT_EQ(root.IsLeaf(), count == 129);
    LeafFill fill{*array, count, 50};
    fill.Fill(root, kLow, kLow, kHigh, kHigh, true);
    EXPECT_EQ(fill.current, count);
    RecordingSink sink;
    ASSERT_TRUE(root.WriteSubtree(sink));
    EXPECT_EQ(sink.data.size() == 2, count == 129);
  }
}

TEST_F(NodeSortArrayTest, RecursesOnlyIntoHalvesThatHoldRecords) {
  // 300 records, all below x = 5: the lower half is split further across y, the upper half stays an empty leaf.
  std::vector<NodeSortRecord> records;
  for (uint32_t i = 0; i < 300; ++i) records.push_back({0.01f * (i % 400), 0.03f * i, i, 0});
  auto array = Array(records);
  SplitNode root;
  array->SplitRange(0, 299, true, kLow, kHigh, kLow, kHigh, root, nullptr);
  ASSERT_FALSE(root.IsLeaf());
  EXPECT_FALSE(root.first->IsLeaf());
  EXPECT_TRUE(root.second->IsLeaf());
}

TEST_F(NodeSortArrayTest, CancelThrowsANamedExceptionAndResetsTheDepth) {
  // Records on one spot keep every range large, so the split reaches the reporting depth.
  const std::vector<NodeSortRecord> records(40, NodeSortRecord{1.0f, 1.0f, 0, 0});
  auto array = Array(records);
  SplitNode root;
  RecordingProgress progress;
  progress.cancel_after_polls = 1;
  EXPECT_THROW(array->SplitRange(0, 39, true, kLow, kHigh, kLow, kHigh, root, &progress), SortCancelled);
  EXPECT_EQ(progress.polls, 1);
  EXPECT_EQ(array->Depth(), 0);

  RecordingProgress running;
  array->SplitRange(0, 39, true, kLow, kHigh, kLow, kHigh, root, &running);
  EXPECT_GE(running.polls, 1);
  EXPECT_EQ(running.percent, 39 * 100 / 40);
  EXPECT_EQ(running.micro_info, "39");
}

TEST_F(NodeSortArrayTest, RecordsOnOnePositionStopSplittingAtTheDepthLimit) {
  std::vector<NodeSortRecord> records;
  for (uint32_t i = 0; i < 400; ++i) records.push_back({3.3f, 7.7f, i, (i * 37) % 400});
  auto array = Array(records, 16);
  SplitNode root;
  array->SplitRange(0, 399, true, kLow, kHigh, kLow, kHigh, root, nullptr);
  const std::vector<NodeSortRecord> sorted = Contents(*array, 400);
  for (uint32_t i = 0; i < 400; ++i) EXPECT_EQ(sorted[i].word2, i);

  // The tree stays within what the index reader loads.
  LeafFill fill{*array, 400, 100};
  fill.Fill(root, kLow, kLow, kHigh, kHigh, true);
  EXPECT_EQ(fill.current, 400u);
  RecordingSink sink;
  ASSERT_TRUE(root.WriteSubtree(sink));
  NetworkIndexTree tree;
  EXPECT_EQ(tree.Load(sink.data.data(), sink.data.size()), TreeLoadStatus::kLoaded);
}

TEST(SplitNodeWrite, WritesPreOrderValuesAndReportsAFailedWrite) {
  SplitNode root;
  root.MakeChildren();
  root.first->value = 5;
  root.second->value = 9;
  RecordingSink sink;
  ASSERT_TRUE(root.WriteSubtree(sink));
  EXPECT_EQ(sink.data, (std::vector<uint8_t>{0xFF, 0xFF, 0x05, 0x00, 0x09, 0x00}));

  for (int fail_at = 1; fail_at <= 3; ++fail_at) {
    RecordingSink failing;
    failing.fail_at = fail_at;
    EXPECT_FALSE(root.WriteSubtree(failing)) << fail_at;
    EXPECT_EQ(failing.writes, fail_at) << "the walk stops at the failed write";
  }

  // A node with only a first child would cut the file short inside the tree, and a leaf whose page was never set
  // would read as an inner node.
  SplitNode lopsided;
  lopsided.first = std::make_unique<SplitNode>();
  lopsided.first->value = 5;
  RecordingSink refused;
  EXPECT_FALSE(lopsided.WriteSubtree(refused));
  SplitNode unset;
  unset.MakeChildren();
  unset.first->value = 5;
  RecordingSink refused_leaf;
  EXPECT_FALSE(unset.WriteSubtree(refused_leaf));
}

TEST_F(NodeSortArrayTest, WrittenTreeLeadsTheReaderToEveryRecordOfARectangle) {
  const uint32_t seed = 20261214;
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> coordinate(0.001f, 9.999f);
  constexpr uint32_t kCount = 2000;
  constexpr uint32_t kPerPage = 37;
  std::vector<NodeSortRecord> records;
  for (uint32_t i = 0; i < kCount; ++i) records.push_back({coordinate(random), coordinate(random), i, i});
  auto array = Array(records, 32);
  SplitNode root;
  array->SplitRange(0, kCount - 1, true, kLow, kHigh, kLow, kHigh, root, nullptr);

  // The split leaves every cell's records together, in pre-order of the cells.
  LeafFill fill{*array, kCount, kPerPage};
  fill.Fill(root, kLow, kLow, kHigh, kHigh, true);
  ASSERT_EQ(fill.current, kCount) << "seed " << seed;

  const std::string path = Path("0.tree");
  {
    StdioFileBackend file;
    ASSERT_TRUE(file.Open(path.c_str(), 3));
    ASSERT_TRUE(root.WriteSubtree(file));
    file.Close();
  }
  MemoryFileBackend file;
  ASSERT_TRUE(file.Open(path.c_str(), 0));
  NetworkIndexTree tree;
  ASSERT_EQ(tree.Load(file), TreeLoadStatus::kLoaded);

  const std::vector<NodeSortRecord> sorted = Contents(*array, kCount);
  const DegreeRect bounds{kLow, kLow, kHigh, kHigh};
  for (int query_number = 0; query_number < 40; ++query_number) {
    const float ax = coordinate(random);
    const float bx = coordinate(random);
    const float ay = coordinate(random);
    const float by = coordinate(random);
    const DegreeRect query{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    const std::vector<IndexLeaf> leaves = tree.LeavesInRect(query, bounds);
    // Pages come in file order, and the cell of every record inside the query is listed by its page, so the scan
    // from that page reaches the record.
    for (size_t i = 1; i < leaves.size(); ++i) EXPECT_LT(leaves[i - 1].page, leaves[i].page);
    for (uint32_t i = 0; i < kCount; ++i) {
      if (!(query.x1 <= sorted[i].x && sorted[i].x < query.x2 && query.y1 <= sorted[i].y && sorted[i].y < query.y2)) {
        continue;
      }
      bool listed = false;
      for (const IndexLeaf& leaf : leaves) listed = listed || leaf.page == fill.leaf_page_of_record[i];
      EXPECT_TRUE(listed) << "record " << i << " query " << query_number << " seed " << seed;
    }
  }
}

TEST_F(NodeSortArrayTest, OrderArrayFindsKeysWithinTheirGroup) {
  NodeOrderArray order(16, 8, Path("array.ord"), true);
  ASSERT_EQ(order.GroupSize(), 2049);
  // Group 1 holds keys 100, 110, ... 190 from its first record on; the rest of the group keeps the initial 0xFFFF.
  const uint32_t group = 1;
  for (uint16_t i = 0; i < 10; ++i) {
    NodeOrderRecord record{static_cast<uint16_t>(100 + 10 * i), i, static_cast<uint16_t>(group)};
    std::memcpy(order.RecordForWrite(group * order.GroupSize() + i), &record, sizeof record);
  }
  (void)order.Record(3 * order.GroupSize());  // group 2 exists, untouched
  struct Case {
    uint16_t key;
    int expected_value1;  // -1: none
  };
  for (const Case c : {Case{100, 0}, Case{150, 5}, Case{190, 9}, Case{105, -1}, Case{99, -1}, Case{191, -1}}) {
    SCOPED_TRACE(c.key);
    const uint32_t key_word = (static_cast<uint32_t>(c.key) << 16) | group;
    const uint8_t* found = order.Find(key_word);
    if (c.expected_value1 < 0) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    ASSERT_NE(found, nullptr);
    NodeOrderRecord record;
    std::memcpy(&record, found, sizeof record);
    EXPECT_EQ(record.value1, c.expected_value1);
    EXPECT_EQ(record.key, c.key);
  }
  // The same key in another group is not found there.
  EXPECT_EQ(order.Find((150u << 16) | 2u), nullptr);
  // A write through the lookup lands in the record found.
  uint8_t* writable = order.FindForWrite((120u << 16) | group);
  ASSERT_NE(writable, nullptr);
  const NodeOrderRecord changed{120, 77, 88};
  std::memcpy(writable, &changed, sizeof changed);
  NodeOrderRecord read_back;
  std::memcpy(&read_back, order.Find((120u << 16) | group), sizeof read_back);
  EXPECT_EQ(read_back.value1, 77);
}

}  // namespace
