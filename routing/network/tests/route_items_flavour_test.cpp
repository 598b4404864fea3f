// Chains of optimised links, the travel time of expanded stretches in both builds, and the link mark table.
#include "routing/network/route_items.h"

#include <gtest/gtest.h>

#include "foundation/file_pool.h"
#include "foundation/tests/fsr_test_support.h"
#include "routing/network/network_flavour.h"

namespace {

class ChainTest : public ::testing::Test {
 protected:
  // Writes the optimised-to-simple table {key, source id} in the given order (the writer sorts stably by key, so
  // the records of one key keep their order) and opens it.
  void Open(std::vector<fsr_test::IdPair> records) {
    const std::string path = m_folder.Path() + "/o2s.fsr";
    ASSERT_TRUE(fsr_test::WriteIdTable(path, std::move(records)));
    ASSERT_TRUE(m_table.Open(path.c_str()));
  }

  platform::testing::TempFolder m_folder{"store_chain"};
  FsrTable m_table{FilePool::Create(64)};
};

TEST_F(ChainTest, OddIdReadsTheEvenChainBackwards) {
  Open({{40, 11}, {38, 7}, {40, 12}, {38, 0}, {40, 0}, {44, 21}, {44, 0}, {44, 99}});
  struct Case {
    int32_t id;
    std::vector<int32_t> chain;
  };
  const Case cases[] = {
      {40, {11, 12}},
      {41, {12, 11}},
      {38, {7}},
      {39, {7}},
      // The even reading stops at the closing record; the odd one reads every record of the key.
      {44, {21}},
      {45, {0, 21}},
      {42, {}},
      {43, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadChain(m_table, c.id), c.chain) << "id " << c.id;
}

TEST(ChainReading, ClosedTableGivesEmptyChain) {
  FsrTable closed;
  EXPECT_TRUE(ReadChain(closed, 40).empty());
}

TEST(ExpandedTravelTime, RoundsAsTheBuildDoes) {
  // 250 m at 100 km/h: 8.9999998 s in double on the desktop, 9 s in single precision on the handheld.
  EXPECT_EQ(ExpandedTravelTime(250, 100.0f), kHandheldNetwork ? 9 : 8);
  // 3.6 as a float lies just below 3.6, so an exact quotient truncates one lower in both builds.
  EXPECT_EQ(ExpandedTravelTime(1000, 36.0f), 99);
  EXPECT_EQ(ExpandedTravelTime(0, 50.0f), 0);
  // A speed of 0 would divide by zero: no time.
  EXPECT_EQ(ExpandedTravelTime(250, 0.0f), 0);
}

TEST(ShareTravelTime, SplitsByLengthKeepingTheTotal) {
  std::vector<RouteItem> items(4);
  items[0].travel_time = 77;  // outside the range: untouched
  items[1].length = 100;
  items[2].length = 200;
  items[3].length = 0;
  ShareTravelTime(items, 1, 4, 1000);
  EXPECT_EQ(items[0].travel_time, 77);
  EXPECT_EQ(items[1].travel_time, 333);
  // The second ends at the whole time: 667, not its own truncated share of 666.
  EXPECT_EQ(items[2].travel_time, 667);
  EXPECT_EQ(items[3].travel_time, 0);

  std::vector<RouteItem> no_length(2);
  ShareTravelTime(no_length, 0, 2, 50);
  EXPECT_EQ(no_length[0].travel_time, 0);
}

std::shared_ptr<MarkValue> Value(uint8_t byte) { return std::make_shared<MarkValue>(byte); }

TEST(LinkMarkTable, LookupTakesSmallestValueOfTheMatchingDirection) {
  LinkMarkTable table(4);
  const ElementId at{2, 40};
  const auto slow = Value(0x80 | 10);  // speed 20
  const auto closed = Value(0);         // closes the link
  const auto half = Value(25);          // 50 percent
  ASSERT_TRUE(table.Insert(at, 3, 0, slow));
  ASSERT_TRUE(table.Insert(at, 3, 1, closed));
  ASSERT_TRUE(table.Insert(at, 3, 2, half));
  ASSERT_TRUE(table.Insert(ElementId{2, 44}, 3, 0, closed));  // another record
  ASSERT_TRUE(table.Insert(at, 4, 0, closed));                // another link

  struct Case {
    int direction;
    const MarkValue* expected;
  };
  // The entry is seen from the far end: a forward search (1) reads it as direction 2 and skips direction-1 entries.
  const Case cases[] = {{0, closed.get()}, {1, slow.get()}, {2, closed.get()}, {3, closed.get()}};
  for (const Case& c : cases) EXPECT_EQ(table.Find(at, 3, c.direction), c.expected) << "direction " << c.direction;
  EXPECT_EQ(table.Find(ElementId{2, 48}, 3, 0), nullptr);
  EXPECT_EQ(table.Find(ElementId{1, 40}, 3, 0), nullptr);  // a page without entries
}

TEST(LinkMarkTable, EqualValuesAnswerTheFirstInsertedAndRemovalTakesTheGivenValue) {
  LinkMarkTable table(1);
  const ElementId at{0, 8};
  const auto first = Value(20);
  const auto second = Value(20);
  ASSERT_TRUE(table.Insert(at, 1, 0, first));
  ASSERT_TRUE(table.Insert(at, 1, 0, second));
  EXPECT_EQ(table.Find(at, 1, 0), first.get());
  EXPECT_TRUE(table.Remove(at, 1, first.get()));
  EXPECT_EQ(table.Find(at, 1, 0), second.get());
  EXPECT_FALSE(table.Remove(at, 1, first.get()));
  EXPECT_TRUE(table.Remove(at, 1, nullptr));
  EXPECT_EQ(table.EntryCount(), 0u);
  EXPECT_EQ(table.Find(at, 1, 0), nullptr);
}

TEST(LinkMarkTable, TheSameMarkPlacedTwiceStillAnswersOneValue) {
  LinkMarkTable table(1);
  const auto value = Value(2);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(table.Insert(ElementId{0, 16}, 0, 1, value));
    ASSERT_TRUE(table.Insert(ElementId{0, 16}, 0, 2, value));
  }
  EXPECT_EQ(table.EntryCount(), 4u);
  EXPECT_EQ(table.Find(ElementId{0, 16}, 0, 1), value.get());
  EXPECT_EQ(table.Find(ElementId{0, 16}, 0, 2), value.get());
  // Rewriting the shared byte is seen at once.
  value->Store(0x80 | 30);
  EXPECT_EQ(table.Find(ElementId{0, 16}, 0, 0)->Value(), 60);
}

TEST(LinkMarkTable, RefusesPagesPastThePartAndWideLinkIndices) {
  LinkMarkTable table(2);
  const auto value = Value(1);
  EXPECT_FALSE(table.Insert(ElementId{2, 0}, 0, 0, value));
  EXPECT_FALSE(table.Insert(ElementId{0, 0}, 64, 0, value));
  EXPECT_FALSE(table.Remove(ElementId{2, 0}, 0, nullptr));
  EXPECT_EQ(table.Find(ElementId{0xFFFF, 0}, 0, 0), nullptr);
  EXPECT_EQ(table.EntryCount(), 0u);
}

}  // namespace
