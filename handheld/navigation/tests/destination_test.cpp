/*
 * Checks the text form of a destination, its fields joined by '|', in both directions: building it
 * from names and a position, and parsing it back into fields and display lines. A round trip ties
 * the two together, since what the builder writes must come back unchanged from the parser.
 * Smaller tests cover the helpers for trailing house numbers, runs of separators and numbers that
 * mean no house. The last test covers the line break put into a long display text.
 */
#include "handheld/navigation/destination.h"
#include "handheld/navigation/destination_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DestinationString, BuildsFieldsInOrder) {
  struct Case {
    const char* what;
    std::u16string built;
    std::u16string expected;
  };
  // A label adds one field behind the position and makes the kind 1; otherwise the kind is 2.
  // Positions have five decimals. Empty map texts become one blank, but an empty street stays
  // empty, as in "Here||". Each separator or line-break character turns into one blank, so
  // "c\r\nd" gives "c  d" and no text can add a field.
  const std::vector<Case> cases = {
      {"empty map texts are one blank each",
       BuildDestinationString(13.4f, 52.5f, u"Westport", u"Harbour Road", u"7", u"Westport", u"", u"", u"", false, u""),
       u"2|13.40000|52.50000|Westport|Harbour Road 7|Westport| | | |"},
      {"a label makes kind 1",
       BuildDestinationString(11.59591f, 50.00551f, u"Bindlach", u"Hauptstraße", u"12", u"Bindlach",
                              u"Hauptstraße/St 2183", u"95463", u"", false, u"Zuhause"),
       u"1|11.59591|50.00551|Zuhause|Bindlach|Hauptstraße 12|Bindlach|Hauptstraße/St 2183|95463| |"},
      {"the marker only when picked on the map",
       BuildDestinationString(-0.5f, -1.25f, u"Here", u"", u"", u"", u"", u"", u"", true, u""),
       u"2|-0.50000|-1.25000|Here|| | | | |<UDD>|"},
      {"separators and line breaks become blanks",
       BuildDestinationString(1, 2, u"a|b", u"c\r\nd", u"", u"e|", u"", u"", u"f\n", false, u"l|x"),
       u"1|1.00000|2.00000|l x|a b|c  d|e | | |f |"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.built, c.expected) << c.what;
}

TEST(DestinationString, ParsesDisplayLines) {
  struct Case {
    std::u16string text;
    int32_t kind;
    float x, y;
    std::u16string label, line1, line2, plain_name, house_number;
    bool user_defined;
  };
  // A longitude beyond 180 or a latitude beyond 90 degrees reads 0, while the limits themselves
  // are kept, as with 180 and -90. Letters behind a number are ignored, so " +12.5abc" gives 12.5.
  // A kind too large for 32 bits becomes the greatest value, 2147483647.
  const std::vector<Case> cases = {
      {u"2|1.00000|2.00000|Harbour Road 12|Harbour Road 12| | | | |", 2, 1, 2, u"", u"Harbour Road",
       u"Harbour Road 12", u"Harbour Road", u"12", false},
      // One word keeps its number.
      {u"2|1|2|12|12| | | | |", 2, 1, 2, u"", u"12", u"12", u"12", u"", false},
      // Kind 1 shifts every field: the label never reaches the display lines.
      {u"1|11.59591|50.00551|Zuhause|Bindlach|Hauptstraße 12|Bindlach|Hauptstraße/St 2183|95463|Bäcker|<UDD>|", 1,
       11.59591f, 50.00551f, u"Zuhause", u"Bindlach (95463), Bindlach",
       u"Hauptstraße 12 (Bäcker), Hauptstraße/St 2183",
       u"Bindlach", u"12", true},
      // One extra empty field after the object text is no marker.
      {u"2|1|2|A|B| | | | ||", 2, 1, 2, u"", u"A", u"B", u"A", u"", false},
      // Damaged text: missing fields are empty, numbers that name no position read 0.
      {u"", 0, 0, 0, u"", u"", u"", u"", u"", false},
      {u"|", 0, 0, 0, u"", u"", u"", u"", u"", false},
      {u"7|nan|1e999|x", 7, 0, 0, u"", u"x", u"", u"x", u"", false},
      {u"2|-200|91|n", 2, 0, 0, u"", u"n", u"", u"n", u"", false},
      {u"2| +12.5abc|-90|n|  ", 2, 12.5f, -90, u"", u"n", u"  ", u"n", u"", false},
      {u"99999999999|180|x", 2147483647, 180, 0, u"", u"", u"", u"", u"", false},
  };
  for (const Case& c : cases) {
    // A new result for each case, as the user_defined flag of an earlier one would stay set.
    ParsedDestination parsed;
    // Parsing reports true even for empty or damaged text, so the return value does not tell
    // whether the fields are usable.
    EXPECT_TRUE(ParseDestinationString(c.text, parsed));
    // The text is narrowed to one byte a character for the message only, so letters outside ASCII
    // may look wrong there.
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(parsed.kind, c.kind);
    EXPECT_FLOAT_EQ(parsed.x, c.x);
    EXPECT_FLOAT_EQ(parsed.y, c.y);
    EXPECT_EQ(parsed.label, c.label);
    EXPECT_EQ(parsed.line1, c.line1);
    EXPECT_EQ(parsed.line2, c.line2);
    EXPECT_EQ(parsed.plain_name, c.plain_name);
    EXPECT_EQ(parsed.house_number_text, c.house_number);
    EXPECT_EQ(parsed.user_defined, c.user_defined);
  }
}

// The parser sets the flag when it finds the marker but leaves it alone otherwise. Code that
// parses into a used result keeps the old flag.
TEST(DestinationString, UserDefinedIsNeverClearedByParsing) {
  ParsedDestination parsed;
  parsed.user_defined = true;
  ParseDestinationString(u"2|1|2|A|B| | | | |", parsed);
  EXPECT_TRUE(parsed.user_defined);
}

TEST(DestinationString, ParsingABuiltDescriptorGivesTheTextsBack) {
  // Long enough to show that neither building nor parsing cuts a name to a short fixed length.
  const std::u16string long_name(600, u'x');
  const std::u16string built =
      BuildDestinationString(11.5f, 49.9f, long_name, u"Ringstraße", u"3a", u"Köln", u"Ring", u"50667", u"Ε", true,
                             u"Büro 😀");
  ParsedDestination parsed;
  ParseDestinationString(built, parsed);
  EXPECT_EQ(parsed.kind, 1);
  EXPECT_EQ(parsed.label, u"Büro 😀");
  EXPECT_EQ(parsed.name, long_name);
  // The street comes back with its number joined on, and the number is also given by itself as
  // house_number_text.
  EXPECT_EQ(parsed.second, u"Ringstraße 3a");
  EXPECT_EQ(parsed.house_number_text, u"3a");
  EXPECT_EQ(parsed.map_city, u"Köln");
  EXPECT_EQ(parsed.map_street, u"Ring");
  EXPECT_EQ(parsed.city_qualifier, u"50667");
  EXPECT_EQ(parsed.object_text, u"Ε");
  EXPECT_TRUE(parsed.user_defined);
  EXPECT_FLOAT_EQ(parsed.x, 11.5f);
  EXPECT_FLOAT_EQ(parsed.y, 49.9f);
}

TEST(DestinationString, SplitsATrailingHouseNumber) {
  struct Case {
    std::u16string text, number, rest;
  };
  // The last word counts as a house number if it starts with a digit and a blank stands before it.
  // So "12" alone stays a name, while "  12" is all number and leaves an empty rest. Blanks behind
  // the number stay with it; those before it are dropped.
  const std::vector<Case> cases = {
      {u"Harbour Road 12", u"12", u"Harbour Road"},
      {u"Harbour Road   12b  ", u"12b  ", u"Harbour Road"},
      {u"  12", u"12", u""},
      {u"12", u"", u"12"},
      {u"Road 12b x", u"", u"Road 12b x"},
      {u"A7", u"", u"A7"},
      {u"   ", u"", u"   "},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    std::u16string text = c.text;
    // The call also shortens its argument to the rest, which is why a copy is passed and checked
    // afterwards.
    EXPECT_EQ(SplitTrailingNumber(text), c.number) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(text, c.rest);
  }
}

// Counts from the given index on: in "a|||b" index 1 starts a run of three, while index 0 is a
// letter and gives 0.
TEST(DestinationString, CountsARunOfSeparators) {
  EXPECT_EQ(CountSeparators(u"a|||b", 1), 3u);
  EXPECT_EQ(CountSeparators(u"a|||b", 0), 0u);
  EXPECT_EQ(CountSeparators(u"a|", 1), 1u);
  EXPECT_EQ(CountSeparators(u"a|", 7), 7u);
}

// 0 and 65535 mean that there is no house number; 65534 is still an ordinary one.
TEST(DestinationString, HouseNumberTextLeavesOutNumbersOfNoHouse) {
  EXPECT_EQ(HouseNumberText(HouseNumber{12, 0}), u"12");
  EXPECT_EQ(HouseNumberText(HouseNumber{65534, 0}), u"65534");
  EXPECT_EQ(HouseNumberText(HouseNumber{0, 0}), u"");
  EXPECT_EQ(HouseNumberText(HouseNumber{65535, 0}), u"");
}

}  // namespace

namespace {

TEST(DestinationLayout, BreaksAfterTheFirstSeparator) {
  struct Case {
    std::u16string text, broken;
    bool changed;
  };
  // Only the first separator gets a line break, and one blank behind it is dropped: "a,  b" keeps
  // the second blank at the start of the new line. A separator at the very end still gets its
  // break. Without a separator the text stays as it is and the result is false.
  const std::vector<Case> cases = {
      {u"Bindlach (95463), Bindlach", u"Bindlach (95463),\nBindlach", true},
      {u"a,b,c", u"a,\nb,c", true},
      {u"a,  b", u"a,\n b", true},
      {u"a,", u"a,\n", true},
      {u"no separator", u"no separator", false},
  };
  for (const Case& c : cases) {
    std::u16string text = c.text;
    EXPECT_EQ(BreakAfterSeparator(text, u','), c.changed);
    EXPECT_EQ(text, c.broken);
  }
}

}  // namespace
