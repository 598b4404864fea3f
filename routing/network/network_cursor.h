// The network cursor: walks the links of one crossing in search order and answers what the route search needs of
// the link it stands on (length, road class, attributes, identifier, target, reverse link, whether it may be used).
// It applies every traffic rule the crossing's record carries: direction codes, turn bytes, mandatory and prohibited
// manoeuvres (lists A and B), vehicle direction codes (list D), link kinds (list C) and the road classes closed to
// some vehicle types. The route calculation creates cursors through the store's factories and re-aims them at each
// crossing it expands; everything runs on the calculating thread and takes no lock.
//
// Records come from map files: the cursor reads only records whose layout lies inside their page, walks rule lists
// inside their block, and checks link indices from manoeuvre sequences against the link count of the record they
// index before following them.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <vector>

#include "foundation/byte_order.h"
#include "routing/network/network_record.h"
#include "routing/network/network_types.h"

class ElementHandle;
class RoadNetworkStore;

// The route search's view of the path that led to the crossing being expanded, one per search direction. The cursor
// reads the path to match manoeuvres of more than two links, and in backward searches keeps the manoeuvres it finds
// on the way in Manoeuvres() to check them again where they start.
class PathTracker {
 public:
  // Sequences of link indices stored under the record where they start; equal keys keep their insertion order.
  using ManoeuvreMap = std::multimap<ElementId, std::vector<uint16_t>>;

  virtual ~PathTracker() = default;
  // Moves to the previous link of the path.
  virtual void StepBack() = 0;
  // True while the path has a link at the tracker's position.
  virtual bool HasCurrent() const = 0;
  // Back to the newest link (the one by which the current crossing was entered).
  virtual void Rewind() = 0;
  // The link index at the tracker's position.
  virtual int32_t CurrentLink() const = 0;
  virtual ManoeuvreMap& Manoeuvres() = 0;
};

// A record as the cursor reads it: its place and its checked layout; no record when `data` is null, and then the
// layout is the empty one (link count 0).
struct CursorRecord {
  ElementId id;
  const uint8_t* data = nullptr;
  RecordLayout layout;

  bool IsPresent() const { return data != nullptr; }
  NetworkRecord View() const { return NetworkRecord(data, layout); }
  // The checked record at `data` with `available` bytes left in its page; no record when it does not fit.
  static CursorRecord Check(ElementId id, const uint8_t* data, size_t available);
  // The node number of Check's record, by the same checks; -1 where Check finds no record.
  static int32_t CheckedNodeNumber(const uint8_t* data, size_t available) {
    RecordHeader header;
    return CheckedNodeNumber(data, available, header);
  }
  // The same, also handing out the record's header word where it answers a node number. A search asks this of
  // every link target: for a record without blocks the checks run on a layout that is never stored.
  static int32_t CheckedNodeNumber(const uint8_t* data, size_t available, RecordHeader& header) {
    if (data == nullptr || available < kRecordHeaderBytes) return -1;
    header = RecordHeader{LoadU32(data)};
    const auto node = static_cast<int32_t>(header.NodeNumber());
    if (HasBlocks(header)) {
      RecordLayout layout;
      return LayOutRecordWithBlocks(data, available, kLinkEntryBytes, layout) ? node : -1;
    }
    // LayOutRecordWithHeader's checks of a record without blocks, which need no layout.
    return PlainRecordFits(header, available) ? node : -1;
  }
};

// Where a cursor reads its records: the record of the element it is aimed at, and other records of the same part
// (the targets of its links). The element's record is asked for on every use, so moving the element moves the
// cursor with it.
class CursorRecordSource {
 public:
  // The place of the current record: its id, its address (null: no record) and the bytes left in its page. A
  // source that has checked the record already (an element's handle does when it attaches) passes its layout,
  // which the cursor then takes instead of computing it again.
  struct Place {
    ElementId id;
    const uint8_t* data = nullptr;
    size_t available = 0;
    // The source's own checked layout of the record at `data`, when it has one; else the cursor checks it.
    const RecordLayout* layout = nullptr;
    // The record lies in memory that no page fetch moves (a level read whole or mapped): `data` stays valid while
    // the source stays on it.
    bool fixed = false;
  };

  CursorRecordSource() = default;
  virtual ~CursorRecordSource() = default;
  // Whether every change of Current() is noted with NoteRecordMove() on the thread that uses the cursor.
  bool NotesMoves() const { return m_notes_moves; }
  // The element handle whose place Current() answers, when the source is an element: the cursor then reads the
  // place from the handle without the virtual call. Null for other sources.
  const ElementHandle* PlaceHandle() const { return m_place_handle; }
  // Asked on every use of the cursor; the cursor checks the record again whenever the place or address changes.
  virtual Place Current() const = 0;
  // The checked record at `id` of the same part; no record when the id names none.
  virtual CursorRecord At(ElementId id) const = 0;
  // The node number of the record At(id) answers; -1 where it answers no record. A source may answer without
  // handing the layout out.
  virtual int32_t NodeNumberAt(ElementId id) const;
  // Whether the map set has "Additional street attributes" (road class value and attribute set read more bits).
  virtual bool AdditionalStreetAttributes() const = 0;
  // Whether the link identifier is an optimised one of this part.
  virtual bool IsOptimisedId(int32_t link_id) const = 0;

 protected:
  explicit CursorRecordSource(bool notes_moves) : m_notes_moves(notes_moves) {}
  void SetPlaceHandle(const ElementHandle* handle) { m_place_handle = handle; }

 private:
  bool m_notes_moves = false;
  const ElementHandle* m_place_handle = nullptr;
};

class NetworkCursor final {
 public:
  // The entry link that stands for none (InitNode; a search step that did not enter by a link).
  static constexpr int32_t kNoEntryLink = 31;
  // Vehicle types with rules of their own: 0 applies no vehicle rule (only the own direction codes); 9 sees every
  // link two-way; 12 also ignores prohibited turns, U-turns and mandatory manoeuvres.
  static constexpr int32_t kNoVehicleRules = 0;
  static constexpr int32_t kTwoWayType = 9;
  static constexpr int32_t kUnrestrictedType = 12;
  // Road class 24: direction code 0 does not close it.
  static constexpr uint32_t kClassOpenAtCode0 = 24;

  NetworkCursor() = default;
  // A cursor made by the store.
  explicit NetworkCursor(const RoadNetworkStore* store) : m_store(store) {}
  virtual ~NetworkCursor();
  NetworkCursor(const NetworkCursor&) = delete;
  NetworkCursor& operator=(const NetworkCursor&) = delete;

  // Length of the current link in metres.
  virtual int32_t GetLength() const {
    if (Direct()) return static_cast<int32_t>((LoadU16(m_entry + 4) & 0x7FFFu) * 5);
    return static_cast<int32_t>(LinkOf(Record()).LengthMetres());
  }
  // Road class (c >> 7) & 0x1F, with "Additional street attributes" plus 0x20 for the additional class bit and
  // 0x40, 0x80, 0x100, 0x200 or 0x400 for the attribute codes 1 to 5.
  virtual int32_t GetRoadClass() const;
  // GetRoadClass of a link entry, with or without "Additional street attributes".
  static int32_t RoadClassOf(PackedNetworkRecord link, bool additional) {
    auto value = static_cast<int32_t>(link.RoadClass());
    if (!additional) return value;
    if (link.AdditionalClassBit()) value += 0x20;
    const uint32_t code = link.AttributeCode();
    if (code >= 1 && code <= 5) value += 0x20 << code;
    return value;
  }
  // The current link's entry (target, length word, class word), read once for what a search needs of the link;
  // the zero entry off the links.
  PackedNetworkRecord GetLink() const { return CurrentLink(); }
  virtual int32_t GetLinkId() const {
    if (Direct()) return LoadI32(DirectLinkId());
    const CursorRecord& record = Record();
    if (!OnLink(record)) return -1;
    return LoadI32(record.data + record.layout.LinkIdOffset(static_cast<uint32_t>(m_index)));
  }
  // The effective direction code 0 to 3 for the cursor's vehicle type.
  virtual int32_t GetDirection() const;
  virtual uint32_t GetAttributes() const;
  // Moves to the next usable link; the caller's walk ends when IsValid() is false afterwards.
  virtual NetworkCursor& Next() {
    if (Direct()) {
      // Off the links the cursor stays where it is, as Step leaves it.
      if (m_entry != kOffLink.data()) StepDirect();
      return *this;
    }
    const CursorRecord& record = Record();
    // Inline while the links' verdicts are known: the next usable link is a bit search.
    if (m_usable_known && OnLink(record)) {
      NextByVerdicts(record);
    } else {
      Step(record);
    }
    return *this;
  }
  // The target crossing: the link's ElementId in the cursor's part.
  virtual ElementRef GetTargetRef() const {
    ElementRef ref;
    ref.part = m_part;
    if (Direct()) {
      ref.id = LoadElementId(m_entry);
      return ref;
    }
    const CursorRecord& record = Record();
    ref.id = OnLink(record) ? LinkOf(record).target : ElementId::None();
    return ref;
  }
  // True while the cursor stands on a link that may be traversed.
  virtual bool IsValid() const {
    // A link the cursor rests on while the verdicts are known passed every rule, IsValid's among them.
    if (Direct()) return m_entry != kOffLink.data();
    return ValidOn(Record());
  }
  // The index of the current link in the target's record (class word bits 3-6).
  virtual int32_t ReverseLink() const;
  // Node number of the target crossing's record; -1 when the target names no record.
  virtual int32_t TargetNode() const;
  virtual bool IsOptimised() const;
  // Link kind 0 to 3 from list C.
  virtual int32_t LinkKind() const;
  virtual bool IsFlagged() const;
  virtual int32_t GetIndex() const { return CurrentIndex(); }
  virtual uint8_t GetIndexByte() const { return static_cast<uint8_t>(CurrentIndex()); }

  // Aims the cursor at the current record of `source` (an element, which must outlive the cursor's use of it) for
  // a search step: the first link in search order that the rules let the vehicle use. The source is asked for its
  // record on every use, so moving the element moves the cursor. Inline where the cursor goes on reading records of
  // the element it follows in place (defined in network_element.h, which this header includes at its end, since it
  // reads the element's handle); ResetAny otherwise.
  inline virtual void Reset(const CursorRecordSource& source, uint16_t part, bool forward, int32_t entry_link,
                            int32_t vehicle_type, PathTracker* tracker);
  // Aims the cursor at link `index` (0 to 255) of the current record of `source` with every rule off; answers true.
  virtual bool InitNode(const CursorRecordSource& source, uint16_t part, int32_t index, int32_t vehicle_type);
  // Moves the cursor to the first link with id `id` that a walk from where it stands (IsValid, Next) reaches and
  // answers true; false, the cursor past its links as such a walk leaves it, when there is none. A cursor fresh from
  // InitNode reads the record's ids in place and asks its rules only of links that carry the id.
  bool SeekLink(int32_t id);
  // Whether SeekLink(GetLinkId()) on a cursor aimed as this one but at link 0 would stop at the current link: true
  // only for a cursor fresh from InitNode that stands on a link; false whenever it cannot tell.
  bool SeekLinkStopsHere();

  // The current link's own direction code (class word bits 0-1), for tools; -1 off the links.
  int32_t OwnDirection() const;
  // Whether the turn from link `from` (arriving) into link `to` (leaving) of the current record is prohibited for
  // the cursor's vehicle type. In backward searches it records longer manoeuvres in the path tracker.
  bool IsTurnProhibited(int32_t from, int32_t to);
  // Whether the current link may be used by the cursor's vehicle type (direction, list A, link kind, road class).
  bool IsAdmitted();
  bool IsForward() const { return m_forward; }
  int32_t VehicleType() const { return m_vehicle_type; }
  int32_t EntryLink() const { return m_entry_link; }
  uint16_t Part() const { return m_part; }
  // The store that made the cursor (none for a cursor over a bare record source).
  const RoadNetworkStore* Store() const { return m_store; }
  // The crossing the cursor stands at.
  ElementRef GetRef() const;

 private:
  friend class ElementHandle;

  // Whether the current link is read through m_entry (and m_id_bias): the record lies where no page fetch moves it,
  // its rules come from the class words alone, and the element handle it came from has not moved since (the
  // handle, which knows the cursor as its follower, calls LeaveDirect when it moves, and EndDirect when it goes).
  // Nothing else changes what the cursor reads. The test is m_entry itself (null: not direct), so the walk's
  // accessors branch on the pointer they read next and the compiler keeps one load of it per link.
  bool Direct() const { return m_entry != nullptr; }
  // Takes up the direct reading of the record of `handle` at `data` with `layout` (fixed, plain link entries, rules
  // in the class words alone): the links are judged one at a time as the walk meets them, by the verdict table and
  // the U-turn, and in a backward walk that follows a path a flagged link by every rule. Only the record's address,
  // link count and where its link ids start are taken; m_record takes the whole layout when an accessor first needs
  // it (Reread).
  void BeginDirect(const ElementHandle& handle, const uint8_t* data, const RecordLayout& layout);
  // BeginDirect's part after the handle is followed: the direct reading of the record at `data` with `link_count`
  // links whose ids start at `link_ids`, judged by `verdicts` (DirectVerdicts()). m_entry is left as it is:
  // StartDirectWalk or PointAtLink aims it and m_id_bias next, so Reset's inline aim stores it once.
  void TakeUpDirect(const uint8_t* data, uint32_t link_count, uint32_t link_ids, const uint8_t* verdicts) {
    const uint8_t* entries = data + kRecordHeaderBytes;
    m_direct_entries = entries;
    m_id_bias = IdBias(entries, data + link_ids);
    m_direct_step = m_forward ? intptr_t{kLinkEntryBytes} : -intptr_t{kLinkEntryBytes};
    const uintptr_t last = EntryAddress(m_forward ? static_cast<int32_t>(link_count) : -1);
    m_direct_last = last;
    // The walk starts before the U-turn's link in search order, where the record has one.
    m_direct_end = static_cast<uint32_t>(UTurnLink()) < link_count ? EntryAddress(UTurnLink()) : last;
    m_direct_verdicts = verdicts;
  }
  // Starts the direct walk TakeUpDirect or BeginDirect took up on a record of `link_count` links: m_record waits
  // for an accessor that needs it (TakeDirectRecord), and the cursor stands on the first usable link in search
  // order.
  void StartDirectWalk(uint32_t link_count) {
    m_record_known = false;
    m_record_stamp = kNoStamp;
    StepDirectFrom(EntryAddress(m_forward ? 0 : static_cast<int32_t>(link_count) - 1));
  }
  // Reset's arguments, with every rule on and the links' verdicts not known yet.
  void TakeAim(const CursorRecordSource& source, uint16_t part, bool forward, int32_t entry_link, int32_t vehicle_type,
               PathTracker* tracker) {
    m_source = &source;
    m_part = part;
    m_vehicle_type = vehicle_type;
    m_forward = forward;
    m_tracker = tracker;
    m_all_links = false;
    m_entry_link = entry_link;
    m_usable_known = false;
  }
  // Reset for every other case: another source or element, a record paged or with rules beyond its class words, or
  // a verdict table not looked up yet.
  void ResetAny(const CursorRecordSource& source, uint16_t part, bool forward, int32_t entry_link,
                int32_t vehicle_type, PathTracker* tracker);
  // The handle's layout for m_record while Direct() before any accessor needed it; see BeginDirect.
  const CursorRecord& TakeDirectRecord() const;
  // Becomes the follower of `handle`, and no longer of the handle followed so far.
  void Follow(const ElementHandle& handle);
  // Called by the followed handle when it goes or takes another follower; it has forgotten the cursor already.
  // (When its record moves, the handle only calls LeaveDirect.)
  void EndDirect() {
    LeaveDirect();
    m_followed = nullptr;
  }
  // Ends the direct reading; the cursor reads through its source again (Record()), at the link it stood on.
  void LeaveDirect() const {
    // Asked first: a walk that has passed the links, as it stands when its element steps on, keeps its index.
    if (m_entry == kOffLink.data()) [[likely]] {
      m_entry = nullptr;
      return;
    }
    SyncIndex();
    m_entry = nullptr;
  }
  // The current link's index. While Direct() and on a link m_index is not kept (the walk carries only m_entry):
  // the index is the entry's place in the record.
  int32_t CurrentIndex() const { return OnDirectLink() ? DirectIndex() : m_index; }
  bool OnDirectLink() const { return m_entry != kOffLink.data() && m_entry != nullptr; }
  int32_t DirectIndex() const { return IndexAt(AddressOf(m_entry)); }
  // The index of the link whose entry lies at `at` while Direct(), also one step outside the record (-1 or the link
  // count): an exact multiple of the entry size from the first entry, so the shift divides.
  int32_t IndexAt(uintptr_t at) const {
    return static_cast<int32_t>(static_cast<intptr_t>(at - AddressOf(m_direct_entries)) >> kLinkEntryShift);
  }
  // Brings m_index up to date, for what reads it through Record() while Direct().
  void SyncIndex() const {
    if (OnDirectLink()) m_index = DirectIndex();
  }
  // The next usable link after m_entry in search order while Direct() and on a link.
  void StepDirect() { StepDirectFrom(AddressOf(m_entry) + static_cast<uintptr_t>(m_direct_step)); }
  // The first usable link in search order from the entry at address `at` on while Direct(), else off the links with
  // m_index one past the last link (-1 backward). The walk steps through the entries' addresses, so that the only
  // state carried from link to link is the entry's address (m_entry), which the caller's loop keeps in a register.
  // `at` never passes m_direct_end: it starts at or before it in search order and moves one entry at a time.
  void StepDirectFrom(uintptr_t at) {
    const auto step = static_cast<uintptr_t>(m_direct_step);
    uintptr_t end = m_direct_end;
    const uint8_t* verdicts = m_direct_verdicts;
    for (;; at += step) {
      if (at == end) {
        if (end == m_direct_last) break;
        // The U-turn's link: stepped over, and the walk goes on to the record's end.
        end = m_direct_last;
        m_direct_end = end;
        continue;
      }
      const auto* entry = reinterpret_cast<const uint8_t*>(at);
      const uint8_t verdict = verdicts[VerdictIndex(LoadU16(entry + 6))];
      if (verdict == kUsable) [[likely]] {
        m_entry = entry;
        return;
      }
      if (verdict != kRefused) {
        StepDirectAskingPath(at);
        return;
      }
    }
    m_index = IndexAt(end);
    m_entry = kOffLink.data();
    m_id_bias = m_off_id_bias;
  }
  // StepDirectFrom's walk from the link whose entry lies at `at`, where the table's verdict for it is kAskPath: the
  // link is judged by every rule (the manoeuvres met on the path), as Usable() judges it, and the walk goes on past
  // it when refused. Out of line: rare, and it moves the tracker.
  void StepDirectAskingPath(uintptr_t at);
  // Points m_entry and m_id_bias at the current link (m_index), or at kOffLink off the links, and aims the walk on
  // from there (m_direct_end); while Direct().
  void PointAtLink();
  static uintptr_t AddressOf(const uint8_t* p) { return reinterpret_cast<uintptr_t>(p); }
  // The address of link `index`'s entry while Direct(), also for an index outside the record (compared with, never
  // read).
  uintptr_t EntryAddress(int32_t index) const {
    return AddressOf(m_direct_entries) + static_cast<uintptr_t>(intptr_t{index} * intptr_t{kLinkEntryBytes});
  }
  // The link a U-turn would take, which no walk with rules visits; -1 when none.
  int32_t UTurnLink() const { return m_vehicle_type != kUnrestrictedType ? m_entry_link : -1; }
  // The m_id_bias of a record whose link entries start at `entries` and link ids at `ids`: entries take twice the
  // bytes of ids (static_assert below), so entry i's address halved plus the bias is id i's address. Also for
  // kOffLink, whose first four bytes read as the id -1.
  static uintptr_t IdBias(const uint8_t* entries, const uint8_t* ids) {
    return AddressOf(ids) - (AddressOf(entries) >> 1);
  }
  // The current link's id while Direct().
  const uint8_t* DirectLinkId() const {
    return reinterpret_cast<const uint8_t*>(m_id_bias + (AddressOf(m_entry) >> 1));
  }
  // The current record, its layout computed once per place. Each operation looks it up once and hands it down.
  const CursorRecord& Record() const {
    if (m_record_stamp == t_record_moves) return m_record;
    return Reread();
  }
  // The current link's entry read in place while Direct() (off the links kOffLink's, which loads as the zero
  // entry); else LinkOf(Record()).
  PackedNetworkRecord CurrentLink() const {
    if (Direct()) return PackedNetworkRecord::Load(m_entry);
    return LinkOf(Record());
  }
  // Asks the source for its place and checks the record again when the place changed.
  const CursorRecord& Reread() const;
  // Whether the index names a link of the record (an absent record has link count 0).
  bool OnLink(const CursorRecord& record) const {
    return static_cast<uint32_t>(m_index) < record.layout.link_count;
  }
  // The current link's entry; zero off the links.
  PackedNetworkRecord LinkOf(const CursorRecord& record) const {
    if (!OnLink(record)) return PackedNetworkRecord{};
    return PackedNetworkRecord::Load(record.data + record.layout.LinkEntryOffset(static_cast<uint32_t>(m_index)));
  }
  int32_t DirectionOn(const CursorRecord& record) const;
  // The direction code list D gives the current link for the cursor's vehicle type, else `own`.
  int32_t VehicleDirection(const CursorRecord& record, int32_t own) const;
  bool ValidOn(const CursorRecord& record) const {
    if (!OnLink(record)) return false;
    if ((m_vehicle_type != 0 && m_vehicle_type != 1) || m_all_links) return true;
    const PackedNetworkRecord link = LinkOf(record);
    const uint32_t own = link.DirectionCode();
    if (m_forward) return own <= 2;
    return own == 2 || own == 3 || (own == 0 && link.RoadClass() == kClassOpenAtCode0);
  }

  int32_t KindOn(const CursorRecord& record) const;
  bool TurnProhibitedOn(const CursorRecord& record, int32_t from, int32_t to);
  // The turn block's and the manoeuvre list's part of TurnProhibitedOn.
  bool BlocksProhibitTurn(const CursorRecord& record, int32_t from, int32_t to);
  // Whether a mandatory manoeuvre from the entry link forbids the current link.
  bool MandatoryViolated(const CursorRecord& record) const;
  bool AdmittedOn(const CursorRecord& record);
  // Whether the cursor may rest on the current index: turn, admission, and the link's own direction code (so a
  // walk with vehicle type 0 never stops on a link IsValid then rejects).
  bool Usable(const CursorRecord& record) {
    if (RulesOnlyInClassWord(record)) {
      const uint16_t class_word = LoadU16(record.data + record.layout.LinkEntryOffset(static_cast<uint32_t>(m_index)) + 6);
      // A backward walk that follows the search path checks flagged links against the manoeuvres met on the way.
      if (m_forward || m_tracker == nullptr || (class_word & 0x4u) == 0) {
        if (m_index == m_entry_link && m_vehicle_type != kUnrestrictedType) return false;
        return Verdicts()[VerdictIndex(class_word)] != 0;
      }
    }
    return UsableByEveryRule(record);
  }
  bool UsableByEveryRule(const CursorRecord& record);
  // Whether, at the current record, the rules for a link come from its class word alone: no rule list, and no turn
  // block that the entry link could meet. Then a link's verdict is the table's, apart from the U-turn.
  bool RulesOnlyInClassWord(const CursorRecord& record) const {
    return !m_all_links && ClassWordRulesOnly(record.layout, m_entry_link, m_vehicle_type);
  }
  // RulesOnlyInClassWord for a record of `layout` entered by `entry_link`, with every rule on.
  static bool ClassWordRulesOnly(const RecordLayout& layout, int32_t entry_link, int32_t vehicle_type) {
    return layout.rule_lists == 0 && TurnBlockUnmet(layout.HasTurnBlock(), entry_link, vehicle_type);
  }
  // Whether no turn byte of a record can apply to a walk entered by `entry_link`: the record has no turn block,
  // no turn byte names the entry link, or the vehicle type ignores prohibited turns.
  static bool TurnBlockUnmet(bool has_turn_block, int32_t entry_link, int32_t vehicle_type) {
    return !has_turn_block || entry_link < 0 || entry_link >= 15 || vehicle_type == kUnrestrictedType;
  }
  // Whether the direct walk can read a record of `layout` held in place: plain link entries, rules in the class
  // words alone.
  static bool DirectlyReadable(const RecordLayout& layout, int32_t entry_link, int32_t vehicle_type) {
    return layout.entry_bytes == kLinkEntryBytes && ClassWordRulesOnly(layout, entry_link, vehicle_type);
  }
  // The class-word bits the rules read: direction code (bits 0-1), flag (bit 2), road class (bits 7-11).
  static constexpr uint32_t VerdictKey(uint16_t class_word) {
    return (class_word & 0x7u) | ((static_cast<uint32_t>(class_word) >> 4) & 0xF8u);
  }
  // Where a class word's verdict stands in a table: its low 12 bits, which hold every bit the rules read. The
  // reverse link index in bits 3-6 only repeats the verdicts 16 times, which spares the walk gathering the bits.
  static constexpr uint32_t kVerdictCount = 4096;
  static constexpr uint32_t VerdictIndex(uint16_t class_word) { return class_word & (kVerdictCount - 1); }
  // UsableByEveryRule's verdict for each class word (VerdictIndex) on a record without rule lists, entered by no
  // link, for the cursor's vehicle type and direction. The verdicts depend on nothing else, so one table per vehicle
  // type and direction serves every cursor of the process (SharedVerdicts); a cursor looks its table up when the
  // pair first meets it.
  const uint8_t* Verdicts() { return VerdictsOf(m_forward ? 0 : 1); }
  // A verdict of the tables: the link is refused, usable, or (only in the table of side 2) usable unless the
  // manoeuvres met on the path forbid it, which UsableByEveryRule then asks.
  static constexpr uint8_t kRefused = 0;
  static constexpr uint8_t kUsable = 1;
  static constexpr uint8_t kAskPath = 2;
  // The direct walk's table: Verdicts(), but in a backward walk that follows a path the one whose flagged links
  // answer kAskPath where Verdicts() answers kUsable.
  const uint8_t* DirectVerdicts() { return VerdictsOf(m_forward ? 0 : m_tracker == nullptr ? 1 : 2); }
  const uint8_t* VerdictsOf(int side) {
    if (m_verdicts_type != m_vehicle_type) {
      m_verdicts[0] = m_verdicts[1] = m_verdicts[2] = nullptr;
      m_verdicts_type = m_vehicle_type;
    }
    if (m_verdicts[side] == nullptr) m_verdicts[side] = SharedVerdicts(m_vehicle_type, side);
    return m_verdicts[side];
  }
  // The process-wide table of a vehicle type and side, made on first use; it lives as long as the process.
  static const uint8_t* SharedVerdicts(int32_t vehicle_type, int side);
  // Fills `verdicts` (kVerdictCount bytes) for the cursor's vehicle type and direction `side`.
  void MakeVerdicts(int side, uint8_t* verdicts);
  // Where the rules come from the class words alone (and no path is followed backward): notes every link's
  // verdict in m_usable_links and answers true; else false and the links are asked one by one. The verdicts hold
  // for m_record until it is taken again (records do not change under their readers).
  bool TakeUsableLinks(const CursorRecord& record);
  bool BackwardPathViolated(const CursorRecord& record);
  // Moves on from the current index to the next usable link in search order.
  void Step(const CursorRecord& record);
  // Step's move while m_usable_links holds the record's verdicts and the cursor stands on a link: the next set bit
  // in search order, else one past the last link.
  void NextByVerdicts(const CursorRecord& record) {
    const auto index = static_cast<uint32_t>(m_index);
    if (m_forward) {
      const uint32_t later = m_usable_links & ~((2u << index) - 1u);
      m_index = later != 0 ? std::countr_zero(later) : static_cast<int32_t>(record.layout.link_count);
    } else {
      const uint32_t earlier = m_usable_links & ((1u << index) - 1u);
      m_index = earlier != 0 ? 31 - std::countl_zero(earlier) : -1;
    }
    if (Direct()) PointAtLink();
  }

  const RoadNetworkStore* m_store = nullptr;
  const CursorRecordSource* m_source = nullptr;
  mutable CursorRecord m_record;
  // The count of record moves (t_record_moves) at which m_record was last confirmed, while the source notes its
  // moves; kNoStamp makes every use ask the source again.
  static constexpr uint64_t kNoStamp = ~uint64_t{0};
  mutable uint64_t m_record_stamp = kNoStamp;
  int32_t m_entry_link = kNoEntryLink;
  // The current link's index; while Direct() and on a link not kept (CurrentIndex(), SyncIndex()). Between the two
  // aim words, so that a search's aim stores them one by one rather than gathered in a vector register.
  mutable int32_t m_index = -1;
  int32_t m_vehicle_type = kNoVehicleRules;
  // Side by side: written together by Reset's inline aim, which stores them as one word when they are constant.
  bool m_all_links = false;
  bool m_forward = true;
  mutable bool m_record_known = false;
  // Whether m_usable_links holds m_record's verdicts.
  mutable bool m_usable_known = false;
  uint16_t m_part = 0;
  // m_record lies in memory no page fetch moves (the source's Place::fixed).
  mutable bool m_record_fixed = false;
  PathTracker* m_tracker = nullptr;
  // Bit i: link i of m_record is usable (TakeUsableLinks), while m_usable_known.
  uint32_t m_usable_links = 0;
  // The element handle whose follower the cursor is (ElementHandle::SetFollower), or none: each names the other
  // or neither does.
  const ElementHandle* m_followed = nullptr;
  // What m_entry points at off the links while Direct(): a link entry whose target is none, of length 0, whose first
  // four bytes also read as the identifier -1 (DirectLinkId).
  static constexpr std::array<uint8_t, kLinkEntryBytes> kOffLink = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  static_assert(kLinkEntryBytes == 2 * kLinkIdBytes, "IdBias halves an entry's address");
  static constexpr int kLinkEntryShift = 3;
  static_assert(kLinkEntryBytes == 1u << kLinkEntryShift);
  // The current link's entry while Direct(); null while the cursor reads through its source.
  mutable const uint8_t* m_entry = nullptr;
  // While Direct(): IdBias of the record, or of kOffLink off the links (m_off_id_bias, kept at hand for the walk's
  // end).
  uintptr_t m_id_bias = 0;
  const uintptr_t m_off_id_bias = IdBias(kOffLink.data(), kOffLink.data());
  // While Direct(): the record's first link entry, the step between entries in search order in bytes, the address
  // where the walk stops next (the U-turn link's entry while that lies ahead, else m_direct_last), the verdict table
  // (DirectVerdicts()), and the address one step past the last entry in search order.
  const uint8_t* m_direct_entries = nullptr;
  intptr_t m_direct_step = 0;
  uintptr_t m_direct_end = 0;
  const uint8_t* m_direct_verdicts = nullptr;
  uintptr_t m_direct_last = 0;
  // The verdict tables per side (0 forward, 1 backward, 2 backward following a path) for m_verdicts_type; null
  // until looked up.
  const uint8_t* m_verdicts[3] = {nullptr, nullptr, nullptr};
  int32_t m_verdicts_type = kNoVehicleRules;
};

// Reset's inline part reads the element's handle.
#include "routing/network/network_element.h"
