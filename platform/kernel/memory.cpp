// Memory status from /proc/meminfo (or injected), private heaps over the host allocator that remember their
// blocks, and the Local/Global allocators on the process heap.

#include "platform/kernel/memory.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_map>

#include "platform/kernel/errors.h"

namespace platform {

namespace {

// ---- Memory status ----

std::mutex& StatusMutex() {
  // The mutex is allocated once and never deleted, so code running in static destructors can still
  // lock it.
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// Hands out a reference to the shared slot, so callers must hold StatusMutex() for as long as they
// use it.
std::optional<MEMORYSTATUS>& InjectedStatus() {
  static std::optional<MEMORYSTATUS> status;
  return status;
}

// Returns a copy made under the lock, so the caller can go on reading it after another thread has
// replaced the injected status.
std::optional<MEMORYSTATUS> CurrentInjectedStatus() {
  std::lock_guard lock(StatusMutex());
  return InjectedStatus();
}

// Without an address-space limit a 64-bit process has 128 TiB of user address space.
constexpr uint64_t kUnlimitedAddressSpace = uint64_t{1} << 47;

// Values of /proc/<file> lines "Name:   123 kB", in bytes; 0 for a name not present.
class KilobyteTable {
 public:
  // Lines without a colon, or whose value does not start with a number, are skipped. A file that
  // cannot be opened leaves the table empty, so Get then yields 0 for every name.
  explicit KilobyteTable(const char* path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::istringstream value(line.substr(colon + 1));
      uint64_t kilobytes = 0;
      // The unit is not checked: each number is scaled by 1024, so a lookup is meaningful only for
      // lines given in kB. "MemTotal: 2048 kB" is stored as 2097152.
      if (value >> kilobytes) m_values[line.substr(0, colon)] = kilobytes * 1024;
    }
  }
  uint64_t Get(const std::string& name) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? 0 : it->second;
  }
  // Tells a name that is absent from one whose value is 0, which Get cannot do.
  bool Has(const std::string& name) const { return m_values.count(name) != 0; }

 private:
  std::unordered_map<std::string, uint64_t> m_values;
};

MEMORYSTATUSEX HostStatus() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  const KilobyteTable meminfo("/proc/meminfo");
  status.ullTotalPhys = meminfo.Get("MemTotal");
  // Where the kernel gives no MemAvailable line, free memory plus buffers and page cache serves as
  // the estimate.
  status.ullAvailPhys = meminfo.Has("MemAvailable")
                            ? meminfo.Get("MemAvailable")
                            : meminfo.Get("MemFree") + meminfo.Get("Buffers") + meminfo.Get("Cached");
  // The estimate may not exceed the total: the unsigned subtraction in the load calculation below
  // would wrap around otherwise.
  status.ullAvailPhys = std::min(status.ullAvailPhys, status.ullTotalPhys);
  status.ullTotalPageFile = status.ullTotalPhys + meminfo.Get("SwapTotal");
  // Capping free swap at the swap total keeps the available figure from exceeding
  // ullTotalPageFile.
  status.ullAvailPageFile = status.ullAvailPhys + std::min(meminfo.Get("SwapFree"), meminfo.Get("SwapTotal"));
  // The total is 0 when meminfo could not be read; the load then stays 0 instead of dividing by
  // zero. With 16 GiB in total and 4 GiB available the load is 12 * 100 / 16 = 75.
  if (status.ullTotalPhys != 0) {
    status.dwMemoryLoad =
        static_cast<DWORD>((status.ullTotalPhys - status.ullAvailPhys) * 100 / status.ullTotalPhys);
  }

  rlimit limit{};
  uint64_t address_space = kUnlimitedAddressSpace;
  // A failed call and an unlimited setting both leave the 47-bit default in place, and a limit
  // above that default is cut down to it.
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    address_space = std::min<uint64_t>(limit.rlim_cur, address_space);
  }
  const uint64_t in_use = KilobyteTable("/proc/self/status").Get("VmSize");
  status.ullTotalVirtual = address_space;
  // Usage at or above the limit reports 0 rather than wrapping around.
  status.ullAvailVirtual = address_space > in_use ? address_space - in_use : 0;
  return status;
}

// Saturates instead of truncating: 8 GiB becomes 0xFFFFFFFF, where a plain 32-bit cast would give
// 0.
SIZE_T Clamp32(uint64_t value) { return static_cast<SIZE_T>(std::min<uint64_t>(value, 0xFFFFFFFF)); }

// ---- Heaps ----

// A heap remembers its blocks so that HeapDestroy can free them and a foreign pointer is refused, not freed.
class Heap {
 public:
  // Takes no lock: heaps are held by shared_ptr, so this runs only once the last user has let go.
  ~Heap() {
    for (auto& [block, size] : m_blocks) std::free(block);
  }

  void* Alloc(DWORD flags, SIZE_T bytes) {
    // One byte at least: a zero-byte block is still a distinct, freeable block.
    void* block = (flags & HEAP_ZERO_MEMORY) ? std::calloc(std::max<SIZE_T>(bytes, 1), 1)
                                             : std::malloc(std::max<SIZE_T>(bytes, 1));
    // The host allocation happens before the lock is taken, since no other thread can know the new
    // block yet. Only recording it needs the mutex.
    if (block == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    std::lock_guard lock(m_mutex);
    // Stores the size asked for, not the size allocated, so Size reports 0 for a zero-byte block
    // although one byte backs it.
    m_blocks[block] = bytes;
    return block;
  }

  // Resizes a block recorded in this heap. A null or foreign pointer is not in the map and is
  // refused before realloc could see it. The mutex is held throughout, so the lookup, the move and
  // the new record appear as one step to other threads.
  void* ReAlloc(DWORD flags, void* block, SIZE_T bytes) {
    std::lock_guard lock(m_mutex);
    auto it = m_blocks.find(block);
    if (it == m_blocks.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // This is the last recorded size, which after a shrink is smaller than the host allocation.
    // Growing from 100 to 40 to 80 with HEAP_ZERO_MEMORY therefore clears bytes 40 to 79,
    // including old contents.
    const SIZE_T old_size = it->second;
    if (bytes <= old_size) {
      // Shrinking keeps the block where it is, which also satisfies HEAP_REALLOC_IN_PLACE_ONLY.
      it->second = bytes;
      return block;
    }
    if (flags & HEAP_REALLOC_IN_PLACE_ONLY) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // Here bytes exceeds old_size and so is at least 1, which avoids realloc with size zero. On
    // failure realloc leaves the old block alone, and its record is still in the map, so the
    // caller keeps a usable block.
    void* moved = std::realloc(block, bytes);
    if (moved == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (flags & HEAP_ZERO_MEMORY) std::memset(static_cast<char*>(moved) + old_size, 0, bytes - old_size);
    // The old address may already have been handed to another thread's Alloc, which waits for the
    // mutex before recording it. Erasing before unlocking ensures that this removes our stale
    // entry and not the new one.
    m_blocks.erase(it);
    m_blocks[moved] = bytes;
    return moved;
  }

  bool Free(void* block) {
    std::lock_guard lock(m_mutex);
    auto it = m_blocks.find(block);
    if (it == m_blocks.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    // The record goes first, and the lock is held across both steps, so a second Free of the same
    // pointer finds no entry and is refused.
    m_blocks.erase(it);
    std::free(block);
    return true;
  }

  SIZE_T Size(const void* block) {
    std::lock_guard lock(m_mutex);
    auto it = m_blocks.find(const_cast<void*>(block));
    if (it == m_blocks.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      // Failure needs a value other than 0, because 0 is a valid recorded size.
      return static_cast<SIZE_T>(-1);
    }
    return it->second;
  }

 private:
  std::mutex m_mutex;
  std::unordered_map<void*, SIZE_T> m_blocks;
};

// Heap handles are numbered, not addresses, so a destroyed heap's handle never reaches a later heap; their range
// lies apart from kernel handles, so CloseHandle refuses them.
constexpr uintptr_t kFirstHeapHandle = 0x40000000;
// Handles run 0x40000000, 0x40000010, 0x40000020 and so on.
constexpr uintptr_t kHeapHandleStep = 16;

// Maps handles to heaps. The mutex guards the table only; each heap's blocks are guarded by that
// heap's own mutex.
struct HeapTable {
  std::mutex mutex;
  uintptr_t next = kFirstHeapHandle;
  std::unordered_map<HANDLE, std::shared_ptr<Heap>> heaps;
  // Set once while Heaps() builds the table and not changed afterwards, which is why
  // GetProcessHeap reads it without the mutex.
  HANDLE process_heap = nullptr;

  // With `mutex` held.
  HANDLE Add(std::shared_ptr<Heap> heap) {
    HANDLE handle = reinterpret_cast<HANDLE>(next);
    next += kHeapHandleStep;
    heaps.emplace(handle, std::move(heap));
    return handle;
  }
};

HeapTable& Heaps() {
  // Never destroyed: blocks of the process heap may be freed from static destructors.
  static HeapTable* table = [] {
    auto* heaps = new HeapTable;
    // Add is called without the mutex here because the static initializer runs once, before any
    // thread can obtain the table.
    heaps->process_heap = heaps->Add(std::make_shared<Heap>());
    return heaps;
  }();
  return *table;
}

// The returned shared_ptr keeps the heap alive after the table lock is released, so a HeapDestroy
// on another thread cannot free it in the middle of a call. An unknown handle gives nullptr with
// the last error already set.
std::shared_ptr<Heap> HeapOf(HANDLE handle) {
  auto& table = Heaps();
  std::lock_guard lock(table.mutex);
  auto it = table.heaps.find(handle);
  if (it == table.heaps.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

// Local and Global memory share one implementation on the process heap; their flag values coincide.
constexpr UINT kMoveable = LMEM_MOVEABLE;
constexpr UINT kZeroInit = LMEM_ZEROINIT;
// Both families pass their flags to the same helpers untranslated, so the build must stop if the
// values ever differ.
static_assert(GMEM_MOVEABLE == kMoveable && GMEM_ZEROINIT == kZeroInit);

HANDLE ProcessAlloc(UINT flags, SIZE_T bytes) {
  return HeapAlloc(GetProcessHeap(), (flags & kZeroInit) ? HEAP_ZERO_MEMORY : 0, bytes);
}

HANDLE ProcessFree(HANDLE memory) {
  if (memory == nullptr) return nullptr;
  if (!HeapFree(GetProcessHeap(), 0, memory)) {
    // Replaces the ERROR_INVALID_PARAMETER left by Heap::Free, so Local and Global callers see a
    // handle error.
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  return nullptr;
}

// Growing without the moveable flag fails even if the host allocator had room: taking a 100-byte
// block to 200 bytes with flags 0 returns null, while shrinking it to 50 succeeds. The last error
// is the one HeapReAlloc set.
HANDLE ProcessReAlloc(HANDLE memory, SIZE_T bytes, UINT flags) {
  DWORD heap_flags = (flags & kZeroInit) ? HEAP_ZERO_MEMORY : 0;
  // Without the moveable flag a block may only change size where it is.
  if ((flags & kMoveable) == 0) heap_flags |= HEAP_REALLOC_IN_PLACE_ONLY;
  return HeapReAlloc(GetProcessHeap(), heap_flags, memory, bytes);
}

// Turns the heap's failure value into 0. A zero-byte block also gives 0, so the result alone does
// not identify a failure.
SIZE_T ProcessSize(HANDLE memory) {
  const SIZE_T size = HeapSize(GetProcessHeap(), 0, memory);
  if (size == static_cast<SIZE_T>(-1)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return size;
}

// The size query serves only to check that the block belongs to the process heap; no lock count is
// kept.
LPVOID ProcessLock(HANDLE memory) {
  if (HeapSize(GetProcessHeap(), 0, memory) == static_cast<SIZE_T>(-1)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return memory;
}

BOOL ProcessUnlock(HANDLE memory) {
  if (HeapSize(GetProcessHeap(), 0, memory) == static_cast<SIZE_T>(-1)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Both outcomes return FALSE, so the last error is what tells a successful unlock from a bad
  // handle.
  SetLastError(NO_ERROR);
  return FALSE;
}

}  // namespace

void SetMemoryStatus(std::optional<MEMORYSTATUS> status) {
  std::lock_guard lock(StatusMutex());
  InjectedStatus() = status;
}

// The previous status is captured in the initializer, before the body overwrites it. Nested guards
// must end in reverse order of creation for the original status to come back.
ScopedMemoryStatus::ScopedMemoryStatus(const MEMORYSTATUS& status) : m_previous(CurrentInjectedStatus()) {
  SetMemoryStatus(status);
}

ScopedMemoryStatus::~ScopedMemoryStatus() { SetMemoryStatus(m_previous); }

}  // namespace platform

void GlobalMemoryStatus(MEMORYSTATUS* status) {
  if (status == nullptr) return;
  if (auto injected = platform::CurrentInjectedStatus()) {
    *status = *injected;
    // Overwrites whatever length the injected value carried.
    status->dwLength = sizeof(MEMORYSTATUS);
    return;
  }
  const MEMORYSTATUSEX host = platform::HostStatus();
  status->dwLength = sizeof(MEMORYSTATUS);
  status->dwMemoryLoad = host.dwMemoryLoad;
  status->dwTotalPhys = platform::Clamp32(host.ullTotalPhys);
  status->dwAvailPhys = platform::Clamp32(host.ullAvailPhys);
  status->dwTotalPageFile = platform::Clamp32(host.ullTotalPageFile);
  status->dwAvailPageFile = platform::Clamp32(host.ullAvailPageFile);
  status->dwTotalVirtual = platform::Clamp32(host.ullTotalVirtual);
  status->dwAvailVirtual = platform::Clamp32(host.ullAvailVirtual);
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
  // The caller must fill in dwLength beforehand. The null test comes first so that the field is
  // not read through a null pointer.
  if (status == nullptr || status->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (auto injected = platform::CurrentInjectedStatus()) {
    *status = MEMORYSTATUSEX{sizeof(MEMORYSTATUSEX),  injected->dwMemoryLoad,    injected->dwTotalPhys,
                             injected->dwAvailPhys,    injected->dwTotalPageFile, injected->dwAvailPageFile,
                             injected->dwTotalVirtual, injected->dwAvailVirtual,  0};
    return TRUE;
  }
  *status = platform::HostStatus();
  return TRUE;
}

HANDLE HeapCreate(DWORD, SIZE_T, SIZE_T) {
  auto heap = std::make_shared<platform::Heap>();
  auto& table = platform::Heaps();
  std::lock_guard lock(table.mutex);
  return table.Add(std::move(heap));
}

BOOL HeapDestroy(HANDLE heap) {
  std::shared_ptr<platform::Heap> doomed;
  {
    auto& table = platform::Heaps();
    std::lock_guard lock(table.mutex);
    auto it = table.heaps.find(heap);
    // The process heap is refused just like an unknown handle, since the Local and Global
    // functions depend on it.
    if (it == table.heaps.end() || heap == table.process_heap) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Moving the heap out lets its destructor, which frees every remaining block, run after the
    // table mutex is released. Other heaps are not held up meanwhile.
    doomed = std::move(it->second);
    table.heaps.erase(it);
  }
  // The blocks are freed when the last user of the heap lets go (normally right here).
  return TRUE;
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  auto object = platform::HeapOf(heap);
  return object ? object->Alloc(flags, bytes) : nullptr;
}

LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes) {
  auto object = platform::HeapOf(heap);
  return object ? object->ReAlloc(flags, block, bytes) : nullptr;
}

// The heap handle is checked even for a null block, so a bad handle still fails with
// ERROR_INVALID_HANDLE.
BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
  // Freeing NULL succeeds and does nothing, as with free().
  if (block == nullptr) return platform::HeapOf(heap) ? TRUE : FALSE;
  auto object = platform::HeapOf(heap);
  return object && object->Free(block) ? TRUE : FALSE;
}

SIZE_T HeapSize(HANDLE heap, DWORD, LPCVOID block) {
  auto object = platform::HeapOf(heap);
  return object ? object->Size(block) : static_cast<SIZE_T>(-1);
}

HANDLE GetProcessHeap() { return platform::Heaps().process_heap; }

// Local, Global and process-heap blocks are interchangeable: memory from LocalAlloc can be
// released with GlobalFree, or with HeapFree on GetProcessHeap().
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return platform::ProcessAlloc(flags, bytes); }
HLOCAL LocalFree(HLOCAL memory) { return platform::ProcessFree(memory); }
HLOCAL LocalReAlloc(HLOCAL memory, SIZE_T bytes, UINT flags) { return platform::ProcessReAlloc(memory, bytes, flags); }
SIZE_T LocalSize(HLOCAL memory) { return platform::ProcessSize(memory); }
LPVOID LocalLock(HLOCAL memory) { return platform::ProcessLock(memory); }
BOOL LocalUnlock(HLOCAL memory) { return platform::ProcessUnlock(memory); }

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) { return platform::ProcessAlloc(flags, bytes); }
HGLOBAL GlobalFree(HGLOBAL memory) { return platform::ProcessFree(memory); }
HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags) {
  return platform::ProcessReAlloc(memory, bytes, flags);
}
SIZE_T GlobalSize(HGLOBAL memory) { return platform::ProcessSize(memory); }
LPVOID GlobalLock(HGLOBAL memory) { return platform::ProcessLock(memory); }
BOOL GlobalUnlock(HGLOBAL memory) { return platform::ProcessUnlock(memory); }
