// Directory search (FindFirstFile / FindNextFile / FindClose): wildcard patterns without regard to case over a
// host folder, in the folder's own order. Folder walkers, data-folder checks and the archive tool rely on it.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/kernel/codepage.h"
#include "platform/kernel/files.h"
#include "platform/kernel/find_pattern.h"
#include "platform/kernel/folder_entries.h"
#include "platform/kernel/paths.h"

namespace platform {

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// `*` matches any run, `?` exactly one character; both sides are already upper-cased.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name) {
  size_t p = 0;
  size_t n = 0;
  size_t star = std::u16string_view::npos;
  size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace

// Win32 rules on top of plain wildcards: a pattern ending in ".*" or "." also matches names without a dot.
bool UpperPatternMatches(std::u16string_view pattern, std::u16string_view name) {
  if (WildcardMatch(pattern, name)) return true;
  const bool dot_rule = pattern.ends_with(u".*") || pattern.ends_with(u'.');
  return dot_rule && name.find(u'.') == std::u16string_view::npos &&
         WildcardMatch(pattern, std::u16string(name) + u".");
}

namespace {

// The entry `name` of the open folder `folder_fd` (AT_FDCWD: a host path) as the search reports it. A symbolic link
// is told apart by FILE_ATTRIBUTE_REPARSE_POINT, so a walker that removes or copies a tree can leave the link's
// target alone. One look at the entry itself, a second only for a link.
bool DescribeEntry(int folder_fd, const char* name, HostFileInfo* info) {
  bool is_link = false;
  if (!QueryHostEntry(folder_fd, name, false, info, &is_link)) return false;
  if (!is_link) return true;
  if (QueryHostEntry(folder_fd, name, true, info)) {
    info->attributes = (info->attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_REPARSE_POINT;
    return true;
  }
  // A dangling link still has a name: an empty reparse point.
  *info = HostFileInfo{FILE_ATTRIBUTE_REPARSE_POINT, 0, {0, 0}, {0, 0}, {0, 0}};
  return true;
}

// Names that cannot be reported are skipped, never cut: too long for cFileName, or not valid UTF-8 on disk. A name
// outside the code page is reported to 8-bit callers with '?' in place of what it cannot carry, as Win32 lists it
// (HostTextA); wide callers get it intact.
bool Nameable(const std::u16string& name) {
  return name.size() <= MAX_PATH - 1 && name.find(u'\uFFFD') == std::u16string::npos;
}

struct Entry {
  std::string host_name;  // UTF-8, as on disk; handed to the caller through HostTextA / HostTextW
  std::u16string name;    // UTF-16, for matching the pattern
};

// One search in progress: the folder stream, or the single entry a pattern without wildcards named.
class FindObject : public KernelObject {
 public:
  FindObject(std::u16string pattern, bool wide, bool report_dots)
      : m_pattern(std::move(pattern)), m_wide(wide), m_dots_left(report_dots ? 2 : 0) {}
  ~FindObject() override {
    if (m_fd >= 0) close(m_fd);
  }
  FindObject(const FindObject&) = delete;
  FindObject& operator=(const FindObject&) = delete;

  // Lists the open folder `fd`, which the search now owns.
  void Open(int fd) {
    m_fd = fd;
    m_listing.emplace(fd);
  }

  // The one entry a pattern without wildcards named, described when the search began.
  void SetSingle(std::string host_name, const HostFileInfo& info) {
    m_single = true;
    m_single_name = std::move(host_name);
    m_single_info = info;
  }

  bool Wide() const { return m_wide; }

  // The next entry matching the pattern that the caller's encoding can name; false when there are no more.
  bool Next(Entry* entry) {
    if (m_single) {
      if (m_single_name.empty()) return false;
      entry->host_name = std::move(m_single_name);
      m_single_name.clear();
      entry->name = HostTextW(entry->host_name);
      return true;
    }
    // "." and ".." first, as Win32 reports them in a folder other than a root.
    while (m_dots_left > 0) {
      const std::string dots = m_dots_left-- == 2 ? "." : "..";
      const std::u16string name = HostTextW(dots);
      if (UpperPatternMatches(m_pattern, name)) {
        *entry = Entry{dots, name};
        return true;
      }
    }
    while (m_listing) {
      const char* listed = m_listing->Next();
      if (listed == nullptr) return false;
      const std::string_view host_name(listed);
      const std::u16string name = HostTextW(host_name);
      if (!Nameable(name)) continue;
      if (!UpperPatternMatches(m_pattern, Utf16UpperString(name))) continue;
      *entry = Entry{std::string(host_name), name};
      return true;
    }
    return false;
  }

  bool Describe(const Entry& entry, HostFileInfo* info) const {
    if (m_single) {
      *info = m_single_info;
      return true;
    }
    return DescribeEntry(m_fd, entry.host_name.c_str(), info);
  }

 private:
  std::u16string m_pattern;  // upper-cased
  bool m_wide;
  int m_dots_left;
  int m_fd = -1;
  std::optional<FolderListing> m_listing;
  bool m_single = false;
  std::string m_single_name;
  HostFileInfo m_single_info{};
};

void FillCommon(const HostFileInfo& info, DWORD* attributes, FILETIME* creation, FILETIME* access, FILETIME* write,
                DWORD* size_high, DWORD* size_low, DWORD* reserved0, DWORD* reserved1) {
  *attributes = info.attributes;
  *creation = info.creation;
  *access = info.last_access;
  *write = info.last_write;
  *size_high = static_cast<DWORD>(info.size >> 32);
  *size_low = static_cast<DWORD>(info.size);
  *reserved0 = 0;
  *reserved1 = 0;
}

void Fill(const Entry& entry, const HostFileInfo& info, WIN32_FIND_DATAA* data) {
  FillCommon(info, &data->dwFileAttributes, &data->ftCreationTime, &data->ftLastAccessTime, &data->ftLastWriteTime,
             &data->nFileSizeHigh, &data->nFileSizeLow, &data->dwReserved0, &data->dwReserved1);
  const std::string name = HostTextA(entry.host_name);
  std::memset(data->cFileName, 0, sizeof data->cFileName);
  std::memcpy(data->cFileName, name.data(), std::min<size_t>(name.size(), MAX_PATH - 1));
  std::memset(data->cAlternateFileName, 0, sizeof data->cAlternateFileName);
}

void Fill(const Entry& entry, const HostFileInfo& info, WIN32_FIND_DATAW* data) {
  FillCommon(info, &data->dwFileAttributes, &data->ftCreationTime, &data->ftLastAccessTime, &data->ftLastWriteTime,
             &data->nFileSizeHigh, &data->nFileSizeLow, &data->dwReserved0, &data->dwReserved1);
  const std::u16string name = HostTextW(entry.host_name);
  std::memset(data->cFileName, 0, sizeof data->cFileName);
  std::memcpy(data->cFileName, name.data(), std::min<size_t>(name.size(), MAX_PATH - 1) * sizeof(WCHAR));
  std::memset(data->cAlternateFileName, 0, sizeof data->cAlternateFileName);
}

// Advances to the next entry that can still be described (an entry removed while the search runs is skipped).
template <class Data>
bool NextInto(FindObject& find, Data* data) {
  Entry entry;
  HostFileInfo info;
  while (find.Next(&entry)) {
    if (!find.Describe(entry, &info)) continue;
    Fill(entry, info, data);
    return true;
  }
  return false;
}

template <class Data>
HANDLE FindFirst(const std::u16string& pattern_path, bool wide, Data* data) {
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // The folder part ends at the last separator (or after "X:"); the rest is the pattern.
  size_t cut = pattern_path.size();
  while (cut > 0 && !IsSeparator(pattern_path[cut - 1])) --cut;
  if (cut == 0 && pattern_path.size() >= 2 && pattern_path[1] == u':') cut = 2;
  const std::u16string folder_part = pattern_path.substr(0, cut);
  const std::u16string pattern = pattern_path.substr(cut);
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (folder_part.find_first_of(u"*?") != std::u16string::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }

  std::shared_ptr<FindObject> find;
  if (pattern.find_first_of(u"*?") == std::u16string::npos) {
    // No wildcard: the one entry the path names, under its name on disk. The path as written is described first,
    // so an entry that is there costs its description alone.
    std::string host;
    HostFileInfo info;
    const auto describe = [&info](const std::string& path) { return DescribeEntry(AT_FDCWD, path.c_str(), &info) ? 0 : -1; };
    if (WithExistingHostPath(pattern_path, wide, describe, &host) < 0) return INVALID_HANDLE_VALUE;
    const size_t slash = host.rfind('/');
    find = std::make_shared<FindObject>(pattern, wide, false);
    find->SetSingle(host.substr(slash + 1), info);
  } else {
    std::string folder;
    const int fd = OpenExistingHostPath(folder_part.empty() ? u"." : folder_part, wide,
                                        O_RDONLY | O_DIRECTORY | O_CLOEXEC, &folder);
    if (fd < 0) {
      // The folder itself is missing: Win32 calls that a path, not a file, not found.
      if (!folder.empty() && GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    find = std::make_shared<FindObject>(Utf16UpperString(pattern), wide, !IsRootFolder(folder, wide));
    find->Open(fd);
  }
  if (!NextInto(*find, data)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return NewHandle(find);
}

template <class Data>
BOOL FindNext(HANDLE handle, Data* data) {
  auto find = HandleObjectAs<FindObject>(handle);
  if (!find || data == nullptr) {
    SetLastError(find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!NextInto(*find, data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

bool ListFolderA(const std::string& folder, std::vector<ListedEntry>* entries) {
  entries->clear();
  std::string host;
  const int fd = OpenExistingHostPath(Cp1252ToUtf16(folder), false, O_RDONLY | O_DIRECTORY | O_CLOEXEC, &host);
  if (fd < 0) {
    if (!host.empty() && GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  ForEachFolderEntry(fd, [&](const char* name, unsigned char type) {
    if (!Nameable(HostTextW(name))) return;
    if (type == DT_UNKNOWN) {
      // The file system's listing gives no types: the entry itself says, and one removed since is skipped.
      struct stat info;
      if (fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
      type = S_ISLNK(info.st_mode) ? DT_LNK : (S_ISDIR(info.st_mode) ? DT_DIR : DT_REG);
    }
    entries->push_back({HostTextA(name), type == DT_LNK, type == DT_DIR});
  });
  close(fd);
  return true;
}

}  // namespace platform

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (pattern == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return platform::FindFirst(platform::Cp1252ToUtf16(pattern), false, data);
}

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  if (pattern == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return platform::FindFirst(std::u16string(pattern), true, data);
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) { return platform::FindNext(find, data); }
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) { return platform::FindNext(find, data); }

BOOL FindClose(HANDLE find) {
  if (!platform::HandleObjectAs<platform::FindObject>(find)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(find);
}
