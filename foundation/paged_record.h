// Cursors over paged files: PagedRecordTable views a paged file as an array of equal units, and PagedRecordCursor
// is a position on one unit that holds a counted reference to the cached page it points into, so the page stays
// valid while it is read. FSR and FSX cursors, the map engine's page walkers and the index generators use them.
#pragma once

#include <cstdint>

#include "foundation/paged_file.h"

// The unit view of a paged file. For a pool file a unit is a whole page.
class PagedRecordTable {
 public:
  explicit PagedRecordTable(PagedFile* file) : m_file(file) {}
  uint32_t PageSize() const { return m_file->PageSize(); }
  uint32_t UnitSize() const { return m_file->UnitSize(); }
  uint32_t UnitCount() const { return m_file->PageCount(); }
  void SetUnitCount(uint32_t count) { m_file->SetPageCount(count); }
  // The counted page that holds the unit; empty when it cannot be had.
  CachedPagePtr GetPage(uint32_t unit) const { return m_file->GetPage(unit); }
  // ceil(page size / unit size); 1 when the unit size is 0.
  uint32_t UnitsPerPage() const;

 private:
  PagedFile* m_file;
};

class PagedRecordCursor {
 public:
  static constexpr uint32_t kUnpositioned = 0xFFFFFFFFu;

  // No file at all: the end of nothing.
  PagedRecordCursor() = default;
  // Unpositioned on a file: no page, index kUnpositioned, null pointer.
  explicit PagedRecordCursor(PagedFilePtr file);
  // On a unit: fetches its page (the cursor is at the end when the page cannot be had).
  PagedRecordCursor(PagedFilePtr file, uint32_t unit);
  PagedRecordCursor(const PagedRecordCursor& other);
  PagedRecordCursor& operator=(const PagedRecordCursor& other);
  PagedRecordCursor(PagedRecordCursor&& other) noexcept;
  PagedRecordCursor& operator=(PagedRecordCursor&& other) noexcept;
  ~PagedRecordCursor();

  // A packed byte position in a pool file of 8192-byte pages: page = reference >> 13, offset = reference & 0x1FFF;
  // the reference -1 is page 0, offset 0. The offset is kept beside the cursor (ByteOffset, BytePointer).
  static PagedRecordCursor FromPackedReference(PagedFilePtr file, uint32_t reference);

  // Moves to unit i. Without grow, an index at or past the unit count leaves the cursor at the end (no page, null
  // pointer, index i). With grow, such an index extends the file to cover it. A seek to the current unit is free.
  void Seek(uint32_t unit, bool grow);
  // Drops the page count and the pointer; keeps the file and the index.
  void ReleasePage();

  // The current unit's bytes; null at the end.
  uint8_t* Data() const { return m_unit; }
  uint32_t Index() const { return m_index; }
  const CachedPagePtr& Page() const { return m_page; }
  const PagedFilePtr& File() const { return m_file; }
  uint32_t UnitsPerPage() const { return m_units_per_page; }
  uint32_t UnitSize() const { return m_unit_size; }
  // Byte offset of a packed reference inside the unit, and the pointer to it (null at the end).
  uint32_t ByteOffset() const { return m_byte_offset; }
  uint8_t* BytePointer() const { return m_unit != nullptr ? m_unit + m_byte_offset : nullptr; }

 private:
  void TakeGeometry();
  void Fetch(uint32_t unit);
  void PointAtUnit();

  CachedPagePtr m_page;
  PagedFilePtr m_file;
  uint32_t m_index = kUnpositioned;
  uint8_t* m_unit = nullptr;
  uint32_t m_units_per_page = 1;
  uint32_t m_unit_size = 0;
  uint32_t m_byte_offset = 0;
};

// Order of two positions {page number, index in page} in the generators' merges: by page (unsigned), then by the
// index in the page (signed). True when a is not after b.
bool PagedPositionNotAfter(uint32_t page_a, int32_t index_a, uint32_t page_b, int32_t index_b);
