// Custom map extracts (see custom_maps.h).
#include "desktop/dorvane/custom_maps.h"

#include <charconv>

#include "desktop/export/map_name.h"
#include "desktop/shell/folder_checks.h"
#include "foundation/staged_folder.h"
#include "platform/kernel/files.h"

namespace {

// An extract holds "db", "kwa" and "maps" with files in them; a deeper tree is no extract of ours, and the limit
// keeps a folder nested without end (made by hand) from exhausting the stack.
constexpr int kMaxDepth = 32;

bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// What lies at `path` itself, a link not followed.
DWORD OwnAttributes(const std::string& path) {
  WIN32_FIND_DATAA entry;
  const HANDLE find = FindFirstFileA(path.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  FindClose(find);
  return entry.dwFileAttributes;
}

uint64_t SumBytes(const std::string& folder, int depth) {
  uint64_t sum = 0;
  WIN32_FIND_DATAA entry;
  const HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::string name = entry.cFileName;
    if (name == "." || name == ".." || IsLink(entry.dwFileAttributes)) continue;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      if (depth < kMaxDepth) sum += SumBytes(folder + "\\" + name, depth + 1);
    } else {
      sum += (static_cast<uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
    }
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return sum;
}

}  // namespace

uint64_t MapFolderBytes(const std::string& folder) { return SumBytes(folder, 0); }

std::string FormatMapSize(uint64_t bytes) {
  // "%.2f" of the megabytes as printf gives it in the C locale: to_chars is locale-independent and rounds alike.
  const double megabytes = static_cast<double>(static_cast<int64_t>(bytes)) * (1.0 / 1048576.0);
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, megabytes, std::chars_format::fixed, 2);
  return std::string(text, result.ptr) + "MB";
}

std::string CustomMapItemText(const CustomMapRecord& record) { return record.name + " - [" + record.size + "]"; }

std::vector<CustomMapRecord> FindCustomMaps(const std::string& folder) {
  std::vector<CustomMapRecord> records;
  WIN32_FIND_DATAA entry;
  const HANDLE find = FindFirstFileA((folder + "\\*.*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return records;
  do {
    const std::string name = entry.cFileName;
    if (name.empty() || name.front() == '.' || IsLink(entry.dwFileAttributes) ||
        (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      continue;
    }
    const std::string path = folder + "\\" + name;
    if (!IsMapFolder(path.c_str())) continue;
    records.push_back({name, FormatMapSize(MapFolderBytes(path))});
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return records;
}

std::vector<MapFile> ListMapFiles(const std::string& source) {
  std::vector<MapFile> files;
  std::vector<platform::ListedEntry> entries;
  for (const char* sub : {"db", "kwa", "maps"}) {
    const std::string folder = source + "\\" + sub;
    // The listing tells a link from a file: no entry is looked at.
    if (!platform::ListFolderA(folder, &entries)) continue;
    for (const platform::ListedEntry& entry : entries) {
      if (entry.name.empty() || entry.name.front() == '.') continue;
      files.push_back({sub, entry.name, folder + "\\" + entry.name, entry.is_link});
    }
  }
  return files;
}

bool RenameCustomMap(const std::string& folder, const std::string& name, const std::string& new_name,
                     std::string* reason) {
  const std::string refused = CheckMapName(new_name);
  if (!refused.empty()) {
    if (reason != nullptr) *reason = refused;
    return false;
  }
  const std::string from = folder + "\\" + name;
  const std::string to = folder + "\\" + new_name;
  if (!MoveFileA(from.c_str(), to.c_str())) {
    if (reason != nullptr) *reason = "cannot move " + from + " to " + to;
    return false;
  }
  return true;
}

namespace {

// Why the tree below `folder` cannot be removed whole (empty when it can): a folder `depth` levels down, or a
// read-only file. Links are names to remove, never entered.
std::string WhyNotRemovable(const std::string& folder, int depth) {
  WIN32_FIND_DATAA entry;
  const HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    // An empty folder has nothing to find.
    return GetLastError() == ERROR_FILE_NOT_FOUND ? std::string() : "cannot search " + folder;
  }
  std::string why;
  do {
    const std::string name = entry.cFileName;
    if (name == "." || name == ".." || IsLink(entry.dwFileAttributes)) continue;
    const std::string path = folder + "\\" + name;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      // A read-only folder keeps its files: the removal would stop part-way.
      why = path + " is read-only";
    } else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      why = depth >= 1 ? path + " is a folder within a folder of the map" : WhyNotRemovable(path, depth + 1);
    }
  } while (why.empty() && FindNextFileA(find, &entry));
  FindClose(find);
  return why;
}

}  // namespace

DeleteMapResult DeleteCustomMap(const std::string& path, std::string* reason) {
  const DWORD attributes = OwnAttributes(path);
  std::string why;
  if (attributes == INVALID_FILE_ATTRIBUTES || IsLink(attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    why = path + " is no folder";
  } else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    why = path + " is read-only";
  } else {
    why = WhyNotRemovable(path, 0);
  }
  if (!why.empty()) {
    if (reason != nullptr) *reason = why;
    return DeleteMapResult::kRefused;
  }
  if (!StagedFolder::RemoveTree(path)) {
    if (reason != nullptr) *reason = "cannot remove everything in " + path;
    return DeleteMapResult::kFailed;
  }
  return DeleteMapResult::kDeleted;
}
