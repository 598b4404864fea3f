// Whole-file reads and writes of the index generators, and the set of staged files that the address-index rebuild
// puts in place together: either every target takes its new contents, or every target is as it was before.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// The whole file; false when it cannot be opened or read completely (`bytes` is then empty). Files above 1 GB are
// refused: no index file of an extract comes near that.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

// Writes `bytes` as `path` under a temporary name renamed over it at the end; "Cannot open <path>" on `errors` and
// false when it cannot be written, the previous file then as it was.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::ostream& errors);

// Complete new files waiting under staged names. Commit moves each target present to its backup name, then the
// staged file to the target, in the order staged; when a move fails, the moves already made are undone in reverse
// order, so the folder is as before. Backups are deleted after success unless kept. Staged files still present
// when the set is destroyed are deleted.
class FileSwap {
 public:
  FileSwap() = default;
  ~FileSwap();
  FileSwap(const FileSwap&) = delete;
  FileSwap& operator=(const FileSwap&) = delete;

  // A backup that is not kept is a name of ours: a stale file under it is deleted here.
  void Stage(std::string staged, std::string target, std::string backup, bool keep_backup);
  // "Cannot move <from> to <to>" on `errors` for the move that failed.
  bool Commit(std::ostream& errors);

 private:
  struct Entry {
    std::string staged;
    std::string target;
    std::string backup;
    bool keep_backup = false;
    bool target_moved = false;
    bool staged_moved = false;
  };
  void Undo();

  std::vector<Entry> m_entries;
};
