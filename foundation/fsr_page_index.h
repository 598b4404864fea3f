// The page index of FSR and FSX tables (the first key of every data page, read once at open) and the helpers
// their readers share for reading headers and sizing the cache.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/file_pool.h"
#include "foundation/fsr_key.h"
#include "foundation/raw_file.h"

namespace fsr {
// Reads exactly `size` bytes or fails.
bool ReadFully(RawFile& file, uint8_t* buffer, uint32_t size);
// Binary search over n >= 1 ordered items: the first i whose order(i) = Compare(key, item i) is <= 0, or n - 1
// when every item sorts before the key.
template <typename Order>
uint32_t FirstNotBelow(uint32_t n, Order order) {
  uint32_t lo = 0;
  uint32_t hi = n - 1;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (order(mid) <= 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}
// Grows the pool's cache to hold at least one page of the table (page size rounded down to 1 KB), under the name
// lock and then the cache lock.
void GrowCacheToOnePage(FilePool& pool, uint32_t page_size);
}  // namespace fsr

class FsrPageIndex {
 public:
  // Reads `count` entries of `entry_size` bytes at `offset`, descrambled when asked. False (and empty) when the
  // bytes are not all in the file.
  bool Load(RawFile& file, uint64_t offset, uint32_t entry_size, uint32_t count, bool scrambled);
  // The 0-based data pages first and last (equal or adjacent) that can hold records equal to the key; false when
  // the index is empty or the key sorts before the first page.
  bool FindPages(fsr::ByteRange key, const FsrKey& descriptor, uint32_t& first, uint32_t& last) const;
  void Clear();
  uint32_t EntryCount() const { return m_entry_size == 0 ? 0 : static_cast<uint32_t>(m_block.size() / m_entry_size); }
  fsr::ByteRange Entry(uint32_t i) const { return {m_block.data() + size_t{i} * m_entry_size, m_entry_size}; }

 private:
  std::vector<uint8_t> m_block;
  uint32_t m_entry_size = 0;
};
