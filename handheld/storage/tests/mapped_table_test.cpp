// Plain tables of the handheld are read inside one mapped view: every reader of a path (in any spelling) shares
// it, the whole file is one cache entry, and a scrambled table is paged instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/fsr_writer.h"
#include "foundation/tests/fsr_test_support.h"
#include "handheld/storage/dataset_table.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/temp_folder.h"

namespace {

TEST(MappedTables, PlainTablesShareOneMappedViewScrambledOnesArePaged) {
  platform::testing::TempFolder folder("mapped_table_test");
  std::vector<fsr_test::IdPair> records;
  for (uint32_t i = 1; i <= 2000; ++i) records.push_back({i, i * 3});
  const std::string plain = folder.Path() + "/Ids.fsr";
  const std::string scrambled = folder.Path() + "/Scrambled.fsr";
  ASSERT_TRUE(fsr_test::WriteIdTable(plain, records, 1024));
  ASSERT_TRUE(fsr_test::WriteIdTable(scrambled, records, 1024, 1));

  FilePoolPtr pool = FilePool::Create(64, CacheFailurePolicy::kReport);
  FsrFile first(pool);
  FsrFile second(pool);
  ASSERT_TRUE(server::FsrTable::OpenPlain(first, platform::Utf8ToUtf16(plain).c_str()));
  ASSERT_TRUE(server::FsrTable::OpenPlain(second, platform::Utf8ToUtf16(folder.Path() + "/IDS.FSR").c_str()));
  ASSERT_EQ(pool->FileCount(), 1u);
  EXPECT_TRUE(pool->Find(plain)->IsOneView());
  for (uint32_t key : {1u, 999u, 2000u}) {
    server::DatasetRecord a = server::FsrTable::Find(first, &key, 4, false);
    server::DatasetRecord b = server::FsrTable::Find(second, &key, 4, false);
    ASSERT_TRUE(a.IsValid());
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(a.GetField(1).AsUInt64(), uint64_t{key} * 3);
    EXPECT_EQ(a.Record(), b.Record());  // the same bytes of the one view
  }
  EXPECT_EQ(pool->Cache().PageCount(), 1u);

  FsrFile paged(pool);
  ASSERT_TRUE(server::FsrTable::OpenPlain(paged, platform::Utf8ToUtf16(scrambled).c_str()));
  EXPECT_FALSE(pool->Find(scrambled)->IsOneView());
  const uint32_t key = 1234;
  server::DatasetRecord found = server::FsrTable::Find(paged, &key, 4, false);
  ASSERT_TRUE(found.IsValid());
  EXPECT_EQ(found.GetField(1).AsUInt64(), uint64_t{key} * 3);
}

}  // namespace
