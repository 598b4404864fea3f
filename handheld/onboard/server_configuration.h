// The onboard server's configuration: which settings file it reads, which map datasets the storage card holds
// (each checked for the database version its maps archive carries), which one is in use, and the paths the server
// opens from it: routing network, map level list, address database, traffic tables; also the guidance
// configuration's location, the language number and the GPS log switch.
//
// The settings file is the locator's (NavServer.ini) when the server is given a locator with a settings path,
// otherwise the registry value HKLM "Software\Apps\NavigationServer" "Configuration file" (default
// "\Windows\Vantok.ini"). A missing settings file inside the device root is created empty on first read; settings
// outside the device root (on a drive, or reached through a link out of the device) are never written or created.
// The datasets are looked for below [Vantok] DB (or the locator's folder) only when it is a device path.
//
// Threads: construction and SelectDataset on the user-interface thread, the path getters under the server lock;
// the configuration has no lock of its own. The change signal is emitted by SelectDataset on the caller's thread.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/refcnt.h"
#include "foundation/signal.h"
#include "handheld/frame/dataset_location.h"

namespace server {

class ServerConfiguration;

// One dataset found on the storage card: its folder, the extent its routing description gives ([Map 0] x1, y1,
// x2, y2 in degrees) and the description its mapInfo.txt carries after the version (the map's date).
class MapDataset {
 public:
  MapDataset(ServerConfiguration* owner, std::u16string folder, const std::array<float, 4>& extent,
             std::u16string description);
  const std::u16string& GetFolder() const { return m_folder; }
  const std::array<float, 4>& GetExtent() const { return m_extent; }
  const std::u16string& GetDescription() const { return m_description; }
  // Asks the configuration; false once the configuration is gone (a page may keep the list longer).
  bool IsCurrent() const;
  bool Select();

 private:
  friend class ServerConfiguration;
  void Orphan();

  mutable std::mutex m_owner_lock;
  ServerConfiguration* m_owner;
  std::u16string m_folder;
  std::array<float, 4> m_extent;
  std::u16string m_description;
};
using MapDatasetPtr = six::RefCntPtr<MapDataset>;
using MapDatasetList = std::vector<MapDatasetPtr>;
using MapDatasetListPtr = six::RefCntPtr<MapDatasetList>;

class ServerConfiguration {
 public:
  // The version text a dataset's mapInfo.txt lacks when it cannot be read or has no "|".
  static constexpr char16_t kNoVersion[] = u"NO_VERSION";
  // How much of mapInfo.txt is read.
  static constexpr uint32_t kMapInfoLimit = 64 * 1024;

  explicit ServerConfiguration(IDatasetsPtr datasets = IDatasetsPtr());
  ~ServerConfiguration();
  ServerConfiguration(const ServerConfiguration&) = delete;
  ServerConfiguration& operator=(const ServerConfiguration&) = delete;

  // Emitted by SelectDataset after the dataset changed; the server reopens everything on it.
  Signal<>& Changed() { return m_changed; }

  std::u16string GetConfigurationFile();
  // Finds the datasets and the current one; does nothing once a database folder is known.
  void Read();

  // Paths of the current dataset (each reads first): the first "*.rd" of kwa, the first "*.lvl" of maps (empty
  // when none), the db folder with [Properties] LanguageNative as the section name, the tmc folder.
  std::u16string GetNetworkPath();
  std::u16string GetMapPath();
  void GetAddressDatabaseArgs(std::u16string& folder, std::u16string& section);
  std::u16string GetTmcFolder();
  // The program's own tmc folder (no read).
  std::u16string GetProgramTmcFolder() const;
  // [Properties] ConfigFilesDir (default "\", also for a value that is no device path); with `variant`, "_FSE"
  // inserted before its last four characters (a location shorter than that gets "_FSE" appended instead of being
  // cut).
  std::u16string GetConfigFilesDir(bool variant);

  bool SelectDataset(const std::u16string& folder);
  bool IsCurrentDataset(const std::u16string& folder) const;
  // The datasets found (one more reference).
  MapDatasetListPtr GetDatasetList() const { return m_datasets; }
  int32_t GetLanguage() const { return m_language; }
  // [GPS] AutoLog of the settings file: non-zero means the GPS component writes its log.
  int32_t GetAutoLog();
  // The database folder (empty until Read found one).
  const std::u16string& DatabaseFolder() const { return m_database_folder; }

  // Whether the dataset's maps archive carries mapInfo.txt with the configured version; its description.
  bool CheckDatabaseVersion(const std::u16string& folder, std::u16string& description);

 private:
  std::u16string ReadText(const char16_t* section, const char16_t* key, const char16_t* fallback);
  int32_t ReadInt(const char16_t* section, const char16_t* key, int32_t fallback);
  void WriteText(const char16_t* section, const char16_t* key, const std::u16string& value);
  std::u16string Folder();
  std::array<float, 4> ReadExtent(const std::u16string& folder);

  Signal<> m_changed;
  IDatasetsPtr m_locator;
  std::u16string m_database_folder;
  std::u16string m_configuration_file;
  std::u16string m_config_files_dir;
  std::u16string m_config_files_variant;
  int32_t m_language = 2;
  MapDatasetListPtr m_datasets;
};

}  // namespace server
