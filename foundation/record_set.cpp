// FsrCursor stepping across pages, record sets over equal keys, typed field access.
#include "foundation/record_set.h"

#include <utility>

// Walks fixed-size records laid out page by page, with the records starting on file page 1. With
// 10 records per page, index 23 is on page 3 at slot 3. A cursor steps within its held page and
// fetches the next one at a boundary; a record set wraps a cursor and ends the walk when the key
// stops matching. A null record pointer marks the end for both.
FsrCursor::FsrCursor(PagedFilePtr file, uint32_t index, uint32_t record_count, uint32_t record_size,
                     uint32_t per_page, std::shared_ptr<const FsrKey> key)
    : FsrCursor(PagedRecordCursor(std::move(file), index / per_page + 1), index, record_count, record_size, per_page,
                std::move(key)) {}

FsrCursor::FsrCursor(PagedRecordCursor page, uint32_t index, uint32_t record_count, uint32_t record_size,
                     uint32_t per_page, std::shared_ptr<const FsrKey> key)
    : m_page(std::move(page)),
      m_record_size(record_size),
      m_index(index),
      m_last_index(record_count - 1),
      m_per_page(per_page),
      m_key(std::move(key)) {
  if (m_page.Data() != nullptr) m_record = m_page.Data() + (index % per_page) * record_size;
}

void FsrCursor::MakeEnd() {
  m_page.ReleasePage();
  m_record = nullptr;
  m_record_size = 0;
}

void FsrCursor::Next() {
  if (m_page.Data() == nullptr || m_record == nullptr) return;
  if (m_index >= m_last_index) {
    MakeEnd();
    return;
  }
  // With 10 records per page, going from 8 to 9 only moves the pointer, while 9 to 10 gives
  // remainder 0 and needs the next page.
  ++m_index;
  if (m_index % m_per_page != 0) {
    m_record += m_record_size;
    return;
  }
  m_page.Seek(m_page.Index() + 1, false);
  m_record = m_page.Data();
  if (m_record == nullptr) MakeEnd();
}

FsrRecordSet::FsrRecordSet(FsrCursor cursor, std::vector<uint8_t> key_copy,
                           std::shared_ptr<const fsr::FsrFieldTable> fields)
    : m_cursor(std::move(cursor)), m_fields(std::move(fields)) {
  // An empty key leaves the pointer null, which Next takes as "no filter".
  if (!key_copy.empty()) m_key_copy = std::make_shared<const std::vector<uint8_t>>(std::move(key_copy));
}

// The comparison comes after the step, so the starting record is never checked here. Equal records
// must be adjacent, as the first different one ends the set.
void FsrRecordSet::Next() {
  m_cursor.Next();
  if (!m_cursor.IsValid() || !m_key_copy || !m_cursor.Key()) return;
  const int32_t order = m_cursor.Key()->Compare({m_key_copy->data(), m_key_copy->size()},
                                                {m_cursor.Record(), m_cursor.RecordSize()});
  if (order != 0) m_cursor.MakeEnd();
}

FsrValue FsrRecordSet::GetField(uint32_t number) const {
  // Checked before validity, so a bad number throws even at the end. Without a field table the
  // count is 0 and every number throws, which protects the lookup below.
  if (number >= FieldCount()) throw FSR::IndexOutOfRange{};
  if (!m_cursor.IsValid()) return FsrValue();
  const fsr::FieldEntry& field = m_fields->fields[number];
  // Keeps the unsigned subtraction below from wrapping: offset 16 in a 20-byte record leaves 4
  // bytes.
  if (field.offset >= m_cursor.RecordSize()) return FsrValue();
  return FsrValue(m_cursor.Record() + field.offset, field.type, m_cursor.RecordSize() - field.offset);
}
