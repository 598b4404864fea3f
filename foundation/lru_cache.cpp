// Page cache over paged files: LRU eviction of pages nobody holds, byte budget, failure policy per build flavour.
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

}  // namespace

LRUCache::LRUCache(uint32_t capacity_bytes, CacheFailurePolicy policy) : m_capacity(capacity_bytes), m_policy(policy) {
  m_newest_end.older = &m_oldest_end;
  m_oldest_end.newer = &m_newest_end;
}

LRUCache::~LRUCache() {
  CountedLockGuard guard(m_lock);
  // Releases the cache's counts; pages still held elsewhere go back to their files when released.
  m_entries.clear();
  m_newest_end.older = &m_oldest_end;
  m_oldest_end.newer = &m_newest_end;
  m_size = 0;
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

bool LRUCache::Remove(EntryMap::iterator position) {
  Entry& entry = position->second;
  const bool was_free = entry.page.UseCount() < 2;
  if (entry.newer != nullptr) Unlink(&entry);
  m_size -= entry.key.file->ChargedSize();
  // Erasing releases the cache's count: a free page goes back to its file here, a held one when released.
  m_entries.erase(position);
  return was_free;
}

bool LRUCache::EvictOne() {
  for (Entry* entry = m_oldest_end.newer; entry != &m_newest_end; entry = entry->newer) {
    if (entry->page.UseCount() < 2) {
      Remove(m_entries.find(entry->key));
      return true;
    }
  }
  return false;
}

bool LRUCache::MakeRoom() {
  CountedLockGuard guard(m_lock);
  while (m_size > m_capacity) {
    if (!EvictOne()) return false;
  }
  return true;
}

uint8_t* LRUCache::LoadPage(const PageKey& key) {
  uint8_t* data = key.file->ReadPage(key.page);
  if (data != nullptr || m_policy == CacheFailurePolicy::kThrow) return data;
  for (uint32_t attempt = 1; attempt < kMaxLoadRetries && data == nullptr; ++attempt) {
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
    // The file takes its data back without writing it.
    data[key.file->PageSize()] = 0;
    key.file->WritePage(data, key.page);
  }
  return page;
}

CachedPagePtr LRUCache::Get(const PageKey& key) {
  CountedLockGuard guard(m_lock);
  Entry* newest = m_newest_end.older;
  if (newest != &m_oldest_end && newest->key == key) return newest->page;

  auto position = m_entries.find(key);
  if (position != m_entries.end()) {
    Unlink(&position->second);
  } else {
    CachedPagePtr page = MakePage(key);
    if (!page || m_capacity == 0) return page;
    position = m_entries.emplace(key, Entry{key, std::move(page)}).first;
    m_size += key.file->ChargedSize();
    if (m_size > m_capacity) {
      // The new page is not on the recency list yet, so it cannot be chosen for eviction.
      bool made_room = true;
      while (m_size > m_capacity && made_room) made_room = EvictOne();
      if (!made_room && m_policy == CacheFailurePolicy::kThrow) {
        // Not kept: a page in the map but off the recency list would be unreachable for eviction.
        m_size -= key.file->ChargedSize();
        m_entries.erase(position);
        RaiseStorageFailure(m_policy, six::XLRUCache::kCacheFull, "page cache full");
      }
    }
  }
  LinkNewest(&position->second);
  return position->second.page;
}

bool LRUCache::SetCapacity(uint32_t bytes) {
  CountedLockGuard guard(m_lock);
  m_capacity = bytes;
  while (m_size > m_capacity) {
    if (!EvictOne()) {
      RaiseStorageFailure(m_policy, six::XLRUCache::kCacheFull, "page cache cannot shrink");
      return false;
    }
  }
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
  return m_entries.size();
}

bool LRUCache::Flush() {
  CountedLockGuard guard(m_lock);
  while (EvictOne()) {
  }
  return m_entries.empty();
}

template <class Match>
bool LRUCache::DropMatching(Match match) {
  CountedLockGuard guard(m_lock);
  bool all_free = true;
  Entry* entry = m_newest_end.older;
  while (entry != &m_oldest_end) {
    Entry* older = entry->older;
    if (match(entry->key.file)) all_free = Remove(m_entries.find(entry->key)) && all_free;
    entry = older;
  }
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
    auto position = m_entries.find(entry->key);
    if (position == m_entries.end() || &position->second != entry) return false;
    if (!entry->page || entry->page->PageNumber() != entry->key.page) return false;
    charged += entry->key.file->ChargedSize();
    if (++listed > m_entries.size()) return false;
  }
  return listed == m_entries.size() && charged == m_size;
}
