// MappedPooledFile: read-only files mapped whole, one cache entry per file.
#include "foundation/mapped_pooled_file.h"

#include <atomic>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/debug.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/mapping.h"
#include "platform/kernel/strings.h"

namespace {

// Indexed by the share argument of Map, which turns anything above 3 into 1: share 7 opens with
// FILE_SHARE_READ.
constexpr DWORD kShareModes[] = {0, FILE_SHARE_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE};

// Converts from the ANSI code page in two calls, the first only measuring. The length -1 makes the
// count include the terminator, so "a.dat" measures 6 and the result is cut back to 5. A failed
// measurement gives an empty string.
std::u16string Widen(const std::string& name) {
  const int chars = MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
  if (chars <= 0) return {};
  std::u16string wide(static_cast<size_t>(chars), u'\0');
  MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide.data(), chars);
  wide.resize(static_cast<size_t>(chars) - 1);
  return wide;
}

std::u16string Utf16(const std::string& utf8) {
  const int chars = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  if (chars <= 0) return {};
  std::u16string wide(static_cast<size_t>(chars), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), chars);
  wide.resize(static_cast<size_t>(chars) - 1);
  return wide;
}

// The fault plan of ScopedViewFaults: attempts counted while one is active.
struct ViewFaults {
  // Set last and read first: the release store in ScopedViewFaults and the acquire load in
  // MapWholeView make the plain fields `first` and `count` visible to the thread that maps.
  std::atomic<bool> active{false};
  std::atomic<uint32_t> attempts{0};
  uint32_t first = 0;
  uint32_t count = 0;
};

ViewFaults& Faults() {
  static ViewFaults faults;
  return faults;
}

// MapViewOfFile of the whole mapping, or a planned failure.
void* MapWholeView(HANDLE mapping) {
  ViewFaults& faults = Faults();
  if (faults.active.load(std::memory_order_acquire)) {
    const uint32_t attempt = faults.attempts.fetch_add(1, std::memory_order_acq_rel) + 1;
    // Attempts count from 1. With first 2 and count 3, attempts 2, 3 and 4 fail, and attempt 5
    // gives 5 - 2 = 3 and goes through. The first test keeps the unsigned difference from
    // wrapping, and no sum first + count is formed that could overflow.
    if (attempt >= faults.first && attempt - faults.first < faults.count) {
      // ReadPage builds its report from GetLastError, so a planned failure has to leave a code as
      // a real one does.
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  // Offset 0 and length 0 map from the start to the end of the mapping.
  return MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
}

}  // namespace

ScopedViewFaults::ScopedViewFaults(uint32_t first, uint32_t count) {
  ViewFaults& faults = Faults();
  faults.first = first;
  faults.count = count;
  faults.attempts.store(0, std::memory_order_release);
  faults.active.store(true, std::memory_order_release);
}

ScopedViewFaults::~ScopedViewFaults() { Faults().active.store(false, std::memory_order_release); }

uint32_t ScopedViewFaults::Attempts() const { return Faults().attempts.load(std::memory_order_acquire); }

// The observer is allocated without throwing and may be null, which is why ReadPage and WritePage
// test it. No file is touched until one of the open methods runs.
MappedPooledFile::MappedPooledFile(LRUCache* cache, const std::string& name, uint32_t block_size)
    : m_cache(cache), m_block_size(block_size), m_name(name), m_observer(new (std::nothrow) PageObserver()) {}

MappedPooledFile::~MappedPooledFile() { Close(); }

bool MappedPooledFile::OpenMapping(uint32_t share) { return Map(share, false); }

bool MappedPooledFile::OpenMappingOfWholeUnits(uint32_t share) { return Map(share, true); }

// Opens the file, checks its size, makes the mapping and only then publishes the open state, all
// under the lock. Each failure leaves both handles at their closed values, so a later call can try
// again.
bool MappedPooledFile::Map(uint32_t share, bool whole_units) {
  CountedLockGuard guard(m_lock);
  m_not_whole_units = false;
  // A file already mapped answers true and the new share is ignored. A block size of 0 answers
  // false, as the size is divided by it below.
  if (m_block_size == 0 || m_open.load(std::memory_order_acquire)) return m_open.load(std::memory_order_acquire);
  const std::u16string wide = Widen(m_name);
  // A mapped file is read-only and must exist, whatever the caller's access and creation would have been.
  const DWORD share_mode = kShareModes[share < 4 ? share : 1];
  m_file = CreateFileForMappingW(reinterpret_cast<LPCWSTR>(wide.c_str()), GENERIC_READ, share_mode, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS, nullptr);
  if (m_file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(m_file, nullptr);
  // With blocks of 4096, a file of 8192 bytes passes and one of 10000 is turned down for its
  // remainder of 1808. An unreadable size is let through to the reported failure below.
  if (whole_units && size != INVALID_FILE_SIZE && (size == 0 || size % m_block_size != 0)) {
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    m_not_whole_units = true;
    return false;
  }
  m_mapping = size == INVALID_FILE_SIZE ? nullptr : CreateFileMappingW(m_file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (m_mapping == nullptr) {
    // Read before CloseHandle, which could replace the code.
    const DWORD error = GetLastError();
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    ReportOnce("Error code " + std::to_string(error) + " File name: " + m_name +
               ", file size: " + std::to_string(size == INVALID_FILE_SIZE ? 0 : size) + " bytes");
    return false;
  }
  // The mapping holds the file from here on: closing the mapping releases it.
  m_file = INVALID_HANDLE_VALUE;
  m_size = size;
  // The division drops a cut last block: 10000 bytes in blocks of 4096 count as 2 pages. Storing
  // m_open last lets a thread that sees the file open also see its size and page count.
  m_page_count.store(size / m_block_size, std::memory_order_release);
  m_open.store(true, std::memory_order_release);
  return true;
}

// Every failure reaches the debug output, but the exchange lets one caller alone show the box. The
// flag is not reset by Close, so mapping and view failures share that single box for the object's
// life.
void MappedPooledFile::ReportOnce(const std::string& text) {
  OutputDebugStringA((text + "\n").c_str());
  if (m_reported.exchange(true, std::memory_order_acq_rel)) return;
  const std::u16string wide = Utf16(text);
  MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(wide.c_str()), nullptr, MB_OK);
}

// Each successful call makes a new view; sharing one among readers is the work of the cache entry
// GetPage asks for. The view belongs to the caller until WritePage unmaps it.
uint8_t* MappedPooledFile::ReadPage(uint32_t page) {
  (void)page;
  void* view = nullptr;
  {
    // Held only while the handle is used, so Close cannot close the mapping in between. After a
    // Close the handle is null and the call ends in the failure branch.
    CountedLockGuard guard(m_lock);
    if (m_mapping != nullptr) view = MapWholeView(m_mapping);
  }
  if (view == nullptr) {
    WCHAR text[512] = {};
    // No arguments are supplied, so inserts such as %1 in a system message must be left as they
    // are.
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(),
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, 512, nullptr) == 0) {
      text[0] = 0;
    }
    std::string utf8(1024, '\0');
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), static_cast<int>(utf8.size()),
                                          nullptr, nullptr);
    utf8.resize(bytes > 0 ? static_cast<size_t>(bytes) - 1 : 0);
    ReportOnce("mapping a view of " + m_name + " failed: " + utf8);
    return nullptr;
  }
  auto* data = static_cast<uint8_t*>(view);
  if (m_observer) m_observer->AfterRead(data, this, 0);
  return data;
}

// `data` must be the address ReadPage returned, since UnmapViewOfFile takes the start of a view.
// The observer runs first, while the bytes can still be read.
void MappedPooledFile::WritePage(uint8_t* data, uint32_t page) {
  (void)page;
  if (data == nullptr) return;
  if (m_observer) m_observer->BeforeWrite(data, this, 0);
  UnmapViewOfFile(data);
}

// Can be called repeatedly, as each handle is reset once closed. Views already handed out outlive
// the mapping handle and stay readable until WritePage unmaps them.
void MappedPooledFile::Close() {
  CountedLockGuard guard(m_lock);
  m_open.store(false, std::memory_order_release);
  if (m_mapping != nullptr) {
    CloseHandle(m_mapping);
    m_mapping = nullptr;
  }
  if (m_file != INVALID_HANDLE_VALUE) {
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
  }
}

CachedPagePtr MappedPooledFile::GetPage(uint32_t page) {
  (void)page;
  if (!IsOpen()) return CachedPagePtr();
  // Loaded once into a local, so a DetachFromCache on another thread cannot turn the pointer null
  // between the test and the call.
  LRUCache* cache = m_cache.load(std::memory_order_acquire);
  if (cache == nullptr) return CachedPagePtr();
  return cache->Get(this, 0);
}

CachedPagePtr MappedPooledFile::GetUnit(uint32_t unit) {
  // With 10000 bytes and blocks of 4096, units 0 and 1 exist; unit 2 would run from 8192 to 12288,
  // past the end. The bound also keeps unit * m_block_size below m_size, so the product cannot
  // overflow.
  if (m_block_size == 0 || unit >= m_size / m_block_size) return CachedPagePtr();
  CachedPagePtr view = GetPage(0);
  if (!view || view->Data() == nullptr) return CachedPagePtr();
  return CachedPagePtr(new (std::nothrow) CachedPage(std::move(view), unit * m_block_size, unit));
}

void MappedPooledFile::SetObserver(const PageObserverPtr& observer) {
  m_observer = observer ? observer : PageObserverPtr(new (std::nothrow) PageObserver());
}
