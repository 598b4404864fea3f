// Tests of the lookup-table set and its writers: tables read back sorted and complete, failures, empty sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "desktop/indexgen/lookup_table_set.h"
#include "foundation/fsr_reader.h"
#include "platform/kernel/atomic_file.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/test_seed.h"

namespace {

// Checks that records dispatched in random order to five lookup-table writers come back from disk
// complete and sorted by key, and that failures leave no half-written files. A test creates a set
// on the fixture's folder and page pool, dispatches records by kind number and calls AllOk, which
// writes the tables; destroying the set without that call discards the work. FeedObjects returns a
// copy of what it sent, Expected sorts that copy, and ExpectTable compares it with the rows that
// ReadTable gets from the file. Create has to come before the first Dispatch, or the records are
// dropped.
constexpr const char* kTables[] = {"C2Area", "C2PLZ", "C2Country_Code", "S2C", "EntryPoints"};

// The records of one table as they were read back, in file order.
template <typename Record>
std::vector<Record> ReadTable(const std::string& path, const std::vector<int32_t>& types) {
  FsrFile reader;
  std::vector<Record> records;
  EXPECT_TRUE(reader.Open(path.c_str())) << path;
  // ASSERT macros need a void function, so a failed open is recorded by the EXPECT above and an
  // empty list goes back. The size comparison in ExpectTable then fails too, unless the table was
  // expected to be empty.
  if (!reader.IsOpen()) return records;
  const fsr::FsrHeader& header = reader.Header();
  EXPECT_EQ(header.page_size, 16384u);
  EXPECT_EQ(header.collation, 3u);
  EXPECT_EQ(header.description, "");
  EXPECT_FALSE(header.scrambled);
  EXPECT_EQ(header.key_field_count, 1u);
  EXPECT_TRUE(reader.HasKeyFields(types.data(), static_cast<uint32_t>(types.size())));
  // The struct must have the exact size of a stored record, since the loop copies sizeof(Record)
  // bytes straight from the cursor. For C2PLZ that is a 4-byte cookie plus 16 characters, 20
  // bytes.
  EXPECT_EQ(reader.RecordSize(), sizeof(Record));
  for (uint32_t i = 0; i < reader.RecordCount(); ++i) {
    const FsrCursor cursor = reader.At(static_cast<int32_t>(i));
    EXPECT_TRUE(cursor.IsValid());
    if (!cursor.IsValid()) break;
    Record record;
    std::memcpy(&record, cursor.Record(), sizeof(Record));
    records.push_back(record);
  }
  return records;
}

// Compares bit patterns, not values, so a float has to come back with the same bits and the bytes
// of a postal code field behind its terminator count as well.
template <typename Record>
bool SameBytes(const Record& a, const Record& b) {
  return std::memcmp(&a, &b, sizeof(Record)) == 0;
}

// What the table must hold: the records in the order dispatched, stably sorted by the key (signed when asked).
template <typename Record>
std::vector<Record> Expected(std::vector<Record> records, bool signed_key) {
  // The key is the record's first four bytes, copied out so that one comparison serves every
  // record type. Stability matters for S2C, where source ids repeat: two rows with source id 7
  // must stay in the order they were dispatched.
  std::stable_sort(records.begin(), records.end(), [signed_key](const Record& a, const Record& b) {
    uint32_t ka, kb;
    std::memcpy(&ka, &a, 4);
    std::memcpy(&kb, &b, 4);
    return signed_key ? static_cast<int32_t>(ka) < static_cast<int32_t>(kb) : ka < kb;
  });
  return records;
}

// The sizes are compared first and fatally, so the loop can index both lists. A fatal failure
// returns from this helper only; the calling test goes on with its next check.
template <typename Record>
void ExpectTable(const std::string& path, const std::vector<int32_t>& types, const std::vector<Record>& dispatched,
                 bool signed_key) {
  const std::vector<Record> actual = ReadTable<Record>(path, types);
  const std::vector<Record> expected = Expected(dispatched, signed_key);
  ASSERT_EQ(actual.size(), expected.size()) << path;
  for (size_t i = 0; i < actual.size(); ++i) ASSERT_TRUE(SameBytes(actual[i], expected[i])) << path << " record " << i;
}

class LookupTableSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an empty
    // path, for which Folder() would be the root "/".
    ASSERT_FALSE(m_temp.Path().empty());
    // Eight 64 KB pages: the five writers pin one page each, so larger tables go through eviction and read-back.
    m_pool = FilePool::Create(512);
  }
  std::string Folder() const { return m_temp.Path() + "/"; }
  std::string Table(const char* name) const { return Folder() + name + ".fsr"; }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Folder() + name); }
  // Every file name in the folder.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_temp.Path())) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted before a test compares them with a
    // fixed list. The order is by character code, which puts C2Country_Code before C2PLZ.
    std::sort(names.begin(), names.end());
    return names;
  }

  platform::testing::TempFolder m_temp{"lookup_table_set"};
  FilePoolPtr m_pool;
};

// What was sent, one list per record kind, each in dispatch order. That order decides between
// equal keys when the expected table is built.
struct Dispatched {
  std::vector<C2AreaRecord> areas;
  std::vector<C2PlzRecord> postal;
  std::vector<C2CountryCodeRecord> countries;
  std::vector<S2CRecord> sources;
  std::vector<EntryPointRecord> entry_points;
};

// Objects with shuffled position numbers; every third has an entry point; some source ids repeat so that equal
// keys show whether their order is kept. The five kinds of one object go out in a random order.
Dispatched FeedObjects(TableWriterList& writers, uint32_t count, std::mt19937& random) {
  Dispatched sent;
  std::vector<uint32_t> cookies(count);
  // Gives distinct cookies whose low seven bits run from 0 to 126: i = 126 gives 254 and i = 127
  // gives 256, so 255 is skipped. With distinct cookies, S2C is the one table that can have
  // repeated keys.
  for (uint32_t i = 0; i < count; ++i) cookies[i] = ((i / 127 + 1) << 7) | (i % 127);
  std::shuffle(cookies.begin(), cookies.end(), random);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t cookie = cookies[i];
    C2AreaRecord area{cookie, static_cast<int32_t>(random() % 50) - 10};
    C2PlzRecord postal{cookie, {}};
    // Values from 0 to 99998 are padded to five digits, so 42 becomes "00042". The field starts
    // out zeroed, which gives the bytes after the text a fixed value for the byte comparison.
    std::snprintf(postal.postal_code, sizeof(postal.postal_code), "%05u", static_cast<unsigned>(random() % 99999));
    if (i % 97 == 0) std::memset(postal.postal_code, '9', sizeof(postal.postal_code));  // 16 characters, no end.
    C2CountryCodeRecord country{cookie, static_cast<uint16_t>(random() % 3 + 40), 0};
    // The range is 0 to count / 2, so 20000 objects share at most 10001 source ids and repeats are
    // certain. The + 1 keeps the divisor from being zero when count is 1.
    S2CRecord source{static_cast<uint32_t>(random() % (count / 2 + 1)), cookie};
    // For i = 0 the last field is -0.0f, which equals 0.0f as a number but not in the byte
    // comparison.
    EntryPointRecord entry{cookie, static_cast<float>(random() % 1000) / 7.0f, -static_cast<float>(i)};
    // These numbers must match the kLookupKind constants in the switch below. A number without a
    // case would be neither sent nor recorded, and the comparison of the tables would not notice.
    std::vector<int> kinds = {0, 1, 2, 3};
    if (i % 3 == 0) kinds.push_back(4);
    std::shuffle(kinds.begin(), kinds.end(), random);
    for (int kind : kinds) {
      switch (kind) {
        case kLookupKindArea: writers.Dispatch(&area, kind); sent.areas.push_back(area); break;
        case kLookupKindPostalCode: writers.Dispatch(&postal, kind); sent.postal.push_back(postal); break;
        case kLookupKindCountry: writers.Dispatch(&country, kind); sent.countries.push_back(country); break;
        case kLookupKindSourceToCookie: writers.Dispatch(&source, kind); sent.sources.push_back(source); break;
        case kLookupKindEntryPoint: writers.Dispatch(&entry, kind); sent.entry_points.push_back(entry); break;
      }
    }
  }
  return sent;
}

void ExpectAllTables(const std::string& folder, const Dispatched& sent) {
  // The last argument has to agree with the first field type: the tables keyed by type 5 are
  // expected in unsigned order, EntryPoints with type 4 in signed order.
  ExpectTable(folder + "C2Area.fsr", {5, 5}, sent.areas, false);
  ExpectTable(folder + "C2PLZ.fsr", {5, 9}, sent.postal, false);
  ExpectTable(folder + "C2Country_Code.fsr", {5, 2, 2}, sent.countries, false);
  ExpectTable(folder + "S2C.fsr", {5, 5}, sent.sources, false);
  ExpectTable(folder + "EntryPoints.fsr", {4, 6, 6}, sent.entry_points, true);
}

// Counts around the 64 KB temporary page (8192 records of 8 bytes, 3276 of 20) and the 16 KB table page.
TEST_F(LookupTableSetTest, RecordsOfEveryKindInRandomOrderReadBackSortedAndComplete) {
  std::mt19937 random(platform::testing::TestSeed("lookup tables"));
  // 819 is 16384 / 20 rounded down, 3277 is one more than a temporary page of 20-byte records
  // holds, and 8192 fills a page of 8-byte records exactly. At 20000 the postal codes need seven
  // temporary pages and the three 8-byte kinds three each, 16 in all, twice what the pool has.
  for (uint32_t count : {1u, 819u, 3277u, 8192u, 20000u}) {
    SCOPED_TRACE(count);
    Dispatched sent;
    {
      // The folder is given without a trailing slash here and with one in other tests; the files
      // must land in the same place either way.
      LookupTableSet set(m_temp.Path(), m_pool);
      ASSERT_TRUE(set.Create());
      EXPECT_EQ(set.Writers().Count(), 5u);
      sent = FeedObjects(set.Writers(), count, random);
      EXPECT_TRUE(set.Writers().AllOk());
    }
    // All counts run in the same folder, so from the second one on this also shows that the tables
    // of the previous count were replaced.
    ExpectAllTables(Folder(), sent);
    // Only the five tables remain: the temporary record files are gone.
    EXPECT_EQ(Files(), (std::vector<std::string>{"C2Area.fsr", "C2Country_Code.fsr", "C2PLZ.fsr", "EntryPoints.fsr",
                                                 "S2C.fsr"}));
  }
}

TEST_F(LookupTableSetTest, EntryPointKeysCompareSignedWhileS2CKeysCompareUnsigned) {
  const uint32_t high = 0x80000005u;
  std::vector<EntryPointRecord> entries = {{7, 1.0f, 2.0f}, {high, 3.0f, 4.0f}};
  std::vector<S2CRecord> sources = {{7, 1}, {high, 2}};
  {
    LookupTableSet set(Folder(), m_pool);
    ASSERT_TRUE(set.Create());
    for (auto& entry : entries) set.Writers().Dispatch(&entry, kLookupKindEntryPoint);
    for (auto& source : sources) set.Writers().Dispatch(&source, kLookupKindSourceToCookie);
    ASSERT_TRUE(set.Writers().AllOk());
  }
  const auto entry_table = ReadTable<EntryPointRecord>(Table("EntryPoints"), {4, 6, 6});
  ASSERT_EQ(entry_table.size(), 2u);
  // Read as int32_t, 0x80000005 is -2147483643 and sorts before 7.
  EXPECT_EQ(entry_table[0].cookie, high);
  const auto source_table = ReadTable<S2CRecord>(Table("S2C"), {5, 5});
  ASSERT_EQ(source_table.size(), 2u);
  // Read as uint32_t, the same bits are 2147483653 and sort after 7.
  EXPECT_EQ(source_table[0].source_id, 7u);
}

TEST_F(LookupTableSetTest, SetWithoutRecordsWritesNoTablesAndRemovesStaleOnes) {
  { std::FILE* stale = std::fopen(Table("S2C").c_str(), "wb"); ASSERT_NE(stale, nullptr); std::fclose(stale); }
  {
    LookupTableSet set(Folder(), m_pool);
    ASSERT_TRUE(set.Create());
    EXPECT_TRUE(set.Writers().AllOk());
  }
  // An empty set leaves no header-only tables either, and the zero-length S2C.fsr made above is
  // gone although no record of its kind was sent.
  EXPECT_TRUE(Files().empty());
}

TEST_F(LookupTableSetTest, SetNeverCreatedDropsRecordsAndReportsSuccess) {
  LookupTableSet set(Folder(), m_pool);
  C2AreaRecord area{1, 2};
  set.Writers().Dispatch(&area, kLookupKindArea);
  set.Writers().Dispatch(&area, 9);
  // With no writers there is nothing that can fail, so both the known kind and the unknown kind 9
  // are ignored without an error.
  EXPECT_TRUE(set.Writers().AllOk());
  EXPECT_TRUE(Files().empty());
}

TEST_F(LookupTableSetTest, SetDestroyedWithoutFinishingLeavesNothing) {
  {
    LookupTableSet set(Folder(), m_pool);
    ASSERT_TRUE(set.Create());
    std::mt19937 random(1);
    FeedObjects(set.Writers(), 500, random);
    EXPECT_FALSE(Files().empty());  // The temporary record files exist while the set is filled.
  }
  EXPECT_TRUE(Files().empty());
}

TEST_F(LookupTableSetTest, FolderThatCannotHoldFilesFailsCreateAndFinish) {
  LookupTableSet set(Folder() + "missing/", m_pool);
  EXPECT_FALSE(set.Create());
  EXPECT_EQ(set.Writers().Count(), 0u);
  C2AreaRecord area{1, 2};
  set.Writers().Dispatch(&area, kLookupKindArea);
  // There are no writers here either, as in a set that was never created, but the failed Create
  // must be remembered and reported.
  EXPECT_FALSE(set.Writers().AllOk());
  EXPECT_TRUE(Files().empty());
}

// A write failure in the first table: it is missing (no half-written file, no temporary), the others are complete.
TEST_F(LookupTableSetTest, WriteFailureFailsTheSetButFinishesTheOtherTables) {
  Dispatched sent;
  bool ok = true;
  {
    LookupTableSet set(Folder(), m_pool);
    ASSERT_TRUE(set.Create());
    std::mt19937 random(7);
    sent = FeedObjects(set.Writers(), 3000, random);
    // The fault is set after feeding, so that it hits the writing done by AllOk and not the
    // temporary record files. The result goes into a variable and the fault is cleared before
    // anything is checked.
    platform::SetReplaceFaultForTesting(platform::ReplaceStep::kWrite, 0);
    ok = set.Writers().AllOk();
    platform::SetReplaceFaultForTesting(std::nullopt);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(Files(), (std::vector<std::string>{"C2Country_Code.fsr", "C2PLZ.fsr", "EntryPoints.fsr", "S2C.fsr"}));
  ExpectTable(Table("C2PLZ"), {5, 9}, sent.postal, false);
  ExpectTable(Table("S2C"), {5, 5}, sent.sources, false);
}

// A failing table keeps the previous run's file as it was.
TEST_F(LookupTableSetTest, WriteFailureKeepsThePreviousTable) {
  std::vector<C2AreaRecord> first = {{1, 10}, {2, 20}};
  {
    LookupTableSet set(Folder(), m_pool);
    ASSERT_TRUE(set.Create());
    for (auto& area : first) set.Writers().Dispatch(&area, kLookupKindArea);
    ASSERT_TRUE(set.Writers().AllOk());
  }
  {
    LookupTableSet set(Folder(), m_pool);
    ASSERT_TRUE(set.Create());
    C2AreaRecord other{3, 30};
    set.Writers().Dispatch(&other, kLookupKindArea);
    platform::SetReplaceFaultForTesting(platform::ReplaceStep::kWrite, 0);
    // This has to be an EXPECT: an ASSERT would return from the test on failure and leave the
    // fault set for the tests that follow.
    EXPECT_FALSE(set.Writers().AllOk());
    platform::SetReplaceFaultForTesting(std::nullopt);
  }
  // The rows {1, 10} and {2, 20} of the first run must still be there, and {3, 30} must not.
  ExpectTable(Table("C2Area"), {5, 5}, first, false);
}

// Reopening a record file drops the first temporary file with its records; reopening a name truncates it.
TEST_F(LookupTableSetTest, ReopenedRecordFileStartsEmpty) {
  PagedTableFile records(m_pool, sizeof(S2CRecord));
  ASSERT_TRUE(records.Open(Folder() + "first"));
  const S2CRecord record{1, 2};
  ASSERT_TRUE(records.Append(&record));
  ASSERT_TRUE(records.Open(Folder() + "second"));
  EXPECT_EQ(Files(), std::vector<std::string>{"second"});
  EXPECT_EQ(records.Count(), 0u);
  ASSERT_TRUE(records.Append(&record));
  ASSERT_TRUE(records.Open(Folder() + "second"));
  EXPECT_EQ(records.Count(), 0u);
  // Reset also deletes the current temporary file, so nothing is left in the folder while the
  // object still exists.
  records.Reset();
  EXPECT_TRUE(Files().empty());
}

}  // namespace
