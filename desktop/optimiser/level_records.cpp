/*
 * Walks the packed records of an open network file and turns them into LevelCrossing values and
 * back. First and Next hand out addresses in file order, Read unpacks the record at one of them,
 * and the Write methods change single fields of it in place. The layout is worked out anew from
 * the record's own bytes at each access, limited to what is left of its page. No write changes a
 * record's size, so addresses already handed out stay valid during a pass that rewrites links or
 * rules.
 */
#include "desktop/optimiser/level_records.h"

#include <cfloat>
#include <cstring>
#include <optional>

#include "routing/network/network_file.h"
#include "routing/network/network_record.h"

namespace {

// The record at `address` with its layout checked against the rest of its page.
std::optional<RecordLayout> LayoutAt(const uint8_t* record, ElementId address, uint32_t page_size) {
  // The offset is tested before the subtraction below, which is unsigned and would wrap to a huge
  // remainder. With pages of 8192 bytes, a record at offset 8000 may take up 192 at most.
  if (record == nullptr || address.offset >= page_size) return std::nullopt;
  return ComputeRecordLayout(record, page_size - address.offset);
}

uint32_t LoadWord(const uint8_t* p) {
  uint32_t value;
  // memcpy puts no alignment demand on p, which may point anywhere in a page's bytes.
  std::memcpy(&value, p, 4);
  return value;
}

void StoreWord(uint8_t* p, uint32_t value) { std::memcpy(p, &value, 4); }

}  // namespace

LevelAddress NetworkFileLevel::First() {
  const ElementId first{0, 0};
  // The end address is exclusive, so a level whose end is still {0, 0} is empty and has no first
  // record.
  return first < m_file.EndId() ? first : kNoLevelAddress;
}

LevelAddress NetworkFileLevel::Next(LevelAddress address) {
  // The step is computed within the record's own page, so that the page after the level's last record is never
  // fetched.
  const uint32_t page_size = m_file.PageSize();
  // The page is fetched from its start because the search for the following record takes the page
  // and an offset into it.
  const uint8_t* page = m_file.RecordAddress(ElementId{address.page, 0});
  if (page == nullptr || address.offset >= page_size) return kNoLevelAddress;
  const std::optional<RecordLayout> layout = ComputeRecordLayout(page + address.offset, page_size - address.offset);
  if (!layout) return kNoLevelAddress;
  const std::optional<uint32_t> offset = FollowingRecordOffset(page, page_size, address.offset, layout->size);
  // When no further record follows in this page, the walk goes on at the next one. The comparison
  // with the end then decides whether anything is there, without fetching that page.
  const ElementId next = offset ? ElementId{address.page, static_cast<uint16_t>(*offset)} : NextPage(address);
  return next < m_file.EndId() ? next : kNoLevelAddress;
}

bool NetworkFileLevel::Read(LevelAddress address, LevelCrossing& crossing) {
  if (!(address < m_file.EndId())) return false;
  const uint8_t* data = m_file.RecordAddress(address);
  const std::optional<RecordLayout> layout = LayoutAt(data, address, m_file.PageSize());
  // Nothing has been stored in `crossing` up to here, so a failed read leaves the caller's values
  // as they were.
  if (!layout) return false;
  const NetworkRecord record(data, *layout);
  crossing.address = address;
  crossing.header = layout->header.word;
  // Callers can pass the same LevelCrossing again and again; without the clearing here and below,
  // links and rule words of the previous record would pile up.
  crossing.links.clear();
  for (uint32_t i = 0; i < layout->link_count; ++i) {
    const PackedNetworkRecord entry = record.LinkAt(i);
    LevelLink link;
    link.target = entry.target;
    link.length_word = entry.length_word;
    link.bits = entry.class_word;
    // The street id is not part of the packed entry but is kept apart from it under the same
    // index, which is why WriteLink stores to two places.
    link.street_id = static_cast<uint32_t>(record.ItemAt(i));
    crossing.links.push_back(link);
  }
  crossing.manoeuvre.clear();
  if (layout->HasRuleBlock()) {
    const uint32_t words = record.Rules().BlockBytes() / 4;
    // The block is copied whole, its header word included, so an index into `manoeuvre` is also
    // the `word` that WriteManoeuvreWord expects. A block of 12 bytes gives words 0 to 2, of which
    // 1 and 2 can be written back.
    for (uint32_t w = 0; w < words; ++w) crossing.manoeuvre.push_back(LoadWord(data + layout->rule_block + 4 * w));
  }
  return true;
}

bool NetworkFileLevel::WriteHeader(LevelAddress address, uint32_t header) {
  uint8_t* data = m_file.WritableRecordAddress(address);
  const std::optional<RecordLayout> layout = LayoutAt(data, address, m_file.PageSize());
  // Only the node number may change: the flags and the count fix the record's layout.
  if (!layout || (layout->header.word & ~level_bits::kNodeNumberMask) != (header & ~level_bits::kNodeNumberMask)) {
    return false;
  }
  StoreWord(data, header);
  return true;
}

// Replaces a link the record already has; an index at or past the link count is refused, so links
// can't be appended this way.
bool NetworkFileLevel::WriteLink(LevelAddress address, int index, const LevelLink& link) {
  uint8_t* data = m_file.WritableRecordAddress(address);
  const std::optional<RecordLayout> layout = LayoutAt(data, address, m_file.PageSize());
  if (!layout || index < 0 || static_cast<uint32_t>(index) >= layout->link_count) return false;
  PackedNetworkRecord entry;
  entry.target = link.target;
  entry.length_word = link.length_word;
  entry.class_word = link.bits;
  entry.Store(data + layout->LinkEntryOffset(static_cast<uint32_t>(index)));
  StoreWord(data + layout->LinkIdOffset(static_cast<uint32_t>(index)), link.street_id);
  return true;
}

bool NetworkFileLevel::WriteManoeuvreWord(LevelAddress address, int word, uint32_t value) {
  uint8_t* data = m_file.WritableRecordAddress(address);
  const std::optional<RecordLayout> layout = LayoutAt(data, address, m_file.PageSize());
  if (!layout || !layout->HasRuleBlock() || word < 0) return false;
  // The size comes from the header stored in the page, not from a caller's copy, so the bound fits
  // the block that is really there.
  const RuleHeader rules{LoadWord(data + layout->rule_block)};
  // The header word holds the block's size; rewriting it could move the rest of the record.
  if (word == 0 || static_cast<uint32_t>(word) >= rules.BlockBytes() / 4) return false;
  StoreWord(data + layout->rule_block + 4 * static_cast<uint32_t>(word), value);
  return true;
}

bool NetworkFileLevel::Position(const LevelCrossing& crossing, float& x, float& y) {
  const GeoPoint point = m_file.Position(crossing.address);
  // The file answers with FLT_MAX in both coordinates when it has no position; x and y are then
  // left untouched. The lookup goes by the record's address alone, so only that field of
  // `crossing` has to be filled.
  if (point.x == FLT_MAX && point.y == FLT_MAX) return false;
  x = point.x;
  y = point.y;
  return true;
}

LevelAddress NetworkFileLevel::EndAddress() const { return m_file.EndId(); }
uint32_t NetworkFileLevel::CrossingCount() const { return m_file.CrossingCount(); }
uint32_t NetworkFileLevel::PageSize() const { return m_file.PageSize(); }
// This is the id that LevelFiles hands to SetFirstId; from it on, the readdressing takes ids in
// pairs (t, t + 1).
uint32_t NetworkFileLevel::OptimisationStart() const { return static_cast<uint32_t>(m_file.FirstId()); }
