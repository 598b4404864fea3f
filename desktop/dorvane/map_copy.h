// The viewer's two copies of a map: to a folder of the handheld over the remote API and to a folder on disk. Both
// are one staged copy over the destination's folder store (the local disk, or the handheld's file system through
// RapiFolderStore). Both take the files of the map's "db", "kwa" and "maps" and its "data.ini", show them on the
// progress window one step per file, and never leave a half-copied map under the target's name nor spoil an older
// copy there: the files go into a hidden staging folder "<chosen>\.<name>.copy-XXXXXX\<name>" (its "maps" named
// "maps.partial" until every file is there), which replaces the older copy's map only at the end. A failure or a
// cancel removes the staging folder and leaves the target as it was.
//
// Replacing an older copy: its "db", "kwa", "maps" and "data.ini" go whole (in any case of their names) and its
// other entries stay. A file of its own that a user put inside those folders goes with them, as the copy cannot tell
// it from a table of the older map: the map opening reads every table and archive it finds beside a map's levels, so
// a file the older map had and the new one lacks would be read as part of the new map.
//
// The panel asks the user and shows the outcome; these functions do the copy proper on the user-interface thread.
#pragma once

#include <functional>
#include <string>

#include "foundation/progress_consumer.h"

class RapiSession;

enum class MapCopyResult {
  kDone,       // the map is under its name in the chosen folder
  kDeclined,   // the user kept the existing folder: nothing copied
  kFailed,     // nothing changed under the target's name
  kCancelled,  // the user cancelled in the progress window: nothing changed under the target's name
};

struct MapCopyRequest {
  std::string source;  // the map's folder
  std::string name;    // the map's name, the name of its folder in the chosen one
  std::string chosen;  // the folder chosen for the copy (a device path for the handheld)
  // The step text of the folders, with one "%s" for the folder (text 61275).
  std::string folder_step_format;
};

// Asked with the target folder when a map is there already; true to replace it.
using AskOverwrite = std::function<bool(const std::string& target)>;

// The names of a map folder that a copy replaces; the older copy's other entries stay.
inline const char* const kReplacedMapEntries[] = {"db", "kwa", "maps", "data.ini"};

// Tries per file on the handheld, and the wait between two tries on the layer clock.
inline constexpr int kDeviceCopyTries = 6;
inline constexpr unsigned kDeviceRetryWaitMs = 8000;

// The copy to a folder on disk: asks when a complete map is at the target; every file copied with CopyFileExA and
// the step bar in kilobytes; read-only attributes of the copies cleared. `reason` gets the cause of a failure.
MapCopyResult CopyMapToFolder(const MapCopyRequest& request, IExtendedProgressConsumer* progress,
                              const AskOverwrite& ask, std::string* reason);

// The copy to the handheld over `rapi`, which is connected. Asks when the target exists on the device; each file
// gets `tries` tries (after a failed one the session is closed, the layer clock waits kDeviceRetryWaitMs and the
// session connects again) and its size is checked on the device; every path is checked against kMaxDevicePath
// before anything is written. `reason` gets the cause of a failure, with the device's error.
MapCopyResult CopyMapToDevice(RapiSession& rapi, const MapCopyRequest& request, int tries,
                              IExtendedProgressConsumer* progress, const AskOverwrite& ask, std::string* reason);
