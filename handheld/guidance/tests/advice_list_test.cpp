// Advice records and the advice list: icons from sentence suffixes, lookups ahead of a cursor, dropping passed
// records, the code table and the advice byte format with its bounds.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive/tests/archive_fixture.h"
#include "handheld/guidance/advice_list.h"
#include "handheld/guidance/tests/scripted_route.h"
#include "platform/kernel/codepage.h"

namespace guidance {
namespace {

using guidance_test::ScriptedCursor;
using guidance_test::ScriptedStep;

// The default sentence matters to the byte format test, which registers a code for exactly this
// text.
AdviceRecord Record(int32_t number, int32_t junction, int32_t next, std::u16string text = u"SOA.T_Street.Left") {
  AdviceRecord record;
  record.advice_number = number;
  record.junction_element = junction;
  record.next_element = next;
  record.text = std::move(text);
  return record;
}

TEST(AdviceRecords, IconsFromSuffixesExitsAndDirections) {
  // A known "+" suffix decides the icon (29); an unknown one is cut as well, but the icon then
  // comes from the direction (Left gives 2). Roundabout exit 3 gives 23, or 223 with the left
  // flag, and exit 9 has no icon. A U-turn to the left gives 5 instead of 2.
  struct Case {
    std::u16string sentence, kind, direction;
    int16_t exit;
    bool left;
    int32_t icon;
    std::u16string cut;
  } cases[] = {
      {u"SOA.HighwayCrossings1.X+highway_bifurcation_left", u"", u"", 0, false, 29, u"SOA.HighwayCrossings1.X"},
      {u"SOA.A+unknown", u"", u"Left", 0, false, 2, u"SOA.A"},
      {u"SOA.Roundabouts.Exit", u"Roundabouts", u"", 3, false, 23, u"SOA.Roundabouts.Exit"},
      {u"SOA.Roundabouts.Exit", u"Roundabouts", u"", 3, true, 223, u"SOA.Roundabouts.Exit"},
      {u"SOA.Roundabouts.Exit", u"Roundabouts", u"", 9, false, -1, u"SOA.Roundabouts.Exit"},
      {u"SOA.UTurn.Turn", u"UTurn", u"Left", 0, false, 5, u"SOA.UTurn.Turn"},
      {u"SOA.X", u"T_Street", u"SlightRight", 0, false, 3, u"SOA.X"},
      {u"SOA.X", u"T_Street", u"Nowhere", 0, false, -1, u"SOA.X"},
  };
  for (const Case& c : cases) {
    AdviceRecord record;
    record.junction_kind.Set(c.kind);
    record.next_direction.Set(c.direction);
    record.exit_number = c.exit;
    // DirectionIcon cuts the suffix from the string it is given, so it works on a copy and the
    // table entry stays whole for the failure message.
    std::u16string sentence = c.sentence;
    EXPECT_EQ(DirectionIcon(sentence, record, c.left), c.icon) << platform::Utf16ToUtf8(c.sentence);
    EXPECT_EQ(sentence, c.cut);
  }
}

TEST(AdviceRecords, FixedFieldsCutWithoutSplittingPairs) {
  AdviceRecord record;
  record.from_street.Set(std::u16string(100, u'x'));
  EXPECT_EQ(record.from_street.View().size(), 63u);
  // 62 letters and a surrogate pair make 64 units. A cut at 63 would keep half of the pair, so the
  // whole pair has to go and 62 units remain.
  std::u16string pairs = std::u16string(62, u'a') + u"\U0001F600";  // the pair would straddle the cut
  record.to_street.Set(pairs);
  EXPECT_EQ(record.to_street.View(), std::u16string(62, u'a'));
  record.street_type.Set(u"Btx");
  EXPECT_EQ(record.street_type.View(), u"Bt");
}

TEST(AdviceList, FindDropAndElements) {
  AdviceList list;
  list.Append(Record(4, 1, 2));
  list.Append(Record(6, 3, 4));
  // Has the same elements as record 6, so the lookup below also shows that the earlier of two
  // matches wins.
  list.Append(Record(9, 3, 4, u"SOA.second"));

  AdviceRecord found;
  EXPECT_TRUE(list.FindByElements(3, 4, found));
  EXPECT_EQ(found.advice_number, 6);
  EXPECT_EQ(list.LastFoundIndex(), 1);
  EXPECT_FALSE(list.FindByElements(3, 5, found));

  // Lookups ahead of a cursor: items 1, 2, 3, 4 in this order.
  auto steps = std::make_shared<std::vector<ScriptedStep>>();
  for (int32_t id = 1; id <= 4; ++id) {
    RouteItem item;
    item.link_id = id;
    steps->push_back({item, {}, {}});
  }
  ScriptedCursor cursor(steps, 0);
  AdviceRecord first, second;
  EXPECT_TRUE(list.FindTwoAtCursor(cursor, first, second));
  EXPECT_EQ(first.advice_number, 4);
  EXPECT_EQ(second.advice_number, 6);
  EXPECT_FALSE(list.FindTwoAtCursor(cursor, first, second));  // behind the last record
  // The failed lookup leaves the cursor past the end of the four items, so a caller cannot go on
  // using it.
  EXPECT_FALSE(cursor.IsValid());

  bool cleared = false;
  // Neither the first record's own number nor a smaller one drops anything.
  EXPECT_FALSE(list.DropPassed(4, cleared));
  EXPECT_FALSE(list.DropPassed(3, cleared));
  EXPECT_EQ(list.Count(), 3);
  // Taken while all three records are present, so both drops start from the same list: 5 removes
  // record 4 alone, whereas 6 empties the list and reports it through cleared.
  AdviceList copy = list;
  EXPECT_TRUE(list.DropPassed(5, cleared));
  EXPECT_FALSE(cleared);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(copy.DropPassed(6, cleared));
  EXPECT_TRUE(cleared);
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_FALSE(copy.DropPassed(100, cleared));
}

TEST(AdviceList, CodesFromEncodeProperties) {
  vxa_test::ScratchFolder folder;
  // Mixes the cases the loader must get through: a comment, a line without "=", a repeated key, a
  // value above one byte, two names with one code, a bare line feed and a 600-character line.
  std::ofstream(folder / "encode.properties", std::ios::binary)
      << "# codes\r\nSOA.T_Street.Left=7\r\nSOA.Big=300\r\nSOA.A=44\r\nSOA.B=44\r\nno equals\r\nSOA.T_Street.Left=8\n"
      << std::string(600, 'k') << "\r\n";
  AdviceList list;
  EXPECT_FALSE(list.LoadCodes(platform::Utf8ToUtf16(folder / "missing.properties")));
  EXPECT_EQ(list.CodeOf(u"SOA.T_Street.Left"), AdviceList::kNoCode);
  ASSERT_TRUE(list.LoadCodes(platform::Utf8ToUtf16(folder / "encode.properties")));
  // The later line with 8 does not replace the first value.
  EXPECT_EQ(list.CodeOf(u"SOA.T_Street.Left"), 7);
  // 300 - 256 = 44, so SOA.Big shares its code with SOA.A and SOA.B, and the reverse lookup below
  // has three candidates.
  EXPECT_EQ(list.CodeOf(u"SOA.Big"), 44);  // the low byte
  EXPECT_EQ(platform::Utf16ToUtf8(list.NameOf(44)), "SOA.A");  // first in name order
  EXPECT_EQ(list.NameOf(200), u"");
}

TEST(AdviceList, ByteFormatRoundTripAndBounds) {
  AdviceList list;
  list.AddCode(u"SOA.T_Street.Left", 7);
  AdviceRecord record = Record(12, 5, 6);
  record.from_street.Set(u"Marktstra\u00DFe");
  record.icon = 2;
  record.next_direction.Set(u"Left");
  record.street_type.Set(u"St");
  record.flags = AdviceRecord::kTakenIsDestination | AdviceRecord::kConnectingHighway;
  record.distance = 300;
  list.Append(record);
  AdviceRecord short_record;
  short_record.from_street.Set(u"Markt");
  list.Append(short_record);

  // The fixed 15 bytes are the code (1), the icon (4), two flags (2) and two link ids (8). Each of
  // the six texts adds a two-byte length, and "Markt" five characters.
  EXPECT_EQ(list.EncodedSize(1), 32u);  // 15 + (2 + 5) + 5 x 2
  EXPECT_EQ(list.Encode(5, nullptr, 0), 0u);
  // Without a buffer an existing record gives 1, not its size; sizes come from EncodedSize.
  EXPECT_EQ(list.Encode(0, nullptr, 0), 1u);
  size_t size = list.EncodedSize(0);
  // The extra byte keeps its 0xEE only if Encode stays within the size it reports.
  std::vector<uint8_t> bytes(size + 1, 0xEE);
  EXPECT_EQ(list.Encode(0, bytes.data(), size - 1), 0u);  // too small: nothing written
  EXPECT_EQ(bytes[0], 0xEE);
  ASSERT_EQ(list.Encode(0, bytes.data(), bytes.size()), size);
  EXPECT_EQ(bytes[size], 0xEE);
  // A record without a junction cursor writes -1 for both link ids.
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 9, bytes.end() - 1), std::vector<uint8_t>(8, 0xFF));

  AdviceList decoded;
  decoded.AddCode(u"SOA.T_Street.Left", 7);
  bytes.resize(size);
  std::vector<uint8_t> two = bytes;
  // The cut falls inside the last link id. Decode still succeeds and keeps the complete first
  // record, dropping the partial one.
  two.insert(two.end(), bytes.begin(), bytes.end() - 3);  // the second copy is cut
  ASSERT_TRUE(decoded.Decode(two.data(), two.size()));
  ASSERT_EQ(decoded.Count(), 1);
  AdviceRecord back;
  ASSERT_TRUE(decoded.GetAt(0, back));
  EXPECT_EQ(back.text, u"SOA.T_Street.Left");
  EXPECT_EQ(back.from_street.View(), u"Marktstra\u00DFe");
  EXPECT_EQ(back.icon, 2);
  EXPECT_EQ(back.next_direction.View(), u"Left");
  EXPECT_EQ(back.street_type.View(), u"St");
  EXPECT_EQ(back.flags, 3);
  // Record 12 was built with junction element 5, but the bytes carry the link ids of a junction
  // cursor, which it did not have.
  EXPECT_EQ(back.junction_element, -1);
  // The distance of 300 is not part of the format, so the default comes back.
  EXPECT_EQ(back.distance, 0);
  // Never set on the encoded record: Decode takes it from the middle part of the sentence name
  // "SOA.T_Street.Left".
  EXPECT_EQ(back.junction_kind.View(), u"T_Street");

  // A text longer than its field is cut to it.
  std::vector<uint8_t> long_text = {7, 200, 0};
  long_text.insert(long_text.end(), 200, 'x');
  // ToStreet empty, icon 1, four empty texts, two flags, two link ids.
  std::vector<uint8_t> rest(2 + 4 + 4 * 2 + 2 + 8, 0);
  // Offset 2 follows the two length bytes of the empty ToStreet and is the lowest byte of the
  // four-byte icon.
  rest[2] = 1;
  long_text.insert(long_text.end(), rest.begin(), rest.end());
  AdviceList cut;
  // No code is registered in this list, so the case also shows that a record with an unknown code
  // is kept.
  cut.Decode(long_text.data(), long_text.size());
  ASSERT_EQ(cut.Count(), 1);
  ASSERT_TRUE(cut.GetAt(0, back));
  // All 200 characters must be consumed although 63 are stored; otherwise the fields after them
  // would be read from the wrong place.
  EXPECT_EQ(back.from_street.View().size(), 63u);
}

}  // namespace
}  // namespace guidance
