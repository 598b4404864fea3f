// The network cursor over records in a page: which links a search step visits under each traffic rule (direction
// codes, turn bytes, lists A to D, road classes closed to vehicle types), manoeuvres that need the path, the link
// fields, and records a map file could hold by mistake.
#include "routing/network/network_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "routing/network/tests/support/cursor_records.h"
#include "routing/network/tests/support/cursor_sources.h"

namespace {

using cursor_test::Build;
using cursor_test::Link;
using cursor_test::PageSource;
using cursor_test::ScriptedTracker;

constexpr int kNone = NetworkCursor::kNoEntryLink;

struct LinkSetup {
  uint32_t road_class;
  uint32_t direction;
};

// A crossing whose link i leads to a record of its own at offset 512 + 32 i and comes back there by index i.
RecordParts Crossing(std::vector<LinkSetup> links) {
  RecordParts parts;
  parts.node_number = 7;
  for (size_t i = 0; i < links.size(); ++i) {
    parts.links.push_back(Link(ElementId{0, static_cast<uint16_t>(512 + 32 * i)}, links[i].road_class,
                               links[i].direction, static_cast<uint32_t>(i)));
    parts.link_ids.push_back(static_cast<int32_t>(100 + i));
  }
  return parts;
}

RecordParts FourTwoWay() { return Crossing({{3, 2}, {3, 2}, {3, 2}, {3, 2}}); }

template <class Change>
RecordParts With(RecordParts parts, Change change) {
  change(parts);
  return parts;
}

std::vector<int> Visits(const RecordParts& parts, bool forward, int entry, int vehicle,
                        PathTracker* tracker = nullptr) {
  PageSource source;
  source.Put(0, Build(parts).bytes);
  NetworkCursor cursor;
  cursor.Reset(source, 0, forward, entry, vehicle, tracker);
  std::vector<int> seen;
  for (; cursor.IsValid() && seen.size() <= 16; cursor.Next()) seen.push_back(cursor.GetIndex());
  return seen;
}

struct WalkCase {
  std::string name;
  RecordParts parts;
  bool forward;
  int entry;
  int vehicle;
  std::vector<int> expected;
};

void RunWalks(const std::vector<WalkCase>& cases) {
  for (const WalkCase& c : cases) {
    EXPECT_EQ(Visits(c.parts, c.forward, c.entry, c.vehicle), c.expected)
        << c.name << (c.forward ? ", forward" : ", backward") << ", entry " << c.entry << ", type " << c.vehicle;
  }
}

TEST(NetworkCursor, DirectionCodesByVehicleType) {
  const RecordParts codes = Crossing({{3, 0}, {3, 1}, {3, 2}, {3, 3}});
  const RecordParts closed_ends = Crossing({{3, 3}, {3, 2}, {3, 3}, {3, 1}, {3, 0}});
  const RecordParts lorry_class = Crossing({{24, 0}, {24, 1}, {24, 3}, {3, 1}});
  RunWalks({
      {"own codes", codes, true, kNone, 1, {1, 2}},
      {"own codes", codes, false, kNone, 1, {3, 2}},
      // Vehicle type 0 is admitted everywhere; the walk steps over the links the own code closes instead of
      // ending on the first of them.
      {"no vehicle rules", closed_ends, true, kNone, 0, {1, 3, 4}},
      {"no vehicle rules", closed_ends, false, kNone, 0, {2, 1, 0}},
      {"two-way for type 9", codes, true, kNone, 9, {0, 1, 2, 3}},
      {"two-way for type 12", codes, false, kNone, 12, {3, 2, 1, 0}},
      {"class 24 two-way for type 3", lorry_class, true, kNone, 3, {0, 1, 2, 3}},
      {"class 24 two-way for type 3", lorry_class, false, kNone, 3, {2, 1, 0}},
      {"class 24 closed to type 1", lorry_class, true, kNone, 1, {3}},
      {"class 24 closed to type 2", lorry_class, true, kNone, 2, {3}},
      {"class 24 open to type 9", lorry_class, true, kNone, 9, {0, 1, 2, 3}},
  });
}

TEST(NetworkCursor, RoadClassesClosedToVehicleTypes) {
  const RecordParts classes = Crossing({{0, 2}, {8, 2}, {25, 2}, {26, 2}, {28, 2}, {24, 2}, {3, 2}});
  RunWalks({
      {"type 1", classes, true, kNone, 1, {0, 1, 6}},
      {"type 3", classes, true, kNone, 3, {0, 1, 5, 6}},
      {"type 9", classes, true, kNone, 9, {3, 5, 6}},
      {"type 12", classes, true, kNone, 12, {2, 3, 4, 5, 6}},
      {"type 0 ignores classes", classes, true, kNone, 0, {0, 1, 2, 3, 4, 5, 6}},
  });
}

TEST(NetworkCursor, VehicleDirectionCodesOfListD) {
  // Links 0 and 1 are one-way against forward searches, link 2 is closed; list D opens them for some types.
  const RecordParts parts = With(Crossing({{3, 3}, {3, 3}, {3, 0}}), [](RecordParts& p) {
    p.list_d = {LinkRuleEntry::Make(0, 2, 2, 0), LinkRuleEntry::Make(1, 2, 2, 0), LinkRuleEntry::Make(1, 3, 3, 0),
                LinkRuleEntry::Make(2, 1, 5, 7)};
  });
  RunWalks({
      {"type 2 entry", parts, true, kNone, 2, {0, 1}},
      {"type 2 entry stands for type 3 unless one names it", parts, true, kNone, 3, {0}},
      {"type 2 entry stands for type 4", parts, true, kNone, 4, {0, 1}},
      {"first of two types", parts, true, kNone, 5, {2}},
      {"second of two types", parts, true, kNone, 7, {2}},
      {"type 6 keeps the own codes", parts, true, kNone, 6, {}},
      {"type 1 has no vehicle codes", parts, true, kNone, 1, {}},
      {"backward type 2", parts, false, kNone, 2, {1, 0}},
  });
  // Vehicle type 3 on class 24 with a list D present: the list decides, the class does not open the link.
  const RecordParts lorry = With(Crossing({{24, 1}, {3, 2}}), [](RecordParts& p) {
    p.list_d = {LinkRuleEntry::Make(1, 2, 6, 0)};
  });
  EXPECT_EQ(Visits(lorry, false, kNone, 3), (std::vector<int>{1}));
}

TEST(NetworkCursor, LinkKindsOfListC) {
  const RecordParts parts = With(FourTwoWay(), [](RecordParts& p) {
    p.list_c = {LinkRuleEntry::Make(0, 1, 4, 0), LinkRuleEntry::Make(1, 3, 0, 0), LinkRuleEntry::Make(2, 2, 0, 0),
                LinkRuleEntry::Make(3, 1, 6, 4)};
  });
  RunWalks({
      {"kinds 1 and 3 refuse, kind 2 is the search's", parts, true, kNone, 4, {2}},
      {"kind for all types", parts, true, kNone, 5, {0, 2, 3}},
      {"types 9 and 12 have no kinds", parts, true, kNone, 9, {0, 1, 2, 3}},
      {"type 0 has no kinds", parts, true, kNone, 0, {0, 1, 2, 3}},
  });
  PageSource source;
  source.Put(0, Build(parts).bytes);
  NetworkCursor cursor;
  const struct {
    int index, vehicle, kind;
  } kinds[] = {{0, 4, 1}, {0, 5, 0}, {1, 5, 3}, {2, 4, 2}, {3, 4, 1}, {3, 6, 1}, {3, 5, 0}, {1, 12, 0}, {1, 0, 0}};
  for (const auto& k : kinds) {
    cursor.InitNode(source, 0, k.index, k.vehicle);
    EXPECT_EQ(cursor.LinkKind(), k.kind) << "link " << k.index << " type " << k.vehicle;
  }
}

TEST(NetworkCursor, MandatoryManoeuvresOfListA) {
  // Entering by link 1, a vehicle must leave by link 2.
  const RecordParts all = With(FourTwoWay(), [](RecordParts& p) { p.list_a = {{0, {2, 1}}}; });
  const RecordParts type5 = With(FourTwoWay(), [](RecordParts& p) { p.list_a = {{5, {2, 1}}}; });
  RunWalks({
      {"entered by link 1", all, true, 1, 1, {2}},
      {"entered by link 0", all, true, 0, 1, {1, 2, 3}},
      {"no entry link applies no manoeuvre", all, true, kNone, 1, {0, 1, 2, 3}},
      {"type 12 ignores manoeuvres and U-turns", all, true, 1, 12, {0, 1, 2, 3}},
      {"backward, search entered by link 2", all, false, 2, 1, {3, 1, 0}},
      {"backward, search entered by link 0", all, false, 0, 1, {3, 2}},
      {"backward, search entered by the manoeuvre's arriving link", all, false, 1, 1, {3, 2, 0}},
      {"selector 5 for type 1", type5, true, 1, 1, {0, 2, 3}},
      {"selector 5 for type 5", type5, true, 1, 5, {2}},
  });
}

TEST(NetworkCursor, ProhibitedTurnsOfTurnBytesAndListB) {
  // Turn bytes: arriving by 1, leaving by 2 is prohibited. List B: the same turn for all types, and arriving by 1
  // leaving by 3 for the types of selector 15.
  const RecordParts turn_bytes =
      With(FourTwoWay(), [](RecordParts& p) { p.turns = {MakeTurnByte(1, 2)}; });
  const RecordParts list_b = With(FourTwoWay(), [](RecordParts& p) { p.list_b = {{0, {2, 1}}, {15, {3, 1}}}; });
  RunWalks({
      {"turn byte", turn_bytes, true, 1, 1, {0, 3}},
      {"turn byte, type 12", turn_bytes, true, 1, 12, {0, 1, 2, 3}},
      {"turn byte, no entry link", turn_bytes, true, kNone, 1, {0, 1, 2, 3}},
      {"turn byte, backward", turn_bytes, false, 2, 1, {3, 0}},
      {"list B, type 1", list_b, true, 1, 1, {0}},
      {"list B, type 3 outside selector 15", list_b, true, 1, 3, {0, 3}},
      {"list B, type 12", list_b, true, 1, 12, {0, 1, 2, 3}},
      {"list B, backward", list_b, false, 2, 1, {3, 0}},
  });
}

TEST(NetworkCursor, TurnTestOnTurnBytes) {
  // 0x2F reads as arriving 15, leaving 2; indices of 15 and above are never looked up in the turn bytes.
  const RecordParts parts = With(FourTwoWay(), [](RecordParts& p) { p.turns = {0x2F, MakeTurnByte(1, 2)}; });
  PageSource source;
  source.Put(0, Build(parts).bytes);
  PageSource plain;
  plain.Put(0, Build(FourTwoWay()).bytes);
  const struct {
    int from, to, vehicle;
    bool prohibited;
  } cases[] = {{3, 3, 1, true}, {15, 2, 1, false}, {1, 2, 1, true}, {2, 1, 1, false},
               {3, 3, 12, false}, {1, 2, 12, false}, {31, 2, 1, false}, {0, 0, 1, true}};
  NetworkCursor cursor;
  for (const auto& c : cases) {
    cursor.Reset(source, 0, true, kNone, c.vehicle, nullptr);
    EXPECT_EQ(cursor.IsTurnProhibited(c.from, c.to), c.prohibited) << c.from << " -> " << c.to << " type " << c.vehicle;
  }
  // A U-turn is prohibited on any record.
  cursor.Reset(plain, 0, true, kNone, 1, nullptr);
  EXPECT_TRUE(cursor.IsTurnProhibited(3, 3));
  EXPECT_FALSE(cursor.IsTurnProhibited(1, 2));
}

TEST(NetworkCursor, LongManoeuvresFollowThePathForward) {
  // Arriving by 1 at this crossing after entering the previous one by 3, a vehicle may not leave by 2.
  const RecordParts parts = With(FourTwoWay(), [](RecordParts& p) { p.list_b = {{0, {2, 1, 3}}}; });
  const struct {
    const char* name;
    std::vector<int32_t> path;  // newest first
    std::vector<int> expected;
  } cases[] = {
      {"whole manoeuvre", {1, 3, 0}, {0, 3}},
      {"other way in", {1, 4}, {0, 2, 3}},
      {"path too short", {1}, {0, 2, 3}},
  };
  for (const auto& c : cases) {
    ScriptedTracker tracker(c.path);
    EXPECT_EQ(Visits(parts, true, 1, 1, &tracker), c.expected) << c.name;
    EXPECT_EQ(tracker.Position(), 0u) << c.name << ": the tracker is rewound";
  }
  EXPECT_EQ(Visits(parts, true, 1, 1, nullptr), (std::vector<int>{0, 2, 3})) << "no tracker";
}

TEST(NetworkCursor, LongManoeuvresAreRecordedBackwardAndCheckedWhereTheyStart) {
  // Crossing X at 0: link 1 leads to crossing Y at 512, where it is link 2 (reverse index 2). The manoeuvre
  // [leave X by 0, arrive by 1, enter Y by 3] is recorded under Y as [0, 2, 3].
  PageSource source;
  RecordParts x = FourTwoWay();
  x.links[1] = Link(ElementId{0, 512}, 3, 2, 2);
  x.list_b = {{0, {0, 1, 3}}, {0, {0, 1, 9}}};  // the second names link 9 of Y, which Y does not have
  source.Put(0, Build(x).bytes);
  const ElementId y = source.Put(512, Build(FourTwoWay()).bytes);

  ScriptedTracker tracker;
  NetworkCursor cursor;
  cursor.Reset(source, 0, false, 0, 1, &tracker);
  std::vector<int> seen;
  for (; cursor.IsValid(); cursor.Next()) seen.push_back(cursor.GetIndex());
  EXPECT_EQ(seen, (std::vector<int>{3, 2, 1})) << "recording does not prohibit the turn";
  ASSERT_EQ(tracker.Manoeuvres().count(y), 1u);
  EXPECT_EQ(tracker.Manoeuvres().find(y)->second, (std::vector<uint16_t>{0, 2, 3}));
  EXPECT_EQ(tracker.Manoeuvres().size(), 1u);

  // Later, backward at a crossing whose flagged link 0 leads to Y: a sequence starting with that index and
  // continuing as the path refuses the link.
  PageSource later;
  RecordParts w = FourTwoWay();
  w.links[0] = Link(y, 3, 2, 0, /*flagged=*/true);
  later.Put(0, Build(w).bytes);
  const struct {
    const char* name;
    std::vector<int32_t> path;
    bool refused;
  } cases[] = {{"path matches", {2, 3}, true}, {"path differs", {2, 4}, false}, {"path too short", {2}, false}};
  for (const auto& c : cases) {
    ScriptedTracker path(c.path);
    path.Manoeuvres() = tracker.Manoeuvres();
    NetworkCursor check;
    check.InitNode(later, 0, 0, 1);
    check.Reset(later, 0, false, kNone, 1, &path);
    std::vector<int> visits;
    for (; check.IsValid(); check.Next()) visits.push_back(check.GetIndex());
    const bool listed = !visits.empty() && visits.back() == 0;
    EXPECT_EQ(!listed, c.refused) << c.name;
    EXPECT_EQ(path.Position(), 0u) << c.name;
  }
  // Forward searches do not look up recorded manoeuvres.
  ScriptedTracker forward_path({2, 3});
  forward_path.Manoeuvres() = tracker.Manoeuvres();
  NetworkCursor forward;
  forward.Reset(later, 0, true, kNone, 1, &forward_path);
  ASSERT_TRUE(forward.IsValid());
  EXPECT_EQ(forward.GetIndex(), 0);
}

TEST(NetworkCursor, LinkFields) {
  PageSource source;
  RecordParts parts = FourTwoWay();
  parts.links[1] = Link(ElementId{0, 512}, 3, 2, 5, /*flagged=*/true, 0x8007);
  parts.link_ids = {100, 5000, -1, 4999};
  source.Put(0, Build(parts).bytes);
  RecordParts target = FourTwoWay();
  target.node_number = 4242;
  source.Put(512, Build(target).bytes);
  source.m_optimisation_start = 5000;

  NetworkCursor cursor;
  cursor.InitNode(source, 2, 1, 1);
  ASSERT_TRUE(cursor.IsValid());
  EXPECT_EQ(cursor.GetLength(), 35);  // bit 15 of the length word is not part of the length
  EXPECT_EQ(cursor.GetLinkId(), 5000);
  EXPECT_TRUE(cursor.IsOptimised());
  EXPECT_EQ(cursor.GetTargetRef(), (ElementRef{ElementId{0, 512}, -1, 2}));
  EXPECT_EQ(cursor.TargetNode(), 4242);
  EXPECT_EQ(cursor.ReverseLink(), 5);
  EXPECT_TRUE(cursor.IsFlagged());
  EXPECT_EQ(cursor.GetIndexByte(), 1);
  cursor.InitNode(source, 2, 2, 1);
  EXPECT_FALSE(cursor.IsOptimised()) << "id -1";
  EXPECT_FALSE(cursor.IsFlagged());
  EXPECT_EQ(cursor.TargetNode(), -1) << "the target offset holds no record";
  cursor.InitNode(source, 2, 3, 1);
  EXPECT_FALSE(cursor.IsOptimised()) << "below the start";
}

TEST(NetworkCursor, RoadClassValueAndAttributes) {
  const struct {
    uint16_t class_word;
    bool additional;
    int32_t road_class;
    uint32_t attributes;
  } cases[] = {
      {0x6C80, false, 25, 0x20000001u},  // class 25, bit 12 clear, attribute code 3
      {0x6C80, true, 281, 0x20000041u},
      {static_cast<uint16_t>((17 << 7) | 0x1000 | (5 << 13)), true, 17 + 0x20 + 0x400, 0x20000106u},
      {static_cast<uint16_t>((17 << 7) | 0x1000 | (5 << 13)), false, 17, 0x20000002u},
      {static_cast<uint16_t>((4 << 7) | 0x1000 | (1 << 13)), true, 4 + 0x20 + 0x40, 0x80000004u},
      {static_cast<uint16_t>((4 << 7) | 0x1000 | (6 << 13)), true, 4 + 0x20, 0x80000004u},
      {static_cast<uint16_t>((4 << 7) | 0x1000), true, 4 + 0x20, 0x80000000u},  // code 0: no additional bits
  };
  for (const auto& c : cases) {
    RecordParts parts = FourTwoWay();
    parts.links[0].class_word = c.class_word;
    PageSource source;
    source.Put(0, Build(parts).bytes);
    source.m_additional = c.additional;
    NetworkCursor cursor;
    cursor.InitNode(source, 0, 0, 1);
    EXPECT_EQ(cursor.GetRoadClass(), c.road_class) << std::hex << c.class_word << " " << c.additional;
    EXPECT_EQ(cursor.GetAttributes(), c.attributes) << std::hex << c.class_word << " " << c.additional;
  }
}

// A record whose rules lie in its class words alone is judged through a table made once per vehicle type and
// direction; a rule list that names no link of the record sends the same links through every rule one at a time.
// Both must visit the same links for every class-word value the rules read (road class, flag, direction code),
// every vehicle type, both directions, with and without an entry link and a turn byte.
TEST(NetworkCursor, ClassWordTableAgreesWithEveryRule) {
  size_t walks = 0;
  for (uint32_t road_class = 0; road_class < 32; ++road_class) {
    for (const bool flagged : {false, true}) {
      RecordParts plain;
      plain.node_number = 7;
      for (uint32_t i = 0; i < 5; ++i) {
        plain.links.push_back(Link(ElementId{0, static_cast<uint16_t>(512 + 32 * i)}, road_class, i % 4, i, flagged));
        plain.link_ids.push_back(static_cast<int32_t>(100 + i));
      }
      const RecordParts turned = With(plain, [](RecordParts& p) { p.turns = {MakeTurnByte(1, 2)}; });
      for (const RecordParts& fast : {plain, turned}) {
        // Link 15 is no link of a five-link record: the list changes no verdict, only the way to it.
        const RecordParts listed =
            With(fast, [](RecordParts& p) { p.list_c = {LinkRuleEntry::Make(15, 1, 0, 0)}; });
        for (int vehicle = 0; vehicle <= 13; ++vehicle) {
          for (const bool forward : {true, false}) {
            for (const int entry : {kNone, -1, 1, 2, 15}) {
              ++walks;
              EXPECT_EQ(Visits(fast, forward, entry, vehicle), Visits(listed, forward, entry, vehicle))
                  << "class " << road_class << (flagged ? " flagged" : "") << (fast.turns.empty() ? "" : " turn byte")
                  << ", type " << vehicle << (forward ? ", forward" : ", backward") << ", entry " << entry;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(walks, 32u * 2 * 2 * 14 * 2 * 5);
}

// The verdicts of a record's links belong to that record: a cursor whose element moves on (without a Reset) walks
// the new record by its own rules, and a Reset for another vehicle type or direction judges the links again.
TEST(NetworkCursor, VerdictsFollowTheRecordAndTheAim) {
  const RecordParts first = Crossing({{3, 2}, {3, 3}, {3, 1}, {3, 2}});
  const RecordParts second = Crossing({{3, 3}, {3, 2}, {26, 2}});
  PageSource source;
  source.Put(0, Build(first).bytes);
  source.Put(200, Build(second).bytes);
  NetworkCursor cursor;
  cursor.Reset(source, 0, true, kNone, 1, nullptr);
  ASSERT_EQ(cursor.GetIndex(), 0);
  source.AimAt(ElementId{0, 200});
  std::vector<int> seen;
  for (cursor.Next(); cursor.IsValid(); cursor.Next()) seen.push_back(cursor.GetIndex());
  EXPECT_EQ(seen, (std::vector<int>{1})) << "the second record's links after the move";
  source.AimAt(ElementId{0, 0});
  const struct {
    bool forward;
    int vehicle;
    std::vector<int> expected;
  } aims[] = {{true, 1, {0, 2, 3}}, {false, 1, {3, 1, 0}}, {true, 9, {0, 1, 2, 3}}, {true, 1, {0, 2, 3}}};
  for (const auto& aim : aims) {
    seen.clear();
    for (cursor.Reset(source, 0, aim.forward, kNone, aim.vehicle, nullptr); cursor.IsValid(); cursor.Next()) {
      seen.push_back(cursor.GetIndex());
    }
    EXPECT_EQ(seen, aim.expected) << (aim.forward ? "forward" : "backward") << ", type " << aim.vehicle;
  }
}

TEST(NetworkCursor, EmptyAndMissingRecords) {
  PageSource source;
  source.Put(0, Build(Crossing({{3, 3}, {3, 3}, {3, 3}})).bytes);
  NetworkCursor cursor;
  // Every link closed: a forward walk ends at once, past the last link.
  cursor.Reset(source, 0, true, kNone, 1, nullptr);
  EXPECT_FALSE(cursor.IsValid());
  EXPECT_EQ(cursor.GetIndex(), 3);
  cursor.Next();
  EXPECT_EQ(cursor.GetIndex(), 3) << "Next off the links stays";
  // InitNode stands on the link whatever the rules say, and off the record's links it is not valid.
  EXPECT_TRUE(cursor.InitNode(source, 0, 1, 1));
  EXPECT_TRUE(cursor.IsValid());
  cursor.InitNode(source, 0, 5, 1);
  EXPECT_FALSE(cursor.IsValid());

  // No record (link count 0) and a record that runs past its page.
  source.AimAt(ElementId{0, 300});
  cursor.Reset(source, 0, false, kNone, 1, nullptr);
  EXPECT_EQ(cursor.GetIndex(), -1);
  EXPECT_FALSE(cursor.IsValid());
  std::vector<uint8_t> cut = Build(FourTwoWay()).bytes;  // 68 bytes
  cut.resize(40);
  PageSource tight(40);
  tight.Put(0, cut);
  cursor.Reset(tight, 0, true, kNone, 1, nullptr);
  EXPECT_FALSE(cursor.IsValid());
  EXPECT_EQ(cursor.GetLength(), 0);
  EXPECT_EQ(cursor.GetLinkId(), -1);
  EXPECT_EQ(cursor.TargetNode(), -1);
}

// A link target's node number is read by the record check alone: it answers -1 exactly where the check finds no
// record, for records with and without turn and rule blocks, cut at every length, and for a header of no links.
TEST(NetworkCursor, TargetNodeNumberTakesTheRecordCheck) {
  RecordParts blocks = FourTwoWay();
  blocks.turns = {0x10, 0x21};
  blocks.list_b = {{0, {0, 1, 3}}};
  blocks.upper = ElementId{3, 4};
  const RecordParts records[] = {FourTwoWay(), blocks,
                                 With(FourTwoWay(), [](RecordParts& p) { p.node_number = kMaxNodeNumber; })};
  for (const RecordParts& parts : records) {
    const std::vector<uint8_t> bytes = Build(parts).bytes;
    for (size_t available = 0; available <= bytes.size() + 4; ++available) {
      std::vector<uint8_t> page(bytes);
      page.resize(std::max(available, bytes.size()));
      const CursorRecord record = CursorRecord::Check(ElementId{0, 0}, page.data(), available);
      const int32_t expected = record.IsPresent() ? static_cast<int32_t>(parts.node_number) : -1;
      EXPECT_EQ(CursorRecord::CheckedNodeNumber(page.data(), available), expected) << available << " bytes";
      EXPECT_EQ(expected >= 0, available >= bytes.size()) << available << " bytes";
    }
  }
  const std::vector<uint8_t> empty(64, 0);
  EXPECT_EQ(CursorRecord::CheckedNodeNumber(empty.data(), empty.size()), -1) << "no links";
  EXPECT_EQ(CursorRecord::CheckedNodeNumber(nullptr, 64), -1);
}

TEST(NetworkCursor, TakesTheLayoutItsSourceCheckedAlready) {
  // The source's layout wins over the bytes: an element checked its record once, when it attached to it.
  const auto built = Build(FourTwoWay());
  PageSource source;
  source.Put(0, built.bytes);
  RecordLayout two_links = built.layout;
  two_links.link_count = 2;
  source.PassLayout(two_links);
  NetworkCursor cursor;
  cursor.Reset(source, 0, true, kNone, 0, nullptr);
  int links = 0;
  for (; cursor.IsValid(); cursor.Next()) ++links;
  EXPECT_EQ(links, 2);
}

// Corrupt rule blocks: good records with one field patched, walked by every vehicle type in both directions.
TEST(NetworkCursor, CorruptRuleBlocksAreWalkedSafely) {
  RecordParts parts = FourTwoWay();
  parts.list_a = {{0, {2, 1}}};
  parts.list_b = {{0, {0, 1, 3}}, {0, {1, 2, 3, 4, 5, 6}}};
  parts.list_c = {LinkRuleEntry::Make(1, 1, 4, 0)};
  parts.list_d = {LinkRuleEntry::Make(2, 3, 2, 0)};
  const auto good = Build(parts);
  const uint32_t block = good.layout.rule_block;
  const uint32_t list_b = block + 8;
  const struct {
    const char* name;
    uint32_t at;
    uint8_t value;
  } patches[] = {
      {"list lengths over k", block, 2},
      {"item count past the list", list_b, 0x0F},
      {"item longer than its list", list_b + 1 + 4, 0x1F},  // second item: m = 15
      {"sequence element past the link count", list_b + 2, 0x9F},
      {"turn into link 15", list_b + 1, 0xF3},
  };
  for (const auto& patch : patches) {
    std::vector<uint8_t> bytes = good.bytes;
    bytes[patch.at] = patch.value;
    PageSource source;
    source.Put(0, bytes);
    for (int vehicle : {0, 1, 2, 3, 4, 9, 12}) {
      for (bool forward : {true, false}) {
        for (int entry : {0, 1, 2, 15, kNone}) {
          ScriptedTracker tracker({1, 3, 2});
          NetworkCursor cursor;
          cursor.Reset(source, 0, forward, entry, vehicle, &tracker);
          int steps = 0;
          for (; cursor.IsValid() && steps < 8; cursor.Next()) {
            ++steps;
            cursor.GetDirection();
            cursor.LinkKind();
            cursor.TargetNode();
          }
          EXPECT_LE(steps, 4) << patch.name;
        }
      }
    }
  }
}

}  // namespace

// SeekLink answers as the walk of the links from where the cursor stands (IsValid, Next, the first with the id)
// and leaves the cursor where that walk stops: for node cursors at several links, ids that repeat, ids that are
// missing, and for search cursors whose rules refuse links that carry the id.
TEST(NetworkCursor, SeekLinkStopsWhereTheWalkOfTheLinksStops) {
  // Links 1 and 3 are one-way against a forward search of type 1; ids 100, 101, 102, 101, 100, 105.
  RecordParts parts = Crossing({{3, 2}, {3, 3}, {3, 2}, {3, 3}, {3, 2}, {3, 2}});
  parts.link_ids = {100, 101, 102, 101, 100, 105};
  PageSource source;
  source.Put(0, Build(parts).bytes);
  const struct {
    bool node;   // InitNode at `start`, else Reset for a forward search
    int start;
    int vehicle;
    int32_t id;
    bool found;
    int index;
  } cases[] = {
      {true, 0, 0, 100, true, 0},   {true, 0, 0, 101, true, 1},   {true, 2, 0, 101, true, 3},
      {true, 1, 1, 100, true, 4},   {true, 5, 12, 105, true, 5},  {true, 0, 0, 104, false, 6},
      {true, 5, 0, 100, false, 6},  {true, 9, 0, 100, false, 9},  {false, 0, 1, 101, false, 6},
      {false, 0, 1, 100, true, 0},  {false, 0, 9, 101, true, 1},  {false, 0, 1, 105, true, 5},
  };
  for (const auto& c : cases) {
    NetworkCursor walked;
    NetworkCursor sought;
    for (NetworkCursor* cursor : {&walked, &sought}) {
      if (c.node) {
        cursor->InitNode(source, 0, c.start, c.vehicle);
      } else {
        cursor->Reset(source, 0, true, kNone, c.vehicle, nullptr);
      }
    }
    bool found = false;
    for (; walked.IsValid(); walked.Next()) {
      if (walked.GetLinkId() == c.id) {
        found = true;
        break;
      }
    }
    const std::string name = std::string(c.node ? "node" : "search") + " cursor from " + std::to_string(c.start) +
                             ", type " + std::to_string(c.vehicle) + ", id " + std::to_string(c.id);
    EXPECT_EQ(found, c.found) << name;
    EXPECT_EQ(walked.GetIndex(), c.index) << name;
    EXPECT_EQ(sought.SeekLink(c.id), c.found) << name;
    EXPECT_EQ(sought.GetIndex(), c.index) << name;
    EXPECT_EQ(sought.IsValid(), c.found) << name;
    if (c.found) {
      EXPECT_EQ(sought.GetTargetRef(), walked.GetTargetRef()) << name;
    }
  }
  // No record there (link count 0): nothing to find, the cursor stays.
  source.AimAt(ElementId{0, 300});
  NetworkCursor empty;
  empty.InitNode(source, 0, 0, 0);
  EXPECT_FALSE(empty.SeekLink(100));
  EXPECT_EQ(empty.GetIndex(), 0);
}

// SeekLinkStopsHere tells, for a node cursor at link j, whether a node cursor at link 0 seeking the id of link j
// stops at j: on ids that repeat, at link 0 and later, a later copy is never the stop.
TEST(NetworkCursor, SeekLinkStopsHereAgreesWithSeekLinkFromTheFirstLink) {
  std::vector<RecordParts> records;
  records.push_back(Crossing({{3, 2}, {3, 3}, {3, 2}, {3, 3}, {3, 2}, {3, 2}}));
  records.back().link_ids = {100, 101, 102, 101, 100, 105};
  records.push_back(Crossing({{3, 3}, {3, 3}, {3, 3}, {3, 3}}));
  records.back().link_ids = {201, 200, 200, 201};
  for (size_t r = 0; r < records.size(); ++r) {
    const RecordParts& parts = records[r];
    PageSource source;
    source.Put(0, Build(parts).bytes);
    for (int vehicle : {0, 1}) {
      for (int j = 0; j < static_cast<int>(parts.link_ids.size()); ++j) {
        NetworkCursor at_link;
        at_link.InitNode(source, 0, j, vehicle);
        NetworkCursor sought;
        sought.InitNode(source, 0, 0, vehicle);
        const bool stops = sought.SeekLink(parts.link_ids[static_cast<size_t>(j)]) && sought.GetIndex() == j;
        EXPECT_EQ(at_link.SeekLinkStopsHere(), stops) << "record " << r << ", type " << vehicle << ", link " << j;
        EXPECT_EQ(at_link.GetIndex(), j) << "record " << r << ", type " << vehicle << ", link " << j;
      }
    }
    // A search cursor, and a node cursor past its links, cannot tell.
    NetworkCursor search;
    search.Reset(source, 0, true, kNone, 1, nullptr);
    EXPECT_FALSE(search.SeekLinkStopsHere()) << "record " << r;
    NetworkCursor past;
    past.InitNode(source, 0, static_cast<int>(parts.link_ids.size()), 0);
    EXPECT_FALSE(past.SeekLinkStopsHere()) << "record " << r;
  }
}
