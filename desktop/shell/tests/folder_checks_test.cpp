// The base-map folder checks against the handheld's data-folder checks: one table of folders, both answers.
#include "desktop/shell/folder_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "handheld/frame/data_folders.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(FolderChecks, AnswerAsTheHandheldsDataFolderChecks) {
  platform::testing::TempFolder folder{"folder_checks"};
  const std::string root = folder.Path();
  // create_directories builds the named folder on the way to its part, so a case is described by
  // its parts alone.
  auto make = [&](const std::string& name, std::initializer_list<const char*> parts) {
    for (const char* part : parts) fs::create_directories(root + "/" + name + "/" + part);
  };
  make("full", {"kwa", "db", "maps"});
  make("no_db", {"kwa", "maps"});
  make("no_kwa", {"db", "maps"});
  make("no_maps", {"kwa", "db"});
  make("empty", {});
  make("file_kwa", {"db", "maps"});
  // The folder file_kwa has to exist already, because ofstream creates no parents. The temporary
  // closes at the end of the statement, so the file is on disk before the checks run.
  std::ofstream(root + "/file_kwa/kwa") << "not a folder";

  struct Case {
    std::string path;
    bool is_map_folder;
    bool lacks;
  };
  // The two answers are not opposites: a folder without db is no map folder, yet it lacks neither
  // kwa nor maps, so both columns are false there.
  const Case cases[] = {
      {root + "/full", true, false},
      {root + "/full/", true, false},
      {root + "/full\\", true, false},
      {root + "/no_db", false, false},
      {root + "/no_db/", false, false},
      {root + "/no_kwa", false, true},
      {root + "/no_maps", false, true},
      {root + "/empty", false, true},
      {root + "/missing", false, true},
      {root + "/file_kwa", true, false},  // an entry of that name is what counts
      {"", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsBaseMapFolder(c.path.c_str()), c.is_map_folder);
    EXPECT_EQ(IsMapFolder(c.path.c_str()), c.is_map_folder);
    EXPECT_EQ(LacksKwaOrMaps(c.path.c_str()), c.lacks);
    const std::u16string wide = platform::Utf8ToUtf16(c.path);
    EXPECT_EQ(IsDataFolder(wide), c.is_map_folder) << "the handheld's check";
    EXPECT_EQ(LacksDataFolders(wide), c.lacks) << "the handheld's check";
  }
  // A null path is answered like the empty one: no map folder, and lacking.
  EXPECT_FALSE(IsBaseMapFolder(nullptr));
  EXPECT_TRUE(LacksKwaOrMaps(nullptr));
}

TEST(FolderChecks, PathsBeyondMaxPathAreRefusedNotCut) {
  platform::testing::TempFolder folder{"folder_checks_long"};
  // Padded so that the folder with "/maps" and its terminator needs 259, 260 and 261 bytes.
  for (size_t needed : {259u, 260u, 261u}) {
    std::string path = folder.Path() + "/";
    // With a temp path of 40 bytes, path.size() is 41 and a needed of 260 gives 260 - 41 - 5 - 1 =
    // 213 letters: 254 bytes of path, 5 for "/maps" and 1 for the terminator. The temp path must
    // stay short, since the subtraction is unsigned and would wrap.
    path += std::string(needed - path.size() - std::string("/maps").size() - 1, 'a');
    std::error_code error;
    fs::create_directories(path + "/kwa", error);
    fs::create_directories(path + "/db", error);
    fs::create_directories(path + "/maps", error);
    if (error) GTEST_SKIP() << "the file system refuses long names";
    SCOPED_TRACE(needed);
    const bool fits = needed <= 260;
    EXPECT_EQ(IsBaseMapFolder(path.c_str()), fits);
    // All three folders exist here, so a path over the limit counts as lacking purely because of
    // its length.
    EXPECT_EQ(LacksKwaOrMaps(path.c_str()), !fits);
    // The trailing separator does not count against the limit.
    EXPECT_EQ(IsBaseMapFolder((path + "/").c_str()), fits);
  }
}

}  // namespace
