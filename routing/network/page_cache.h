// Page cache over one page file: a bounded number of fixed-size pages kept in memory, found through 256 buckets on
// the low byte of the page number, evicted least recently used first, page objects reused in place. The network
// files own one or two read-only caches each; the optimiser and the node sort arrays write record page files
// through the writable form (kwa_record_file.h). A cache may expand pages stored in the compact (defragmented)
// form into the record layout of network_record.h as it reads them.
//
// Invariants (InvariantsHold): every page object is in the LRU list exactly once; a page object that holds a page
// is in exactly the bucket of that page's low byte and no two hold the same page; the page count is the length of
// the LRU list. One thread uses a cache at a time (the network files lock around it).
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "routing/network/network_flavour.h"

// The desktop build's page failure: out of memory, input/output error, and a third flag this layer leaves 0.
class KWAException : public std::exception {
 public:
  KWAException(bool out_of_memory, bool io_error) : out_of_memory(out_of_memory ? 1 : 0), io_error(io_error ? 1 : 0) {}
  const char* what() const noexcept override;

  uint8_t out_of_memory = 0;
  uint8_t io_error = 0;
  uint8_t reserved = 0;
};

// What PageNumber answers for a page object that holds no page. Page 0xFFFF itself is a page like any other, so
// the cache keeps "holds no page" apart from it.
inline constexpr uint16_t kNoPage = 0xFFFF;

// One cached page. The buffer is zero-filled when allocated.
class PageNode {
 public:
  explicit PageNode(uint32_t size);
  virtual ~PageNode();
  PageNode(const PageNode&) = delete;
  PageNode& operator=(const PageNode&) = delete;

  // The byte at `offset`, or null when the offset lies outside the page.
  const uint8_t* ReadAddress(uint32_t offset) const { return offset < m_size ? m_buffer.get() + offset : nullptr; }
  // As ReadAddress, and marks the page dirty.
  uint8_t* WriteAddress(uint32_t offset);

  uint16_t PageNumber() const { return HoldsPage() ? static_cast<uint16_t>(m_page) : kNoPage; }
  bool HoldsPage() const { return m_page != kNoPageHeld; }
  uint32_t Size() const { return m_size; }
  bool IsDirty() const { return m_dirty; }
  const uint8_t* Data() const { return m_buffer.get(); }

 private:
  friend class PageCache;
  friend class WritablePageCache;

  static constexpr uint32_t kNoPageHeld = 0xFFFFFFFF;
  uint32_t m_page = kNoPageHeld;
  uint32_t m_size;
  std::unique_ptr<uint8_t[]> m_buffer;
  bool m_dirty = false;
  PageNode* m_bucket_next = nullptr;
  PageNode* m_bucket_prev = nullptr;
  PageNode* m_lru_next = nullptr;  // towards the least recently used
  PageNode* m_lru_prev = nullptr;  // towards the most recently used
};

// A page of fixed-size records (16 or 6 bytes).
template <uint32_t kRecordSize>
class RecordPageNode : public PageNode {
 public:
  static constexpr uint32_t kRecordBytes = kRecordSize;
  using PageNode::PageNode;
  // Record i of the page, or null when it does not lie wholly inside the page.
  const uint8_t* Record(uint16_t i) const {
    return (static_cast<uint32_t>(i) + 1) * kRecordSize <= Size() ? ReadAddress(i * kRecordSize) : nullptr;
  }
  uint8_t* RecordForWrite(uint16_t i) {
    return (static_cast<uint32_t>(i) + 1) * kRecordSize <= Size() ? WriteAddress(i * kRecordSize) : nullptr;
  }
};

// The read-only cache: pages past the end of the file read as zeros and the file never grows.
class PageCache {
 public:
  // `convert`: every page read is expanded from the compact form.
  PageCache(uint32_t page_size, bool convert);
  virtual ~PageCache();
  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;

  // Keeps the file (the cache owns it from now on) and takes its length as the file size.
  void Attach(std::unique_ptr<NetworkFileBackend> file);
  // Closes and releases the file; the cache is left without one.
  void CloseFile();
  bool HasFile() const { return m_file != nullptr; }

  // The page object holding page `page`, now the most recently used. Null only in the handheld build when no page
  // object could be allocated or reused ("No Memory" reported); the desktop throws KWAException instead.
  PageNode* GetPage(uint16_t page);

  // Stores the budget; nothing is evicted (TrimToBudget does).
  void SetPageBudget(uint16_t pages) { m_budget = pages; }
  // Sets the budget and drops least recently used pages until the cache holds no more than it.
  void TrimToBudget(uint16_t pages);
  // Evicts every page (writing dirty ones back in the writable form) and deletes all page objects.
  void FlushAll();

  uint32_t PageSize() const { return m_page_size; }
  uint32_t FileSize() const { return m_file_size; }
  uint32_t PageCount() const { return m_page_count; }
  uint16_t PageBudget() const { return m_budget; }
  bool Converts() const { return m_convert; }

  bool InvariantsHold() const;

 protected:
  // A new page object of this cache's class; null when memory is short.
  virtual PageNode* NewNode();
  // Unlinks the page from its bucket (the writable form writes it back first).
  virtual void EvictPage(PageNode* node);
  // Whether a page past the end starts zero-filled and grows the file (writable) or reads as zeros (read-only).
  virtual bool GrowsFile() const { return false; }

  void ReadPage(PageNode* node, uint16_t page);
  // Drops every page without writing; used by the destructors.
  void DropAll();
  NetworkFileBackend* File() { return m_file.get(); }
  void SetFileSize(uint32_t size) { m_file_size = size; }

 private:
  void UnlinkBucket(PageNode* node);
  void LinkBucket(PageNode* node);
  void UnlinkLru(PageNode* node);
  void PushLruHead(PageNode* node);
  PageNode* AllocateNode();
  bool ReadFromFile(PageNode* node, uint16_t page);
  void ConvertPage(PageNode* node, uint16_t page);

  uint32_t m_page_size;
  bool m_convert;
  uint32_t m_file_size = 0;
  uint32_t m_page_count = 0;
  uint16_t m_budget = 0;
  PageNode* m_bucket_head[256] = {};
  PageNode* m_bucket_tail[256] = {};
  PageNode* m_lru_head = nullptr;
  PageNode* m_lru_tail = nullptr;
  std::unique_ptr<NetworkFileBackend> m_file;
  std::vector<uint8_t> m_scratch;  // the conversion's target page
  bool m_reported_overflow = false;
  uint32_t m_fetches = 0;
};

// The writable cache: dirty pages are written back when evicted or flushed (unless no-write-back is set), and a
// page past the end starts zero-filled and raises the file size to its end.
class WritablePageCache : public PageCache {
 public:
  using PageCache::PageCache;
  ~WritablePageCache() override;

  // Writes the page when it is dirty. A failed write is a page failure (thrown on the desktop).
  void WritePage(PageNode* node);
  // Evicted and flushed pages are dropped unwritten; a cache with this flag never grows its file.
  void SetNoWriteBack(bool on) { m_no_write_back = on; }
  bool NoWriteBack() const { return m_no_write_back; }

 protected:
  void EvictPage(PageNode* node) override;
  bool GrowsFile() const override { return !m_no_write_back; }

 private:
  bool m_no_write_back = false;
};

// A cache whose page objects are of class Node (PageNode for network files, RecordPageNode<16> or <6> for record
// page files); Base is PageCache or WritablePageCache.
template <class Node, class Base>
class PageCacheOf : public Base {
 public:
  using Base::Base;
  Node* GetPage(uint16_t page) { return static_cast<Node*>(Base::GetPage(page)); }

 protected:
  PageNode* NewNode() override;
};

template <class Node, class Base>
PageNode* PageCacheOf<Node, Base>::NewNode() {
  try {
    return new Node(this->PageSize());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

using NetworkPageCache = PageCacheOf<PageNode, PageCache>;
using WritableNetworkPageCache = PageCacheOf<PageNode, WritablePageCache>;
template <uint32_t kRecordSize>
using RecordPageCache = PageCacheOf<RecordPageNode<kRecordSize>, WritablePageCache>;

// ---- Compact pages -----------------------------------------------------------------------------------------------

// Expands page `page` of `page_size` bytes from the compact form in `source` into the record layout in `target`
// (both page_size bytes; target is overwritten wholly). Every write stays inside the target. False when the
// source's records do not fit into one page after expansion (target then all zeros: an empty page).
bool ExpandCompactPage(const uint8_t* source, uint8_t* target, uint32_t page_size, uint16_t page);
