// The box table's chunks: made on first use, raced for with a compare-and-swap, released with the table.
#include "BasicComp/RetrievalEngine/Code/object_box_table.h"

#include <algorithm>
#include <new>

ObjectBoxTable::ObjectBoxTable(uint32_t position_limit) : m_limit(position_limit) {
  const uint32_t chunks = position_limit == 0 ? 0 : ((position_limit - 1) >> kChunkShift) + 1;
  m_chunks.reset(new (std::nothrow) std::atomic<Chunk*>[chunks]);
  if (!m_chunks) {
    m_limit = 0;  // Without its directory the table remembers nothing; queries decode as before.
    return;
  }
  for (uint32_t i = 0; i < chunks; ++i) m_chunks[i].store(nullptr, std::memory_order_relaxed);
}

ObjectBoxTable::~ObjectBoxTable() {
  const uint32_t chunks = m_limit == 0 ? 0 : ((m_limit - 1) >> kChunkShift) + 1;
  for (uint32_t i = 0; i < chunks; ++i) delete m_chunks[i].load(std::memory_order_relaxed);
}

bool ObjectBoxTable::Bind(const PagedFile* file) {
  if (file == nullptr) return false;
  const PagedFile* bound = nullptr;
  return m_source.compare_exchange_strong(bound, file, std::memory_order_acq_rel) || bound == file;
}

void ObjectBoxTable::Remember(uint32_t position, const IntRect& box) {
  if (position >= m_limit || box.x1 == kUnknown) return;
  std::atomic<Chunk*>& entry = m_chunks[position >> kChunkShift];
  Chunk* chunk = entry.load(std::memory_order_acquire);
  if (chunk == nullptr) {
    Chunk* made = new (std::nothrow) Chunk();
    if (made == nullptr) return;
    for (Slot& slot : made->slots) slot.x1.store(kUnknown, std::memory_order_relaxed);
    for (Slot& run : made->runs) run.x1.store(kUnknown, std::memory_order_relaxed);
    if (entry.compare_exchange_strong(chunk, made, std::memory_order_acq_rel, std::memory_order_acquire)) {
      chunk = made;
    } else {
      delete made;  // Another thread made it first; `chunk` is theirs.
    }
  }
  Slot& slot = chunk->slots[position & (kChunkSize - 1)];
  slot.y1.store(box.y1, std::memory_order_relaxed);
  slot.x2.store(box.x2, std::memory_order_relaxed);
  slot.y2.store(box.y2, std::memory_order_relaxed);
  slot.x1.store(box.x1, std::memory_order_release);
  PublishRun(*chunk, position & (kChunkSize - 1));
}

void ObjectBoxTable::PublishRun(Chunk& chunk, uint32_t at) {
  // Two threads remembering the last two boxes of a run must not both miss the other's: the fence orders each
  // one's store of its box before its loads of the others, so at least one of them sees the run complete.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  const uint32_t first = at & ~(kRunSize - 1);
  // Each corner pair ordered, so that the union passes a test of overlap whenever one of its boxes does, even a
  // box of a corrupt record whose corners are swapped.
  IntRect run{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (uint32_t i = first; i < first + kRunSize; ++i) {
    IntRect box;
    if (!chunk.slots[i].Load(box)) return;
    run.x1 = std::min({run.x1, box.x1, box.x2});
    run.y1 = std::min({run.y1, box.y1, box.y2});
    run.x2 = std::max({run.x2, box.x1, box.x2});
    run.y2 = std::max({run.y2, box.y1, box.y2});
  }
  // A union whose x1 would read as unknown stays unknown (its boxes are tested one by one).
  if (run.x1 == kUnknown) return;
  Slot& slot = chunk.runs[first >> kRunShift];
  slot.y1.store(run.y1, std::memory_order_relaxed);
  slot.x2.store(run.x2, std::memory_order_relaxed);
  slot.y2.store(run.y2, std::memory_order_relaxed);
  slot.x1.store(run.x1, std::memory_order_release);
}

uint64_t ObjectBoxTable::KnownCount() const {
  const uint32_t chunks = m_limit == 0 ? 0 : ((m_limit - 1) >> kChunkShift) + 1;
  uint64_t count = 0;
  for (uint32_t i = 0; i < chunks; ++i) {
    const Chunk* chunk = m_chunks[i].load(std::memory_order_acquire);
    if (chunk == nullptr) continue;
    for (const Slot& slot : chunk->slots) count += slot.x1.load(std::memory_order_relaxed) != kUnknown ? 1 : 0;
  }
  return count;
}
