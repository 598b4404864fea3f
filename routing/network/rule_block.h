// The traffic rules of one crossing: the rule block of a packed node record and one iterator per rule list. List A
// holds mandatory manoeuvres, list B prohibited manoeuvres (both manoeuvre lists of word-aligned items), list C link
// kinds and list D vehicle-specific direction codes (both link-rule lists of 16-bit entries). The network cursor
// applies them while the route search expands a crossing; route tools print them.
//
// The block comes from a map file, so every walk stays inside it: the four list lengths together must fit in the
// block's k words (a block whose lists do not fit has no lists), manoeuvre items and link-rule slots stay inside their
// list, and the item count of a manoeuvre list is capped by the list's words (every item takes at least one word).
// Iterators point into the record's page: they are valid while the record address is (until the next page fetch
// of the network file's cache).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/refcnt.h"

// The four rule lists in the order the block stores them.
enum class RuleList : uint8_t { kMandatory = 0, kProhibited = 1, kLinkKind = 2, kDirection = 3 };
inline constexpr size_t kRuleListCount = 4;

// Where one list lies inside its rule block, in 32-bit words from the block's start (the rule header is word 0).
struct RuleListExtent {
  uint32_t first_word = 0;
  uint32_t words = 0;  // 0: the list is absent
};

// The answer of GetSequenceElement for an element the item does not hold (no link index or signed nibble equals it).
inline constexpr int kNoSequenceElement = -16;

// Walks a manoeuvre list (A or B). Standing on an item, it is also that item: Current() answers itself.
class ManoeuvreIterator {
 public:
  ManoeuvreIterator() = default;
  // `list` is the list's words, bytes of whole words; an empty span is an absent list.
  explicit ManoeuvreIterator(std::span<const uint8_t> list);
  virtual ~ManoeuvreIterator() = default;

  // The iteration interface.
  void Next();
  bool IsValid() const { return m_seen < m_count; }
  const ManoeuvreIterator& Current() const { return *this; }

  // The item interface (valid while IsValid()).
  int GetSelector() const;        // vehicle selector v, 0 to 15
  int GetSequenceLength() const;  // m, 0 to 15
  // Element 0 is the leaving link (0 to 15), elements 1 and up are signed nibbles (-8 to 7) going backwards along
  // the arrival. Elements 0 to 4 sit in the item's first word and are always readable; later ones only below m.
  int GetSequenceElement(int index) const;

  // Words taken by an item of m elements: one up to five elements, then one more word per four elements.
  static uint32_t ItemWords(int sequence_length);

 private:
  // Ends the walk unless the item at m_offset lies wholly inside the list.
  void CheckItemFits();

  std::span<const uint8_t> m_list;
  uint32_t m_offset = 0;  // byte offset of the current item in the list
  int m_seen = 0;
  int m_count = 0;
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
  // Whether selector 15 of list B stands for this vehicle type.
  static bool InSelectorGroup(int vehicle_type);
};

// Walks a link-rule list (C or D). An entry that names a second vehicle type is visited twice: first with its first
// type, then with its second.
class LinkRuleIterator {
 public:
  LinkRuleIterator() = default;
  explicit LinkRuleIterator(std::span<const uint8_t> list);
  virtual ~LinkRuleIterator() = default;

  void Next();
  bool IsValid() const;
  const LinkRuleIterator& Current() const { return *this; }

  int GetVehicleType() const;  // bits 6-9 on the first visit, bits 10-13 on the second
  int GetValue() const;        // bits 4-5: a link kind (list C) or a direction code (list D)
  int GetLinkIndex() const;    // bits 0-3
  // Bit 14: the entry is in use (the last slot of a list is filler when it is clear).
  bool IsInUse() const;
  // Vehicle types the entry names, whatever the visit.
  int FirstVehicleType() const;
  int SecondVehicleType() const;

 private:
  uint16_t Entry() const;

  std::span<const uint8_t> m_list;
  uint32_t m_slot = 0;
  uint32_t m_slot_count = 0;
  bool m_first_vehicle = true;
};

// One record's rule block. The block's bytes are the caller's (the record in its page).
class RuleBlock {
 public:
  using MandatoryHandle = six::RefCntPtr<MandatoryIterator, six::PlainModel>;
  using ProhibitedHandle = six::RefCntPtr<ProhibitedIterator, six::PlainModel>;
  using LinkRuleHandle = six::RefCntPtr<LinkRuleIterator, six::PlainModel>;

  // `block` starts at the rule header and holds at least the bytes the record reserves for the block; a span
  // shorter than the header or than its k + 1 words gives a block without lists.
  explicit RuleBlock(std::span<const uint8_t> block);
  virtual ~RuleBlock() = default;

  // Counted iterators, also over an absent list (then empty).
  MandatoryHandle CreateMandatoryIterator() const;
  ProhibitedHandle CreateProhibitedIterator() const;
  LinkRuleHandle CreateKindIterator() const;
  LinkRuleHandle CreateDirectionIterator() const;

  // The same walks without an allocation, for the cursor's hot path.
  MandatoryIterator Mandatory() const { return MandatoryIterator(List(RuleList::kMandatory)); }
  ProhibitedIterator Prohibited() const { return ProhibitedIterator(List(RuleList::kProhibited)); }
  LinkRuleIterator Kinds() const { return LinkRuleIterator(List(RuleList::kLinkKind)); }
  LinkRuleIterator Directions() const { return LinkRuleIterator(List(RuleList::kDirection)); }

  bool HasList(RuleList list) const { return Extent(list).words != 0; }
  RuleListExtent Extent(RuleList list) const { return m_extents[static_cast<size_t>(list)]; }
  // k: the block has k + 1 words. 0 for a block too short to hold its header.
  uint32_t WordCount() const { return m_k; }
  // False when the list lengths overflow the block (the lists are then treated as absent).
  bool ListsFit() const { return m_lists_fit; }

  // The list extents a rule header describes; `lists_fit` is false when they do not fit in k words.
  static void DecodeHeader(uint32_t header, RuleListExtent (&extents)[kRuleListCount], bool& lists_fit);

 private:
  std::span<const uint8_t> List(RuleList list) const;

  std::span<const uint8_t> m_block;
  uint32_t m_k = 0;
  bool m_lists_fit = false;
  RuleListExtent m_extents[kRuleListCount] = {};
};

using RuleBlockHandle = six::RefCntPtr<RuleBlock, six::PlainModel>;
