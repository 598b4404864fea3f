// RecordTable and RecordCursor: the name-browser builder's paged temporary tables.
#include "desktop/indexgen/name_browser_table.h"

#include <utility>

#include "platform/kernel/files.h"

namespace name_browser {

namespace {

// Mode-table indexes of the pool's open (raw_file.h): create always, read and write, not shared.
constexpr uint32_t kCreateAlways = 1;
constexpr uint32_t kAccessReadWrite = 2;
constexpr uint32_t kShareNone = 0;

}  // namespace

// A record size of 0 is taken as 1, so PerPage never divides by zero.
RecordTable::RecordTable(FilePoolPtr pool, std::string path, uint32_t record_size)
    : m_pool(std::move(pool)), m_path(std::move(path)), m_record_size(record_size == 0 ? 1 : record_size) {}

RecordTable::~RecordTable() {
  if (m_file && m_pool) m_pool->CloseFile(m_file);
}

bool RecordTable::Create() {
  // A record larger than a page would make PerPage 0. It is refused before m_file is set, so a
  // cursor on this table returns before it divides.
  if (!m_pool || m_record_size > kPageSize) return false;
  m_file = m_pool->Open(m_path, kCreateAlways, kAccessReadWrite, kShareNone, kPageSize);
  return static_cast<bool>(m_file);
}

void RecordTable::Remove() {
  if (m_file) {
    // m_file is emptied before the close, so the destructor finds nothing to close a second time.
    PagedFilePtr file = std::move(m_file);
    m_file = nullptr;
    if (m_pool) m_pool->CloseFile(file);
  }
  DeleteFileA(m_path.c_str());
}

RecordCursor::RecordCursor(const RecordTable& table, uint64_t index)
    : m_per_page(table.PerPage()), m_record_size(table.RecordSize()) {
  if (!table.IsOpen()) return;
  // With records of 100 bytes a page holds 655, the 36 bytes left over staying unused; index 700
  // is then slot 45 of page 1.
  m_page_number = static_cast<uint32_t>(index / m_per_page);
  m_slot = static_cast<uint32_t>(index % m_per_page);
  m_page = PagedRecordCursor(table.File(), 0);
  m_page.Seek(m_page_number, true);
}

void RecordCursor::Seek(uint64_t index) {
  m_page_number = static_cast<uint32_t>(index / m_per_page);
  m_slot = static_cast<uint32_t>(index % m_per_page);
  m_page.Seek(m_page_number, true);
}

uint8_t* RecordCursor::Record() const {
  uint8_t* page = m_page.Data();
  // The slot is widened before it is multiplied, so the byte offset is computed in size_t.
  return page != nullptr ? page + static_cast<size_t>(m_slot) * m_record_size : nullptr;
}

void RecordCursor::MarkChanged() const {
  if (m_page.Page()) m_page.Page()->MarkDirty();
}

void RecordCursor::Release() { m_page = PagedRecordCursor(); }

}  // namespace name_browser
