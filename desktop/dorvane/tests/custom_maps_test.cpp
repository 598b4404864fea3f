// The custom-maps folder as the viewer lists it: which entries are extracts, their sizes as the list shows them,
// and the files a copy takes.
#include "desktop/dorvane/custom_maps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Checks the listing, size text, copy list, renaming and deletion of map folders against real
// files in temporary folders. WriteBytes and MakeExtract build the folders, and each test then
// adds the odd entries it is about, such as links, hidden names or read-only files. The rename and
// delete tests run a table of cases over one folder and compare what is on disk after each case,
// so a refused call must also be shown to have changed nothing.
void WriteBytes(const fs::path& path, size_t bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// An extract of three files whose sizes add up to `bytes`.
void MakeExtract(const fs::path& folder, size_t bytes) {
  WriteBytes(folder / "db" / "a.fsr", bytes / 2);
  WriteBytes(folder / "kwa" / "kwa.VXA", bytes / 4);
  // The last file takes the remainder, so integer division loses nothing: 5 bytes become 2, 1 and
  // 2.
  WriteBytes(folder / "maps" / "maps.VXA", bytes - bytes / 2 - bytes / 4);
}

TEST(CustomMaps, SizesAsTheListShowsThem) {
  // The limits lie around half a hundredth of 1048576 bytes, which is 5242.88: 5242 still rounds
  // down to 0.00 and 5243 rounds up to 0.01.
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0.00MB"},
      {1572864, "1.50MB"},
      {1048575, "1.00MB"},
      {5242, "0.00MB"},
      {5243, "0.01MB"},
      {131072, "0.12MB"},  // 0.125 exactly: printf's rounding of the exact value
      {uint64_t{5} << 32, "20480.00MB"},  // beyond 32 bits
  };
  // A user locale with a decimal comma changes nothing.
  const char* saved = std::setlocale(LC_NUMERIC, nullptr);
  // Copied into a string because the next setlocale call may overwrite the text the pointer refers
  // to.
  const std::string restore = saved != nullptr ? saved : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  for (const auto& c : cases) EXPECT_EQ(FormatMapSize(c.bytes), c.text) << c.bytes;
  std::setlocale(LC_NUMERIC, restore.c_str());
  EXPECT_EQ(CustomMapItemText({"bindlach", "1.50MB"}), "bindlach - [1.50MB]");
}

TEST(CustomMaps, ListsExtractsOnlyWithTheirWholeSize) {
  platform::testing::TempFolder temp("custom_maps");
  const fs::path custom = fs::path(temp.Path()) / "custom";
  platform::testing::TempFolder outside_temp("custom_maps_outside");
  // Large enough to show: counting it through a link would add almost 3 MB to the size expected
  // below.
  WriteBytes(fs::path(outside_temp.Path()) / "big.bin", 3000000);
  MakeExtract(custom / "bindlach", 1572864);
  // Files in deeper folders count as well: 1572864 + 1048576 = 2621440 bytes, the 2.50MB expected
  // below.
  WriteBytes(custom / "bindlach" / "maps" / "deep" / "more.bin", 1048576);
  WriteBytes(custom / "bindlach" / "data.ini", 0);
  // Links are neither followed nor counted: to a big file, to a folder outside.
  fs::create_symlink(fs::path(outside_temp.Path()) / "big.bin", custom / "bindlach" / "kwa" / "big.lnk");
  fs::create_directory_symlink(outside_temp.Path(), custom / "bindlach" / "db" / "outside");
  // Not extracts: a folder without db, a staging folder of an export, a file named like an extract, a link to an
  // extract.
  WriteBytes(custom / "nodb" / "kwa" / "k", 1);
  fs::create_directories(custom / "nodb" / "maps");
  MakeExtract(custom / ".bindlach.lzexport-abc123", 100);
  MakeExtract(custom / ".hidden", 100);
  WriteBytes(custom / "afile", 10);
  MakeExtract(fs::path(outside_temp.Path()) / "elsewhere", 100);
  fs::create_directory_symlink(fs::path(outside_temp.Path()) / "elsewhere", custom / "linked");
  MakeExtract(custom / "zweite", 10485760);

  std::vector<CustomMapRecord> records = FindCustomMaps(custom.string());
  // Sorted by name because the order of a folder search is not fixed, while the checks below go by
  // index.
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "bindlach");
  EXPECT_EQ(records[0].size, "2.50MB");
  EXPECT_EQ(records[1].name, "zweite");
  EXPECT_EQ(records[1].size, "10.00MB");

  // A missing folder and a plain file in place of the folder both give an empty list, not an
  // error.
  for (const fs::path& missing : {custom / "missing", custom / "afile"}) {
    EXPECT_TRUE(FindCustomMaps(missing.string()).empty()) << missing;
  }
}

TEST(CustomMaps, TheFilesACopyTakes) {
  platform::testing::TempFolder temp("custom_maps_files");
  const fs::path map = fs::path(temp.Path()) / "karte";
  MakeExtract(map, 100);
  WriteBytes(map / "kwa" / "1.tree", 3);
  // Absent from the expected list, as are data.ini and other.txt, which lie outside the three
  // folders.
  WriteBytes(map / "kwa" / ".kwa.VXA.partial", 3);
  // A subfolder is listed by its name like a file, and nothing marks it as a folder.
  fs::create_directories(map / "maps" / "sub");
  WriteBytes(map / "data.ini", 3);
  WriteBytes(map / "other.txt", 3);
  // The link is listed and flagged rather than left out, which is what lets a copy refuse the
  // whole map.
  fs::create_symlink(map / "data.ini", map / "db" / "link");
  std::vector<std::string> listed;
  for (const MapFile& file : ListMapFiles(map.string())) {
    listed.push_back(file.sub + "/" + file.name + (file.is_link ? " (link)" : ""));
    EXPECT_EQ(file.local, map.string() + "\\" + file.sub + "\\" + file.name);
  }
  // Sorted within each folder: the order of the search is the file system's.
  std::sort(listed.begin(), listed.begin() + 2);
  // The fixed ranges rely on two entries in each of db, kwa and maps, in that order. A file added
  // to the map above must move them.
  std::sort(listed.begin() + 2, listed.begin() + 4);
  std::sort(listed.begin() + 4, listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"db/a.fsr", "db/link (link)", "kwa/1.tree", "kwa/kwa.VXA",
                                              "maps/maps.VXA", "maps/sub"}));
}

}  // namespace

namespace {

TEST(CustomMaps, RenameTakesOnlyNamesTheRuleAccepts) {
  platform::testing::TempFolder temp("custom_maps_rename");
  const fs::path custom = temp.Path();
  MakeExtract(custom / "bindlach", 100);
  MakeExtract(custom / "andere", 100);
  const struct {
    std::string new_name;
    bool renamed;
  } cases[] = {
      {"..", false},           {".x", false},    {"CON", false},   {"a:b", false},
      {"a!b", false},          {" x", false},    {"x.", false},    {std::string(121, 'k'), false},
      {"", false},             {"andere", false},  // another extract: both stay
      {"Bindlach", true},      // a case-only rename
      {"Bindlach-Ost", true},  {"Karte 2", true},
  };
  // The cases build on each other: after "Bindlach" succeeds, the next row renames from that name,
  // so the order of the rows matters.
  std::string current = "bindlach";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.new_name);
    std::string reason;
    EXPECT_EQ(RenameCustomMap(custom.string(), current, c.new_name, &reason), c.renamed) << reason;
    if (c.renamed) current = c.new_name;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(custom)) names.push_back(entry.path().filename().string());
    std::vector<std::string> expected = {"andere", current};
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // The size shows that the files moved along with the name: MakeExtract wrote 50, 25 and 25
    // bytes.
    EXPECT_EQ(MapFolderBytes((custom / current).string()), 100u);
  }
}

// A delete removes the extract whole or, when anything in it could not go, nothing at all; links go as links.
TEST(CustomMaps, DeleteIsAllOrNothing) {
  platform::testing::TempFolder temp("custom_maps_delete");
  platform::testing::TempFolder outside_temp("custom_maps_delete_outside");
  const fs::path outside = outside_temp.Path();
  WriteBytes(outside / "keep.bin", 10);
  const fs::path map = fs::path(temp.Path()) / "karte";
  // `prepare` changes a freshly made extract, and `result` is what deleting it must then return.
  struct Case {
    const char* what;
    std::function<void()> prepare;
    DeleteMapResult result;
  };
  const Case cases[] = {
      {"a sound extract", [] {}, DeleteMapResult::kDeleted},
      {"an empty maps folder", [&] { fs::remove_all(map / "maps"); fs::create_directories(map / "maps"); },
       DeleteMapResult::kDeleted},
      {"links to a folder and a file outside",
       [&] {
         fs::create_directory_symlink(outside, map / "db" / "outside");
         fs::create_symlink(outside / "keep.bin", map / "kwa" / "keep.lnk");
       },
       DeleteMapResult::kDeleted},
      {"a read-only file",
       [&] { fs::permissions(map / "maps" / "maps.VXA", fs::perms::owner_write, fs::perm_options::remove); },
       DeleteMapResult::kRefused},
      {"a folder two levels down", [&] { WriteBytes(map / "kwa" / "sub" / "x", 1); }, DeleteMapResult::kRefused},
      {"the extract a link", [&] { fs::remove_all(map); fs::create_directory_symlink(outside, map); },
       DeleteMapResult::kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a new extract, whatever the one before left behind.
    fs::remove_all(map);
    MakeExtract(map, 100);
    c.prepare();
    std::map<std::string, std::string> before;
    // Only the paths are compared, so every value stays empty. When the extract is itself a link,
    // the walk lists the folder it points to.
    for (const auto& entry : fs::recursive_directory_iterator(map)) before[entry.path().string()] = "";
    std::string reason;
    EXPECT_EQ(DeleteCustomMap(map.string(), &reason), c.result) << reason;
    if (c.result == DeleteMapResult::kDeleted) {
      // symlink_status looks at the name itself, so a link left behind would be noticed even if
      // its target were gone.
      EXPECT_FALSE(fs::exists(fs::symlink_status(map)));
    } else {
      std::map<std::string, std::string> after;
      for (const auto& entry : fs::recursive_directory_iterator(map)) after[entry.path().string()] = "";
      EXPECT_EQ(after, before) << "nothing deleted";
    }
    // Holds for every case: deleting a link must never reach the file behind it.
    EXPECT_TRUE(fs::exists(outside / "keep.bin"));
    // Write permission is given back so that the read-only file cannot hinder the removal before
    // the next case.
    if (fs::exists(map / "maps" / "maps.VXA")) {
      fs::permissions(map / "maps" / "maps.VXA", fs::perms::owner_write, fs::perm_options::add);
    }
    // Removes the link alone and leaves the folder it points to untouched.
    if (fs::is_symlink(map)) fs::remove(map);
  }
}

}  // namespace
