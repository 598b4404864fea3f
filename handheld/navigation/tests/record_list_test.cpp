#include "handheld/navigation/record_list.h"

#include <gtest/gtest.h>

namespace {

RecordList::Record Fields(std::u16string a, std::u16string b = u"") {
  return RecordList::Record{std::move(a), std::move(b), u"", u"", u"", u""};
}

// The record indices of the matches, in match order.
std::vector<int32_t> Order(const RecordList& list) {
  std::vector<int32_t> order;
  for (size_t i = 0; i < list.MatchCount(); ++i) {
    int32_t index = -1;
    EXPECT_TRUE(list.GetMatchIndex(i, index));
    order.push_back(index);
  }
  return order;
}

TEST(RecordList, FilterFindsTextAnywhereBestPositionFirstStableAtOnePosition) {
  RecordList list;
  list.Add(Fields(u"Bahnhofstraße", u"Bindlach"));  // 0: "BIND" at 13
  list.Add(Fields(u"ab", u"cd"));                    // 1: spans two fields
  list.Add(Fields(u"Bindlach", u"Hauptstraße"));     // 2: "BIND" at 0
  list.Add(Fields(u"bindlach"));                     // 3: "BIND" at 0, added after 2
  list.Add(Fields(u"München"));                      // 4
  struct Case {
    const char16_t* text;
    bool found;
    std::vector<int32_t> order;
  };
  const Case cases[] = {
      {u"", true, {0, 1, 2, 3, 4}},
      {nullptr, true, {0, 1, 2, 3, 4}},
      {u"bind", true, {2, 3, 0}},
      {u"BC", true, {1}},
      {u"MÜNCH", true, {4}},
      {u"straße", true, {0, 2}},
      {u"X", false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list.Filter(c.text), c.found) << (c.text ? "text" : "null");
    EXPECT_EQ(Order(list), c.order);
    EXPECT_EQ(list.IsValid(), !c.order.empty());
  }
}

TEST(RecordList, CursorWalksToTheEndAndAddressesMatches) {
  RecordList empty;
  EXPECT_TRUE(empty.Filter(u""));
  EXPECT_FALSE(empty.IsValid());
  EXPECT_FALSE(empty.Next());

  RecordList list;
  list.Add(Fields(u"one"));
  list.Add(Fields(u"two"));
  ASSERT_TRUE(list.Filter(u"O"));  // both, "one" first
  RecordList::Record record;
  ASSERT_TRUE(list.GetCurrent(record));
  EXPECT_EQ(record[0], u"one");
  EXPECT_TRUE(list.Next());
  ASSERT_TRUE(list.GetCurrent(record));
  EXPECT_EQ(record[0], u"two");
  EXPECT_TRUE(list.Next());  // onto the end
  EXPECT_FALSE(list.IsValid());
  EXPECT_FALSE(list.GetCurrent(record));
  EXPECT_FALSE(list.Next());

  EXPECT_TRUE(list.SetMatch(1, Fields(u"zwei")));
  EXPECT_FALSE(list.SetMatch(2, Fields(u"drei")));
  EXPECT_FALSE(list.GetMatch(2, record));
  ASSERT_TRUE(list.Filter(u""));
  ASSERT_TRUE(list.GetMatch(1, record));
  EXPECT_EQ(record[0], u"zwei");  // the record itself changed, not a copy in the match
  list.ClearMatches();
  EXPECT_FALSE(list.IsValid());
  EXPECT_EQ(list.RecordCount(), 2u);
}

}  // namespace
