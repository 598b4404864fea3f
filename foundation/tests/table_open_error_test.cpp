// Tests of the reasons FSR and FSX readers give when they refuse a file: each damage of a good table is refused
// with the file's name, the kind of fault and, where it has one, its offset.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/fsr_format.h"
#include "foundation/fsr_reader.h"
#include "foundation/fsx_file.h"
#include "foundation/fsx_writer.h"
#include "foundation/open_error.h"
#include "foundation/tests/fsr_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One row of a refusal table: `apply` edits a copy of the good file's bytes in place, `code` must
// match exactly, while `text` only has to occur somewhere in the described line.
struct Damage {
  const char* what;
  std::function<void(Bytes&)> apply;
  OpenErrorCode code;
  const char* text;  // a part of the description
};

// Works on its own copy, so a caller has to assign the result back. `count` must not exceed the
// size: the subtraction is unsigned and would wrap to a huge length.
Bytes Cut(Bytes bytes, size_t count) {
  bytes.resize(bytes.size() - count);
  return bytes;
}

// Each test writes one good table into the temporary folder, then hands it to CheckRefusals with
// the damages that fit its format.
class TableOpenErrorTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return m_folder.Path() + "/" + name; }

  // Opens each damaged copy of `good` with `open` and checks the reader's error.
  template <class Table>
  void CheckRefusals(const std::string& good, const std::vector<Damage>& damages) {
    const Bytes original = fsr_test::ReadFileByteVector(good);
    // Keeps the damages meaningful: after the largest cut, 1024 bytes, more than 1024 bytes still
    // remain. A failed assertion here leaves only this helper, not the calling test.
    ASSERT_GT(original.size(), 2048u);
    for (const Damage& damage : damages) {
      SCOPED_TRACE(damage.what);
      // Starts again from the undamaged bytes, so each row tests one damage alone and the rows do
      // not add up.
      Bytes bytes = original;
      damage.apply(bytes);
      const std::string path = Path("damaged.tbl");
      fsr_test::WriteFileBytes(path, bytes);
      // A new reader for each row, so the error checked below cannot be left over from the row
      // before.
      Table table(m_pool);
      EXPECT_FALSE(table.Open(path.c_str()));
      const OpenError& error = table.LastOpenError();
      EXPECT_EQ(error.Code(), damage.code);
      EXPECT_EQ(error.file, path);
      const std::string line = error.Describe();
      // `rfind` with position 0 can match only at the start, so this demands the path as a prefix.
      EXPECT_EQ(line.rfind(path + ": ", 0), 0u) << line;
      EXPECT_NE(line.find(damage.text), std::string::npos) << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    // One reader serves both opens below: the error set by the missing file has to be there for
    // the good open to clear it.
    Table table(m_pool);
    const std::string missing = Path("missing.tbl");
    EXPECT_FALSE(table.Open(missing.c_str()));
    EXPECT_EQ(table.LastOpenError().Code(), OpenErrorCode::kMissing);
    EXPECT_EQ(table.LastOpenError().Describe(), missing + ": cannot open: no such file");
    // A good open clears the error of the last one.
    EXPECT_TRUE(table.Open(good.c_str()));
    EXPECT_FALSE(table.LastOpenError().IsSet());
  }

  platform::testing::TempFolder m_folder{"table_open_error_test"};
  FilePoolPtr m_pool = FilePool::Create(256);
};

TEST_F(TableOpenErrorTest, FsrTableRefusalsNameFileAndReason) {
  const std::string good = Path("good.fsr");
  std::vector<fsr_test::IdPair> records;
  for (uint32_t i = 0; i < 3000; ++i) records.push_back({i, i * 3});
  ASSERT_TRUE(fsr_test::WriteIdTable(good, records, 1024));
  namespace off = fsr::header_offset;
  // The good table holds 3000 records. Patching the count to 3500 asks for more pages than the
  // file has (truncated), patching it to 100 asks for fewer (size mismatch); the file's length
  // stays the same in both.
  const std::vector<Damage> damages = {
      {"one byte short", [](Bytes& b) { b = Cut(b, 1); }, OpenErrorCode::kTruncated, "truncated"},
      {"a page short", [](Bytes& b) { b = Cut(b, 1024); }, OpenErrorCode::kTruncated, "truncated"},
      {"zero length", [](Bytes& b) { b.clear(); }, OpenErrorCode::kTruncated, "short header at offset 0"},
      {"one byte more", [](Bytes& b) { b.push_back(0); }, OpenErrorCode::kSizeMismatch, "promises"},
      {"record count beyond the pages", [](Bytes& b) { fsr_test::PatchU32(b, off::kRecordCount, 3500); },
       OpenErrorCode::kTruncated, "truncated"},
      {"record count below the pages", [](Bytes& b) { fsr_test::PatchU32(b, off::kRecordCount, 100); },
       OpenErrorCode::kSizeMismatch, "promises"},
      {"wrong magic", [](Bytes& b) { fsr_test::PatchU32(b, off::kMagic, 0x12345678); }, OpenErrorCode::kBadHeader,
       "wrong magic"},
      {"collation variant 4", [](Bytes& b) { fsr_test::PatchU16(b, off::kCollation, 4); },
       OpenErrorCode::kBadHeader, "collation variant above 3"},
  };
  CheckRefusals<FsrFile>(good, damages);
}

TEST_F(TableOpenErrorTest, FsxTableRefusalsNameFileAndReason) {
  const std::string good = Path("good.fsx");
  std::vector<std::vector<uint8_t>> records;
  for (int32_t key = 0; key < 400; ++key) {
    // Lengths run from 4 to 32 bytes, so the records vary in size: key 30 gives 4 + 1 = 5 bytes.
    // The first four hold the key, low byte first, and the rest stays filler.
    std::vector<uint8_t> record(4 + key % 29, 0x5A);
    record[0] = static_cast<uint8_t>(key);
    record[1] = static_cast<uint8_t>(key >> 8);
    // Keys end at 399 and fit in two bytes, so the upper two are zero; key 300 is stored as 2C 01
    // 00 00.
    record[2] = record[3] = 0;
    records.push_back(std::move(record));
  }
  static constexpr int32_t kTypes[] = {4};
  fsx::FsxWriteRequest request;
  request.file = good.c_str();
  request.page_size = 1024;
  request.types = kTypes;
  // Must agree with the number of entries in `kTypes`.
  request.field_count = 1;
  ASSERT_TRUE(fsx::WriteTable(request, records));
  namespace off = fsx::header_offset;
  // The 400 records take 7131 bytes, so they need at least 7 pages of 1024. That makes a page
  // count of 20 run past the end of the file, and a record count of 1 fall below the number of
  // pages.
  const std::vector<Damage> damages = {
      {"one byte short", [](Bytes& b) { b = Cut(b, 1); }, OpenErrorCode::kTruncated, "truncated"},
      {"zero length", [](Bytes& b) { b.clear(); }, OpenErrorCode::kTruncated, "short header at offset 0"},
      {"one byte more", [](Bytes& b) { b.push_back(0); }, OpenErrorCode::kSizeMismatch, "promises"},
      {"page count beyond the file", [](Bytes& b) { fsr_test::PatchU32(b, off::kPageCount, 20); },
       OpenErrorCode::kTruncated, "truncated"},
      {"records without pages", [](Bytes& b) { fsr_test::PatchU32(b, off::kPageCount, 0); },
       OpenErrorCode::kSizeMismatch, "records on 0 pages"},
      {"more pages than records", [](Bytes& b) { fsr_test::PatchU32(b, off::kRecordCount, 1); },
       OpenErrorCode::kSizeMismatch, "1 records on"},
      {"wrong magic", [](Bytes& b) { fsr_test::PatchU32(b, off::kMagic, 1); }, OpenErrorCode::kBadHeader,
       "wrong magic"},
      {"type code 16", [](Bytes& b) { fsr_test::PatchU16(b, off::kFieldTypes, 16); }, OpenErrorCode::kBadHeader,
       "field type code above 15"},
  };
  CheckRefusals<FsxFile>(good, damages);
}

TEST(OpenError, DescribesFileReasonAndPlace) {
  struct Case {
    OpenError error;
    const char* line;
  };
  // The rows fix how the line is put together: an unset error gives an empty line, an offset is
  // printed when given, even 0, an empty reason falls back to words for the code, and an empty
  // file name becomes "(no file)".
  const Case cases[] = {
      {OpenError(), ""},
      {OpenError("level0.rid", OpenErrorCode::kTruncated, "truncated page table", 4096),
       "level0.rid: truncated page table at offset 4096"},
      {OpenError("level0.dat", OpenErrorCode::kEmpty, ""), "level0.dat: empty file"},
      {MissingFile("Countries.fsr"), "Countries.fsr: cannot open: no such file"},
      {OpenError("", OpenErrorCode::kBadRecord, "bad", 0), "(no file): bad at offset 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.Describe(), c.line);
}

}  // namespace
