// Rule block of a packed node record and its four list walks over the record layout's list views.
#include "routing/network/rule_block.h"

ManoeuvreIterator::ManoeuvreIterator(const ElementRecordView& list) : m_list(list) {
  m_list.Rewind();
  m_valid = m_list.Next(m_item);
}

void ManoeuvreIterator::Next() {
  if (m_valid) m_valid = m_list.Next(m_item);
}

int ManoeuvreIterator::GetSequenceElement(int index) const {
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
  m_valid = m_list.Next(m_visit);
  m_entry = m_valid ? m_list.EntryAt(entry_index) : LinkRuleEntry{};
}

void LinkRuleIterator::Next() {
  if (m_valid) Step();
}

RuleBlock::MandatoryHandle RuleBlock::CreateMandatoryIterator() const {
  return six::MakeRefCnt<MandatoryIterator, six::PlainModel>(m_record.ListA());
}

RuleBlock::ProhibitedHandle RuleBlock::CreateProhibitedIterator() const {
  return six::MakeRefCnt<ProhibitedIterator, six::PlainModel>(m_record.ListB());
}

RuleBlock::LinkRuleHandle RuleBlock::CreateKindIterator() const {
  return six::MakeRefCnt<LinkRuleIterator, six::PlainModel>(m_record.ListC());
}

RuleBlock::LinkRuleHandle RuleBlock::CreateDirectionIterator() const {
  return six::MakeRefCnt<LinkRuleIterator, six::PlainModel>(m_record.ListD());
}
