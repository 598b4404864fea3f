// The standard maps of the installation medium: described by the ini files in "<InstallDir>\StdMaps" (one section
// per map: "CDPath", "CDName", "Size"), listed in the viewer's lower list, and located on demand in a folder found
// earlier, in the installation folder, on the medium or in a folder the user picks. The panel asks the user through
// the callback of LocateStandardMap, so the search itself runs without windows.
//
// A section name becomes the name of the map's folder when the map is copied, so a name that fails the map-name
// rule is skipped. "CDPath", "InstallSource" and a folder the user picks are only read from.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct StandardMapEntry {
  std::string size;    // "Size": free text shown after the name
  std::string name;    // the section name, also the name of the map's folder
  std::string cdPath;  // "CDPath": the folder holding the map's folder on the medium, after "InstallSource"
  std::string cdName;  // "CDName": the medium's name in the question to insert it
  // The folder (holding the map's folder) the map was last found in after asking the user; empty until then, and
  // empty again when it was found on the medium itself. Kept for the run only.
  std::string foundPath;
};

// The buffers of the reads: a value is cut at 511 characters, the list of section names at 1023.
inline constexpr unsigned kStandardMapValueBuffer = 512;
inline constexpr unsigned kStandardMapSectionBuffer = 1024;

// The list item text: name + " - [" + size + "]".
std::string StandardMapItemText(const StandardMapEntry& entry);

// The maps one description file gives, in the order of its sections; false when it has no section (an empty,
// unreadable or binary file), which ends the reading of the files. A section whose name fails the map-name rule, or
// whose "CDPath" was cut by its buffer (a cut path names another folder), gives no entry.
bool ReadStandardMapFile(const std::string& path, std::vector<std::unique_ptr<StandardMapEntry>>& entries);

// Every "*.ini" of `install_dir` + "\StdMaps" in byte order of the names (repeatable), up to the first file without
// sections. No folder or no file: none.
std::vector<std::unique_ptr<StandardMapEntry>> ReadStandardMaps(const std::string& install_dir);

// True when `folder` + "\" + `name` is a map folder (readable "kwa", "db" and "maps").
bool HoldsStandardMap(const std::string& folder, const std::string& name);

// What the question for the medium answers: false for cancel; true with `folder` as the folder to try (unchanged
// for OK, the medium inserted; the folder the user picked for the third button).
using AskForMedium = std::function<bool(const StandardMapEntry& entry, std::string& folder)>;

// The folder holding `entry`'s map: its found folder, the installation folder's "StdMaps", the medium
// (`install_source` + cdPath), then whatever the user gives until the map is found there; false when the user
// cancels. A picked folder that ends in the map's own name is taken without it. Updates entry.foundPath.
bool LocateStandardMap(StandardMapEntry& entry, const std::string& install_dir, const std::string& install_source,
                       const AskForMedium& ask, std::string& folder);
