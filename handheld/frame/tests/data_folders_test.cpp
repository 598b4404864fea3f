// The dataset search: every folder below the root holding "kwa", "db" and "maps" is a map, except in folders whose
// names begin with "." (a map being copied or exported is staged there and is not finished).
#include "handheld/frame/data_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "handheld/testing/device_tree.h"
#include "platform/kernel/codepage.h"

namespace {

TEST(DataFolders, ListsEveryMapBelowTheRootButNoneInHiddenFolders) {
  handheld::testing::DeviceTree tree("data_folders");
  tree.Enter();
  const auto map = [&tree](const std::string& folder) {
    for (const char* part : {"kwa", "db", "maps"}) tree.MakeFolder(folder + "/" + part);
  };
  map("Storage Card/Maps/Bindlach");
  map("Storage Card/Maps/Region/Deep");
  map("Storage Card/Maps/.Karte.copy-abc123");
  map("Storage Card/Maps/.Karte.copy-xyz789/Karte");
  map("Storage Card/Maps/.hidden/Inner");
  tree.MakeFolder("Storage Card/Maps/Half/kwa");
  tree.MakeFolder("Storage Card/Maps/Half/maps");
  std::vector<std::u16string> found;
  ListDataFolders(u"\\Storage Card\\Maps", found);
  std::vector<std::string> names;
  for (const std::u16string& path : found) names.push_back(platform::Utf16ToCp1252(path));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"\\Storage Card\\Maps\\Bindlach", "\\Storage Card\\Maps\\Region\\Deep"}));
}

}  // namespace
