// Whole-file reads and writes, and the all-or-nothing replacement of a set of files.
#include "desktop/indexgen/staged_files.h"

#include <ostream>
#include <utility>

#include "platform/kernel/atomic_file.h"
#include "platform/kernel/files.h"

namespace {

// The bound also keeps the size within the 32-bit count that ReadFile takes.
constexpr int64_t kMaxWholeFile = int64_t{1} << 30;

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart <= kMaxWholeFile;
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file succeeds without a read, as the vector then has no buffer to offer. A read
    // that returns fewer bytes than the size counts as a failure.
    ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                           read == bytes.size());
  }
  CloseHandle(file);
  if (!ok) bytes.clear();
  return ok;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::ostream& errors) {
  platform::AtomicOutput output;
  if (!output.OpenA(path) || !output.Write(bytes.data(), bytes.size()) || !output.Commit()) {
    errors << "Cannot open " << path << std::endl;
    return false;
  }
  return true;
}

// After a successful Commit each entry is marked as moved and nothing is deleted here. After Undo,
// or without any Commit, the marks are false and the staged files go.
FileSwap::~FileSwap() {
  for (const Entry& entry : m_entries) {
    if (!entry.staged_moved) DeleteFileA(entry.staged.c_str());
  }
}

void FileSwap::Stage(std::string staged, std::string target, std::string backup, bool keep_backup) {
  // A backup that is only ours to hold may be left from a run that was killed; a kept one is somebody's file.
  if (!keep_backup) DeleteFileA(backup.c_str());
  m_entries.push_back(Entry{std::move(staged), std::move(target), std::move(backup), keep_backup});
}

// Each mark is set only after its move succeeded, so Undo reverses just the moves that were made,
// including the half-done entry whose target moved aside but whose staged file did not follow.
bool FileSwap::Commit(std::ostream& errors) {
  for (Entry& entry : m_entries) {
    if (Exists(entry.target)) {
      // MoveFileA never replaces: a backup left from an earlier run stops the commit before anything moved here.
      if (!MoveFileA(entry.target.c_str(), entry.backup.c_str())) {
        errors << "Cannot move " << entry.target << " to " << entry.backup << std::endl;
        Undo();
        return false;
      }
      entry.target_moved = true;
    }
    if (!MoveFileA(entry.staged.c_str(), entry.target.c_str())) {
      errors << "Cannot move " << entry.staged << " to " << entry.target << std::endl;
      Undo();
      return false;
    }
    entry.staged_moved = true;
  }
  // Backups go only after the last move: until then a later entry can still fail, and Undo needs
  // them to restore the earlier targets.
  for (const Entry& entry : m_entries) {
    if (entry.target_moved && !entry.keep_backup) DeleteFileA(entry.backup.c_str());
  }
  return true;
}

void FileSwap::Undo() {
  // Within an entry the new file leaves the target name first, because MoveFileA would refuse to
  // put the backup back on a name still taken.
  for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
    if (it->staged_moved) {
      MoveFileA(it->target.c_str(), it->staged.c_str());
      // Clearing the mark hands the staged file back to the destructor, which deletes it.
      it->staged_moved = false;
    }
    if (it->target_moved) {
      MoveFileA(it->backup.c_str(), it->target.c_str());
      it->target_moved = false;
    }
  }
}
