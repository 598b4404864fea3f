// Path mapping: separators, drive roots, the device root, letter case of existing names, code pages, refusing
// to climb above a root, the sealed device root, plain names, the recorder seam and the Win32 form of host paths.

#include "platform/kernel/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/new_names.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A drive folder with a few names in mixed case:
//   Maps/Data.VXA  Maps/Sub/x.txt  Straße.txt  Ärger.txt  Dup.txt  DUP.TXT
class PathMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = m_temp.Path();
    ASSERT_FALSE(m_root.empty());
    fs::create_directories(m_root + "/Maps/Sub");
    for (const char* name : {"Maps/Data.VXA", "Maps/Sub/x.txt", "Straße.txt", "Ärger.txt", "Dup.txt", "DUP.TXT"}) {
      ASSERT_TRUE(platform::testing::WriteFileBytes(m_root + "/" + name, "x"));
    }
  }

  platform::testing::RealTempFolder m_temp{"paths_test"};
  std::string m_root;
};

TEST_F(PathMapping, DrivePathsResolveSeparatorsDotsAndLetterCase) {
  platform::ScopedSetting drive("drive.c", m_root);
  struct Case {
    const char* path;
    const char* expected;  // below the drive folder; "" is the folder itself
  } const cases[] = {
      {"C:", ""},
      {"c:\\", ""},
      {"C:maps", "/Maps"},
      {"C:\\maps\\data.vxa", "/Maps/Data.VXA"},
      {"C:/MAPS/sub/X.TXT", "/Maps/Sub/x.txt"},
      {"C:\\Maps\\\\Sub\\.\\..\\DATA.vxa", "/Maps/Data.VXA"},
      {"C:\\Maps\\Sub\\", "/Maps/Sub"},
      // A missing component and everything after it are kept exactly as named.
      {"C:\\maps\\New\\SUB\\File.Txt", "/Maps/New/SUB/File.Txt"},
      // Below the longest part that exists as written, each name is still looked up without regard to case.
      {"C:\\Maps\\Sub\\New.txt", "/Maps/Sub/New.txt"},
      {"C:\\Maps\\Sub\\X.TXT", "/Maps/Sub/x.txt"},
      {"C:\\Maps\\SUB\\X.txt", "/Maps/Sub/x.txt"},
      {"C:\\Maps\\SUB\\New\\x.txt", "/Maps/Sub/New/x.txt"},
      {"C:\\Maps\\Sub\\x.txt\\below", "/Maps/Sub/x.txt/below"},
      // Windows-1252 names become UTF-8 and match without regard to case: "STRAßE.TXT", "äRGER.txt".
      {"C:\\STRA\xDF"
       "E.TXT",
       "/Straße.txt"},
      {"C:\\\xE4RGER.txt", "/Ärger.txt"},
      // Exact spelling first; otherwise the first case variant in byte order ("DUP.TXT" < "Dup.txt").
      {"C:\\Dup.txt", "/Dup.txt"},
      {"C:\\DUP.TXT", "/DUP.TXT"},
      {"C:\\dup.txt", "/DUP.TXT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::HostPathA(c.path), m_root + c.expected) << c.path;
  }
}

TEST_F(PathMapping, RefusesMissingDrivesAndClimbsAboveTheRoot) {
  platform::ScopedSetting drive("drive.c", m_root);
  platform::ScopedSetting no_drive("drive.q", "");
  platform::ScopedSetting device("device_root", m_root + "/Maps");
  struct Case {
    const char* path;
    bool wide;
  } const cases[] = {
      {"Q:\\maps", false}, {"C:\\..", false},          {"C:\\Maps\\..\\..\\etc", false},
      {"C:..\\x", false},  {"\\..\\Straße.txt", true}, {"/Sub/../../Maps", true},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    const std::string mapped =
        c.wide ? platform::HostPathW(platform::Utf8ToUtf16(c.path)) : platform::HostPathA(c.path);
    EXPECT_EQ(mapped, "") << c.path;
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND) << c.path;
  }
}

TEST_F(PathMapping, WidePathsStartAtTheDeviceRootAndNarrowOnesAtTheHostRoot) {
  {
    platform::ScopedSetting device("device_root", m_root);
    EXPECT_EQ(platform::HostPathW(u"\\maps\\DATA.vxa"), m_root + "/Maps/Data.VXA");
    EXPECT_EQ(platform::HostPathW(u"/Maps"), m_root + "/Maps");
    EXPECT_EQ(platform::HostPathW(u"\\STRA\u00DFE.txt"), m_root + "/Straße.txt");
    EXPECT_EQ(platform::HostPathW(std::u16string(u"\\")), m_root);
    // An 8-bit path with a leading separator is a host path even when a device root is set.
    EXPECT_EQ(platform::HostPathA(m_root + "/maps"), m_root + "/Maps");
  }
  platform::ScopedSetting no_device("device_root", "");
  EXPECT_EQ(platform::HostPathW(platform::Utf8ToUtf16(m_root + "\\MAPS")), m_root + "/Maps");
}

TEST_F(PathMapping, RelativePathsStartAtTheCurrentDirectory) {
  const fs::path previous = fs::current_path();
  ASSERT_EQ(chdir((m_root + "/Maps/Sub").c_str()), 0);
  EXPECT_EQ(platform::HostPathA("X.TXT"), m_root + "/Maps/Sub/x.txt");
  EXPECT_EQ(platform::HostPathA("..\\data.vxa"), m_root + "/Maps/Data.VXA");
  EXPECT_EQ(platform::HostPathA(".\\new.txt"), m_root + "/Maps/Sub/new.txt");
  fs::current_path(previous);
}

TEST_F(PathMapping, RenameTargetsKeepTheLastComponentAsNamed) {
  platform::ScopedSetting drive("drive.c", m_root);
  EXPECT_EQ(platform::HostPathA("c:\\maps\\DATA.vxa", platform::LastComponent::kAsNamed), m_root + "/Maps/DATA.vxa");
  EXPECT_EQ(platform::HostPathA("c:\\maps\\Data.VXA", platform::LastComponent::kAsNamed), m_root + "/Maps/Data.VXA");
}

TEST_F(PathMapping, HostPathsReadBackInWin32Form) {
  platform::ScopedSetting drive("drive.c", m_root);
  platform::ScopedSetting inner("drive.d", m_root + "/Maps");
  platform::ScopedSetting device("device_root", m_root + "/Maps");
  EXPECT_EQ(platform::Win32PathFromHost(m_root + "/Straße.txt", false), "C:\\Straße.txt");
  EXPECT_EQ(platform::Win32PathFromHost(m_root + "/Maps/Sub", false), "D:\\Sub");
  EXPECT_EQ(platform::Win32PathFromHost(m_root + "/Maps/Sub", true), "\\Sub");
  EXPECT_EQ(platform::Win32PathFromHost("/nowhere/x", false), "\\nowhere\\x");
  EXPECT_TRUE(platform::IsRootFolder(m_root, false));
  EXPECT_TRUE(platform::IsRootFolder("/", false));
  EXPECT_FALSE(platform::IsRootFolder(m_root + "/Maps/Sub", true));
}

// A device root with links of every kind beside an outside folder:
//   device/Windows -> ../outside            device/Inner -> Maps (inside)     device/Up -> ..
//   device/Maps/Nav.ini -> /.../outside/v    device/Maps/Dangling -> ../outside/new.txt (missing target)
//   device/Maps/Loop -> Loop                 device/Maps/Abs -> <device>/Maps/Sub (absolute, inside)
TEST_F(PathMapping, DevicePathsThatLeadOutOfTheDeviceThroughLinksAreRefused) {
  const std::string device = m_root + "/device";
  const std::string outside = m_root + "/outside";
  fs::create_directories(device + "/Maps/Sub");
  fs::create_directories(outside);
  ASSERT_TRUE(platform::testing::WriteFileBytes(outside + "/v", "outside"));
  fs::create_directory_symlink("../outside", device + "/Windows");
  fs::create_directory_symlink("Maps", device + "/Inner");
  fs::create_directory_symlink("..", device + "/Up");
  fs::create_symlink(outside + "/v", device + "/Maps/Nav.ini");
  fs::create_symlink("../../outside/new.txt", device + "/Maps/Dangling");
  fs::create_symlink("Loop", device + "/Maps/Loop");
  fs::create_directory_symlink(device + "/Maps/Sub", device + "/Maps/Abs");
  platform::ScopedSetting root("device_root", device);
  struct Case {
    const char16_t* path;
    const char* expected;  // the host path below the device; nullptr: refused
    bool inside;           // InsideDeviceRoot
  } const cases[] = {
      {u"\\Maps\\Sub", "/Maps/Sub", true},
      {u"\\Inner\\Sub\\x.txt", "/Inner/Sub/x.txt", true},
      {u"\\Maps\\Abs\\new.txt", "/Maps/Abs/new.txt", true},
      {u"\\", "", false},
      {u"\\Windows\\GPS Log.txt", nullptr, false},
      {u"\\Windows", nullptr, false},
      {u"\\Up\\outside\\v", nullptr, false},
      {u"\\Maps\\Nav.ini", nullptr, false},
      {u"\\Maps\\Dangling", nullptr, false},
      {u"\\Maps\\Loop", nullptr, false},
      {u"\\Maps\\..\\..\\outside\\v", nullptr, false},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    const std::string mapped = platform::HostPathW(c.path);
    const std::string where = platform::Utf16ToUtf8(c.path);
    if (c.expected != nullptr) {
      EXPECT_EQ(mapped, device + c.expected) << where;
    } else {
      EXPECT_EQ(mapped, "") << where;
      EXPECT_NE(GetLastError(), 0u) << where;
    }
    EXPECT_EQ(platform::InsideDeviceRoot(c.path), c.inside) << where;
  }
  // Nothing was written through the refused names.
  const HANDLE file = CreateFileW(u"\\Maps\\Nav.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);
  const HANDLE created = CreateFileW(u"\\Maps\\Dangling", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(created, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::testing::ReadFileBytes(outside + "/v"), "outside");
  EXPECT_FALSE(fs::exists(outside + "/new.txt"));
  // Host and drive paths are not the device's: an 8-bit path through the same link still reaches its target, and a
  // drive path into the device is inside it.
  EXPECT_EQ(platform::HostPathA(device + "/Windows/v"), device + "/Windows/v");
  platform::ScopedSetting drive("drive.c", m_root);
  EXPECT_TRUE(platform::InsideDeviceRoot(u"C:\\device\\Maps\\Sub"));
  EXPECT_FALSE(platform::InsideDeviceRoot(u"C:\\device\\Windows\\v"));
  EXPECT_FALSE(platform::InsideDeviceRoot(u"C:\\outside\\v"));
}

TEST(PlainNames, TakeOneEntryOfAFolderOnly) {
  for (const char16_t* name : {u"0.map", u"Grid", u"Kärten mit Leerzeichen", u"a.b.c", u".hidden"}) {
    EXPECT_TRUE(platform::IsPlainName(name)) << platform::Utf16ToUtf8(name);
  }
  for (const char16_t* name : {u"", u".", u"..", u"C:", u"C:x.map", u"..\\x", u"a/b", u"\\x", u"x*", u"x?", u"a\"b",
                               u"<x>", u"a|b", u"x ", u"x.", u"a\tb"}) {
    EXPECT_FALSE(platform::IsPlainName(name)) << platform::Utf16ToUtf8(name);
  }
  EXPECT_FALSE(platform::IsPlainName(std::u16string_view(u"a\0b", 3)));
}

TEST_F(PathMapping, TheRecorderSeesEveryMappedPathOfEveryThread) {
  platform::ScopedSetting drive("drive.c", m_root);
  std::vector<std::string> before;
  {
    platform::HostPathRecorder recorder;
    EXPECT_EQ(platform::HostPathA("C:\\maps\\data.vxa"), m_root + "/Maps/Data.VXA");
    std::thread other([] { (void)platform::HostPathA("C:\\stra\xDF" "e.txt"); });
    other.join();
    const HANDLE found = CreateFileA("C:\\Dup.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(found, INVALID_HANDLE_VALUE);
    CloseHandle(found);
    // A new name taken as written is seen too, though nothing was looked at before it was made.
    ASSERT_TRUE(platform::CreateNewFolderA("C:\\Maps\\New"));
    (void)platform::HostPathA("Q:\\refused");
    before = recorder.Paths();
  }
  EXPECT_EQ(before, (std::vector<std::string>{m_root + "/Maps/Data.VXA", m_root + "/Stra\xC3\x9F" "e.txt",
                                               m_root + "/Dup.txt", m_root + "/Maps/New"}));
  (void)platform::HostPathA("C:\\Dup.txt");
  platform::HostPathRecorder later;
  EXPECT_TRUE(later.Paths().empty());
}

}  // namespace
