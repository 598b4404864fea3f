/*
 * Tests the merge of level records into crossings, from single steps up to written pages. Records
 * made in memory go through the assembler, which joins those of one position by a criterion; the
 * resulting crossings get their restrictions from a rule source and are laid out as records, which
 * the writer places on pages. Further tests cover the search for a crossing's twin and the reading
 * of a restriction set. Error messages are checked through the recorded message boxes, which
 * outlive a single call, so tests that compare them clear the recording first.
 */
#include "desktop/optimiser/crossing_merge.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "desktop/optimiser/restriction_set.h"
#include "foundation/address_index_rewrite.h"
#include "platform/kernel/debug.h"

namespace {

// Keeps the order in which the messages appeared and skips boxes with another caption, so a test
// can compare the whole list at once.
std::vector<std::string> ErrorTexts() {
  std::vector<std::string> texts;
  for (const platform::MessageBoxRecord& record : platform::RecordedMessageBoxes()) {
    if (record.caption == "Error") texts.push_back(record.text);
  }
  return texts;
}

// The direction sits in the lowest bits and the road class is shifted above it; the shift binds
// tighter than the bitwise or, so the expression needs no inner parentheses.
LevelLink MakeLink(uint32_t id, int direction = 2, int road_class = 1) {
  LevelLink link;
  link.target = ElementId{0, 0};
  link.length_word = 20;
  link.bits = static_cast<uint16_t>(direction | road_class << level_bits::kRoadClassShift);
  link.street_id = id;
  return link;
}

// The link count in the header is taken from the number of ids, so the header and the links agree.
MergeRecord Record(float x, uint32_t node, std::vector<uint32_t> ids, bool import_flag = false) {
  MergeRecord record;
  record.x = x;
  record.y = 50.0f;
  record.header = node | (import_flag ? level_bits::kImportFlag : 0u) |
                  static_cast<uint32_t>(ids.size()) << level_bits::kLinkCountShift;
  // The static counter gives successive records different addresses, 16, 32 and so on, across all
  // tests in the process. Being 16 bits wide, it would repeat after 4096 records.
  static uint16_t next_offset = 0;
  record.address = ElementId{0, next_offset += 16};
  for (uint32_t id : ids) record.links.push_back(MakeLink(id));
  return record;
}

// Records are added in the order given, so a test must list records of one position next to each
// other. Add and Finish are expected to return true even when a crossing is refused for too many
// links; that failure shows in the count, which is read after Finish.
std::vector<MergedCrossing> Assemble(int criterion, const std::vector<MergeRecord>& records, uint32_t* too_many = nullptr) {
  std::vector<MergedCrossing> written;
  OptimiserMessages messages;
  CrossingAssembler assembler(
      criterion,
      [&](MergedCrossing& crossing) {
        written.push_back(crossing);
        return true;
      },
      messages);
  for (const MergeRecord& record : records) EXPECT_TRUE(assembler.Add(record));
  EXPECT_TRUE(assembler.Finish());
  if (too_many != nullptr) *too_many = assembler.TooManyRoads();
  return written;
}

TEST(CrossingMergeTest, CriterionDecidesWhichRecordsAtOnePositionMerge) {
  struct Case {
    const char* name;
    int criterion;
    uint32_t node_a, node_b;
    bool flag_a, flag_b;
    size_t crossings;
  };
  // Criterion 2 merges 1000005 with 2000007, whose millions differ, but keeps 1000005 and 1000007
  // apart, which share the million 1. Criterion 1 goes by the import flag: numbers 5 and 6 merge
  // under equal flags, while equal numbers stay apart under different flags.
  const Case cases[] = {
      {"equal node numbers", 3, 5, 5, false, false, 1},
      {"two node numbers at one position", 3, 5, 6, false, false, 2},
      {"different millions merge", 2, 1000005, 2000007, false, false, 1},
      {"same million, different numbers", 2, 1000005, 1000007, false, false, 2},
      {"equal import flags", 1, 5, 6, true, true, 1},
      {"different import flags", 1, 5, 5, true, false, 2},
      {"unknown criterion never merges", 0, 5, 5, false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto written = Assemble(c.criterion, {Record(8.0f, c.node_a, {1}, c.flag_a), Record(8.0f, c.node_b, {2}, c.flag_b)});
    ASSERT_EQ(written.size(), c.crossings);
    // Two records share out their addresses: one merged crossing holds 3 - 1 = 2 of them, and with
    // two crossings the first holds 3 - 2 = 1.
    EXPECT_EQ(written[0].addresses.size(), 3 - c.crossings);
    // Crossings are numbered in the order they are written.
    for (size_t i = 0; i < written.size(); ++i) EXPECT_EQ(level_bits::NodeNumber(written[i].header), i);
  }
  // Records at different positions never merge.
  EXPECT_EQ(Assemble(3, {Record(8.0f, 5, {1}), Record(8.1f, 5, {2})}).size(), 2u);
}

TEST(CrossingMergeTest, FifteenLinksFitSixteenFailTheLevel) {
  for (uint32_t links : {15u, 16u}) {
    SCOPED_TRACE(links);
    platform::ClearRecordedMessageBoxes();
    std::vector<MergeRecord> records;
    // Every record brings one link with an id of its own, so no link can drop out as a repeat and
    // the crossing really reaches 15 or 16 links.
    for (uint32_t i = 0; i < links; ++i) records.push_back(Record(8.0f, 7, {100 + i}));
    uint32_t too_many = 0;
    const auto written = Assemble(3, records, &too_many);
    if (links == 15) {
      ASSERT_EQ(written.size(), 1u);
      EXPECT_EQ(level_bits::LinkCount(written[0].header), 15);
      EXPECT_EQ(too_many, 0u);
      EXPECT_TRUE(ErrorTexts().empty());
    } else {
      // The crossing with 16 links is left out as a whole rather than cut to 15, and it gives one
      // count and one message.
      EXPECT_TRUE(written.empty());
      EXPECT_EQ(too_many, 1u);
      EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"Too many roads in crossing"});
    }
  }
}

TEST(CrossingMergeTest, LinksSortByDirectionThenClassAndLoseRepeatedIds) {
  std::vector<LevelLink> links = {MakeLink(5, 2, 1), MakeLink(6, 1, 3), MakeLink(7, 1, 1), MakeLink(7, 1, 1),
                                  MakeLink(8, 3, 0)};
  SortLinks(links);
  std::vector<uint32_t> ids;
  for (const LevelLink& link : links) ids.push_back(link.street_id);
  // Direction 1 comes first, with 7 of class 1 before 6 of class 3; then 5 with direction 2 and 8
  // with direction 3. The class 0 of street 8 does not move it forward, since the direction is
  // compared first. The second 7 is dropped.
  EXPECT_EQ(ids, (std::vector<uint32_t>{7, 6, 5, 8}));
}

TEST(CrossingMergeTest, SinglePositionOnlyWhereNoNeighbourSharesIt) {
  // Five records give four crossings: the two at 1.0 share node number 1 and merge, while those at
  // 2.0 have the numbers 2 and 3 and stay apart. The first crossing still counts as alone at its
  // position, because its second record belongs to the crossing itself.
  const auto written = Assemble(3, {Record(1.0f, 1, {1}), Record(1.0f, 1, {2}), Record(2.0f, 2, {3}),
                                    Record(2.0f, 3, {4}), Record(3.0f, 4, {5})});
  ASSERT_EQ(written.size(), 4u);
  EXPECT_TRUE(written[0].single_position);
  EXPECT_FALSE(written[1].single_position);  // the next record shares its position
  EXPECT_FALSE(written[2].single_position);  // the crossing before shares its position
  EXPECT_FALSE(written[3].single_position);  // the last crossing never is
}

// Restrictions given per street id, as the run collects them.
class TestRules : public CrossingRules {
 public:
  // The key is the street the turn starts from and the value the street it leads to.
  std::multimap<uint32_t, uint32_t> turns;
  // Manoeuvres answers from the second map when it is asked for those that are not forced.
  std::multimap<uint32_t, RuleManoeuvre> forced, extended;
  std::multimap<uint32_t, RulePassage> blocked, directions;

  std::vector<uint32_t> TurnTargets(uint32_t id) const override { return Values(turns, id); }
  std::vector<RuleManoeuvre> Manoeuvres(bool is_forced, uint32_t id) const override {
    return Values(is_forced ? forced : extended, id);
  }
  std::vector<RulePassage> BlockedPassages(uint32_t id) const override { return Values(blocked, id); }
  std::vector<RulePassage> Directions(uint32_t id) const override { return Values(directions, id); }

 private:
  template <typename T>
  static std::vector<T> Values(const std::multimap<uint32_t, T>& map, uint32_t id) {
    std::vector<T> values;
    // A multimap keeps entries with equal keys in the order of their insertion, so a test controls
    // the order in which the rules of one street are applied.
    for (auto [it, end] = map.equal_range(id); it != end; ++it) values.push_back(it->second);
    return values;
  }
};

// Streets 10, 11 and 12 have the link indexes 0, 1 and 2, which the expected turn bytes and unit
// elements below refer to. The position (8, 50) decides whether a passage counts as recorded here
// or at the far end.
MergedCrossing ThreeLinkCrossing() {
  MergedCrossing crossing;
  crossing.x = 8.0f;
  crossing.y = 50.0f;
  crossing.header = 42 | 3u << level_bits::kLinkCountShift;
  crossing.links = {MakeLink(10), MakeLink(11), MakeLink(12)};
  return crossing;
}

TEST(CrossingMergeTest, TurnPairsBecomeTurnBytesAndRestrictBothLinks) {
  OptimiserMessages messages;
  TestRules rules;
  // The pair from 10 to 99 names a street without a link here and is dropped. The other two touch
  // all three links: 10 to 12 becomes the indexes 0 and 2, 12 to 11 the indexes 2 and 1.
  rules.turns = {{10, 12}, {12, 11}, {10, 99}};
  const CrossingPartsResult result = BuildCrossingParts(ThreeLinkCrossing(), &rules, std::nullopt, messages);
  EXPECT_EQ(result.parts.turns, (std::vector<uint8_t>{MakeTurnByte(0, 2), MakeTurnByte(2, 1)}));
  for (const PackedNetworkRecord& link : result.parts.links) EXPECT_TRUE(link.IsFlagged());

  // Laid out by the record builder: byte 0 = pairs + 1 and the byte after the last pair, which readers test, is 0
  // even though an earlier crossing had more pairs.
  rules.turns = {{10, 12}, {12, 11}, {11, 10}};
  ASSERT_TRUE(BuildRecord(BuildCrossingParts(ThreeLinkCrossing(), &rules, std::nullopt, messages).parts));
  rules.turns = {{10, 12}};
  const auto bytes = BuildRecord(BuildCrossingParts(ThreeLinkCrossing(), &rules, std::nullopt, messages).parts);
  ASSERT_TRUE(bytes);
  // The turn block follows the 4 header bytes and 8 bytes for each of the three links, so it
  // starts at byte 28.
  const uint32_t block = 4 + 8 * 3;
  EXPECT_EQ((*bytes)[block], 2);
  EXPECT_EQ((*bytes)[block + 1], MakeTurnByte(0, 2));
  EXPECT_EQ((*bytes)[block + 2], 0);
}

TEST(CrossingMergeTest, PassagesRecordedAtTheFarEndAreExchanged) {
  OptimiserMessages messages;
  struct Case {
    const char* name;
    bool blocked;      // else a direction entry
    int32_t code;
    float x;           // where the entry was recorded; the crossing is at 8.0
    uint32_t stored;
  };
  // Seen from the far end the sense turns round: blocked codes 1 and 2 change places, and a
  // one-way direction 1 is stored as 3 instead of 1. Direction 0 means both ways and is stored as
  // 2.
  const Case cases[] = {
      {"blocked passage here", true, 1, 8.0f, 1},
      {"blocked passage at the far end", true, 1, 8.5f, 2},
      {"blocked passage 2 at the far end", true, 2, 8.5f, 1},
      {"one-way direction here", false, 1, 8.0f, 1},
      {"one-way direction at the far end", false, 1, 8.5f, 3},
      {"two-way direction at the far end", false, 0, 8.5f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRules rules;
    const RulePassage passage{1020, c.code, c.x, 50.0f};
    (c.blocked ? rules.blocked : rules.directions).insert({11, passage});
    const RecordParts parts = BuildCrossingParts(ThreeLinkCrossing(), &rules, std::nullopt, messages).parts;
    const std::vector<LinkRuleEntry>& list = c.blocked ? parts.list_c : parts.list_d;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].LinkIndex(), 1u);
    EXPECT_EQ(list[0].Code(), c.stored);
    EXPECT_EQ(list[0].FirstVehicleType(), static_cast<uint32_t>(ConvertRoadClass(1020)));
    // Only a blocked passage restricts its link.
    EXPECT_EQ(parts.links[1].IsFlagged(), c.blocked);
  }
}

TEST(CrossingMergeTest, SecondClassJoinsAnEntryAndRepeatsAddNothing) {
  OptimiserMessages messages;
  TestRules rules;
  // The entry for 1020 with code 1 takes 1030 as its second class, and the repeated 1030 changes
  // nothing. Code 2 differs, so 1040 opens a second entry; code 0 adds none, or the list would
  // have three.
  rules.blocked = {{11, {1020, 1, 8.0f, 50.0f}}, {11, {1030, 1, 8.0f, 50.0f}}, {11, {1030, 1, 8.0f, 50.0f}},
                   {11, {1040, 2, 8.0f, 50.0f}}, {11, {1040, 0, 8.0f, 50.0f}}};
  const RecordParts parts = BuildCrossingParts(ThreeLinkCrossing(), &rules, std::nullopt, messages).parts;
  ASSERT_EQ(parts.list_c.size(), 2u);
  EXPECT_EQ(parts.list_c[0].SecondVehicleType(), static_cast<uint32_t>(ConvertRoadClass(1030)));
  EXPECT_EQ(parts.list_c[1].Code(), 2u);
}

TEST(CrossingMergeTest, ManoeuvreUnitsTakeStepsZeroAndOneUntilTheListIsFull) {
  OptimiserMessages messages;
  TestRules rules;
  // Forced: 10 -> 11 -> ... ; each unit of 10 steps takes 3 words, so the sixth does not fit 15 words.
  for (int i = 0; i < 6; ++i) rules.forced.insert({10, RuleManoeuvre{1020, {10, 11, 1, 2, 3, 4, 5, 6, 7, 8}}});
  rules.extended.insert({12, RuleManoeuvre{1030, {12, 10}}});
  // This manoeuvre is left out without a message and is not counted as refused, since the count
  // below stays at 1 for the sixth forced unit.
  rules.extended.insert({12, RuleManoeuvre{1030, {12, 77}}});  // no link with the step-1 id
  platform::ClearRecordedMessageBoxes();
  const CrossingPartsResult result = BuildCrossingParts(ThreeLinkCrossing(), &rules, std::nullopt, messages);
  // Five units of 3 words fill the 15 words exactly. The message names street 11, which is step 1
  // of the refused unit.
  ASSERT_EQ(result.parts.list_a.size(), 5u);
  EXPECT_EQ(result.refused_units, 1u);
  EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"Forced units exceeded id 11"});
  EXPECT_EQ(result.parts.list_a[0].elements.size(), 10u);
  // The first two elements are link indexes, not street ids: steps 10 and 11 become 0 and 1. In
  // the same way 12 and 10 become 2 and 0 in the other list.
  EXPECT_EQ(result.parts.list_a[0].elements[0], 0);
  EXPECT_EQ(result.parts.list_a[0].elements[1], 1);
  EXPECT_EQ(result.parts.list_a[0].vehicle_selector, static_cast<uint32_t>(ConvertRoadClass(1020)));
  ASSERT_EQ(result.parts.list_b.size(), 1u);
  EXPECT_EQ(result.parts.list_b[0].elements, (std::vector<uint8_t>{2, 0}));
  EXPECT_TRUE(BuildRecord(result.parts));
}

TEST(CrossingMergeTest, TwinIsFoundByStreetIdOrAsTheLoneCandidate) {
  const ElementId a{3, 16}, b{4, 32};
  // Ids from 2000 on count as optimised and are translated through this map, so 2000 stands for
  // street 11. The ids 2002 and 2003 used below have no entry and translate to nothing.
  const OptimisedIdMap id_map = {{2000, 11}, {2001, 12}};
  struct Case {
    const char* name;
    std::vector<TwinCandidate> candidates;
    bool single_position;
    std::optional<ElementId> twin;
  };
  // An optimised id without an entry leaves the match open, so a lone candidate is accepted at a
  // single position. The plain id 99 clearly differs from 11 and rules its candidate out even
  // there, and of two open candidates neither is chosen.
  const std::vector<Case> cases = {
      {"plain id matches", {{a, {99}}, {b, {11}}}, false, b},
      {"optimised id maps to the crossing's street", {{a, {2000}}}, false, a},
      {"optimised id mapping elsewhere", {{a, {2002}}}, false, std::nullopt},
      {"lone candidate at a single position", {{a, {2002}}}, true, a},
      {"lone candidate whose plain id contradicts", {{a, {99}}}, true, std::nullopt},
      {"two candidates, no match", {{a, {2002}}, {b, {2003}}}, true, std::nullopt},
      {"no candidate", {}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindTwin({11}, c.candidates, id_map, 2000, c.single_position), c.twin);
  }
}

}  // namespace

namespace {

TEST(CrossingMergeTest, RestrictionSetIsReadInStepOrder) {
  RestrictionSet set;
  // Travel order from 10 over 11 to 12: filed under 12, step 0 the leaving street 12, step 1 the arriving 11.
  set.AddForced(1020, {10, 11, 12});
  set.AddTurnPair(10, 11);
  set.AddBlockedPassage(11, PassageEntry{11, 1030, 2, GeoPoint{8.0f, 50.0f}});
  const RestrictionSetRules rules(set);
  ASSERT_EQ(rules.Manoeuvres(true, 12).size(), 1u);
  EXPECT_EQ(rules.Manoeuvres(true, 12)[0].steps, (std::vector<uint32_t>{12, 11, 10}));
  EXPECT_TRUE(rules.Manoeuvres(false, 12).empty());
  EXPECT_EQ(rules.TurnTargets(10), std::vector<uint32_t>{11});
  EXPECT_EQ(rules.BlockedPassages(11)[0].code, 2);
  EXPECT_TRUE(rules.HasManoeuvres());

  const ManoeuvreLookup lookup = rules.Lookup();
  // The set is filled with the source type 1020, but the lookup expects the converted class code.
  const uint32_t class_code = static_cast<uint32_t>(ConvertRoadClass(1020));
  // The arguments are the sense, the ids of steps 0 and 1, the class code and the number of steps.
  // A count of 4, a step 1 of 10 or the other sense finds nothing.
  ASSERT_NE(lookup(true, 12, 11, class_code, 3), nullptr);
  EXPECT_EQ(*lookup(true, 12, 11, class_code, 3), (std::vector<uint32_t>{12, 11, 10}));
  EXPECT_EQ(lookup(true, 12, 11, class_code, 4), nullptr);
  EXPECT_EQ(lookup(true, 12, 10, class_code, 3), nullptr);
  EXPECT_EQ(lookup(false, 12, 11, class_code, 3), nullptr);
}

}  // namespace

namespace {

// The pages of a new level file held in memory, zero-filled as the level file creates them.
struct MemoryPages {
  explicit MemoryPages(uint32_t size) : page_size(size) {}
  // Pages are added on demand up to the one asked for. Growing the outer vector moves the inner
  // vectors without moving their bytes, so pointers handed out earlier stay valid. The check
  // covers the start offset alone, not the length of what is written there.
  uint8_t* Writable(ElementId at) {
    if (at.offset >= page_size) return nullptr;
    if (pages.size() <= at.page) pages.resize(at.page + 1u, std::vector<uint8_t>(page_size, 0));
    return pages[at.page].data() + at.offset;
  }
  uint32_t page_size;
  std::vector<std::vector<uint8_t>> pages;
};

// The number serves as node number and also sets the street ids: crossing 1 has the streets 11 and
// 21.
MergedCrossing TwoLinkCrossing(uint32_t number, float x, std::vector<ElementId> old_addresses) {
  MergedCrossing crossing;
  crossing.x = x;
  crossing.y = 50.0f;
  crossing.header = number | 2u << level_bits::kLinkCountShift;
  crossing.links = {MakeLink(10 + number), MakeLink(20 + number)};
  crossing.addresses = std::move(old_addresses);
  return crossing;
}

TEST(CrossingWriterTest, RecordsNeverCrossAPageAndTheirOldAddressesMoveWithThem) {
  OptimiserMessages messages;
  struct Case {
    uint32_t page_size;
    bool end_header;  // 4 bytes or more left behind the second record
  };
  // After two records of 28 bytes, a page of 60 bytes has 4 left and one of 64 has 8, enough for
  // an end header. With 58 bytes just 2 are left, and the page ends without one.
  for (const Case& c : {Case{60, true}, Case{64, true}, Case{58, false}}) {
    SCOPED_TRACE(c.page_size);
    platform::ClearRecordedMessageBoxes();
    MemoryPages pages(c.page_size);
    std::vector<std::pair<ElementId, ElementId>> moved;
    std::vector<float> positions;
    CrossingWriter::Target target;
    target.page_size = c.page_size;
    target.writable = [&](ElementId at) { return pages.Writable(at); };
    target.append_position = [&](float x, float) {
      positions.push_back(x);
      return true;
    };
    target.set_new_address = [&](ElementId old_address, ElementId new_address) {
      moved.emplace_back(old_address, new_address);
      return true;
    };
    CrossingWriter writer(target, nullptr, messages);
    // Two links: 4 + 8 x 2 + 4 x 2 = 28 bytes, so two records fill 56 bytes of the first page.
    ASSERT_TRUE(writer.Write(TwoLinkCrossing(0, 1.0f, {ElementId{7, 0}, ElementId{7, 40}})));
    ASSERT_TRUE(writer.Write(TwoLinkCrossing(1, 2.0f, {ElementId{8, 0}})));
    ASSERT_TRUE(writer.Write(TwoLinkCrossing(2, 3.0f, {ElementId{9, 0}})));
    // The third record starts page 1 and takes 28 bytes, so the end is the first free byte after
    // it.
    EXPECT_EQ(writer.End(), (ElementId{1, 28}));
    EXPECT_EQ(writer.Crossings(), 3u);
    EXPECT_EQ(positions, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    // The first crossing was merged from two records, so both of their old addresses must lead to
    // its one new address; otherwise links to one of them would lose their target.
    const std::vector<std::pair<ElementId, ElementId>> expected = {{ElementId{7, 0}, ElementId{0, 0}},
                                                                   {ElementId{7, 40}, ElementId{0, 0}},
                                                                   {ElementId{8, 0}, ElementId{0, 28}},
                                                                   {ElementId{9, 0}, ElementId{1, 0}}};
    EXPECT_EQ(moved, expected);

    // The readers' walk: two records in page 0, then page 1.
    const uint8_t* page0 = pages.pages[0].data();
    ASSERT_TRUE(RecordInPage(page0, c.page_size, 0));
    EXPECT_EQ(FollowingRecordOffset(page0, c.page_size, 0, 28), std::optional<uint32_t>(28));
    // The walk must stop after the second record in all three cases, whether an end header follows
    // or too few bytes remain for one.
    EXPECT_EQ(FollowingRecordOffset(page0, c.page_size, 28, 28), std::nullopt);
    EXPECT_EQ(page0[56] == kEndHeaderFill, c.end_header);
    const auto third = RecordInPage(pages.pages[1].data(), c.page_size, 0);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->header.NodeNumber(), 2u);
    EXPECT_TRUE(ErrorTexts().empty());
  }
}

TEST(CrossingWriterTest, MissingAddressesAreCountedAndTurnBytesNeverLeak) {
  OptimiserMessages messages;
  platform::ClearRecordedMessageBoxes();
  MemoryPages pages(256);
  TestRules rules;
  // The position callback is left unset here, and the writer is expected to work without it.
  CrossingWriter::Target target;
  target.page_size = 256;
  target.writable = [&](ElementId at) { return pages.Writable(at); };
  // Returning false for page 99 plays an old address that cannot be found.
  target.set_new_address = [](ElementId old_address, ElementId) { return old_address.page != 99; };
  // The writer holds a pointer to the rules, so changing them between two writes changes what the
  // next crossing gets.
  CrossingWriter writer(target, &rules, messages);

  MergedCrossing busy = ThreeLinkCrossing();
  busy.addresses = {ElementId{99, 0}};
  rules.turns = {{10, 11}, {10, 12}, {11, 12}};
  ASSERT_TRUE(writer.Write(busy));
  MergedCrossing quiet = ThreeLinkCrossing();
  rules.turns = {{10, 12}};
  ASSERT_TRUE(writer.Write(quiet));
  // The one old address of the first crossing is refused and the second crossing has none;
  // together they give a count of two. Write still returns true for both, so a missing address
  // does not stop the level.
  EXPECT_EQ(writer.AddressErrors(), 2u);
  EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"Not found", "Save vertex error"}));

  // Both records fit into the page of 256 bytes, so the second starts where the first ends.
  const ElementId second{0, static_cast<uint16_t>(RecordInPage(pages.pages[0].data(), 256, 0)->size)};
  const auto layout = RecordInPage(pages.pages[0].data(), 256, second.offset);
  ASSERT_TRUE(layout);
  const NetworkRecord record(pages.pages[0].data() + second.offset, *layout);
  // One pair gives a count of 2, because the closing zero byte is counted as well. If bytes of the
  // first crossing's three pairs were left over, the second byte would hold its pair from 10 to 12
  // instead of 0.
  EXPECT_EQ(record.TurnCount(), 2u);
  EXPECT_EQ(record.TurnAt(0), MakeTurnByte(0, 2));
  EXPECT_EQ(record.TurnAt(1), 0);
}

}  // namespace
