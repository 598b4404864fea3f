/*
 * Keeps what surrounds the search: making a calculator, the texts of codes, the filled flags of a
 * route, two caches about links, and free functions that reach past the RouteCalculator interface.
 * Those functions go through Own, a checked cast, and fall back to a neutral answer for another
 * implementation. LinkPieceCounts reads the store outside its locks and keeps the answer, so
 * threads may repeat a read but do not wait for one another's.
 */
#include "routing/calculation/route_calculator.h"

#include <cfloat>
#include <new>

#include "routing/calculation/route_search.h"

const char* RouteCodeText(RouteCode code) {
  for (const RouteCodeInfo& row : kRouteCodeTable) {
    if (row.code == code) return row.text;
  }
  // The codes have gaps, so a value cast from a number such as 2 or 8 ends here.
  return "unknown route code";
}

void CalculatedRoute::ResetFilledFlags() {
  m_filled_count = list.items.size();
  // Replaces the array without a lock, so it has to run before other threads can see the route. An
  // empty list leaves a null array, which IsFilled and MarkFilled never touch because they compare
  // with the count first.
  m_filled.reset(m_filled_count == 0 ? nullptr : new std::atomic<uint8_t>[m_filled_count]);
  for (size_t i = 0; i < m_filled_count; ++i) m_filled[i].store(0, std::memory_order_relaxed);
}

RouteCalculatorPtr CreateRouteCalculator() {
  auto* calculator = new (std::nothrow) RouteCalculatorImpl;
  if (calculator == nullptr) return RouteCalculatorPtr();
  return RouteCalculatorPtr(calculator);
}

namespace {
RouteCalculatorImpl* Own(RouteCalculator& calculator) { return dynamic_cast<RouteCalculatorImpl*>(&calculator); }
}  // namespace

LinkPieceCounts::LinkPieceCounts() = default;

LinkPieceCounts::~LinkPieceCounts() {
  if (m_blocks_owned == nullptr) return;
  // The slots are raw pointers, so the blocks must go before the unique_ptr frees their table. A
  // slot never used is null, which delete[] accepts.
  for (uint32_t i = 0; i < kBlocks; ++i) delete[] m_blocks_owned[i].load(std::memory_order_relaxed);
}

bool LinkPieceCounts::Covers(const RoadNetworkStore& store, int32_t source_id, int32_t id) {
  // Unsigned arithmetic lets negative ids and overflow wrap. The shift brings high bits into the
  // twelve that the modulo keeps: the pair (1, 0) hashes to 0x9E3779B1, folds to low bits 0xE786
  // and lands in slot 0x786, which is 1926.
  const uint32_t hash = (static_cast<uint32_t>(source_id) * 2654435761u) ^ (static_cast<uint32_t>(id) * 40503u);
  const uint32_t index = (hash ^ (hash >> 16)) % kKeptCovers;
  {
    std::lock_guard<std::mutex> guard(m_cover_mutex);
    if (m_covers != nullptr) {
      const KeptCover& kept = m_covers[index];
      // Different pairs can share a slot, so both ids are compared; the used flag tells an
      // untouched slot from a kept pair of -1 and -1.
      if (kept.used && kept.source_id == source_id && kept.id == id) return kept.covers;
    }
  }
  // Read outside the lock; two threads asking the same pair store the same answer.
  const bool covers = store.CoversSourceId(source_id, id);
  std::lock_guard<std::mutex> guard(m_cover_mutex);
  // Without room for the table the answer is still right, only not kept.
  if (m_covers == nullptr) m_covers.reset(new (std::nothrow) KeptCover[kKeptCovers]);
  if (m_covers != nullptr) m_covers[index] = KeptCover{source_id, id, true, covers};
  return covers;
}

std::atomic<uint32_t>* LinkPieceCounts::BlockOf(uint32_t id, bool make) {
  // Pairs with the release store below: a thread that sees the table also sees its slots set to
  // null. The id must be below kDirectIds, since it is not checked here.
  BlockSlot* blocks = m_blocks.load(std::memory_order_acquire);
  if (blocks == nullptr && !make) return nullptr;
  std::atomic<uint32_t>* block = blocks != nullptr ? blocks[id / kBlockIds].load(std::memory_order_acquire) : nullptr;
  if (block != nullptr || !make) return block;
  std::lock_guard<std::mutex> guard(m_mutex);
  // Looks again under the mutex, because another thread may have made the table, or below the
  // block, since the reads without a lock.
  if (m_blocks_owned == nullptr) {
    m_blocks_owned.reset(new (std::nothrow) BlockSlot[kBlocks]);
    if (m_blocks_owned == nullptr) return nullptr;
    for (uint32_t i = 0; i < kBlocks; ++i) m_blocks_owned[i].store(nullptr, std::memory_order_relaxed);
    m_blocks.store(m_blocks_owned.get(), std::memory_order_release);
  }
  BlockSlot& slot = m_blocks_owned[id / kBlockIds];
  block = slot.load(std::memory_order_acquire);
  if (block != nullptr) return block;
  block = new (std::nothrow) std::atomic<uint32_t>[kBlockIds];
  if (block == nullptr) return nullptr;
  for (uint32_t i = 0; i < kBlockIds; ++i) block[i].store(0, std::memory_order_relaxed);
  // Published only after the counts are zeroed; otherwise a reader without the lock could take
  // leftover memory for a count.
  slot.store(block, std::memory_order_release);
  return block;
}

uint32_t LinkPieceCounts::Pieces(const RoadNetworkStore& store, int32_t id) {
  const bool direct = id >= 0 && static_cast<uint32_t>(id) < kDirectIds;
  // Id 10000 goes to block 2, entry 1808. The block is null for an id outside the direct range and
  // also when memory ran out; both cases use the map.
  std::atomic<uint32_t>* block = direct ? BlockOf(static_cast<uint32_t>(id), true) : nullptr;
  if (block != nullptr) {
    const uint32_t known = block[static_cast<uint32_t>(id) % kBlockIds].load(std::memory_order_relaxed);
    if (known != 0) return known;
  } else {
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto known = m_pieces.find(id);
    if (known != m_pieces.end()) return known->second;
  }
  // Two threads may both read a new link's chain; they store the same count.
  const size_t chain = store.ReadChain(id).size();
  // An empty chain counts as 1, which also keeps 0 free to mean "not yet read" in the blocks.
  const auto pieces = static_cast<uint32_t>(chain == 0 ? 1 : chain > UINT32_MAX ? UINT32_MAX : chain);
  if (block != nullptr) {
    block[static_cast<uint32_t>(id) % kBlockIds].store(pieces, std::memory_order_relaxed);
  } else {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_pieces.emplace(id, pieces);
  }
  return pieces;
}

void ShareLinkPieceCounts(RouteCalculator& calculator, const LinkPieceCountsPtr& counts) {
  if (RouteCalculatorImpl* own = Own(calculator); own != nullptr && counts) own->SetLinkPieceCounts(counts);
}

bool ResetRouteCalculatorForReuse(RouteCalculator& calculator) {
  RouteCalculatorImpl* own = Own(calculator);
  if (own == nullptr) return false;
  own->ResetForReuse();
  return true;
}

const RouteSearchStatistics* GetRouteStatistics(const RouteCalculator& calculator) {
  const auto* own = dynamic_cast<const RouteCalculatorImpl*>(&calculator);
  return own != nullptr ? &own->Statistics() : nullptr;
}

void SetLabelBudgetDivisorForTests(RouteCalculator& calculator, uint32_t divisor) {
  if (RouteCalculatorImpl* own = Own(calculator)) own->SetBudgetDivisor(divisor);
}

float CalculatorLinkCost(RouteCalculator& calculator, const NetworkCursor& cursor, bool forward) {
  RouteCalculatorImpl* own = Own(calculator);
  return own != nullptr ? own->LinkCost(cursor, forward) : FLT_MAX;
}

float CalculatorLinkSpeed(RouteCalculator& calculator, const NetworkCursor& cursor, bool forward, bool apply_factor) {
  RouteCalculatorImpl* own = Own(calculator);
  return own != nullptr ? own->LinkSpeed(cursor, forward, apply_factor) : 0.0f;
}

float CalculatorPartCost(RouteCalculator& calculator, const NetworkCursor& cursor, bool forward, float metres) {
  RouteCalculatorImpl* own = Own(calculator);
  // PartCost wants a speed, so the link's own is found first, with class factor and mark. A speed
  // of 0 gives a cost of 0 here, not FLT_MAX.
  return own != nullptr ? own->PartCost(own->LinkSpeed(cursor, forward, true), metres) : 0.0f;
}

void SetMarksEnabledForTests(RouteCalculator& calculator, bool enabled) {
  if (RouteCalculatorImpl* own = Own(calculator)) own->SetMarksEnabled(enabled);
}
