// The run-time binding of the archive library: one process-wide object that loads the library from the program
// folder ("Vxa32.dll" with 8-bit paths on the desktop, "ceVxa.dll" with UTF-16 paths on the handheld), binds its
// eight file functions by name and records the archives mounted through it; ArchiveSession, with which one user
// mounts archives and later gives them up; and ArchiveFile, a RawFile whose data comes through the library.
//
// Users of one archive are counted: a session that gives up a mount point unmounts it only when no other session
// still uses an archive there, so closing one map does not pull archives from under another reader. Archives
// mounted directly with ArchiveDllBinding::Mount stay mounted until ArchiveDllBinding::Unmount (the optimiser
// relies on them for the life of the process). The binding is guarded by a lock: the export worker and the
// user-interface thread may mount at the same time.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "foundation/raw_file.h"
#include "platform/kernel/files.h"
#include "platform/kernel/module.h"
#include "platform/kernel/types.h"

// The one loader of the archive library. Two lifetimes sit over it: the binding below loads the library once and
// keeps it for the process, the archive file backends (file_backend.h) load it with their first backend and release
// it with their last. It loads the flavour's library ("Vxa32.dll" for 8-bit paths, "ceVxa.dll" for wide ones) and
// looks up `count` functions by their `names`. On success every `functions[i]` is set and the module is returned;
// the caller releases it with FreeLibrary. A missing library gives null with `*missing` null; a missing function
// gives null with `*missing` its name, the library already released.
template <class Char>
HMODULE LoadArchiveLibrary(const char* const* names, FARPROC* functions, size_t count, const char** missing);
// The library's file name in 8-bit text, for messages.
template <class Char>
const char* ArchiveLibraryFileName();

template <class Char>
class BasicArchiveDllBinding {
 public:
  using String = std::basic_string<Char>;
  using CreateFileFn = HANDLE (*)(const Char* path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD creation, DWORD flags, HANDLE template_file);
  using ReadFileFn = BOOL (*)(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
  using WriteFileFn = BOOL (*)(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
  using SetFilePointerFn = DWORD (*)(HANDLE file, LONG distance, PLONG distance_high, DWORD method);
  using CloseHandleFn = BOOL (*)(HANDLE handle);
  using MountFn = BOOL (*)(const Char* archive, const Char* mount_point, DWORD access, DWORD share, DWORD mode);
  using UnMountFn = BOOL (*)(const Char* mount_point);
  using GetLastErrorFn = LONG (*)();

  // The bound functions, in the library's order. Valid once Load answered true.
  CreateFileFn VXA_CreateFile = nullptr;
  ReadFileFn VXA_ReadFile = nullptr;
  WriteFileFn VXA_WriteFile = nullptr;
  SetFilePointerFn VXA_SetFilePointer = nullptr;
  CloseHandleFn VXA_CloseHandle = nullptr;
  MountFn VXA_Mount = nullptr;
  UnMountFn VXA_UnMount = nullptr;
  GetLastErrorFn VXA_GetLastError = nullptr;

  // True when the binding exists or has just been made (library and all eight functions found). A failed attempt
  // releases the library, shows nothing and is not remembered: the next call tries again.
  static bool Load();
  // The binding, null until Load succeeded. It lives until the process ends; the library is never released.
  static BasicArchiveDllBinding* Get();

  // The library's name as LoadLibrary takes it.
  static const Char* LibraryName();
  // The folder part of a path: the text before its last '\' or '/'; a path without either is its own folder.
  static String FolderPart(const String& path);

  // Whether the path (exact bytes) was recorded by Mount.
  bool IsMounted(const String& path);
  // Records the path; when it was not recorded yet, returns what VXA_Mount answers (1 mounted, 0 failed; a failed
  // path is forgotten, so a later call tries again). When it was recorded already, returns 0 without calling the
  // library.
  int Mount(const String& path, const String& mount_point, DWORD access, DWORD share, DWORD mode);
  // Unmounts the mount point when at least one recorded path lies in it and VXA_UnMount agrees; then forgets those
  // paths and returns 1. Otherwise changes nothing and returns 0.
  int Unmount(const String& folder);

  // Counted use of one archive, mounted read-only at its folder: true when the caller now uses it (mounted now or
  // already mounted by someone else); false when it cannot be mounted.
  bool Acquire(const String& path);
  // Ends one use: the last use of the last counted archive of a mount point unmounts it. False when the caller did
  // not use the path, or when the library refused to unmount (a file of the archive is still open); the use is
  // then kept.
  bool Release(const String& path);

 private:
  struct Record {
    bool mounted = false;
    bool pinned = false;  // mounted through Mount: never unmounted by Release
    int users = 0;
  };
  int MountLocked(const String& path, const String& mount_point, DWORD access, DWORD share, DWORD mode);
  int UnmountLocked(const String& folder);

  HMODULE m_module = nullptr;
  std::mutex m_mutex;
  std::map<String, Record> m_mounted;
};

// The archives one user mounted. Destroying it gives them up.
template <class Char>
class BasicArchiveSession {
 public:
  using String = std::basic_string<Char>;
  BasicArchiveSession() = default;
  ~BasicArchiveSession();
  BasicArchiveSession(const BasicArchiveSession&) = delete;
  BasicArchiveSession& operator=(const BasicArchiveSession&) = delete;

  // Loads the binding when needed and mounts the archive at its folder. False for a null or empty path, when the
  // library is missing, when the archive cannot be mounted, or when this session uses it already.
  bool Mount(const Char* path);
  // Gives up every mount point; keeps those the library refused to unmount. True when at least one was given up.
  bool UnmountAll();
  // An empty path: whether the session holds any mount; otherwise whether the binding recorded the path.
  bool IsMounted(const Char* path);
  size_t MountPointCount() const { return m_mounts.size(); }

 private:
  std::map<String, std::set<String>> m_mounts;  // mount point -> archives used there
};

// Mounts into `session` every entry of `folder` that matches "*.vxa" and is not a folder (subfolders are not
// searched), one Mount per archive. A trailing '/' or backslash of the folder is ignored. True when the session holds
// any archive afterwards (IsMounted with an empty path), so a folder without archives mounts nothing and answers
// whether earlier mounts exist. Wide folder names are UTF-16; the archive paths keep the folder's separator.
template <class Char>
bool MountFolderArchives(BasicArchiveSession<Char>& session, const Char* folder);

// A RawFile inside a mounted archive (or a plain file the library passes through), opened with the mode tables
// of raw_file.h. Open answers false while the binding is absent; it never loads the library itself.
template <class Char>
class BasicArchiveFile : public RawFile {
 public:
  BasicArchiveFile() = default;
  ~BasicArchiveFile() override;
  BasicArchiveFile(const BasicArchiveFile&) = delete;
  BasicArchiveFile& operator=(const BasicArchiveFile&) = delete;

  // An 8-bit name (Windows-1252; converted for the UTF-16 library).
  bool Open(const char* name, uint32_t access, uint32_t share, uint32_t creation, uint32_t flags) override;
  bool OpenPath(const Char* name, uint32_t access, uint32_t share, uint32_t creation, uint32_t flags);
  bool IsOpen() const override { return m_handle != INVALID_HANDLE_VALUE; }
  bool Close() override;
  uint32_t Seek(int32_t offset, uint32_t origin) override;
  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Write(const void* buffer, uint32_t count) override;
  // Leaves the position where it was.
  uint32_t Size() override;
  bool Truncate(uint32_t length) override;

 private:
  HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// The archived-file length through the binding's SetFilePointer: 0 from the current position (remembered), 0 from
// the end (the length), then back. 0 when the binding is absent.
uint32_t ArchivedFileLength(HANDLE file);

extern template class BasicArchiveDllBinding<char>;
extern template class BasicArchiveDllBinding<WCHAR>;
extern template class BasicArchiveSession<char>;
extern template class BasicArchiveSession<WCHAR>;
extern template class BasicArchiveFile<char>;
extern template class BasicArchiveFile<WCHAR>;
extern template bool MountFolderArchives<char>(BasicArchiveSession<char>&, const char*);
extern template bool MountFolderArchives<WCHAR>(BasicArchiveSession<WCHAR>&, const WCHAR*);

// The desktop binding of Vxa32 (8-bit paths).
using ArchiveDllBinding = BasicArchiveDllBinding<char>;
using ArchiveSession = BasicArchiveSession<char>;
using ArchiveFile = BasicArchiveFile<char>;
