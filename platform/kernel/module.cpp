// LoadLibrary and friends over the program folder's shared objects (host_libraries.h) and in-process registered
// modules, and the registry of linked-in resource blobs.

#include "platform/kernel/module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/host_libraries.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/resource_bundle.h"
#include "platform/kernel/settings.h"

namespace platform {

namespace {

// The program's own module has the classic image base; loaded modules get values far from it and from kernel
// handles, stepping like image bases, and are never reused so a stale module handle is refused.
constexpr uintptr_t kProgramModule = 0x400000;
// The first module loaded gets 0x10000000, the second 0x10010000.
constexpr uintptr_t kFirstModule = 0x10000000;
constexpr uintptr_t kModuleStep = 0x10000;

// One resource's bytes, which it points to but does not own. The address of this record is what
// callers receive as HRSRC and, from LoadResource, as HGLOBAL.
struct Resource {
  const void* bytes = nullptr;
  size_t size = 0;
};

// A loaded resource bundle: its resources by (name key, type key), each record pointing into `contents`.
struct Bundle {
  std::vector<BundleResource> contents;
  // Records are held by pointer so that their addresses, which serve as handles, do not change.
  std::map<std::pair<std::string, std::string>, std::unique_ptr<Resource>> records;
};

// A loaded module. Its code and data come from one of three sources: a shared object, a
// registration, or a resource bundle.
struct Module {
  std::string key;   // Case-folded load name: "VXA32.DLL".
  std::string name;  // The name as first loaded: "Vxa32.dll".
  void* library = nullptr;  // OpenHostLibrary handle; null for a registered module.
  ModuleSymbols symbols;
  const void* resource_table = nullptr;
  std::unique_ptr<Bundle> bundle;  // Set for a module loaded from a resource bundle file.
  // One per successful LoadModule; FreeLibrary unloads the module when it drops to 0.
  int references = 0;
};

// What RegisterModule supplied. Loading copies it into a Module, so later changes to the
// registration do not reach modules already loaded.
struct Registered {
  ModuleSymbols symbols;
  const void* resource_table = nullptr;
};

struct ModuleState {
  // Recursive: a library's constructor run by dlopen may itself load a module.
  std::recursive_mutex mutex;
  // Keyed by the folded, normalized name, so "vxa32" and "VXA32.DLL" refer to the same entry.
  std::map<std::string, Registered> registered;
  std::map<uintptr_t, Module> loaded;
  uintptr_t next = kFirstModule;
  // (module key, name key, type key) -> bytes. Records are never freed, so HRSRC values stay valid.
  std::map<std::tuple<std::string, std::string, std::string>, std::unique_ptr<Resource>> resources;
  // The addresses of the records that count as valid resource handles. A handle is looked up here
  // before it is dereferenced, so an arbitrary pointer is refused without being read.
  std::set<const Resource*> resource_records;
};

ModuleState& State() {
  static ModuleState* state = new ModuleState;  // Never destroyed: modules may be freed from static destructors.
  return *state;
}

// Uppercases by way of UTF-16, so two spellings that differ only in case yield the same key.
std::string Fold(std::string_view utf8) { return Utf16ToUtf8(Utf16UpperString(Utf8ToUtf16(utf8))); }

// The suffix must already be in upper case; only the text being tested has been folded.
bool EndsWithFolded(const std::string& folded, std::string_view suffix) {
  return folded.size() >= suffix.size() && folded.compare(folded.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The load name with Windows' extension rule applied: no extension means ".dll", a trailing dot means none.
// Empty when the name may not be loaded: anything that could reach outside the program folder is refused.
std::string NormalizedModuleName(std::string_view name) {
  if (name.empty()) return {};
  if (name.find_first_of("/\\:") != std::string_view::npos) return {};
  if (name.find("..") != std::string_view::npos) return {};
  std::string normalized(name);
  // "foo." becomes "foo" with no extension added, and a lone "." becomes empty, which callers
  // treat as refused.
  if (normalized.back() == '.') {
    normalized.pop_back();
    return normalized;
  }
  if (normalized.find('.') == std::string::npos) normalized += ".dll";
  return normalized;
}

// "Vxa32.dll" -> "libVxa32.so"; other extensions keep the whole name ("x.drv" -> "libx.drv.so").
std::string SharedObjectName(const std::string& module_name) {
  std::string stem = module_name;
  // Only the comparison uses the folded text; the file name keeps the case in which it was
  // requested.
  if (EndsWithFolded(Fold(stem), ".DLL")) stem.resize(stem.size() - 4);
  return "lib" + stem + ".so";
}

// "LangEngCE.dll" -> "LangEngCE.res"; other extensions keep the whole name ("x.drv" -> "x.drv.res").
std::string BundleFileName(const std::string& module_name) {
  std::string stem = module_name;
  if (EndsWithFolded(Fold(stem), ".DLL")) stem.resize(stem.size() - 4);
  return stem + ".res";
}

// A bundle file's resources, or nullptr with the reason logged. Larger files than any language needs are refused.
std::unique_ptr<Bundle> ReadBundle(const std::string& path, const std::string& module_name) {
  // 256 MiB, or 268435456 bytes. A file of exactly this size is still accepted.
  constexpr size_t kMaxBundle = size_t{256} << 20;
  std::vector<uint8_t> data;
  std::string error;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot be opened";
  } else {
    uint8_t chunk[65536];
    for (;;) {
      const ssize_t got = ::read(fd, chunk, sizeof chunk);
      // A read interrupted by a signal is simply repeated.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error = "cannot be read";
        break;
      }
      if (got == 0) break;
      // Checked before the chunk is appended, so the buffer never holds more than the limit, even
      // if the file grows while it is being read.
      if (data.size() + static_cast<size_t>(got) > kMaxBundle) {
        error = "is too large";
        break;
      }
      data.insert(data.end(), chunk, chunk + got);
    }
    ::close(fd);
  }
  std::optional<std::vector<BundleResource>> contents;
  // Decoding is skipped after a read error, leaving contents empty, so read and decode failures
  // share the logging path below.
  if (error.empty()) contents = DecodeResourceBundle(data.data(), data.size(), error);
  if (!contents) {
    OutputDebugStringA(("LoadLibrary " + module_name + ": resource bundle " + error + "\n").c_str());
    return nullptr;
  }
  auto bundle = std::make_unique<Bundle>();
  // The records map stays empty here; LoadModule fills it, because the records must also be
  // entered in the shared state under its lock.
  bundle->contents = std::move(*contents);
  return bundle;
}

// stat follows symbolic links, so a link to a regular file qualifies while a directory does not.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ExecutableName() {
  char buffer[4096];
  // readlink does not terminate the text, so the string below is built from the returned length.
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "program";
  std::string path(buffer, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Builds the key under which resources are stored and looked up. Numbers start with "#" and text
// with "$", so the two cannot collide. An empty name means that the numeric id applies.
std::string ResourceKey(const ResourceName& name) {
  if (name.name.empty()) return "#" + std::to_string(name.id);
  // Text such as "#7" or "#007" is a number in disguise, and both give "#7". At most six
  // characters means at most five digits, so stoul cannot overflow. "#70000" passes this test but
  // exceeds 0xFFFF, so it is treated as text and becomes "$#70000".
  if (name.name.size() > 1 && name.name[0] == '#' &&
      name.name.find_first_not_of("0123456789", 1) == std::string::npos && name.name.size() <= 6) {
    const unsigned long id = std::stoul(name.name.substr(1));
    if (id <= 0xFFFF) return "#" + std::to_string(id);
  }
  return "$" + Fold(name.name);
}

namespace {

// Integer resource ids and ordinals travel as pointer values below 0x10000.
bool IsIntegerName(const void* name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

// The pointer refers into the map, so it is to be used only while the caller holds state.mutex.
Module* LoadedModule(ModuleState& state, HMODULE module) {
  auto it = state.loaded.find(reinterpret_cast<uintptr_t>(module));
  return it == state.loaded.end() ? nullptr : &it->second;
}

// Loads a module or adds a reference to one already loaded under the same folded name. Otherwise
// it tries a registration, then a shared object, then a resource bundle. The first source that
// exists decides: if its file turns out to be unusable, the load fails without trying the next.
HMODULE LoadModule(std::string_view utf8_name) {
  const std::string name = NormalizedModuleName(utf8_name);
  if (name.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const std::string key = Fold(name);
  auto& state = State();
  std::lock_guard lock(state.mutex);
  // The map is keyed by handle, so finding a name takes a walk over the loaded modules.
  for (auto& [value, module] : state.loaded) {
    if (module.key == key) {
      ++module.references;
      return reinterpret_cast<HMODULE>(value);
    }
  }

  Module module;
  module.key = key;
  module.name = name;
  module.references = 1;
  // Registrations come first, so a registered module takes the place of a file of the same name in
  // the program folder.
  if (auto it = state.registered.find(key); it != state.registered.end()) {
    module.symbols = it->second.symbols;
    module.resource_table = it->second.resource_table;
  } else if (const std::string path = ProgramFolderFile(SharedObjectName(name)); !path.empty()) {
    std::string reason;
    // Runs with the mutex held. If the library's constructors load a module on this thread, they
    // re-enter the recursive mutex.
    module.library = OpenHostLibrary(path, reason);
    if (module.library == nullptr) {
      OutputDebugStringA(("LoadLibrary " + name + ": " + reason + "\n").c_str());
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
  } else if (const std::string bundle_path = ProgramFolderFile(BundleFileName(name)); !bundle_path.empty()) {
    module.bundle = ReadBundle(bundle_path, name);
    if (!module.bundle) {
      SetLastError(ERROR_BAD_FORMAT);
      return nullptr;
    }
    for (const BundleResource& resource : module.bundle->contents) {
      // The record points into the bundle's contents. The Bundle sits behind a unique_ptr, so
      // moving the Module into the map below does not disturb those pointers.
      auto record = std::make_unique<Resource>(Resource{resource.bytes.data(), resource.bytes.size()});
      state.resource_records.insert(record.get());
      module.bundle->records[{ResourceKey(resource.name), ResourceKey(resource.type)}] = std::move(record);
    }
  } else {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // The handle value is taken only after the load has succeeded, so failed attempts do not use any
  // up.
  const uintptr_t value = state.next;
  state.next += kModuleStep;
  state.loaded.emplace(value, std::move(module));
  return reinterpret_cast<HMODULE>(value);
}

// Finds a module that is already loaded, without loading it or adding a reference. The caller must
// not balance this with FreeLibrary.
HMODULE FindLoadedModule(std::string_view utf8_name) {
  const std::string name = NormalizedModuleName(utf8_name);
  if (!name.empty()) {
    const std::string key = Fold(name);
    auto& state = State();
    std::lock_guard lock(state.mutex);
    for (const auto& [value, module] : state.loaded) {
      if (module.key == key) return reinterpret_cast<HMODULE>(value);
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC FindProc(HMODULE handle, const std::string& name) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  Module* module = LoadedModule(state, handle);
  if (module == nullptr) {
    // The program's own handle is valid but exports nothing here, so it reports a missing
    // procedure rather than a missing module.
    SetLastError(reinterpret_cast<uintptr_t>(handle) == kProgramModule ? ERROR_PROC_NOT_FOUND : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* symbol = nullptr;
  // Shared objects are asked through their library handle; other modules use the symbol map. A
  // bundle module has an empty map, so lookups in it end in ERROR_PROC_NOT_FOUND. So does a symbol
  // registered as null.
  if (module->library != nullptr) {
    symbol = HostLibrarySymbol(module->library, name.c_str());
  } else if (auto it = module->symbols.find(name); it != module->symbols.end()) {
    symbol = it->second;
  }
  if (symbol == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

// The module's Win32 path in UTF-8, or "" with the last error set.
std::string ModuleFileName(HMODULE handle, bool wide) {
  std::string name;
  if (handle == nullptr || reinterpret_cast<uintptr_t>(handle) == kProgramModule) {
    // Worked out on first use and kept, since the link is the same for the life of the process.
    static const std::string executable = ExecutableName();
    name = executable;
  } else {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    Module* module = LoadedModule(state, handle);
    if (module == nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return {};
    }
    // Gives the spelling used by the first load, whatever case later loads used.
    name = module->name;
  }
  std::string folder = Win32PathFromHost(ProgramFolder(), wide);
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder + name;
}

// Copies with GetModuleFileName's cut rule.
template <class Char>
DWORD CopyCut(const std::basic_string<Char>& text, Char* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Strictly less, to leave room for the terminator: ten characters fit in a buffer of 11 and
  // return 10. With a buffer of 10, nine characters and a terminator are written, the return value
  // is 10 and the last error reports the cut.
  if (text.size() < size) {
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
  }
  std::copy(text.begin(), text.begin() + (size - 1), buffer);
  buffer[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

// The program itself has the empty key, the same one RegisterResource uses for an empty module
// name. Since an empty result is thus legitimate, an unknown handle is reported through valid
// instead.
std::string ModuleKey(HMODULE handle, bool* valid) {
  *valid = true;
  if (handle == nullptr || reinterpret_cast<uintptr_t>(handle) == kProgramModule) return {};
  auto& state = State();
  std::lock_guard lock(state.mutex);
  Module* module = LoadedModule(state, handle);
  if (module == nullptr) {
    *valid = false;
    return {};
  }
  return module->key;
}

// Looks in the module's own bundle first and then among registered resources, so a bundle's entry
// wins over a registered one with the same keys. The returned handle is the address of the record
// found.
HRSRC FindResourceKeyed(HMODULE handle, const ResourceName& name, const ResourceName& type) {
  bool valid = false;
  const std::string module_key = ModuleKey(handle, &valid);
  if (!valid) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const std::string type_key = ResourceKey(type);
  const std::string name_key = ResourceKey(name);
  auto& state = State();
  std::lock_guard lock(state.mutex);
  // Records whether any resource of this type was seen for the module, which decides between the
  // "name not found" and "type not found" errors.
  bool type_known = false;
  if (Module* module = LoadedModule(state, handle); module != nullptr && module->bundle) {
    auto found = module->bundle->records.find({name_key, type_key});
    if (found != module->bundle->records.end()) return found->second.get();
    for (const auto& [key, record] : module->bundle->records) {
      if (key.second == type_key) type_known = true;
    }
  }
  auto it = state.resources.find({module_key, name_key, type_key});
  if (it != state.resources.end()) return const_cast<Resource*>(it->second.get());
  for (const auto& [key, record] : state.resources) {
    // Key parts 0 and 2 are the module and the type; the name is left out, because only the
    // presence of the type matters here.
    if (std::get<0>(key) == module_key && std::get<2>(key) == type_key) type_known = true;
  }
  SetLastError(type_known ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

// A copy of the record a resource handle stands for, or nullopt for a handle that is none.
std::optional<Resource> ResourceRecord(const void* handle) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  // Compares addresses only, so a stale or made-up handle is not dereferenced.
  auto it = state.resource_records.find(static_cast<const Resource*>(handle));
  if (it == state.resource_records.end()) return std::nullopt;
  // Returned by value, so callers can read the fields after the lock is released.
  return **it;
}

ResourceName ResourceNameA(LPCSTR name) {
  // The integer test has to come first: such a value is an id and not an address, and converting
  // it as text would read invalid memory.
  if (platform::IsIntegerName(name)) return ResourceName(static_cast<WORD>(reinterpret_cast<uintptr_t>(name)));
  return ResourceName(Cp1252ToUtf8(name));
}

ResourceName ResourceNameW(LPCWSTR name) {
  if (platform::IsIntegerName(name)) return ResourceName(static_cast<WORD>(reinterpret_cast<uintptr_t>(name)));
  return ResourceName(Utf16ToUtf8(name));
}

}  // namespace

// Finds a regular file directly inside the program folder and returns its host path, or an empty
// string. Names containing a slash, as well as "." and "..", are refused so that the result stays
// in that folder.
std::string ProgramFolderFile(std::string_view file_name) {
  if (file_name.empty() || file_name.find('/') != std::string_view::npos || file_name == "." || file_name == "..") {
    return {};
  }
  const std::string folder = ProgramFolder();
  const std::string exact = folder + "/" + std::string(file_name);
  // An exact match wins over names that differ only in case.
  if (IsRegularFile(exact)) return exact;
  // The first in byte order, as path mapping chooses among names differing only in case.
  for (const std::string& match : HostNamesWithoutCase(folder, file_name)) {
    if (IsRegularFile(folder + "/" + match)) return folder + "/" + match;
  }
  return {};
}

void RegisterModule(std::string_view name, ModuleSymbols symbols, const void* resource_table) {
  const std::string normalized = NormalizedModuleName(name);
  if (normalized.empty()) return;
  auto& state = State();
  std::lock_guard lock(state.mutex);
  // Registering a name again replaces its entry. Modules already loaded from the earlier entry
  // keep their copied symbols.
  state.registered[Fold(normalized)] = Registered{std::move(symbols), resource_table};
}

void UnregisterModule(std::string_view name) {
  const std::string normalized = NormalizedModuleName(name);
  auto& state = State();
  std::lock_guard lock(state.mutex);
  // A refused name folds to an empty key, which RegisterModule never stores, so nothing is erased.
  // Modules already loaded stay loaded.
  state.registered.erase(Fold(normalized));
}

const void* ModuleResourceTable(HMODULE handle) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  Module* module = LoadedModule(state, handle);
  return module == nullptr ? nullptr : module->resource_table;
}

int ModuleReferenceCount(HMODULE handle) {
  // The program is not in the loaded map and cannot be unloaded, so its count is fixed at 1.
  if (reinterpret_cast<uintptr_t>(handle) == kProgramModule) return 1;
  auto& state = State();
  std::lock_guard lock(state.mutex);
  Module* module = LoadedModule(state, handle);
  return module == nullptr ? 0 : module->references;
}

// Makes a blob findable through FindResource. Only the pointer is kept, so the bytes must stay
// valid as long as the resource can be used. The module need not be loaded yet, since entries go
// by name.
void RegisterResource(std::string_view module_name, const ResourceName& name, const ResourceName& type,
                      const void* bytes, size_t size) {
  std::string module_key;
  if (!module_name.empty()) {
    const std::string normalized = NormalizedModuleName(module_name);
    if (normalized.empty()) return;
    module_key = Fold(normalized);
  }
  auto& state = State();
  std::lock_guard lock(state.mutex);
  // Registering the same keys again updates the existing record in place, so handles already given
  // out remain valid and see the new bytes.
  auto& record = state.resources[{module_key, ResourceKey(name), ResourceKey(type)}];
  if (!record) {
    record = std::make_unique<Resource>();
    state.resource_records.insert(record.get());
  }
  record->bytes = bytes;
  record->size = size;
}

}  // namespace platform

using platform::Cp1252ToUtf8;
using platform::Utf16ToUtf8;

HMODULE LoadLibraryA(LPCSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return platform::LoadModule(Cp1252ToUtf8(name));
}

HMODULE LoadLibraryW(LPCWSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return platform::LoadModule(Utf16ToUtf8(name));
}

namespace {
// Accepts a null file and the two listed flags only. The accepted flags have no further effect:
// the Ex functions go on to an ordinary load.
bool LoadFlagsAccepted(HANDLE file, DWORD flags) {
  if (file != nullptr || (flags & ~(DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}
}  // namespace

HMODULE LoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags) {
  return LoadFlagsAccepted(file, flags) ? LoadLibraryA(name) : nullptr;
}

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags) {
  return LoadFlagsAccepted(file, flags) ? LoadLibraryW(name) : nullptr;
}

BOOL FreeLibrary(HMODULE handle) {
  // The program's handle succeeds without any change, matching its fixed reference count.
  if (reinterpret_cast<uintptr_t>(handle) == platform::kProgramModule) return TRUE;
  void* library = nullptr;
  {
    auto& state = platform::State();
    std::lock_guard lock(state.mutex);
    auto it = state.loaded.find(reinterpret_cast<uintptr_t>(handle));
    if (it == state.loaded.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // The module stays loaded until each load has been matched by a FreeLibrary.
    if (--it->second.references > 0) return TRUE;
    library = it->second.library;
    if (it->second.bundle) {
      // The addresses must leave the valid set before the erase below destroys the records;
      // otherwise old resource handles would pass the check and be read after being freed.
      for (const auto& [key, record] : it->second.bundle->records) state.resource_records.erase(record.get());
    }
    state.loaded.erase(it);
  }
  // Outside the lock: the library's destructors may free modules of their own.
  if (library != nullptr) platform::CloseHostLibrary(library);
  return TRUE;
}

HMODULE GetModuleHandleA(LPCSTR name) {
  if (name == nullptr) return reinterpret_cast<HMODULE>(platform::kProgramModule);
  return platform::FindLoadedModule(Cp1252ToUtf8(name));
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (name == nullptr) return reinterpret_cast<HMODULE>(platform::kProgramModule);
  return platform::FindLoadedModule(Utf16ToUtf8(name));
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  // Lookup by ordinal is not supported: values below 0x10000 are refused before they could be read
  // as string pointers.
  if (name == nullptr || platform::IsIntegerName(name)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return platform::FindProc(module, name);
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR name) {
  if (name == nullptr || platform::IsIntegerName(name)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return platform::FindProc(module, Utf16ToUtf8(name));
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  const std::string path = platform::ModuleFileName(module, false);
  // ModuleFileName has already set the last error in this case.
  if (path.empty()) return 0;
  return platform::CopyCut(platform::HostTextA(path), buffer, size);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  const std::string path = platform::ModuleFileName(module, true);
  if (path.empty()) return 0;
  return platform::CopyCut(platform::HostTextW(path), buffer, size);
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (name == nullptr || type == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return platform::FindResourceKeyed(module, platform::ResourceNameA(name), platform::ResourceNameA(type));
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (name == nullptr || type == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return platform::FindResourceKeyed(module, platform::ResourceNameW(name), platform::ResourceNameW(type));
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  if (!platform::ResourceRecord(resource)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // The handle itself is the result, as the bytes are already in memory; the module argument is
  // not consulted.
  return resource;
}

// An invalid handle gives null without setting the last error. The pointer leads to the stored
// bytes themselves, not to a copy.
LPVOID LockResource(HGLOBAL resource) {
  const auto record = platform::ResourceRecord(resource);
  return record ? const_cast<void*>(record->bytes) : nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
  const auto record = platform::ResourceRecord(resource);
  if (!record) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return static_cast<DWORD>(record->size);
}

// LoadResource allocates nothing, so there is nothing to release.
BOOL FreeResource(HGLOBAL) { return FALSE; }
