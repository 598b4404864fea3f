// Program folder and data-folder search over the wide folder walk.
#include "handheld/frame/data_folders.h"

#include <algorithm>

#include "foundation/directory_iterator.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/files.h"
#include "platform/kernel/settings.h"

namespace {

// Turns the host's program folder into a device path and recognises map data by the sub-folders
// present on the storage card. The folder checks and searches first drop one trailing separator,
// then append names with "/", which is why both separators count as equal here. Nothing is kept
// between calls: each answer reflects the file system at that moment.
bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Uses the path as a search pattern, so a plain file of that name counts as well as a folder. The
// search handle must be closed after a hit.
bool Exists(const std::u16string& path) {
  WIN32_FIND_DATAW data{};
  const HANDLE found = FindFirstFileW(reinterpret_cast<LPCWSTR>(path.c_str()), &data);
  if (found == INVALID_HANDLE_VALUE) return false;
  FindClose(found);
  return true;
}

}  // namespace

std::u16string ProgramFolder() {
  std::string host = platform::ProgramFolder();
  const std::string root = platform::Setting("device_root", "");
  std::u16string folder;
  // A matching prefix is not enough, it must end at a folder boundary: with root "/dev",
  // "/dev/app" becomes "\app\", but "/device/app" is left whole.
  if (!root.empty() && host.compare(0, root.size(), root) == 0 &&
      (host.size() == root.size() || host[root.size()] == '/' || root.back() == '/')) {
    // Inside the device: the same folder seen from the device's "\".
    host = host.substr(root.size());
    // A root given with a final "/" takes the separator with it, and a program folder equal to the
    // root leaves nothing; both need the leading one put back.
    if (host.empty() || host[0] != '/') host.insert(host.begin(), '/');
  }
  folder = platform::Utf8ToUtf16(host);
  for (char16_t& c : folder) {
    if (c == u'/') c = u'\\';
  }
  if (folder.empty() || folder.back() != u'\\') folder.push_back(u'\\');
  return folder;
}

std::u16string NavServerIniPath() { return ProgramFolder() + u"NavServer.ini"; }

bool IsDevicePath(std::u16string_view path) {
  // A NUL is refused because calls taking a C string would stop there and see a shorter path than
  // the one checked.
  return !path.empty() && IsSeparator(path.front()) && path.find(u'\0') == std::u16string_view::npos;
}

std::u16string WithoutTrailingSeparator(std::u16string_view path) {
  std::u16string folder(path);
  // A lone separator is the device root itself and must stay.
  if (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
  return folder;
}

bool IsDataFolder(std::u16string_view path) {
  const std::u16string folder = WithoutTrailingSeparator(path);
  if (folder.empty()) return false;
  return Exists(folder + u"/kwa") && Exists(folder + u"/db") && Exists(folder + u"/maps");
}

bool LacksDataFolders(std::u16string_view path) {
  const std::u16string folder = WithoutTrailingSeparator(path);
  // Not the opposite of IsDataFolder: db is not looked at, so a folder with only kwa and maps
  // fails both tests.
  return folder.empty() || !Exists(folder + u"/kwa") || !Exists(folder + u"/maps");
}

void ListDataFolders(std::u16string_view root, std::vector<std::u16string>& list) {
  const std::u16string folder = WithoutTrailingSeparator(root);
  if (folder.empty()) return;
  const auto backslashed = [](std::u16string path) {
    std::replace(path.begin(), path.end(), u'/', u'\\');
    return path;
  };
  // The walk yields only what lies below the folder, so the root is tested separately.
  if (IsDataFolder(folder)) list.push_back(backslashed(folder));
  for (WideDirectoryIterator walk(folder, u"*", true); walk.IsValid(); walk.Next()) {
    if (!walk.IsDirectory()) continue;
    const std::u16string name = walk.Name();
    // A folder whose name begins with "." is being written (a staged copy or export): never a finished map.
    if (name.empty() || name.front() == u'.') continue;
    std::u16string path = walk.Path();
    if (IsDataFolder(path)) list.push_back(backslashed(std::move(path)));
  }
}

std::u16string FindFirstMatch(std::u16string_view folder, std::u16string_view pattern) {
  const std::u16string base(folder);
  WideDirectoryIterator walk(base, std::u16string(pattern), false);
  if (!walk.IsValid()) return {};
  // Only the first hit is used; the rest of the walk is dropped.
  return base + u"\\" + walk.Name();
}

std::u16string RoutingDescriptionFile(std::u16string_view base) {
  return FindFirstMatch(WithoutTrailingSeparator(base) + u"/kwa", u"*.rd");
}

std::u16string LevelListFile(std::u16string_view base) {
  return FindFirstMatch(WithoutTrailingSeparator(base) + u"/maps", u"*.lvl");
}
