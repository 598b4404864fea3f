// Page cache over paged files: second-chance eviction of pages nobody holds, byte budget, failure policy per build
// flavour.
#include "foundation/lru_cache.h"

#include <cassert>

#include "foundation/xlru_cache.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/strings.h"
#include "platform/kernel/threads.h"

namespace {

// The handheld pauses after this many failed loads in a row.
constexpr uint32_t kRetriesBetweenPauses = 100;
constexpr DWORD kRetryPauseMs = 1000;
// The first table of the index; it doubles when it would be more than half full.
constexpr uint32_t kFirstSlotBits = 6;
// Fibonacci hashing: the top bits of the product spread dense page numbers of one file over the whole table.
constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;
constexpr size_t kEntriesPerChunk = 256;

}  // namespace

LRUCache::LRUCache(uint32_t capacity_bytes, CacheFailurePolicy policy) : m_capacity(capacity_bytes), m_policy(policy) {
  m_newest_end.older = &m_oldest_end;
  m_oldest_end.newer = &m_newest_end;
}

LRUCache::~LRUCache() {
  CountedLockGuard guard(m_lock);
  // Releases the cache's counts; pages still held elsewhere go back to their files when released.
  for (Entry* entry = m_newest_end.older; entry != &m_oldest_end;) {
    Entry* older = entry->older;
    FreeEntry(entry);
    entry = older;
  }
  m_slots.clear();
  m_entry_count = 0;
  m_newest_end.older = &m_oldest_end;
  m_oldest_end.newer = &m_newest_end;
  m_size = 0;
}

LRUCache::Entry* LRUCache::NewEntry(const PageKey& key, CachedPagePtr page) {
  if (m_free_entries == nullptr) {
    m_entry_chunks.push_back(std::make_unique<Entry[]>(kEntriesPerChunk));
    Entry* chunk = m_entry_chunks.back().get();
    for (size_t i = kEntriesPerChunk; i-- > 0;) {
      chunk[i].older = m_free_entries;
      m_free_entries = &chunk[i];
    }
  }
  Entry* entry = m_free_entries;
  m_free_entries = entry->older;
  *entry = Entry{key, std::move(page)};
  return entry;
}

void LRUCache::FreeEntry(Entry* entry) {
  // Releasing the cache's count: a free page goes back to its file here, a held one when released.
  entry->page.Reset();
  entry->key = PageKey{};
  entry->newer = nullptr;
  entry->older = m_free_entries;
  m_free_entries = entry;
}

size_t LRUCache::Home(const PageKey& key) const {
  const uint64_t mixed = (reinterpret_cast<uintptr_t>(key.file) * kGolden + key.page) * kGolden;
  return static_cast<size_t>(mixed >> (64 - m_slot_bits));
}

size_t LRUCache::SlotOf(const PageKey& key) const {
  if (m_slots.empty()) return kNoSlot;
  const size_t mask = m_slots.size() - 1;
  for (size_t i = Home(key);; i = (i + 1) & mask) {
    const Slot& slot = m_slots[i];
    if (slot.rep == nullptr) return kNoSlot;
    if (slot.file == key.file && slot.page == key.page) return i;
  }
}

void LRUCache::Insert(Entry* entry) {
  if ((m_entry_count + 1) * 2 > m_slots.size()) Grow();
  const size_t mask = m_slots.size() - 1;
  size_t i = Home(entry->key);
  while (m_slots[i].rep != nullptr) i = (i + 1) & mask;
  m_slots[i] = Slot{entry->key.file, entry->key.page, 0, entry->page.GetRep(), entry->page->Data()};
  m_last_slot = i;
  ++m_entry_count;
}

void LRUCache::Erase(const PageKey& key) {
  const size_t mask = m_slots.size() - 1;
  size_t hole = Home(key);
  while (m_slots[hole].rep != nullptr && !m_slots[hole].Holds(key)) hole = (hole + 1) & mask;
  if (m_slots[hole].rep == nullptr) return;
  // Backward shift: every later slot of the probe run whose home does not lie cyclically in (hole, slot] moves into
  // the hole, so no lookup ever stops early at it.
  for (size_t i = (hole + 1) & mask; m_slots[i].rep != nullptr; i = (i + 1) & mask) {
    const size_t home = Home(PageKey{m_slots[i].file, m_slots[i].page});
    const bool stays = hole < i ? (hole < home && home <= i) : (hole < home || home <= i);
    if (stays) continue;
    m_slots[hole] = m_slots[i];
    hole = i;
  }
  m_slots[hole] = Slot{};
  --m_entry_count;
}

void LRUCache::Grow() {
  std::vector<Slot> old = std::move(m_slots);
  m_slot_bits = old.empty() ? kFirstSlotBits : m_slot_bits + 1;
  m_slots.assign(size_t{1} << m_slot_bits, Slot{});
  const size_t mask = m_slots.size() - 1;
  for (const Slot& slot : old) {
    if (slot.rep == nullptr) continue;
    size_t i = Home(PageKey{slot.file, slot.page});
    while (m_slots[i].rep != nullptr) i = (i + 1) & mask;
    m_slots[i] = slot;
  }
}

void LRUCache::LinkNewest(Entry* entry) {
  Entry* previous_newest = m_newest_end.older;
  entry->newer = &m_newest_end;
  entry->older = previous_newest;
  previous_newest->newer = entry;
  m_newest_end.older = entry;
}

void LRUCache::Unlink(Entry* entry) {
  entry->newer->older = entry->older;
  entry->older->newer = entry->newer;
  entry->newer = nullptr;
  entry->older = nullptr;
}

void LRUCache::CountChange() {
#ifndef NDEBUG
  if (++m_changes_since_check >= m_check_period) {
    m_changes_since_check = 0;
    assert(InvariantsHold());
  }
#endif
}

void LRUCache::SetInvariantCheckPeriod(uint32_t operations) {
  CountedLockGuard guard(m_lock);
  m_check_period = operations == 0 ? 1 : operations;
  m_changes_since_check = 0;
}

bool LRUCache::Remove(Entry* entry) {
  const bool was_free = entry->page.UseCount() < 2;
  if (entry->newer != nullptr) Unlink(entry);
  m_size -= entry->key.file->ChargedSize();
  Erase(entry->key);
  FreeEntry(entry);
  return was_free;
}

bool LRUCache::EvictOne() {
  // A marked page loses its mark when it moves, and no hit marks a page while the lock is held here: the walk meets
  // each page at most twice.
  for (Entry* entry = m_oldest_end.newer; entry != &m_newest_end;) {
    Entry* newer = entry->newer;
    Slot& slot = m_slots[SlotOf(entry->key)];
    if (slot.marked != 0) {
      slot.marked = 0;
      if (newer == &m_newest_end) continue;  // already the newest: looked at again, now unmarked
      Unlink(entry);
      LinkNewest(entry);
    } else if (entry->page.UseCount() < 2) {
      Remove(entry);
      return true;
    }
    entry = newer;
  }
  return false;
}

bool LRUCache::MakeRoom() {
  CountedLockGuard guard(m_lock);
  bool made_room = true;
  while (m_size > m_capacity && made_room) made_room = EvictOne();
  CountChange();
  return made_room;
}

uint8_t* LRUCache::LoadPage(const PageKey& key) {
  uint8_t* data = key.file->ReadPage(key.page);
  if (data != nullptr || m_policy == CacheFailurePolicy::kThrow) return data;
  const uint32_t attempts = key.file->IsOneView() ? kMaxViewAttempts : kMaxLoadRetries;
  for (uint32_t attempt = 1; attempt < attempts && data == nullptr; ++attempt) {
    OutputDebugStringA("NO_MEMORY_IN_CACHE\n");
    while (EvictOne()) {
    }
    if (attempt % kRetriesBetweenPauses == 0) Sleep(kRetryPauseMs);
    data = key.file->ReadPage(key.page);
  }
  return data;
}

CachedPagePtr LRUCache::MakePage(const PageKey& key) {
  uint8_t* data = LoadPage(key);
  if (data == nullptr) return CachedPagePtr();
  CachedPagePtr page(new (std::nothrow) CachedPage(data, key.file, key.page));
  if (!page) {
    // The file takes its data back without writing it: a page just read has its dirty byte clear (a file that
    // hands out a read-only view has no dirty byte to write, so none is stored here).
    key.file->WritePage(data, key.page);
  }
  return page;
}

CachedPagePtr LRUCache::Get(const PageKey& key) {
  CountedLockGuard guard(m_lock);
  const size_t found = m_last_slot < m_slots.size() && m_slots[m_last_slot].Holds(key) ? m_last_slot : SlotOf(key);
  if (found != kNoSlot) {
    // A hit changes nothing the invariants speak of: it marks the page and hands out a count.
    m_last_slot = found;
    Slot& slot = m_slots[found];
    // The caller reads the page next: its first bytes come in while the count is taken.
    __builtin_prefetch(slot.data);
    slot.marked = 1;
    return CachedPagePtr::FromRep(slot.rep);
  }

  CachedPagePtr page = MakePage(key);
  if (!page || m_capacity == 0) return page;
  Entry* entry = NewEntry(key, std::move(page));
  Insert(entry);
  m_size += key.file->ChargedSize();
  if (m_size > m_capacity) {
    // The new page is not on the list yet, so it cannot be chosen for eviction.
    bool made_room = true;
    while (m_size > m_capacity && made_room) made_room = EvictOne();
    if (!made_room && m_policy == CacheFailurePolicy::kThrow) {
      // Not kept: a page in the map but off the list would be unreachable for eviction.
      m_size -= key.file->ChargedSize();
      Erase(key);
      FreeEntry(entry);
      CountChange();
      RaiseStorageFailure(m_policy, six::XLRUCache::kCacheFull, "page cache full");
    }
  }
  LinkNewest(entry);
  CountChange();
  return entry->page;
}

bool LRUCache::SetCapacity(uint32_t bytes) {
  CountedLockGuard guard(m_lock);
  m_capacity = bytes;
  while (m_size > m_capacity) {
    if (!EvictOne()) {
      CountChange();
      RaiseStorageFailure(m_policy, six::XLRUCache::kCacheFull, "page cache cannot shrink");
      return false;
    }
  }
  CountChange();
  return true;
}

uint32_t LRUCache::Capacity() const {
  CountedLockGuard guard(m_lock);
  return m_capacity;
}

uint32_t LRUCache::Size() const {
  CountedLockGuard guard(m_lock);
  return m_size;
}

size_t LRUCache::PageCount() const {
  CountedLockGuard guard(m_lock);
  return m_entry_count;
}

bool LRUCache::Flush() {
  CountedLockGuard guard(m_lock);
  while (EvictOne()) {
  }
  CountChange();
  return m_entry_count == 0;
}

template <class Match>
bool LRUCache::DropMatching(Match match) {
  CountedLockGuard guard(m_lock);
  bool all_free = true;
  Entry* entry = m_newest_end.older;
  while (entry != &m_oldest_end) {
    Entry* older = entry->older;
    if (match(entry->key.file)) all_free = Remove(entry) && all_free;
    entry = older;
  }
  CountChange();
  return all_free;
}

bool LRUCache::DropFile(const std::string& name) {
  return DropMatching([&name](const PagedFile* file) { return _mbsicmp(file->Name().c_str(), name.c_str()) == 0; });
}

bool LRUCache::DropFile(const PagedFile* file) {
  return DropMatching([file](const PagedFile* candidate) { return candidate == file; });
}

bool LRUCache::InvariantsHold() const {
  CountedLockGuard guard(m_lock);
  size_t listed = 0;
  uint64_t charged = 0;
  for (const Entry* entry = m_newest_end.older; entry != &m_oldest_end; entry = entry->older) {
    if (entry->older->newer != entry) return false;
    const size_t slot = SlotOf(entry->key);
    if (slot == kNoSlot || m_slots[slot].rep != entry->page.GetRep()) return false;
    if (!entry->page || m_slots[slot].data != entry->page->Data()) return false;
    if (!entry->page || entry->page->PageNumber() != entry->key.page) return false;
    charged += entry->key.file->ChargedSize();
    if (++listed > m_entry_count) return false;
  }
  return listed == m_entry_count && charged == m_size;
}
