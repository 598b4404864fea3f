// The dataset locator the onboard server is given: the folder of the map dataset in use and the paths derived from
// it, remembered in the server's settings file (NavServer.ini, [DB] FileName). The handheld has no folder browser,
// so SelectFolder answers false, and no CD-ROM drive.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "foundation/refcnt.h"

class IDatasets {
 public:
  virtual ~IDatasets() = default;
  // Asks the user for a folder; the handheld cannot: false.
  virtual bool SelectFolder() = 0;
  // Makes `folder` (one trailing separator removed) the dataset folder when it is a device path with kwa and maps,
  // records it under [DB] FileName and derives the paths; false for an empty text, a relative or drive path or a
  // folder without them, which leaves no folder.
  virtual bool SetPath(std::u16string_view folder) = 0;
  // The dataset folder, empty when none.
  virtual std::u16string GetFolder() const = 0;
  // The first "*.rd" of the folder's kwa ("folder/kwa\name"), the first "*.lvl" of its maps; empty when none.
  virtual std::u16string GetNetworkDescription() const = 0;
  virtual std::u16string GetLevelList() const = 0;
  // folder + "/db", folder + "/tmc".
  virtual std::u16string GetDatabaseFolder() const = 0;
  virtual std::u16string GetTrafficFolder() const = 0;
  // The settings file the locator was made with.
  virtual std::u16string GetIniFile() const = 0;
  // [Sounds] Path of the settings file (empty by default).
  virtual std::u16string GetSoundsFolder() = 0;
  virtual bool IsOnCdrom() const = 0;
  // Whether the folder is a whole data folder (kwa, db and maps).
  virtual bool IsValidFolder() const = 0;
};
using IDatasetsPtr = six::RefCntPtr<IDatasets>;

class DatasetLocation : public IDatasets {
 public:
  // Reads [DB] FileName of the settings file and applies it with SetPath; reads [Sounds] Path.
  explicit DatasetLocation(std::u16string ini_file);

  bool SelectFolder() override { return false; }
  bool SetPath(std::u16string_view folder) override;
  std::u16string GetFolder() const override;
  std::u16string GetNetworkDescription() const override;
  std::u16string GetLevelList() const override;
  std::u16string GetDatabaseFolder() const override;
  std::u16string GetTrafficFolder() const override;
  std::u16string GetIniFile() const override { return m_ini_file; }
  std::u16string GetSoundsFolder() override;
  bool IsOnCdrom() const override { return false; }
  bool IsValidFolder() const override;

 private:
  const std::u16string m_ini_file;
  mutable std::mutex m_lock;  // the paths: the user-interface thread sets them, the server reads them
  std::u16string m_folder;
  std::u16string m_network;
  std::u16string m_level_list;
  std::u16string m_database;
  std::u16string m_traffic;
  std::u16string m_sounds;
};

// The locator over the settings file at `ini_file`, count 1; empty when it cannot be made.
IDatasetsPtr CreateDatasetLocation(std::u16string_view ini_file);
