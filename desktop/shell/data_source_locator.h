// The data-source locator: turns a base-map folder (subfolders "maps", "kwa", "db", "tmc") into the paths the
// engines open: the level list for the level engine, the network description for the routing module, the database
// and traffic folders, and the sounds folder. It can ask the user for a folder and remembers the folder in an ini
// file. The map view keeps one (with no ini file, so it starts without a folder and stores nothing) and gives it
// every base-map folder the user picks; the export start reads the folder back from it.
#pragma once

#include <string>
#include <utility>

#include "foundation/refcnt.h"

class DataSourceLocator {
 public:
  // Without a folder; CreateDataSourceLocator also applies what the ini file holds.
  explicit DataSourceLocator(std::string ini_file) : m_ini_file(std::move(ini_file)) {}
  virtual ~DataSourceLocator() = default;
  DataSourceLocator(const DataSourceLocator&) = delete;
  DataSourceLocator& operator=(const DataSourceLocator&) = delete;

  // The folder browser, OK only on a folder with "kwa", "db" and "maps"; the choice goes to SetPath.
  virtual bool SelectFolder();
  // Takes a base-map folder (one trailing "\" or "/" dropped). False, and no folder kept, when its "kwa" or "maps"
  // cannot be read; the other paths then keep what they held. A folder without "db" is accepted.
  virtual bool SetPath(const char* folder);
  virtual std::string GetFolder() const { return m_folder; }
  // folder + "/kwa\" + the first "*.rd" there, by the byte order of the names; empty when there is none.
  virtual std::string GetNetworkDescription() const { return m_network; }
  // folder + "/maps\" + the first "*.lvl" there, by the byte order of the names; empty when there is none.
  virtual std::string GetLevelList() const { return m_level_list; }
  virtual std::string GetDatabaseFolder() const { return m_database; }
  virtual std::string GetTrafficFolder() const { return m_traffic; }
  virtual std::string GetIniFile() const { return m_ini_file; }
  // The folder holding "SENTENCES.SRC": asked for once when none is stored, then read back from the ini file.
  virtual std::string GetSoundsFolder();
  virtual bool IsOnCdrom() const;
  // The current folder has "kwa", "db" and "maps".
  virtual bool IsValidFolder() const;

 private:
  friend six::RefCntPtr<DataSourceLocator> CreateDataSourceLocator(const char* ini_file);

  std::string m_ini_file;
  std::string m_folder;
  std::string m_network;
  std::string m_level_list;
  std::string m_database;
  std::string m_traffic;
  std::string m_sounds;
};

using DataSourceLocatorPtr = six::RefCntPtr<DataSourceLocator>;

// A locator that applies the ini file's [DB] "FileName" and takes its [Sounds] "Path". An empty name: no ini file,
// nothing read or written.
DataSourceLocatorPtr CreateDataSourceLocator(const char* ini_file);
