// Tests of the address table rewrite through an area-id map and of the road code conversions.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/address_index_rewrite.h"
#include "foundation/fsr_reader.h"
#include "foundation/fsr_writer.h"
#include "foundation/tests/fsr_test_support.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/debug.h"

namespace {

// Checks that the rewrite sorts the rows anew by their new ids, keeps the previous table under a
// second name, and leaves the files as they were when it fails. The fixture writes a four-row
// table into a temporary folder and remembers its bytes, so a test can run the rewrite and compare
// the files afterwards. The last two tests need no files: they translate ids in records held in
// memory and convert plain numbers.
constexpr int32_t kXoAnTypes[] = {4, 9, 4};

// A text too long for the field is cut but stays terminated: the record starts zeroed and strncpy
// stops one byte short of the end.
XoAnRecord An(int32_t area, const char* text, int32_t value) {
  XoAnRecord record{};
  record.area_id = area;
  std::strncpy(record.text, text, sizeof record.text - 1);
  record.value = value;
  return record;
}

class ResortXoTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearRecordedMessageBoxes();
    std::vector<XoAnRecord> records = {An(1, "Main", 10), An(2, "Elm", 20), An(3, "Oak", 30), An(1, "Ash", 40)};
    ASSERT_TRUE(FsrWriter<XoAnRecord>::Write(Table().c_str(), "", 8192, 3, 0, kXoAnTypes, 3, 2, records.begin(),
                                             records.end()));
    m_original = fsr_test::ReadFileByteVector(Table());
  }
  std::string Folder() const { return m_folder.Path(); }
  std::string Table() const { return Folder() + "/XO_AN.fsr"; }
  std::string Old() const { return Folder() + "/OldXO_AN.fsr"; }
  // Sorted because directory_iterator promises no order; two listings can then be compared. It
  // shows files that come or go, not changed contents.
  std::vector<std::filesystem::path> Listing() const {
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    return names;
  }

  platform::testing::TempFolder m_folder{"xo_rewrite_test"};
  std::vector<uint8_t> m_original;
};

TEST_F(ResortXoTableTest, RewritesAreaIdsAndKeepsTheOldTable) {
  // The new ids reverse part of the old order (1 becomes 30, 2 becomes 10), so patching ids in
  // place without sorting would fail the row check.
  const AreaIdMap map = {{1, 30}, {2, 10}, {3, 20}};
  std::ostringstream errors;
  ASSERT_TRUE(ResortXoTable<XoAnRecord>(map, Folder(), errors)) << errors.str();
  EXPECT_EQ(errors.str(), "");
  EXPECT_EQ(fsr_test::ReadFileByteVector(Old()), m_original);
  FsrFile table;
  ASSERT_TRUE(table.Open(Table().c_str()));
  std::vector<std::pair<int32_t, std::string>> rows;
  for (FsrCursor cursor = table.At(0); cursor.IsValid(); cursor.Next()) {
    XoAnRecord record;
    std::memcpy(&record, cursor.Record(), sizeof record);
    rows.emplace_back(record.area_id, record.text);
  }
  // Elm goes 2 to 10 and Oak 3 to 20; Main and Ash share area 1 and so 30, where the text decides:
  // Ash comes first although Main was written first.
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {10, "Elm"}, {20, "Oak"}, {30, "Ash"}, {30, "Main"}};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(table.Header().collation, 3u);
  EXPECT_EQ(table.Header().description, "");
}

TEST_F(ResortXoTableTest, MissingTableReportsAndChangesNothing) {
  std::filesystem::remove(Table());
  const auto before = Listing();
  std::ostringstream errors;
  EXPECT_FALSE(ResortXoTable<XoAnRecord>({}, Folder(), errors));
  // The whole text is compared, so a second message would fail too. The message joins folder and
  // file with a backslash although the test's own paths use a slash.
  EXPECT_EQ(errors.str(), "Cannot open " + Folder() + "\\XO_AN.fsr\n");
  EXPECT_EQ(Listing(), before);
  std::ostringstream at_errors;
  // The record type alone selects the file: the same call with XoAtRecord looks for XO_AT.fsr,
  // which the fixture does not write.
  EXPECT_FALSE(ResortXoTable<XoAtRecord>({}, Folder(), at_errors));
  EXPECT_EQ(at_errors.str(), "Cannot open " + Folder() + "\\XO_AT.fsr\n");
}

TEST_F(ResortXoTableTest, SecondRunFailsAtTheRenameAndKeepsBothTables) {
  std::ostringstream errors;
  ASSERT_TRUE(ResortXoTable<XoAnRecord>({{1, 5}}, Folder(), errors));
  const std::vector<uint8_t> rewritten = fsr_test::ReadFileByteVector(Table());
  // OldXO_AN.fsr from the first run still holds the name the table must move to. The second run
  // has to stop there, or the only copy of the original rows would be lost.
  EXPECT_FALSE(ResortXoTable<XoAnRecord>({{5, 6}}, Folder(), errors));
  EXPECT_NE(errors.str().find("Cannot move " + Folder() + "\\XO_AN.fsr to " + Folder() + "\\OldXO_AN.fsr"),
            std::string::npos);
  EXPECT_EQ(fsr_test::ReadFileByteVector(Table()), rewritten);
  EXPECT_EQ(fsr_test::ReadFileByteVector(Old()), m_original);
}

TEST_F(ResortXoTableTest, FailedWriteLeavesTheTableAsItWas) {
  // The writer cannot create its temporary file.
  platform::SetReplaceFaultForTesting(platform::ReplaceStep::kCreate);
  std::ostringstream errors;
  EXPECT_FALSE(ResortXoTable<XoAnRecord>({{1, 5}}, Folder(), errors));
  // The fault is set for the process, not for this call, so it is lifted before anything else can
  // write a file.
  platform::SetReplaceFaultForTesting(std::nullopt);
  EXPECT_EQ(fsr_test::ReadFileByteVector(Table()), m_original);
  EXPECT_FALSE(std::filesystem::exists(Old()));
  EXPECT_FALSE(std::filesystem::exists(Table() + ".new"));
  const auto boxes = platform::RecordedMessageBoxes();
  // SetUp emptied the record, so the one box counted here comes from this failed write.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("Cannot create file."), std::string::npos);
  platform::ClearRecordedMessageBoxes();
}

TEST(TranslateIdsThroughMap, TranslatesSlotsAndKeepsUnknownIds) {
  const AreaIdMap map = {{7, 70}, {8, 80}};
  Cookie2AreaIdSlots records[2] = {};
  records[0].values[0] = 7;  // The key is never translated.
  records[0].values[1] = 7;
  records[0].values[64] = 8;
  records[1].values[2] = 9;
  TranslateIdsThroughMap(records, records + 2, map);
  EXPECT_EQ(records[0].values[0], 7);
  // Slot 0 held the same 7 and kept it; slots 1 and 64 show that translation starts right after
  // the key and reaches this far.
  EXPECT_EQ(records[0].values[1], 70);
  EXPECT_EQ(records[0].values[64], 80);
  EXPECT_EQ(records[1].values[2], 9);
  std::vector<XoAtRecord> at(1);
  at[0].area_id = 8;
  // 7 is a key of the map on purpose: a translation that touched more than the area id would turn
  // it into 70.
  at[0].value = 7;
  TranslateIdsThroughMap(at.begin(), at.end(), map);
  EXPECT_EQ(at[0].area_id, 80);
  EXPECT_EQ(at[0].value, 7);
}

TEST(RoadCodes, ConvertBothWays) {
  // The codes 0 to 3 survive a round trip (0 to 2 and back to 0), but -1 does not: it becomes 0,
  // which converts back to 3.
  const std::pair<int32_t, int32_t> one_way[] = {{0, 2}, {1, 1}, {2, 3}, {3, 0}, {-1, 0}};
  for (const auto& [source, network] : one_way) EXPECT_EQ(ConvertOneWayCode(source), network) << source;
  const std::pair<int32_t, int32_t> one_way_back[] = {{1, 1}, {2, 0}, {3, 2}, {0, 3}, {7, 3}};
  for (const auto& [network, source] : one_way_back) EXPECT_EQ(ConvertOneWayCodeBack(network), source) << network;
  const std::pair<int32_t, int32_t> classes[] = {{11, 1}, {12, 2}, {15, 3}, {16, 4},  {17, 5},   {18, 6},
                                                 {20, 7}, {22, 8}, {24, 9}, {21, 10}, {13, 11}, {1000, 15}};
  for (const auto& [source, network] : classes) {
    EXPECT_EQ(ConvertRoadClass(source), network) << source;
    EXPECT_EQ(ConvertRoadClassBack(network), source) << network;
  }
  // Unlisted classes give 0 in both directions; network class 12 lies in the gap between 11 and
  // 15.
  for (int32_t unlisted : {14, 19, 23, 0}) EXPECT_EQ(ConvertRoadClass(unlisted), 0) << unlisted;
  EXPECT_EQ(ConvertRoadClassBack(12), 0);
  EXPECT_EQ(ConvertRoadClassBack(0), 0);
}

}  // namespace
