// RapiSession over the remote API.
#include "desktop/shell/rapi_session.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "platform/kernel/codepage.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/sync.h"
#include "platform/rapi/rapi.h"

namespace {

// Folder depth bound for RemoveFolder: a path of kMaxDevicePath characters holds at most 130 components.
constexpr int kMaxDepth = (kMaxDevicePath + 1) / 2;

std::optional<std::u16string> DevicePath(const CString& path) {
  std::u16string wide = platform::Cp1252ToUtf16(path.Str());
  if (wide.empty() || wide.size() > kMaxDevicePath || wide.find(u'\0') != std::u16string::npos) return std::nullopt;
  return wide;
}

LPCWSTR W(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

// ".<name>.partial" beside the target.
std::optional<std::u16string> PartialPath(const std::u16string& target) {
  const size_t slash = target.find_last_of(u'\\');
  const size_t name_at = slash == std::u16string::npos ? 0 : slash + 1;
  if (name_at >= target.size()) return std::nullopt;
  std::u16string partial = target.substr(0, name_at) + u"." + target.substr(name_at) + u".partial";
  if (partial.size() > kMaxDevicePath) return std::nullopt;
  return partial;
}

// A move or a creation that failed because the name is taken.
bool TargetExists(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

bool DeviceEntry(const std::u16string& path, CE_FIND_DATA& data) {
  const HANDLE found = CeFindFirstFile(W(path), &data);
  if (found == INVALID_HANDLE_VALUE) return false;
  CeFindClose(found);
  return true;
}

}  // namespace

std::optional<std::u16string> FindRecordName(const CE_FIND_DATA& record) {
  constexpr size_t kNameChars = sizeof(record.cFileName) / sizeof(record.cFileName[0]);
  const auto* begin = reinterpret_cast<const char16_t*>(record.cFileName);
  const auto* end = std::find(begin, begin + kNameChars, u'\0');
  if (end == begin + kNameChars) return std::nullopt;
  std::u16string name(begin, end);
  if (name.empty() || name == u"." || name == u".." || name.find_first_of(u"\\/") != std::u16string::npos) {
    return std::nullopt;
  }
  return name;
}

RapiSession::~RapiSession() { CeRapiUninit(); }

bool RapiSession::Connect() {
  m_connected = false;
  RAPIINIT init{sizeof(RAPIINIT), nullptr, 0};
  if (CeRapiInitEx(&init) < 0) return false;
  const DWORD waited = WaitForSingleObject(init.heRapiInit, kConnectWaitMs);
  if (init.heRapiInit != nullptr) CloseHandle(init.heRapiInit);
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

bool RapiSession::Exists(const CString& device_path) {
  const std::optional<std::u16string> path = DevicePath(device_path);
  CE_FIND_DATA data{};
  return path && DeviceEntry(*path, data);
}

int RapiSession::CopyFileToDevice(const CString& desktop_path, const CString& device_path, uint64_t* copied_bytes) {
  if (!m_connected) return kCopyFailed;
  const std::optional<std::u16string> target = DevicePath(device_path);
  const std::optional<std::u16string> partial = target ? PartialPath(*target) : std::nullopt;
  if (!partial) return kCopyFailed;

  const HANDLE source = CreateFileA(desktop_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr);
  if (source == INVALID_HANDLE_VALUE) return kCopyFailed;
  LARGE_INTEGER size_value{};
  if (!GetFileSizeEx(source, &size_value) || size_value.QuadPart < 0) {
    CloseHandle(source);
    return kCopyFailed;
  }
  const uint64_t size = static_cast<uint64_t>(size_value.QuadPart);
  // The temporary name is made exclusively: mostly nothing is there, and asking first would cost the device a
  // search per file. What is there is a leftover of a copy that was cut off: it goes, and the name is made again.
  const auto create_partial = [&]() {
    return CeCreateFile(W(*partial), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_HIDDEN, nullptr);
  };
  HANDLE device = create_partial();
  if (device == INVALID_HANDLE_VALUE && CeDeleteFile(W(*partial))) device = create_partial();
  if (device == INVALID_HANDLE_VALUE) {
    CloseHandle(source);
    return kCopyFailed;
  }
  // The micro-step bar counts bytes; beyond its range it stays full.
  const auto clamped = [](uint64_t bytes) { return static_cast<int>(std::min<uint64_t>(bytes, INT_MAX)); };
  if (m_progress != nullptr) m_progress->SetMicroStepCount(clamped(size));

  // The desktop file is read in blocks of several chunks, and each chunk goes to the device on its own.
  if (m_buffer.empty()) m_buffer.resize(kReadBytes);
  int result = kCopied;
  DWORD buffered = 0;
  DWORD sent = 0;
  for (uint64_t offset = 0; offset < size && result == kCopied;) {
    if (m_progress != nullptr && static_cast<IPercentConsumer*>(m_progress)->ShouldCancel()) {
      result = kCopyCancelled;
      break;
    }
    if (sent == buffered) {
      const DWORD wanted = static_cast<DWORD>(std::min<uint64_t>(kReadBytes, size - offset));
      DWORD read = 0;
      // A failed or short read would write a file with a hole or a cut end: the copy fails instead.
      if (!ReadFile(source, m_buffer.data(), wanted, &read, nullptr) || read != wanted) {
        result = kCopyFailed;
        break;
      }
      buffered = read;
      sent = 0;
    }
    const DWORD chunk = std::min<DWORD>(kChunkBytes, buffered - sent);
    DWORD written = 0;
    if (!CeWriteFile(device, m_buffer.data() + sent, chunk, &written, nullptr) || written != chunk) {
      result = kCopyFailed;
      break;
    }
    sent += chunk;
    offset += chunk;
    if (m_progress != nullptr) m_progress->SetMicroStepPosition(clamped(offset));
  }
  // A desktop file whose size changed under the copy was not copied as it is now.
  LARGE_INTEGER size_after{};
  if (result == kCopied && (!GetFileSizeEx(source, &size_after) || size_after.QuadPart != size_value.QuadPart)) {
    result = kCopyFailed;
  }
  CloseHandle(source);
  if (!CeCloseHandle(device) && result == kCopied) result = kCopyFailed;
  // The complete copy takes the target's name; an old file there goes only now, when the move finds it (the move
  // never replaces).
  if (result == kCopied && !CeMoveFile(W(*partial), W(*target)) &&
      (!TargetExists(CeGetLastError()) || !CeDeleteFile(W(*target)) || !CeMoveFile(W(*partial), W(*target)))) {
    result = kCopyFailed;
  }
  if (result != kCopied) CeDeleteFile(W(*partial));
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
  const LONG status = CeRegQueryValueEx(key, u"InstallDir", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
  CeRegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return false;
  // Terminated within the bytes the device gave and within the buffer, else the value did not fit.
  const size_t chars = std::min<size_t>(size / 2, kValueBytes / 2);
  const char16_t* end = std::find(buffer, buffer + chars, u'\0');
  if (end == buffer + chars) return false;
  const std::u16string wide(static_cast<const char16_t*>(buffer), end);
  const std::string text = platform::Utf16ToCp1252(wide, '\0');
  if (text.find('\0') != std::string::npos) return false;
  folder = CString(text + "\\POI");
  return true;
}

bool RapiSession::Rename(const CString& from, const CString& to) {
  const std::optional<std::u16string> source = DevicePath(from);
  const std::optional<std::u16string> target = DevicePath(to);
  return source && target && CeMoveFile(W(*source), W(*target)) != FALSE;
}

bool RapiSession::DeleteFile(const CString& device_path) {
  const std::optional<std::u16string> path = DevicePath(device_path);
  return path && CeDeleteFile(W(*path)) != FALSE;
}

bool RapiSession::RemoveFolder(const CString& device_path) {
  const std::optional<std::u16string> path = DevicePath(device_path);
  return path && RemoveFolderWide(*path, 0);
}

bool RapiSession::RemoveFolderWide(const std::u16string& path, int depth) {
  if (depth > kMaxDepth || path.size() + 2 > kMaxDevicePath) return false;
  DWORD count = 0;
  CE_FIND_DATA* entries = nullptr;
  const std::u16string pattern = path + u"\\*";
  if (!CeFindAllFiles(W(pattern), FAF_NAME | FAF_ATTRIBUTES, &count, &entries)) return false;
  bool emptied = true;
  for (DWORD i = 0; i < count; ++i) {
    const std::optional<std::u16string> name = FindRecordName(entries[i]);
    if (!name) {
      if (entries[i].cFileName[0] != u'.') emptied = false;
      continue;
    }
    const std::u16string child = path + u"\\" + *name;
    if (child.size() > kMaxDevicePath) {
      emptied = false;
    } else if (entries[i].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      emptied = RemoveFolderWide(child, depth + 1) && emptied;
    } else {
      emptied = CeDeleteFile(W(child)) != FALSE && emptied;
    }
  }
  CeRapiFreeBuffer(entries);
  return emptied && CeRemoveDirectory(W(path)) != FALSE;
}

bool RapiSession::ListFolders(const CString& device_folder, std::vector<CString>& names) {
  names.clear();
  std::u16string folder = platform::Cp1252ToUtf16(device_folder.Str());
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  const std::u16string pattern = folder + u"\\*";
  if (pattern.size() > kMaxDevicePath || pattern.find(u'\0') != std::u16string::npos) return false;
  DWORD count = 0;
  CE_FIND_DATA* entries = nullptr;
  if (!CeFindAllFiles(W(pattern), FAF_FOLDERS_ONLY | FAF_NAME, &count, &entries)) return false;
  for (DWORD i = 0; i < count; ++i) {
    const std::optional<std::u16string> name = FindRecordName(entries[i]);
    if (!name) continue;
    const std::string text = platform::Utf16ToCp1252(*name, '\0');
    if (text.find('\0') == std::string::npos) names.emplace_back(text);
  }
  CeRapiFreeBuffer(entries);
  return true;
}

bool RapiSession::FileSize(const CString& device_path, uint64_t& size) {
  const std::optional<std::u16string> path = DevicePath(device_path);
  CE_FIND_DATA data{};
  if (!path || path->find_first_of(u"*?") != std::u16string::npos || !DeviceEntry(*path, data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  return true;
}
