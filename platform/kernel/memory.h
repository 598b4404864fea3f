// Memory functions: the memory status the cache budgets are computed from (injectable for tests), private heaps
// and the Local/Global allocators (FormatMessage's allocated buffers, the archive library's heaps).
//
// Deliberate differences from Win32:
// - A heap's maximum size is not enforced: allocations come from the host allocator, and no caller relies on
//   hitting the limit. HEAP_NO_SERIALIZE is accepted and ignored (every heap is thread-safe), and so is
//   HEAP_GENERATE_EXCEPTIONS (a failed allocation always returns NULL).
// - Moveable Local/Global memory never moves: the handle is the block's address, and Lock returns it.
// - Freeing or resizing a block that did not come from the heap named fails with ERROR_INVALID_PARAMETER instead
//   of corrupting memory.
#pragma once

#include <optional>

#include "platform/kernel/types.h"

struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;
  SIZE_T dwAvailVirtual;
};
using LPMEMORYSTATUS = MEMORYSTATUS*;

struct MEMORYSTATUSEX {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  DWORDLONG ullTotalPhys;
  DWORDLONG ullAvailPhys;
  DWORDLONG ullTotalPageFile;
  DWORDLONG ullAvailPageFile;
  DWORDLONG ullTotalVirtual;
  DWORDLONG ullAvailVirtual;
  DWORDLONG ullAvailExtendedVirtual;
};
using LPMEMORYSTATUSEX = MEMORYSTATUSEX*;

// The host's figures from /proc/meminfo, each clamped to 32 bits (the callers were written for a 32-bit address
// space and store these in DWORDs). Virtual memory is the address-space limit of the process (RLIMIT_AS), or the
// 32-bit maximum when there is none.
void GlobalMemoryStatus(MEMORYSTATUS* status);
// Unclamped 64-bit figures; an injected status is widened. FALSE with ERROR_INVALID_PARAMETER when dwLength is
// not the structure's size.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);

constexpr DWORD HEAP_NO_SERIALIZE = 0x00000001;
constexpr DWORD HEAP_GENERATE_EXCEPTIONS = 0x00000004;
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
constexpr DWORD HEAP_REALLOC_IN_PLACE_ONLY = 0x00000010;

// Heap handles are not kernel handles: CloseHandle does not take them, HeapDestroy does.
HANDLE HeapCreate(DWORD options, SIZE_T initial_size, SIZE_T maximum_size);
// Frees every block still allocated from the heap. The process heap cannot be destroyed.
BOOL HeapDestroy(HANDLE heap);
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
// With HEAP_ZERO_MEMORY the bytes beyond the old size are zeroed.
LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);
// (SIZE_T)-1 for a block not allocated from the heap.
SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID block);
HANDLE GetProcessHeap();

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
constexpr UINT LHND = LMEM_MOVEABLE | LMEM_ZEROINIT;

// Blocks from the process heap. LocalFree returns NULL on success and the handle itself on failure.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);
HLOCAL LocalReAlloc(HLOCAL memory, SIZE_T bytes, UINT flags);
SIZE_T LocalSize(HLOCAL memory);
LPVOID LocalLock(HLOCAL memory);
BOOL LocalUnlock(HLOCAL memory);

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL GlobalFree(HGLOBAL memory);
HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags);
SIZE_T GlobalSize(HGLOBAL memory);
LPVOID GlobalLock(HGLOBAL memory);
// Returns FALSE with last error NO_ERROR: the block is unlocked (it never moves, so no lock count is kept).
BOOL GlobalUnlock(HGLOBAL memory);

namespace platform {

// Replaces what GlobalMemoryStatus reports (nullopt returns to the host's figures), so tests of the cache budgets
// see fixed values. dwLength of the injected value is ignored.
void SetMemoryStatus(std::optional<MEMORYSTATUS> status);

// Injects a memory status for the lifetime of the guard and restores the previous one afterwards.
class ScopedMemoryStatus {
 public:
  explicit ScopedMemoryStatus(const MEMORYSTATUS& status);
  ~ScopedMemoryStatus();
  ScopedMemoryStatus(const ScopedMemoryStatus&) = delete;
  ScopedMemoryStatus& operator=(const ScopedMemoryStatus&) = delete;

 private:
  std::optional<MEMORYSTATUS> m_previous;
};

}  // namespace platform
