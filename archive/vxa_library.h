// The archive library's engine: mounts ".vxa" archives under mount points and serves their files through
// Win32-shaped calls, passing every other path through to the platform's file functions. Both builds of the
// library (Vxa32 with 8-bit paths, ceVxa with UTF-16 paths) convert their arguments and call this one engine,
// which works on UTF-16 paths; the part of a path below a mount point is hashed as 8-bit text, so one archive
// serves both builds.
//
// Every entry point that touches shared state runs under one process-wide lock; the last error is per thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/kernel/files.h"
#include "platform/kernel/module.h"
#include "platform/kernel/types.h"

namespace vxa {

// Last-error codes of the library (negative, per thread).
enum ErrorCode : int32_t {
  kErrNoMemory = -1,
  kErrBadHandle = -2,
  kErrCannotOpenArchive = -3,
  kErrIsFolder = -4,
  kErrNotOpenExisting = -5,
  kErrAccessDenied = -6,
  kErrArchiveData = -7,
  kErrRead = -8,
  kErrWrite = -9,
  kErrOpenPlainFile = -11,
  kErrSeek = -12,
  kErrClosePlainFile = -13,
  kErrSignature = -14,
  kErrVersion = -15,
  kErrHeaderSum = -16,
  kErrPathTooLong = -17,
  kErrFilesOpen = -18,
  kErrNoSuchMount = -19,
};

// Read modes of a mount.
enum ReadMode : DWORD { kReadPlain = 0, kReadUnbuffered = 1, kReadRawCache = 2, kReadMapped = 3, kReadResource = 4 };

// Cache kinds of the cache-size calls.
constexpr DWORD kRawReadCache = 0;
constexpr DWORD kDecodedCache = 1;

int32_t GetError();
void SetError(int32_t code);

BOOL SupportVersion(DWORD version);
void SetCacheBlockSize(DWORD kind, DWORD size);
void GetCacheBlockSize(DWORD kind, DWORD* size);
void SetCacheSize(DWORD kind, DWORD size);
DWORD GetCacheSize(DWORD kind, DWORD* size);

BOOL IsFile(std::u16string_view path);
BOOL Mount(std::u16string_view archive, std::u16string_view mount_point, DWORD access, DWORD share, DWORD mode);
BOOL MountResource(HMODULE module, HRSRC resource, std::u16string_view mount_point);
BOOL UnMount(std::u16string_view mount_point);
// The index-th mount from the newest: its upper-cased archive path and mount point.
BOOL Mounted(DWORD index, std::u16string* archive, std::u16string* mount_point);

HANDLE CreateFile(std::u16string_view path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                  DWORD creation, DWORD flags, HANDLE template_file);
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method);
BOOL CloseHandle(HANDLE handle);

HANDLE FindFirstFile(std::u16string_view pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFile(HANDLE search, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE search);

// Lookups of the decoded-block cache that found their block and that had to decode it; `reset` starts counting
// anew.
void DecodedCacheCounts(uint64_t* hits, uint64_t* misses, bool reset = false);

// Unmounts everything, closes every handle and resets the caches to their load-time sizes (tests).
void ResetForTesting();
// Open records of each kind (tests check that nothing leaks).
size_t OpenRecordCount();

}  // namespace vxa
