// Record page files in both builds: records initialised in order, contents kept across evictions, unique scratch
// names that never touch an existing file, and the file removed (temporary) or kept.
#include "routing/network/kwa_record_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "platform/kernel/debug.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/tests/support/page_test_support.h"

namespace {

using network_test::ReadBytes;
using network_test::ToNetworkPath;
using network_test::WriteBytes;

// Copies the path element by element without re-encoding, so the result is right only while each
// character fits one char.
std::string HostPath(const NetworkPath& path) { return std::string(path.begin(), path.end()); }

class KwaRecordFileTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return m_folder.Path() + "/" + name; }
  // GoogleTest builds a new fixture for each test, and the folder outlives the record files, which
  // are locals of the test bodies.
  platform::testing::TempFolder m_folder{"kwa_record_file_test"};
};

TEST_F(KwaRecordFileTest, RecordsUpToTheOneAskedForAreInitialisedOnce) {
  KwaRecordFile16 file(64, 2, ToNetworkPath(PathOf("array.srt")), true);
  ASSERT_TRUE(file.IsOpen());
  // At 64 / 16 = 4 records per page, record 5 lies on the second page; asking for it first makes
  // records 0 to 4 come into being on the way.
  ASSERT_NE(file.Record(5), nullptr);
  EXPECT_EQ(file.RecordCount(), 6u);
  for (uint32_t n = 0; n <= 5; ++n) {
    const uint8_t* record = file.Record(n);
    const std::vector<uint8_t> tail(record + 8, record + 16);
    EXPECT_EQ(tail, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})) << n;
  }
  // Bytes 12 to 15 start as zero, so a second initialisation of record 3 would wipe this value and
  // show in the next check.
  StoreU32(file.RecordForWrite(3) + 12, 0x12345678);
  EXPECT_EQ(LoadU32(file.Record(3) + 12), 0x12345678u) << "Record (3) after Record (5) initialises nothing";
  EXPECT_EQ(file.RecordCount(), 6u);

  KwaRecordFile6 small(64, 1, ToNetworkPath(PathOf("array.ord")), true);
  const uint8_t* six = small.Record(0);
  ASSERT_NE(six, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(six, six + 6), std::vector<uint8_t>(6, 0xFF));
  // 64 / 6 gives 10 whole records, with 4 bytes left over.
  EXPECT_EQ(small.RecordsPerPage(), 10u);
}

TEST_F(KwaRecordFileTest, RecordsSurviveEvictionAndTheFileIsKeptOrRemoved) {
  for (const bool temporary : {true, false}) {
    SCOPED_TRACE(temporary ? "temporary" : "kept");
    std::string created;
    {
      // Ten records per 64-byte page and one page in memory: every page change evicts.
      KwaRecordFile6 file(64, 1, ToNetworkPath(PathOf("work")), temporary);
      ASSERT_TRUE(file.IsOpen());
      // Copied while the file object lives, because the checks after the block need the name once
      // the destructor has run.
      created = HostPath(file.Path());
      for (uint32_t n = 0; n < 95; ++n) StoreU16(file.RecordForWrite(n), static_cast<uint16_t>(n * 7));
      // Reading restarts at record 0 while page 9 is the one in memory, so the values must come
      // back from the file.
      for (uint32_t n = 0; n < 95; ++n) ASSERT_EQ(LoadU16(file.Record(n)), n * 7) << n;
      EXPECT_TRUE(std::filesystem::exists(created));
    }
    EXPECT_EQ(std::filesystem::exists(created), !temporary);
    if (!temporary) {
      const std::vector<uint8_t> bytes = ReadBytes(created);
      // Page 9 holds only records 90 to 94, yet it is written at its full 64 bytes.
      ASSERT_EQ(bytes.size(), 10u * 64);
      // Record 94 is record 4 of page 9: records never straddle pages, so each page ends in 4 unused bytes.
      const uint8_t* record = bytes.data() + 9 * 64 + 4 * 6;
      EXPECT_EQ(LoadU16(record), 94u * 7);
      // The test stored only the first two bytes of each record, so the initial 0xFF fill must
      // have reached the disk with them.
      EXPECT_EQ(LoadU16(record + 2), 0xFFFFu);
    }
  }
}

TEST_F(KwaRecordFileTest, ScratchNamesAreNewAndNeverTouchAnExistingFile) {
  const std::string given = PathOf("array.srt");
  const std::string victim = PathOf("victim");
  WriteBytes(victim, {1, 2, 3});
  // Creating or truncating the given name itself would follow this link and destroy the victim's
  // bytes.
  std::filesystem::create_symlink(victim, given);

  {
    KwaRecordFile16 first(64, 1, ToNetworkPath(given), true);
    // Opened while the first is still open, so both derive a name from the same path at once.
    KwaRecordFile16 second(64, 1, ToNetworkPath(given), true);
    ASSERT_TRUE(first.IsOpen() && second.IsOpen());
    const std::string a = HostPath(first.Path());
    const std::string b = HostPath(second.Path());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(given + ".", 0), 0u) << a << ": the given name stays the prefix";
    // The suffix is the dot and six more characters.
    EXPECT_EQ(a.size(), given.size() + 7);
    // 20 records fill five pages with one in memory, so evictions really write to the scratch file
    // before the victim is compared.
    for (uint32_t n = 0; n < 20; ++n) StoreU32(first.RecordForWrite(n), n);
  }
  EXPECT_EQ(ReadBytes(victim), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(std::filesystem::is_symlink(given));
}

TEST_F(KwaRecordFileTest, AFileThatCannotBeCreatedIsAWriteFailure) {
  const NetworkPath missing = ToNetworkPath(PathOf("no-such-folder/array.srt"));
  // Emptied first so that the count below sees only this test's messages.
  platform::ClearDebugLog();
  if constexpr (kHandheldNetwork) {
    KwaRecordFile16 file(64, 1, missing, true);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Record(0), nullptr);
    EXPECT_EQ(file.RecordForWrite(3), nullptr);
    const auto log = platform::DebugLog();
    // The failed open and the two refused record calls together leave a single message.
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("Write error")), 1);
  } else {
    try {
      KwaRecordFile16 file(64, 1, missing, true);
      // Reached only if the constructor returns instead of throwing.
      ADD_FAILURE() << "no exception";
    } catch (const KWAException& e) {
      EXPECT_EQ(e.io_error, 1);
    }
  }
}

}  // namespace
