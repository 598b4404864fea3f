/*
 * Reads the packed records of a network page through typed views and builds such records from
 * their parts. Reading begins with a layout pass that walks the header, link entries, optional
 * turn block, rule block and upper word, then the link ids, and notes where each begins; the
 * NetworkRecord accessors work from those offsets. Building follows the same order, measuring the
 * blocks first and then filling one zeroed buffer. Absent blocks and indices out of range read as
 * neutral values, while parts that cannot be encoded make the builder return nothing.
 */
#include "routing/network/network_record.h"

#include <cmath>
#include <cstring>

#include "foundation/byte_order.h"

void StoreElementId(uint8_t* p, ElementId id) {
  StoreU16(p, id.page);
  StoreU16(p + 2, id.offset);
}

// ---- Link entry --------------------------------------------------------------------------------------------------

void PackedNetworkRecord::Store(uint8_t* p) const {
  StoreElementId(p, target);
  StoreU16(p + 4, length_word);
  StoreU16(p + 6, class_word);
}

// Stores the length in units of 5 m, rounded to the nearest, in the low 15 bits and keeps bit 15.
// 12 m gives floor(14.5 * 0.2) = 2 units, 13 m gives 3.
void PackedNetworkRecord::SetLength(double metres) {
  const double units = std::floor((metres + 2.5) * 0.2);
  // Out-of-range lengths keep the low bits the truncation gives, as the stored 16-bit word would.
  uint32_t value = 0;
  // Converting a double outside the range of uint32_t is undefined, so negative, huge and NaN
  // lengths skip the cast and leave 0.
  if (units > 0 && units < 4294967296.0) value = static_cast<uint32_t>(units);
  // Zero units become 1: a link of 2 m would otherwise be stored with length 0.
  if ((value & 0xFFFFu) == 0) value = 1;
  length_word = static_cast<uint16_t>((length_word & 0x8000u) | (value & 0x7FFFu));
}

// Bits 13-15 take a code from 0 to 5 and are cleared first; flags of -1 stop there and leave the
// other bits alone. Bit 12 follows flag 0x08 both ways, whereas flag 0x10 can only set bit 10.
void PackedNetworkRecord::SetAttributes(int32_t flags) {
  uint32_t word = class_word;
  word &= ~0xE000u;
  if (flags != -1) {
    const uint32_t f = static_cast<uint32_t>(flags);
    if ((f & 0x10u) != 0) word |= 0x0400u;
    if ((f & 0x08u) != 0) {
      word |= 0x1000u;
    } else {
      word &= ~0x1000u;
    }
    // A later match replaces an earlier one: roundabout wins over service road, both over the rest.
    uint32_t code = 0;
    // The order of these tests is the priority. Flags 0x60 first give code 1, then 0x20 replaces
    // it with 2, so the word receives 0x4000.
    if ((f & 0x80u) != 0) code = 3;
    if ((f & 0x100u) != 0) code = 4;
    if ((f & 0x600u) != 0) code = 5;
    if ((f & 0x40u) != 0) code = 1;
    if ((f & 0x20u) != 0) code = 2;
    word |= code << 13;
  }
  class_word = static_cast<uint16_t>(word);
}

// Moves bits of the attribute word to the positions SetAttributes tests and drops the rest. 0x88
// (bits 3 and 7) becomes 0x30, which SetAttributes turns into bit 10 and code 2.
int32_t ConvertLinkFlags(uint32_t attribute_word) {
  int32_t flags = 0;
  if ((attribute_word & (1u << 3)) != 0) flags |= 0x10;
  if ((attribute_word & (1u << 5)) != 0) flags |= 0x08;
  if ((attribute_word & (1u << 6)) != 0) flags |= 0x40;
  if ((attribute_word & (1u << 7)) != 0) flags |= 0x20;
  if ((attribute_word & (1u << 8)) != 0) flags |= 0x80;
  if ((attribute_word & (1u << 9)) != 0) flags |= 0x100;
  if ((attribute_word & (1u << 10)) != 0) flags |= 0x200;
  return flags;
}

// ---- Rule block --------------------------------------------------------------------------------------------------

std::optional<RuleHeader> RuleHeader::Make(uint32_t a_words, uint32_t b_words, uint32_t c_words, uint32_t d_words) {
  // The a, c and d counts have four bits each in the header and b has six; a larger count would
  // spill into its neighbour's bits.
  if (a_words > 15 || b_words > 63 || c_words > 15 || d_words > 15) return std::nullopt;
  const uint32_t k = a_words + b_words + c_words + d_words;
  if (k > 0xFF) return std::nullopt;
  // The b count is split: its low four bits go to bits 16-19, its upper two to bits 28-29. Counts
  // 1, 18, 0, 2 sum to 21 and give 0x10021215.
  return RuleHeader{k | (d_words << 8) | (a_words << 12) | ((b_words & 0xFu) << 16) | (c_words << 20) |
                    ((b_words >> 4) << 28)};
}

// The lists lie back to back after the 4-byte header, with offsets in bytes from the start of the
// block. Counts 1, 18, 0, 2 give offsets 4, 8, 80, 80: an empty list shares its offset with the
// next, so its word count tells whether it exists.
std::optional<RuleLists> LocateRuleLists(RuleHeader header) {
  if (!header.ListsFit()) return std::nullopt;
  RuleLists lists;
  lists.a_words = header.ListAWords();
  lists.b_words = header.ListBWords();
  lists.c_words = header.ListCWords();
  lists.d_words = header.ListDWords();
  lists.a_offset = 4;
  lists.b_offset = lists.a_offset + 4 * lists.a_words;
  lists.c_offset = lists.b_offset + 4 * lists.b_words;
  lists.d_offset = lists.c_offset + 4 * lists.c_words;
  return lists;
}

uint16_t ManoeuvreItem::Head() const { return LoadU16(data); }

uint32_t ManoeuvreItem::ElementNibble(uint32_t e) const {
  const NibblePlace place = ManoeuvreElementPlace(e);
  // An element past the item's count or outside its words reads as 0xF.
  if (e >= ElementCount() || place.byte >= words * 4) return 0xF;
  const uint8_t byte = data[place.byte];
  return place.high ? byte >> 4 : byte & 0xFu;
}

// Element 0 is unsigned, 0 to 15; later ones are signed four-bit values, so 8 reads as -8 and 15
// as -1. An absent later element therefore reads as -1 too.
int32_t ManoeuvreItem::Element(uint32_t e) const {
  const auto nibble = static_cast<int32_t>(ElementNibble(e));
  if (e == 0) return nibble;
  return nibble >= 8 ? nibble - 16 : nibble;
}

// The view keeps a pointer into the caller's bytes, which must outlive it. A null list or zero
// words gives an empty view.
void ElementRecordView::Attach(const uint8_t* list, uint32_t words) {
  m_data = words > 0 ? list : nullptr;
  m_words = m_data != nullptr ? words : 0;
  // The count is the first head's low nibble; a list cannot hold more items than words.
  m_count = m_data != nullptr ? LoadU16(m_data) & 0xFu : 0;
  if (m_count > m_words) m_count = m_words;
  Rewind();
}

void ElementRecordView::Rewind() {
  m_position = 0;
  m_word_offset = 0;
}

// Items vary in length, so the walk can only go forward: bits 8-11 of each head give the element
// count, and from that the words to step over.
bool ElementRecordView::Next(ManoeuvreItem& item) {
  if (m_position >= m_count || m_word_offset >= m_words) return false;
  const uint8_t* head = m_data + 4 * m_word_offset;
  const uint32_t m = (LoadU16(head) >> 8) & 0xFu;
  const uint32_t words = ManoeuvreItemWords(m);
  if (words > m_words - m_word_offset) {
    // An item that claims more words than remain ends the walk; moving the position to the end
    // makes later calls fail as well until Rewind.
    m_position = m_count;
    return false;
  }
  item.data = head;
  item.words = words;
  m_word_offset += words;
  ++m_position;
  return true;
}

void LinkRuleListView::Attach(const uint8_t* list, uint32_t slots) {
  m_data = slots > 0 ? list : nullptr;
  m_slots = m_data != nullptr ? slots : 0;
  Rewind();
}

void LinkRuleListView::Rewind() {
  m_position = 0;
  m_second = false;
}

uint32_t LinkRuleListView::EntryCount() const {
  if (m_slots == 0) return 0;
  // Slots come in pairs, so an odd number of entries leaves a filler at the end, known by its
  // clear bit 14. Three entries occupy four slots and count as 3.
  const bool last_used = (LoadU16(m_data + 2 * (m_slots - 1)) & 0x4000u) != 0;
  return last_used ? m_slots : m_slots - 1;
}

LinkRuleEntry LinkRuleListView::EntryAt(uint32_t i) const {
  if (i >= m_slots) return LinkRuleEntry{};
  return LinkRuleEntry{LoadU16(m_data + 2 * i)};
}

// An entry with a non-zero second vehicle type is visited twice, with the same link and code;
// m_second marks that the second visit is due. The position moves on only after an entry's last
// visit.
bool LinkRuleListView::Next(LinkRuleVisit& visit) {
  if (m_position >= EntryCount()) return false;
  const LinkRuleEntry entry = EntryAt(m_position);
  visit.link_index = entry.LinkIndex();
  visit.code = entry.Code();
  if (m_second) {
    visit.vehicle_type = entry.SecondVehicleType();
    m_second = false;
    ++m_position;
  } else {
    visit.vehicle_type = entry.FirstVehicleType();
    if (entry.SecondVehicleType() != 0) {
      m_second = true;
    } else {
      ++m_position;
    }
  }
  return true;
}

// ---- Record layout -----------------------------------------------------------------------------------------------

bool LayOutRecordWithBlocks(const uint8_t* record, size_t available, uint32_t entry_bytes, RecordLayout& out) {
  if (available < kRecordHeaderBytes) return false;
  RecordLayout layout;
  layout.header = RecordHeader{LoadU32(record)};
  layout.link_count = layout.header.LinkCount();
  layout.entry_bytes = entry_bytes;
  if (layout.link_count == 0) return false;
  // p is the running offset of the next part. Parts whose bytes are read below are checked before
  // the read; the others rely on the check at the end.
  size_t p = kRecordHeaderBytes + static_cast<size_t>(entry_bytes) * layout.link_count;
  if (layout.header.HasTurnBlock()) {
    // The block's first byte determines its length, so it must lie inside the available bytes.
    if (p >= available) return false;
    layout.turn_block = static_cast<uint32_t>(p);
    p += TurnBlockBytes(record[p]);
  }
  if (layout.header.HasRuleBlock()) {
    if (p + 4 > available) return false;
    const RuleHeader rules{LoadU32(record + p)};
    layout.rule_block = static_cast<uint32_t>(p);
    // List bits are set only when the four lists fit the block; otherwise the block is still
    // stepped over by its own stated size.
    if (rules.ListsFit()) {
      if (rules.ListAWords() != 0) layout.rule_lists |= RecordLayout::kRuleListA;
      if (rules.ListBWords() != 0) layout.rule_lists |= RecordLayout::kRuleListB;
      if (rules.ListCWords() != 0) layout.rule_lists |= RecordLayout::kRuleListC;
      if (rules.ListDWords() != 0) layout.rule_lists |= RecordLayout::kRuleListD;
    }
    p += rules.BlockBytes();
  }
  if (layout.header.HasUpperWord()) {
    layout.upper_word = static_cast<uint32_t>(p);
    p += kUpperWordBytes;
  }
  layout.link_ids = static_cast<uint32_t>(p);
  p += static_cast<size_t>(kLinkIdBytes) * layout.link_count;
  // This covers every part, including the upper word and link ids, which were located but not
  // read. `out` is written only after it passes.
  if (p > available) return false;
  layout.size = static_cast<uint32_t>(p);
  out = layout;
  return true;
}

std::optional<RecordLayout> RecordInPage(const uint8_t* page, uint32_t page_size, uint32_t offset) {
  // Without this guard the subtraction below would wrap to a huge remaining size.
  if (offset >= page_size) return std::nullopt;
  return ComputeRecordLayout(page + offset, page_size - offset);
}

PackedNetworkRecord NetworkRecord::LinkAt(uint32_t i) const {
  if (i >= m_layout.link_count) return PackedNetworkRecord{};
  return PackedNetworkRecord::Load(m_data + m_layout.LinkEntryOffset(i));
}

int32_t NetworkRecord::ItemAt(uint32_t i) const {
  // -1 is also what BuildRecord stores for a link without an id.
  if (i >= m_layout.link_count) return -1;
  return LoadI32(m_data + m_layout.LinkIdOffset(i));
}

ElementId NetworkRecord::UpperElement() const {
  if (!m_layout.HasUpperWord()) return ElementId::None();
  return LoadElementId(m_data + m_layout.upper_word);
}

uint32_t NetworkRecord::TurnCount() const {
  if (!m_layout.HasTurnBlock()) return 0;
  const uint8_t count = m_data[m_layout.turn_block];
  // Every four bytes of the block count as three turns, so an 8-byte block caps the answer at 6,
  // whatever its count byte says.
  const uint32_t held = TurnBlockBytes(count) / 4 * 3;
  return count < held ? count : held;
}

uint8_t NetworkRecord::TurnAt(uint32_t t) const {
  if (t >= TurnCount()) return 0;
  return m_data[m_layout.turn_block + TurnByteOffset(t)];
}

RuleHeader NetworkRecord::Rules() const {
  if (!m_layout.HasRuleBlock()) return RuleHeader{};
  return RuleHeader{LoadU32(m_data + m_layout.rule_block)};
}

// None means either no rule block or lists that do not fit it; the four list getters then return
// an empty view.
std::optional<RuleLists> NetworkRecord::Lists() const {
  if (!m_layout.HasRuleBlock()) return std::nullopt;
  return LocateRuleLists(Rules());
}

ElementRecordView NetworkRecord::ListA() const {
  ElementRecordView view;
  const auto lists = Lists();
  if (lists) view.Attach(m_data + m_layout.rule_block + lists->a_offset, lists->a_words);
  return view;
}

ElementRecordView NetworkRecord::ListB() const {
  ElementRecordView view;
  const auto lists = Lists();
  if (lists) view.Attach(m_data + m_layout.rule_block + lists->b_offset, lists->b_words);
  return view;
}

ByteRecordView NetworkRecord::ListC() const {
  ByteRecordView view;
  const auto lists = Lists();
  // Each 4-byte word holds two 16-bit slots.
  if (lists) view.Attach(m_data + m_layout.rule_block + lists->c_offset, 2 * lists->c_words);
  return view;
}

WordRecordView NetworkRecord::ListD() const {
  WordRecordView view;
  const auto lists = Lists();
  if (lists) view.Attach(m_data + m_layout.rule_block + lists->d_offset, 2 * lists->d_words);
  return view;
}

// ---- Walking and placing records in a page -----------------------------------------------------------------------

RecordPlacement PlaceRecord(ElementId append, uint32_t size, uint32_t page_size) {
  RecordPlacement placement;
  placement.at = append;
  // A record is never split across pages, though one ending exactly at the page end still fits.
  // The 64-bit sum cannot wrap.
  if (static_cast<uint64_t>(append.offset) + size > page_size) {
    // An end header needs four bytes: with 4096-byte pages there is room at offset 4092 but not at
    // 4094.
    placement.end_header = static_cast<uint64_t>(append.offset) + 4 <= page_size;
    placement.at = NextPage(append);
    // A next page of 0 is taken as the page number having wrapped.
    placement.overflow = placement.at.page == 0;
  }
  return placement;
}

void StoreEndHeader(uint8_t* p, uint8_t top_byte) {
  p[0] = kEndHeaderFill;
  p[1] = kEndHeaderFill;
  p[2] = kEndHeaderFill;
  // Only the upper nibble of the top byte is kept: 0x5A is stored as 0x50.
  p[3] = static_cast<uint8_t>(top_byte & 0xF0u);
}

// ---- Record builder ----------------------------------------------------------------------------------------------

namespace {

// The words of a manoeuvre list, or none when an item cannot be stored.
std::optional<std::vector<uint8_t>> BuildManoeuvreList(const std::vector<ManoeuvreParts>& items) {
  std::vector<uint8_t> bytes;
  // No items is a valid, empty list, distinct from the none returned for items that cannot be
  // stored.
  if (items.empty()) return bytes;
  if (items.size() > 15) return std::nullopt;
  for (size_t i = 0; i < items.size(); ++i) {
    const ManoeuvreParts& item = items[i];
    const auto m = static_cast<uint32_t>(item.elements.size());
    if (m < 1 || m > 15) return std::nullopt;
    const size_t start = bytes.size();
    bytes.resize(start + 4 * ManoeuvreItemWords(m), 0);
    uint8_t* data = bytes.data() + start;
    // Only the first head carries the item count, where Attach looks for it. With two items,
    // selector 3 and five elements, the first head is 0x0532.
    const uint32_t count = i == 0 ? static_cast<uint32_t>(items.size()) : 0;
    StoreU16(data, static_cast<uint16_t>(count | ((item.vehicle_selector & 0xFu) << 4) | (m << 8)));
    for (uint32_t e = 0; e < m; ++e) {
      const NibblePlace place = ManoeuvreElementPlace(e);
      const uint8_t nibble = item.elements[e] & 0xFu;
      data[place.byte] = static_cast<uint8_t>(place.high ? (data[place.byte] & 0x0Fu) | (nibble << 4)
                                                         : (data[place.byte] & 0xF0u) | nibble);
    }
  }
  return bytes;
}

std::vector<uint8_t> BuildLinkRuleList(const std::vector<LinkRuleEntry>& entries) {
  // An odd number of entries leaves the last slot as filler with bit 14 clear.
  std::vector<uint8_t> bytes((entries.size() + 1) / 2 * 4, 0);
  // Bit 14 marks a slot as used; EntryCount relies on it to tell a last entry from filler.
  for (size_t i = 0; i < entries.size(); ++i) StoreU16(bytes.data() + 2 * i, entries[i].value | 0x4000u);
  return bytes;
}

}  // namespace

std::optional<std::vector<uint8_t>> BuildRecord(const RecordParts& parts) {
  const auto n = static_cast<uint32_t>(parts.links.size());
  if (n < 1 || n > kMaxRecordLinks) return std::nullopt;
  // The first byte of the block stores the number of turns plus one, so 254 is the most it can
  // express.
  if (parts.turns.size() > 254) return std::nullopt;

  const auto list_a = BuildManoeuvreList(parts.list_a);
  const auto list_b = BuildManoeuvreList(parts.list_b);
  if (!list_a || !list_b) return std::nullopt;
  const std::vector<uint8_t> list_c = BuildLinkRuleList(parts.list_c);
  const std::vector<uint8_t> list_d = BuildLinkRuleList(parts.list_d);
  const bool has_rules = !list_a->empty() || !list_b->empty() || !list_c.empty() || !list_d.empty();
  std::optional<RuleHeader> rules;
  if (has_rules) {
    rules = RuleHeader::Make(static_cast<uint32_t>(list_a->size() / 4), static_cast<uint32_t>(list_b->size() / 4),
                             static_cast<uint32_t>(list_c.size() / 4), static_cast<uint32_t>(list_d.size() / 4));
    if (!rules) return std::nullopt;
  }

  const bool has_turns = !parts.turns.empty();
  // The writer's form: byte 0 = pairs + 1.
  const auto turn_byte0 = static_cast<uint8_t>(parts.turns.size() + 1);
  const uint32_t turn_bytes = has_turns ? TurnBlockBytes(turn_byte0) : 0;
  const uint32_t rule_bytes = has_rules ? rules->BlockBytes() : 0;
  const bool has_upper = parts.upper.has_value();

  uint32_t flags = 0;
  if (parts.import_flag) flags |= kHeaderCompactBit;
  if (has_turns) flags |= kHeaderTurnBlockBit;
  if (has_rules) flags |= kHeaderRuleBlockBit;
  if (has_upper) flags |= kHeaderUpperWordBit;

  // The buffer starts zeroed, so block bytes not written below stay 0.
  std::vector<uint8_t> record(RecordSizeFor(n, turn_bytes, rule_bytes, has_upper), 0);
  uint8_t* p = record.data();
  StoreU32(p, RecordHeader::Make(parts.node_number, n, flags).word);
  size_t at = kRecordHeaderBytes;
  for (const PackedNetworkRecord& link : parts.links) {
    link.Store(p + at);
    at += kLinkEntryBytes;
  }
  if (has_turns) {
    p[at] = turn_byte0;
    for (size_t t = 0; t < parts.turns.size(); ++t) p[at + TurnByteOffset(static_cast<uint32_t>(t))] = parts.turns[t];
    at += turn_bytes;
  }
  if (has_rules) {
    StoreU32(p + at, rules->word);
    size_t list_at = at + 4;
    // This order must match LocateRuleLists, which derives each offset from the lengths of the
    // lists before it.
    for (const std::vector<uint8_t>* list : {&*list_a, &*list_b, &list_c, &list_d}) {
      if (!list->empty()) std::memcpy(p + list_at, list->data(), list->size());
      list_at += list->size();
    }
    at += rule_bytes;
  }
  if (has_upper) {
    StoreElementId(p + at, *parts.upper);
    at += kUpperWordBytes;
  }
  for (uint32_t i = 0; i < n; ++i) {
    // Every link gets an id slot; missing ids become -1 and surplus ones are ignored.
    StoreI32(p + at, i < parts.link_ids.size() ? parts.link_ids[i] : -1);
    at += kLinkIdBytes;
  }
  return record;
}
