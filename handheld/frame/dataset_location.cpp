// DatasetLocation: the dataset folder and its derived paths, remembered in the settings file.
#include "handheld/frame/dataset_location.h"

#include <new>
#include <utility>

#include "foundation/ini_file.h"
#include "handheld/frame/data_folders.h"

// Keeps the current dataset folder together with the paths derived from it, and remembers the
// folder in the settings file. The constructor restores the remembered folder through SetPath, so
// it passes the same checks as a new one. One lock guards the stored strings, and the getters hand
// out copies.
DatasetLocation::DatasetLocation(std::u16string ini_file) : m_ini_file(std::move(ini_file)) {
  const std::u16string folder = IniFile::ReadString(u"DB", u"FileName", m_ini_file.c_str(), u"");
  // An accepted folder is written straight back, without its trailing separator if it had one.
  if (!folder.empty()) SetPath(folder);
  const std::u16string sounds = IniFile::ReadString(u"Sounds", u"Path", m_ini_file.c_str(), u"");
  std::lock_guard<std::mutex> guard(m_lock);
  m_sounds = sounds;
}

bool DatasetLocation::SetPath(std::u16string_view folder) {
  if (folder.empty()) return false;
  const std::u16string path = WithoutTrailingSeparator(folder);
  // This return comes before the write, so a refused folder never replaces the one remembered in
  // the file.
  if (!IsDevicePath(path) || LacksDataFolders(path)) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_folder.clear();
    return false;
  }
  // An empty settings path means the folder is used but not remembered.
  if (!m_ini_file.empty()) IniFile::WriteString(u"DB", u"FileName", m_ini_file.c_str(), path);
  // The storage card is searched before the lock is taken, so readers do not wait for it; the
  // fields are then replaced together under the lock.
  std::u16string network = RoutingDescriptionFile(path);
  std::u16string level_list = LevelListFile(path);
  std::lock_guard<std::mutex> guard(m_lock);
  m_folder = path;
  m_network = std::move(network);
  m_level_list = std::move(level_list);
  m_database = path + u"/db";
  m_traffic = path + u"/tmc";
  return true;
}

std::u16string DatasetLocation::GetFolder() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_folder;
}

std::u16string DatasetLocation::GetNetworkDescription() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_network;
}

std::u16string DatasetLocation::GetLevelList() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_level_list;
}

std::u16string DatasetLocation::GetDatabaseFolder() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_database;
}

std::u16string DatasetLocation::GetTrafficFolder() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_traffic;
}

std::u16string DatasetLocation::GetSoundsFolder() {
  // Read anew on each call, so a change made to the file after construction is seen.
  std::u16string sounds = IniFile::ReadString(u"Sounds", u"Path", m_ini_file.c_str(), u"");
  std::lock_guard<std::mutex> guard(m_lock);
  m_sounds = sounds;
  return sounds;
}

// Stricter than SetPath, which accepts a folder without db. The checks run on a copy, after the
// lock is released.
bool DatasetLocation::IsValidFolder() const { return IsDataFolder(GetFolder()); }

IDatasetsPtr CreateDatasetLocation(std::u16string_view ini_file) {
  auto* location = new (std::nothrow) DatasetLocation(std::u16string(ini_file));
  // When the object cannot be allocated the caller gets an empty pointer and must test for it.
  if (location == nullptr) return IDatasetsPtr();
  return IDatasetsPtr(location);
}
