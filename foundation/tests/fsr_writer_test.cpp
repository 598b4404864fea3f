// Tests of FsrWriter: the checks and their messages, the header it writes, the group-list variant, and that a
// failed write leaves the previous file as it was. Also the typed lookups of FsrTable and FsrIndex.
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/fsr_table.h"
#include "platform/kernel/atomic_file.h"
#include "foundation/fsr_writer.h"
#include "foundation/tests/fsr_test_support.h"
#include "platform/kernel/debug.h"
#include "platform/testing/file_bytes.h"

namespace {

using fsr_test::IdPair;

// Drives the table writer from typed rows, group lists and raw record bytes, writing into the
// test's own temporary folder. Results are checked two ways: header bytes are loaded straight from
// the file, and the file is reopened through FsrFile, FsrTable or FsrIndex for lookups. Recorded
// message boxes outlive a fixture, so they are cleared around each test, and again where a test
// expects exactly one box. The failure tests first write a good file and keep its bytes, to
// compare after a refused or broken write.
class FsrWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ClearRecordedMessageBoxes(); }
  void TearDown() override { platform::ClearRecordedMessageBoxes(); }
  std::string Path(const std::string& name) const { return m_folder.Path() + "/" + name; }
  platform::testing::TempFolder m_folder{"fsr_writer_test"};
};

// Has no padding: the name ends at 64, a at 66 and b at 68, so the struct size equals the sum of
// its field sizes, which the writer demands.
struct Row68 {
  char name[64];
  uint16_t a;
  uint16_t b;
};

// One refused call. The reason also pins down which check speaks first when several would refuse
// the same layout.
struct FailureCase {
  const char* what;
  uint16_t page_size;
  int16_t collation;
  std::vector<int32_t> types;
  uint16_t key_fields;
  const char* reason;
};

TEST_F(FsrWriterTest, RefusesBadLayoutsWithTheirMessageAndKeepsTheOldFile) {
  const std::string path = Path("table.fsr");
  ASSERT_TRUE(fsr_test::WriteIdTable(path, {{1, 1}, {2, 2}}));
  const std::vector<uint8_t> before = fsr_test::ReadFileByteVector(path);
  platform::ClearRecordedMessageBoxes();
  // The struct is 8 bytes, so {5, 4, 3} with 4 + 4 + 2 = 10 bytes is a size mismatch. The five
  // fields of type 13 do not add up to 8 either, yet the page limit is reported, so that check has
  // to come before the struct comparison.
  const FailureCase cases[] = {
      {"page size 1000", 1000, 0, {5, 5}, 1, "Invalid page size."},
      {"more key fields than fields", 8192, 0, {5, 5}, 3, "Invalid number of key fields."},
      {"record larger than the page", 1024, 0, {13, 13, 13, 13, 13}, 1, "Invalid number of fields."},
      {"page size 0", 0, 0, {5, 5}, 1, "Invalid number of fields."},
      {"field sizes differ from the record", 8192, 0, {5, 4, 3}, 1, "Struct not compiled with correct size."},
      {"type code outside the format", 8192, 0, {5, 17}, 1, "Invalid number of fields."},
      {"collation variant 4", 8192, 4, {5, 5}, 1, "Invalid collation variant."},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Descending keys, built anew per case: had the writer sorted before refusing, key 1 would
    // stand first.
    std::vector<IdPair> records = {{3, 3}, {1, 1}};
    EXPECT_FALSE(FsrWriter<IdPair>::Write(path.c_str(), nullptr, c.page_size, c.collation, 0, c.types.data(),
                                          static_cast<uint16_t>(c.types.size()), c.key_fields, records.begin(),
                                          records.end()));
    // Checks before the sort leave the range untouched.
    EXPECT_EQ(records[0].key, 3u);
    const auto boxes = platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Fatal error!");
    EXPECT_EQ(boxes[0].text, std::string("FSR import error:\r\n") + c.reason + "\r\nin file:\r\n" + path);
    platform::ClearRecordedMessageBoxes();
    EXPECT_EQ(fsr_test::ReadFileByteVector(path), before);
  }
  // A folder that does not exist.
  std::vector<IdPair> records = {{1, 1}};
  const std::string nowhere = Path("missing/table.fsr");
  EXPECT_FALSE(fsr_test::WriteIdTable(nowhere, records));
  const auto boxes = platform::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("Cannot create file."), std::string::npos);
}

TEST_F(FsrWriterTest, EveryFailedWriteKeepsTheOldFile) {
  const std::string path = Path("table.fsr");
  ASSERT_TRUE(fsr_test::WriteIdTable(path, {{1, 1}, {2, 2}}));
  const std::vector<uint8_t> before = fsr_test::ReadFileByteVector(path);
  std::vector<IdPair> records;
  for (uint32_t i = 0; i < 2000; ++i) records.push_back({i, i});  // Page 0, two data pages, index, header.
  int failures = 0;
  // The fault number grows until it lies past the last write, and then the call succeeds. Faults 0
  // to 4 hit the five writes; fault 5 hits none and ends the loop.
  for (int fault = 0;; ++fault) {
    SCOPED_TRACE("write " + std::to_string(fault) + " fails");
    platform::ClearRecordedMessageBoxes();
    platform::SetReplaceFaultForTesting(platform::ReplaceStep::kWrite, fault);
    const bool written = fsr_test::WriteIdTable(path, records);
    // Disarmed before the checks, because a failing ASSERT returns from the test and would leave
    // the fault set for later writes.
    platform::SetReplaceFaultForTesting(std::nullopt);
    if (written) break;
    ++failures;
    EXPECT_EQ(fsr_test::ReadFileByteVector(path), before);
    EXPECT_TRUE(platform::testing::TemporaryFilesOf(path).empty());
    const auto boxes = platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Cannot write to file."), std::string::npos);
  }
  // A write error that went unreported would end the loop early and give a smaller count.
  EXPECT_EQ(failures, 5);
  FsrFile table;
  ASSERT_TRUE(table.Open(path.c_str()));
  EXPECT_EQ(table.RecordCount(), 2000u);
}

TEST_F(FsrWriterTest, HeaderFieldsFromTheTypes) {
  std::vector<Row68> rows(3);
  std::strcpy(rows[0].name, "Zeta");
  std::strcpy(rows[1].name, "Alpha");
  std::strcpy(rows[2].name, "Mu");
  const int32_t types[] = {11, 3, 3};
  const std::string path = Path("rows.fsr");
  // Longer than the header keeps: 255 characters survive, followed by a zero byte, which the
  // string built from the raw field below depends on.
  const std::string long_text(300, 'd');
  ASSERT_TRUE(FsrWriter<Row68>::Write(path.c_str(), long_text.c_str(), 8192, 3, 0, types, 3, 1, rows.begin(),
                                      rows.end()));
  EXPECT_STREQ(rows[0].name, "Alpha");  // Sorted in place.
  const std::vector<uint8_t> bytes = fsr_test::ReadFileByteVector(path);
  namespace off = fsr::header_offset;
  // The sizes follow from the type codes: 64 + 2 + 2 = 68. Field offsets are 16-bit entries, so +
  // 2 and + 4 address the second and third field.
  EXPECT_EQ(LoadU16(&bytes[off::kRecordSize]), 68);
  EXPECT_EQ(LoadU16(&bytes[off::kKeySize]), 64);
  EXPECT_EQ(LoadU16(&bytes[off::kFieldOffsets + 2]), 64);
  EXPECT_EQ(LoadU16(&bytes[off::kFieldOffsets + 4]), 66);
  EXPECT_EQ(LoadU16(&bytes[off::kCollation]), 3);
  const std::string description(reinterpret_cast<const char*>(&bytes[off::kDescription]));
  EXPECT_EQ(description, std::string(255, 'd'));

  // Every field a key field: the key is the whole record. A null description becomes the default text.
  ASSERT_TRUE(FsrWriter<Row68>::Write(path.c_str(), nullptr, 8192, 3, 0, types, 3, 3, rows.begin(), rows.end()));
  const std::vector<uint8_t> all_keys = fsr_test::ReadFileByteVector(path);
  EXPECT_EQ(LoadU16(&all_keys[off::kKeySize]), 68);
  EXPECT_STREQ(reinterpret_cast<const char*>(&all_keys[off::kDescription]), "No description available.");
  // An empty description stays empty.
  ASSERT_TRUE(FsrWriter<Row68>::Write(path.c_str(), "", 8192, 3, 0, types, 3, 1, rows.begin(), rows.end()));
  // A zero first byte shows that an empty string, unlike a null pointer, does not select the
  // default text.
  EXPECT_EQ(fsr_test::ReadFileByteVector(path)[off::kDescription], 0);
}

// With no records there is neither a data page nor an index page, so lookups have to come back
// invalid instead of reading a page that does not exist.
TEST_F(FsrWriterTest, EmptyRangeWritesTheHeaderPageOnly) {
  const std::string path = Path("empty.fsr");
  ASSERT_TRUE(fsr_test::WriteIdTable(path, {}));
  const std::vector<uint8_t> bytes = fsr_test::ReadFileByteVector(path);
  ASSERT_EQ(bytes.size(), 8192u);
  EXPECT_EQ(LoadU32(&bytes[fsr::header_offset::kRecordCount]), 0u);
  EXPECT_EQ(LoadU32(&bytes[fsr::header_offset::kPageCount]), 0u);
  FsrFile table;
  ASSERT_TRUE(table.Open(path.c_str()));
  const uint32_t key = 1;
  EXPECT_FALSE(table.At(0).IsValid());
  EXPECT_FALSE(table.Find({&key, 4}, false).IsValid());
  EXPECT_FALSE(table.LowerBound({&key, 4}, false).IsValid());
}

struct AreaGroup {
  uint32_t first_cookie;
  std::vector<int32_t> areas;
};

// 260 bytes: a 4-byte key and 64 areas of 4 bytes. A page of 8192 bytes holds 31 whole records, as
// 8192 / 260 is about 31.5.
struct Cookie2AreaRecord {
  uint32_t first_cookie;
  int32_t areas[64];
};

TEST_F(FsrWriterTest, GroupListVariantWritesGroupsInListOrder) {
  // The keys already ascend, so list order is also key order and the lookup of 20 below can work.
  std::deque<AreaGroup> groups = {{10, {1, 2}}, {20, {3}}, {30, {}}};
  std::vector<int32_t> types = {5};
  types.insert(types.end(), 64, 4);
  const std::string path = Path("Cookie2AreaId.fsr");
  ASSERT_TRUE(FsrWriter<Cookie2AreaRecord>::WriteGroups(
      path.c_str(), "File created by FsrGen", 8192, 3, 0, types.data(), 65, 1, groups.begin(), groups.end(),
      [](const AreaGroup& group, Cookie2AreaRecord& record) {
        record.first_cookie = group.first_cookie;
        // Stops at 64 so a longer list is cut instead of running past the record. Slots beyond the
        // list are not set here; the checks below expect them to read as zero.
        for (size_t i = 0; i < group.areas.size() && i < 64; ++i) record.areas[i] = group.areas[i];
      }))
      << (platform::RecordedMessageBoxes().empty() ? "" : platform::RecordedMessageBoxes()[0].text);
  FsrTable table(FilePool::Create(256));
  ASSERT_TRUE(table.Open(path.c_str()));
  EXPECT_EQ(table.RecordCount(), 3u);
  EXPECT_EQ(table.Header().RecordsPerPage(), 31u);
  FsrRecordSet all = table.GetRecord(0);
  ASSERT_TRUE(all.IsValid());
  EXPECT_EQ(all.GetField(0).AsInt64(), 10);
  EXPECT_EQ(all.GetField(2).AsInt64(), 2);
  EXPECT_EQ(all.GetField(3).AsInt64(), 0);  // Filled with zeros.
  EXPECT_EQ(all.GetField(64).AsInt64(), 0);
  EXPECT_THROW(all.GetField(65), FSR::IndexOutOfRange);
  int rows = 0;
  for (; all.IsValid(); all.Next()) ++rows;
  EXPECT_EQ(rows, 3);

  uint32_t cookie = 20;
  FsrValue key(&cookie, 5);
  FsrRecordSet found = table.FindRange(key, false);
  ASSERT_TRUE(found.IsValid());
  EXPECT_EQ(found.GetField(1).AsInt64(), 3);
}

// The table has just a key and a value per record, so the result's other members show "unknown":
// id -1, empty text and a box whose first coordinate exceeds its third. The duplicate key 6 makes
// the result a range: 60, then 61, then invalid.
TEST_F(FsrWriterTest, IndexLookupFillsUnknownValues) {
  const std::string path = Path("index.fsr");
  ASSERT_TRUE(fsr_test::WriteIdTable(path, {{5, 50}, {6, 60}, {6, 61}}));
  FsrIndex index(0xABCD, FilePool::Create(64));
  ASSERT_TRUE(index.Open(path.c_str()));
  FsrIndexResult result = index.Find(6);
  EXPECT_EQ(result.tag, 0xABCDu);
  EXPECT_EQ(result.first_id, -1);
  EXPECT_EQ(result.text[0], 0);
  EXPECT_GT(result.box[0], result.box[2]);
  ASSERT_TRUE(result.IsValid());
  EXPECT_EQ(result.GetField(1).AsInt64(), 60);
  result.Next();
  ASSERT_TRUE(result.IsValid());
  EXPECT_EQ(result.GetField(1).AsInt64(), 61);
  result.Next();
  EXPECT_FALSE(result.IsValid());
  EXPECT_FALSE(index.Find(7).IsValid());
}

TEST_F(FsrWriterTest, RecordBytesWriterSortsAndWrites) {
  std::vector<uint8_t> records;
  for (uint32_t key : {30u, 10u, 20u}) {
    // An offset, not a pointer, since resize may move the buffer.
    const size_t at = records.size();
    records.resize(at + 8);  // an 8-byte record: the key, then four zero bytes
    std::memcpy(records.data() + at, &key, 4);
  }
  const int32_t types[] = {5, 5};
  fsr::WriteRequest request;
  const std::string path = Path("bytes.fsr");
  request.file = path.c_str();
  request.types = types;
  request.field_count = 2;
  request.key_field_count = 1;
  ASSERT_TRUE(fsr::WriteRecordBytes(request, 8, records));
  // The caller's buffer itself is sorted: 10 has moved to the front from second place.
  EXPECT_EQ(LoadU32(records.data()), 10u);
  FsrFile table;
  ASSERT_TRUE(table.Open(path.c_str()));
  EXPECT_EQ(table.RecordCount(), 3u);
}

}  // namespace
