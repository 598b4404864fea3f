// The desktop programs' session with the handheld over the remote API: connecting, folders and files on the
// device, copying a desktop file there chunk by chunk while feeding the progress window, and the handheld's POI
// folder from its registry. The export tool's POI transfer, the device folder dialog and the viewer's map copies
// use it, on the user-interface thread; every call blocks it.
//
// Desktop paths are 8-bit (Windows-1252); device paths go to the device as UTF-16 of at most kMaxDevicePath
// characters. A path that does not fit, or one the device refuses, fails the operation (false or 0): none is cut,
// so no operation lands on another file than the one named.
//
// Copies never leave a half-written file under the target's name: they write through a StoredFileOutput over the
// device (platform/kernel/folder_store.h), whose ".<name>.partial" beside the target replaces the target only after
// every byte was written; after a cancel or a failure it is deleted while the device still answers, and a leftover
// of an earlier run is deleted before the next copy of the same file. A cancelled or failed copy keeps the older
// file under the target's name.
//
// Calling order: Connect; when true, any of the operations; in every case Disconnect at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/progress_consumer.h"
#include "platform/kernel/files.h"
#include "platform/kernel/folder_store.h"
#include "platform/kernel/types.h"
#include "platform/mfc/afx_string.h"

struct CE_FIND_DATA;

// The name in a device find record when it is terminated within the record's 260 characters and is a plain name
// (not empty, "." or "..", without a separator); none otherwise. Every record the session reads goes through it:
// the device fills the records, and a name running to the record's end would read past it.
std::optional<std::u16string> FindRecordName(const CE_FIND_DATA& record);

class RapiSession {
 public:
  // The results of CopyFileToDevice, numbered as callers that keep them as numbers compare them.
  enum CopyResult : int {
    kCopyFailed = 0,
    kCopied = 1,
    kCopyCancelled = 2,
  };
  // How long Connect waits for the device to answer, on the layer clock.
  static constexpr DWORD kConnectWaitMs = 2000;
  static constexpr DWORD kChunkBytes = 4096;
  // The desktop file is read in blocks of this many bytes, each sent in chunks: as large as the blocks the emulated
  // device stores, so a map's large files take a few reads instead of one per 64 KB.
  static constexpr DWORD kReadBytes = 64 * kChunkBytes;

  RapiSession() = default;
  // Ends the remote API whether connected or not.
  virtual ~RapiSession();
  RapiSession(const RapiSession&) = delete;
  RapiSession& operator=(const RapiSession&) = delete;

  // Starts the remote API and waits up to kConnectWaitMs for the device; true when it answered with success.
  bool Connect();
  // Ends the remote API (also after a failed Connect); the result of the uninitialisation.
  HRESULT Disconnect();
  bool IsConnected() const { return m_connected; }

  // The progress window the copies report to and ask about cancelling (not owned; null: none).
  void SetProgress(IExtendedProgressConsumer* progress) { m_progress = progress; }

  // False when not connected.
  bool CreateDirectory(const CString& device_path);
  // A device search on the path finds an entry (the connection is not looked at: the device answers or not).
  bool Exists(const CString& device_path);
  // kCopied, kCopyCancelled (the progress window's cancel, asked before each chunk) or kCopyFailed (not connected,
  // a path refused, the desktop file unreadable or changing its size under the copy, a device write or the final
  // move failing). On kCopyFailed the cause stays the last error and CopyError's: the device's error where the
  // device refused, not that of the clean-up after it.
  // On kCopied, `copied_bytes` (when given) gets the number of bytes written, the desktop file's size.
  CopyResult CopyFileToDevice(const CString& desktop_path, const CString& device_path,
                              uint64_t* copied_bytes = nullptr);
  // The same reporting to `observer` (may be null) instead of the progress window.
  CopyResult CopyFileToDevice(const CString& desktop_path, const CString& device_path,
                              platform::CopyObserver* observer, uint64_t* copied_bytes);
  // The cause of the last failed copy (ERROR_SUCCESS after a copy that did not fail).
  DWORD CopyError() const { return m_copy_error; }
  // The registry value "InstallDir" below HKEY_LOCAL_MACHINE\key_path of the device, with "\POI" appended; false
  // when the key or the value is missing, of another type, not terminated within its 512 bytes or not
  // representable in the desktop's code page.
  bool GetPoiFolder(const std::u16string& key_path, CString& folder);

  // Moves a file or folder; never replaces an existing target.
  bool Rename(const CString& from, const CString& to);
  bool DeleteFile(const CString& device_path);
  // Opens a new device file for writing (never one that is there), for CeWriteFile and CeCloseHandle;
  // INVALID_HANDLE_VALUE when not connected, the path is refused or the name is taken.
  HANDLE CreateNewFile(const CString& device_path);
  // Deletes the folder with everything in it, depth first; true when it existed and is gone. Entries whose names are not
  // plain names (not terminated, "." or "..", with a separator) are never followed, and their folder stays.
  bool RemoveFolder(const CString& device_path);
  // The names of the sub-folders of a device folder ("" or "\" for the device root), in the device's order; false
  // when the device does not answer or the folder cannot be searched. A record whose name is not terminated within
  // its 260 characters, is not a plain name or cannot be written in the desktop's code page is skipped.
  bool ListFolders(const CString& device_folder, std::vector<CString>& names);
  // The entries of a device folder with their kinds, in the device's order (the device has no links). False, with
  // ERROR_INVALID_NAME, when a record's name is not a plain name the desktop's code page can write: a caller that
  // moves or removes what it lists would otherwise pass over an entry it was never told of.
  bool ListEntries(const CString& device_folder, std::vector<platform::ListedEntry>& entries);
  // The size of a file (not a folder) on the device; false when there is none.
  bool FileSize(const CString& device_path, uint64_t& size);
  // What lies at a device path; kNone also for a path the session refuses or one with wildcards.
  platform::StoredKind KindOf(const CString& device_path);

 private:
  bool RemoveFolderWide(const std::u16string& path, int depth);
  // Calls `visit(name, record)` for each record of a search of folder + "\*" with `flags` whose name is plain and
  // written in the desktop's code page; with `every_name`, another record (but "." and "..") fails the search.
  template <typename Visit>
  bool ForEachRecord(const CString& device_folder, DWORD flags, bool every_name, Visit visit);
  CopyResult CopyFailed();

  bool m_connected = false;
  DWORD m_copy_error = ERROR_SUCCESS;
  IExtendedProgressConsumer* m_progress = nullptr;
  // The copies' read buffer, kReadBytes once the first copy ran.
  std::vector<char> m_buffer;
};
