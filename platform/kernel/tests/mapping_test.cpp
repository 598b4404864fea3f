// Tests of file mapping: whole-file read views, view lifetime, refused mappings and the handheld's
// CreateFileForMappingW rule that closing the mapping releases the file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/mapping.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

// Runs the Win32 file-mapping calls end to end: a test writes a patterned file, opens it, makes a
// mapping from the handle, takes views of the mapping and compares the mapped bytes with the
// pattern. The fixture records how many handles and views are open before each test and compares
// the counts afterwards, so a test has to unmap its views and close its handles. Views, mappings
// and files are separate objects here, and much of the checking is about which of them stay usable
// once another has been closed.
class Mapping : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = m_temp.Path();
    // With an empty folder WriteFile would build paths such as "/data.bin" at the host root, so
    // this fatal check stops the test body from running.
    ASSERT_FALSE(m_folder.empty());
    // Baselines rather than an assumed zero, so handles or views already open elsewhere in the
    // program do not count as leaks.
    m_handles_before = platform::OpenHandleCount();
    m_views_before = platform::MappedViewCount();
  }
  void TearDown() override {
    EXPECT_EQ(platform::OpenHandleCount(), m_handles_before) << "a handle leaked";
    EXPECT_EQ(platform::MappedViewCount(), m_views_before) << "a view leaked";
  }

  // Writes `bytes` to a new file in the test folder and returns its host path.
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = m_folder + "/" + name;
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed write is recorded
    // and the path is returned anyway.
    EXPECT_TRUE(platform::testing::WriteFileBytes(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    return path;
  }

  static std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    // i * 7 alone repeats every 256 bytes, so all 64 KB units would look alike; i / 251 shifts it.
    // The bytes at 0, 65536 and 131072 become 0, 5 and 10, so a view at the wrong offset fails its
    // comparison.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
  }

  static HANDLE OpenRead(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS,
                       nullptr);
  }

  platform::testing::TempFolder m_temp{"mapping_test"};
  std::string m_folder;
  size_t m_handles_before = 0;
  size_t m_views_before = 0;
};

TEST_F(Mapping, WholeFileViewReadsTheFileAndOutlivesItsHandles) {
  // Larger than one granularity unit and not a multiple of the page size, so the tail page is partial.
  const auto bytes = Pattern(3 * 65536 + 1234);
  const std::string path = WriteFile("data.bin", bytes);
  HANDLE file = OpenRead(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  // The mapping holds the file: closing the file handle first is the usual Win32 pattern.
  EXPECT_TRUE(CloseHandle(file));

  auto* whole = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(whole, nullptr);
  // A length of 0 maps from the offset to the end, here 197842 - 131072 = 66770 bytes. The offset
  // has to be a multiple of 64 KB.
  auto* tail = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 2 * 65536, 0));
  ASSERT_NE(tail, nullptr);
  EXPECT_TRUE(CloseHandle(mapping));

  // Both views stay readable after every handle is closed, until they are unmapped.
  EXPECT_EQ(std::memcmp(whole, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(std::memcmp(tail, bytes.data() + 2 * 65536, bytes.size() - 2 * 65536), 0);
  EXPECT_TRUE(UnmapViewOfFile(whole));
  EXPECT_TRUE(UnmapViewOfFile(tail));
  EXPECT_FALSE(UnmapViewOfFile(whole));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
}

TEST_F(Mapping, RefusedMappingsAndViews) {
  const std::string empty = WriteFile("empty.bin", {});
  // 100000 lies between one and two 64 KB units, so offset 131072 is aligned and yet past the end.
  const std::string small = WriteFile("small.bin", Pattern(100000));
  HANDLE empty_file = OpenRead(empty);
  HANDLE small_file = OpenRead(small);
  ASSERT_NE(empty_file, INVALID_HANDLE_VALUE);
  ASSERT_NE(small_file, INVALID_HANDLE_VALUE);

  struct MappingCase {
    const char* what;
    HANDLE file;
    DWORD protect;
    // Low half of the maximum size; the high half is passed as 0. A value of 0 means the size of
    // the file.
    DWORD size_low;
    DWORD error;
  };
  const MappingCase mapping_cases[] = {
      {"empty file", empty_file, PAGE_READONLY, 0, ERROR_FILE_INVALID},
      {"read-only mapping larger than the file", small_file, PAGE_READONLY, 200000, ERROR_INVALID_PARAMETER},
      {"writable mapping of a file opened for reading", small_file, PAGE_READWRITE, 0, ERROR_ACCESS_DENIED},
      {"unknown protection", small_file, 0x40, 0, ERROR_INVALID_PARAMETER},
      {"not a handle", reinterpret_cast<HANDLE>(0x7777), PAGE_READONLY, 0, ERROR_INVALID_HANDLE},
  };
  for (const auto& c : mapping_cases) {
    SetLastError(0);
    EXPECT_EQ(CreateFileMappingA(c.file, nullptr, c.protect, 0, c.size_low, nullptr), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }

  HANDLE mapping = CreateFileMappingW(small_file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  struct ViewCase {
    const char* what;
    DWORD access;
    DWORD offset;
    SIZE_T bytes;
    DWORD error;
  };
  const ViewCase view_cases[] = {
      {"offset not a multiple of 64 KB", FILE_MAP_READ, 4096, 0, ERROR_MAPPED_ALIGNMENT},
      {"offset past the end", FILE_MAP_READ, 2 * 65536, 0, ERROR_ACCESS_DENIED},
      {"view longer than the mapping", FILE_MAP_READ, 0, 100001, ERROR_ACCESS_DENIED},
      {"write view of a read-only mapping", FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
  };
  for (const auto& c : view_cases) {
    // The last three cases expect the same code, so without this reset a call that set none would
    // pass on its predecessor's.
    SetLastError(0);
    EXPECT_EQ(MapViewOfFile(mapping, c.access, 0, c.offset, c.bytes), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  EXPECT_EQ(MapViewOfFile(small_file, FILE_MAP_READ, 0, 0, 0), nullptr) << "a file handle is not a mapping";
  // The loop leaves ERROR_ACCESS_DENIED behind, so this code can only come from the call above.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_TRUE(CloseHandle(small_file));
  EXPECT_TRUE(CloseHandle(empty_file));
}

TEST_F(Mapping, WritableViewReachesTheFile) {
  const std::string path = WriteFile("rw.bin", Pattern(1000));
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Larger than the file: a writable mapping extends it.
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 70000, nullptr);
  ASSERT_NE(mapping, nullptr);
  // Checked before any view exists: making the mapping is what grows the file from 1000 to 70000
  // bytes.
  EXPECT_EQ(GetFileSize(file, nullptr), 70000u);
  auto* view = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  std::memcpy(view + 69990, "0123456789", 10);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_TRUE(CloseHandle(mapping));

  char tail[10] = {};
  DWORD read = 0;
  EXPECT_NE(SetFilePointer(file, 69990, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_TRUE(ReadFile(file, tail, sizeof tail, &read, nullptr));
  // tail has no terminator, so the string is built from the count read; a short read gives a
  // shorter string and fails.
  EXPECT_EQ(std::string(tail, read), "0123456789");
  EXPECT_TRUE(CloseHandle(file));
}

TEST_F(Mapping, AnonymousMemoryIsSharedByItsViews) {
  // INVALID_HANDLE_VALUE asks for memory with no file behind it, so there is no file size to fall
  // back on and the size must be given: two 64 KB units.
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536 * 2, nullptr);
  ASSERT_NE(mapping, nullptr);
  auto* first = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  auto* second = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 0));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The second view starts at 65536, so byte 65541 of the first is byte 5 of the second.
  first[65536 + 5] = 42;
  EXPECT_EQ(second[5], 42);
  EXPECT_TRUE(UnmapViewOfFile(first));
  EXPECT_TRUE(UnmapViewOfFile(second));
  EXPECT_TRUE(CloseHandle(mapping));
}

// The pooled mapped file never closes its file handle: closing the mapping must release it, or every map file
// opened would stay open for the life of the program.
TEST_F(Mapping, ClosingTheMappingReleasesAFileOpenedForMapping) {
  const auto bytes = Pattern(5000);
  WriteFile("Maps.vxa", bytes);
  // Wide paths with a leading separator start at the device root, so this must be set before
  // \MAPS.VXA is opened. That name also differs in letter case from the file written.
  platform::ScopedSetting root("device_root", m_folder);
  const size_t before = platform::OpenHandleCount();

  struct Case {
    const char* what;
    bool close_file_first;
  };
  for (const Case c : {Case{"file left open", false}, Case{"file closed by the caller first", true}}) {
    HANDLE file = CreateFileForMappingW(u"\\MAPS.VXA", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_RANDOM_ACCESS, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.what;
    EXPECT_EQ(GetFileSize(file, nullptr), bytes.size());
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr) << c.what;
    auto* view = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr) << c.what;
    if (c.close_file_first) {
      EXPECT_TRUE(CloseHandle(file));
    }
    EXPECT_TRUE(CloseHandle(mapping));
    // The count is back while the view is still mapped, so a view holds no counted handle. In the
    // first round the caller never closed the file, so closing the mapping did.
    EXPECT_EQ(platform::OpenHandleCount(), before) << c.what;
    EXPECT_EQ(GetFileSize(file, nullptr), INVALID_FILE_SIZE) << c.what << ": the file handle is gone";
    EXPECT_EQ(std::memcmp(view, bytes.data(), bytes.size()), 0) << c.what;
    EXPECT_TRUE(UnmapViewOfFile(view));
  }

  // A file opened the ordinary way is not released with its mapping.
  HANDLE file = CreateFileW(u"\\Maps.vxa", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_EQ(GetFileSize(file, nullptr), bytes.size());
  EXPECT_TRUE(CloseHandle(file));

  EXPECT_EQ(CreateFileForMappingW(u"\\missing.vxa", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
