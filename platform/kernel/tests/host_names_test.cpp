// Host file names are UTF-8: names with umlauts, ß and Cyrillic letters through the A functions (Windows-1252)
// and the W functions (UTF-16), on the way in (create, open, move, delete, case-insensitive resolution) and on the
// way out (listings, the current directory, the temporary folder, the module file name).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/codepage.h"
#include "platform/kernel/files.h"
#include "platform/kernel/module.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The names of the tests as on disk (UTF-8) and, where it can carry them, in Windows-1252 for the A functions.
constexpr const char* kKaertenUtf8 = "K\xC3\xA4rten";  // Kärten
constexpr const char* kKaertenA = "K\xE4rten";
constexpr const char* kStrasseUtf8 = "Stra\xC3\x9F" "e.fsr";  // Straße.fsr
constexpr const char* kKartyUtf8 = "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD1\x8B";  // Карты, five letters

// The A and W functions by their character type, so one test body runs through both.
BOOL MakeFolder(const char* path) { return CreateDirectoryA(path, nullptr); }
BOOL MakeFolder(const WCHAR* path) { return CreateDirectoryW(path, nullptr); }
BOOL RemoveFolder(const char* path) { return RemoveDirectoryA(path); }
BOOL RemoveFolder(const WCHAR* path) { return RemoveDirectoryW(path); }
HANDLE Open(const char* path, DWORD creation) {
  return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}
HANDLE Open(const WCHAR* path, DWORD creation) {
  return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}
BOOL Move(const char* from, const char* to) { return MoveFileA(from, to); }
BOOL Move(const WCHAR* from, const WCHAR* to) { return MoveFileW(from, to); }
BOOL Delete(const char* path) { return DeleteFileA(path); }
BOOL Delete(const WCHAR* path) { return DeleteFileW(path); }
DWORD Attributes(const char* path) { return GetFileAttributesA(path); }
DWORD Attributes(const WCHAR* path) { return GetFileAttributesW(path); }

// The names a pattern lists, in the caller's form.
std::set<std::string> List(const std::string& pattern) {
  std::set<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.insert(data.cFileName);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}
std::set<std::u16string> List(const std::u16string& pattern) {
  std::set<std::u16string> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.insert(data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

std::u16string W(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }

bool Exists(const std::string& host_path) { return fs::exists(fs::path(host_path)); }

class HostNames : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(m_root.empty()); }

  // Creates a folder and a file in it, finds the file, renames it, opens it again and removes both, through the A
  // or W functions; `folder` and the file names in the caller's form, the *_utf8 names as they must be on disk.
  template <class String>
  void RoundTrip(const String& folder, const String& file, const String& renamed, const std::string& folder_utf8,
                 const std::string& file_utf8, const std::string& renamed_utf8) {
    using Char = typename String::value_type;
    const String drive_folder = String{Char('C'), Char(':'), Char('\\')} + folder;
    const String in_folder = drive_folder + Char('\\');
    const std::string host_folder = m_root + "/" + folder_utf8;
    ASSERT_TRUE(MakeFolder(drive_folder.c_str()));
    EXPECT_TRUE(Exists(host_folder));
    HANDLE handle = Open((in_folder + file).c_str(), CREATE_NEW);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    CloseHandle(handle);
    EXPECT_TRUE(Exists(host_folder + "/" + file_utf8));
    EXPECT_EQ(List(in_folder + Char('*')), (std::set<String>{String(1, Char('.')), String(2, Char('.')), file}));
    EXPECT_EQ(List(in_folder + file), std::set<String>{file});  // the exact name, no wildcard
    ASSERT_TRUE(Move((in_folder + file).c_str(), (in_folder + renamed).c_str()));
    EXPECT_FALSE(Exists(host_folder + "/" + file_utf8));
    EXPECT_TRUE(Exists(host_folder + "/" + renamed_utf8));
    handle = Open((in_folder + renamed).c_str(), OPEN_EXISTING);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    CloseHandle(handle);
    EXPECT_TRUE(Delete((in_folder + renamed).c_str()));
    EXPECT_TRUE(RemoveFolder(drive_folder.c_str()));
    EXPECT_FALSE(Exists(host_folder));
  }

  platform::testing::RealTempFolder m_temp{"host_names_test"};
  std::string m_root = m_temp.Path();
  platform::ScopedSetting m_drive{"drive.c", m_root};
};

TEST_F(HostNames, CreateFindMoveAndDeleteThroughTheEightBitFunctions) {
  // Windows-1252 in the call, UTF-8 on disk: "Kärten\Straße.fsr" renamed to "Maß.fsr".
  RoundTrip<std::string>(kKaertenA, "Stra\xDF" "e.fsr", "Ma\xDF.fsr", kKaertenUtf8, kStrasseUtf8, "Ma\xC3\x9F.fsr");
}

TEST_F(HostNames, CreateFindMoveAndDeleteThroughTheWideFunctions) {
  struct Case {
    const char* folder;
    const char* file;
    const char* renamed;
  } const cases[] = {
      {kKaertenUtf8, kStrasseUtf8, "Ma\xC3\x9F.fsr"},
      // Cyrillic, which the 8-bit code page cannot carry: Карты\Москва.fsr renamed to мир.fsr.
      {kKartyUtf8, "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0.fsr", "\xD0\xBC\xD0\xB8\xD1\x80.fsr"},
      // Mixed: Абä\xжy.fsr renamed to ßж.fsr.
      {"\xD0\x90\xD0\xB1\xC3\xA4", "x\xD0\xB6y.fsr", "\xC3\x9F\xD0\xB6.fsr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    RoundTrip<std::u16string>(W(c.folder), W(c.file), W(c.renamed), c.folder, c.file, c.renamed);
  }
}

TEST_F(HostNames, ListingsGiveEightBitCallersQuestionMarksAndWideCallersTheName) {
  const std::string folder = m_root + "/" + kKaertenUtf8;
  fs::create_directories(fs::path(folder + "/" + kKartyUtf8));
  for (const std::string& name : {std::string(kStrasseUtf8), std::string(kKartyUtf8) + ".fsr", std::string("a.fsr")}) {
    ASSERT_TRUE(platform::testing::WriteFileBytes(folder + "/" + name, "x"));
  }
  const std::string in_a = std::string("C:\\") + kKaertenA + "\\";
  const std::u16string in_w = u"C:\\" + W(kKaertenUtf8) + u"\\";
  // A Cyrillic name is listed, not left out: with one '?' per character the code page lacks.
  EXPECT_EQ(List(in_a + "*.fsr"), (std::set<std::string>{"Stra\xDF" "e.fsr", "?????.fsr", "a.fsr"}));
  EXPECT_EQ(List(in_a + "*"), (std::set<std::string>{".", "..", "Stra\xDF" "e.fsr", "?????.fsr", "a.fsr", "?????"}));
  EXPECT_EQ(List(in_w + u"*.fsr"), (std::set<std::u16string>{W(kStrasseUtf8), W(kKartyUtf8) + u".fsr", u"a.fsr"}));
  EXPECT_EQ(List(in_w + W(kKartyUtf8) + u"\\*"), (std::set<std::u16string>{u".", u".."}));
  // The substituted name names nothing: the 8-bit functions cannot reach the file, the wide ones can.
  EXPECT_EQ(Attributes((in_a + "?????.fsr").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(Attributes((in_w + W(kKartyUtf8) + u".fsr").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A name matches the entries it equals without regard to case, in byte order: an ASCII name only ASCII names of
// its length, a name with umlauts only through the case mapping (an umlaut never equals its base letter).
TEST_F(HostNames, NamesWithoutCaseMatchInOneFormAndByteOrder) {
  for (const char* name : {"maps.VXA", "MAPS.vxa", "maps.vx", "maps.VXAx", kKaertenUtf8, "K\xC3\x84RTEN", "Karten"}) {
    ASSERT_TRUE(platform::testing::WriteFileBytes(m_root + "/" + name, "x")) << name;
  }
  const struct {
    const char* wanted;
    std::vector<std::string> expected;
  } cases[] = {
      {"Maps.Vxa", {"MAPS.vxa", "maps.VXA"}},
      {"maps.vx", {"maps.vx"}},
      {"k\xC3\xA4rten", {"K\xC3\x84RTEN", kKaertenUtf8}},
      {"KARTEN", {"Karten"}},
      {"maps", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::HostNamesWithoutCase(m_root, c.wanted), c.expected) << c.wanted;
  }
}

TEST_F(HostNames, CaseInsensitiveResolutionComparesInOneForm) {
  const std::string karten = std::string("/") + kKaertenUtf8;
  fs::create_directories(fs::path(m_root + karten + "/" + kKartyUtf8));
  ASSERT_TRUE(platform::testing::WriteFileBytes(m_root + karten + "/" + kStrasseUtf8, "x"));
  ASSERT_TRUE(platform::testing::WriteFileBytes(m_root + karten + "/" + kKartyUtf8 + "/\xC3\xA4" "b.fsr", "x"));
  struct Case {
    const char* name;
    std::string a;  // the 8-bit form; empty when the code page cannot carry the path
    std::u16string w;
    std::string expected;  // below the drive folder
  } const cases[] = {
      {"upper-case umlaut", "C:\\K\xC4RTEN", u"C:\\KÄRTEN", karten},
      {"lower case, ß as it is", "C:\\k\xE4rten\\stra\xDF" "e.FSR", u"C:\\kärten\\straße.FSR",
       karten + "/" + kStrasseUtf8},
      {"upper case below a Cyrillic folder", "", u"C:\\KÄRTEN\\Карты\\ÄB.FSR",
       karten + "/" + kKartyUtf8 + "/\xC3\xA4" "b.fsr"},
      // Missing: the rest is kept as named, in UTF-8.
      {"missing", "C:\\K\xC4RTEN\\N\xD6U.fsr", u"C:\\KÄRTEN\\NÖU.fsr", karten + "/N\xC3\x96U.fsr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool exists = Exists(m_root + c.expected);
    if (!c.a.empty()) {
      EXPECT_EQ(platform::HostPathA(c.a), m_root + c.expected);
      EXPECT_EQ(Attributes(c.a.c_str()) != INVALID_FILE_ATTRIBUTES, exists);
    }
    EXPECT_EQ(platform::HostPathW(c.w), m_root + c.expected);
    EXPECT_EQ(Attributes(c.w.c_str()) != INVALID_FILE_ATTRIBUTES, exists);
  }
}

// Restores the host's current directory and TMPDIR when the test ends.
class HostStateGuard {
 public:
  HostStateGuard() : m_directory(fs::current_path()) {
    if (const char* tmp = std::getenv("TMPDIR")) m_tmpdir = tmp;
    m_had_tmpdir = std::getenv("TMPDIR") != nullptr;
  }
  ~HostStateGuard() {
    std::error_code ignored;
    fs::current_path(m_directory, ignored);
    if (m_had_tmpdir) {
      setenv("TMPDIR", m_tmpdir.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  HostStateGuard(const HostStateGuard&) = delete;
  HostStateGuard& operator=(const HostStateGuard&) = delete;

 private:
  fs::path m_directory;
  std::string m_tmpdir;
  bool m_had_tmpdir = false;
};

std::string CurrentA() {
  char buffer[MAX_PATH];
  const DWORD length = GetCurrentDirectoryA(MAX_PATH, buffer);
  return length > 0 && length < MAX_PATH ? std::string(buffer, length) : std::string();
}

std::u16string CurrentW() {
  WCHAR buffer[MAX_PATH];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
  return length > 0 && length < MAX_PATH ? std::u16string(buffer, length) : std::u16string();
}

TEST_F(HostNames, PathsHandedBackAreConvertedFromTheHost) {
  HostStateGuard guard;
  const std::string karty = std::string(kKaertenUtf8) + "/" + kKartyUtf8;
  const std::string karty_a = std::string("C:\\") + kKaertenA + "\\?????";
  const std::u16string karty_w = u"C:\\" + W(kKaertenUtf8) + u"\\" + W(kKartyUtf8);
  fs::create_directories(fs::path(m_root + "/" + karty));

  // The current directory, set through either kind of function and read back through both.
  ASSERT_TRUE(SetCurrentDirectoryA((std::string("C:\\") + kKaertenA).c_str()));
  EXPECT_EQ(CurrentA(), std::string("C:\\") + kKaertenA);
  EXPECT_EQ(CurrentW(), u"C:\\" + W(kKaertenUtf8));
  ASSERT_TRUE(SetCurrentDirectoryW(karty_w.c_str()));
  EXPECT_EQ(CurrentA(), karty_a);
  EXPECT_EQ(CurrentW(), karty_w);
  // Relative names below a Cyrillic current directory.
  ASSERT_TRUE(platform::testing::WriteFileBytes(m_root + "/" + karty + "/r.fsr", "x"));
  EXPECT_NE(GetFileAttributesA("r.fsr"), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(u"R.FSR"), INVALID_FILE_ATTRIBUTES);

  // The module file name below a Cyrillic program folder.
  {
    platform::ScopedSetting program("program_folder", m_root + "/" + karty);
    char name_a[MAX_PATH];
    WCHAR name_w[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, name_a, MAX_PATH), 0u);
    ASSERT_GT(GetModuleFileNameW(nullptr, name_w, MAX_PATH), 0u);
    EXPECT_EQ(std::string(name_a).rfind(karty_a + "\\", 0), 0u) << name_a;
    EXPECT_EQ(std::u16string(name_w).rfind(karty_w + u"\\", 0), 0u);
  }

  // The temporary folder.
  setenv("TMPDIR", (m_root + "/" + karty).c_str(), 1);
  char temp_a[MAX_PATH];
  WCHAR temp_w[MAX_PATH];
  const DWORD length_a = GetTempPathA(MAX_PATH, temp_a);
  const DWORD length_w = GetTempPathW(MAX_PATH, temp_w);
  ASSERT_LT(length_a, static_cast<DWORD>(MAX_PATH));
  ASSERT_LT(length_w, static_cast<DWORD>(MAX_PATH));
  EXPECT_EQ(std::string(temp_a, length_a), karty_a + "\\");
  EXPECT_EQ(std::u16string(temp_w, length_w), karty_w + u"\\");

  // A folder named by its host path through a wide function keeps its Cyrillic name.
  EXPECT_EQ(GetDriveTypeW(W(m_root + "/" + karty + "/").c_str()), static_cast<UINT>(DRIVE_FIXED));
}

}  // namespace
