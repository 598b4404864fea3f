// The archive library's exported interface: 20 C functions shaped like the Win32 file functions. The desktop
// build (libVxa32.so) takes 8-bit (Windows-1252) paths, the handheld build (libceVxa.so) UTF-16 paths. Programs
// load the library at run time by name and bind the functions they need; these are the function types they
// bind to.
#pragma once

#include "platform/kernel/files.h"
#include "platform/kernel/module.h"
#include "platform/kernel/types.h"

namespace vxa_api {

template <class Char, class FindData>
struct Functions {
  using SupportVersion = BOOL (*)(DWORD version);
  using SetCacheBlockSize = void (*)(DWORD kind, DWORD size);
  using GetCacheBlockSize = void (*)(DWORD kind, DWORD* size);
  using SetCacheSize = void (*)(DWORD kind, DWORD size);
  using GetCacheSize = DWORD (*)(DWORD kind, DWORD* size);
  using IsFile = BOOL (*)(const Char* path);
  using Mount = BOOL (*)(const Char* archive, const Char* mount_point, DWORD access, DWORD share, DWORD mode);
  using MountRes = BOOL (*)(HMODULE module, HRSRC resource, const Char* mount_point);
  using UnMount = BOOL (*)(const Char* mount_point);
  // Both buffers must hold 261 characters; longer texts are cut.
  using Mounted = BOOL (*)(DWORD index, Char* archive, Char* mount_point);
  using CreateFile = HANDLE (*)(const Char* path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD creation, DWORD flags, HANDLE template_file);
  using ReadFile = BOOL (*)(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
  using WriteFile = BOOL (*)(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
  using SetFilePointer = DWORD (*)(HANDLE file, LONG distance, PLONG distance_high, DWORD method);
  using CloseHandle = BOOL (*)(HANDLE handle);
  using GetLastError = LONG (*)();
  using SetLastError = void (*)(LONG code);
  using FindFirstFile = HANDLE (*)(const Char* pattern, FindData* data);
  using FindNextFile = BOOL (*)(HANDLE search, FindData* data);
  using FindClose = BOOL (*)(HANDLE search);
};

using Desktop = Functions<char, WIN32_FIND_DATAA>;
using Handheld = Functions<WCHAR, WIN32_FIND_DATAW>;

// Size of each text buffer VXA_Mounted fills, terminator included.
constexpr size_t kMountedTextSize = 261;

}  // namespace vxa_api
