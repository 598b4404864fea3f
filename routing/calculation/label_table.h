// The per-level search state of the route calculator: the label table (one 8-byte label per node the search
// touches, in 4 KB blocks under a memory budget), the pool of open-list entries, the open list (a binary min-heap
// with back-indices, so a decrease-key needs no search) and the path tracker through which a network cursor walks
// back along the search path to test manoeuvres of more than two links.
//
// Label blocks come from the heap under one process-wide lock shared by all calculators; everything else belongs to
// one calculator and is used under its lock.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "routing/network/road_network_store.h"

// One node's state on one level. While the node is open, `word` holds the index of its entry in the calculator's
// entry pool (0: none); once settled, the settled cost as a float's bits.
struct NodeLabel {
  static constexpr uint8_t kForward = 0x01;   // settled by the forward search; in the backward phase: a start mark
  static constexpr uint8_t kBackward = 0x02;  // settled by the backward search
  static constexpr uint8_t kSeeded = 0x04;    // seeded by an endpoint or lifted from the level below
  static constexpr uint8_t kFresh = 0xF8;     // entry link 31, no flags
  static constexpr int32_t kNoEntry = 31;

  uint8_t bits = kFresh;
  uint8_t zero[3] = {0, 0, 0};
  uint32_t word = 0;

  bool Has(uint8_t flag) const { return (bits & flag) != 0; }
  void Set(uint8_t flag) { bits = static_cast<uint8_t>(bits | flag); }
  int32_t EntryLink() const { return bits >> 3; }
  void SetEntryLink(int32_t link) { bits = static_cast<uint8_t>((bits & 0x07) | ((link & 0x1F) << 3)); }
  float Cost() const {
    float cost = 0.0f;
    std::memcpy(&cost, &word, sizeof cost);
    return cost;
  }
  void SetCost(float cost) { std::memcpy(&word, &cost, sizeof word); }
};
static_assert(sizeof(NodeLabel) == 8, "the label budgets count 512 labels per 4096-byte block");

// The settled-bit of a search direction (1 forward, 0 backward) and of the other one.
inline uint8_t SettledBit(int direction) { return direction == 1 ? NodeLabel::kForward : NodeLabel::kBackward; }
inline uint8_t OtherSettledBit(int direction) { return direction == 1 ? NodeLabel::kBackward : NodeLabel::kForward; }

class LabelTable {
 public:
  static constexpr uint32_t kBlockLabels = 512;
  static constexpr uint32_t kBlockBytes = 4096;

  LabelTable() = default;
  ~LabelTable();
  LabelTable(const LabelTable&) = delete;
  LabelTable& operator=(const LabelTable&) = delete;

  // Returns every block, then prepares (node_count >> 9) + 1 empty block slots (none for 0 nodes) with a limit of
  // budget_kb x 1024 / 4096 blocks, at least 1.
  void Reset(uint16_t budget_kb, uint32_t node_count);
  // The node's label, allocating its block on first use; the table's dummy label when the node lies beyond the
  // table, the limit is reached (counting failed attempts, so a table over its limit stays over it) or the
  // allocation fails. The dummy is handed out fresh every time.
  NodeLabel* GetLabel(uint32_t node) {
    // Inline for a block that is there, as it is for nearly every look-up of a search.
    if (NodeLabel* label = ExistingLabel(node)) return label;
    return NewLabel(node);
  }
  // The node's label without allocating: null when its block is absent or the node lies beyond the table.
  const NodeLabel* PeekLabel(uint32_t node) const;
  // The node's label when its block is there and GetLabel would hand it out (what GetLabel answers then, without
  // allocating); else null.
  NodeLabel* ExistingLabel(uint32_t node) {
    const uint32_t block = node >> 9;
    if (block >= m_labelled_blocks) return nullptr;
    NodeLabel* labels = m_blocks[block];
    return labels != nullptr ? &labels[node & (kBlockLabels - 1)] : nullptr;
  }
  bool IsDummy(const NodeLabel* label) const { return label == &m_dummy; }
  // Takes over the other table's blocks and counters (its own blocks are returned first); the other is left empty.
  void TakeFrom(LabelTable& other);

  uint16_t Limit() const { return m_limit; }
  uint16_t Used() const { return m_used; }
  // One block or less left before the limit.
  bool NearlyFull() const { return int32_t{m_used} >= int32_t{m_limit} - 1; }
  uint32_t BlockCount() const { return static_cast<uint32_t>(m_blocks.size()); }
  uint32_t NodeCount() const { return m_node_count; }
  // Blocks actually allocated.
  uint32_t AllocatedBlocks() const;

 private:
  void ReturnBlocks();
  // GetLabel where the node's block is absent or the node lies beyond the table.
  NodeLabel* NewLabel(uint32_t node);

  std::vector<NodeLabel*> m_blocks;
  // The block slots that may hold a block: m_blocks.size(), at most 0x10000 (a block number is 16 bits). Kept
  // beside the vector so that a look-up compares once.
  uint32_t m_labelled_blocks = 0;
  uint32_t m_node_count = 0;
  uint16_t m_limit = 1;
  uint16_t m_used = 0;
  NodeLabel m_dummy;
};

// An open-list entry. Indices into the pool stand for entries (0 is none), so a label's 32-bit word can name one.
struct QueueEntry {
  ElementRef ref;
  uint32_t node = 0;
  float cost = 0.0f;
  uint32_t heap_index = 0;  // 1-based position in its heap; 0 while outside one
  uint16_t level = 0;
  bool in_use = false;
  // Pads the entry to 32 bytes: the pool's index arithmetic and bounds checks, run for every entry a search
  // touches, become shifts.
  uint8_t padding[5] = {};
};
static_assert(sizeof(QueueEntry) == 32, "an entry of the pool is 32 bytes");

// The entry pool and the open lists take their storage from earlier calculators of the process and give it back
// when they go (a few of each, under a lock of their own): a calculator made for one request would otherwise grow
// them from nothing on every request.
class EntryPool {
 public:
  EntryPool();
  ~EntryPool();
  EntryPool(const EntryPool&) = delete;
  EntryPool& operator=(const EntryPool&) = delete;
  // Create and Release run for every open-list entry of a search: inline.
  uint32_t Create(const ElementRef& ref, uint32_t node, float cost, uint16_t level) {
    uint32_t index;
    if (!m_free.empty()) {
      index = m_free.back();
      m_free.pop_back();
    } else {
      index = static_cast<uint32_t>(m_entries.size());
      m_entries.emplace_back();
    }
    // Field by field: the padding keeps whatever it held.
    QueueEntry& entry = m_entries[index];
    entry.ref = ref;
    entry.node = node;
    entry.cost = cost;
    entry.heap_index = 0;
    entry.level = level;
    entry.in_use = true;
    return index;
  }
  void Release(uint32_t index) {
    if (index == 0 || index >= m_entries.size() || !m_entries[index].in_use) return;
    m_entries[index].heap_index = 0;
    ReleasePopped(index);
  }
  // Release of the entry an open list's PopMin just handed out: the entry is live and PopMin left it outside every
  // heap, which Release's checks would only find again.
  void ReleasePopped(uint32_t index) {
    assert(index != 0 && index < m_entries.size() && m_entries[index].in_use && m_entries[index].heap_index == 0);
    m_entries[index].in_use = false;
    m_free.push_back(index);
  }
  QueueEntry& operator[](uint32_t index) { return m_entries[index]; }
  const QueueEntry& operator[](uint32_t index) const { return m_entries[index]; }
  // Whether `index` names a live entry of that node and level (a label's word may outlive its entry when an open
  // list is cleared).
  bool Holds(uint32_t index, uint32_t node, uint16_t level) const {
    return index != 0 && index < m_entries.size() && m_entries[index].in_use && m_entries[index].node == node &&
           m_entries[index].level == level;
  }
  size_t LiveCount() const { return m_entries.size() - 1 - m_free.size(); }
  // Back to a new pool's state (no entries, none free), keeping the storage unless a large search grew it.
  void Reset();

 private:
  std::vector<QueueEntry> m_entries;
  std::vector<uint32_t> m_free;
};

// The open list of one level: a binary min-heap of pool entries by cost, positions 1 to Size(). It grows as needed;
// it cannot hold more entries than its level has labelled nodes, which the label budget bounds.
class SearchState final {
 public:
  explicit SearchState(EntryPool& pool);
  virtual ~SearchState();
  SearchState(const SearchState&) = delete;
  SearchState& operator=(const SearchState&) = delete;

  virtual bool IsEmpty() const { return m_heap.size() == 1; }
  // Sifts up while the parent's cost is strictly greater: of two equal costs the earlier entry stays above.
  virtual void Push(uint32_t entry);
  // Returns every entry to the pool.
  virtual void Clear();
  // Sifts the entry at heap position `index` up after its cost was lowered.
  virtual void DecreaseKey(uint32_t index);
  // The cheapest entry (callers test IsEmpty first); it stays in the pool until released.
  virtual uint32_t PopMin();

  uint32_t Size() const { return static_cast<uint32_t>(m_heap.size() - 1); }
  // Back to a new list's state (empty; its entries go back to the pool), keeping the storage unless a large search
  // grew it.
  void Reset();
  // The entry at heap position i (1 to Size()).
  uint32_t At(uint32_t i) const { return m_heap[i].entry; }

 private:
  // A heap slot keeps its entry's cost beside the index, so that sifting compares without visiting the pool.
  struct Slot {
    float cost;
    uint32_t entry;
  };

 public:
  using Storage = std::vector<Slot>;

 private:
  float CostAt(uint32_t position) const { return m_heap[position].cost; }
  void Place(uint32_t position, const Slot& slot) {
    m_heap[position] = slot;
    (*m_pool)[slot.entry].heap_index = position;
  }
  // Places `slot` at heap position `position` or above it: parents strictly dearer move down into the hole.
  void SiftUp(uint32_t position, const Slot& slot);

  EntryPool* m_pool;
  std::vector<Slot> m_heap;
};

// The heap's operations run for every open-list entry of a search: inline, and called without a virtual dispatch
// (the class is final).
inline void SearchState::SiftUp(uint32_t position, const Slot& slot) {
  while (position > 1 && CostAt(position / 2) > slot.cost) {
    Place(position, m_heap[position / 2]);
    position /= 2;
  }
  Place(position, slot);
}

inline void SearchState::Push(uint32_t entry) {
  const Slot slot{(*m_pool)[entry].cost, entry};
  // The slot grows the heap by one position, which the sift then fills.
  m_heap.push_back(slot);
  SiftUp(static_cast<uint32_t>(m_heap.size() - 1), slot);
}

inline void SearchState::DecreaseKey(uint32_t index) {
  if (index < 1 || index >= m_heap.size()) return;
  // The entry's cost is read from the pool: DecreaseKey comes after the pool entry's cost was lowered.
  const uint32_t entry = m_heap[index].entry;
  SiftUp(index, Slot{(*m_pool)[entry].cost, entry});
}

inline uint32_t SearchState::PopMin() {
  const uint32_t n = Size();
  if (n == 0) return 0;
  const uint32_t top = m_heap[1].entry;
  // The last entry leaves its position and fills the hole the top leaves: the heap keeps m = n - 1 entries.
  const Slot last = m_heap[n];
  const uint32_t m = n - 1;
  // The hole goes down to the bottom along the cheaper children (the left one on a tie), each moving up a level;
  // the last entry then rises from there past every parent that is not cheaper than it. That leaves each entry
  // where a sift from the top leaves it (which stops above the first child not cheaper than the last entry, the
  // children on the way never getting cheaper), with one comparison per level instead of two.
  uint32_t hole = 1;
  uint32_t child = 2;
  for (; child < m; child = 2 * hole) {
    // Added rather than branched on: which child is cheaper is a coin toss the processor cannot predict.
    child += CostAt(child + 1) < CostAt(child) ? 1 : 0;
    Place(hole, m_heap[child]);
    hole = child;
  }
  if (child == m) {
    Place(hole, m_heap[child]);
    hole = child;
  }
  while (hole > 1 && CostAt(hole / 2) >= last.cost) {
    Place(hole, m_heap[hole / 2]);
    hole /= 2;
  }
  if (hole <= m) Place(hole, last);
  m_heap.pop_back();
  (*m_pool)[top].heap_index = 0;
  return top;
}

// The path tracker of one level: follows the entry links of the level's labels back from the node being expanded.
class LabelPathTracker final : public PathTracker {
 public:
  LabelPathTracker(const NetworkStorePtr& network, LabelTable& table) : m_network(network), m_table(&table) {}

  // Makes the reference the current node with `label`, its label in the tracker's table. The tracker's element is
  // placed there only when the path is followed (most expansions never ask for it).
  void SetStart(const ElementRef& ref, const NodeLabel& label) {
    m_current = ref;
    m_label = label;
    m_placed = false;
  }
  void StepBack() override;
  bool HasCurrent() const override;
  void Rewind() override;
  int32_t CurrentLink() const override { return m_label.EntryLink(); }
  ManoeuvreMap& Manoeuvres() override { return m_manoeuvres; }

 private:
  void LoadLabel();
  // Places the element at the current node after SetStart; false when there is no element.
  bool PlaceElement();

  NodeLabel m_label;
  NetworkStorePtr m_network;
  LabelTable* m_table;
  ElementPtr m_element;
  ElementRef m_current{ElementId::None(), -1, 0xFFFF};
  // m_element stands on the path (at m_current or behind it) rather than where an earlier start left it.
  bool m_placed = false;
  CursorPtr m_cursor;
  ManoeuvreMap m_manoeuvres;
};
