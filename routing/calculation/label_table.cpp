#include "routing/calculation/label_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "foundation/counted_lock.h"

namespace {

// Guards the allocation and release of label blocks of every calculator of the process.
CountedLock& LabelBlockLock() {
  static CountedLock lock;
  return lock;
}

// Blocks returned by finished searches, handed to the next ones (under LabelBlockLock): a calculator made for one
// request would otherwise take its blocks from the heap and give them back every time. At most kSpareBlocks are
// kept; never destroyed, so that a table destroyed late in the process's exit still finds it.
constexpr size_t kSpareBlocks = 256;
std::vector<NodeLabel*>& SpareBlocks() {
  static std::vector<NodeLabel*>* spare = [] {
    auto* blocks = new std::vector<NodeLabel*>();
    blocks->reserve(kSpareBlocks);  // returning a block never allocates
    return blocks;
  }();
  return *spare;
}

// Storage larger than this many elements is not kept for a later search (one large search keeps no memory).
constexpr size_t kLargestKept = size_t{1} << 18;

// Empties `storage`; its storage is kept unless it grew past kLargestKept elements.
template <typename Vector>
void EmptyKeepingBounded(Vector& storage) {
  if (storage.capacity() > kLargestKept) {
    Vector().swap(storage);
  } else {
    storage.clear();
  }
}

// A few vectors' storage kept between the objects that use them. Taken empty (its capacity kept); given back only
// while fewer than kKept are kept and when not larger than kLargest elements (one large search keeps no memory).
template <typename Vector>
class SpareStorage {
 public:
  static constexpr size_t kKept = 8;
  static constexpr size_t kLargest = kLargestKept;

  SpareStorage() { m_kept.reserve(kKept); }  // giving back never allocates

  Vector Take() {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_kept.empty()) return Vector();
    Vector taken = std::move(m_kept.back());
    m_kept.pop_back();
    return taken;
  }
  void Give(Vector& storage) {
    storage.clear();
    if (storage.capacity() == 0 || storage.capacity() > kLargest) return;
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_kept.size() >= kKept) return;
    m_kept.push_back(std::move(storage));
  }

  // Never destroyed: an object destroyed late in the process's exit may still give its storage back.
  static SpareStorage& Shared() {
    static auto* shared = new SpareStorage;
    return *shared;
  }

 private:
  std::mutex m_mutex;
  std::vector<Vector> m_kept;
};

// A block of fresh labels: a reused block is copied from it, which takes wide moves where filling it label by label
// takes a store per label (the label is no plain number).
constexpr std::array<NodeLabel, LabelTable::kBlockLabels> kFreshBlock = {};
static_assert(sizeof(kFreshBlock) == LabelTable::kBlockBytes, "a block of labels fills 4096 bytes");

// The block slots of a table of `slots` that a look-up may find a block in: block numbers are 16 bits.
uint32_t LabelledBlocks(size_t slots) { return static_cast<uint32_t>(std::min<size_t>(slots, 0x10000)); }

}  // namespace

LabelTable::~LabelTable() { ReturnBlocks(); }

void LabelTable::ReturnBlocks() {
  if (m_blocks.empty()) return;
  CountedLockGuard guard(LabelBlockLock());
  std::vector<NodeLabel*>& spare = SpareBlocks();
  for (NodeLabel*& block : m_blocks) {
    if (block != nullptr && spare.size() < kSpareBlocks) {
      spare.push_back(block);
    } else {
      delete[] block;
    }
    block = nullptr;
  }
  m_blocks.clear();
  m_blocks.shrink_to_fit();
  m_labelled_blocks = 0;
}

void LabelTable::Reset(uint16_t budget_kb, uint32_t node_count) {
  ReturnBlocks();
  m_used = 0;
  m_node_count = node_count;
  const uint32_t limit = uint32_t{budget_kb} * 1024u / kBlockBytes;
  m_limit = static_cast<uint16_t>(limit == 0 ? 1 : limit);
  if (node_count != 0) m_blocks.assign((node_count >> 9) + 1, nullptr);
  m_labelled_blocks = LabelledBlocks(m_blocks.size());
}

NodeLabel* LabelTable::NewLabel(uint32_t node) {
  m_dummy = NodeLabel{};
  const uint32_t block = static_cast<uint16_t>(node >> 9);
  if (block >= m_blocks.size() || (node >> 9) > 0xFFFF) return &m_dummy;
  NodeLabel*& slot = m_blocks[block];
  if (slot == nullptr) {
    if (m_used < 0xFFFF) ++m_used;
    if (m_used > m_limit) return &m_dummy;
    bool reused = false;
    {
      CountedLockGuard guard(LabelBlockLock());
      std::vector<NodeLabel*>& spare = SpareBlocks();
      if (!spare.empty()) {
        slot = spare.back();
        spare.pop_back();
        reused = true;
      } else {
        slot = new (std::nothrow) NodeLabel[kBlockLabels];
      }
    }
    if (slot == nullptr) return &m_dummy;
    if (reused) std::memcpy(slot, kFreshBlock.data(), sizeof kFreshBlock);
  }
  return &slot[node & (kBlockLabels - 1)];
}

const NodeLabel* LabelTable::PeekLabel(uint32_t node) const {
  const uint32_t block = node >> 9;
  if (block >= m_blocks.size() || m_blocks[block] == nullptr) return nullptr;
  return &m_blocks[block][node & (kBlockLabels - 1)];
}

void LabelTable::TakeFrom(LabelTable& other) {
  if (&other == this) return;
  ReturnBlocks();
  m_blocks = std::move(other.m_blocks);
  m_labelled_blocks = LabelledBlocks(m_blocks.size());
  m_node_count = other.m_node_count;
  m_limit = other.m_limit;
  m_used = other.m_used;
  other.m_blocks.clear();
  other.m_labelled_blocks = 0;
  other.m_node_count = 0;
  other.m_used = 0;
}

uint32_t LabelTable::AllocatedBlocks() const {
  uint32_t count = 0;
  for (const NodeLabel* block : m_blocks) count += block != nullptr ? 1u : 0u;
  return count;
}

EntryPool::EntryPool()
    : m_entries(SpareStorage<std::vector<QueueEntry>>::Shared().Take()),
      m_free(SpareStorage<std::vector<uint32_t>>::Shared().Take()) {
  m_entries.emplace_back();
}

EntryPool::~EntryPool() {
  SpareStorage<std::vector<QueueEntry>>::Shared().Give(m_entries);
  SpareStorage<std::vector<uint32_t>>::Shared().Give(m_free);
}

void EntryPool::Reset() {
  EmptyKeepingBounded(m_entries);
  EmptyKeepingBounded(m_free);
  m_entries.emplace_back();
}

SearchState::SearchState(EntryPool& pool)
    : m_pool(&pool), m_heap(SpareStorage<Storage>::Shared().Take()) {
  m_heap.push_back(Slot{0.0f, 0});
}

SearchState::~SearchState() { SpareStorage<Storage>::Shared().Give(m_heap); }

void SearchState::Clear() {
  for (size_t i = 1; i < m_heap.size(); ++i) m_pool->Release(m_heap[i].entry);
  m_heap.resize(1);
}

void SearchState::Reset() {
  Clear();
  EmptyKeepingBounded(m_heap);
  m_heap.push_back(Slot{0.0f, 0});
}

void LabelPathTracker::LoadLabel() {
  m_label = NodeLabel{};
  if (!m_element || !m_element->IsValid()) return;
  const int32_t node = m_element->GetNodeNumber();
  if (node < 0) return;
  const NodeLabel* label = m_table->PeekLabel(static_cast<uint32_t>(node));
  if (label != nullptr) m_label = *label;
}

bool LabelPathTracker::PlaceElement() {
  if (!m_placed) {
    m_placed = true;
    if (!m_element) {
      m_element = m_network->GetElement(m_current);
    } else {
      m_element->MoveTo(m_current);
    }
  }
  return static_cast<bool>(m_element);
}

void LabelPathTracker::StepBack() {
  if (!PlaceElement()) {
    // Without an element the path ends here.
    m_label = NodeLabel{};
    return;
  }
  const int32_t link = m_label.EntryLink();
  if (link > 15) {
    m_label = NodeLabel{};
    return;
  }
  if (!m_cursor) {
    m_cursor = m_network->CreateNodeCursor(m_element, link, 0);
  } else {
    m_cursor->InitNode(*m_element, m_element->GetPart(), link, 0);
  }
  if (m_cursor && m_cursor->IsValid()) {
    m_element->MoveTo(m_cursor->GetTargetRef());
    LoadLabel();
  } else {
    m_label = NodeLabel{};
  }
}

bool LabelPathTracker::HasCurrent() const {
  if (m_current.part == 0xFFFF) return false;
  return m_label.EntryLink() <= 15;
}

void LabelPathTracker::Rewind() {
  if (m_current.part == 0xFFFF) return;
  m_placed = false;
  if (!PlaceElement()) return;
  LoadLabel();
}
