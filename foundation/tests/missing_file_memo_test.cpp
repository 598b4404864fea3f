// The memo of missing files: a read of a name found missing inside a scope fails without a look until the
// outermost scope ends; writes, other threads and reads outside a scope always look.
#include "foundation/missing_file_memo.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "foundation/raw_file.h"
#include "platform/kernel/errors.h"
#include "platform/testing/temp_folder.h"

namespace {

bool ReadOpens(const std::string& path) {
  Win32RawFile file;
  return file.Open(path.c_str(), 0, 1, 2, 0);  // read access, shared reading, existing file
}

void Create(const std::string& path) {
  Win32RawFile file(path.c_str(), 1, 0, 1, 0);  // write access, created always
  ASSERT_TRUE(file.IsOpen());
}

TEST(MissingFileMemo, AMissingNameStaysMissingForReadsOnItsThreadUntilTheOutermostScopeEnds) {
  platform::testing::TempFolder folder("missing_file_memo_test");
  ASSERT_FALSE(folder.Path().empty());
  const std::string table = folder.Path() + "/Table.fsr";
  const std::string other = folder.Path() + "/Other.fsr";
  {
    missing_file_memo::Scope opening;
    EXPECT_FALSE(ReadOpens(table));
    Create(table);
    {
      missing_file_memo::Scope level;
      EXPECT_FALSE(ReadOpens(table)) << "found missing in this opening";
      EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    }
    EXPECT_FALSE(ReadOpens(table)) << "an inner scope's end keeps the memo";
    bool seen_elsewhere = false;
    std::thread([&]() { seen_elsewhere = ReadOpens(table); }).join();
    EXPECT_TRUE(seen_elsewhere) << "another thread has a memo of its own";
    Win32RawFile writer;
    EXPECT_TRUE(writer.Open(table.c_str(), 2, 1, 2, 0)) << "only reads are answered from the memo";
  }
  EXPECT_TRUE(ReadOpens(table)) << "the next opening looks again";
  // Outside a scope nothing is remembered.
  EXPECT_FALSE(ReadOpens(other));
  Create(other);
  EXPECT_TRUE(ReadOpens(other));
}

}  // namespace
