// A tree of folders and files that a staged write builds in and publishes by renames: the local disk here, the
// handheld's file system over the remote API in desktop/shell. The staged folder's protocol (staging, the swap at
// the end and its rollback, the clean-up after a killed run) is written once against it, so a copy to the handheld
// and a copy to a folder on disk stage, swap and roll back alike, and a writer that publishes files inside a staged
// folder writes them through the same store.
//
// Paths are 8-bit (Windows-1252) with "\" or "/" between names. Every store compares names without regard to case
// by the layer's one case mapping: a name that exists in another spelling is taken, and moves and creations never
// replace what is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/files.h"

namespace platform {

// What lies at a path itself, a symbolic link not followed.
enum class StoredKind { kNone, kFile, kFolder, kLink };

// How much the caller knows about a new name. kKnownNew: no spelling of it can be there (the caller made the folder
// itself and alone fills it, or a listing taken just before spells the name in no case), so a store may make it
// without searching its folder for another spelling (new_names.h). The store still never replaces.
enum class NewName { kAnySpelling, kKnownNew };

enum class CopyOutcome { kCopied, kFailed, kCancelled };

// Watches one file copy: told the size first, then the bytes copied after each block, and asked before each block
// whether to stop.
class CopyObserver {
 public:
  virtual ~CopyObserver() = default;
  virtual void Begin(uint64_t size) = 0;
  virtual void Advance(uint64_t copied) = 0;
  virtual bool Cancelled() = 0;
};

// A new file being written. Close ends it; false when a byte did not reach the store (the file then stays as far as
// it got, for the writer to remove).
class StoredFile {
 public:
  virtual ~StoredFile() = default;
  virtual bool Write(const void* data, size_t size) = 0;
  virtual bool Close() = 0;
};

// Every failure leaves the last error set.
class FolderStore {
 public:
  virtual ~FolderStore() = default;

  virtual StoredKind KindOf(const std::string& path) = 0;
  // Creates a folder under a name nothing is at.
  virtual bool CreateFolder(const std::string& path, NewName name = NewName::kAnySpelling) = 0;
  // Moves a file or folder to a name nothing is at; never replaces.
  virtual bool MoveToNewName(const std::string& from, const std::string& to, NewName name = NewName::kAnySpelling) = 0;
  // Removes what lies at `path`, a folder with everything in it; true when nothing is left there. A link goes as a
  // name, what it points at untouched.
  virtual bool RemoveTree(const std::string& path) = 0;
  // The entries of a folder but "." and "..", names and kinds only.
  virtual bool List(const std::string& folder, std::vector<ListedEntry>* entries) = 0;
  // Opens a new file for writing under a name nothing is at; null on failure.
  virtual std::unique_ptr<StoredFile> OpenNew(const std::string& path) = 0;
  // The bytes of a short file, at most `max_bytes`; false where the file is missing or the store cannot read back.
  virtual bool ReadBack(const std::string& path, size_t max_bytes, std::string* bytes) = 0;
  // Copies a file of the local disk to a new name of the store (NewName::kKnownNew: see above). The copy is
  // writable whatever the source's read-only attribute. `observer` may be null.
  virtual CopyOutcome CopyIn(const std::string& local_path, const std::string& path, CopyObserver* observer,
                             NewName name = NewName::kAnySpelling) = 0;
};

// The local disk, through the layer's file functions (a drive letter or a relative path as they take it).
FolderStore& LocalDisk();

// A file replaced through a store, so that its name never shows a part of it: the bytes go to ".<name>.partial"
// beside the target (made exclusively; a leftover of a write cut off there goes first), which takes the target's
// name only once complete. An older file at the name goes only then, as a store never replaces: it is removed and
// the move made again; a folder there fails the commit and stays. Discard, a failed Commit or the destructor remove
// the partial file while the store still answers. After a failure the last error is the step's that failed, not
// the clean-up's. The local disk's writers use AtomicOutput instead, which syncs and guards against concurrent
// writers as only the host can.
class StoredFileOutput {
 public:
  explicit StoredFileOutput(FolderStore& store) : m_store(store) {}
  ~StoredFileOutput() { Discard(); }
  StoredFileOutput(const StoredFileOutput&) = delete;
  StoredFileOutput& operator=(const StoredFileOutput&) = delete;

  // False when `target` has no name to put a partial one beside, or the partial file cannot be made.
  bool Open(const std::string& target);
  bool Write(const void* data, size_t size);
  bool Commit();
  void Discard();

 private:
  // Keeps the step's error through the clean-up.
  bool Fail();

  FolderStore& m_store;
  std::string m_target;
  std::string m_partial;
  std::unique_ptr<StoredFile> m_file;
};

}  // namespace platform
