// The lookup-table writers: records appended to a temporary paged file, then sorted and written by the FSR writer.
#include "desktop/indexgen/lookup_writers.h"

#include <cstring>
#include <utility>

#include "foundation/fsr_writer.h"
#include "platform/kernel/files.h"

namespace {

// Pool open modes (raw_file.h mode tables): create always, read and write, not shared.
constexpr uint32_t kCreateAlways = 1;
constexpr uint32_t kReadWrite = 2;
constexpr uint32_t kShareNone = 0;

constexpr uint16_t kTablePageSize = 16384;
constexpr int16_t kCollation = 3;
constexpr uint8_t kNoScrambling = 0;
constexpr uint16_t kKeyFieldCount = 1;
constexpr char kResultExtension[] = ".fsr";
constexpr char kLostRecords[] = "Cannot write to file.";

}  // namespace

PagedTableFile::PagedTableFile(FilePoolPtr pool, uint32_t record_size)
    : m_pool(std::move(pool)), m_record_size(record_size), m_per_page(kPageSize / record_size) {}

PagedTableFile::~PagedTableFile() { Reset(); }

bool PagedTableFile::Open(const std::string& path) {
  Reset();
  if (!m_pool) return false;
  PagedFilePtr file = m_pool->Open(path, kCreateAlways, kReadWrite, kShareNone, kPageSize);
  if (!file) return false;
  PagedRecordCursor cursor(file, 0);
  if (cursor.Data() == nullptr) {
    m_file = std::move(file);
    m_name = path;
    Reset();
    return false;
  }
  m_file = std::move(file);
  m_cursor = std::move(cursor);
  m_name = path;
  m_slot = 0;
  m_count = 0;
  return true;
}

void PagedTableFile::Reset() {
  if (!m_file) return;
  m_cursor = PagedRecordCursor();
  // The pages are written back and dropped before the file goes, so nothing reaches a deleted name later.
  if (m_pool) m_pool->CloseFile(m_file);
  m_file.Reset();
  DeleteFileA(m_name.c_str());
  m_slot = 0;
  m_count = 0;
}

bool PagedTableFile::Append(const void* record) {
  if (!m_file || m_cursor.Data() == nullptr) return false;
  std::memcpy(m_cursor.Data() + static_cast<size_t>(m_slot) * m_record_size, record, m_record_size);
  m_cursor.Page()->MarkDirty();
  ++m_count;
  if (++m_slot == m_per_page) {
    m_slot = 0;
    m_cursor.Seek(m_cursor.Index() + 1, true);
  }
  return true;
}

bool PagedTableFile::ReadAll(uint8_t* out) const {
  if (!m_file) return m_count == 0;
  uint64_t left = m_count;
  for (uint32_t page = 0; left > 0; ++page) {
    const CachedPagePtr data = m_file->GetPage(page);
    if (!data) return false;
    const uint64_t take = left < m_per_page ? left : m_per_page;
    const size_t bytes = static_cast<size_t>(take) * m_record_size;
    std::memcpy(out, data->Data(), bytes);
    out += bytes;
    left -= take;
  }
  return true;
}

template <typename Record>
void LookupTableWriter<Record>::Add(const void* record) {
  if (!m_records.IsOpen()) return;
  if (!m_records.Append(record)) m_lost_record = true;
}

template <typename Record>
bool LookupTableWriter<Record>::Finish() {
  if (!m_records.IsOpen()) return true;
  const std::string result = m_records.Name() + kResultExtension;
  bool ok = true;
  if (m_lost_record) {
    // A table with a gap would read as complete: refuse it and keep whatever was there.
    fsr::ReportWriteError(kLostRecords, result.c_str());
    ok = false;
  } else if (m_records.Count() == 0) {
    // No table for no records; a table left by an earlier run would otherwise be read as this one.
    DeleteFileA(result.c_str());
  } else {
    std::vector<Record> records(static_cast<size_t>(m_records.Count()));
    if (!m_records.ReadAll(reinterpret_cast<uint8_t*>(records.data()))) {
      fsr::ReportWriteError(kLostRecords, result.c_str());
      ok = false;
    } else {
      ok = FsrWriter<Record>::Write(result.c_str(), "", kTablePageSize, kCollation, kNoScrambling, FieldTypes(),
                                    FieldCount(), kKeyFieldCount, records.begin(), records.end());
    }
  }
  m_records.Reset();
  m_lost_record = false;
  return ok;
}

template class LookupTableWriter<C2AreaRecord>;
template class LookupTableWriter<C2PlzRecord>;
template class LookupTableWriter<C2CountryCodeRecord>;
template class LookupTableWriter<S2CRecord>;
template class LookupTableWriter<EntryPointRecord>;
