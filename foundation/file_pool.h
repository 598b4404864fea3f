// The file pool: opens each named file once, hands out counted paged files, and keeps the pages of all its files in
// one LRU page cache with a byte budget. The FSR and FSX tables, the RID spatial index, the index generators, the
// map compiler and the level engine read and write their files through a pool.
//
// Files:
// - Names are compared without regard to case (Windows-1252 case mapping); a second open of a name returns the file
//   of the first open, with its page size and modes.
// - Open and OpenArchived return PagedFilePtr: a PooledFile, or the archive-backed pooled file of the archive
//   binding, behind the same interface. Hold the pool for as long as you use its files and pages.
// - A file opened for writing (access index 1 or 2) gets a write-back observer: every page it reads is written back
//   when it leaves the cache. It is extended to at least one page when opened, and GetPage one past its end grows
//   it by a page of zeros.
// - A file opened read-only is never changed: GetPage past its end gives an empty page pointer, and bytes a short
//   read does not deliver read as 0.
// - OpenMapped, and OpenReadOnly on a pool that maps its read-only files (the handheld engine's), give one view of
//   the whole file (mapped_pooled_file.h); readers that take the file unit by unit (GetUnit) read it as if paged.
//
// Locks: the name lock guards the name set, the cache lock (LRUCache) the pages. Where both are needed the name
// lock comes first. Lock order with the layers above: engine lock, index-file-set lock, name lock, cache lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "foundation/counted_lock.h"
#include "foundation/lru_cache.h"
#include "foundation/paged_file.h"
#include "foundation/refcnt.h"
#include "platform/kernel/types.h"

// Sets the dirty byte of every page before it is handed back, so the whole file is written back page by page.
class WriteBackObserver : public PageObserver {
 public:
  explicit WriteBackObserver(uint32_t page_size) : m_page_size(page_size) {}
  void BeforeWrite(uint8_t* data, PagedFile* file, uint32_t page) override;

 private:
  uint32_t m_page_size;
};

// A file of a pool, paged through the pool's cache over a Win32 handle.
class PooledFile : public PagedFile {
 public:
  PooledFile(LRUCache* cache, const std::string& name, uint32_t page_size);
  // Closes the handle; a failure is reported on the debug output (a destructor must not throw).
  ~PooledFile() override;

  // Opens the handle with the mode-table indexes (raw_file.h) and FILE_FLAG_RANDOM_ACCESS; extends a writable file
  // to one page. True when open.
  bool OpenHandle(uint32_t creation, uint32_t access, uint32_t share);
  // Takes a handle its caller opened for reading (mode-table access index 0) as this file's; it closes with the
  // file. True when the handle is valid and the page size is not 0 (else the handle is closed).
  bool AdoptReadHandle(HANDLE handle);

  uint32_t PageSize() const override { return m_page_size; }
  uint32_t UnitSize() const override { return m_unit_size; }
  const std::string& Name() const override { return m_name; }
  uint8_t* ReadPage(uint32_t page) override;
  // Up to `count` bytes of the store from byte `position`, past the page cache and its observer (the bytes as the
  // file holds them); the count read, 0 when closed.
  uint32_t ReadBytes(uint64_t position, uint8_t* buffer, uint32_t count);
  void WritePage(uint8_t* data, uint32_t page) override;
  void Close() override;
  bool IsOpen() const override;
  uint32_t PageCount() const override { return m_page_count.load(std::memory_order_acquire); }
  void SetPageCount(uint32_t count) override { m_page_count.store(count, std::memory_order_release); }
  CachedPagePtr GetPage(uint32_t page) override;
  void SetObserver(const PageObserverPtr& observer) override;
  uint32_t ChargedSize() const override { return m_page_size; }

  bool IsWritable() const { return m_writable; }
  uint32_t Length() const { return m_length.load(std::memory_order_acquire); }
  void DetachFromCache() override { m_cache.store(nullptr, std::memory_order_release); }
  bool WriteFailed() const override { return m_write_failed.load(std::memory_order_acquire); }

  // Closes the file and releases the given count.
  static void CloseAndRelease(PagedFilePtr file);

 protected:
  // The byte store under the pages: the Win32 file functions here. A pooled file over another store (the archive
  // library's file functions) overrides these and keeps everything else: paging, growth, zero fill, write-back and
  // locking. Each is called with the I/O lock held. The destructor closes through the Win32 functions only, so an
  // override of StoreClose closes in its own destructor.
  virtual HANDLE OpenStore(uint32_t creation, uint32_t access, uint32_t share);
  virtual bool StoreSeek(HANDLE handle, uint64_t position);
  // Bytes read, 0 at the end or on failure.
  virtual uint32_t StoreRead(HANDLE handle, uint8_t* buffer, uint32_t count);
  // Fills `buffer` from byte `position` as far as the store reaches; the bytes read. Here one positional read of a
  // disk file; a handle that is no disk file is read through StoreSeek and StoreRead, as an override does.
  virtual uint32_t StoreReadAt(HANDLE handle, uint64_t position, uint8_t* buffer, uint32_t count);
  // StoreSeek, then StoreRead until `count` bytes or the end.
  uint32_t SeekAndRead(HANDLE handle, uint64_t position, uint8_t* buffer, uint32_t count);
  virtual bool StoreWrite(HANDLE handle, const uint8_t* buffer, uint32_t count);
  virtual uint32_t StoreLength(HANDLE handle);
  // StoreLength of a handle OpenStore (or the caller of AdoptReadHandle) opened just now: here the length the open
  // found, so taking a file asks the host nothing more.
  virtual uint32_t StoreLengthAtOpen(HANDLE handle);
  virtual bool StoreSetLength(HANDLE handle, uint32_t length);
  // Closes a valid handle and sets it to INVALID_HANDLE_VALUE in every case; false when the close failed.
  virtual bool StoreClose(HANDLE& handle);
  // For an override's destructor: closes the store under the I/O lock.
  void CloseStoreNow() {
    CountedLockGuard guard(m_io_lock);
    m_open.store(false, std::memory_order_release);
    StoreClose(m_handle);
  }

 private:
  // Makes the open m_handle the file's: its length, page count and write-back observer. Under the I/O lock.
  void TakeOpenHandle(bool writable);

  std::atomic<LRUCache*> m_cache;
  CacheFailurePolicy m_policy;  // The cache's: a failed Close throws code 2 on the desktop, is reported on the handheld.
  uint32_t m_page_size;
  uint32_t m_unit_size;
  std::string m_name;
  PageObserverPtr m_observer;
  HANDLE m_handle = INVALID_HANDLE_VALUE;
  std::atomic<uint32_t> m_length{0};
  std::atomic<uint32_t> m_page_count{0};
  bool m_writable = false;
  std::atomic<bool> m_open{false};  // Read without the I/O lock on every GetPage.
  std::atomic<bool> m_write_failed{false};  // Sticky: set by the first page that could not be written back.
  // Serialises the seek-and-transfer pairs on the handle: pages of one file are read under the cache lock but
  // written back by whichever thread releases them last, and the growth of the file.
  mutable CountedLock m_io_lock;
};

// `file` as a plain pooled file (no archive or mapped one) open for reading only, else null: a file another reader
// of the pool opened, whose handle and length a new reader may take as they are.
PooledFile* SharedReadOnlyFile(const PagedFilePtr& file);

class FilePool;
class Win32RawFile;
using FilePoolPtr = six::RefCntPtr<FilePool>;

class FilePool {
 public:
  // A pool whose cache holds at most cache_kb KB.
  static FilePoolPtr Create(uint32_t cache_kb, CacheFailurePolicy policy = CacheFailurePolicy::kThrow);
  // A pool whose budget is given in bytes (the spatial index writer and the name-browser builder size theirs so).
  static FilePoolPtr CreateWithBytes(uint32_t cache_bytes, CacheFailurePolicy policy = CacheFailurePolicy::kThrow);
  // Writes back every page nobody holds and closes the files nobody else holds; files still held elsewhere close
  // with their last count.
  ~FilePool();
  FilePool(const FilePool&) = delete;
  FilePool& operator=(const FilePool&) = delete;

  // The file of this name (case-insensitive), opened with the mode-table indexes (creation, access, share) and
  // the page size when the pool does not hold it yet. Empty when it cannot be opened or the page size is 0.
  PagedFilePtr Open(const std::string& name, uint32_t creation, uint32_t access, uint32_t share, uint32_t page_size);

  // The file of this name read-only over the handle of `file`, which its caller opened for reading and through
  // which it may have read a header, so that the file is opened once: the pool takes the handle (`file` is closed
  // then) when it does not hold the name yet, else it answers its own file and `file` stays open. Empty when the
  // page size is 0 or `file` is not open.
  PagedFilePtr OpenReadOnlyFrom(const std::string& name, Win32RawFile& file, uint32_t page_size);

  // The file of this name mapped into memory as a whole, read-only whatever the caller asks (MappedPooledFile),
  // with the share-table index and the block size its readers address pages by; the pool's file of this name
  // when it holds one. Empty when the file cannot be opened or mapped (a mapping failure is reported) or the block
  // size is 0.
  PagedFilePtr OpenMapped(const std::string& name, uint32_t share, uint32_t block_size);

  // A read-only file that must exist, read in units of `unit_size` bytes: mapped whole (OpenMapped) when the pool
  // maps its read-only files, else paged (Open). A file that is empty or not a whole number of units is paged
  // either way, without a report: its cut last page reads with zeros after its bytes, which a view cannot give.
  // Its readers address it through GetUnit, so they read both kinds alike. The pool's file of this name when it
  // holds one; empty when the file cannot be opened.
  PagedFilePtr OpenReadOnly(const std::string& name, uint32_t share, uint32_t unit_size);
  // Whether OpenReadOnly (and the tables' plain opens) map files. The handheld engine's pools do; the others page.
  bool MapsReadOnlyFiles() const { return m_maps_read_only.load(std::memory_order_acquire); }
  void SetMapsReadOnlyFiles(bool mapped) { m_maps_read_only.store(mapped, std::memory_order_release); }
  // Whether a read-only open of this 8-bit name maps it: the pool maps read-only files and the mapping's wide path
  // names the same host file as the name does.
  bool MapsReadOnlyFile(const std::string& name) const;

  // The archive binding installs the maker of archive-backed pooled files here; without one, OpenArchived opens
  // plain files like Open. The maker returns an open file or an empty pointer.
  using ArchivedFileMaker = std::function<PagedFilePtr(LRUCache* cache, const std::string& name, uint32_t creation,
                                                       uint32_t access, uint32_t share, uint32_t page_size)>;
  static void SetArchivedFileMaker(ArchivedFileMaker maker);
  PagedFilePtr OpenArchived(const std::string& name, uint32_t creation, uint32_t access, uint32_t share,
                            uint32_t page_size);

  // Drops every cached page of the file, closes it when none was in use, and forgets it in every case. True when
  // all its pages were free. A page still held is written back when released.
  bool CloseFile(const PagedFilePtr& file);
  // Forgets one file without touching its pages (the table close does DropFile first).
  void EraseEntry(const PagedFilePtr& file);
  // The pool's file of this name, empty when it holds none.
  PagedFilePtr Find(const std::string& name);
  size_t FileCount();

  LRUCache& Cache() { return m_cache; }
  uint32_t CacheKB();
  void SetCacheKB(uint32_t kb);
  CountedLock& NameLock() { return m_name_lock; }

 private:
  FilePool(uint32_t cache_bytes, CacheFailurePolicy policy);
  // Case-insensitive order of names, the order of the name set.
  struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  PagedFilePtr OpenWith(const std::string& name, const std::function<PagedFilePtr()>& make);
  // A new pooled file of this pool opened by `open`; empty when the page size is 0 or it does not open.
  PagedFilePtr NewPooledFile(const std::string& name, uint32_t page_size,
                             const std::function<bool(PooledFile&)>& open);

  std::map<std::string, PagedFilePtr, NameLess> m_files;
  LRUCache m_cache;
  CountedLock m_name_lock;
  std::atomic<bool> m_maps_read_only{false};
};
