// What mapinfo reads of a map through the per-map engine: the map to open for a path (a level list, a level file or
// a folder that holds only archives), the levels of its list, and its objects as plain values. The base-map tests
// compare the same values with the town model.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/level_list.h"
#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "foundation/int_geometry.h"

namespace basemap {

// One object as the engine gives it out.
struct ObjectInfo {
  uint32_t id = 0;
  char letter = 0;
  uint32_t code = 0;
  uint8_t layer = 0;
  uint32_t flags = 0;  // the entry's object word
  IntRect bounds;
  std::vector<IntPoint> points;
  std::string name;  // 8-bit, as the engine hands it out
  friend bool operator==(const ObjectInfo&, const ObjectInfo&) = default;
};

// The path the engine opens for `map`: a level list or level file as it is; for a folder, the level list its map
// folder (tools::FindMapFolder: the folder or its maps folder) holds or else the first spatial index (by name) inside
// that folder's ".vxa" archives. False with the reason in `error`, for a folder that is not a map too.
bool ResolveMapPath(const std::string& map, std::string& path, std::string* error);

// The levels of the level list at `path`; empty when `path` is no level list or cannot be read.
std::vector<LevelListEntry> ReadLevelList(const std::string& path);

// The object with this id; false when the engine has none.
bool ReadObject(MapRetrievalEngine& engine, uint32_t id, ObjectInfo& info);
// Every object whose box overlaps `rect` (boundaries included), in index order.
std::vector<ObjectInfo> ObjectsInRect(MapRetrievalEngine& engine, const IntRect& rect);

// The report lines of mapinfo. `path` is the engine's 8-bit name; every path is printed in UTF-8.
void PrintSummary(std::FILE* out, MapRetrievalEngine& engine, const std::string& path,
                  const std::vector<LevelListEntry>& levels);
// The background and the styled type codes (with their scale limits) of the style-set file at `path`.
void PrintStyleSet(std::FILE* out, const std::string& path);
void PrintObjectLine(std::FILE* out, const ObjectInfo& info);
void PrintObjectDump(std::FILE* out, const ObjectInfo& info);

}  // namespace basemap
