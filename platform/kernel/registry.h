// The registry: a file-backed store of keys and values for HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and
// HKEY_CLASSES_ROOT. The desktop programs keep their settings here; the handheld code reads its drivers and
// servers from HKLM, which lives in the device root so that a device carries its own registry.
//
// Backing store: one UTF-8 text file per root, read lazily and rewritten atomically after every change (written
// to a temporary file in the same folder, synced, renamed: a failed write leaves the old file). A file changed
// on disk by someone else (a test, the device simulation, another program) is re-read on the next call.
//   HKCU  the `registry.hkcu` setting, else <user folder>/registry.hkcu.txt
//   HKLM  the `registry.hklm` setting, else "\Windows\registry.hklm.txt" of the device root when `device_root`
//         is set, else <user folder>/registry.hklm.txt
//   HKCR  the `registry.hkcr` setting, else <user folder>/registry.hkcr.txt
// The user folder is $XDG_CONFIG_HOME/travonix, or ~/.config/travonix. Missing folders are created on write.
//
// File format (also the format of RegistryImport):
//   ; a comment (lines starting with ';' or '#'), blank lines ignored
//   [Software\Vendor\Program]           a key: its path from the root, names separated by '\'
//   "BaseMap"=sz:"C:\\maps\\base.vxa"   REG_SZ
//   "Path"=expand_sz:"%ROOT%\\x"        REG_EXPAND_SZ
//   "Zoomed"=dword:00000001             REG_DWORD, 1 to 8 hex digits
//   "Blob"=hex:01,ff,20                 REG_BINARY, hex bytes separated by commas (may be empty)
//   "List"=hex(7):61,00,00,00           any other type: its number in hex, then the raw bytes
//   ""=sz:"..."                         the key's unnamed (default) value
// A header "[]" names the root itself. Every key on the path of a header exists, even without a header of its
// own. Quoted names and strings escape '\' as \\, '"' as \", and control characters as \n, \r, \t or \xHH
// (the character U+00HH); everything else is plain UTF-8. Control characters and '%' in key names are written
// as %HH in headers.
// A line that does not parse is skipped and the rest of the file is still read; a value line before the first
// header is skipped; the next write of the root leaves such lines and all comments out. The writer emits keys in
// order with their values in the order they were set.
//
// Behaviour kept from Win32: functions return the error code (ERROR_SUCCESS = 0) rather than setting the last
// error; key and value names are compared without regard to case (the layer's case mapping); a leading '\' of a
// sub-key path is ignored; RegDeleteKey refuses a key with sub-keys (ERROR_ACCESS_DENIED); sub-keys enumerate
// in name order without regard to case, values in the order they were first set.
// Deliberate differences: access rights (KEY_READ, KEY_WRITE, ...) are accepted but not enforced; every key is
// non-volatile (REG_OPTION_VOLATILE is stored like any other key); class names and security attributes are
// ignored; REG_SZ and REG_EXPAND_SZ data are stored up to the first zero character and always read back with
// their terminator, so a reader never receives an unterminated string; REG_MULTI_SZ and other types are raw
// bytes, not converted for the A functions; HKEY_CLASSES_ROOT is a root of its own, not a merged view; sub-keys
// report no class and a zero write time. The store is shared between threads; two processes changing one root
// at the same moment can lose one of the changes (each rewrites the file from its own copy).
#pragma once

#include <string>
#include <string_view>

#include "platform/kernel/errors.h"
#include "platform/kernel/types.h"

using REGSAM = DWORD;
using LSTATUS = LONG;

// Predefined roots: 32-bit values sign-extended to pointer size, as on 64-bit Windows.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(0x80000000)));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(0x80000001)));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(0x80000002)));

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;

constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key; a missing key gives ERROR_FILE_NOT_FOUND and is never created. An empty or null
// sub-key opens a new handle to `key` itself.
LONG RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM desired, PHKEY result);
LONG RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM desired, PHKEY result);

// Opens or creates a key and every missing key on its path; `disposition` (may be null) tells which.
LONG RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR class_name, DWORD options, REGSAM desired,
                     LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
LONG RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR class_name, DWORD options, REGSAM desired,
                     LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);

// Reads a value. A null or empty name is the default value. With `data` null and `size` set, only the size is
// reported. A buffer smaller than the value gives ERROR_MORE_DATA and the size needed; `type` is filled in both
// cases. Strings come as Windows-1252 through the A function and UTF-16 through the W function, with their
// terminator counted in the size, whichever function stored them.
LONG RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);

// Stores a value: REG_SZ / REG_EXPAND_SZ text (1252 bytes for A, UTF-16 for W; `size` in bytes, a terminator
// optional), REG_DWORD (4 bytes), REG_BINARY or any other type as raw bytes.
LONG RegSetValueExA(HKEY key, LPCSTR value_name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);

// The index-th sub-key's name; `name_length` is the buffer size in characters on entry and the length without
// the terminator on success. Past the last sub-key: ERROR_NO_MORE_ITEMS. A buffer too small: ERROR_MORE_DATA.
// The class and the write time are reported empty and zero.
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPDWORD reserved, LPSTR class_name,
                   LPDWORD class_length, PFILETIME last_write);
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_length, LPDWORD reserved, LPWSTR class_name,
                   LPDWORD class_length, PFILETIME last_write);

// The index-th value: name as in RegEnumKeyEx, type and data as in RegQueryValueEx.
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPDWORD reserved, LPDWORD type,
                   LPBYTE data, LPDWORD size);
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_length, LPDWORD reserved, LPDWORD type,
                   LPBYTE data, LPDWORD size);

LONG RegDeleteValueA(HKEY key, LPCSTR value_name);
LONG RegDeleteValueW(HKEY key, LPCWSTR value_name);
// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED otherwise). The sub-key must be named.
LONG RegDeleteKeyA(HKEY key, LPCSTR sub_key);
LONG RegDeleteKeyW(HKEY key, LPCWSTR sub_key);

// Closing a predefined root is accepted and does nothing.
LONG RegCloseKey(HKEY key);
// Every change is already on disk when the call that made it returns; flushing only checks the handle.
LONG RegFlushKey(HKEY key);

namespace platform {

// Merges keys and values in the file format above into a root (HKCU, HKLM, HKCR) and writes the store back.
// Lines that do not parse are skipped. Returns ERROR_SUCCESS or the write error.
LONG RegistryImport(HKEY root, std::string_view text);

// The host file backing a root under the current settings ("" for a handle that is not a root).
std::string RegistryFilePath(HKEY root);

}  // namespace platform
