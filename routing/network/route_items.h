// Route items and identifiers of the optimised network: the chain of source segments an optimised link stands
// for (read from the map set's optimised-to-simple table), the travel time of an expanded stretch, the attribute
// word of a junction's other roads, and the per-part table of link marks the routing module places. The road
// network store runs the operations over these pieces (road_network_store.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/fsr_table.h"
#include "routing/network/network_types.h"

// The source segments of optimised link `id` from the optimised-to-simple table {key: id with bit 0 clear, source
// id}. An even id lists its key's records in table order up to the closing record whose source id is 0. An odd id
// is the same link travelled the other way: all k records of the key give k - 1 entries from the last backwards,
// each carrying the source id of the record before it. A key without records gives an empty chain; the walk never
// leaves the key's record range.
std::vector<int32_t> ReadChain(const FsrTable& optimised_to_simple, int32_t id);
// Whether ReadChain(optimised_to_simple, id) holds `source_id`, read without building the chain.
bool ChainHolds(const FsrTable& optimised_to_simple, int32_t id, int32_t source_id);

// The travel time in seconds of `length` metres driven at `speed` km/h, truncated. The two
// builds round differently, and both are kept: the desktop computes length x 3.6 / speed in double (250 m at
// 100 km/h: 8 s), the handheld (3.6 / speed) x length in single precision (9 s).
int32_t ExpandedTravelTime(int32_t length, float speed);
// Gives each item of [first, last) of `items` its share of `travel_time` in proportion to its length: each item
// ends at the truncated share of the time up to its end, so the items' times add up to `travel_time` (a range of
// no length gets 0 each).
void ShareTravelTime(std::vector<RouteItem>& items, size_t first, size_t last, int32_t travel_time);

// The attribute word of a junction's other road from its road class value: bits 0-1 from class bits 3-4, bit 4
// from bit 7, bits 6-8 from bits 8-10, bits 29-31 from bits 0-2.
uint32_t BranchAttributes(uint32_t road_class);

// The marks on the links of one part: per page of the part's network file, the entries ordered by record offset,
// then link index; entries with equal keys keep their insertion order. Each entry holds a share of its mark's
// value byte, so the byte stays valid while the table refers to it.
class LinkMarkTable {
 public:
  // Direction of an entry: 0 and 3 both ways, 1 the link's own direction, 2 the other.
  struct Entry {
    uint8_t direction = 0;
    std::shared_ptr<MarkValue> value;
  };

  LinkMarkTable() = default;
  explicit LinkMarkTable(uint32_t page_count) : m_pages(page_count) {}

  uint32_t PageCount() const { return static_cast<uint32_t>(m_pages.size()); }
  size_t EntryCount() const { return m_entry_count; }

  // False when the record's page lies past the table or the link index does not fit its 6 bits.
  bool Insert(ElementId record, uint32_t link_index, uint8_t direction, std::shared_ptr<MarkValue> value);
  // Removes the first entry with the key whose value is `value` (any value when null); false when there is none.
  bool Remove(ElementId record, uint32_t link_index, const MarkValue* value);
  // The mark that applies to a search in direction t (0 both, 1 forward, 2 backward) on the link of the given key
  // seen from its far end: t is exchanged (1 <-> 2), then entries of the other direction are skipped; of the rest,
  // the one with the smallest value, the first in table order on a tie. Null when none.
  const MarkValue* Find(ElementId record, uint32_t link_index, int direction) const;

 private:
  static constexpr uint32_t kLinkIndexBits = 6;
  using Page = std::multimap<uint32_t, Entry>;
  static uint32_t Key(uint16_t offset, uint32_t link_index) { return uint32_t{offset} << kLinkIndexBits | link_index; }

  std::vector<std::unique_ptr<Page>> m_pages;
  size_t m_entry_count = 0;
};
