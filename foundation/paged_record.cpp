// PagedRecordCursor: page-holding cursors over paged files.
#include "foundation/paged_record.h"

#include <utility>

// Keeps a cursor on one unit of a paged file by holding a counted page and a raw pointer into it.
// Seek decides whether the held page can stay, Fetch replaces it, and PointAtUnit then derives the
// pointer from m_index, which must be set by then. The pointer is good only while the page is
// held, so both are dropped together, and a null pointer marks the end.
uint32_t PagedRecordTable::UnitsPerPage() const {
  const uint32_t unit = UnitSize();
  return unit == 0 ? 1 : (PageSize() + unit - 1) / unit;
}

PagedRecordCursor::PagedRecordCursor(PagedFilePtr file) : m_file(std::move(file)) { TakeGeometry(); }

PagedRecordCursor::PagedRecordCursor(PagedFilePtr file, uint32_t unit) : m_file(std::move(file)) {
  TakeGeometry();
  m_index = unit;
  Fetch(unit);
  PointAtUnit();
}

// The copy holds its own count of the same page, so the copied pointer stays valid without a
// fetch.
PagedRecordCursor::PagedRecordCursor(const PagedRecordCursor& other)
    : m_page(other.m_page),
      m_file(other.m_file),
      m_index(other.m_index),
      m_unit(other.m_unit),
      m_byte_offset(other.m_byte_offset) {
  TakeGeometry();
}

PagedRecordCursor& PagedRecordCursor::operator=(const PagedRecordCursor& other) {
  if (this != &other) {
    m_page = other.m_page;
    m_file = other.m_file;
    m_index = other.m_index;
    m_unit = other.m_unit;
    m_byte_offset = other.m_byte_offset;
    TakeGeometry();
  }
  return *this;
}

// The page count leaves with the move, so the source's pointer is nulled and its index reset.
PagedRecordCursor::PagedRecordCursor(PagedRecordCursor&& other) noexcept
    : m_page(std::move(other.m_page)),
      m_file(std::move(other.m_file)),
      m_index(std::exchange(other.m_index, kUnpositioned)),
      m_unit(std::exchange(other.m_unit, nullptr)),
      m_units_per_page(other.m_units_per_page),
      m_unit_size(other.m_unit_size),
      m_byte_offset(std::exchange(other.m_byte_offset, 0)) {}

PagedRecordCursor& PagedRecordCursor::operator=(PagedRecordCursor&& other) noexcept {
  if (this != &other) {
    m_page = std::move(other.m_page);
    m_file = std::move(other.m_file);
    m_index = std::exchange(other.m_index, kUnpositioned);
    m_unit = std::exchange(other.m_unit, nullptr);
    m_units_per_page = other.m_units_per_page;
    m_unit_size = other.m_unit_size;
    m_byte_offset = std::exchange(other.m_byte_offset, 0);
  }
  return *this;
}

PagedRecordCursor::~PagedRecordCursor() { ReleasePage(); }

PagedRecordCursor PagedRecordCursor::FromPackedReference(PagedFilePtr file, uint32_t reference) {
  constexpr uint32_t kOffsetBits = 13;  // 8192-byte pages.
  // For example, 0x6010 gives page 3 and offset 16; unchecked, the reference -1 would give page
  // 524287.
  const uint32_t page = reference == 0xFFFFFFFFu ? 0 : reference >> kOffsetBits;
  PagedRecordCursor cursor(std::move(file), page);
  cursor.m_byte_offset = reference == 0xFFFFFFFFu ? 0 : reference & ((1u << kOffsetBits) - 1);
  return cursor;
}

void PagedRecordCursor::TakeGeometry() {
  if (!m_file) return;
  const PagedRecordTable table(m_file.Get());
  m_units_per_page = table.UnitsPerPage();
  m_unit_size = table.UnitSize();
}

void PagedRecordCursor::Fetch(uint32_t unit) {
  m_page.Reset();
  m_unit = nullptr;
  if (m_file) m_page = PagedRecordTable(m_file.Get()).GetPage(unit);
}

void PagedRecordCursor::PointAtUnit() {
  // With one unit per page the remainder is 0 and the pointer is the page's start.
  m_unit = m_page ? m_page->Data() + (m_index % m_units_per_page) * m_unit_size : nullptr;
}

void PagedRecordCursor::Seek(uint32_t unit, bool grow) {
  // The index alone is not enough: after ReleasePage it still names the unit, but the page must be
  // fetched again.
  if (m_unit != nullptr && unit == m_index) return;
  if (!m_file) return;
  // Must be worked out before m_index is overwritten, as it compares the old unit's page with the
  // new one's.
  const bool same_page =
      m_page && m_index != kUnpositioned && unit / m_units_per_page == m_index / m_units_per_page;
  m_index = unit;
  PagedRecordTable table(m_file.Get());
  if (unit >= table.UnitCount()) {
    if (!grow) {
      ReleasePage();
      return;
    }
    // A held page needs no fetch, so the count is raised directly; otherwise growing is left to
    // the file's GetPage.
    if (same_page) {
      table.SetUnitCount(unit + 1);
    } else {
      Fetch(unit);
    }
  } else if (!same_page) {
    Fetch(unit);
  }
  PointAtUnit();
}

void PagedRecordCursor::ReleasePage() {
  m_page.Reset();
  m_unit = nullptr;
}

// Equal positions count as not after, and index -1 sorts before 0 on the same page.
bool PagedPositionNotAfter(uint32_t page_a, int32_t index_a, uint32_t page_b, int32_t index_b) {
  return page_a < page_b || (page_a == page_b && index_a <= index_b);
}
