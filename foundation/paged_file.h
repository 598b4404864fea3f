// The paged-file interface of the storage layer: a file read and written in fixed-size pages through a page cache.
// Pooled files (file_pool.h) and the archive-backed pooled files implement it; the FSR and FSX readers, the RID
// spatial index and the paged record cursors use only this interface.
//
// Page data is a heap buffer of page size + 1 bytes: the page, then a dirty byte (0 after reading; non-zero when the
// page must be written back when it leaves the cache). A page reaches its holders as a counted CachedPage; the last
// release hands the data back to its file (WritePage), which writes it when dirty and frees it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "foundation/refcnt.h"

class PagedFile;

// Hook of a paged file, called for every page read and before every page is handed back. Counted with the plain
// model: install it before the file is shared between threads, and keep it free of state that changes per call.
class PageObserver {
 public:
  virtual ~PageObserver() = default;
  virtual void AfterRead(uint8_t* data, PagedFile* file, uint32_t page) {
    (void)data, (void)file, (void)page;
  }
  virtual void BeforeWrite(uint8_t* data, PagedFile* file, uint32_t page) {
    (void)data, (void)file, (void)page;
  }
};
using PageObserverPtr = six::RefCntPtr<PageObserver, six::PlainModel>;

// One cached page: its data, its file and its page number. Destroying it (the last count) hands the data back to
// the file's WritePage. It keeps a count of its file when the file is counted (every file of a pool is), so a page
// never outlives the file it is written back to.
//
// A unit of a one-view file (PagedFile::GetUnit) is a slice: a page of its own over `unit size` bytes inside the
// view, numbered as the unit, holding a count of the view's page. It hands nothing back: the view goes back to its
// file with the last count of the view's page. A slice is never dirty (one-view files are read-only).
class CachedPage;
using CachedPagePtr = six::RefCntPtr<CachedPage>;

class CachedPage {
 public:
  CachedPage(uint8_t* data, PagedFile* file, uint32_t page);
  // A slice of `view` at byte `offset`, numbered `unit`.
  CachedPage(CachedPagePtr view, uint32_t offset, uint32_t unit);
  ~CachedPage();
  CachedPage(const CachedPage&) = delete;
  CachedPage& operator=(const CachedPage&) = delete;

  // The page bytes (PageSize() of the file), valid while the page is held.
  uint8_t* Data() const { return m_data; }
  PagedFile* File() const { return m_file; }
  uint32_t PageNumber() const { return m_page; }
  // Sets the dirty byte: the page is written back when it leaves the cache, also on a file without write-back
  // observer. Only for files opened for writing.
  void MarkDirty();
  bool IsDirty() const;

 private:
  uint8_t* m_data;
  PagedFile* m_file;
  uint32_t m_page;
  six::RefCntPtr<PagedFile> m_file_count;
  CachedPagePtr m_view;  // set for a slice only
};

class PagedFile {
 public:
  virtual ~PagedFile() = default;

  // Bytes per page.
  virtual uint32_t PageSize() const = 0;
  // The size that divides the file length into pages (the page size for pool files).
  virtual uint32_t UnitSize() const = 0;
  virtual const std::string& Name() const = 0;
  // New page data (page size + 1 bytes, dirty byte 0), observer's AfterRead already applied; null when no memory.
  // Bytes the file does not have read as 0.
  virtual uint8_t* ReadPage(uint32_t page) = 0;
  // Takes back page data: observer's BeforeWrite, then the page is written when its dirty byte is set; the data is
  // freed in every case. Null data is ignored.
  virtual void WritePage(uint8_t* data, uint32_t page) = 0;
  // Throws six::XLRUCache code 2 when the handle cannot be closed.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual uint32_t PageCount() const = 0;
  virtual void SetPageCount(uint32_t count) = 0;
  // The page through the cache. Empty when the page lies past the end of a file that may not grow (opened
  // read-only), when the file is closed or its pool is gone, or when no memory is left for the page.
  virtual CachedPagePtr GetPage(uint32_t page) = 0;
  // Unit `unit` as a page of its own, UnitSize() bytes, numbered `unit`: the page itself for a paged file, a slice
  // of the view for a one-view file (empty for a unit not wholly inside the file). Readers that address a file in
  // units of a fixed size read it through this, so the same code reads it paged and mapped.
  virtual CachedPagePtr GetUnit(uint32_t unit) { return GetPage(unit); }
  virtual void SetObserver(const PageObserverPtr& observer) = 0;
  // Bytes the cache charges for one page of this file.
  virtual uint32_t ChargedSize() const = 0;
  // The pool that pages this file is going away: later GetPage calls answer empty.
  virtual void DetachFromCache() {}
  // Whether a dirty page could not be written back. Write-back happens when a page leaves the cache, often in a
  // destructor, so the failure is kept here for the writer to ask before it trusts or publishes the file.
  virtual bool WriteFailed() const { return false; }
  // Whether the whole file is one page (a mapped file): its page size is the file size, its unit size the size
  // of the pages its readers address inside that one view.
  virtual bool IsOneView() const { return false; }

  // The representation of the counted pointer that holds this file, when it is held by one (set by whoever wraps
  // it, the pool). Pages use it to keep their file alive.
  void SetSelf(six::RefCntRep<PagedFile, six::MTModel>* self) { m_self = self; }
  six::RefCntPtr<PagedFile> Self() const { return six::RefCntPtr<PagedFile>::FromRep(m_self); }

 private:
  six::RefCntRep<PagedFile, six::MTModel>* m_self = nullptr;
};
using PagedFilePtr = six::RefCntPtr<PagedFile>;

inline CachedPage::CachedPage(uint8_t* data, PagedFile* file, uint32_t page)
    : m_data(data), m_file(file), m_page(page), m_file_count(file != nullptr ? file->Self() : PagedFilePtr()) {}

inline CachedPage::CachedPage(CachedPagePtr view, uint32_t offset, uint32_t unit)
    : m_data(view ? view->Data() + offset : nullptr),
      m_file(view ? view->File() : nullptr),
      m_page(unit),
      m_view(std::move(view)) {}

inline CachedPage::~CachedPage() {
  if (m_file != nullptr && !m_view) m_file->WritePage(m_data, m_page);
}

inline void CachedPage::MarkDirty() {
  if (m_data != nullptr && m_file != nullptr && !m_view) m_data[m_file->PageSize()] = 1;
}

inline bool CachedPage::IsDirty() const {
  return m_data != nullptr && m_file != nullptr && !m_view && m_data[m_file->PageSize()] != 0;
}
