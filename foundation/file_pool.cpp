// The file pool and its pooled files: one open file per name, pages through the pool's LRU cache.
#include "foundation/file_pool.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>

#include "foundation/mapped_pooled_file.h"
#include "foundation/raw_file.h"
#include "foundation/xlru_cache.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/strings.h"

namespace {

// Pooled files are opened with the random-access hint (flags index 2 of the mode tables).
constexpr uint32_t kRandomAccessFlags = 2;
// File offsets are 32-bit here: pages beyond 4 GB do not exist.
constexpr uint64_t kMaxFileLength = 0xFFFFFFFFull;

// Function-local statics, here and below, are built on first use, so a maker can be registered
// during another module's static initialisation.
std::mutex& ArchivedMakerMutex() {
  static std::mutex mutex;
  return mutex;
}

// One maker serves every pool of the process and is empty until SetArchivedFileMaker is called.
// Touch it with ArchivedMakerMutex held.
FilePool::ArchivedFileMaker& ArchivedMaker() {
  static FilePool::ArchivedFileMaker maker;
  return maker;
}

// A mapping opens its file through the wide functions, which resolve a rooted path inside the device root, while
// an 8-bit name resolves it from the host's root. A file is mapped only when both name the same host file; a level
// list given as a host path outside the device is read paged, as the narrow functions find it.
bool WidePathNamesTheSameFile(const std::string& name) {
  // With -1 as the length the count includes the terminator: "a.b" gives 4, and the text is cut
  // back to 3 below. A failed conversion answers false, which sends the file to paged reading.
  const int chars = MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
  if (chars <= 0) return false;
  std::u16string wide(static_cast<size_t>(chars), u'\0');
  MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide.data(), chars);
  wide.resize(static_cast<size_t>(chars - 1));
  const std::string narrow_host = platform::HostPathA(name);
  return !narrow_host.empty() && platform::HostPathW(wide) == narrow_host;
}

}  // namespace

// Marks the page in the extra byte behind its data, which WritePage tests next. With this observer
// every page of a writable file is written when it is handed back, changed or not.
void WriteBackObserver::BeforeWrite(uint8_t* data, PagedFile* file, uint32_t page) {
  (void)file, (void)page;
  if (data != nullptr) data[m_page_size] = 1;
}

// The policy is copied because the file can outlive the pool and its cache. The observer
// allocation may yield null, hence the tests before each use.
PooledFile::PooledFile(LRUCache* cache, const std::string& name, uint32_t page_size)
    : m_cache(cache), m_policy(cache != nullptr ? cache->Policy() : CacheFailurePolicy::kThrow), m_page_size(page_size), m_unit_size(page_size), m_name(name),
      m_observer(new (std::nothrow) PageObserver()) {}

PooledFile::~PooledFile() {
  CountedLockGuard guard(m_io_lock);
  // A destructor must not throw: a failed close is reported whatever the build.
  if (!CloseRawHandle(m_handle)) {
    RaiseStorageFailure(CacheFailurePolicy::kReport, six::XLRUCache::kCloseFailed, ("closing " + m_name).c_str());
  }
}

// A page size of 0 is refused before opening because TakeOpenHandle divides by it. An access of 0
// means read-only; any other value makes the file writable.
bool PooledFile::OpenHandle(uint32_t creation, uint32_t access, uint32_t share) {
  CountedLockGuard guard(m_io_lock);
  if (m_page_size == 0) return false;
  m_handle = OpenStore(creation, access, share);
  if (m_handle == INVALID_HANDLE_VALUE) return false;
  TakeOpenHandle(access != 0);
  return true;
}

// Takes the handle over in every case: a refused one is closed here, so the caller must not close
// it again.
bool PooledFile::AdoptReadHandle(HANDLE handle) {
  CountedLockGuard guard(m_io_lock);
  if (m_page_size == 0 || handle == INVALID_HANDLE_VALUE || handle == nullptr) {
    CloseRawHandle(handle);
    return false;
  }
  m_handle = handle;
  TakeOpenHandle(false);
  return true;
}

// Both callers hold m_io_lock. Sets up the observer and the sizes, and publishes the file as open
// at the end.
void PooledFile::TakeOpenHandle(bool writable) {
  m_writable = writable;
  // The plain observer would leave the write flag at 0, and WritePage would then discard the pages
  // of a writable file.
  if (m_writable) m_observer = PageObserverPtr(new (std::nothrow) WriteBackObserver(m_page_size));
  uint32_t length = StoreLengthAtOpen(m_handle);
  // Every writable pool file has at least one page. A read-only file is never changed.
  if (m_writable && length < m_page_size) {
    if (StoreSetLength(m_handle, m_page_size)) length = m_page_size;
  }
  m_length.store(length, std::memory_order_release);
  // Whole pages only: 10000 bytes in pages of 4096 count as 2. GetPage still serves the partial
  // third page and raises the count to 3.
  m_page_count.store(length / m_page_size, std::memory_order_release);
  // Stored last with release order: a thread that sees the file open through IsOpen also sees the
  // length and page count stored before.
  m_open.store(true, std::memory_order_release);
}

bool PooledFile::IsOpen() const { return m_open.load(std::memory_order_acquire); }

// Null selects the neutral observer. On a writable file this replaces the write-back observer, so
// pages are written just when something else sets their flag byte.
void PooledFile::SetObserver(const PageObserverPtr& observer) {
  m_observer = observer ? observer : PageObserverPtr(new (std::nothrow) PageObserver());
}

// Returns a new buffer of one page plus a flag byte, which WritePage later frees, or null when
// memory runs out. A failed or short read still gives a page, filled up with zeros.
uint8_t* PooledFile::ReadPage(uint32_t page) {
  uint8_t* data = new (std::nothrow) uint8_t[static_cast<size_t>(m_page_size) + 1];
  if (data == nullptr) return nullptr;
  uint32_t filled = 0;
  {
    CountedLockGuard guard(m_io_lock);
    if (m_handle != INVALID_HANDLE_VALUE) {
      // The min keeps `filled` within the page whatever the store returns; otherwise the memset
      // length below would wrap. Page 2 of a 10000-byte file, with pages of 4096, gets 1808 bytes
      // and 2288 zeros.
      filled = std::min(StoreReadAt(m_handle, static_cast<uint64_t>(page) * m_page_size, data, m_page_size),
                        m_page_size);
    }
  }
  // What the file does not deliver reads as zeros, never as stale heap bytes.
  std::memset(data + filled, 0, m_page_size - filled);
  // Cleared before AfterRead, so an observer may already mark the page for writing.
  data[m_page_size] = 0;
  if (m_observer) m_observer->AfterRead(data, this, page);
  return data;
}

// Reads straight from the store, past the cache: changes in cached pages that are not yet written
// back do not show. Near the end it returns fewer bytes than asked.
uint32_t PooledFile::ReadBytes(uint64_t position, uint8_t* buffer, uint32_t count) {
  CountedLockGuard guard(m_io_lock);
  if (m_handle == INVALID_HANDLE_VALUE || buffer == nullptr) return 0;
  return std::min(StoreReadAt(m_handle, position, buffer, count), count);
}

// Takes ownership of `data` and frees it whether or not it is written. The buffer must come from
// ReadPage, since the flag byte behind the page is read and delete[] is used.
void PooledFile::WritePage(uint8_t* data, uint32_t page) {
  if (data == nullptr) return;
  if (m_observer) m_observer->BeforeWrite(data, this, page);
  if (data[m_page_size] != 0 && m_writable) {
    bool written = false;
    {
      CountedLockGuard guard(m_io_lock);
      // Seek and write share the handle's file position, so both run under one hold of the lock;
      // another thread's read in between could move it.
      written = m_handle != INVALID_HANDLE_VALUE &&
                StoreSeek(m_handle, static_cast<uint64_t>(page) * m_page_size) &&
                StoreWrite(m_handle, data, m_page_size);
    }
    // exchange returns the old value, so one failed page per file is logged, even when two threads
    // fail at once.
    if (!written && !m_write_failed.exchange(true, std::memory_order_acq_rel)) {
      OutputDebugStringA(("writing page " + std::to_string(page) + " of " + m_name + " failed\n").c_str());
    }
  }
  delete[] data;
}

// Cached pages are not written here, so they must be dropped or flushed first, as CloseFile and
// the pool's destructor do. m_open turns false before the handle goes, so GetPage refuses new
// requests. The failure report may throw, depending on the policy.
void PooledFile::Close() {
  CountedLockGuard guard(m_io_lock);
  m_open.store(false, std::memory_order_release);
  if (!StoreClose(m_handle)) {
    RaiseStorageFailure(m_policy, six::XLRUCache::kCloseFailed, ("closing " + m_name).c_str());
  }
}

// Makes sure the page exists, growing a writable file if needed, then fetches it through the
// cache. An empty pointer means closed, past the end, not growable or detached from the cache.
CachedPagePtr PooledFile::GetPage(uint32_t page) {
  if (!IsOpen()) return CachedPagePtr();
  // Computed in 64 bits: page 1048576 of 4096 bytes starts at exactly 4 GB, which would wrap to 0
  // in 32 bits.
  const uint64_t end = (static_cast<uint64_t>(page) + 1) * m_page_size;
  if (static_cast<uint64_t>(page) * m_page_size >= m_length.load(std::memory_order_acquire)) {
    // Past the end: a writable file grows by zero-filled pages to cover it; a read-only one has no such page.
    if (!m_writable || end > kMaxFileLength) return CachedPagePtr();
    CountedLockGuard guard(m_io_lock);
    if (m_handle == INVALID_HANDLE_VALUE) return CachedPagePtr();
    // Tested again under the lock, because another thread may have grown the file meanwhile. If
    // one needs page 5 and another has just added page 9, setting the length to 24576 would cut
    // the file back from 40960.
    if (end > m_length.load(std::memory_order_acquire)) {
      if (!StoreSetLength(m_handle, static_cast<uint32_t>(end))) return CachedPagePtr();
      m_length.store(static_cast<uint32_t>(end), std::memory_order_release);
    }
  }
  uint32_t count = m_page_count.load(std::memory_order_acquire);
  // Raises the count to page + 1 and never lowers it. A failed exchange reloads `count`, so the
  // loop ends once this or another thread has stored enough.
  while (count < page + 1 && !m_page_count.compare_exchange_weak(count, page + 1, std::memory_order_acq_rel)) {
  }
  // Loaded once, so the null test and the call use the same pointer even if the file is being
  // detached.
  LRUCache* cache = m_cache.load(std::memory_order_acquire);
  if (cache == nullptr) return CachedPagePtr();
  return cache->Get(this, page);
}

HANDLE PooledFile::OpenStore(uint32_t creation, uint32_t access, uint32_t share) {
  return OpenRawHandle(m_name.c_str(), access, share, creation, kRandomAccessFlags);
}

bool PooledFile::StoreSeek(HANDLE handle, uint64_t position) {
  LONG high = static_cast<LONG>(position >> 32);
  const DWORD low = SetFilePointer(handle, static_cast<LONG>(position & 0xFFFFFFFFu), &high, FILE_BEGIN);
  // 0xFFFFFFFF is also a valid low half of a position beyond 4 GB, so the last error has to decide
  // whether the seek failed.
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

// A failed read counts as 0 bytes, the same as the end of the file.
uint32_t PooledFile::StoreRead(HANDLE handle, uint8_t* buffer, uint32_t count) {
  DWORD got = 0;
  return ReadFile(handle, buffer, count, &got, nullptr) != FALSE ? got : 0;
}

uint32_t PooledFile::StoreReadAt(HANDLE handle, uint64_t position, uint8_t* buffer, uint32_t count) {
  DWORD got = 0;
  if (platform::ReadFileAt(handle, position, buffer, count, &got) != FALSE) return got;
  // For a handle the positioned read does not accept, the same bytes are fetched by seeking and
  // reading. Other errors return what arrived.
  if (GetLastError() == ERROR_INVALID_HANDLE) return SeekAndRead(handle, position, buffer, count);
  return got;
}

// Moves the handle's file position, so the caller must hold m_io_lock, as ReadPage and ReadBytes
// do. It loops because one read may deliver less than asked, and stops at the first that delivers
// nothing.
uint32_t PooledFile::SeekAndRead(HANDLE handle, uint64_t position, uint8_t* buffer, uint32_t count) {
  uint32_t filled = 0;
  if (!StoreSeek(handle, position)) return 0;
  while (filled < count) {
    const uint32_t got = StoreRead(handle, buffer + filled, count - filled);
    if (got == 0) break;
    filled += got;
  }
  return filled;
}

bool PooledFile::StoreWrite(HANDLE handle, const uint8_t* buffer, uint32_t count) {
  DWORD written = 0;
  return WriteFile(handle, buffer, count, &written, nullptr) != FALSE && written == count;
}

uint32_t PooledFile::StoreLength(HANDLE handle) {
  const DWORD length = GetFileSize(handle, nullptr);
  // A failed size query reads as an empty file.
  return length == INVALID_FILE_SIZE ? 0 : length;
}

uint32_t PooledFile::StoreLengthAtOpen(HANDLE handle) {
  uint64_t length = 0;
  if (platform::GetFileSizeAtOpen(handle, &length) == FALSE) return StoreLength(handle);
  // The low part, as StoreLength takes it from GetFileSize.
  const auto low = static_cast<DWORD>(length);
  return low == INVALID_FILE_SIZE ? 0 : low;
}

// The typeid test lets through exactly PooledFile: classes derived from it pass the dynamic_cast
// but are refused. The pointer is borrowed, so the caller must keep its own reference while using
// it.
PooledFile* SharedReadOnlyFile(const PagedFilePtr& file) {
  auto* pooled = dynamic_cast<PooledFile*>(file.Get());
  if (pooled == nullptr || typeid(*pooled) != typeid(PooledFile) || pooled->IsWritable() || !pooled->IsOpen()) {
    return nullptr;
  }
  return pooled;
}

bool PooledFile::StoreSetLength(HANDLE handle, uint32_t length) { return SetRawHandleLength(handle, length); }

bool PooledFile::StoreClose(HANDLE& handle) { return CloseRawHandle(handle); }

// Taken by value so that this reference keeps the file alive throughout Close.
void PooledFile::CloseAndRelease(PagedFilePtr file) {
  if (file) file->Close();
}

// Ignores case, so "Map.net" and "MAP.NET" share one entry and one open file. Paths are not
// normalised: two spellings of one path are two entries.
bool FilePool::NameLess::operator()(const std::string& a, const std::string& b) const {
  return _mbsicmp(a.c_str(), b.c_str()) < 0;
}

FilePool::FilePool(uint32_t cache_bytes, CacheFailurePolicy policy) : m_cache(cache_bytes, policy) {}

FilePoolPtr FilePool::Create(uint32_t cache_kb, CacheFailurePolicy policy) {
  // Multiplied in 64 bits and capped: 4194304 KB would be exactly 4 GB and wrap to a cache of 0
  // bytes.
  const uint64_t bytes = static_cast<uint64_t>(cache_kb) * 1024;
  return CreateWithBytes(bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes), policy);
}

FilePoolPtr FilePool::CreateWithBytes(uint32_t cache_bytes, CacheFailurePolicy policy) {
  return FilePoolPtr(new (std::nothrow) FilePool(cache_bytes, policy));
}

// The order matters: pages are flushed while the files are still open, then each file is detached
// from the cache that is about to vanish, and then it is closed.
FilePool::~FilePool() {
  CountedLockGuard names(m_name_lock);
  {
    CountedLockGuard pages(m_cache.Lock());
    m_cache.Flush();
  }
  for (auto& [name, file] : m_files) {
    file->DetachFromCache();
    // Files held elsewhere (by a page still in use) close with their last count.
    if (file.UseCount() == 1) {
      // Close may throw under the throwing policy, which a destructor must not let out, so the
      // failure is reported and the remaining files are still closed.
      try {
        file->Close();
      } catch (const six::XLRUCache& error) {
        RaiseStorageFailure(CacheFailurePolicy::kReport, error.GetCode(), ("closing " + name).c_str());
      }
    }
  }
  m_files.clear();
}

// The common path of every open. A name already open returns the existing file, whatever page
// size, access or sharing is asked for now. `make` runs under the name lock, so two threads cannot
// create the same file twice; a failed open is not stored, and the next call tries again.
PagedFilePtr FilePool::OpenWith(const std::string& name, const std::function<PagedFilePtr()>& make) {
  CountedLockGuard guard(m_name_lock);
  auto found = m_files.find(name);
  if (found != m_files.end()) return found->second;
  PagedFilePtr file = make();
  if (!file || !file->IsOpen()) return PagedFilePtr();
  m_files.emplace(name, file);
  return file;
}

PagedFilePtr FilePool::NewPooledFile(const std::string& name, uint32_t page_size,
                                     const std::function<bool(PooledFile&)>& open) {
  if (page_size == 0) return PagedFilePtr();
  auto* pooled = new (std::nothrow) PooledFile(&m_cache, name, page_size);
  // The counted pointer owns the object before `open` runs, so a failed open frees it on return.
  PagedFilePtr file(pooled);
  if (!file) return PagedFilePtr();
  file->SetSelf(file.GetRep());
  if (!open(*pooled)) return PagedFilePtr();
  return file;
}

PagedFilePtr FilePool::Open(const std::string& name, uint32_t creation, uint32_t access, uint32_t share,
                            uint32_t page_size) {
  return OpenWith(name, [&]() {
    return NewPooledFile(name, page_size,
                         [&](PooledFile& pooled) { return pooled.OpenHandle(creation, access, share); });
  });
}

PagedFilePtr FilePool::OpenReadOnlyFrom(const std::string& name, Win32RawFile& file, uint32_t page_size) {
  if (!file.IsOpen()) return PagedFilePtr();
  return OpenWith(name, [&]() {
    // The handle is released just when a new file adopts it. If the name is already open, `file`
    // keeps its handle and the caller remains its owner.
    return NewPooledFile(name, page_size, [&](PooledFile& pooled) { return pooled.AdoptReadHandle(file.Release()); });
  });
}

PagedFilePtr FilePool::OpenMapped(const std::string& name, uint32_t share, uint32_t block_size) {
  return OpenWith(name, [&]() {
    if (block_size == 0) return PagedFilePtr();
    auto* mapped = new (std::nothrow) MappedPooledFile(&m_cache, name, block_size);
    PagedFilePtr file(mapped);
    if (!file) return PagedFilePtr();
    file->SetSelf(file.GetRep());
    if (!mapped->OpenMapping(share)) return PagedFilePtr();
    return file;
  });
}

// Needs both the pool's own setting and a path that the narrow and wide functions resolve to the
// same host file.
bool FilePool::MapsReadOnlyFile(const std::string& name) const {
  return MapsReadOnlyFiles() && WidePathNamesTheSameFile(name);
}

// Chooses between paged and mapped reading. A mapping that fails because the file is not made of
// whole units falls back to pages, where ReadPage fills a partial last one with zeros; any other
// mapping failure gives an empty pointer.
PagedFilePtr FilePool::OpenReadOnly(const std::string& name, uint32_t share, uint32_t unit_size) {
  constexpr uint32_t kOpenExisting = 2;
  constexpr uint32_t kAccessRead = 0;
  if (!MapsReadOnlyFile(name)) return Open(name, kOpenExisting, kAccessRead, share, unit_size);
  return OpenWith(name, [&]() {
    if (unit_size == 0) return PagedFilePtr();
    auto* mapped = new (std::nothrow) MappedPooledFile(&m_cache, name, unit_size);
    PagedFilePtr file(mapped);
    if (!file) return PagedFilePtr();
    file->SetSelf(file.GetRep());
    if (mapped->OpenMappingOfWholeUnits(share)) return file;
    if (!mapped->NotWholeUnits()) return PagedFilePtr();
    // Builds the paged file directly rather than through Open, as the surrounding OpenWith already
    // holds the name lock and will register the result.
    return NewPooledFile(name, unit_size,
                         [&](PooledFile& pooled) { return pooled.OpenHandle(kOpenExisting, kAccessRead, share); });
  });
}

// Affects later opens; files already in a pool stay as they are. An empty maker makes OpenArchived
// behave as Open.
void FilePool::SetArchivedFileMaker(ArchivedFileMaker maker) {
  std::lock_guard<std::mutex> guard(ArchivedMakerMutex());
  ArchivedMaker() = std::move(maker);
}

PagedFilePtr FilePool::OpenArchived(const std::string& name, uint32_t creation, uint32_t access, uint32_t share,
                                    uint32_t page_size) {
  ArchivedFileMaker maker;
  {
    // The maker is copied under the mutex and called outside it, so replacing it meanwhile neither
    // waits for a slow open nor destroys the one running.
    std::lock_guard<std::mutex> guard(ArchivedMakerMutex());
    maker = ArchivedMaker();
  }
  if (!maker) return Open(name, creation, access, share, page_size);
  return OpenWith(name, [&]() {
    PagedFilePtr file = maker(&m_cache, name, creation, access, share, page_size);
    if (file) file->SetSelf(file.GetRep());
    return file;
  });
}

// True when the file was closed now. False means that it is null, not this pool's current file of
// that name, or forgotten with pages still in use.
bool FilePool::CloseFile(const PagedFilePtr& file) {
  CountedLockGuard guard(m_name_lock);
  if (!file) return false;
  auto found = m_files.find(file->Name());
  // The name alone is not enough: after EraseEntry, a newer file may stand under it and must not
  // be closed in place of this one.
  if (found == m_files.end() || found->second != file) return false;
  // Pages go before the handle, since WritePage cannot store anything once the file is closed.
  const bool all_free = m_cache.DropFile(file.Get());
  // The pool forgets the file in every case; a file with pages still held closes with its last count.
  PagedFilePtr keep = std::move(found->second);
  m_files.erase(found);
  if (all_free) PooledFile::CloseAndRelease(std::move(keep));
  return all_free;
}

// Forgets the name without closing the file or dropping its pages. Holders keep using it, while
// the next open of that name creates a separate file object.
void FilePool::EraseEntry(const PagedFilePtr& file) {
  CountedLockGuard guard(m_name_lock);
  if (!file) return;
  auto found = m_files.find(file->Name());
  if (found != m_files.end() && found->second == file) m_files.erase(found);
}

// Looks among the open files and opens nothing; an unknown name gives an empty pointer.
PagedFilePtr FilePool::Find(const std::string& name) {
  CountedLockGuard guard(m_name_lock);
  auto found = m_files.find(name);
  return found != m_files.end() ? found->second : PagedFilePtr();
}

size_t FilePool::FileCount() {
  CountedLockGuard guard(m_name_lock);
  return m_files.size();
}

uint32_t FilePool::CacheKB() {
  CountedLockGuard guard(m_name_lock);
  // Rounds down: a capacity of 0xFFFFFFFF bytes reads as 4194303 KB.
  return m_cache.Capacity() / 1024;
}

void FilePool::SetCacheKB(uint32_t kb) {
  CountedLockGuard guard(m_name_lock);
  const uint64_t bytes = static_cast<uint64_t>(kb) * 1024;
  // Capped as in Create, so a very large value does not wrap round to a tiny cache.
  m_cache.SetCapacity(bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes));
}
