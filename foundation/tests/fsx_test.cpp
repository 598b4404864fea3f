// Tests of variable-record tables: written with the FSX writer, read with FsxFile; page scans, page skipping,
// refused headers and walks bounded to their page on corrupt length words.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/fsr_format.h"
#include "foundation/fsx_file.h"
#include "foundation/fsx_writer.h"
#include "foundation/tests/fsr_test_support.h"

namespace {

// Writes small variable-length tables through the fixture, opens them with FsxFile and looks keys
// up, checking the record found by its page, offset, length or payload. A record is one signed key
// followed by free payload bytes, so a test controls how pages fill through the payload size. The
// damage tests patch the bytes of a good file and open the result: a bad header must make Open
// fail, while a bad length word lets Open succeed and has to be contained by the lookup.
constexpr int32_t kSignpostTypes[] = {4};

// A signpost-like record: a signed 32-bit key and `extra` bytes of payload.
std::vector<uint8_t> Record(int32_t key, size_t extra, uint8_t fill = 0xAB) {
  // The fill covers the whole record and the key then overwrites its first four bytes. Different
  // fills let a test tell records with equal keys apart.
  std::vector<uint8_t> record(4 + extra, fill);
  std::memcpy(record.data(), &key, 4);
  return record;
}

class FsxTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return m_folder.Path() + "/" + name; }
  // Takes the records by value, so the caller's list keeps its order. The small default page makes
  // a few dozen records spill onto a second page.
  bool Write(const std::string& path, std::vector<std::vector<uint8_t>> records, uint16_t page_size = 1024) {
    fsx::FsxWriteRequest request;
    request.file = path.c_str();
    request.page_size = page_size;
    request.types = kSignpostTypes;
    request.field_count = 1;
    return fsx::WriteTable(request, records);
  }
  RecordRef Find(const FsxFile& table, int32_t key) { return table.Find({&key, 4}, false); }
  int32_t KeyOf(const RecordRef& ref) {
    int32_t key;
    // Copied because a record follows a 2-byte length word and may have an odd length, so its key
    // need not be aligned for an int32_t.
    std::memcpy(&key, ref.Record(), 4);
    return key;
  }

  platform::testing::TempFolder m_folder{"fsx_test"};
  FilePoolPtr m_pool = FilePool::Create(256);
};

TEST_F(FsxTest, FindsEveryRecordAcrossPages) {
  std::vector<std::vector<uint8_t>> records;
  // Added in descending order, so the lookups depend on the writer sorting. Even keys leave the
  // odd ones as gaps to miss. Lengths run from 4 to 40 bytes; the record of key 74 (37 % 37 = 0)
  // is a bare key.
  for (int32_t key = 200; key > 0; --key) records.push_back(Record(key * 2, static_cast<size_t>(key % 37)));
  const std::string path = Path("SignpostInfo.fsx");
  ASSERT_TRUE(Write(path, records));
  FsxFile table(m_pool);
  ASSERT_TRUE(table.Open(path.c_str()));
  EXPECT_EQ(table.RecordCount(), 200u);
  EXPECT_GT(table.Header().page_count, 3u);
  for (int32_t key = 1; key <= 200; ++key) {
    const RecordRef ref = Find(table, key * 2);
    ASSERT_TRUE(ref.IsValid()) << key;
    EXPECT_EQ(KeyOf(ref), key * 2);
    EXPECT_EQ(ref.Length(), 4u + key % 37);
    EXPECT_FALSE(Find(table, key * 2 + 1).IsValid()) << key;
  }
  EXPECT_FALSE(Find(table, 0).IsValid());
  EXPECT_FALSE(Find(table, 1000).IsValid());
}

TEST_F(FsxTest, EqualKeyAtThePageEndIsFoundOnTheEarlierPage) {
  // Page 1024: records of 100 bytes take 102 each, nine fit (918 + 2 <= 1022); the tenth goes to page 2.
  std::vector<std::vector<uint8_t>> records;
  for (int32_t key = 1; key <= 8; ++key) records.push_back(Record(key, 96, 1));
  records.push_back(Record(50, 96, 7));  // Last on page 1.
  records.push_back(Record(50, 96, 8));  // First on page 2.
  records.push_back(Record(60, 96, 9));
  const std::string path = Path("dups.fsx");
  ASSERT_TRUE(Write(path, records));
  FsxFile table(m_pool);
  ASSERT_TRUE(table.Open(path.c_str()));
  ASSERT_EQ(table.Header().page_count, 2u);
  const RecordRef ref = Find(table, 50);
  ASSERT_TRUE(ref.IsValid());
  EXPECT_EQ(ref.Page().Index(), 1u);
  // Both records with key 50 have the same size, so the fill byte shows that the one added first
  // came back. Eight records of 102 bytes stand before it, which puts its length word at offset
  // 816.
  EXPECT_EQ(ref.Record()[4], 7);
  EXPECT_EQ(ref.Offset(), 8u * 102);
}

TEST_F(FsxTest, RecordFillingThePageAndEmptyPages) {
  // A record of 1020 bytes (length word 2 + 1020 = 1022 = P - 2) exactly fills a page before its zero word.
  const std::string path = Path("full.fsx");
  // The 1020-byte records leave no room for a neighbour, so the four keys land on pages 1 to 4,
  // one on each.
  ASSERT_TRUE(Write(path, {Record(5, 1016), Record(7, 10), Record(9, 1016), Record(11, 10)}));
  FsxFile table(m_pool);
  ASSERT_TRUE(table.Open(path.c_str()));
  EXPECT_EQ(table.Header().page_count, 4u);
  ASSERT_TRUE(Find(table, 5).IsValid());
  EXPECT_EQ(Find(table, 5).Length(), 1020u);
  ASSERT_TRUE(Find(table, 7).IsValid());
  table.Close();

  // Empty page 2 (its first length word zeroed), with page 3's first key equal to the key: page 2 is skipped.
  std::vector<uint8_t> bytes = fsr_test::ReadFileByteVector(path);
  fsr_test::PatchU16(bytes, 2 * 1024, 0);
  // Page index entry of page 2 below the key, entry of page 3 equal to it.
  const size_t index = 5 * 1024;
  // The index entries are 4 bytes and start with page 1, so + 4 is page 2. They now read 5, 8, 9,
  // 11: a search for 9 cannot rule out page 2, as an equal key might sit at its end, so it must
  // pass the empty page and go on to page 3.
  fsr_test::PatchU32(bytes, index + 4, 8);
  const std::string patched = Path("patched.fsx");
  fsr_test::WriteFileBytes(patched, bytes);
  ASSERT_TRUE(table.Open(patched.c_str()));
  const RecordRef ref = Find(table, 9);
  ASSERT_TRUE(ref.IsValid());
  EXPECT_EQ(ref.Page().Index(), 3u);
}

TEST_F(FsxTest, EmptyTableOpensWithoutPageIndex) {
  const std::string path = Path("empty.fsx");
  ASSERT_TRUE(Write(path, {}));
  EXPECT_EQ(fsr_test::ReadFileByteVector(path).size(), 1024u);
  FsxFile table(m_pool);
  ASSERT_TRUE(table.Open(path.c_str()));
  EXPECT_FALSE(Find(table, 1).IsValid());
}

TEST_F(FsxTest, CorruptLengthWordsNeverLeaveThePage) {
  std::vector<std::vector<uint8_t>> records;
  for (int32_t key = 1; key <= 40; ++key) records.push_back(Record(key, 20));
  const std::string path = Path("corrupt.fsx");
  ASSERT_TRUE(Write(path, records));
  const std::vector<uint8_t> original = fsr_test::ReadFileByteVector(path);
  struct Case {
    const char* what;
    size_t offset;
    uint16_t value;
  };
  // Records take 26 bytes; record 3 of page 1 starts at 1024 + 78.
  const Case cases[] = {
      {"length past the page end", 1024 + 78, 0xFFFF},
      {"length reaching the last byte", 1024 + 78, 1024 - 78 - 1},
      {"length shorter than the key", 1024 + 78, 1},
      {"zero length early", 1024, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = original;
    fsr_test::PatchU16(bytes, c.offset, c.value);
    const std::string patched = Path("patched.fsx");
    fsr_test::WriteFileBytes(patched, bytes);
    FsxFile table(m_pool);
    ASSERT_TRUE(table.Open(patched.c_str()));
    // Keys 0 and 41 lie just outside the written range, so searches past either end are tried as
    // well.
    for (int32_t key = 0; key <= 41; ++key) {
      const RecordRef ref = Find(table, key);
      // A damaged page may hide records, so a miss is accepted. A hit must end inside its page,
      // counting the 2 bytes of the length word.
      if (ref.IsValid()) {
        EXPECT_LE(ref.Offset() + 2u + ref.Length(), 1024u);
      }
    }
  }
}

TEST_F(FsxTest, RefusesHeadersOutsideTheFormat) {
  const std::string good = Path("good.fsx");
  ASSERT_TRUE(Write(good, {Record(1, 4), Record(2, 4)}));
  const std::vector<uint8_t> original = fsr_test::ReadFileByteVector(good);
  namespace off = fsx::header_offset;
  // Each case breaks one field. The key is a single 4-byte field, so a key size of 8 contradicts
  // the types; 1000000 pages of 1024 bytes would put the page index about 1 GB into a file of a
  // few pages.
  const fsr_test::HeaderPatch cases[] = {
      {"wrong magic", off::kMagic, 0x012BB329, true},
      {"old version", off::kVersion, 4022001, true},
      {"page size 1000", off::kPageSize, 1000, false},
      {"key size differs from the fields", off::kKeySize, 8, false},
      {"field count 0", off::kFieldCount, 0, false},
      {"field count 65", off::kFieldCount, 65, false},
      {"type code 16", off::kFieldTypes, 16, false},
      {"collation variant 4", off::kCollation, 4, false},
      {"page index beyond the file", off::kPageCount, 1000000, true},
  };
  for (const fsr_test::HeaderPatch& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("patched.fsx");
    fsr_test::WriteFileBytes(path, fsr_test::Patched(original, c));
    FsxFile table(m_pool);
    EXPECT_FALSE(table.Open(path.c_str()));
    EXPECT_FALSE(table.IsOpen());
  }
  FsxFile table(m_pool);
  // The unpatched file opens, so the refusals above come from the patches.
  EXPECT_TRUE(table.Open(good.c_str()));
  EXPECT_FALSE(table.Open(Path("missing.fsx").c_str()));
}

}  // namespace
