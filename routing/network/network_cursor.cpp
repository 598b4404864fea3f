// The network cursor: link order of a search step and the traffic rules of one crossing.
#include "routing/network/network_cursor.h"

#include <array>
#include <bit>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "foundation/byte_order.h"

#include "routing/network/network_element.h"
#include "routing/network/rule_block.h"

namespace {

// Road classes with rules of their own.
// Class 24 (NetworkCursor::kClassOpenAtCode0): code 0 does not close it; vehicle type 3 sees it two-way.
constexpr uint32_t kClassOpenAtCode0 = NetworkCursor::kClassOpenAtCode0;
constexpr uint32_t kClassForTwoWayTypes = 26;  // open only to vehicle types 9 and 12

// Manoeuvre sequences hold at most 15 elements (a 4-bit count).
constexpr size_t kMaxSequence = 15;

bool IsTwoWayType(int32_t vehicle_type) {
  return vehicle_type == NetworkCursor::kTwoWayType || vehicle_type == NetworkCursor::kUnrestrictedType;
}

// A prohibited-manoeuvre item copied out of its page, so that following link targets (which may fetch pages) never
// reads through a stale item address.
struct CopiedSequence {
  std::array<int32_t, kMaxSequence> elements{};
  int32_t length = 0;
};

}  // namespace

CursorRecord CursorRecord::Check(ElementId id, const uint8_t* data, size_t available) {
  CursorRecord record;
  record.id = id;
  if (data == nullptr) return record;
  const auto layout = ComputeRecordLayout(data, available);
  if (!layout) return record;
  record.data = data;
  record.layout = *layout;
  return record;
}

int32_t CursorRecordSource::NodeNumberAt(ElementId id) const {
  const CursorRecord record = At(id);
  return record.IsPresent() ? static_cast<int32_t>(record.layout.header.NodeNumber()) : -1;
}

// ---- aiming ----

NetworkCursor::~NetworkCursor() {
  if (m_followed != nullptr) m_followed->DropFollower(this);
}

inline void NetworkCursor::BeginDirect(const ElementHandle& handle, const uint8_t* data, const RecordLayout& layout) {
  if (m_followed != &handle) Follow(handle);
  // Direct from here on, not yet on a link (PointAtLink may be asked before StartDirectWalk).
  m_entry = kOffLink.data();
  TakeUpDirect(data, layout.link_count, layout.link_ids, DirectVerdicts());
}

const CursorRecord& NetworkCursor::TakeDirectRecord() const {
  // The followed handle has not moved since BeginDirect (a move ends the direct reading), so its record is the one
  // read in place.
  m_record = CursorRecord{m_followed->Position(), m_followed->FixedRecordData(), m_followed->Layout()};
  m_record_known = true;
  m_record_fixed = true;
  m_record_stamp = m_source->NotesMoves() ? t_record_moves : kNoStamp;
  return m_record;
}

void NetworkCursor::StepDirectAskingPath(uintptr_t at) {
  // A walk that starts here (Reset's inline aim) has not aimed m_entry yet: direct, off the links.
  if (!Direct()) m_entry = kOffLink.data();
  // The rules read m_index; the path check moves the tracker and rewinds it, and reads no other record.
  const CursorRecord& record = Record();
  m_index = IndexAt(at);
  if (UsableByEveryRule(record)) {
    PointAtLink();
    return;
  }
  // On from here, as StepDirect goes (which asks again at the next such link).
  StepDirectFrom(at + static_cast<uintptr_t>(m_direct_step));
}

void NetworkCursor::PointAtLink() {
  // The followed handle has not moved since the direct reading began: its record is the one read in place.
  const uint32_t links = m_followed->LinkCount();
  const auto index = static_cast<uint32_t>(m_index);
  m_direct_end = m_direct_last;
  if (index < links) {
    const uint8_t* entries = m_direct_entries;
    m_entry = entries + static_cast<size_t>(kLinkEntryBytes) * index;
    m_id_bias = IdBias(entries, entries - kRecordHeaderBytes + m_followed->LinkIdsOffset());
    const int32_t u_turn = UTurnLink();
    if (static_cast<uint32_t>(u_turn) < links && (m_forward ? u_turn > m_index : u_turn < m_index)) {
      m_direct_end = EntryAddress(u_turn);
    }
  } else {
    m_entry = kOffLink.data();
    m_id_bias = m_off_id_bias;
  }
}

void NetworkCursor::ResetAny(const CursorRecordSource& source, uint16_t part, bool forward, int32_t entry_link,
                             int32_t vehicle_type, PathTracker* tracker) {
  TakeAim(source, part, forward, entry_link, vehicle_type, tracker);
  LeaveDirect();
  // An element on a level held whole hands its checked record over as it is: nothing to ask or check again.
  const ElementHandle* handle = source.PlaceHandle();
  const uint8_t* fixed = handle != nullptr ? handle->FixedRecordData() : nullptr;
  if (fixed != nullptr) {
    const RecordLayout& layout = handle->Layout();
    if (DirectlyReadable(layout, entry_link, vehicle_type)) {
      // The common search step: the rules lie in the class words alone (RulesOnlyInClassWord), and the links are
      // judged as the walk meets them. m_record is taken from the handle when an accessor first needs it.
      BeginDirect(*handle, fixed, layout);
      StartDirectWalk(layout.link_count);
      return;
    }
    m_record.id = handle->Position();
    m_record.data = fixed;
    m_record.layout = layout;
    m_record_known = true;
    m_record_fixed = true;
    m_record_stamp = t_record_moves;
  } else {
    m_record_known = false;
    m_record_stamp = kNoStamp;
  }
  const CursorRecord& record = Record();
  const int32_t links = record.IsPresent() ? static_cast<int32_t>(record.layout.link_count) : 0;
  m_index = forward ? 0 : links - 1;
  if (!OnLink(record)) return;
  if (TakeUsableLinks(record)) {
    // The first usable link in search order, or one past the last link as Step leaves it.
    const uint32_t usable = m_usable_links;
    if (forward) {
      m_index = usable != 0 ? std::countr_zero(usable) : links;
    } else {
      m_index = usable != 0 ? 31 - std::countl_zero(usable) : -1;
    }
    if (Direct()) PointAtLink();
    return;
  }
  if (Usable(record)) return;
  Step(record);
}

bool NetworkCursor::TakeUsableLinks(const CursorRecord& record) {
  if (!RulesOnlyInClassWord(record) || !(m_forward || m_tracker == nullptr)) return false;
  const uint8_t* verdicts = Verdicts();
  // The U-turn is the one turn left to check: no turn byte or manoeuvre can apply here.
  const int32_t u_turn = m_vehicle_type != kUnrestrictedType ? m_entry_link : -1;
  uint32_t usable = 0;
  for (uint32_t i = 0; i < record.layout.link_count; ++i) {
    const uint16_t class_word = LoadU16(record.data + record.layout.LinkEntryOffset(i) + 6);
    usable |= static_cast<uint32_t>(verdicts[VerdictIndex(class_word)]) << i;
  }
  if (u_turn >= 0 && u_turn < 32) usable &= ~(1u << u_turn);
  m_usable_links = usable;
  m_usable_known = true;
  const ElementHandle* handle = m_source != nullptr ? m_source->PlaceHandle() : nullptr;
  if (handle != nullptr && m_record_fixed && record.data == m_record.data &&
      handle->FixedRecordData() == record.data && record.layout.entry_bytes == kLinkEntryBytes) {
    BeginDirect(*handle, record.data, record.layout);
  } else {
    LeaveDirect();
  }
  return true;
}

void NetworkCursor::Follow(const ElementHandle& handle) {
  if (m_followed != nullptr) m_followed->DropFollower(this);
  handle.SetFollower(this);
  m_followed = &handle;
}

bool NetworkCursor::InitNode(const CursorRecordSource& source, uint16_t part, int32_t index, int32_t vehicle_type) {
  TakeAim(source, part, true, kNoEntryLink, vehicle_type, nullptr);
  m_all_links = true;
  m_record_known = false;
  m_record_stamp = kNoStamp;
  LeaveDirect();
  m_index = index & 0xFF;
  return true;
}

bool NetworkCursor::SeekLink(int32_t id) {
  if (!m_all_links || !m_forward || Direct() || m_usable_known) {
    for (; IsValid(); Next()) {
      if (GetLinkId() == id) return true;
    }
    return false;
  }
  // Every link is valid on such a cursor, and Next steps forward to the next link its rules let through (Usable):
  // the link it stands on answers by its id alone, a later one only when it also passes the rules.
  const CursorRecord& record = Record();
  if (!OnLink(record)) return false;
  const uint8_t* const data = record.data;
  const RecordLayout& layout = record.layout;
  if (LoadI32(data + layout.LinkIdOffset(static_cast<uint32_t>(m_index))) == id) return true;
  for (uint32_t i = static_cast<uint32_t>(m_index) + 1; i < layout.link_count; ++i) {
    if (LoadI32(data + layout.LinkIdOffset(i)) != id) continue;
    m_index = static_cast<int32_t>(i);
    if (Usable(record)) return true;
  }
  m_index = static_cast<int32_t>(layout.link_count);
  return false;
}

bool NetworkCursor::SeekLinkStopsHere() {
  // SeekLink's reading of a fresh node cursor: link 0 answers by its id alone, a later link with the id only when
  // it also passes the rules; the first such link is where it stops.
  if (!m_all_links || !m_forward || Direct() || m_usable_known) return false;
  const CursorRecord& record = Record();
  if (!OnLink(record)) return false;
  const uint8_t* const data = record.data;
  const RecordLayout& layout = record.layout;
  const auto here = static_cast<uint32_t>(m_index);
  if (here == 0) return true;
  const int32_t id = LoadI32(data + layout.LinkIdOffset(here));
  if (LoadI32(data + layout.LinkIdOffset(0)) == id) return false;
  bool stops = true;
  for (uint32_t i = 1; i < here && stops; ++i) {
    if (LoadI32(data + layout.LinkIdOffset(i)) != id) continue;
    m_index = static_cast<int32_t>(i);
    stops = !Usable(record);
  }
  m_index = static_cast<int32_t>(here);
  return stops && Usable(record);
}

void NetworkCursor::Step(const CursorRecord& record) {
  // Off the links (an empty record, or a walk already over) the cursor stays where it is.
  if (!OnLink(record)) return;
  if (m_usable_known || TakeUsableLinks(record)) {
    NextByVerdicts(record);
    return;
  }
  const int32_t step = m_forward ? 1 : -1;
  for (m_index += step; OnLink(record); m_index += step) {
    if (Usable(record)) break;
  }
}

const uint8_t* NetworkCursor::SharedVerdicts(int32_t vehicle_type, int side) {
  using Table = std::array<uint8_t, kVerdictCount>;
  static std::mutex lock;
  static std::map<std::pair<int32_t, int>, std::unique_ptr<Table>> tables;
  const std::lock_guard<std::mutex> guard(lock);
  std::unique_ptr<Table>& table = tables[{vehicle_type, side}];
  if (!table) {
    auto made = std::make_unique<Table>();
    NetworkCursor judge;
    judge.m_vehicle_type = vehicle_type;
    judge.MakeVerdicts(side == 0 ? 0 : 1, made->data());
    // Following a path backward, a flagged link may still be refused by a manoeuvre met on the way.
    if (side == 2) {
      for (uint32_t word = 0; word < kVerdictCount; ++word) {
        if ((*made)[word] != kRefused && (word & 0x4u) != 0) (*made)[word] = kAskPath;
      }
    }
    table = std::move(made);
  }
  return table->data();
}

void NetworkCursor::MakeVerdicts(int side, uint8_t* verdicts) {
  // One link on a record without blocks, its class word running through every key; the rules are asked as for any
  // record, with no entry link and no path (the callers handle the U-turn and flagged backward links themselves).
  uint8_t bytes[kRecordHeaderBytes + kLinkEntryBytes + kLinkIdBytes] = {};
  StoreU32(bytes, RecordHeader::Make(0, 1, 0).word);
  CursorRecord synthetic;
  synthetic.data = bytes;
  LayOutRecord(bytes, sizeof(bytes), synthetic.layout);
  const int32_t index = m_index;
  const int32_t entry_link = m_entry_link;
  const bool forward = m_forward;
  PathTracker* const tracker = m_tracker;
  m_index = 0;
  m_entry_link = kNoEntryLink;
  m_forward = side == 0;
  m_tracker = nullptr;
  std::array<uint8_t, 256> by_key{};
  for (uint32_t key = 0; key < by_key.size(); ++key) {
    StoreU16(bytes + kRecordHeaderBytes + 6, static_cast<uint16_t>((key & 0x7u) | ((key & 0xF8u) << 4)));
    by_key[key] = UsableByEveryRule(synthetic) ? 1 : 0;
  }
  for (uint32_t word = 0; word < kVerdictCount; ++word) verdicts[word] = by_key[VerdictKey(static_cast<uint16_t>(word))];
  m_index = index;
  m_entry_link = entry_link;
  m_forward = forward;
  m_tracker = tracker;
}

bool NetworkCursor::UsableByEveryRule(const CursorRecord& record) {
  const bool turn_prohibited = m_forward ? TurnProhibitedOn(record, m_entry_link, m_index)
                                         : TurnProhibitedOn(record, m_index, m_entry_link);
  if (turn_prohibited || !AdmittedOn(record)) return false;
  // Vehicle type 0 is admitted everywhere while IsValid still applies the link's own direction code; stepping over
  // such links keeps the caller's walk of the crossing from ending on the first one.
  return ValidOn(record);
}

// ---- the record ----

const CursorRecord& NetworkCursor::Reread() const {
  if (m_source == nullptr) {
    m_record = CursorRecord{};
    return m_record;
  }
  if (Direct() && !m_record_known) return TakeDirectRecord();
  // Taken before asking: a page fetch while answering counts as a move, and the next use asks again.
  m_record_stamp = m_source->NotesMoves() ? t_record_moves : kNoStamp;
  const ElementHandle* handle = m_source->PlaceHandle();
  const CursorRecordSource::Place place = handle != nullptr ? handle->CurrentPlace() : m_source->Current();
  if (!m_record_known || place.data != m_record.data || !(place.id == m_record.id) || place.data == nullptr) {
    if (place.data != nullptr && place.layout != nullptr) {
      m_record = CursorRecord{place.id, place.data, *place.layout};
    } else {
      m_record = CursorRecord::Check(place.id, place.data, place.available);
    }
    m_record_known = true;
    m_record_fixed = place.fixed;
    m_usable_known = false;
    LeaveDirect();
  }
  return m_record;
}

ElementRef NetworkCursor::GetRef() const {
  ElementRef ref;
  ref.id = m_source != nullptr ? m_source->Current().id : ElementId::None();
  ref.part = m_part;
  return ref;
}

// ---- link fields ----

int32_t NetworkCursor::GetRoadClass() const {
  return RoadClassOf(CurrentLink(), m_source != nullptr && m_source->AdditionalStreetAttributes());
}

uint32_t NetworkCursor::GetAttributes() const {
  const PackedNetworkRecord link = CurrentLink();
  const uint32_t road_class = link.RoadClass();
  uint32_t attributes = (link.class_word >> 10) & 1u;
  if (road_class >= 16 && road_class <= 23) attributes |= 2u;
  attributes |= (road_class & 7u) << 29;
  const uint32_t code = link.AttributeCode();
  if (m_source != nullptr && m_source->AdditionalStreetAttributes() && code != 0) {
    if (link.AdditionalClassBit()) attributes |= 4u;
    switch (code) {
      case 2:
        attributes |= 1u << 4;
        break;
      case 3:
        attributes |= 1u << 6;
        break;
      case 4:
        attributes |= 1u << 7;
        break;
      case 5:
        attributes |= 1u << 8;
        break;
      default:
        break;
    }
  }
  return attributes;
}

int32_t NetworkCursor::ReverseLink() const { return static_cast<int32_t>(CurrentLink().ReverseLinkIndex()); }

bool NetworkCursor::IsFlagged() const { return CurrentLink().IsFlagged(); }

int32_t NetworkCursor::OwnDirection() const {
  SyncIndex();
  const CursorRecord& record = Record();
  return OnLink(record) ? static_cast<int32_t>(LinkOf(record).DirectionCode()) : -1;
}

int32_t NetworkCursor::TargetNode() const {
  // The direct reading follows an element's handle, whose file the element reads link targets from.
  if (Direct()) return m_followed->NodeNumberAt(LoadElementId(m_entry));
  const CursorRecord& record = Record();
  if (!OnLink(record)) return -1;
  return m_source->NodeNumberAt(LinkOf(record).target);
}

bool NetworkCursor::IsOptimised() const {
  const int32_t id = GetLinkId();
  return id != -1 && m_source != nullptr && m_source->IsOptimisedId(id);
}

// ---- rules ----

int32_t NetworkCursor::GetDirection() const {
  SyncIndex();
  return DirectionOn(Record());
}
int32_t NetworkCursor::LinkKind() const {
  // A record read directly has no rule lists, so no list C gives a link a kind.
  if (Direct()) return 0;
  return KindOn(Record());
}

bool NetworkCursor::IsTurnProhibited(int32_t from, int32_t to) {
  const CursorRecord record = Record();
  return TurnProhibitedOn(record, from, to);
}

bool NetworkCursor::IsAdmitted() {
  SyncIndex();
  const CursorRecord record = Record();
  return AdmittedOn(record);
}

int32_t NetworkCursor::DirectionOn(const CursorRecord& record) const {
  if (IsTwoWayType(m_vehicle_type)) return 2;
  const PackedNetworkRecord link = LinkOf(record);
  const auto own = static_cast<int32_t>(link.DirectionCode());
  if (m_vehicle_type != 0 && m_vehicle_type != 1 && OnLink(record) &&
      record.layout.HasRuleList(RecordLayout::kRuleListD)) {
    return VehicleDirection(record, own);
  }
  if (m_vehicle_type == 3 && link.RoadClass() == kClassOpenAtCode0) return 2;
  return own;
}

int32_t NetworkCursor::VehicleDirection(const CursorRecord& record, int32_t own) const {
  int32_t type2_value = 0;
  for (LinkRuleIterator directions(record.View().ListD()); directions.IsValid(); directions.Next()) {
    if (directions.GetLinkIndex() != m_index) continue;
    const LinkRuleEntry entry = directions.Entry();
    const auto first = static_cast<int32_t>(entry.FirstVehicleType());
    const auto second = static_cast<int32_t>(entry.SecondVehicleType());
    if ((entry.InUse() && first == 2) || second == 2) type2_value = directions.GetValue();
    if (entry.InUse() && (first == m_vehicle_type || second == m_vehicle_type)) return directions.GetValue();
  }
  // A rule for vehicle type 2 stands for the types 3 and 4 as well when none names them.
  if (type2_value != 0 && m_vehicle_type >= 2 && m_vehicle_type <= 4) return type2_value;
  return own;
}

int32_t NetworkCursor::KindOn(const CursorRecord& record) const {
  if (m_vehicle_type == 0 || IsTwoWayType(m_vehicle_type) || !OnLink(record)) return 0;
  if (!record.layout.HasRuleList(RecordLayout::kRuleListC)) return 0;
  for (LinkRuleIterator kinds(record.View().ListC()); kinds.IsValid(); kinds.Next()) {
    if (kinds.GetLinkIndex() != m_index) continue;
    const LinkRuleEntry entry = kinds.Entry();
    if (!entry.InUse()) continue;
    const auto first = static_cast<int32_t>(entry.FirstVehicleType());
    const auto second = static_cast<int32_t>(entry.SecondVehicleType());
    if (first == 0 || first == m_vehicle_type || second == m_vehicle_type) return kinds.GetValue();
  }
  return 0;
}

bool NetworkCursor::TurnProhibitedOn(const CursorRecord& record, int32_t from, int32_t to) {
  if (m_vehicle_type == kUnrestrictedType) return false;
  if (from == to) return true;
  // Turn bytes and manoeuvres name links 0 to 15 only: a step without an entry link (31) takes the straight path.
  if (from > 15 || to > 15) return false;
  // Only the turn block and the prohibited manoeuvres prohibit more.
  if (!record.IsPresent() || (!record.layout.HasTurnBlock() && !record.layout.HasRuleList(RecordLayout::kRuleListB))) {
    return false;
  }
  return BlocksProhibitTurn(record, from, to);
}

bool NetworkCursor::BlocksProhibitTurn(const CursorRecord& record, int32_t from, int32_t to) {
  const NetworkRecord view = record.View();
  if (record.layout.HasTurnBlock() && from >= 0 && to >= 0 && from < 15 && to < 15) {
    const auto turn = static_cast<uint8_t>(from + 16 * to);
    const uint32_t turns = view.TurnCount();
    for (uint32_t t = 0; t < turns; ++t) {
      if (view.TurnAt(t) == turn) return true;
    }
  }
  if (from > 15 || to > 15 || !record.layout.HasRuleList(RecordLayout::kRuleListB)) return false;

  // Items that need the path: in forward searches they are matched at once; in backward searches their sequences
  // are copied here and followed through the link targets after the walk, which may fetch pages.
  std::vector<CopiedSequence> to_record;
  bool prohibited = false;
  for (ProhibitedIterator items(view.ListB()); items.IsValid(); items.Next()) {
    if (items.GetSequenceElement(0) != to || items.GetSequenceElement(1) != from) continue;
    if (items.IsExcluded(m_vehicle_type) != 0) continue;
    const int32_t length = items.GetSequenceLength();
    if (length == 2) {
      prohibited = true;
      break;
    }
    if (m_tracker == nullptr) continue;
    if (m_forward) {
      int32_t e = 1;
      while (e < length && m_tracker->HasCurrent()) {
        if (items.GetSequenceElement(e) != m_tracker->CurrentLink()) break;
        ++e;
        m_tracker->StepBack();
      }
      m_tracker->Rewind();
      if (e >= length) {
        prohibited = true;
        break;
      }
    } else if (length > 2) {
      CopiedSequence copy;
      copy.length = length;
      for (int32_t e = 0; e < length; ++e) copy.elements[static_cast<size_t>(e)] = items.GetSequenceElement(e);
      to_record.push_back(copy);
    }
  }

  // Backward: [element 0, r1, ..., r(m-2), element m-1], where r(i) is the reverse link index of element i in the
  // record reached so far; stored under the last record reached when every element named a link there.
  for (const CopiedSequence& item : to_record) {
    CursorRecord at = record;
    std::vector<uint16_t> sequence;
    sequence.push_back(static_cast<uint16_t>(item.elements[0]));
    bool complete = true;
    for (int32_t e = 1; e < item.length; ++e) {
      const int32_t link = item.elements[static_cast<size_t>(e)];
      if (!at.IsPresent() || link < 0 || link >= static_cast<int32_t>(at.layout.link_count)) {
        complete = false;
        break;
      }
      if (e == item.length - 1) {
        sequence.push_back(static_cast<uint16_t>(link));
        break;
      }
      const PackedNetworkRecord entry = at.View().LinkAt(static_cast<uint32_t>(link));
      sequence.push_back(static_cast<uint16_t>(entry.ReverseLinkIndex()));
      at = m_source->At(entry.target);
    }
    if (complete) m_tracker->Manoeuvres().emplace(at.id, std::move(sequence));
  }
  return prohibited;
}

bool NetworkCursor::AdmittedOn(const CursorRecord& record) {
  if (m_vehicle_type == 0 || m_all_links) return true;
  if (!OnLink(record)) return false;
  const PackedNetworkRecord link = LinkOf(record);
  const uint32_t road_class = link.RoadClass();
  const int32_t direction = DirectionOn(record);
  if (direction == 0 && road_class != kClassOpenAtCode0) return false;
  if ((m_forward && direction == 3) || (!m_forward && direction == 1)) return false;

  if (m_entry_link >= 0 && m_entry_link < 16 && record.layout.HasRuleList(RecordLayout::kRuleListA) &&
      m_vehicle_type != kUnrestrictedType && MandatoryViolated(record)) {
    return false;
  }

  const int32_t kind = KindOn(record);
  if (kind == 1 || kind == 3) return false;

  switch (road_class) {
    case 0:
    case 8:
      return !IsTwoWayType(m_vehicle_type);
    case kClassOpenAtCode0:
      return m_vehicle_type == 3 || IsTwoWayType(m_vehicle_type);
    case 25:
    case 28:
      return m_vehicle_type == kUnrestrictedType;
    case kClassForTwoWayTypes:
      return IsTwoWayType(m_vehicle_type);
    default:
      if (m_forward || m_tracker == nullptr || !link.IsFlagged()) return true;
      return !BackwardPathViolated(record);
  }
}

bool NetworkCursor::MandatoryViolated(const CursorRecord& record) const {
  bool violation = false;
  bool admitted = false;
  for (MandatoryIterator items(record.View().ListA()); items.IsValid() && !admitted; items.Next()) {
    const int32_t selector = items.GetSelector();
    if (selector != m_vehicle_type && selector != 1 && selector != 0) continue;
    const int32_t leaving = items.GetSequenceElement(0);
    const int32_t arriving = items.GetSequenceElement(1);
    if (m_forward && arriving == m_entry_link) {
      if (leaving == m_index) {
        admitted = true;
      } else {
        violation = true;
      }
    } else if (!m_forward && arriving == m_index) {
      if (leaving == m_entry_link) {
        admitted = true;
      } else {
        violation = true;
      }
    }
  }
  return violation && !admitted;
}

bool NetworkCursor::BackwardPathViolated(const CursorRecord& record) {
  const PackedNetworkRecord link = LinkOf(record);
  if (m_forward || m_tracker == nullptr || !link.IsFlagged()) return false;
  const ElementId target = link.target;
  const auto [first, last] = m_tracker->Manoeuvres().equal_range(target);
  for (auto it = first; it != last; ++it) {
    const std::vector<uint16_t>& sequence = it->second;
    if (sequence.empty() || sequence[0] != m_index) continue;
    size_t matched = 1;
    while (matched < sequence.size() && m_tracker->HasCurrent()) {
      if (sequence[matched] != m_tracker->CurrentLink()) break;
      ++matched;
      m_tracker->StepBack();
    }
    m_tracker->Rewind();
    if (matched == sequence.size()) return true;
  }
  return false;
}
