// The streaming atomic output: the target changes only on Commit, every failed step leaves it as it was and no
// temporary file behind, and the test seam fails the N-th call of a step.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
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
    EXPECT_EQ(output.TemporaryPath(), m_target + ".tmp");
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

TEST_F(AtomicOutputTest, AStaleFixedTemporaryIsReplacedAndAUniqueOneNeverReused) {
  std::ofstream(m_target + ".tmp", std::ios::binary) << "left by an interrupted run";
  ASSERT_TRUE(WriteTable());
  EXPECT_FALSE(fs::exists(m_target + ".tmp"));

  platform::AtomicOutput first;
  platform::AtomicOutput second;
  ASSERT_TRUE(first.Open(m_target, platform::TemporaryName::kUnique));
  ASSERT_TRUE(second.Open(m_target, platform::TemporaryName::kUnique));
  EXPECT_NE(first.TemporaryPath(), second.TemporaryPath());
  first.Discard();
  EXPECT_FALSE(first.Commit());
  EXPECT_EQ(Entries(m_folder.Path()), 2u);  // the target and the second output's temporary file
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

}  // namespace
