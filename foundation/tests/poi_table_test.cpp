// The point-of-interest table format: what the writer writes reads back, and the parser's skip and end rules.
#include "foundation/poi_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/blowfish.h"

namespace {

// The writer and Decipher below must use the same key, or the written tables would not read back.
const PoiKey kTestKey = {'1', '2', '3', '4', '5', '6', '7', '8'};

// Passes the length along with the pointer, so a text with zero bytes in it reaches the parser
// whole.
PoiTable Parse(std::string_view text) {
  return ParsePoiTable(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Takes the bytes by value: the caller's enciphered copy stays as it was and can still be compared
// with the result.
std::vector<uint8_t> Decipher(std::vector<uint8_t> bytes) {
  Blowfish(kTestKey.data(), kTestKey.size()).DecryptInPlace(bytes.data(), bytes.size(), Blowfish::kElectronicCodeBook);
  return bytes;
}

TEST(PoiTable, WrittenRecordsReadBack) {
  // The records sit at the edges of the format: bytes above 0x7F, the longest name of 63
  // characters, the least number -1 and the largest, 2147483647. The literal is split after \xDF
  // because the escape would otherwise take the following e as one more hex digit.
  const std::vector<PoiRecord> records = {
      {"Tankstelle", 1, 2},
      {"M\xFC" "hle am Stra\xDF" "enrand", -1, -1},
      {std::string(63, 'x'), 2147483647, 0},
      {"A", 0, 7},
  };
  const auto bytes = WritePoiTable(records, kTestKey);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size() % 8, 0u);
  const std::vector<uint8_t> plain = Decipher(*bytes);
  const std::string text(plain.begin(), plain.end());
  // The first record takes 15 characters, so the 16th is already the start of the next name:
  // nothing stands between a closing # and the next record.
  EXPECT_EQ(text.substr(0, 16), "Tankstelle|1|2#M");
  EXPECT_EQ(text.find('\0') == std::string::npos ? text.size() : text.find('\0'),
            text.find_last_of('#') + 1);  // zero padding after the last record only
  // The padding is passed in as well; its first zero byte ends the list, so it must not show up as
  // a skipped piece.
  const PoiTable table = ParsePoiTable(plain);
  EXPECT_EQ(table.records, records);
  EXPECT_TRUE(table.skipped.empty());

  // Enciphered: the stored bytes are not the text.
  EXPECT_NE(*bytes, plain);
  // No records: no bytes.
  EXPECT_EQ(WritePoiTable({}, kTestKey), std::vector<uint8_t>());
}

TEST(PoiTable, WriterRefusesRecordsThatWouldNotReadBack) {
  // Each record would come back changed or not at all: a 64-character name would be cut to 63, #
  // and | would split it, a zero byte would end the list, and a number below -1 would be skipped.
  const PoiRecord bad[] = {
      {"", 1, 1},
      {std::string(64, 'x'), 1, 1},
      {"a#b", 1, 1},
      {"a|b", 1, 1},
      {std::string("a\0b", 3), 1, 1},
      {"a", -2, 1},
      {"a", 1, -2},
  };
  for (const PoiRecord& record : bad) {
    SCOPED_TRACE(record.name);
    // A good record comes first, so the writer must refuse the whole table rather than drop the
    // bad record and write the rest.
    EXPECT_FALSE(WritePoiTable({{"good", 1, 1}, record}, kTestKey));
  }
}

TEST(PoiTable, ParsesAndSkipsPieces) {
  using R = PoiSkipReason;
  struct Case {
    const char* what;
    // A std::string rather than a C string, because some cases hold zero bytes; those built from a
    // literal give its length, 13 or 19, explicitly.
    std::string text;
    std::vector<PoiRecord> records;
    std::vector<R> skipped;
  };
  // Runs of | merge and those at the ends of a piece do not count, so "|||#" has no fields and is
  // skipped with a reason. In "a|1|1##b|2|2#" the second piece has no characters at all: that ends
  // the list, and b is neither parsed nor reported.
  const Case cases[] = {
      {"plain", "a|1|2#b|3|4#", {{"a", 1, 2}, {"b", 3, 4}}, {}},
      {"no closing #", "a|1|2", {{"a", 1, 2}}, {}},
      {"runs of | count as one", "||a|||1||2||#", {{"a", 1, 2}}, {}},
      {"10,000 | in a row", "a" + std::string(10000, '|') + "1|2#", {{"a", 1, 2}}, {}},
      {"-1 is the least", "a|-1|-1#", {{"a", -1, -1}}, {}},
      {"-2", "a|-2|1#b|1|-2#c|1|1#", {{"c", 1, 1}}, {R::kNumberBelowMinusOne, R::kNumberBelowMinusOne}},
      {"12a", "a|12a|1#b|1|2#", {{"b", 1, 2}}, {R::kBadNumber}},
      {"30 digits", "a|" + std::string(30, '9') + "|1#", {}, {R::kBadNumber}},
      {"just above 32 bits", "a|2147483648|1#", {}, {R::kBadNumber}},
      {"a sign or blank is no digit", "a|+1|1#a| 1|1#a|-|1#", {}, {R::kBadNumber, R::kBadNumber, R::kBadNumber}},
      {"two fields", "a|1#b|1|1#", {{"b", 1, 1}}, {R::kFieldCount}},
      {"four fields", "a|1|2|3#", {}, {R::kFieldCount}},
      {"only separators", "|||#a|1|1#", {{"a", 1, 1}}, {R::kFieldCount}},
      {"an empty piece ends the list", "a|1|1##b|2|2#", {{"a", 1, 1}}, {}},
      {"a zero byte ends the list", std::string("a|1|1#\0b|2|2#", 13), {{"a", 1, 1}}, {}},
      {"a zero byte inside a piece ends it", std::string("a|1|1#b|2|2\0#c|3|3#", 19), {{"a", 1, 1}, {"b", 2, 2}}, {}},
      {"zero bytes", std::string(16, '\0'), {}, {}},
      {"nothing", "", {}, {}},
      {"no # in a long text", std::string(300, 'x'), {}, {R::kFieldCount}},
      {"a long name is cut", std::string(70, 'n') + "|5|6#", {{std::string(63, 'n'), 5, 6}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PoiTable table = Parse(c.text);
    EXPECT_EQ(table.records, c.records);
    // Only the reasons are compared here, in order of appearance; the position of a skipped piece
    // is checked after the loop.
    std::vector<R> reasons;
    for (const PoiSkippedPiece& piece : table.skipped) reasons.push_back(piece.reason);
    EXPECT_EQ(reasons, c.skipped);
  }
  // A skipped piece says where it is.
  const PoiTable table = Parse("a|1|1#bad#c|1|1#");
  // An assertion, since the next check indexes the first element.
  ASSERT_EQ(table.skipped.size(), 1u);
  // "bad" is piece 1 counting from 0, and it starts at byte 6, right after the six characters of
  // "a|1|1#".
  EXPECT_EQ(table.skipped[0], (PoiSkippedPiece{1, 6, R::kFieldCount}));
  EXPECT_STREQ(PoiSkipReasonText(R::kFieldCount), "not three fields");
}

TEST(PoiTable, TableCutInsideABlockLosesOnlyItsLastRecord) {
  // The records take 10, 11 and 11 characters, 32 in all. With 3 bytes cut off, at least the first
  // 24 bytes are still whole blocks, and the second record ends at byte 21, so two records must
  // survive.
  const std::vector<PoiRecord> records = {{"Erste", 1, 1}, {"Zweite", 2, 2}, {"Dritte", 3, 3}};
  const auto bytes = WritePoiTable(records, kTestKey);
  ASSERT_TRUE(bytes);
  // The tail of fewer than 8 bytes stays enciphered: it reads as garbage, never outside the buffer.
  std::vector<uint8_t> cut(bytes->begin(), bytes->end() - 3);
  Blowfish(kTestKey.data(), kTestKey.size()).DecryptInPlace(cut.data(), cut.size(), Blowfish::kElectronicCodeBook);
  const PoiTable table = ParsePoiTable(cut);
  // The count has only a lower bound, because the garbage after the second record may or may not
  // parse as further records.
  ASSERT_GE(table.records.size(), 2u);
  EXPECT_EQ(table.records[0], records[0]);
  EXPECT_EQ(table.records[1], records[1]);
  // Whatever the garbage yields must still keep the parser's rule that no number is below -1.
  for (const PoiRecord& record : table.records) {
    EXPECT_GE(record.first, -1);
    EXPECT_GE(record.second, -1);
  }
}

}  // namespace
