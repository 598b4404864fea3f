// FsrFile: header checks, page index, key searches and record cursors of FSR tables.
#include "foundation/fsr_reader.h"

#include <cstdint>

// Checks a table's header and size on opening, then answers lookups by turning a record number
// into a data page and a slot on it. Key searches run in two stages: the page index narrows the
// key to a range of pages, and SearchPage does a binary search inside one page. CursorOn then
// reuses the page just searched when it holds the wanted record. Lookups depend on m_header and
// the page index, both set through ReadHeader.
void DescrambleObserver::AfterRead(uint8_t* data, PagedFile* file, uint32_t page) {
  (void)file;
  // Page 0 holds the header, which is never scrambled.
  if (data == nullptr || page == 0) return;
  fsr::ScramblePage({data, m_page_size}, fsr::DataPageSeed(page));
}

FsrFile::FsrFile(FilePoolPtr pool) : PagedTableFile(std::move(pool)) {}

FsrFile::FsrFile() : PagedTableFile(FilePool::CreateWithBytes(0)) {}

bool FsrFile::ReadHeader(RawFile& file) {
  ClearOpenError();
  uint8_t bytes[fsr::kHeaderSize];
  if (!fsr::ReadFully(file, bytes, sizeof bytes)) {
    return Refuse(OpenErrorCode::kTruncated, fsr::HeaderErrorText(fsr::HeaderError::kShort), 0);
  }
  fsr::FsrHeader header;
  if (const fsr::HeaderError error = fsr::ParseHeader(bytes, header); error != fsr::HeaderError::kNone) {
    return Refuse(OpenErrorCode::kBadHeader, fsr::HeaderErrorText(error), 0);
  }
  // The pages and the page index the counts promise must be exactly what the file holds: a cut file would
  // otherwise read its missing records as zeros.
  if (!CheckFileSize(file, header.FileSize())) return false;
  // m_header is replaced only after the parse and the size check succeed, so a refused file does
  // not leave its values there.
  m_header = header;
  SetFields(fsr::FsrFieldTable::FromTypes(header.field_types.data(), header.field_count,
                                          static_cast<uint16_t>(header.key_field_count)),
            header.collation);
  if (header.record_count == 0) return true;
  return LoadPageIndex(file, header.PageIndexOffset(), header.key_size, header.PageCount(), header.scrambled);
}

void FsrFile::InstallObserver(PagedFile& file) {
  if (m_header.scrambled) file.SetObserver(PageObserverPtr(new DescrambleObserver(m_header.page_size)));
}

FsrCursor FsrFile::CursorOn(uint32_t index, const std::shared_ptr<const FsrKey>& key,
                            PagedRecordCursor page) const {
  const uint32_t per_page = m_header.RecordsPerPage();
  // With 100 records per page, index 250 gives 250 / 100 + 1 = file page 3; the + 1 skips the
  // header page.
  const uint32_t file_page = index / per_page + 1;
  if (page.Data() == nullptr || page.Index() != file_page) page = PagedRecordCursor(File(), file_page);
  FsrCursor cursor(std::move(page), index, m_header.record_count, m_header.record_size, per_page, key);
  return cursor.IsValid() ? cursor : EndCursor();
}

FsrCursor FsrFile::At(int32_t index) const {
  // A negative index becomes a large unsigned one: -1 turns into 4294967295, which no record count
  // exceeds, so the range test rejects it.
  const auto i = static_cast<uint32_t>(index);
  if (!IsOpen() || i >= m_header.record_count) return EndCursor();
  return CursorOn(i, ExactKey());
}

FsrRecordSet FsrFile::RecordsFrom(uint32_t index) const {
  if (!IsOpen() || index >= m_header.record_count) return {};
  return FsrRecordSet(CursorOn(index, ExactKey()), {}, Fields());
}

uint32_t FsrFile::RecordsOnPage(uint32_t page) const {
  const uint32_t per_page = m_header.RecordsPerPage();
  // Subtracting 1 first keeps a full last page full: 200 records at 100 per page give 199 % 100 +
  // 1 = 100, and 250 give 50. The record count must not be 0, which Find and LowerBound check
  // beforehand.
  if (page == m_header.PageCount()) return (m_header.record_count - 1) % per_page + 1;
  return per_page;
}

bool FsrFile::SearchPage(uint32_t page, fsr::ByteRange key, const FsrKey& descriptor, uint32_t& index,
                         int32_t& order, PagedRecordCursor& cursor) const {
  cursor = PagedRecordCursor(File(), page);
  if (cursor.Data() == nullptr) return false;
  const uint8_t* data = cursor.Data();
  const uint32_t size = m_header.record_size;
  auto record = [&](uint32_t i) { return fsr::ByteRange{data + size_t{i} * size, size}; };
  const uint32_t lo =
      fsr::FirstNotBelow(RecordsOnPage(page), [&](uint32_t i) { return descriptor.Compare(key, record(i)); });
  // The sign is that of the key against the record: 0 is a match, negative means the key sorts
  // before it, and positive means the key is above every record on this page.
  order = descriptor.Compare(key, record(lo));
  index = (page - 1) * m_header.RecordsPerPage() + lo;
  return true;
}

FsrCursor FsrFile::Find(fsr::ByteRange key, bool prefix) const {
  if (!IsOpen() || m_header.record_count == 0 || (key.data == nullptr && key.size != 0)) return EndCursor();
  const std::shared_ptr<const FsrKey>& descriptor = prefix ? PrefixKey() : ExactKey();
  uint32_t first = 0;
  uint32_t last = 0;
  if (!PageIndex().FindPages(key, *descriptor, first, last)) return EndCursor();
  uint32_t index = 0;
  int32_t order = 0;
  PagedRecordCursor page;
  if (!SearchPage(last + 1, key, *descriptor, index, order, page)) return EndCursor();
  // The key sorts before this record, so the one before it is the answer. That one can sit on the
  // previous page: at 100 per page, index 200 leads to 199, and CursorOn then takes file page 2
  // instead of reusing page 3.
  if (order < 0) return index == 0 ? EndCursor() : CursorOn(index - 1, descriptor, std::move(page));
  // An equal record is found even when it is the table's last; a key after the last record gives the end.
  if (order == 0 || index < m_header.record_count - 1) return CursorOn(index, descriptor, std::move(page));
  return EndCursor();
}

FsrRecordSet FsrFile::LowerBound(fsr::ByteRange key, bool prefix) const {
  if (!IsOpen() || m_header.record_count == 0 || (key.data == nullptr && key.size != 0)) return {};
  const std::shared_ptr<const FsrKey>& descriptor = prefix ? PrefixKey() : ExactKey();
  uint32_t first = 0;
  uint32_t last = 0;
  if (!PageIndex().FindPages(key, *descriptor, first, last)) return {};
  // A page in the range can hold no equal record, so the pages are tried in ascending order and
  // the first match starts the run.
  for (uint32_t page = first + 1; page <= last + 1; ++page) {
    uint32_t index = 0;
    int32_t order = 0;
    PagedRecordCursor cursor;
    if (SearchPage(page, key, *descriptor, index, order, cursor) && order == 0) {
      // The set gets its own copy of the key bytes, since the caller's key may be a local
      // variable, as in FsrIndex::Find.
      const auto* bytes = static_cast<const uint8_t*>(key.data);
      return FsrRecordSet(CursorOn(index, descriptor, std::move(cursor)),
                          std::vector<uint8_t>(bytes, bytes + key.size), Fields());
    }
  }
  return {};
}

bool FsrFile::HasKeyFields(const int32_t* types, uint32_t count) const {
  const auto& fields = Fields();
  if (!fields || fields->fields.size() != count) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (static_cast<int64_t>(fields->fields[i].type) != types[i]) return false;
  }
  return true;
}

bool FsrFile::HasCityNameKey() const {
  static constexpr int32_t kCityName[] = {11, 4, 4, 3};
  return HasKeyFields(kCityName, 4);
}

// False can also mean that the table opened but has other fields; it is not closed here.
bool FsrFile::OpenCityNameTable(const char* name) { return Open(name) && HasCityNameKey(); }
