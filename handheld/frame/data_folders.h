// Where the handheld finds its data: the program folder, the server's settings file, and the map data folders on
// the storage card (a data folder has the sub-folders kwa, db and maps). Paths are UTF-16 device paths: a leading
// separator starts at the device root.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The program folder with a final "\": the `program_folder` setting as a device path (below the device root when
// it lies there).
std::u16string ProgramFolder();
// The onboard server's settings file in the program folder.
std::u16string NavServerIniPath();

// Whether a path read from the device's settings is a device path: it starts at the device root (a leading
// separator) and holds no NUL. Relative and drive paths would name host files outside the device; ".." above the
// root and links out of it are refused by the platform's mapping.
bool IsDevicePath(std::u16string_view path);
// A path given with one trailing "\" or "/" loses it.
std::u16string WithoutTrailingSeparator(std::u16string_view path);
// True when path/kwa, path/db and path/maps all exist.
bool IsDataFolder(std::u16string_view path);
// True when path/kwa or path/maps is missing.
bool LacksDataFolders(std::u16string_view path);
// Appends the root when it is a data folder, then every folder below it (recursively, data folders included, but
// not folders whose names begin with ".") that is one, in the order the file system lists them. Each path has "\"
// as its only separator, so the folder remembered in the settings reads as the device writes its paths.
void ListDataFolders(std::u16string_view root, std::vector<std::u16string>& list);
// folder + "\" + the first entry of the folder matching the pattern; empty when none.
std::u16string FindFirstMatch(std::u16string_view folder, std::u16string_view pattern);
// The first "*.rd" in base/kwa and the first "*.lvl" in base/maps (file-system order), built as base + "/kwa\name".
std::u16string RoutingDescriptionFile(std::u16string_view base);
std::u16string LevelListFile(std::u16string_view base);
