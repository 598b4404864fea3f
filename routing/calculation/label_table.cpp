#include "routing/calculation/label_table.h"

#include <cstring>
#include <new>

#include "foundation/counted_lock.h"

namespace {

// Guards the allocation and release of label blocks of every calculator of the process.
CountedLock& LabelBlockLock() {
  static CountedLock lock;
  return lock;
}

}  // namespace

float NodeLabel::Cost() const {
  float cost = 0.0f;
  std::memcpy(&cost, &word, sizeof cost);
  return cost;
}

void NodeLabel::SetCost(float cost) { std::memcpy(&word, &cost, sizeof word); }

LabelTable::~LabelTable() { ReturnBlocks(); }

void LabelTable::ReturnBlocks() {
  if (m_blocks.empty()) return;
  CountedLockGuard guard(LabelBlockLock());
  for (NodeLabel*& block : m_blocks) {
    delete[] block;
    block = nullptr;
  }
  m_blocks.clear();
  m_blocks.shrink_to_fit();
}

void LabelTable::Reset(uint16_t budget_kb, uint32_t node_count) {
  ReturnBlocks();
  m_used = 0;
  m_node_count = node_count;
  const uint32_t limit = uint32_t{budget_kb} * 1024u / kBlockBytes;
  m_limit = static_cast<uint16_t>(limit == 0 ? 1 : limit);
  if (node_count != 0) m_blocks.assign((node_count >> 9) + 1, nullptr);
}

NodeLabel* LabelTable::GetLabel(uint32_t node) {
  m_dummy = NodeLabel{};
  const uint32_t block = static_cast<uint16_t>(node >> 9);
  if (block >= m_blocks.size() || (node >> 9) > 0xFFFF) return &m_dummy;
  NodeLabel*& slot = m_blocks[block];
  if (slot == nullptr) {
    if (m_used < 0xFFFF) ++m_used;
    if (m_used > m_limit) return &m_dummy;
    {
      CountedLockGuard guard(LabelBlockLock());
      slot = new (std::nothrow) NodeLabel[kBlockLabels];
    }
    if (slot == nullptr) return &m_dummy;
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
  m_node_count = other.m_node_count;
  m_limit = other.m_limit;
  m_used = other.m_used;
  other.m_blocks.clear();
  other.m_node_count = 0;
  other.m_used = 0;
}

uint32_t LabelTable::AllocatedBlocks() const {
  uint32_t count = 0;
  for (const NodeLabel* block : m_blocks) count += block != nullptr ? 1u : 0u;
  return count;
}

uint32_t EntryPool::Create(const ElementRef& ref, uint32_t node, float cost, uint16_t level) {
  uint32_t index;
  if (!m_free.empty()) {
    index = m_free.back();
    m_free.pop_back();
  } else {
    index = static_cast<uint32_t>(m_entries.size());
    m_entries.emplace_back();
  }
  m_entries[index] = QueueEntry{ref, node, cost, 0, level, true};
  return index;
}

void EntryPool::Release(uint32_t index) {
  if (index == 0 || index >= m_entries.size() || !m_entries[index].in_use) return;
  m_entries[index].in_use = false;
  m_entries[index].heap_index = 0;
  m_free.push_back(index);
}

void SearchState::SiftUp(uint32_t position) {
  const uint32_t entry = m_heap[position];
  const float cost = (*m_pool)[entry].cost;
  while (position > 1 && CostAt(position / 2) > cost) {
    Place(position, m_heap[position / 2]);
    position /= 2;
  }
  Place(position, entry);
}

void SearchState::Push(uint32_t entry) {
  m_heap.push_back(entry);
  SiftUp(static_cast<uint32_t>(m_heap.size() - 1));
  if (Size() > m_peak) m_peak = Size();
}

void SearchState::DecreaseKey(uint32_t index) {
  if (index >= 1 && index < m_heap.size()) SiftUp(index);
}

uint32_t SearchState::PopMin() {
  const uint32_t n = Size();
  if (n == 0) return 0;
  const uint32_t top = m_heap[1];
  const uint32_t last = m_heap[n];
  const float last_cost = (*m_pool)[last].cost;
  uint32_t hole = 1;
  bool placed = false;
  while (2 * hole < n) {
    uint32_t child = 2 * hole;
    if (CostAt(child + 1) < CostAt(child)) ++child;
    if (last_cost <= CostAt(child)) {
      Place(hole, last);
      placed = true;
      break;
    }
    Place(hole, m_heap[child]);
    hole = child;
  }
  if (!placed && hole != n) Place(hole, last);
  m_heap.pop_back();
  (*m_pool)[top].heap_index = 0;
  return top;
}

void SearchState::Clear() {
  for (size_t i = 1; i < m_heap.size(); ++i) m_pool->Release(m_heap[i]);
  m_heap.resize(1);
}

void LabelPathTracker::LoadLabel() {
  m_label = NodeLabel{};
  if (!m_element || !m_element->IsValid()) return;
  const int32_t node = m_element->GetNodeNumber();
  if (node < 0) return;
  const NodeLabel* label = m_table->PeekLabel(static_cast<uint32_t>(node));
  if (label != nullptr) m_label = *label;
}

void LabelPathTracker::SetStart(const ElementRef& ref, const NodeLabel& label) {
  m_current = ref;
  m_label = label;
  m_placed = false;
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
