// Rule block of a packed node record and its four list walks, each bounded by the block it reads.
#include "routing/network/rule_block.h"

#include "foundation/byte_order.h"

namespace {

constexpr uint32_t kWordBytes = 4;
constexpr uint32_t kEntryBytes = 2;
constexpr uint16_t kEntryInUse = 1u << 14;

int SignedNibble(unsigned value) {
  const int nibble = static_cast<int>(value & 0xF);
  return nibble >= 8 ? nibble - 16 : nibble;
}

}  // namespace

// ---- manoeuvre lists (A and B) ----

ManoeuvreIterator::ManoeuvreIterator(std::span<const uint8_t> list) : m_list(list) {
  if (m_list.size() < kWordBytes) return;
  const int announced = LoadU16(m_list.data()) & 0xF;
  // Every item takes at least one word, so a list of w words holds at most w items.
  const auto words = static_cast<int>(m_list.size() / kWordBytes);
  m_count = announced < words ? announced : words;
  CheckItemFits();
}

uint32_t ManoeuvreIterator::ItemWords(int sequence_length) {
  if (sequence_length <= 5) return 1;
  return 1 + static_cast<uint32_t>((sequence_length - 6) / 4) + 1;
}

void ManoeuvreIterator::CheckItemFits() {
  if (m_seen >= m_count) return;
  const size_t size = m_list.size();
  if (m_offset + kWordBytes > size) {
    m_count = m_seen;
    return;
  }
  const size_t item_bytes = static_cast<size_t>(ItemWords(GetSequenceLength())) * kWordBytes;
  if (m_offset + item_bytes > size) m_count = m_seen;
}

void ManoeuvreIterator::Next() {
  if (!IsValid()) return;
  m_offset += ItemWords(GetSequenceLength()) * kWordBytes;
  ++m_seen;
  CheckItemFits();
}

int ManoeuvreIterator::GetSelector() const { return (LoadU16(m_list.data() + m_offset) >> 4) & 0xF; }

int ManoeuvreIterator::GetSequenceLength() const { return (LoadU16(m_list.data() + m_offset) >> 8) & 0xF; }

int ManoeuvreIterator::GetSequenceElement(int index) const {
  const uint8_t* item = m_list.data() + m_offset;
  if (index < 0) return kNoSequenceElement;
  if (index == 0) return LoadU16(item) >> 12;
  size_t byte = 0;
  if (index <= 4) {
    byte = 2 + static_cast<size_t>(index - 1) / 2;
  } else {
    // Later elements fill bytes 2 and 3 of the item's further words, four to a word; CheckItemFits made sure the
    // item's m elements lie inside the list.
    if (index >= GetSequenceLength()) return kNoSequenceElement;
    byte = 6 + static_cast<size_t>((index - 5) / 4) * kWordBytes + static_cast<size_t>(((index - 1) / 2) % 2);
  }
  const unsigned value = item[byte];
  return SignedNibble(index % 2 == 1 ? value : value >> 4);
}

bool ProhibitedIterator::InSelectorGroup(int vehicle_type) {
  switch (vehicle_type) {
    case 1:
    case 4:
    case 5:
    case 7:
    case 10:
    case 11:
      return true;
    default:
      return false;
  }
}

int ProhibitedIterator::IsExcluded(int vehicle_type) const {
  const int selector = GetSelector();
  if (selector == 0 || selector == vehicle_type) return 0;
  if (selector == 15 && InSelectorGroup(vehicle_type)) return 0;
  return 1;
}

// ---- link-rule lists (C and D) ----

LinkRuleIterator::LinkRuleIterator(std::span<const uint8_t> list)
    : m_list(list), m_slot_count(static_cast<uint32_t>(list.size() / kEntryBytes)) {}

uint16_t LinkRuleIterator::Entry() const { return LoadU16(m_list.data() + static_cast<size_t>(m_slot) * kEntryBytes); }

bool LinkRuleIterator::IsValid() const {
  if (m_slot + 1 < m_slot_count) return true;
  // The last slot of a list is filler unless it is marked in use.
  return m_slot + 1 == m_slot_count && (Entry() & kEntryInUse) != 0;
}

void LinkRuleIterator::Next() {
  if (m_slot >= m_slot_count) return;
  if (m_first_vehicle && SecondVehicleType() != 0) {
    m_first_vehicle = false;
    return;
  }
  ++m_slot;
  m_first_vehicle = true;
}

int LinkRuleIterator::GetVehicleType() const { return m_first_vehicle ? FirstVehicleType() : SecondVehicleType(); }
int LinkRuleIterator::GetValue() const { return (Entry() >> 4) & 0x3; }
int LinkRuleIterator::GetLinkIndex() const { return Entry() & 0xF; }
bool LinkRuleIterator::IsInUse() const { return (Entry() & kEntryInUse) != 0; }
int LinkRuleIterator::FirstVehicleType() const { return (Entry() >> 6) & 0xF; }
int LinkRuleIterator::SecondVehicleType() const { return (Entry() >> 10) & 0xF; }

// ---- the block ----

void RuleBlock::DecodeHeader(uint32_t header, RuleListExtent (&extents)[kRuleListCount], bool& lists_fit) {
  const uint32_t k = header & 0xFF;
  const uint32_t len_d = (header >> 8) & 0xF;
  const uint32_t len_a = (header >> 12) & 0xF;
  const uint32_t len_b = (((header >> 28) & 0x3) << 4) | ((header >> 16) & 0xF);
  const uint32_t len_c = (header >> 20) & 0xF;
  extents[0] = {1, len_a};
  extents[1] = {1 + len_a, len_b};
  extents[2] = {1 + len_a + len_b, len_c};
  extents[3] = {1 + len_a + len_b + len_c, len_d};
  lists_fit = len_a + len_b + len_c + len_d <= k;
}

RuleBlock::RuleBlock(std::span<const uint8_t> block) {
  if (block.size() < kWordBytes) return;
  const uint32_t header = LoadU32(block.data());
  m_k = header & 0xFF;
  const size_t block_bytes = (static_cast<size_t>(m_k) + 1) * kWordBytes;
  if (block.size() < block_bytes) return;
  m_block = block.first(block_bytes);
  DecodeHeader(header, m_extents, m_lists_fit);
  if (!m_lists_fit) {
    for (RuleListExtent& extent : m_extents) extent = {};
  }
}

std::span<const uint8_t> RuleBlock::List(RuleList list) const {
  const RuleListExtent extent = Extent(list);
  if (extent.words == 0) return {};
  return m_block.subspan(static_cast<size_t>(extent.first_word) * kWordBytes,
                         static_cast<size_t>(extent.words) * kWordBytes);
}

RuleBlock::MandatoryHandle RuleBlock::CreateMandatoryIterator() const {
  return six::MakeRefCnt<MandatoryIterator, six::PlainModel>(List(RuleList::kMandatory));
}

RuleBlock::ProhibitedHandle RuleBlock::CreateProhibitedIterator() const {
  return six::MakeRefCnt<ProhibitedIterator, six::PlainModel>(List(RuleList::kProhibited));
}

RuleBlock::LinkRuleHandle RuleBlock::CreateKindIterator() const {
  return six::MakeRefCnt<LinkRuleIterator, six::PlainModel>(List(RuleList::kLinkKind));
}

RuleBlock::LinkRuleHandle RuleBlock::CreateDirectionIterator() const {
  return six::MakeRefCnt<LinkRuleIterator, six::PlainModel>(List(RuleList::kDirection));
}
