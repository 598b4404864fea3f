// MapFolderCommit: a commit that fails at any step leaves the old entries; the state a kill leaves at any step is,
// after Recover (what the next run does first), the old set or the new one; a finished commit leaves the new set
// and nothing of its own beside the other entries of the folder.
#include "foundation/map_folder_commit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/kernel/atomic_file.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::ReadFileBytes;
using platform::testing::WriteFileBytes;

using Tree = std::map<std::string, std::string>;

Tree Contents(const fs::path& folder) {
  Tree tree;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    tree[fs::relative(item.path(), folder).string()] = item.is_directory() ? "/" : ReadFileBytes(item.path());
  }
  return tree;
}

// The old set: "maps" and "kwa" folders and a "db" folder the new set has not; "notes.txt" is no entry.
void WriteOld(const std::string& folder) {
  fs::create_directories(folder + "/maps");
  fs::create_directories(folder + "/kwa");
  fs::create_directories(folder + "/db");
  WriteFileBytes(folder + "/maps/basemap.lvl", "old map");
  WriteFileBytes(folder + "/kwa/mapa.rd", "old network");
  WriteFileBytes(folder + "/db/DATABASE.TXT", "old database");
  WriteFileBytes(folder + "/notes.txt", "kept");
}

// The new set in the staging folder: "maps", "kwa" and "extra", no "db".
void WriteNew(const std::string& staging) {
  fs::create_directories(staging + "/maps");
  fs::create_directories(staging + "/kwa");
  fs::create_directories(staging + "/extra");
  WriteFileBytes(staging + "/maps/basemap.lvl", "new map");
  WriteFileBytes(staging + "/kwa/mapa.rd", "new network");
  WriteFileBytes(staging + "/extra/x", "new extra");
}

const std::vector<std::string> kEntries = {"maps", "kwa", "db", "extra"};

class MapFolderCommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    m_folder = m_temp.Path() + "/set";
    WriteOld(m_folder);
    m_old = Contents(m_folder);
    // The new set as a finished commit leaves it: computed once, without the seam.
    const std::string model = m_temp.Path() + "/model";
    WriteOld(model);
    {
      MapFolderCommit commit(model, "mapset");
      std::string error;
      EXPECT_TRUE(commit.Begin(&error)) << error;
      WriteNew(commit.StagingPath());
      EXPECT_TRUE(commit.Commit(kEntries, &error)) << error;
    }
    m_new = Contents(model);
    fs::remove_all(model);
  }
  void TearDown() override { MapFolderCommit::SetStepHookForTesting(nullptr); }

  platform::testing::TempFolder m_temp{"map_folder_commit"};
  std::string m_folder;
  Tree m_old;
  Tree m_new;
};

TEST_F(MapFolderCommitTest, ACommitReplacesTheEntriesTogetherAndKeepsTheRest) {
  const Tree expected = {{"maps", "/"},        {"maps/basemap.lvl", "new map"}, {"kwa", "/"},
                         {"kwa/mapa.rd", "new network"}, {"extra", "/"}, {"extra/x", "new extra"},
                         {"notes.txt", "kept"}};
  EXPECT_EQ(m_new, expected);
}

// Every step fails in turn (as a full disk or Ctrl-C would stop it): the old set stays, nothing of ours is left.
// The state a kill leaves at that step, recovered as the next run does, is the old set or the new one.
TEST_F(MapFolderCommitTest, EveryStepFailedOrKilledLeavesTheOldSetOrTheNewOne) {
  int steps = 0;
  MapFolderCommit::SetStepHookForTesting([&steps](int step) {
    steps = step;
    return true;
  });
  {
    const std::string counted = m_temp.Path() + "/counted";
    WriteOld(counted);
    MapFolderCommit commit(counted, "mapset");
    std::string error;
    ASSERT_TRUE(commit.Begin(&error));
    WriteNew(commit.StagingPath());
    ASSERT_TRUE(commit.Checkpoint(&error));
    ASSERT_TRUE(commit.Commit(kEntries, &error));
  }
  ASSERT_EQ(steps, 2 + 1 + 3 + 3 + 1) << "begin, checkpoint, marker, three moves aside, three in, finish";
  const std::string killed = m_temp.Path() + "/killed";
  for (int fail_at = 1; fail_at <= steps; ++fail_at) {
    SCOPED_TRACE("step " + std::to_string(fail_at));
    // A kill at this step leaves the folder as it is when the step is reached: a copy of it then.
    MapFolderCommit::SetStepHookForTesting([this, fail_at, &killed](int step) {
      if (step != fail_at) return true;
      fs::remove_all(killed);
      fs::copy(m_folder, killed, fs::copy_options::recursive);
      return false;
    });
    std::string error;
    {
      MapFolderCommit commit(m_folder, "mapset");
      if (commit.Begin(&error)) {
        WriteNew(commit.StagingPath());
        EXPECT_FALSE(commit.Checkpoint(&error) && commit.Commit(kEntries, &error));
      }
    }
    EXPECT_NE(error.find("step " + std::to_string(fail_at)), std::string::npos) << error;
    EXPECT_EQ(Contents(m_folder), m_old);
    ASSERT_TRUE(MapFolderCommit::Recover(killed, "mapset", &error)) << error;
    const Tree recovered = Contents(killed);
    EXPECT_TRUE(recovered == m_old || recovered == m_new);
  }
}

// Synced once at the commit instead of at every write: the same set, written through the atomic writer.
TEST_F(MapFolderCommitTest, ACommitThatSyncsOnceLeavesTheSameSet) {
  MapFolderCommit commit(m_folder, "mapset");
  commit.SyncOnceAtCommit();
  std::string error;
  ASSERT_TRUE(commit.Begin(&error)) << error;
  const std::string staging = commit.StagingPath();
  for (const char* folder : {"/maps", "/kwa", "/extra"}) fs::create_directories(staging + folder);
  for (const auto& [name, text] : {std::pair{"/maps/basemap.lvl", "new map"}, std::pair{"/kwa/mapa.rd", "new network"},
                                   std::pair{"/extra/x", "new extra"}}) {
    ASSERT_TRUE(platform::ReplaceFileContents(staging + name, text));
  }
  ASSERT_TRUE(commit.Commit(kEntries, &error)) << error;
  EXPECT_EQ(Contents(m_folder), m_new);
}

// A marker that does not read as one is refused, never guessed at.
TEST_F(MapFolderCommitTest, RecoverRefusesAMarkerItCannotRead) {
  WriteFileBytes(m_folder + "/.mapset.commit", "maps one two\n");
  std::string error;
  EXPECT_FALSE(MapFolderCommit::Recover(m_folder, "mapset", &error));
  EXPECT_NE(error.find(".mapset.commit"), std::string::npos) << error;
  MapFolderCommit commit(m_folder, "mapset");
  EXPECT_FALSE(commit.Begin(&error));
  EXPECT_EQ(ReadFileBytes(m_folder + "/maps/basemap.lvl"), "old map");
}

}  // namespace
