// FsrFile: the reader of FSR table files. Reads the header, field table and page index once at open, then finds
// records by index and by key through the file pool's page cache (a shared pool, or a private one). The index
// tables of the retrieval engine, the engine's lookups, the routing id tables, the index generators, the map
// compiler and fsrtool read FSR files through it.
//
// Lookups:
// - At(i): the record with index i, or the end cursor.
// - Find(key): the record at or just before the key. A record equal to the key is found, the table's last record
//   included; a key below the first record or after the last one gives the end cursor.
// - LowerBound(key): the run of records equal to the key (or beginning with it, for a prefix key), empty when
//   there is none.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/file_pool.h"
#include "foundation/fsr_format.h"
#include "foundation/fsr_key.h"
#include "foundation/fsr_page_index.h"
#include "foundation/fsr_paged_table.h"
#include "foundation/raw_file.h"
#include "foundation/record_set.h"

// Undoes the page scrambling of a scrambled table as each data page enters the cache, so cached pages are plain.
class DescrambleObserver : public PageObserver {
 public:
  explicit DescrambleObserver(uint32_t page_size) : m_page_size(page_size) {}
  void AfterRead(uint8_t* data, PagedFile* file, uint32_t page) override;

 private:
  uint32_t m_page_size;
};

class FsrFile : public fsr::PagedTableFile {
 public:
  // A closed reader that reads through the given pool.
  explicit FsrFile(FilePoolPtr pool);
  // A closed reader with a private pool whose cache starts at 0 bytes and is grown to one page at open.
  FsrFile();
  ~FsrFile() override = default;

  bool ReadHeader(RawFile& file) override;

  uint32_t PageCount() const { return m_header.PageCount(); }
  uint32_t RecordCount() const { return m_header.record_count; }
  uint32_t RecordSize() const { return m_header.record_size; }
  uint32_t PageSize() const { return m_header.page_size; }
  bool IsScrambled() const { return m_header.scrambled; }
  const fsr::FsrHeader& Header() const { return m_header; }

  FsrCursor At(int32_t index) const;
  FsrCursor Find(fsr::ByteRange key, bool prefix) const;
  FsrRecordSet LowerBound(fsr::ByteRange key, bool prefix) const;
  // The records from `index` to the end of the table, with the table's fields; empty when the index is out of range
  // or the table is not open.
  FsrRecordSet RecordsFrom(uint32_t index) const;

  // True when the table has exactly `count` fields with these type codes in order.
  bool HasKeyFields(const int32_t* types, uint32_t count) const;
  // The city name tables: fields 11, 4, 4, 3.
  bool HasCityNameKey() const;
  bool OpenCityNameTable(const char* name);

 protected:
  uint32_t TablePageSize() const override { return m_header.page_size; }
  uint32_t DataPageCount() const override { return m_header.PageCount(); }
  void ResetHeader() override { m_header = fsr::FsrHeader{}; }
  void InstallObserver(PagedFile& file) override;
  uint64_t ExpectedFileSize() const override { return m_header.FileSize(); }
  bool RewritesPagesOnRead() const override { return m_header.scrambled; }

 private:
  FsrCursor EndCursor() const { return FsrCursor(File()); }
  // A cursor on the record; `page` is reused when it holds the record's page (a search just read it).
  FsrCursor CursorOn(uint32_t index, const std::shared_ptr<const FsrKey>& key,
                     PagedRecordCursor page = PagedRecordCursor()) const;
  // Records on data page p (1-based file page).
  uint32_t RecordsOnPage(uint32_t page) const;
  // Binary search of data page `page` for the first record not below the key (or the page's last record).
  // False when the page cannot be had.
  bool SearchPage(uint32_t page, fsr::ByteRange key, const FsrKey& descriptor, uint32_t& index, int32_t& order,
                  PagedRecordCursor& cursor) const;

  fsr::FsrHeader m_header;
};
