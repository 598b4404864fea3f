// Whether a folder holds a base map or a map extract: the sub-folders "kwa", "db" and "maps" readable below it.
// Used as the base-map folder browser's validator, by the data-source locator and by the viewer's map list. These
// are the desktop's 8-bit forms of the handheld's data-folder checks and answer alike.
//
// One trailing "\" or "/" of the folder is dropped first. A folder whose checked paths would not fit MAX_PATH
// (260 bytes with the terminator) is refused, never cut: IsBaseMapFolder false, LacksKwaOrMaps true.
#pragma once

// True when folder/kwa, folder/db and folder/maps are all readable.
bool IsBaseMapFolder(const char* folder);
// The map extract folders of the viewer are checked by the same rule.
inline bool IsMapFolder(const char* folder) { return IsBaseMapFolder(folder); }
// True when folder/kwa or folder/maps is not readable (or the folder is refused).
bool LacksKwaOrMaps(const char* folder);
