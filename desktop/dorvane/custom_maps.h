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

// Gives the extract `name` in `folder` the name `new_name`: false with the reason when the new name fails the
// map-name rule or the move does not succeed (an entry of the new name exists, unless it is the extract itself
// under another letter case). Nothing changes on a failure.
bool RenameCustomMap(const std::string& folder, const std::string& name, const std::string& new_name,
                     std::string* reason);

enum class DeleteMapResult {
  kDeleted,
  kRefused,  // nothing deleted: not a real folder, or it holds what a delete could not remove whole
  kFailed,   // the removal failed part-way (an I/O error): what is left stays
};
// Deletes the extract folder `path` only when everything in it can go: a first walk, which follows no link and
// never leaves the folder, refuses a folder whose sub-folders hold folders, and any read-only file. Links are
// removed as links; what they point at stays.
DeleteMapResult DeleteCustomMap(const std::string& path, std::string* reason);
