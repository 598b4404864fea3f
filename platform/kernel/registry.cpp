// The registry functions over one text file per root: lazy loading, re-reading a file changed on disk, atomic
// write-through, one lock for every root and handle.

#include "platform/kernel/registry.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/kernel/atomic_file.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/registry_text.h"
#include "platform/kernel/settings.h"

namespace platform {

namespace {

// Serves the registry calls from three in-memory key trees, each backed by its own text file. The
// A and W entry points forward to shared templates whose character type selects the text
// conversion. Such a template takes the one lock, turns the handle into a root and a path,
// refreshes that root's tree if its file or configured location changed, then walks to the key.
// Changes are made in the tree first and written to disk before the lock is released. Pointers
// into a tree hold only while the lock is held, so handles keep paths instead.
constexpr size_t kRootCount = 3;
// Indexed by the number RootIndex returns, so both orders must agree. A name forms the setting
// key, such as "registry.hkcu", and the default file name, such as "registry.hkcu.txt".
constexpr std::array<const char*, kRootCount> kRootNames = {"hkcr", "hkcu", "hklm"};

// Returns -1 for anything that is not a predefined root, including ordinary handles and null.
// Callers must test for that before using the result as an array index.
int RootIndex(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return 0;
  if (key == HKEY_CURRENT_USER) return 1;
  if (key == HKEY_LOCAL_MACHINE) return 2;
  return -1;
}

// What identifies a file's version on disk: a rename gives a new inode, a rewrite a new time or size.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  // Compares every field, so two stamps of a missing file are equal and an absent file is not
  // looked at as a change on each call.
  bool operator==(const FileStamp&) const = default;
};

// Follows symbolic links, since it uses stat, so the stamp describes the file that would be read.
FileStamp StampOf(const std::string& path) {
  struct stat state {};
  FileStamp stamp;
  // A folder (or any other non-file) under the registry's name holds no registry: it reads as a missing file.
  if (stat(path.c_str(), &state) != 0 || !S_ISREG(state.st_mode)) return stamp;
  stamp.exists = true;
  stamp.device = state.st_dev;
  stamp.inode = state.st_ino;
  stamp.size = state.st_size;
  // Joins seconds and nanoseconds into one number: 5 s and 20 ns become 5000000020. Two writes
  // within the same second still differ where the file system records finer times.
  stamp.modified_ns = static_cast<int64_t>(state.st_mtim.tv_sec) * 1000000000 + state.st_mtim.tv_nsec;
  return stamp;
}

// One root's cached state. The tree may be used only after LoadedRoot has compared path and stamp
// with the current settings and disk; clearing `loaded` forces a fresh read whatever the stamp
// says.
struct RootStore {
  bool loaded = false;
  std::string path;
  FileStamp stamp;
  RegistryKey tree;
};

// What a handle stands for: a root number and the full path from that root, not a pointer, because
// re-reading a file rebuilds the tree and would leave pointers dangling.
struct OpenKey {
  int root = 0;
  std::vector<std::u16string> path;
};

struct Registry {
  // Guards the roots, the trees and the handle table together. It is not recursive, so a function
  // that holds it must not call one of the public functions that take it.
  std::mutex mutex;
  std::array<RootStore, kRootCount> roots;
  std::map<uintptr_t, OpenKey> handles;
  // Handle values stay clear of the predefined roots (0x80000000 and up, sign-extended) and of null.
  uintptr_t next_handle = 0x1000;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // Outlives static destructors that may still close keys.
  return *registry;
}

std::string UserConfigFolder() {
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask; otherwise the
  // location would move with the current folder.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::string(xdg) + "/travonix";
  }
  std::string home;
  if (const char* env_home = std::getenv("HOME"); env_home != nullptr && env_home[0] != '\0') {
    home = env_home;
  } else {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // Asks the user database only when HOME is unset or empty. The strings in `entry` live in
    // `buffer`, so the folder name is copied into `home` before the buffer goes away. If the
    // lookup fails too, the current folder is used.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
      home = found->pw_dir;
    } else {
      home = ".";
    }
  }
  return home + "/.config/travonix";
}

// Works the path out anew on every call, so a changed setting takes effect at the next registry
// access. An explicit setting wins for any root; only HKLM then tries the device root before the
// user folder. An empty setting counts as unset.
std::string FilePathOf(int root) {
  const std::string setting_key = std::string("registry.") + kRootNames[static_cast<size_t>(root)];
  if (auto configured = Setting(setting_key); configured && !configured->empty()) return *configured;
  if (root == RootIndex(HKEY_LOCAL_MACHINE)) {
    if (auto device_root = Setting("device_root"); device_root && !device_root->empty()) {
      // Through the path mapping, so an existing "\WINDOWS" folder of the device is found whatever its case.
      std::string mapped = HostPathW(u"\\Windows\\registry.hklm.txt");
      // When the path mapping gives nothing, the path is built directly under the device root, so
      // HKLM does not fall through to the user folder while a device root is set.
      if (mapped.empty()) mapped = *device_root + "/Windows/registry.hklm.txt";
      return mapped;
    }
  }
  return UserConfigFolder() + "/registry." + kRootNames[static_cast<size_t>(root)] + ".txt";
}

// Creates each folder above the file, outermost first: for "/a/b/c.txt" it makes "/a" and then
// "/a/b". The search starts at position 1 so that a leading '/' does not yield an empty folder
// name. The last component is never created, as no slash follows it.
bool MakeFolders(const std::string& file_path) {
  for (size_t slash = file_path.find('/', 1); slash != std::string::npos; slash = file_path.find('/', slash + 1)) {
    const std::string folder = file_path.substr(0, slash);
    // A folder that already exists is the normal case and not a failure. For any other error the
    // last-error value is set here, because WriteRoot reads its return code from there.
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
      SetLastErrorFromErrno();
      return false;
    }
  }
  return true;
}

// Makes the root's tree match its file under the current settings. Called with the lock held.
RootStore& LoadedRoot(Registry& registry, int root) {
  RootStore& store = registry.roots[static_cast<size_t>(root)];
  const std::string path = FilePathOf(root);
  // The stamp is taken before the file is read. If the file is replaced in between, the stored
  // stamp is older than the text, and the next call notices the difference and reads again. Taken
  // afterwards, it could mark old text as current.
  const FileStamp stamp = StampOf(path);
  if (store.loaded && store.path == path && store.stamp == stamp) return store;
  // Parsing merges into the tree it is given, so the old keys must go first; otherwise keys
  // removed from the file would survive. With no file the tree simply stays empty and counts as
  // loaded.
  store.tree.Clear();
  store.path = path;
  store.stamp = stamp;
  store.loaded = true;
  if (stamp.exists) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ParseRegistryText(text, store.tree);
  }
  return store;
}

// Writes the root's tree back. On failure the tree is re-read from the file on the next call, so memory never
// holds a change the file does not.
LONG WriteRoot(RootStore& store) {
  // The folders must exist before the file can be replaced, and a failure to create them skips the
  // write.
  if (!MakeFolders(store.path) || !ReplaceFileContents(store.path, FormatRegistryText(store.tree))) {
    store.loaded = false;
    const DWORD code = GetLastError();
    // A failed write must not be reported as success, so a last error of zero is turned into
    // ERROR_CANTWRITE.
    return static_cast<LONG>(code != ERROR_SUCCESS ? code : ERROR_CANTWRITE);
  }
  // Records the file just written, so the next call does not take this process's own write for an
  // outside change and parse it again.
  store.stamp = StampOf(store.path);
  return ERROR_SUCCESS;
}

// The result of looking up a handle. `store` and `key` point into the shared registry and are good
// only until the lock is released or the root is loaded again; `path` is a copy from the root
// down, used to build the paths of new handles.
struct Resolved {
  RootStore* store = nullptr;
  int root = -1;
  std::vector<std::u16string> path;
  RegistryKey* key = nullptr;
};

// Follows the names one level at a time and gives null at the first missing one. An empty path
// returns `top` itself, which is how a root handle or an empty sub-key resolves.
RegistryKey* Walk(RegistryKey& top, const std::vector<std::u16string>& path) {
  RegistryKey* key = &top;
  for (const std::u16string& name : path) {
    key = key->FindSubKey(name);
    if (key == nullptr) return nullptr;
  }
  return key;
}

// The key a handle stands for. Called with the lock held.
LONG Resolve(Registry& registry, HKEY handle, Resolved& out) {
  const int root = RootIndex(handle);
  if (root >= 0) {
    out.root = root;
    out.path.clear();
  } else {
    auto it = registry.handles.find(reinterpret_cast<uintptr_t>(handle));
    // An unknown or closed handle is refused before any file is touched.
    if (it == registry.handles.end()) return ERROR_INVALID_HANDLE;
    out.root = it->second.root;
    out.path = it->second.path;
  }
  out.store = &LoadedRoot(registry, out.root);
  out.key = Walk(out.store->tree, out.path);
  // A known handle whose path no longer exists gives ERROR_KEY_DELETED, whether the key was
  // deleted here or vanished from the file. Since only the path is kept, the handle works again
  // once a key of that path is created.
  return out.key == nullptr ? static_cast<LONG>(ERROR_KEY_DELETED) : static_cast<LONG>(ERROR_SUCCESS);
}

// Handle values rise by 4 (0x1000, 0x1004, ...) and are not handed out again after closing, so a
// stale handle does not come to mean another key. The map entry lives until RegCloseKey. Called
// with the lock held.
HKEY NewHandle(Registry& registry, int root, std::vector<std::u16string> path) {
  const uintptr_t value = registry.next_handle;
  registry.next_handle += 4;
  registry.handles[value] = OpenKey{root, std::move(path)};
  return reinterpret_cast<HKEY>(value);
}

std::u16string WideOf(const WCHAR* text) {
  if (text == nullptr) return {};
  size_t length = 0;
  while (text[length] != 0) ++length;
  return std::u16string(text, length);
}

// These overloads let the templates take either character type. A null name becomes an empty one,
// which stands for the default value or for the key itself.
std::u16string NameOf(LPCSTR text) { return text == nullptr ? std::u16string() : Cp1252ToUtf16(text); }
std::u16string NameOf(LPCWSTR text) { return WideOf(text); }

// The bytes a caller receives for a value: string text converted to 1252 for the A functions.
std::vector<uint8_t> BytesFor(const RegistryValue& value, bool wide) {
  // Wide callers get the stored bytes unchanged, and so does everyone for types other than the two
  // string types. For the A functions the text "AB", stored as 6 bytes of UTF-16 with its
  // terminator, becomes 3 bytes, so the size reported depends on which function asks.
  if (wide || (value.type != REG_SZ && value.type != REG_EXPAND_SZ)) return value.data;
  const std::string text = Utf16ToCp1252(RegistryStringText(value.data));
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// Implements the size protocol shared by value queries and value enumeration. The type is stored
// before the buffer is checked, so it is valid even with ERROR_MORE_DATA. With `size` and `data`
// both null, the call only tests that the value exists and reports its type.
LONG Deliver(const std::vector<uint8_t>& bytes, DWORD value_type, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (size == nullptr && data != nullptr) return ERROR_INVALID_PARAMETER;
  if (type != nullptr) *type = value_type;
  if (size == nullptr) return ERROR_SUCCESS;
  const DWORD needed = static_cast<DWORD>(bytes.size());
  if (data == nullptr) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  // A short buffer is left untouched instead of being partly filled. With 6 bytes needed and 4
  // offered, the caller gets ERROR_MORE_DATA and a size of 6.
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  // An empty value may have a null data pointer, which must not be passed to memcpy even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  *size = needed;
  return ERROR_SUCCESS;
}

// Only the two specializations below have a body, so using another character type fails at build
// time instead of converting wrongly.
template <typename Char>
std::basic_string<Char> CallerName(const std::u16string& name);
template <>
std::string CallerName<char>(const std::u16string& name) {
  return Utf16ToCp1252(name);
}
template <>
std::u16string CallerName<char16_t>(const std::u16string& name) {
  return name;
}

// Copies a name into a caller's buffer of `*length` characters; on success `*length` is the name's length.
template <typename Char>
LONG DeliverName(const std::u16string& name, Char* buffer, LPDWORD length) {
  if (buffer == nullptr || length == nullptr) return ERROR_INVALID_PARAMETER;
  const std::basic_string<Char> text = CallerName<Char>(name);
  // The buffer needs room for the terminator, although the length returned leaves it out: "abc"
  // needs 4 characters and reports 3. On ERROR_MORE_DATA the length is not changed, so the caller
  // has to choose a larger buffer itself.
  if (*length < text.size() + 1) return ERROR_MORE_DATA;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  *length = static_cast<DWORD>(text.size());
  return ERROR_SUCCESS;
}

template <typename Char>
LONG OpenKeyImpl(HKEY key, const Char* sub_key, PHKEY result) {
  // Past this check the result is cleared first, so every later failure leaves the caller with a
  // null handle.
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  Resolved at;
  if (LONG status = Resolve(registry, key, at); status != ERROR_SUCCESS) return status;
  std::vector<std::u16string> relative = SplitRegistryPath(NameOf(sub_key));
  // Only looks and never adds keys, so opening does not write the file.
  if (Walk(*at.key, relative) == nullptr) return ERROR_FILE_NOT_FOUND;
  // The new handle stores the path from the root, not from `key`: opening "Program" from a handle
  // to "Software\Vendor" stores all three names. It therefore stays usable after the parent handle
  // is closed.
  std::vector<std::u16string> path = at.path;
  path.insert(path.end(), relative.begin(), relative.end());
  *result = NewHandle(registry, at.root, std::move(path));
  return ERROR_SUCCESS;
}

template <typename Char>
LONG CreateKeyImpl(HKEY key, const Char* sub_key, PHKEY result, LPDWORD disposition) {
  if (result == nullptr || sub_key == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  Resolved at;
  if (LONG status = Resolve(registry, key, at); status != ERROR_SUCCESS) return status;
  const std::vector<std::u16string> relative = SplitRegistryPath(NameOf(sub_key));
  RegistryKey* walk = at.key;
  bool any_created = false;
  for (const std::u16string& name : relative) {
    bool created = false;
    // Each step descends into the key just found or added, so one missing name makes all names
    // after it new as well.
    walk = &walk->AddSubKey(name, &created);
    any_created = any_created || created;
  }
  // The file is written only if a key was added, so opening an existing key this way costs no
  // write. The handle is made after the write has succeeded; on failure the caller gets none, and
  // the tree is re-read at the next call.
  if (any_created) {
    if (LONG status = WriteRoot(*at.store); status != ERROR_SUCCESS) return status;
  }
  std::vector<std::u16string> path = at.path;
  path.insert(path.end(), relative.begin(), relative.end());
  *result = NewHandle(registry, at.root, std::move(path));
  if (disposition != nullptr) *disposition = any_created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

template <typename Char>
LONG QueryValueImpl(HKEY key, const Char* value_name, LPDWORD type, LPBYTE data, LPDWORD size) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  Resolved at;
  if (LONG status = Resolve(registry, key, at); status != ERROR_SUCCESS) return status;
  // The pointer refers into the tree, so the bytes are copied out while the lock is still held.
  const RegistryValue* value = at.key->FindValue(NameOf(value_name));
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  return Deliver(BytesFor(*value, sizeof(Char) == 2), value->type, type, data, size);
}

template <typename Char>
LONG SetValueImpl(HKEY key, const Char* value_name, DWORD type, const BYTE* data, DWORD size) {
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  // A null `data` with size 0 is allowed and stores an empty value; the length is forced to 0 so
  // that the null pointer is not advanced.
  std::vector<uint8_t> bytes(data, data + (data == nullptr ? 0 : size));
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    // Text from the A function is converted to UTF-16 here, so both variants store the same form
    // and BytesFor need not know who wrote the value. Other types pass through as raw bytes.
    if constexpr (sizeof(Char) == 1) {
      bytes = RegistryStringData(Cp1252ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                                bytes.size())));
    }
  }
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  Resolved at;
  if (LONG status = Resolve(registry, key, at); status != ERROR_SUCCESS) return status;
  // The tree changes before the write is tried. If the write fails, WriteRoot marks the root for
  // re-reading, which drops this change.
  at.key->SetValue(NameOf(value_name), type, std::move(bytes));
  return WriteRoot(*at.store);
}

template <typename Char>
LONG EnumKeyImpl(HKEY key, DWORD index, Char* name, LPDWORD name_length, Char* class_name, LPDWORD class_length,
                 PFILETIME last_write) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  Resolved at;
  if (LONG status = Resolve(registry, key, at); status != ERROR_SUCCESS) return status;
  // The index is applied to the list as it is now, with no snapshot between calls, so adding or
  // deleting sub-keys during an enumeration can shift the positions.
  if (index >= at.key->SubKeys().size()) return ERROR_NO_MORE_ITEMS;
  if (LONG status = DeliverName(at.key->SubKeys()[index]->Name(), name, name_length); status != ERROR_SUCCESS) {
    return status;
  }
  // The terminator is written only if the caller says there is room for at least one character.
  // The length must be tested before the next step sets it to zero.
  if (class_name != nullptr && class_length != nullptr && *class_length > 0) class_name[0] = 0;
  if (class_length != nullptr) *class_length = 0;
  if (last_write != nullptr) *last_write = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

template <typename Char>
LONG EnumValueImpl(HKEY key, DWORD index, Char* name, LPDWORD name_length, LPDWORD type, LPBYTE data,
                   LPDWORD size) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  Resolved at;
  if (LONG status = Resolve(registry, key, at); status != ERROR_SUCCESS) return status;
  if (index >= at.key->Values().size()) return ERROR_NO_MORE_ITEMS;
  const RegistryValue& value = at.key->Values()[index];
  // The name is delivered before the data. If the data buffer then proves too small, `name_length`
  // already holds the name's length instead of the buffer size, so a caller must set it again
  // before retrying.
  if (LONG status = DeliverName(value.name, name, name_length); status != ERROR_SUCCESS) return status;
  return Deliver(BytesFor(value, sizeof(Char) == 2), value.type, type, data, size);
}

template <typename Char>
LONG DeleteValueImpl(HKEY key, const Char* value_name) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  Resolved at;
  if (LONG status = Resolve(registry, key, at); status != ERROR_SUCCESS) return status;
  // A missing value returns before the write, so the file is not rewritten when nothing changed.
  if (!at.key->RemoveValue(NameOf(value_name))) return ERROR_FILE_NOT_FOUND;
  return WriteRoot(*at.store);
}

template <typename Char>
LONG DeleteKeyImpl(HKEY key, const Char* sub_key) {
  const std::vector<std::u16string> relative = SplitRegistryPath(NameOf(sub_key));
  // An empty path would mean the key behind the handle itself, which has no parent here to remove
  // it from.
  if (relative.empty()) return ERROR_INVALID_PARAMETER;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  Resolved at;
  if (LONG status = Resolve(registry, key, at); status != ERROR_SUCCESS) return status;
  // Walks to the parent, since removal goes through it. For "A\B" the walk covers "A" and the
  // victim is "B"; for a single name the walk is empty and the parent is the handle's own key.
  RegistryKey* parent = Walk(*at.key, std::vector<std::u16string>(relative.begin(), relative.end() - 1));
  RegistryKey* victim = parent == nullptr ? nullptr : parent->FindSubKey(relative.back());
  if (victim == nullptr) return ERROR_FILE_NOT_FOUND;
  // Checked before anything is removed, so a refused call leaves both tree and file as they were.
  if (!victim->SubKeys().empty()) return ERROR_ACCESS_DENIED;
  // Open handles to the deleted key stay in the table. Using one then gives ERROR_KEY_DELETED, and
  // it can still be closed.
  parent->RemoveSubKey(relative.back());
  return WriteRoot(*at.store);
}

}  // namespace

LONG RegistryImport(HKEY root, std::string_view text) {
  const int index = RootIndex(root);
  if (index < 0) return ERROR_INVALID_HANDLE;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // The current file is loaded first so that the text merges into its contents; writing a tree
  // that was not loaded would wipe the existing keys.
  RootStore& store = LoadedRoot(registry, index);
  ParseRegistryText(text, store.tree);
  return WriteRoot(store);
}

// Takes no lock because it reads only settings and the environment, not the shared trees. The file
// need not exist.
std::string RegistryFilePath(HKEY root) {
  const int index = RootIndex(root);
  return index < 0 ? std::string() : FilePathOf(index);
}

}  // namespace platform

using platform::TheRegistry;

// In this and the following wrappers the unnamed parameters are accepted and ignored, and the
// string argument's type picks the A or W form of the template.
LONG RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD, REGSAM, PHKEY result) {
  return platform::OpenKeyImpl(key, sub_key, result);
}
LONG RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD, REGSAM, PHKEY result) {
  return platform::OpenKeyImpl(key, sub_key, result);
}

LONG RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result,
                     LPDWORD disposition) {
  return platform::CreateKeyImpl(key, sub_key, result, disposition);
}
LONG RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result,
                     LPDWORD disposition) {
  return platform::CreateKeyImpl(key, sub_key, result, disposition);
}

LONG RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  return platform::QueryValueImpl(key, value_name, type, data, size);
}
LONG RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  return platform::QueryValueImpl(key, value_name, type, data, size);
}

LONG RegSetValueExA(HKEY key, LPCSTR value_name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  return platform::SetValueImpl(key, value_name, type, data, size);
}
LONG RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  return platform::SetValueImpl(key, value_name, type, data, size);
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPDWORD, LPSTR class_name,
                   LPDWORD class_length, PFILETIME last_write) {
  return platform::EnumKeyImpl(key, index, name, name_length, class_name, class_length, last_write);
}
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_length, LPDWORD, LPWSTR class_name,
                   LPDWORD class_length, PFILETIME last_write) {
  return platform::EnumKeyImpl(key, index, name, name_length, class_name, class_length, last_write);
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD size) {
  return platform::EnumValueImpl(key, index, name, name_length, type, data, size);
}
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_length, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD size) {
  return platform::EnumValueImpl(key, index, name, name_length, type, data, size);
}

LONG RegDeleteValueA(HKEY key, LPCSTR value_name) { return platform::DeleteValueImpl(key, value_name); }
LONG RegDeleteValueW(HKEY key, LPCWSTR value_name) { return platform::DeleteValueImpl(key, value_name); }
LONG RegDeleteKeyA(HKEY key, LPCSTR sub_key) { return platform::DeleteKeyImpl(key, sub_key); }
LONG RegDeleteKeyW(HKEY key, LPCWSTR sub_key) { return platform::DeleteKeyImpl(key, sub_key); }

// Does not resolve the key, so a handle can be closed even after its key was deleted. A second
// close of the same handle finds no entry and gives ERROR_INVALID_HANDLE.
LONG RegCloseKey(HKEY key) {
  if (platform::RootIndex(key) >= 0) return ERROR_SUCCESS;
  platform::Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.handles.erase(reinterpret_cast<uintptr_t>(key)) == 1 ? static_cast<LONG>(ERROR_SUCCESS)
                                                                        : static_cast<LONG>(ERROR_INVALID_HANDLE);
}

LONG RegFlushKey(HKEY key) {
  if (platform::RootIndex(key) >= 0) return ERROR_SUCCESS;
  platform::Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // Looks only in the handle table, so a handle whose key has been deleted still passes.
  return registry.handles.count(reinterpret_cast<uintptr_t>(key)) == 1 ? static_cast<LONG>(ERROR_SUCCESS)
                                                                         : static_cast<LONG>(ERROR_INVALID_HANDLE);
}
