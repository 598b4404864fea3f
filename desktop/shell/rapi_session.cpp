// RapiSession over the remote API.
#include "desktop/shell/rapi_session.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "desktop/shell/rapi_folder_store.h"
#include "desktop/shell/step_bar_observer.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/sync.h"
#include "platform/rapi/rapi.h"

namespace {

// Folder depth bound for RemoveFolder: a path of kMaxDevicePath characters holds at most 130 components.
constexpr int kMaxDepth = (kMaxDevicePath + 1) / 2;

// The gate for single device paths: whatever it refuses never reaches the device. An embedded NUL
// is refused because the device would take the text before it as the whole path and act on another
// entry.
std::optional<std::u16string> DevicePath(const CString& path) {
  std::u16string wide = platform::Cp1252ToUtf16(path.Str());
  if (wide.empty() || wide.size() > kMaxDevicePath || wide.find(u'\0') != std::u16string::npos) return std::nullopt;
  return wide;
}

// The pointer borrows the string's memory, so the string must outlive the call it is passed to.
LPCWSTR W(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

// Runs the path as a search and keeps the first hit. With wildcards in the path that may be any
// matching entry, which is why KindOf and FileSize go through EntryPath.
bool DeviceEntry(const std::u16string& path, CE_FIND_DATA& data) {
  const HANDLE found = CeFindFirstFile(W(path), &data);
  if (found == INVALID_HANDLE_VALUE) return false;
  CeFindClose(found);
  return true;
}

// The "." and ".." records a search may give.
bool IsDots(const CE_FIND_DATA& record) {
  const auto* name = reinterpret_cast<const char16_t*>(record.cFileName);
  // Each character is read only when the one before it was a dot, so at most three are touched and
  // a name without a terminator does no harm.
  return name[0] == u'.' && (name[1] == u'\0' || (name[1] == u'.' && name[2] == u'\0'));
}

// A path naming one entry: a search with wildcards in it would find others.
std::optional<std::u16string> EntryPath(const CString& path) {
  std::optional<std::u16string> wide = DevicePath(path);
  if (wide && wide->find_first_of(u"*?") != std::u16string::npos) return std::nullopt;
  return wide;
}

}  // namespace

std::optional<std::u16string> FindRecordName(const CE_FIND_DATA& record) {
  constexpr size_t kNameChars = sizeof(record.cFileName) / sizeof(record.cFileName[0]);
  const auto* begin = reinterpret_cast<const char16_t*>(record.cFileName);
  // The search stops at the array's end, so a name without a terminator gives end == begin +
  // kNameChars and is refused below.
  const auto* end = std::find(begin, begin + kNameChars, u'\0');
  if (end == begin + kNameChars) return std::nullopt;
  std::u16string name(begin, end);
  // Callers append the name to a folder path; a separator or ".." in it would lead to an entry
  // outside that folder.
  if (name.empty() || name == u"." || name == u".." || name.find_first_of(u"\\/") != std::u16string::npos) {
    return std::nullopt;
  }
  return name;
}

RapiSession::~RapiSession() { CeRapiUninit(); }

bool RapiSession::Connect() {
  m_connected = false;
  RAPIINIT init{sizeof(RAPIINIT), nullptr, 0};
  // CeRapiInitEx only starts the connection. The event in heRapiInit is signalled when the attempt
  // is over, and hrRapiInit then holds its result.
  if (CeRapiInitEx(&init) < 0) return false;
  const DWORD waited = WaitForSingleObject(init.heRapiInit, kConnectWaitMs);
  if (init.heRapiInit != nullptr) CloseHandle(init.heRapiInit);
  // The wait is checked first: hrRapiInit starts as 0, so after a timeout it alone would look like
  // success.
  if (waited != WAIT_OBJECT_0 || init.hrRapiInit < 0) return false;
  m_connected = true;
  return true;
}

HRESULT RapiSession::Disconnect() {
  m_connected = false;
  return CeRapiUninit();
}

bool RapiSession::CreateDirectory(const CString& device_path) {
  if (!m_connected) return false;
  const std::optional<std::u16string> path = DevicePath(device_path);
  return path && CeCreateDirectory(W(*path), nullptr) != FALSE;
}

// Uses DevicePath, not EntryPath, so a path with wildcards is true when anything matches it.
bool RapiSession::Exists(const CString& device_path) {
  const std::optional<std::u16string> path = DevicePath(device_path);
  CE_FIND_DATA data{};
  return path && DeviceEntry(*path, data);
}

RapiSession::CopyResult RapiSession::CopyFailed() {
  // Must run right after the failing call, before anything else can change the last error. A
  // failure that left no code is recorded as ERROR_GEN_FAILURE, so kCopyFailed always comes with a
  // cause.
  m_copy_error = GetLastError();
  if (m_copy_error == ERROR_SUCCESS) m_copy_error = ERROR_GEN_FAILURE;
  return kCopyFailed;
}

RapiSession::CopyResult RapiSession::CopyFileToDevice(const CString& desktop_path, const CString& device_path,
                                                      uint64_t* copied_bytes) {
  if (m_progress == nullptr) return CopyFileToDevice(desktop_path, device_path, nullptr, copied_bytes);
  StepBarObserver window(m_progress, StepBarObserver::Unit::kBytes);
  return CopyFileToDevice(desktop_path, device_path, &window, copied_bytes);
}

RapiSession::CopyResult RapiSession::CopyFileToDevice(const CString& desktop_path, const CString& device_path,
                                                      platform::CopyObserver* observer, uint64_t* copied_bytes) {
  m_copy_error = ERROR_SUCCESS;
  if (!m_connected) {
    SetLastError(ERROR_NOT_CONNECTED);
    return CopyFailed();
  }
  // The partial file's name beside the target, ".<name>.partial", must fit as well.
  const std::optional<std::u16string> target = DevicePath(device_path);
  // The partial name is 9 characters longer than the target: "\Maps\a.dat" has 11,
  // "\Maps\.a.dat.partial" has 20. Checking here fails the copy before either file is opened.
  if (!target || target->size() + std::u16string_view(u"..partial").size() > kMaxDevicePath) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return CopyFailed();
  }

  // Sharing for reading only keeps others from opening the file for writing while it is copied.
  const HANDLE source = CreateFileA(desktop_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr);
  if (source == INVALID_HANDLE_VALUE) return CopyFailed();
  LARGE_INTEGER size_value{};
  // The store calls back into this session, so the output's files, moves and deletions on the
  // device go through the methods below. It is declared before the output that uses it and thus
  // outlives it.
  RapiFolderStore store(*this);
  platform::StoredFileOutput output(store);
  // The size is asked for first, so a desktop file that cannot be measured leaves nothing on the
  // device.
  if (!GetFileSizeEx(source, &size_value) || size_value.QuadPart < 0 || !output.Open(device_path.Str())) {
    // The cause is taken before CloseHandle, which may change the last error.
    const CopyResult result = CopyFailed();
    CloseHandle(source);
    return result;
  }
  const uint64_t size = static_cast<uint64_t>(size_value.QuadPart);
  if (observer != nullptr) observer->Begin(size);

  // The desktop file is read in blocks of several chunks, and each chunk goes to the device on its own.
  if (m_buffer.empty()) m_buffer.resize(kReadBytes);
  CopyResult result = kCopied;
  DWORD buffered = 0;
  DWORD sent = 0;
  // offset counts the bytes sent of the whole file, sent and buffered those of the current block.
  // A file of 270000 bytes takes one read of 262144, sent as 64 chunks, and one of 7856, sent as
  // 4096 and 3760. An empty file skips the loop and is committed empty.
  for (uint64_t offset = 0; offset < size && result == kCopied;) {
    if (observer != nullptr && observer->Cancelled()) {
      result = kCopyCancelled;
      break;
    }
    // Also true on the first pass, where both are 0, so the first block is read here too.
    if (sent == buffered) {
      const DWORD wanted = static_cast<DWORD>(std::min<uint64_t>(kReadBytes, size - offset));
      DWORD read = 0;
      // A failed or short read would write a file with a hole or a cut end: the copy fails instead.
      if (!ReadFile(source, m_buffer.data(), wanted, &read, nullptr) || read != wanted) {
        // ReadFile reports a short read as success and sets no error, so CopyFailed needs a code
        // to find.
        if (read != wanted) SetLastError(ERROR_HANDLE_EOF);
        result = CopyFailed();
        break;
      }
      buffered = read;
      sent = 0;
    }
    const DWORD chunk = std::min<DWORD>(kChunkBytes, buffered - sent);
    if (!output.Write(m_buffer.data() + sent, chunk)) {
      result = CopyFailed();
      break;
    }
    sent += chunk;
    offset += chunk;
    if (observer != nullptr) observer->Advance(offset);
  }
  // A desktop file whose size changed under the copy was not copied as it is now.
  LARGE_INTEGER size_after{};
  if (result == kCopied && (!GetFileSizeEx(source, &size_after) || size_after.QuadPart != size_value.QuadPart)) {
    SetLastError(ERROR_FILE_INVALID);
    result = CopyFailed();
  }
  // The source stays open until its size has been compared a second time; a failure up to here
  // already has its cause in m_copy_error.
  CloseHandle(source);
  // The target's name is taken only here, after the last chunk and the size check, so each earlier
  // failure leaves an older file as it was.
  if (result == kCopied && !output.Commit()) result = CopyFailed();
  if (result != kCopied) {
    output.Discard();
    // The clean-up's own answer does not hide why the copy failed.
    if (result == kCopyFailed) SetLastError(m_copy_error);
  }
  // On a cancel or a failure the caller's variable keeps its old value.
  if (result == kCopied && copied_bytes != nullptr) *copied_bytes = size;
  return result;
}

bool RapiSession::GetPoiFolder(const std::u16string& key_path, CString& folder) {
  HKEY key = nullptr;
  if (CeRegOpenKeyEx(HKEY_LOCAL_MACHINE, W(key_path), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  constexpr DWORD kValueBytes = 512;
  char16_t buffer[kValueBytes / 2] = {};
  DWORD size = kValueBytes;
  DWORD type = 0;
  // size counts bytes, not characters: it goes in as the buffer's capacity and comes back as the
  // length of the value.
  const LONG status = CeRegQueryValueEx(key, u"InstallDir", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
  CeRegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return false;
  // Terminated within the bytes the device gave and within the buffer, else the value did not fit.
  const size_t chars = std::min<size_t>(size / 2, kValueBytes / 2);
  const char16_t* end = std::find(buffer, buffer + chars, u'\0');
  if (end == buffer + chars) return false;
  const std::u16string wide(static_cast<const char16_t*>(buffer), end);
  // A character the code page lacks is replaced by NUL. The text before conversion ends at its
  // first NUL and so holds none, which makes any NUL in the result the mark of a lost character.
  const std::string text = platform::Utf16ToCp1252(wide, '\0');
  if (text.find('\0') != std::string::npos) return false;
  folder = CString(text + "\\POI");
  return true;
}

// Neither Rename nor DeleteFile looks at m_connected; without a connection the device call itself
// has to fail.
bool RapiSession::Rename(const CString& from, const CString& to) {
  const std::optional<std::u16string> source = DevicePath(from);
  const std::optional<std::u16string> target = DevicePath(to);
  return source && target && CeMoveFile(W(*source), W(*target)) != FALSE;
}

bool RapiSession::DeleteFile(const CString& device_path) {
  const std::optional<std::u16string> path = DevicePath(device_path);
  return path && CeDeleteFile(W(*path)) != FALSE;
}

HANDLE RapiSession::CreateNewFile(const CString& device_path) {
  // A missing connection and a refused path both end as an empty optional, so one check covers
  // them.
  const std::optional<std::u16string> path = m_connected ? DevicePath(device_path) : std::nullopt;
  if (!path) return INVALID_HANDLE_VALUE;
  // CREATE_NEW makes the device fail on a taken name instead of emptying the file that has it.
  return CeCreateFile(W(*path), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool RapiSession::RemoveFolder(const CString& device_path) {
  const std::optional<std::u16string> path = DevicePath(device_path);
  return path && RemoveFolderWide(*path, 0);
}

bool RapiSession::RemoveFolderWide(const std::u16string& path, int depth) {
  // The 2 is for the "\*" appended below, so the search pattern fits the limit too. The depth
  // bound ends the recursion even if the device keeps reporting folders within folders.
  if (depth > kMaxDepth || path.size() + 2 > kMaxDevicePath) return false;
  DWORD count = 0;
  CE_FIND_DATA* entries = nullptr;
  const std::u16string pattern = path + u"\\*";
  // The device hands over the whole listing at once, so deleting entries in the loop does not
  // disturb it. The array is freed by CeRapiFreeBuffer after the loop, which is why the loop has
  // no early return.
  if (!CeFindAllFiles(W(pattern), FAF_NAME | FAF_ATTRIBUTES, &count, &entries)) return false;
  bool emptied = true;
  for (DWORD i = 0; i < count; ++i) {
    const std::optional<std::u16string> name = FindRecordName(entries[i]);
    if (!name) {
      // "." and ".." come through here and are no obstacle. Any other refused name not starting
      // with a dot keeps the folder from being removed.
      if (entries[i].cFileName[0] != u'.') emptied = false;
      continue;
    }
    const std::u16string child = path + u"\\" + *name;
    if (child.size() > kMaxDevicePath) {
      emptied = false;
    } else if (entries[i].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // The call stands left of the && so that it runs even when emptied is already false; the
      // other way round, the first failure would spare all later entries. The deletion below
      // follows the same order.
      emptied = RemoveFolderWide(child, depth + 1) && emptied;
    } else {
      emptied = CeDeleteFile(W(child)) != FALSE && emptied;
    }
  }
  CeRapiFreeBuffer(entries);
  return emptied && CeRemoveDirectory(W(path)) != FALSE;
}

template <typename Visit>
bool RapiSession::ForEachRecord(const CString& device_folder, DWORD flags, bool every_name, Visit visit) {
  std::u16string folder = platform::Cp1252ToUtf16(device_folder.Str());
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  // With its trailing separators gone, "\Maps\" gives "\Maps\*", and both "" and "\" give "\*",
  // the device root.
  const std::u16string pattern = folder + u"\\*";
  if (pattern.size() > kMaxDevicePath || pattern.find(u'\0') != std::u16string::npos) return false;
  DWORD count = 0;
  CE_FIND_DATA* entries = nullptr;
  if (!CeFindAllFiles(W(pattern), flags, &count, &entries)) return false;
  bool named = true;
  for (DWORD i = 0; i < count; ++i) {
    const std::optional<std::u16string> name = FindRecordName(entries[i]);
    // NUL again marks characters the code page lacks; FindRecordName's result ends before the
    // first NUL, so it brings none of its own.
    const std::string text = name ? platform::Utf16ToCp1252(*name, '\0') : std::string();
    if (name && text.find('\0') == std::string::npos) {
      // The record lies in the buffer freed after the loop, so visit must copy what it wants to
      // keep.
      visit(text, entries[i]);
    } else if (!IsDots(entries[i])) {
      named = false;
    }
  }
  CeRapiFreeBuffer(entries);
  // An unusable name does not stop the loop: the usable ones have all been visited even when the
  // result is false.
  return named || !every_name;
}

bool RapiSession::ListFolders(const CString& device_folder, std::vector<CString>& names) {
  names.clear();
  // Passing false for every_name lets an unusable name drop out of the list without failing it.
  return ForEachRecord(device_folder, FAF_FOLDERS_ONLY | FAF_NAME, false,
                       [&](const std::string& name, const CE_FIND_DATA&) { names.emplace_back(name); });
}

bool RapiSession::ListEntries(const CString& device_folder, std::vector<platform::ListedEntry>& entries) {
  entries.clear();
  const bool listed =
      ForEachRecord(device_folder, FAF_NAME | FAF_ATTRIBUTES, true, [&](const std::string& name, const CE_FIND_DATA& record) {
        entries.push_back({name, false, (record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
      });
  if (!listed) SetLastError(ERROR_INVALID_NAME);
  // On false the list may still hold the entries that could be named, so callers must go by the
  // result and not by the list.
  return listed;
}

platform::StoredKind RapiSession::KindOf(const CString& device_path) {
  const std::optional<std::u16string> path = EntryPath(device_path);
  CE_FIND_DATA data{};
  // A refused path, a missing entry and a device that does not answer all give kNone here;
  // RemoveTree tells the last case apart by the last error.
  if (!path || !DeviceEntry(*path, data)) return platform::StoredKind::kNone;
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? platform::StoredKind::kFolder
                                                             : platform::StoredKind::kFile;
}

bool RapiSession::FileSize(const CString& device_path, uint64_t& size) {
  const std::optional<std::u16string> path = EntryPath(device_path);
  CE_FIND_DATA data{};
  if (!path || !DeviceEntry(*path, data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  // The high half is widened to 64 bits before the shift, which would otherwise lose it: high 1
  // and low 5 give 4294967301.
  size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  return true;
}
