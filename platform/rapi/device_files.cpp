// The emulated link's files and folders: creating, removing and moving them, and writing device files through the
// link's buffered writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/kernel/clock.h"
#include "platform/kernel/errors.h"
#include "platform/rapi/device_paths.h"
#include "platform/rapi/link.h"
#include "platform/rapi/rapi.h"

using namespace platform::rapi;

// Changes the host folder that stands for the device. The path calls hold the link's mutex, flush
// buffered writes, resolve the path with Place and act on the folder descriptor it holds open, so
// the path is not walked again. CeCreateFile enters an open descriptor in link.files and returns a
// handle with a tag above its low 32 bits and the entry's id within them. CeWriteFile and
// CeCloseHandle take that handle apart again; small writes gather in the entry's buffer, so a host
// error may surface only at a later write or at the close.
BOOL CeCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  if (NotConnected(link)) return FALSE;
  FlushAll(link);
  DevicePlace place;
  // The listing is searched in any case because the host may tell case apart: with "data" there,
  // mkdirat would make "Data" beside it. The device root counts as existing and ends below, before
  // FolderOpen, as it has no open descriptor.
  if (!Place(link, path, Look::kList, place)) return FALSE;
  if (place.entry.exists) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (!FolderOpen(place)) return FALSE;
  if (::mkdirat(place.folder->fd.Get(), place.entry.name.c_str(), 0777) != 0) {
    SetErrno();
    return FALSE;
  }
  return TRUE;
}

BOOL CeRemoveDirectory(LPCWSTR path) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  if (NotConnected(link)) return FALSE;
  FlushAll(link);
  DevicePlace place;
  if (!Place(link, path, Look::kNone, place)) return FALSE;
  if (place.root) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!FolderOpen(place)) return FALSE;
  // Mostly the folder is there as written: removed in one call, looked for in another case only when missing. A
  // link or a file is no folder (ENOTDIR) and stays.
  const auto remove = [&] { return ::unlinkat(place.folder->fd.Get(), place.entry.name.c_str(), AT_REMOVEDIR); };
  int result = remove();
  if (result != 0 && errno == ENOENT) {
    if (!FindSpelling(*place.folder, place.entry)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    // The search may have changed errno. With no spelling found, result is still the first
    // failure, and SetErrno below must report the missing name; a second removal that fails sets
    // its own errno.
    errno = ENOENT;
    if (place.entry.exists) result = remove();
  }
  if (result != 0) {
    SetErrno();
    return FALSE;
  }
  return TRUE;
}

BOOL CeDeleteFile(LPCWSTR path) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  if (NotConnected(link)) return FALSE;
  FlushAll(link);
  DevicePlace place;
  if (!Place(link, path, Look::kStat, place)) return FALSE;
  // The root has no open folder but exists with a folder's mode, so it passes on to the S_ISREG
  // test and is denied there like other folders.
  if (!place.root && !FolderOpen(place)) return FALSE;
  if (!place.entry.exists) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!S_ISREG(place.entry.info.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::unlinkat(place.folder->fd.Get(), place.entry.name.c_str(), 0) != 0) {
    SetErrno();
    return FALSE;
  }
  return TRUE;
}

BOOL CeMoveFile(LPCWSTR from, LPCWSTR to) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  if (NotConnected(link)) return FALSE;
  FlushAll(link);
  DevicePlace source;
  DevicePlace target;
  // Passing the source as sibling lets a move within one folder share its open descriptor. The
  // source mostly exists, so it is tried as written first; the target mostly does not, so the
  // folder is listed at once.
  if (!Place(link, from, Look::kStat, source) || !Place(link, to, Look::kList, target, &source)) return FALSE;
  // renameat would silently replace an existing file, so a target found in any case must stop the
  // call here.
  if (target.entry.exists) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (source.root) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!FolderOpen(source)) return FALSE;
  if (!source.entry.exists) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!FolderOpen(target)) return FALSE;
  if (::renameat(source.folder->fd.Get(), source.entry.name.c_str(), target.folder->fd.Get(),
                 target.entry.name.c_str()) != 0) {
    SetErrno();
    return FALSE;
  }
  return TRUE;
}

HANDLE CeCreateFile(LPCWSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD, HANDLE) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  if (NotConnected(link)) return INVALID_HANDLE_VALUE;
  if ((access & GENERIC_WRITE) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);  // the desktop only writes to the device
    return INVALID_HANDLE_VALUE;
  }
  // O_NOFOLLOW matters because Look::kNone leaves the last name unchecked: a link there makes the
  // open fail instead of leading out of the device folder.
  int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
  switch (creation) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    case OPEN_EXISTING: break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  FlushAll(link);
  // A new name is looked for in every case before it is made (the exclusive open sees the name as written only);
  // any other file is mostly there as written, opened in one call and looked for in another case only when missing.
  const bool new_name = creation == CREATE_NEW;
  DevicePlace place;
  if (!Place(link, path, new_name ? Look::kList : Look::kNone, place)) return INVALID_HANDLE_VALUE;
  if (new_name && place.entry.exists) {
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  if (place.root) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (!FolderOpen(place)) return INVALID_HANDLE_VALUE;
  const int folder = place.folder->fd.Get();
  // O_CREAT is held back on the first try, or a file in another case would get a twin.
  // CREATE_ALWAYS on "Log.txt" with "log.txt" there: this open gives ENOENT, FindSpelling changes
  // the name to "log.txt", and the second open truncates that file. With no spelling found, the
  // second open creates the name as written, if the flags allow it.
  int fd = ::openat(folder, place.entry.name.c_str(), new_name ? flags : flags & ~O_CREAT, 0666);
  if (fd < 0 && errno == ENOENT && !new_name) {
    if (!FindSpelling(*place.folder, place.entry)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    fd = ::openat(folder, place.entry.name.c_str(), flags, 0666);
  }
  if (fd < 0) {
    // EEXIST is still possible after the listing, when another process makes the name in between;
    // it gets the same error as a name found above.
    SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  const uintptr_t id = link.next_handle++;
  link.files[id] = OpenFile{fd, WideString(path), {}, ERROR_SUCCESS};
  return Handle<void>(kFileTag, id);
}

BOOL CeWriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPVOID) {
  Link& link = TheLink();
  if (written != nullptr) *written = 0;
  const auto value = reinterpret_cast<uintptr_t>(file);
  platform::rapi::WriteHook hook;
  std::u16string device_path;
  {
    // This first lock only checks the handle and copies what the hook needs. The hook runs
    // unlocked, so it may call the link itself or take long without blocking other calls.
    std::lock_guard lock(link.mutex);
    if (NotConnected(link)) return FALSE;
    const auto it = link.files.find(value & 0xFFFFFFFFULL);
    if ((value & ~0xFFFFFFFFULL) != kFileTag || it == link.files.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    hook = link.hook;
    device_path = it->second.device_path;
  }
  if (hook) hook(device_path, size);
  std::lock_guard lock(link.mutex);
  if (NotConnected(link)) return FALSE;
  // The file may have been closed or the connection lost while the lock was free, so both are
  // checked anew and the earlier iterator is not reused. The tag cannot have changed.
  const auto it = link.files.find(value & 0xFFFFFFFFULL);
  if (it == link.files.end() || (buffer == nullptr && size > 0)) {
    SetLastError(it == link.files.end() ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Fault& fault = link.fault;
  // The block that would pass the limit is refused whole: with fault.bytes 100 and 90 written, 10
  // more bytes pass and 11 drop the link. drop_spent keeps the fault from striking again.
  if (fault.kind == Fault::kDropAfter && !link.drop_spent && link.written_since_connect + size > fault.bytes) {
    link.dropped = true;
    link.drop_spent = true;
    link.dropped_at_ms = platform::CurrentClock().MonotonicMs();
    SetLastError(ERROR_NOT_CONNECTED);
    return FALSE;
  }
  if (fault.kind == Fault::kFullAfter && link.stored + size > fault.bytes) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  OpenFile& open = it->second;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  // Flushing before the new block is taken keeps the bytes in order and the buffer within its
  // size. A block of full buffer size always forces this flush when bytes are pending, so the
  // direct write below cannot overtake them.
  if (open.failure == ERROR_SUCCESS && open.pending.size() + size > kWriteBufferBytes) FlushPending(open);
  // A failure stays with the open file: after one lost block, later writes get the same error
  // rather than leaving a gap in the file.
  if (open.failure != ERROR_SUCCESS) {
    SetLastError(open.failure);
    return FALSE;
  }
  if (size >= kWriteBufferBytes) {
    // A block as large as the buffer goes straight through: copying it first would gain nothing.
    if (!WriteAll(open.fd, bytes, size)) {
      open.failure = ErrorFromErrno(errno);
      SetLastError(open.failure);
      return FALSE;
    }
  } else {
    if (open.pending.capacity() == 0) open.pending.reserve(kWriteBufferBytes);
    open.pending.insert(open.pending.end(), bytes, bytes + size);
  }
  // Counted when accepted, even if the bytes are still only in the buffer, so the fault limits do
  // not depend on when a flush happens.
  link.written_since_connect += size;
  link.stored += size;
  if (written != nullptr) *written = size;
  return TRUE;
}

// Works without a connection too, so files left open by a drop can still be closed. The entry goes
// even when the flush or close fails, so the handle is spent either way. The flush error wins over
// the close error, and find handles are refused by their tag.
BOOL CeCloseHandle(HANDLE handle) {
  Link& link = TheLink();
  std::lock_guard lock(link.mutex);
  const auto value = reinterpret_cast<uintptr_t>(handle);
  if ((value & ~0xFFFFFFFFULL) == kFileTag) {
    const auto it = link.files.find(value & 0xFFFFFFFFULL);
    if (it != link.files.end()) {
      const DWORD failure = FlushPending(it->second);
      const DWORD close_error = ::close(it->second.fd) == 0 ? ERROR_SUCCESS : ErrorFromErrno(errno);
      link.files.erase(it);
      if (failure != ERROR_SUCCESS || close_error != ERROR_SUCCESS) {
        SetLastError(failure != ERROR_SUCCESS ? failure : close_error);
        return FALSE;
      }
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

