#include "routing/network/page_cache.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "foundation/byte_order.h"
#include "platform/kernel/debug.h"
#include "routing/network/network_record.h"

const char* KWAException::what() const noexcept {
  return out_of_memory != 0 ? "network page cache: out of memory" : "network page cache: input/output error";
}

PageNode::PageNode(uint32_t size) : m_size(size), m_buffer(new uint8_t[size]()) {}

PageNode::~PageNode() = default;

uint8_t* PageNode::WriteAddress(uint32_t offset) {
  if (offset >= m_size) return nullptr;
  m_dirty = true;
  return m_buffer.get() + offset;
}

// ---- PageCache ---------------------------------------------------------------------------------------------------

PageCache::PageCache(uint32_t page_size, bool convert) : m_page_size(page_size), m_convert(convert) {}

PageCache::~PageCache() { DropAll(); }

void PageCache::Attach(std::unique_ptr<NetworkFileBackend> file) {
  m_file = std::move(file);
  m_file_size = 0;
  if (m_file == nullptr) return;
  m_file->Seek(0, 2);
  const long end = m_file->Tell();
  // A backend that cannot tell its length (an archived file) is read wherever asked; short reads still fail.
  if (end < 0) {
    m_file_size = std::numeric_limits<uint32_t>::max();
  } else {
    m_file_size = static_cast<uint64_t>(end) > std::numeric_limits<uint32_t>::max()
                      ? std::numeric_limits<uint32_t>::max()
                      : static_cast<uint32_t>(end);
  }
}

void PageCache::CloseFile() {
  if (m_file != nullptr && m_file->IsOpen()) m_file->Close();
  m_file.reset();
}

PageNode* PageCache::NewNode() {
  try {
    return new PageNode(m_page_size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

PageNode* PageCache::AllocateNode() {
  PageNode* node = NewNode();
  if (node != nullptr) ++m_page_count;
  return node;
}

PageNode* PageCache::GetPage(uint16_t page) {
  // A full check on every call would make each fetch a walk of the cache.
  assert(++m_fetches % 1024 != 0 || InvariantsHold());
  for (PageNode* node = m_bucket_head[page & 0xFF]; node != nullptr; node = node->m_bucket_next) {
    if (node->m_page != page) continue;
    if (node != m_lru_head) {
      UnlinkLru(node);
      PushLruHead(node);
    }
    return node;
  }

  // Addresses into the buffer about to be reused (or into the new page) change: cursors read their place again.
  NoteRecordMove();
  PageNode* node = nullptr;
  // With a budget of 0 the cache still works with one page object.
  if (m_page_count < m_budget || m_lru_tail == nullptr) node = AllocateNode();
  if (node == nullptr) {
    if (m_lru_tail == nullptr) {
      RaisePageFailure(PageFailure::kNoMemory);
      return nullptr;
    }
    node = m_lru_tail;
    EvictPage(node);  // may throw on a failed write-back: the victim then stays where it was
    UnlinkLru(node);
  }
  PushLruHead(node);
  node->m_page = page;
  LinkBucket(node);
  ReadPage(node, page);
  return node;
}

void PageCache::ReadPage(PageNode* node, uint16_t page) {
  const uint64_t position = static_cast<uint64_t>(page) * m_page_size;
  if (position < m_file_size) {
    ReadFromFile(node, page);
  } else {
    // Past the end: never the previous page's bytes, which would become network data or be written back.
    std::memset(node->m_buffer.get(), 0, m_page_size);
    if (GrowsFile()) {
      const uint64_t end = position + m_page_size;
      m_file_size = end > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                                : static_cast<uint32_t>(end);
    }
  }
  if (m_convert) ConvertPage(node, page);
  node->m_dirty = false;
}

bool PageCache::ReadFromFile(PageNode* node, uint16_t page) {
  const uint64_t position = static_cast<uint64_t>(page) * m_page_size;
  for (int attempt = 0;; ++attempt) {
    if (m_file != nullptr) {
      m_file->Seek(static_cast<long>(position), 0);
      if (m_file->ReadBlock(node->m_buffer.get(), m_page_size)) return true;
    }
    if (attempt >= kPageReadRetries) break;
    PauseBeforePageReadRetry();
  }
  // A partly read page must not become network data, nor be found again as if it held the page: it reads as
  // zeros and the next request reads the file again.
  std::memset(node->m_buffer.get(), 0, m_page_size);
  UnlinkBucket(node);
  node->m_dirty = false;
  RaisePageFailure(PageFailure::kRead);
  return false;
}

void PageCache::ConvertPage(PageNode* node, uint16_t page) {
  m_scratch.resize(m_page_size);
  if (!ExpandCompactPage(node->m_buffer.get(), m_scratch.data(), m_page_size, page) && !m_reported_overflow) {
    m_reported_overflow = true;
    char text[160];
    std::snprintf(text, sizeof text,
                  "Network page %u: its compact records do not fit into one page when expanded; read as empty",
                  static_cast<unsigned>(page));
    OutputDebugStringA(text);
  }
  std::memcpy(node->m_buffer.get(), m_scratch.data(), m_page_size);
}

void PageCache::EvictPage(PageNode* node) {
  if (node == nullptr) return;
  UnlinkBucket(node);
}

void PageCache::TrimToBudget(uint16_t pages) {
  m_budget = pages;
  while (m_page_count > pages && m_lru_tail != nullptr) {
    PageNode* node = m_lru_tail;
    EvictPage(node);
    UnlinkLru(node);
    delete node;
    --m_page_count;
  }
}

void PageCache::FlushAll() {
  while (m_lru_tail != nullptr) {
    PageNode* node = m_lru_tail;
    EvictPage(node);
    UnlinkLru(node);
    delete node;
  }
  m_page_count = 0;
}

void PageCache::DropAll() {
  while (m_lru_tail != nullptr) {
    PageNode* node = m_lru_tail;
    PageCache::EvictPage(node);
    UnlinkLru(node);
    delete node;
  }
  m_page_count = 0;
}

void PageCache::UnlinkBucket(PageNode* node) {
  if (!node->HoldsPage()) return;
  const size_t bucket = node->m_page & 0xFF;
  if (node->m_bucket_prev != nullptr) {
    node->m_bucket_prev->m_bucket_next = node->m_bucket_next;
  } else {
    m_bucket_head[bucket] = node->m_bucket_next;
  }
  if (node->m_bucket_next != nullptr) {
    node->m_bucket_next->m_bucket_prev = node->m_bucket_prev;
  } else {
    m_bucket_tail[bucket] = node->m_bucket_prev;
  }
  node->m_bucket_next = nullptr;
  node->m_bucket_prev = nullptr;
  node->m_page = PageNode::kNoPageHeld;
}

void PageCache::LinkBucket(PageNode* node) {
  const size_t bucket = node->m_page & 0xFF;
  node->m_bucket_prev = nullptr;
  node->m_bucket_next = m_bucket_head[bucket];
  if (m_bucket_head[bucket] != nullptr) {
    m_bucket_head[bucket]->m_bucket_prev = node;
  } else {
    m_bucket_tail[bucket] = node;
  }
  m_bucket_head[bucket] = node;
}

void PageCache::UnlinkLru(PageNode* node) {
  if (node->m_lru_prev != nullptr) {
    node->m_lru_prev->m_lru_next = node->m_lru_next;
  } else {
    m_lru_head = node->m_lru_next;
  }
  if (node->m_lru_next != nullptr) {
    node->m_lru_next->m_lru_prev = node->m_lru_prev;
  } else {
    m_lru_tail = node->m_lru_prev;
  }
  node->m_lru_next = nullptr;
  node->m_lru_prev = nullptr;
}

void PageCache::PushLruHead(PageNode* node) {
  node->m_lru_prev = nullptr;
  node->m_lru_next = m_lru_head;
  if (m_lru_head != nullptr) {
    m_lru_head->m_lru_prev = node;
  } else {
    m_lru_tail = node;
  }
  m_lru_head = node;
}

bool PageCache::InvariantsHold() const {
  uint32_t count = 0;
  const PageNode* previous = nullptr;
  for (const PageNode* node = m_lru_head; node != nullptr; node = node->m_lru_next) {
    if (node->m_lru_prev != previous || ++count > m_page_count) return false;
    if (node->HoldsPage()) {
      // In its bucket, and the only object holding its page.
      uint32_t holders = 0;
      bool found = false;
      for (const PageNode* other = m_bucket_head[node->m_page & 0xFF]; other != nullptr;
           other = other->m_bucket_next) {
        if (other == node) found = true;
        if (other->m_page == node->m_page) ++holders;
      }
      if (!found || holders != 1) return false;
    }
    previous = node;
  }
  if (previous != m_lru_tail || count != m_page_count) return false;
  for (size_t bucket = 0; bucket < 256; ++bucket) {
    const PageNode* back = nullptr;
    for (const PageNode* node = m_bucket_head[bucket]; node != nullptr; node = node->m_bucket_next) {
      if (node->m_bucket_prev != back || (node->m_page & 0xFF) != bucket || !node->HoldsPage()) return false;
      back = node;
    }
    if (back != m_bucket_tail[bucket]) return false;
  }
  return true;
}

// ---- WritablePageCache -------------------------------------------------------------------------------------------

WritablePageCache::~WritablePageCache() {
  try {
    FlushAll();
  } catch (const KWAException&) {
    // A destructor cannot throw: the failed write was the last chance for these pages.
    OutputDebugStringA("Network page cache: pages lost when the cache was closed (write error)");
    DropAll();
  }
}

void WritablePageCache::WritePage(PageNode* node) {
  if (node == nullptr || !node->m_dirty || !node->HoldsPage()) return;
  const uint64_t position = static_cast<uint64_t>(node->m_page) * PageSize();
  NetworkFileBackend* file = File();
  if (file != nullptr) file->Seek(static_cast<long>(position), 0);
  if (file == nullptr || !file->WriteBlock(node->m_buffer.get(), PageSize())) {
    RaisePageFailure(PageFailure::kWrite);
    return;
  }
  node->m_dirty = false;
  const uint64_t end = position + PageSize();
  if (end > FileSize()) {
    SetFileSize(end > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                            : static_cast<uint32_t>(end));
  }
}

void WritablePageCache::EvictPage(PageNode* node) {
  if (node == nullptr) return;
  if (!m_no_write_back) WritePage(node);
  PageCache::EvictPage(node);
}

// ---- Compact pages -----------------------------------------------------------------------------------------------

namespace {

bool ExpandRecords(const uint8_t* source, uint8_t* target, uint32_t page_size, uint16_t page) {
  // A later source record is its top byte only; the record is read as if its header word were the 4 bytes ending
  // with that byte, so that every offset of the layout rule holds for both forms.
  uint32_t source_start = 0;
  uint32_t header = LoadU32(source);
  uint32_t node_number = header & kMaxNodeNumber;
  uint32_t at = 0;
  for (;;) {
    const RecordHeader head{header};
    if (head.LinkCount() == 0) {
      StoreEndHeader(target + at, head.TopByte());
      return true;
    }
    const uint32_t entry_bytes = head.HasCompactEntries() ? kCompactLinkEntryBytes : kLinkEntryBytes;
    const auto layout = ComputeRecordLayout(source + source_start, page_size - source_start, entry_bytes);
    if (!layout) return false;
    const uint32_t n = layout->link_count;
    const uint32_t expanded = layout->size + n * (kLinkEntryBytes - entry_bytes);
    if (static_cast<uint64_t>(at) + expanded > page_size) return false;

    uint8_t* out = target + at;
    StoreU32(out, (node_number & kMaxNodeNumber) | (header & 0xFF000000u));
    const uint8_t* in = source + source_start;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* entry = in + layout->LinkEntryOffset(i);
      uint8_t* expanded_entry = out + kRecordHeaderBytes + kLinkEntryBytes * i;
      if (entry_bytes == kCompactLinkEntryBytes) {
        // The target offset counts from where this record lies after expansion.
        const int64_t position =
            static_cast<int64_t>(page) * page_size + at + static_cast<int64_t>(LoadI16(entry));
        ElementId target_id = ElementId::None();
        if (position >= 0 && position / page_size <= 0xFFFF) {
          target_id = ElementId{static_cast<uint16_t>(position / page_size),
                                static_cast<uint16_t>(position % page_size)};
        }
        StoreElementId(expanded_entry, target_id);
        std::memcpy(expanded_entry + 4, entry + 2, 4);
      } else {
        std::memcpy(expanded_entry, entry, kLinkEntryBytes);
      }
    }
    const uint32_t optional_from = layout->LinkEntryOffset(n);
    const uint32_t rest = layout->size - optional_from;  // turn block, rule block, upper word, link ids
    std::memcpy(out + kRecordHeaderBytes + kLinkEntryBytes * n, in + optional_from, rest);

    at += expanded;
    const uint32_t next_top = source_start + layout->size;
    if (next_top >= page_size) return true;
    header = static_cast<uint32_t>(source[next_top]) << 24;
    // A full target ends the page; a record still waiting in the source would be lost, so the page does not fit.
    if (page_size - at < 4) return RecordHeader{header}.LinkCount() == 0;
    source_start = next_top - 3;
    ++node_number;
  }
}

}  // namespace

bool ExpandCompactPage(const uint8_t* source, uint8_t* target, uint32_t page_size, uint16_t page) {
  std::memset(target, 0, page_size);
  if (page_size < kRecordHeaderBytes) return false;
  if (ExpandRecords(source, target, page_size, page)) return true;
  std::memset(target, 0, page_size);
  return false;
}
