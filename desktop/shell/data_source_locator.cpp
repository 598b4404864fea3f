// The data-source locator (data_source_locator.h).
#include "desktop/shell/data_source_locator.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "desktop/controls/folder_browser.h"
#include "desktop/shell/folder_checks.h"
#include "foundation/directory_iterator.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"

namespace {

// Turns one base-map folder into the paths that the rest of the program asks for, and keeps the
// choice in an ini file if one is named. SetPath does the central work: SelectFolder passes it the
// user's pick, and CreateDataSourceLocator passes it the stored folder. The sounds folder goes its
// own way, through the ini file and not through SetPath.
constexpr DWORD kProfileBuffer = 256;

// A missing file, section or key gives the empty default, so callers see one "nothing stored"
// case. Values longer than 255 characters come back cut.
std::string ProfileString(const std::string& ini_file, const char* section, const char* key) {
  if (ini_file.empty()) return {};
  char buffer[kProfileBuffer] = {};
  GetPrivateProfileStringA(section, key, "", buffer, kProfileBuffer, ini_file.c_str());
  return buffer;
}

// The first file of `folder` with the extension, by the byte order of the names: the file system's own order
// differs between hosts, and the export job and lzexport take the same first file.
std::string FirstFile(const std::string& folder, const char* extension) {
  std::vector<std::string> names;
  for (DirectoryIterator walk(folder, std::string("*.") + extension, false, DirectoryIterator::Entries::kFilesOnly);
       walk.IsValid(); walk.Next()) {
    names.push_back(walk.Name());
  }
  if (names.empty()) return {};
  // Upper case sorts before lower case: of "a.rd" and "B.rd", "B.rd" wins.
  return *std::min_element(names.begin(), names.end());
}

bool Readable(const std::string& path) { return _access(path.c_str(), 4) == 0; }

bool AcceptEveryFolder(const char*) { return true; }

}  // namespace

bool DataSourceLocator::SelectFolder() {
  FolderBrowser browser(nullptr, "Please select folder that contains folders maps,kwa,db,tmc.", true,
                        &IsBaseMapFolder);
  if (!browser.DoModal()) return false;
  return SetPath(browser.GetPath());
}

bool DataSourceLocator::SetPath(const char* folder) {
  if (folder == nullptr || folder[0] == '\0') return false;
  m_folder = folder;
  if (m_folder.back() == '\\' || m_folder.back() == '/') m_folder.pop_back();
  // Tested before anything is stored, so a refused folder leaves the ini entry as it was.
  if (!Readable(m_folder + "/kwa") || !Readable(m_folder + "/maps")) {
    m_folder.clear();
    return false;
  }
  if (!m_ini_file.empty()) WritePrivateProfileStringA("DB", "FileName", m_folder.c_str(), m_ini_file.c_str());
  const std::string network = FirstFile(m_folder + "/kwa", "rd");
  m_network = network.empty() ? std::string() : m_folder + "/kwa\\" + network;
  const std::string level_list = FirstFile(m_folder + "/maps", "lvl");
  m_level_list = level_list.empty() ? std::string() : m_folder + "/maps\\" + level_list;
  m_database = m_folder + "/db";
  m_traffic = m_folder + "/tmc";
  return true;
}

std::string DataSourceLocator::GetSoundsFolder() {
  if (m_sounds.empty()) {
    FolderBrowser browser(nullptr, "Please select folder that contains \"SENTENCES.SRC\" file.", true,
                          &AcceptEveryFolder);
    if (browser.DoModal() && !m_ini_file.empty()) {
      WritePrivateProfileStringA("Sounds", "Path", browser.GetPath(), m_ini_file.c_str());
    }
  }
  // Read back on each call, even after a choice. If the user cancels, the result stays empty and
  // the next call asks again.
  m_sounds = ProfileString(m_ini_file, "Sounds", "Path");
  return m_sounds;
}

bool DataSourceLocator::IsOnCdrom() const {
  if (m_folder.size() < 2) return false;
  // GetDriveTypeA wants a root with its backslash: "D:\maps" gives "D:\".
  const std::string root = m_folder.substr(0, 2) + "\\";
  return GetDriveTypeA(root.c_str()) == DRIVE_CDROM;
}

bool DataSourceLocator::IsValidFolder() const { return IsBaseMapFolder(m_folder.c_str()); }

DataSourceLocatorPtr CreateDataSourceLocator(const char* ini_file) {
  DataSourceLocatorPtr locator = six::MakeRefCnt<DataSourceLocator>(std::string(ini_file ? ini_file : ""));
  if (!locator) return locator;
  const std::string folder = ProfileString(locator->GetIniFile(), "DB", "FileName");
  // A stored folder passes the same checks as a picked one; if it fails, the locator starts
  // without a folder.
  if (!folder.empty()) locator->SetPath(folder.c_str());
  locator->m_sounds = ProfileString(locator->m_ini_file, "Sounds", "Path");
  return locator;
}
