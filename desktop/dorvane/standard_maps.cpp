// The standard maps of the installation medium (see standard_maps.h).
#include "desktop/dorvane/standard_maps.h"

#include <algorithm>

#include "desktop/export/map_name.h"
#include "desktop/shell/folder_checks.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"

namespace {

// Reads map descriptions from ini files and finds the folder that holds a described map.
// ReadStandardMaps collects the files and passes each to ReadStandardMapFile, which appends its
// entries to one shared list until a file reports no sections. LocateStandardMap later takes one
// of these entries, tries the known folders in turn and asks through the callback only when all of
// them fail. The entry's foundPath carries a picked folder over to the next search.
std::string ReadValue(const std::string& section, const char* key, const std::string& path, bool* cut) {
  char buffer[kStandardMapValueBuffer];
  const DWORD length =
      GetPrivateProfileStringA(section.c_str(), key, "", buffer, sizeof buffer, path.c_str());
  // A value that fills the buffer was cut (the read returns the buffer size less one then).
  if (cut != nullptr) *cut = length >= sizeof buffer - 1;
  return std::string(buffer, std::min<DWORD>(length, sizeof buffer - 1));
}

}  // namespace

std::string StandardMapItemText(const StandardMapEntry& entry) { return entry.name + " - [" + entry.size + "]"; }

bool ReadStandardMapFile(const std::string& path, std::vector<std::unique_ptr<StandardMapEntry>>& entries) {
  char names[kStandardMapSectionBuffer];
  const DWORD length = GetPrivateProfileStringA(nullptr, nullptr, "", names, sizeof names, path.c_str());
  if (length == 0) return false;
  // Names separated by zero bytes; a list that filled the buffer (the read returns its size less two then) ends
  // in a cut name, which is not taken.
  const size_t end = std::min<size_t>(length, sizeof names - 1);
  std::vector<std::string> sections;
  // The loop runs one step past the last byte so that the final name is closed too: for the four
  // bytes A, B, zero, C it takes "AB" at 2 and "C" at 4. Adjacent zero bytes give an empty range,
  // which is dropped.
  for (size_t start = 0, at = 0; at <= end; ++at) {
    if (at < end && names[at] != '\0') continue;
    if (at > start) sections.emplace_back(names + start, at - start);
    start = at + 1;
  }
  if (length >= sizeof names - 2 && !sections.empty()) sections.pop_back();
  if (sections.empty()) return false;
  for (const std::string& name : sections) {
    if (!CheckMapName(name).empty()) continue;
    auto entry = std::make_unique<StandardMapEntry>();
    entry->name = name;
    bool path_cut = false;
    entry->cdPath = ReadValue(name, "CDPath", path, &path_cut);
    if (path_cut) continue;
    entry->cdName = ReadValue(name, "CDName", path, nullptr);
    entry->size = ReadValue(name, "Size", path, nullptr);
    entries.push_back(std::move(entry));
  }
  // True even when every section was skipped, so the caller goes on to the next file.
  return true;
}

std::vector<std::unique_ptr<StandardMapEntry>> ReadStandardMaps(const std::string& install_dir) {
  std::vector<std::unique_ptr<StandardMapEntry>> entries;
  const std::string folder = install_dir + "\\StdMaps";
  std::vector<std::string> files;
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA((folder + "\\*.ini").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) files.push_back(found.cFileName);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    if (!ReadStandardMapFile(folder + "\\" + file, entries)) break;
  }
  return entries;
}

bool HoldsStandardMap(const std::string& folder, const std::string& name) {
  return IsMapFolder((folder + "\\" + name).c_str());
}

bool LocateStandardMap(StandardMapEntry& entry, const std::string& install_dir, const std::string& install_source,
                       const AskForMedium& ask, std::string& folder) {
  // A remembered folder is checked again, as it may have gone since.
  if (!entry.foundPath.empty() && HoldsStandardMap(entry.foundPath, entry.name)) {
    folder = entry.foundPath;
    return true;
  }
  folder = install_dir + "\\StdMaps";
  if (HoldsStandardMap(folder, entry.name)) return true;
  const std::string medium = install_source + entry.cdPath;
  // After a cancel `folder` still names the medium, so only a true result makes it usable.
  folder = medium;
  if (HoldsStandardMap(folder, entry.name)) return true;
  std::string picked = medium;
  for (;;) {
    if (!ask || !ask(entry, picked)) return false;
    // The user may pick the map's own folder.
    const size_t separator = picked.find_last_of("\\/");
    // For the map "bindlach", a picked "D:\Karten\bindlach" becomes "D:\Karten", because the check
    // below appends the name itself.
    if (separator != std::string::npos && picked.compare(separator + 1, std::string::npos, entry.name) == 0) {
      picked.erase(separator);
    }
    if (HoldsStandardMap(picked, entry.name)) break;
    // The failed folder is dropped, so a plain OK to the next question tries the medium again.
    picked = medium;
  }
  entry.foundPath = picked != medium ? picked : std::string();
  folder = picked;
  return true;
}
