// File handles, file and folder operations, copies, temporary names, directory search and C stdio on Win32 paths.

#include "platform/kernel/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/new_names.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "platform/kernel/wcrt.h"

namespace {

namespace fs = std::filesystem;

// Drive C: is a fresh temporary folder for every test.
class Files : public ::testing::Test {
 protected:
  // Notes the folder and the number of open handles. Nothing is mapped to the folder yet: DriveC
  // adds drive C:, and the tests on the plain fixture set up the device root themselves where they
  // need it.
  void SetUp() override {
    m_root = m_temp.Path();
    ASSERT_FALSE(m_root.empty());
    m_handles_before = platform::OpenHandleCount();
  }
  // Holds every test to closing what it opened, even when its own checks pass.
  void TearDown() override { EXPECT_EQ(platform::OpenHandleCount(), m_handles_before) << "a handle leaked"; }

  // A path on the host itself, past the layer's case-blind lookup, so tests can see which spelling
  // really is on disk.
  std::string Host(const std::string& relative) const { return m_root + "/" + relative; }
  void Put(const std::string& relative, const std::string& bytes) const {
    platform::testing::WriteFileBytes(Host(relative), bytes);
  }
  std::string Get(const std::string& relative) const { return platform::testing::ReadFileBytes(Host(relative)); }
  // Looks at the entry itself without following it, so a dangling link counts as present.
  bool Present(const std::string& relative) const { return fs::exists(fs::symlink_status(Host(relative))); }
  // The names exactly as stored. Comparing the whole set also catches what a test would not think
  // to look for: a leftover temporary file or a second name in another case.
  std::set<std::string> Listing(const std::string& relative = "") const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(relative.empty() ? m_root : Host(relative))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Declared before the drive setting and so destroyed after it: the folder outlives the setting
  // that may point into it.
  platform::testing::RealTempFolder m_temp{"files_test"};
  std::string m_root;
  platform::ScopedSetting m_drive{"drive.c", ""};
  size_t m_handles_before = 0;
};

class DriveC : public Files {
 protected:
  void SetUp() override {
    // Must run first, as it fills m_root, which the drive is mapped to next.
    Files::SetUp();
    platform::SetSetting("drive.c", m_root);
  }
};

TEST_F(DriveC, CreateFileDispositions) {
  // One row is one disposition, on a file or on nothing. Opening an existing file with
  // CREATE_ALWAYS or OPEN_ALWAYS succeeds and still reports ERROR_ALREADY_EXISTS.
  // TRUNCATE_EXISTING without write access is refused and leaves the content alone.
  struct Case {
    DWORD creation;
    DWORD access;
    bool exists_before;
    bool opens;
    DWORD last_error;
    const char* content_after;  // nullptr: no file
  } const cases[] = {
      {CREATE_NEW, GENERIC_WRITE, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_NEW, GENERIC_WRITE, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, GENERIC_WRITE, true, true, ERROR_ALREADY_EXISTS, ""},
      {CREATE_ALWAYS, GENERIC_WRITE, false, true, ERROR_SUCCESS, ""},
      {OPEN_EXISTING, GENERIC_READ, true, true, ERROR_SUCCESS, "old"},
      {OPEN_EXISTING, GENERIC_READ, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_ALWAYS, GENERIC_READ | GENERIC_WRITE, true, true, ERROR_ALREADY_EXISTS, "old"},
      {OPEN_ALWAYS, GENERIC_READ | GENERIC_WRITE, false, true, ERROR_SUCCESS, ""},
      {TRUNCATE_EXISTING, GENERIC_WRITE, true, true, ERROR_SUCCESS, ""},
      {TRUNCATE_EXISTING, GENERIC_READ, true, false, ERROR_INVALID_PARAMETER, "old"},
      {TRUNCATE_EXISTING, GENERIC_WRITE, false, false, ERROR_FILE_NOT_FOUND, nullptr},
  };
  for (const auto& c : cases) {
    const std::string what =
        "creation " + std::to_string(c.creation) + (c.exists_before ? " on a file" : " on nothing");
    // Either spelling may be left from the case before, so both are removed.
    fs::remove(Host("data.bin"));
    fs::remove(Host("Data.Bin"));
    if (c.exists_before) Put("data.bin", "old");
    // A value no case expects: the rows with ERROR_SUCCESS pass only if a successful open writes
    // the last error too.
    SetLastError(12345);
    // The existing file is found under another letter case; a new one is created as named.
    HANDLE file =
        CreateFileA("C:\\Data.Bin", c.access, FILE_SHARE_READ, nullptr, c.creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << what;
    EXPECT_EQ(GetLastError(), c.last_error) << what;
    if (file != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(file));
    }
    // An existing file keeps its own spelling even when it is emptied; a new one takes the
    // spelling of the call.
    const std::string on_disk = c.exists_before ? "data.bin" : "Data.Bin";
    if (c.content_after == nullptr) {
      EXPECT_FALSE(Present(on_disk)) << what;
    } else {
      EXPECT_EQ(Get(on_disk), c.content_after) << what;
    }
    EXPECT_FALSE(c.exists_before && Present("Data.Bin")) << what << ": a case twin was created";
  }
}

TEST_F(DriveC, CreateFileRefusals) {
  // A folder to open as a file, and a file whose write permission is taken away on the host.
  fs::create_directory(Host("Folder"));
  Put("locked.txt", "keep");
  fs::permissions(Host("locked.txt"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // A missing folder gives ERROR_PATH_NOT_FOUND, for creating as well as for opening, and so does
  // a drive that is not mapped. A creation value of 0 is no disposition and is refused before any
  // file is made.
  struct Case {
    const char* path;
    DWORD access;
    DWORD creation;
    DWORD error;
  } const cases[] = {
      {"C:\\folder", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"C:\\missing\\x.txt", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"C:\\missing\\x.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"C:\\locked.txt", GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"C:\\locked.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
      {"Q:\\x.txt", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"C:\\x.txt", GENERIC_READ, 0, ERROR_INVALID_PARAMETER},
  };
  platform::ScopedSetting no_q("drive.q", "");
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(CreateFileA(c.path, c.access, 0, nullptr, c.creation, 0, nullptr), INVALID_HANDLE_VALUE) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }
  // One of the refused calls was CREATE_ALWAYS, so the refusal must come before the file is
  // emptied.
  EXPECT_EQ(Get("locked.txt"), "keep");
}

// Opens of existing files try the name as written first; every other spelling, and every failure, must come out as
// the case-blind mapping gives it. `loose` is a dangling link beside a real `LOOSE`: the link's own name wins, as
// an existing name always does, so the open fails rather than reading the other file.
TEST_F(DriveC, OpensOfExistingFilesResolveEverySpellingAndNameWhatIsMissing) {
  fs::create_directories(Host("Maps/SUB"));
  // Two names that differ only in case, side by side: this needs a host file system that tells
  // them apart.
  Put("Maps/Data.vxa", "exact");
  Put("Maps/DATA.VXA", "upper");
  Put("Maps/SUB/Deep.txt", "deep");
  Put("Maps/LOOSE", "other");
  fs::create_symlink(Host("Maps/nowhere"), Host("Maps/loose"));
  // For data.VXA neither name matches exactly. In byte order DATA.VXA comes before Data.vxa,
  // because A is 0x41 and a is 0x61, so upper is read. A missing last name gives
  // ERROR_FILE_NOT_FOUND, a missing or non-folder part before it ERROR_PATH_NOT_FOUND.
  struct Case {
    const char* path;
    const char* bytes;  // what the open reads, or null when it fails
    DWORD error;
  } const cases[] = {
      {"C:\\Maps\\Data.vxa", "exact", 0},
      {"C:\\maps\\Data.vxa", "exact", 0},
      {"C:\\Maps\\data.VXA", "upper", 0},  // no exact name: the first spelling in byte order
      {"C:\\maps\\sub\\DEEP.TXT", "deep", 0},
      {"C:\\Maps\\Sub\\Deep.txt", "deep", 0},
      {"C:\\Maps\\none.txt", nullptr, ERROR_FILE_NOT_FOUND},
      {"C:\\Maps\\adas\\Cookie2Sign.txt", nullptr, ERROR_PATH_NOT_FOUND},
      {"C:\\gone\\adas\\x.txt", nullptr, ERROR_PATH_NOT_FOUND},
      {"C:\\Maps\\Data.vxa\\x.txt", nullptr, ERROR_PATH_NOT_FOUND},
      {"C:\\Maps\\loose", nullptr, ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    const HANDLE file = CreateFileA(c.path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // The same path goes through the C stream open as well, since both ways must resolve a name
    // alike.
    FILE* stream = platform::OpenCFile(c.path, "rb");
    if (c.bytes == nullptr) {
      EXPECT_EQ(file, INVALID_HANDLE_VALUE) << c.path;
      EXPECT_EQ(stream, nullptr) << c.path;
      // Read after both opens, so the stream open must leave the same code as CreateFileA.
      EXPECT_EQ(GetLastError(), c.error) << c.path;
      // Reached after a failed check; closing here keeps one wrong open from also being reported
      // as a leaked handle.
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
      if (stream != nullptr) std::fclose(stream);
      continue;
    }
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.path;
    ASSERT_NE(stream, nullptr) << c.path;
    char buffer[16] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), c.bytes) << c.path;
    // Arguments are evaluated before the string is built, so fread has filled the buffer by the
    // time it is copied.
    EXPECT_EQ(std::string(buffer, std::fread(buffer, 1, sizeof buffer, stream)), c.bytes) << c.path;
    CloseHandle(file);
    std::fclose(stream);
  }
}

TEST_F(DriveC, FolderNamesAreOneListingOfAnyFolderSpelling) {
  fs::create_directories(Host("Maps/Sub"));
  Put("Maps/Data.vxa", "x");
  // Sharp s in the host's UTF-8. The literal is split because \x9F would otherwise take in the e.
  // The listing hands the name back in the same bytes.
  Put("Maps/Stra\xC3\x9F" "e.txt", "x");
  std::vector<std::string> names;
  // The folder is found in lower case and with a trailing backslash.
  ASSERT_TRUE(platform::HostFolderNames(u"C:\\maps\\", false, &names));
  // A listing comes in no promised order, so it is sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Data.vxa", "Stra\xC3\x9F" "e.txt", "Sub"}));
  SetLastError(0);
  // A failed call also empties the vector, which still holds the three names from the call before.
  EXPECT_FALSE(platform::HostFolderNames(u"C:\\Maps\\Data.vxa", false, &names)) << "a file is no folder";
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(platform::HostFolderNames(u"C:\\Gone", false, &names));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(DriveC, TheSizeAtOpenIsWhatTheOpenFound) {
  Put("grow.bin", "12345");
  const HANDLE reader = CreateFileA("C:\\GROW.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // The file grows from 5 to 10 bytes behind the open handle. From here on the size kept at the
  // open and the host's size differ.
  Put("grow.bin", "1234567890");
  uint64_t size = 0;
  EXPECT_TRUE(platform::GetFileSizeAtOpen(reader, &size));
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(GetFileSize(reader, nullptr), 10u) << "GetFileSize asks the host";
  CloseHandle(reader);
  const HANDLE rewritten =
      CreateFileA("C:\\grow.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(rewritten, INVALID_HANDLE_VALUE);
  // The size is the one after the disposition took effect: 0, not the 10 bytes the file had before
  // CREATE_ALWAYS emptied it.
  EXPECT_TRUE(platform::GetFileSizeAtOpen(rewritten, &size));
  EXPECT_EQ(size, 0u) << "the open truncated it";
  CloseHandle(rewritten);
  SetLastError(0);
  EXPECT_FALSE(platform::GetFileSizeAtOpen(INVALID_HANDLE_VALUE, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(DriveC, ReadAtEndSeekPastEndAndPointerLimits) {
  Put("f.bin", "hello");
  HANDLE file = CreateFileA("C:\\F.BIN", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char buffer[16];
  // Starts at 99 so that the 0 checked below must have been written by the read.
  DWORD count = 99;
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), 5u);
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(count, 0u) << "a read at the end succeeds with nothing";

  // Past the end, then a write: the gap reads as zero bytes.
  EXPECT_EQ(SetFilePointer(file, 10, nullptr, FILE_BEGIN), 10u);
  EXPECT_TRUE(WriteFile(file, "X", 1, &count, nullptr));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(GetFileSize(file, nullptr), 11u);
  // The length is given because the text holds zero bytes: 5 of hello, 5 of gap and the X make 11.
  EXPECT_EQ(Get("f.bin"), std::string("hello\0\0\0\0\0X", 11));

  // A negative result fails and leaves the pointer alone.
  SetLastError(0);
  // The pointer stands at 11 after the write, so moving it by -12 would give -1.
  EXPECT_EQ(SetFilePointer(file, -12, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 11u);
  // Three back from the end at 11 is 8; the read then gets the last two gap bytes and the X.
  EXPECT_EQ(SetFilePointer(file, -3, nullptr, FILE_END), 8u);
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(std::string(buffer, count), std::string("\0\0X", 3));

  // With a high part, positions beyond 4 GB; without one they are refused.
  LONG high = 1;
  // The high part makes this 1 * 2^32 + 2. The call returns the low half, 2, and writes the high
  // half back.
  EXPECT_EQ(SetFilePointer(file, 2, &high, FILE_BEGIN), 2u);
  EXPECT_EQ(high, 1);
  // The position no longer fits in 32 bits, and without a high part the caller could not tell, so
  // even asking for it fails.
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  LARGE_INTEGER position;
  LARGE_INTEGER move;
  move.QuadPart = 0;
  EXPECT_TRUE(SetFilePointerEx(file, move, &position, FILE_CURRENT));
  EXPECT_EQ(position.QuadPart, (int64_t{1} << 32) + 2);
  DWORD size_high = 7;
  // Moving the pointer beyond the end does not grow the file. The high half is overwritten with 0,
  // which the starting 7 makes visible.
  EXPECT_EQ(GetFileSize(file, &size_high), 11u);
  EXPECT_EQ(size_high, 0u);
  EXPECT_TRUE(CloseHandle(file));
}

TEST_F(DriveC, ReadFileAtReadsWhereItIsToldAndLeavesThePointer) {
  Put("f.bin", "0123456789");
  HANDLE file = CreateFileA("C:\\f.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Put away from the start, so a ReadFileAt that moved or used the handle's pointer would change
  // the read after the loop.
  ASSERT_EQ(SetFilePointer(file, 3, nullptr, FILE_BEGIN), 3u);
  // A read across the end is cut short: offset 8 with size 6 gets the last two bytes. At the end,
  // far beyond it or with size 0 the call succeeds with nothing.
  const struct {
    uint64_t offset;
    DWORD size;
    std::string expected;
  } cases[] = {
      {0, 4, "0123"}, {6, 4, "6789"}, {8, 6, "89"}, {10, 4, ""}, {uint64_t{1} << 33, 4, ""}, {2, 0, ""},
  };
  for (const auto& test : cases) {
    char buffer[16] = {};
    DWORD count = 99;
    EXPECT_TRUE(platform::ReadFileAt(file, test.offset, buffer, test.size, &count)) << test.offset;
    EXPECT_EQ(std::string(buffer, count), test.expected) << test.offset;
  }
  // The handle's own reads go on from where the pointer was.
  char buffer[3];
  DWORD count = 0;
  // Reads on from 3 although the calls above went as far as offset 2^33.
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(std::string(buffer, count), "345");
  EXPECT_TRUE(CloseHandle(file));

  // Refused: a closed handle, a handle without read access, a position beyond what the host can address.
  EXPECT_FALSE(platform::ReadFileAt(file, 0, buffer, 1, &count));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HANDLE writer = CreateFileA("C:\\f.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(platform::ReadFileAt(writer, 0, buffer, 1, &count));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CloseHandle(writer));
  HANDLE reader = CreateFileA("C:\\f.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // The largest 64-bit offset does not fit the host's signed file offsets; it is refused as a
  // parameter, not treated as a read past the end.
  EXPECT_FALSE(platform::ReadFileAt(reader, ~uint64_t{0}, buffer, 1, &count));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(CloseHandle(reader));
}

TEST_F(DriveC, HandlesKeepTheirAccess) {
  Put("f.bin", "data");
  HANDLE reader = CreateFileA("C:\\f.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // Both opens ask for no sharing while the other handle is open, and both are expected to
  // succeed: the share mode does not keep them apart here.
  HANDLE writer = CreateFileA("C:\\f.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  char buffer[4];
  DWORD count = 0;
  // The access asked for at the open decides, not what the host file would allow: the same file
  // can be written through the other handle.
  EXPECT_FALSE(WriteFile(reader, "x", 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetEndOfFile(reader));
  EXPECT_FALSE(ReadFile(writer, buffer, 4, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CloseHandle(reader));
  EXPECT_TRUE(CloseHandle(writer));
  // This handle had read access, so the refusal now comes from its being closed.
  EXPECT_FALSE(ReadFile(reader, buffer, 4, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(DriveC, SetEndOfFileExtendsWithZerosAndTruncates) {
  HANDLE file = CreateFileA("C:\\e.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD count = 0;
  EXPECT_TRUE(WriteFile(file, "abcdef", 6, &count, nullptr));
  // Moving the pointer alone changes nothing on disk; SetEndOfFile then makes the pointer's
  // position the file's size. Six bytes written and 4090 zeros make 4096.
  EXPECT_EQ(SetFilePointer(file, 4096, nullptr, FILE_BEGIN), 4096u);
  EXPECT_TRUE(SetEndOfFile(file));
  EXPECT_EQ(GetFileSize(file, nullptr), 4096u);
  EXPECT_EQ(Get("e.bin"), "abcdef" + std::string(4090, '\0'));
  // The same call with the pointer inside the file cuts it: three bytes stay.
  EXPECT_EQ(SetFilePointer(file, 3, nullptr, FILE_BEGIN), 3u);
  EXPECT_TRUE(SetEndOfFile(file));
  EXPECT_EQ(Get("e.bin"), "abc");
  EXPECT_TRUE(CloseHandle(file));
}

TEST_F(DriveC, DeleteOnCloseRemovesTheFileAtClose) {
  HANDLE file = CreateFileA("C:\\scratch.tmp", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_RANDOM_ACCESS, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD count = 0;
  EXPECT_TRUE(WriteFile(file, "temp", 4, &count, nullptr));
  // The file keeps its name while the handle is open; the removal belongs to CloseHandle.
  EXPECT_TRUE(Present("scratch.tmp"));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(Present("scratch.tmp"));
}

TEST_F(DriveC, AttributesAndDeleting) {
  Put("plain.txt", "p");
  Put("locked.txt", "l");
  fs::create_directory(Host("Dir"));
  // Set through another spelling, which must find locked.txt rather than fail or make a new name.
  EXPECT_TRUE(SetFileAttributesA("C:\\LOCKED.TXT", FILE_ATTRIBUTE_READONLY));
  struct Case {
    const char* path;
    DWORD attributes;
  } const cases[] = {
      {"C:\\plain.txt", FILE_ATTRIBUTE_NORMAL},
      {"C:\\locked.txt", FILE_ATTRIBUTE_READONLY},
      {"C:\\dir", FILE_ATTRIBUTE_DIRECTORY},
      {"C:\\nothing", INVALID_FILE_ATTRIBUTES},
  };
  // The path that does not exist has to stay last in the table, as the check after the loop reads
  // the last error it left.
  for (const auto& c : cases) EXPECT_EQ(GetFileAttributesA(c.path), c.attributes) << c.path;
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Mode 2 asks for writing, 4 for reading, 6 for both and 0 whether the name exists at all.
  EXPECT_EQ(_access("C:\\locked.txt", 2), -1);
  EXPECT_EQ(_access("C:\\locked.txt", 4), 0);

  // A read-only file stays until the attribute is cleared; a folder is not deleted as a file.
  EXPECT_FALSE(DeleteFileA("C:\\locked.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(Present("locked.txt"));
  EXPECT_FALSE(DeleteFileA("C:\\Dir"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Setting the normal attribute clears read-only, after which writing and deleting are allowed
  // again.
  EXPECT_TRUE(SetFileAttributesA("C:\\locked.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(_access("C:\\locked.txt", 6), 0);
  EXPECT_TRUE(DeleteFileA("C:\\Locked.txt"));
  EXPECT_FALSE(Present("locked.txt"));
  EXPECT_FALSE(DeleteFileA("C:\\locked.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(_access("C:\\locked.txt", 0), -1);
}

TEST_F(DriveC, FoldersAreCreatedOnceAndRemovedOnlyWhenEmpty) {
  EXPECT_TRUE(CreateDirectoryA("C:\\Maps", nullptr));
  // A folder of the same name in another case counts as already there, so no twin is made beside
  // it.
  EXPECT_FALSE(CreateDirectoryA("C:\\MAPS", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryA("C:\\none\\Maps", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  Put("Maps/a.vxa", "a");
  // A folder with content is refused and stays as it was; the file has to go first.
  EXPECT_FALSE(RemoveDirectoryA("C:\\maps"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_TRUE(DeleteFileA("C:\\maps\\A.VXA"));
  EXPECT_TRUE(RemoveDirectoryA("C:\\maps"));
  EXPECT_FALSE(Present("Maps"));
}

// A tree removal takes nested and empty folders and read-only files, unlinks every link it meets (at the top too)
// without entering it, and finds its top under another case.
TEST_F(DriveC, RemoveTreeTakesEverythingBelowAndNeverFollowsALink) {
  fs::create_directories(Host("Tree/sub/deeper"));
  fs::create_directories(Host("Tree/empty"));
  fs::create_directory(Host("Outside"));
  Put("Outside/kept.txt", "kept");
  Put("Tree/a.vxa", "a");
  Put("Tree/sub/deeper/b.fsr", "b");
  Put("Tree/sub/read_only.txt", "r");
  // DeleteFileA refuses a read-only file, as the attribute test shows; a tree removal must not
  // stop at one.
  fs::permissions(Host("Tree/sub/read_only.txt"), fs::perms::owner_write, fs::perm_options::remove);
  // This link leads out of the tree. A removal that went through it would delete Outside/kept.txt,
  // which is checked afterwards.
  fs::create_directory_symlink(Host("Outside"), Host("Tree/sub/folderlink"));
  fs::create_symlink(Host("Outside/kept.txt"), Host("Tree/filelink"));
  fs::create_symlink(Host("nowhere"), Host("Tree/dangling"));
  EXPECT_TRUE(platform::RemoveTree("C:\\TREE"));
  EXPECT_FALSE(Present("Tree"));
  EXPECT_EQ(Get("Outside/kept.txt"), "kept");

  // The same danger at the top: the path given is itself a link, so just the link may go and
  // Outside must stay.
  fs::create_directory_symlink(Host("Outside"), Host("Top"));
  EXPECT_TRUE(platform::RemoveTree("C:\\Top"));
  EXPECT_FALSE(Present("Top"));
  Put("file.txt", "f");
  // A plain file is accepted as the top as well.
  EXPECT_TRUE(platform::RemoveTree("C:\\file.txt"));
  EXPECT_TRUE(platform::RemoveTree("C:\\file.txt"));  // nothing there is nothing left
  EXPECT_EQ(Listing(), std::set<std::string>{"Outside"});
  EXPECT_EQ(Get("Outside/kept.txt"), "kept");
}

TEST_F(DriveC, MoveFileNeverReplacesAndRenamesCaseOnly) {
  Put("a.txt", "A");
  Put("b.txt", "B");
  // The same existing file under its own and under another spelling; either must count as taken,
  // and both files must keep their bytes.
  struct Case {
    const char* target;
  } const taken[] = {{"C:\\b.txt"}, {"C:\\B.TXT"}};
  for (const auto& c : taken) {
    EXPECT_FALSE(MoveFileA("C:\\a.txt", c.target)) << c.target;
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << c.target;
    EXPECT_EQ(Get("a.txt"), "A");
    EXPECT_EQ(Get("b.txt"), "B");
  }
  // The case-blind lookup finds the source itself under the target name. That must not count as a
  // taken name, or a change of case alone would be impossible.
  EXPECT_TRUE(MoveFileA("C:\\a.txt", "C:\\A.TXT"));
  EXPECT_EQ(Listing(), (std::set<std::string>{"A.TXT", "b.txt"}));
  EXPECT_EQ(Get("A.TXT"), "A");

  fs::create_directory(Host("Old"));
  Put("Old/x", "x");
  // A folder moves together with what it holds, and its old name is found in another case.
  EXPECT_TRUE(MoveFileA("C:\\old", "C:\\New"));
  EXPECT_EQ(Get("New/x"), "x");
  EXPECT_FALSE(MoveFileA("C:\\missing", "C:\\other"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(DriveC, MoveFileExReplacesFilesButNotReadOnlyOnesOrFolders) {
  Put("new.tmp", "new");
  Put("Data.bin", "old");
  EXPECT_TRUE(MoveFileExA("C:\\new.tmp", "C:\\DATA.BIN", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Listing(), (std::set<std::string>{"Data.bin"}));  // the existing name keeps its letter case
  EXPECT_EQ(Get("Data.bin"), "new");

  Put("again.tmp", "again");
  // Without the replace flag this behaves like MoveFileA: an existing target is refused.
  EXPECT_FALSE(MoveFileExA("C:\\again.tmp", "C:\\Data.bin", 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(SetFileAttributesA("C:\\Data.bin", FILE_ATTRIBUTE_READONLY));
  // The replace flag does not override the target's read-only attribute.
  EXPECT_FALSE(MoveFileExA("C:\\again.tmp", "C:\\Data.bin", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  fs::create_directory(Host("Folder"));
  EXPECT_FALSE(MoveFileExA("C:\\again.tmp", "C:\\Folder", MOVEFILE_REPLACE_EXISTING));
  // With no file of that name the replace flag makes no difference. The move also shows that the
  // three refusals above left the source in place.
  EXPECT_TRUE(MoveFileExA("C:\\again.tmp", "C:\\fresh.bin", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Get("fresh.bin"), "again");
  EXPECT_TRUE(SetFileAttributesA("C:\\Data.bin", 0));
}

TEST_F(DriveC, CopyFileHonoursFailIfExistsAndKeepsTheReadOnlyAttribute) {
  Put("src.bin", "source");
  Put("dst.bin", "target");
  // TRUE means fail if the target exists, and dst.bin counts as existing under the other spelling.
  EXPECT_FALSE(CopyFileA("C:\\src.bin", "C:\\DST.BIN", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(Get("dst.bin"), "target");
  // The copy goes into the existing file, whose name keeps its letter case, as the listing at the
  // end shows.
  EXPECT_TRUE(CopyFileA("C:\\src.bin", "C:\\DST.BIN", FALSE));
  EXPECT_EQ(Get("dst.bin"), "source");
  EXPECT_TRUE(SetFileAttributesA("C:\\src.bin", FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(CopyFileA("C:\\src.bin", "C:\\new.bin", TRUE));
  // The read-only attribute travels with the bytes, so the new file cannot be written until it is
  // cleared.
  EXPECT_EQ(GetFileAttributesA("C:\\new.bin"), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(Listing(), (std::set<std::string>{"dst.bin", "new.bin", "src.bin"}));
}

// The state CountingProgress works on, handed through the copy's data pointer. With
// cancel_at_chunk left at 0 the copy is never cancelled, because calls is at least 1 when the two
// are compared; last_transferred stays at -1 until the first report.
struct CancelAt {
  int calls = 0;
  int cancel_at_chunk = 0;
  int64_t last_transferred = -1;
  int64_t total = 0;
};

// Notes the sizes at every call but counts finished chunks alone, so a call for another reason
// does not shift the chunk at which the copy is cancelled.
DWORD CountingProgress(LARGE_INTEGER total, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER, DWORD,
                       DWORD reason, HANDLE, HANDLE, LPVOID data) {
  auto* state = static_cast<CancelAt*>(data);
  state->total = total.QuadPart;
  state->last_transferred = transferred.QuadPart;
  if (reason != CALLBACK_CHUNK_FINISHED) return PROGRESS_CONTINUE;
  ++state->calls;
  return state->calls == state->cancel_at_chunk ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

TEST_F(DriveC, CopyFileExReportsProgressAndACancelLeavesNoPartialTarget) {
  // Large enough that the copy reports at least two chunks, which the cancel at the second one
  // needs, and 17 bytes off a round size so that the end is a partial piece.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
  Put("big.bin", big);
  Put("kept.bin", "previous");

  // One target is new and the other already has content. A cancel must leave the first absent and
  // the second with its old bytes.
  for (const char* target : {"C:\\copy.bin", "C:\\kept.bin"}) {
    CancelAt cancel;
    cancel.cancel_at_chunk = 2;
    EXPECT_FALSE(CopyFileExA("C:\\big.bin", target, CountingProgress, &cancel, nullptr, 0)) << target;
    EXPECT_EQ(GetLastError(), ERROR_REQUEST_ABORTED);
    EXPECT_EQ(cancel.calls, 2);
  }
  // No partial file and no temporary name may remain after the two cancelled copies.
  EXPECT_EQ(Listing(), (std::set<std::string>{"big.bin", "kept.bin"}));
  EXPECT_EQ(Get("kept.bin"), "previous");

  // A flag that is already set when the copy begins stops it, without any progress routine.
  BOOL cancel_flag = TRUE;
  EXPECT_FALSE(CopyFileExA("C:\\big.bin", "C:\\copy.bin", nullptr, nullptr, &cancel_flag, 0));
  EXPECT_EQ(GetLastError(), ERROR_REQUEST_ABORTED);

  CancelAt run;
  EXPECT_TRUE(CopyFileExA("C:\\big.bin", "C:\\copy.bin", CountingProgress, &run, nullptr, 0));
  EXPECT_EQ(run.total, static_cast<int64_t>(big.size()));
  // The last report must cover the whole file, including the odd 17 bytes.
  EXPECT_EQ(run.last_transferred, static_cast<int64_t>(big.size()));
  EXPECT_EQ(Get("copy.bin"), big);
  EXPECT_FALSE(CopyFileExA("C:\\big.bin", "C:\\copy.bin", nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
}

// A name its caller knows to be new is made as written: the folder is not searched for it in another case, where
// the ordinary functions take an existing name in another case for the same name.
TEST_F(DriveC, NewNamesAreMadeAsWritten) {
  Put("source.bin", "new");
  fs::create_directories(Host("Maps"));
  Put("Maps/city.fsr", "old");
  // Just the last name is taken as written: the folder part maps is still matched to Maps, and the
  // new file stands beside city.fsr instead of replacing it.
  EXPECT_TRUE(platform::CopyFileToNewNameA("C:\\source.bin", "C:\\maps\\CITY.FSR", nullptr, nullptr, nullptr, 0));
  EXPECT_TRUE(platform::CreateNewFolderA("C:\\maps\\Kwa"));
  Put("Maps/kwa.bin", "moved");
  // The source is looked up in any case, so KWA.BIN finds kwa.bin. The target KWA is made next to
  // the folder Kwa, which an ordinary move would take for the same name.
  EXPECT_TRUE(platform::MoveToNewNameA("C:\\maps\\KWA.BIN", "C:\\maps\\KWA"));
  EXPECT_EQ(Listing("Maps"), (std::set<std::string>{"CITY.FSR", "KWA", "Kwa", "city.fsr"}));
  EXPECT_EQ(Get("Maps/KWA"), "moved");
  EXPECT_EQ(Get("Maps/CITY.FSR"), "new");
  EXPECT_EQ(Get("Maps/city.fsr"), "old");
  // The same name as written is still the same name; a missing source or folder fails and leaves nothing.
  EXPECT_FALSE(platform::CreateNewFolderA("C:\\maps\\Kwa"));
  EXPECT_FALSE(platform::CopyFileToNewNameA("C:\\source.bin", "C:\\maps\\CITY.FSR", nullptr, nullptr, nullptr,
                                            COPY_FILE_FAIL_IF_EXISTS));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  // A missing source must not leave an empty target behind; the listing at the end would show
  // none.bin.
  EXPECT_FALSE(platform::CopyFileToNewNameA("C:\\none.bin", "C:\\maps\\none.bin", nullptr, nullptr, nullptr, 0));
  EXPECT_FALSE(platform::CopyFileToNewNameA("C:\\source.bin", "C:\\none\\x.bin", nullptr, nullptr, nullptr, 0));
  EXPECT_FALSE(platform::MoveToNewNameA("C:\\maps\\CITY.FSR", "C:\\maps\\KWA"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Listing("Maps"), (std::set<std::string>{"CITY.FSR", "KWA", "Kwa", "city.fsr"}));
}

// Names whose folder is there as written are made without a look at the disk first; a name that is taken after
// all is never replaced, and a failed copy leaves no temporary file.
TEST_F(DriveC, NewNamesInFoldersThereAsWrittenNeverReplace) {
  Put("source.bin", "new");
  fs::create_directories(Host("Maps"));
  Put("Maps/city.fsr", "old");
  EXPECT_TRUE(platform::CreateNewFolderA("C:\\Maps\\Db"));
  EXPECT_TRUE(platform::CopyFileToNewNameA("C:\\source.bin", "C:\\Maps\\Db\\street.fsr", nullptr, nullptr, nullptr,
                                           0));
  // Moves a folder with its content, to a name whose folder part is spelled exactly as on disk.
  EXPECT_TRUE(platform::MoveToNewNameA("C:\\Maps\\Db", "C:\\Maps\\db.partial"));
  EXPECT_EQ(Get("Maps/db.partial/street.fsr"), "new");

  // Flags of 0 would let CopyFileA replace the file; a new name that is taken is refused even so.
  EXPECT_FALSE(platform::CopyFileToNewNameA("C:\\source.bin", "C:\\Maps\\city.fsr", nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(Get("Maps/city.fsr"), "old");
  EXPECT_FALSE(platform::MoveToNewNameA("C:\\source.bin", "C:\\Maps\\city.fsr"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(platform::CreateNewFolderA("C:\\Maps\\db.partial"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Exact sets, so a temporary file left by the refused copy would show here.
  EXPECT_EQ(Listing("Maps"), (std::set<std::string>{"city.fsr", "db.partial"}));
  EXPECT_EQ(Listing("Maps/db.partial"), (std::set<std::string>{"street.fsr"}));
  EXPECT_EQ(Get("source.bin"), "new");
}

// A copy asked to be writable drops the source's read-only attribute as it is made; the source keeps it.
TEST_F(DriveC, AWritableCopyOfAReadOnlyFileIsWritable) {
  Put("source.bin", "bytes");
  ASSERT_TRUE(SetFileAttributesA("C:\\source.bin", FILE_ATTRIBUTE_READONLY));
  // Without this flag the copy would be read-only as well, as the CopyFileA test shows.
  EXPECT_TRUE(platform::CopyFileToNewNameA("C:\\source.bin", "C:\\copy.bin", nullptr, nullptr, nullptr,
                                           platform::kCopyFileWritable));
  EXPECT_EQ(GetFileAttributesA("C:\\copy.bin"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA("C:\\source.bin"), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(Get("copy.bin"), "bytes");
}

TEST_F(DriveC, TempFileNamesAreUniqueAndCreated) {
  fs::create_directory(Host("tmp"));
  // Each lookup of a name scans the folder without regard to case, so every created file makes the next call
  // slower; sixty already show that numbers move on and every name is created.
  constexpr size_t kNames = 60;
  std::set<UINT> numbers;
  std::set<std::string> names;
  for (size_t i = 0; i < kNames; ++i) {
    char name[MAX_PATH];
    // Only the first three letters of the prefix count, so briq gives names that begin with bri,
    // followed by the number in upper-case hex. A number of 0 asks for a free one and creates the
    // file.
    const UINT number = GetTempFileNameA("C:\\tmp", "briq", 0, name);
    ASSERT_NE(number, 0u);
    numbers.insert(number);
    names.insert(name);
    char expected[MAX_PATH];
    std::snprintf(expected, sizeof expected, "C:\\tmp\\bri%X.tmp", number);
    EXPECT_STREQ(name, expected);
    EXPECT_EQ(GetFileAttributesA(name), FILE_ATTRIBUTE_NORMAL);
  }
  EXPECT_EQ(numbers.size(), kNames);
  EXPECT_EQ(names.size(), kNames);
  char name[MAX_PATH];
  // A given number is cut to its low 16 bits: 0x1ABCD becomes 0xABCD. The folder's trailing
  // backslash is not doubled in the name.
  EXPECT_EQ(GetTempFileNameA("C:\\tmp\\", "VXA", 0x1ABCD, name), 0xABCDu);
  EXPECT_STREQ(name, "C:\\tmp\\VXAABCD.tmp");
  EXPECT_EQ(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES) << "a given number only forms the name";
  // A folder that does not exist gives 0, the failure value.
  EXPECT_EQ(GetTempFileNameA("C:\\none", "map", 0, name), 0u);
}

// Runs a whole search and returns the names found. If the search cannot start, the set is empty
// and first_error holds the reason; otherwise first_error is 0. On the way it checks that no name
// comes twice and that the search ends with ERROR_NO_MORE_FILES.
std::set<std::string> FindAll(const std::string& pattern, DWORD* first_error) {
  std::set<std::string> found;
  WIN32_FIND_DATAA data;
  SetLastError(0);
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  *first_error = find == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  // Returns before FindClose, since a failed search has no handle to close.
  if (find == INVALID_HANDLE_VALUE) return found;
  // FindFirstFileA has already delivered an entry, so the data is used before the next one is
  // asked for.
  do {
    EXPECT_EQ(data.cAlternateFileName[0], '\0');
    EXPECT_TRUE(found.insert(data.cFileName).second) << data.cFileName << " reported twice";
  } while (FindNextFileA(find, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(find));
  return found;
}

TEST_F(DriveC, FindFilePatterns) {
  fs::create_directory(Host("Data"));
  for (const char* name : {"maps.VXA", "Other.vxa", "readme", "a.b.c", "x1.rd", "x22.rd"})
    Put(std::string("Data/") + name, "1234");
  fs::create_directory(Host("Data/Sub"));
  using Names = std::set<std::string>;
  // The dot entries belong to a folder listing below the root; the row for the root itself expects
  // none.
  const Names everything{".", "..", "maps.VXA", "Other.vxa", "readme", "a.b.c", "x1.rd", "x22.rd", "Sub"};
  struct Case {
    const char* pattern;
    Names expected;
    DWORD error;
  } const cases[] = {
      {"C:\\Data\\*", everything, 0},
      {"C:\\data\\*.*", everything, 0},
      {"C:/DATA/*.vxa", {"maps.VXA", "Other.vxa"}, 0},
      {"C:\\Data\\?1.RD", {"x1.rd"}, 0},
      {"C:\\Data\\x??.rd", {"x22.rd"}, 0},
      {"C:\\Data\\*.b*", {"a.b.c"}, 0},
      {"C:\\Data\\readme.*", {"readme"}, 0},
      {"C:\\Data\\README", {"readme"}, 0},
      {"C:\\Data\\sub", {"Sub"}, 0},
      {"C:\\DATA", {"Data"}, 0},
      {"C:\\Data\\*.none", {}, ERROR_FILE_NOT_FOUND},
      {"C:\\Data\\absent.txt", {}, ERROR_FILE_NOT_FOUND},
      {"C:\\Nowhere\\*", {}, ERROR_PATH_NOT_FOUND},
      // A drive root reports no "." and "..".
      {"C:\\*", {"Data"}, 0},
  };
  for (const auto& c : cases) {
    DWORD error = 0;
    EXPECT_EQ(FindAll(c.pattern, &error), c.expected) << c.pattern;
    EXPECT_EQ(error, c.error) << c.pattern;
  }
}

TEST_F(DriveC, FindFileFillsSizesTimesAndAttributes) {
  fs::create_directory(Host("Sub"));
  Put("five.bin", "12345");
  HANDLE file = CreateFileA("C:\\five.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // 2001-01-01 00:00:00 UTC as a FILETIME.
  const uint64_t ticks = 126227808000000000ull;
  // The ticks are 100 ns units since 1601: 400 years are 146097 days of 86400 seconds, times 10^7.
  // They are split into the low and high 32 bits.
  const FILETIME stamp{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  // The creation time is passed as null and so is not asked to change; access and write time get
  // the stamp.
  EXPECT_TRUE(SetFileTime(file, nullptr, &stamp, &stamp));
  FILETIME write{};
  EXPECT_TRUE(GetFileTime(file, nullptr, nullptr, &write));
  // The stamp is a whole second, so it comes back exactly even where the host keeps coarser times.
  EXPECT_EQ(write.dwLowDateTime, stamp.dwLowDateTime);
  EXPECT_EQ(write.dwHighDateTime, stamp.dwHighDateTime);
  EXPECT_TRUE(CloseHandle(file));

  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA("C:\\FIVE.BIN", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "five.bin");
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, stamp.dwLowDateTime);
  EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, stamp.dwHighDateTime);
  // The test does not choose the creation time, so it checks merely that one was filled in.
  EXPECT_NE(data.ftCreationTime.dwHighDateTime, 0u);
  // A pattern without wildcards names one entry, so the search is over after the first.
  EXPECT_FALSE(FindNextFileA(find, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(find));
  // The first close ended the handle; a second one must fail.
  EXPECT_FALSE(FindClose(find));

  find = FindFirstFileA("C:\\S*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(FindClose(find));
}

// A tree walker must tell a link from what it points at: a folder link is a directory and a reparse point, a file
// link and a dangling link are reparse points, and deleting a link leaves its target.
TEST_F(DriveC, FindFileReportsSymbolicLinksAsReparsePoints) {
  fs::create_directory(Host("Real"));
  Put("Real/kept.txt", "kept");
  Put("plain.txt", "x");
  fs::create_directory_symlink(Host("Real"), Host("folderlink"));
  fs::create_symlink(Host("Real/kept.txt"), Host("filelink"));
  // A link to nothing: a listing that described the target instead of the link would fail on it or
  // leave it out.
  fs::create_symlink(Host("nowhere"), Host("dangling"));
  std::map<std::string, DWORD> attributes;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA("C:\\*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    // Keyed by name because the order of the entries is not fixed.
    attributes[data.cFileName] = data.dwFileAttributes;
  } while (FindNextFileA(find, &data));
  FindClose(find);
  EXPECT_EQ(attributes["folderlink"], FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(attributes["filelink"], FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(attributes["dangling"], FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(attributes["Real"], FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(attributes["plain.txt"], FILE_ATTRIBUTE_NORMAL);

  // The search for one name describes the link itself, too.
  find = FindFirstFileA("C:\\folderlink", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
  FindClose(find);

  // DeleteFileA refuses a real folder, but a link to one is deleted like a file, and the folder
  // behind it keeps its content.
  for (const char* link : {"C:\\folderlink", "C:\\filelink", "C:\\dangling"}) {
    EXPECT_TRUE(DeleteFileA(link)) << link;
  }
  EXPECT_EQ(Get("Real/kept.txt"), "kept");
  EXPECT_FALSE(Present("folderlink"));
}

// The names-only listing tells the kinds a search reports by its attributes: a link of any kind is a link, a real
// folder a folder; it names what the search names, under any spelling of the folder.
TEST_F(DriveC, ListFolderTellsLinksAndFoldersWithoutDescribingEntries) {
  fs::create_directories(Host("Map/Real"));
  Put("Map/plain.txt", "x");
  fs::create_directory_symlink(Host("Map/Real"), Host("Map/folderlink"));
  fs::create_symlink(Host("Map/plain.txt"), Host("Map/filelink"));
  fs::create_symlink(Host("nowhere"), Host("Map/dangling"));
  std::vector<platform::ListedEntry> entries;
  ASSERT_TRUE(platform::ListFolderA("C:\\MAP", &entries));
  std::map<std::string, std::pair<bool, bool>> kinds;  // name: link, folder
  for (const platform::ListedEntry& entry : entries) kinds[entry.name] = {entry.is_link, entry.is_folder};
  // A link to a folder is listed as a link and not as a folder, so a walker that enters folders
  // stays out of it. This differs from the search, which sets both attribute bits for it.
  const std::map<std::string, std::pair<bool, bool>> expected = {{"Real", {false, true}},
                                                                 {"plain.txt", {false, false}},
                                                                 {"folderlink", {true, false}},
                                                                 {"filelink", {true, false}},
                                                                 {"dangling", {true, false}}};
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(entries.size(), expected.size()) << "a name listed twice, or a dot entry";

  // The vector still holds the five entries from before; the call must replace them, not add to
  // them.
  ASSERT_TRUE(platform::ListFolderA("C:\\Map\\Real", &entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(platform::ListFolderA("C:\\none", &entries));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // A file is not a folder to list, even though the path exists.
  EXPECT_FALSE(platform::ListFolderA("C:\\Map\\plain.txt", &entries));
}

TEST_F(Files, WideSearchUnderTheDeviceRootAndNamesOutsideTheCodePage) {
  // Paths that begin with a backslash and have no drive letter are resolved below this folder.
  platform::ScopedSetting device("device_root", m_root);
  Put("Maps.vxa", "m");
  Put("\xE6\x97\xA5\xE6\x9C\xAC.vxa", "j");  // two CJK characters: no 8-bit name exists for them
  Put("Stra\xC3\x9F"
      "e.vxa",
      "s");
  std::set<std::u16string> wide;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(u"\\*.VXA", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do wide.insert(data.cFileName);
  while (FindNextFileW(find, &data));
  EXPECT_TRUE(FindClose(find));
  // The wide search keeps characters that Windows-1252 lacks, and its pattern in capitals finds
  // names in small letters.
  EXPECT_EQ(wide, (std::set<std::u16string>{u"Maps.vxa", u"\u65E5\u672C.vxa", u"Stra\u00DFe.vxa"}));

  // 8-bit callers get every name in Windows-1252, with '?' for each character the code page lacks (as Win32
  // lists them), so a name they cannot open is still seen rather than silently missing.
  DWORD error = 0;
  // The pattern is the folder's own host path here, which is accepted next to device paths. The
  // two CJK characters become two question marks, while sharp s has a byte in the code page, DF.
  EXPECT_EQ(FindAll(m_root + "/*.vxa", &error), (std::set<std::string>{"Maps.vxa", "??.vxa",
                                                                       "Stra\xDF"
                                                                       "e.vxa"}));
}

TEST_F(Files, WideFunctionsWorkBelowTheDeviceRoot) {
  platform::ScopedSetting device("device_root", m_root);
  EXPECT_TRUE(CreateDirectoryW(u"\\My Documents", nullptr));
  // The folder is found in lower case, while the new file keeps the spelling of the call.
  HANDLE file = CreateFileW(u"\\my documents\\Route.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_TRUE(Present("My Documents/Route.txt"));
  // Forward slashes are taken as separators as well.
  EXPECT_EQ(GetFileAttributesW(u"/MY DOCUMENTS/ROUTE.TXT"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(_waccess(u"\\My Documents\\route.txt", 6), 0);
  EXPECT_TRUE(MoveFileW(u"\\My Documents\\route.txt", u"\\My Documents\\Stra\u00DFe.txt"));
  EXPECT_EQ(Get("My Documents/Stra\xC3\x9F"
                "e.txt"),
            "");
  // Sharp s has no single capital in this mapping, so it is the same character in both spellings
  // and the name still matches.
  EXPECT_TRUE(DeleteFileW(u"\\My Documents\\STRA\u00DFE.TXT"));

  WCHAR temp[MAX_PATH];
  EXPECT_EQ(GetTempPathW(MAX_PATH, temp), 6u);
  EXPECT_EQ(std::u16string(temp), u"\\Temp\\");
  WCHAR name[MAX_PATH];
  const UINT number = GetTempFileNameW(temp, u"tmc", 0, name);
  ASSERT_NE(number, 0u);
  // Six characters of folder and the three of the prefix; the rest of the name is the number.
  EXPECT_EQ(std::u16string(name).substr(0, 9), u"\\Temp\\tmc");
  EXPECT_EQ(GetFileAttributesW(name), FILE_ATTRIBUTE_NORMAL);
  // The test never made this folder, so the layer must have created it.
  EXPECT_TRUE(Present("Temp"));
}

TEST_F(Files, SerialPortNamesNeverBecomeFiles) {
  const fs::path previous = fs::current_path();
  // Inside the empty folder a port name mistaken for a relative file name would leave a visible
  // file, and OPEN_ALWAYS would create it.
  fs::current_path(m_root);
  platform::ScopedSetting no_port("com.7", "");
  for (const char* name : {"COM7:", "com7", "\\\\.\\COM7"}) {
    SetLastError(0);
    EXPECT_EQ(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE)
        << name;
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << name;
  }
  EXPECT_EQ(CreateFileW(u"COM7:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  // The current directory belongs to the whole process, so it is put back before the temporary
  // folder goes away.
  fs::current_path(previous);
  EXPECT_TRUE(Listing().empty());
}

TEST_F(DriveC, CurrentDirectoryFullPathsAndNames) {
  fs::create_directory(Host("Work"));
  const fs::path previous = fs::current_path();
  EXPECT_TRUE(SetCurrentDirectoryA("C:\\WORK"));
  char buffer[MAX_PATH];
  // The seven characters of C:\Work without the terminator, in the spelling on disk rather than
  // that of the call.
  EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, buffer), 7u);
  EXPECT_STREQ(buffer, "C:\\Work");
  // When the buffer is too small the result counts the terminator, so 8 is the size to allocate.
  EXPECT_EQ(GetCurrentDirectoryA(3, buffer), 8u) << "too small: the size needed";

  // The names are worked out as text, and the files need not exist. Going up stops at the drive
  // root: ..\..\z from C:\Work is C:\z. A path that starts with a backslash gets no drive, and one
  // that ends with a separator has no file part.
  struct Case {
    const char* name;
    const char* full;
    const char* file_part;  // nullptr: none
  } const cases[] = {
      {"x\\..\\y.txt", "C:\\Work\\y.txt", "y.txt"},
      {"..\\..\\z", "C:\\z", "z"},
      {"C:\\a\\.\\b\\..\\c.dat", "C:\\a\\c.dat", "c.dat"},
      {"C:/a/b/", "C:\\a\\b\\", nullptr},
      {"\\dir\\f", "\\dir\\f", "f"},
  };
  for (const auto& c : cases) {
    char* file_part = nullptr;
    const DWORD length = GetFullPathNameA(c.name, MAX_PATH, buffer, &file_part);
    EXPECT_EQ(length, std::strlen(c.full)) << c.name;
    EXPECT_STREQ(buffer, c.full) << c.name;
    if (c.file_part == nullptr) {
      EXPECT_EQ(file_part, nullptr) << c.name;
    } else {
      ASSERT_NE(file_part, nullptr) << c.name;
      EXPECT_STREQ(file_part, c.file_part) << c.name;
    }
  }
  fs::current_path(previous);

  char title[64];
  // Returns 0 on success, unlike the path functions, which return a length.
  EXPECT_EQ(GetFileTitleA("C:\\maps\\Europe.vxa", title, sizeof title), 0);
  EXPECT_STREQ(title, "Europe.vxa");
  // Too small a buffer gives the size needed: ten characters of Europe.vxa and the terminator.
  EXPECT_EQ(GetFileTitleA("C:\\maps\\Europe.vxa", title, 4), 11);
  Put("long name.txt", "");
  // No 8.3 names are made up: the long path comes back unchanged, 3 + 13 = 16 characters. The file
  // must exist, or the result is 0.
  EXPECT_EQ(GetShortPathNameA("C:\\long name.txt", buffer, MAX_PATH), 16u);
  EXPECT_STREQ(buffer, "C:\\long name.txt");
  EXPECT_EQ(GetShortPathNameA("C:\\missing.txt", buffer, MAX_PATH), 0u);
}

TEST_F(DriveC, DrivesAndDiskSpace) {
  platform::ScopedSetting no_q("drive.q", "");
  EXPECT_EQ(GetDriveTypeA("C:\\"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA("Q:\\"), DRIVE_NO_ROOT_DIR);
  {
    // The setting replaces the drive type for as long as it is in scope, and the drive letter is
    // matched in either case.
    platform::ScopedSetting cdrom("drive.c.type", "cdrom");
    EXPECT_EQ(GetDriveTypeA("c:\\"), DRIVE_CDROM);
  }
  ULARGE_INTEGER available;
  ULARGE_INTEGER total;
  EXPECT_TRUE(GetDiskFreeSpaceExA("C:\\", &available, &total, nullptr));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(available.QuadPart, total.QuadPart);
  DWORD sectors_per_cluster = 0;
  DWORD bytes_per_sector = 0;
  EXPECT_TRUE(GetDiskFreeSpaceA("C:\\", &sectors_per_cluster, &bytes_per_sector, nullptr, nullptr));
  EXPECT_GE(bytes_per_sector, 512u);
  EXPECT_EQ(bytes_per_sector & (bytes_per_sector - 1), 0u) << "a power of two";
  EXPECT_FALSE(GetDiskFreeSpaceExA("Q:\\", &available, nullptr, nullptr));
}

TEST_F(DriveC, DiskFreeBytesSettingAppliesToEveryFolder) {
  ASSERT_TRUE(CreateDirectoryA("C:\\Sub", nullptr));
  ULARGE_INTEGER available{};
  ULARGE_INTEGER total{};
  ULARGE_INTEGER total_free{};
  {
    platform::ScopedSetting full("disk.free_bytes", "12345");
    EXPECT_TRUE(GetDiskFreeSpaceExA("C:\\", &available, &total, &total_free));
    EXPECT_EQ(available.QuadPart, 12345u);
    EXPECT_EQ(total_free.QuadPart, 12345u);
    // The total is never below the free figure set here, even on a smaller volume.
    EXPECT_GE(total.QuadPart, 12345u);
    // Cleared so that the value left by the call before cannot pass for this one's.
    available.QuadPart = 0;
    EXPECT_TRUE(GetDiskFreeSpaceExW(u"C:\\Sub", &available, nullptr, nullptr));
    EXPECT_EQ(available.QuadPart, 12345u);
    EXPECT_FALSE(GetDiskFreeSpaceExA("C:\\Missing", &available, nullptr, nullptr)) << "only existing folders";
  }
  {
    // The largest 64-bit value must be read without overflow; the total is raised to it, since no
    // volume is that large.
    platform::ScopedSetting huge("disk.free_bytes", "18446744073709551615");
    EXPECT_TRUE(GetDiskFreeSpaceExA("C:\\", &available, &total, nullptr));
    EXPECT_EQ(available.QuadPart, 18446744073709551615u);
    EXPECT_EQ(total.QuadPart, 18446744073709551615u);
  }
  // A trailing letter, a sign and a number beyond 64 bits: each makes the setting invalid as a
  // whole. In particular 12k must not be read as 12, which the last check rules out.
  for (const char* ignored : {"12k", "-1", "99999999999999999999"}) {
    platform::ScopedSetting bad("disk.free_bytes", ignored);
    EXPECT_TRUE(GetDiskFreeSpaceExA("C:\\", &available, &total, nullptr));
    EXPECT_LE(available.QuadPart, total.QuadPart) << ignored << ": the volume's own figures";
    EXPECT_NE(available.QuadPart, 12u);
  }
}

TEST_F(DriveC, CStreamsOnWin32Paths) {
  FILE* out = _wfopen(u"C:\\Notes.TXT", u"wt");
  ASSERT_NE(out, nullptr);
  std::fputs("line\r\n", out);
  std::fclose(out);
  EXPECT_EQ(Get("Notes.TXT"), "line\r\n") << "8-bit writes are not translated";
  FILE* wide = _wfopen(u"C:\\Wide.txt", u"w");
  ASSERT_NE(wide, nullptr);
  // Line ends are translated by the wide functions, not by the mode: the t in the mode above left
  // the 8-bit text as it was.
  fputws(u"a\nb\n", wide);
  std::fclose(wide);
  EXPECT_EQ(Get("Wide.txt"), "a\r\nb\r\n") << "wide text streams write Windows line ends";
  // Reading reverses the translation: the stored CR LF comes back as a single line feed.
  wide = _wfopen(u"C:\\wide.TXT", u"rt");
  ASSERT_NE(wide, nullptr);
  WCHAR line[16] = {};
  ASSERT_NE(fgetws(line, 16, wide), nullptr);
  EXPECT_EQ(std::u16string(line), u"a\n");
  std::fclose(wide);
  FILE* in = platform::OpenCFile("C:\\notes.txt", "rb");
  ASSERT_NE(in, nullptr);
  char buffer[16] = {};
  // Read in binary: four letters and the CR LF, as they were written.
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, in), 6u);
  std::fclose(in);
  EXPECT_TRUE(SetFileAttributesA("C:\\notes.txt", FILE_ATTRIBUTE_READONLY));
  // The mode r+ also asks for writing, so the read-only attribute makes the open fail.
  EXPECT_EQ(platform::OpenCFile("C:\\notes.txt", "r+b"), nullptr);
  EXPECT_EQ(_wfopen(u"C:\\missing.txt", u"rt"), nullptr);
  EXPECT_EQ(platform::OpenCFile("C:\\", "r"), nullptr) << "a folder is not a stream";
}

}  // namespace
