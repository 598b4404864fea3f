// Tests of the index writer's temporary record arrays: page filling, the in-place key sort against std::sort on
// seeded random keys at the page edges, and removal of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "desktop/compiler/temp_record_array.h"
#include "foundation/file_pool.h"
#include "platform/kernel/files.h"
#include "platform/testing/test_seed.h"

namespace {

// Through the file layer: the array's name is in its path form, not the host's.
bool Exists(const std::string& name) { return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// 12-byte records: the u64 key at 4, the record's number before it (to see that records move whole).
constexpr uint32_t kRecordSize = 12;
constexpr uint32_t kPerPage = 5;

TEST(TempRecordArrayTest, SortMatchesStdSortAtThePageEdges) {
  std::mt19937 random(platform::testing::TestSeed("temp record array sort"));
  FilePoolPtr pool = FilePool::CreateWithBytes(64 * 1024);
  for (const uint32_t count : {0u, 1u, 2u, 5u, 6u, 16u, 17u, 100u, 5000u}) {
    for (const uint64_t key_range : {uint64_t{3}, ~uint64_t{0}}) {  // Many equal keys; keys of every width.
      SCOPED_TRACE(std::to_string(count) + " records, keys below " + std::to_string(key_range));
      TempRecordArray array(pool, kRecordSize, kPerPage);
      ASSERT_TRUE(array.Create());
      std::vector<std::pair<uint64_t, uint32_t>> expected;
      for (uint32_t i = 0; i < count; ++i) {
        const uint64_t key = (uint64_t{random()} << 32 | random()) % key_range;
        uint8_t record[kRecordSize];
        StoreU32(record, i);
        StoreU32(record + 4, static_cast<uint32_t>(key));
        StoreU32(record + 8, static_cast<uint32_t>(key >> 32));
        ASSERT_TRUE(array.Append(record));
        expected.emplace_back(key, i);
      }
      ASSERT_TRUE(array.SortByKey(4));
      std::vector<std::pair<uint64_t, uint32_t>> sorted;
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t record[kRecordSize];
        ASSERT_TRUE(array.Read(i, record));
        sorted.emplace_back(LoadU32(record + 4) | uint64_t{LoadU32(record + 8)} << 32,
                            LoadU32(record));
      }
      uint8_t past[kRecordSize];
      EXPECT_FALSE(array.Read(count, past));
      // Ordered by key; the same records (equal keys in any order).
      EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; }));
      std::sort(sorted.begin(), sorted.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(sorted, expected);
    }
  }
}

TEST(TempRecordArrayTest, PagesCountTheirRecordsAndTheFileGoesWithTheArray) {
  FilePoolPtr pool = FilePool::CreateWithBytes(64 * 1024);
  std::string name;
  {
    TempRecordArray array(pool, kRecordSize, kPerPage);
    ASSERT_TRUE(array.Create());
    name = array.Name();
    EXPECT_TRUE(Exists(name));
    const uint8_t record[kRecordSize] = {};
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(array.Append(record));
    EXPECT_EQ(array.Count(), 7u);
    // Page 0 is full, page 1 holds the other two.
    PagedFilePtr file = pool->Find(name);
    ASSERT_TRUE(file);
    EXPECT_EQ(LoadU16(file->GetPage(0)->Data()), kPerPage);
    EXPECT_EQ(LoadU16(file->GetPage(1)->Data()), 2u);
  }
  EXPECT_FALSE(Exists(name));
  EXPECT_EQ(pool->FileCount(), 0u);

  // Records that do not fit a page are refused at creation.
  TempRecordArray too_big(pool, 1000, 3);
  EXPECT_FALSE(too_big.Create());
}

}  // namespace
