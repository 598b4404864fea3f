// The server configuration on device trees made by the test: which datasets are listed (nesting, versions,
// mapInfo.txt forms), which one is current (Last used in other case, SelectDataset), the paths of the current
// dataset (trailing separators), the guidance location variant, the registry's settings file, and the extents.
#include "handheld/onboard/server_configuration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ini_file.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/settings.h"

namespace {

namespace fs = std::filesystem;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

// A device root with a program folder; the archive binding is loaded once from the build's library folder.
class ServerConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // The override ends with the inner block, so the build's library folder serves as program
      // folder for the load only and no longer applies when the tests ask for device paths.
      platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
      ASSERT_TRUE(server::ArchiveDllBinding::Load());
    }
    ASSERT_FALSE(m_tree.Folder().empty());
    m_tree.MakeFolder("Windows");
    m_tree.Enter();
  }
  // Pairs with Enter() in SetUp. gtest destroys the fixture after TearDown, so m_tree is still
  // alive here.
  void TearDown() override { m_tree.Leave(); }

  fs::path Host(const std::string& device_path) const { return m_tree.Host(device_path); }

  // A dataset at `device_path` (below the root, '/' separated) with kwa/x.rd, db, maps/basemap.lvl and a maps.vxa
  // carrying `map_info` as mapInfo.txt (no archive when `map_info` is null).
  void MakeDataset(const std::string& device_path, const char* map_info, float x1 = 11.0f) {
    // The corners are exact in binary (11.0, 49.5, 11.25, 49.75), so they survive the trip through
    // text. In the extent, x1 comes back as element 0 and y2 as element 3.
    m_tree.WriteFile(device_path + "/kwa/x.rd",
                     "[Map 0]\nx1=" + std::to_string(x1) + "\ny1=49.5\nx2=11.25\ny2=49.75\n");
    m_tree.MakeFolder(device_path + "/db");
    m_tree.WriteFile(device_path + "/maps/basemap.lvl", "levels\n");
    // Without map_info the folder still has kwa, db and maps, so a test can show that the missing
    // archive alone keeps it off the list.
    if (map_info == nullptr) return;
    std::string error;
    // ASSERT_TRUE returns from the current function, which is why this helper must stay void. It
    // ends the helper, not the calling test.
    ASSERT_TRUE(handheld::testing::WriteMapsArchive(Host(device_path) / "maps", map_info, &error)) << error;
  }

  // NavServer.ini in the program folder with these lines under [Properties] and the [Vantok] DB value.
  std::u16string WriteSettings(const std::string& properties, const std::string& db = "\\Storage Card\\Maps") {
    m_tree.WriteFile("Travonix/NavServer.ini", "[Properties]\n" + properties + "\n[Vantok]\nDB=" + db + "\n");
    return NavServerIniPath();
  }

  std::vector<std::string> Folders(server::ServerConfiguration& configuration) {
    std::vector<std::string> folders;
    // Keeps the order of the dataset list, because tests rely on the first entry being the
    // fallback for the current dataset.
    for (const auto& dataset : *configuration.GetDatasetList()) folders.push_back(Utf16ToUtf8(dataset->GetFolder()));
    return folders;
  }

  handheld::testing::DeviceTree m_tree{"server_configuration_test"};
};

TEST_F(ServerConfigurationTest, ListsVersionedDatasetsFolderFirstThenNested) {
  // The database folder is itself a dataset, and holds others, one nested below a plain folder.
  MakeDataset("Storage Card/Maps", "v4.0|2026-01-02");
  MakeDataset("Storage Card/Maps/Grid", "v4.0|2025-11-30");
  MakeDataset("Storage Card/Maps/Europe/North", "v4.0|2024-05-01");
  // The version is right but there is no '|', and the folder is not expected in the list. With
  // "v4.0|2026-01-02", the part after the bar becomes the description.
  MakeDataset("Storage Card/Maps/NoBar", "v4.0");
  // Well formed, but v3.9 is left out where v4.0 is taken.
  MakeDataset("Storage Card/Maps/Old", "v3.9|2001-01-01");
  MakeDataset("Storage Card/Maps/NoArchive", nullptr);
  MakeDataset("Storage Card/Maps/Binary", std::string("\x01\xff|\x00zz", 6).c_str());
  fs::create_directories(Host("Storage Card/Maps/Empty"));

  auto locator = CreateDatasetLocation(WriteSettings("Language=1"));
  server::ServerConfiguration configuration(locator);
  // Language and file name are asked for before Read(): they come from the settings file and need
  // no dataset list.
  EXPECT_EQ(configuration.GetLanguage(), 1);
  EXPECT_EQ(configuration.GetConfigurationFile(), u"\\Travonix\\NavServer.ini");
  configuration.Read();
  const auto folders = Folders(configuration);
  // Leaves out the first folder, whose place is checked separately, and sorts the rest, since a
  // directory walk promises no order. The empty check is needed because the size is asserted only
  // afterwards, and begin() + 1 on an empty vector is undefined.
  std::vector<std::string> sorted(folders.begin() + (folders.empty() ? 0 : 1), folders.end());
  std::sort(sorted.begin(), sorted.end());
  // Three of the seven datasets made above qualify: Maps itself, Grid and Europe\North.
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0], "\\Storage Card\\Maps");
  EXPECT_EQ(sorted, (std::vector<std::string>{"\\Storage Card\\Maps\\Europe\\North", "\\Storage Card\\Maps\\Grid"}));
  const auto& first = *configuration.GetDatasetList()->front();
  EXPECT_EQ(first.GetDescription(), u"2026-01-02");
  EXPECT_FLOAT_EQ(first.GetExtent()[0], 11.0f);
  EXPECT_FLOAT_EQ(first.GetExtent()[3], 49.75f);
  // The settings name no last used folder, so the first one listed becomes current.
  EXPECT_TRUE(first.IsCurrent());
}

TEST_F(ServerConfigurationTest, PathsOfTheCurrentDatasetHaveSingleSeparators) {
  MakeDataset("Storage Card/Maps/Grid", "v4.0|2025-11-30");
  for (const char* db : {"\\Storage Card\\Maps\\Grid\\", "\\Storage Card\\Maps\\Grid/", "\\Storage Card\\Maps\\Grid"}) {
    SCOPED_TRACE(db);
    // DB names the dataset folder itself here, and the paths are available without Read(). A
    // trailing '\' or '/' is dropped before "/kwa" is added, so "...\Grid/" gives
    // "...\Grid/kwa\x.rd" and not "...\Grid//kwa\x.rd".
    server::ServerConfiguration configuration(CreateDatasetLocation(WriteSettings("LanguageNative=Deutsch", db)));
    EXPECT_EQ(Utf16ToUtf8(configuration.GetNetworkPath()), "\\Storage Card\\Maps\\Grid/kwa\\x.rd");
    EXPECT_EQ(Utf16ToUtf8(configuration.GetMapPath()), "\\Storage Card\\Maps\\Grid/maps\\basemap.lvl");
    std::u16string folder;
    std::u16string section;
    // Fills both arguments: the dataset's db folder, and a section name that equals the
    // LanguageNative value written above.
    configuration.GetAddressDatabaseArgs(folder, section);
    EXPECT_EQ(Utf16ToUtf8(folder), "\\Storage Card\\Maps\\Grid/db");
    EXPECT_EQ(section, u"Deutsch");
    EXPECT_EQ(Utf16ToUtf8(configuration.GetTmcFolder()), "\\Storage Card\\Maps\\Grid/tmc");
    // Built on the program folder, not the dataset, so it is the same for each spelling of DB.
    EXPECT_EQ(configuration.GetProgramTmcFolder(), u"\\Travonix/tmc");
  }
}

TEST_F(ServerConfigurationTest, LastUsedSelectsInAnyCaseAndSelectionIsRemembered) {
  MakeDataset("Storage Card/Maps/Alpha", "v4.0|a");
  MakeDataset("Storage Card/Maps/Beta", "v4.0|b");
  struct Case {
    const char* last;
    const char* current;  // the dataset's name
  };
  // Settings written before the folder list had one separator ("\Maps/BETA") still name their folder.
  const Case cases[] = {{"\\storage card\\maps\\BETA", "Beta"},
                        {"\\storage card\\maps/BETA", "Beta"},
                        {"\\Storage Card\\Maps\\Gamma", nullptr},
                        {"", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    // Writes the settings anew for each case, because Read() and SelectDataset() change the last
    // used folder in this very file.
    const std::u16string ini = WriteSettings(std::string("Last used database directory=") + c.last);
    server::ServerConfiguration configuration(CreateDatasetLocation(ini));
    configuration.Read();
    const auto folders = Folders(configuration);
    ASSERT_EQ(folders.size(), 2u);
    // A null name stands for a last used folder that is empty or not in the list; the first listed
    // folder is then expected. That is taken from the list and not written out, since Alpha or
    // Beta may come first.
    const std::string expected = c.current != nullptr ? std::string("\\Storage Card\\Maps\\") + c.current : folders[0];
    // The result has the spelling of the folder list, not that of the settings: "\storage
    // card\maps\BETA" comes back as "\Storage Card\Maps\Beta", and the file is rewritten to match.
    EXPECT_EQ(Utf16ToUtf8(configuration.DatabaseFolder()), expected);
    // Read records the folder in use.
    EXPECT_EQ(Utf16ToUtf8(IniFile::ReadString(u"Properties", u"Last used database directory", ini.c_str(), u"")),
              expected);

    int changes = 0;
    struct Counter {
      HandlerList& Links() { return links; }
      void OnChanged() { ++*count; }
      HandlerList links;
      int* count;
    } counter{{}, &changes};
    configuration.Changed().Connect(&counter, &Counter::OnChanged);
    // Selecting the folder already in use is refused just like an unknown one, and neither raises
    // Changed(). Receivers therefore hear of real changes only.
    EXPECT_FALSE(configuration.SelectDataset(configuration.DatabaseFolder()));
    EXPECT_FALSE(configuration.SelectDataset(u"\\Storage Card\\Maps\\Nowhere"));
    EXPECT_EQ(changes, 0);
    // Exactly two folders were asserted, so the one that is not current is the other one.
    const std::u16string other = Utf8ToUtf16(folders[0] == expected ? folders[1] : folders[0]);
    EXPECT_TRUE(configuration.SelectDataset(other));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(configuration.DatabaseFolder(), other);
    // The selection reaches the settings file at once, without another Read().
    EXPECT_EQ(IniFile::ReadString(u"Properties", u"Last used database directory", ini.c_str(), u""), other);
  }
}

TEST_F(ServerConfigurationTest, GuidanceLocationAndItsVariant) {
  struct Case {
    const char* value;  // null: no key
    const char* plain;
    // The expected values put "_FSE" four characters before the end, where the extension ".VXA"
    // starts. "\abc" is just four characters long, so the insert lands at the front, giving
    // "_FSE\abc"; "\" is shorter than that and gets it appended, giving "\_FSE".
    const char* variant;
  };
  // A location that is no device path (relative, a drive) is the default.
  const Case cases[] = {{"\\CONFIGFILES\\ADVISOR.VXA", "\\CONFIGFILES\\ADVISOR.VXA", "\\CONFIGFILES\\ADVISOR_FSE.VXA"},
                        {nullptr, "\\", "\\_FSE"},
                        {"\\abc", "\\abc", "_FSE\\abc"},
                        {"..\\..\\ADVISOR.VXA", "\\", "\\_FSE"},
                        {"C:\\ADVISOR.VXA", "\\", "\\_FSE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    server::ServerConfiguration configuration(
        CreateDatasetLocation(WriteSettings(c.value != nullptr ? std::string("ConfigFilesDir=") + c.value : "")));
    // The variant is asked for first, so the plain call after it also shows that the stored
    // location is not altered.
    EXPECT_EQ(Utf16ToUtf8(configuration.GetConfigFilesDir(true)), c.variant);
    EXPECT_EQ(Utf16ToUtf8(configuration.GetConfigFilesDir(false)), c.plain);
  }
}

TEST_F(ServerConfigurationTest, WithoutALocatorTheRegistryNamesTheSettingsFile) {
  MakeDataset("Storage Card/Maps/Grid", "v4.0|2025-11-30");
  {
    // No registry value: "\Windows\Vantok.ini".
    m_tree.WriteFile("Windows/Vantok.ini", "[Properties]\nLanguage=5\n[Vantok]\nDB=\\Storage Card\\Maps\n");
    // Made without a locator, so the settings file has to be found through the registry or, as
    // here, its default.
    server::ServerConfiguration configuration;
    EXPECT_EQ(configuration.GetConfigurationFile(), u"\\Windows\\Vantok.ini");
    EXPECT_EQ(configuration.GetLanguage(), 5);
    EXPECT_EQ(Folders(configuration).size(), 0u);  // nothing read yet
    configuration.Read();
    EXPECT_EQ(Folders(configuration).size(), 1u);
  }
  // A value naming a file outside the device root (a drive): read, never created.
  platform::testing::TempFolder drive("server_configuration_drive");
  // Maps drive C: to a temporary host folder for the rest of the test, so the value below leads to
  // a real place outside the device root.
  platform::ScopedSetting drive_c("drive.c", drive.Path());
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Apps\\NavigationServer", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string value = u"C:\\settings\\Nav.ini";
  // The size of a REG_SZ value is given in bytes and includes the terminator: 19 characters plus
  // one, at two bytes each, make 40.
  ASSERT_EQ(RegSetValueExW(key, u"Configuration file", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
  server::ServerConfiguration configuration;
  EXPECT_EQ(configuration.GetConfigurationFile(), value);
  // The file does not exist, so the language falls back to 0, and after Read() there is no dataset
  // to build a network path from.
  EXPECT_EQ(configuration.GetLanguage(), 0);
  configuration.Read();
  EXPECT_TRUE(configuration.GetNetworkPath().empty());
  // Looks at the host folder behind C:. Read() records the folder in use in a settings file on the
  // device, but must leave nothing here.
  EXPECT_FALSE(fs::exists(fs::path(drive.Path()) / "settings" / "Nav.ini"));
}

TEST_F(ServerConfigurationTest, DatasetListOutlivesTheConfiguration) {
  MakeDataset("Storage Card/Maps/Grid", "v4.0|2025-11-30");
  // Declared outside the block so that it holds the list after the configuration is destroyed.
  server::MapDatasetListPtr list;
  {
    server::ServerConfiguration configuration(CreateDatasetLocation(WriteSettings("")));
    configuration.Read();
    list = configuration.GetDatasetList();
    ASSERT_EQ(list->size(), 1u);
    EXPECT_TRUE(list->front()->IsCurrent());
  }
  // The entry itself was current inside the block. With its configuration gone it reports false
  // and refuses selection, yet still has its own description.
  EXPECT_FALSE(list->front()->IsCurrent());
  EXPECT_FALSE(list->front()->Select());
  EXPECT_EQ(list->front()->GetDescription(), u"2025-11-30");
}

TEST_F(ServerConfigurationTest, LocatorTakesOnlyFoldersWithKwaAndMaps) {
  MakeDataset("Storage Card/Maps/Grid", "v4.0|x");
  fs::create_directories(Host("Storage Card/NoDb/kwa"));
  fs::create_directories(Host("Storage Card/NoDb/maps"));
  // Has no [Vantok] section, so the folder must come from FileName in [DB]; its trailing '\' is
  // expected to be dropped.
  m_tree.WriteFile("Travonix/NavServer.ini", "[DB]\nFileName=\\Storage Card\\Maps\\Grid\\\n[Sounds]\nPath=\\Sounds\n");
  auto locator = CreateDatasetLocation(NavServerIniPath());
  EXPECT_EQ(Utf16ToUtf8(locator->GetFolder()), "\\Storage Card\\Maps\\Grid");
  EXPECT_EQ(Utf16ToUtf8(locator->GetNetworkDescription()), "\\Storage Card\\Maps\\Grid/kwa\\x.rd");
  EXPECT_EQ(Utf16ToUtf8(locator->GetLevelList()), "\\Storage Card\\Maps\\Grid/maps\\basemap.lvl");
  EXPECT_EQ(locator->GetSoundsFolder(), u"\\Sounds");
  EXPECT_TRUE(locator->IsValidFolder());
  EXPECT_FALSE(locator->SelectFolder());
  // kwa and maps without db: taken, but not a whole data folder.
  EXPECT_TRUE(locator->SetPath(u"\\Storage Card\\NoDb"));
  EXPECT_FALSE(locator->IsValidFolder());
  EXPECT_FALSE(locator->SetPath(u""));
  // The folder exists but has no kwa or maps directly in it; datasets further down do not count.
  EXPECT_FALSE(locator->SetPath(u"\\Storage Card"));
  // Only device paths: a path relative to the working folder could name a host folder with kwa and maps.
  const fs::path relative = fs::relative(Host("Storage Card/Maps/Grid"), fs::current_path());
  EXPECT_FALSE(locator->SetPath(platform::Utf8ToUtf16(relative.string())));
  // The last path accepted was NoDb, so an empty folder here shows that a refused path clears the
  // earlier choice instead of keeping it.
  EXPECT_TRUE(locator->GetFolder().empty());
}

}  // namespace
