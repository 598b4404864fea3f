// Path mapping: separators, drive roots, the device root, letter case of existing names, code pages, refusing
// to climb above a root, and the Win32 form of host paths.

#include "platform/kernel/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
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

}  // namespace
