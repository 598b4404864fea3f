/*
 * Steps through road network records and answers questions about the element at the current
 * position. An ElementHandle pairs a file with a position and reloads its record whenever either
 * changes; NetworkElement owns one handle and reads links, turns and rules through it. The base
 * class is given the same handle by SetPlaceHandle, so both must be replaced together.
 */
#include "routing/network/network_element.h"

#include <typeinfo>
#include <vector>

#include "routing/network/network_file.h"
#include "routing/network/road_network_store.h"

void ElementHandle::Attach(NetworkFile* file, ElementId id) {
  m_file = file;
  m_position = id;
  LoadRecord();
}

void ElementHandle::SetFollower(NetworkCursor* cursor) const {
  if (m_follower == cursor) return;
  // Runs while m_follower still holds the old cursor, so it has to come before the assignment.
  TellFollower();
  m_follower = cursor;
}

void ElementHandle::EndFollowing() const {
  // The field is cleared before the call, so EndDirect already finds this handle without a
  // follower. A follower must be set, as the pointer is used unchecked.
  NetworkCursor* follower = m_follower;
  m_follower = nullptr;
  follower->EndDirect();
}

void ElementHandle::NextInFileAny() {
  if (m_file->IsHeldWhole()) {
    m_position = NextPage(m_position);
    LoadRecordAt(m_file->Address(m_position));
    return;
  }
  // The step starts from the current record's bytes and size, so that record's layout must still
  // be loaded here.
  LoadRecordAt(m_file->NextRecord(m_position, RecordData(), m_layout.size));
}

NetworkRecord ElementHandle::Record() const {
  // Zeros stand in for a page that cannot be had any more; the layout never reaches past a page. A static array,
  // not a filled vector: a command that never needs it does not fault in 64 KB of zeros.
  static const uint8_t zeros[kMaxNetworkPageSize] = {};
  const uint8_t* data = RecordData();
  return NetworkRecord(data != nullptr ? data : zeros, Layout());
}

void ElementHandle::LoadRecord() {
  if (m_file != nullptr && m_file->IsHeldWhole() && m_position < m_file->EndId() &&
      m_position.offset < m_file->PageSize()) {
    // Inside a level held whole (a search's jump to a link target): LoadRecordAt's checks are the ones above.
    LoadFixedRecordAt(m_file->Address(m_position));
    return;
  }
  const bool inside = m_file != nullptr && m_position < m_file->EndId() && m_position.offset < m_file->PageSize();
  // A position outside the file still goes through LoadRecordAt, as null, so the previous record
  // does not stay loaded.
  LoadRecordAt(inside ? m_file->Address(m_position) : nullptr);
}


NetworkElement::NetworkElement(const RoadNetworkStore* store, std::unique_ptr<ElementHandle> handle, uint16_t part)
    : CursorRecordSource(true), m_store(store), m_handle(std::move(handle)), m_part(part) {
  // Once here rather than a virtual call per step.
  m_plain = m_handle != nullptr && typeid(*m_handle) == typeid(ElementHandle);
  SetPlaceHandle(m_handle.get());
}

bool NetworkElement::HasTurnProhibitions() const {
  return IsValid() && m_handle->Record().Layout().header.HasTurnBlock();
}

int32_t NetworkElement::GetSeparatedValue() const {
  const int32_t node = GetNodeNumber();
  if (node < 0 || m_handle->File() == nullptr) return -1;
  return m_handle->File()->SeparatedValue(static_cast<uint32_t>(node));
}

GeoPoint NetworkElement::GetPosition() const {
  if (!IsValid()) return GeoPoint{};
  return m_handle->File()->Position(m_handle->Position());
}

void NetworkElement::MoveToPart(const ElementRef& ref) {
  auto handle = std::make_unique<ElementHandle>();
  handle->Attach(m_store != nullptr ? m_store->PartAt(ref.part) : nullptr, ref.id);
  // This destroys the old handle, so the base class must get the new pointer straight after.
  m_handle = std::move(handle);
  SetPlaceHandle(m_handle.get());
  m_part = ref.part;
  m_plain = true;
}

int32_t NetworkElement::GetNodeNumber() const {
  if (!IsValid()) return -1;
  return static_cast<int32_t>(m_handle->Record().Layout().header.NodeNumber());
}

bool NetworkElement::IsTurnProhibited(uint32_t from, uint32_t to) const {
  // Turning back onto the same link counts as prohibited even when the element is not valid.
  if (from == to) return true;
  // Checked before MakeTurnByte packs both link numbers into a single byte.
  if (!IsValid() || from >= kMaxRecordLinks || to >= kMaxRecordLinks) return false;
  const NetworkRecord record = m_handle->Record();
  if (!record.Layout().header.HasTurnBlock()) return false;
  const uint8_t turn = MakeTurnByte(from, to);
  const uint32_t count = record.TurnCount();
  for (uint32_t t = 0; t < count; ++t) {
    if (record.TurnAt(t) == turn) return true;
  }
  return false;
}

RuleBlockHandle NetworkElement::GetRuleBlock() const {
  if (!IsValid()) return nullptr;
  const NetworkRecord record = m_handle->Record();
  if (!record.Layout().HasRuleBlock()) return nullptr;
  // Null also comes back when the allocation fails, so callers can't read it as "no rules".
  return RuleBlockHandle(new (std::nothrow) RuleBlock(record));
}

uint32_t NetworkElement::GetLinkCount() const {
  return IsValid() ? m_handle->Record().Layout().link_count : 0;
}

CursorRecordSource::Place NetworkElement::Current() const { return m_handle->CurrentPlace(); }

CursorRecord NetworkElement::At(ElementId id) const {
  NetworkFile* file = m_handle->File();
  if (file == nullptr || !(id < file->EndId()) || id.offset >= file->PageSize()) return CursorRecord{id, nullptr, {}};
  // The length stops at the page end: with 4096-byte pages and offset 4000, the check gets 96
  // bytes.
  return CursorRecord::Check(id, file->Address(id), file->PageSize() - id.offset);
}

bool NetworkElement::AdditionalStreetAttributes() const {
  return m_store != nullptr && m_store->HasAdditionalStreetAttributes();
}

bool NetworkElement::IsOptimisedId(int32_t link_id) const {
  // The answer depends on the part, so m_part must follow each move.
  return m_store != nullptr && m_store->IsOptimisedIn(link_id, m_part);
}
