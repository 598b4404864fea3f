// Files and folders by name: delete, move, copy (with progress and cancel), create and remove folders, and the
// attributes. Writers that replace a file and tools that copy maps rely on the no-half-file and no-replace rules.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/kernel/codepage.h"
#include "platform/kernel/files.h"
#include "platform/kernel/folder_entries.h"
#include "platform/kernel/new_names.h"
#include "platform/kernel/paths.h"

namespace platform {

namespace {

bool WriteProtected(const struct stat& info) { return (info.st_mode & S_IWUSR) == 0; }

BOOL DeleteHost(const std::string& host_path) {
  if (host_path.empty()) return FALSE;
  struct stat info;
  if (lstat(host_path.c_str(), &info) != 0) {
    SetLastErrorForPath(host_path);
    return FALSE;
  }
  // A folder is not a file, and a read-only file stays: both as Win32 refuses them.
  if (S_ISDIR(info.st_mode) || (!S_ISLNK(info.st_mode) && WriteProtected(info))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(host_path.c_str()) != 0) {
    SetLastErrorForPath(host_path);
    return FALSE;
  }
  return TRUE;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string FolderOf(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

std::string NameOf(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

// Renames without ever replacing `target`. Returns 0 or an errno value.
int RenameNoReplace(const std::string& source, const std::string& target, bool is_directory) {
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // The file system cannot rename without replacing: a hard link fails on an existing name, so files stay safe.
  // Folders, and files on file systems without hard links, fall back to a check and a rename in two steps.
  if (!is_directory) {
    if (link(source.c_str(), target.c_str()) == 0) {
      if (unlink(source.c_str()) != 0) {
        const int error = errno;
        unlink(target.c_str());
        return error;
      }
      return 0;
    }
    if (errno != EPERM && errno != ENOTSUP) return errno;
  }
  struct stat info;
  if (lstat(target.c_str(), &info) == 0) return EEXIST;
  return rename(source.c_str(), target.c_str()) == 0 ? 0 : errno;
}

struct CopyProgress {
  LPPROGRESS_ROUTINE routine = nullptr;
  LPVOID data = nullptr;
  LPBOOL cancel = nullptr;
};

// How a copy treats the name it writes.
enum class CopyTarget {
  kReplace,       // an existing writable file there is replaced
  kFailIfExists,  // an existing name fails the copy before anything is written
  kNew,           // a name its caller knows to be new is not looked at: taken after all, it fails the copy at the end
};

// Copies the file open as `in` (host path `source`; closed in every case) to `target` through a temporary name in
// the target's folder. `retarget`, when given, maps the target again where the temporary file cannot be made beside
// it (a target given as written whose folder may be there under another spelling); "" when the mapping refused it.
// Sets the last error and returns false on failure; nothing is left behind then.
bool CopyOpened(int in, const std::string& source, std::string target, CopyTarget kind, const CopyProgress& progress,
                bool writable, const std::function<std::string()>& retarget = {}) {
  HANDLE in_handle = NewHandle(std::make_shared<FileObject>(in, source, GENERIC_READ, false));
  struct stat source_info;
  if (fstat(in, &source_info) != 0 || S_ISDIR(source_info.st_mode)) {
    SetLastError(S_ISDIR(source_info.st_mode) ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno));
    CloseHandle(in_handle);
    return false;
  }
  struct stat target_info;
  if (kind != CopyTarget::kNew && lstat(target.c_str(), &target_info) == 0) {
    if (kind == CopyTarget::kFailIfExists) {
      SetLastError(ERROR_FILE_EXISTS);
      CloseHandle(in_handle);
      return false;
    }
    if (S_ISDIR(target_info.st_mode) || WriteProtected(target_info)) {
      SetLastError(ERROR_ACCESS_DENIED);
      CloseHandle(in_handle);
      return false;
    }
  }

  std::string temporary;
  const auto open_temporary = [&temporary](const std::string& beside) {
    temporary = FolderOf(beside) + "/." + NameOf(beside) + ".copy-XXXXXX";
    return mkostemp(temporary.data(), O_CLOEXEC);
  };
  int out = open_temporary(target);
  if (out < 0 && retarget) {
    const int error = errno;
    std::string mapped = retarget();
    if (mapped.empty()) {
      CloseHandle(in_handle);
      return false;
    }
    errno = error;
    if (mapped != target) {
      target = std::move(mapped);
      out = open_temporary(target);
    }
  }
  if (out < 0) {
    SetLastErrorForPath(target);
    CloseHandle(in_handle);
    return false;
  }
  HANDLE out_handle = NewHandle(std::make_shared<FileObject>(out, temporary, GENERIC_WRITE, false));
  auto fail = [&](DWORD code) {
    CloseHandle(out_handle);
    CloseHandle(in_handle);
    unlink(temporary.c_str());
    SetLastError(code);
    return false;
  };

  LARGE_INTEGER total;
  total.QuadPart = source_info.st_size;
  LARGE_INTEGER copied;
  copied.QuadPart = 0;
  bool quiet = progress.routine == nullptr;
  auto report = [&](DWORD reason) {
    if (progress.cancel != nullptr && *progress.cancel) return false;
    if (quiet) return true;
    const DWORD answer =
        progress.routine(total, copied, total, copied, 1, reason, in_handle, out_handle, progress.data);
    if (answer == PROGRESS_QUIET) quiet = true;
    return answer == PROGRESS_CONTINUE || answer == PROGRESS_QUIET;
  };
  if (!report(CALLBACK_STREAM_SWITCH)) return fail(ERROR_REQUEST_ABORTED);

  // 1 MiB chunks: large enough for full-speed copies of map files, small enough for a responsive progress bar. A
  // smaller file takes a smaller buffer (no less than 64 KiB: a size of 0 may hide content), which is never cleared,
  // as every byte written was read into it first.
  const size_t buffer_size = static_cast<size_t>(std::clamp<off_t>(source_info.st_size, 64 << 10, 1 << 20));
  const std::unique_ptr<char[]> buffer(new char[buffer_size]);
  while (true) {
    const ssize_t count = read(in, buffer.get(), buffer_size);
    if (count < 0) {
      if (errno == EINTR) continue;
      return fail(ErrorFromErrno(errno));
    }
    if (count == 0) break;
    for (ssize_t done = 0; done < count;) {
      const ssize_t written = write(out, buffer.get() + done, static_cast<size_t>(count - done));
      if (written < 0) {
        if (errno == EINTR) continue;
        return fail(ErrorFromErrno(errno));
      }
      done += written;
    }
    copied.QuadPart += count;
    if (!report(CALLBACK_CHUNK_FINISHED)) return fail(ERROR_REQUEST_ABORTED);
  }

  // The copy keeps the source's permissions (so its read-only attribute, unless asked to be writable) and its
  // times, as Win32 copies do.
  const struct timespec times[2] = {source_info.st_atim, source_info.st_mtim};
  const mode_t mode = (source_info.st_mode & 07777) | (writable ? S_IWUSR : 0);
  if (fchmod(out, mode) != 0 || futimens(out, times) != 0 || fsync(out) != 0) {
    return fail(ErrorFromErrno(errno));
  }
  CloseHandle(out_handle);
  CloseHandle(in_handle);
  int error = 0;
  if (kind != CopyTarget::kReplace) {
    error = RenameNoReplace(temporary, target, false);
  } else if (rename(temporary.c_str(), target.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    unlink(temporary.c_str());
    SetLastError(error == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(error));
    return false;
  }
  return true;
}

// Copies the file at host path `source` to `target`, which must not exist (see CopyOpened).
bool CopyHostToNewName(const std::string& source, const std::string& target) {
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    SetLastErrorForPath(source);
    return false;
  }
  return CopyOpened(in, source, target, CopyTarget::kFailIfExists, CopyProgress{}, false);
}

// WithExistingHostPath for an A or W name (null: ERROR_INVALID_PARAMETER).
template <class Char>
int WithExistingName(const Char* name, const std::function<int(const std::string&)>& call, std::string* host) {
  host->clear();
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if constexpr (std::is_same_v<Char, char>) {
    return WithExistingHostPath(Cp1252ToUtf16(name), false, call, host);
  } else {
    return WithExistingHostPath(std::u16string_view(name), true, call, host);
  }
}

// Opens the file a copy reads: the name as written first, so an existing file costs the open alone. -1 with the last
// error set when there is none.
template <class Char>
int OpenCopySource(const Char* existing, std::string* host) {
  return WithExistingName(existing, [](const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); },
                          host);
}

// What a move or a replace moves: its host path and what lies there, a link not followed. The path as written is
// looked at first (WithExistingHostPath), so that one look both finds the source and describes it.
struct MoveSource {
  std::string host;
  struct stat info {};
  bool found = false;
};

template <class Char>
MoveSource FindMoveSource(const Char* existing) {
  MoveSource source;
  const auto look = [&source](const std::string& host) { return lstat(host.c_str(), &source.info); };
  source.found = WithExistingName(existing, look, &source.host) >= 0;
  return source;
}

BOOL MoveHost(const MoveSource& found, const std::string& resolved_target, const std::string& named_target) {
  if (resolved_target.empty() || named_target.empty() || !found.found) return FALSE;
  const std::string& source = found.host;
  const struct stat& source_info = found.info;
  const bool is_directory = S_ISDIR(source_info.st_mode);
  // A target the mapping found under another letter case is looked at before the rename; one kept as named only
  // when the rename finds its name taken, as a new name (the common case) needs no look.
  int error = resolved_target == named_target ? RenameNoReplace(source, named_target, is_directory) : EEXIST;
  if (error == 0) return TRUE;
  if (error == EEXIST) {
    // The target may exist under another letter case; it is the same name then, unless it is the source itself
    // (a case-only rename).
    struct stat target_info;
    if (lstat(resolved_target.c_str(), &target_info) == 0) {
      if (!SameFile(source_info, target_info)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
      }
      if (source == named_target) return TRUE;
      if (rename(source.c_str(), named_target.c_str()) != 0) {
        SetLastErrorForPath(named_target);
        return FALSE;
      }
      return TRUE;
    }
    error = RenameNoReplace(source, named_target, is_directory);
    if (error == 0) return TRUE;
  }
  if (error == EXDEV && !is_directory) {
    // Another volume: a file moves by copy and delete, a folder cannot move.
    if (!CopyHostToNewName(source, named_target)) return FALSE;
    if (unlink(source.c_str()) != 0) {
      SetLastErrorFromErrno();
      return FALSE;
    }
    return TRUE;
  }
  errno = error;
  if (error == EEXIST) {
    SetLastError(ERROR_ALREADY_EXISTS);
  } else {
    SetLastErrorForPath(named_target);
  }
  return FALSE;
}

// Replaces an existing target file in one rename; the source must be a file.
BOOL ReplaceHost(const MoveSource& found, const std::string& resolved_target, const std::string& named_target) {
  if (resolved_target.empty() || named_target.empty() || !found.found) return FALSE;
  const std::string& source = found.host;
  const struct stat& source_info = found.info;
  struct stat target_info;
  if (lstat(resolved_target.c_str(), &target_info) != 0) return MoveHost(found, resolved_target, named_target);
  if (S_ISDIR(source_info.st_mode) || S_ISDIR(target_info.st_mode) || (target_info.st_mode & 0222) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (rename(source.c_str(), resolved_target.c_str()) != 0) {
    SetLastErrorForPath(resolved_target);
    return FALSE;
  }
  return TRUE;
}

// A move of `existing` to `target` (replacing an existing file when `replace`). The source is found first, so that
// a target the mapping refuses leaves its own last error.
template <class Char>
BOOL Move(const Char* existing, const Char* target, bool replace) {
  const MoveSource source = FindMoveSource(existing);
  const std::string resolved = HostPath(target);
  const std::string named = HostPath(target, LastComponent::kAsNamed);
  return replace ? ReplaceHost(source, resolved, named) : MoveHost(source, resolved, named);
}

BOOL CreateDirectoryHost(const std::string& host_path) {
  if (host_path.empty()) return FALSE;
  if (mkdir(host_path.c_str(), 0777) != 0) {
    SetLastErrorForPath(host_path);
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryHost(const std::string& host_path) {
  if (host_path.empty()) return FALSE;
  if (rmdir(host_path.c_str()) != 0) {
    if (errno == EEXIST) errno = ENOTEMPTY;
    SetLastErrorForPath(host_path);
    return FALSE;
  }
  return TRUE;
}

DWORD AttributesHost(const std::string& host_path) {
  if (host_path.empty()) return INVALID_FILE_ATTRIBUTES;
  HostFileInfo info;
  if (!QueryHostFile(host_path, &info)) {
    SetLastErrorForPath(host_path);
    return INVALID_FILE_ATTRIBUTES;
  }
  return info.attributes;
}

BOOL SetAttributesHost(const std::string& host_path, DWORD attributes) {
  if (host_path.empty()) return FALSE;
  struct stat info;
  if (stat(host_path.c_str(), &info) != 0) {
    SetLastErrorForPath(host_path);
    return FALSE;
  }
  mode_t mode = info.st_mode & 07777;
  // Read-only takes every write bit away; clearing it gives the owner write access back.
  mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
  if (chmod(host_path.c_str(), mode) != 0) {
    SetLastErrorForPath(host_path);
    return FALSE;
  }
  return TRUE;
}

template <class Char>
BOOL CopyEx(const Char* existing, const Char* target, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel,
            DWORD copy_flags) {
  std::string source;
  const int in = OpenCopySource(existing, &source);
  if (in < 0) return FALSE;
  const std::string target_host = HostPath(target);
  if (target_host.empty()) {
    close(in);
    return FALSE;
  }
  const CopyTarget kind =
      (copy_flags & COPY_FILE_FAIL_IF_EXISTS) != 0 ? CopyTarget::kFailIfExists : CopyTarget::kReplace;
  return CopyOpened(in, source, target_host, kind, {progress, data, cancel}, (copy_flags & kCopyFileWritable) != 0)
             ? TRUE
             : FALSE;
}

// Removing a folder that another thread still writes into may meet entries made after the listing: a few rounds
// suffice, as nothing can be made in a folder once it is gone.
constexpr int kRemoveRounds = 8;

bool RemoveEntryAt(int parent, const char* name);
bool RemoveFolderAt(int parent, const char* name);

// Removes every entry the open folder `folder` lists.
void EmptyFolder(int folder) {
  ForEachFolderEntry(folder, [folder](const char* name, unsigned char type) {
    if (type == DT_DIR) {
      RemoveFolderAt(folder, name);
    } else {
      RemoveEntryAt(folder, name);
    }
  });
}

// Removes the folder `name` of the open folder `parent` (AT_FDCWD: `name` is a host path) with everything in it.
bool RemoveFolderAt(int parent, const char* name) {
  for (int round = 0; round < kRemoveRounds; ++round) {
    // Opened without following: a folder swapped for a link since it was listed is unlinked, never emptied.
    const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
      if (errno == ENOENT) return true;
      if (errno != ELOOP && errno != ENOTDIR) return false;
      if (unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
      if (errno != EISDIR) return false;
      continue;
    }
    EmptyFolder(folder);
    close(folder);
    if (unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
    if (errno != ENOTEMPTY && errno != EEXIST && errno != ENOTDIR) return false;
  }
  return false;
}

// Removes the entry `name` of the open folder `parent`, whatever it is: unlinked first, as most entries are files
// (the kernel refuses a folder with EISDIR, and the folder is then emptied and removed).
bool RemoveEntryAt(int parent, const char* name) {
  if (unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
  if (errno != EISDIR) return false;
  return RemoveFolderAt(parent, name);
}

}  // namespace

bool RemoveTree(const char* path) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Most trees removed are folders: the path is opened as one straight away (its name as written first), which
  // also finds it. Opened without following, as RemoveFolderAt opens its folders.
  std::string host_path;
  const int folder =
      OpenExistingHostPath(Cp1252ToUtf16(path), false, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, &host_path);
  if (host_path.empty()) return false;
  bool removed = false;
  if (folder >= 0) {
    EmptyFolder(folder);
    close(folder);
    // Entries made after the listing are left to the rounds of RemoveFolderAt.
    removed = unlinkat(AT_FDCWD, host_path.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT ||
              RemoveEntryAt(AT_FDCWD, host_path.c_str());
  } else {
    removed = RemoveEntryAt(AT_FDCWD, host_path.c_str());
  }
  if (removed) return true;
  SetLastErrorForPath(host_path);
  return false;
}

// A new name is taken as written first: its folder is looked at only when the call fails there (see
// HostPathAsWrittenA), and then the call is made again on the mapped path, which sets the last error.
BOOL CopyFileToNewNameA(LPCSTR existing, LPCSTR target, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel,
                        DWORD copy_flags) {
  std::string source;
  const int in = OpenCopySource(existing, &source);
  if (in < 0) return FALSE;
  const std::optional<std::string> as_written = HostPathAsWrittenA(target);
  const std::string first = as_written ? *as_written : HostPathA(target, LastComponent::kAsNamed);
  if (first.empty()) {
    close(in);
    return FALSE;
  }
  const auto mapped = [target]() { return HostPathA(target, LastComponent::kAsNamed); };
  return CopyOpened(in, source, first, CopyTarget::kNew, {progress, data, cancel},
                    (copy_flags & kCopyFileWritable) != 0, mapped)
             ? TRUE
             : FALSE;
}

BOOL CreateNewFolderA(LPCSTR name) {
  const std::optional<std::string> as_written = HostPathAsWrittenA(name);
  if (as_written && mkdir(as_written->c_str(), 0777) == 0) return TRUE;
  return CreateDirectoryHost(HostPathA(name, LastComponent::kAsNamed));
}

BOOL MoveToNewNameA(LPCSTR existing, LPCSTR target) {
  // A rename that succeeds on both names as written found the source under its own name and the target's folder,
  // as the mapping would have; it never replaces.
  const std::optional<std::string> from = HostPathAsWrittenA(existing);
  const std::optional<std::string> to = from ? HostPathAsWrittenA(target) : std::nullopt;
  if (to && renameat2(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), RENAME_NOREPLACE) == 0) return TRUE;
  const MoveSource source = FindMoveSource(existing);
  const std::string named = HostPathA(target, LastComponent::kAsNamed);
  return MoveHost(source, named, named);
}

}  // namespace platform

using platform::HostPathA;
using platform::HostPathW;
using platform::LastComponent;

BOOL DeleteFileA(LPCSTR name) { return platform::DeleteHost(HostPathA(name)); }
BOOL DeleteFileW(LPCWSTR name) { return platform::DeleteHost(HostPathW(name)); }

BOOL MoveFileA(LPCSTR existing, LPCSTR target) {
  return platform::Move(existing, target, false);
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR target) {
  return platform::Move(existing, target, false);
}

BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags) {
  if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return MoveFileA(existing, target);
  return platform::Move(existing, target, true);
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
  if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return MoveFileW(existing, target);
  return platform::Move(existing, target, true);
}

BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL fail_if_exists) {
  return platform::CopyEx(existing, target, nullptr, nullptr, nullptr, fail_if_exists ? COPY_FILE_FAIL_IF_EXISTS : 0);
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL fail_if_exists) {
  return platform::CopyEx(existing, target, nullptr, nullptr, nullptr, fail_if_exists ? COPY_FILE_FAIL_IF_EXISTS : 0);
}

BOOL CopyFileExA(LPCSTR existing, LPCSTR target, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel,
                 DWORD copy_flags) {
  return platform::CopyEx(existing, target, progress, data, cancel, copy_flags);
}

BOOL CopyFileExW(LPCWSTR existing, LPCWSTR target, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel,
                 DWORD copy_flags) {
  return platform::CopyEx(existing, target, progress, data, cancel, copy_flags);
}

BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES /*security*/) {
  return platform::CreateDirectoryHost(HostPathA(name));
}

BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES /*security*/) {
  return platform::CreateDirectoryHost(HostPathW(name));
}

BOOL RemoveDirectoryA(LPCSTR name) { return platform::RemoveDirectoryHost(HostPathA(name)); }
BOOL RemoveDirectoryW(LPCWSTR name) { return platform::RemoveDirectoryHost(HostPathW(name)); }
DWORD GetFileAttributesA(LPCSTR name) { return platform::AttributesHost(HostPathA(name)); }
DWORD GetFileAttributesW(LPCWSTR name) { return platform::AttributesHost(HostPathW(name)); }

BOOL SetFileAttributesA(LPCSTR name, DWORD attributes) {
  return platform::SetAttributesHost(HostPathA(name), attributes);
}

BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes) {
  return platform::SetAttributesHost(HostPathW(name), attributes);
}
