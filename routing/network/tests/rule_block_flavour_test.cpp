// Rule blocks and their list walks: item sizes and sequence elements, link-rule entries visited once per vehicle
// type, absent lists, and corrupt blocks walked without leaving the block.
#include "routing/network/rule_block.h"

#include <gtest/gtest.h>

#include <vector>

#include "routing/network/tests/support/cursor_rule_lists.h"

namespace {

using cursor_test::Bytes;
using cursor_test::LinkRule;
using cursor_test::LinkRuleList;
using cursor_test::ManoeuvreItem;
using cursor_test::ManoeuvreList;
using cursor_test::RuleBlockBytes;

struct SeenItem {
  int selector;
  std::vector<int> elements;
  bool operator==(const SeenItem&) const = default;
};

std::vector<SeenItem> Walk(ManoeuvreIterator it) {
  std::vector<SeenItem> seen;
  for (; it.IsValid(); it.Next()) {
    SeenItem item{it.Current().GetSelector(), {}};
    for (int e = 0; e < it.Current().GetSequenceLength(); ++e) item.elements.push_back(it.Current().GetSequenceElement(e));
    seen.push_back(item);
  }
  return seen;
}

struct SeenRule {
  int link, value, vehicle;
  bool operator==(const SeenRule&) const = default;
};

std::vector<SeenRule> Walk(LinkRuleIterator it) {
  std::vector<SeenRule> seen;
  for (; it.IsValid(); it.Next()) seen.push_back({it.GetLinkIndex(), it.GetValue(), it.GetVehicleType()});
  return seen;
}

TEST(RuleBlock, ManoeuvreItemsTakeTheirWordsAndReadSignedElements) {
  // m = 2, 6 and 10 take 1, 2 and 3 words; elements 1 and up are signed nibbles.
  const Bytes list = ManoeuvreList({ManoeuvreItem(3, {4, 2}), ManoeuvreItem(0, {1, 2, 3, 4, 5, 6}),
                                    ManoeuvreItem(15, {9, -1, 7, -8, 1, 2, 3, 4, 5, 6})});
  ASSERT_EQ(list.size(), 6u * 4);
  const Bytes block = RuleBlockBytes({.a = list});
  const RuleBlock rules(block);
  const std::vector<SeenItem> expected = {
      {3, {4, 2}}, {0, {1, 2, 3, 4, 5, 6}}, {15, {9, -1, 7, -8, 1, 2, 3, 4, 5, 6}}};
  EXPECT_EQ(Walk(rules.Mandatory()), expected);

  // The counted iterator walks the same items.
  RuleBlock::MandatoryHandle counted = rules.CreateMandatoryIterator();
  ASSERT_TRUE(counted);
  int items = 0;
  for (; counted->IsValid(); counted->Next()) ++items;
  EXPECT_EQ(items, 3);
}

TEST(RuleBlock, SixElementItemHoldsElementFiveInByteSixAndNoElementSix) {
  const Bytes item = ManoeuvreItem(0, {1, 2, 3, 4, 5, 6});
  ASSERT_EQ(item.size(), 8u);
  EXPECT_EQ(item[6] & 0xF, 6);  // element 5, low nibble of byte 6
  const Bytes block = RuleBlockBytes({.a = ManoeuvreList({item})});
  const ManoeuvreIterator it = RuleBlock(block).Mandatory();
  ASSERT_TRUE(it.IsValid());
  EXPECT_EQ(it.GetSequenceElement(5), 6);
  EXPECT_EQ(it.GetSequenceElement(6), kNoSequenceElement);
  EXPECT_EQ(it.GetSequenceElement(-1), kNoSequenceElement);
}

TEST(RuleBlock, EntryWithTwoVehicleTypesIsVisitedTwice) {
  // Slot 3 of a two-word list is filler (bit 14 clear): three entries, the first with types 4 and 9.
  const Bytes block = RuleBlockBytes({.c = LinkRuleList({LinkRule(2, 1, 4, 9), LinkRule(5, 3, 7), LinkRule(1, 2, 0)})});
  const std::vector<SeenRule> expected = {{2, 1, 4}, {2, 1, 9}, {5, 3, 7}, {1, 2, 0}};
  const RuleBlock rules(block);
  EXPECT_EQ(Walk(rules.Kinds()), expected);
  EXPECT_EQ(Walk(*rules.CreateKindIterator()), expected);
  EXPECT_TRUE(Walk(rules.Directions()).empty());
}

TEST(RuleBlock, LastSlotCountsOnlyWhenInUse) {
  // A one-word list: the second slot is an entry only with bit 14 set.
  const Bytes one = RuleBlockBytes({.d = LinkRuleList({LinkRule(3, 2, 5)})});
  EXPECT_EQ(Walk(RuleBlock(one).Directions()), (std::vector<SeenRule>{{3, 2, 5}}));
  const Bytes two = RuleBlockBytes({.d = LinkRuleList({LinkRule(3, 2, 5), LinkRule(4, 1, 6)})});
  EXPECT_EQ(Walk(RuleBlock(two).Directions()), (std::vector<SeenRule>{{3, 2, 5}, {4, 1, 6}}));
}

TEST(RuleBlock, ListsFollowEachOtherInOrder) {
  const Bytes block = RuleBlockBytes({.a = ManoeuvreList({ManoeuvreItem(1, {2, 3})}),
                                      .b = ManoeuvreList({ManoeuvreItem(0, {4, 5}), ManoeuvreItem(2, {6, 7})}),
                                      .c = LinkRuleList({LinkRule(1, 1, 3)}),
                                      .d = LinkRuleList({LinkRule(2, 3, 4)})});
  const RuleBlock rules(block);
  EXPECT_EQ(Walk(rules.Mandatory()), (std::vector<SeenItem>{{1, {2, 3}}}));
  EXPECT_EQ(Walk(rules.Prohibited()), (std::vector<SeenItem>{{0, {4, 5}}, {2, {6, 7}}}));
  EXPECT_EQ(Walk(rules.Kinds()), (std::vector<SeenRule>{{1, 1, 3}}));
  EXPECT_EQ(Walk(rules.Directions()), (std::vector<SeenRule>{{2, 3, 4}}));
}

TEST(RuleBlock, OnlyMandatoryListGivesEmptyProhibitedIterator) {
  const Bytes block = RuleBlockBytes({.a = ManoeuvreList({ManoeuvreItem(0, {2, 3})})});
  const RuleBlock rules(block);
  EXPECT_TRUE(rules.HasList(RuleList::kMandatory));
  EXPECT_FALSE(rules.HasList(RuleList::kProhibited));
  RuleBlock::ProhibitedHandle prohibited = rules.CreateProhibitedIterator();
  ASSERT_TRUE(prohibited);
  EXPECT_FALSE(prohibited->IsValid());
  prohibited->Next();  // harmless on an empty list
  EXPECT_FALSE(prohibited->IsValid());
}

TEST(RuleBlock, ProhibitedListLengthUsesItsHighBits) {
  RuleListExtent extents[kRuleListCount];
  bool fit = false;
  // List B of 17 words: 1 in bits 28-29, 1 in bits 16-19; list A of 2 words before it.
  RuleBlock::DecodeHeader((1u << 28) | (1u << 16) | (2u << 12) | 19u, extents, fit);
  EXPECT_TRUE(fit);
  EXPECT_EQ(extents[1].first_word, 3u);
  EXPECT_EQ(extents[1].words, 17u);
  EXPECT_EQ(extents[2].first_word, 20u);
}

TEST(RuleBlock, SelectorExclusionTable) {
  struct Case {
    int selector, vehicle, excluded;
  };
  const Case cases[] = {{0, 3, 0}, {3, 3, 0}, {3, 4, 1}, {15, 1, 0}, {15, 4, 0}, {15, 5, 0}, {15, 7, 0},
                        {15, 10, 0}, {15, 11, 0}, {15, 2, 1}, {15, 3, 1}, {15, 12, 1}, {15, 15, 0}};
  for (const Case& c : cases) {
    const Bytes block = RuleBlockBytes({.b = ManoeuvreList({ManoeuvreItem(c.selector, {1, 2})})});
    const ProhibitedIterator it = RuleBlock(block).Prohibited();
    ASSERT_TRUE(it.IsValid());
    EXPECT_EQ(it.Current().IsExcluded(c.vehicle), c.excluded) << "selector " << c.selector << " type " << c.vehicle;
  }
}

// Corrupt blocks: every walk stays inside the block and inside its list.
TEST(RuleBlock, CorruptBlocksAreWalkedInsideTheirBounds) {
  struct Case {
    const char* name;
    Bytes block;
    size_t mandatory, prohibited, kinds;
  };
  const Bytes two_items = ManoeuvreList({ManoeuvreItem(0, {1, 2}), ManoeuvreItem(0, {3, 4})});
  Bytes count_past_list = two_items;
  count_past_list[0] = static_cast<uint8_t>((count_past_list[0] & 0xF0) | 0xF);  // claims 15 items in 2 words
  Bytes long_item = ManoeuvreList({ManoeuvreItem(0, {1, 2})});
  long_item[1] = static_cast<uint8_t>((long_item[1] & 0xF0) | 0xF);  // m = 15 needs 4 words, the list has 1
  Bytes second_item_too_long = two_items;
  second_item_too_long[5] = static_cast<uint8_t>((second_item_too_long[5] & 0xF0) | 0x9);  // m = 9 needs 2 words
  Bytes short_span = RuleBlockBytes({.a = two_items, .c = LinkRuleList({LinkRule(1, 1, 1)})});
  short_span.resize(short_span.size() - 4);  // the record ends before the block's k + 1 words

  const Case cases[] = {
      {"lengths over k", RuleBlockBytes({.a = two_items, .c = LinkRuleList({LinkRule(1, 1, 1)})}, 2), 0, 0, 0},
      {"item count past the list", RuleBlockBytes({.a = count_past_list}), 2, 0, 0},
      {"item longer than its list", RuleBlockBytes({.a = long_item, .b = two_items}), 0, 2, 0},
      {"second item past the list", RuleBlockBytes({.b = second_item_too_long}), 0, 1, 0},
      {"block shorter than k words", short_span, 0, 0, 0},
      {"only a header byte", Bytes{5}, 0, 0, 0},
      {"k of 255 over four bytes", Bytes{0xFF, 0xF0, 0xFF, 0x3F}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy of exactly the block's bytes, so the sanitizers see any read past it.
    const std::vector<uint8_t> exact(c.block);
    const RuleBlock rules(exact);
    EXPECT_EQ(Walk(rules.Mandatory()).size(), c.mandatory);
    EXPECT_EQ(Walk(rules.Prohibited()).size(), c.prohibited);
    EXPECT_EQ(Walk(rules.Kinds()).size(), c.kinds);
    EXPECT_TRUE(Walk(rules.Directions()).empty());
  }
}

}  // namespace
