// The house-number tables of one map's index files: opening them and the numbers of a street element.
#include "BasicComp/RetrievalEngine/Code/house_number_tables.h"
#include "foundation/byte_order.h"

namespace {

using namespace index_files;

// Opens a map's house-number tables and turns a cookie into the numbers and type codes of both
// street sides. Open tries the keyed table and the pair of column files independently, but
// GetHouseNumbers reads the columns only while the keyed table is closed. Of the columns, the
// narrow one is asked first and the wide one when the narrow has no entry. Lookups run under the
// shared guard.
constexpr int32_t kHouseNumberTypes[] = {4, 3, 3, 3, 3, 3, 0, 0};

// Record sizes the lookups need before they read a field.
constexpr uint32_t kHouseNumberSize = 16;

}  // namespace

HouseNumberTables::HouseNumberTables(FilePoolPtr pool, const IndexTableGuard& guard)
    : m_pool(pool), m_guard(guard), m_house_numbers(pool) {}

void HouseNumberTables::Open(const std::string& prefix, bool archives, std::vector<OpenError>* problems) {
  const auto file = [&prefix](const char* name) { return prefix + name; };
  OpenTable(m_house_numbers, file("HouseNumbers.fsr"), kHouseNumberTypes, 8, archives, problems);

  const char* const column_names[2] = {"Hn1Byte.dcr", "Hn2Byte.dcr"};
  bool columns = true;
  for (size_t i = 0; i < 2 && columns; ++i) {
    m_hn_columns[i] = m_pool->OpenReadOnly(file(column_names[i]), kShareRead, kColumnPageSize);
    columns = static_cast<bool>(m_hn_columns[i]);
  }
  // The pair is taken from one place: if either file fails on disk, whatever did open is closed
  // and both are tried from the archives, so a disk column is not combined with an archived one.
  if (!columns && archives) {
    for (PagedFilePtr& column : m_hn_columns) CloseFile(m_pool, column);
    columns = true;
    for (size_t i = 0; i < 2 && columns; ++i) {
      m_hn_columns[i] =
          m_pool->OpenArchived(file(column_names[i]), kOpenExisting, kAccessRead, kShareRead, kColumnPageSize);
      columns = static_cast<bool>(m_hn_columns[i]);
    }
  }
  // ReadColumnRecord turns byte positions into pages with a fixed shift and mask, so one column
  // with another page size rules out both.
  for (const PagedFilePtr& column : m_hn_columns) {
    if (column && column->UnitSize() != kColumnPageSize) {
      for (PagedFilePtr& each : m_hn_columns) CloseFile(m_pool, each);
      break;
    }
  }
}

void HouseNumberTables::Close() {
  m_house_numbers.Close();
  for (PagedFilePtr& column : m_hn_columns) CloseFile(m_pool, column);
}

// One column may stay open after its partner failed, so both handles are tested.
bool HouseNumberTables::HasHouseNumbers() const {
  return m_house_numbers.IsOpen() || (m_hn_columns[0] && m_hn_columns[1]);
}

bool HouseNumberTables::ReadColumnRecord(const PagedFilePtr& file, uint32_t record_size, int32_t cookie,
                                    uint8_t* out) const {
  // Cookies are index page x 128 + entry index, pages from 1: below 128 there is no record (the dense index would
  // wrap around).
  const uint32_t c = static_cast<uint32_t>(cookie);
  if (!file || c < kCookiesPerIndexPage) return false;
  // Each index page contributes 127 records, which closes the gaps between cookies: cookie 128
  // gives 128 - 1 - 127 = 0, 254 gives 126, and 256 gives 256 - 2 - 127 = 127.
  uint64_t position = static_cast<uint64_t>(c - c / kCookiesPerIndexPage - (kCookiesPerIndexPage - 1)) * record_size;
  CachedPagePtr page;
  uint64_t page_number = UINT64_MAX;
  // Copying byte by byte lets a record straddle two pages. A failure on the second page returns
  // false with part of the output already written.
  for (uint32_t i = 0; i < record_size; ++i, ++position) {
    if (position >> 13 != page_number) {
      page_number = position >> 13;
      if (page_number > UINT32_MAX) return false;
      // A read-only file has no page past its end.
      page = file->GetUnit(static_cast<uint32_t>(page_number));
      if (!page) return false;
    }
    out[i] = page->Data()[position & (kColumnPageSize - 1)];
  }
  return true;
}

bool HouseNumberTables::GetHouseNumbers(int32_t cookie, HouseNumberInfo& info) const {
  return Guarded("GetHouseNumbers", false, [&]() {
    const auto set_types = [&info](int32_t left, int32_t right) {
      info.scheme = 0;
      info.left_type = left;
      info.right_type = right;
      // Must be set before any number is stored, since the filters below read it to decide whether
      // 0 and 65535 are kept.
      info.interpolate =
          HouseNumberInfo::CountsAllNumbers(left) || HouseNumberInfo::CountsAllNumbers(right) ? 1 : 0;
    };
    if (m_house_numbers.IsOpen()) {
      if (m_house_numbers.RecordSize() < kHouseNumberSize) return false;
      const auto key = KeyBytes(cookie);
      FsrRecordSet range = m_house_numbers.LowerBound({key.data(), key.size()}, false);
      if (!range.IsValid()) return false;
      // Several records can add to the same lists; the types and the flag left in the result are
      // those of the last one.
      for (; range.IsValid(); range.Next()) {
        const uint8_t* p = range.Record();
        set_types(LoadU16(p + 6), LoadU16(p + 8));
        const int16_t left = static_cast<int16_t>(LoadU16(p + 10));
        const int16_t right = static_cast<int16_t>(LoadU16(p + 12));
        // The signed form only serves the test against -1, which is a stored 65535. The cast back
        // restores large numbers, so 40000 survives its trip through -25536.
        if (info.interpolate != 0 || (left != 0 && left != -1)) info.left.push_back({static_cast<uint16_t>(left), p[14]});
        if (info.interpolate != 0 || (right != 0 && right != -1)) {
          info.right.push_back({static_cast<uint16_t>(right), p[15]});
        }
      }
      return true;
    }
    if (!m_hn_columns[0] || !m_hn_columns[1]) return false;
    uint8_t record[kHn2RecordSize] = {};
    const auto take = [&](uint32_t first, uint32_t last, HouseNumberArray& side, uint32_t none) {
      for (const uint32_t number : {first, last}) {
        if (info.interpolate != 0 || (number != 0 && number != none)) {
          side.push_back({static_cast<uint16_t>(number), 0});
        }
      }
    };
    // A zero type byte means this column has no entry for the cookie, and the wide column is asked
    // next.
    if (ReadColumnRecord(m_hn_columns[0], kHn1RecordSize, cookie, record) && record[0] != 0) {
      // The low four bits are the left type and the high four the right: 0x32 gives left 2 and
      // right 3.
      set_types(record[0] & 0x0F, record[0] >> 4);
      take(record[1], record[2], info.left, 0);
      take(record[3], record[4], info.right, 0);
      return true;
    }
    if (ReadColumnRecord(m_hn_columns[1], kHn2RecordSize, cookie, record) && record[0] != 0) {
      set_types(record[0] & 0x0F, record[0] >> 4);
      // Two-byte numbers can hold 65535 as a second marker for no number, which the narrow
      // column's single bytes cannot.
      take(LoadU16(record + 1), LoadU16(record + 3), info.left, 0xFFFF);
      take(LoadU16(record + 5), LoadU16(record + 7), info.right, 0xFFFF);
      return true;
    }
    return false;
  });
}
