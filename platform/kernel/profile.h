// Private-profile (ini file) functions with Windows semantics: the desktop programs' data.ini, the export jobs,
// map descriptions and style-set ini files, and the win.ini values some tools read.
//
// Reading:
// - Sections and keys match without regard to case (the layer's case mapping); the first of duplicate sections
//   or keys wins. Blanks around section names, keys and values are trimmed; a value wrapped in a matching pair
//   of single or double quotes is unquoted. Lines starting with ';' are comments; lines before the first section
//   and lines without '=' are ignored.
// - A value is cut to size-1 characters; the return value is the number of characters copied. A missing file,
//   section or key gives the default (null means ""), its trailing blanks removed.
// - A null section lists the section names, a null key the keys of a section: each name zero-terminated, the
//   list ending with a second zero. A list that does not fit is cut at size-2 characters and still ends in two
//   zeros; the return value is then size-2.
// - GetPrivateProfileInt: leading blanks, an optional sign, decimal digits or "0x" and hex digits, up to the
//   first other character; a missing or empty value gives the default. Negative values come back as UINT bits.
//
// The files read last are kept parsed while their inode, size and times stay the same, and forgotten on every
// write of this process, so a program reading many keys of one file parses it once. Only a file last changed a
// few seconds before it was read is kept: an edit in place gives such a file a later change time whatever the
// file system's time steps, while a file edited just now is read afresh each time.
//
// Files: a file starting with the UTF-16LE byte-order mark is UTF-16; any other file is Windows-1252 bytes (the
// A functions pass them through, the W functions convert). Paths are Win32 paths (platform/kernel/paths.h); a name
// without a folder is relative to the current folder, not to a system folder as on Windows.
// Writing keeps the file's encoding and line ends and every other line as it was: a changed key is replaced in
// place, a new key goes after the last line of its section, a new section at the end. New files are
// Windows-1252 text with "\r\n" line ends. Every write replaces the file atomically (temporary file in the same
// folder, sync, rename), so a failure or a crash leaves the old file whole. Text a 1252 file cannot hold is
// written as '?'.
// - An empty or null file name touches nothing: reads give the default (or 0), writes return FALSE.
// - A null value deletes the key, a null key deletes the section with all its lines.
// - Refused with ERROR_INVALID_PARAMETER (Windows would write a file it could not read back the same way): a
//   line break in a section, key or value, '=' in a key, ']' in a section name.
//
// The system profile (win.ini): GetProfileIntA / GetProfileStringA read the layer setting
// `profile.<section>.<key>` (lower case, for example "profile.cache.memory manager"), else the caller's default.
#pragma once

#include <memory>
#include <string_view>

#include "platform/kernel/types.h"

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, DWORD size,
                               LPCSTR file_name);
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR default_value, LPWSTR buffer, DWORD size,
                               LPCWSTR file_name);

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT default_value, LPCSTR file_name);
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT default_value, LPCWSTR file_name);

// The "key=value" lines of a section (trimmed, comments left out) as a double-zero-terminated list.
DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file_name);
DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR file_name);

DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR file_name);
DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR file_name);

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file_name);
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file_name);

// Replaces the lines of a section with the "key=value" entries of a double-zero-terminated list (creating the
// section when missing); a null list deletes the section.
BOOL WritePrivateProfileSectionA(LPCSTR section, LPCSTR lines, LPCSTR file_name);
BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR file_name);

UINT GetProfileIntA(LPCSTR section, LPCSTR key, INT default_value);
DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, DWORD size);

namespace platform {

class IniText;

// The parsed file every reading function above takes its values from (kept as they keep it): for a reader of many
// keys of one file, which then looks them up without finding and reading the file for each. Null when the name is
// empty or names no readable file (the reads then give their defaults); an empty text for a missing file.
std::shared_ptr<const IniText> ReadProfileFile(LPCSTR file_name);
std::shared_ptr<const IniText> ReadProfileFile(LPCWSTR file_name);
// GetPrivateProfileInt's number rule for a value found: leading blanks, an optional sign, decimal digits or "0x" and
// hex digits, up to the first other character; wraps like 32-bit arithmetic.
UINT ParseProfileInt(std::u16string_view text);

}  // namespace platform
