// Tests of the block file: where records land, the padding, refused records and failed outputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "desktop/compiler/block_file.h"
#include "platform/kernel/atomic_file.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

using platform::testing::ReadFileByteVector;

// A record of `length` bytes that tells records apart: every byte is `fill`.
std::vector<uint8_t> Record(size_t length, uint8_t fill) { return std::vector<uint8_t>(length, fill); }

// One row of the table below: records of the given lengths are written in order, and only the
// offsets worth pinning down are listed. A record left out is still checked through the byte
// comparison of the whole file.
struct LayoutCase {
  const char* what;
  std::vector<size_t> lengths;
  std::vector<std::pair<size_t, uint32_t>> offsets;  // Record number, its offset.
  size_t file_size;
};

class BlockFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return m_folder.Path() + "/" + name; }
  platform::testing::TempFolder m_folder{"compiler_block"};
};

TEST_F(BlockFileTest, RecordsNeverCrossABlockAndClosedFilesEndOnABoundary) {
  // With blocks of 8192, a record that would end on or past the boundary starts the next block:
  // 8000 + 200 = 8200 moves to 8192. Closing on a boundary adds a whole block, so the record of
  // 8192 lies at 8192 to 16383 and the file ends at 24576.
  const std::vector<LayoutCase> cases = {
      {"second record moves to the next block", {8000, 200}, {{0, 0}, {1, 8192}}, 16384},
      {"a record ending exactly on the boundary moves", {8192}, {{0, 8192}}, 24576},
      {"the empty file is one block of zeros", {}, {}, 8192},
      {"81 records of 100 fill block 0, the 82nd starts block 1",
       std::vector<size_t>(82, 100),
       {{0, 0}, {1, 100}, {80, 8000}, {81, 8192}},
       16384},
      {"a record of length 0 never pads", {8000, 0, 192}, {{0, 0}, {1, 8000}, {2, 8192}}, 16384},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("records.dat");
    std::vector<uint32_t> offsets;
    {
      BlockFile file(path, 8192);
      for (size_t i = 0; i < c.lengths.size(); ++i) {
        // The fill starts at 1, so that no record can be mistaken for the zero padding; the
        // largest case has 82 records, which still fits a byte.
        const std::vector<uint8_t> record = Record(c.lengths[i], static_cast<uint8_t>(i + 1));
        offsets.push_back(file.Write(record.data(), record.size()));
      }
      EXPECT_TRUE(file.Close());
    }
    for (const auto& [record, offset] : c.offsets) EXPECT_EQ(offsets[record], offset) << "record " << record;
    // Every record is where its offset says, and everything else is zero.
    const std::vector<uint8_t> bytes = ReadFileByteVector(path);
    ASSERT_EQ(bytes.size(), c.file_size);
    // The expected file is rebuilt from the returned offsets, so one comparison finds wrong
    // offsets, overwritten records and padding that is not zero.
    std::vector<uint8_t> expected(c.file_size, 0);
    for (size_t i = 0; i < offsets.size(); ++i) {
      std::fill_n(expected.begin() + offsets[i], c.lengths[i], static_cast<uint8_t>(i + 1));
    }
    EXPECT_EQ(bytes, expected);
  }
}

TEST_F(BlockFileTest, DestructorPadsAndRenames) {
  const std::string path = Path("names.nam");
  {
    // Close is not called here: leaving the scope has to pad the file and give it its final name,
    // which does not exist while the file is open.
    BlockFile file(path, 8192);
    EXPECT_EQ(file.Write("Main Street|", 12), 0u);
    EXPECT_EQ(file.Position(), 12u);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  const std::vector<uint8_t> bytes = ReadFileByteVector(path);
  ASSERT_EQ(bytes.size(), 8192u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), "Main Street|");
}

TEST_F(BlockFileTest, ARecordLongerThanABlockFailsTheFileAndKeepsThePreviousOne) {
  const std::string path = Path("objects.dat");
  // The stream is a temporary, closed at the end of this statement, so the old content is on disk
  // before the block file is opened.
  std::ofstream(path, std::ios::binary) << "previous";
  BlockFile file(path, 8192);
  const std::vector<uint8_t> fits = Record(100, 1);
  EXPECT_EQ(file.Write(fits.data(), fits.size()), 0u);
  const std::vector<uint8_t> too_long = Record(8193, 2);
  EXPECT_EQ(file.Write(too_long.data(), too_long.size()), BlockFile::kNoOffset);
  EXPECT_TRUE(file.Failed());
  // One refused record fails the file for good: even a record that fits is now refused, and each
  // Close gives false.
  EXPECT_EQ(file.Write(fits.data(), fits.size()), BlockFile::kNoOffset);
  EXPECT_FALSE(file.Close());
  EXPECT_FALSE(file.Close());
  const std::vector<uint8_t> bytes = ReadFileByteVector(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "previous");
}

TEST_F(BlockFileTest, AnOutputThatCannotBeCreatedOrWrittenIsReported) {
  BlockFile missing_folder(Path("no/such/folder.dat"), 8192);
  EXPECT_TRUE(missing_folder.Failed());
  EXPECT_EQ(missing_folder.Write("x", 1), BlockFile::kNoOffset);
  EXPECT_FALSE(missing_folder.Close());

  BlockFile no_blocks(Path("zero.dat"), 0);
  EXPECT_EQ(no_blocks.Align(10), BlockFile::kNoOffset);
  EXPECT_FALSE(no_blocks.Close());

  // A disk that fills up: the write of the buffered block fails at close.
  const std::string path = Path("full.dat");
  {
    BlockFile full(path, 8192);
    EXPECT_EQ(full.Write("abc", 3), 0u);
    // The fault is set only after Write has accepted the three bytes, since they are still
    // buffered then; write 0 is the first one to reach the disk.
    platform::SetReplaceFaultForTesting(platform::ReplaceStep::kWrite, 0);
    EXPECT_FALSE(full.Close());
    // The fault is global state and must be cleared before other tests write files. The check
    // above is an EXPECT, so this line is reached even when it fails.
    platform::SetReplaceFaultForTesting(std::nullopt);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(platform::testing::TemporaryFilesOf(path).empty());
}

}  // namespace
