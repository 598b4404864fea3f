// The desktop programs' session with the handheld over the remote API: connecting, folders and files on the
// device, copying a desktop file there chunk by chunk while feeding the progress window, and the handheld's POI
// folder from its registry. The export tool's POI transfer, the device folder dialog and the viewer's map copies
// use it, on the user-interface thread; every call blocks it.
//
// Desktop paths are 8-bit (Windows-1252); device paths go to the device as UTF-16 of at most 259 characters. A path
// that does not fit, or one the device refuses, fails the operation (false or 0): none is cut, so no operation
// lands on another file than the one named.
//
// Copies never leave a half-written file under the target's name: the bytes go to a hidden ".<name>.partial"
// beside the target, which replaces the target only after every byte was written; after a cancel or a failure it
// is deleted while the device still answers, and a leftover of an earlier run is deleted before the next copy of
// the same file.
//
// Calling order: Connect; when true, any of the operations; in every case Disconnect at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/progress_consumer.h"
#include "platform/kernel/types.h"
#include "platform/mfc/afx_string.h"

struct CE_FIND_DATA;

// The name in a device find record when it is terminated within the record's 260 characters and is a plain name
// (not empty, "." or "..", without a separator); none otherwise. Every record the session reads goes through it:
// the device fills the records, and a name running to the record's end would read past it.
std::optional<std::u16string> FindRecordName(const CE_FIND_DATA& record);

class RapiSession {
 public:
  // The results of CopyFileToDevice.
  static constexpr int kCopyFailed = 0;
  static constexpr int kCopied = 1;
  static constexpr int kCopyCancelled = 2;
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
  // move failing).
  // On kCopied, `copied_bytes` (when given) gets the number of bytes written, the desktop file's size.
  int CopyFileToDevice(const CString& desktop_path, const CString& device_path, uint64_t* copied_bytes = nullptr);
  // The registry value "InstallDir" below HKEY_LOCAL_MACHINE\key_path of the device, with "\POI" appended; false
  // when the key or the value is missing, of another type, not terminated within its 512 bytes or not
  // representable in the desktop's code page.
  bool GetPoiFolder(const std::u16string& key_path, CString& folder);

  // Moves a file or folder; never replaces an existing target.
  bool Rename(const CString& from, const CString& to);
  bool DeleteFile(const CString& device_path);
  // Deletes the folder with everything in it, depth first; true when it existed and is gone. Entries whose names are not
  // plain names (not terminated, "." or "..", with a separator) are never followed, and their folder stays.
  bool RemoveFolder(const CString& device_path);
  // The names of the sub-folders of a device folder ("" or "\" for the device root), in the device's order; false
  // when the device does not answer or the folder cannot be searched. A record whose name is not terminated within
  // its 260 characters, is not a plain name or cannot be written in the desktop's code page is skipped.
  bool ListFolders(const CString& device_folder, std::vector<CString>& names);
  // The size of a file (not a folder) on the device; false when there is none.
  bool FileSize(const CString& device_path, uint64_t& size);

 private:
  bool RemoveFolderWide(const std::u16string& path, int depth);

  bool m_connected = false;
  IExtendedProgressConsumer* m_progress = nullptr;
  // The copies' read buffer, kReadBytes once the first copy ran.
  std::vector<char> m_buffer;
};
