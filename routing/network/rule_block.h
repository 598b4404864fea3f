// The traffic rules of one crossing: the rule block of a packed node record and one iterator per rule list. List A
// holds mandatory manoeuvres, list B prohibited manoeuvres, list C link kinds and list D vehicle-specific direction
// codes. The network cursor applies them while the route search expands a crossing; route tools print them.
//
// The walks are the record layout's list views, so they stay inside the block: a block whose four list lengths do
// not fit in its k words has no lists, manoeuvre items and link-rule slots stay inside their list, and the item
// count of a manoeuvre list is capped by the list's words. Iterators point into the record's page: they are valid
// while the record address is (until the next page fetch of the network file's cache).
#pragma once

#include <cstdint>
#include <span>

#include "foundation/refcnt.h"
#include "routing/network/network_record.h"

// Walks a manoeuvre list (A or B). Standing on an item, it is also that item: Current() answers itself.
class ManoeuvreIterator {
 public:
  ManoeuvreIterator() = default;
  explicit ManoeuvreIterator(const ElementRecordView& list);
  virtual ~ManoeuvreIterator() = default;

  // The iteration interface.
  void Next();
  bool IsValid() const { return m_valid; }
  const ManoeuvreIterator& Current() const { return *this; }

  // The item interface (valid while IsValid()).
  int GetSelector() const { return static_cast<int>(m_item.VehicleSelector()); }
  int GetSequenceLength() const { return static_cast<int>(m_item.ElementCount()); }
  // Element 0 is the leaving link (0 to 15); elements 1 and up are signed nibbles (-8 to 7) going backwards along
  // the arrival. An element the item does not hold answers -1.
  int GetSequenceElement(int index) const;

 private:
  ElementRecordView m_list;
  ManoeuvreItem m_item;
  bool m_valid = false;
};

// List A: mandatory manoeuvres (entering by element 1, a vehicle must leave by element 0).
using MandatoryIterator = ManoeuvreIterator;

// List B: prohibited manoeuvres.
class ProhibitedIterator : public ManoeuvreIterator {
 public:
  using ManoeuvreIterator::ManoeuvreIterator;
  const ProhibitedIterator& Current() const { return *this; }
  // 0 when the item applies to the vehicle type (selector 0, the type itself, or 15 for the types it groups), else 1.
  int IsExcluded(int vehicle_type) const;
  // Whether selector 15 stands for this vehicle type.
  static bool InSelectorGroup(int vehicle_type);
};

// Walks a link-rule list (C or D). An entry that names a second vehicle type is visited twice: first with its first
// type, then with its second.
class LinkRuleIterator {
 public:
  LinkRuleIterator() = default;
  explicit LinkRuleIterator(const LinkRuleListView& list);
  virtual ~LinkRuleIterator() = default;

  void Next();
  bool IsValid() const { return m_valid; }
  const LinkRuleIterator& Current() const { return *this; }

  int GetVehicleType() const { return static_cast<int>(m_visit.vehicle_type); }
  int GetValue() const { return static_cast<int>(m_visit.code); }  // a link kind (C) or a direction code (D)
  int GetLinkIndex() const { return static_cast<int>(m_visit.link_index); }
  // The whole entry of the current visit, for rules that look at both of its vehicle types and its in-use bit.
  LinkRuleEntry Entry() const { return m_entry; }

 private:
  void Step();

  LinkRuleListView m_list;
  LinkRuleVisit m_visit;
  LinkRuleEntry m_entry;
  bool m_valid = false;
};

// One record's rule block. The record's bytes are the caller's (the record in its page).
class RuleBlock {
 public:
  using MandatoryHandle = six::RefCntPtr<MandatoryIterator, six::PlainModel>;
  using ProhibitedHandle = six::RefCntPtr<ProhibitedIterator, six::PlainModel>;
  using LinkRuleHandle = six::RefCntPtr<LinkRuleIterator, six::PlainModel>;

  // A record without a rule block gives a block without lists.
  explicit RuleBlock(const NetworkRecord& record);
  // The block alone, from its rule header; a span shorter than the header's k + 1 words gives a block without lists.
  explicit RuleBlock(std::span<const uint8_t> block);
  virtual ~RuleBlock() = default;

  // Counted iterators, also over an absent list (then empty).
  MandatoryHandle CreateMandatoryIterator() const;
  ProhibitedHandle CreateProhibitedIterator() const;
  LinkRuleHandle CreateKindIterator() const;
  LinkRuleHandle CreateDirectionIterator() const;

  // The same walks without an allocation, for the cursor's hot path.
  MandatoryIterator Mandatory() const { return MandatoryIterator(m_list_a); }
  ProhibitedIterator Prohibited() const { return ProhibitedIterator(m_list_b); }
  LinkRuleIterator Kinds() const { return LinkRuleIterator(m_list_c); }
  LinkRuleIterator Directions() const { return LinkRuleIterator(m_list_d); }

 private:
  ElementRecordView m_list_a;
  ElementRecordView m_list_b;
  ByteRecordView m_list_c;
  WordRecordView m_list_d;
};

using RuleBlockHandle = six::RefCntPtr<RuleBlock, six::PlainModel>;
