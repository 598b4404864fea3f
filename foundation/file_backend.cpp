// The four file backends and the run-time binding of the archive library's five file functions.

#include "foundation/file_backend.h"

#include <cstdarg>
#include <cstring>
#include <mutex>

#include "platform/kernel/debug.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/module.h"

namespace {

constexpr size_t kMaxSearchPath = 263;
constexpr size_t kMaxErrorText = 255;
constexpr const char* kArchiveLibrary = "Vxa32.dll";

std::mutex& SearchMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<std::string>& SearchFolders() {
  static std::vector<std::string> folders;
  return folders;
}

std::string Format(size_t limit, const char* format, ...) __attribute__((format(printf, 2, 3)));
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
  const DWORD error = GetLastError();
  char system_text[512] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), system_text,
                 sizeof system_text, nullptr);
  MessageBoxA(nullptr, Format(kMaxErrorText, "%s\r\n%s", text.c_str(), system_text).c_str(), nullptr, MB_ICONERROR);
}

// The archive library's five file functions, shared by every archive backend.
struct ArchiveFunctions {
  using CreateFileFn = HANDLE (*)(const char*, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
  using ReadFileFn = BOOL (*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
  using WriteFileFn = BOOL (*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
  using SetFilePointerFn = DWORD (*)(HANDLE, LONG, PLONG, DWORD);
  using CloseHandleFn = BOOL (*)(HANDLE);

  std::mutex mutex;
  HMODULE module = nullptr;
  int users = 0;
  bool bound = false;  // the module and all five functions are there
  CreateFileFn create_file = nullptr;
  ReadFileFn read_file = nullptr;
  WriteFileFn write_file = nullptr;
  SetFilePointerFn set_file_pointer = nullptr;
  CloseHandleFn close_handle = nullptr;
};

ArchiveFunctions& Archive() {
  static ArchiveFunctions functions;
  return functions;
}

// The bound functions, or null when the library or one of them is missing.
ArchiveFunctions* Bound() {
  ArchiveFunctions& a = Archive();
  std::lock_guard<std::mutex> guard(a.mutex);
  return a.bound ? &a : nullptr;
}

}  // namespace

// ---- FileBackend

std::unique_ptr<FileBackend> FileBackend::Create(const char* path, int mode, bool archive) {
  std::unique_ptr<FileBackend> backend;
  if (archive) {
    backend = std::make_unique<ArchiveFileBackend>();
  } else {
    backend = std::make_unique<Win32FileBackend>();
  }
  backend->OpenOnSearchPath(path, mode);
  return backend;
}

bool FileBackend::OpenOnSearchPath(const char* path, int mode) {
  Close();
  if (path == nullptr) return false;
  if (Open(path, mode)) return true;
  const std::string text = path;
  const size_t cut = text.find_last_of(":\\");
  const std::string name = cut == std::string::npos ? text : text.substr(cut + 1);
  std::vector<std::string> folders;
  {
    std::lock_guard<std::mutex> guard(SearchMutex());
    folders = SearchFolders();
  }
  for (const std::string& folder : folders) {
    if (folder.size() + 1 + name.size() > kMaxSearchPath) continue;
    if (Open(Format(kMaxSearchPath, "%s\\%s", folder.c_str(), name.c_str()).c_str(), mode)) return true;
  }
  return false;
}

void FileBackend::AddSearchFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(SearchMutex());
  SearchFolders().push_back(folder);
}

void FileBackend::ClearSearchFolders() {
  std::lock_guard<std::mutex> guard(SearchMutex());
  SearchFolders().clear();
}

// ---- StdioFileBackend

StdioFileBackend::~StdioFileBackend() {
  if (m_file != nullptr) std::fclose(m_file);
}

bool StdioFileBackend::Open(const char* path, int mode) {
  Close();
  switch (mode) {
    case 0: m_file = platform::OpenCFile(path, "rb"); break;
    case 1: m_file = platform::OpenCFile(path, "wb"); break;
    case 2:
    case 4:
      m_file = platform::OpenCFile(path, "r+b");
      if (m_file == nullptr) m_file = platform::OpenCFile(path, "w+b");
      break;
    case 3:
    case 5: m_file = platform::OpenCFile(path, "w+b"); break;
    default: break;
  }
  return m_file != nullptr;
}

long StdioFileBackend::Seek(long offset, int origin) {
  if (m_file == nullptr) return -1;
  return std::fseek(m_file, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
}

bool StdioFileBackend::ReadBlock(void* buffer, uint32_t count) {
  return m_file != nullptr && std::fread(buffer, 1, count, m_file) == count;
}

bool StdioFileBackend::WriteBlock(const void* buffer, uint32_t count) {
  return m_file != nullptr && std::fwrite(buffer, 1, count, m_file) == count;
}

long StdioFileBackend::Tell() { return m_file != nullptr ? std::ftell(m_file) : -1; }

bool StdioFileBackend::Close() {
  if (m_file != nullptr) std::fclose(m_file);
  m_file = nullptr;
  return true;
}

// ---- MemoryFileBackend

MemoryFileBackend::~MemoryFileBackend() { MemoryFileBackend::Close(); }

bool MemoryFileBackend::Open(const char* path, int mode) {
  Close();
  if (mode != 0) return false;
  FILE* file = platform::OpenCFile(path, "rb");
  if (file == nullptr) return false;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  ok = ok && size >= 0 && size <= 0xFFFFFFFFL && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    try {
      m_buffer.resize(static_cast<size_t>(size));
      ok = std::fread(m_buffer.data(), 1, m_buffer.size(), file) == m_buffer.size();
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  std::fclose(file);
  if (!ok) {
    m_buffer.clear();
    return false;
  }
  m_loaded = true;
  m_position = 0;
  return true;
}

long MemoryFileBackend::Seek(long offset, int origin) {
  if (!m_loaded) return -1;
  const int64_t size = static_cast<int64_t>(m_buffer.size());
  if (origin == 0) {
    m_position = offset;
  } else if (origin == 1) {
    m_position += offset;
  } else {
    m_position = size - offset;  // a positive offset counts back from the end
  }
  return static_cast<long>(m_position);
}

bool MemoryFileBackend::ReadBlock(void* buffer, uint32_t count) {
  if (!IsOpen()) return false;
  const size_t left = m_buffer.size() - static_cast<size_t>(m_position);
  const size_t n = count <= left ? count : left;
  if (n > 0) std::memcpy(buffer, m_buffer.data() + m_position, n);
  m_position += static_cast<int64_t>(n);
  return n == count;
}

bool MemoryFileBackend::WriteBlock(const void* buffer, uint32_t count) {
  (void)buffer, (void)count;
  return false;
}

bool MemoryFileBackend::IsOpen() const {
  return m_loaded && m_position >= 0 && m_position <= static_cast<int64_t>(m_buffer.size());
}

long MemoryFileBackend::Tell() { return m_loaded ? static_cast<long>(m_position) : -1; }

bool MemoryFileBackend::Close() {
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  m_loaded = false;
  m_position = 0;
  return StdioFileBackend::Close();
}

// ---- Win32FileBackend

Win32FileBackend::~Win32FileBackend() { Win32FileBackend::Close(); }

bool Win32FileBackend::Open(const char* path, int mode) {
  Close();
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD creation = OPEN_ALWAYS;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  switch (mode) {
    case 0: access = GENERIC_READ; creation = OPEN_EXISTING; break;
    case 1: access = GENERIC_WRITE; break;
    case 2: break;
    case 3: creation = TRUNCATE_EXISTING; break;
    case 4: flags |= FILE_FLAG_DELETE_ON_CLOSE; break;
    case 5: creation = TRUNCATE_EXISTING; flags |= FILE_FLAG_DELETE_ON_CLOSE; break;
    default: return false;
  }
  m_handle = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, creation, flags, nullptr);
  m_at_end = false;
  return IsOpen();
}

long Win32FileBackend::Seek(long offset, int origin) {
  m_at_end = false;
  if (!IsOpen()) return -1;
  const DWORD method = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
  return static_cast<long>(SetFilePointer(m_handle, static_cast<LONG>(offset), nullptr, method));
}

bool Win32FileBackend::ReadBlock(void* buffer, uint32_t count) {
  DWORD got = 0;
  if (!IsOpen() || !ReadFile(m_handle, buffer, count, &got, nullptr)) return false;
  if (got == 0) m_at_end = true;
  return got == count;
}

bool Win32FileBackend::WriteBlock(const void* buffer, uint32_t count) {
  DWORD written = 0;
  return IsOpen() && WriteFile(m_handle, buffer, count, &written, nullptr) && written == count;
}

bool Win32FileBackend::IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }

long Win32FileBackend::Tell() {
  return IsOpen() ? static_cast<long>(SetFilePointer(m_handle, 0, nullptr, FILE_CURRENT)) : -1;
}

bool Win32FileBackend::Close() {
  if (IsOpen()) CloseHandle(m_handle);
  m_handle = INVALID_HANDLE_VALUE;
  return true;
}

// ---- ArchiveFileBackend

ArchiveFileBackend::ArchiveFileBackend() {
  ArchiveFunctions& a = Archive();
  std::lock_guard<std::mutex> guard(a.mutex);
  if (a.users++ > 0) return;
  a.module = LoadLibraryA(kArchiveLibrary);
  if (a.module == nullptr) {
    ShowError("Cannot load VXA32.DLL");
    return;
  }
  auto bind = [&](const char* name) {
    FARPROC proc = GetProcAddress(a.module, name);
    if (proc == nullptr) ShowError(Format(kMaxErrorText, "Cannot find function %s in %s!", name, kArchiveLibrary));
    return proc;
  };
  a.create_file = reinterpret_cast<ArchiveFunctions::CreateFileFn>(bind("VXA_CreateFile"));
  a.read_file = reinterpret_cast<ArchiveFunctions::ReadFileFn>(bind("VXA_ReadFile"));
  a.write_file = reinterpret_cast<ArchiveFunctions::WriteFileFn>(bind("VXA_WriteFile"));
  a.set_file_pointer = reinterpret_cast<ArchiveFunctions::SetFilePointerFn>(bind("VXA_SetFilePointer"));
  a.close_handle = reinterpret_cast<ArchiveFunctions::CloseHandleFn>(bind("VXA_CloseHandle"));
  a.bound = a.create_file && a.read_file && a.write_file && a.set_file_pointer && a.close_handle;
}

ArchiveFileBackend::~ArchiveFileBackend() {
  Close();
  ArchiveFunctions& a = Archive();
  std::lock_guard<std::mutex> guard(a.mutex);
  if (--a.users > 0) return;
  if (a.module != nullptr) FreeLibrary(a.module);
  a.module = nullptr;
  a.bound = false;
  a.create_file = nullptr;
  a.read_file = nullptr;
  a.write_file = nullptr;
  a.set_file_pointer = nullptr;
  a.close_handle = nullptr;
}

bool ArchiveFileBackend::LibraryBound() { return Bound() != nullptr; }

bool ArchiveFileBackend::Open(const char* path, int mode) {
  Close();
  ArchiveFunctions* a = Bound();
  if (a == nullptr || mode != 0 || path == nullptr) return false;
  m_handle = a->create_file(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS,
                            nullptr);
  return IsOpen();
}

long ArchiveFileBackend::Seek(long offset, int origin) {
  ArchiveFunctions* a = Bound();
  if (a == nullptr || !IsOpen()) return -1;
  const DWORD method = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
  const DWORD position = a->set_file_pointer(m_handle, static_cast<LONG>(offset), nullptr, method);
  if (origin == 0 && position != static_cast<DWORD>(offset)) {
    MessageBoxA(nullptr, "Seek error", "MapManager Error", MB_OK);
  }
  return static_cast<long>(position);
}

bool ArchiveFileBackend::ReadBlock(void* buffer, uint32_t count) {
  ArchiveFunctions* a = Bound();
  DWORD got = 0;
  return a != nullptr && IsOpen() && a->read_file(m_handle, buffer, count, &got, nullptr) && got == count;
}

bool ArchiveFileBackend::WriteBlock(const void* buffer, uint32_t count) {
  (void)buffer, (void)count;
  return false;
}

bool ArchiveFileBackend::Close() {
  if (IsOpen()) {
    if (ArchiveFunctions* a = Bound()) a->close_handle(m_handle);
  }
  m_handle = INVALID_HANDLE_VALUE;
  return true;
}
