// Settings and user-file locations of the handheld program.
#include "handheld/frame/file_locations.h"

#include <mutex>

#include "handheld/frame/data_folders.h"
#include "handheld/frame/ini_functions.h"
#include "platform/kernel/files.h"
#include "platform/wince/shell.h"

namespace {

// Builds the handheld's file paths from the program folder, the settings in TX.ini and the
// language number in NavServer.ini. A setting that holds a device path wins over the built-in
// name. The screen description and picture folder are worked out once and kept behind a shared
// lock, while the other locations are built anew on each call and so follow a changed setting.
bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A path TX.ini names, or empty when it is not set or no device path.
std::u16string ConfiguredPath(const char16_t* section, const char16_t* key) {
  std::u16string value;
  IniReadString(value, section, key, SettingsIniPath(), nullptr);
  return IsDevicePath(value) ? value : std::u16string();
}

// A missing key or a value without leading digits gives 0, which lies outside 1 to 6, so each
// caller falls back to its own default.
int LanguageCode() { return IniReadInt(u"Properties", u"Language", NavServerIniPath(), 0); }

// An empty string means not yet computed; the lock guards both strings.
struct KeptLocations {
  std::mutex lock;
  std::u16string screen_description;
  std::u16string image_folder;
};

KeptLocations& Kept() {
  static KeptLocations kept;
  return kept;
}

std::u16string ComputeScreenDescription() {
  static constexpr const char16_t* kCodes[] = {u"Eng", u"Ger", u"Fre", u"Spa", u"Ita", u"Dut"};
  const int language = LanguageCode();
  // Language 3 takes kCodes[2], giving "ScreenDescFreCE.dat"; 0 or 7 gives the German name.
  const char16_t* code = language >= 1 && language <= 6 ? kCodes[language - 1] : u"Ger";
  const std::u16string folder = ProgramFolder();
  std::u16string path = folder + u"ScreenDesc" + code + u"CE.dat";
  const std::u16string configured = ConfiguredPath(u"Perix", u"ConfFile");
  // The configured file is returned without a check that it exists; only the built-in name has the
  // German fallback.
  if (!configured.empty()) return configured;
  if (!Exists(path)) path = folder + u"ScreenDescGerCE.dat";
  return path;
}

}  // namespace

std::u16string SettingsIniPath() { return ProgramFolder() + u"TX.ini"; }

std::u16string SpgpsIniPath() { return ProgramFolder() + u"SPGPS.ini"; }

std::u16string TourPointsIniPath() { return ProgramFolder() + u"Routenpunkte.ini"; }

std::u16string ScreenDescriptionFile() {
  KeptLocations& kept = Kept();
  std::lock_guard lock(kept.lock);
  // Computed under the lock, so concurrent first callers get one result; a later language change
  // has no effect until the reset.
  if (kept.screen_description.empty()) kept.screen_description = ComputeScreenDescription();
  return kept.screen_description;
}

std::u16string ImageFolder() {
  KeptLocations& kept = Kept();
  std::lock_guard lock(kept.lock);
  if (kept.image_folder.empty()) kept.image_folder = ProgramFolder() + u"Bitmaps\\";
  return kept.image_folder;
}

void ResetFileLocationsForTesting() {
  KeptLocations& kept = Kept();
  std::lock_guard lock(kept.lock);
  kept.screen_description.clear();
  kept.image_folder.clear();
}

std::u16string PersonalIniPath() {
  const std::u16string folder = WithoutTrailingSeparator(ConfiguredPath(u"PersonalDest", u"Path"));
  // The trailing separator was removed above, so the join yields exactly one.
  if (!folder.empty() && Exists(folder)) return folder + u"\\Personal.ini";
  return ProgramFolder() + u"Personal.ini";
}

std::u16string PositionFilePath() {
  WCHAR folder[MAX_PATH] = {};
  // The FALSE above asks the shell not to create the folder; if the lookup fails, this fixed path
  // stands in.
  if (!SHGetSpecialFolderPath(nullptr, folder, CSIDL_PERSONAL, FALSE)) return u"\\My Documents\\TXPosition.txt";
  return std::u16string(folder) + u"\\TXPosition.txt";
}

std::u16string LogbookFilePath(bool add_on) {
  // Despite the key names, the value is the whole file path, not a folder.
  const std::u16string configured = ConfiguredPath(u"Logbook", add_on ? u"Path_Pellaton" : u"Path");
  if (!configured.empty()) return configured;
  if (add_on) return ProgramFolder() + u"Qeldra.dll";
  static constexpr const char16_t* kNames[] = {u"Log.txt",   u"Fahrtenbuch.txt", u"Carnet.txt",
                                               u"Libro.txt", u"Diario.txt",      u"Ritregistratie.txt"};
  const int language = LanguageCode();
  // Language 2 gives "Fahrtenbuch.txt"; out of range gives "Log.txt", whereas the screen
  // description falls back to German.
  return ProgramFolder() + (language >= 1 && language <= 6 ? kNames[language - 1] : u"Log.txt");
}

std::u16string ConverterPath() {
  const std::u16string configured = ConfiguredPath(u"Tabulant", u"Path");
  return configured.empty() ? ProgramFolder() + u"Tbn.exe" : configured;
}
