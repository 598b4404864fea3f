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
    RecordLayout layout;
    return LayOutRecordWithHeader(data, header, available, layout) ? static_cast<int32_t>(header.NodeNumber()) : -1;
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
    if (Direct()) return LoadI32(m_link_id);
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
  virtual int32_t GetIndex() const { return m_index; }
  virtual uint8_t GetIndexByte() const { return static_cast<uint8_t>(m_index); }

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

  // Whether the current link is read through m_entry and m_link_id: the record lies where no page fetch moves it,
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
  // links whose ids start at `link_ids`, judged by `verdicts` (DirectVerdicts()).
  void TakeUpDirect(const uint8_t* data, uint32_t link_count, uint32_t link_ids, const uint8_t* verdicts) {
    // Not yet on a link: StepDirect or PointAtLink aims m_entry next.
    m_entry = kOffLink.data();
    m_direct_entries = data + kRecordHeaderBytes;
    m_direct_ids = data + link_ids;
    m_direct_links = link_count;
    m_direct_verdicts = verdicts;
    m_u_turn = m_vehicle_type != kUnrestrictedType ? m_entry_link : -1;
  }
  // Starts the direct walk TakeUpDirect or BeginDirect took up: m_record waits for an accessor that needs it
  // (TakeDirectRecord), and the cursor stands on the first usable link in search order.
  void StartDirectWalk() {
    m_record_known = false;
    m_record_stamp = kNoStamp;
    m_index = m_forward ? -1 : static_cast<int32_t>(m_direct_links);
    StepDirect();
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
  // Ends the direct reading; the cursor reads through its source again (Record()).
  void LeaveDirect() const { m_entry = nullptr; }
  // The next usable link from m_index in search order while Direct(), or one past the last link (-1 backward).
  void StepDirect() {
    // Without a branch on the direction: the walk starts on a link or just outside the record (-1 or the link
    // count), so it leaves the links exactly one past the last in search order.
    const int32_t step = 2 * static_cast<int32_t>(m_forward) - 1;
    const uint32_t links = m_direct_links;
    const uint8_t* entries = m_direct_entries;
    const uint8_t* verdicts = m_direct_verdicts;
    const int32_t u_turn = m_u_turn;
    int32_t index = m_index + step;
    for (; static_cast<uint32_t>(index) < links; index += step) {
      const uint8_t* entry = entries + static_cast<size_t>(kLinkEntryBytes) * static_cast<uint32_t>(index);
      const uint8_t verdict = verdicts[VerdictIndex(LoadU16(entry + 6))];
      if (verdict == kUsable) [[likely]] {
        if (index == u_turn) continue;
        m_index = index;
        m_entry = entry;
        m_link_id = m_direct_ids + static_cast<size_t>(kLinkIdBytes) * static_cast<uint32_t>(index);
        return;
      }
      if (verdict != kRefused && index != u_turn) {
        StepDirectAskingPath(index);
        return;
      }
    }
    m_index = index;
    m_entry = kOffLink.data();
    m_link_id = kOffLink.data();
  }
  // StepDirect's walk from link `index` on, where the table's verdict for it is kAskPath: the link is judged by
  // every rule (the manoeuvres met on the path), as Usable() judges it, and the walk goes on past it when refused.
  // Out of line: rare, and it moves the tracker.
  void StepDirectAskingPath(int32_t index);
  // Points m_entry and m_link_id at the current link, or at kOffLink off the links; while Direct().
  void PointAtLink() {
    const auto index = static_cast<uint32_t>(m_index);
    if (index < m_direct_links) {
      m_entry = m_direct_entries + static_cast<size_t>(kLinkEntryBytes) * index;
      m_link_id = m_direct_ids + static_cast<size_t>(kLinkIdBytes) * index;
    } else {
      m_entry = kOffLink.data();
      m_link_id = kOffLink.data();
    }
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
  mutable bool m_record_known = false;
  // The count of record moves (t_record_moves) at which m_record was last confirmed, while the source notes its
  // moves; kNoStamp makes every use ask the source again.
  static constexpr uint64_t kNoStamp = ~uint64_t{0};
  mutable uint64_t m_record_stamp = kNoStamp;
  int32_t m_index = -1;
  uint16_t m_part = 0;
  int32_t m_entry_link = kNoEntryLink;
  bool m_all_links = false;
  bool m_forward = true;
  int32_t m_vehicle_type = kNoVehicleRules;
  PathTracker* m_tracker = nullptr;
  // Bit i: link i of m_record is usable (TakeUsableLinks), while m_usable_known.
  uint32_t m_usable_links = 0;
  mutable bool m_usable_known = false;
  // m_record lies in memory no page fetch moves (the source's Place::fixed).
  mutable bool m_record_fixed = false;
  // The element handle whose follower the cursor is (ElementHandle::SetFollower), or none: each names the other
  // or neither does.
  const ElementHandle* m_followed = nullptr;
  // What m_entry and m_link_id point at off the links while Direct(): a link entry whose target is none, of length
  // 0, with identifier -1.
  static constexpr std::array<uint8_t, kLinkEntryBytes> kOffLink = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  // The current link's entry while Direct(); null while the cursor reads through its source.
  mutable const uint8_t* m_entry = nullptr;
  const uint8_t* m_link_id = kOffLink.data();
  // While Direct(): Verdicts(), and the link a U-turn would take (none: -1).
  const uint8_t* m_direct_verdicts = nullptr;
  int32_t m_u_turn = -1;
  // While Direct(): the record's link entries, link ids and link count (the followed handle's record).
  const uint8_t* m_direct_entries = nullptr;
  const uint8_t* m_direct_ids = nullptr;
  uint32_t m_direct_links = 0;
  // The verdict tables per side (0 forward, 1 backward, 2 backward following a path) for m_verdicts_type; null
  // until looked up.
  const uint8_t* m_verdicts[3] = {nullptr, nullptr, nullptr};
  int32_t m_verdicts_type = kNoVehicleRules;
};

// Reset's inline part reads the element's handle.
#include "routing/network/network_element.h"
