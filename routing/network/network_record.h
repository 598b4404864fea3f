// The packed node record of a network level: one crossing with its outgoing links, prohibited turns, traffic
// rules, the same crossing's place in the next coarser level and the source id of each link. This header is the
// one definition of that layout: the optimiser writes records with BuildRecord, and every reader (network
// files, elements, cursors, the spatial index, the page conversion) computes offsets through RecordLayout.
// It also holds the page-size rule and the record placement rule of network page files.
//
// All values are little-endian; bit 0 is the least significant bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/byte_order.h"
#include "routing/network/network_types.h"

static_assert(sizeof(ElementId) == 4);

// The writer's address steps: the start of the following page, and `bytes` further into the same page (the offset
// wraps at 16 bits, as the stored halves do).
constexpr ElementId NextPage(ElementId id) { return ElementId{static_cast<uint16_t>(id.page + 1), 0}; }
constexpr ElementId Advance(ElementId id, uint32_t bytes) {
  return ElementId{id.page, static_cast<uint16_t>(id.offset + bytes)};
}
// Byte position of a record in a file of pages of `page_size` bytes.
constexpr uint64_t FilePosition(ElementId id, uint32_t page_size) {
  return static_cast<uint64_t>(id.page) * page_size + id.offset;
}

// Inline: the cursor reads an id and an entry for every link it visits.
inline ElementId LoadElementId(const uint8_t* p) { return ElementId{LoadU16(p), LoadU16(p + 2)}; }
void StoreElementId(uint8_t* p, ElementId id);

// Events on this thread that may change a record address handed out: an element handle taking another record,
// and a page cache reading a page into a buffer. A cursor over a source that notes its moves re-reads the source's
// place only when the count has changed, instead of on every field it answers.
inline thread_local uint64_t t_record_moves = 0;
inline void NoteRecordMove() { ++t_record_moves; }

// ---- Page sizes --------------------------------------------------------------------------------------------------

// The page sizes a network file may have: records are addressed by 16-bit offsets and aligned to 4 bytes, and the
// smallest page must still hold one header and one link (32 bytes leaves room for a one-link record and its end).
inline constexpr uint32_t kMinNetworkPageSize = 32;
inline constexpr uint32_t kMaxNetworkPageSize = 65536;
constexpr bool IsValidNetworkPageSize(uint32_t page_size) {
  return page_size >= kMinNetworkPageSize && page_size <= kMaxNetworkPageSize && page_size % 4 == 0;
}

// ---- Header word -------------------------------------------------------------------------------------------------

inline constexpr uint32_t kRecordHeaderBytes = 4;
inline constexpr uint32_t kLinkEntryBytes = 8;
// A link entry of a compact (defragmented) page: signed target offset, length word, class word.
inline constexpr uint32_t kCompactLinkEntryBytes = 6;
inline constexpr uint32_t kLinkIdBytes = 4;
inline constexpr uint32_t kUpperWordBytes = 4;
inline constexpr uint32_t kMaxRecordLinks = 15;
inline constexpr uint32_t kMaxNodeNumber = 0xFFFFFF;

inline constexpr uint32_t kHeaderCompactBit = 1u << 28;  // compact entries (defragmented pages); import flag while building
inline constexpr uint32_t kHeaderTurnBlockBit = 1u << 29;
inline constexpr uint32_t kHeaderUpperWordBit = 1u << 30;
inline constexpr uint32_t kHeaderRuleBlockBit = 1u << 31;

struct RecordHeader {
  uint32_t word = 0;

  constexpr uint32_t NodeNumber() const { return word & kMaxNodeNumber; }
  constexpr uint32_t LinkCount() const { return (word >> 24) & 0xF; }
  constexpr bool HasCompactEntries() const { return (word & kHeaderCompactBit) != 0; }
  constexpr bool HasTurnBlock() const { return (word & kHeaderTurnBlockBit) != 0; }
  constexpr bool HasUpperWord() const { return (word & kHeaderUpperWordBit) != 0; }
  constexpr bool HasRuleBlock() const { return (word & kHeaderRuleBlockBit) != 0; }
  // The top byte: link count in bits 0-3, flags in bits 4-7 (what a compact page stores for later records).
  constexpr uint8_t TopByte() const { return static_cast<uint8_t>(word >> 24); }

  static constexpr RecordHeader Make(uint32_t node_number, uint32_t link_count, uint32_t flags) {
    return RecordHeader{(node_number & kMaxNodeNumber) | ((link_count & 0xF) << 24) | (flags & 0xF0000000u)};
  }
};

// The header word that ends the records of a page: link count 0, written as three 0xCD bytes and a top byte.
inline constexpr uint8_t kEndHeaderFill = 0xCD;

// ---- Link entry --------------------------------------------------------------------------------------------------

// One link entry (8 bytes): target record, length word, class word. Reader accessors and the writer's setters.
struct PackedNetworkRecord {
  ElementId target;
  uint16_t length_word = 0;  // bits 0-14 length in 5 m units, bit 15 carried from the import
  uint16_t class_word = 0;   // direction, flag, reverse index, road class, additional class bit, attribute code

  static PackedNetworkRecord Load(const uint8_t* p) {
    return PackedNetworkRecord{LoadElementId(p), LoadU16(p + 4), LoadU16(p + 6)};
  }
  void Store(uint8_t* p) const;

  constexpr uint32_t LengthUnits() const { return length_word & 0x7FFFu; }
  constexpr uint32_t LengthMetres() const { return LengthUnits() * 5; }
  constexpr uint32_t DirectionCode() const { return class_word & 0x3u; }
  constexpr bool IsFlagged() const { return (class_word & 0x4u) != 0; }
  constexpr uint32_t ReverseLinkIndex() const { return (class_word >> 3) & 0xFu; }
  constexpr uint32_t RoadClass() const { return (class_word >> 7) & 0x1Fu; }
  constexpr bool AdditionalClassBit() const { return (class_word & 0x1000u) != 0; }
  constexpr uint32_t AttributeCode() const { return (class_word >> 13) & 0x7u; }

  // Whole metres m stored as floor((m + 2.5) x 0.2) units, computed in floating point; 1 when the low 16 bits of
  // that are 0. Bit 15 is kept.
  void SetLength(double metres);
  // The import's form: the length is first truncated to whole metres (7.9 m is 7 m, one unit).
  void SetLengthTruncated(float metres) { SetLength(static_cast<double>(static_cast<int64_t>(metres))); }
  // Attribute flags (ConvertLinkFlags) into the class word: -1 clears the attribute code only; otherwise 0x10
  // sets bit 10, 0x08 sets or clears the toll bit 12, and the attribute code is the last of parking (0x80 -> 3),
  // parallel road (0x100 -> 4), slip road (0x200, 0x400 -> 5), service road (0x40 -> 1), roundabout (0x20 -> 2).
  void SetAttributes(int32_t flags);
};

// The attribute word of a source link (class bits 0-4, toll 5, service 6, roundabout 7, parking 8, parallel 9,
// slip 10; bit 3 is also the road-class bit that becomes 0x10) to the flags SetAttributes takes.
int32_t ConvertLinkFlags(uint32_t attribute_word);

// ---- Turn block --------------------------------------------------------------------------------------------------

// Size of a turn block from its byte 0. Readers take byte 0 as the number of turn bytes tested; the writer stores
// the number of pairs + 1 and zero-fills, so the one extra byte tested is the always-prohibited turn 0 -> 0.
constexpr uint32_t TurnBlockBytes(uint8_t byte0) {
  return static_cast<uint32_t>((static_cast<int>(byte0) - 1) / 3) * 4 + 4;
}
// Offset of turn byte t inside the block: bytes 1-3 of consecutive words.
constexpr uint32_t TurnByteOffset(uint32_t t) { return 1 + (t % 3) + (t / 3) * 4; }
// A turn byte: arriving link (reverse link index) in the low nibble, leaving link in the high nibble.
constexpr uint8_t MakeTurnByte(uint32_t arriving, uint32_t leaving) {
  return static_cast<uint8_t>((arriving & 0xF) | ((leaving & 0xF) << 4));
}

// ---- Rule block --------------------------------------------------------------------------------------------------

// The rule block's first word: its size and the word lengths of its four lists (A mandatory manoeuvres,
// B prohibited manoeuvres, C link kinds, D vehicle direction codes), which follow in the order A, B, C, D.
struct RuleHeader {
  uint32_t word = 0;

  constexpr uint32_t ExtraWords() const { return word & 0xFFu; }  // k: the block has k + 1 words
  constexpr uint32_t BlockBytes() const { return ExtraWords() * 4 + 4; }
  constexpr uint32_t ListAWords() const { return (word >> 12) & 0xFu; }
  constexpr uint32_t ListBWords() const { return ((word >> 16) & 0xFu) | (((word >> 28) & 0x3u) << 4); }
  constexpr uint32_t ListCWords() const { return (word >> 20) & 0xFu; }
  constexpr uint32_t ListDWords() const { return (word >> 8) & 0xFu; }
  constexpr bool ListsFit() const {
    return ListAWords() + ListBWords() + ListCWords() + ListDWords() <= ExtraWords();
  }

  // Lists longer than their field (A, C, D 15 words, B 63) or than the 255 words of a block cannot be stored.
  static std::optional<RuleHeader> Make(uint32_t a_words, uint32_t b_words, uint32_t c_words, uint32_t d_words);
};

// Where each list starts, in bytes from the start of the rule block, and its length in words.
struct RuleLists {
  uint32_t a_offset = 0, a_words = 0;
  uint32_t b_offset = 0, b_words = 0;
  uint32_t c_offset = 0, c_words = 0;
  uint32_t d_offset = 0, d_words = 0;
};
// None when the lists together do not fit in the block's k words.
std::optional<RuleLists> LocateRuleLists(RuleHeader header);

// Words a manoeuvre item of m sequence elements takes: 1 up to 5 elements, then one more word per 4.
constexpr uint32_t ManoeuvreItemWords(uint32_t m) { return m <= 5 ? 1 : 1 + (m - 6) / 4 + 1; }
// Byte offset inside an item of sequence element e (1 to 15) and whether it is the high nibble. Element 0 is the
// high nibble of the head's byte 1.
struct NibblePlace {
  uint32_t byte = 0;
  bool high = false;
};
constexpr NibblePlace ManoeuvreElementPlace(uint32_t e) {
  if (e == 0) return {1, true};
  if (e <= 4) return {2 + (e - 1) / 2, e % 2 == 0};
  return {6 + ((e - 5) / 4) * 4 + ((e - 1) / 2) % 2, e % 2 == 0};
}

// One manoeuvre item of list A or B, read inside its list.
struct ManoeuvreItem {
  const uint8_t* data = nullptr;
  uint32_t words = 0;

  uint16_t Head() const;
  uint32_t VehicleSelector() const { return (Head() >> 4) & 0xFu; }
  uint32_t ElementCount() const { return (Head() >> 8) & 0xFu; }
  // The raw nibble of element e (0 <= e < ElementCount()); 15 marks a step the writer could not resolve.
  uint32_t ElementNibble(uint32_t e) const;
  // Element 0 is a link index; elements 1 and up are signed 4-bit values.
  int32_t Element(uint32_t e) const;
};

// A view of a manoeuvre list (list A or B). The item count comes from the first head, and the walk never leaves
// the list's words: an item that would run past them ends the walk.
class ElementRecordView {
 public:
  ElementRecordView() = default;
  // `list` may be null (no list); `words` is the list's length in words.
  void Attach(const uint8_t* list, uint32_t words);
  uint32_t Count() const { return m_count; }
  uint32_t Position() const { return m_position; }
  // The next item, or false at the end.
  bool Next(ManoeuvreItem& item);
  void Rewind();

 private:
  const uint8_t* m_data = nullptr;
  uint32_t m_words = 0;
  uint32_t m_count = 0;
  uint32_t m_position = 0;     // items visited
  uint32_t m_word_offset = 0;  // word of the next item
};

// One 16-bit entry of list C or D.
struct LinkRuleEntry {
  uint16_t value = 0;

  constexpr uint32_t LinkIndex() const { return value & 0xFu; }
  constexpr uint32_t Code() const { return (value >> 4) & 0x3u; }  // list D direction code, list C link kind
  constexpr uint32_t FirstVehicleType() const { return (value >> 6) & 0xFu; }
  constexpr uint32_t SecondVehicleType() const { return (value >> 10) & 0xFu; }
  constexpr bool InUse() const { return (value & 0x4000u) != 0; }

  static constexpr LinkRuleEntry Make(uint32_t link, uint32_t code, uint32_t first_type, uint32_t second_type) {
    return LinkRuleEntry{static_cast<uint16_t>((link & 0xF) | ((code & 0x3) << 4) | ((first_type & 0xF) << 6) |
                                               ((second_type & 0xF) << 10) | 0x4000u)};
  }
};

// One visit of a link-rule entry: an entry with a second vehicle type is visited twice.
struct LinkRuleVisit {
  uint32_t link_index = 0;
  uint32_t code = 0;
  uint32_t vehicle_type = 0;
};

// A view of a link-rule list: 2 x words slots; the last slot counts only when its bit 14 is set.
class LinkRuleListView {
 public:
  // `list` may be null (no list); `slots` = 2 x the list's words.
  void Attach(const uint8_t* list, uint32_t slots);
  uint32_t EntryCount() const;
  LinkRuleEntry EntryAt(uint32_t i) const;
  uint32_t Position() const { return m_position; }
  bool Next(LinkRuleVisit& visit);
  void Rewind();

 private:
  const uint8_t* m_data = nullptr;
  uint32_t m_slots = 0;
  uint32_t m_position = 0;  // entry index
  bool m_second = false;    // the current entry's second vehicle type is next
};

// List C (link kinds, the optimiser's blocked passages).
class ByteRecordView : public LinkRuleListView {};
// List D (vehicle direction codes, the optimiser's direction entries).
class WordRecordView : public LinkRuleListView {};

// ---- Record layout -----------------------------------------------------------------------------------------------

// Offsets of each part of one record, in bytes from its start; 0 for a part that is absent (no part can start at
// 0, which is the header).
struct RecordLayout {
  RecordHeader header;
  uint32_t link_count = 0;
  uint32_t entry_bytes = kLinkEntryBytes;
  uint32_t turn_block = 0;
  uint32_t rule_block = 0;
  uint32_t upper_word = 0;
  uint32_t link_ids = 0;
  uint32_t size = 0;
  // Which rule lists hold words (kRuleList* bits), taken from the rule header when its lists fit the block; lets
  // the rules of a link skip the lists a record does not have without reading its rule header again.
  uint32_t rule_lists = 0;

  static constexpr uint32_t kRuleListA = 1;
  static constexpr uint32_t kRuleListB = 2;
  static constexpr uint32_t kRuleListC = 4;
  static constexpr uint32_t kRuleListD = 8;

  constexpr uint32_t LinkEntryOffset(uint32_t i) const { return kRecordHeaderBytes + entry_bytes * i; }
  constexpr uint32_t LinkIdOffset(uint32_t i) const { return link_ids + kLinkIdBytes * i; }
  constexpr bool HasTurnBlock() const { return turn_block != 0; }
  constexpr bool HasRuleBlock() const { return rule_block != 0; }
  constexpr bool HasUpperWord() const { return upper_word != 0; }
  constexpr bool HasRuleList(uint32_t list) const { return (rule_lists & list) != 0; }
};

// Lays out a record that has a turn or rule block (the out-of-line part of LayOutRecord).
bool LayOutRecordWithBlocks(const uint8_t* record, size_t available, uint32_t entry_bytes, RecordLayout& layout);

// Whether a record's header announces a turn or a rule block: its layout then needs more than the header.
constexpr bool HasBlocks(RecordHeader header) {
  return (header.word & (kHeaderTurnBlockBit | kHeaderRuleBlockBit)) != 0;
}

// What the header alone gives of a record without turn or rule block: where its upper word (0: none) and its link
// ids start, and its size.
struct PlainRecordExtent {
  size_t upper = 0;
  size_t ids = 0;
  size_t size = 0;
};
constexpr PlainRecordExtent PlainExtent(RecordHeader header, uint32_t entry_bytes) {
  const uint32_t links = header.LinkCount();
  // Without a branch on the upper word: records with and without one alternate without a pattern in a walk.
  const size_t entries_end = kRecordHeaderBytes + static_cast<size_t>(entry_bytes) * links;
  const size_t has_upper = (header.word >> 30) & 1u;
  static_assert(kHeaderUpperWordBit == 1u << 30);
  const size_t ids = entries_end + kUpperWordBytes * has_upper;
  return PlainRecordExtent{entries_end & (size_t{0} - has_upper), ids, ids + static_cast<size_t>(kLinkIdBytes) * links};
}
// Whether the header names a record without blocks that is one: it has links and fits the `available` bytes.
constexpr bool PlainRecordFits(RecordHeader header, size_t available, uint32_t entry_bytes = kLinkEntryBytes) {
  return header.LinkCount() != 0 && PlainExtent(header, entry_bytes).size <= available;
}

// LayOutRecord with the record's header word already read (so `available` is at least 4): for a walk that has
// looked at the header to decide where the next record lies.
inline bool LayOutRecordWithHeader(const uint8_t* record, RecordHeader header, size_t available, RecordLayout& layout,
                                   uint32_t entry_bytes = kLinkEntryBytes) {
  if (HasBlocks(header)) return LayOutRecordWithBlocks(record, available, entry_bytes, layout);
  if (!PlainRecordFits(header, available, entry_bytes)) return false;
  const PlainRecordExtent extent = PlainExtent(header, entry_bytes);
  // Field by field: every field is written once.
  layout.header = header;
  layout.link_count = header.LinkCount();
  layout.entry_bytes = entry_bytes;
  layout.turn_block = 0;
  layout.rule_block = 0;
  layout.upper_word = static_cast<uint32_t>(extent.upper);
  layout.link_ids = static_cast<uint32_t>(extent.ids);
  layout.size = static_cast<uint32_t>(extent.size);
  layout.rule_lists = 0;
  return true;
}

// The layout of the record at `record`, of which `available` bytes may be read (the rest of its page), into
// `layout`; false when the link count is 0 (the end of a page's records) or when any part lies outside those bytes.
// (Rule lists that do not fit their block leave the record valid with no lists: NetworkRecord::Lists.)
// `entry_bytes` is 6 for the compact entries of a defragmented page. Inline for the records every walk meets most:
// links, maybe an upper word, and ids.
inline bool LayOutRecord(const uint8_t* record, size_t available, RecordLayout& layout,
                         uint32_t entry_bytes = kLinkEntryBytes) {
  if (available < kRecordHeaderBytes) return false;
  return LayOutRecordWithHeader(record, RecordHeader{LoadU32(record)}, available, layout, entry_bytes);
}

// LayOutRecord as a value; none where it answers false.
inline std::optional<RecordLayout> ComputeRecordLayout(const uint8_t* record, size_t available,
                                                       uint32_t entry_bytes = kLinkEntryBytes) {
  RecordLayout layout;
  if (!LayOutRecord(record, available, layout, entry_bytes)) return std::nullopt;
  return layout;
}

// The record at `offset` of a page, when it lies wholly inside the page.
std::optional<RecordLayout> RecordInPage(const uint8_t* page, uint32_t page_size, uint32_t offset);

// Size of a record from its counts: 4 + 8n + turn block + rule block + 4 (upper word) + 4n.
constexpr uint32_t RecordSizeFor(uint32_t links, uint32_t turn_block_bytes, uint32_t rule_block_bytes, bool upper) {
  return kRecordHeaderBytes + (kLinkEntryBytes + kLinkIdBytes) * links + turn_block_bytes + rule_block_bytes +
         (upper ? kUpperWordBytes : 0);
}

// Typed access to the parts of a record whose layout is known (from ComputeRecordLayout).
class NetworkRecord {
 public:
  NetworkRecord(const uint8_t* data, const RecordLayout& layout) : m_data(data), m_layout(layout) {}
  const RecordLayout& Layout() const { return m_layout; }
  const uint8_t* Data() const { return m_data; }
  PackedNetworkRecord LinkAt(uint32_t i) const;
  int32_t ItemAt(uint32_t i) const;  // link id of link i
  ElementId UpperElement() const;    // none without an upper-level word
  // Turn bytes: byte 0 of the block, capped to the turn bytes the block holds.
  uint32_t TurnCount() const;
  uint8_t TurnAt(uint32_t t) const;
  RuleHeader Rules() const;
  std::optional<RuleLists> Lists() const;
  ElementRecordView ListA() const;
  ElementRecordView ListB() const;
  ByteRecordView ListC() const;
  WordRecordView ListD() const;

 private:
  const uint8_t* m_data;
  RecordLayout m_layout;
};

// ---- Walking and placing records in a page -----------------------------------------------------------------------

// The offset of the record that follows a record at `offset` of `size` bytes in the same page, or none when the
// walk continues on the next page: it stays only when offset + size + 4 is below the page size and the header
// there has a link count.
inline std::optional<uint32_t> FollowingRecordOffset(const uint8_t* page, uint32_t page_size, uint32_t offset,
                                                     uint32_t size) {
  const uint64_t next = static_cast<uint64_t>(offset) + size;
  if (next + 4 >= page_size) return std::nullopt;
  if (RecordHeader{LoadU32(page + next)}.LinkCount() == 0) return std::nullopt;
  return static_cast<uint32_t>(next);
}

// Where a writer puts a record of `size` bytes when its append address is `append`: there when it fits, else at
// the start of the next page, after an end header at `append` when 4 bytes are left for one.
struct RecordPlacement {
  ElementId at;
  bool end_header = false;   // write an end header at the append address first
  bool overflow = false;     // the page number wrapped to 0
};
RecordPlacement PlaceRecord(ElementId append, uint32_t size, uint32_t page_size);

// Writes the end header (three fill bytes and link count 0) at `p`.
void StoreEndHeader(uint8_t* p, uint8_t top_byte = 0);

// ---- Record builder ----------------------------------------------------------------------------------------------

// A manoeuvre item to write: vehicle selector and the link sequence (2 to 15 elements; element 0 the leaving link).
struct ManoeuvreParts {
  uint32_t vehicle_selector = 0;
  std::vector<uint8_t> elements;
};

// The parts of one record; RecordBuilder lays them out in the one order, in a zero-filled buffer.
struct RecordParts {
  uint32_t node_number = 0;
  bool import_flag = false;  // header bit 28 while the optimiser builds
  std::vector<PackedNetworkRecord> links;
  std::vector<int32_t> link_ids;      // one per link; missing ones are written as -1
  std::vector<uint8_t> turns;         // MakeTurnByte values; a block is written when there is at least one
  std::vector<ManoeuvreParts> list_a;
  std::vector<ManoeuvreParts> list_b;
  std::vector<LinkRuleEntry> list_c;
  std::vector<LinkRuleEntry> list_d;
  std::optional<ElementId> upper;
};

// Lays out one record. None when the parts cannot be stored: no link or more than 15, more than 254 turns,
// list lengths beyond their fields, more than 15 items in a manoeuvre list, or a manoeuvre of fewer than 1 or
// more than 15 elements.
std::optional<std::vector<uint8_t>> BuildRecord(const RecordParts& parts);
