// House numbers: parsing from UTF-16 text, the side lists, parity, the packed form, the address database's
// distance, and matching through the engine's one matcher.
#include "handheld/address/house_numbers.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/codepage.h"

namespace {

using server::ParseHouseNumber;

TEST(HouseNumbers, ParsesAsTheCConversionWithALetter) {
  struct Case {
    const char16_t* text;
    uint16_t number;
    uint8_t suffix;
    size_t end;
  };
  const Case cases[] = {
      {u"0", 0, 0, 1},
      {u"65535", 65535, 0, 5},
      {u"65534b", 65534, 'B', 5},
      {u"70000", 4464, 0, 5},  // low 16 bits
      {u"12 b", 12, 0, 2},     // the character after the digits is a blank
      {u"  +7a", 7, 'A', 4},
      {u"-5", 65531, 0, 2},
      {u"x12", 0, 0, 0},
      {u"", 0, 0, 0},
      {u"12\u00e9", 12, 0xC9, 2},       // a letter of the code page, upper-cased
      {u"12\u0436", 12, 0, 2},          // a letter the code page lacks: no suffix
      {u"99999999999z", 65535, 0, 11},  // saturated: no number, so no letter
      {u"0a", 0, 0, 1},                 // no number, no letter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.text));
    HouseNumber number;
    EXPECT_EQ(ParseHouseNumber(c.text, number), c.end);
    EXPECT_EQ(number.number, c.number);
    EXPECT_EQ(number.suffix, c.suffix);
  }
  // The suffix is left as it was when there is no letter.
  HouseNumber kept{0, 'Q'};
  ParseHouseNumber(u"5", kept);
  EXPECT_EQ(kept.suffix, 'Q');
}

TEST(HouseNumbers, SideListsHoldTheLowestAndHighest) {
  struct Case {
    const char16_t* text;
    std::vector<HouseNumber> side;
  };
  const Case cases[] = {
      {u"2 20", {{2, 0}, {20, 0}}},
      {u"20 2", {{2, 0}, {20, 0}}},
      {u"12-20", {{12, 0}}},  // only the first number of a word counts
      {u"3a 7", {{3, 'A'}, {7, 0}}},
      {u"5 5", {{5, 0}}},
      {u"1 9 3", {{1, 0}, {9, 0}}},
      {u"", {}},
      {u"0 65535 x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.text));
    HouseNumberArray side;
    server::ParseHouseNumberList(side, c.text);
    EXPECT_EQ(side, c.side);
  }
}

TEST(HouseNumbers, ParityPackingAndDistance) {
  EXPECT_FALSE(server::AllEven({}));
  EXPECT_FALSE(server::AllOdd({}));
  EXPECT_TRUE(server::AllEven({{0, 0}, {65535, 0}}));  // invalid numbers only pass both
  EXPECT_TRUE(server::AllOdd({{0, 0}, {65535, 0}}));
  EXPECT_TRUE(server::AllEven({{2, 0}, {20, 'A'}}));
  EXPECT_FALSE(server::AllOdd({{1, 0}, {2, 0}}));
  EXPECT_TRUE(server::IsOdd({7, 'B'}));
  EXPECT_TRUE(server::IsEven({8, 0}));

  EXPECT_EQ(server::PackHouseNumber({12, 'B'}), 0x0042000Cu);
  EXPECT_EQ(server::UnpackHouseNumber(0x0042000Cu), (HouseNumber{12, 'B'}));

  struct Case {
    HouseNumber a;
    HouseNumber b;
    int32_t distance;
    int32_t engine;  // the engine's difference, which does not count the letter
  };
  const Case cases[] = {
      {{12, 'A'}, {10, 0}, 3, 2}, {{12, 0}, {10, 0}, 2, 2},   {{10, 'B'}, {10, 'A'}, 1, 1},
      {{10, 'A'}, {10, 0}, 1, 1}, {{10, 0}, {10, 0}, 0, 0},   {{10, 0}, {12, 'C'}, -2, -2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(server::HouseNumberDistance(c.a, c.b), c.distance);
    EXPECT_EQ(HouseNumberDifference(c.a, c.b), c.engine);
  }
}

TEST(HouseNumbers, MatchingSidesOfAStreet) {
  struct Case {
    const char* what;
    HouseNumberInfo info;
    HouseNumber wanted;
    bool found;
    HouseNumberPosition position;
  };
  HouseNumberInfo descending;
  descending.scheme = 2;
  descending.left = {{20, 0}, {2, 0}};  // built directly: the list parser puts the lower first
  HouseNumberInfo lettered;
  lettered.scheme = 2;
  lettered.left = {{10, 'A'}, {10, 'D'}};
  const Case cases[] = {
      {"8 in 2..20", server::MakeHouseNumberInfo(2, u"2 20", u""), {8, 0}, true, {3, 10}},
      {"9 in 2..20 (no parity check)", server::MakeHouseNumberInfo(2, u"2 20", u""), {9, 0}, true, {3, 10}},
      {"8 in 20..2", descending, {8, 0}, true, {6, 10}},
      {"10B in 10A..10D", lettered, {10, 'B'}, true, {1, 4}},
      {"7 odd side", server::MakeHouseNumberInfo(3, u"1 15", u"2 30"), {7, 0}, true, {3, 8}},
      {"8 even side", server::MakeHouseNumberInfo(3, u"1 15", u"2 30"), {8, 0}, true, {3, 15}},
      {"31 on neither", server::MakeHouseNumberInfo(3, u"1 15", u"2 30"), {31, 0}, false, {0, 1}},
      {"scheme 0 never matches", server::MakeHouseNumberInfo(0, u"1 15", u"2 30"), {7, 0}, false, {0, 1}},
      {"scheme 1 never matches", server::MakeHouseNumberInfo(1, u"1 15", u""), {7, 0}, false, {0, 1}},
      {"one number", server::MakeHouseNumberInfo(2, u"5", u""), {5, 0}, true, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HouseNumberPosition position;
    EXPECT_EQ(c.info.Locate(c.wanted, position), c.found);
    if (c.found) {
      EXPECT_EQ(position, c.position);
    }
  }
}

TEST(HouseNumbers, TheDatabaseCountsALetteredNumberPastThePlainOne) {
  // One matcher, two distance rules: 14A is the sixth position from 10 for the database, the fifth for the engine.
  const HouseNumberInfo info = server::MakeHouseNumberInfo(2, u"10 14A", u"");
  HouseNumberPosition database;
  HouseNumberPosition engine;
  ASSERT_TRUE(server::ContainsHouseNumber(info, {12, 0}, database));
  ASSERT_TRUE(info.Locate({12, 0}, engine));
  EXPECT_EQ(database, (HouseNumberPosition{2, 6}));
  EXPECT_EQ(engine, (HouseNumberPosition{2, 5}));
  // Without letters the rules agree.
  const HouseNumberInfo plain = server::MakeHouseNumberInfo(2, u"2 20", u"");
  ASSERT_TRUE(server::ContainsHouseNumber(plain, {8, 0}, database));
  EXPECT_EQ(database, (HouseNumberPosition{3, 10}));
}

TEST(HouseNumbers, CopiesOwnTheirSides) {
  HouseNumberInfo a = server::MakeHouseNumberInfo(3, u"1 15", u"2 30");
  HouseNumberInfo b;
  b = a;
  EXPECT_EQ(b.scheme, a.scheme);
  EXPECT_EQ(b.left, a.left);
  EXPECT_EQ(b.right, a.right);
  EXPECT_EQ(b.interpolate, 1);
  b.left[0].number = 99;
  EXPECT_EQ(a.left[0].number, 1);
}

}  // namespace
