// Elements: the handle through which the route calculation, the routing module and the store look at one crossing
// of one part: its packed record, position, turn prohibitions and rule block. An element also walks records, in
// file order (the plain handle) or through the crossings inside a rectangle (NetworkRectIterator).
//
// A record is checked once, when a handle is attached to it: its computed size (links, turn block, rule block,
// upper word, link ids) must lie inside its page from its offset, else the handle holds no record. Everything read
// later stays inside that size. Elements live on the calculating thread and are counted plainly; they keep a plain
// pointer to their store, which must outlive them.
#pragma once

#include <cstdint>
#include <memory>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "foundation/refcnt.h"
#include "routing/network/network_cursor.h"
#include "routing/network/network_file.h"
#include "routing/network/network_record.h"
#include "routing/network/network_types.h"
#include "routing/network/rule_block.h"

class RoadNetworkStore;

// The record accessor of an element: the file of its part, the current position and, when a whole record lies
// there, its layout. An address stays valid only until the next page fetch of the file's cache by any thread, so
// the handle asks the file for it on every use (a cache hit), and one calculation at a time uses a store.
class ElementHandle {
 public:
  ElementHandle() = default;
  virtual ~ElementHandle() { TellFollower(); }
  ElementHandle(const ElementHandle&) = delete;
  ElementHandle& operator=(const ElementHandle&) = delete;

  // Moves to the next record in file order; no record once the position reaches the file's end.
  virtual void Next() { NextInFile(); }
  // Next of this class, also for a caller that knows the handle is a plain one. Inline for the step to the next
  // record of the same page of a level held whole; NextInFileAny otherwise.
  void NextInFile() {
    // A record is only ever taken from a file, so a handle with a record has one.
    if (m_record == nullptr) return;
    // A level held whole is read-only and never moves its records: the step is made here.
    if (m_file->IsHeldWhole()) {
      // The next record of the same page (FollowingRecordOffset's rule) lies right after this one: its address is
      // known, and only the level's end remains to compare. (Offset and size each stay below 2^17: no overflow.)
      const uint32_t page_size = m_file->PageSize();
      const uint32_t following = uint32_t{m_position.offset} + m_layout.size;
      const uint8_t* record = m_record + m_layout.size;
      if (following + 4 < page_size) {
        const RecordHeader header{LoadU32(record)};
        if (header.LinkCount() != 0) {
          m_position.offset = static_cast<uint16_t>(following);
          // Before the level's end exactly when below EndAddress: the offset stays inside the page.
          const bool taken = record < m_file->EndAddress() && LayOutFixed(record, header, page_size - following);
          // Noted after the checks, so that the record's address is written once.
          NoteMoveTo(taken ? record : nullptr, true);
          return;
        }
      }
    }
    NextInFileAny();
  }

  // Sets the file and the position, and takes the record there when the position lies before the file's end.
  void Attach(NetworkFile* file, ElementId id);
  // Re-attaches in the same file.
  void MoveTo(ElementId id) {
    // A search's jump to a link target inside a level held whole: LoadRecordAt's checks, without the calls. The
    // end is compared as one number (EndKey), and an id before it lies on a page of the level.
    if (m_file != nullptr && m_file->IsHeldWhole() && id.Key() < m_file->EndKey()) {
      m_position = id;
      LoadFixedRecordAt(m_file->AddressBeforeEnd(id));
      return;
    }
    Attach(m_file, id);
  }

  bool HasRecord() const { return m_record != nullptr; }
  // The record's address, taken afresh from the file: a fetch of another page of the same cache (a link target
  // read by a cursor) may have moved the page since the record was checked. Null without a record.
  const uint8_t* RecordData() const {
    if (m_record == nullptr) return nullptr;
    // A level held whole in memory never moves its records.
    if (m_file->IsHeldWhole()) return m_record;
    return m_file->Address(m_position);
  }
  // The checked record; only while HasRecord. Its bytes are the page's as read; a page the cache can no longer
  // give reads as zeros, inside the checked size.
  NetworkRecord Record() const;
  // The place a cursor reads (NetworkElement::Current).
  CursorRecordSource::Place CurrentPlace() const {
    CursorRecordSource::Place place;
    place.id = m_position;
    place.data = RecordData();
    if (place.data != nullptr) {
      place.available = m_file->PageSize() - m_position.offset;
      // Checked once when the handle was attached, so the cursor need not lay the record out again.
      place.layout = &Layout();
      place.fixed = m_file->IsHeldWhole();
    }
    return place;
  }
  // The record's address when the level is held whole, where no page fetch moves it; else null (also without a
  // record). A cursor aimed at such a record reads it in place.
  const uint8_t* FixedRecordData() const {
    return m_record != nullptr && m_file->IsHeldWhole() ? m_record : nullptr;
  }
  // FixedRecordData when no rule list of the record holds words, else null: the record a cursor's direct walk may
  // read in place, a turn block that its entry link meets aside. Kept as the record is taken, so that aiming a
  // cursor asks neither the file nor the layout again.
  const uint8_t* InPlaceRecordData() const { return m_in_place; }
  // The layout checked when the handle was attached; only while HasRecord. Its link entries are always the plain
  // ones: the handle never lays a record out with compact entries (pages are read expanded).
  const RecordLayout& Layout() const {
    if (m_layout_pending) CompleteLayout();
    return m_layout;
  }
  // Fields of Layout() that are always at hand, for a caller that needs no more (a cursor aiming its direct walk).
  // Only while HasRecord. The link count is read from the header: its 4 bits tell a caller's compiler that it stays
  // below 16 (so a walk entered by no link, kNoEntryLink, needs no U-turn test).
  uint32_t LinkCount() const { return m_layout.header.LinkCount(); }
  uint32_t LinkIdsOffset() const { return m_layout.link_ids; }
  bool HasTurnBlock() const { return m_layout.header.HasTurnBlock(); }
  // The cursor that reads this handle's record in place (NetworkCursor's direct reading), or none. It is told
  // when the record moves, and reads through the handle again until it takes up the direct reading anew; and it is
  // told when the handle goes. One cursor at a time: a second one replaces the first, which is told.
  void SetFollower(NetworkCursor* cursor) const;
  // Forgets `cursor` when it is the follower.
  void DropFollower(const NetworkCursor* cursor) const {
    if (m_follower == cursor) m_follower = nullptr;
  }
  ElementId Position() const { return m_position; }
  NetworkFile* File() const { return m_file; }
  // The node number of the record at `id` in the handle's file, checked as an element's At checks it; -1 where
  // At finds no record.
  int32_t NodeNumberAt(ElementId id) const {
    RecordHeader header;
    return NodeNumberAt(id, header);
  }
  // The same, also handing out the record's header word where it answers a node number.
  int32_t NodeNumberAt(ElementId id, RecordHeader& header) const {
    // The end compared as one number (EndKey), as MoveTo compares it.
    if (m_file == nullptr || id.Key() >= m_file->EndKey() || id.offset >= m_file->PageSize()) return -1;
    return CursorRecord::CheckedNodeNumber(m_file->Address(id), m_file->PageSize() - id.offset, header);
  }

 protected:
  // Takes the record at m_position when it lies before the end and passes the size check; else no record.
  void LoadRecord();
  // The same with the address of m_position already asked of the file (null: none).
  void LoadRecordAt(const uint8_t* record) {
    NoteMove();
    if (record == nullptr || m_file == nullptr || !(m_position < m_file->EndId())) return;
    const uint32_t page_size = m_file->PageSize();
    if (m_position.offset >= page_size) return;
    if (!LayOutRecord(record, page_size - m_position.offset, m_layout)) return;
    m_layout_pending = false;
    TakeRecord(record, m_file->IsHeldWhole());
  }
  void ClearRecord() { NoteMove(); }
  // LoadRecordAt in a level held whole, m_position before its end: the record laid out as a step lays it out.
  void LoadFixedRecordAt(const uint8_t* record) {
    // A jump lands on a record that is rarely in cache, and most records reach into the next cache line, where the
    // link ids lie: ask for that line now, so that its fetch overlaps the header's instead of waiting for the layout.
    if (record != nullptr) __builtin_prefetch(record + 63);
    const uint32_t page_size = m_file->PageSize();
    // The file answers an address only for an offset inside the page.
    const bool taken = record != nullptr && page_size - m_position.offset >= kRecordHeaderBytes &&
                       LayOutFixed(record, RecordHeader{LoadU32(record)}, page_size - m_position.offset);
    NoteMoveTo(taken ? record : nullptr, true);
  }

  NetworkFile* m_file = nullptr;
  ElementId m_position;

 private:
  // The record is about to change: no record until one is taken. Cursors over this handle's element read its
  // place again.
  void NoteMove() { NoteMoveTo(nullptr, false); }
  // NoteMove and TakeRecord in one, for a step that has checked the record at `record` (null: none) already.
  void NoteMoveTo(const uint8_t* record, bool fixed) {
    NoteRecordMove();
    if (m_follower != nullptr) m_follower->LeaveDirect();
    TakeRecord(record, fixed);
  }
  // Takes the record at `record`, laid out in m_layout (null: none); `fixed` when the level is held whole.
  void TakeRecord(const uint8_t* record, bool fixed) {
    m_record = record;
    // A layout still pending is that of a record without rule block.
    m_in_place = fixed && (m_layout_pending || m_layout.rule_lists == 0) ? record : nullptr;
  }
  // LayOutRecordWithHeader into m_layout for a record of a level held whole, with `available` bytes left in its
  // page. A record without blocks gets the fields a walk reads (header, link ids, size) at once and the rest (link
  // count, no blocks, no rule lists, the upper word) when Layout() is first asked: a walk through the file or a
  // search's jump to a link target rarely needs them, and the link count is the header's (LinkCount()).
  bool LayOutFixed(const uint8_t* record, RecordHeader header, size_t available) {
    if (HasBlocks(header)) {
      if (!LayOutRecordWithBlocks(record, available, kLinkEntryBytes, m_layout)) return false;
      m_layout_pending = false;
      return true;
    }
    if (!PlainRecordFits(header, available)) return false;
    const PlainRecordExtent extent = PlainExtent(header, kLinkEntryBytes);
    m_layout.header = header;
    m_layout.link_ids = static_cast<uint32_t>(extent.ids);
    m_layout.size = static_cast<uint32_t>(extent.size);
    m_layout_pending = true;
    return true;
  }
  // Fills the fields LayOutFixed left pending: the layout is then LayOutRecord's.
  void CompleteLayout() const {
    m_layout.link_count = m_layout.header.LinkCount();
    m_layout.entry_bytes = kLinkEntryBytes;
    m_layout.turn_block = 0;
    m_layout.rule_block = 0;
    m_layout.upper_word = static_cast<uint32_t>(PlainExtent(m_layout.header, kLinkEntryBytes).upper);
    m_layout.rule_lists = 0;
    m_layout_pending = false;
  }
  // Lets the follower go (it reads through the handle again); none afterwards.
  void TellFollower() const {
    if (m_follower != nullptr) EndFollowing();
  }
  void EndFollowing() const;
  // NextInFile's step to another page, or in a paged level; while a record is present.
  void NextInFileAny();

  const uint8_t* m_record = nullptr;
  // InPlaceRecordData().
  const uint8_t* m_in_place = nullptr;
  // The record's layout; while m_layout_pending, only the fields LayOutFixed fills hold (Layout() completes it).
  mutable RecordLayout m_layout;
  mutable bool m_layout_pending = false;
  mutable NetworkCursor* m_follower = nullptr;
};

// Cursors read the element's current record, and the records its links lead to, through the element.
class NetworkElement final : public CursorRecordSource {
 public:
  NetworkElement(const RoadNetworkStore* store, std::unique_ptr<ElementHandle> handle, uint16_t part);
  ~NetworkElement() override = default;
  NetworkElement(const NetworkElement&) = delete;
  NetworkElement& operator=(const NetworkElement&) = delete;

  // A record is present and it carries prohibited turns.
  bool HasTurnProhibitions() const;
  // The crossing's value in the separated part, or -1 when there is none.
  int32_t GetSeparatedValue() const;
  // The crossing's position in degrees ((0, 0) without a record).
  GeoPoint GetPosition() const;
  // Re-aims the element; a reference of another part (or of a part the store lacks: then no record) gives a new
  // plain handle in that part.
  void MoveTo(const ElementRef& ref) {
    // Inline for a search's step to a crossing of the same part, as nearly every step is.
    if (ref.part == m_part) {
      m_handle->MoveTo(ref.id);
      return;
    }
    MoveToPart(ref);
  }
  // MoveTo the target of the cursor's current link.
  void MoveToTarget(const NetworkCursor& cursor) { MoveTo(cursor.GetTargetRef()); }
  ElementRef GetRef() const { return ElementRef{m_handle->Position(), -1, m_part}; }
  // Header bits 0-23, or -1 without a record.
  int32_t GetNodeNumber() const;
  void Next() {
    // A plain handle walks the file; its step is inline.
    if (m_plain) {
      m_handle->NextInFile();
    } else {
      m_handle->Next();
    }
  }
  bool IsValid() const { return m_handle->HasRecord(); }
  // True for from = to; else whether a turn byte of the record prohibits arriving by link `from` and leaving by
  // link `to` (indices below 15). No vehicle rules, no manoeuvre lists. False without a record.
  bool IsTurnProhibited(uint32_t from, uint32_t to) const;
  // The record's rule block, or none when it has none (or there is no record).
  RuleBlockHandle GetRuleBlock() const;
  // Header bits 24-27; 0 without a record.
  uint32_t GetLinkCount() const;
  bool HasLinks() const { return GetLinkCount() != 0; }

  uint16_t GetPart() const { return m_part; }
  // The cursors' view: the current record, records of the same part, and the map set's flags.
  Place Current() const override;
  CursorRecord At(ElementId id) const override;
  int32_t NodeNumberAt(ElementId id) const override { return m_handle->NodeNumberAt(id); }
  bool AdditionalStreetAttributes() const override;
  bool IsOptimisedId(int32_t link_id) const override;
  const ElementHandle& Handle() const { return *m_handle; }
  ElementHandle& Handle() { return *m_handle; }
  const RoadNetworkStore* Store() const { return m_store; }

 private:
  const RoadNetworkStore* m_store;
  std::unique_ptr<ElementHandle> m_handle;
  // MoveTo's change of part: a new plain handle. Out of line, so that the move within the part keeps few
  // registers.
  [[gnu::noinline]] void MoveToPart(const ElementRef& ref);

  uint16_t m_part;
  // The handle is an ElementHandle itself (no rectangle walk or other subclass with a Next of its own).
  bool m_plain = false;
};

// The search step's common case, inline so that the caller's walk keeps the cursor's state at hand: the cursor
// follows this element's handle already, the record lies on a level held whole with its rules in the class words
// alone (as in ResetAny's direct path), and the verdict table for the vehicle type and direction is looked up.
inline void NetworkCursor::Reset(const CursorRecordSource& source, uint16_t part, bool forward, int32_t entry_link,
                                 int32_t vehicle_type, PathTracker* tracker) {
  const ElementHandle* handle = source.PlaceHandle();
  if (handle != nullptr && handle == m_followed && vehicle_type == m_verdicts_type) {
    // The handle has judged the record's place, entries and rule lists as it took it (DirectlyReadable's checks
    // but the turn block's).
    const uint8_t* in_place = handle->InPlaceRecordData();
    if (in_place != nullptr && TurnBlockUnmet(handle->HasTurnBlock(), entry_link, vehicle_type)) {
      const uint8_t* verdicts = m_verdicts[forward ? 0 : tracker == nullptr ? 1 : 2];
      if (verdicts != nullptr) [[likely]] {
        const uint32_t links = handle->LinkCount();
        TakeAim(source, part, forward, entry_link, vehicle_type, tracker);
        TakeUpDirect(in_place, links, handle->LinkIdsOffset(), verdicts);
        StartDirectWalk(links);
        return;
      }
    }
  }
  ResetAny(source, part, forward, entry_link, vehicle_type, tracker);
}
