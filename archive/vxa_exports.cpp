// The 20 exports of the archive library. Compiled with VXA_WIDE_PATHS=0 for libVxa32.so and its linked-in copy
// vxa32_linked (8-bit Windows-1252 paths, WIN32_FIND_DATAA) and with VXA_WIDE_PATHS=1 for libceVxa.so (UTF-16
// paths, WIN32_FIND_DATAW). The argument conversion below is the only difference between the two libraries.

#include <algorithm>
#include <cstring>
#include <string>

#include "archive/vxa_library.h"
#include "archive/vxa_linked.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/module.h"

// C linkage keeps the plain names, such as "VXA_Mount", by which programs look the functions up,
// and rules out overloads. The visibility attribute keeps them exported even if the library is
// built with hidden symbols.
#define VXA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

#if VXA_WIDE_PATHS
using PathChar = WCHAR;
using FindData = WIN32_FIND_DATAW;

// Building a string from a null pointer is undefined, so null becomes an empty path and the engine
// decides what that means.
std::u16string ToEngine(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

// `size` counts characters with the terminator and must be at least 1, since size - 1 would wrap
// at 0. With size 261 and a text of 300 characters, 260 are copied and buffer[260] becomes the
// terminator.
void CopyOut(const std::u16string& text, WCHAR* buffer, size_t size) {
  const size_t n = std::min(text.size(), size - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
}

// Engine and caller share one structure here, so a plain copy will do; the 8-bit build needs a
// conversion in the function of the same name.
void FindDataOut(const WIN32_FIND_DATAW& engine, WIN32_FIND_DATAW* out) { *out = engine; }
#else
using PathChar = char;
using FindData = WIN32_FIND_DATAA;

// Null becomes an empty path, as in the wide build.
std::u16string ToEngine(const char* text) { return text ? platform::Cp1252ToUtf16(text) : std::u16string(); }

// Converts first and cuts afterwards. The code page uses one byte per character, so the cut cannot
// split a character and `size` means the same as in the wide build.
void CopyOut(const std::u16string& text, char* buffer, size_t size) {
  const std::string bytes = platform::Utf16ToCp1252(text);
  const size_t n = std::min(bytes.size(), size - 1);
  std::memcpy(buffer, bytes.data(), n);
  buffer[n] = 0;
}

// The two structures differ in the character type of their name fields, so they cannot be copied
// as a whole: the other fields are copied one by one and the names converted.
void FindDataOut(const WIN32_FIND_DATAW& engine, WIN32_FIND_DATAA* out) {
  // CopyOut writes a name and its terminator but not the rest of the field; clearing first leaves
  // no old bytes of the caller behind it.
  std::memset(out, 0, sizeof *out);
  out->dwFileAttributes = engine.dwFileAttributes;
  out->ftCreationTime = engine.ftCreationTime;
  out->ftLastAccessTime = engine.ftLastAccessTime;
  out->ftLastWriteTime = engine.ftLastWriteTime;
  out->nFileSizeHigh = engine.nFileSizeHigh;
  out->nFileSizeLow = engine.nFileSizeLow;
  out->dwReserved0 = engine.dwReserved0;
  out->dwReserved1 = engine.dwReserved1;
  // sizeof gives the number of characters here because each takes one byte. A longer name is cut
  // and still terminated.
  CopyOut(engine.cFileName, out->cFileName, sizeof out->cFileName);
  CopyOut(engine.cAlternateFileName, out->cAlternateFileName, sizeof out->cAlternateFileName);
}
#endif

// Texts VXA_Mounted writes: 260 characters and a terminator, whatever the stored texts hold.
constexpr size_t kMountedTextSize = 261;

}  // namespace

VXA_EXPORT BOOL VXA_SupportVersion(DWORD version) { return vxa::SupportVersion(version); }

VXA_EXPORT void VXA_SetCacheBlockSize(DWORD kind, DWORD size) { vxa::SetCacheBlockSize(kind, size); }

VXA_EXPORT void VXA_GetCacheBlockSize(DWORD kind, DWORD* size) { vxa::GetCacheBlockSize(kind, size); }

VXA_EXPORT void VXA_SetCacheSize(DWORD kind, DWORD size) { vxa::SetCacheSize(kind, size); }

VXA_EXPORT DWORD VXA_GetCacheSize(DWORD kind, DWORD* size) { return vxa::GetCacheSize(kind, size); }

VXA_EXPORT BOOL VXA_IsFile(const PathChar* path) { return vxa::IsFile(ToEngine(path)); }

VXA_EXPORT BOOL VXA_Mount(const PathChar* archive, const PathChar* mount_point, DWORD access, DWORD share,
                          DWORD mode) {
  return vxa::Mount(ToEngine(archive), ToEngine(mount_point), access, share, mode);
}

// Just the mount point is text that needs conversion; the module and resource handles go through
// unchanged.
VXA_EXPORT BOOL VXA_MountRes(HMODULE module, HRSRC resource, const PathChar* mount_point) {
  return vxa::MountResource(module, resource, ToEngine(mount_point));
}

VXA_EXPORT BOOL VXA_UnMount(const PathChar* mount_point) { return vxa::UnMount(ToEngine(mount_point)); }

// Either buffer may be null when the caller wants just the other text; one that is given must hold
// 261 characters. When the index is not in use, the result is FALSE and neither buffer is touched.
VXA_EXPORT BOOL VXA_Mounted(DWORD index, PathChar* archive, PathChar* mount_point) {
  std::u16string archive_text, mount_text;
  if (!vxa::Mounted(index, &archive_text, &mount_text)) return FALSE;
  if (archive) CopyOut(archive_text, archive, kMountedTextSize);
  if (mount_point) CopyOut(mount_text, mount_point, kMountedTextSize);
  return TRUE;
}

VXA_EXPORT HANDLE VXA_CreateFile(const PathChar* path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD creation, DWORD flags, HANDLE template_file) {
  return vxa::CreateFile(ToEngine(path), access, share, security, creation, flags, template_file);
}

VXA_EXPORT BOOL VXA_ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) {
  return vxa::ReadFile(file, buffer, count, read, overlapped);
}

VXA_EXPORT BOOL VXA_WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
  return vxa::WriteFile(file, buffer, count, written, overlapped);
}

VXA_EXPORT DWORD VXA_SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD method) {
  return vxa::SetFilePointer(file, distance, distance_high, method);
}

VXA_EXPORT BOOL VXA_CloseHandle(HANDLE handle) { return vxa::CloseHandle(handle); }

// The code is signed, unlike the DWORD of the Win32 function of this shape; negative values such
// as -77 must survive.
VXA_EXPORT LONG VXA_GetLastError() { return vxa::GetError(); }

VXA_EXPORT void VXA_SetLastError(LONG code) { vxa::SetError(code); }

// The engine fills a wide structure of its own, which is converted just when a search was opened.
// On failure `data` keeps what the caller had in it.
VXA_EXPORT HANDLE VXA_FindFirstFile(const PathChar* pattern, FindData* data) {
  WIN32_FIND_DATAW engine{};
  HANDLE search = vxa::FindFirstFile(ToEngine(pattern), &engine);
  if (search != INVALID_HANDLE_VALUE) FindDataOut(engine, data);
  return search;
}

// At the end of the search `data` still holds the previous entry, since the conversion runs just
// after a successful step.
VXA_EXPORT BOOL VXA_FindNextFile(HANDLE search, FindData* data) {
  WIN32_FIND_DATAW engine{};
  if (!vxa::FindNextFile(search, &engine)) return FALSE;
  FindDataOut(engine, data);
  return TRUE;
}

VXA_EXPORT BOOL VXA_FindClose(HANDLE search) { return vxa::FindClose(search); }

// Gives the platform a table of export names and addresses under the library's usual file name,
// for programs that have this code linked in. A new export has to be added to this table as well,
// or it is missing from the linked-in copy.
void vxa::RegisterLinkedLibrary() {
// Builds the text and the address from the same word, so they cannot drift apart:
// VXA_SYMBOL(VXA_Mount) gives the pair "VXA_Mount" and the address of VXA_Mount.
#define VXA_SYMBOL(name) {#name, reinterpret_cast<void*>(&name)}
  platform::RegisterModule(VXA_WIDE_PATHS ? "ceVxa.dll" : "Vxa32.dll",
                           {VXA_SYMBOL(VXA_SupportVersion), VXA_SYMBOL(VXA_SetCacheBlockSize),
                            VXA_SYMBOL(VXA_GetCacheBlockSize), VXA_SYMBOL(VXA_SetCacheSize),
                            VXA_SYMBOL(VXA_GetCacheSize), VXA_SYMBOL(VXA_IsFile), VXA_SYMBOL(VXA_Mount),
                            VXA_SYMBOL(VXA_MountRes), VXA_SYMBOL(VXA_UnMount), VXA_SYMBOL(VXA_Mounted),
                            VXA_SYMBOL(VXA_CreateFile), VXA_SYMBOL(VXA_ReadFile), VXA_SYMBOL(VXA_WriteFile),
                            VXA_SYMBOL(VXA_SetFilePointer), VXA_SYMBOL(VXA_CloseHandle),
                            VXA_SYMBOL(VXA_GetLastError), VXA_SYMBOL(VXA_SetLastError),
                            VXA_SYMBOL(VXA_FindFirstFile), VXA_SYMBOL(VXA_FindNextFile), VXA_SYMBOL(VXA_FindClose)});
#undef VXA_SYMBOL
}
