// Record cursors and record sets of FSR tables: FsrCursor (one record, holding its cached page), the steps
// PagedRecordReader::Next and FilteredPagedRecordReader::Next, FsrRecordSet (the run of records equal to a key),
// typed field access and FSR::IndexOutOfRange. The FSR reader hands these out; the engine's lookups and the index
// generators walk them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/fsr_key.h"
#include "foundation/fsr_value.h"
#include "foundation/paged_record.h"

namespace FSR {
// Thrown by value on a field number that is not below the record's field count.
struct IndexOutOfRange {};
}  // namespace FSR

// A position on one record of one table, copied by value; every copy holds its own counts of the page and file.
// At the end it holds no page and a null record pointer.
class FsrCursor {
 public:
  FsrCursor() = default;
  // The end cursor of a table.
  explicit FsrCursor(PagedFilePtr file) : m_page(std::move(file)) {}
  // On record `index` (below record_count) of a table with the given geometry; the end when its page cannot be
  // had.
  FsrCursor(PagedFilePtr file, uint32_t index, uint32_t record_count, uint32_t record_size, uint32_t per_page,
            std::shared_ptr<const FsrKey> key);
  // The same with the page already held: `page` is on file page index / per_page + 1.
  FsrCursor(PagedRecordCursor page, uint32_t index, uint32_t record_count, uint32_t record_size, uint32_t per_page,
            std::shared_ptr<const FsrKey> key);

  bool IsValid() const { return m_record != nullptr; }
  // The current record's bytes (RecordSize() of them); null at the end.
  const uint8_t* Record() const { return m_record; }
  uint32_t RecordSize() const { return m_record_size; }
  uint32_t Index() const { return m_index; }
  uint32_t LastIndex() const { return m_last_index; }
  const std::shared_ptr<const FsrKey>& Key() const { return m_key; }
  const PagedRecordCursor& PagePart() const { return m_page; }
  // Moves to the next record or to the end (PagedRecordReader::Next).
  void Next();
  // Drops the page: the cursor is at the end.
  void MakeEnd();

 private:
  PagedRecordCursor m_page;
  const uint8_t* m_record = nullptr;
  uint32_t m_record_size = 0;
  uint32_t m_index = 0;
  uint32_t m_last_index = 0;
  uint32_t m_per_page = 1;
  std::shared_ptr<const FsrKey> m_key;
};

// The run of records that compare equal to a key (or, without a key copy, the records to the end of the table),
// with the table's field table for typed access. Owns its counts and can outlive the table that made it.
class FsrRecordSet {
 public:
  FsrRecordSet() = default;
  FsrRecordSet(FsrCursor cursor, std::vector<uint8_t> key_copy, std::shared_ptr<const fsr::FsrFieldTable> fields);

  bool IsValid() const { return m_cursor.IsValid(); }
  const uint8_t* Record() const { return m_cursor.Record(); }
  const FsrCursor& Cursor() const { return m_cursor; }
  // FilteredPagedRecordReader::Next: the next record, ending the set at the first record whose key differs.
  void Next();
  // The typed value of field `number` of the current record (FsrRecord::GetField). Throws FSR::IndexOutOfRange
  // when the number is not below the field count; an invalid value at the end.
  FsrValue GetField(uint32_t number) const;
  uint32_t FieldCount() const { return m_fields ? static_cast<uint32_t>(m_fields->fields.size()) : 0; }
  const std::shared_ptr<const fsr::FsrFieldTable>& Fields() const { return m_fields; }
  void SetFields(std::shared_ptr<const fsr::FsrFieldTable> fields) { m_fields = std::move(fields); }

 private:
  FsrCursor m_cursor;
  std::shared_ptr<const std::vector<uint8_t>> m_key_copy;
  std::shared_ptr<const fsr::FsrFieldTable> m_fields;
};

// The typed record view of a set is the set itself.
using FsrRecord = FsrRecordSet;

// The two steps under the names the walkers use.
struct PagedRecordReader {
  static void Next(FsrCursor& cursor) { cursor.Next(); }
};
struct FilteredPagedRecordReader {
  static void Next(FsrRecordSet& set) { set.Next(); }
};
