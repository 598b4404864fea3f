// The handheld's file system as a folder store, over a connected RapiSession: a staged folder on the handheld
// stages, swaps and rolls back as one on the local disk. The device compares names without regard to case and never
// replaces on a move or a creation, as the store's contract asks; it has no links and cannot read files back (so a
// staged folder's record of carried entries is not read there).
//
// Paths are device paths ("\" or "/" between names, from the device root), of at most kMaxDevicePath characters.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/folder_store.h"

class RapiSession;

class RapiFolderStore final : public platform::FolderStore {
 public:
  explicit RapiFolderStore(RapiSession& session) : m_session(session) {}

  platform::StoredKind KindOf(const std::string& path) override;
  bool CreateFolder(const std::string& path, platform::NewName name) override;
  bool MoveToNewName(const std::string& from, const std::string& to, platform::NewName name) override;
  bool RemoveTree(const std::string& path) override;
  bool List(const std::string& folder, std::vector<platform::ListedEntry>* entries) override;
  std::unique_ptr<platform::StoredFile> OpenNew(const std::string& path) override;
  bool ReadBack(const std::string& path, size_t max_bytes, std::string* bytes) override;
  // RapiSession::CopyFileToDevice, whose complete copy takes the name only at its end; then the size the device
  // reports must be the size of the desktop file the copy read, else the copy failed.
  platform::CopyOutcome CopyIn(const std::string& local_path, const std::string& path,
                               platform::CopyObserver* observer, platform::NewName name) override;

 private:
  RapiSession& m_session;
};
