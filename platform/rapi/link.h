// The emulated link's state, shared by the calls of platform/rapi: the connection and its faults, the handles of
// open files, finds and registry keys, and the buffering of device file writes. Every call takes the link's lock
// before it looks at or changes the state, and a call other than a write first sends every pending write to the
// host (FlushAll).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/registry_text.h"
#include "platform/kernel/types.h"
#include "platform/rapi/rapi.h"

namespace platform::rapi {

struct Fault {
  enum Kind { kNone, kNoAnswer, kRefuse, kDropAfter, kFullAfter } kind = kNone;
  uint64_t bytes = 0;     // drop_after / full_after
  int64_t back_after = -1;  // ms, -1: never
};

// A `rapi.fault` setting's value (see rapi.h); a value nobody understands refuses.
Fault ParseFault(std::string_view text);

// 256 KB: a map's large files reach the host in a few dozen writes instead of one per 4 KB chunk, and the few files
// open at once hold at most a megabyte or two.
inline constexpr size_t kWriteBufferBytes = 256 * 1024;

// An open device file. Its writes collect in `pending` and reach the host in large blocks: when the buffer is full,
// when the handle closes, and before any other call of the link, so every other call sees the host as if each write
// had gone straight through. A block that fails to reach the host fails the call that sent it, and every later
// write and the close of the handle, so a lost write is never reported as success.
struct OpenFile {
  int fd = -1;
  std::u16string device_path;
  std::vector<uint8_t> pending;
  DWORD failure = ERROR_SUCCESS;  // the error of the block that did not reach the host
};

struct Link {
  std::mutex mutex;
  bool connected = false;
  std::string device;  // host folder of the connection
  std::string fault_text;
  Fault fault;
  uint64_t written_since_connect = 0;
  uint64_t stored = 0;              // bytes stored under full_after
  bool dropped = false;             // the link went down by the fault
  bool drop_spent = false;          // it drops once
  uint64_t dropped_at_ms = 0;
  uintptr_t next_handle = 1;
  std::map<uintptr_t, OpenFile> files;
  std::map<uintptr_t, CE_FIND_DATA> finds;
  std::map<uintptr_t, std::unique_ptr<platform::RegistryKey>> keys;  // a copy of each opened key
  std::set<const void*> buffers;
  platform::rapi::WriteHook hook;
};

// The one link of the process.
Link& TheLink();

// Handles are tagged so that one kind is never taken for another.
inline constexpr uintptr_t kFileTag = 0x5241000000000000ULL;
inline constexpr uintptr_t kFindTag = 0x5246000000000000ULL;
inline constexpr uintptr_t kKeyTag = 0x524B000000000000ULL;

template <typename T>
T* Handle(uintptr_t tag, uintptr_t id) {
  return reinterpret_cast<T*>(tag | id);
}

// True, with ERROR_NOT_CONNECTED, while no connection is up.
bool NotConnected(Link& link);

// A caller's wide string, read no further than a path the device could take and one character more.
std::u16string WideString(LPCWSTR text);

// The device's error for a host errno, and the last error set to it.
DWORD ErrorFromErrno(int error);
void SetErrno();

// Writes every byte to the host; false with errno set.
bool WriteAll(int fd, const uint8_t* bytes, size_t size);

// Sends the file's pending block to the host: ERROR_SUCCESS, or the error of this or an earlier failed block.
DWORD FlushPending(OpenFile& file);

// Before any call but a write: the host holds every byte written so far. A failure stays with its handle, whose next
// write and close report it; the call that flushed is about other files and goes on.
void FlushAll(Link& link);

}  // namespace platform::rapi
