// Pooled files mapped into memory as a whole: the handheld reads its read-only tables this way. The file is one
// view, shared by every reader, and occupies one cache entry at page 0 whatever page is asked for; readers address
// their table pages inside that view (the unit size is the table's page size, the page size the file size). The
// view costs the cache kChargedBytes, so the budget is left to paged files, whose pages are heap buffers.
//
// A mapped file is always read-only and must exist. A mapping that cannot be made is reported once per file
// through the layer's non-blocking message box and the pool answers no file; a view that cannot be mapped later
// is reported once per file and the page is absent (the cache's retries stay bounded), so the reader's cursor ends.
//
// The view carries no dirty byte after the page: nothing may mark a mapped page dirty, and the file never writes
// its pages back.
//
// Readers that address the file in units of the block size read unit slices (GetUnit): each a page of its own
// inside the one view, never past the file's end.
//
// The handheld's page cache treats a view that cannot be mapped as a shortage of memory: it writes
// "NO_MEMORY_IN_CACHE", unmaps every idle view and page, and tries once more (lru_cache.h). ScopedViewFaults makes
// views fail on purpose so that tests can walk that path.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/counted_lock.h"
#include "foundation/lru_cache.h"
#include "foundation/paged_file.h"
#include "platform/kernel/types.h"

class MappedPooledFile : public PagedFile {
 public:
  // What one cached view costs the cache's budget.
  static constexpr uint32_t kChargedBytes = 12;

  MappedPooledFile(LRUCache* cache, const std::string& name, uint32_t block_size);
  ~MappedPooledFile() override;
  MappedPooledFile(const MappedPooledFile&) = delete;
  MappedPooledFile& operator=(const MappedPooledFile&) = delete;

  // Opens the file read-only for mapping with the share-table index (0 none, 1 read, 2 read and write, 3 read,
  // write and delete) and creates the mapping. The page count becomes the whole blocks in the file. True when
  // mapped; a file that cannot be opened stays closed silently, a mapping that cannot be made is reported.
  bool OpenMapping(uint32_t share);
  // The same for a reader that addresses whole units only: a file that is empty or not a whole number of blocks is
  // left closed without a report (NotWholeUnits() then says so), for the caller to read it paged instead, where
  // the missing bytes of a cut last page read as zeros; a view has no bytes there.
  bool OpenMappingOfWholeUnits(uint32_t share);
  bool NotWholeUnits() const { return m_not_whole_units; }

  // The file size once mapped (0 when closed).
  uint32_t PageSize() const override { return m_size; }
  uint32_t UnitSize() const override { return m_block_size; }
  const std::string& Name() const override { return m_name; }
  // Maps the whole file; null (reported once per file) when the view cannot be made. The observer's AfterRead
  // sees the view.
  uint8_t* ReadPage(uint32_t page) override;
  // Unmaps the view after the observer's BeforeWrite; never writes.
  void WritePage(uint8_t* data, uint32_t page) override;
  void Close() override;
  bool IsOpen() const override { return m_open.load(std::memory_order_acquire); }
  uint32_t PageCount() const override { return m_page_count.load(std::memory_order_acquire); }
  void SetPageCount(uint32_t count) override { m_page_count.store(count, std::memory_order_release); }
  // The one view at cache key (file, 0), for any page.
  CachedPagePtr GetPage(uint32_t page) override;
  // A slice of the view for a unit that lies wholly inside the file; empty past the last whole unit.
  CachedPagePtr GetUnit(uint32_t unit) override;
  void SetObserver(const PageObserverPtr& observer) override;
  uint32_t ChargedSize() const override { return kChargedBytes; }
  void DetachFromCache() override { m_cache.store(nullptr, std::memory_order_release); }
  bool IsOneView() const override { return true; }

 private:
  bool Map(uint32_t share, bool whole_units);
  void ReportOnce(const std::string& text);

  std::atomic<LRUCache*> m_cache;
  uint32_t m_block_size;
  std::string m_name;
  PageObserverPtr m_observer;
  HANDLE m_file = INVALID_HANDLE_VALUE;
  HANDLE m_mapping = nullptr;
  uint32_t m_size = 0;
  std::atomic<uint32_t> m_page_count{0};
  std::atomic<bool> m_open{false};
  std::atomic<bool> m_reported{false};
  bool m_not_whole_units = false;
  // Guards the handles against a Close racing a ReadPage on another thread.
  mutable CountedLock m_lock;
};

// While one lives, the views that mapped pooled files make fail with ERROR_NOT_ENOUGH_MEMORY from the `first`-th
// attempt on (1 is the next one), `count` attempts in a row; Attempts() counts every attempt made meanwhile. For
// tests of the paths a lasting or passing shortage of address space takes; one at a time, process-wide.
class ScopedViewFaults {
 public:
  ScopedViewFaults(uint32_t first, uint32_t count);
  ~ScopedViewFaults();
  ScopedViewFaults(const ScopedViewFaults&) = delete;
  ScopedViewFaults& operator=(const ScopedViewFaults&) = delete;

  uint32_t Attempts() const;
};
