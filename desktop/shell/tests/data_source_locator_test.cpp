// The data-source locator on small folder trees (the paths it builds, the first file by name, what a refused
// folder leaves, the ini file it remembers the folder in) and the estimate figures of "exportdata.ini" (a table
// of files, the defaults for every unusable line, a missing file).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "desktop/shell/data_source_locator.h"
#include "desktop/shell/map_estimate_figures.h"
#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// A base-map folder with the given subfolders and, in "kwa" and "maps", the given files.
std::string MakeBaseMap(const std::string& root, const char* name, bool with_db,
                        std::initializer_list<const char*> kwa_files, std::initializer_list<const char*> maps_files) {
  const std::string folder = root + "/" + name;
  fs::create_directories(folder + "/kwa");
  fs::create_directories(folder + "/maps");
  if (with_db) fs::create_directories(folder + "/db");
  for (const char* file : kwa_files) Touch(folder + "/kwa/" + file);
  for (const char* file : maps_files) Touch(folder + "/maps/" + file);
  return folder;
}

TEST(DataSourceLocator, BuildsThePathsOfTheFirstFilesByName) {
  platform::testing::TempFolder root("locator_test");
  // Created in reverse order, so that a walk in creation order would pick the wrong ones.
  const std::string folder = MakeBaseMap(root.Path(), "base", true, {"zeta.rd", "mapa.rd", "notes.txt"},
                                         {"other.lvl", "mapa.lvl", "mapa.sty"});
  for (const std::string& given : {folder, folder + "\\", folder + "/"}) {
    DataSourceLocatorPtr locator = CreateDataSourceLocator("");
    ASSERT_TRUE(locator->SetPath(given.c_str())) << given;
    EXPECT_EQ(locator->GetFolder(), folder);
    EXPECT_EQ(locator->GetNetworkDescription(), folder + "/kwa\\mapa.rd");
    EXPECT_EQ(locator->GetLevelList(), folder + "/maps\\mapa.lvl");
    EXPECT_EQ(locator->GetDatabaseFolder(), folder + "/db");
    EXPECT_EQ(locator->GetTrafficFolder(), folder + "/tmc");
    EXPECT_TRUE(locator->IsValidFolder());
    EXPECT_FALSE(locator->IsOnCdrom());
  }
}

TEST(DataSourceLocator, AcceptsAFolderWithoutDbOrFilesAndRefusesOneWithoutKwaOrMaps) {
  platform::testing::TempFolder root("locator_test");
  const std::string good = MakeBaseMap(root.Path(), "good", true, {"a.rd"}, {"a.lvl"});
  const std::string no_db = MakeBaseMap(root.Path(), "nodb", false, {}, {});
  fs::create_directories(root.Path() + "/nomaps/kwa");
  fs::create_directories(root.Path() + "/nomaps/db");

  DataSourceLocatorPtr locator = CreateDataSourceLocator("");
  ASSERT_TRUE(locator->SetPath(no_db.c_str()));
  EXPECT_FALSE(locator->IsValidFolder());
  EXPECT_EQ(locator->GetNetworkDescription(), "");  // the engine that opens it reports the failure
  EXPECT_EQ(locator->GetLevelList(), "");

  ASSERT_TRUE(locator->SetPath(good.c_str()));
  for (const std::string& refused : {root.Path() + "/missing", root.Path() + "/nomaps"}) {
    ASSERT_TRUE(locator->SetPath(good.c_str()));
    EXPECT_FALSE(locator->SetPath(refused.c_str())) << refused;
    EXPECT_EQ(locator->GetFolder(), "") << refused;                  // forgotten
    EXPECT_EQ(locator->GetLevelList(), good + "/maps\\a.lvl");      // the other paths stay
  }
  ASSERT_TRUE(locator->SetPath(good.c_str()));
  EXPECT_FALSE(locator->SetPath(""));
  EXPECT_FALSE(locator->SetPath(nullptr));
  EXPECT_EQ(locator->GetFolder(), good);  // an empty argument changes nothing
}

TEST(DataSourceLocator, RemembersTheFolderInItsIniFile) {
  platform::testing::TempFolder root("locator_test");
  const std::string folder = MakeBaseMap(root.Path(), "base", true, {"a.rd"}, {"a.lvl"});
  const std::string ini = root.Path() + "/locator.ini";
  {
    DataSourceLocatorPtr first = CreateDataSourceLocator(ini.c_str());
    EXPECT_EQ(first->GetFolder(), "");
    ASSERT_TRUE(first->SetPath((folder + "\\").c_str()));
  }
  DataSourceLocatorPtr second = CreateDataSourceLocator(ini.c_str());
  EXPECT_EQ(second->GetFolder(), folder);
  EXPECT_EQ(second->GetLevelList(), folder + "/maps\\a.lvl");
  // The map view's locator has no ini file and writes nothing.
  DataSourceLocatorPtr view_locator = CreateDataSourceLocator("");
  ASSERT_TRUE(view_locator->SetPath(folder.c_str()));
  size_t entries = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(root.Path())) {
    EXPECT_TRUE(entry.path().filename() == "base" || entry.path().filename() == "locator.ini") << entry.path();
    ++entries;
  }
  EXPECT_EQ(entries, 2u);
}

TEST(MapEstimateFigures, EachUnusableLineGivesItsDefault) {
  constexpr double a = MapEstimateFigures::kDefaultFirst;
  constexpr double b = MapEstimateFigures::kDefaultSecond;
  constexpr double c = MapEstimateFigures::kDefaultFixedMb;
  struct Case {
    std::string bytes;
    double first, second, fixed_mb;
  };
  const Case cases[] = {
      {"", a, b, c},
      {"1\n2\n3\n", 1, 2, 3},
      {"0.5\r\n0.25\r\n1.5", 0.5, 0.25, 1.5},   // CR LF, no final line break
      {" 2 \n\t3\n+4\n", 2, 3, 4},               // blanks around, a plus sign
      {"7\n", 7, b, c},                          // lines missing
      {"\n\n9\n", a, b, 9},                      // empty lines
      {"abc\n-1\n0,65\n", a, b, c},              // not a number, negative, a German decimal comma
      {"0.5x\n1e400\nnan\n", a, b, c},           // trailing junk, out of range, not a number
      {"inf\n-0\n0\n", a, 0, 0},                 // infinite; zero is a figure
      {std::string(252, ' ') + "12345\n5\n6\n", 1, 5, 6},  // looked at up to 253 characters; the rest skipped
      {std::string("1\0002\n3\n4\n", 9), a, 3, 4},   // a NUL inside a line
  };
  for (const Case& test : cases) {
    const MapEstimateFigures figures = ParseMapEstimateFigures(test.bytes);
    EXPECT_EQ(figures.first, test.first) << test.bytes.substr(0, 40);
    EXPECT_EQ(figures.second, test.second) << test.bytes.substr(0, 40);
    EXPECT_EQ(figures.fixed_mb, test.fixed_mb) << test.bytes.substr(0, 40);
  }
}

TEST(MapEstimateFigures, AMissingFileGivesTheDefaultsAndFalse) {
  platform::testing::TempFolder root("figures_test");
  MapEstimateFigures figures;
  figures.fixed_mb = 99.0;
  EXPECT_FALSE(ReadMapEstimateFigures(root.Path() + "/maps/exportdata.ini", figures));
  EXPECT_EQ(figures.fixed_mb, MapEstimateFigures::kDefaultFixedMb);
  std::ofstream(root.Path() + "/exportdata.ini") << "0.1\n0.2\n0.3\n";
  ASSERT_TRUE(ReadMapEstimateFigures(root.Path() + "/exportdata.ini", figures));
  EXPECT_EQ(figures.first, 0.1);
  EXPECT_EQ(figures.fixed_mb, 0.3);
}

}  // namespace
