// Names and places: temporary folder and names, full and short path names, file titles, the current directory,
// drive types, disk space, _access and C stdio opening of Win32 paths.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/codepage.h"
#include "platform/kernel/files.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/wcrt.h"

namespace platform {

namespace {

// Win32 buffer convention: the length without the terminator on success, the size needed with it otherwise.
DWORD CopyOut(const std::string& text, DWORD size, LPSTR buffer) {
  if (buffer == nullptr || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

DWORD CopyOut(const std::u16string& text, DWORD size, LPWSTR buffer) {
  if (buffer == nullptr || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(text.size());
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

std::string CurrentHostFolder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string("/");
}

// The current directory in its Win32 form, as read from the host (UTF-8; HostTextA / HostTextW hand it out).
std::string CurrentDirectoryText(bool wide) { return Win32PathFromHost(CurrentHostFolder(), wide); }

std::u16string CurrentDirectory(bool wide) { return HostTextW(CurrentDirectoryText(wide)); }

// The Win32 full path of `path`, worked out from the text alone as Win32 does ("." and ".." removed, ".." stops
// at the root). A drive-relative "C:name" is taken from the drive's root: there is one current directory only.
std::u16string FullPath(std::u16string path, bool wide) {
  std::u16string root;
  std::u16string_view rest;
  if (path.size() >= 2 && path[1] == u':') {
    root = path.substr(0, 2) + u"\\";
    rest = std::u16string_view(path).substr(2);
  } else if (!path.empty() && IsSeparator(path[0])) {
    root = u"\\";
    rest = path;
  } else {
    std::u16string base = CurrentDirectory(wide);
    // The current directory is always absolute; the check keeps the recursion finite whatever it returns.
    if (base.empty() || !(IsSeparator(base[0]) || (base.size() >= 2 && base[1] == u':'))) base = u"\\" + base;
    if (!IsSeparator(base.back())) base += u'\\';
    return FullPath(base + path, wide);
  }
  const bool trailing = !rest.empty() && IsSeparator(rest.back());
  std::vector<std::u16string_view> parts;
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::u16string_view part = rest.substr(0, end);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    rest.remove_prefix(end == rest.size() ? end : end + 1);
  }
  std::u16string result = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result += u'\\';
    result += parts[i];
  }
  if (trailing && !parts.empty()) result += u'\\';
  return result;
}

size_t FilePartOffset(const std::u16string& full) {
  size_t offset = full.size();
  while (offset > 0 && !IsSeparator(full[offset - 1]) && full[offset - 1] != u':') --offset;
  return offset;
}

std::string HostTempFolder() {
  const char* folder = std::getenv("TMPDIR");
  std::string result = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

// The temporary folder in its Win32 form with a trailing separator (UTF-8; HostTextA / HostTextW hand it out).
std::string TempPath(bool wide) {
  if (wide && Setting("device_root")) {
    // The handheld keeps its temporary files in "\Temp" on the device.
    const std::string host = HostPathW(u"\\Temp");
    if (!host.empty()) mkdir(host.c_str(), 0777);
    return "\\Temp\\";
  }
  std::string path = Win32PathFromHost(HostTempFolder(), wide);
  if (path.empty() || !IsSeparator(static_cast<char16_t>(path.back()))) path += '\\';
  return path;
}

std::string HostPathOf(const std::u16string& path, bool wide) { return HostPathOfUtf16(path, wide); }

// Forms (and with unique == 0 creates) a temporary file name; returns the number used or 0 with the last error.
UINT TempFileName(const std::u16string& folder, const std::u16string& prefix, UINT unique, bool wide,
                  std::u16string* name) {
  std::u16string base = folder;
  if (!base.empty() && !IsSeparator(base.back()) && base.back() != u':') base += u'\\';
  base += prefix.substr(0, 3);
  auto form = [&](UINT number) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", number);
    return base + Utf8ToUtf16(hex) + u".tmp";
  };
  if (unique != 0) {
    *name = form(unique & 0xFFFF);
    return unique & 0xFFFF;
  }
  const std::string host_folder = HostPathOf(folder.empty() ? u"." : folder, wide);
  struct stat info;
  if (host_folder.empty()) return 0;
  if (stat(host_folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  // Numbers start at a per-process point and move on for every attempt, so threads and processes that ask at
  // the same time rarely collide; the exclusive create settles any collision that does happen.
  static std::atomic<unsigned> next{static_cast<unsigned>(getpid()) * 7919u +
                                    static_cast<unsigned>(std::time(nullptr))};
  for (unsigned attempt = 0; attempt < 0x10000; ++attempt) {
    const UINT number = next.fetch_add(1) & 0xFFFF;
    if (number == 0) continue;
    const std::u16string candidate = form(number);
    if (candidate.size() >= MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    const std::string host = HostPathOf(candidate, wide);
    if (host.empty()) return 0;
    const int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      SetLastErrorForPath(host);
      return 0;
    }
    close(fd);
    *name = candidate;
    return number;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

UINT DriveType(const std::u16string& root, bool wide) {
  if (root.size() >= 2 && root[1] == u':' && root[0] < 0x80) {
    const char letter = static_cast<char>(Cp1252Lower(static_cast<unsigned char>(root[0])));
    auto folder = Setting(std::string("drive.") + letter);
    struct stat info;
    if (!folder || folder->empty() || stat(folder->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return DRIVE_NO_ROOT_DIR;
    }
    const std::string type = Setting(std::string("drive.") + letter + ".type", "fixed");
    if (type == "cdrom") return DRIVE_CDROM;
    if (type == "removable") return DRIVE_REMOVABLE;
    if (type == "remote") return DRIVE_REMOTE;
    if (type == "ramdisk") return DRIVE_RAMDISK;
    return DRIVE_FIXED;
  }
  const std::string host = HostPathOfUtf16(root, wide);
  struct stat info;
  if (host.empty() || stat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return DRIVE_NO_ROOT_DIR;
  return DRIVE_FIXED;
}

BOOL DiskFreeSpaceEx(const std::string& host, PULARGE_INTEGER available, PULARGE_INTEGER total,
                     PULARGE_INTEGER total_free) {
  if (host.empty()) return FALSE;
  struct statvfs volume;
  if (statvfs(host.c_str(), &volume) != 0) {
    SetLastErrorForPath(host);
    return FALSE;
  }
  uint64_t free_bytes = uint64_t{volume.f_bavail} * volume.f_frsize;
  uint64_t all_free_bytes = uint64_t{volume.f_bfree} * volume.f_frsize;
  uint64_t total_bytes = uint64_t{volume.f_blocks} * volume.f_frsize;
  // Tests and demos pretend a volume of a chosen fullness; a value that is not a plain number is ignored.
  if (const std::optional<std::string> fixed = Setting("disk.free_bytes")) {
    uint64_t value = 0;
    const char* first = fixed->data();
    const char* last = first + fixed->size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (!fixed->empty() && error == std::errc() && end == last) {
      free_bytes = all_free_bytes = value;
      total_bytes = std::max(total_bytes, value);
    }
  }
  if (available != nullptr) available->QuadPart = free_bytes;
  if (total != nullptr) total->QuadPart = total_bytes;
  if (total_free != nullptr) total_free->QuadPart = all_free_bytes;
  return TRUE;
}

BOOL DiskFreeSpace(const std::string& host, LPDWORD sectors_per_cluster, LPDWORD bytes_per_sector,
                   LPDWORD free_clusters, LPDWORD total_clusters) {
  if (host.empty()) return FALSE;
  struct statvfs volume;
  struct stat info;
  if (statvfs(host.c_str(), &volume) != 0 || stat(host.c_str(), &info) != 0) {
    SetLastErrorForPath(host);
    return FALSE;
  }
  const uint64_t sector = info.st_blksize > 0 ? static_cast<uint64_t>(info.st_blksize) : 512;
  auto clusters = [&](uint64_t blocks) {
    const uint64_t count = blocks * volume.f_frsize / sector;
    return static_cast<DWORD>(count > 0xFFFFFFFFu ? 0xFFFFFFFFu : count);
  };
  if (sectors_per_cluster != nullptr) *sectors_per_cluster = 1;
  if (bytes_per_sector != nullptr) *bytes_per_sector = static_cast<DWORD>(sector);
  if (free_clusters != nullptr) *free_clusters = clusters(volume.f_bavail);
  if (total_clusters != nullptr) *total_clusters = clusters(volume.f_blocks);
  return TRUE;
}

int Access(const std::string& host, int mode) {
  if ((mode & ~6) != 0) {
    errno = EINVAL;
    return -1;
  }
  if (host.empty()) {
    errno = ENOENT;
    return -1;
  }
  if ((mode & 2) != 0) {
    // Write access follows the read-only attribute even for a privileged host user.
    struct stat info;
    if (stat(host.c_str(), &info) != 0) return -1;
    if ((info.st_mode & S_IWUSR) == 0) {
      errno = EACCES;
      return -1;
    }
  }
  const int wanted = ((mode & 2) != 0 ? W_OK : 0) | ((mode & 4) != 0 ? R_OK : 0);
  return access(host.c_str(), wanted == 0 ? F_OK : wanted);
}

// Access of what a Win32 path names: the path as written is asked first, so a name that is there costs one call.
int AccessExisting(std::u16string_view path, bool wide, int mode) {
  if ((mode & ~6) != 0) {
    errno = EINVAL;
    return -1;
  }
  std::string host;
  const int result =
      WithExistingHostPath(path, wide, [mode](const std::string& mapped) { return Access(mapped, mode); }, &host);
  // A path the mapping refused names nothing.
  if (result < 0 && host.empty()) errno = ENOENT;
  return result;
}

// fopen of the Win32 path `path` (UTF-16, the A or W functions' rules as `wide` says).
FILE* OpenStream(std::u16string_view path, bool wide, std::string_view mode) {
  std::string host_mode;
  bool writes = false;
  for (char c : mode.substr(0, mode.find(','))) {
    // "t" (text) has no meaning here and the CRT's extension letters are hints; ", ccs=..." encodings are the
    // wide-text functions' business.
    if (c == 'r' || c == 'w' || c == 'a' || c == '+' || c == 'b' || c == 'x') host_mode += c;
    if (c == 'w' || c == 'a' || c == '+') writes = true;
  }
  if (!writes && !host_mode.empty() && host_mode[0] == 'r') {
    // Reading an existing file: the name as written is tried first, the mapping only when it finds nothing.
    std::string host;
    const int fd = OpenExistingHostPath(path, wide, O_RDONLY | O_CLOEXEC, &host);
    if (fd < 0) {
      if (host.empty()) errno = ENOENT;
      return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
      close(fd);
      errno = EACCES;
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    FILE* file = fdopen(fd, host_mode.c_str());
    if (file == nullptr) {
      SetLastErrorFromErrno();
      close(fd);
    }
    return file;
  }
  const std::string host = HostPathOfUtf16(path, wide);
  if (host_mode.empty() || host.empty()) {
    errno = host.empty() ? ENOENT : EINVAL;
    return nullptr;
  }
  host_mode += 'e';
  struct stat info;
  if (stat(host.c_str(), &info) == 0 && (S_ISDIR(info.st_mode) || (writes && (info.st_mode & S_IWUSR) == 0))) {
    errno = EACCES;
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  FILE* file = std::fopen(host.c_str(), host_mode.c_str());
  if (file == nullptr) SetLastErrorForPath(host);
  return file;
}

}  // namespace

FILE* OpenCFile(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  return OpenStream(Cp1252ToUtf16(path), false, mode);
}

}  // namespace platform

using platform::Cp1252ToUtf16;
using platform::Utf16ToCp1252;

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
  return platform::CopyOut(platform::HostTextA(platform::TempPath(false)), size, buffer);
}

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  return platform::CopyOut(platform::HostTextW(platform::TempPath(true)), size, buffer);
}

UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name) {
  if (folder == nullptr || name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string result;
  const UINT number =
      platform::TempFileName(Cp1252ToUtf16(folder), Cp1252ToUtf16(prefix ? prefix : ""), unique, false, &result);
  if (number != 0) platform::CopyOut(Utf16ToCp1252(result), MAX_PATH, name);
  return number;
}

UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name) {
  if (folder == nullptr || name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string result;
  const UINT number = platform::TempFileName(folder, prefix ? prefix : u"", unique, true, &result);
  if (number != 0) platform::CopyOut(result, MAX_PATH, name);
  return number;
}

DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* file_part) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  const std::u16string full = platform::FullPath(Cp1252ToUtf16(name), false);
  const DWORD result = platform::CopyOut(Utf16ToCp1252(full), size, buffer);
  if (file_part != nullptr && result < size) {
    const size_t offset = platform::FilePartOffset(full);
    *file_part = offset < full.size() ? buffer + offset : nullptr;
  }
  return result;
}

DWORD GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* file_part) {
  if (name == nullptr || *name == u'\0') {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  const std::u16string full = platform::FullPath(name, true);
  const DWORD result = platform::CopyOut(full, size, buffer);
  if (file_part != nullptr && result < size) {
    const size_t offset = platform::FilePartOffset(full);
    *file_part = offset < full.size() ? buffer + offset : nullptr;
  }
  return result;
}

DWORD GetShortPathNameA(LPCSTR long_path, LPSTR short_path, DWORD size) {
  if (long_path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string host = platform::HostPathA(long_path);
  struct stat info;
  if (host.empty()) return 0;
  if (stat(host.c_str(), &info) != 0) {
    platform::SetLastErrorForPath(host);
    return 0;
  }
  // No 8.3 names on this host: the long name is the short one.
  return platform::CopyOut(std::string(long_path), size, short_path);
}

short GetFileTitleA(LPCSTR file, LPSTR title, WORD size) {
  if (file == nullptr) return -1;
  std::string_view name(file);
  const size_t cut = name.find_last_of("\\/:");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  if (name.empty()) return -1;
  if (title == nullptr || name.size() + 1 > size) return static_cast<short>(name.size() + 1);
  std::memcpy(title, name.data(), name.size());
  title[name.size()] = '\0';
  return 0;
}

BOOL SetCurrentDirectoryA(LPCSTR name) {
  const std::string host = platform::HostPathA(name);
  if (host.empty()) return FALSE;
  if (chdir(host.c_str()) != 0) {
    platform::SetLastErrorForPath(host);
    return FALSE;
  }
  return TRUE;
}

BOOL SetCurrentDirectoryW(LPCWSTR name) {
  const std::string host = platform::HostPathW(name);
  if (host.empty()) return FALSE;
  if (chdir(host.c_str()) != 0) {
    platform::SetLastErrorForPath(host);
    return FALSE;
  }
  return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  return platform::CopyOut(platform::HostTextA(platform::CurrentDirectoryText(false)), size, buffer);
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  return platform::CopyOut(platform::HostTextW(platform::CurrentDirectoryText(true)), size, buffer);
}

UINT GetDriveTypeA(LPCSTR root) {
  if (root == nullptr) return DRIVE_FIXED;
  return platform::DriveType(Cp1252ToUtf16(root), false);
}

UINT GetDriveTypeW(LPCWSTR root) {
  if (root == nullptr) return DRIVE_FIXED;
  return platform::DriveType(root, true);
}

BOOL GetDiskFreeSpaceExA(LPCSTR folder, PULARGE_INTEGER available_to_caller, PULARGE_INTEGER total,
                         PULARGE_INTEGER total_free) {
  return platform::DiskFreeSpaceEx(folder ? platform::HostPathA(folder) : std::string("."), available_to_caller, total,
                                   total_free);
}

BOOL GetDiskFreeSpaceExW(LPCWSTR folder, PULARGE_INTEGER available_to_caller, PULARGE_INTEGER total,
                         PULARGE_INTEGER total_free) {
  return platform::DiskFreeSpaceEx(folder ? platform::HostPathW(folder) : std::string("."), available_to_caller, total,
                                   total_free);
}

BOOL GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectors_per_cluster, LPDWORD bytes_per_sector, LPDWORD free_clusters,
                       LPDWORD total_clusters) {
  return platform::DiskFreeSpace(root ? platform::HostPathA(root) : std::string("."), sectors_per_cluster,
                                 bytes_per_sector, free_clusters, total_clusters);
}

BOOL GetDiskFreeSpaceW(LPCWSTR root, LPDWORD sectors_per_cluster, LPDWORD bytes_per_sector, LPDWORD free_clusters,
                       LPDWORD total_clusters) {
  return platform::DiskFreeSpace(root ? platform::HostPathW(root) : std::string("."), sectors_per_cluster,
                                 bytes_per_sector, free_clusters, total_clusters);
}

int _access(const char* path, int mode) {
  if (path == nullptr) {
    errno = EINVAL;
    return -1;
  }
  return platform::AccessExisting(Cp1252ToUtf16(path), false, mode);
}

int _waccess(const WCHAR* path, int mode) {
  if (path == nullptr) {
    errno = EINVAL;
    return -1;
  }
  return platform::AccessExisting(path, true, mode);
}

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
  if (path == nullptr || mode == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  const std::string narrow_mode = Utf16ToCp1252(mode);
  FILE* file = platform::OpenStream(path, true, narrow_mode);
  // The wide text functions translate line ends for text streams: a "t" mode, or one without "b".
  if (file) platform::MarkWideTextStream(file, narrow_mode.find('b') == std::string::npos);
  return file;
}
