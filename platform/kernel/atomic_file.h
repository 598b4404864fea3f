// Replacing a file's contents atomically: a streaming output written under a temporary name beside its target and
// renamed over it only when complete. The registry store, ini files, pictures, the table and index writers, the
// archive writer and the archive tool's extraction write through it, so a failed or interrupted write never loses
// the previous file nor leaves a partial one under the final name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// How the temporary file beside the target is named.
enum class TemporaryName {
  kFixed,   // "<name>.tmp": a stale one from an interrupted run is replaced
  kUnique,  // ".<name>.tmpXXXXXX": for files that several processes may replace at once
};

// One file being written. Open creates the temporary file; Write writes at the current position; Commit syncs it,
// renames it over the target and syncs the folder. Until Commit succeeds the target is as it was; the destructor
// (or Discard) removes an uncommitted temporary file. A failure sets the last error.
class AtomicOutput {
 public:
  AtomicOutput() = default;
  ~AtomicOutput();
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  // `host_path` names the target; its folder must exist. A target without the owner's write permission (the
  // read-only attribute) is refused with ERROR_ACCESS_DENIED; a symbolic link is followed and its target replaced.
  // The new file keeps the old one's permissions, or gets those of a newly created file.
  bool Open(const std::string& host_path, TemporaryName naming = TemporaryName::kFixed);
  // The same for an 8-bit Win32 path, as CreateFileA takes it.
  bool OpenA(const std::string& path, TemporaryName naming = TemporaryName::kFixed);
  bool Write(const void* data, size_t size);
  bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
  // Moves the write position, to fill in a header or table once what follows is written.
  bool Seek(uint64_t offset);
  bool Rewind() { return Seek(0); }
  bool Commit();
  // Closes and removes the temporary file; the target stays as it was.
  void Discard();

  bool IsOpen() const { return m_fd >= 0; }
  const std::string& TemporaryPath() const { return m_temporary; }
  const std::string& TargetPath() const { return m_target; }

 private:
  int m_fd = -1;
  std::string m_target;
  std::string m_temporary;
};

// Writes `bytes` through an AtomicOutput with a unique temporary name. On failure the old file is untouched, the
// temporary file is removed, the last error is set and false is returned.
bool ReplaceFileContents(const std::string& host_path, std::string_view bytes);

// Test seam of every AtomicOutput: the `occurrence`-th call (0: the first) of `step` from now on, counted across all
// outputs, fails as if the host had refused it; nullopt turns the fault off. Global to the process; tests that set
// it restore it. Visiting occurrence 0, 1, 2, ... of kWrite fails every write of a writer in turn.
enum class ReplaceStep { kCreate, kWrite, kSync, kRename };
void SetReplaceFaultForTesting(std::optional<ReplaceStep> step, int occurrence = 0);

}  // namespace platform
