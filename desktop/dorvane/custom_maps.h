// The custom map extracts the export tool writes into the custom-maps folder: which entries are extracts, their
// sizes as the viewer's list shows them, and the files a copy of a map takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One listed extract: its folder name and its size text ("12.34MB").
struct CustomMapRecord {
  std::string name;
  std::string size;
};

// The bytes of every file below `folder` at any depth, as a 64-bit sum. Symbolic links are neither followed nor
// counted; a folder that cannot be searched counts 0.
uint64_t MapFolderBytes(const std::string& folder);
// Megabytes (bytes / 1048576) with two decimals and "MB", in the C locale whatever the user's locale says.
std::string FormatMapSize(uint64_t bytes);
// The list item text: name + " - [" + size + "]".
std::string CustomMapItemText(const CustomMapRecord& record);

// The extracts in `folder`, in the order of the search: real folders (a link is not one) whose names do not begin
// with "." (a staging folder of an export or a copy) and that hold readable "kwa", "db" and "maps". None when the
// folder is missing or cannot be searched.
std::vector<CustomMapRecord> FindCustomMaps(const std::string& folder);

// A file a copy of a map takes: `sub` is "db", "kwa" or "maps", `name` the entry's name, `local` its full path.
struct MapFile {
  std::string sub;
  std::string name;
  std::string local;
  bool is_link = false;  // a symbolic link: the copies refuse the map
};

// Every entry of the map folder `source`'s "db", "kwa" and "maps" whose name does not begin with ".", in that order
// and in the order of the search within each. Entries are not tested for being folders: a folder fails its copy.
std::vector<MapFile> ListMapFiles(const std::string& source);
