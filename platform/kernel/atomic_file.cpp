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

namespace platform {

namespace {

constexpr int kNoFault = -1;
std::atomic<int> g_fault_step{kNoFault};

bool FaultAt(ReplaceStep step) {
  if (g_fault_step.load() != static_cast<int>(step)) return false;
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

void SetReplaceFaultForTesting(std::optional<ReplaceStep> step) {
  g_fault_step.store(step ? static_cast<int>(*step) : kNoFault);
}

bool ReplaceFileContents(const std::string& host_path, std::string_view bytes) {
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
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = folder + "/." + base + ".tmpXXXXXX";
  std::vector<char> temp_name(pattern.begin(), pattern.end());
  temp_name.push_back('\0');

  if (FaultAt(ReplaceStep::kCreate)) return false;
  const int fd = mkostemp(temp_name.data(), O_CLOEXEC);
  if (fd < 0) {
    SetLastErrorFromErrno();
    return false;
  }
  auto fail = [&](bool from_errno) {
    if (from_errno) SetLastErrorFromErrno();
    const DWORD code = GetLastError();
    close(fd);
    unlink(temp_name.data());
    SetLastError(code);
    return false;
  };

  const mode_t mode = exists ? (old_state.st_mode & 07777) : NewFileMode();
  if (fchmod(fd, mode) != 0) return fail(true);

  if (FaultAt(ReplaceStep::kWrite)) return fail(false);
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(true);
    }
    written += static_cast<size_t>(n);
  }
  if (FaultAt(ReplaceStep::kSync)) return fail(false);
  if (fsync(fd) != 0) return fail(true);
  if (close(fd) != 0) {
    SetLastErrorFromErrno();
    unlink(temp_name.data());
    return false;
  }
  const bool renamed = !FaultAt(ReplaceStep::kRename) && rename(temp_name.data(), target.c_str()) == 0;
  if (!renamed) {
    if (g_fault_step.load() != static_cast<int>(ReplaceStep::kRename)) SetLastErrorFromErrno();
    const DWORD code = GetLastError();
    unlink(temp_name.data());
    SetLastError(code);
    return false;
  }
  SyncFolder(folder);
  return true;
}

}  // namespace platform
