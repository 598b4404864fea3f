// The one rule for a map's name. An extract's name becomes a folder name on the desktop (the custom-maps folder)
// and, when the viewer copies it, on the handheld; the export tool, the viewer's rename and standard maps, and
// lzexport all ask this rule, so a name one of them accepts never fails in another.
#pragma once

#include <string>

// The most characters a map name may have. The handheld's paths are limited to 260 characters, and a map's files
// lie two levels below its folder ("\Storage Card\Maps\<name>\kwa\kwa.VXA"): 120 leave room for a deep folder.
inline constexpr size_t kMaxMapNameLength = 120;

// Why `name` (Windows-1252) cannot be a map's folder name; empty when it can. A map name is a plain folder name:
// not empty, not "." or "..", no leading or trailing dot or blank, none of the characters the name dialog refuses
// nor ": * < > |" nor a control character, not a reserved device name (with or without an extension, in any letter
// case), at most kMaxMapNameLength characters, each one defined in Windows-1252.
std::string CheckMapName(const std::string& name);
