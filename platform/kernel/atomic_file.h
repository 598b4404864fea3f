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

// Callers still name one of the two kinds of temporary name there once were; both now give the same name,
// "<name>.tmp-XXXXXX" beside the target, unique and created exclusively.
enum class TemporaryName {
  kFixed,
  kUnique,
};

// One file being written. Open creates the temporary file; Write writes at the current position; Commit syncs it,
// renames it over the target and syncs the folder. Until Commit succeeds the target is as it was; the destructor
// (or Discard) removes an uncommitted temporary file. A failure sets the last error.
//
// Symbolic links never lead the write outside the target's folder. The temporary file is created exclusively
// (never through a link, never over a file that is there) under "<name>.tmp-XXXXXX", six random letters or digits,
// and locked while it is written; Open first removes the temporary files of that name which no living writer holds
// (left by a killed run), unlinking a link there without touching what it points at. Several processes may replace
// one file at once: the last Commit wins, and none removes another's temporary file.
class AtomicOutput {
 public:
  AtomicOutput() = default;
  ~AtomicOutput();
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  // `host_path` names the target; its folder must exist. A target without the owner's write permission (the
  // read-only attribute) or a folder is refused with ERROR_ACCESS_DENIED. A target that is a symbolic link is
  // replaced by the new file as a rename replaces it: the link goes, the file it pointed at stays as it was. The
  // new file keeps the old one's permissions, or gets those of a newly created file (so does one replacing a link):
  // `new_file_mode` when given (0600 for a file that only its owner may read), less the umask, else 0666 less the
  // umask.
  bool Open(const std::string& host_path, TemporaryName naming = TemporaryName::kFixed,
            std::optional<uint32_t> new_file_mode = std::nullopt);
  // The same for an 8-bit Win32 path, as CreateFileA takes it.
  bool OpenA(const std::string& path, TemporaryName naming = TemporaryName::kFixed,
             std::optional<uint32_t> new_file_mode = std::nullopt);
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

// Batched syncing, for a folder that is built whole and then published by a rename: while a DeferredSyncFolder
// names a folder, AtomicOutput's commits of files below it rename without syncing the file or its folder, and
// SyncTree syncs everything below the folder once, a file or folder one sync each, before the rename that publishes
// it. Other targets are synced at each commit as always.
class DeferredSyncFolder {
 public:
  // `host_folder` as the writers name the files in it; empty defers nothing.
  explicit DeferredSyncFolder(std::string host_folder);
  ~DeferredSyncFolder();
  DeferredSyncFolder(const DeferredSyncFolder&) = delete;
  DeferredSyncFolder& operator=(const DeferredSyncFolder&) = delete;

 private:
  std::string m_folder;
};

// Syncs every file below `host_folder` (links not followed) and then every folder, the deepest first, `host_folder`
// itself last. False with the last error set when a file cannot be synced; a folder that cannot be synced (some
// file systems refuse) does not fail it.
bool SyncTree(const std::string& host_folder);
// Syncs one folder's entries (after a rename in it); failures are ignored as above.
void SyncFolder(const std::string& host_folder);

// Writes `bytes` through an AtomicOutput (`new_file_mode` as Open takes it). On failure the old file is untouched,
// the temporary file is removed, the last error is set and false is returned.
bool ReplaceFileContents(const std::string& host_path, std::string_view bytes,
                         std::optional<uint32_t> new_file_mode = std::nullopt);

// Test seam of every AtomicOutput: the `occurrence`-th call (0: the first) of `step` from now on, counted across all
// outputs, fails as if the host had refused it; nullopt turns the fault off. Global to the process; tests that set
// it restore it. Visiting occurrence 0, 1, 2, ... of kWrite fails every write of a writer in turn.
enum class ReplaceStep { kCreate, kWrite, kSync, kRename };
void SetReplaceFaultForTesting(std::optional<ReplaceStep> step, int occurrence = 0);

}  // namespace platform
