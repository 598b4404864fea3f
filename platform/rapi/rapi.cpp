// The emulated link: connection state and faults, the device path mapping, files, finds and the device registry.
#include "platform/rapi/rapi.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/folder_entries.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/registry_text.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/sync.h"

namespace fs = std::filesystem;

namespace {

// MAX_PATH less the terminator.
constexpr size_t kMaxDevicePath = 259;

struct Fault {
  enum Kind { kNone, kNoAnswer, kRefuse, kDropAfter, kFullAfter } kind = kNone;
  uint64_t bytes = 0;     // drop_after / full_after
  int64_t back_after = -1;  // ms, -1: never
};

Fault ParseFault(std::string_view text) {
  Fault fault;
  auto number = [](std::string_view digits, auto& out) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return error == std::errc() && end == digits.data() + digits.size();
  };
  if (text.empty() || text == "none") return fault;
  if (text == "no_answer") return {Fault::kNoAnswer};
  if (text == "refuse") return {Fault::kRefuse};
  if (text.starts_with("full_after:") && number(text.substr(11), fault.bytes)) {
    fault.kind = Fault::kFullAfter;
    return fault;
  }
  if (text.starts_with("drop_after:")) {
    std::string_view rest = text.substr(11);
    const size_t comma = rest.find(',');
    std::string_view back;
    if (comma != std::string_view::npos) {
      back = rest.substr(comma + 1);
      rest = rest.substr(0, comma);
    }
    if (number(rest, fault.bytes) &&
        (back.empty() || (back.starts_with("back_after:") && number(back.substr(11), fault.back_after)))) {
      fault.kind = Fault::kDropAfter;
      return fault;
    }
  }
  // A value nobody understands refuses: a test that misspells a fault must not pass by a working link.
  return {Fault::kRefuse};
}

// 256 KB: a map's large files reach the host in a few dozen writes instead of one per 4 KB chunk, and the few files
// open at once hold at most a megabyte or two.
constexpr size_t kWriteBufferBytes = 256 * 1024;

// An open device file. Its writes collect in `pending` and reach the host in large blocks: when the buffer is full,
// when the handle closes, and before any other call of the link, so every other call sees the host as if each write
// had gone straight through. A block that fails to reach the host fails the call that sent it, and every later
// write and the close of the handle, so a lost write is never reported as success.
struct OpenFile {
  int fd = -1;
  std::u16string device_path;
  std::vector<uint8_t> pending;
  DWORD failure = ERROR_SUCCESS;  // the error of the block that did not reach the host
};

struct Link {
  std::mutex mutex;
  bool connected = false;
  std::string device;  // host folder of the connection
  std::string fault_text;
  Fault fault;
  uint64_t written_since_connect = 0;
  uint64_t stored = 0;              // bytes stored under full_after
  bool dropped = false;             // the link went down by the fault
  bool drop_spent = false;          // it drops once
  uint64_t dropped_at_ms = 0;
  uintptr_t next_handle = 1;
  std::map<uintptr_t, OpenFile> files;
  std::map<uintptr_t, CE_FIND_DATA> finds;
  std::map<uintptr_t, std::unique_ptr<platform::RegistryKey>> keys;  // a copy of each opened key
  std::set<const void*> buffers;
  platform::rapi::WriteHook hook;
};

Link& TheLink() {
  static auto* link = new Link;  // never destroyed: calls may come during exit
  return *link;
}

// Handles are tagged so that one kind is never taken for another.
constexpr uintptr_t kFileTag = 0x5241000000000000ULL;
constexpr uintptr_t kFindTag = 0x5246000000000000ULL;
constexpr uintptr_t kKeyTag = 0x524B000000000000ULL;

template <typename T>
T* Handle(uintptr_t tag, uintptr_t id) {
  return reinterpret_cast<T*>(tag | id);
}

bool NotConnected(Link& link) {
  if (link.connected && !link.dropped) return false;
  SetLastError(ERROR_NOT_CONNECTED);
  return true;
}

bool IsRefusedCharacter(char16_t c) {
  return c < 0x20 || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|';
}

std::u16string WideString(LPCWSTR text) {
  if (text == nullptr) return {};
  std::u16string out;
  // Bounded: a path beyond the limit is refused anyway, so reading one more character than allowed suffices.
  for (size_t i = 0; text[i] != 0 && i <= kMaxDevicePath; ++i) out.push_back(text[i]);
  return out;
}

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EFBIG: return ERROR_DISK_FULL;
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;  // a link in the way, which the device never follows
    default: return ERROR_ACCESS_DENIED;
  }
}

void SetErrno() { SetLastError(ErrorFromErrno(errno)); }

bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;  // a write that takes nothing would loop for ever
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Sends the file's pending block to the host: ERROR_SUCCESS, or the error of this or an earlier failed block.
DWORD FlushPending(OpenFile& file) {
  if (file.failure == ERROR_SUCCESS && !file.pending.empty() &&
      !WriteAll(file.fd, file.pending.data(), file.pending.size())) {
    file.failure = ErrorFromErrno(errno);
  }
  file.pending.clear();
  return file.failure;
}

// Before any call but a write: the host holds every byte written so far. A failure stays with its handle, whose next
// write and close report it; the call that flushed is about other files and goes on.
void FlushAll(Link& link) {
  for (auto& [id, file] : link.files) FlushPending(file);
}

// An open host descriptor, closed when it goes.
class HostFd {
 public:
  HostFd() = default;
  explicit HostFd(int fd) : m_fd(fd) {}
  HostFd(HostFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  HostFd& operator=(HostFd&& other) noexcept {
    if (this != &other) {
      Close();
      m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
  }
  HostFd(const HostFd&) = delete;
  HostFd& operator=(const HostFd&) = delete;
  ~HostFd() { Close(); }

  int Get() const { return m_fd; }
  bool Open() const { return m_fd >= 0; }

 private:
  void Close() {
    if (m_fd < 0) return;
    const int saved = errno;  // the error a call left is still to be reported when its descriptors go
    ::close(m_fd);
    errno = saved;
    m_fd = -1;
  }
  int m_fd = -1;
};

// The host names of a device path's components, each checked by the device's rules; nothing when one breaks them.
std::optional<std::vector<std::string>> DeviceNames(std::u16string_view device_path) {
  if (device_path.size() > kMaxDevicePath) return std::nullopt;
  std::vector<std::string> names;
  size_t at = 0;
  while (at < device_path.size()) {
    const size_t end = std::min(device_path.find_first_of(u"\\/", at), device_path.size());
    const std::u16string_view name = device_path.substr(at, end - at);
    at = end + 1;
    if (name.empty() || name == u".") continue;
    if (name == u".." || name.size() > 255) return std::nullopt;
    if (std::any_of(name.begin(), name.end(), IsRefusedCharacter)) return std::nullopt;
    // Names end neither in a blank nor in a dot on the device; refusing them keeps two spellings from one file.
    if (name.back() == u' ' || name.back() == u'.') return std::nullopt;
    std::string utf8 = platform::Utf16ToUtf8(name);
    if (platform::Utf8ToUtf16(utf8) != name) return std::nullopt;  // unpaired surrogates
    names.push_back(std::move(utf8));
  }
  return names;
}

// Opens `path` when no name on it is a symbolic link, in one call where a look at each name takes a call each.
// -1 with errno otherwise; ENOSYS where the kernel lacks the call, and the caller then looks at each name.
int OpenWithoutLinks(const std::string& path, uint64_t flags) {
  static std::atomic<bool> unavailable{false};
  if (unavailable.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = flags | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd < 0 && errno == ENOSYS) unavailable.store(true, std::memory_order_relaxed);
  return static_cast<int>(fd);
}

// A folder of the device, reached from the device folder without passing a link and held open, so that the calls
// on its entries look at one name each instead of walking the whole path again. Held for one call only: another
// process may change the device folder between calls.
struct DeviceFolder {
  HostFd fd;             // open for listing; not open when the folder is missing, refused or the device root's
  std::string host;      // its host path; below a missing name the rest as written
  int error = 0;         // when not open: ENOENT (a name is missing) or ENOTDIR (a name on the way is no folder)
  bool refused = false;  // a link on the way: never followed
  bool listed = false;   // the descriptor's listing stands at its end
};

// Opens the folder of `names` below the device folder: in one call when the path is there as written and passes no
// link; else name by name, each existing one as written or else in another case (the first in byte order), a link
// refused, and the rest taken as written below the first missing name. The device folder's own path may pass links.
DeviceFolder OpenDeviceFolder(const std::string& device_folder, std::span<const std::string> names) {
  DeviceFolder folder;
  folder.host = device_folder;
  for (const std::string& name : names) folder.host += '/' + name;
  folder.fd = HostFd(OpenWithoutLinks(folder.host, O_RDONLY | O_DIRECTORY));
  if (folder.fd.Open()) return folder;

  folder.host = device_folder;
  folder.fd = HostFd(::open(device_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  folder.error = folder.fd.Open() ? 0 : ENOENT;
  constexpr int kNextFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  for (const std::string& name : names) {
    if (!folder.fd.Open()) {
      folder.host += '/' + name;
      continue;
    }
    std::string spelled = name;
    int next = ::openat(folder.fd.Get(), name.c_str(), kNextFlags);
    if (next < 0 && errno == ENOENT) {
      const std::vector<std::string> found = platform::HostNamesWithoutCase(folder.fd.Get(), name);
      if (!found.empty()) {
        spelled = found.front();
        next = ::openat(folder.fd.Get(), spelled.c_str(), kNextFlags);
      }
    }
    folder.host += '/' + spelled;
    if (next < 0) {
      const int error = errno;
      struct stat info {};
      if (error != ENOENT && ::fstatat(folder.fd.Get(), spelled.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(info.st_mode)) {
        folder.refused = true;
        folder.fd = HostFd();
        return folder;
      }
      folder.error = error == ENOENT ? ENOENT : ENOTDIR;
      folder.fd = HostFd();
      continue;
    }
    folder.fd = HostFd(next);
  }
  return folder;
}

// A name in a device folder: its host spelling (the existing one, else as written) and, once looked up, whether
// it exists and what lstat says of it.
struct DeviceEntry {
  std::string name;
  bool exists = false;
  struct stat info {};
};

// How a call looks up its last name.
enum class Look {
  kNone,  // not before the call: the call tries the name as written and looks for another case when it is missing
  kStat,  // as written first (one call), the listing only when it is not there: for names that mostly exist
  kList,  // the listing at once, which also finds the name as written: for names that mostly do not exist
};

// Lists the folder for the entry's name in any case: the name as written when listed, else the first in byte order.
// False when the name found is a link (never followed).
bool FindSpelling(DeviceFolder& folder, DeviceEntry& entry) {
  entry.exists = false;
  if (!folder.fd.Open()) return true;
  if (folder.listed) ::lseek(folder.fd.Get(), 0, SEEK_SET);
  folder.listed = true;
  const std::vector<std::string> found = platform::HostNamesWithoutCase(folder.fd.Get(), entry.name);
  if (found.empty()) return true;
  const bool as_written = std::find(found.begin(), found.end(), entry.name) != found.end();
  const std::string& spelled = as_written ? entry.name : found.front();
  // Gone since the listing: the name is taken as written, and made where it was.
  if (::fstatat(folder.fd.Get(), spelled.c_str(), &entry.info, AT_SYMLINK_NOFOLLOW) != 0) return true;
  entry.name = spelled;
  entry.exists = true;
  return !S_ISLNK(entry.info.st_mode);
}

// False when the entry is a link.
bool LookUp(DeviceFolder& folder, DeviceEntry& entry, Look look) {
  entry.exists = false;
  if (look == Look::kNone || !folder.fd.Open()) return true;
  if (look == Look::kStat && ::fstatat(folder.fd.Get(), entry.name.c_str(), &entry.info, AT_SYMLINK_NOFOLLOW) == 0) {
    entry.exists = true;
    return !S_ISLNK(entry.info.st_mode);
  }
  return FindSpelling(folder, entry);
}

// A device path resolved for a call: its folder and its last name. The device root has neither; it exists as a
// folder no call may create, remove or move. A path in the folder of another place shares that place's folder.
struct DevicePlace {
  DevicePlace() = default;
  DevicePlace(const DevicePlace&) = delete;
  DevicePlace& operator=(const DevicePlace&) = delete;

  std::vector<std::string> names;
  DeviceFolder own_folder;
  DeviceFolder* folder = &own_folder;
  DeviceEntry entry;
  bool root = false;

  std::string Host() const { return root ? folder->host : folder->host + '/' + entry.name; }
};

// False when the path is refused (see rapi.h): a link on the way or as its last name. With `sibling`, a path in the
// sibling's folder (its names as written) takes that folder instead of opening it again.
bool Place(const std::string& device_folder, std::u16string_view device_path, Look look, DevicePlace& place,
           DevicePlace* sibling = nullptr) {
  std::optional<std::vector<std::string>> names = DeviceNames(device_path);
  if (device_folder.empty() || !names) return false;
  place.names = std::move(*names);
  if (place.names.empty()) {
    place.folder->host = device_folder;
    place.root = true;
    place.entry.exists = true;
    place.entry.info.st_mode = S_IFDIR;
    return true;
  }
  const std::span folder_names = std::span(place.names).first(place.names.size() - 1);
  if (sibling != nullptr && !sibling->root &&
      std::ranges::equal(folder_names, std::span(sibling->names).first(sibling->names.size() - 1))) {
    place.folder = sibling->folder;
  } else {
    *place.folder = OpenDeviceFolder(device_folder, folder_names);
  }
  place.entry.name = place.names.back();
  return !place.folder->refused && LookUp(*place.folder, place.entry, look);
}

// The same for a call of the link: a refused path sets ERROR_PATH_NOT_FOUND.
bool Place(Link& link, LPCWSTR path, Look look, DevicePlace& place, DevicePlace* sibling = nullptr) {
  if (Place(link.device, WideString(path), look, place, sibling)) return true;
  SetLastError(ERROR_PATH_NOT_FOUND);
  return false;
}

// True when the place's folder is open; else sets the error a call on the missing folder gets.
bool FolderOpen(const DevicePlace& place) {
  if (place.folder->fd.Open()) return true;
  SetLastError(ErrorFromErrno(place.folder->error));
  return false;
}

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

char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool Matches(std::u16string_view pattern, std::u16string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == u'*') {
    for (size_t skip = 0; skip <= name.size(); ++skip) {
      if (Matches(pattern.substr(1), name.substr(skip))) return true;
    }
    return false;
  }
  if (name.empty()) return false;
  if (pattern[0] != u'?' && Fold(pattern[0]) != Fold(name[0])) return false;
  return Matches(pattern.substr(1), name.substr(1));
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
    platform::ForEachFolderEntry(fd, [&](const char* name, unsigned char type) {
      if (Matches(last, platform::Utf8ToUtf16(name))) out.entries.push_back(FoundEntry{name, type});
    });
    std::sort(out.entries.begin(), out.entries.end(),
              [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
  }
  out.folder = std::move(folder.fd);
  return true;
}

}  // namespace

namespace platform::rapi {

std::optional<std::string> DeviceHostPath(const std::string& device_folder, std::u16string_view device_path) {
  DevicePlace place;
  if (!Place(device_folder, device_path, Look::kStat, place)) return std::nullopt;
  return place.Host();
}

void SetWriteHook(WriteHook hook) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  link.hook = std::move(hook);
}

}  // namespace platform::rapi

HRESULT CeRapiInitEx(RAPIINIT* init) {
  if (init == nullptr || init->cbSize != sizeof(RAPIINIT)) return E_INVALIDARG;
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  const std::string fault_text = platform::Setting("rapi.fault", "none");
  if (fault_text != link.fault_text) {
    link.fault_text = fault_text;
    link.fault = ParseFault(fault_text);
    link.stored = 0;
    link.dropped = false;
    link.drop_spent = false;
  }
  std::string device = platform::Setting("rapi.device", "");
  if (device.empty()) device = platform::Setting("device_root", "");
  std::error_code error;
  const bool device_ok = !device.empty() && fs::is_directory(device, error);

  init->heRapiInit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  init->hrRapiInit = E_FAIL;
  link.connected = false;
  if (link.dropped) {
    const uint64_t now = platform::CurrentClock().MonotonicMs();
    if (link.fault.back_after < 0 || now < link.dropped_at_ms + static_cast<uint64_t>(link.fault.back_after)) {
      return S_OK;  // no answer while the device is away
    }
    link.dropped = false;
  }
  if (link.fault.kind == Fault::kNoAnswer) return S_OK;
  if (link.fault.kind == Fault::kRefuse || !device_ok) {
    SetEvent(init->heRapiInit);
    return S_OK;
  }
  link.device = fs::path(device).lexically_normal().string();
  while (link.device.size() > 1 && link.device.back() == '/') link.device.pop_back();
  link.connected = true;
  link.written_since_connect = 0;
  init->hrRapiInit = S_OK;
  SetEvent(init->heRapiInit);
  return S_OK;
}

HRESULT CeRapiUninit() {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  // The writes of files left open reach the host as they would have unbuffered; nobody is left to hear a failure.
  for (auto& [id, file] : link.files) {
    FlushPending(file);
    ::close(file.fd);
  }
  link.files.clear();
  link.finds.clear();
  link.keys.clear();
  const bool was = link.connected;
  link.connected = false;
  return was ? S_OK : E_FAIL;
}

DWORD CeGetLastError() { return GetLastError(); }

BOOL CeCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  if (NotConnected(link)) return FALSE;
  FlushAll(link);
  DevicePlace place;
  if (!Place(link, path, Look::kList, place)) return FALSE;
  if (place.entry.exists) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (!FolderOpen(place)) return FALSE;
  if (::mkdirat(place.folder->fd.Get(), place.entry.name.c_str(), 0777) != 0) {
    SetErrno();
    return FALSE;
  }
  return TRUE;
}

BOOL CeRemoveDirectory(LPCWSTR path) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  if (NotConnected(link)) return FALSE;
  FlushAll(link);
  DevicePlace place;
  if (!Place(link, path, Look::kNone, place)) return FALSE;
  if (place.root) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!FolderOpen(place)) return FALSE;
  // Mostly the folder is there as written: removed in one call, looked for in another case only when missing. A
  // link or a file is no folder (ENOTDIR) and stays.
  const auto remove = [&] { return ::unlinkat(place.folder->fd.Get(), place.entry.name.c_str(), AT_REMOVEDIR); };
  int result = remove();
  if (result != 0 && errno == ENOENT) {
    if (!FindSpelling(*place.folder, place.entry)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    errno = ENOENT;
    if (place.entry.exists) result = remove();
  }
  if (result != 0) {
    SetErrno();
    return FALSE;
  }
  return TRUE;
}

BOOL CeDeleteFile(LPCWSTR path) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  if (NotConnected(link)) return FALSE;
  FlushAll(link);
  DevicePlace place;
  if (!Place(link, path, Look::kStat, place)) return FALSE;
  if (!place.root && !FolderOpen(place)) return FALSE;
  if (!place.entry.exists) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!S_ISREG(place.entry.info.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::unlinkat(place.folder->fd.Get(), place.entry.name.c_str(), 0) != 0) {
    SetErrno();
    return FALSE;
  }
  return TRUE;
}

BOOL CeMoveFile(LPCWSTR from, LPCWSTR to) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  if (NotConnected(link)) return FALSE;
  FlushAll(link);
  DevicePlace source;
  DevicePlace target;
  if (!Place(link, from, Look::kStat, source) || !Place(link, to, Look::kList, target, &source)) return FALSE;
  if (target.entry.exists) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (source.root) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!FolderOpen(source)) return FALSE;
  if (!source.entry.exists) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!FolderOpen(target)) return FALSE;
  if (::renameat(source.folder->fd.Get(), source.entry.name.c_str(), target.folder->fd.Get(),
                 target.entry.name.c_str()) != 0) {
    SetErrno();
    return FALSE;
  }
  return TRUE;
}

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

HANDLE CeCreateFile(LPCWSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD, HANDLE) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  if (NotConnected(link)) return INVALID_HANDLE_VALUE;
  if ((access & GENERIC_WRITE) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);  // the desktop only writes to the device
    return INVALID_HANDLE_VALUE;
  }
  int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
  switch (creation) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    case OPEN_EXISTING: break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  FlushAll(link);
  // A new name is looked for in every case before it is made (the exclusive open sees the name as written only);
  // any other file is mostly there as written, opened in one call and looked for in another case only when missing.
  const bool new_name = creation == CREATE_NEW;
  DevicePlace place;
  if (!Place(link, path, new_name ? Look::kList : Look::kNone, place)) return INVALID_HANDLE_VALUE;
  if (new_name && place.entry.exists) {
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  if (place.root) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (!FolderOpen(place)) return INVALID_HANDLE_VALUE;
  const int folder = place.folder->fd.Get();
  int fd = ::openat(folder, place.entry.name.c_str(), new_name ? flags : flags & ~O_CREAT, 0666);
  if (fd < 0 && errno == ENOENT && !new_name) {
    if (!FindSpelling(*place.folder, place.entry)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    fd = ::openat(folder, place.entry.name.c_str(), flags, 0666);
  }
  if (fd < 0) {
    SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  const uintptr_t id = link.next_handle++;
  link.files[id] = OpenFile{fd, WideString(path), {}, ERROR_SUCCESS};
  return Handle<void>(kFileTag, id);
}

BOOL CeWriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPVOID) {
  Link& link = TheLink();
  if (written != nullptr) *written = 0;
  const auto value = reinterpret_cast<uintptr_t>(file);
  platform::rapi::WriteHook hook;
  std::u16string device_path;
  {
    std::lock_guard lock(link.mutex);
    if (NotConnected(link)) return FALSE;
    const auto it = link.files.find(value & 0xFFFFFFFFULL);
    if ((value & ~0xFFFFFFFFULL) != kFileTag || it == link.files.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    hook = link.hook;
    device_path = it->second.device_path;
  }
  if (hook) hook(device_path, size);
  std::lock_guard lock(link.mutex);
  if (NotConnected(link)) return FALSE;
  const auto it = link.files.find(value & 0xFFFFFFFFULL);
  if (it == link.files.end() || (buffer == nullptr && size > 0)) {
    SetLastError(it == link.files.end() ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Fault& fault = link.fault;
  if (fault.kind == Fault::kDropAfter && !link.drop_spent && link.written_since_connect + size > fault.bytes) {
    link.dropped = true;
    link.drop_spent = true;
    link.dropped_at_ms = platform::CurrentClock().MonotonicMs();
    SetLastError(ERROR_NOT_CONNECTED);
    return FALSE;
  }
  if (fault.kind == Fault::kFullAfter && link.stored + size > fault.bytes) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  OpenFile& open = it->second;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  if (open.failure == ERROR_SUCCESS && open.pending.size() + size > kWriteBufferBytes) FlushPending(open);
  if (open.failure != ERROR_SUCCESS) {
    SetLastError(open.failure);
    return FALSE;
  }
  if (size >= kWriteBufferBytes) {
    // A block as large as the buffer goes straight through: copying it first would gain nothing.
    if (!WriteAll(open.fd, bytes, size)) {
      open.failure = ErrorFromErrno(errno);
      SetLastError(open.failure);
      return FALSE;
    }
  } else {
    if (open.pending.capacity() == 0) open.pending.reserve(kWriteBufferBytes);
    open.pending.insert(open.pending.end(), bytes, bytes + size);
  }
  link.written_since_connect += size;
  link.stored += size;
  if (written != nullptr) *written = size;
  return TRUE;
}

BOOL CeCloseHandle(HANDLE handle) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  const auto value = reinterpret_cast<uintptr_t>(handle);
  if ((value & ~0xFFFFFFFFULL) == kFileTag) {
    const auto it = link.files.find(value & 0xFFFFFFFFULL);
    if (it != link.files.end()) {
      const DWORD failure = FlushPending(it->second);
      const DWORD close_error = ::close(it->second.fd) == 0 ? ERROR_SUCCESS : ErrorFromErrno(errno);
      link.files.erase(it);
      if (failure != ERROR_SUCCESS || close_error != ERROR_SUCCESS) {
        SetLastError(failure != ERROR_SUCCESS ? failure : close_error);
        return FALSE;
      }
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

LONG CeRegOpenKeyEx(HKEY key, LPCWSTR sub_key, DWORD, REGSAM, PHKEY result) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (NotConnected(link)) return ERROR_NOT_CONNECTED;
  if (key != HKEY_LOCAL_MACHINE) return ERROR_INVALID_HANDLE;
  FlushAll(link);
  const auto file = platform::rapi::DeviceHostPath(link.device, u"\\Windows\\registry.hklm.txt");
  std::ifstream in(file.value_or(""), std::ios::binary);
  if (!in) return ERROR_FILE_NOT_FOUND;
  std::stringstream text;
  text << in.rdbuf();
  platform::RegistryKey root;
  platform::ParseRegistryText(text.str(), root);
  const platform::RegistryKey* found = &root;
  for (const std::u16string& name : platform::SplitRegistryPath(WideString(sub_key))) {
    found = found->FindSubKey(name);
    if (found == nullptr) return ERROR_FILE_NOT_FOUND;
  }
  auto copy = std::make_unique<platform::RegistryKey>(found->Name());
  for (const platform::RegistryValue& value : found->Values()) copy->SetValue(value.name, value.type, value.data);
  const uintptr_t id = link.next_handle++;
  link.keys[id] = std::move(copy);
  *result = Handle<std::remove_pointer_t<HKEY>>(kKeyTag, id);
  return ERROR_SUCCESS;
}

LONG CeRegQueryValueEx(HKEY key, LPCWSTR value_name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  if (NotConnected(link)) return ERROR_NOT_CONNECTED;
  const auto handle = reinterpret_cast<uintptr_t>(key);
  const auto it = link.keys.find(handle & 0xFFFFFFFFULL);
  if ((handle & ~0xFFFFFFFFULL) != kKeyTag || it == link.keys.end()) return ERROR_INVALID_HANDLE;
  const platform::RegistryValue* value = it->second->FindValue(WideString(value_name));
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if (type != nullptr) *type = value->type;
  const auto needed = static_cast<DWORD>(value->data.size());
  if (data == nullptr) {
    if (size != nullptr) *size = needed;
    return ERROR_SUCCESS;
  }
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  std::copy(value->data.begin(), value->data.end(), data);
  *size = needed;
  return ERROR_SUCCESS;
}

LONG CeRegCloseKey(HKEY key) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  const auto handle = reinterpret_cast<uintptr_t>(key);
  if ((handle & ~0xFFFFFFFFULL) != kKeyTag || link.keys.erase(handle & 0xFFFFFFFFULL) == 0) {
    return ERROR_INVALID_HANDLE;
  }
  return ERROR_SUCCESS;
}
