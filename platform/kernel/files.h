// Win32 file and folder functions over POSIX: opening, reading and writing files through handles, folder and
// attribute operations, directory search, temporary names, copies, disk space and C stdio opening of Win32 paths.
// Everything in the system that touches a file by a Win32 path comes through here (paths.h does the mapping).
//
// Deliberate differences from Win32:
// - Share modes are accepted and ignored: nothing in the system depends on a sharing violation.
// - FILE_FLAG_NO_BUFFERING and FILE_FLAG_OVERLAPPED are accepted; I/O is always synchronous and buffered by the
//   host (callers that cannot work synchronously test the flag and refuse it themselves).
// - FILE_FLAG_DELETE_ON_CLOSE removes the file when the last reference to its handle's object goes away.
// - There are no 8.3 names: GetShortPathName returns the long name and cAlternateFileName is empty.
// - FILE_ATTRIBUTE_READONLY is the owner's write permission bit; other attributes are not stored.
// - A symbolic link is a reparse point: directory search reports it with FILE_ATTRIBUTE_REPARSE_POINT beside the
//   attributes of what it points at (FILE_ATTRIBUTE_DIRECTORY for a folder link), as Win32 reports a symbolic link;
//   a dangling link is a reparse point alone. GetFileAttributes follows the link.
// - Creation times come from the host's birth time where it records one, else from the modification time, and
//   cannot be set (SetFileTime sets access and write times).
// - Directory search skips names it cannot hand back intact instead of handing back a cut or altered name that
//   would name nothing: names longer than MAX_PATH - 1 characters, names that are not valid UTF-8 on disk, and
//   for the 8-bit functions names with characters outside Windows-1252.
// - A path with a leading separator in an 8-bit function is a host path; so is one in a wide function when no
//   device root is set. A drive-relative "C:name" starts at the drive's root: there is one current directory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/errors.h"
#include "platform/kernel/stream_object.h"
#include "platform/kernel/types.h"

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_EXECUTE = 0x20000000;
constexpr DWORD GENERIC_ALL = 0x10000000;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD FILE_ATTRIBUTE_OFFLINE = 0x1000;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

constexpr DWORD PROGRESS_CONTINUE = 0;
constexpr DWORD PROGRESS_CANCEL = 1;
constexpr DWORD PROGRESS_STOP = 2;
constexpr DWORD PROGRESS_QUIET = 3;
constexpr DWORD CALLBACK_CHUNK_FINISHED = 0;
constexpr DWORD CALLBACK_STREAM_SWITCH = 1;
constexpr DWORD COPY_FILE_FAIL_IF_EXISTS = 0x1;

struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

// Called after each chunk of a CopyFileEx; returns one of the PROGRESS_ codes.
using LPPROGRESS_ROUTINE = DWORD (*)(LARGE_INTEGER total_file_size, LARGE_INTEGER total_bytes_transferred,
                                     LARGE_INTEGER stream_size, LARGE_INTEGER stream_bytes_transferred,
                                     DWORD stream_number, DWORD callback_reason, HANDLE source_file,
                                     HANDLE destination_file, LPVOID data);

// Opening. "COM<n>:" opens serial port n (serial.h); everything else is a disk file. A folder cannot be opened.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES security, DWORD creation,
                   DWORD flags_and_attributes, HANDLE template_file);
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES security, DWORD creation,
                   DWORD flags_and_attributes, HANDLE template_file);

// I/O on any stream handle (files, serial ports). `overlapped` must be null. A read at end of file succeeds with 0.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped);
BOOL FlushFileBuffers(HANDLE file);

// Returns the new position's low part (high part through `distance_high`), or INVALID_SET_FILE_POINTER with the
// last error set; a valid position whose low part is 0xFFFFFFFF leaves the last error at NO_ERROR. Positions past
// the end are allowed; a negative result fails with ERROR_INVALID_PARAMETER.
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD method);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER new_position, DWORD method);
DWORD GetFileSize(HANDLE file, LPDWORD size_high);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
// Sets the length to the current position: truncates, or extends with zero bytes.
BOOL SetEndOfFile(HANDLE file);
BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME last_access, LPFILETIME last_write);
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* last_access, const FILETIME* last_write);

// Files and folders by name.
BOOL DeleteFileA(LPCSTR name);
BOOL DeleteFileW(LPCWSTR name);
// Never replaces an existing target (ERROR_ALREADY_EXISTS); a case-only rename of one file works.
BOOL MoveFileA(LPCSTR existing, LPCSTR target);
BOOL MoveFileW(LPCWSTR existing, LPCWSTR target);
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;
// With MOVEFILE_REPLACE_EXISTING a file replaces an existing file in one step (writers finish a temporary file
// and move it over the old one); a read-only or folder target is refused. Without it, MoveFile's rules.
BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags);
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);
// Copies through a temporary name in the target folder and renames it, so a failed copy leaves no half file.
BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL fail_if_exists);
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL fail_if_exists);
// A copy stopped by the routine (PROGRESS_CANCEL or PROGRESS_STOP) or by *cancel becoming TRUE removes the partial
// target and fails with ERROR_REQUEST_ABORTED.
BOOL CopyFileExA(LPCSTR existing, LPCSTR target, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel,
                 DWORD copy_flags);
BOOL CopyFileExW(LPCWSTR existing, LPCWSTR target, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel,
                 DWORD copy_flags);
BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security);
BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryA(LPCSTR name);
BOOL RemoveDirectoryW(LPCWSTR name);
DWORD GetFileAttributesA(LPCSTR name);
DWORD GetFileAttributesW(LPCWSTR name);
// Only FILE_ATTRIBUTE_READONLY changes anything (the owner's write bit).
BOOL SetFileAttributesA(LPCSTR name, DWORD attributes);
BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes);

// Disk space of the volume holding `folder` (null: the current directory).
BOOL GetDiskFreeSpaceExA(LPCSTR folder, PULARGE_INTEGER available_to_caller, PULARGE_INTEGER total,
                         PULARGE_INTEGER total_free);
BOOL GetDiskFreeSpaceExW(LPCWSTR folder, PULARGE_INTEGER available_to_caller, PULARGE_INTEGER total,
                         PULARGE_INTEGER total_free);
// Bytes per sector is the host's preferred I/O size (st_blksize), or 512 when it reports none.
BOOL GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectors_per_cluster, LPDWORD bytes_per_sector, LPDWORD free_clusters,
                       LPDWORD total_clusters);
BOOL GetDiskFreeSpaceW(LPCWSTR root, LPDWORD sectors_per_cluster, LPDWORD bytes_per_sector, LPDWORD free_clusters,
                       LPDWORD total_clusters);
// DRIVE_CDROM when the `drive.<x>.type` setting says "cdrom", DRIVE_NO_ROOT_DIR for a drive without a folder,
// else DRIVE_FIXED.
UINT GetDriveTypeA(LPCSTR root);
UINT GetDriveTypeW(LPCWSTR root);

// Names.
DWORD GetTempPathA(DWORD size, LPSTR buffer);
DWORD GetTempPathW(DWORD size, LPWSTR buffer);
// Creates "<folder>\<prefix up to 3 characters><hex>.tmp" exclusively and returns the number used; with a
// non-zero `unique` only forms the name.
UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name);
UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name);
DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* file_part);
DWORD GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* file_part);
DWORD GetShortPathNameA(LPCSTR long_path, LPSTR short_path, DWORD size);
// The file name with extension, without folder. 0 on success, the needed size when the buffer is too small,
// negative on a bad name.
short GetFileTitleA(LPCSTR file, LPSTR title, WORD size);
BOOL SetCurrentDirectoryA(LPCSTR name);
BOOL SetCurrentDirectoryW(LPCWSTR name);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);

// Directory search. Patterns use `*` and `?` without regard to case; "*.*" also matches names without a dot;
// "." and ".." are reported in folders other than a root; a pattern without wildcards finds that one entry.
// Entries come in directory order. Search handles are kernel handles closed by FindClose.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE find);

// C runtime. Modes 0 (exists), 2 (write), 4 (read), 6 (both); 0 on success, -1 otherwise.
int _access(const char* path, int mode);
int _waccess(const WCHAR* path, int mode);
// fopen of a Win32 path with a UTF-16 mode ("rt", "w+b"). The 8-bit stream functions see the bytes as they are;
// the wide text functions of wcrt.h translate "\r\n" for streams opened in text mode ("t", or no "b").
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);

namespace platform {

// fopen of an 8-bit Win32 path; the mode as for _wfopen.
FILE* OpenCFile(const char* path, const char* mode);

// Removes what lies at the 8-bit Win32 path `path`, a folder with everything in it; true when nothing is left
// there. A symbolic link, at `path` or anywhere below, goes as a name: what it points at is never looked into.
// Read-only files go too (callers that keep them refuse the removal before). Each entry is removed through its
// open folder by the name the folder listed, without a look at it first: a file takes one call, a folder five
// (open, two listing calls, close, remove).
bool RemoveTree(const char* path);

// One entry of a folder as its listing names it, the entry itself not looked at.
struct ListedEntry {
  std::string name;        // as FindFirstFileA hands it back
  bool is_link = false;    // a symbolic link, dangling or not
  bool is_folder = false;  // a real folder (a link to one is a link)
};
// The entries of the folder at the 8-bit Win32 path `folder` but "." and "..", named and chosen as a search of
// folder + "\\*" names them and in its order, for a caller that needs no more of each entry than its name and kind:
// one open and one listing, no entry looked at (where the file system's listing gives no kinds, each entry is
// looked at once). False with the last error set when `folder` names no folder that can be searched.
bool ListFolderA(const std::string& folder, std::vector<ListedEntry>* entries);

// What the file functions and directory search report about a host file: attributes as above, the size and the
// three times. Follows symbolic links. Returns false with errno set when the host cannot tell.
struct HostFileInfo {
  DWORD attributes;
  uint64_t size;
  FILETIME creation;
  FILETIME last_access;
  FILETIME last_write;
};
bool QueryHostFile(const std::string& host_path, HostFileInfo* info);
bool QueryHostFile(int fd, HostFileInfo* info);
// The same for the entry `name` of the open folder `folder_fd` (AT_FDCWD: `name` is a host path). Without
// `follow_links` a symbolic link is described itself and `is_link` (when given) tells whether the entry is one. A
// folder search describes its entries through its open folder: the kernel looks up one name, not the whole path.
bool QueryHostEntry(int folder_fd, const char* name, bool follow_links, HostFileInfo* info, bool* is_link = nullptr);

// Reads up to `size` bytes of a disk-file handle at byte `offset` in one call, without moving the handle's file
// pointer (a paged reader that places every read itself saves the seek). `read` holds the count, fewer at the end of
// the file; false with the last error set for a handle that is no disk file or was opened without read access.
BOOL ReadFileAt(HANDLE file, uint64_t offset, LPVOID buffer, DWORD size, LPDWORD read);

// The length a disk file had when `file` was opened (after the open's own truncation), as the open learnt it: for a
// reader that takes the length right after opening, without asking the host again. Writes through any handle
// since are not seen; GetFileSize asks the host. False with the last error set for a handle that is no disk file.
BOOL GetFileSizeAtOpen(HANDLE file, uint64_t* size);

// The kernel object behind a disk-file handle.
class FileObject : public StreamObject {
 public:
  // Takes ownership of `fd`. `host_path` is kept for FILE_FLAG_DELETE_ON_CLOSE; `size_at_open` is the length the
  // open found.
  FileObject(int fd, std::string host_path, DWORD access, bool delete_on_close, uint64_t size_at_open = 0);
  ~FileObject() override;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  bool Read(void* buffer, DWORD size, DWORD* transferred) override;
  // Read at `offset` without moving the file pointer.
  bool ReadAt(uint64_t offset, void* buffer, DWORD size, DWORD* transferred);
  bool Write(const void* buffer, DWORD size, DWORD* transferred) override;
  bool Flush() override;
  int Descriptor() const override { return m_fd; }
  const std::string& HostPath() const { return m_host_path; }
  DWORD Access() const { return m_access; }
  // O_RDONLY, O_WRONLY or O_RDWR: how the descriptor was opened.
  int AccessMode() const;
  uint64_t SizeAtOpen() const { return m_size_at_open; }

 private:
  int m_fd;
  std::string m_host_path;
  DWORD m_access;
  bool m_delete_on_close;
  uint64_t m_size_at_open;
};

}  // namespace platform
