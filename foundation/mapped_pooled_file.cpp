// MappedPooledFile: read-only files mapped whole, one cache entry per file.
#include "foundation/mapped_pooled_file.h"

#include <new>
#include <string>
#include <vector>

#include "platform/kernel/debug.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/mapping.h"
#include "platform/kernel/strings.h"

namespace {

constexpr DWORD kShareModes[] = {0, FILE_SHARE_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE};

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

}  // namespace

MappedPooledFile::MappedPooledFile(LRUCache* cache, const std::string& name, uint32_t block_size)
    : m_cache(cache), m_block_size(block_size), m_name(name), m_observer(new (std::nothrow) PageObserver()) {}

MappedPooledFile::~MappedPooledFile() { Close(); }

bool MappedPooledFile::OpenMapping(uint32_t share) {
  CountedLockGuard guard(m_lock);
  if (m_block_size == 0 || m_open.load(std::memory_order_acquire)) return m_open.load(std::memory_order_acquire);
  const std::u16string wide = Widen(m_name);
  // A mapped file is read-only and must exist, whatever the caller's access and creation would have been.
  const DWORD share_mode = kShareModes[share < 4 ? share : 1];
  m_file = CreateFileForMappingW(reinterpret_cast<LPCWSTR>(wide.c_str()), GENERIC_READ, share_mode, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS, nullptr);
  if (m_file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(m_file, nullptr);
  m_mapping = size == INVALID_FILE_SIZE ? nullptr : CreateFileMappingW(m_file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (m_mapping == nullptr) {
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
  m_page_count.store(size / m_block_size, std::memory_order_release);
  m_open.store(true, std::memory_order_release);
  return true;
}

void MappedPooledFile::ReportOnce(const std::string& text) {
  OutputDebugStringA((text + "\n").c_str());
  if (m_reported.exchange(true, std::memory_order_acq_rel)) return;
  const std::u16string wide = Utf16(text);
  MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(wide.c_str()), nullptr, MB_OK);
}

uint8_t* MappedPooledFile::ReadPage(uint32_t page) {
  (void)page;
  void* view = nullptr;
  {
    CountedLockGuard guard(m_lock);
    if (m_mapping != nullptr) view = MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, 0);
  }
  if (view == nullptr) {
    WCHAR text[512] = {};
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

void MappedPooledFile::WritePage(uint8_t* data, uint32_t page) {
  (void)page;
  if (data == nullptr) return;
  if (m_observer) m_observer->BeforeWrite(data, this, 0);
  UnmapViewOfFile(data);
}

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
  LRUCache* cache = m_cache.load(std::memory_order_acquire);
  if (cache == nullptr) return CachedPagePtr();
  return cache->Get(this, 0);
}

void MappedPooledFile::SetObserver(const PageObserverPtr& observer) {
  m_observer = observer ? observer : PageObserverPtr(new (std::nothrow) PageObserver());
}
