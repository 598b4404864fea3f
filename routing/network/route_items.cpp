#include "routing/network/route_items.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "routing/network/network_flavour.h"

namespace {

// The identifier tables hold unsigned 32-bit fields (type 5); identifiers are their bit patterns as i32.
constexpr uint32_t kIdFieldType = 5;

int32_t SourceIdOf(const FsrRecordSet& set) { return static_cast<int32_t>(static_cast<uint32_t>(set.GetField(1).AsUInt64())); }

// 3.6 as the single-precision constant the route expansion multiplies with.
constexpr float kKmhPerMetrePerSecond = 3.6f;

}  // namespace

std::vector<int32_t> ReadChain(const FsrTable& optimised_to_simple, int32_t id) {
  std::vector<int32_t> chain;
  if (!optimised_to_simple.IsOpen()) return chain;
  const uint32_t key = static_cast<uint32_t>(id) & ~1u;
  FsrRecordSet set = optimised_to_simple.FindRange(FsrValue(&key, kIdFieldType), false);
  if ((id & 1) == 0) {
    for (; set.IsValid(); set.Next()) {
      const int32_t source = SourceIdOf(set);
      if (source == 0) break;
      chain.push_back(source);
    }
    return chain;
  }
  // Backwards: every record but the last, last first. The closing record's place is taken by the first segment.
  std::vector<int32_t> all;
  for (; set.IsValid(); set.Next()) all.push_back(SourceIdOf(set));
  for (size_t i = all.size(); i >= 2; --i) chain.push_back(all[i - 2]);
  return chain;
}

bool ChainHolds(const FsrTable& optimised_to_simple, int32_t id, int32_t source_id) {
  if (!optimised_to_simple.IsOpen()) return false;
  const uint32_t key = static_cast<uint32_t>(id) & ~1u;
  FsrRecordSet set = optimised_to_simple.FindRange(FsrValue(&key, kIdFieldType), false);
  if ((id & 1) == 0) {
    for (; set.IsValid(); set.Next()) {
      const int32_t source = SourceIdOf(set);
      if (source == 0) return false;
      if (source == source_id) return true;
    }
    return false;
  }
  // Backwards the chain is every record but the last: a match counts once another record follows it.
  bool matched = false;
  for (; set.IsValid(); set.Next()) {
    if (matched) return true;
    matched = SourceIdOf(set) == source_id;
  }
  return false;
}

int32_t ExpandedTravelTime(int32_t length, float speed) {
  if (!(speed > 0.0f)) return 0;
  double seconds = 0.0;
  if constexpr (kHandheldNetwork) {
    seconds = static_cast<float>(kKmhPerMetrePerSecond / speed) * static_cast<float>(length);
  } else {
    seconds = static_cast<double>(length) * static_cast<double>(kKmhPerMetrePerSecond) / static_cast<double>(speed);
  }
  // Truncated towards zero; a result beyond the i32 range (a corrupt length) saturates.
  if (!(std::fabs(seconds) < 2147483647.0)) return seconds < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(seconds);
}

void ShareTravelTime(std::vector<RouteItem>& items, size_t first, size_t last, int32_t travel_time) {
  int64_t total_length = 0;
  for (size_t i = first; i < last; ++i) total_length += std::max(0, items[i].length);
  // Each piece ends at its share of the time up to its end, truncated, so that the pieces' times add up to the
  // stretch's: truncating each share alone would lose up to a second on every piece, and a village's short source
  // segments would then be driven faster than their class allows.
  int64_t length_before = 0;
  int64_t time_before = 0;
  for (size_t i = first; i < last; ++i) {
    length_before += std::max(0, items[i].length);
    const int64_t time_after = total_length > 0 ? int64_t{travel_time} * length_before / total_length : 0;
    items[i].travel_time = static_cast<int32_t>(time_after - time_before);
    time_before = time_after;
  }
}

uint32_t BranchAttributes(uint32_t road_class) {
  uint32_t word = (road_class >> 3) & 0x3u;
  word |= ((road_class >> 7) & 0x1u) << 4;
  word |= ((road_class >> 8) & 0x7u) << 6;
  word |= (road_class & 0x7u) << 29;
  return word;
}

bool LinkMarkTable::Insert(ElementId record, uint32_t link_index, uint8_t direction, std::shared_ptr<MarkValue> value) {
  if (record.page >= m_pages.size() || link_index >= (1u << kLinkIndexBits)) return false;
  std::unique_ptr<Page>& page = m_pages[record.page];
  if (!page) page = std::make_unique<Page>();
  // A multimap inserts an equal key after the ones already there, which keeps insertion order.
  page->emplace(Key(record.offset, link_index), Entry{direction, std::move(value)});
  ++m_entry_count;
  return true;
}

bool LinkMarkTable::Remove(ElementId record, uint32_t link_index, const MarkValue* value) {
  if (record.page >= m_pages.size() || link_index >= (1u << kLinkIndexBits) || !m_pages[record.page]) return false;
  Page& page = *m_pages[record.page];
  auto [begin, end] = page.equal_range(Key(record.offset, link_index));
  for (auto it = begin; it != end; ++it) {
    if (value == nullptr || it->second.value.get() == value) {
      page.erase(it);
      --m_entry_count;
      return true;
    }
  }
  return false;
}

const MarkValue* LinkMarkTable::Find(ElementId record, uint32_t link_index, int direction) const {
  if (record.page >= m_pages.size() || link_index >= (1u << kLinkIndexBits) || !m_pages[record.page]) return nullptr;
  // The entry is looked up from the link's far end, where the travel direction reads the other way round.
  const int seen = direction == 1 ? 2 : direction == 2 ? 1 : direction;
  const MarkValue* best = nullptr;
  int best_value = 0;
  auto [begin, end] = m_pages[record.page]->equal_range(Key(record.offset, link_index));
  for (auto it = begin; it != end; ++it) {
    const Entry& entry = it->second;
    if ((seen == 1 && entry.direction == 2) || (seen == 2 && entry.direction == 1)) continue;
    if (!entry.value) continue;
    const int value = entry.value->Value();
    if (best == nullptr || value < best_value) {
      best = entry.value.get();
      best_value = value;
    }
  }
  return best;
}
