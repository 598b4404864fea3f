// Whole-file helpers: what is written reads back byte for byte, zero bytes and high bytes included, and a missing
// file reads as empty.

#include "platform/testing/file_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/temp_folder.h"

namespace {

using namespace platform::testing;

TEST(FileBytes, WrittenBytesReadBackInBothForms) {
  TempFolder folder("file_bytes_test");
  ASSERT_FALSE(folder.Path().empty());
  const std::string path = folder.Path() + "/data.bin";
  const std::vector<uint8_t> bytes = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x00, 0x0A, 0x0D};
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  EXPECT_EQ(ReadFileByteVector(path), bytes);
  EXPECT_EQ(ReadFileBytes(path), std::string("\x00\x01\x7F\x80\xFF\x00\x0A\x0D", 8));

  // A shorter write replaces the whole content.
  ASSERT_TRUE(WriteFileBytes(path, std::string_view("ab")));
  EXPECT_EQ(ReadFileBytes(path), "ab");
}

TEST(FileBytes, MissingFileReadsEmptyAndUnwritablePathFails) {
  TempFolder folder("file_bytes_test");
  ASSERT_FALSE(folder.Path().empty());
  EXPECT_TRUE(ReadFileBytes(folder.Path() + "/missing").empty());
  EXPECT_TRUE(ReadFileByteVector(folder.Path() + "/missing").empty());
  EXPECT_FALSE(WriteFileBytes(folder.Path() + "/no/such/folder/file", std::string_view("x")));
}

}  // namespace
