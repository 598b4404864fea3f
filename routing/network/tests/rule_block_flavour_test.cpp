// Rule blocks and their iterators: the item interfaces each list offers, link-rule entries visited once per vehicle
// type, absent lists, and corrupt blocks walked without leaving the block.
#include "routing/network/rule_block.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/byte_order.h"
#include "routing/network/tests/support/cursor_records.h"

namespace {

using cursor_test::Build;
using cursor_test::BuiltRecord;
using cursor_test::PartsWithLinks;

// Builds records with rule lists, walks them through the rule-block iterators and compares the
// result with plain value lists. WalkItems and WalkRules flatten an iterator into a vector, so one
// comparison checks order, count and content together. The tests go from well-formed blocks
// through entries with two vehicle types, absent lists and selector exclusion to blocks with one
// patched field, where the number of visited items shows where a walk stopped.
struct SeenItem {
  int selector;
  std::vector<int> elements;
  bool operator==(const SeenItem&) const = default;
};

// Advances the caller's own iterator, which is past the end afterwards. Elements are read below
// the reported length, so the out-of-range answer -1 never gets into the result.
template <class Iterator>
std::vector<SeenItem> WalkItems(Iterator& it) {
  std::vector<SeenItem> seen;
  for (; it.IsValid(); it.Next()) {
    SeenItem item{it.Current().GetSelector(), {}};
    for (int e = 0; e < it.Current().GetSequenceLength(); ++e) {
      item.elements.push_back(it.Current().GetSequenceElement(e));
    }
    seen.push_back(item);
  }
  return seen;
}

struct SeenRule {
  int link, value, vehicle;
  bool operator==(const SeenRule&) const = default;
};

// Collects from wherever the iterator stands, not from the start; the two-vehicle test uses this
// to gather just the entries left after two Next() calls.
std::vector<SeenRule> WalkRules(LinkRuleIterator& it) {
  std::vector<SeenRule> seen;
  for (; it.IsValid(); it.Next()) seen.push_back({it.GetLinkIndex(), it.GetValue(), it.GetVehicleType()});
  return seen;
}

TEST(RuleBlock, EachListHasItsIterator) {
  RecordParts parts = PartsWithLinks(4);
  parts.list_a = {{1, {2, 3}}};
  parts.list_b = {{0, {1, 2, 3, 4, 5, 6}}, {15, {3, 15, 8}}};  // 15 and 8 are the nibbles of -1 and -8
  parts.list_c = {LinkRuleEntry::Make(1, 1, 3, 0)};
  parts.list_d = {LinkRuleEntry::Make(2, 3, 4, 0), LinkRuleEntry::Make(0, 1, 6, 0)};
  const BuiltRecord built = Build(parts);
  const RuleBlock rules(built.View());

  RuleBlock::MandatoryHandle a = rules.CreateMandatoryIterator();
  RuleBlock::ProhibitedHandle b = rules.CreateProhibitedIterator();
  RuleBlock::LinkRuleHandle c = rules.CreateKindIterator();
  RuleBlock::LinkRuleHandle d = rules.CreateDirectionIterator();
  ASSERT_TRUE(a && b && c && d);
  EXPECT_EQ(WalkItems(*a), (std::vector<SeenItem>{{1, {2, 3}}}));
  EXPECT_EQ(WalkItems(*b), (std::vector<SeenItem>{{0, {1, 2, 3, 4, 5, 6}}, {15, {3, -1, -8}}}));
  EXPECT_EQ(WalkRules(*c), (std::vector<SeenRule>{{1, 1, 3}}));
  EXPECT_EQ(WalkRules(*d), (std::vector<SeenRule>{{2, 3, 4}, {0, 1, 6}}));

  // A six-element item holds no element 6.
  ProhibitedIterator six = rules.Prohibited();
  ASSERT_TRUE(six.IsValid());
  EXPECT_EQ(six.GetSequenceElement(5), 6);
  // -1 is also a legal element value, as list B's second item shows, so a reader must find the end
  // by GetSequenceLength() and not by this answer.
  EXPECT_EQ(six.GetSequenceElement(6), -1);
  EXPECT_EQ(six.GetSequenceElement(-1), -1);
}

TEST(RuleBlock, EntryWithTwoVehicleTypesIsVisitedTwice) {
  RecordParts parts = PartsWithLinks(6);
  // The second vehicle types are 9, 0 and 0, so the first entry gives two visits and the others
  // one each: types 4, 9, 7, 0. A first type of 0 still gets its visit.
  parts.list_c = {LinkRuleEntry::Make(2, 1, 4, 9), LinkRuleEntry::Make(5, 3, 7, 0), LinkRuleEntry::Make(1, 2, 0, 0)};
  const BuiltRecord built = Build(parts);
  LinkRuleIterator kinds = RuleBlock(built.View()).Kinds();
  ASSERT_TRUE(kinds.IsValid());
  EXPECT_EQ(kinds.GetVehicleType(), 4);
  EXPECT_EQ(kinds.Entry().SecondVehicleType(), 9u);
  kinds.Next();
  ASSERT_TRUE(kinds.IsValid());
  EXPECT_EQ(kinds.GetVehicleType(), 9);
  EXPECT_EQ(kinds.Entry().FirstVehicleType(), 4u);
  kinds.Next();
  // Three entries in two words: the fourth slot is filler and never visited.
  EXPECT_EQ(WalkRules(kinds), (std::vector<SeenRule>{{5, 3, 7}, {1, 2, 0}}));
  kinds.Next();  // harmless past the end
  EXPECT_FALSE(kinds.IsValid());
}

TEST(RuleBlock, AbsentListsGiveEmptyIterators) {
  RecordParts parts = PartsWithLinks(4);
  parts.list_a = {{0, {2, 3}}};
  const BuiltRecord only_a = Build(parts);
  // The mask keeps the four list lengths (bits 8-23, with bits 28-29 as the upper part of list
  // B's) and drops the word total in the low byte. One two-element item fills one word, hence
  // length 1 at bit 12.
  ASSERT_EQ(only_a.View().Rules().word & 0x30FFFF00u, 1u << 12);  // the header names list A alone
  const RuleBlock rules(only_a.View());
  RuleBlock::ProhibitedHandle prohibited = rules.CreateProhibitedIterator();
  ASSERT_TRUE(prohibited);
  EXPECT_FALSE(prohibited->IsValid());
  prohibited->Next();
  EXPECT_FALSE(prohibited->IsValid());
  EXPECT_FALSE(rules.Kinds().IsValid());
  EXPECT_FALSE(rules.Directions().IsValid());
  EXPECT_TRUE(rules.Mandatory().IsValid());

  const BuiltRecord no_block = Build(PartsWithLinks(2));
  ASSERT_FALSE(no_block.layout.HasRuleBlock());
  EXPECT_FALSE(RuleBlock(no_block.View()).Mandatory().IsValid());
  EXPECT_FALSE(RuleBlock(no_block.View()).Directions().IsValid());
}

// In these cases selector 0 does not exclude type 3, selector 3 excludes type 4 but not 3, and
// selector 15 excludes 2, 3 and 12 but not 15 itself.
TEST(RuleBlock, SelectorExclusionTable) {
  struct Case {
    uint32_t selector;
    int vehicle, excluded;
  };
  const Case cases[] = {{0, 3, 0}, {3, 3, 0}, {3, 4, 1}, {15, 1, 0}, {15, 4, 0}, {15, 5, 0}, {15, 7, 0},
                        {15, 10, 0}, {15, 11, 0}, {15, 2, 1}, {15, 3, 1}, {15, 12, 1}, {15, 15, 0}};
  for (const Case& c : cases) {
    RecordParts parts = PartsWithLinks(3);
    parts.list_b = {{c.selector, {1, 2}}};
    const BuiltRecord built = Build(parts);
    const ProhibitedIterator it = RuleBlock(built.View()).Prohibited();
    ASSERT_TRUE(it.IsValid());
    EXPECT_EQ(it.Current().IsExcluded(c.vehicle), c.excluded) << "selector " << c.selector << " type " << c.vehicle;
  }
}

// Corrupt blocks: a good record with one field patched; every walk stays inside the block and inside its list.
TEST(RuleBlock, CorruptBlocksAreWalkedInsideTheirBounds) {
  RecordParts parts = PartsWithLinks(4);
  parts.list_a = {{0, {1, 2}}, {0, {3, 0}}};
  parts.list_b = {{0, {2, 1}}, {0, {1, 3}}};
  parts.list_c = {LinkRuleEntry::Make(1, 1, 1, 0)};
  const BuiltRecord good = Build(parts);
  const uint32_t block = good.layout.rule_block;
  // List A's two items take one word each after the 4-byte header, so list B starts at 4 + 2 * 4 =
  // 12. List C adds one word, which makes the header's total 5.
  const uint32_t list_a = block + 4, list_b = block + 12;

  struct Case {
    const char* name;
    uint32_t at;
    uint8_t mask;  // the bits replaced
    uint8_t value;
    size_t mandatory, prohibited, kinds;
  };
  const Case cases[] = {
      {"unchanged", block, 0x00, 0x00, 2, 2, 1},
      {"lengths over k", block, 0xFF, 4, 0, 0, 0},                // five list words in a block of k = 4
      {"item count past the list", list_a, 0x0F, 0x0F, 2, 2, 1},  // the head claims 15 items in 2 words
      {"item longer than its list", list_a + 1, 0x0F, 0x0F, 0, 2, 1},  // m = 15 needs 4 words, list A has 2
      {"second item past the list", list_b + 5, 0x0F, 0x09, 2, 1, 1},  // m = 9 needs 2 words, 1 is left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good.bytes;
    // Clears the masked bits, then sets the new ones, so the rest of the byte survives. In the
    // last case the byte holds element 0 = 1 above m = 2, and 0x12 becomes 0x19.
    bytes[c.at] = static_cast<uint8_t>((bytes[c.at] & ~c.mask) | c.value);
    const auto layout = ComputeRecordLayout(bytes.data(), bytes.size());
    // The record layout has to accept the patched bytes too; otherwise the test would end before
    // reaching the iterators' own bounds handling.
    ASSERT_TRUE(layout.has_value());
    const RuleBlock rules(NetworkRecord(bytes.data(), *layout));
    MandatoryIterator a = rules.Mandatory();
    ProhibitedIterator b = rules.Prohibited();
    LinkRuleIterator kinds = rules.Kinds();
    EXPECT_EQ(WalkItems(a).size(), c.mandatory);
    EXPECT_EQ(WalkItems(b).size(), c.prohibited);
    EXPECT_EQ(WalkRules(kinds).size(), c.kinds);
  }
}

}  // namespace
