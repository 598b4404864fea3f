// The archive library binding, its sessions and archive files, for both path flavours.

#include "foundation/archive_binding.h"

#include <atomic>
#include <iterator>
#include <type_traits>
#include <vector>

#include "foundation/directory_iterator.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"

namespace {

// Binds eight functions of an archive DLL at run time and builds mount sessions and file objects
// on them. Load publishes one binding per character type for the whole process; its table of
// mounted archives, guarded by m_mutex, counts the users of each path. Sessions take and give back
// archives through Acquire and Release. Files only fetch the binding with Get, which loads
// nothing, so a Load must have succeeded before a file can open. MountFolderArchives feeds a
// session with the archives found in a folder.
HMODULE LoadByName(const char* name) { return LoadLibraryA(name); }
HMODULE LoadByName(const WCHAR* name) { return LoadLibraryW(name); }
FARPROC Lookup(HMODULE module, const char* name) { return GetProcAddress(module, name); }
FARPROC Lookup(HMODULE module, const WCHAR* name) { return GetProcAddressW(module, name); }

// Converts each char by value, which is right for ASCII only; the function names and separators
// passed here are ASCII.
template <class Char>
std::basic_string<Char> Text(const char* ascii) {
  return std::basic_string<Char>(ascii, ascii + std::char_traits<char>::length(ascii));
}

// The static belongs to the template instance, so the 8-bit and the UTF-16 binding are loaded and
// published independently.
template <class Char>
std::atomic<BasicArchiveDllBinding<Char>*>& Instance() {
  static std::atomic<BasicArchiveDllBinding<Char>*> instance{nullptr};
  return instance;
}

// Guards loading only. It cannot be the binding's own m_mutex, because no binding exists yet at
// that point.
template <class Char>
std::mutex& LoadMutex() {
  static std::mutex mutex;
  return mutex;
}

// The order is fixed: Load assigns found[0] to found[7] by position, so found[5] must stay
// VXA_Mount. A name added or moved here needs the same change there.
constexpr const char* kFunctionNames[] = {"VXA_CreateFile",  "VXA_ReadFile", "VXA_WriteFile",  "VXA_SetFilePointer",
                                          "VXA_CloseHandle", "VXA_Mount",    "VXA_UnMount",    "VXA_GetLastError"};

}  // namespace

// All or nothing: the module is returned only when each name was found. On a null result,
// `missing` tells the cases apart: null means the library did not load, otherwise it names the
// absent function. Entries of `functions` filled before such a failure point into a released
// module and must not be called.
template <class Char>
HMODULE LoadArchiveLibrary(const char* const* names, FARPROC* functions, size_t count, const char** missing) {
  *missing = nullptr;
  const HMODULE module = LoadByName(BasicArchiveDllBinding<Char>::LibraryName());
  if (module == nullptr) return nullptr;
  for (size_t i = 0; i < count; ++i) {
    functions[i] = Lookup(module, Text<Char>(names[i]).c_str());
    if (functions[i] == nullptr) {
      *missing = names[i];
      // The lookup's error, not the release's, is what a caller reports.
      const DWORD error = GetLastError();
      FreeLibrary(module);
      SetLastError(error);
      return nullptr;
    }
  }
  return module;
}

// A char string for both flavours, unlike LibraryName, so the two spellings must be changed
// together.
template <class Char>
const char* ArchiveLibraryFileName() {
  return std::is_same_v<Char, char> ? "Vxa32.dll" : "ceVxa.dll";
}

template <class Char>
const Char* BasicArchiveDllBinding<Char>::LibraryName() {
  if constexpr (std::is_same_v<Char, char>) {
    return "Vxa32.dll";
  } else {
    return u"ceVxa.dll";
  }
}

// The acquire pairs with the release store in Load: a thread that sees the pointer also sees its
// function pointers filled in.
template <class Char>
BasicArchiveDllBinding<Char>* BasicArchiveDllBinding<Char>::Get() {
  return Instance<Char>().load(std::memory_order_acquire);
}

template <class Char>
bool BasicArchiveDllBinding<Char>::Load() {
  if (Get() != nullptr) return true;
  std::lock_guard<std::mutex> guard(LoadMutex<Char>());
  // Checked again under the lock, as another thread may have finished loading since the first
  // check.
  if (Get() != nullptr) return true;
  FARPROC found[std::size(kFunctionNames)] = {};
  const char* missing = nullptr;
  const HMODULE module = LoadArchiveLibrary<Char>(kFunctionNames, found, std::size(kFunctionNames), &missing);
  // Nothing is published on failure, so a later call tries again.
  if (module == nullptr) return false;
  auto* binding = new BasicArchiveDllBinding<Char>();
  binding->m_module = module;
  binding->VXA_CreateFile = reinterpret_cast<CreateFileFn>(found[0]);
  binding->VXA_ReadFile = reinterpret_cast<ReadFileFn>(found[1]);
  binding->VXA_WriteFile = reinterpret_cast<WriteFileFn>(found[2]);
  binding->VXA_SetFilePointer = reinterpret_cast<SetFilePointerFn>(found[3]);
  binding->VXA_CloseHandle = reinterpret_cast<CloseHandleFn>(found[4]);
  binding->VXA_Mount = reinterpret_cast<MountFn>(found[5]);
  binding->VXA_UnMount = reinterpret_cast<UnMountFn>(found[6]);
  binding->VXA_GetLastError = reinterpret_cast<GetLastErrorFn>(found[7]);
  // Stored last, since Get reads it without a lock and must not meet a half-filled binding.
  Instance<Char>().store(binding, std::memory_order_release);
  return true;
}

// Cuts at the last separator of either kind: "C:\maps\eu.vxa" gives "C:\maps". A bare "eu.vxa"
// comes back whole, and "/eu.vxa" gives an empty string.
template <class Char>
typename BasicArchiveDllBinding<Char>::String BasicArchiveDllBinding<Char>::FolderPart(const String& path) {
  const size_t cut = path.find_last_of(Text<Char>("\\/"));
  return cut == String::npos ? path : path.substr(0, cut);
}

// Paths are compared as written, so another letter case or separator counts as a different
// archive.
template <class Char>
bool BasicArchiveDllBinding<Char>::IsMounted(const String& path) {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_mounted.count(path) != 0;
}

// The caller holds m_mutex. The emplace doubles as the duplicate check: a path already in the
// table gives 0 without a call to the library.
template <class Char>
int BasicArchiveDllBinding<Char>::MountLocked(const String& path, const String& mount_point, DWORD access,
                                              DWORD share, DWORD mode) {
  if (!m_mounted.emplace(path, Record{}).second) return 0;
  if (!VXA_Mount(path.c_str(), mount_point.c_str(), access, share, mode)) {
    // Forgotten, not kept as mounted: an archive repaired or copied in later mounts then.
    m_mounted.erase(path);
    return 0;
  }
  m_mounted[path].mounted = true;
  return 1;
}

template <class Char>
int BasicArchiveDllBinding<Char>::Mount(const String& path, const String& mount_point, DWORD access, DWORD share,
                                        DWORD mode) {
  std::lock_guard<std::mutex> guard(m_mutex);
  const int result = MountLocked(path, mount_point, access, share, mode);
  // A pin keeps the archive mounted when its user count falls to 0; only unmounting its folder
  // removes it. A path that was already in the table gives 0 above and is not pinned.
  if (result == 1) m_mounted[path].pinned = true;
  return result;
}

// The caller holds m_mutex. The library unmounts by folder, so the records of all archives in that
// folder go together, whatever their users or pins.
template <class Char>
int BasicArchiveDllBinding<Char>::UnmountLocked(const String& folder) {
  // Collected first and erased only after the library agreed, so a refused unmount leaves the
  // table unchanged. Erasing one map entry keeps the other iterators valid.
  std::vector<typename std::map<String, Record>::iterator> in_folder;
  for (auto it = m_mounted.begin(); it != m_mounted.end(); ++it) {
    if (FolderPart(it->first) == folder) in_folder.push_back(it);
  }
  if (in_folder.empty() || !VXA_UnMount(folder.c_str())) return 0;
  for (auto it : in_folder) m_mounted.erase(it);
  return 1;
}

// Does not look at user counts; a later Release of an archive dropped this way finds no record and
// returns false.
template <class Char>
int BasicArchiveDllBinding<Char>::Unmount(const String& folder) {
  std::lock_guard<std::mutex> guard(m_mutex);
  return UnmountLocked(folder);
}

// The first user mounts the archive on its own folder, later ones only raise the count. An archive
// left mounted with no users is taken up again without a library call.
template <class Char>
bool BasicArchiveDllBinding<Char>::Acquire(const String& path) {
  std::lock_guard<std::mutex> guard(m_mutex);
  auto found = m_mounted.find(path);
  if (found != m_mounted.end()) {
    if (!found->second.mounted) return false;
    ++found->second.users;
    return true;
  }
  if (MountLocked(path, FolderPart(path), GENERIC_READ, FILE_SHARE_READ, 0) != 1) return false;
  m_mounted[path].users = 1;
  return true;
}

template <class Char>
bool BasicArchiveDllBinding<Char>::Release(const String& path) {
  std::lock_guard<std::mutex> guard(m_mutex);
  auto found = m_mounted.find(path);
  if (found == m_mounted.end() || found->second.users <= 0) return false;
  Record& record = found->second;
  if (record.users > 1 || record.pinned) {
    --record.users;
    return true;
  }
  const String folder = FolderPart(path);
  for (const auto& [other, r] : m_mounted) {
    if (other != path && FolderPart(other) == folder && (r.users > 0 || r.pinned)) {
      record.users = 0;  // the mount point stays for its other users; its last user unmounts it
      return true;
    }
  }
  // If the library refuses, the record keeps its one user, so the release can be repeated.
  return UnmountLocked(folder) == 1;
}

template <class Char>
BasicArchiveSession<Char>::~BasicArchiveSession() {
  UnmountAll();
}

// A session holds a path at most once, so one Release balances its one Acquire; a second Mount of
// the same path gives false. Another session may hold the same archive as well.
template <class Char>
bool BasicArchiveSession<Char>::Mount(const Char* path) {
  if (!BasicArchiveDllBinding<Char>::Load() || path == nullptr || path[0] == 0) return false;
  const String archive(path);
  const String folder = BasicArchiveDllBinding<Char>::FolderPart(archive);
  // Looked up with find because m_mounts[folder] would leave an empty set after a failed mount,
  // and IsMounted would take that for a mount.
  auto found = m_mounts.find(folder);
  if (found != m_mounts.end() && found->second.count(archive) != 0) return false;
  if (!BasicArchiveDllBinding<Char>::Get()->Acquire(archive)) return false;
  m_mounts[folder].insert(archive);
  return true;
}

// True when at least one folder was given back completely. Paths whose release failed stay listed
// for another call.
template <class Char>
bool BasicArchiveSession<Char>::UnmountAll() {
  auto* binding = BasicArchiveDllBinding<Char>::Get();
  if (binding == nullptr) return false;
  bool any = false;
  for (auto it = m_mounts.begin(); it != m_mounts.end();) {
    for (auto path = it->second.begin(); path != it->second.end();) {
      path = binding->Release(*path) ? it->second.erase(path) : std::next(path);
    }
    if (it->second.empty()) {
      any = true;
      it = m_mounts.erase(it);
    } else {
      ++it;
    }
  }
  return any;
}

// A null or empty path asks whether this session holds anything; a real path asks the shared
// binding, so archives mounted by other sessions count too.
template <class Char>
bool BasicArchiveSession<Char>::IsMounted(const Char* path) {
  if (!BasicArchiveDllBinding<Char>::Load()) return false;
  if (path == nullptr || path[0] == 0) return !m_mounts.empty();
  return BasicArchiveDllBinding<Char>::Get()->IsMounted(String(path));
}

template <class Char>
BasicArchiveFile<Char>::~BasicArchiveFile() {
  Close();
}

template <class Char>
bool BasicArchiveFile<Char>::Open(const char* name, uint32_t access, uint32_t share, uint32_t creation,
                                  uint32_t flags) {
  if constexpr (std::is_same_v<Char, char>) {
    return OpenPath(name, access, share, creation, flags);
  } else {
    if (name == nullptr) return false;
    // The converted string is a temporary that lives until OpenPath returns, so the pointer stays
    // valid for the call.
    return OpenPath(platform::Cp1252ToUtf16(name).c_str(), access, share, creation, flags);
  }
}

template <class Char>
bool BasicArchiveFile<Char>::OpenPath(const Char* name, uint32_t access, uint32_t share, uint32_t creation,
                                      uint32_t flags) {
  auto* binding = BasicArchiveDllBinding<Char>::Get();
  if (binding == nullptr || name == nullptr) return false;
  // The four arguments are selectors that raw_mode turns into Win32 values, so each must be below
  // kCount before it is translated.
  if (access >= raw_mode::kCount || share >= raw_mode::kCount || creation >= raw_mode::kCount ||
      flags >= raw_mode::kCount) {
    return false;
  }
  m_handle = binding->VXA_CreateFile(name, raw_mode::Access(access), raw_mode::Share(share), nullptr,
                                     raw_mode::Creation(creation), raw_mode::Flags(flags), nullptr);
  // A failed open leaves the invalid handle in m_handle, which the other methods read as not open.
  return m_handle != INVALID_HANDLE_VALUE;
}

// Closing a file that is not open succeeds. The handle is forgotten even when the library reports
// an error, so a second call gives true.
template <class Char>
bool BasicArchiveFile<Char>::Close() {
  if (m_handle == INVALID_HANDLE_VALUE) return true;
  auto* binding = BasicArchiveDllBinding<Char>::Get();
  const bool closed = binding != nullptr && binding->VXA_CloseHandle(m_handle);
  m_handle = INVALID_HANDLE_VALUE;
  return closed;
}

template <class Char>
uint32_t BasicArchiveFile<Char>::Seek(int32_t offset, uint32_t origin) {
  auto* binding = BasicArchiveDllBinding<Char>::Get();
  if (binding == nullptr || !IsOpen()) return INVALID_SET_FILE_POINTER;
  // 1 is the current position, 2 the end, and any other value the beginning.
  const DWORD method = origin == 1 ? FILE_CURRENT : origin == 2 ? FILE_END : FILE_BEGIN;
  return binding->VXA_SetFilePointer(m_handle, offset, nullptr, method);
}

// 0 stands for a failure as well as for no data left; the result alone does not tell them apart.
template <class Char>
uint32_t BasicArchiveFile<Char>::Read(void* buffer, uint32_t count) {
  auto* binding = BasicArchiveDllBinding<Char>::Get();
  DWORD got = 0;
  if (binding == nullptr || !IsOpen() || !binding->VXA_ReadFile(m_handle, buffer, count, &got, nullptr)) return 0;
  return got;
}

template <class Char>
uint32_t BasicArchiveFile<Char>::Write(const void* buffer, uint32_t count) {
  auto* binding = BasicArchiveDllBinding<Char>::Get();
  DWORD written = 0;
  if (binding == nullptr || !IsOpen() || !binding->VXA_WriteFile(m_handle, buffer, count, &written, nullptr)) {
    return 0;
  }
  return written;
}

// Measures by moving the file pointer: at position 100 of 5000 bytes it notes 100, gets 5000 from
// the end, then seeks back to 100. Nothing else may use the handle meanwhile.
template <class Char>
uint32_t BasicArchiveFile<Char>::Size() {
  auto* binding = BasicArchiveDllBinding<Char>::Get();
  if (binding == nullptr || !IsOpen()) return 0;
  const DWORD position = binding->VXA_SetFilePointer(m_handle, 0, nullptr, FILE_CURRENT);
  const DWORD size = binding->VXA_SetFilePointer(m_handle, 0, nullptr, FILE_END);
  binding->VXA_SetFilePointer(m_handle, static_cast<LONG>(position), nullptr, FILE_BEGIN);
  return size;
}

// None of the bound functions sets a file's length, so every request is refused.
template <class Char>
bool BasicArchiveFile<Char>::Truncate(uint32_t length) {
  (void)length;
  return false;
}

// The same measurement for a bare handle, which must come from the 8-bit binding. 0 also means
// that this binding is not loaded.
uint32_t ArchivedFileLength(HANDLE file) {
  auto* binding = ArchiveDllBinding::Get();
  if (binding == nullptr) return 0;
  const DWORD position = binding->VXA_SetFilePointer(file, 0, nullptr, FILE_CURRENT);
  const DWORD size = binding->VXA_SetFilePointer(file, 0, nullptr, FILE_END);
  binding->VXA_SetFilePointer(file, static_cast<LONG>(position), nullptr, FILE_BEGIN);
  return size;
}

// The result speaks for the whole session, so it is true as well when only earlier mounts exist. A
// null folder, or one made of separators alone, is not walked.
template <class Char>
bool MountFolderArchives(BasicArchiveSession<Char>& session, const Char* folder) {
  using String = std::basic_string<Char>;
  String base = folder != nullptr ? String(folder) : String();
  while (!base.empty() && (base.back() == Char('/') || base.back() == Char('\\'))) base.pop_back();
  if (!base.empty()) {
    // Archive paths keep the caller's separator, so their mount point reads as the caller wrote the folder.
    const bool backslashes = base.find(Char('\\')) != String::npos && base.find(Char('/')) == String::npos;
    // "C:\maps\" yields "C:\maps\eu.vxa"; a folder with forward slashes, both kinds or none gets
    // '/'.
    const Char separator = backslashes ? Char('\\') : Char('/');
    // The folder is walked with the caller's own functions: a handheld folder is a device path, which the 8-bit
    // functions would look for at the host's root.
    using Walk = BasicDirectoryIterator<Char>;
    // Spelled by character because one literal cannot serve both character types.
    const String pattern = {Char('*'), Char('.'), Char('v'), Char('x'), Char('a')};
    for (Walk entry(base, pattern, false, Walk::Entries::kFilesOnly); entry.IsValid(); entry.Next()) {
      String archive = base;
      archive += separator;
      archive += entry.Name();
      // The result is ignored so that a refused or already mounted archive does not stop the rest.
      session.Mount(archive.c_str());
    }
  }
  const Char empty[1] = {Char(0)};
  return session.IsMounted(empty);
}

template bool MountFolderArchives<char>(BasicArchiveSession<char>&, const char*);
template bool MountFolderArchives<WCHAR>(BasicArchiveSession<WCHAR>&, const WCHAR*);

template HMODULE LoadArchiveLibrary<char>(const char* const*, FARPROC*, size_t, const char**);
template HMODULE LoadArchiveLibrary<WCHAR>(const char* const*, FARPROC*, size_t, const char**);
template const char* ArchiveLibraryFileName<char>();
template const char* ArchiveLibraryFileName<WCHAR>();

// The member definitions live in this source file, so other files can link only against the two
// character types instantiated here.
template class BasicArchiveDllBinding<char>;
template class BasicArchiveDllBinding<WCHAR>;
template class BasicArchiveSession<char>;
template class BasicArchiveSession<WCHAR>;
template class BasicArchiveFile<char>;
template class BasicArchiveFile<WCHAR>;
