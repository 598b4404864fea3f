// FsrPageIndex: loading and searching the first keys of data pages; header reading and cache sizing helpers.
#include "foundation/fsr_page_index.h"

#include <limits>

#include "foundation/fsr_format.h"

namespace fsr {

// Read may deliver fewer bytes than asked, so the loop continues from where it stopped. A read of
// 0 bytes means end of file or failure; a size of 0 succeeds without reading.
bool ReadFully(RawFile& file, uint8_t* buffer, uint32_t size) {
  uint32_t done = 0;
  while (done < size) {
    const uint32_t got = file.Read(buffer + done, size - done);
    if (got == 0) return false;
    done += got;
  }
  return true;
}

void GrowCacheToOnePage(FilePool& pool, uint32_t page_size) {
  constexpr uint32_t kUnit = kPageSizeUnit;
  const uint32_t needed = page_size / kUnit * kUnit;
  LRUCache& cache = pool.Cache();
  if (needed <= cache.Capacity() / kUnit * kUnit) return;
  CountedLockGuard names(pool.NameLock());
  CountedLockGuard pages(cache.Lock());
  // Tested again under the locks: another thread may have grown the cache meanwhile, and setting
  // the smaller value would shrink it.
  if (needed > cache.Capacity()) cache.SetCapacity(needed);
}

}  // namespace fsr

bool FsrPageIndex::Load(RawFile& file, uint64_t offset, uint32_t entry_size, uint32_t count, bool scrambled) {
  Clear();
  // Multiplied in 64 bits so that a large count cannot wrap to a small size and pass the check
  // below.
  const uint64_t size = uint64_t{entry_size} * count;
  // The entries must lie inside the file: a corrupt count never becomes a huge allocation.
  if (offset > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) || offset + size > file.Size()) {
    return false;
  }
  if (file.Seek(static_cast<int32_t>(offset), 0) != offset) return false;
  std::vector<uint8_t> block(static_cast<size_t>(size));
  if (size > 0 && !fsr::ReadFully(file, block.data(), static_cast<uint32_t>(size))) return false;
  if (scrambled) fsr::ScramblePage(block, fsr::scrambler::kIndexSeed);
  // Members change only after every step succeeded, so a failure leaves the index empty as Clear
  // left it.
  m_block = std::move(block);
  m_entry_size = entry_size;
  return true;
}

// With first keys 10, 20 and 30, key 25 gives page 1 alone, key 20 gives pages 0 and 1, key 35
// gives page 2 and key 5 gives false.
bool FsrPageIndex::FindPages(fsr::ByteRange key, const FsrKey& descriptor, uint32_t& first, uint32_t& last) const {
  const uint32_t n = EntryCount();
  if (n == 0) return false;
  if (descriptor.Compare(key, Entry(0)) < 0) return false;
  const uint32_t lo = fsr::FirstNotBelow(n, [&](uint32_t i) { return descriptor.Compare(key, Entry(i)); });
  if (lo == 0) {
    first = last = 0;
    return true;
  }
  const int32_t order = descriptor.Compare(key, Entry(lo));
  // The search also returns n - 1 when every entry sorts before the key; only the sign of order
  // tells this apart from a real match.
  if (lo == n - 1 && order > 0) {
    first = last = n - 1;
    return true;
  }
  // Entry lo is the first not below the key, so the page before it may already end with records
  // equal to the key. Page lo itself counts only when its first key is equal.
  first = lo - 1;
  last = order != 0 ? lo - 1 : lo;
  return true;
}

void FsrPageIndex::Clear() {
  m_block.clear();
  m_block.shrink_to_fit();
  m_entry_size = 0;
}
