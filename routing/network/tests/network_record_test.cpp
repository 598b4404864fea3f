// The record layout: sizes and block offsets of built records, the rule lists, the bounded "record in page" check,
// the writer's length and attribute conversions, and the page and placement rules.
#include "routing/network/network_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/byte_order.h"

namespace {

// Records are assembled in memory from RecordParts, turned into bytes by BuildRecord and read back
// through ComputeRecordLayout and NetworkRecord, so a writer and a reader that disagree about a
// block fail here. Block offsets are also checked against literal numbers, because a round trip
// alone would pass if both sides moved a block together. Some tests shorten or overwrite bytes to
// check that the readers stay within the length they are given. The last group covers how records
// are placed in pages and how a walk gets from one to the next.
PackedNetworkRecord Link(uint16_t page, uint16_t offset) {
  PackedNetworkRecord link;
  link.target = ElementId{page, offset};
  link.length_word = 7;
  link.class_word = 2;
  return link;
}

// Target offset and id both depend on the link's index (16 * i and 1000 + i), so a reader that is
// off by one slot returns a wrong value. Links and ids grow together because the record keeps one
// id per link.
RecordParts PartsWithLinks(uint32_t n) {
  RecordParts parts;
  parts.node_number = 77;
  for (uint32_t i = 0; i < n; ++i) {
    parts.links.push_back(Link(1, static_cast<uint16_t>(16 * i)));
    parts.link_ids.push_back(static_cast<int32_t>(1000 + i));
  }
  return parts;
}

// The page decides the order before the offset does, so page 1 at 0xFFF0 still sorts before page 2
// at 0. Page 0xFFFF is a usable page number and must not be mistaken for None.
TEST(ElementIdTest, OrdersPageFirstAndSteps) {
  EXPECT_LT((ElementId{1, 0xFFF0}), (ElementId{2, 0}));
  EXPECT_LT((ElementId{2, 4}), (ElementId{2, 8}));
  EXPECT_TRUE(ElementId::None().IsNone());
  EXPECT_FALSE((ElementId{0xFFFF, 0}).IsNone());
  EXPECT_EQ(NextPage(ElementId{3, 40}), (ElementId{4, 0}));
  EXPECT_EQ(Advance(ElementId{3, 40}, 16), (ElementId{3, 56}));
  EXPECT_EQ(FilePosition(ElementId{2, 8}, 8192), 2u * 8192 + 8);
}

TEST(NetworkRecordTest, SizesAndOffsetsOfEachBlock) {
  struct Case {
    const char* name;
    uint32_t links;
    size_t turns;
    size_t list_c_entries;
    bool upper;
    // Byte offsets from the start of the record; 0 means the block is absent, which is unambiguous
    // because the header occupies offset 0.
    uint32_t turn_block, rule_block, upper_word, link_ids, size;
  };
  // The header takes 4 bytes, a link 8 and an id 4: with two links and an upper word, the links
  // end at 4 + 16 = 20, the upper word at 24 and the ids at 32. Three pairs need a count byte plus
  // four turn bytes, the fourth being the zero filler, so 5 bytes round up to two words.
  const Case cases[] = {
      {"one link, no flags", 1, 0, 0, false, 0, 0, 0, 12, 16},
      {"two links, upper word", 2, 0, 0, true, 0, 0, 20, 24, 32},
      {"one pair", 1, 1, 0, false, 12, 0, 0, 16, 20},
      {"two pairs", 1, 2, 0, false, 12, 0, 0, 16, 20},
      {"three pairs take two words", 2, 3, 0, false, 20, 0, 0, 28, 36},
      {"turns, rules and upper word", 1, 1, 3, true, 12, 16, 28, 32, 36},
      {"fifteen links", 15, 0, 0, false, 0, 0, 0, 124, 184},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordParts parts = PartsWithLinks(c.links);
    // The second index is 1, so no stored turn equals the zero filler byte that is checked after
    // the last one.
    for (size_t t = 0; t < c.turns; ++t) parts.turns.push_back(MakeTurnByte(static_cast<uint32_t>(t), 1));
    for (size_t e = 0; e < c.list_c_entries; ++e) parts.list_c.push_back(LinkRuleEntry::Make(0, 1, 3, 0));
    if (c.upper) parts.upper = ElementId{5, 96};
    const auto bytes = BuildRecord(parts);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_EQ(bytes->size(), c.size);
    const auto layout = ComputeRecordLayout(bytes->data(), bytes->size());
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->turn_block, c.turn_block);
    EXPECT_EQ(layout->rule_block, c.rule_block);
    EXPECT_EQ(layout->upper_word, c.upper_word);
    EXPECT_EQ(layout->link_ids, c.link_ids);
    EXPECT_EQ(layout->size, c.size);

    const NetworkRecord record(bytes->data(), *layout);
    EXPECT_EQ(record.Layout().header.NodeNumber(), 77u);
    for (uint32_t i = 0; i < c.links; ++i) {
      EXPECT_EQ(record.ItemAt(i), static_cast<int32_t>(1000 + i));
      EXPECT_EQ(record.LinkAt(i).target, (ElementId{1, static_cast<uint16_t>(16 * i)}));
    }
    EXPECT_EQ(record.UpperElement(), c.upper ? (ElementId{5, 96}) : ElementId::None());
    // The writer's byte 0 is pairs + 1: the one extra turn byte a reader tests is the zero-filled 0 -> 0.
    EXPECT_EQ(record.TurnCount(), c.turns == 0 ? 0u : c.turns + 1);
    for (size_t t = 0; t < c.turns; ++t) EXPECT_EQ(record.TurnAt(static_cast<uint32_t>(t)), MakeTurnByte(t, 1));
    if (c.turns > 0) {
      EXPECT_EQ(record.TurnAt(static_cast<uint32_t>(c.turns)), 0);
    }
  }
}

// Turns, a rule block and an upper word are all present, so the loop over shorter lengths cuts
// through each kind of optional block as well as the links and ids.
TEST(NetworkRecordTest, RecordMustLieWhollyInsideItsPage) {
  RecordParts parts = PartsWithLinks(2);
  parts.turns = {MakeTurnByte(0, 1)};
  parts.list_d = {LinkRuleEntry::Make(1, 3, 2, 0)};
  parts.upper = ElementId{0, 0};
  const auto bytes = BuildRecord(parts);
  ASSERT_TRUE(bytes.has_value());
  for (size_t available = 0; available < bytes->size(); ++available) {
    EXPECT_FALSE(ComputeRecordLayout(bytes->data(), available).has_value()) << available;
  }
  EXPECT_TRUE(ComputeRecordLayout(bytes->data(), bytes->size()).has_value());

  // The same record placed so that its end falls one byte past the page.
  std::vector<uint8_t> page(64, 0);
  const uint32_t offset = static_cast<uint32_t>(page.size() - bytes->size() + 1) & ~3u;
  std::copy(bytes->begin(), bytes->end() - 4, page.begin() + offset);
  EXPECT_EQ(RecordInPage(page.data(), 64, offset).has_value(), offset + bytes->size() <= 64);
  EXPECT_FALSE(RecordInPage(page.data(), 64, 64).has_value());
  // A link count of 0 ends a page's records: no record.
  EXPECT_FALSE(RecordInPage(page.data(), 64, 0).has_value());

  // A huge rule block from a corrupt header word cannot reach past the page.
  std::vector<uint8_t> corrupt = *bytes;
  // The layout is taken before the damage, since the offset of the rule block can no longer be
  // computed once the header word is overwritten.
  const auto layout = ComputeRecordLayout(corrupt.data(), corrupt.size());
  StoreU32(corrupt.data() + layout->rule_block, 0xFFu);
  EXPECT_FALSE(ComputeRecordLayout(corrupt.data(), corrupt.size()).has_value());
}

// Lists follow the 4-byte header word in the order A, B, C, D: A at 4, B at 4 + 2 * 4 = 12, C at
// 12 + 17 * 4 = 80, D at 80 + 3 * 4 = 92. The extra words are their sum, 2 + 17 + 3 + 4 = 26.
TEST(NetworkRecordTest, RuleHeaderFieldsAndListPlaces) {
  // List B of 17 words: 1 in bits 28-29 and 1 in bits 16-19.
  const auto header = RuleHeader::Make(2, 17, 3, 4);
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ((header->word >> 28) & 3u, 1u);
  EXPECT_EQ((header->word >> 16) & 0xFu, 1u);
  EXPECT_EQ(header->ListBWords(), 17u);
  EXPECT_EQ(header->ExtraWords(), 26u);
  const auto lists = LocateRuleLists(*header);
  ASSERT_TRUE(lists.has_value());
  EXPECT_EQ(lists->a_offset, 4u);
  EXPECT_EQ(lists->b_offset, 12u);
  EXPECT_EQ(lists->c_offset, 80u);
  EXPECT_EQ(lists->d_offset, 92u);
  // A's length stops at 15 words; B's is split over four low and two high bits and stops at 63.
  // Larger values must be refused, as cutting them to the field would shift the lists behind.
  EXPECT_FALSE(RuleHeader::Make(16, 0, 0, 0).has_value());
  EXPECT_FALSE(RuleHeader::Make(0, 64, 0, 0).has_value());
  // Lists longer than the block: no lists.
  EXPECT_FALSE(LocateRuleLists(RuleHeader{0x00002001u}).has_value());
}

TEST(NetworkRecordTest, ManoeuvreItemsTakeWordsByTheirSteps) {
  // The first word has room for up to five steps and each further word for four more, so the size
  // changes after 5, 9 and 13 steps: (steps + 2) / 4, rounded down.
  for (const auto& [steps, words] : std::vector<std::pair<uint32_t, uint32_t>>{
           {2, 1}, {5, 1}, {6, 2}, {9, 2}, {10, 3}, {13, 3}, {14, 4}, {15, 4}}) {
    EXPECT_EQ(ManoeuvreItemWords(steps), words) << steps;
  }

  RecordParts parts = PartsWithLinks(3);
  ManoeuvreParts six{2, {1, 2, 3, 4, 5, 6}};
  // The last element is 15, the nibble that reads back as -1 when taken as signed.
  ManoeuvreParts ten{0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 15}};
  ManoeuvreParts two{5, {2, 1}};
  parts.list_b = {six, ten, two};
  const auto bytes = BuildRecord(parts);
  ASSERT_TRUE(bytes.has_value());
  const auto layout = ComputeRecordLayout(bytes->data(), bytes->size());
  ASSERT_TRUE(layout.has_value());
  const NetworkRecord record(bytes->data(), *layout);
  // Items are packed without gaps: 2 words for six steps, 3 for ten and 1 for two.
  EXPECT_EQ(record.Rules().ListBWords(), 6u);
  EXPECT_EQ(record.ListA().Count(), 0u);

  ElementRecordView view = record.ListB();
  EXPECT_EQ(view.Count(), 3u);
  std::vector<ManoeuvreParts> read;
  ManoeuvreItem item;
  while (view.Next(item)) {
    ManoeuvreParts got{item.VehicleSelector(), {}};
    // The raw nibble is compared, not the signed Element(), which would turn the stored 15 into -1
    // and break the match with the parts.
    for (uint32_t e = 0; e < item.ElementCount(); ++e) got.elements.push_back(static_cast<uint8_t>(item.ElementNibble(e)));
    read.push_back(got);
  }
  ASSERT_EQ(read.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read[i].vehicle_selector, parts.list_b[i].vehicle_selector) << i;
    EXPECT_EQ(read[i].elements, parts.list_b[i].elements) << i;
  }
  // Element 5 of a six-step item is the low nibble of byte 6; later elements are signed.
  const uint8_t* list_b = bytes->data() + layout->rule_block + 4;
  EXPECT_EQ(list_b[6] & 0xF, 6);
  // The first view has been walked to its end, and the position belongs to the view, so a new one
  // is needed. Two steps bring it to the ten-step item.
  ElementRecordView again = record.ListB();
  again.Next(item);
  again.Next(item);
  EXPECT_EQ(item.Element(9), -1);
  EXPECT_EQ(item.Element(0), 0);
}

TEST(NetworkRecordTest, ManoeuvreWalkStaysInsideItsList) {
  // A one-word list whose head claims 3 items of 10 steps: nothing lies inside the list.
  std::vector<uint8_t> list(4, 0);
  StoreU16(list.data(), static_cast<uint16_t>(3 | (10 << 8)));
  ElementRecordView view;
  // Ten steps need 3 words and only 1 is attached. The count therefore does not follow the head's
  // claim of 3, and Next refuses even the first item instead of reading beyond the list.
  view.Attach(list.data(), 1);
  EXPECT_EQ(view.Count(), 1u);
  ManoeuvreItem item;
  EXPECT_FALSE(view.Next(item));
  view.Attach(nullptr, 4);
  EXPECT_EQ(view.Count(), 0u);
}

// Lists are stored in whole words, so a single list C entry leaves a spare slot behind it. That
// slot must be neither counted nor visited.
TEST(NetworkRecordTest, LinkRuleListsCountTheirLastSlotOnlyWhenUsed) {
  RecordParts parts = PartsWithLinks(4);
  parts.list_c = {LinkRuleEntry::Make(3, 2, 7, 0)};
  parts.list_d = {LinkRuleEntry::Make(1, 3, 2, 9), LinkRuleEntry::Make(2, 0, 4, 0)};
  const auto bytes = BuildRecord(parts);
  ASSERT_TRUE(bytes.has_value());
  const auto layout = ComputeRecordLayout(bytes->data(), bytes->size());
  const NetworkRecord record(bytes->data(), *layout);

  ByteRecordView c = record.ListC();
  EXPECT_EQ(c.EntryCount(), 1u);
  LinkRuleVisit visit;
  ASSERT_TRUE(c.Next(visit));
  EXPECT_EQ(visit.link_index, 3u);
  EXPECT_EQ(visit.code, 2u);
  EXPECT_EQ(visit.vehicle_type, 7u);
  EXPECT_FALSE(c.Next(visit));

  // An entry with a second vehicle type is visited once per type.
  WordRecordView d = record.ListD();
  std::vector<std::vector<uint32_t>> visits;
  while (d.Next(visit)) visits.push_back({visit.link_index, visit.code, visit.vehicle_type});
  // Two entries give three visits: the first names types 2 and 9, while the second has 0 as its
  // second type and is visited once. A code of 0 does not hide an entry.
  EXPECT_EQ(visits, (std::vector<std::vector<uint32_t>>{{1, 3, 2}, {1, 3, 9}, {2, 0, 4}}));
}

// A record holds 1 to 15 links; a count of 0 is what marks the end of a page's records, so a
// record without links could not be told from that mark.
TEST(NetworkRecordTest, BuilderRefusesPartsItCannotStore) {
  EXPECT_FALSE(BuildRecord(PartsWithLinks(0)).has_value());
  EXPECT_FALSE(BuildRecord(PartsWithLinks(16)).has_value());
  RecordParts one_step = PartsWithLinks(1);
  // The manoeuvre has no elements at all.
  one_step.list_a = {ManoeuvreParts{0, {}}};
  EXPECT_FALSE(BuildRecord(one_step).has_value());
  RecordParts long_a = PartsWithLinks(1);
  long_a.list_a.assign(8, ManoeuvreParts{0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}});  // 24 words in a 15-word field
  EXPECT_FALSE(BuildRecord(long_a).has_value());
}

// Metres are cut to whole ones, then rounded to the nearest unit with a minimum of 1: 7.9 becomes
// 7 and (7 + 2) / 5 = 1, while 8 gives 10 / 5 = 2. Rounding 7.9 directly would already give 2.
TEST(PackedNetworkRecordTest, LengthsAreWholeMetresInFiveMetreUnits) {
  for (const auto& [metres, units] : std::vector<std::pair<float, uint32_t>>{
           {0.0f, 1}, {2.9f, 1}, {7.9f, 1}, {8.0f, 2}, {12.0f, 2}, {13.0f, 3}, {163837.0f, 0x7FFF}}) {
    PackedNetworkRecord entry;
    entry.length_word = 0x8000;
    entry.SetLengthTruncated(metres);
    EXPECT_EQ(entry.LengthUnits(), units) << metres;
    EXPECT_EQ(entry.length_word & 0x8000u, 0x8000u) << "bit 15 is kept";
  }
  // 327677.5 m makes exactly 65536 units, whose low 16 bits are 0: stored as 1.
  PackedNetworkRecord wrapped;
  // The fraction matters in this call: cut to 327677 m, the length would come to 65535 units and
  // not wrap.
  wrapped.SetLength(327677.5);
  EXPECT_EQ(wrapped.LengthUnits(), 1u);
}

// The code sits in bits 13-15. Bit 0x1000 follows flag 0x08 both ways, whereas 0x0400 is set by
// flag 0x10 but stays when the flag is missing, as the row with flags 0 shows. The value -1 has to
// be recognised before the flags are tested, because as a mask it would match them all and give
// code 5.
TEST(PackedNetworkRecordTest, AttributeFlagsGiveTheLastMatchingCode) {
  struct Case {
    int32_t flags;
    uint16_t before;
    uint16_t after;
  };
  const Case cases[] = {
      {0x20 | 0x40, 0, 2 << 13},
      {0x80 | 0x200, 0, 5 << 13},
      {0x80 | 0x100, 0, 4 << 13},
      {0x400, 0, 5 << 13},
      {0x10, 0, 0x0400},
      {0x08, 0, 0x1000},
      {0, 0x1000 | (3 << 13) | 0x0F83, 0x0F83},   // toll cleared, code cleared, the rest kept
      {-1, 0x1000 | (3 << 13) | 0x0F83, 0x1F83},  // no attributes: only the code is cleared
  };
  for (const Case& c : cases) {
    PackedNetworkRecord entry;
    entry.class_word = c.before;
    entry.SetAttributes(c.flags);
    EXPECT_EQ(entry.class_word, c.after) << std::hex << c.flags;
  }
  // All seven inputs are set at once, so this checks the combined result, not which input bit
  // yields which flag. Bits 0-2 and 11-15 contribute nothing.
  EXPECT_EQ(ConvertLinkFlags((1u << 3) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9) | (1u << 10) | 0x7),
            0x10 | 0x08 | 0x40 | 0x20 | 0x80 | 0x100 | 0x200);
  EXPECT_EQ(ConvertLinkFlags(0xF807u), 0);
}

TEST(NetworkPageRuleTest, ValidPageSizes) {
  // Sizes are multiples of 4 from 32 to 65536. At the upper limit the last aligned offset is
  // 65532, which still fits the 16-bit offset of an ElementId.
  for (const auto& [size, valid] : std::vector<std::pair<uint32_t, bool>>{
           {0, false}, {28, false}, {32, true}, {34, false}, {8192, true}, {65536, true}, {65540, false}}) {
    EXPECT_EQ(IsValidNetworkPageSize(size), valid) << size;
  }
}

// At 8176 the record ends exactly at 8192 and stays. At 8180 it would end at 8196, so it moves to
// page 8, and the 12 bytes left behind have room for an end header.
TEST(NetworkPageRuleTest, PlacementAndEndHeaders) {
  struct Case {
    uint16_t offset;
    ElementId at;
    bool end_header;
  };
  // 16-byte records in 8192-byte pages: a record that fills the page stays; 4 to 15 free bytes get an end
  // header; fewer than 4 get none.
  const Case cases[] = {
      {8160, {7, 8160}, false}, {8176, {7, 8176}, false}, {8180, {8, 0}, true},
      {8188, {8, 0}, true},     {8189, {8, 0}, false},    {8192, {8, 0}, false},
  };
  for (const Case& c : cases) {
    const RecordPlacement placement = PlaceRecord(ElementId{7, c.offset}, 16, 8192);
    EXPECT_EQ(placement.at, c.at) << c.offset;
    EXPECT_EQ(placement.end_header, c.end_header) << c.offset;
    EXPECT_FALSE(placement.overflow);
  }
  // The record does not fit in the last page, and a 16-bit page number has no successor to 0xFFFF.
  EXPECT_TRUE(PlaceRecord(ElementId{0xFFFF, 8180}, 16, 8192).overflow);
}

// The step is offset plus size: 0 + 16 finds the header at 16, 16 + 16 finds a zero word at 32,
// and 44 + 16 = 60 leaves 4 bytes. No record fits there, since the smallest one takes 16, so the
// walk can stop without reading a header.
TEST(NetworkPageRuleTest, WalkLeavesThePageWhenFourBytesOrLessRemain) {
  std::vector<uint8_t> page(64, 0);
  StoreU32(page.data() + 16, RecordHeader::Make(1, 1, 0).word);
  StoreU32(page.data() + 48, RecordHeader::Make(2, 1, 0).word);
  EXPECT_EQ(FollowingRecordOffset(page.data(), 64, 0, 16), 16u);
  EXPECT_FALSE(FollowingRecordOffset(page.data(), 64, 16, 16).has_value()) << "link count 0 ends the page";
  EXPECT_EQ(FollowingRecordOffset(page.data(), 64, 32, 16), 48u);
  EXPECT_FALSE(FollowingRecordOffset(page.data(), 64, 44, 16).has_value()) << "4 bytes left";
  EXPECT_FALSE(FollowingRecordOffset(page.data(), 64, 48, 16).has_value()) << "record fills the page";
}

}  // namespace
