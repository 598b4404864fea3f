// Win32 and handheld paths to host paths: roots, separators, code pages and case-insensitive resolution of
// existing names. Every function of the layer that takes a path relies on it.

#include "platform/kernel/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/folder_entries.h"
#include "platform/kernel/settings.h"

namespace platform {

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A configured root folder without a trailing slash ("/" stays "/"); relative settings are taken from the
// current directory so later ".." checks compare like with like.
std::string NormalizedRoot(std::string folder) {
  if (!folder.empty() && folder[0] != '/') {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) != nullptr) folder = std::string(buffer) + "/" + folder;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.empty() ? "/" : folder;
}

std::optional<std::string> DriveFolder(char16_t letter) {
  const char lower = static_cast<char>(letter >= u'A' && letter <= u'Z' ? letter - u'A' + u'a' : letter);
  auto folder = Setting(std::string("drive.") + lower);
  if (!folder || folder->empty()) return std::nullopt;
  return NormalizedRoot(*folder);
}

std::optional<std::string> DeviceRoot() {
  auto folder = Setting("device_root");
  if (!folder || folder->empty()) return std::nullopt;
  return NormalizedRoot(*folder);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Join in place: `path` becomes Join(path, name) without a new string per component.
void Append(std::string& path, std::string_view name) {
  if (path != "/") path += '/';
  path += name;
}

bool Exists(const std::string& host_path) {
  struct stat info;
  return lstat(host_path.c_str(), &info) == 0;
}

std::u16string FoldedName(std::string_view utf8_name) { return Utf16UpperString(HostTextW(utf8_name)); }

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool AsciiEqualWithoutCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// The existing entry of `folder` whose name equals `name` without regard to case; the name itself when the folder
// lists it (an entry a look by name may miss, as a dangling link whose name an open could not follow), else the
// first in byte order when several match, so the choice does not depend on the directory's order.
std::optional<std::string> FindWithoutCase(const std::string& folder, const std::string& name) {
  std::vector<std::string> matches = HostNamesWithoutCase(folder, name);
  if (matches.empty()) return std::nullopt;
  if (std::find(matches.begin(), matches.end(), name) != matches.end()) return name;
  return std::move(matches.front());
}

// 40 links on one path, as Linux allows, before a path is taken for a loop.
constexpr int kMaxLinks = 40;

std::vector<std::string> HostComponents(std::string_view path) {
  std::vector<std::string> parts;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty()) parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// The absolute host path as the kernel follows it: each symbolic link replaced by its target (a relative target
// read from the link's folder), "." dropped and ".." stepping back from what is resolved so far. The walk ends at
// the first missing name and keeps the rest lexically, as nothing below a missing name can be a link. A dangling
// link is followed too, so a file created through it is judged where it would land. nullopt for a loop of links.
std::optional<std::string> FollowedHostPath(const std::string& host_path) {
  std::deque<std::string> pending;
  for (std::string& part : HostComponents(host_path)) pending.push_back(std::move(part));
  std::vector<std::string> done;
  int links = 0;
  bool missing = false;
  const auto joined = [&done] {
    std::string path;
    for (const std::string& part : done) path += "/" + part;
    return path.empty() ? std::string("/") : path;
  };
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (!done.empty()) done.pop_back();
      continue;
    }
    done.push_back(std::move(part));
    if (missing) continue;
    const std::string here = joined();
    struct stat info;
    if (lstat(here.c_str(), &info) != 0) {
      missing = true;
      continue;
    }
    if (!S_ISLNK(info.st_mode)) continue;
    if (++links > kMaxLinks) return std::nullopt;
    char target[PATH_MAX];
    const ssize_t length = readlink(here.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return std::nullopt;
    done.pop_back();
    if (target[0] == '/') done.clear();
    const std::vector<std::string> parts = HostComponents(std::string_view(target, static_cast<size_t>(length)));
    pending.insert(pending.begin(), parts.begin(), parts.end());
  }
  return joined();
}

// Whether `path` is `root` or lies below it (both followed host paths).
bool AtOrBelow(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// The paths of the live HostPathRecorder, if any.
struct Recording {
  std::mutex lock;
  bool active = false;
  std::vector<std::string> paths;
};

Recording& TheRecording() {
  static Recording recording;
  return recording;
}

void Record(const std::string& host_path) {
  Recording& recording = TheRecording();
  std::lock_guard<std::mutex> guard(recording.lock);
  if (recording.active) recording.paths.push_back(host_path);
}

struct Component {
  std::string name;
  bool exists;  // This component and every one before it exist on disk.
};

// A path cut into its root and its components, before any name is looked up on disk.
struct SplitPath {
  std::string root;
  bool on_device = false;        // starts at the device root, so the result must stay below it
  std::vector<Component> stack;  // the current directory's components, for a relative path
  std::vector<std::u16string_view> parts;
};

// Splits `path`; false with the last error set when its drive has no folder or the current directory is unknown.
bool Split(std::u16string_view path, bool wide, SplitPath* split) {
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (path.size() >= 2 && path[1] == u':' && IsAsciiLetter(path[0])) {
    auto folder = DriveFolder(path[0]);
    if (!folder) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    split->root = *folder;
    path.remove_prefix(2);
  } else if (IsSeparator(path[0])) {
    auto device_root = wide ? DeviceRoot() : std::nullopt;
    split->root = device_root ? *device_root : "/";
    split->on_device = device_root.has_value();
  } else {
    // Relative to the current directory; its components are host names already and are taken as they are.
    split->root = "/";
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) == nullptr) {
      SetLastErrorFromErrno();
      return false;
    }
    std::string_view cwd(buffer);
    while (!cwd.empty()) {
      const size_t slash = cwd.find('/');
      const std::string_view part = cwd.substr(0, slash);
      if (!part.empty()) split->stack.push_back({std::string(part), true});
      if (slash == std::string_view::npos) break;
      cwd.remove_prefix(slash + 1);
    }
  }
  while (!path.empty()) {
    size_t end = 0;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > 0) split->parts.push_back(path.substr(0, end));
    path.remove_prefix(end == path.size() ? end : end + 1);
  }
  return true;
}

bool HasOnlyPlainNames(const SplitPath& split) {
  return !split.parts.empty() && std::none_of(split.parts.begin(), split.parts.end(), [](std::u16string_view part) {
    return part == u"." || part == u"..";
  });
}

// The host path of `split` with every name as written, without a look at the disk: what the mapping gives whenever
// that path exists. nullopt where the mapping must walk ("." or "..") or check the result against the device root.
std::optional<std::string> AsWritten(const SplitPath& split) {
  if (split.on_device || !HasOnlyPlainNames(split)) return std::nullopt;
  std::string whole = split.root;
  for (const auto& component : split.stack) Append(whole, component.name);
  for (const std::u16string_view part : split.parts) Append(whole, Utf16ToUtf8(part));
  return whole;
}

// `missing_tail`: the caller found nothing under the last this many components as written (AsWritten), so the
// mapping starts its search above them.
std::string MapSplit(SplitPath split, LastComponent last, size_t missing_tail = 0) {
  const std::string& root = split.root;
  std::vector<Component>& stack = split.stack;
  const std::vector<std::u16string_view>& parts = split.parts;

  // The leading names that are there as written are taken without a look at each: when a path exists, so does
  // every prefix of it (the kernel went through each to reach it), so the longest existing prefix is searched from
  // the end. An existing path takes one look (a map folder's files are opened by the dozen), a new file in an
  // existing folder two (a copy creates them by the dozen). "." and ".." are resolved by the walk below.
  size_t walk_from = 0;
  bool first_walked_missing = false;  // parts[walk_from] was looked at and is not there under its own name
  if (HasOnlyPlainNames(split) && (stack.empty() || stack.back().exists)) {
    std::string whole = root;
    for (const auto& component : stack) Append(whole, component.name);
    std::vector<std::string> names;
    std::vector<size_t> ends;
    for (const std::u16string_view part : parts) {
      names.push_back(Utf16ToUtf8(part));
      Append(whole, names.back());
      ends.push_back(whole.size());
    }
    size_t present = parts.size() - std::min(missing_tail, parts.size());
    while (present > 0 && !Exists(present == parts.size() ? whole : whole.substr(0, ends[present - 1]))) --present;
    for (size_t i = 0; i < present; ++i) stack.push_back({std::move(names[i]), true});
    walk_from = present;
    first_walked_missing = present < parts.size();
  }

  for (size_t i = walk_from; i < parts.size(); ++i) {
    const std::u16string_view part = parts[i];
    if (part == u".") continue;
    if (part == u"..") {
      if (stack.empty()) {
        // Refused rather than clamped: a name from outside must not reach above its root.
        SetLastError(ERROR_PATH_NOT_FOUND);
        return "";
      }
      stack.pop_back();
      continue;
    }
    const std::string name = Utf16ToUtf8(part);
    std::string folder = root;
    for (const auto& component : stack) Append(folder, component.name);
    const bool parent_exists = stack.empty() || stack.back().exists;
    const bool is_last = i + 1 == parts.size();
    const bool known_missing = i == walk_from && first_walked_missing;
    if (!parent_exists) {
      stack.push_back({name, false});
    } else if (!known_missing && Exists(Join(folder, name))) {
      stack.push_back({name, true});
    } else if (is_last && last == LastComponent::kAsNamed) {
      stack.push_back({name, false});
    } else if (auto match = FindWithoutCase(folder, name)) {
      stack.push_back({*match, true});
    } else {
      stack.push_back({name, false});
    }
  }

  std::string result = root;
  for (const auto& component : stack) Append(result, component.name);
  if (split.on_device) {
    // Sealed: a link inside the device may lead anywhere inside it, never out of it.
    const std::optional<std::string> followed_root = FollowedHostPath(root);
    const std::optional<std::string> followed = FollowedHostPath(result);
    if (!followed_root || !followed || !AtOrBelow(*followed, *followed_root)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return "";
    }
  }
  Record(result);
  return result;
}

std::string MapPath(std::u16string_view path, bool wide, LastComponent last) {
  SplitPath split;
  if (!Split(path, wide, &split)) return "";
  // A last name kept as named comes out as written whether or not it exists: only the folder above it is looked at.
  return MapSplit(std::move(split), last, last == LastComponent::kAsNamed ? 1 : 0);
}

// `host_path` relative to `root` when it lies at or below it.
std::optional<std::string> Below(const std::string& host_path, const std::string& root) {
  if (root == "/") return host_path.size() > 1 ? host_path.substr(1) : std::string();
  if (host_path == root) return std::string();
  if (host_path.size() > root.size() && host_path.compare(0, root.size(), root) == 0 && host_path[root.size()] == '/') {
    return host_path.substr(root.size() + 1);
  }
  return std::nullopt;
}

std::string Backslashed(std::string text) {
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

}  // namespace

std::string HostPathA(const char* path, LastComponent last) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return "";
  }
  return MapPath(Cp1252ToUtf16(path), false, last);
}

std::string HostPathA(const std::string& path, LastComponent last) { return MapPath(Cp1252ToUtf16(path), false, last); }

std::optional<std::string> HostPathAsWrittenA(const char* path) {
  if (path == nullptr) return std::nullopt;
  // The split's names point into the converted path.
  const std::u16string converted = Cp1252ToUtf16(path);
  SplitPath split;
  const DWORD error = GetLastError();
  if (!Split(converted, false, &split)) {
    SetLastError(error);
    return std::nullopt;
  }
  std::optional<std::string> whole = AsWritten(split);
  if (whole) Record(*whole);
  return whole;
}

std::string HostPathW(const WCHAR* path, LastComponent last) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return "";
  }
  return MapPath(std::u16string_view(path), true, last);
}

std::string HostPathW(const std::u16string& path, LastComponent last) { return MapPath(path, true, last); }

std::vector<std::string> HostNamesWithoutCase(const std::string& folder, std::string_view host_name) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  std::vector<std::string> matches = HostNamesWithoutCase(fd, host_name);
  close(fd);
  return matches;
}

std::vector<std::string> HostNamesWithoutCase(int folder, std::string_view host_name) {
  std::vector<std::string> matches;
  const std::u16string wanted = FoldedName(host_name);
  const bool wanted_ascii = IsAscii(host_name);
  ForEachFolderEntry(folder, [&](const char* name, unsigned char) {
    const std::string_view candidate(name);
    // The case mapping changes ASCII letters into ASCII letters only, and nothing else into ASCII: an ASCII name
    // matches only an ASCII name of its length, compared without building either's folded text.
    const bool match = IsAscii(candidate) ? wanted_ascii && AsciiEqualWithoutCase(candidate, host_name)
                                          : FoldedName(candidate) == wanted;
    if (match) matches.emplace_back(candidate);
  });
  std::sort(matches.begin(), matches.end());
  return matches;
}

std::string HostPathOfUtf16(std::u16string_view path, bool wide, LastComponent last) {
  return MapPath(path, wide, last);
}

bool HostFolderNames(std::u16string_view folder, bool wide, std::vector<std::string>* names) {
  names->clear();
  std::string host;
  const int fd = OpenExistingHostPath(folder, wide, O_RDONLY | O_DIRECTORY | O_CLOEXEC, &host);
  if (fd < 0) return false;
  try {
    ForEachFolderEntry(fd, [&](const char* name, unsigned char) { names->emplace_back(name); });
  } catch (const std::bad_alloc&) {
    close(fd);
    names->clear();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  close(fd);
  return true;
}

int OpenExistingHostPath(std::u16string_view path, bool wide, int open_flags, std::string* host_path) {
  return WithExistingHostPath(
      path, wide, [open_flags](const std::string& host) { return open(host.c_str(), open_flags); }, host_path);
}

int WithExistingHostPath(std::u16string_view path, bool wide, const std::function<int(const std::string&)>& call,
                         std::string* host_path) {
  host_path->clear();
  SplitPath split;
  if (!Split(path, wide, &split)) return -1;
  size_t missing_tail = 0;
  if (const std::optional<std::string> as_written = AsWritten(split)) {
    const int result = call(*as_written);
    if (result >= 0) {
      Record(*as_written);
      *host_path = *as_written;
      return result;
    }
    if (errno == ENOENT) {
      // Nothing there as written. Up to the nearest folder that opens, each name is missing as written; when that
      // folder lists no spelling of the next name either, nothing below it exists under any spelling: the mapping
      // would keep the path as written and its open would fail as this one did.
      std::string folder = *as_written;
      int folder_fd = -1;
      while (missing_tail < split.parts.size() && folder_fd < 0) {
        folder.resize(folder.rfind('/'));
        if (folder.empty()) folder = "/";
        ++missing_tail;
        folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder_fd < 0 && errno != ENOENT) break;
      }
      if (folder_fd >= 0) {
        const std::u16string_view next = split.parts[split.parts.size() - missing_tail];
        const bool any_spelling = !HostNamesWithoutCase(folder_fd, Utf16ToUtf8(next)).empty();
        close(folder_fd);
        if (!any_spelling) {
          Record(*as_written);
          *host_path = *as_written;
          errno = ENOENT;
          // As a failed open reports it: a missing file in an existing folder, or a missing folder on the way.
          SetLastError(missing_tail == 1 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
          return -1;
        }
      } else {
        missing_tail = 0;
      }
    }
  }
  *host_path = MapSplit(std::move(split), LastComponent::kResolve, missing_tail);
  if (host_path->empty()) return -1;
  const int result = call(*host_path);
  if (result < 0) {
    // The caller reads errno as the call left it; working out the last error may look at the folder.
    const int error = errno;
    SetLastErrorForPath(*host_path);
    errno = error;
  }
  return result;
}

std::string HostTextA(std::string_view host_utf8) { return Utf8ToCp1252(host_utf8, '?'); }

std::u16string HostTextW(std::string_view host_utf8) { return Utf8ToUtf16(host_utf8); }

std::string Win32PathFromHost(const std::string& host_path, bool wide) {
  if (wide) {
    if (auto device_root = DeviceRoot()) {
      if (auto rest = Below(host_path, *device_root)) return "\\" + Backslashed(*rest);
    }
  }
  // The drive with the deepest folder wins when drive folders nest.
  std::optional<std::string> best;
  size_t best_depth = 0;
  for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
    auto folder = DriveFolder(letter);
    if (!folder) continue;
    auto rest = Below(host_path, *folder);
    if (!rest || (best && folder->size() <= best_depth)) continue;
    best = std::string(1, static_cast<char>(letter - u'a' + 'A')) + ":\\" + Backslashed(*rest);
    best_depth = folder->size();
  }
  if (best) return *best;
  return Backslashed(host_path);
}

bool IsRootFolder(const std::string& host_path, bool wide) {
  if (host_path == "/") return true;
  if (wide) {
    if (auto device_root = DeviceRoot(); device_root && *device_root == host_path) return true;
  }
  for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
    if (auto folder = DriveFolder(letter); folder && *folder == host_path) return true;
  }
  return false;
}

bool InsideDeviceRoot(std::u16string_view path) {
  const std::optional<std::string> device_root = DeviceRoot();
  if (!device_root || path.empty()) return false;
  const std::string host = MapPath(path, true, LastComponent::kResolve);
  if (host.empty()) return false;
  const std::optional<std::string> followed_root = FollowedHostPath(*device_root);
  const std::optional<std::string> followed = FollowedHostPath(host);
  return followed_root && followed && *followed != *followed_root && AtOrBelow(*followed, *followed_root);
}

bool IsPlainName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (const char16_t c : name) {
    if (c < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) return false;
  }
  return name.back() != u' ' && name.back() != u'.';
}

HostPathRecorder::HostPathRecorder() {
  Recording& recording = TheRecording();
  std::lock_guard<std::mutex> guard(recording.lock);
  recording.active = true;
  recording.paths.clear();
}

HostPathRecorder::~HostPathRecorder() {
  Recording& recording = TheRecording();
  std::lock_guard<std::mutex> guard(recording.lock);
  recording.active = false;
  recording.paths.clear();
}

std::vector<std::string> HostPathRecorder::Paths() const {
  Recording& recording = TheRecording();
  std::lock_guard<std::mutex> guard(recording.lock);
  return recording.paths;
}

DWORD SetLastErrorForPath(const std::string& host_path) {
  const int error = errno;
  DWORD code = ErrorFromErrno(error);
  if (error == ENOENT) {
    const size_t slash = host_path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : host_path.substr(0, slash));
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) code = ERROR_PATH_NOT_FOUND;
  }
  SetLastError(code);
  return code;
}

}  // namespace platform
