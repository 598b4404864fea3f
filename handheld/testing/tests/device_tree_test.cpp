// The device tree fixture: no root until something is laid out (so mkdevice can make it), the handheld's paths
// resolving inside the tree while it is entered, and the settings given back when it is left or ends.
#include "handheld/testing/device_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "handheld/frame/data_folders.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/settings.h"

namespace {

namespace fs = std::filesystem;
using handheld::testing::DeviceTree;

TEST(DeviceTree, EnteredTheHandheldsPathsResolveInsideAndTheSettingsComeBack) {
  platform::ScopedSetting root_before("device_root", "/nowhere");
  platform::ScopedSetting program_before("program_folder", "/nowhere/program");
  std::string folder;
  {
    DeviceTree tree("device_tree_test");
    ASSERT_FALSE(tree.Folder().empty());
    folder = tree.Folder();
    EXPECT_EQ(tree.Root(), folder + "/device");
    EXPECT_FALSE(fs::exists(tree.Root())) << "mkdevice refuses a root that exists";
    ASSERT_TRUE(tree.WriteFile("Travonix/NavServer.ini", "[DB]\r\n"));

    tree.Enter();
    EXPECT_EQ(NavServerIniPath(), u"\\Travonix\\NavServer.ini");
    EXPECT_EQ(fs::path(platform::HostPathW(NavServerIniPath())), tree.Host("Travonix/NavServer.ini"));
    // Another program folder below the root is made; "" is the root itself.
    tree.Enter("prog");
    EXPECT_TRUE(fs::is_directory(tree.Host("prog")));
    EXPECT_EQ(ProgramFolder(), u"\\prog\\");
    tree.Enter("");
    EXPECT_EQ(platform::Setting("program_folder", ""), tree.Root());
    // Without a program folder only the root moves.
    tree.Enter(std::nullopt);
    EXPECT_EQ(platform::Setting("device_root", ""), tree.Root());
    EXPECT_EQ(platform::Setting("program_folder", ""), "/nowhere/program");

    tree.Leave();
    EXPECT_EQ(platform::Setting("device_root", ""), "/nowhere");
    tree.Enter();
  }
  // Left entered: its end gives the settings back and removes everything.
  EXPECT_EQ(platform::Setting("device_root", ""), "/nowhere");
  EXPECT_EQ(platform::Setting("program_folder", ""), "/nowhere/program");
  EXPECT_FALSE(fs::exists(folder));
}

TEST(DeviceTree, CopiesAWholeDeviceOverWhatIsThere) {
  DeviceTree source("device_tree_source");
  ASSERT_TRUE(source.WriteFile("Storage Card/Maps/Grid/kwa/mapa.rd", "newer"));
  ASSERT_TRUE(source.WriteFile("Travonix/NavServer.ini", "[DB]\r\n"));
  DeviceTree tree("device_tree_copy");
  ASSERT_TRUE(tree.WriteFile("Storage Card/Maps/Grid/kwa/mapa.rd", "old"));
  ASSERT_TRUE(tree.WriteFile("Windows/keep.txt", "kept"));
  ASSERT_TRUE(tree.CopyDevice(source.Root()));
  EXPECT_TRUE(fs::exists(tree.Host("Travonix/NavServer.ini")));
  EXPECT_EQ(fs::file_size(tree.Host("Storage Card/Maps/Grid/kwa/mapa.rd")), 5u);
  EXPECT_TRUE(fs::exists(tree.Host("Windows/keep.txt")));
  // A device that is not there is refused, not copied as nothing.
  EXPECT_FALSE(tree.CopyDevice(source.Folder() + "/missing"));
}

}  // namespace
