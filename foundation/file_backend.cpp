// The four file backends in both path flavours, and the run-time binding of the archive library's five file
// functions.

#include "foundation/file_backend.h"

#include <cstdarg>
#include <cstring>
#include <iterator>
#include <mutex>
#include <type_traits>

#include "foundation/archive_binding.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/module.h"

namespace {

// Counts the folder, one backslash and the name, without the terminator: a folder of 250
// characters takes a name of up to 12 (250 + 1 + 12 = 263), and a name of 13 makes the search skip
// that folder.
constexpr size_t kMaxSearchPath = 263;
constexpr size_t kMaxErrorText = 255;

// Widens byte by byte, so the literal must be plain ASCII. It lets one template body use the same
// literal for both path flavours.
template <class Char>
std::basic_string<Char> Text(const char* ascii) {
  return std::basic_string<Char>(ascii, ascii + std::char_traits<char>::length(ascii));
}

// The host calls of each flavour.
FILE* OpenC(const char* path, const char* mode) { return platform::OpenCFile(path, mode); }
// _wfopen wants its mode as wide text too; the temporary string lives until the call returns.
FILE* OpenC(const WCHAR* path, const char* mode) { return _wfopen(path, Text<WCHAR>(mode).c_str()); }
// The overload is picked by the path's character type, so the backend templates call one name for
// both flavours.
HANDLE CreateByName(const char* path, DWORD access, DWORD share, DWORD creation, DWORD flags) {
  return CreateFileA(path, access, share, nullptr, creation, flags, nullptr);
}
HANDLE CreateByName(const WCHAR* path, DWORD access, DWORD share, DWORD creation, DWORD flags) {
  return CreateFileW(path, access, share, nullptr, creation, flags, nullptr);
}

// One list exists per character width, so folders added for 8-bit paths are not searched for wide
// ones. The mutex guards `folders`.
template <class Char>
struct SearchList {
  std::mutex mutex;
  std::vector<std::basic_string<Char>> folders;
};
template <class Char>
SearchList<Char>& Search() {
  // A function-local static is built on first use, under the language's own lock, so the list is
  // ready even for a caller that runs during static initialisation.
  static SearchList<Char> list;
  return list;
}

std::string Format(size_t limit, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Cuts the text at `limit` characters instead of failing: with 255 the buffer has 256 bytes and
// vsnprintf keeps the last one for the terminator.
std::string Format(size_t limit, const char* format, ...) {
  std::vector<char> buffer(limit + 1);
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  return buffer.data();
}

// The error box of the archive binding: the text, the system's text of the last error, an error icon. Through the
// message sink it never blocks a worker thread.
void ShowError(const std::string& text) {
  // Read before anything else, because the calls below may replace the thread's last error.
  const DWORD error = GetLastError();
  // Zeroed so that an error number without a system text leaves an empty second line in the box.
  char system_text[512] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), system_text,
                 sizeof system_text, nullptr);
  MessageBoxA(nullptr, Format(kMaxErrorText, "%s\r\n%s", text.c_str(), system_text).c_str(), nullptr, MB_ICONERROR);
}

// The archive library's five file functions, shared by every archive backend of one flavour.
template <class Char>
struct ArchiveFunctions {
  using CreateFileFn = HANDLE (*)(const Char*, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
  using ReadFileFn = BOOL (*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
  using WriteFileFn = BOOL (*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
  using SetFilePointerFn = DWORD (*)(HANDLE, LONG, PLONG, DWORD);
  using CloseHandleFn = BOOL (*)(HANDLE);

  // Guards the fields below while they are bound and released. Calls through the function pointers
  // run outside it.
  std::mutex mutex;
  HMODULE module = nullptr;
  // The count of living archive backends: going from 0 to 1 loads the library, going back to 0
  // frees it.
  int users = 0;
  bool bound = false;  // the module and all five functions are there
  CreateFileFn create_file = nullptr;
  ReadFileFn read_file = nullptr;
  WriteFileFn write_file = nullptr;
  SetFilePointerFn set_file_pointer = nullptr;
  CloseHandleFn close_handle = nullptr;
};

template <class Char>
ArchiveFunctions<Char>& Archive() {
  static ArchiveFunctions<Char> functions;
  return functions;
}

// The bound functions, or null when the library or one of them is missing. They stay valid while the calling
// backend exists (it holds a use of the library).
template <class Char>
ArchiveFunctions<Char>* Bound() {
  ArchiveFunctions<Char>& a = Archive<Char>();
  // The lock covers just the test, so archive reads of different backends do not wait for each
  // other here.
  std::lock_guard<std::mutex> guard(a.mutex);
  return a.bound ? &a : nullptr;
}

}  // namespace

// ---- BasicFileBackend

template <class Char>
std::unique_ptr<BasicFileBackend<Char>> BasicFileBackend<Char>::Create(const Char* path, int mode, bool archive) {
  std::unique_ptr<BasicFileBackend<Char>> backend;
  if (archive) {
    backend = std::make_unique<BasicArchiveFileBackend<Char>>();
  } else {
    backend = std::make_unique<BasicWin32FileBackend<Char>>();
  }
  // The result is dropped on purpose: the caller gets a backend object even when nothing could be
  // opened, and IsOpen tells the two cases apart.
  backend->OpenOnSearchPath(path, mode);
  return backend;
}

// Closes the old file, tries the path as given, then its bare name in each search folder in the
// order they were added. Open is virtual, so the chosen backend decides what a mode does at every
// attempt; a mode that creates files may create one in a search folder.
template <class Char>
bool BasicFileBackend<Char>::OpenOnSearchPath(const Char* path, int mode) {
  Close();
  if (path == nullptr) return false;
  if (Open(path, mode)) return true;
  const String text = path;
  // The name starts after the last colon or backslash: "C:\maps\a.net" and "C:a.net" both give
  // "a.net". A forward slash does not cut, so "maps/a.net" is appended whole.
  const size_t cut = text.find_last_of(Text<Char>(":\\"));
  const String name = cut == String::npos ? text : text.substr(cut + 1);
  std::vector<String> folders;
  {
    // The list is copied under the lock and searched without it, so slow opens do not hold up
    // other threads; a folder added meanwhile counts from the next call.
    std::lock_guard<std::mutex> guard(Search<Char>().mutex);
    folders = Search<Char>().folders;
  }
  for (const String& folder : folders) {
    // "%s\%s" of the folder and the name, when it fits the 263-character buffer of the format.
    if (folder.size() + 1 + name.size() > kMaxSearchPath) continue;
    if (Open((folder + Text<Char>("\\") + name).c_str(), mode)) return true;
  }
  return false;
}

// The order of the calls is the search order. Duplicates are kept and simply tried again.
template <class Char>
void BasicFileBackend<Char>::AddSearchFolder(const String& folder) {
  std::lock_guard<std::mutex> guard(Search<Char>().mutex);
  Search<Char>().folders.push_back(folder);
}

template <class Char>
void BasicFileBackend<Char>::ClearSearchFolders() {
  std::lock_guard<std::mutex> guard(Search<Char>().mutex);
  Search<Char>().folders.clear();
}

// ---- BasicStdioFileBackend

template <class Char>
BasicStdioFileBackend<Char>::~BasicStdioFileBackend() {
  if (m_file != nullptr) std::fclose(m_file);
}

// Closing first also sets m_file to null, so an unknown mode falls through the switch and reports
// failure.
template <class Char>
bool BasicStdioFileBackend<Char>::Open(const Char* path, int mode) {
  Close();
  switch (mode) {
    case 0: m_file = OpenC(path, "rb"); break;
    case 1: m_file = OpenC(path, "wb"); break;
    case 2:
    case 4:
      // "r+b" keeps the contents but needs an existing file; "w+b" is the second try that creates
      // one.
      m_file = OpenC(path, "r+b");
      if (m_file == nullptr) m_file = OpenC(path, "w+b");
      break;
    case 3:
    case 5: m_file = OpenC(path, "w+b"); break;
    default: break;
  }
  return m_file != nullptr;
}

// Returns fseek's status, 0 for success, and not the new position as the Win32 backend does. Any
// origin other than 0 and 1 means the end.
template <class Char>
long BasicStdioFileBackend<Char>::Seek(long offset, int origin) {
  if (m_file == nullptr) return -1;
  return std::fseek(m_file, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
}

template <class Char>
bool BasicStdioFileBackend<Char>::ReadBlock(void* buffer, uint32_t count) {
  // With an element size of 1, fread returns bytes, so a short read at the end of the file
  // compares unequal and fails although its bytes are already in the buffer.
  return m_file != nullptr && std::fread(buffer, 1, count, m_file) == count;
}

template <class Char>
bool BasicStdioFileBackend<Char>::WriteBlock(const void* buffer, uint32_t count) {
  return m_file != nullptr && std::fwrite(buffer, 1, count, m_file) == count;
}

template <class Char>
long BasicStdioFileBackend<Char>::Tell() {
  return m_file != nullptr ? std::ftell(m_file) : -1;
}

// May be called repeatedly: the null pointer left behind keeps a later Close or the destructor
// from closing the same stream twice.
template <class Char>
bool BasicStdioFileBackend<Char>::Close() {
  if (m_file != nullptr) std::fclose(m_file);
  m_file = nullptr;
  return true;
}

// ---- BasicMemoryFileBackend

template <class Char>
BasicMemoryFileBackend<Char>::~BasicMemoryFileBackend() {
  BasicMemoryFileBackend::Close();
}

template <class Char>
bool BasicMemoryFileBackend<Char>::Open(const Char* path, int mode) {
  Close();
  if (mode != 0) return false;
  // The length as the open found it and the bytes in one read: the file is asked nothing else.
  const HANDLE file = CreateByName(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  if (file == INVALID_HANDLE_VALUE) return false;
  uint64_t size = 0;
  // ReadFile takes a 32-bit count. Without the limit, a file of 4 GB plus 10 bytes would be cast
  // to a length of 10 and pass as complete.
  bool ok = platform::GetFileSizeAtOpen(file, &size) != FALSE && size <= 0xFFFFFFFFu;
  if (ok) {
    // The exception is caught here so that a file too big for memory still reaches CloseHandle
    // below and counts as a failed open.
    try {
      m_buffer.resize(static_cast<size_t>(size));
      DWORD got = 0;
      ok = ReadFile(file, m_buffer.data(), static_cast<DWORD>(size), &got, nullptr) != FALSE && got == size;
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  CloseHandle(file);
  if (!ok) {
    m_buffer.clear();
    return false;
  }
  m_loaded = true;
  m_position = 0;
  return true;
}

// The position is not clamped. Outside the buffer IsOpen turns false and reads fail, but the data
// stays loaded and a later seek can bring the position back.
template <class Char>
long BasicMemoryFileBackend<Char>::Seek(long offset, int origin) {
  if (!m_loaded) return -1;
  const int64_t size = static_cast<int64_t>(m_buffer.size());
  if (origin == 0) {
    m_position = offset;
  } else if (origin == 1) {
    m_position += offset;
  } else {
    // With 100 bytes loaded, 10 gives position 90, while -10 gives 110, which lies outside the
    // buffer.
    m_position = size - offset;  // a positive offset counts back from the end
  }
  return static_cast<long>(m_position);
}

template <class Char>
bool BasicMemoryFileBackend<Char>::ReadBlock(void* buffer, uint32_t count) {
  // IsOpen guarantees a position between 0 and the buffer size; the unsigned subtraction below
  // relies on it not to wrap.
  if (!IsOpen()) return false;
  const size_t left = m_buffer.size() - static_cast<size_t>(m_position);
  // With 100 bytes, position 90 and a count of 20, 10 bytes are copied, the position moves to 100
  // and the read returns false.
  const size_t n = count <= left ? count : left;
  if (n > 0) std::memcpy(buffer, m_buffer.data() + m_position, n);
  m_position += static_cast<int64_t>(n);
  return n == count;
}

template <class Char>
bool BasicMemoryFileBackend<Char>::WriteBlock(const void* buffer, uint32_t count) {
  (void)buffer, (void)count;
  return false;
}

template <class Char>
bool BasicMemoryFileBackend<Char>::IsOpen() const {
  // A position equal to the size still counts as open, so reading the last byte does not make the
  // file look closed.
  return m_loaded && m_position >= 0 && m_position <= static_cast<int64_t>(m_buffer.size());
}

template <class Char>
long BasicMemoryFileBackend<Char>::Tell() {
  return m_loaded ? static_cast<long>(m_position) : -1;
}

template <class Char>
bool BasicMemoryFileBackend<Char>::Close() {
  m_buffer.clear();
  // clear() alone would keep the capacity, and with it the memory of a whole file.
  m_buffer.shrink_to_fit();
  m_loaded = false;
  m_position = 0;
  return BasicStdioFileBackend<Char>::Close();
}

// ---- BasicWin32FileBackend

template <class Char>
BasicWin32FileBackend<Char>::~BasicWin32FileBackend() {
  BasicWin32FileBackend::Close();
}

// The defaults are those of mode 2, and each case changes just what differs. OPEN_ALWAYS keeps the
// bytes of an existing file, also in mode 1; TRUNCATE_EXISTING empties the file but fails when
// there is none.
template <class Char>
bool BasicWin32FileBackend<Char>::Open(const Char* path, int mode) {
  Close();
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD creation = OPEN_ALWAYS;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  switch (mode) {
    case 0: access = GENERIC_READ; creation = OPEN_EXISTING; break;
    case 1: access = GENERIC_WRITE; break;
    case 2: break;
    case 3: creation = TRUNCATE_EXISTING; break;
    // The system deletes the file when its last handle closes, so Close and the destructor need no
    // delete of their own.
    case 4: flags |= FILE_FLAG_DELETE_ON_CLOSE; break;
    case 5: creation = TRUNCATE_EXISTING; flags |= FILE_FLAG_DELETE_ON_CLOSE; break;
    default: return false;
  }
  m_handle = CreateByName(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, creation, flags);
  m_at_end = false;
  return IsOpen();
}

template <class Char>
long BasicWin32FileBackend<Char>::Seek(long offset, int origin) {
  m_at_end = false;
  if (!IsOpen()) return -1;
  const DWORD method = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
  // Without a high part the offset is a signed 32-bit distance, so one seek moves at most 2 GB
  // either way.
  return static_cast<long>(SetFilePointer(m_handle, static_cast<LONG>(offset), nullptr, method));
}

template <class Char>
bool BasicWin32FileBackend<Char>::ReadBlock(void* buffer, uint32_t count) {
  DWORD got = 0;
  if (!IsOpen() || !ReadFile(m_handle, buffer, count, &got, nullptr)) return false;
  // A short read does not set the flag. In a file of 100 bytes, the second read of 60 gets 40 and
  // fails with the flag still false; the third gets 0 and sets it.
  if (got == 0) m_at_end = true;
  return got == count;
}

template <class Char>
bool BasicWin32FileBackend<Char>::WriteBlock(const void* buffer, uint32_t count) {
  DWORD written = 0;
  return IsOpen() && WriteFile(m_handle, buffer, count, &written, nullptr) && written == count;
}

template <class Char>
bool BasicWin32FileBackend<Char>::IsOpen() const {
  return m_handle != INVALID_HANDLE_VALUE;
}

template <class Char>
long BasicWin32FileBackend<Char>::Tell() {
  // Moving by 0 from the current position changes nothing and returns where the handle stands.
  return IsOpen() ? static_cast<long>(SetFilePointer(m_handle, 0, nullptr, FILE_CURRENT)) : -1;
}

template <class Char>
bool BasicWin32FileBackend<Char>::Close() {
  if (IsOpen()) CloseHandle(m_handle);
  m_handle = INVALID_HANDLE_VALUE;
  return true;
}

// ---- BasicArchiveFileBackend

template <class Char>
BasicArchiveFileBackend<Char>::BasicArchiveFileBackend() {
  ArchiveFunctions<Char>& a = Archive<Char>();
  std::lock_guard<std::mutex> guard(a.mutex);
  // The use is counted even if loading then fails. Further backends therefore neither retry nor
  // repeat the error box until the count has dropped to 0 again.
  if (a.users++ > 0) return;
  // The order matters: found[0] to found[4] are cast below to the function types in this same
  // order.
  static constexpr const char* kNames[] = {"VXA_CreateFile", "VXA_ReadFile", "VXA_WriteFile", "VXA_SetFilePointer",
                                           "VXA_CloseHandle"};
  FARPROC found[std::size(kNames)] = {};
  const char* missing = nullptr;
  a.module = LoadArchiveLibrary<Char>(kNames, found, std::size(kNames), &missing);
  if (a.module == nullptr) {
    // A null module with no name in `missing` is reported as a library that did not load; with a
    // name, as a library lacking that function.
    if (missing == nullptr) {
      ShowError("Cannot load VXA32.DLL");  // the same text in both flavours
    } else {
      ShowError(Format(kMaxErrorText, "Cannot find function %s in %s!", missing, ArchiveLibraryFileName<Char>()));
    }
    return;
  }
  using F = ArchiveFunctions<Char>;
  a.create_file = reinterpret_cast<typename F::CreateFileFn>(found[0]);
  a.read_file = reinterpret_cast<typename F::ReadFileFn>(found[1]);
  a.write_file = reinterpret_cast<typename F::WriteFileFn>(found[2]);
  a.set_file_pointer = reinterpret_cast<typename F::SetFilePointerFn>(found[3]);
  a.close_handle = reinterpret_cast<typename F::CloseHandleFn>(found[4]);
  // Set last, when all five pointers are in place; the early return above leaves it false, so
  // Bound keeps answering null.
  a.bound = true;
}

template <class Char>
BasicArchiveFileBackend<Char>::~BasicArchiveFileBackend() {
  // Must come before the lock and the count: closing needs the library still loaded, and it calls
  // Bound, which takes the same non-recursive mutex and would deadlock under the guard.
  BasicArchiveFileBackend::Close();
  ArchiveFunctions<Char>& a = Archive<Char>();
  std::lock_guard<std::mutex> guard(a.mutex);
  if (--a.users > 0) return;
  if (a.module != nullptr) FreeLibrary(a.module);
  // Everything is reset so that the next backend, again the first, binds afresh.
  a.module = nullptr;
  a.bound = false;
  a.create_file = nullptr;
  a.read_file = nullptr;
  a.write_file = nullptr;
  a.set_file_pointer = nullptr;
  a.close_handle = nullptr;
}

template <class Char>
bool BasicArchiveFileBackend<Char>::LibraryBound() {
  return Bound<Char>() != nullptr;
}

template <class Char>
bool BasicArchiveFileBackend<Char>::Open(const Char* path, int mode) {
  Close();
  ArchiveFunctions<Char>* a = Bound<Char>();
  // Archives are read-only here: any mode but 0 fails without calling the library.
  if (a == nullptr || mode != 0 || path == nullptr) return false;
  m_handle = a->create_file(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS,
                            nullptr);
  return IsOpen();
}

template <class Char>
long BasicArchiveFileBackend<Char>::Seek(long offset, int origin) {
  ArchiveFunctions<Char>* a = Bound<Char>();
  if (a == nullptr || !IsOpen()) return -1;
  const DWORD method = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
  const DWORD position = a->set_file_pointer(m_handle, static_cast<LONG>(offset), nullptr, method);
  if (origin == 0 && position != static_cast<DWORD>(offset)) {
    MessageBoxA(nullptr, "Seek error", "MapManager Error", MB_OK);
  }
  return static_cast<long>(position);
}

template <class Char>
bool BasicArchiveFileBackend<Char>::ReadBlock(void* buffer, uint32_t count) {
  ArchiveFunctions<Char>* a = Bound<Char>();
  DWORD got = 0;
  return a != nullptr && IsOpen() && a->read_file(m_handle, buffer, count, &got, nullptr) && got == count;
}

template <class Char>
bool BasicArchiveFileBackend<Char>::WriteBlock(const void* buffer, uint32_t count) {
  (void)buffer, (void)count;
  return false;
}

template <class Char>
bool BasicArchiveFileBackend<Char>::Close() {
  if (IsOpen()) {
    // The handle belongs to the archive library, so it goes back through the library's own close
    // function and not through CloseHandle.
    if (ArchiveFunctions<Char>* a = Bound<Char>()) a->close_handle(m_handle);
  }
  m_handle = INVALID_HANDLE_VALUE;
  return true;
}

// The header declares these instantiations extern, so the member definitions above are compiled
// here alone. Another character width needs its lines in both places.
template class BasicFileBackend<char>;
template class BasicFileBackend<WCHAR>;
template class BasicStdioFileBackend<char>;
template class BasicStdioFileBackend<WCHAR>;
template class BasicMemoryFileBackend<char>;
template class BasicMemoryFileBackend<WCHAR>;
template class BasicWin32FileBackend<char>;
template class BasicWin32FileBackend<WCHAR>;
template class BasicArchiveFileBackend<char>;
template class BasicArchiveFileBackend<WCHAR>;
