// Tests of the memory status injection, private heaps and the Local/Global allocators.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/kernel/errors.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/memory.h"

namespace {

// Checks the memory calls by what a caller can observe: block contents, reported sizes, returned
// pointers and the last error. AllZero is the shared probe for zero-filled ranges; a range of 0
// bytes passes. The heap tests go from allocation through use to release, and some then try the
// stale pointer or handle, while the status test replaces the host's figures for one scope and
// checks that plausible ones come back.
bool AllZero(const void* block, size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(block);
  for (size_t i = 0; i < bytes; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

TEST(MemoryStatus, InjectedValuesAreReportedAndRestored) {
  MEMORYSTATUS injected{};
  // Distinct values, so a figure reported in the wrong field fails. dwLength is left at 0 because
  // the call fills it in itself, as checked below.
  injected.dwMemoryLoad = 40;
  injected.dwTotalPhys = 64u << 20;
  injected.dwAvailPhys = 24u << 20;
  injected.dwTotalVirtual = 32u << 20;
  injected.dwAvailVirtual = 20u << 20;
  {
    platform::ScopedMemoryStatus guard(injected);
    MEMORYSTATUS status{};
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
    EXPECT_EQ(status.dwMemoryLoad, 40u);
    EXPECT_EQ(status.dwTotalPhys, SIZE_T{64} << 20);
    EXPECT_EQ(status.dwAvailPhys, SIZE_T{24} << 20);
    EXPECT_EQ(status.dwTotalVirtual, SIZE_T{32} << 20);
    EXPECT_EQ(status.dwAvailVirtual, SIZE_T{20} << 20);

    MEMORYSTATUSEX wide{};
    // The caller must set this before the Ex call; a different size is refused, as the next test
    // shows.
    wide.dwLength = sizeof wide;
    ASSERT_TRUE(GlobalMemoryStatusEx(&wide));
    EXPECT_EQ(wide.ullAvailPhys, uint64_t{24} << 20);
  }
  // Back to the host's figures: physically plausible and within the 32-bit range the callers assume.
  MEMORYSTATUS host{};
  GlobalMemoryStatus(&host);
  EXPECT_GT(host.dwTotalPhys, 0u);
  EXPECT_LE(host.dwAvailPhys, host.dwTotalPhys);
  EXPECT_LE(host.dwTotalPhys, SIZE_T{0xFFFFFFFF});
  EXPECT_LE(host.dwAvailVirtual, SIZE_T{0xFFFFFFFF});
  EXPECT_LE(host.dwMemoryLoad, 100u);
}

TEST(MemoryStatus, ExRefusesWrongLength) {
  MEMORYSTATUSEX wide{};
  wide.dwLength = sizeof(MEMORYSTATUS);
  EXPECT_FALSE(GlobalMemoryStatusEx(&wide));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Heap, AllocZeroReallocFreeAndSize) {
  HANDLE heap = HeapCreate(HEAP_NO_SERIALIZE, 128 * 1024, 1024 * 1024);
  ASSERT_NE(heap, nullptr);

  auto* zeroed = static_cast<char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 1000));
  ASSERT_NE(zeroed, nullptr);
  EXPECT_TRUE(AllZero(zeroed, 1000));
  EXPECT_EQ(HeapSize(heap, 0, zeroed), 1000u);

  // A non-zero fill tells old bytes from new: after growing, byte 999 must still be 0x5A and bytes
  // 1000 to 4999 must be zero. Only grown may be used once the block has been reallocated.
  std::memset(zeroed, 0x5A, 1000);
  auto* grown = static_cast<char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, zeroed, 5000));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown[999], 0x5A) << "contents survive the move";
  EXPECT_TRUE(AllZero(grown + 1000, 4000)) << "the new tail is zeroed";
  EXPECT_EQ(HeapSize(heap, 0, grown), 5000u);

  // The flag forbids moving the block, and 5000 bytes cannot grow to 1048576 where they are. The
  // result is not stored in grown, which stays usable.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, grown, 1 << 20), nullptr);
  EXPECT_EQ(HeapSize(heap, 0, grown), 5000u) << "a refused in-place growth leaves the block as it was";

  EXPECT_TRUE(HeapFree(heap, 0, grown));
  EXPECT_FALSE(HeapFree(heap, 0, grown)) << "a freed block is refused, not freed twice";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
  EXPECT_TRUE(HeapDestroy(heap));
}

TEST(Heap, BlocksBelongToTheirHeap) {
  HANDLE first = HeapCreate(0, 0, 0);
  HANDLE second = HeapCreate(0, 0, 0);
  void* block = HeapAlloc(first, 0, 16);
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(HeapFree(second, 0, block));
  // Failure is the largest SIZE_T, not 0, because 0 is a valid size for an empty block.
  EXPECT_EQ(HeapSize(second, 0, block), static_cast<SIZE_T>(-1));
  // The refused calls must leave the block intact in its own heap.
  EXPECT_TRUE(HeapFree(first, 0, block));
  EXPECT_TRUE(HeapDestroy(first));
  EXPECT_TRUE(HeapDestroy(second));
}

// Leaving blocks behind is how the library's unload frees its heaps; the sanitizer build reports a leak if the
// blocks are not freed with the heap.
TEST(Heap, DestroyFreesRemainingBlocksAndRetiresTheHandle) {
  HANDLE heap = HeapCreate(0, 512 * 1024, 16 * 1024 * 1024);
  std::vector<void*> blocks;
  for (int i = 0; i < 100; ++i) blocks.push_back(HeapAlloc(heap, 0, 100 + i));
  EXPECT_TRUE(HeapDestroy(heap));
  // The stale handle must be recognised and refused rather than followed into freed memory.
  EXPECT_EQ(HeapAlloc(heap, 0, 10), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(HeapDestroy(heap));

  HANDLE later = HeapCreate(0, 0, 0);
  EXPECT_NE(later, heap) << "a destroyed heap's handle never names a later heap";
  EXPECT_FALSE(CloseHandle(later)) << "heap handles are not kernel handles";
  EXPECT_TRUE(HeapDestroy(later));
}

TEST(Heap, ProcessHeapServesAndCannotBeDestroyed) {
  HANDLE heap = GetProcessHeap();
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(GetProcessHeap(), heap);
  void* block = HeapAlloc(heap, 0, 0);
  ASSERT_NE(block, nullptr) << "a zero-byte block is still a block";
  EXPECT_EQ(HeapSize(heap, 0, block), 0u);
  EXPECT_TRUE(HeapFree(heap, 0, block));
  EXPECT_FALSE(HeapDestroy(heap));
}

TEST(LocalMemory, AllocZeroInitSizeReAllocFree) {
  HLOCAL block = LocalAlloc(LPTR, 300);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(AllZero(block, 300));
  EXPECT_EQ(LocalSize(block), 300u);
  EXPECT_EQ(LocalLock(block), block);

  EXPECT_EQ(LocalReAlloc(block, 100000, LMEM_FIXED), nullptr) << "a fixed block cannot grow where it is";
  // LMEM_MOVEABLE here permits a move. Bytes 0 to 299 were zero and never written, so the whole
  // grown block must be zero.
  HLOCAL grown = LocalReAlloc(block, 100000, LMEM_MOVEABLE | LMEM_ZEROINIT);
  ASSERT_NE(grown, nullptr);
  EXPECT_TRUE(AllZero(grown, 100000));

  // Null means freed; on failure the same pointer comes back.
  EXPECT_EQ(LocalFree(grown), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  int on_stack = 0;
  EXPECT_EQ(LocalFree(&on_stack), &on_stack) << "a foreign pointer is handed back, not freed";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(GlobalMemory, MoveableBlocksLockToTheirAddress) {
  HGLOBAL memory = GlobalAlloc(GHND, 64);
  ASSERT_NE(memory, nullptr);
  auto* bytes = static_cast<unsigned char*>(GlobalLock(memory));
  ASSERT_NE(bytes, nullptr);
  EXPECT_TRUE(AllZero(bytes, 64));
  EXPECT_EQ(GlobalSize(memory), 64u);
  // Preset to another code, so NO_ERROR below has to be set by GlobalUnlock.
  SetLastError(ERROR_GEN_FAILURE);
  EXPECT_FALSE(GlobalUnlock(memory));
  EXPECT_EQ(GetLastError(), NO_ERROR) << "FALSE with NO_ERROR means unlocked, not failed";
  EXPECT_EQ(GlobalFree(memory), nullptr);
  EXPECT_EQ(GlobalSize(memory), 0u);
}

}  // namespace
