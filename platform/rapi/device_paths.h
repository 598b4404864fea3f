// The device path mapping of the emulated link: device paths checked by the device's rules and resolved below the
// device folder (see rapi.h), each existing name as written or else in another case, never through a link. A call
// resolves its path once and then works on the folder it holds open.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/kernel/types.h"
#include "platform/rapi/link.h"

namespace platform::rapi {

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

// A character the device refuses in a name.
bool IsRefusedCharacter(char16_t c);

// The host names of a device path's components, each checked by the device's rules; nothing when one breaks them.
std::optional<std::vector<std::string>> DeviceNames(std::u16string_view device_path);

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
DeviceFolder OpenDeviceFolder(const std::string& device_folder, std::span<const std::string> names);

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
bool FindSpelling(DeviceFolder& folder, DeviceEntry& entry);

// False when the entry is a link.
bool LookUp(DeviceFolder& folder, DeviceEntry& entry, Look look);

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
           DevicePlace* sibling = nullptr);

// The same for a call of the link: a refused path sets ERROR_PATH_NOT_FOUND.
bool Place(Link& link, LPCWSTR path, Look look, DevicePlace& place, DevicePlace* sibling = nullptr);

// True when the place's folder is open; else sets the error a call on the missing folder gets.
bool FolderOpen(const DevicePlace& place);

}  // namespace platform::rapi
