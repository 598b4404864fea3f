// Rule block of a packed node record and its four list walks over the record layout's list views.
#include "routing/network/rule_block.h"

#include "foundation/byte_order.h"

// Works on its own copy of the view and rewinds it, so iterators made from one list walk
// independently. It already stands on the first item; an empty list leaves it invalid from the
// start.
ManoeuvreIterator::ManoeuvreIterator(const ElementRecordView& list) : m_list(list) {
  m_list.Rewind();
  m_valid = m_list.Next(m_item);
}

// Once the walk has ended, further calls do nothing and the iterator stays invalid.
void ManoeuvreIterator::Next() {
  if (m_valid) m_valid = m_list.Next(m_item);
}

int ManoeuvreIterator::GetSequenceElement(int index) const {
  // Tested before the cast, because -1 as uint32_t would become 4294967295.
  if (index < 0) return -1;
  return m_item.Element(static_cast<uint32_t>(index));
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

// The result is inverted: 0 means the item applies. Selector 3 gives 1 for vehicle type 4, while
// selector 15 gives 0 for type 4 and 1 for type 2.
int ProhibitedIterator::IsExcluded(int vehicle_type) const {
  const int selector = GetSelector();
  if (selector == 0 || selector == vehicle_type) return 0;
  if (selector == 15 && InSelectorGroup(vehicle_type)) return 0;
  return 1;
}

LinkRuleIterator::LinkRuleIterator(const LinkRuleListView& list) : m_list(list) {
  m_list.Rewind();
  Step();
}

void LinkRuleIterator::Step() {
  // The view visits the entry at its position; an entry with a second vehicle type keeps the position once.
  const uint32_t entry_index = m_list.Position();
  // Next() may move the position, so the entry is looked up by the index taken before it. Both
  // visits of a two-type entry then return the same entry.
  m_valid = m_list.Next(m_visit);
  m_entry = m_valid ? m_list.EntryAt(entry_index) : LinkRuleEntry{};
}

void LinkRuleIterator::Next() {
  if (m_valid) Step();
}

RuleBlock::RuleBlock(const NetworkRecord& record) {
  // The rule header is read and its lists located once for all four views.
  const std::optional<RuleLists> lists = record.Lists();
  // The four views stay unattached, and iterators over them are simply empty.
  if (!lists) return;
  const uint8_t* base = record.Data() + record.Layout().rule_block;
  m_list_a.Attach(base + lists->a_offset, lists->a_words);
  m_list_b.Attach(base + lists->b_offset, lists->b_words);
  // Lists C and D are attached with twice their word count, so 3 words give a count of 6.
  m_list_c.Attach(base + lists->c_offset, 2 * lists->c_words);
  m_list_d.Attach(base + lists->d_offset, 2 * lists->d_words);
}

RuleBlock::RuleBlock(std::span<const uint8_t> block) {
  // The four header bytes must be present before they are loaded; the length they state is then
  // checked against the span before any list is located.
  if (block.size() < 4) return;
  const RuleHeader header{LoadU32(block.data())};
  if (block.size() < header.BlockBytes()) return;
  const std::optional<RuleLists> lists = LocateRuleLists(header);
  if (!lists) return;
  const uint8_t* base = block.data();
  m_list_a.Attach(base + lists->a_offset, lists->a_words);
  m_list_b.Attach(base + lists->b_offset, lists->b_words);
  m_list_c.Attach(base + lists->c_offset, 2 * lists->c_words);
  m_list_d.Attach(base + lists->d_offset, 2 * lists->d_words);
}

RuleBlock::MandatoryHandle RuleBlock::CreateMandatoryIterator() const {
  return six::MakeRefCnt<MandatoryIterator, six::PlainModel>(m_list_a);
}

RuleBlock::ProhibitedHandle RuleBlock::CreateProhibitedIterator() const {
  return six::MakeRefCnt<ProhibitedIterator, six::PlainModel>(m_list_b);
}

RuleBlock::LinkRuleHandle RuleBlock::CreateKindIterator() const {
  return six::MakeRefCnt<LinkRuleIterator, six::PlainModel>(m_list_c);
}

RuleBlock::LinkRuleHandle RuleBlock::CreateDirectionIterator() const {
  return six::MakeRefCnt<LinkRuleIterator, six::PlainModel>(m_list_d);
}
