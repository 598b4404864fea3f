// Disk files behind kernel handles: CreateFile with its dispositions and flags, reads, writes, the file pointer,
// the length and the times. Serial ports share ReadFile and WriteFile through StreamObject.

#include "platform/kernel/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <limits>

#include "platform/kernel/codepage.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/serial.h"
#include "platform/kernel/systime.h"

namespace platform {

namespace {

FILETIME FileTimeOf(const struct statx_timestamp& stamp) { return FileTimeFromUnix(stamp.tv_sec, stamp.tv_nsec); }

bool FillInfo(const struct statx& host, HostFileInfo* info) {
  const bool is_directory = S_ISDIR(host.stx_mode);
  DWORD attributes = is_directory ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if ((host.stx_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  info->attributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  info->size = is_directory ? 0 : host.stx_size;
  info->last_access = FileTimeOf(host.stx_atime);
  info->last_write = FileTimeOf(host.stx_mtime);
  info->creation = (host.stx_mask & STATX_BTIME) != 0 ? FileTimeOf(host.stx_btime) : info->last_write;
  return true;
}

constexpr unsigned kStatxWanted = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME;

// "COM<n>:" (the colon may be left out) and the device form "\\.\COM<n>" name serial port n.
bool ParseSerialName(std::string_view name, unsigned* port) {
  if (name.substr(0, 4) == "\\\\.\\") name.remove_prefix(4);
  if (name.size() < 4) return false;
  for (size_t i = 0; i < 3; ++i) {
    if (Cp1252Upper(static_cast<unsigned char>(name[i])) != "COM"[i]) return false;
  }
  name.remove_prefix(3);
  if (name.back() == ':') name.remove_suffix(1);
  if (name.empty() || name.size() > 3) return false;
  unsigned value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  *port = value;
  return value > 0;
}

bool CanRead(DWORD access) { return (access & (GENERIC_READ | GENERIC_ALL)) != 0; }
bool CanWrite(DWORD access) { return (access & (GENERIC_WRITE | GENERIC_ALL)) != 0; }

// O_RDONLY, O_WRONLY or O_RDWR for a handle's access.
int HostAccessMode(DWORD access) {
  if (CanRead(access) && CanWrite(access)) return O_RDWR;
  return CanWrite(access) ? O_WRONLY : O_RDONLY;
}

// Opens the disk file `name` names (UTF-16, with the rules of the A or W functions as `wide` says).
HANDLE OpenHostFile(std::u16string_view name, bool wide, DWORD access, DWORD creation, DWORD flags) {
  const int open_flags = O_CLOEXEC | HostAccessMode(access);
  const mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;

  int fd = -1;
  bool existed = false;
  bool created = false;
  std::string host_path;
  // An open that cannot create tries the name as written before the mapping looks at the disk.
  if (creation == OPEN_EXISTING || (creation == TRUNCATE_EXISTING && CanWrite(access))) {
    fd = OpenExistingHostPath(name, wide, open_flags, &host_path);
    if (fd < 0) return INVALID_HANDLE_VALUE;
  } else {
    host_path = HostPathOfUtf16(name, wide);
    if (host_path.empty()) return INVALID_HANDLE_VALUE;
  }
  switch (creation) {
    case CREATE_NEW:
      fd = open(host_path.c_str(), open_flags | O_CREAT | O_EXCL, mode);
      if (fd < 0 && errno == EEXIST) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
      }
      created = fd >= 0;
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
      // Exclusive create first, so "did it exist" is answered without a race.
      for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        fd = open(host_path.c_str(), open_flags | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
          created = true;
          break;
        }
        if (errno != EEXIST) break;
        fd = open(host_path.c_str(), open_flags);
        if (fd >= 0) {
          existed = true;
        } else if (errno != ENOENT) {
          break;
        }
      }
      break;
    case OPEN_EXISTING:
      break;
    case TRUNCATE_EXISTING:
      if (!CanWrite(access)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  if (fd < 0) {
    SetLastErrorForPath(host_path);
    return INVALID_HANDLE_VALUE;
  }

  struct stat info;
  if (fstat(fd, &info) != 0) {
    SetLastErrorFromErrno();
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  if (S_ISDIR(info.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // The read-only attribute is the owner's write bit; checked here because a privileged host user could
  // otherwise write through it. The handle that created a read-only file may still write it, as on Win32.
  if (!created && CanWrite(access) && (info.st_mode & S_IWUSR) == 0) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const bool truncate = creation == TRUNCATE_EXISTING || (creation == CREATE_ALWAYS && existed);
  if (truncate && ftruncate(fd, 0) != 0) {
    SetLastErrorFromErrno();
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  if ((flags & FILE_FLAG_SEQUENTIAL_SCAN) != 0) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  if ((flags & FILE_FLAG_RANDOM_ACCESS) != 0) posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);

  const bool delete_on_close = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  const uint64_t size_at_open = truncate ? 0 : static_cast<uint64_t>(info.st_size);
  HANDLE handle =
      NewHandle(std::make_shared<FileObject>(fd, std::move(host_path), access, delete_on_close, size_at_open));
  // Win32 reports an existing file opened by OPEN_ALWAYS or CREATE_ALWAYS through the last error.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

std::shared_ptr<StreamObject> StreamOf(HANDLE handle) {
  auto stream = HandleObjectAs<StreamObject>(handle);
  if (!stream) SetLastError(ERROR_INVALID_HANDLE);
  return stream;
}

std::string NarrowName(const char* name) { return name; }
std::string NarrowName(const WCHAR* name) { return Utf16ToCp1252(name); }

// The name as the path mapping takes it, and whether the W functions' rules apply.
std::u16string WideName(const char* name) { return Cp1252ToUtf16(name); }
std::u16string_view WideName(const WCHAR* name) { return name; }
constexpr bool IsWide(const char*) { return false; }
constexpr bool IsWide(const WCHAR*) { return true; }

template <class Char>
HANDLE CreateFileOf(const Char* name, DWORD access, DWORD creation, DWORD flags) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  unsigned port = 0;
  if (ParseSerialName(NarrowName(name), &port)) return OpenSerialPort(port, access);
  return OpenHostFile(WideName(name), IsWide(name), access, creation, flags);
}

// ReadFile and WriteFile: the checks and the count convention around one stream operation.
template <class Operation>
BOOL Transfer(HANDLE handle, bool has_buffer, DWORD size, LPDWORD count, LPOVERLAPPED overlapped,
              const Operation& operation) {
  if (count != nullptr) *count = 0;
  if (overlapped != nullptr || (!has_buffer && size > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto stream = StreamOf(handle);
  if (!stream) return FALSE;
  DWORD done = 0;
  const bool ok = operation(*stream, &done);
  if (count != nullptr) *count = done;
  return ok ? TRUE : FALSE;
}

// The descriptor of a seekable handle, or -1 with the last error set.
int SeekableDescriptor(HANDLE handle) {
  auto file = HandleObjectAs<FileObject>(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  return file->Descriptor();
}

// The file object of a handle opened for writing, or null with the last error set. Callers hold it while they use
// its descriptor, so a CloseHandle on another thread cannot close the descriptor under them.
std::shared_ptr<FileObject> WritableFile(HANDLE handle) {
  auto file = HandleObjectAs<FileObject>(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!CanWrite(file->Access())) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return file;
}

// Moves the pointer of `fd` and returns the new position, or -1 with the last error set. A position below 0 or
// above `limit` is refused and leaves the pointer where it was.
int64_t MovePointer(int fd, int64_t distance, DWORD method, int64_t limit) {
  int64_t base = 0;
  if (method == FILE_CURRENT) {
    base = lseek(fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat info;
    base = fstat(fd, &info) == 0 ? info.st_size : -1;
  } else if (method != FILE_BEGIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (base < 0) {
    SetLastErrorFromErrno();
    return -1;
  }
  const bool too_far = distance > 0 ? base > limit - distance : base + distance > limit;
  if (too_far || base + distance < 0) {
    // Win32 names this ERROR_NEGATIVE_SEEK; callers only test for failure.
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  const off_t position = lseek(fd, static_cast<off_t>(base + distance), SEEK_SET);
  if (position < 0) {
    SetLastErrorFromErrno();
    return -1;
  }
  return position;
}

}  // namespace

bool QueryHostFile(const std::string& host_path, HostFileInfo* info) {
  struct statx host;
  if (statx(AT_FDCWD, host_path.c_str(), 0, kStatxWanted, &host) != 0) return false;
  return FillInfo(host, info);
}

bool QueryHostFile(int fd, HostFileInfo* info) {
  struct statx host;
  if (statx(fd, "", AT_EMPTY_PATH, kStatxWanted, &host) != 0) return false;
  return FillInfo(host, info);
}

bool QueryHostEntry(int folder_fd, const char* name, bool follow_links, HostFileInfo* info, bool* is_link) {
  struct statx host;
  if (statx(folder_fd, name, follow_links ? 0 : AT_SYMLINK_NOFOLLOW, kStatxWanted, &host) != 0) return false;
  if (is_link != nullptr) *is_link = S_ISLNK(host.stx_mode);
  return FillInfo(host, info);
}

FileObject::FileObject(int fd, std::string host_path, DWORD access, bool delete_on_close, uint64_t size_at_open)
    : m_fd(fd),
      m_host_path(std::move(host_path)),
      m_access(access),
      m_delete_on_close(delete_on_close),
      m_size_at_open(size_at_open) {}

FileObject::~FileObject() {
  if (m_fd >= 0) close(m_fd);
  if (m_delete_on_close) unlink(m_host_path.c_str());
}

namespace {

// Moves `size` bytes with `io` (read or write on `fd`), resuming after short transfers and signals, until all are
// moved or `io` moves nothing (the end of a file being read). `transferred` holds what moved, also on failure.
template <class Bytes, class Io>
bool TransferAll(Io io, int fd, Bytes* bytes, DWORD size, DWORD* transferred) {
  DWORD done = 0;
  while (done < size) {
    const ssize_t count = io(fd, bytes + done, size - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      *transferred = done;
      SetLastErrorFromErrno();
      return false;
    }
    if (count == 0) break;
    done += static_cast<DWORD>(count);
  }
  *transferred = done;
  return true;
}

}  // namespace

bool FileObject::Read(void* buffer, DWORD size, DWORD* transferred) {
  *transferred = 0;
  if (!CanRead(m_access)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return TransferAll(::read, m_fd, static_cast<char*>(buffer), size, transferred);
}

bool FileObject::ReadAt(uint64_t offset, void* buffer, DWORD size, DWORD* transferred) {
  *transferred = 0;
  if (!CanRead(m_access)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) - size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The position travels with each call, so a resumed short read continues where the previous one ended.
  const auto at = [&](int fd, char* bytes, size_t count) {
    return ::pread(fd, bytes, count, static_cast<off_t>(offset) + (bytes - static_cast<char*>(buffer)));
  };
  return TransferAll(at, m_fd, static_cast<char*>(buffer), size, transferred);
}

BOOL ReadFileAt(HANDLE file, uint64_t offset, LPVOID buffer, DWORD size, LPDWORD read) {
  if (read != nullptr) *read = 0;
  if (buffer == nullptr && size > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto object = HandleObjectAs<FileObject>(file);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD done = 0;
  const bool ok = object->ReadAt(offset, buffer, size, &done);
  if (read != nullptr) *read = done;
  return ok ? TRUE : FALSE;
}

int FileObject::AccessMode() const { return HostAccessMode(m_access); }

BOOL GetFileSizeAtOpen(HANDLE file, uint64_t* size) {
  auto object = HandleObjectAs<FileObject>(file);
  if (!object || size == nullptr) {
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *size = object->SizeAtOpen();
  return TRUE;
}

bool FileObject::Write(const void* buffer, DWORD size, DWORD* transferred) {
  *transferred = 0;
  if (!CanWrite(m_access)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return TransferAll(::write, m_fd, static_cast<const char*>(buffer), size, transferred);
}

bool FileObject::Flush() {
  if (fsync(m_fd) != 0 && errno != EINVAL) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

}  // namespace platform

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD /*share_mode*/, LPSECURITY_ATTRIBUTES /*security*/, DWORD creation,
                   DWORD flags_and_attributes, HANDLE /*template_file*/) {
  return platform::CreateFileOf(name, access, creation, flags_and_attributes);
}

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD /*share_mode*/, LPSECURITY_ATTRIBUTES /*security*/, DWORD creation,
                   DWORD flags_and_attributes, HANDLE /*template_file*/) {
  return platform::CreateFileOf(name, access, creation, flags_and_attributes);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) {
  return platform::Transfer(
      file, buffer != nullptr, size, read, overlapped,
      [&](platform::StreamObject& stream, DWORD* done) { return stream.Read(buffer, size, done); });
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  return platform::Transfer(
      file, buffer != nullptr, size, written, overlapped,
      [&](platform::StreamObject& stream, DWORD* done) { return stream.Write(buffer, size, done); });
}

BOOL FlushFileBuffers(HANDLE file) {
  auto stream = platform::StreamOf(file);
  if (!stream) return FALSE;
  return stream->Flush() ? TRUE : FALSE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD method) {
  const int fd = platform::SeekableDescriptor(file);
  if (fd < 0) return INVALID_SET_FILE_POINTER;
  const int64_t move = distance_high != nullptr
                           ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distance_high)) << 32) |
                                                  static_cast<uint32_t>(distance))
                           : static_cast<int64_t>(distance);
  // Without a high part the new position must fit 32 bits.
  const int64_t limit = distance_high != nullptr ? std::numeric_limits<int64_t>::max() : int64_t{UINT32_MAX};
  const int64_t position = platform::MovePointer(fd, move, method, limit);
  if (position < 0) return INVALID_SET_FILE_POINTER;
  if (distance_high != nullptr) *distance_high = static_cast<LONG>(position >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(position);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER new_position, DWORD method) {
  const int fd = platform::SeekableDescriptor(file);
  if (fd < 0) return FALSE;
  const int64_t position = platform::MovePointer(fd, distance.QuadPart, method, std::numeric_limits<int64_t>::max());
  if (position < 0) return FALSE;
  if (new_position != nullptr) new_position->QuadPart = position;
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD size_high) {
  const int fd = platform::SeekableDescriptor(file);
  if (fd < 0) return INVALID_FILE_SIZE;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    platform::SetLastErrorFromErrno();
    return INVALID_FILE_SIZE;
  }
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  if (size_high != nullptr) *size_high = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  const int fd = platform::SeekableDescriptor(file);
  if (fd < 0) return FALSE;
  struct stat info;
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (fstat(fd, &info) != 0) {
    platform::SetLastErrorFromErrno();
    return FALSE;
  }
  size->QuadPart = info.st_size;
  return TRUE;
}

BOOL SetEndOfFile(HANDLE file) {
  const auto object = platform::WritableFile(file);
  if (!object) return FALSE;
  const off_t position = lseek(object->Descriptor(), 0, SEEK_CUR);
  // The host fills an extension with zero bytes.
  if (position < 0 || ftruncate(object->Descriptor(), position) != 0) {
    platform::SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME last_access, LPFILETIME last_write) {
  const int fd = platform::SeekableDescriptor(file);
  if (fd < 0) return FALSE;
  platform::HostFileInfo info;
  if (!platform::QueryHostFile(fd, &info)) {
    platform::SetLastErrorFromErrno();
    return FALSE;
  }
  if (creation != nullptr) *creation = info.creation;
  if (last_access != nullptr) *last_access = info.last_access;
  if (last_write != nullptr) *last_write = info.last_write;
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* /*creation*/, const FILETIME* last_access, const FILETIME* last_write) {
  const auto object = platform::WritableFile(file);
  if (!object) return FALSE;
  auto to_timespec = [](const FILETIME* time) {
    struct timespec result = {0, UTIME_OMIT};
    if (time == nullptr) return result;
    const int64_t since_1970 =
        static_cast<int64_t>(platform::FileTimeValue(*time)) - static_cast<int64_t>(platform::kUnixEpochAsFileTime);
    int64_t seconds = since_1970 / 10000000;
    int64_t rest = since_1970 % 10000000;
    if (rest < 0) {
      rest += 10000000;
      --seconds;
    }
    result.tv_sec = static_cast<time_t>(seconds);
    result.tv_nsec = static_cast<long>(rest * 100);
    return result;
  };
  const struct timespec times[2] = {to_timespec(last_access), to_timespec(last_write)};
  if (futimens(object->Descriptor(), times) != 0) {
    platform::SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}
