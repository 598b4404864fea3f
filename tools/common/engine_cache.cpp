// The engine's page cache sized from the map's level files.
#include "tools/common/engine_cache.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/level_list.h"
#include "platform/kernel/paths.h"

namespace tools {

namespace {

// The level's base path: the map file's path without its extension.
std::string BaseOf(const std::string& map_file) {
  const size_t dot = map_file.rfind('.');
  const size_t separator = map_file.find_last_of("/\\");
  // A dot before the last separator belongs to a folder name: "maps.v2/level0" stays whole, while
  // "maps/level0.rid" gives "maps/level0".
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return map_file;
  return map_file.substr(0, dot);
}

// The map file may name the level by any extension, since BaseOf drops it before the three are
// tried.
uint64_t LevelBytes(const std::string& map_file) {
  const std::string base = BaseOf(map_file);
  uint64_t bytes = 0;
  for (const char* extension : {".dat", ".rid", ".nam"}) {
    std::error_code code;
    const uintmax_t size = std::filesystem::file_size(platform::HostPathA(base + extension), code);
    // A missing file reports through `code` instead of throwing, and its returned size is the
    // largest uintmax_t, so it must not be added.
    if (!code) bytes += size;
  }
  return bytes;
}

}  // namespace

uint32_t EngineCacheKb(const std::string& map, uint32_t floor_kb, uint32_t cap_kb) {
  uint64_t bytes = 0;
  if (level_list::IsLevelListPath(map)) {
    std::vector<LevelListEntry> levels;
    if (level_list::ReadLevels(map, levels)) {
      const std::string folder = level_list::FolderOf(map);
      for (const LevelListEntry& level : levels) bytes += LevelBytes(folder + level.map);
    }
  } else {
    bytes = LevelBytes(map);
  }
  // A part KB counts as a whole one: 409599 bytes give 400.
  const uint64_t kilobytes = (bytes + 1023) / 1024;
  // The cap is applied before the floor, so the floor wins if it is the larger. Comparing in 64
  // bits keeps a huge total from wrapping before the cast.
  return static_cast<uint32_t>(std::max<uint64_t>(floor_kb, std::min<uint64_t>(kilobytes, cap_kb)));
}

}  // namespace tools
