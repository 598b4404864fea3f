// The desktop's link to the handheld, emulated: the remote calls the desktop programs make, answered by a device
// folder on this machine (the `rapi.device` setting, else `device_root`): a device tree such as mkdevice makes, so
// what is copied over the link is what the handheld programs open. The device registry is that folder's
// "\Windows\registry.hklm.txt". It is test ground, not a feature: the real link lies outside what is delivered.
//
// Device paths are UTF-16 with "\" from the device root. They map below the device folder, each existing component
// resolved without regard to case (the name as written when it exists, else the first in byte order of the names
// equal to it without case), and never leave it: "..", drive letters, control characters (NUL included),
// the characters Windows refuses in names, links on the way and paths longer than 259 characters are refused
// with ERROR_PATH_NOT_FOUND, never cut.
//
// Every call but CeRapiInitEx fails while no connection is up (CeGetLastError: ERROR_NOT_CONNECTED).
//
// Faults, from the `rapi.fault` setting (read by CeRapiInitEx; a changed value starts its counters afresh):
//   none             the device answers
//   no_answer        the init event is never set
//   refuse           the init event is set with a failing result
//   drop_after:N     the write that takes the bytes written since the connection beyond N fails, and so does every
//                    later call until CeRapiUninit; `drop_after:N,back_after:MS` lets the device answer again MS
//                    milliseconds of layer time after the drop (it drops once), else it never answers again
//   full_after:N     the device stores N more bytes; a write beyond them fails with ERROR_DISK_FULL
// No device folder (or a folder that does not exist) refuses like `refuse`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/kernel/files.h"
#include "platform/kernel/com_results.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/types.h"

inline constexpr DWORD ERROR_NOT_CONNECTED = 2250;

// The longest device path in UTF-16 units without its terminator: MAX_PATH less the terminator. The device refuses
// longer paths and the desktop's calls check theirs against it before they send them.
inline constexpr size_t kMaxDevicePath = 259;

struct RAPIINIT {
  DWORD cbSize;  // sizeof (RAPIINIT) of this build
  HANDLE heRapiInit;
  HRESULT hrRapiInit;
};

// One find record: 40 bytes of attributes, times, size and object id, then the name of 260 UTF-16 characters.
struct CE_FIND_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  WCHAR cFileName[260];
};
static_assert(sizeof(CE_FIND_DATA) == 560, "find records are 560 bytes");
using LPCE_FIND_DATA = CE_FIND_DATA*;
using LPLPCE_FIND_DATA = CE_FIND_DATA**;

constexpr DWORD FAF_ATTRIBUTES = 0x0001;
constexpr DWORD FAF_SIZE_HIGH = 0x0010;
constexpr DWORD FAF_SIZE_LOW = 0x0020;
constexpr DWORD FAF_NAME = 0x0080;
constexpr DWORD FAF_FOLDERS_ONLY = 0x4000;

// Starts a connection. The call itself succeeds with a valid structure (E_INVALIDARG otherwise); the answer
// comes through the init event and hrRapiInit, as on a real link. The event is the caller's to close.
HRESULT CeRapiInitEx(RAPIINIT* init);
HRESULT CeRapiUninit();
DWORD CeGetLastError();

BOOL CeCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes);
BOOL CeRemoveDirectory(LPCWSTR path);  // empty folders only
BOOL CeDeleteFile(LPCWSTR path);
// Never replaces: an existing target fails with ERROR_ALREADY_EXISTS.
BOOL CeMoveFile(LPCWSTR from, LPCWSTR to);
// The first entry matching the pattern (wildcards '*' and '?' in the last component).
HANDLE CeFindFirstFile(LPCWSTR pattern, CE_FIND_DATA* data);
BOOL CeFindClose(HANDLE find);
// Every matching entry as one array of records, freed with CeRapiFreeBuffer. FAF_FOLDERS_ONLY keeps folders. Names
// and attributes are always filled; sizes only when `flags` ask for them (FAF_SIZE_LOW, FAF_SIZE_HIGH), which costs
// the host a look at each file.
BOOL CeFindAllFiles(LPCWSTR pattern, DWORD flags, LPDWORD count, LPLPCE_FIND_DATA data);
HRESULT CeRapiFreeBuffer(LPVOID buffer);
// Files for writing (GENERIC_WRITE; CREATE_NEW, CREATE_ALWAYS, OPEN_ALWAYS, TRUNCATE_EXISTING, OPEN_EXISTING).
// Writes reach the host in large blocks, at the latest when the handle closes or a call other than a write begins;
// a block the host refuses fails that write or CeCloseHandle, and every later write of the handle.
HANDLE CeCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes, DWORD creation,
                    DWORD flags, HANDLE template_file);
BOOL CeWriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPVOID overlapped);
BOOL CeCloseHandle(HANDLE handle);
// HKEY_LOCAL_MACHINE of the device, read only; a leading "\" in the key path is accepted.
LONG CeRegOpenKeyEx(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM desired, PHKEY result);
LONG CeRegQueryValueEx(HKEY key, LPCWSTR value_name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG CeRegCloseKey(HKEY key);

namespace platform::rapi {

// The host path below the device folder for a device path, or nothing when the path is refused (see above).
// `device_folder` is a host path; "" refuses everything.
std::optional<std::string> DeviceHostPath(const std::string& device_folder, std::u16string_view device_path);

// Called on the writing thread before each write, with the device path and the byte count, outside the
// emulation's lock (a test presses cancel there); an empty function removes it.
using WriteHook = std::function<void(const std::u16string& device_path, DWORD bytes)>;
void SetWriteHook(WriteHook hook);

}  // namespace platform::rapi
