#include "handheld/navigation/record_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Seeded random records against a plain scan and a stable sort: many matches at few positions, and a few matches of
// which one lies far into a long record. Besides three letters the alphabet has units sharing a byte with them
// (U+4142 holds the bytes of "B" and "A") and one whose first byte in memory may be zero (U+0100).
TEST(RecordList, FilterOrderAgreesWithAPlainScanAndStableSort) {
  struct Case {
    size_t records;
    size_t longest;
    size_t long_record_length;  // the first record's run of C before its random text; 0: none
  };
  const Case cases[] = {{300, 40, 0}, {300, 40, 5000}, {8, 6, 3000}, {1, 1, 0}};
  const std::u16string_view kAlphabet = u"ABCABC\u4142\u4241\u0100";
  uint32_t seed = 48;
  for (const Case& c : cases) {
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(c.records) + " records");
      std::mt19937 random(seed++);
      RecordList list;
      std::vector<std::u16string> texts;
      for (size_t r = 0; r < c.records; ++r) {
        // The long record is all C but for its random tail: its matches lie far in.
        std::u16string text;
        if (r == 0 && c.long_record_length > 0) text.assign(c.long_record_length, u'C');
        const size_t length = random() % (c.longest + 1);
        for (size_t i = 0; i < length; ++i) text += kAlphabet[random() % kAlphabet.size()];
        texts.push_back(text);
        list.Add(Fields(text));
      }
      for (const char16_t* wanted : {u"A", u"BC", u"CAB", u"AAAA", u"\u4142", u"\u4142B", u"\u0100A", u"B\u4241"}) {
        std::vector<std::pair<size_t, int32_t>> expected;
        for (size_t r = 0; r < texts.size(); ++r) {
          const size_t at = texts[r].find(wanted);
          if (at != std::u16string::npos) expected.push_back({at, static_cast<int32_t>(r)});
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<int32_t> order;
        for (const auto& [at, record] : expected) order.push_back(record);
        EXPECT_EQ(list.Filter(wanted), !order.empty());
        EXPECT_EQ(Order(list), order);
      }
    }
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

  ASSERT_NE(list.RecordOfMatch(1), nullptr);
  EXPECT_EQ((*list.RecordOfMatch(1))[0], u"two");
  EXPECT_EQ(list.RecordOfMatch(2), nullptr);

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
