// Page cache over paged files: fixed-size pages keyed by (file, page number), a byte budget, a last-page fast path
// and second-chance eviction of pages nobody holds. One cache serves every file of a file pool and is shared by all
// threads that read the pool's tables; the handheld's memory-mapped table storage uses the same cache with its own
// failure policy.
//
// Eviction: the pages stand on a list in the order they were loaded or last given a second chance. A hit only marks
// its page in the index (the slot the lookup reads anyway), so a query that reaches a few pages of a warm cache pays
// one lookup per page and touches neither the list nor any other page's entry. Eviction takes the oldest page nobody
// holds: a marked page there loses its mark and moves to the newest end instead, so a page asked for since it last
// reached the oldest end stays, as under least-recently-used eviction; pages in use stay where they are.
//
// Invariants (checked by InvariantsHold): every map entry is on the list exactly once and the other way round, and
// its slot names its page; Size() is the sum of the charged sizes of the cached pages. The cache holds one count of
// every cached page; a page whose count is 2 or more is in use and is never evicted. Builds with asserts check them
// after every kDefaultInvariantCheckPeriod-th operation that changes the cache, so every test that reads through a
// pool checks its cache without paying a walk of the cache per page; the cache's own tests and fuzz targets check
// after each.
//
// Locking: every operation takes the cache lock. Page write-back of an evicted page runs inside it; the write-back
// of a page released by its last holder runs on that holder's thread without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/counted_lock.h"
#include "foundation/paged_file.h"
#include "foundation/xlru_cache.h"

struct PageKey {
  PagedFile* file;
  uint32_t page;
  friend bool operator==(const PageKey&, const PageKey&) = default;
};

class LRUCache {
 public:
  // Bounds the handheld's retries for a page that cannot be allocated: 1000 tries with ten 1-second pauses is long
  // enough for a transient shortage; after that the failure is visible instead of a hang.
  static constexpr uint32_t kMaxLoadRetries = 1000;
  // A view of a mapped file is tried twice: what can give it address space back is unmapping the idle views, which
  // the first failure does; waiting does not, and the reader of an absent view ends cleanly.
  static constexpr uint32_t kMaxViewAttempts = 2;
  // Often enough that a broken list or index shows within a test's first few thousand page reads, rare enough that
  // the walk over the cache stays a small share of a debug build's page fetch.
  static constexpr uint32_t kDefaultInvariantCheckPeriod = 1024;

  explicit LRUCache(uint32_t capacity_bytes, CacheFailurePolicy policy = CacheFailurePolicy::kThrow);
  ~LRUCache();
  LRUCache(const LRUCache&) = delete;
  LRUCache& operator=(const LRUCache&) = delete;

  // The page through the cache, read with the file's ReadPage when absent. Throws six::XLRUCache code 0 (kThrow)
  // when the new page pushes the size over the budget and every other page is in use; the new page is then not
  // kept. Empty when the page's data cannot be had. A budget of 0 keeps nothing: each Get reads its own copy of the
  // page (the reader of a table read once from front to back), handed back to the file when released.
  CachedPagePtr Get(const PageKey& key);
  CachedPagePtr Get(PagedFile* file, uint32_t page) { return Get(PageKey{file, page}); }

  // Changes the budget and evicts down to it. Throws code 0 (kThrow) when it cannot; answers false (kReport).
  bool SetCapacity(uint32_t bytes);
  uint32_t Capacity() const;
  uint32_t Size() const;
  size_t PageCount() const;

  // Evicts pages nobody holds, oldest first, until the size is within the budget; false when it cannot.
  bool MakeRoom();
  // Evicts every page nobody holds; true when the cache is then empty.
  bool Flush();
  // Removes every cached page of the files with this name (compared without regard to case) and subtracts their
  // sizes; true when none of them was in use. Pages in use stay valid for their holders and are handed back when
  // released.
  bool DropFile(const std::string& name);
  // The same for one file.
  bool DropFile(const PagedFile* file);

  CountedLock& Lock() { return m_lock; }
  CacheFailurePolicy Policy() const { return m_policy; }
  bool InvariantsHold() const;
  // Asserts InvariantsHold after every `operations`-th changing operation (0 is taken as 1); no effect without
  // asserts.
  void SetInvariantCheckPeriod(uint32_t operations);

 private:
  struct Entry {
    PageKey key;
    CachedPagePtr page;
    Entry* newer = nullptr;
    Entry* older = nullptr;
  };
  // A slot of the index: the key beside the page's count, its bytes and the second-chance mark, so that a hit reads
  // one slot (or a few neighbours) and the page's count, and nothing else. An empty slot has no page.
  struct Slot {
    PagedFile* file;
    uint32_t page;
    uint32_t marked;  // asked for since the page last reached the oldest end of the list
    CachedPagePtr::Rep* rep;  // the entry's page; the entry holds the count
    const uint8_t* data;  // the page's bytes, fetched ahead for the caller that reads them next

    bool Holds(const PageKey& key) const { return rep != nullptr && file == key.file && page == key.page; }
  };

  // The index: open addressing with linear probing over a power-of-two table kept at most half full, so a lookup
  // costs the same however many pages are cached. Entries never move, so the list links stay valid when the table
  // grows.
  size_t Home(const PageKey& key) const;
  // The index of the key's slot; kNoSlot when the page is not cached.
  static constexpr size_t kNoSlot = SIZE_MAX;
  size_t SlotOf(const PageKey& key) const;
  void Insert(Entry* entry);
  void Erase(const PageKey& key);
  void Grow();

  void LinkNewest(Entry* entry);
  static void Unlink(Entry* entry);
  // Erases and frees the entry; the released count may write the page back. Returns whether the page was free.
  bool Remove(Entry* entry);
  // Entries come from chunks of consecutive ones, so the list neighbours an eviction relinks lie close together
  // instead of among the page buffers.
  Entry* NewEntry(const PageKey& key, CachedPagePtr page);
  void FreeEntry(Entry* entry);
  // Evicts the oldest page nobody holds, giving each marked page on the way its second chance; false when every
  // page is in use.
  bool EvictOne();
  uint8_t* LoadPage(const PageKey& key);
  CachedPagePtr MakePage(const PageKey& key);
  template <class Match>
  bool DropMatching(Match match);
  // Called with the lock held at the end of each operation that changed the cache.
  void CountChange();

  std::vector<Slot> m_slots;
  uint32_t m_slot_bits = 0;  // m_slots.size() == 1 << m_slot_bits once the first page is kept
  // The slot of the last page asked for: a reader that takes its records one by one asks for the same page again and
  // again. Slots move when others are erased or the table grows, so the slot is checked before it is trusted.
  size_t m_last_slot = 0;
  size_t m_entry_count = 0;
  std::vector<std::unique_ptr<Entry[]>> m_entry_chunks;
  Entry* m_free_entries = nullptr;  // linked through `older`
  Entry m_newest_end;  // Sentinels: m_newest_end.older is the newest entry, m_oldest_end.newer the oldest.
  Entry m_oldest_end;
  uint32_t m_capacity;
  uint32_t m_size = 0;
  CacheFailurePolicy m_policy;
  uint32_t m_check_period = kDefaultInvariantCheckPeriod;
  uint32_t m_changes_since_check = 0;
  mutable CountedLock m_lock;
};
