// FsrFile: header checks, page index, key searches and record cursors of FSR tables.
#include "foundation/fsr_reader.h"

#include <cstdint>
#include <limits>

#include "foundation/xlru_cache.h"

namespace fsr {

bool ReadFully(RawFile& file, uint8_t* buffer, uint32_t size) {
  uint32_t done = 0;
  while (done < size) {
    const uint32_t got = file.Read(buffer + done, size - done);
    if (got == 0) return false;
    done += got;
  }
  return true;
}

void GrowCacheToOnePage(FilePool& pool, uint32_t page_size) {
  constexpr uint32_t kUnit = kPageSizeUnit;
  const uint32_t needed = page_size / kUnit * kUnit;
  LRUCache& cache = pool.Cache();
  if (needed <= cache.Capacity() / kUnit * kUnit) return;
  CountedLockGuard names(pool.NameLock());
  CountedLockGuard pages(cache.Lock());
  if (needed > cache.Capacity()) cache.SetCapacity(needed);
}

}  // namespace fsr

bool FsrPageIndex::Load(RawFile& file, uint64_t offset, uint32_t entry_size, uint32_t count, bool scrambled) {
  Clear();
  const uint64_t size = uint64_t{entry_size} * count;
  // The entries must lie inside the file: a corrupt count never becomes a huge allocation.
  if (offset > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) || offset + size > file.Size()) {
    return false;
  }
  if (file.Seek(static_cast<int32_t>(offset), 0) != offset) return false;
  std::vector<uint8_t> block(static_cast<size_t>(size));
  if (size > 0 && !fsr::ReadFully(file, block.data(), static_cast<uint32_t>(size))) return false;
  if (scrambled) fsr::ScramblePage(block, fsr::scrambler::kIndexSeed);
  m_block = std::move(block);
  m_entry_size = entry_size;
  return true;
}

bool FsrPageIndex::FindPages(fsr::ByteRange key, const FsrKey& descriptor, uint32_t& first, uint32_t& last) const {
  const uint32_t n = EntryCount();
  if (n == 0) return false;
  if (descriptor.Compare(key, Entry(0)) < 0) return false;
  uint32_t lo = 0;
  uint32_t hi = n - 1;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (descriptor.Compare(key, Entry(mid)) <= 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  if (lo == 0) {
    first = last = 0;
    return true;
  }
  const int32_t order = descriptor.Compare(key, Entry(lo));
  if (lo == n - 1 && order > 0) {
    first = last = n - 1;
    return true;
  }
  first = lo - 1;
  last = order != 0 ? lo - 1 : lo;
  return true;
}

void FsrPageIndex::Clear() {
  m_block.clear();
  m_block.shrink_to_fit();
  m_entry_size = 0;
}

void DescrambleObserver::AfterRead(uint8_t* data, PagedFile* file, uint32_t page) {
  (void)file;
  // Page 0 holds the header, which is never scrambled.
  if (data == nullptr || page == 0) return;
  fsr::ScramblePage({data, m_page_size}, fsr::DataPageSeed(page));
}

FsrFile::FsrFile(FilePoolPtr pool) : m_pool(std::move(pool)) {}

FsrFile::FsrFile() : m_pool(FilePool::CreateWithBytes(0)) {}

FsrFile::~FsrFile() {
  try {
    Close();
  } catch (const six::XLRUCache&) {
    // A handle that cannot be closed cannot be reported from a destructor; the pool forgot the file already.
  }
}

bool FsrFile::Open(const char* name) {
  Close();
  if (name == nullptr || !m_pool) return false;
  Win32RawFile raw;
  if (!raw.Open(name, 0, 1, 2, 0)) return false;
  const bool accepted = ReadHeader(raw);
  raw.Close();
  if (!accepted || !AttachPagedFile(m_pool->Open(name, 2, 0, 1, m_header.page_size))) {
    Close();
    return false;
  }
  return true;
}

bool FsrFile::ReadHeader(RawFile& file) {
  uint8_t bytes[fsr::kHeaderSize];
  if (!fsr::ReadFully(file, bytes, sizeof bytes)) return false;
  fsr::FsrHeader header;
  if (fsr::ParseHeader(bytes, header) != fsr::HeaderError::kNone) return false;
  m_header = header;
  m_fields = fsr::FsrFieldTable::FromTypes(header.field_types.data(), header.field_count,
                                           static_cast<uint16_t>(header.key_field_count));
  m_exact_key = std::make_shared<const FsrKey>(header.collation, *m_fields, false);
  m_prefix_key = std::make_shared<const FsrKey>(header.collation, *m_fields, true);
  m_page_index.Clear();
  if (header.record_count == 0) return true;
  if (!m_page_index.Load(file, header.PageIndexOffset(), header.key_size, header.PageCount(), header.scrambled)) {
    return false;
  }
  if (m_pool) fsr::GrowCacheToOnePage(*m_pool, header.page_size);
  return true;
}

bool FsrFile::AttachPagedFile(PagedFilePtr file) {
  // A file the pool already held under this name with another page size would make every page too short.
  if (!file || file->PageSize() != m_header.page_size) return false;
  file->SetPageCount(m_header.PageCount() + 1);
  if (m_header.scrambled) {
    file->SetObserver(PageObserverPtr(new DescrambleObserver(m_header.page_size)));
  }
  m_file = std::move(file);
  return true;
}

void FsrFile::Close() {
  m_fields.reset();
  m_exact_key.reset();
  m_prefix_key.reset();
  m_page_index.Clear();
  m_header = fsr::FsrHeader{};
  if (m_file) {
    PagedFilePtr file = std::move(m_file);
    if (m_pool) m_pool->CloseFile(file);
  }
}

FsrCursor FsrFile::CursorOn(uint32_t index, const std::shared_ptr<const FsrKey>& key) const {
  FsrCursor cursor(m_file, index, m_header.record_count, m_header.record_size, m_header.RecordsPerPage(), key);
  return cursor.IsValid() ? cursor : EndCursor();
}

FsrCursor FsrFile::At(int32_t index) const {
  const auto i = static_cast<uint32_t>(index);
  if (!m_file || i >= m_header.record_count) return EndCursor();
  return CursorOn(i, m_exact_key);
}

uint32_t FsrFile::RecordsOnPage(uint32_t page) const {
  const uint32_t per_page = m_header.RecordsPerPage();
  if (page == m_header.PageCount()) return (m_header.record_count - 1) % per_page + 1;
  return per_page;
}

bool FsrFile::SearchPage(uint32_t page, fsr::ByteRange key, const FsrKey& descriptor, uint32_t& index,
                         int32_t& order) const {
  PagedRecordCursor cursor(m_file, page);
  if (cursor.Data() == nullptr) return false;
  const uint8_t* data = cursor.Data();
  const uint32_t size = m_header.record_size;
  auto record = [&](uint32_t i) { return fsr::ByteRange{data + size_t{i} * size, size}; };
  uint32_t lo = 0;
  uint32_t hi = RecordsOnPage(page) - 1;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (descriptor.Compare(key, record(mid)) <= 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  order = descriptor.Compare(key, record(lo));
  index = (page - 1) * m_header.RecordsPerPage() + lo;
  return true;
}

FsrCursor FsrFile::Find(fsr::ByteRange key, bool prefix) const {
  if (!m_file || m_header.record_count == 0 || (key.data == nullptr && key.size != 0)) return EndCursor();
  const std::shared_ptr<const FsrKey>& descriptor = prefix ? m_prefix_key : m_exact_key;
  uint32_t first = 0;
  uint32_t last = 0;
  if (!m_page_index.FindPages(key, *descriptor, first, last)) return EndCursor();
  uint32_t index = 0;
  int32_t order = 0;
  if (!SearchPage(last + 1, key, *descriptor, index, order)) return EndCursor();
  if (order < 0) return index == 0 ? EndCursor() : CursorOn(index - 1, descriptor);
  // An equal record is found even when it is the table's last; a key after the last record gives the end.
  if (order == 0 || index < m_header.record_count - 1) return CursorOn(index, descriptor);
  return EndCursor();
}

FsrRecordSet FsrFile::LowerBound(fsr::ByteRange key, bool prefix) const {
  if (!m_file || m_header.record_count == 0 || (key.data == nullptr && key.size != 0)) return {};
  const std::shared_ptr<const FsrKey>& descriptor = prefix ? m_prefix_key : m_exact_key;
  uint32_t first = 0;
  uint32_t last = 0;
  if (!m_page_index.FindPages(key, *descriptor, first, last)) return {};
  for (uint32_t page = first + 1; page <= last + 1; ++page) {
    uint32_t index = 0;
    int32_t order = 0;
    if (SearchPage(page, key, *descriptor, index, order) && order == 0) {
      const auto* bytes = static_cast<const uint8_t*>(key.data);
      return FsrRecordSet(CursorOn(index, descriptor), std::vector<uint8_t>(bytes, bytes + key.size), m_fields);
    }
  }
  return {};
}

bool FsrFile::HasKeyFields(const int32_t* types, uint32_t count) const {
  if (!m_fields || m_fields->fields.size() != count) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (static_cast<int64_t>(m_fields->fields[i].type) != types[i]) return false;
  }
  return true;
}

bool FsrFile::HasCityNameKey() const {
  static constexpr int32_t kCityName[] = {11, 4, 4, 3};
  return HasKeyFields(kCityName, 4);
}

bool FsrFile::OpenCityNameTable(const char* name) { return Open(name) && HasCityNameKey(); }
