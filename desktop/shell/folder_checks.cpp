// The base-map folder checks over _access.
#include "desktop/shell/folder_checks.h"

#include <optional>
#include <string>

#include "platform/kernel/files.h"

namespace {

constexpr size_t kMaxPath = 260;  // bytes of a path with its terminator

// The folder without one trailing separator, or nothing when a checked path would not fit.
std::optional<std::string> CheckedFolder(const char* folder) {
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  std::string path(folder);
  if (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  if (path.size() + std::string("/maps").size() + 1 > kMaxPath) return std::nullopt;
  return path;
}

bool Readable(const std::string& path) { return _access(path.c_str(), 4) == 0; }

}  // namespace

bool IsBaseMapFolder(const char* folder) {
  const std::optional<std::string> path = CheckedFolder(folder);
  return path && Readable(*path + "/kwa") && Readable(*path + "/db") && Readable(*path + "/maps");
}

bool LacksKwaOrMaps(const char* folder) {
  const std::optional<std::string> path = CheckedFolder(folder);
  return !path || !Readable(*path + "/kwa") || !Readable(*path + "/maps");
}
