// The level list (".lvl") of a map: one line per zoom level with the level's map file, style-set file, scale and
// optional alternate style-set file, names relative to the list's folder. The per-map engine opens the map file of
// the first usable line; the level engine reads every level.
//
// Fields are blank-separated. A name field longer than kMaxNameLength characters refuses the line (and with it the
// list) instead of being cut or overflowing: the names are file names of the map set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/open_error.h"

struct LevelListEntry {
  std::string map;
  std::string style;
  int32_t scale = 0;       // metres per pixel; 0 when the line has no number there
  std::string alt_style;   // the style-set file when the line names none
  friend bool operator==(const LevelListEntry&, const LevelListEntry&) = default;
};

namespace level_list {

constexpr size_t kMaxNameLength = 63;
// Lists are a few lines; anything larger is not a level list.
constexpr uint32_t kMaxFileSize = 1u << 20;

// Whether the path names a level list: longer than 4 characters and ending in ".lvl" in any case.
bool IsLevelListPath(const std::string& path);
// The folder of the list as the names are resolved against: the path up to and including its last '/' or '\'
// (empty when there is none).
std::string FolderOf(const std::string& path);

// The lines of a text, split at LF (a CR before the LF stays part of the line).
std::vector<std::string> SplitLines(const std::string& text);
// The lines of the file. False when it cannot be read or is larger than kMaxFileSize. On false, `error` (when given)
// says why; the functions below that read a list report the same way.
bool ReadLines(const std::string& path, std::vector<std::string>& lines, OpenError* error = nullptr);
// A line the map opening passes over: its first character is NUL, CR or LF (or it is empty), or it contains
// ".iso".
bool IsSkippedLine(const std::string& line);
// Reads the fields of one line. False when the line has no map field or a name field is too long.
bool ParseLine(const std::string& line, LevelListEntry& entry);

// The per-map engine's rule: the map file of the first line that is not skipped, prefixed with the list's folder.
// False when the list cannot be read, has no such line, or that line is refused.
bool FirstMapPath(const std::string& list_path, std::string& map_path, OpenError* error = nullptr);
// The level engine's rule: the levels in file order, up to the first empty line, the first line containing ".iso"
// or the end. Names stay relative. False when the list cannot be read or a line is refused.
bool ReadLevels(const std::string& list_path, std::vector<LevelListEntry>& levels, OpenError* error = nullptr);

}  // namespace level_list
