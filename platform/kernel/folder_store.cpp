// The local disk as a folder store: the layer's own file functions, the names-known-new ones where the caller
// knows a name to be new.
#include "platform/kernel/folder_store.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/handles.h"

#include <algorithm>
#include "platform/kernel/new_names.h"

namespace platform {

namespace {

// Implements the store interface with the layer's own file calls, and on top of any store a writer
// that replaces a file by rename. LocalDisk hands out the single disk store, whose OpenNew gives a
// LocalFile that owns its handle. StoredFileOutput runs Open, Write as often as needed, then
// Commit, which closes the partial file before moving it to the target name. A failed Write or
// Commit goes through Fail, which drops the partial file and keeps the error that caused it.
class LocalFile final : public StoredFile {
 public:
  explicit LocalFile(HANDLE file) : m_file(file) {}
  ~LocalFile() override { Close(); }
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;

  // A short write counts as a failure, and a size of zero succeeds without touching the file.
  bool Write(const void* data, size_t size) override {
    if (m_file == INVALID_HANDLE_VALUE) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
      // WriteFile takes a 32-bit count, so larger buffers go in pieces of at most 1 GiB: 2.5 GiB
      // is written as 1, 1 and 0.5.
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
      DWORD written = 0;
      if (!WriteFile(m_file, bytes, chunk, &written, nullptr) || written != chunk) return false;
      bytes += chunk;
      size -= chunk;
    }
    return true;
  }

  bool Close() override {
    if (m_file == INVALID_HANDLE_VALUE) return true;
    const bool closed = CloseHandle(m_file) != FALSE;
    // Reset even when closing failed, so the destructor after an explicit Close never closes the
    // same handle value twice.
    m_file = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE m_file;
};

// The copy routine's reports as the observer takes them: the size at the file's first report, the bytes after
// each; the observer's cancel stops the copy (which removes the partial file).
DWORD ReportCopy(LARGE_INTEGER total_file_size, LARGE_INTEGER total_bytes_transferred, LARGE_INTEGER, LARGE_INTEGER,
                 DWORD, DWORD reason, HANDLE, HANDLE, LPVOID data) {
  auto* observer = static_cast<CopyObserver*>(data);
  if (reason == CALLBACK_STREAM_SWITCH) observer->Begin(static_cast<uint64_t>(total_file_size.QuadPart));
  observer->Advance(static_cast<uint64_t>(total_bytes_transferred.QuadPart));
  return observer->Cancelled() ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

class LocalDiskStore final : public FolderStore {
 public:
  StoredKind KindOf(const std::string& path) override {
    WIN32_FIND_DATAA entry;
    const HANDLE find = FindFirstFileA(path.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return StoredKind::kNone;
    FindClose(find);
    // Tested before the folder bit: a link to a folder carries both attributes and must be
    // reported as a link.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return StoredKind::kLink;
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? StoredKind::kFolder : StoredKind::kFile;
  }

  bool CreateFolder(const std::string& path, NewName name) override {
    return (name == NewName::kKnownNew ? CreateNewFolderA(path.c_str()) : CreateDirectoryA(path.c_str(), nullptr)) !=
           FALSE;
  }

  bool MoveToNewName(const std::string& from, const std::string& to, NewName name) override {
    return (name == NewName::kKnownNew ? platform::MoveToNewNameA(from.c_str(), to.c_str())
                                       : MoveFileA(from.c_str(), to.c_str())) != FALSE;
  }

  // The qualifier matters: unqualified, the name would find this member again and recurse without
  // end.
  bool RemoveTree(const std::string& path) override { return platform::RemoveTree(path.c_str()); }

  bool List(const std::string& folder, std::vector<ListedEntry>* entries) override {
    return ListFolderA(folder, entries);
  }

  std::unique_ptr<StoredFile> OpenNew(const std::string& path) override {
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<LocalFile>(file);
  }

  bool ReadBack(const std::string& path, size_t max_bytes, std::string* bytes) override {
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Sized to the limit for the read, then cut to the bytes that arrived; a failed read leaves
    // the string empty.
    bytes->assign(max_bytes, '\0');
    DWORD read = 0;
    const bool done = ReadFile(file, bytes->data(), static_cast<DWORD>(max_bytes), &read, nullptr) != FALSE;
    CloseHandle(file);
    bytes->resize(done ? read : 0);
    return done;
  }

  CopyOutcome CopyIn(const std::string& local_path, const std::string& path, CopyObserver* observer,
                     NewName name) override {
    // CopyFileExA overwrites unless told otherwise, so the flag goes with the branch that calls
    // it.
    const DWORD flags = kCopyFileWritable | (name == NewName::kKnownNew ? 0 : COPY_FILE_FAIL_IF_EXISTS);
    // Without an observer no routine is passed, which is why ReportCopy can use its data pointer
    // unchecked.
    const LPPROGRESS_ROUTINE routine = observer != nullptr ? &ReportCopy : nullptr;
    const BOOL copied =
        name == NewName::kKnownNew
            ? CopyFileToNewNameA(local_path.c_str(), path.c_str(), routine, observer, nullptr, flags)
            : CopyFileExA(local_path.c_str(), path.c_str(), routine, observer, nullptr, flags);
    if (copied) return CopyOutcome::kCopied;
    // The routine stopped the copy: the observer says so again.
    return observer != nullptr && observer->Cancelled() ? CopyOutcome::kCancelled : CopyOutcome::kFailed;
  }
};

}  // namespace

FolderStore& LocalDisk() {
  static LocalDiskStore store;
  return store;
}

bool StoredFileOutput::Open(const std::string& target) {
  // Reusing the object abandons an uncommitted earlier write.
  Discard();
  const size_t slash = target.find_last_of("\\/");
  const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  // Refuses an empty target and one ending in a separator: "maps\" gives name_at 5 and size 5.
  if (name_at >= target.size()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  m_target = target;
  // "maps\a.bin" becomes "maps\.a.bin.partial", in the same folder, so Commit only has to rename.
  m_partial = target.substr(0, name_at) + "." + target.substr(name_at) + ".partial";
  // Made exclusively: mostly nothing is there, and asking first would cost a look per file. What is there is a
  // leftover of a write that was cut off: it goes, and the name is made again.
  m_file = m_store.OpenNew(m_partial);
  if (!m_file) {
    // Saved because the look and the removal below may change the last error. Only a plain file is
    // cleared away; a folder or link under the partial name stays and Open fails with this error.
    const DWORD refused = GetLastError();
    if (m_store.KindOf(m_partial) == StoredKind::kFile && m_store.RemoveTree(m_partial)) {
      m_file = m_store.OpenNew(m_partial);
    } else {
      SetLastError(refused);
    }
  }
  if (!m_file) {
    // Forgotten so that a later Discard cannot remove something this object did not create.
    m_partial.clear();
    return false;
  }
  return true;
}

bool StoredFileOutput::Write(const void* data, size_t size) {
  if (!m_file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // Fail returns false after discarding, so later writes find no file and are refused until the
  // next Open.
  return m_file->Write(data, size) || Fail();
}

bool StoredFileOutput::Commit() {
  if (!m_file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const bool closed = m_file->Close();
  // Dropped before any Fail below, so Discard does not close it again and only removes the partial
  // file.
  m_file.reset();
  if (!closed) return Fail();
  if (!m_store.MoveToNewName(m_partial, m_target)) {
    const DWORD taken = GetLastError();
    if (taken != ERROR_ALREADY_EXISTS && taken != ERROR_FILE_EXISTS) return Fail();
    if (m_store.KindOf(m_target) != StoredKind::kFile) {
      // KindOf may have changed the last error; the refused move's is put back for Fail to keep.
      SetLastError(taken);
      return Fail();
    }
    if (!m_store.RemoveTree(m_target) || !m_store.MoveToNewName(m_partial, m_target)) return Fail();
  }
  // The partial name no longer exists after the move; clearing it leaves the destructor's Discard
  // nothing to do.
  m_partial.clear();
  return true;
}

bool StoredFileOutput::Fail() {
  const DWORD error = GetLastError();
  Discard();
  SetLastError(error);
  return false;
}

// Closes before removing, and may be called repeatedly: with no file and no partial name it does
// nothing.
void StoredFileOutput::Discard() {
  if (m_file) m_file->Close();
  m_file.reset();
  if (!m_partial.empty()) m_store.RemoveTree(m_partial);
  m_partial.clear();
}

}  // namespace platform
