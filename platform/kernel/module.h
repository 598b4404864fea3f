// Dynamic libraries and linked-in resources: LoadLibrary, GetProcAddress, FreeLibrary, GetModuleHandle,
// GetModuleFileName over dlopen of files in the program folder, modules registered in-process by tests and
// simulators, and FindResource/LoadResource/LockResource over a registry of byte blobs (the archive library
// mounts archives from resources).
//
// Resolution: "Vxa32.dll" (any letter case; ".dll" is assumed when the name has no extension) is the file
// "libVxa32.so" in the program folder (platform::ProgramFolder()), matched without regard to case and loaded by
// absolute path with dlopen(RTLD_NOW | RTLD_LOCAL). The library search path is never consulted. A name with a
// path separator, a drive colon or "..", or one whose file is not in the program folder, fails with
// ERROR_MOD_NOT_FOUND: names reach LoadLibrary from settings and files, and outside input must not choose what
// code runs. A module registered with platform::RegisterModule wins over the program folder.
//
// When there is no shared object, a resource bundle "LangEngCE.res" for "LangEngCE.dll" (resource_bundle.h) in
// the program folder is loaded instead: a module with resources and no symbols. A corrupt bundle fails with
// ERROR_BAD_FORMAT (the reason goes to the debug log). Its resources come before those registered in-process for
// the same module name, and their bytes stay valid until the module's last FreeLibrary.
//
// Loading is reference counted: loading a module that is already loaded (by any spelling of its name) gives the
// same handle, and each load needs its FreeLibrary.
//
// GetModuleFileName gives "<program folder>\<name>" with backslashes: <program folder> is the program folder in
// the Win32 form of platform::Win32PathFromHost (paths.h; the W function uses the handheld form, so under the
// device root it reads "\<folder>"), which HostPathA/W map back to the program folder; <name> is the executable's
// file name for the program itself and the module's name as first loaded ("Vxa32.dll") for a module. The handheld
// program's folder must lie below the device root for its wide form to map back.
//
// Not reproduced: DllMain (shared libraries use their own constructors), ordinals, LoadLibraryEx search flags.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/kernel/errors.h"
#include "platform/kernel/types.h"

// Callers cast the result to their function's type; void(*)() converts to any function pointer type without a
// cast-function-type warning.
using FARPROC = void (*)();

constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;

HMODULE LoadLibraryA(LPCSTR name);
HMODULE LoadLibraryW(LPCWSTR name);
// `file` must be NULL. The flags above are accepted and load the module as LoadLibrary does (resource-only
// modules need nothing else); other flags fail with ERROR_INVALID_PARAMETER.
HMODULE LoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags);
HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags);
BOOL FreeLibrary(HMODULE module);
// NULL gives the program's own module; a name gives the loaded module without adding a reference, or NULL with
// ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleA(LPCSTR name);
HMODULE GetModuleHandleW(LPCWSTR name);
// Ordinals (names below 0x10000) are not supported: NULL with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// The handheld binds by UTF-16 names.
FARPROC GetProcAddressW(HMODULE module, LPCWSTR name);
// Copies the module's path (NUL-terminated) and returns its length without the NUL. When the buffer is too
// small the path is cut to size - 1 characters, NUL-terminated, `size` is returned and the last error is
// ERROR_INSUFFICIENT_BUFFER. 0 on failure.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

// Resources. Integer ids and types are passed as MAKEINTRESOURCE values, named ones as strings (case-insensitive).
// The suffixed MAKEINTRESOURCEA/W and IS_INTRESOURCE come with the windowing half's declarations (user_types.h);
// MAKEINTRESOURCE here converts to either string type, so kernel-only callers need nothing more.
namespace platform {
// An integer resource id usable where either an 8-bit or a UTF-16 name is expected (RT_RCDATA works with both
// FindResourceA and FindResourceW).
struct IntResource {
  WORD id;
  // Implicit on purpose: it stands where the Win32 macro's pointer would.
  operator LPSTR() const { return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(id)); }
  operator LPWSTR() const { return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(id)); }
};
}  // namespace platform

inline platform::IntResource MAKEINTRESOURCE(WORD id) { return platform::IntResource{id}; }

inline constexpr platform::IntResource RT_CURSOR{1};
inline constexpr platform::IntResource RT_BITMAP{2};
inline constexpr platform::IntResource RT_ICON{3};
inline constexpr platform::IntResource RT_MENU{4};
inline constexpr platform::IntResource RT_DIALOG{5};
inline constexpr platform::IntResource RT_STRING{6};
inline constexpr platform::IntResource RT_ACCELERATOR{9};
inline constexpr platform::IntResource RT_RCDATA{10};
inline constexpr platform::IntResource RT_GROUP_CURSOR{12};
inline constexpr platform::IntResource RT_GROUP_ICON{14};

// `module` NULL is the program itself. NULL with ERROR_RESOURCE_NAME_NOT_FOUND / ERROR_RESOURCE_TYPE_NOT_FOUND
// when nothing is registered under the name and type.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The resource's bytes, read-only; registered bytes are valid for the life of the process, a bundle's until its
// module is freed.
LPVOID LockResource(HGLOBAL resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Resources need no freeing; kept for callers written against the old API.
BOOL FreeResource(HGLOBAL resource);

namespace platform {

// Exported symbols of an in-process module, by name.
using ModuleSymbols = std::map<std::string, void*>;

// Registers an in-process module: LoadLibrary of `name` (any letter case, ".dll" assumed when there is no
// extension) then finds these symbols instead of a file. A name LoadLibrary would refuse is ignored.
// `resource_table` is carried for the resource-pack loader of the windowing half and is given back by
// ModuleResourceTable.
void RegisterModule(std::string_view name, ModuleSymbols symbols, const void* resource_table = nullptr);
// New loads of the name fail again; modules already loaded keep their symbols until freed.
void UnregisterModule(std::string_view name);
// The table given to RegisterModule, or nullptr (files and the program itself carry none yet).
const void* ModuleResourceTable(HMODULE module);
// Reference count of a loaded module (0 when the handle is not a loaded module); the program's own counts 1.
int ModuleReferenceCount(HMODULE module);

// The host path of the regular file `file_name` in the program folder, matched without regard to case (the
// first in byte order when several match), or "" when there is none or the name is not a plain file name.
// Modules and child programs are found only this way.
std::string ProgramFolderFile(std::string_view file_name);

// A resource key part: an integer id or a name compared without regard to case.
struct ResourceName {
  // Implicit, so ids and names read alike at call sites.
  ResourceName(WORD id) : id(id) {}
  ResourceName(IntResource resource) : id(resource.id) {}
  ResourceName(std::string_view name) : name(name) {}
  ResourceName(const char* name) : name(name) {}
  WORD id = 0;
  std::string name;  // UTF-8; empty when the id is used.
};

// The key resources are found by: "#12" for the id 12 and for the name "#12" (as resource compilers allow),
// "$" and the upper-cased name for other names.
std::string ResourceKey(const ResourceName& name);

// Registers linked-in bytes as a resource of a module (its load name, e.g. "Vxa32.dll"; empty for the program
// itself). The bytes must outlive the process (static data). Registering the same key again replaces them.
void RegisterResource(std::string_view module_name, const ResourceName& name, const ResourceName& type,
                      const void* bytes, size_t size);

}  // namespace platform
