// Atomic replacement of a file's contents: temporary file beside the target, sync, rename, sync the folder. A
// writer holds an exclusive lock on its temporary file from creation to rename; a temporary file nobody holds
// belongs to a killed run and may go.

#include "platform/kernel/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/kernel/errors.h"
#include "platform/kernel/paths.h"

namespace platform {

namespace {

constexpr int kNoFault = -1;
std::atomic<int> g_fault_step{kNoFault};
// Calls of the faulty step still to pass before the one that fails.
std::atomic<int> g_fault_countdown{0};

bool FaultAt(ReplaceStep step) {
  if (g_fault_step.load() != static_cast<int>(step)) return false;
  if (g_fault_countdown.fetch_sub(1) != 0) return false;
  g_fault_step.store(kNoFault);
  SetLastError(ERROR_WRITE_FAULT);
  return true;
}

// The permissions a newly created file gets: what open(O_CREAT, requested) would give. The umask is read from
// /proc, because umask() can only be read by changing it, which races with other threads creating files.
mode_t NewFileMode(mode_t requested) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      const unsigned long mask = std::strtoul(line.c_str() + 6, nullptr, 8);
      return static_cast<mode_t>(requested & ~mask);
    }
  }
  return requested & 0644;
}

// "<name>.tmp-" and six letters or digits: 62^6 names, so a name in use is hit again only by chance.
constexpr char kTemporaryMark[] = ".tmp-";
constexpr size_t kRandomLength = 6;
constexpr char kRandomAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Enough tries to step past names in use and past temporary files a cleaner took away before they were locked.
constexpr int kCreateTries = 100;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsTemporaryName(std::string_view entry, std::string_view base) {
  const size_t prefix = base.size() + sizeof kTemporaryMark - 1;
  if (entry.size() != prefix + kRandomLength || entry.substr(0, base.size()) != base ||
      entry.substr(base.size(), sizeof kTemporaryMark - 1) != kTemporaryMark) {
    return false;
  }
  for (const char c : entry.substr(prefix)) {
    if (std::string_view(kRandomAlphabet).find(c) == std::string_view::npos) return false;
  }
  return true;
}

// Removes the temporary files of `target` that no writer holds: a killed run's. Only names are removed: a link is
// unlinked, never followed, and anything but a file or a link stays.
void RemoveStaleTemporaries(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string base = NameOf(target);
  const std::string prefix = target.substr(0, target.size() - base.size());
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    if (!IsTemporaryName(entry->d_name, base)) continue;
    const std::string path = prefix + entry->d_name;
    struct stat named {};
    if (lstat(path.c_str(), &named) != 0) continue;
    if (S_ISLNK(named.st_mode)) {
      unlink(path.c_str());
      continue;
    }
    if (!S_ISREG(named.st_mode)) continue;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    // Unlinked under the lock, and only while the name still names the file that was locked.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
      unlink(path.c_str());
    }
    close(fd);
  }
  closedir(dir);
}

// Creates and locks a new temporary file for `target`; -1 with errno set on failure.
int CreateTemporary(const std::string& target, std::string* temporary) {
  for (int attempt = 0; attempt < kCreateTries; ++attempt) {
    unsigned char random[kRandomLength];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    std::string name = target + kTemporaryMark;
    for (const unsigned char byte : random) name += kRandomAlphabet[byte % (sizeof kRandomAlphabet - 1)];
    // O_EXCL with O_CREAT never opens through a link, dangling or not; O_NOFOLLOW says so once more.
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // Another writer's cleanup may have taken the file away between its creation and the lock: then it has no
    // name any more, and a new one is made.
    struct stat state {};
    if (flock(fd, LOCK_EX) != 0 || fstat(fd, &state) != 0) {
      const int error = errno;
      close(fd);
      unlink(name.c_str());
      errno = error;
      return -1;
    }
    if (state.st_nlink == 0) {
      close(fd);
      continue;
    }
    *temporary = std::move(name);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

// The folders whose files are synced when they are published, not at each commit.
std::mutex g_deferred_mutex;
std::vector<std::string> g_deferred_folders;

bool IsDeferred(const std::string& target) {
  std::lock_guard<std::mutex> lock(g_deferred_mutex);
  for (const std::string& folder : g_deferred_folders) {
    if (target.size() > folder.size() && target.compare(0, folder.size(), folder) == 0 &&
        target[folder.size()] == '/') {
      return true;
    }
  }
  return false;
}

// Syncs what lies below `folder` and then `folder`; false (errno set) when a file cannot be synced.
bool SyncBelow(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool ok = true;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat state {};
    if (lstat(path.c_str(), &state) != 0) continue;
    if (S_ISDIR(state.st_mode)) {
      ok = SyncBelow(path) && ok;
    } else if (S_ISREG(state.st_mode)) {
      const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        ok = false;
        continue;
      }
      if (fsync(fd) != 0 && errno != EINVAL) ok = false;
      close(fd);
    }
  }
  closedir(dir);
  SyncFolder(folder);
  return ok;
}

}  // namespace

void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // A folder that cannot be synced (some file systems refuse) does not undo a rename that already happened.
  fsync(fd);
  close(fd);
}

DeferredSyncFolder::DeferredSyncFolder(std::string host_folder) : m_folder(std::move(host_folder)) {
  while (m_folder.size() > 1 && m_folder.back() == '/') m_folder.pop_back();
  if (m_folder.empty()) return;
  std::lock_guard<std::mutex> lock(g_deferred_mutex);
  g_deferred_folders.push_back(m_folder);
}

DeferredSyncFolder::~DeferredSyncFolder() {
  if (m_folder.empty()) return;
  std::lock_guard<std::mutex> lock(g_deferred_mutex);
  const auto found = std::find(g_deferred_folders.begin(), g_deferred_folders.end(), m_folder);
  if (found != g_deferred_folders.end()) g_deferred_folders.erase(found);
}

bool SyncTree(const std::string& host_folder) {
  if (!SyncBelow(host_folder)) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

void SetReplaceFaultForTesting(std::optional<ReplaceStep> step, int occurrence) {
  g_fault_step.store(kNoFault);
  g_fault_countdown.store(occurrence < 0 ? 0 : occurrence);
  if (step) g_fault_step.store(static_cast<int>(*step));
}

AtomicOutput::~AtomicOutput() { Discard(); }

bool AtomicOutput::Open(const std::string& host_path, TemporaryName /*naming*/,
                        std::optional<uint32_t> new_file_mode) {
  Discard();
  if (host_path.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  // The target is the name itself: a link there is replaced by the rename, never written through.
  struct stat old_state {};
  const bool exists = lstat(host_path.c_str(), &old_state) == 0;
  const bool is_link = exists && S_ISLNK(old_state.st_mode);
  // A read-only file stays as it is, as the read-only attribute promises, although its folder would allow a rename.
  if (exists && !is_link && (S_ISDIR(old_state.st_mode) || (old_state.st_mode & S_IWUSR) == 0)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (FaultAt(ReplaceStep::kCreate)) return false;
  RemoveStaleTemporaries(host_path);
  std::string temporary;
  const int fd = CreateTemporary(host_path, &temporary);
  if (fd < 0) {
    SetLastErrorFromErrno();
    return false;
  }
  m_fd = fd;
  m_target = host_path;
  m_temporary = temporary;
  const mode_t mode = exists && !is_link ? (old_state.st_mode & 07777)
                                         : NewFileMode(static_cast<mode_t>(new_file_mode.value_or(0666) & 0777));
  if (fchmod(fd, mode) != 0) {
    SetLastErrorFromErrno();
    Discard();
    return false;
  }
  return true;
}

bool AtomicOutput::OpenA(const std::string& path, TemporaryName naming, std::optional<uint32_t> new_file_mode) {
  Discard();
  const std::string host_path = HostPathA(path);
  if (host_path.empty()) return false;
  return Open(host_path, naming, new_file_mode);
}

bool AtomicOutput::Write(const void* data, size_t size) {
  if (m_fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (FaultAt(ReplaceStep::kWrite)) return false;
  const char* bytes = static_cast<const char*>(data);
  size_t written = 0;
  while (written < size) {
    const ssize_t n = write(m_fd, bytes + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno();
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

bool AtomicOutput::Seek(uint64_t offset) {
  if (m_fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (offset > static_cast<uint64_t>(INT64_MAX) ||
      lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset)) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

bool AtomicOutput::Commit() {
  if (m_fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  auto fail = [&](bool from_errno) {
    if (from_errno) SetLastErrorFromErrno();
    const DWORD code = GetLastError();
    Discard();
    SetLastError(code);
    return false;
  };
  // A file in a folder published later is synced then, with everything else in it.
  const bool deferred = IsDeferred(m_target);
  if (FaultAt(ReplaceStep::kSync)) return fail(false);
  if (!deferred && fsync(m_fd) != 0) return fail(true);
  if (FaultAt(ReplaceStep::kRename)) return fail(false);
  // Renamed while still open: closing first would drop the lock, and another writer's cleanup could take the
  // temporary file away before the rename.
  if (rename(m_temporary.c_str(), m_target.c_str()) != 0) return fail(true);
  m_temporary.clear();
  // The contents are synced and in place; closing cannot lose them any more.
  close(m_fd);
  m_fd = -1;
  if (!deferred) SyncFolder(FolderOf(m_target));
  return true;
}

void AtomicOutput::Discard() {
  // Unlinked before the lock goes with the close, so no cleanup meets it unheld.
  if (!m_temporary.empty()) unlink(m_temporary.c_str());
  m_temporary.clear();
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

bool ReplaceFileContents(const std::string& host_path, std::string_view bytes,
                         std::optional<uint32_t> new_file_mode) {
  AtomicOutput output;
  return output.Open(host_path, TemporaryName::kFixed, new_file_mode) && output.Write(bytes) && output.Commit();
}

}  // namespace platform
