// Cursors over a store's elements in both builds: targets and reverse links lead between real records of a level
// file, the cursor follows its element when the element moves, and a link target outside the level gives no record.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/test_seed.h"
#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "routing/network/road_network_store.h"
#include "routing/network/tests/support/cursor_sources.h"
#include "routing/network/tests/support/store_fixture.h"

namespace {

using store_test::TestLevel;

const GeoPoint kOrigin{8.4f, 49.0f};

// A - B - C eastwards, 100 m apart: roads 11 (A-B) and 12 (B-C).
class CursorStoreTest : public store_test::StoreFixture {
 protected:
  // Read whole, or paged with a budget of `paged_kb` kilobytes.
  void Build(bool target_outside_level = false, uint32_t paged_kb = 0) {
    for (int i = 0; i < 3; ++i) {
      const GeoPoint p = kOrigin.OffsetMetres(100.0f * i, 0.0f);
      m_level.AddCrossing(p.x, p.y);
    }
    m_level.AddRoad(kA, kB, 11, 20);
    m_level.AddRoad(kB, kC, 12, 20);
    ASSERT_TRUE(m_level.Layout());
    if (target_outside_level) {
      // C's only link names page 99, far past the level's last page.
      const ElementId c = m_level.Id(kC);
      StoreElementId(m_level.Bytes().data() + FilePosition(c, m_level.PageSize()) + 4, ElementId{99, 0});
    }
    auto file = m_level.Open(m_folder.Path(), "level0", m_link, 0x7FFFFFFF, paged_kb);
    ASSERT_TRUE(file);
    ASSERT_TRUE(m_store->AddPart(std::move(file)));
  }

  ElementRef Ref(int crossing) const { return ElementRef{m_level.Id(crossing), -1, 0}; }

  static constexpr int kA = 0, kB = 1, kC = 2;
  TestLevel m_level;
};

TEST_F(CursorStoreTest, TargetsAndReverseLinksLeadBetweenRecords) {
  Build();
  ElementPtr b = m_store->GetElement(Ref(kB));
  ASSERT_TRUE(b && b->IsValid());
  // The test level's links carry direction code 0, which vehicle type 0 may use forward.
  CursorPtr cursor = m_store->CreateCursor(b, true, NetworkCursor::kNoEntryLink, 0, nullptr);
  ASSERT_TRUE(cursor);
  struct Seen {
    int32_t id;
    ElementRef target;
    int32_t node;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (; cursor->IsValid(); cursor->Next()) {
    seen.push_back({cursor->GetLinkId(), cursor->GetTargetRef(), cursor->TargetNode()});
  }
  EXPECT_EQ(seen, (std::vector<Seen>{{11, Ref(kA), kA}, {12, Ref(kC), kC}}));
  EXPECT_EQ(cursor->GetRef(), Ref(kB));

  // Following a link and then its reverse index comes back to the start, through the element the cursor reads.
  ElementPtr walker = m_store->GetElement(Ref(kB));
  CursorPtr on_link = m_store->CreateNodeCursor(walker, 1, 1);
  ASSERT_TRUE(on_link && on_link->IsValid());
  EXPECT_EQ(on_link->GetLength(), 100);
  const int32_t reverse = on_link->ReverseLink();
  walker->MoveTo(on_link->GetTargetRef());
  // The cursor follows the element: the same index now reads C's record.
  EXPECT_EQ(on_link->GetRef(), Ref(kC));
  on_link->InitNode(*walker, walker->GetPart(), reverse, 1);
  ASSERT_TRUE(on_link->IsValid());
  EXPECT_EQ(on_link->GetLinkId(), 12);
  EXPECT_EQ(on_link->GetTargetRef(), Ref(kB));
}

// A rule cursor reads the links of a level held in memory straight from the record; it must still answer what the
// record holds, follow its element when the element moves, and ignore other elements moving. The paged level reads
// through the file on every use and answers the same.
class RuleCursorTest : public CursorStoreTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(RuleCursorTest, FollowsItsElementOnly) {
  const uint32_t paged_kb = GetParam();
  Build(false, paged_kb);
  ASSERT_EQ(m_store->PartAt(0)->IsHeldWhole(), paged_kb == 0);
  const ElementPtr b = m_store->GetElement(Ref(kB));
  const CursorPtr cursor = m_store->CreateCursor(b, true, NetworkCursor::kNoEntryLink, 0, nullptr);
  ASSERT_TRUE(b && cursor);
  struct Seen {
    int32_t id;
    ElementRef target;
    int32_t length;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  const ElementPtr other = m_store->GetElement(Ref(kA));
  for (; cursor->IsValid(); cursor->Next()) {
    // Another element taking another record between the reads changes nothing.
    other->MoveTo(Ref(seen.empty() ? kC : kA));
    seen.push_back({cursor->GetLinkId(), cursor->GetTargetRef(), cursor->GetLength()});
  }
  EXPECT_EQ(seen, (std::vector<Seen>{{11, Ref(kA), 100}, {12, Ref(kC), 100}}));
  EXPECT_EQ(cursor->GetLinkId(), -1);
  EXPECT_EQ(cursor->GetTargetRef(), (ElementRef{ElementId::None(), -1, 0}));
  EXPECT_EQ(cursor->GetLength(), 0);

  // Moved with its element, the cursor reads the same index of C's record (one link, road 12).
  cursor->Reset(*b, 0, true, NetworkCursor::kNoEntryLink, 0, nullptr);
  ASSERT_TRUE(cursor->IsValid());
  EXPECT_EQ(cursor->GetLinkId(), 11);
  b->MoveTo(Ref(kC));
  ASSERT_TRUE(cursor->IsValid());
  EXPECT_EQ(cursor->GetLinkId(), 12);
  EXPECT_EQ(cursor->GetTargetRef(), Ref(kB));
  cursor->Next();
  EXPECT_FALSE(cursor->IsValid());
}

INSTANTIATE_TEST_SUITE_P(WholeAndPaged, RuleCursorTest, ::testing::Values(0u, 1u));

// Cursors reading in place share their element and outlive it or not in any order: each still follows the element
// while both live, and neither end leaves the other holding a dangling link (the sanitizer build checks).
TEST_F(CursorStoreTest, CursorsAndElementsEndInAnyOrder) {
  Build();
  ASSERT_TRUE(m_store->PartAt(0)->IsHeldWhole());
  const auto aim = [](NetworkCursor& cursor, NetworkElement& element) {
    cursor.Reset(element, 0, true, NetworkCursor::kNoEntryLink, 0, nullptr);
  };
  {
    // The second cursor takes over the element; the first still follows it when it moves.
    const ElementPtr b = m_store->GetElement(Ref(kB));
    const CursorPtr first = m_store->CreateCursor(b, true, NetworkCursor::kNoEntryLink, 0, nullptr);
    const CursorPtr second = m_store->CreateCursor(b, true, NetworkCursor::kNoEntryLink, 0, nullptr);
    ASSERT_TRUE(first && second && first->IsValid() && second->IsValid());
    b->MoveTo(Ref(kC));
    for (const CursorPtr& cursor : {first, second}) {
      ASSERT_TRUE(cursor->IsValid());
      EXPECT_EQ(cursor->GetLinkId(), 12);
      cursor->Next();
      EXPECT_FALSE(cursor->IsValid());
    }
    // One cursor over two elements in turn, then back: each element move reaches only what the cursor reads now.
    const ElementPtr a = m_store->GetElement(Ref(kA));
    aim(*first, *a);
    b->MoveTo(Ref(kB));
    EXPECT_EQ(first->GetLinkId(), 11);
    aim(*first, *b);
    a->MoveTo(Ref(kC));
    EXPECT_EQ(first->GetLinkId(), 11);
  }
  {
    // The cursor goes first, then its element moves.
    const ElementPtr b = m_store->GetElement(Ref(kB));
    CursorPtr cursor = m_store->CreateCursor(b, true, NetworkCursor::kNoEntryLink, 0, nullptr);
    ASSERT_TRUE(cursor && cursor->IsValid());
    cursor = nullptr;
    b->MoveTo(Ref(kC));
    EXPECT_EQ(b->GetLinkCount(), 1u);
  }
  {
    // The element goes first (its part changes, then it is released); the cursor is aimed anew and then goes.
    ElementPtr b = m_store->GetElement(Ref(kB));
    const CursorPtr cursor = m_store->CreateCursor(b, true, NetworkCursor::kNoEntryLink, 0, nullptr);
    ASSERT_TRUE(cursor && cursor->IsValid());
    b->MoveTo(ElementRef{m_level.Id(kB), -1, 5});
    EXPECT_FALSE(cursor->IsValid()) << "the store has no part 5";
    b = nullptr;
    const ElementPtr c = m_store->GetElement(Ref(kC));
    aim(*cursor, *c);
    ASSERT_TRUE(cursor->IsValid());
    EXPECT_EQ(cursor->GetLinkId(), 12);
  }
}

// The walk that reads a level held whole in place (usable links by bit search) takes the same links in the same
// order as the walk through the page cache, which judges the record anew on every use: for every record, both
// directions, the vehicle types with rules of their own and several entry links, on direction codes, road classes
// and flags drawn at random, with and without a path tracker whose manoeuvres refuse some flagged links of backward
// walks, and also when the element moves to another record in the middle of the walk.
TEST_F(CursorStoreTest, InPlaceWalkTakesThePagedWalksLinks) {
  const uint32_t seed = platform::testing::TestSeed("cursor walk");
  std::mt19937 random(seed);
  // A 5 x 5 grid, every crossing joined to its east and north neighbours, and some one-way links across.
  constexpr int kSide = 5;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const GeoPoint p = kOrigin.OffsetMetres(100.0f * x, 100.0f * y);
      m_level.AddCrossing(p.x, p.y);
    }
  }
  int32_t road = 100;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int here = y * kSide + x;
      if (x + 1 < kSide) m_level.AddRoad(here, here + 1, road++, 20);
      if (y + 1 < kSide) m_level.AddRoad(here, here + kSide, road++, 20);
      if (x + 1 < kSide && y + 1 < kSide && random() % 3 == 0) m_level.AddLink(here, here + kSide + 1, road++, 28);
    }
  }
  ASSERT_TRUE(m_level.Layout());
  // Direction codes 0 to 3 and road classes with rules of their own (24, 26) among plain ones, keeping the
  // reverse link index.
  constexpr uint16_t kClasses[] = {3, 5, NetworkCursor::kClassOpenAtCode0, 26};
  for (int i = 0; i < kSide * kSide; ++i) {
    uint8_t* record = m_level.Bytes().data() + FilePosition(m_level.Id(i), m_level.PageSize());
    const uint32_t links = RecordHeader{LoadU32(record)}.LinkCount();
    for (uint32_t l = 0; l < links; ++l) {
      uint8_t* class_word = record + kRecordHeaderBytes + kLinkEntryBytes * l + 6;
      const uint16_t word = static_cast<uint16_t>((LoadU16(class_word) & 0x78u) | (random() % 4) |
                                                  (kClasses[random() % 4] << 7));
      StoreU16(class_word, word);
    }
  }
  // Flags from a generator of their own, so that the draws above stay as they were for a seed.
  std::mt19937 flag_random(seed + 1);
  for (int i = 0; i < kSide * kSide; ++i) {
    uint8_t* record = m_level.Bytes().data() + FilePosition(m_level.Id(i), m_level.PageSize());
    const uint32_t links = RecordHeader{LoadU32(record)}.LinkCount();
    for (uint32_t l = 0; l < links; ++l) {
      uint8_t* class_word = record + kRecordHeaderBytes + kLinkEntryBytes * l + 6;
      if (flag_random() % 2 == 0) StoreU16(class_word, static_cast<uint16_t>(LoadU16(class_word) | 0x4u));
    }
  }
  // A record right after the level's end, in the end's page, which no walk in file order may take.
  RecordParts past_end;
  past_end.node_number = kSide * kSide;
  PackedNetworkRecord to_first;
  to_first.target = m_level.Id(0);
  to_first.length_word = 4;
  to_first.class_word = static_cast<uint16_t>(2u | (3u << 7));
  past_end.links = {to_first};
  past_end.link_ids = {99};
  const std::optional<std::vector<uint8_t>> past_end_bytes = BuildRecord(past_end);
  ASSERT_TRUE(past_end_bytes);
  const ElementId end = m_level.End();
  const bool planted = end.offset + past_end_bytes->size() + 4 < m_level.PageSize();
  if (planted) {
    std::copy(past_end_bytes->begin(), past_end_bytes->end(),
              m_level.Bytes().begin() + static_cast<std::ptrdiff_t>(FilePosition(end, m_level.PageSize())));
  }
  auto whole_file = m_level.Open(m_folder.Path(), "whole", m_link);
  auto paged_file = m_level.Open(m_folder.Path(), "paged", m_link, 0x7FFFFFFF, 1);
  ASSERT_TRUE(whole_file && paged_file);
  ASSERT_TRUE(m_store->AddPart(std::move(whole_file)));
  NetworkStorePtr paged_store{new RoadNetworkStore};
  paged_store->SetEngineLink(m_link.ptr);
  ASSERT_TRUE(paged_store->AddPart(std::move(paged_file)));
  ASSERT_TRUE(m_store->PartAt(0)->IsHeldWhole());
  ASSERT_FALSE(paged_store->PartAt(0)->IsHeldWhole());

  struct Walker {
    ElementPtr element;
    CursorPtr cursor;
  };
  const auto make = [&](RoadNetworkStore& store) {
    Walker w;
    w.element = store.GetElement(Ref(0));
    w.cursor = store.CreateCursor(w.element, true, NetworkCursor::kNoEntryLink, 1, nullptr);
    return w;
  };
  Walker whole = make(*m_store);
  Walker paged = make(*paged_store);
  ASSERT_TRUE(whole.element && whole.cursor && paged.element && paged.cursor);
  struct Seen {
    int32_t index;
    int32_t id;
    ElementRef target;
    int32_t length;
    int32_t direction;
    int32_t node;
    int32_t reverse;
    int32_t road_class;
    uint32_t attributes;
    bool flagged;
    int32_t kind;
    bool operator==(const Seen&) const = default;
  };
  const auto here = [](const NetworkCursor& c) {
    return Seen{c.GetIndex(),     c.GetLinkId(),    c.GetTargetRef(), c.GetLength(),
                c.GetDirection(), c.TargetNode(),   c.ReverseLink(),  c.GetRoadClass(),
                c.GetAttributes(), c.IsFlagged(),   c.LinkKind()};
  };
  // The path that led here, newest link first, and manoeuvres stored under every crossing: a flagged link 0 or 1
  // whose target is any crossing matches them along the path and is refused backward; link 2's does not match.
  const auto make_tracker = [&] {
    auto tracker = std::make_unique<cursor_test::ScriptedTracker>(std::vector<int32_t>{2, 1});
    for (int r = 0; r < kSide * kSide; ++r) {
      tracker->Manoeuvres().emplace(m_level.Id(r), std::vector<uint16_t>{0, 2});
      tracker->Manoeuvres().emplace(m_level.Id(r), std::vector<uint16_t>{1, 2, 1});
      tracker->Manoeuvres().emplace(m_level.Id(r), std::vector<uint16_t>{2, 9});
    }
    return tracker;
  };
  // One search step at crossing `i`; with `jump`, the element moves on to crossing `jump` after the first link.
  const auto walk = [&](Walker& w, int i, bool forward, int32_t entry, int32_t vehicle, int jump, bool track) {
    std::vector<Seen> seen;
    w.element->MoveTo(Ref(i));
    NetworkCursor& c = *w.cursor;
    const std::unique_ptr<cursor_test::ScriptedTracker> tracker = track ? make_tracker() : nullptr;
    for (c.Reset(*w.element, 0, forward, entry, vehicle, tracker.get()); c.IsValid(); c.Next()) {
      seen.push_back(here(c));
      if (jump >= 0 && seen.size() == 1) w.element->MoveTo(Ref(jump));
    }
    seen.push_back(here(c));
    return seen;
  };
  size_t visited = 0;
  // Links the tracker's manoeuvres refused in backward walks (each tracked walk follows its untracked twin).
  size_t refused = 0;
  size_t untracked_count = 0;
  for (int i = 0; i < kSide * kSide; ++i) {
    for (const bool forward : {true, false}) {
      for (const int32_t vehicle : {0, 1, 3, NetworkCursor::kTwoWayType, NetworkCursor::kUnrestrictedType}) {
        for (const int32_t entry : {NetworkCursor::kNoEntryLink, 0, 1, 2}) {
          for (const int jump : {-1, (i + 7) % (kSide * kSide)}) {
            for (const bool track : {false, true}) {
              const std::vector<Seen> expected = walk(paged, i, forward, entry, vehicle, jump, track);
              const auto where = [&] {
                return ::testing::Message() << "crossing " << i << (forward ? " forward" : " backward")
                                            << " vehicle " << vehicle << " entry " << entry << " jump " << jump
                                            << (track ? " tracked" : "") << " seed " << seed;
              };
              ASSERT_EQ(walk(whole, i, forward, entry, vehicle, jump, track), expected) << where();
              visited += expected.size() - 1;
              if (track && !forward) refused += untracked_count - (expected.size() - 1);
              untracked_count = expected.size() - 1;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(visited, 1000u) << "the draws leave too few usable links to compare";
  EXPECT_GT(refused, 50u) << "the manoeuvres refuse too few flagged links to compare";

  // In file order, as a walk over the whole level goes: the element's step to the next record (inline within a
  // page of a level held whole, through the file across pages) meets the same records in the same order, each
  // walked forward with vehicle type 1, and stops at the level's end although a record follows it in its page.
  using Visit = std::pair<ElementId, std::vector<Seen>>;
  const auto walk_file = [&](Walker& w) {
    std::vector<Visit> records;
    NetworkCursor& c = *w.cursor;
    for (w.element->MoveTo(ElementRef{ElementId{0, 0}, -1, 0}); w.element->IsValid(); w.element->Next()) {
      std::vector<Seen> seen;
      for (c.Reset(*w.element, 0, true, NetworkCursor::kNoEntryLink, 1, nullptr); c.IsValid(); c.Next()) {
        seen.push_back(here(c));
      }
      records.emplace_back(w.element->GetRef().id, std::move(seen));
    }
    return records;
  };
  const std::vector<Visit> in_file_order = walk_file(paged);
  ASSERT_EQ(in_file_order.size(), static_cast<size_t>(kSide * kSide)) << "seed " << seed;
  EXPECT_GT(in_file_order.back().first.page, 0u) << "the level should span pages";
  EXPECT_TRUE(walk_file(whole) == in_file_order) << "seed " << seed << (planted ? " (record past the end)" : "");
}

// After every move the element's layout is the record's own and its in-place record is the one a direct walk may
// read, whatever the record before carried: records with an upper word, a turn block or a rule list follow plain
// ones, met in file order and by jumps in a mixed order. Cursor walks over the level held whole take the paged
// walks' links there.
TEST_F(CursorStoreTest, ElementLayoutIsTheRecordsAfterEveryMove) {
  // A street of 12 crossings; by index modulo 4: plain, with an upper word, with a turn block, with list C.
  constexpr int kCount = 12;
  for (int i = 0; i < kCount; ++i) {
    const GeoPoint p = kOrigin.OffsetMetres(100.0f * i, 0.0f);
    m_level.AddCrossing(p.x, p.y);
  }
  for (int i = 0; i + 1 < kCount; ++i) m_level.AddRoad(i, i + 1, 200 + i, 20);
  for (int i = 0; i < kCount; ++i) {
    if (i % 4 == 1) m_level.SetUpper(i, ElementId{0, 8});
    // From link 0 into link 1: refused to a walk entered by link 0.
    if (i % 4 == 2) m_level.SetTurns(i, {MakeTurnByte(0, 1)});
    // Link 1 is closed to vehicle type 1 (kind 1).
    if (i % 4 == 3) m_level.SetKinds(i, {LinkRuleEntry::Make(1, 1, 1, 0)});
  }
  ASSERT_TRUE(m_level.Layout());
  auto whole_file = m_level.Open(m_folder.Path(), "whole", m_link);
  auto paged_file = m_level.Open(m_folder.Path(), "paged", m_link, 0x7FFFFFFF, 1);
  ASSERT_TRUE(whole_file && paged_file);
  ASSERT_TRUE(whole_file->IsHeldWhole());
  ASSERT_TRUE(m_store->AddPart(std::move(whole_file)));
  NetworkStorePtr paged_store{new RoadNetworkStore};
  paged_store->SetEngineLink(m_link.ptr);
  ASSERT_TRUE(paged_store->AddPart(std::move(paged_file)));
  ElementPtr whole = m_store->GetElement(Ref(0));
  ElementPtr paged = paged_store->GetElement(Ref(0));
  ASSERT_TRUE(whole && paged);
  CursorPtr whole_cursor = m_store->CreateCursor(whole, true, NetworkCursor::kNoEntryLink, 1, nullptr);
  CursorPtr paged_cursor = paged_store->CreateCursor(paged, true, NetworkCursor::kNoEntryLink, 1, nullptr);
  ASSERT_TRUE(whole_cursor && paged_cursor);

  const auto links = [](NetworkElement& element, NetworkCursor& c, int32_t entry) {
    std::vector<std::pair<int32_t, int32_t>> seen;
    for (c.Reset(element, 0, true, entry, 1, nullptr); c.IsValid(); c.Next()) {
      seen.emplace_back(c.GetIndex(), c.GetLinkId());
    }
    return seen;
  };
  size_t checked = 0;
  const auto check = [&](const char* how) {
    ASSERT_TRUE(whole->IsValid() && paged->IsValid()) << how;
    const ElementHandle& handle = whole->Handle();
    const ElementId id = handle.Position();
    NetworkFile& file = *handle.File();
    const std::optional<RecordLayout> expected = ComputeRecordLayout(file.Address(id), file.PageSize() - id.offset);
    ASSERT_TRUE(expected) << how;
    const std::string where = std::string(how) + " " + std::to_string(id.page) + "." + std::to_string(id.offset);
    // Asked before the layout, which a move may leave to be completed.
    EXPECT_EQ(handle.InPlaceRecordData(), expected->rule_lists == 0 ? file.Address(id) : nullptr) << where;
    const RecordLayout& layout = handle.Layout();
    const auto fields = [](const RecordLayout& l) {
      return std::vector<uint32_t>{l.header.word, l.link_count, l.entry_bytes, l.turn_block, l.rule_block,
                                   l.upper_word,  l.link_ids,   l.size,        l.rule_lists};
    };
    EXPECT_EQ(fields(layout), fields(*expected)) << where;
    for (const int32_t entry : {NetworkCursor::kNoEntryLink, 0}) {
      EXPECT_EQ(links(*whole, *whole_cursor, entry), links(*paged, *paged_cursor, entry)) << where;
    }
    ++checked;
  };
  whole->MoveTo(Ref(0));
  paged->MoveTo(Ref(0));
  for (; whole->IsValid(); whole->Next(), paged->Next()) check("in file order");
  EXPECT_FALSE(paged->IsValid());
  // Every step of 5 meets the kinds in another order.
  for (int k = 0; k < kCount; ++k) {
    const int i = (5 * k) % kCount;
    whole->MoveTo(Ref(i));
    paged->MoveTo(Ref(i));
    check("jumped to");
  }
  EXPECT_EQ(checked, 2u * kCount);
}

TEST_F(CursorStoreTest, TargetOutsideTheLevelHasNoRecord) {
  Build(/*target_outside_level=*/true);
  ElementPtr c = m_store->GetElement(Ref(kC));
  ASSERT_TRUE(c && c->IsValid());
  CursorPtr cursor = m_store->CreateNodeCursor(c, 0, 1);
  ASSERT_TRUE(cursor && cursor->IsValid());
  EXPECT_EQ(cursor->GetTargetRef(), (ElementRef{ElementId{99, 0}, -1, 0}));
  EXPECT_EQ(cursor->TargetNode(), -1);
  c->MoveTo(cursor->GetTargetRef());
  EXPECT_FALSE(c->IsValid());
  EXPECT_FALSE(cursor->IsValid()) << "the cursor reads the moved element, which has no record";
}

}  // namespace
