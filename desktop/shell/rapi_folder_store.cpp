// RapiFolderStore over the session's calls.
#include "desktop/shell/rapi_folder_store.h"

#include <algorithm>

#include "desktop/shell/rapi_session.h"
#include "platform/kernel/errors.h"
#include "platform/rapi/rapi.h"

namespace {

// Owns one device file handle from construction on; copying is deleted because two owners would
// close the same handle twice.
class DeviceFile final : public platform::StoredFile {
 public:
  explicit DeviceFile(HANDLE file) : m_file(file) {}
  ~DeviceFile() override { Close(); }
  DeviceFile(const DeviceFile&) = delete;
  DeviceFile& operator=(const DeviceFile&) = delete;

  bool Write(const void* data, size_t size) override {
    const auto* bytes = static_cast<const char*>(data);
    // Sends the data in pieces of at most kChunkBytes: 10000 bytes go as 4096, 4096 and 1808. A
    // size of 0 succeeds without a device call.
    while (size > 0) {
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, RapiSession::kChunkBytes));
      DWORD written = 0;
      // A write the device accepts only in part counts as failed. The pieces sent before it stay
      // in the file, so the caller has to discard the file.
      if (m_file == INVALID_HANDLE_VALUE || !CeWriteFile(m_file, bytes, chunk, &written, nullptr) ||
          written != chunk) {
        return false;
      }
      bytes += chunk;
      size -= chunk;
    }
    return true;
  }

  bool Close() override {
    if (m_file == INVALID_HANDLE_VALUE) return true;
    const bool closed = CeCloseHandle(m_file) != FALSE;
    // The handle is forgotten even when closing failed, so the destructor does not close it again;
    // a second Close just returns true.
    m_file = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE m_file;
};

}  // namespace

platform::StoredKind RapiFolderStore::KindOf(const std::string& path) { return m_session.KindOf(path); }

// The NewName argument is unused, as the device itself refuses to create over an existing name.
bool RapiFolderStore::CreateFolder(const std::string& path, platform::NewName) {
  return m_session.CreateDirectory(path);
}

bool RapiFolderStore::MoveToNewName(const std::string& from, const std::string& to, platform::NewName) {
  return m_session.Rename(from, to);
}

bool RapiFolderStore::RemoveTree(const std::string& path) {
  // KindOf answers kNone both for a missing entry and for a silent device. Only the last error
  // tells them apart, so an older code must be cleared before the call.
  SetLastError(ERROR_SUCCESS);
  switch (m_session.KindOf(path)) {
    case platform::StoredKind::kNone:
      // A device that does not answer may still hold it.
      return GetLastError() != ERROR_NOT_CONNECTED;
    case platform::StoredKind::kFolder:
      return m_session.RemoveFolder(path);
    default:
      return m_session.DeleteFile(path);
  }
}

bool RapiFolderStore::List(const std::string& folder, std::vector<platform::ListedEntry>* entries) {
  return m_session.ListEntries(folder, *entries);
}

std::unique_ptr<platform::StoredFile> RapiFolderStore::OpenNew(const std::string& path) {
  const HANDLE file = m_session.CreateNewFile(path);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<DeviceFile>(file);
}

bool RapiFolderStore::ReadBack(const std::string&, size_t, std::string*) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

platform::CopyOutcome RapiFolderStore::CopyIn(const std::string& local_path, const std::string& path,
                                              platform::CopyObserver* observer, platform::NewName name) {
  // The session's copy replaces a file at its target: a name not known to be free is asked about first.
  if (name != platform::NewName::kKnownNew && m_session.KindOf(path) != platform::StoredKind::kNone) {
    SetLastError(ERROR_FILE_EXISTS);
    return platform::CopyOutcome::kFailed;
  }
  uint64_t size = 0;
  switch (m_session.CopyFileToDevice(local_path, path, observer, &size)) {
    case RapiSession::kCopyCancelled:
      return platform::CopyOutcome::kCancelled;
    case RapiSession::kCopyFailed:
      return platform::CopyOutcome::kFailed;
    case RapiSession::kCopied:
      // Only a complete copy gets past the switch, and only then has the session filled in size
      // for the comparison below.
      break;
  }
  uint64_t written = 0;
  if (!m_session.FileSize(path, written) || written != size) {
    SetLastError(ERROR_WRITE_FAULT);
    return platform::CopyOutcome::kFailed;
  }
  return platform::CopyOutcome::kCopied;
}
