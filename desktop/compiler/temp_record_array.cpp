// TempRecordArray: the paged record store and its in-place sort.
#include "desktop/compiler/temp_record_array.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/byte_order.h"
#include "platform/kernel/files.h"

namespace {

// Mode-table indexes of the pool's open (raw_file.h): the file made by GetTempFileNameA, read and write, not shared.
constexpr uint32_t kOpenExisting = 2;
constexpr uint32_t kAccessReadWrite = 2;
constexpr uint32_t kShareNone = 0;

constexpr uint32_t kCountSize = 2;
// Ranges this short are finished by insertion sort.
constexpr uint64_t kInsertionRange = 16;

}  // namespace

// The few pages a sort step works on, held so that pointers into them stay valid: the page asked for last is
// never the one dropped by the next request, so two records can be held at once.
class TempRecordArray::PageWindow {
 public:
  explicit PageWindow(const TempRecordArray& array) : m_array(array) {}
  // Record `index`, or null when its page cannot be had.
  uint8_t* At(uint64_t index) {
    const uint32_t page = m_array.PageOf(index);
    size_t slot = 0;
    while (slot < m_pages.size() && !(m_pages[slot] && m_pages[slot]->PageNumber() == page)) ++slot;
    if (slot == m_pages.size()) {
      slot = m_pages.size() - 1;
      m_pages[slot] = m_array.m_file->GetPage(page);
      if (!m_pages[slot]) return nullptr;
    }
    // Most recent first.
    std::rotate(m_pages.begin(), m_pages.begin() + static_cast<std::ptrdiff_t>(slot),
                m_pages.begin() + static_cast<std::ptrdiff_t>(slot) + 1);
    m_pages[0]->MarkDirty();
    return m_pages[0]->Data() + m_array.OffsetOf(index);
  }

 private:
  const TempRecordArray& m_array;
  std::array<CachedPagePtr, 4> m_pages;
};

TempRecordArray::TempRecordArray(FilePoolPtr pool, uint32_t record_size, uint32_t per_page)
    : m_pool(std::move(pool)), m_record_size(record_size), m_per_page(per_page) {}

TempRecordArray::~TempRecordArray() { Remove(); }

uint32_t TempRecordArray::OffsetOf(uint64_t index) const {
  return kCountSize + static_cast<uint32_t>(index % m_per_page) * m_record_size;
}

bool TempRecordArray::Create() {
  Remove();
  if (!m_pool || m_per_page == 0 || m_record_size == 0 || kCountSize + m_per_page * m_record_size > kPageSize) {
    return false;
  }
  char folder[MAX_PATH] = {};
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH) std::strcpy(folder, ".");
  char name[MAX_PATH] = {};
  // A name of its own, created exclusively: never a file someone left there.
  if (GetTempFileNameA(folder, "bri", 0, name) == 0) return false;
  m_name = name;
  m_file = m_pool->Open(m_name, kOpenExisting, kAccessReadWrite, kShareNone, kPageSize);
  if (m_file) m_last_page = m_file->GetPage(0);
  if (!m_last_page) {
    Remove();
    return false;
  }
  StoreU16(m_last_page->Data(), 0);
  m_last_page->MarkDirty();
  m_count = 0;
  return true;
}

bool TempRecordArray::Append(const uint8_t* record) {
  if (!m_last_page) return false;
  if (m_count > 0 && m_count % m_per_page == 0) {
    CachedPagePtr next = m_file->GetPage(PageOf(m_count));
    if (!next) return false;
    m_last_page = std::move(next);
    StoreU16(m_last_page->Data(), 0);
  }
  uint8_t* data = m_last_page->Data();
  std::memcpy(data + OffsetOf(m_count), record, m_record_size);
  StoreU16(data, static_cast<uint16_t>(LoadU16(data) + 1));
  m_last_page->MarkDirty();
  ++m_count;
  return true;
}

bool TempRecordArray::Read(uint64_t index, uint8_t* record) const {
  // A page that could not be written back reads back as whatever the disk holds: nothing read is trusted then.
  if (!m_file || index >= m_count || m_file->WriteFailed()) return false;
  const CachedPagePtr page = m_file->GetPage(PageOf(index));
  if (!page) return false;
  std::memcpy(record, page->Data() + OffsetOf(index), m_record_size);
  return true;
}

bool TempRecordArray::Write(uint64_t index, const uint8_t* record) {
  if (!m_file || index >= m_count) return false;
  const CachedPagePtr page = m_file->GetPage(PageOf(index));
  if (!page) return false;
  std::memcpy(page->Data() + OffsetOf(index), record, m_record_size);
  page->MarkDirty();
  return true;
}

bool TempRecordArray::SortByKey(uint32_t key_offset, uint64_t first, uint64_t end) {
  end = std::min(end, m_count);
  if (end <= first || end - first < 2) return true;
  if (!m_file || m_file->WriteFailed()) return false;
  PageWindow window(*this);
  std::vector<uint8_t> scratch(m_record_size);
  const auto key = [&](uint64_t i, uint64_t& value) {
    const uint8_t* record = window.At(i);
    if (record != nullptr) value = LoadU64(record + key_offset);
    return record != nullptr;
  };
  const auto swap = [&](uint64_t i, uint64_t j) {
    if (i == j) return true;
    uint8_t* a = window.At(i);
    uint8_t* b = a != nullptr ? window.At(j) : nullptr;
    if (b == nullptr) return false;
    std::memcpy(scratch.data(), a, m_record_size);
    std::memcpy(a, b, m_record_size);
    std::memcpy(b, scratch.data(), m_record_size);
    return true;
  };

  // Quicksort with the median of three as pivot (Hoare partition); the smaller side is sorted first, so the
  // stack of pending ranges stays logarithmic. Short ranges are finished by insertion sort.
  std::vector<std::pair<uint64_t, uint64_t>> ranges = {{first, end - 1}};
  while (!ranges.empty()) {
    auto [low, high] = ranges.back();
    ranges.pop_back();
    while (high - low + 1 > kInsertionRange) {
      const uint64_t middle = low + (high - low) / 2;
      uint64_t kl = 0, km = 0, kh = 0;
      if (!key(low, kl) || !key(middle, km) || !key(high, kh)) return false;
      if (km < kl) {
        if (!swap(low, middle)) return false;
        std::swap(kl, km);
      }
      if (kh < km) {
        if (!swap(middle, high)) return false;
        std::swap(km, kh);
        if (km < kl) {
          if (!swap(low, middle)) return false;
          std::swap(kl, km);
        }
      }
      const uint64_t pivot = km;
      uint64_t i = low;
      uint64_t j = high;
      uint64_t value = 0;
      for (;;) {
        while (true) {
          if (!key(i, value)) return false;
          if (value >= pivot) break;
          ++i;
        }
        while (true) {
          if (!key(j, value)) return false;
          if (value <= pivot) break;
          --j;
        }
        if (i >= j) break;
        if (!swap(i, j)) return false;
        ++i;
        --j;
      }
      // [low, j] and [j + 1, high], both non-empty.
      if (j - low < high - j) {
        ranges.emplace_back(j + 1, high);
        high = j;
      } else {
        ranges.emplace_back(low, j);
        low = j + 1;
      }
    }
    for (uint64_t i = low + 1; i <= high; ++i) {
      for (uint64_t j = i; j > low; --j) {
        uint64_t before = 0, current = 0;
        if (!key(j - 1, before) || !key(j, current)) return false;
        if (before <= current) break;
        if (!swap(j - 1, j)) return false;
      }
    }
  }
  return true;
}

void TempRecordArray::Remove() {
  m_last_page = nullptr;
  if (m_file) {
    PagedFilePtr file = std::move(m_file);
    m_file = nullptr;
    if (m_pool) m_pool->CloseFile(file);
  }
  if (!m_name.empty()) DeleteFileA(m_name.c_str());
  m_name.clear();
  m_count = 0;
}
