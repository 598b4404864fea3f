// The device path mapping of the emulated link.
#include "platform/rapi/device_paths.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/paths.h"

namespace platform::rapi {

namespace {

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

}  // namespace

bool IsRefusedCharacter(char16_t c) {
  return c < 0x20 || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|';
}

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

// False when the path is refused (see rapi.h): a link on the way or as its last name. With `sibling`, a path in the
// sibling's folder (its names as written) takes that folder instead of opening it again.
bool Place(const std::string& device_folder, std::u16string_view device_path, Look look, DevicePlace& place,
           DevicePlace* sibling) {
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
bool Place(Link& link, LPCWSTR path, Look look, DevicePlace& place, DevicePlace* sibling) {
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

std::optional<std::string> DeviceHostPath(const std::string& device_folder, std::u16string_view device_path) {
  DevicePlace place;
  if (!Place(device_folder, device_path, Look::kStat, place)) return std::nullopt;
  return place.Host();
}

}  // namespace platform::rapi
