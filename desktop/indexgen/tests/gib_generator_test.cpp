// Tests of the lookup tables generator: country runs, value groups and slots, flag bits, cookies of old indexes,
// cancel, stamping and the inputs it refuses.
#include <gtest/gtest.h>

#include <fstream>

#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "desktop/indexgen/gib_generator.h"
#include "desktop/indexgen/lookup_writers.h"
#include "desktop/indexgen/tests/index_fixtures.h"
#include "foundation/fsr_reader.h"
#include "platform/kernel/atomic_file.h"
#include "platform/testing/temp_folder.h"

namespace {

using index_fixtures::ReadFileByteVector;
using index_fixtures::U32At;

constexpr uint32_t kFlags = 0xFFFFFFFF;  // Every bit set, so kept bits show.

// The field list and its length come from Record::kFieldTypes, so the table's layout follows the
// record type it is filled with.
template <typename Record>
bool WriteLookup(const std::string& path, std::vector<Record> records) {
  return FsrWriter<Record>::Write(path.c_str(), "", 16384, 3, 0, Record::kFieldTypes,
                                  static_cast<uint16_t>(std::size(Record::kFieldTypes)), 1, records.begin(),
                                  records.end());
}

// strncpy fills the rest of the field with zeros. A code as long as the field would be stored
// without a terminating zero.
C2PlzRecord Plz(uint32_t cookie, const char* code) {
  C2PlzRecord record{cookie, {}};
  std::strncpy(record.postal_code, code, sizeof record.postal_code);
  return record;
}

// Reads a generated table back as records and checks its header on the way. The checks are EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value, so a failed
// check does not stop the read. Record must match the stored layout byte for byte, since each row
// is a plain copy of sizeof row bytes.
template <typename Record>
std::vector<Record> Rows(const std::string& path, const std::vector<int32_t>& types) {
  std::vector<Record> rows;
  FsrFile table;
  EXPECT_TRUE(table.Open(path.c_str())) << path;
  EXPECT_TRUE(table.HasKeyFields(types.data(), static_cast<uint32_t>(types.size()))) << path;
  EXPECT_EQ(table.PageSize(), 8192u);
  EXPECT_EQ(table.Header().description, "File created by FsrGen");
  EXPECT_EQ(table.Header().collation, 3u);
  EXPECT_EQ(table.Header().key_field_count, 1u);
  // A table without rows gives an invalid cursor at once and so an empty vector, which the test of
  // a level without objects relies on.
  for (FsrCursor cursor = table.At(0); cursor.IsValid(); cursor.Next()) {
    Record row;
    std::memcpy(&row, cursor.Record(), sizeof row);
    rows.push_back(row);
  }
  return rows;
}

// Field types of a group table: the group's first cookie (type 5), then 64 value slots, of type 4
// for area ids and 9 for postal codes.
std::vector<int32_t> GroupTypes(int32_t slot_type) {
  std::vector<int32_t> types(65, slot_type);
  types[0] = 5;
  return types;
}

class GibGeneratorTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running. With an empty folder name, Path would
  // point at the root of the file system.
  void SetUp() override { ASSERT_FALSE(m_temp.Path().empty()); }
  std::string Path(const char* name) const { return m_temp.Path() + "/" + name; }

  // A spatial index whose pages 1.. are entry pages with the given entry counts (a 0 makes a branch page).
  void WriteIndex(const std::vector<uint32_t>& entries_per_page, int32_t version = 3) {
    // One page more than the list has, because page 0 holds the header. The page count set below
    // includes it too.
    std::vector<uint8_t> file((entries_per_page.size() + 1) * rid::kPageSize, 0);
    rid::RidHeader::InitNew(file.data());
    StoreU32(file.data() + rid::kVersionOffset, static_cast<uint32_t>(version));
    rid::RidHeader::SetPageCount(file.data(), static_cast<uint32_t>(entries_per_page.size() + 1));
    for (size_t p = 0; p < entries_per_page.size(); ++p) {
      uint8_t* page = file.data() + (p + 1) * rid::kPageSize;
      page[0] = entries_per_page[p] == 0 ? rid::kBranchTag : rid::kEntryTag;
      StoreU16(page + rid::kCountOffset, static_cast<uint16_t>(entries_per_page[p]));
      for (uint32_t e = 0; e < entries_per_page[p]; ++e) {
        StoreU32(page + rid::kRecordsOffset + e * rid::kEntrySize, kFlags);
        StoreU32(page + rid::kRecordsOffset + e * rid::kEntrySize + 4, 1000 + e);
      }
    }
    std::ofstream out(Path("level.rid"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  // The flags word of entry `slot` on page `page`.
  uint32_t Flags(uint32_t page, uint32_t slot) const {
    // Reads the file anew at each call, so it shows what a run left on disk.
    return U32At(ReadFileByteVector(Path("level.rid")),
                 page * rid::kPageSize + rid::kRecordsOffset + slot * rid::kEntrySize);
  }
  // A failed ASSERT in this helper returns from the helper alone; the calling test goes on.
  void WriteCountries(const std::vector<std::pair<uint32_t, uint16_t>>& codes) {
    std::vector<C2CountryCodeRecord> records;
    for (const auto& [cookie, code] : codes) records.push_back({cookie, code, 0});
    ASSERT_TRUE(WriteLookup(Path("C2Country_Code.fsr"), records));
  }
  // Uses a new generator for each run, which is gone again before the caller looks at the files.
  // False means that either opening or generating failed.
  bool Generate(bool stamp = true, IProgressConsumer* progress = nullptr) {
    GibGenerator generator(stamp);
    return generator.Open(Path("level.rid").c_str()) && generator.GenerateGibTables(progress);
  }

  platform::testing::TempFolder m_temp{"gib_generator"};
};

// In the first case the runs are 1-2, 3-5 and 6, so the rows are the first record 1 and the run
// ends 2, 5 and 6. Where the first run is one record long, that record is both first and last and
// appears twice, as cookie 1 does in the second case and cookie 7 in the third.
TEST_F(GibGeneratorTest, CountryTableHoldsTheFirstRecordAndTheLastOfEveryRun) {
  const uint16_t a = 44, b = 49;
  const struct {
    std::vector<std::pair<uint32_t, uint16_t>> input;
    std::vector<std::pair<int32_t, uint16_t>> expected;
  } cases[] = {
      {{{1, a}, {2, a}, {3, b}, {4, b}, {5, b}, {6, a}}, {{1, a}, {2, a}, {5, b}, {6, a}}},
      {{{1, a}, {2, b}}, {{1, a}, {1, a}, {2, b}}},
      {{{7, b}}, {{7, b}, {7, b}}},
  };
  // The index and the area table are there because Open needs them; the expected country rows
  // depend on the country codes alone.
  WriteIndex({1});
  ASSERT_TRUE(WriteLookup<C2AreaRecord>(Path("C2Area.fsr"), {{128, 5}}));
  for (const auto& c : cases) {
    // The index is written once, before the loop, so the later rounds also show that a level
    // already stamped can be generated again.
    WriteCountries(c.input);
    ASSERT_TRUE(Generate());
    std::vector<std::pair<int32_t, uint16_t>> actual;
    for (const auto& row : Rows<gib::Cookie2CountryRecord>(Path("Cookie2Country.fsr"), {4, 3, 3})) {
      actual.emplace_back(row.cookie, row.country_code);
    }
    EXPECT_EQ(actual, c.expected);
  }
}

TEST_F(GibGeneratorTest, GroupsHoldAtMost64ValuesAndEntriesGetTheirSlots) {
  // 67 objects on page 1 (cookies 128 to 194): 0-63 distinct areas, 64 repeats 5's area, 65 brings a 65th area,
  // 66 has none. All share one postal code but 66 (none) and 10 (bytes after its end).
  WriteIndex({67});
  WriteCountries({{128, 44}});
  std::vector<C2AreaRecord> areas;
  std::vector<C2PlzRecord> codes;
  // Stops at 66 so that the last object, cookie 194, is in neither table.
  for (uint32_t i = 0; i < 66; ++i) {
    areas.push_back({128 + i, static_cast<int32_t>(i == 64 ? 1005 : 1000 + i)});
    codes.push_back(Plz(128 + i, "12345"));
  }
  // memcpy carries the bytes behind the zero into the record, where strncpy would have stopped.
  // The code must still count as equal to "12345": otherwise object 10 would take a postal slot of
  // its own.
  std::memcpy(codes[10].postal_code, "12345\0XYZ", 9);
  ASSERT_TRUE(WriteLookup(Path("C2Area.fsr"), areas));
  ASSERT_TRUE(WriteLookup(Path("C2PLZ.fsr"), codes));
  RecordingProgress progress;
  ASSERT_TRUE(Generate(true, &progress));
  EXPECT_EQ(progress.info, "Creating " + m_temp.Path() + "\\Cookie2Plz.fsr ...");

  const auto area_rows = Rows<gib::Cookie2AreaIdRecord>(Path("Cookie2AreaId.fsr"), GroupTypes(4));
  ASSERT_EQ(area_rows.size(), 3u);
  EXPECT_EQ(area_rows[0].first_cookie, 128u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(area_rows[0].area_ids[i], 1000 + i);
  // The first group spans 65 objects, 128 to 192, because object 64 reuses slot 5. Object 65
  // brings the 65th distinct value and opens the next group at 193.
  EXPECT_EQ(area_rows[1].first_cookie, 128u + 65);
  EXPECT_EQ(area_rows[1].area_ids[0], 1065);
  EXPECT_EQ(area_rows[1].area_ids[1], 0);  // No area is a value like any other.
  for (int i = 2; i < 64; ++i) EXPECT_EQ(area_rows[1].area_ids[i], 0);
  EXPECT_EQ(area_rows[2].first_cookie, 195u);  // The sentinel: one above the last cookie, no values.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(area_rows[2].area_ids[i], 0);

  const auto plz_rows = Rows<gib::Cookie2PlzRecord>(Path("Cookie2Plz.fsr"), GroupTypes(9));
  ASSERT_EQ(plz_rows.size(), 2u);  // Independent of the area groups.
  EXPECT_EQ(plz_rows[0].first_cookie, 128u);
  // Compares all 16 bytes, so the padding after the code must be zeros as well.
  EXPECT_EQ(std::string(plz_rows[0].postal_codes[0], 16), std::string("12345") + std::string(11, '\0'));
  // Slot 1 holds the empty code of object 66, which looks the same as an unused slot. Its flags,
  // checked below, tell the two apart.
  EXPECT_EQ(plz_rows[0].postal_codes[1][0], 0);
  EXPECT_EQ(plz_rows[1].first_cookie, 195u);

  const struct {
    uint32_t slot;
    uint32_t area_slot;
    uint32_t plz_slot;
  } slots[] = {{0, 0, 0}, {5, 5, 0}, {10, 10, 0}, {63, 63, 0}, {64, 5, 0}, {65, 0, 0}, {66, 1, 1}};
  for (const auto& s : slots) {
    // The mask clears bits 2 to 13: six bits for the area slot from bit 2 and six for the postal
    // slot from bit 8, enough for 0 to 63. Object 66, with slot 1 in both, gives 0xFFFFC003 |
    // 0x100 | 0x4 = 0xFFFFC107. The bits outside the mask must survive.
    EXPECT_EQ(Flags(1, s.slot), (kFlags & 0xFFFFC003u) | (s.plz_slot << 8) | (s.area_slot << 2)) << s.slot;
  }
  // The word at offset 28 is the stamp: 14 after a complete stamping run, still 0 after a
  // cancelled run or one with stamping off.
  EXPECT_EQ(U32At(ReadFileByteVector(Path("level.rid")), 28), 14u);
}

TEST_F(GibGeneratorTest, OldIndexesNumberEntries4096APageAndStampingIsOptional) {
  WriteIndex({0, 2}, 2);  // A branch page, then entries with cookies (2 << 12) | slot.
  WriteCountries({{8192, 44}});
  // 8192 is 2 << 12, slot 0 of page 2, and 8193 is slot 1. The sentinel is therefore 8194.
  ASSERT_TRUE(WriteLookup<C2AreaRecord>(Path("C2Area.fsr"), {{8192, 7}, {8193, 8}}));
  ASSERT_TRUE(Generate(false));
  const auto rows = Rows<gib::Cookie2AreaIdRecord>(Path("Cookie2AreaId.fsr"), GroupTypes(4));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].first_cookie, 8192u);
  EXPECT_EQ(rows[0].area_ids[1], 8);
  EXPECT_EQ(rows[1].first_cookie, 8194u);
  // The slots are written even with stamping off. The postal slot is 0, because without C2PLZ.fsr
  // the empty code is the first value of its group.
  EXPECT_EQ(Flags(2, 1), (kFlags & 0xFFFFC003u) | (1u << 2));
  EXPECT_EQ(U32At(ReadFileByteVector(Path("level.rid")), 28), 0u);
}

TEST_F(GibGeneratorTest, ALevelWithoutObjectsGetsTheSentinelsAloneAndAnEmptyCountryTable) {
  WriteIndex({0});
  WriteCountries({});
  ASSERT_TRUE(WriteLookup<C2AreaRecord>(Path("C2Area.fsr"), {}));
  ASSERT_TRUE(Generate());
  EXPECT_TRUE(Rows<gib::Cookie2CountryRecord>(Path("Cookie2Country.fsr"), {4, 3, 3}).empty());
  const auto areas = Rows<gib::Cookie2AreaIdRecord>(Path("Cookie2AreaId.fsr"), GroupTypes(4));
  ASSERT_EQ(areas.size(), 1u);
  // There is no last cookie to add one to, so the sentinel starts at 0.
  EXPECT_EQ(areas[0].first_cookie, 0u);
  EXPECT_EQ(Rows<gib::Cookie2PlzRecord>(Path("Cookie2Plz.fsr"), GroupTypes(9)).size(), 1u);
}

TEST_F(GibGeneratorTest, CancelAtTheThousandthEntryKeepsThePreviousGroupTables) {
  // Pages 1 to 7 hold 7 x 127 = 889 entries, so the 1000th is the 111th of page 8, slot 110. With
  // 1016 entries the walk reaches one multiple of 1000 and polls once.
  WriteIndex(std::vector<uint32_t>(8, 127));  // 1016 entries.
  WriteCountries({{128, 44}, {129, 45}});
  ASSERT_TRUE(WriteLookup<C2AreaRecord>(Path("C2Area.fsr"), {{128, 5}}));
  // The old content is no valid table, so comparing the raw bytes shows whether the file was
  // replaced.
  std::ofstream(Path("Cookie2AreaId.fsr")) << "previous";
  std::ofstream(Path("Cookie2Plz.fsr")) << "previous";
  RecordingProgress progress;
  progress.cancel_after_polls = 1;
  EXPECT_FALSE(Generate(true, &progress));
  EXPECT_EQ(progress.polls, 1);
  EXPECT_EQ(progress.info, "1000");
  EXPECT_EQ(ReadFileByteVector(Path("Cookie2AreaId.fsr")),
            std::vector<uint8_t>({'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
  EXPECT_EQ(ReadFileByteVector(Path("Cookie2Plz.fsr")), ReadFileByteVector(Path("Cookie2AreaId.fsr")));
  // The country table is complete despite the cancel, as it is written before the entries are
  // walked: cookie 128 twice, then 129.
  EXPECT_EQ(Rows<gib::Cookie2CountryRecord>(Path("Cookie2Country.fsr"), {4, 3, 3}).size(), 3u);
  // The 1000th entry is slot 110 of page 8: it has its slots (area 0, the second value of its group), the next
  // entry not.
  EXPECT_EQ(Flags(8, 110), (kFlags & 0xFFFFC003u) | (1u << 2));
  // Flags are changed in the index as the walk proceeds, so a cancelled run leaves it partly
  // updated, and the missing stamp below tells it from a finished one.
  EXPECT_EQ(Flags(8, 111), kFlags);
  EXPECT_EQ(U32At(ReadFileByteVector(Path("level.rid")), 28), 0u);
}

TEST_F(GibGeneratorTest, AFailedCountryTableFailsTheGenerationButTheGroupTablesAreWritten) {
  WriteIndex({2});
  WriteCountries({{128, 44}});
  ASSERT_TRUE(WriteLookup<C2AreaRecord>(Path("C2Area.fsr"), {{128, 5}}));
  std::ofstream(Path("Cookie2Country.fsr")) << "previous";
  // The first write of the run: Cookie2Country.fsr's.
  platform::SetReplaceFaultForTesting(platform::ReplaceStep::kWrite, 0);
  const bool ok = Generate();
  // The fault setting outlives the fixture, so it is cleared before anything is checked; left set,
  // it could hit writes of later tests.
  platform::SetReplaceFaultForTesting(std::nullopt);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadFileByteVector(Path("Cookie2Country.fsr")),
            std::vector<uint8_t>({'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
  // One group and the sentinel. Unlike a cancel, a failed country table does not end the run.
  EXPECT_EQ(Rows<gib::Cookie2AreaIdRecord>(Path("Cookie2AreaId.fsr"), GroupTypes(4)).size(), 2u);
  EXPECT_EQ(Rows<gib::Cookie2PlzRecord>(Path("Cookie2Plz.fsr"), GroupTypes(9)).size(), 2u);
}

TEST_F(GibGeneratorTest, AnAreaTableThatCannotBeCreatedFailsAndKeepsThePreviousOne) {
  WriteIndex({2});
  WriteCountries({{128, 44}});
  ASSERT_TRUE(WriteLookup<C2AreaRecord>(Path("C2Area.fsr"), {{128, 5}}));
  std::ofstream(Path("Cookie2AreaId.fsr")) << "previous";
  // The area table is the second one written, after Cookie2Country.fsr.
  platform::SetReplaceFaultForTesting(platform::ReplaceStep::kCreate, 1);
  EXPECT_FALSE(Generate());
  platform::SetReplaceFaultForTesting(std::nullopt);
  EXPECT_EQ(ReadFileByteVector(Path("Cookie2AreaId.fsr")),
            std::vector<uint8_t>({'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
  // The postal table comes after the area table and is still written, although the run as a whole
  // reports failure.
  EXPECT_EQ(Rows<gib::Cookie2PlzRecord>(Path("Cookie2Plz.fsr"), GroupTypes(9)).size(), 2u);
}

TEST_F(GibGeneratorTest, OpensOnlyWithAreaAndCountryTablesAndAGoodIndex) {
  WriteIndex({2});
  // C2PLZ.fsr is optional: without it every object has the empty code.
  WriteCountries({{128, 44}});
  ASSERT_TRUE(WriteLookup<C2AreaRecord>(Path("C2Area.fsr"), {{128, 5}}));
  ASSERT_TRUE(Generate());
  EXPECT_EQ(Rows<gib::Cookie2PlzRecord>(Path("Cookie2Plz.fsr"), GroupTypes(9)).size(), 2u);

  // Also calls GenerateGibTables after the failed Open, which must return false and not work on
  // half-opened inputs.
  const auto refuses = [this](const char* what) {
    GibGenerator generator(true);
    EXPECT_FALSE(generator.Open(Path("level.rid").c_str())) << what;
    EXPECT_FALSE(generator.GenerateGibTables(nullptr)) << what;
  };
  std::filesystem::rename(Path("C2Area.fsr"), Path("C2Area.keep"));
  refuses("no C2Area.fsr");
  // A table of another layout counts as missing.
  ASSERT_TRUE(index_fixtures::WriteTable(Path("C2Area.fsr"), {5, 4, 4}, 1, 12, std::vector<uint8_t>(12, 0)));
  refuses("C2Area.fsr of another layout");
  // Each input is put back before the next one is spoiled, so every refusal has a single cause.
  std::filesystem::remove(Path("C2Area.fsr"));
  std::filesystem::rename(Path("C2Area.keep"), Path("C2Area.fsr"));
  std::filesystem::rename(Path("C2Country_Code.fsr"), Path("C2Country_Code.keep"));
  refuses("no C2Country_Code.fsr");
  std::filesystem::rename(Path("C2Country_Code.keep"), Path("C2Country_Code.fsr"));
  {
    // Opening for both reading and writing keeps the existing content, so the write changes the
    // first four bytes and nothing else. The index is not restored, which is why this case comes
    // last.
    std::fstream index(Path("level.rid"), std::ios::in | std::ios::out | std::ios::binary);
    index.write("RIDX", 4);
  }
  refuses("an index with a wrong magic");
}

}  // namespace
