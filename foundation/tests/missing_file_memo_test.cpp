// The memo of missing files: a read of a name found missing inside a scope fails without a look until the
// outermost scope ends; writes, other threads and reads outside a scope always look.
#include "foundation/missing_file_memo.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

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

// A listing noted by the opening answers the first look for a name its folder lacks in every spelling; a name the
// folder holds in any case, a name it cannot judge and every name outside the scope are looked for.
TEST(MissingFileMemo, AListingOfTheFolderAnswersForNamesItLacksInEveryCase) {
  platform::testing::TempFolder folder("missing_file_memo_test");
  ASSERT_FALSE(folder.Path().empty());
  const std::string maps = folder.Path();
  Create(maps + "/Level0.RID");
  const std::vector<std::string> listing = {"Level0.RID", "Stra\xC3\x9F" "e.fsr", "Sub"};
  struct Case {
    std::string name;
    bool known_missing;
  } const cases[] = {
      {maps + "/ETypeP.fsr", true},
      {maps + "\\HouseNumbers.fsr", true},
      {maps + "/adas/Cookie2Sign.txt", true},  // below a folder the listing lacks
      {maps + "/level0.rid", false},           // listed in another case
      {maps + "/SUB/x.txt", false},            // below a listed name
      {maps + "/Stra\xDF" "e.fsr", false},      // not ASCII: only a look can tell
      {maps + "/./ETypeP.fsr", false},
      {maps + "x/ETypeP.fsr", false},           // another folder
      {maps + "/", false},
  };
  {
    missing_file_memo::Scope opening;
    missing_file_memo::NoteFolderListing(maps + "/", listing);
    for (const Case& c : cases) EXPECT_EQ(missing_file_memo::KnownMissing(c.name.c_str()), c.known_missing) << c.name;
    EXPECT_FALSE(ReadOpens(maps + "/ETypeP.fsr"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(ReadOpens(maps + "/level0.rid"));
    EXPECT_FALSE(missing_file_memo::ListsNoNameEndingIn(maps, ".VXA")) << "a name it cannot judge";
    EXPECT_FALSE(missing_file_memo::ListsNoNameEndingIn(maps + "/Sub", ".VXA")) << "never listed";
    missing_file_memo::NoteFolderListing(maps + "/Sub", {"level1.rid", "x.VXA.txt"});
    EXPECT_TRUE(missing_file_memo::ListsNoNameEndingIn(maps + "/Sub", ".VXA"));
    EXPECT_FALSE(missing_file_memo::ListsNoNameEndingIn(maps + "/Sub/", ".RID"));
  }
  for (const Case& c : cases) EXPECT_FALSE(missing_file_memo::KnownMissing(c.name.c_str())) << c.name;
  EXPECT_FALSE(missing_file_memo::ListsNoNameEndingIn(maps + "/Sub", ".VXA")) << "the scope took its listings along";
  missing_file_memo::NoteFolderListing(maps, listing);
  EXPECT_FALSE(missing_file_memo::KnownMissing((maps + "/ETypeP.fsr").c_str())) << "outside a scope nothing is kept";
}

}  // namespace
