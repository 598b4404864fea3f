// The emulated link's finds: the entries of a device folder matching a pattern, one at a time or all at once.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/find_pattern.h"
#include "platform/kernel/folder_entries.h"
#include "platform/rapi/device_paths.h"
#include "platform/rapi/link.h"
#include "platform/rapi/rapi.h"

using namespace platform::rapi;

namespace {

// A found entry: its host name, the listing's DT_ type, and once looked at, what stat says of it (of the link
// itself for a link that leads nowhere).
struct FoundEntry {
  std::string name;
  unsigned char type = DT_UNKNOWN;
  bool looked = false;
  struct stat info {};
};

// The entries of a find, with their folder held open for a look at each one a record needs.
struct FoundEntries {
  HostFd folder;
  std::vector<FoundEntry> entries;
};

bool IsFolder(const FoundEntry& entry) { return entry.looked ? S_ISDIR(entry.info.st_mode) : entry.type == DT_DIR; }

// Learns what a record needs of the entry. The listing tells files from folders; a look is made for the size of a
// file, and for the type of a link (its target's is reported) or where the listing does not tell. False when the
// entry is gone.
bool LookAt(int folder, FoundEntry& entry, bool sizes) {
  const bool typed = entry.type == DT_DIR || entry.type == DT_REG;
  if (entry.looked || (typed && (!sizes || entry.type == DT_DIR))) return true;
  entry.looked = ::fstatat(folder, entry.name.c_str(), &entry.info, 0) == 0 ||
                 ::fstatat(folder, entry.name.c_str(), &entry.info, AT_SYMLINK_NOFOLLOW) == 0;
  return entry.looked;
}

// A record of the entry, LookAt done; sizes only when asked for.
void FillRecord(CE_FIND_DATA& record, const FoundEntry& entry, bool sizes) {
  std::memset(&record, 0, sizeof record);
  const bool folder = IsFolder(entry);
  record.dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  if (!folder && sizes) {
    const auto size = static_cast<uint64_t>(entry.info.st_size);
    record.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    record.nFileSizeLow = static_cast<DWORD>(size);
  }
  const std::u16string name = platform::Utf8ToUtf16(entry.name);
  const size_t length = std::min(name.size(), std::size(record.cFileName) - 1);
  std::copy_n(name.begin(), length, record.cFileName);
  record.cFileName[length] = 0;
}

// The entries of the pattern's folder whose names match its last component, in name order. A last component
// without wildcards that exists as written is the one entry, found without listing the folder.
bool FindEntries(Link& link, LPCWSTR pattern, FoundEntries& out) {
  const std::u16string text = WideString(pattern);
  const size_t slash = text.find_last_of(u"\\/");
  const std::u16string_view folder_path =
      slash == std::u16string::npos ? std::u16string_view() : std::u16string_view(text).substr(0, slash);
  const std::u16string last = slash == std::u16string::npos ? text : text.substr(slash + 1);
  const std::optional<std::vector<std::string>> names = DeviceNames(folder_path);
  const bool refused_character = std::any_of(last.begin(), last.end(), [](char16_t c) {
    return c != u'*' && c != u'?' && IsRefusedCharacter(c);
  });
  if (text.size() > kMaxDevicePath || last.empty() || last.size() > 255 || refused_character || !names ||
      link.device.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  DeviceFolder folder = OpenDeviceFolder(link.device, *names);
  if (!folder.fd.Open()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  const int fd = folder.fd.Get();
  const bool plain = last.find_first_of(u"*?") == std::u16string::npos && last != u"." && last != u"..";
  const std::string exact = platform::Utf16ToUtf8(last);
  FoundEntry entry{exact};
  if (plain && platform::Utf8ToUtf16(exact) == last && LookAt(fd, entry, true)) {
    out.entries.push_back(std::move(entry));
  } else {
    // The directory search's own rule: its wildcards, its case mapping and its dot rule.
    const std::u16string upper_last = platform::Utf16UpperString(last);
    platform::ForEachFolderEntry(fd, [&](const char* name, unsigned char type) {
      if (platform::UpperPatternMatches(upper_last, platform::Utf16UpperString(platform::Utf8ToUtf16(name)))) {
        out.entries.push_back(FoundEntry{name, type});
      }
    });
    std::sort(out.entries.begin(), out.entries.end(),
              [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
  }
  out.folder = std::move(folder.fd);
  return true;
}

}  // namespace

HANDLE CeFindFirstFile(LPCWSTR pattern, CE_FIND_DATA* data) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  if (NotConnected(link) || data == nullptr) return INVALID_HANDLE_VALUE;
  FlushAll(link);
  FoundEntries found;
  if (!FindEntries(link, pattern, found)) return INVALID_HANDLE_VALUE;
  // Only the first entry is reported: only it is looked at.
  const auto first = std::find_if(found.entries.begin(), found.entries.end(),
                                  [&](FoundEntry& entry) { return LookAt(found.folder.Get(), entry, true); });
  if (first == found.entries.end()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  FillRecord(*data, *first, true);
  const uintptr_t id = link.next_handle++;
  link.finds[id] = *data;
  return Handle<void>(kFindTag, id);
}

BOOL CeFindClose(HANDLE find) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  const auto value = reinterpret_cast<uintptr_t>(find);
  if ((value & ~0xFFFFFFFFULL) != kFindTag || link.finds.erase(value & 0xFFFFFFFFULL) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL CeFindAllFiles(LPCWSTR pattern, DWORD flags, LPDWORD count, LPLPCE_FIND_DATA data) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  if (count == nullptr || data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *count = 0;
  *data = nullptr;
  if (NotConnected(link)) return FALSE;
  FlushAll(link);
  FoundEntries found;
  if (!FindEntries(link, pattern, found)) return FALSE;
  const bool folders_only = (flags & FAF_FOLDERS_ONLY) != 0;
  // Folders have no size: a search for folders looks at no file.
  const bool sizes = (flags & (FAF_SIZE_LOW | FAF_SIZE_HIGH)) != 0 && !folders_only;
  std::erase_if(found.entries, [&](FoundEntry& entry) {
    return (folders_only && entry.type == DT_REG) || !LookAt(found.folder.Get(), entry, sizes) ||
           (folders_only && !IsFolder(entry));
  });
  if (found.entries.empty()) return TRUE;
  auto* records = new CE_FIND_DATA[found.entries.size()];
  for (size_t i = 0; i < found.entries.size(); ++i) FillRecord(records[i], found.entries[i], sizes);
  link.buffers.insert(records);
  *count = static_cast<DWORD>(found.entries.size());
  *data = records;
  return TRUE;
}

HRESULT CeRapiFreeBuffer(LPVOID buffer) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  if (buffer == nullptr) return S_OK;
  if (link.buffers.erase(buffer) == 0) return E_INVALIDARG;  // not ours: never freed
  delete[] static_cast<CE_FIND_DATA*>(buffer);
  return S_OK;
}

