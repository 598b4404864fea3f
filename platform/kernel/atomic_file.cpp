// Atomic replacement of a file's contents: temporary file beside the target, sync, rename, sync the folder.

#include "platform/kernel/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// The permissions a newly created file gets: what open(O_CREAT, 0666) would give. The umask is read from /proc,
// because umask() can only be read by changing it, which races with other threads creating files.
mode_t NewFileMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      const unsigned long mask = std::strtoul(line.c_str() + 6, nullptr, 8);
      return static_cast<mode_t>(0666 & ~mask);
    }
  }
  return 0644;
}

void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // A folder that cannot be synced (some file systems refuse) does not undo a rename that already happened.
  fsync(fd);
  close(fd);
}

}  // namespace

void SetReplaceFaultForTesting(std::optional<ReplaceStep> step, int occurrence) {
  g_fault_step.store(kNoFault);
  g_fault_countdown.store(occurrence < 0 ? 0 : occurrence);
  if (step) g_fault_step.store(static_cast<int>(*step));
}

AtomicOutput::~AtomicOutput() { Discard(); }

bool AtomicOutput::Open(const std::string& host_path, TemporaryName naming) {
  Discard();
  if (host_path.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  // A symbolic link keeps pointing where it did: the file it names is the one replaced.
  std::string target = host_path;
  struct stat link_state {};
  if (lstat(host_path.c_str(), &link_state) == 0 && S_ISLNK(link_state.st_mode)) {
    if (char* resolved = realpath(host_path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  // A read-only file stays as it is, as the read-only attribute promises, although its folder would allow a rename.
  struct stat old_state {};
  const bool exists = stat(target.c_str(), &old_state) == 0;
  if (exists && (old_state.st_mode & S_IWUSR) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (FaultAt(ReplaceStep::kCreate)) return false;
  int fd = -1;
  std::string temporary;
  if (naming == TemporaryName::kFixed) {
    temporary = target + ".tmp";
    fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  } else {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "" : target.substr(0, slash));
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = folder + "/." + base + ".tmpXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = mkostemp(name.data(), O_CLOEXEC);
    temporary = name.data();
  }
  if (fd < 0) {
    SetLastErrorFromErrno();
    return false;
  }
  m_fd = fd;
  m_target = target;
  m_temporary = temporary;
  const mode_t mode = exists ? (old_state.st_mode & 07777) : NewFileMode();
  if (fchmod(fd, mode) != 0) {
    SetLastErrorFromErrno();
    Discard();
    return false;
  }
  return true;
}

bool AtomicOutput::OpenA(const std::string& path, TemporaryName naming) {
  Discard();
  const std::string host_path = HostPathA(path);
  if (host_path.empty()) return false;
  return Open(host_path, naming);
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
  if (FaultAt(ReplaceStep::kSync)) return fail(false);
  if (fsync(m_fd) != 0) return fail(true);
  const int fd = m_fd;
  m_fd = -1;
  if (close(fd) != 0) return fail(true);
  if (FaultAt(ReplaceStep::kRename)) return fail(false);
  if (rename(m_temporary.c_str(), m_target.c_str()) != 0) return fail(true);
  const size_t slash = m_target.rfind('/');
  SyncFolder(slash == std::string::npos ? "." : (slash == 0 ? "/" : m_target.substr(0, slash)));
  m_temporary.clear();
  return true;
}

void AtomicOutput::Discard() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  if (!m_temporary.empty()) unlink(m_temporary.c_str());
  m_temporary.clear();
}

bool ReplaceFileContents(const std::string& host_path, std::string_view bytes) {
  AtomicOutput output;
  return output.Open(host_path, TemporaryName::kUnique) && output.Write(bytes) && output.Commit();
}

}  // namespace platform
