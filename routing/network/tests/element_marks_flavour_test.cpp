// The routing module's element marks in both builds: how references resolve to anchored entries, the stored value
// byte the store hands to the route search, one record per distinct mark, and removal.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "routing/network/element_marks.h"
#include "routing/network/network_cursor.h"
#include "routing/network/network_element.h"
#include "routing/network/road_network_store.h"
#include "routing/network/tests/support/store_fixture.h"

namespace {

using store_test::TestLevel;

const GeoPoint kOrigin{8.4f, 49.0f};
constexpr int32_t kWhole = static_cast<int32_t>(element_reference::kWholeElement);
constexpr int32_t kFirst = static_cast<int32_t>(element_reference::kFromFirstVertex);
constexpr int32_t kBoth = kWhole | kFirst;

// A - B - C northwards, 250 m apart: segments 11 (A-B) and 12 (B-C), shapes drawn from south to north. The engine
// also knows 77, a shape far from every crossing (the store finds no link for it), and 78, an object without shape
// points.
class ElementMarksTest : public store_test::StoreFixture {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      const GeoPoint p = kOrigin.OffsetMetres(0.0f, 250.0f * i);
      m_level.AddCrossing(p.x, p.y);
    }
    m_level.AddRoad(kA, kB, 11, 50);
    m_level.AddRoad(kB, kC, 12, 50);
    AddLevel(m_level);
    m_link.link->geometries[77] = {{20.0f, 10.0f}, {20.01f, 10.0f}};
    m_link.link->geometries[78] = {};
  }

  // The value the store reports for the link `link_id` leaving `crossing`, searched in `direction`; null when none.
  const MarkValue* FindMark(int crossing, int32_t link_id, int direction = 0) {
    const ElementPtr element = m_store->GetElement(ElementRef{m_level.Id(crossing), -1, 0});
    for (CursorPtr cursor = m_store->CreateNodeCursor(element, 0, 0); cursor->IsValid(); cursor->Next()) {
      if (cursor->GetLinkId() == link_id) return m_store->FindMark(*cursor, direction);
    }
    ADD_FAILURE() << "no link " << link_id << " at crossing " << crossing;
    return nullptr;
  }

  bool Mark(std::vector<int32_t> references, uint8_t value, MarkMode mode = MarkMode::kPercent) {
    return m_marks.Mark(m_store.Get(), *m_link.link, references, value, mode);
  }
  bool Unmark(std::vector<int32_t> references) { return m_marks.Unmark(m_store.Get(), *m_link.link, references); }

  static constexpr int kA = 0, kB = 1, kC = 2;
  TestLevel m_level;
  ElementMarks m_marks;
};

TEST(MarkByte, HalvesTheValueAndPutsTheModeInBitSeven) {
  struct Case {
    uint8_t value;
    MarkMode mode;
    uint8_t byte;
    int effective;
  };
  const Case cases[] = {
      {1, MarkMode::kPercent, 0x00, 0},   {5, MarkMode::kPercent, 0x02, 4},  {255, MarkMode::kPercent, 0x7F, 254},
      {0, MarkMode::kSpeed, 0x80, 0},     {1, MarkMode::kSpeed, 0x80, 0},    {5, MarkMode::kSpeed, 0x82, 4},
      {255, MarkMode::kSpeed, 0xFF, 254}, {100, MarkMode::kPercent, 50, 100},
  };
  for (const Case& c : cases) {
    const uint8_t byte = MarkByte(c.value, c.mode);
    EXPECT_EQ(byte, c.byte) << int{c.value};
    const MarkValue value(byte);
    EXPECT_EQ(value.Value(), c.effective) << int{c.value};
    EXPECT_EQ(value.IsSpeed(), c.mode == MarkMode::kSpeed) << int{c.value};
  }
}

TEST_F(ElementMarksTest, ReferencesAnchorByTheirTopBits) {
  const GeoPoint first = m_level.Position(kA);
  const GeoPoint last = m_level.Position(kB);
  struct Case {
    int32_t reference;
    GeoPoint anchor;
    bool directional;
  };
  const Case cases[] = {
      {11 | kWhole, first, false},
      {11 | kFirst, first, true},
      {11, last, true},
      {11 | kBoth, last, true},
      // Bits 28 and 29 belong to no id: they are dropped.
      {11 | 0x30000000 | kWhole, first, false},
  };
  for (const Case& c : cases) {
    ResolvedMark resolved;
    ASSERT_TRUE(ResolveReferences(std::vector<int32_t>{c.reference}, *m_link.link, resolved)) << std::hex << c.reference;
    ASSERT_EQ(resolved.entries.size(), 1u);
    EXPECT_EQ(resolved.entries[0].source_id, 11);
    EXPECT_EQ(resolved.entries[0].anchor, c.anchor) << std::hex << c.reference;
    EXPECT_EQ(resolved.directional, c.directional) << std::hex << c.reference;
  }
  // One directional reference makes the whole list directional; entries keep the references' order.
  ResolvedMark mixed;
  ASSERT_TRUE(ResolveReferences(std::vector<int32_t>{12 | kWhole, 11}, *m_link.link, mixed));
  ASSERT_EQ(mixed.entries.size(), 2u);
  EXPECT_EQ(mixed.entries[0], (MarkEntry{12, m_level.Position(kB)}));
  EXPECT_EQ(mixed.entries[1], (MarkEntry{11, last}));
  EXPECT_TRUE(mixed.directional);
}

TEST_F(ElementMarksTest, UnknownAndShapelessElementsMarkNothing) {
  struct Case {
    const char* what;
    std::vector<int32_t> references;
    size_t entries;
  };
  const Case cases[] = {
      {"unknown ids", {500 | kWhole, 0x0FFFFFFF, -1}, 0},
      {"no shape points", {78 | kWhole}, 0},
      {"empty list", {}, 0},
      {"one known among unknown", {500 | kWhole, 11 | kWhole, 78}, 1},
  };
  for (const Case& c : cases) {
    ResolvedMark resolved;
    EXPECT_EQ(ResolveReferences(c.references, *m_link.link, resolved), c.entries != 0) << c.what;
    EXPECT_EQ(resolved.entries.size(), c.entries) << c.what;
    if (c.entries == 0) {
      EXPECT_FALSE(Mark(c.references, 5)) << c.what;
      EXPECT_FALSE(Unmark(c.references)) << c.what;
      EXPECT_TRUE(m_marks.Records().empty()) << c.what;
      EXPECT_EQ(m_store->GetMarkCount(0), 0) << c.what;
    }
  }
  // An unknown element beside a known one is skipped; the known one is marked.
  EXPECT_TRUE(Mark({500 | kWhole, 11 | kWhole}, 5));
  ASSERT_EQ(m_marks.Records().size(), 1u);
  EXPECT_EQ(m_marks.Records()[0].entries.size(), 1u);
  // Without a network nothing is marked, even for known elements.
  EXPECT_FALSE(m_marks.Mark(nullptr, *m_link.link, std::vector<int32_t>{12 | kWhole}, 5, MarkMode::kPercent));
  EXPECT_FALSE(m_marks.Unmark(nullptr, *m_link.link, std::vector<int32_t>{11 | kWhole}));
  EXPECT_EQ(m_marks.Records().size(), 1u);
}

TEST_F(ElementMarksTest, TheStoreReportsTheStoredValueOnBothDirectionsOfAWholeElement) {
  struct Case {
    uint8_t value;
    MarkMode mode;
    int effective;
  };
  const Case cases[] = {{1, MarkMode::kPercent, 0}, {5, MarkMode::kPercent, 4}, {255, MarkMode::kSpeed, 254}};
  for (const Case& c : cases) {
    ElementMarks marks;
    ASSERT_TRUE(marks.Mark(m_store.Get(), *m_link.link, std::vector<int32_t>{11 | kWhole}, c.value, c.mode));
    for (const auto& [crossing, direction] : {std::pair{kA, 0}, std::pair{kB, 0}, std::pair{kA, 1}}) {
      const MarkValue* value = FindMark(crossing, 11, direction);
      ASSERT_NE(value, nullptr) << int{c.value} << " from " << crossing;
      EXPECT_EQ(value, marks.Records()[0].value.get());
      EXPECT_EQ(value->Value(), c.effective);
      EXPECT_EQ(value->IsSpeed(), c.mode == MarkMode::kSpeed);
    }
    EXPECT_EQ(FindMark(kB, 12), nullptr);
    EXPECT_FALSE(marks.Unmark(m_store.Get(), *m_link.link, std::vector<int32_t>{11 | kWhole}));
    EXPECT_EQ(FindMark(kA, 11), nullptr) << int{c.value};
    EXPECT_EQ(m_store->GetMarkCount(0), 0);
  }
}

TEST_F(ElementMarksTest, MarkingTheSameReferencesAgainRewritesTheOneRecord) {
  ASSERT_TRUE(Mark({11 | kWhole, 12 | kWhole}, 100, MarkMode::kSpeed));
  const int32_t store_entries = m_store->GetMarkCount(0);
  ASSERT_GT(store_entries, 0);
  const MarkValue* shared = FindMark(kB, 12);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->Value(), 100);

  EXPECT_TRUE(Mark({11 | kWhole, 12 | kWhole}, 5));
  ASSERT_EQ(m_marks.Records().size(), 1u);
  EXPECT_EQ(m_store->GetMarkCount(0), store_entries);
  // The store holds the same byte, so it sees the new value without being told.
  EXPECT_EQ(FindMark(kB, 12), shared);
  EXPECT_EQ(shared->Load(), 0x02);
  EXPECT_FALSE(shared->IsSpeed());
}

TEST_F(ElementMarksTest, TheSecondMarkAnswersTrueWhateverTheStoreAnsweredFirst) {
  // The engine knows 77, but no link of the network lies at its shape.
  EXPECT_FALSE(Mark({77 | kWhole}, 20));
  ASSERT_EQ(m_marks.Records().size(), 1u);
  EXPECT_TRUE(Mark({77 | kWhole}, 40));
  ASSERT_EQ(m_marks.Records().size(), 1u);
  EXPECT_EQ(m_marks.Records()[0].value->Value(), 40);
}

TEST_F(ElementMarksTest, DistinctReferenceListsAreDistinctMarks) {
  struct Case {
    const char* what;
    std::vector<int32_t> first;
    std::vector<int32_t> second;
  };
  const Case cases[] = {
      {"another order", {11 | kWhole, 12 | kWhole}, {12 | kWhole, 11 | kWhole}},
      // Same anchor (the first vertex), different directional flags.
      {"whole against bit 30", {11 | kWhole}, {11 | kFirst}},
      {"a sublist", {11 | kWhole, 12 | kWhole}, {11 | kWhole}},
      {"the other end", {11}, {11 | kFirst}},
  };
  for (const Case& c : cases) {
    ElementMarks marks;
    EXPECT_TRUE(marks.Mark(m_store.Get(), *m_link.link, c.first, 30, MarkMode::kPercent)) << c.what;
    EXPECT_TRUE(marks.Mark(m_store.Get(), *m_link.link, c.second, 60, MarkMode::kPercent)) << c.what;
    ASSERT_EQ(marks.Records().size(), 2u) << c.what;
    EXPECT_EQ(marks.Records()[0].value->Value(), 30) << c.what;
    EXPECT_EQ(marks.Records()[1].value->Value(), 60) << c.what;
    // Removing one leaves the other in place, in the store too.
    EXPECT_FALSE(marks.Unmark(m_store.Get(), *m_link.link, c.first)) << c.what;
    ASSERT_EQ(marks.Records().size(), 1u) << c.what;
    EXPECT_EQ(marks.Records()[0].value->Value(), 60) << c.what;
    EXPECT_GT(m_store->GetMarkCount(0), 0) << c.what;
    EXPECT_FALSE(marks.Unmark(m_store.Get(), *m_link.link, c.second)) << c.what;
    EXPECT_TRUE(marks.Records().empty()) << c.what;
    EXPECT_EQ(m_store->GetMarkCount(0), 0) << c.what;
  }
}

TEST_F(ElementMarksTest, UnmarkAnswersFalseAndRemovesOnlyAnExactMatch) {
  ASSERT_TRUE(Mark({11 | kWhole, 12 | kWhole}, 5));
  const int32_t store_entries = m_store->GetMarkCount(0);
  // Another order and another direction match nothing: nothing changes.
  EXPECT_FALSE(Unmark({12 | kWhole, 11 | kWhole}));
  EXPECT_FALSE(Unmark({11 | kFirst, 12 | kWhole}));
  EXPECT_EQ(m_marks.Records().size(), 1u);
  EXPECT_EQ(m_store->GetMarkCount(0), store_entries);
  ASSERT_NE(FindMark(kA, 11), nullptr);
  // The exact list removes the mark from the list and the store, and still answers false.
  EXPECT_FALSE(Unmark({11 | kWhole, 12 | kWhole}));
  EXPECT_TRUE(m_marks.Records().empty());
  EXPECT_EQ(m_store->GetMarkCount(0), 0);
  EXPECT_EQ(FindMark(kA, 11), nullptr);
  EXPECT_EQ(FindMark(kB, 12), nullptr);
  // A second removal finds nothing.
  EXPECT_FALSE(Unmark({11 | kWhole, 12 | kWhole}));
}

TEST_F(ElementMarksTest, TheStoresShareKeepsTheValueAliveAfterTheListIsCleared) {
  ASSERT_TRUE(Mark({11 | kWhole}, 9));
  m_marks.Clear();
  const MarkValue* value = FindMark(kA, 11);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->Value(), 8);
}

}  // namespace
