// FsxFile: the reader of variable-record table files (".fsx": SignpostInfo.fsx, ADAS.fsx). Records carry a 16-bit
// length prefix, never cross a page and are sorted by the typed key that forms their leading bytes; pages and the
// first-key page index work as in FSR tables. The signpost and driver-assistance lookups of the map engine read
// through it.
//
// File layout (little-endian; P page size, N data pages, K key size):
//   page 0        the 152-byte header, the rest zero
//   data page k   records {u16 length L, L bytes} from byte 0, then a zero length word; a record fits at offset o
//                 when o + L + 2 <= P - 2
//   page index    at (N + 1) * P: N entries of K bytes, the key of the first record of each data page
// Header: u32 magic 0x012CC174, u32 version (4022002), u16 P, u16 K, u32 N, u32 record count, u16 field count F
// (1 to 64, every field a key field), u16 types[64] at 22, u16 collation variant at 150. Never scrambled.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "foundation/file_pool.h"
#include "foundation/fsr_key.h"
#include "foundation/fsr_paged_table.h"
#include "foundation/paged_record.h"
#include "foundation/raw_file.h"

namespace fsx {

inline constexpr size_t kHeaderSize = 152;
inline constexpr uint32_t kMagic = 0x012CC174;
inline constexpr uint32_t kVersion = 4022002;
inline constexpr size_t kMaxFields = 64;

namespace header_offset {
inline constexpr size_t kMagic = 0;
inline constexpr size_t kVersion = 4;
inline constexpr size_t kPageSize = 8;
inline constexpr size_t kKeySize = 10;
inline constexpr size_t kPageCount = 12;
inline constexpr size_t kRecordCount = 16;
inline constexpr size_t kFieldCount = 20;
inline constexpr size_t kFieldTypes = 22;
inline constexpr size_t kCollation = 150;
}  // namespace header_offset

struct FsxHeader {
  uint32_t version = kVersion;
  uint32_t page_size = 0;
  uint32_t key_size = 0;
  uint32_t page_count = 0;
  uint32_t record_count = 0;
  uint32_t field_count = 0;
  std::array<uint16_t, kMaxFields> field_types{};
  uint32_t collation = 0;
};

enum class HeaderError {
  kNone,
  kShort,
  kBadMagic,
  kBadVersion,
  kBadPageSize,
  kBadFieldCount,
  kBadFieldType,
  kBadKeySize,
  kBadCollation,
  kCount
};
// Text of an error, such as "wrong magic".
const char* HeaderErrorText(HeaderError error);

// Parses and checks a header: refuses a wrong magic, an old version, a page size that is no positive multiple of
// 1024, 0 or more than 64 fields, a type code above 15, a key size that differs from the sum of the field sizes
// or leaves no room for a record in a page, and a collation variant above 3.
HeaderError ParseHeader(std::span<const uint8_t> bytes, FsxHeader& header);
// The file length a writer produces for this header: header page, data pages, page index.
inline uint64_t FileSize(const FsxHeader& header) {
  return (uint64_t{header.page_count} + 1) * header.page_size + uint64_t{header.page_count} * header.key_size;
}
void SerializeHeader(const FsxHeader& header, std::span<uint8_t, kHeaderSize> out);

}  // namespace fsx

// The result of FsxFile::Find: the record's page, the offset of its length word, the record bytes after the
// length word, and the key that found it. At the end it holds no page and a null record pointer. Next walks the
// run of records equal to that key, across pages; once ended it stays ended.
class RecordRef {
 public:
  RecordRef() = default;
  RecordRef(PagedRecordCursor page, uint32_t offset, std::shared_ptr<const FsrKey> key,
            std::vector<uint8_t> key_copy);

  bool IsValid() const { return m_record != nullptr; }
  const uint8_t* Record() const { return m_record; }
  uint16_t Length() const { return m_length; }
  uint32_t Offset() const { return m_offset; }
  const PagedRecordCursor& Page() const { return m_page; }
  const std::shared_ptr<const FsrKey>& Key() const { return m_key; }
  const std::shared_ptr<const std::vector<uint8_t>>& KeyCopy() const { return m_key_copy; }

  // Moves to the next record of the same key: the one after this record on its page, else the first record of a
  // following page (empty pages are passed over). Ends at a record of another key, at the table's end, and at a
  // record that is shorter than the lookup key or runs past its page (corrupt data). Answers IsValid.
  bool Next();

 private:
  void End();

  PagedRecordCursor m_page;
  uint32_t m_offset = 0;
  const uint8_t* m_record = nullptr;
  uint16_t m_length = 0;
  std::shared_ptr<const FsrKey> m_key;
  std::shared_ptr<const std::vector<uint8_t>> m_key_copy;
};

class FsxFile : public fsr::PagedTableFile {
 public:
  explicit FsxFile(FilePoolPtr pool) : PagedTableFile(std::move(pool)) {}
  ~FsxFile() override = default;

  bool ReadHeader(RawFile& file) override;

  const fsx::FsxHeader& Header() const { return m_header; }
  uint32_t RecordCount() const { return m_header.record_count; }

  // The first record whose key fields equal the key (those that begin within both), or the end result.
  RecordRef Find(fsr::ByteRange key, bool prefix) const;
  // Scans the cursor's page from `offset` for a record equal to the key; on success `offset` is the record's
  // length word. Stops at a zero length word, at a record that would cross the page end, and at the page end.
  bool ScanPage(const PagedRecordCursor& page, fsr::ByteRange key, const FsrKey& descriptor,
                uint32_t& offset) const;

 protected:
  uint32_t TablePageSize() const override { return m_header.page_size; }
  uint32_t DataPageCount() const override { return m_header.page_count; }
  void ResetHeader() override { m_header = fsx::FsxHeader{}; }

 private:
  fsx::FsxHeader m_header;
};
