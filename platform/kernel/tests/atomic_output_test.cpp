// The streaming atomic output: the target changes only on Commit, every failed step leaves it as it was and no
// temporary file behind, and the test seam fails the N-th call of a step.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/kernel/atomic_file.h"
#include "platform/kernel/errors.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using platform::testing::ReadFileBytes;

size_t Entries(const std::string& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class AtomicOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    m_target = m_folder.Path() + "/table.fsr";
    std::ofstream(m_target, std::ios::binary) << "old contents";
  }
  void TearDown() override { platform::SetReplaceFaultForTesting(std::nullopt); }

  // Streams a header placeholder and a body, rewrites the header, commits.
  bool WriteTable() {
    platform::AtomicOutput output;
    return output.Open(m_target) && output.Write("HDR?", 4) && output.Write(std::string(20000, 'b')) &&
           output.Rewind() && output.Write("HDR!", 4) && output.Seek(20002) && output.Write("ee", 2) &&
           output.Commit();
  }

  platform::testing::TempFolder m_folder{"atomic_output"};
  std::string m_target;
};

TEST_F(AtomicOutputTest, TheTargetChangesOnlyOnCommit) {
  {
    platform::AtomicOutput output;
    ASSERT_TRUE(output.Open(m_target));
    EXPECT_EQ(output.TemporaryPath().substr(0, m_target.size() + 5), m_target + ".tmp-");
    EXPECT_EQ(output.TemporaryPath().size(), m_target.size() + 11);
    ASSERT_TRUE(output.Write("new", 3));
    EXPECT_EQ(ReadFileBytes(m_target), "old contents");
    EXPECT_TRUE(fs::exists(output.TemporaryPath()));
  }
  // Dropped without Commit: the temporary file goes, the target stays.
  EXPECT_EQ(ReadFileBytes(m_target), "old contents");
  EXPECT_EQ(Entries(m_folder.Path()), 1u);

  ASSERT_TRUE(WriteTable());
  const std::string written = ReadFileBytes(m_target);
  ASSERT_EQ(written.size(), 20004u);
  EXPECT_EQ(written.substr(0, 4), "HDR!");
  EXPECT_EQ(written.substr(20002), "ee");
  EXPECT_EQ(Entries(m_folder.Path()), 1u);
}

// What a killed run left goes with the next write of the file: its temporary files, and links planted at such
// names (unlinked, what they point at untouched). A living writer's temporary file and names that only look alike
// stay.
TEST_F(AtomicOutputTest, TheNextWriteRemovesStaleTemporariesButNoLivingWritersOnes) {
  platform::testing::TempFolder outside("atomic_output_outside");
  const std::string victim = outside.Path() + "/victim";
  std::ofstream(victim, std::ios::binary) << "outside";
  std::ofstream(m_target + ".tmp-Killed", std::ios::binary) << "left by a killed run";
  fs::create_symlink(victim, m_target + ".tmp-Linked");
  fs::create_directory_symlink(outside.Path(), m_target + ".tmp-Folder");
  fs::create_symlink(outside.Path() + "/missing", m_target + ".tmp-Dangle");
  const std::string others[] = {m_target + ".tmp-short", m_target + ".tmp-toolong1", m_target + ".tmp",
                                m_folder.Path() + "/other.fsr.tmp-Killed"};
  for (const std::string& other : others) std::ofstream(other, std::ios::binary) << "not ours";

  platform::AtomicOutput living;
  ASSERT_TRUE(living.Open(m_target));
  ASSERT_TRUE(living.Write("living"));
  ASSERT_TRUE(WriteTable());
  EXPECT_EQ(ReadFileBytes(victim), "outside");
  EXPECT_EQ(Entries(outside.Path()), 1u);
  for (const char* stale : {".tmp-Killed", ".tmp-Linked", ".tmp-Folder", ".tmp-Dangle"}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_target + stale))) << stale;
  }
  for (const std::string& other : others) EXPECT_TRUE(fs::exists(other)) << other;
  EXPECT_TRUE(fs::exists(living.TemporaryPath()));
  // The living writer commits last and wins.
  ASSERT_TRUE(living.Commit());
  EXPECT_EQ(ReadFileBytes(m_target), "living");
  EXPECT_EQ(Entries(m_folder.Path()), 1u + std::size(others));
}

// A target that is a link, to a file or a folder, or dangling, is replaced by the new file; nothing outside is
// written, and a link at a temporary name is never written through.
TEST_F(AtomicOutputTest, ALinkedTargetIsReplacedNeverWrittenThrough) {
  platform::testing::TempFolder outside("atomic_output_outside");
  const std::string victim = outside.Path() + "/victim";
  std::ofstream(victim, std::ios::binary) << "outside";
  ASSERT_EQ(chmod(victim.c_str(), 0444), 0);
  for (const std::string& pointee : {victim, outside.Path(), outside.Path() + "/missing"}) {
    SCOPED_TRACE(pointee);
    fs::remove(m_target);
    fs::create_symlink(pointee, m_target);
    ASSERT_TRUE(platform::ReplaceFileContents(m_target, "replaced"));
    EXPECT_FALSE(fs::is_symlink(m_target));
    EXPECT_EQ(ReadFileBytes(m_target), "replaced");
    EXPECT_EQ(ReadFileBytes(victim), "outside");
    EXPECT_EQ(Entries(outside.Path()), 1u);
    EXPECT_EQ(Entries(m_folder.Path()), 1u);
  }
  ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
}

TEST_F(AtomicOutputTest, EveryFailedStepLeavesTheTargetAndNoTemporaryFile) {
  const std::string before = ReadFileBytes(m_target);
  struct Fault {
    platform::ReplaceStep step;
    int occurrence;
  } faults[] = {
      {platform::ReplaceStep::kCreate, 0}, {platform::ReplaceStep::kWrite, 0}, {platform::ReplaceStep::kWrite, 1},
      {platform::ReplaceStep::kWrite, 2},  {platform::ReplaceStep::kWrite, 3}, {platform::ReplaceStep::kSync, 0},
      {platform::ReplaceStep::kRename, 0},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(std::to_string(static_cast<int>(fault.step)) + " #" + std::to_string(fault.occurrence));
    platform::SetReplaceFaultForTesting(fault.step, fault.occurrence);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(WriteTable());
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    platform::SetReplaceFaultForTesting(std::nullopt);
    EXPECT_EQ(ReadFileBytes(m_target), before);
    EXPECT_EQ(Entries(m_folder.Path()), 1u);
  }
  // The fault fires once: the fifth write of a table with four is never reached, and the next write succeeds.
  platform::SetReplaceFaultForTesting(platform::ReplaceStep::kWrite, 4);
  EXPECT_TRUE(WriteTable());
  platform::SetReplaceFaultForTesting(platform::ReplaceStep::kWrite, 0);
  EXPECT_FALSE(WriteTable());
  EXPECT_TRUE(WriteTable());
}

TEST_F(AtomicOutputTest, KeepsThePermissionsAndRefusesAReadOnlyTarget) {
  ASSERT_EQ(chmod(m_target.c_str(), 0640), 0);
  ASSERT_TRUE(WriteTable());
  struct stat state {};
  ASSERT_EQ(stat(m_target.c_str(), &state), 0);
  EXPECT_EQ(state.st_mode & 0777, 0640u);

  ASSERT_EQ(chmod(m_target.c_str(), 0440), 0);
  const std::string before = ReadFileBytes(m_target);
  platform::AtomicOutput output;
  EXPECT_FALSE(output.Open(m_target));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadFileBytes(m_target), before);
  ASSERT_EQ(chmod(m_target.c_str(), 0640), 0);
}

// A file holding a movement history is created for its owner alone; a file that is there keeps what its owner gave
// it, and a link is replaced by a new file with the requested mode.
TEST_F(AtomicOutputTest, ANewTargetGetsTheRequestedModeAReplacedOneKeepsItsOwn) {
  const std::string fresh = m_folder.Path() + "/position.txt";
  const std::string elsewhere = m_folder.Path() + "/elsewhere.txt";
  const std::string linked = m_folder.Path() + "/linked.txt";
  std::ofstream(elsewhere) << "kept";
  ASSERT_EQ(chmod(elsewhere.c_str(), 0644), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), linked.c_str()), 0);
  ASSERT_EQ(chmod(m_target.c_str(), 0664), 0);
  const struct {
    std::string path;
    uint32_t expected;
  } cases[] = {{fresh, 0600u}, {m_target, 0664u}, {linked, 0600u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(platform::ReplaceFileContents(c.path, "Lon = 11.5\n", 0600));
    struct stat state {};
    ASSERT_EQ(lstat(c.path.c_str(), &state), 0);
    EXPECT_TRUE(S_ISREG(state.st_mode));
    EXPECT_EQ(state.st_mode & 0777, c.expected);
    EXPECT_EQ(ReadFileBytes(c.path), "Lon = 11.5\n");
  }
  EXPECT_EQ(ReadFileBytes(elsewhere), "kept");
}

}  // namespace

namespace {

// Writes below a deferred folder commit as any other write; SyncTree walks every folder below without following a
// link, and refuses a folder that is not there.
TEST_F(AtomicOutputTest, AFolderSyncedOnceHoldsItsWritesAndIsWalkedWithoutFollowingLinks) {
  platform::testing::TempFolder outside("atomic_output_outside");
  const std::string stage = m_folder.Path() + "/stage";
  fs::create_directories(stage + "/maps/deep");
  fs::create_symlink(outside.Path(), stage + "/maps/outside");
  fs::create_symlink(stage + "/gone", stage + "/dangling");
  {
    const platform::DeferredSyncFolder deferred(stage + "/");
    EXPECT_TRUE(platform::ReplaceFileContents(stage + "/maps/deep/level0.idx", "index"));
    EXPECT_TRUE(platform::ReplaceFileContents(stage + "/maps/deep/level0.idx", "index, again"));
    EXPECT_TRUE(platform::ReplaceFileContents(m_folder.Path() + "/stage-beside.txt", "not below"));
    EXPECT_TRUE(platform::SyncTree(stage));
  }
  EXPECT_EQ(ReadFileBytes(stage + "/maps/deep/level0.idx"), "index, again");
  EXPECT_EQ(Entries(stage + "/maps/deep"), 1u);
  EXPECT_EQ(Entries(outside.Path()), 0u);
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(platform::SyncTree(stage + "/missing"));
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

}  // namespace
