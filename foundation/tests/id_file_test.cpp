// Id files and variable-length numbers: round trips, truncated and lying files.
#include "foundation/id_file.h"

#include <gtest/gtest.h>

#include "foundation/raw_file.h"
#include "foundation/var_int.h"
#include "platform/testing/temp_folder.h"

namespace {

// gtest builds a new fixture object for each test, so m_folder is constructed afresh every time
// and no test depends on files another one wrote.
class IdFileTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return m_folder.Path() + "/" + name; }
  // A failed ASSERT here leaves only this helper, and the test body runs on. The truncation test
  // writes one path with 30 bytes and then with 6, so opening must drop the old contents; stale
  // bytes would bring record 1 back.
  void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    Win32RawFile file(path.c_str(), 1, 0, 1, 0);
    ASSERT_TRUE(file.IsOpen());
    if (!bytes.empty()) {
      ASSERT_EQ(file.Write(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
    }
  }
  platform::testing::TempFolder m_folder{"id_file_test"};
};

TEST_F(IdFileTest, RoundTripKeepsKeysListsAndEmptyLists) {
  const IdFileMap written = {{7, {1, 2, 3}}, {0, {}}, {0xFFFFFFFFu, {0xDEADBEEFu}}};
  const std::string path = PathOf("ids.bin");
  ASSERT_TRUE(WriteIdFile(path, written));
  // The stale key 99 makes the comparison below also prove that reading replaces the map's
  // contents instead of adding to them.
  IdFileMap read = {{99, {99}}};
  EXPECT_TRUE(ReadIdFile(path, read));
  EXPECT_EQ(read, written);
}

TEST_F(IdFileTest, BytesAreLittleEndian) {
  const auto bytes = EncodeIdFile({{0x01020304u, {0x0A0B0C0Du}}});
  // Key, count, then the values, four bytes each: a record takes 8 + 4 * count bytes, here 12.
  const std::vector<uint8_t> expected = {4, 3, 2, 1, 1, 0, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A};
  EXPECT_EQ(bytes, expected);
}

TEST_F(IdFileTest, EmptyFileIsCompleteAndMissingFileFails) {
  const std::string path = PathOf("empty.bin");
  WriteFileBytes(path, {});
  IdFileMap ids = {{1, {1}}};
  EXPECT_TRUE(ReadIdFile(path, ids));
  EXPECT_TRUE(ids.empty());
  // Filled again because the read above emptied the map; otherwise the last check would pass
  // without any clearing.
  ids = {{1, {1}}};
  EXPECT_FALSE(ReadIdFile(PathOf("missing.bin"), ids));
  EXPECT_TRUE(ids.empty()) << "the map is cleared first";
}

TEST_F(IdFileTest, TruncatedFilesFailAndKeepEarlierRecords) {
  const auto good = EncodeIdFile({{1, {10, 11}}, {2, {20, 21, 22}}});
  struct Case {
    const char* what;
    size_t keep;  // Bytes of the good file kept.
    // Whole records inside the kept bytes. Keeping 22 leaves record 1 (16 bytes), the key of
    // record 2 and half its count, so one record.
    size_t records_before;
  };
  // Record 1 takes bytes 0..15, record 2 bytes 16..35.
  const Case cases[] = {
      {"key cut", 18, 1},        {"count cut", 22, 1},   {"values cut", 30, 1},
      {"first count cut", 6, 0}, {"dangling key byte", 17, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PathOf("cut.bin");
    WriteFileBytes(path, std::vector<uint8_t>(good.begin(), good.begin() + c.keep));
    IdFileMap ids;
    EXPECT_FALSE(ReadIdFile(path, ids));
    EXPECT_EQ(ids.size(), c.records_before);
  }
}

TEST_F(IdFileTest, HugeCountIsRefusedWithoutAllocating) {
  // A count of 0xFFFFFFFF with four bytes behind it: a reader that trusted it would allocate 16 GB.
  const std::vector<uint8_t> bytes = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0};
  IdFileMap ids;
  EXPECT_FALSE(ParseIdFile(bytes.data(), bytes.size(), ids));
  EXPECT_TRUE(ids.empty());
}

// A map cannot hold a key twice, so two encoded files are joined; with no file header, their
// records simply follow each other. The repeat does not make the parse fail.
TEST_F(IdFileTest, RepeatedKeyKeepsItsFirstList) {
  std::vector<uint8_t> bytes = EncodeIdFile({{5, {1}}});
  const auto second = EncodeIdFile({{5, {2, 3}}});
  bytes.insert(bytes.end(), second.begin(), second.end());
  IdFileMap ids;
  EXPECT_TRUE(ParseIdFile(bytes.data(), bytes.size(), ids));
  EXPECT_EQ(ids.at(5), std::vector<uint32_t>{1});
}

TEST(VarInt, SevenBitGroupsLeastSignificantFirstAllMarked) {
  struct Case {
    uint32_t value;
    std::vector<uint8_t> bytes;
  };
  // The high bit is set on the last byte too, so it does not mark the end. 300 is 2 * 128 + 44,
  // giving 0x80 + 44 = 0xAC, then 0x80 + 2 = 0x82.
  const Case cases[] = {
      {0, {0x80}},
      {1, {0x81}},
      {127, {0xFF}},
      {128, {0x80, 0x81}},
      {300, {0xAC, 0x82}},
      {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x8F}},
  };
  for (const Case& c : cases) {
    // The leading byte shows that the number is appended and earlier contents stay.
    std::vector<uint8_t> buffer = {0x11};
    AppendVarInt(buffer, c.value);
    std::vector<uint8_t> expected = {0x11};
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(buffer, expected) << "value " << c.value;
  }
}

}  // namespace
