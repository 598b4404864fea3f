// Road numbers: the per-country prefixes and colours with their fallbacks, and the label text rule.
#include "display/road_number_labels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RoadNumberTable, PrefixesAndColoursWithFallbacks) {
  struct Case {
    int32_t country;
    uint32_t type;
    const char* prefix;
    COLORREF box;
    COLORREF text;
  };
  const Case cases[] = {
      {17, 1010, "A", 0xFF0000, 0xFFFFFF},    // blue box, white text
      {17, 1020, "B", 0x00C8FF, 0},           // amber box, black text
      {17, 1030, "B", 0x00C8FF, 0},           // 1030 shares the second entry
      {99, 1010, "A", 0xFF0000, 0xFFFFFF},    // unknown country: country 17's entries
      {0, 1020, "B", 0x00C8FF, 0},            // no country looked up: the fallback too
      {0x10011, 1010, "A", 0xFF0000, 0xFFFFFF},  // only the low 16 bits name the country (17)
      {24, 1020, "SS", 0xFF0000, 0xFFFFFF},
      {48, 1020, "A", 0x00FF00, 0x00C8FF},
      {34, 1020, "", 0xFFFFFF, 0},            // an empty prefix is an entry, not a fallback
      {20, 1010, "", 0, 0},
      {17, 1015, "", 0, 0},                   // not a road-number type
      {17, 1000, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.country) + " / " + std::to_string(c.type));
    EXPECT_EQ(RoadNumberPrefix(c.country, c.type), c.prefix);
    EXPECT_EQ(RoadNumberColors(c.country, c.type), (BoxColors{c.box, c.text}));
  }
}

TEST(RoadNumberText, NumbersOfThePrefixLastFirst) {
  struct Case {
    const char* numbers;
    const char* prefix;
    const char* expected;
  };
  const Case cases[] = {
      {"B27/E45", "B", "B27"},
      {"E45/A7", "A", "A7"},
      {"A1/A7", "A", "A7/A1"},
      {"AB", "A", ""},               // no digit within three characters of the prefix
      {"A--7", "A", ""},
      {"A-7", "A", "A-7"},
      {"E45/A7", "", "A7"},          // without a prefix the European number gives way
      {"E45", "", ""},
      {"E-45/B2", "", "B2"},
      {"B2/E45", "", "B2"},          // cut at the first "/E"
      {"EXIT/B2", "", "EXIT/B2"},     // E without a digit near it stays
      {"", "A", ""},
      {"", "", ""},
      {"xA7", "A", "A7"},            // the character before the prefix is dropped with the rest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.numbers) + " with '" + c.prefix + "'");
    EXPECT_EQ(RoadNumberLabelText(c.numbers, c.prefix), c.expected);
  }
}

}  // namespace
