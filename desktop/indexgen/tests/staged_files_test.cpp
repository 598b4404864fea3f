// Tests of the whole-file helpers and the all-or-nothing file swap.
#include <gtest/gtest.h>

#include <sstream>

#include "desktop/indexgen/staged_files.h"
#include "desktop/indexgen/tests/index_fixtures.h"
#include "platform/testing/temp_folder.h"

namespace {

using index_fixtures::ReadFileByteVector;
using index_fixtures::Snapshot;

// Checks on real files in a temporary folder that whole files read back as written and that
// FileSwap replaces a group of targets together or not at all. The fixture's helpers resolve short
// names inside that folder, and m_errors collects the messages for exact comparison. A swap test
// puts files in place, calls Stage for each pair, then Commit, and looks at what is left on disk.
class StagedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(m_temp.Path().empty()); }
  std::string Path(const std::string& name) const { return m_temp.Path() + "/" + name; }
  void Put(const std::string& name, const std::string& text) { std::ofstream(Path(name)) << text; }
  std::string Text(const std::string& name) const {
    const std::vector<uint8_t> bytes = ReadFileByteVector(Path(name));
    return std::string(bytes.begin(), bytes.end());
  }

  platform::testing::TempFolder m_temp{"staged_files"};
  std::ostringstream m_errors;
};

TEST_F(StagedFilesTest, WholeFilesRoundTripAndAFolderThatIsAFileRefusesThem) {
  const std::vector<uint8_t> bytes{0x80, 0x00, 0x7C};
  ASSERT_TRUE(WriteWholeFile(Path("a.idx"), bytes, m_errors));
  std::vector<uint8_t> read;
  ASSERT_TRUE(ReadWholeFile(Path("a.idx"), read));
  EXPECT_EQ(read, bytes);
  // A failed read has to empty the vector too, which still holds the three bytes of a.idx here.
  EXPECT_FALSE(ReadWholeFile(Path("missing.idx"), read));
  EXPECT_TRUE(read.empty());
  EXPECT_FALSE(WriteWholeFile(Path("a.idx") + "/b.idx", bytes, m_errors));
  EXPECT_EQ(m_errors.str(), "Cannot open " + Path("a.idx") + "/b.idx\n");
  EXPECT_EQ(ReadFileByteVector(Path("a.idx")), bytes);
}

TEST_F(StagedFilesTest, CommitMovesTargetsAsideAndKeepsOnlyTheBackupsAskedFor) {
  Put("one.new", "new one");
  Put("two.new", "new two");
  Put("one", "old one");
  // There is no file "two" yet, so nothing is moved aside for it, but the stale two.old must still
  // go because its backup is not to be kept.
  Put("two.old", "stale backup of ours");
  FileSwap swap;
  swap.Stage(Path("one.new"), Path("one"), Path("Oldone"), true);
  swap.Stage(Path("two.new"), Path("two"), Path("two.old"), false);
  ASSERT_TRUE(swap.Commit(m_errors));
  EXPECT_EQ(Text("one"), "new one");
  EXPECT_EQ(Text("Oldone"), "old one");
  EXPECT_EQ(Text("two"), "new two");
  EXPECT_FALSE(std::filesystem::exists(Path("two.old")));
  EXPECT_FALSE(std::filesystem::exists(Path("one.new")));
}

TEST_F(StagedFilesTest, AFailedMoveUndoesTheEarlierOnesAndDropsTheStagedFiles) {
  Put("one.new", "new one");
  Put("two.new", "new two");
  Put("one", "old one");
  Put("two", "old two");
  Put("Oldtwo", "kept by somebody");  // A kept backup is never replaced, so the second swap cannot start.
  // The staged files are part of the snapshot, so a failed Commit must put one.new back as well as
  // the old target.
  const auto before = Snapshot(m_temp.Path());
  {
    // The inner scope ends the swap's life before the last checks, since its destruction is what
    // removes the staged files.
    FileSwap swap;
    swap.Stage(Path("one.new"), Path("one"), Path("one.old"), false);
    swap.Stage(Path("two.new"), Path("two"), Path("Oldtwo"), true);
    EXPECT_FALSE(swap.Commit(m_errors));
    EXPECT_EQ(m_errors.str(), "Cannot move " + Path("two") + " to " + Path("Oldtwo") + "\n");
    EXPECT_EQ(Snapshot(m_temp.Path()), before);
  }
  EXPECT_EQ(Text("one"), "old one");
  EXPECT_EQ(Text("two"), "old two");
  EXPECT_FALSE(std::filesystem::exists(Path("one.new")));
  EXPECT_FALSE(std::filesystem::exists(Path("two.new")));
}

}  // namespace
