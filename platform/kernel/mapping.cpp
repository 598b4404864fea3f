// File mappings over mmap: the mapping object holds the file, views are plain mmap regions tracked by address.

#include "platform/kernel/mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/stream_object.h"

namespace platform {

namespace {

class FileMapping : public KernelObject {
 public:
  // `file` is null for anonymous memory, whose descriptor the mapping owns. `owned_handle` is a file handle
  // taken over from CreateFileForMappingW, or null.
  FileMapping(std::shared_ptr<StreamObject> file, int fd, uint64_t size, bool writable, HANDLE owned_handle)
      : m_file(std::move(file)), m_fd(fd), m_size(size), m_writable(writable), m_owned_handle(owned_handle) {}
  ~FileMapping() override {
    if (!m_file) ::close(m_fd);
  }
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  bool Close() override {
    // The taken-over file handle goes with the mapping, unless its owner has closed it already. Handle values are
    // never reused, so a closed handle cannot stand for another object here.
    if (m_owned_handle != nullptr && HandleObject(m_owned_handle) == m_file) CloseHandle(m_owned_handle);
    return true;
  }

  int Descriptor() const { return m_fd; }
  uint64_t Size() const { return m_size; }
  bool Writable() const { return m_writable; }

 private:
  std::shared_ptr<StreamObject> m_file;
  int m_fd;
  uint64_t m_size;
  bool m_writable;
  HANDLE m_owned_handle;
};

struct MappingState {
  std::mutex mutex;
  std::unordered_map<const void*, size_t> views;    // base address -> length
  std::unordered_set<HANDLE> files_for_mapping;      // opened by CreateFileForMappingW, not yet taken over
};

MappingState& State() {
  static MappingState* state = new MappingState;  // Never destroyed: views may be unmapped from static destructors.
  return *state;
}

// Removes `file` from the handles waiting to be taken over; true when it was one of them.
bool TakeOverFile(HANDLE file) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  return state.files_for_mapping.erase(file) != 0;
}

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

HANDLE CreateMapping(HANDLE file, DWORD protect, DWORD size_high, DWORD size_low) {
  // The high bits carry section attributes (SEC_COMMIT and the like) that change nothing here.
  const DWORD protection = protect & 0xFF;
  if (protection != PAGE_READONLY && protection != PAGE_READWRITE && protection != PAGE_WRITECOPY) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const bool writable = protection == PAGE_READWRITE;
  uint64_t size = (static_cast<uint64_t>(size_high) << 32) | size_low;

  if (file == INVALID_HANDLE_VALUE) {
    // Anonymous memory: it has no file to take its size from.
    if (size == 0) return Fail(ERROR_INVALID_PARAMETER);
    const int fd = ::memfd_create("mapping", MFD_CLOEXEC);
    if (fd < 0) return Fail(ErrorFromErrno(errno));
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      const DWORD error = ErrorFromErrno(errno);
      ::close(fd);
      return Fail(error);
    }
    return NewHandle(std::make_shared<FileMapping>(nullptr, fd, size, true, nullptr));
  }

  auto stream = HandleObjectAs<StreamObject>(file);
  if (!stream) return Fail(ERROR_INVALID_HANDLE);
  const int fd = stream->Descriptor();
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return Fail(ERROR_INVALID_PARAMETER);
  // A disk file's handle knows how it was opened; another stream is asked.
  const auto* disk_file = dynamic_cast<const FileObject*>(stream.get());
  const int open_mode = disk_file != nullptr ? disk_file->AccessMode() : ::fcntl(fd, F_GETFL) & O_ACCMODE;
  if (open_mode == O_WRONLY || (writable && open_mode != O_RDWR)) return Fail(ERROR_ACCESS_DENIED);

  const auto file_size = static_cast<uint64_t>(info.st_size);
  if (size == 0) {
    if (file_size == 0) return Fail(ERROR_FILE_INVALID);
    size = file_size;
  } else if (size > file_size) {
    // Only a writable mapping may grow its file; a read-only one cannot show bytes the file does not have.
    if (!writable) return Fail(ERROR_INVALID_PARAMETER);
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return Fail(ErrorFromErrno(errno));
  }
  const HANDLE owned = TakeOverFile(file) ? file : nullptr;
  return NewHandle(std::make_shared<FileMapping>(std::move(stream), fd, size, writable, owned));
}

}  // namespace

size_t MappedViewCount() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  return state.views.size();
}

}  // namespace platform

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximum_size_high,
                          DWORD maximum_size_low, LPCSTR) {
  return platform::CreateMapping(file, protect, maximum_size_high, maximum_size_low);
}

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximum_size_high,
                          DWORD maximum_size_low, LPCWSTR) {
  return platform::CreateMapping(file, protect, maximum_size_high, maximum_size_low);
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desired_access, DWORD offset_high, DWORD offset_low, SIZE_T bytes) {
  auto object = platform::HandleObjectAs<platform::FileMapping>(mapping);
  if (!object) return platform::Fail(ERROR_INVALID_HANDLE);
  const bool copy = desired_access == FILE_MAP_COPY;
  const bool write = !copy && (desired_access & FILE_MAP_WRITE) != 0;
  if (!copy && !write && (desired_access & FILE_MAP_READ) == 0) return platform::Fail(ERROR_INVALID_PARAMETER);
  if (write && !object->Writable()) return platform::Fail(ERROR_ACCESS_DENIED);

  const uint64_t offset = (static_cast<uint64_t>(offset_high) << 32) | offset_low;
  if (offset % platform::kAllocationGranularity != 0) return platform::Fail(ERROR_MAPPED_ALIGNMENT);
  if (offset >= object->Size()) return platform::Fail(ERROR_ACCESS_DENIED);
  const uint64_t available = object->Size() - offset;
  if (bytes == 0) bytes = static_cast<SIZE_T>(available);
  if (bytes > available) return platform::Fail(ERROR_ACCESS_DENIED);

  // Read views are private (nothing written through them could reach the file); write views share the file.
  const int protection = copy || write ? PROT_READ | PROT_WRITE : PROT_READ;
  const int flags = write ? MAP_SHARED : MAP_PRIVATE;
  void* base = ::mmap(nullptr, bytes, protection, flags, object->Descriptor(), static_cast<off_t>(offset));
  if (base == MAP_FAILED) return platform::Fail(platform::ErrorFromErrno(errno));
  auto& state = platform::State();
  std::lock_guard lock(state.mutex);
  state.views.emplace(base, bytes);
  return base;
}

BOOL UnmapViewOfFile(LPCVOID base_address) {
  size_t length = 0;
  {
    auto& state = platform::State();
    std::lock_guard lock(state.mutex);
    auto it = state.views.find(base_address);
    if (it == state.views.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    length = it->second;
    state.views.erase(it);
  }
  if (::munmap(const_cast<void*>(base_address), length) != 0) {
    platform::SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateFileForMappingW(LPCWSTR name, DWORD desired_access, DWORD share_mode, LPSECURITY_ATTRIBUTES attributes,
                             DWORD creation_disposition, DWORD flags_and_attributes, HANDLE template_file) {
  HANDLE file = CreateFileW(name, desired_access, share_mode, attributes, creation_disposition,
                            flags_and_attributes, template_file);
  if (file == INVALID_HANDLE_VALUE) return file;
  auto& state = platform::State();
  std::lock_guard lock(state.mutex);
  // Forget handles closed without ever being mapped, so the set stays as small as the files open for mapping.
  std::erase_if(state.files_for_mapping, [](HANDLE h) { return platform::HandleObject(h) == nullptr; });
  state.files_for_mapping.insert(file);
  return file;
}
