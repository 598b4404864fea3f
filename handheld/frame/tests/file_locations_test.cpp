// Where the settings and user files are found: the screen description's language and fallbacks, the paths TX.ini
// may name, and the program folder the language library is loaded from.
#include "handheld/frame/file_locations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "handheld/frame/data_folders.h"
#include "handheld/testing/device_tree.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/module.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/resource_bundle.h"
#include "platform/kernel/settings.h"

namespace {

class FileLocations : public ::testing::Test {
 protected:
  FileLocations() {
    m_tree.Enter();
    ResetFileLocationsForTesting();
  }
  ~FileLocations() override { ResetFileLocationsForTesting(); }
  void Put(const std::string& device_path, const std::string& text) const {
    ASSERT_TRUE(m_tree.WriteFile(device_path, text));
  }

  handheld::testing::DeviceTree m_tree{"file_locations"};
};

TEST_F(FileLocations, SettingsFilesLieInTheProgramFolder) {
  EXPECT_EQ(ProgramFolder(), u"\\Travonix\\");
  EXPECT_EQ(SettingsIniPath(), u"\\Travonix\\TX.ini");
  EXPECT_EQ(SpgpsIniPath(), u"\\Travonix\\SPGPS.ini");
  EXPECT_EQ(TourPointsIniPath(), u"\\Travonix\\Routenpunkte.ini");
  EXPECT_EQ(ImageFolder(), u"\\Travonix\\Bitmaps\\");
  EXPECT_EQ(PositionFilePath(), u"\\My Documents\\TXPosition.txt");
}

TEST_F(FileLocations, ScreenDescriptionFollowsTheLanguageWithTheGermanFallback) {
  const struct {
    const char* language;  // NavServer.ini [Properties] Language, null: no key
    bool english;          // ScreenDescEngCE.dat is there
    bool french;           // ScreenDescFreCE.dat is there
    const char* conf_file;  // TX.ini [Perix] ConfFile, null: no key
    const char16_t* want;
  } cases[] = {
      {nullptr, true, false, nullptr, u"\\Travonix\\ScreenDescGerCE.dat"},
      {"1", true, false, nullptr, u"\\Travonix\\ScreenDescEngCE.dat"},
      {"1", false, false, nullptr, u"\\Travonix\\ScreenDescGerCE.dat"},
      {"2", true, false, nullptr, u"\\Travonix\\ScreenDescGerCE.dat"},
      {"3", true, false, nullptr, u"\\Travonix\\ScreenDescGerCE.dat"},
      {"3", true, true, nullptr, u"\\Travonix\\ScreenDescFreCE.dat"},
      {"7", true, true, nullptr, u"\\Travonix\\ScreenDescGerCE.dat"},
      {"9", true, false, nullptr, u"\\Travonix\\ScreenDescGerCE.dat"},
      {"-1", true, false, nullptr, u"\\Travonix\\ScreenDescGerCE.dat"},
      {"1", true, false, "\\Screens\\Mine.dat", u"\\Screens\\Mine.dat"},  // replaces the whole path, even missing
      {"1", true, false, "Mine.dat", u"\\Travonix\\ScreenDescEngCE.dat"},  // no device path: not set
      {"1", true, false, "C:\\Mine.dat", u"\\Travonix\\ScreenDescEngCE.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.language ? c.language : "none") << " " << (c.conf_file ? c.conf_file : ""));
    std::filesystem::remove_all(m_tree.Host("Travonix"));
    Put("Travonix/ScreenDescGerCE.dat", "[Screen]\r\n");
    if (c.english) Put("Travonix/ScreenDescEngCE.dat", "[Screen]\r\n");
    if (c.french) Put("Travonix/ScreenDescFreCE.dat", "[Screen]\r\n");
    Put("Travonix/NavServer.ini", c.language ? std::string("[Properties]\r\nLanguage=") + c.language + "\r\n" : "");
    Put("Travonix/TX.ini", c.conf_file ? std::string("[Perix]\r\nConfFile=") + c.conf_file + "\r\n" : "");
    ResetFileLocationsForTesting();
    EXPECT_EQ(ScreenDescriptionFile(), c.want);
  }
  // Kept for the process: a later change of the language is not seen until the reset.
  Put("Travonix/TX.ini", "");
  Put("Travonix/NavServer.ini", "[Properties]\r\nLanguage=1\r\n");
  ResetFileLocationsForTesting();
  EXPECT_EQ(ScreenDescriptionFile(), u"\\Travonix\\ScreenDescEngCE.dat");
  Put("Travonix/NavServer.ini", "[Properties]\r\nLanguage=2\r\n");
  EXPECT_EQ(ScreenDescriptionFile(), u"\\Travonix\\ScreenDescEngCE.dat");
}

TEST_F(FileLocations, PathsTheSettingsMayName) {
  m_tree.MakeFolder("Card/Personal");
  const struct {
    const char* tx_ini;
    const char* language;
    const char16_t* logbook;
    const char16_t* add_on;
    const char16_t* personal;
    const char16_t* converter;
  } cases[] = {
      {"", "1", u"\\Travonix\\Log.txt", u"\\Travonix\\Qeldra.dll", u"\\Travonix\\Personal.ini",
       u"\\Travonix\\Tbn.exe"},
      {"", "2", u"\\Travonix\\Fahrtenbuch.txt", u"\\Travonix\\Qeldra.dll", u"\\Travonix\\Personal.ini",
       u"\\Travonix\\Tbn.exe"},
      {"", "6", u"\\Travonix\\Ritregistratie.txt", u"\\Travonix\\Qeldra.dll", u"\\Travonix\\Personal.ini",
       u"\\Travonix\\Tbn.exe"},
      {"", "9", u"\\Travonix\\Log.txt", u"\\Travonix\\Qeldra.dll", u"\\Travonix\\Personal.ini",
       u"\\Travonix\\Tbn.exe"},
      {"[Logbook]\r\nPath=\\Card\\trips.txt\r\nPath_Pellaton=\\Card\\copy.txt\r\n"
       "[PersonalDest]\r\nPath=\\Card\\Personal\\\r\n[Tabulant]\r\nPath=\\Card\\conv\r\n",
       "2", u"\\Card\\trips.txt", u"\\Card\\copy.txt", u"\\Card\\Personal\\Personal.ini", u"\\Card\\conv"},
      // A missing folder keeps the program folder; paths that are no device paths count as not set.
      {"[PersonalDest]\r\nPath=\\Card\\Missing\r\n[Logbook]\r\nPath=trips.txt\r\n[Tabulant]\r\nPath=C:conv\r\n", "1",
       u"\\Travonix\\Log.txt", u"\\Travonix\\Qeldra.dll", u"\\Travonix\\Personal.ini", u"\\Travonix\\Tbn.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tx_ini);
    Put("Travonix/TX.ini", c.tx_ini);
    Put("Travonix/NavServer.ini", std::string("[Properties]\r\nLanguage=") + c.language + "\r\n");
    EXPECT_EQ(LogbookFilePath(false), c.logbook);
    EXPECT_EQ(LogbookFilePath(true), c.add_on);
    EXPECT_EQ(PersonalIniPath(), c.personal);
    EXPECT_EQ(ConverterPath(), c.converter);
  }
}

// The language library is the instance every resource comes from; the program folder the settings files are found
// in must be the folder it was loaded from.
TEST_F(FileLocations, TheLanguageLibraryLiesInTheProgramFolder) {
  ASSERT_TRUE(platform::WriteResourceBundle(m_tree.Host("Travonix/LangEngCE.res").string(),
                                            platform::StringTableResources({{1, u"Travonix"}})));
  const HMODULE library = LoadLibraryW(u"LangEngCE.dll");
  ASSERT_NE(library, nullptr);
  WCHAR path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(library, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  // The module's name is a device path in the program folder, and names the host file beside the settings.
  const std::u16string module_path(path, length);
  EXPECT_EQ(module_path, ProgramFolder() + u"LangEngCE.dll");
  const std::filesystem::path host = platform::HostPathW(module_path);
  EXPECT_TRUE(std::filesystem::equivalent(host.parent_path(), platform::ProgramFolder())) << host;
  FreeLibrary(library);
}

}  // namespace
