// Win32 and handheld paths to host paths: every file function of the layer, the registry, ini files, module
// loading and memory mapping go through this one mapping.
//
// Rules:
// - `\` and `/` are both separators; empty components are skipped; "." is dropped and ".." steps back.
// - "X:" at the start names the host folder of the `drive.<x>` setting ("C:" alone is that folder, "C:maps" and
//   "C:\maps" both lie below it). A drive without a setting fails with ERROR_PATH_NOT_FOUND.
// - A wide (handheld) path with a leading separator starts at the `device_root` setting when it is set. Otherwise,
//   and always for 8-bit paths, a leading separator is the host's own "/".
// - Other paths are relative to the current directory (the host's, see SetCurrentDirectoryA).
// - ".." never climbs above the root the path started at (drive folder, device root, host "/"): such a path is
//   refused with ERROR_PATH_NOT_FOUND rather than clamped, so a name from outside cannot reach beyond its root.
//   A relative path starts at the host "/" for this rule, so "..\x" from the current directory works.
// - The device root is sealed: a wide path that starts there must still lie below it once every symbolic link on
//   the way is followed (a folder or file of the device that is a link to elsewhere), else it is refused with
//   ERROR_ACCESS_DENIED. So nothing of the device's own names reads or writes a host file outside the device.
// - Each component that exists under its exact name is taken as it is. Otherwise the folder is searched without
//   regard to case (the layer's one case mapping, codepage.h); when several names match, the first in byte order
//   of their UTF-8 names wins, so the choice is the same on every run. A component that does not exist is kept
//   exactly as named (new files are created with the caller's spelling) and the rest of the path is kept too.
// - 8-bit names are Windows-1252 and wide names UTF-16; on disk every name is UTF-8. The conversion happens here
//   only, in both directions: HostPath* on the way in, HostTextA / HostTextW on the way out (directory listings and
//   every path the layer hands back). Names are compared without regard to case in one form, UTF-16 through the
//   layer's one case mapping, whichever entry point they came through.
//
// The mapping only fails for a missing drive setting, a climb above the root or a device path leaving the device;
// a path naming nothing gives a host path naming nothing, and the host call that follows reports it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/types.h"

namespace platform {

// What to do with the last component.
enum class LastComponent {
  kResolve,  // Resolve it without regard to case like every other component (open, delete, find).
  kAsNamed,  // Keep it exactly as named (the target of a rename, so a case-only rename keeps the new spelling).
};

// The host path (UTF-8) for a Win32 path. Returns "" and sets the last error when the path cannot be mapped.
std::string HostPathA(const char* path, LastComponent last = LastComponent::kResolve);
std::string HostPathA(const std::string& path, LastComponent last = LastComponent::kResolve);
std::string HostPathW(const WCHAR* path, LastComponent last = LastComponent::kResolve);
std::string HostPathW(const std::u16string& path, LastComponent last = LastComponent::kResolve);
// A path already in UTF-16 (8-bit text converted from the code page), with the rules of the A (`wide` false) or
// W functions (`wide` true: a leading separator starts at the device root).
std::string HostPathOfUtf16(std::u16string_view path, bool wide, LastComponent last = LastComponent::kResolve);
// The host path of a Win32 path with every name as written, without a look at the disk: what HostPathA gives
// whenever the path exists as written, and with LastComponent::kAsNamed whenever its folder does. nullopt (the last
// error untouched) where the mapping must walk: "." or ".." in the path, or a path it refuses. For a call on a new
// name that needs no look before it: when the call succeeds on this path, the mapping would have given this path;
// when it fails, the caller maps the path and calls again.
std::optional<std::string> HostPathAsWrittenA(const char* path);
// Opens what a Win32 path names with open(2) `open_flags`, which must not create (no O_CREAT): the path as written
// first, so an existing name costs the open alone, and the case-blind mapping only when that finds nothing. A name
// that exists under no spelling costs one listing of its folder; a missing folder none. Returns the descriptor, or
// -1 with errno and the last error set as a failed open of the mapped path sets them. `host_path` is the mapped
// path, "" when the mapping refused the path. A path below the device root is mapped and checked before any open.
int OpenExistingHostPath(std::u16string_view path, bool wide, int open_flags, std::string* host_path);
// The same for any call on an existing name: `call` gets a host path and returns a value >= 0 when it succeeds, or
// -1 with errno set (open, access, a look at the entry). It runs on the path as written first, and on the mapped path
// only when that finds nothing; its result is returned, with the last error set on a failure.
int WithExistingHostPath(std::u16string_view path, bool wide, const std::function<int(const std::string&)>& call,
                         std::string* host_path);
// The names of the entries of the folder a Win32 path names, as on disk (UTF-8), in listing order, "." and ".."
// left out: one open and one listing, nothing looked at. False with the last error set when it names no folder.
bool HostFolderNames(std::u16string_view folder, bool wide, std::vector<std::string>* names);
// The two by their character type, for code shared by A and W functions.
inline std::string HostPath(const char* path, LastComponent last = LastComponent::kResolve) {
  return HostPathA(path, last);
}
inline std::string HostPath(const WCHAR* path, LastComponent last = LastComponent::kResolve) {
  return HostPathW(path, last);
}

// A name or path read from the host (UTF-8) as the A functions hand it back: Windows-1252, with '?' for each
// character the code page cannot carry (a Cyrillic name lists as "?????.txt", as on Win32). Such a name cannot be
// opened again through the A functions; the W functions carry it intact.
std::string HostTextA(std::string_view host_utf8);
// The same for the W functions: UTF-16, nothing lost.
std::u16string HostTextW(std::string_view host_utf8);

// The entries of the host folder whose names equal `host_name` (UTF-8) without regard to case, in byte order of
// their names: the one name comparison of the layer (UTF-16 through the one case mapping), for path resolution and
// every other lookup of an existing file by name.
std::vector<std::string> HostNamesWithoutCase(const std::string& folder, std::string_view host_name);
// The same for a folder open for reading: `folder` is its descriptor, listed from where it stands and left open.
std::vector<std::string> HostNamesWithoutCase(int folder, std::string_view host_name);

// The Win32 form of a host path, for functions that hand paths back (GetFullPathName, GetCurrentDirectory,
// GetTempPath): below a configured drive folder it reads "X:\dir\name", otherwise the host path with `\`
// separators. `wide` selects the device root as well (a handheld path "\dir\name"). Returned as UTF-8, for
// HostTextA / HostTextW.
std::string Win32PathFromHost(const std::string& host_path, bool wide);

// True for the host "/", a configured drive folder and (for wide paths) the device root: folders above which a
// path cannot climb and in which directory search reports no "." and "..".
bool IsRootFolder(const std::string& host_path, bool wide);

// Whether a wide (handheld) path names a file strictly below the device root once the path is mapped and every
// symbolic link and ".." on the way is followed: the files handheld code may create or rewrite. False without a
// device root and for a path the mapping refuses. A drive or relative path may pass when it leads into the device.
bool InsideDeviceRoot(std::u16string_view path);

// Whether `name` names one entry of a folder as it is: not empty, not "." or "..", no separator, drive colon,
// wildcard, quote, angle bracket, bar or control character, and not ending in a blank or a dot (which Win32 drops).
// For names read from files or given by users that must stay inside the folder they are joined to.
bool IsPlainName(std::u16string_view name);

// Test seam: while one is alive, every host path the mapping hands out is recorded, from every thread, in order.
// The layer's file, folder search, ini, registry, mapping and process functions reach host files only through
// these paths, so a test can check where a program looked. One recorder at a time.
class HostPathRecorder {
 public:
  HostPathRecorder();
  ~HostPathRecorder();
  HostPathRecorder(const HostPathRecorder&) = delete;
  HostPathRecorder& operator=(const HostPathRecorder&) = delete;

  // The paths recorded so far.
  std::vector<std::string> Paths() const;
};

// Sets the last error from errno after a host call on `host_path` failed: a missing name whose folder is missing
// too is ERROR_PATH_NOT_FOUND, as Win32 reports it, rather than ERROR_FILE_NOT_FOUND. Returns the code.
DWORD SetLastErrorForPath(const std::string& host_path);

}  // namespace platform
