// The search's per-level structures: label blocks and their budget, the open list's order and ties, and entries
// whose label outlives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "platform/testing/test_seed.h"
#include "routing/calculation/label_table.h"

namespace {

TEST(LabelTableTest, NodesLandInTheirBlockAndSlot) {
  LabelTable table;
  table.Reset(4096, 512 * 4);  // 4 blocks of nodes; one more block slot than needed
  EXPECT_EQ(table.BlockCount(), 5u);
  struct Case {
    uint32_t node;
    bool served;
  };
  const Case cases[] = {{511, true}, {512 * 2 + 511, true}, {512 * 4, true}, {512 * 5, false}, {0xFFFFFFFFu, false}};
  for (const Case& c : cases) {
    // Before its block is there, the look-up without allocation finds nothing and makes nothing.
    const uint32_t blocks = table.AllocatedBlocks();
    EXPECT_EQ(table.ExistingLabel(c.node), nullptr) << c.node;
    EXPECT_EQ(table.AllocatedBlocks(), blocks);
    NodeLabel* label = table.GetLabel(c.node);
    EXPECT_EQ(!table.IsDummy(label), c.served) << c.node;
    if (!c.served) {
      EXPECT_EQ(table.ExistingLabel(c.node), nullptr) << c.node;
      continue;
    }
    EXPECT_EQ(table.ExistingLabel(c.node), label) << c.node;
    // Fresh: entry link 31, no flags, no word.
    EXPECT_EQ(label->bits, NodeLabel::kFresh);
    EXPECT_EQ(label->EntryLink(), 31);
    EXPECT_EQ(label->word, 0u);
    label->Set(NodeLabel::kBackward);
    EXPECT_EQ(table.GetLabel(c.node), label) << "the same label again";
  }
  // Slot 511 of block 0 and slot 0 of block 1 are neighbours in memory only within a block.
  EXPECT_EQ(table.GetLabel(510) + 1, table.GetLabel(511));
}

TEST(LabelTableTest, BlockNumbersPastSixteenBitsAreNeverServed) {
  // Block numbers are 16 bits: a network of more nodes has block slots that no node may use.
  LabelTable table;
  table.Reset(4096, 512u * 0x10002);
  const uint32_t last_block = 512u * 0xFFFF;
  ASSERT_FALSE(table.IsDummy(table.GetLabel(last_block)));
  table.GetLabel(0)->Set(NodeLabel::kBackward);
  for (const uint32_t node : {512u * 0x10000, 512u * 0x10001 + 7}) {
    EXPECT_TRUE(table.IsDummy(table.GetLabel(node))) << node;
    EXPECT_EQ(table.ExistingLabel(node), nullptr) << node;
    EXPECT_EQ(table.PeekLabel(node), nullptr) << node;
  }
  EXPECT_EQ(table.ExistingLabel(last_block), table.GetLabel(last_block));
  EXPECT_EQ(table.AllocatedBlocks(), 2u);
}

TEST(LabelTableTest, BudgetLimitsBlocksAndStaysExceeded) {
  struct Case {
    uint16_t budget_kb;
    uint16_t limit;
  };
  // 384 KB: 96 blocks. 0 KB and 3 KB still admit one.
  for (const Case c : {Case{384, 96}, Case{0, 1}, Case{3, 1}, Case{8, 2}}) {
    LabelTable table;
    table.Reset(c.budget_kb, 512 * 200);
    EXPECT_EQ(table.Limit(), c.limit) << c.budget_kb;
    for (uint32_t block = 0; block < c.limit; ++block) {
      EXPECT_FALSE(table.IsDummy(table.GetLabel(block * 512))) << c.budget_kb << " block " << block;
    }
    EXPECT_TRUE(table.NearlyFull());
    // The next block is refused, and so is every later absent one; allocated blocks still serve.
    EXPECT_TRUE(table.IsDummy(table.GetLabel(c.limit * 512)));
    EXPECT_TRUE(table.IsDummy(table.GetLabel((c.limit + 5) * 512)));
    EXPECT_FALSE(table.IsDummy(table.GetLabel(7)));
    EXPECT_EQ(table.AllocatedBlocks(), c.limit);
  }
}

TEST(LabelTableTest, ResetWithoutNodesServesNothingAndTakeFromMovesTheBlocks) {
  LabelTable table;
  table.Reset(100, 0);
  EXPECT_TRUE(table.IsDummy(table.GetLabel(0)));
  LabelTable live;
  live.Reset(100, 2000);
  live.GetLabel(1500)->Set(NodeLabel::kBackward);
  table.TakeFrom(live);
  ASSERT_NE(table.PeekLabel(1500), nullptr);
  EXPECT_TRUE(table.PeekLabel(1500)->Has(NodeLabel::kBackward));
  EXPECT_EQ(live.AllocatedBlocks(), 0u);
  EXPECT_EQ(table.PeekLabel(1499), table.PeekLabel(1500) - 1);
  EXPECT_EQ(table.PeekLabel(3), nullptr);
  // The dummy is handed out fresh, whatever was written to it.
  NodeLabel* dummy = live.GetLabel(5);
  ASSERT_TRUE(live.IsDummy(dummy));
  dummy->Set(NodeLabel::kForward);
  EXPECT_EQ(live.GetLabel(6)->bits, NodeLabel::kFresh);
}

TEST(LabelTableTest, BlockGivenBackComesBackFresh) {
  // A block returned by one table is taken by the next one (the last returned first): none of the earlier
  // search's labels may survive in it, in any byte of any slot.
  {
    LabelTable used;
    used.Reset(4096, 512);
    for (uint32_t node = 0; node < LabelTable::kBlockLabels; ++node) {
      NodeLabel* label = used.GetLabel(node);
      *label = NodeLabel{0xA5, {0xA5, 0xA5, 0xA5}, 0xA5A5A5A5u};
    }
  }
  LabelTable next;
  next.Reset(4096, 512);
  for (uint32_t node = 0; node < LabelTable::kBlockLabels; ++node) {
    const NodeLabel* label = next.GetLabel(node);
    ASSERT_FALSE(next.IsDummy(label));
    ASSERT_EQ(label->bits, NodeLabel::kFresh) << node;
    ASSERT_EQ(label->zero[0] | label->zero[1] | label->zero[2], 0) << node;
    ASSERT_EQ(label->word, 0u) << node;
  }
}

TEST(LabelTableTest, LabelPacksFlagsEntryLinkAndCost) {
  NodeLabel label;
  static_assert(sizeof(NodeLabel) == 8);
  label.SetEntryLink(5);
  label.Set(NodeLabel::kSeeded);
  EXPECT_EQ(label.EntryLink(), 5);
  EXPECT_TRUE(label.Has(NodeLabel::kSeeded));
  EXPECT_FALSE(label.Has(NodeLabel::kForward));
  label.SetCost(12.5f);
  EXPECT_EQ(label.Cost(), 12.5f);
  label.SetEntryLink(31);
  EXPECT_TRUE(label.Has(NodeLabel::kSeeded));
}

class HeapTest : public ::testing::Test {
 protected:
  uint32_t Push(float cost, uint32_t node) {
    const uint32_t entry = m_pool.Create(ElementRef::None(), node, cost, 0);
    m_heap.Push(entry);
    return entry;
  }
  std::vector<uint32_t> PopAllNodes() {
    std::vector<uint32_t> nodes;
    while (!m_heap.IsEmpty()) {
      const uint32_t entry = m_heap.PopMin();
      nodes.push_back(m_pool[entry].node);
      m_pool.Release(entry);
    }
    return nodes;
  }
  EntryPool m_pool;
  SearchState m_heap{m_pool};
};

TEST_F(HeapTest, TiesKeepTheEarlierAboveAndTheLeftChildWins) {
  // Equal costs: pushed in order 1, 2, 3; the earlier stays above on push.
  Push(5.0f, 1);
  Push(5.0f, 2);
  Push(5.0f, 3);
  EXPECT_EQ(m_pool[m_heap.At(1)].node, 1u);
  EXPECT_EQ(m_pool[m_heap.At(2)].node, 2u);
  // Popping 1 leaves 2 (left child, tie with the last entry 3, which wins against the child and fills the hole).
  const uint32_t first = m_heap.PopMin();
  EXPECT_EQ(m_pool[first].node, 1u);
  m_pool.Release(first);
  EXPECT_EQ(m_pool[m_heap.At(1)].node, 3u);
  EXPECT_EQ(PopAllNodes(), (std::vector<uint32_t>{3, 2}));
}

TEST_F(HeapTest, PopsInCostOrderWithDecreaseKeyAndBackIndices) {
  const float costs[] = {9, 3, 7, 1, 8, 2, 6, 4, 5, 0.5f};
  std::vector<uint32_t> entries;
  for (uint32_t i = 0; i < 10; ++i) entries.push_back(Push(costs[i], i));
  for (uint32_t i = 1; i <= m_heap.Size(); ++i) EXPECT_EQ(m_pool[m_heap.At(i)].heap_index, i);
  // Node 0 (cost 9) becomes the cheapest.
  m_pool[entries[0]].cost = 0.1f;
  m_heap.DecreaseKey(m_pool[entries[0]].heap_index);
  EXPECT_EQ(PopAllNodes(), (std::vector<uint32_t>{0, 9, 3, 5, 1, 7, 8, 6, 2, 4}));
  // A heap of one empties; Clear on an empty heap does nothing.
  Push(1.0f, 42);
  EXPECT_EQ(PopAllNodes(), (std::vector<uint32_t>{42}));
  m_heap.Clear();
  EXPECT_TRUE(m_heap.IsEmpty());
  EXPECT_EQ(m_pool.LiveCount(), 0u);
}

// A binary heap in its plainest form: the order the open list must keep, ties included (the earlier entry stays
// above on a push or a decrease; on a pop the last entry sinks from the top, past a child only when that child is
// strictly cheaper, and of two equal children the left one rises).
class PlainHeap {
 public:
  void Push(uint32_t node, float cost) {
    m_slots.push_back({cost, node});
    Rise(m_slots.size() - 1);
  }
  void Decrease(uint32_t node, float cost) {
    for (size_t i = 0; i < m_slots.size(); ++i) {
      if (m_slots[i].second != node) continue;
      m_slots[i].first = cost;
      Rise(i);
      return;
    }
  }
  uint32_t Pop() {
    const uint32_t top = m_slots[0].second;
    m_slots[0] = m_slots.back();
    m_slots.pop_back();
    size_t i = 0;
    for (;;) {
      const size_t left = 2 * i + 1;
      if (left >= m_slots.size()) break;
      size_t child = left;
      if (left + 1 < m_slots.size() && m_slots[left + 1].first < m_slots[left].first) child = left + 1;
      if (m_slots[i].first <= m_slots[child].first) break;
      std::swap(m_slots[i], m_slots[child]);
      i = child;
    }
    return top;
  }
  bool Empty() const { return m_slots.empty(); }

 private:
  void Rise(size_t i) {
    while (i > 0 && m_slots[(i - 1) / 2].first > m_slots[i].first) {
      std::swap(m_slots[i], m_slots[(i - 1) / 2]);
      i = (i - 1) / 2;
    }
  }
  std::vector<std::pair<float, uint32_t>> m_slots;
};

// Pushes, decreases and pops drawn at random, with costs from a few values so that most comparisons are ties, from
// heaps of sizes around full levels: the open list pops what the plain heap pops, and every entry knows its
// position.
TEST_F(HeapTest, PopsWhatAPlainHeapPopsTiesIncluded) {
  const uint32_t seed = platform::testing::TestSeed("heap order");
  std::mt19937 random(seed);
  for (const uint32_t size : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 200u}) {
    PlainHeap plain;
    std::vector<uint32_t> entries;  // by node
    uint32_t pushed = 0;
    auto push = [&] {
      const auto cost = static_cast<float>(random() % 5);
      entries.push_back(Push(cost, pushed));
      plain.Push(pushed, cost);
      ++pushed;
    };
    for (uint32_t i = 0; i < size; ++i) push();
    uint32_t steps = 0;
    while (!m_heap.IsEmpty()) {
      const uint32_t draw = static_cast<uint32_t>(random() % 8);
      if (draw < 2 && pushed < 3 * size) {
        push();
      } else if (draw < 4) {
        // The cost of a random open node, lowered by 0 to 2 (a decrease to an equal cost moves nothing).
        const uint32_t node = static_cast<uint32_t>(random() % pushed);
        QueueEntry& entry = m_pool[entries[node]];
        if (!entry.in_use || entry.node != node) continue;
        entry.cost = std::max(0.0f, entry.cost - static_cast<float>(random() % 3));
        m_heap.DecreaseKey(entry.heap_index);
        plain.Decrease(node, entry.cost);
      } else {
        const uint32_t popped = m_heap.PopMin();
        ASSERT_EQ(m_pool[popped].node, plain.Pop()) << "size " << size << " step " << steps << " seed " << seed;
        m_pool.Release(popped);
      }
      for (uint32_t i = 1; i <= m_heap.Size(); ++i) {
        ASSERT_EQ(m_pool[m_heap.At(i)].heap_index, i) << "size " << size << " step " << steps << " seed " << seed;
      }
      ++steps;
    }
    EXPECT_TRUE(plain.Empty());
  }
}

TEST_F(HeapTest, ClearReturnsEntriesAndStaleWordsAreRecognised) {
  const uint32_t entry = Push(1.0f, 7);
  Push(2.0f, 8);
  EXPECT_TRUE(m_pool.Holds(entry, 7, 0));
  EXPECT_FALSE(m_pool.Holds(entry, 8, 0));
  EXPECT_FALSE(m_pool.Holds(entry, 7, 1));
  m_heap.Clear();
  EXPECT_EQ(m_pool.LiveCount(), 0u);
  // A label still holding the index no longer names an entry, even when the index is given out again.
  EXPECT_FALSE(m_pool.Holds(entry, 7, 0));
  const uint32_t reused = Push(3.0f, 9);
  EXPECT_FALSE(m_pool.Holds(reused, 7, 0));
  // The heap grows past any fixed capacity.
  for (uint32_t i = 0; i < 5000; ++i) Push(static_cast<float>(i % 97), i);
  EXPECT_EQ(m_heap.Size(), 5001u);
  float last = -1.0f;
  while (!m_heap.IsEmpty()) {
    const uint32_t popped = m_heap.PopMin();
    EXPECT_GE(m_pool[popped].cost, last);
    last = m_pool[popped].cost;
    m_pool.Release(popped);
  }
}

}  // namespace
