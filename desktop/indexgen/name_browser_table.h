// The name-browser builder's temporary record tables: records of one size in 65,536-byte pages of a pooled file,
// never crossing a page, so record i lies in page i / n at slot i mod n (n = 65536 / record size); and the cursor
// that walks them by record index. The builder collects its city candidates and city rows in them so that the
// memory they take does not grow with the number of cities.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/file_pool.h"
#include "foundation/paged_record.h"

namespace name_browser {

class RecordTable {
 public:
  static constexpr uint32_t kPageSize = 65536;

  RecordTable(FilePoolPtr pool, std::string path, uint32_t record_size);
  // Releases the file from the pool; the file stays on disk unless Remove ran.
  ~RecordTable();
  RecordTable(const RecordTable&) = delete;
  RecordTable& operator=(const RecordTable&) = delete;

  // Creates the file (replacing one of that name) through the pool, read and write, not shared.
  bool Create();
  bool IsOpen() const { return static_cast<bool>(m_file); }
  // Takes the file's pages out of the pool and deletes the file.
  void Remove();

  uint32_t RecordSize() const { return m_record_size; }
  uint32_t PerPage() const { return kPageSize / m_record_size; }
  const PagedFilePtr& File() const { return m_file; }
  const std::string& Path() const { return m_path; }

 private:
  FilePoolPtr m_pool;
  std::string m_path;
  uint32_t m_record_size;
  PagedFilePtr m_file;
};

// A position on one record of a table: the page it lies in (held while the cursor stands on it) and the slot.
// Moving past the end of the file grows it by a page of zeros, so a cursor can append.
class RecordCursor {
 public:
  RecordCursor() = default;
  // On record `index`; an empty cursor when the table is not open.
  RecordCursor(const RecordTable& table, uint64_t index);

  void Seek(uint64_t index);
  void Advance(int64_t count) { Seek(static_cast<uint64_t>(static_cast<int64_t>(Index()) + count)); }
  uint64_t Index() const { return static_cast<uint64_t>(m_page_number) * m_per_page + m_slot; }
  friend bool operator==(const RecordCursor& a, const RecordCursor& b) {
    return a.m_page_number == b.m_page_number && a.m_slot == b.m_slot;
  }
  int64_t Distance(const RecordCursor& other) const {
    return static_cast<int64_t>(Index()) - static_cast<int64_t>(other.Index());
  }
  // The record's bytes; null when the page cannot be had.
  uint8_t* Record() const;
  // Marks the record's page for write-back after a change.
  void MarkChanged() const;
  // Drops the page and the file.
  void Release();

 private:
  PagedRecordCursor m_page;
  uint32_t m_page_number = 0;
  uint32_t m_slot = 0;
  uint32_t m_per_page = 1;
  uint32_t m_record_size = 0;
};

}  // namespace name_browser
