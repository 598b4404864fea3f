// Tests of FSR tables written with FsrWriter and read back with FsrFile: layout, lookups, record sets, scrambling,
// refused headers, the shared cache and closing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/fsr_format.h"
#include "foundation/fsr_reader.h"
#include "foundation/tests/fsr_test_support.h"
#include "foundation/fsr_value.h"
#include "foundation/fsr_writer.h"
#include "platform/kernel/paths.h"
#include "platform/testing/test_seed.h"

namespace {

using fsr_test::IdPair;

// Copies the key out instead of casting the pointer, which makes no demand on the alignment of the
// record. An id record is two 4-byte numbers, the key first and the value at offset 4.
uint32_t KeyAt(const FsrCursor& cursor) {
  uint32_t key;
  std::memcpy(&key, cursor.Record(), 4);
  return key;
}

uint32_t ValueAt(const FsrCursor& cursor) {
  uint32_t value;
  std::memcpy(&value, cursor.Record() + 4, 4);
  return value;
}

// The range points at the argument and copies nothing. A temporary, as in KeyBytes(1), lives until
// the end of the full expression, so it may be used inside one call, but the range must not be
// stored.
fsr::ByteRange KeyBytes(const uint32_t& key) { return {&key, sizeof key}; }

class FsrTableTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return m_folder.Path() + "/" + name; }
  // Declared before the pool, so it is destroyed after it: the pool lets go of its files before
  // the folder goes away.
  platform::testing::TempFolder m_folder{"fsr_test"};
  // Room for the pages that several cursors hold at once (a private pool holds exactly one page).
  FilePoolPtr m_pool = FilePool::Create(1024);
};

struct SizeCase {
  uint32_t count;
  uint16_t page_size;
};

TEST_F(FsrTableTest, RoundTripsAtPageEdges) {
  // An id record has 8 bytes, so a page holds 1024 records at 8192 bytes and 128 at 1024. The
  // counts lie just below, on and just above these limits, and 0 gives a table without any data
  // page.
  const SizeCase cases[] = {{0, 8192}, {1, 8192}, {1024, 8192}, {1025, 8192}, {2048, 8192},
                            {3000, 1024}, {127, 1024}, {128, 1024}, {129, 1024}};
  for (const SizeCase& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count) + " page " + std::to_string(c.page_size));
    std::vector<IdPair> records;
    // Keys 10, 20, ... written in reverse so the writer has to sort them.
    for (uint32_t i = c.count; i > 0; --i) records.push_back({i * 10, i * 7});
    const std::string path = Path("ids.fsr");
    ASSERT_TRUE(fsr_test::WriteIdTable(path, records, c.page_size));

    const uint32_t per_page = c.page_size / 8;
    // Rounds up: 1025 records give (1025 + 1023) / 1024 = 2 pages, and 0 records give 0.
    const uint32_t pages = (c.count + per_page - 1) / per_page;
    // One header page, the data pages, then one 4-byte key per data page as the index. For 1025
    // records that is 3 * 8192 + 2 * 4 = 24584 bytes.
    EXPECT_EQ(fsr_test::ReadFileByteVector(path).size(), (pages + 1) * uint64_t{c.page_size} + pages * 4);

    FsrFile table(m_pool);
    ASSERT_TRUE(table.Open(path.c_str()));
    EXPECT_EQ(table.RecordCount(), c.count);
    EXPECT_EQ(table.PageCount(), pages);
    // Declared after the table, so its page is released before the table closes. The next round
    // writes the same path again through the same pool.
    FsrCursor walk = table.At(0);
    for (uint32_t i = 0; i < c.count; ++i) {
      ASSERT_TRUE(walk.IsValid()) << i;
      EXPECT_EQ(KeyAt(walk), (i + 1) * 10);
      EXPECT_EQ(ValueAt(walk), (i + 1) * 7);
      walk.Next();
    }
    EXPECT_FALSE(walk.IsValid());
    for (uint32_t i = 1; i <= c.count; ++i) {
      const uint32_t key = i * 10;
      const FsrCursor found = table.Find(KeyBytes(key), false);
      ASSERT_TRUE(found.IsValid()) << key;
      EXPECT_EQ(KeyAt(found), key);
      const uint32_t between = key + 5;
      const FsrCursor before = table.Find(KeyBytes(between), false);
      // Past the last key Find gives nothing, although a record before the key exists. Between two
      // records it gives the earlier one.
      if (i == c.count) {
        EXPECT_FALSE(before.IsValid());
      } else {
        ASSERT_TRUE(before.IsValid());
        EXPECT_EQ(KeyAt(before), key);
      }
      const FsrRecordSet set = table.LowerBound(KeyBytes(key), false);
      ASSERT_TRUE(set.IsValid());
      // Keys are unique here, so the set starts exactly at the record's position: key 10 at index
      // 0, key 20 at index 1.
      EXPECT_EQ(set.Cursor().Index(), i - 1);
    }
    // Lies before the first key, 10, so there is no record at or before it. In the round with 0
    // records the same calls cover lookups in an empty table.
    const uint32_t below = 5;
    EXPECT_FALSE(table.Find(KeyBytes(below), false).IsValid());
    EXPECT_FALSE(table.LowerBound(KeyBytes(below), false).IsValid());
    EXPECT_FALSE(table.At(static_cast<int32_t>(c.count)).IsValid());
    EXPECT_FALSE(table.At(-1).IsValid());
  }
}

TEST_F(FsrTableTest, RoutingIdTableHeaderHasTheDocumentedLayout) {
  std::vector<IdPair> records;
  // One record more than a page of 8192 bytes holds, so that the header, the page index and a
  // nearly empty last page can all be checked in one file.
  for (uint32_t i = 0; i < 1025; ++i) records.push_back({i, i});
  const std::string path = Path("optim2s.fsr");
  ASSERT_TRUE(fsr_test::WriteIdTable(path, records, 8192, 0, "Optimized id to simple id table"));
  const std::vector<uint8_t> bytes = fsr_test::ReadFileByteVector(path);
  ASSERT_EQ(bytes.size(), 3u * 8192 + 2 * 4);
  const uint8_t* h = bytes.data();
  EXPECT_EQ(LoadU16(h + 0), 816);
  EXPECT_EQ(LoadU32(h + 2), 0x012BB329u);
  EXPECT_EQ(LoadU32(h + 6), 9021997u);
  // From here on the sizes: page size, record size, key size, record count, data pages, records
  // per page, fields and key fields. The two counts at 16 and 20 take four bytes each, the others
  // two.
  EXPECT_EQ(LoadU16(h + 10), 8192);
  EXPECT_EQ(LoadU16(h + 12), 8);
  EXPECT_EQ(LoadU16(h + 14), 4);
  EXPECT_EQ(LoadU32(h + 16), 1025u);
  EXPECT_EQ(LoadU32(h + 20), 2u);
  EXPECT_EQ(LoadU16(h + 24), 1024);
  EXPECT_EQ(LoadU16(h + 26), 2);
  EXPECT_EQ(LoadU16(h + 28), 1);
  EXPECT_EQ(LoadU16(h + 30), 5);
  EXPECT_EQ(LoadU16(h + 32), 5);
  // The type codes start at byte 30 and the field offsets at 158, which leaves room for 64
  // two-byte codes between them. The second field starts at offset 4, behind the 4-byte key.
  EXPECT_EQ(LoadU16(h + 158), 0);
  EXPECT_EQ(LoadU16(h + 160), 4);
  EXPECT_EQ(LoadU16(h + 286), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 292)), "Optimized id to simple id table");
  EXPECT_EQ(LoadU16(h + 548), 0);
  // The page index: the first keys of pages 1 and 2.
  EXPECT_EQ(LoadU32(h + 3 * 8192), 0u);
  // The keys run from 0 without gaps and the first page takes 1024 of them, so the second page
  // starts with key 1024.
  EXPECT_EQ(LoadU32(h + 3 * 8192 + 4), 1024u);
  // The second data page holds one record, the rest zero.
  EXPECT_EQ(LoadU32(h + 2 * 8192), 1024u);
  EXPECT_EQ(LoadU32(h + 2 * 8192 + 8), 0u);
}

TEST_F(FsrTableTest, FindGivesTheRecordAtOrBeforeTheKey) {
  const std::string path = Path("small.fsr");
  ASSERT_TRUE(fsr_test::WriteIdTable(path, {{20, 2}, {10, 1}, {30, 3}}));
  FsrFile table;
  ASSERT_TRUE(table.Open(path.c_str()));
  struct Case {
    uint32_t key;
    bool found;
    uint32_t record;
  };
  // The keys are 10, 20 and 30. A key in a gap, such as 25 or 29, falls back to 20; 35 and 5 lie
  // outside the table at either end and find nothing.
  const Case cases[] = {{25, true, 20}, {20, true, 20}, {10, true, 10}, {30, true, 30},
                        {35, false, 0}, {5, false, 0},  {29, true, 20}, {11, true, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const FsrCursor cursor = table.Find(KeyBytes(c.key), false);
    ASSERT_EQ(cursor.IsValid(), c.found);
    if (c.found) {
      EXPECT_EQ(KeyAt(cursor), c.record);
    }
  }
}

TEST_F(FsrTableTest, EqualKeysAcrossAPageBoundary) {
  // Page size 1024 holds 128 pairs: keys 0..124, then five 500s at indexes 125..129, then more keys.
  std::vector<IdPair> records;
  for (uint32_t i = 0; i < 125; ++i) records.push_back({i, i});
  for (uint32_t i = 0; i < 5; ++i) records.push_back({500, 1000 + i});
  for (uint32_t i = 0; i < 50; ++i) records.push_back({600 + i, i});
  const std::string path = Path("dups.fsr");
  ASSERT_TRUE(fsr_test::WriteIdTable(path, records, 1024));
  // Uses the shared pool because cursors on both sides of the page boundary are held at the same
  // time; a private pool has room for one page only.
  FsrFile table(m_pool);
  ASSERT_TRUE(table.Open(path.c_str()));
  const uint32_t key = 500;
  FsrRecordSet set = table.LowerBound(KeyBytes(key), false);
  ASSERT_TRUE(set.IsValid());
  // The page index leads to the second page, which also starts with key 500, so LowerBound has to
  // look back to the earlier page for the first of the run.
  EXPECT_EQ(set.Cursor().Index(), 125u);
  std::vector<uint32_t> values;
  for (; set.IsValid(); set.Next()) values.push_back(ValueAt(set.Cursor()));
  // The stable sort keeps equal keys in their input order.
  EXPECT_EQ(values, (std::vector<uint32_t>{1000, 1001, 1002, 1003, 1004}));
  const FsrCursor found = table.Find(KeyBytes(key), false);
  ASSERT_TRUE(found.IsValid());
  // Pages hold 128 records, so indexes 125 to 127 are on the first page and 128 and 129 on the
  // second. Find takes the last page whose first key is not above 500 and stays there. Code that
  // needs the start of a run of equal keys has to use LowerBound.
  EXPECT_EQ(found.Index(), 128u);  // The first of them on the later page.

  // The whole-table walk from a record runs over every key to the end, across pages.
  size_t walked = 0;
  for (FsrRecordSet all = table.RecordsFrom(120); all.IsValid(); all.Next()) ++walked;
  EXPECT_EQ(walked, records.size() - 120);
  // Starting right behind the last record is allowed and gives an empty set.
  EXPECT_FALSE(table.RecordsFrom(static_cast<uint32_t>(records.size())).IsValid());
}

TEST_F(FsrTableTest, RecordSetFieldsAndSteps) {
  const std::string path = Path("fields.fsr");
  ASSERT_TRUE(fsr_test::WriteIdTable(path, {{1, 11}, {2, 22}}));
  FsrFile table;
  ASSERT_TRUE(table.Open(path.c_str()));
  const uint32_t key = 2;
  FsrRecordSet set = table.LowerBound(KeyBytes(key), false);
  ASSERT_TRUE(set.IsValid());
  EXPECT_EQ(set.GetField(1).AsInt64(), 22);
  EXPECT_EQ(set.GetField(0).AsInt64(), 2);
  // The table has two fields, so 2 is the first index outside. It throws, unlike a failed lookup,
  // which gives an invalid result.
  EXPECT_THROW(set.GetField(2), FSR::IndexOutOfRange);
  set.Next();
  EXPECT_FALSE(set.IsValid());
  // Stepping on from the end changes nothing, so a loop that calls Next once too often still sees
  // an invalid set. The cursor below follows the same rule.
  set.Next();
  EXPECT_FALSE(set.IsValid());
  FsrCursor last = table.At(1);
  last.Next();
  EXPECT_FALSE(last.IsValid());
  last.Next();
  EXPECT_FALSE(last.IsValid());
}

// Written to the table as it lies in memory, so the members must match kCityTypes in order and
// size: 64 bytes of text and a 4-byte integer, 68 in all, with no padding between them.
struct CityRecord {
  char name[64];
  int32_t id;
};
constexpr int32_t kCityTypes[] = {11, 4};

TEST_F(FsrTableTest, PrefixLookupOnTextKeys) {
  std::vector<CityRecord> cities;
  const char* names[] = {"Bern", "Aachen", "Berlin", "Ber", "Bremen", "bergen", "Celle"};
  int32_t id = 0;
  for (const char* name : names) {
    // Zeroed first, and strncpy leaves the last byte alone, so each name is terminated. The bytes
    // behind the name belong to the key and must be zero for exact lookups to match.
    CityRecord record{};
    std::strncpy(record.name, name, sizeof record.name - 1);
    record.id = ++id;
    cities.push_back(record);
  }
  const std::string path = Path("cities.fsr");
  ASSERT_TRUE(FsrWriter<CityRecord>::Write(path.c_str(), "", 1024, 3, 0, kCityTypes, 2, 1, cities.begin(),
                                           cities.end()));
  FsrFile table;
  ASSERT_TRUE(table.Open(path.c_str()));
  FsrValue key(nullptr, 11);
  key = FsrValue(cities[0].name, 11);
  key.SetString("Ber");
  std::vector<std::string> prefixed;
  // Collation variant 3 ignores case and places all names starting with "ber" next to each other,
  // so the set can run from the first match and end at the first name that differs, here Bremen.
  for (FsrRecordSet set = table.LowerBound(key.Bytes(), true); set.IsValid(); set.Next()) {
    prefixed.emplace_back(set.GetField(0).AsText());
  }
  ASSERT_EQ(prefixed.size(), 4u);  // Ber, bergen, Berlin, Bern in collation order.
  EXPECT_EQ(prefixed[0], "Ber");
  std::vector<std::string> exact;
  for (FsrRecordSet set = table.LowerBound(key.Bytes(), false); set.IsValid(); set.Next()) {
    exact.emplace_back(set.GetField(0).AsText());
  }
  // Without the prefix flag the zeros behind "Ber" are compared too, which rules out the longer
  // names.
  EXPECT_EQ(exact, std::vector<std::string>{"Ber"});
  key.SetString("BERLIN");
  const FsrCursor berlin = table.Find(key.Bytes(), false);
  ASSERT_TRUE(berlin.IsValid());
  EXPECT_STREQ(reinterpret_cast<const char*>(berlin.Record()), "Berlin");
  const int32_t city_types[] = {11, 4};
  // The table has two fields but only one key field. The list must name all fields to match: the
  // first type alone is refused, although it describes the key completely.
  EXPECT_TRUE(table.HasKeyFields(city_types, 2));
  EXPECT_FALSE(table.HasKeyFields(city_types, 1));
  EXPECT_FALSE(table.HasCityNameKey());
}

TEST_F(FsrTableTest, ScrambledTableReadsBackPlain) {
  std::vector<IdPair> records;
  for (uint32_t i = 0; i < 3000; ++i) records.push_back({i * 3, i});
  const std::string plain = Path("plain.fsr");
  const std::string scrambled = Path("scrambled.fsr");
  ASSERT_TRUE(fsr_test::WriteIdTable(plain, records, 8192, 0));
  ASSERT_TRUE(fsr_test::WriteIdTable(scrambled, records, 8192, 1));
  const std::vector<uint8_t> plain_bytes = fsr_test::ReadFileByteVector(plain);
  std::vector<uint8_t> scrambled_bytes = fsr_test::ReadFileByteVector(scrambled);
  ASSERT_EQ(plain_bytes.size(), scrambled_bytes.size());
  // The comparison starts at 8192, behind the header page, because the header stays readable; its
  // flag tells the reader to descramble.
  EXPECT_NE(std::memcmp(plain_bytes.data() + 8192, scrambled_bytes.data() + 8192, 8192), 0);

  FsrFile table;
  ASSERT_TRUE(table.Open(scrambled.c_str()));
  EXPECT_TRUE(table.IsScrambled());
  // Three data pages hold these records, and steps of 7 touch each of them, so descrambling is
  // checked on more than the first page.
  for (uint32_t i = 0; i < 3000; i += 7) {
    const uint32_t key = i * 3;
    const FsrCursor cursor = table.Find(KeyBytes(key), false);
    ASSERT_TRUE(cursor.IsValid()) << key;
    EXPECT_EQ(ValueAt(cursor), i);
  }
  table.Close();

  // The same bytes marked as version 9021996 are read as they are: the flag did not exist then.
  fsr_test::PatchU32(scrambled_bytes, fsr::header_offset::kVersion, 9021996);
  const std::string old_version = Path("old.fsr");
  fsr_test::WriteFileBytes(old_version, scrambled_bytes);
  FsrFile old_table;
  ASSERT_TRUE(old_table.Open(old_version.c_str()));
  EXPECT_FALSE(old_table.IsScrambled());
  // Fetched by position and not by key: the raw bytes of a scrambled page are no sorted keys, so a
  // lookup would have no meaning. Record 1 lies 8 bytes into the first data page.
  const FsrCursor first = old_table.At(1);
  ASSERT_TRUE(first.IsValid());
  EXPECT_EQ(0, std::memcmp(first.Record(), scrambled_bytes.data() + 8192 + 8, 8));
}

TEST_F(FsrTableTest, RefusesHeadersOutsideTheFormat) {
  const std::string good = Path("good.fsr");
  std::vector<IdPair> records;
  for (uint32_t i = 0; i < 100; ++i) records.push_back({i, i});
  ASSERT_TRUE(fsr_test::WriteIdTable(good, records, 8192));
  const std::vector<uint8_t> original = fsr_test::ReadFileByteVector(good);
  namespace off = fsr::header_offset;
  // The last member tells whether the patched header field is four bytes wide or two; magic,
  // version and record count are the wide ones. The table being patched has 100 records of 8
  // bytes, so a record size of 12 or a key size of 9 contradicts its two 4-byte fields.
  const fsr_test::HeaderPatch cases[] = {
      {"wrong magic", off::kMagic, 0x12345678, true},
      {"version too old", off::kVersion, 9021995, true},
      {"page size not a multiple of 1024", off::kPageSize, 8000, false},
      {"page size 0", off::kPageSize, 0, false},
      {"record size 0", off::kRecordSize, 0, false},
      {"record size differs from the fields", off::kRecordSize, 12, false},
      {"key size above record size", off::kKeySize, 9, false},
      {"field count 0", off::kFieldCount, 0, false},
      {"field count 66", off::kFieldCount, 66, false},
      {"key fields above fields", off::kKeyFieldCount, 3, false},
      {"type code 16", off::kFieldTypes, 16, false},
      {"type code 0xFFFF", off::kFieldTypes + 2, 0xFFFF, false},
      {"collation variant 4", off::kCollation, 4, false},
      {"record count beyond the page index", off::kRecordCount, 100000, true},
  };
  for (const fsr_test::HeaderPatch& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("patched.fsr");
    // Each case starts again from the original bytes, so exactly one field is wrong and the
    // refusal can be put down to it.
    fsr_test::WriteFileBytes(path, fsr_test::Patched(original, c));
    FsrFile table;
    EXPECT_FALSE(table.Open(path.c_str()));
    EXPECT_FALSE(table.IsOpen());
    // A table that failed to open must still answer lookups, with an invalid cursor.
    EXPECT_FALSE(table.At(0).IsValid());
  }
  // A header cut short, and a missing file.
  fsr_test::WriteFileBytes(Path("short.fsr"), std::vector<uint8_t>(original.begin(), original.begin() + 549));
  // The header's last field starts at byte 548 and takes two bytes, so a file of 549 bytes ends
  // one byte too early. One table object is used for all the calls that follow, which shows that a
  // failed open leaves it able to open another file.
  FsrFile table;
  EXPECT_FALSE(table.Open(Path("short.fsr").c_str()));
  EXPECT_FALSE(table.Open(Path("missing.fsr").c_str()));
  EXPECT_FALSE(table.Open(nullptr));
  // The unpatched file opens.
  EXPECT_TRUE(table.Open(good.c_str()));
}

TEST_F(FsrTableTest, HeaderGrowsTheCacheToOnePage) {
  const std::string path = Path("grow.fsr");
  ASSERT_TRUE(fsr_test::WriteIdTable(path, {{1, 1}}, 8192));
  {
    FsrFile private_table;
    ASSERT_TRUE(private_table.Open(path.c_str()));
    // A private pool is made before the page size is known. Reading the header raises its capacity
    // to one page, here 8192 bytes.
    EXPECT_EQ(private_table.Pool()->Cache().Capacity(), 8192u);
  }
  // The first number is the pool's budget in units of 1024 bytes. 4 is less than a page and is
  // raised to 8192; 16 already has room for two pages and stays as it is.
  for (const auto& [kb, expected] : {std::pair<uint32_t, uint32_t>{4, 8192}, {16, 16384}}) {
    FilePoolPtr pool = FilePool::Create(kb);
    FsrFile table(pool);
    ASSERT_TRUE(table.Open(path.c_str()));
    EXPECT_EQ(pool->Cache().Capacity(), expected);
  }
}

// The header is read through the handle the pool then keeps: a table's file is opened once, and a second table
// of the pool opens it only for the header.
TEST_F(FsrTableTest, OpensItsFileOnceForHeaderAndPages) {
  // A second table of the same pool reads its header from the file the pool holds: the name is not looked up
  // again, and a file gone from the disk meanwhile still opens. Scrambled tables too: the header and the page
  // index are read as the file holds them, past the pages' descrambling.
  for (const uint32_t scrambled : {0u, 1u}) {
    SCOPED_TRACE(scrambled);
    const std::string path = Path("once.fsr");
    std::vector<IdPair> records;
    // With pages of 1024 bytes, 600 records fill five pages, so the lookups below need pages that
    // reading the header has not touched.
    for (uint32_t i = 0; i < 600; ++i) records.push_back({i * 2, i + 10});
    ASSERT_TRUE(fsr_test::WriteIdTable(path, records, 1024, static_cast<uint8_t>(scrambled)));
    // Counts how often the host was asked for this one file. Matching the end of the path leaves
    // out other files and does not depend on the folder's name.
    const auto opens = [](const platform::HostPathRecorder& recorder) {
      const std::vector<std::string> paths = recorder.Paths();
      return std::count_if(paths.begin(), paths.end(), [](const std::string& p) { return p.ends_with("/once.fsr"); });
    };
    FilePoolPtr pool = FilePool::Create(64);
    FsrFile first(pool);
    FsrFile second(pool);
    {
      platform::HostPathRecorder recorder;
      ASSERT_TRUE(first.Open(path.c_str()));
      EXPECT_EQ(opens(recorder), 1);
    }
    // Takes the name away while the pool still has the file open. From here on a lookup by name on
    // the disk would fail, so the second table can only succeed through the file already held.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    {
      platform::HostPathRecorder recorder;
      ASSERT_TRUE(second.Open(path.c_str()));
      EXPECT_EQ(opens(recorder), 0);
    }
    EXPECT_EQ(pool->FileCount(), 1u);
    EXPECT_EQ(second.IsScrambled(), scrambled != 0);
    // These indexes lie on the first, third and last of the five pages, and each is read through
    // both tables, which share one pooled file.
    for (const uint32_t i : {0u, 1u, 299u, 599u}) {
      for (FsrFile* table : {&first, &second}) {
        const FsrCursor cursor = table->Find(KeyBytes(i * 2), false);
        ASSERT_TRUE(cursor.IsValid()) << i;
        EXPECT_EQ(ValueAt(cursor), i + 10);
      }
    }
    // Once the pool has let the file go, an open looks on the disk again.
    second.Close();
    // Both tables have to be closed, because either of them could keep the shared file in the
    // pool. After that the open has to go to the disk, where the name is gone.
    first.Close();
    EXPECT_FALSE(second.Open(path.c_str()));
  }
}

TEST_F(FsrTableTest, ClosingKeepsHeldPagesValid) {
  const std::string path = Path("close.fsr");
  ASSERT_TRUE(fsr_test::WriteIdTable(path, {{1, 10}, {2, 20}}));
  FilePoolPtr pool = FilePool::Create(64);
  FsrFile table(pool);
  ASSERT_TRUE(table.Open(path.c_str()));
  EXPECT_EQ(pool->FileCount(), 1u);
  // The cursor holds its page, so the page outlives the table's Close and the pool's entry for the
  // file.
  FsrCursor cursor = table.At(1);
  table.Close();
  EXPECT_EQ(pool->FileCount(), 0u);
  EXPECT_FALSE(table.IsOpen());
  ASSERT_TRUE(cursor.IsValid());
  EXPECT_EQ(ValueAt(cursor), 20u);
  table.Close();  // Harmless when closed.
  EXPECT_FALSE(table.Find(KeyBytes(1), false).IsValid());
  EXPECT_FALSE(table.LowerBound(KeyBytes(1), false).IsValid());
}

TEST_F(FsrTableTest, RandomKeysAgainstAPlainScan) {
  std::mt19937 random(platform::testing::TestSeed("fsr random keys"));
  std::vector<IdPair> records;
  // 700 records share 400 possible keys, so there are both runs of equal keys and missing keys,
  // and at 128 records a page some runs may cross a page boundary.
  for (uint32_t i = 0; i < 700; ++i) records.push_back({static_cast<uint32_t>(random() % 400), i});
  const std::string path = Path("random.fsr");
  ASSERT_TRUE(fsr_test::WriteIdTable(path, records, 1024));
  // The writer's order: stable by key.
  std::stable_sort(records.begin(), records.end(), [](const IdPair& a, const IdPair& b) { return a.key < b.key; });
  FsrFile table(m_pool);
  ASSERT_TRUE(table.Open(path.c_str()));
  // Goes beyond the largest possible key, 399, so that lookups past the end of the table are
  // covered as well.
  for (uint32_t key = 0; key < 420; ++key) {
    // Plain scan: the last record not after the key, and the run of equal records.
    int64_t at_or_before = -1;
    size_t equal = 0;
    int64_t first_equal = -1;
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i].key <= key) at_or_before = static_cast<int64_t>(i);
      if (records[i].key == key) {
        if (first_equal < 0) first_equal = static_cast<int64_t>(i);
        ++equal;
      }
    }
    const FsrCursor found = table.Find(KeyBytes(key), false);
    // Find gives nothing in two cases: no record is at or before the key, or the key lies beyond
    // the last record. The first test has to come first, since the second uses at_or_before as an
    // index.
    if (at_or_before < 0 || (records[at_or_before].key != key && at_or_before + 1 == int64_t(records.size()))) {
      EXPECT_FALSE(found.IsValid()) << key;
    } else {
      ASSERT_TRUE(found.IsValid()) << key;
      // Only the key is compared and not the index, because within a run of equal keys that
      // crosses a page Find may return a record other than the first or the last.
      EXPECT_EQ(KeyAt(found), records[at_or_before].key) << key;
    }
    size_t counted = 0;
    FsrRecordSet set = table.LowerBound(KeyBytes(key), false);
    if (equal > 0) {
      ASSERT_TRUE(set.IsValid()) << key;
      EXPECT_EQ(set.Cursor().Index(), static_cast<uint32_t>(first_equal));
    }
    // For a key that is not in the table the set is invalid from the start, so the count stays 0
    // and matches `equal`.
    for (; set.IsValid(); set.Next()) ++counted;
    EXPECT_EQ(counted, equal) << key;
  }
}

}  // namespace
