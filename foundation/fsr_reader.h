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
#include "foundation/raw_file.h"
#include "foundation/record_set.h"

namespace fsr {
// Reads exactly `size` bytes or fails.
bool ReadFully(RawFile& file, uint8_t* buffer, uint32_t size);
// Grows the pool's cache to hold at least one page of the table (page size rounded down to 1 KB), under the name
// lock and then the cache lock.
void GrowCacheToOnePage(FilePool& pool, uint32_t page_size);
}  // namespace fsr

// The first key of every data page, read once at open.
class FsrPageIndex {
 public:
  // Reads `count` entries of `entry_size` bytes at `offset`, descrambled when asked. False (and empty) when the
  // bytes are not all in the file.
  bool Load(RawFile& file, uint64_t offset, uint32_t entry_size, uint32_t count, bool scrambled);
  // The 0-based data pages first and last (equal or adjacent) that can hold records equal to the key; false when
  // the index is empty or the key sorts before the first page.
  bool FindPages(fsr::ByteRange key, const FsrKey& descriptor, uint32_t& first, uint32_t& last) const;
  void Clear();
  uint32_t EntryCount() const { return m_entry_size == 0 ? 0 : static_cast<uint32_t>(m_block.size() / m_entry_size); }
  fsr::ByteRange Entry(uint32_t i) const { return {m_block.data() + size_t{i} * m_entry_size, m_entry_size}; }

 private:
  std::vector<uint8_t> m_block;
  uint32_t m_entry_size = 0;
};

// Undoes the page scrambling of a scrambled table as each data page enters the cache, so cached pages are plain.
class DescrambleObserver : public PageObserver {
 public:
  explicit DescrambleObserver(uint32_t page_size) : m_page_size(page_size) {}
  void AfterRead(uint8_t* data, PagedFile* file, uint32_t page) override;

 private:
  uint32_t m_page_size;
};

class FsrFile {
 public:
  // A closed reader that reads through the given pool.
  explicit FsrFile(FilePoolPtr pool);
  // A closed reader with a private pool whose cache starts at 0 bytes and is grown to one page at open.
  FsrFile();
  ~FsrFile();
  FsrFile(const FsrFile&) = delete;
  FsrFile& operator=(const FsrFile&) = delete;

  // Closes any open table, then opens `name`. False, with the reader closed, when the file is missing, its header
  // is refused, its page index is not all there, or the pool cannot open it.
  bool Open(const char* name);
  // Reads and checks the header of an open file and loads the field table, key descriptors and page index. Used
  // by Open and by openers of archive-backed files, who then call AttachPagedFile.
  bool ReadHeader(RawFile& file);
  // Takes the paged file of a table whose header was read: sets its page count, installs the descrambler. False
  // when the file is empty or its page size differs from the header's.
  bool AttachPagedFile(PagedFilePtr file);
  // Releases the table and removes its file from the pool; harmless when closed. Pages held by cursors stay valid.
  void Close();

  bool IsOpen() const { return static_cast<bool>(m_file); }
  uint32_t PageCount() const { return m_header.PageCount(); }
  uint32_t RecordCount() const { return m_header.record_count; }
  uint32_t RecordSize() const { return m_header.record_size; }
  uint32_t PageSize() const { return m_header.page_size; }
  bool IsScrambled() const { return m_header.scrambled; }
  const fsr::FsrHeader& Header() const { return m_header; }
  const std::shared_ptr<const fsr::FsrFieldTable>& Fields() const { return m_fields; }
  const std::shared_ptr<const FsrKey>& ExactKey() const { return m_exact_key; }
  const std::shared_ptr<const FsrKey>& PrefixKey() const { return m_prefix_key; }
  const FilePoolPtr& Pool() const { return m_pool; }
  const FsrPageIndex& PageIndex() const { return m_page_index; }

  FsrCursor At(int32_t index) const;
  FsrCursor Find(fsr::ByteRange key, bool prefix) const;
  FsrRecordSet LowerBound(fsr::ByteRange key, bool prefix) const;

  // True when the table has exactly `count` fields with these type codes in order.
  bool HasKeyFields(const int32_t* types, uint32_t count) const;
  // The city name tables: fields 11, 4, 4, 3.
  bool HasCityNameKey() const;
  bool OpenCityNameTable(const char* name);

 private:
  FsrCursor EndCursor() const { return FsrCursor(m_file); }
  FsrCursor CursorOn(uint32_t index, const std::shared_ptr<const FsrKey>& key) const;
  // Records on data page p (1-based file page).
  uint32_t RecordsOnPage(uint32_t page) const;
  // Binary search of data page `page` for the first record not below the key (or the page's last record).
  // False when the page cannot be had.
  bool SearchPage(uint32_t page, fsr::ByteRange key, const FsrKey& descriptor, uint32_t& index,
                  int32_t& order) const;

  fsr::FsrHeader m_header;
  std::shared_ptr<const fsr::FsrFieldTable> m_fields;
  std::shared_ptr<const FsrKey> m_exact_key;
  std::shared_ptr<const FsrKey> m_prefix_key;
  FsrPageIndex m_page_index;
  FilePoolPtr m_pool;
  PagedFilePtr m_file;
};
