// Tests of the S2C remapping of a coarser level's spatial index: entries rewritten by code and key, the header
// state word, index names, and refusals that leave the index untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "desktop/compiler/s2c_remap.h"
#include "desktop/indexgen/lookup_table_set.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

using platform::testing::ReadFileByteVector;
using platform::testing::WriteFileBytes;

// A finalised index as the writer lays it out: entry pages from page 1 (127 entries each), then one root branch
// page over them, header state word 2.
std::vector<uint8_t> MakeIndex(const std::vector<rid::OldInfo>& entries) {
  const uint32_t entry_pages = static_cast<uint32_t>((entries.size() + rid::kMaxEntries - 1) / rid::kMaxEntries);
  const uint32_t pages = entries.empty() ? 1 : entry_pages + 2;
  std::vector<uint8_t> file(static_cast<size_t>(pages) * rid::kPageSize, 0);
  uint8_t* header = file.data();
  rid::RidHeader::InitNew(header);
  StoreU32(header + rid::kIndexStateOffset, 2);
  if (entries.empty()) return file;
  uint8_t* root = file.data() + static_cast<size_t>(entry_pages + 1) * rid::kPageSize;
  root[0] = rid::kBranchTag;
  StoreU16(root + rid::kCountOffset, static_cast<uint16_t>(entry_pages));
  for (uint32_t page = 1; page <= entry_pages; ++page) {
    uint8_t* data = file.data() + static_cast<size_t>(page) * rid::kPageSize;
    data[0] = rid::kEntryTag;
    const size_t first = (page - 1) * rid::kMaxEntries;
    const size_t count = std::min<size_t>(rid::kMaxEntries, entries.size() - first);
    StoreU16(data + rid::kCountOffset, static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) entries[first + i].Write(data + rid::kRecordsOffset + i * rid::kEntrySize);
    rid::BranchRecord{IntRect{0, 0, 100, 100}, page}.Write(root + rid::kRecordsOffset +
                                                            (page - 1) * rid::kBranchRecordSize);
  }
  rid::RidHeader::SetRootPage(header, entry_pages + 1);
  rid::RidHeader::SetPageCount(header, pages);
  return file;
}

// The entries of an index file, in page order.
std::vector<rid::OldInfo> Entries(const std::vector<uint8_t>& file) {
  std::vector<rid::OldInfo> entries;
  for (size_t page = 1; (page + 1) * rid::kPageSize <= file.size(); ++page) {
    const uint8_t* data = file.data() + page * rid::kPageSize;
    if (data[0] != rid::kEntryTag) continue;
    const uint32_t count = LoadU16(data + rid::kCountOffset);
    for (uint32_t i = 0; i < count; ++i) {
      entries.push_back(rid::OldInfo::Read(data + rid::kRecordsOffset + i * rid::kEntrySize));
    }
  }
  return entries;
}

rid::OldInfo Entry(uint32_t key, uint16_t code, uint32_t n) {
  return rid::OldInfo{key, 0x2000 + n * 16, code, static_cast<uint8_t>(n), 'p', n * 3};
}

class S2CRemapTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(m_temp.Path().empty()); }
  std::string Folder() const { return m_temp.Path() + "/"; }
  std::string S2C() const { return Folder() + "S2C.fsr"; }

  // Writes S2C.fsr with the lookup-table set, as level 0's finalisation does: key -> position number.
  void WriteS2C(const std::vector<S2CRecord>& records) {
    LookupTableSet set(Folder(), FilePool::Create(1024));
    ASSERT_TRUE(set.Create());
    for (const S2CRecord& record : records) set.Writers().Dispatch(&record, kLookupKindSourceToCookie);
    ASSERT_TRUE(set.Writers().AllOk());
  }

  platform::testing::TempFolder m_temp{"s2c_remap"};
};

TEST(S2CRemapCodes, RemappedCodeRanges) {
  struct Case {
    uint16_t code;
    bool remapped;
  };
  const Case cases[] = {{0, true},     {1, true},      {1099, true},   {1100, false},  {1399, false},
                        {1400, true},  {1420, true},   {1421, false},  {65535, false}};
  for (const Case& c : cases) EXPECT_EQ(IsRemappedCode(c.code), c.remapped) << c.code;
}

// Keys found in the table get their position number, keys it lacks and codes outside the ranges get 0; the other
// twelve bytes of every entry stay; the state word becomes 4. Three entry pages, the last one partly filled.
TEST_F(S2CRemapTest, RewritesObjectWordsByCodeAndKeyAndMarksTheHeader) {
  std::vector<rid::OldInfo> entries;
  std::vector<S2CRecord> table;
  const uint16_t codes[] = {0, 1099, 1100, 1399, 1400, 1420, 1421, 7};
  const bool code_remapped[] = {true, true, false, false, true, true, false, true};
  for (uint32_t n = 0; n < 300; ++n) {
    const uint32_t key = 0x10000 + n * 7;
    entries.push_back(Entry(key, codes[n % 8], n));
    if (n % 5 != 4) table.push_back(S2CRecord{key, n * 128 + 1});  // Every fifth key is not in the table.
  }
  WriteS2C(table);
  const std::string path = Folder() + "level1.rid";
  const std::vector<uint8_t> before = MakeIndex(entries);
  WriteFileBytes(path, before);

  ASSERT_TRUE(MapRidThroughS2C(path, S2C()));

  const std::vector<uint8_t> after = ReadFileByteVector(path);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(LoadU32(after.data() + rid::kIndexStateOffset), kRemappedIndexState);
  const std::vector<rid::OldInfo> remapped = Entries(after);
  ASSERT_EQ(remapped.size(), entries.size());
  for (uint32_t n = 0; n < entries.size(); ++n) {
    SCOPED_TRACE(n);
    rid::OldInfo expected = entries[n];
    const bool in_table = n % 5 != 4;
    expected.object_word = code_remapped[n % 8] && in_table ? n * 128 + 1 : 0;
    EXPECT_EQ(remapped[n], expected);
  }
  // Nothing but the object words and the state word changed.
  std::vector<uint8_t> masked_before = before, masked_after = after;
  StoreU32(masked_before.data() + rid::kIndexStateOffset, 0);
  StoreU32(masked_after.data() + rid::kIndexStateOffset, 0);
  for (auto* file : {&masked_before, &masked_after}) {
    for (size_t page = 1; page <= 3; ++page) {
      uint8_t* data = file->data() + page * rid::kPageSize;
      for (uint32_t i = 0; i < LoadU16(data + rid::kCountOffset); ++i) {
        StoreU32(data + rid::kRecordsOffset + i * rid::kEntrySize, 0);
      }
    }
  }
  EXPECT_EQ(masked_after, masked_before);
}

// The index name gets ".rid" unless its extension is "rid" or "RID".
TEST_F(S2CRemapTest, IndexNameTakesTheExtensionRule) {
  WriteS2C({S2CRecord{42, 9}});
  struct Case {
    const char* given;
    const char* file;
  };
  const Case cases[] = {{"level", "level.rid"}, {"level.rid", "level.rid"}, {"level.RID", "level.RID"},
                        {"level.dat", "level.dat.rid"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const std::string file = Folder() + c.file;
    WriteFileBytes(file, MakeIndex({Entry(42, 5, 0)}));
    ASSERT_TRUE(MapRidThroughS2C(Folder() + c.given, S2C()));
    EXPECT_EQ(Entries(ReadFileByteVector(file))[0].object_word, 9u);
    std::remove(file.c_str());
  }
}

TEST_F(S2CRemapTest, IndexWithoutEntriesIsMarkedRemapped) {
  WriteS2C({S2CRecord{1, 2}});
  const std::string path = Folder() + "empty.rid";
  WriteFileBytes(path, MakeIndex({}));
  ASSERT_TRUE(MapRidThroughS2C(path, S2C()));
  const std::vector<uint8_t> after = ReadFileByteVector(path);
  ASSERT_EQ(after.size(), rid::kPageSize);
  EXPECT_EQ(LoadU32(after.data() + rid::kIndexStateOffset), kRemappedIndexState);
}

// Refusals: a missing table, a missing index, and headers the reader refuses leave the index as it was.
TEST_F(S2CRemapTest, RefusalsLeaveTheIndexUntouched) {
  const std::string path = Folder() + "level2.rid";
  const std::vector<uint8_t> good = MakeIndex({Entry(42, 5, 0), Entry(43, 1500, 1)});
  WriteFileBytes(path, good);
  EXPECT_FALSE(MapRidThroughS2C(path, S2C()));  // No table yet.
  EXPECT_EQ(ReadFileByteVector(path), good);

  WriteS2C({S2CRecord{42, 9}});
  EXPECT_FALSE(MapRidThroughS2C(Folder() + "absent.rid", S2C()));

  struct Patch {
    const char* what;
    uint32_t offset;
    uint32_t value;
  };
  const Patch patches[] = {{"magic", 0, 0x4C444952u + 1}, {"version", rid::kVersionOffset, 4},
                           {"page size", rid::kPageSizeOffset, 1024}, {"kind", rid::kKindOffset, 1}};
  for (const Patch& patch : patches) {
    SCOPED_TRACE(patch.what);
    std::vector<uint8_t> bad = good;
    StoreU32(bad.data() + patch.offset, patch.value);
    WriteFileBytes(path, bad);
    EXPECT_FALSE(MapRidThroughS2C(path, S2C()));
    EXPECT_EQ(ReadFileByteVector(path), bad);
  }
}

}  // namespace
