// Opening a base map's level list in a tool that reads the map through the engine: a refusal names the file at
// fault (a damaged level or table), not the list that named it, and what the engine opened with a warning is said
// on stderr. Paths go in and come out in UTF-8; the engine takes the 8-bit code page.
#pragma once

#include <cstdio>
#include <string>

#include "display/level_engine.h"
#include "tools/common/host_path.h"

namespace tools {

// False with the message for the tool's failure in `error`.
inline bool OpenLevelList(LevelEngine& engine, const std::string& list, const char* tool_name, std::string* error) {
  std::string engine_list;
  if (!CodePagePath(list, engine_list, error)) return false;
  if (!engine.Open(engine_list) || !engine.HasMaps()) {
    *error = engine.LastOpenError().IsSet() ? "cannot open the map: " + HostPath(engine.LastOpenError().Describe())
                                            : "cannot open the map " + list;
    return false;
  }
  for (const OpenError& warning : engine.OpenWarnings()) {
    std::fprintf(stderr, "%s: warning: %s\n", tool_name, HostPath(warning.Describe()).c_str());
  }
  return true;
}

}  // namespace tools
