// FsxFile: header checks, page index and bounded page scans of variable-record tables.
#include "foundation/fsx_file.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "foundation/fsr_format.h"
#include "foundation/fsr_page_index.h"

namespace fsx {

namespace {

// Opens variable-record tables and looks records up by key. ReadHeader reads the fixed header, has
// ParseHeader check it, compares the file length with FileSize, then sets up the key fields and
// loads the page index. Find asks that index for a range of candidate pages and has ScanPage walk
// them until a record matches. The RecordRef it returns takes over the page cursor and keeps its
// own copy of the key, so Next can follow a run of equal records without going back to the index.
constexpr const char* kHeaderErrorTexts[] = {
    "no error",
    "short header",
    "wrong magic",
    "unsupported version",
    "page size is no positive multiple of 1024",
    "field count outside 1 to 64",
    "field type code above 15",
    "key size does not match the fields or leaves no room for a record",
    "collation variant above 3",
};
// The enum value is the index into the texts, so they must stand in enum order; this check catches
// a missing text, not two swapped ones.
static_assert(std::size(kHeaderErrorTexts) == static_cast<size_t>(HeaderError::kCount));

}  // namespace

const char* HeaderErrorText(HeaderError error) {
  const auto index = static_cast<size_t>(error);
  return index < std::size(kHeaderErrorTexts) ? kHeaderErrorTexts[index] : "unknown error";
}

HeaderError ParseHeader(std::span<const uint8_t> bytes, FsxHeader& header) {
  using namespace header_offset;
  if (bytes.size() < kHeaderSize) return HeaderError::kShort;
  const uint8_t* h = bytes.data();
  // The qualifiers are needed: the using directive makes the offsets kMagic and kVersion clash
  // with the fsx constants of the same names.
  if (LoadU32(h + header_offset::kMagic) != fsx::kMagic) return HeaderError::kBadMagic;
  // Values gather in a local, so a refused header leaves the caller's untouched.
  FsxHeader out;
  out.version = LoadU32(h + header_offset::kVersion);
  if (out.version < fsx::kVersion) return HeaderError::kBadVersion;
  out.page_size = LoadU16(h + kPageSize);
  out.key_size = LoadU16(h + kKeySize);
  out.page_count = LoadU32(h + kPageCount);
  out.record_count = LoadU32(h + kRecordCount);
  out.field_count = LoadU16(h + kFieldCount);
  out.collation = LoadU16(h + kCollation);
  // Zero would pass the remainder test, so it is tested on its own.
  if (out.page_size == 0 || out.page_size % fsr::kPageSizeUnit != 0) return HeaderError::kBadPageSize;
  // Must come before the loop, which fills one of 64 slots per field. The last possible type sits
  // at 22 + 2 * 63 = 148 and ends where the collation word begins.
  if (out.field_count == 0 || out.field_count > kMaxFields) return HeaderError::kBadFieldCount;
  uint32_t key_size = 0;
  for (uint32_t i = 0; i < out.field_count; ++i) {
    out.field_types[i] = LoadU16(h + kFieldTypes + 2 * i);
    if (out.field_types[i] > fsr::kMaxTypeCode) return HeaderError::kBadFieldType;
    key_size += fsr::FieldTypeSize(out.field_types[i]);
  }
  // A record holds its key after a length word and is followed by the page's zero word.
  if (out.key_size != key_size || out.key_size + 4 > out.page_size) return HeaderError::kBadKeySize;
  if (out.collation > fsr::kMaxCollationVariant) return HeaderError::kBadCollation;
  header = out;
  return HeaderError::kNone;
}

void SerializeHeader(const FsxHeader& header, std::span<uint8_t, kHeaderSize> out) {
  using namespace header_offset;
  // Type slots past field_count stay zero in the output.
  std::fill(out.begin(), out.end(), uint8_t{0});
  uint8_t* h = out.data();
  StoreU32(h + header_offset::kMagic, fsx::kMagic);
  StoreU32(h + header_offset::kVersion, header.version);
  StoreU16(h + kPageSize, static_cast<uint16_t>(header.page_size));
  StoreU16(h + kKeySize, static_cast<uint16_t>(header.key_size));
  StoreU32(h + kPageCount, header.page_count);
  StoreU32(h + kRecordCount, header.record_count);
  StoreU16(h + kFieldCount, static_cast<uint16_t>(header.field_count));
  for (uint32_t i = 0; i < header.field_count && i < kMaxFields; ++i) {
    StoreU16(h + kFieldTypes + 2 * i, header.field_types[i]);
  }
  StoreU16(h + kCollation, static_cast<uint16_t>(header.collation));
}

}  // namespace fsx

RecordRef::RecordRef(PagedRecordCursor page, uint32_t offset, std::shared_ptr<const FsrKey> key,
                     std::vector<uint8_t> key_copy)
    : m_page(std::move(page)),
      m_offset(offset),
      m_key(std::move(key)),
      m_key_copy(std::make_shared<const std::vector<uint8_t>>(std::move(key_copy))) {
  // Offset and length are taken unchecked here; ScanPage has already made sure that the record
  // fits its page. Without a page the record pointer stays null and the result counts as ended.
  if (m_page.Data() != nullptr) {
    m_length = LoadU16(m_page.Data() + offset);
    m_record = m_page.Data() + offset + 2;
  }
}

void RecordRef::End() {
  m_page.ReleasePage();
  m_record = nullptr;
  m_length = 0;
}

bool RecordRef::Next() {
  if (m_record == nullptr || m_page.Data() == nullptr || !m_page.File()) return false;
  // The table page: a unit of the file (the whole file is one page when it is mapped).
  const uint64_t page_size = m_page.UnitSize();
  // The length does not count its own word: after a record at offset 10 with 20 bytes, the next
  // length word is at 32.
  uint64_t offset = uint64_t{m_offset} + 2 + m_length;
  // When no further length word fits, the zero sends the walk to the next page just as a stored
  // end word does.
  uint32_t length = offset + 2 <= page_size ? LoadU16(m_page.Data() + offset) : 0;
  // A zero length word ends a page; the run goes on with the first record of the next page that has one. Each
  // step moves to a higher page, so the walk ends at the file's last page.
  while (length == 0) {
    m_page.Seek(m_page.Index() + 1, false);
    if (m_page.Data() == nullptr) {
      End();
      return false;
    }
    offset = 0;
    length = LoadU16(m_page.Data());
  }
  const size_t key_size = m_key_copy ? m_key_copy->size() : 0;
  if (offset + 2 + length > page_size || length < key_size || !m_key) {
    End();
    return false;
  }
  m_offset = static_cast<uint32_t>(offset);
  m_length = static_cast<uint16_t>(length);
  m_record = m_page.Data() + offset + 2;
  // Equal keys lie side by side in a sorted table, so the first different key ends the run.
  if (m_key->Compare({m_key_copy->data(), key_size}, {m_record, m_length}) != 0) End();
  return IsValid();
}

bool FsxFile::ReadHeader(RawFile& file) {
  ClearOpenError();
  uint8_t bytes[fsx::kHeaderSize];
  if (!fsr::ReadFully(file, bytes, sizeof bytes)) {
    return Refuse(OpenErrorCode::kTruncated, fsx::HeaderErrorText(fsx::HeaderError::kShort), 0);
  }
  fsx::FsxHeader header;
  if (const fsx::HeaderError error = fsx::ParseHeader(bytes, header); error != fsx::HeaderError::kNone) {
    return Refuse(OpenErrorCode::kBadHeader, fsx::HeaderErrorText(error), 0);
  }
  // Every data page holds at least one record, and records need pages.
  if ((header.record_count > 0) != (header.page_count > 0) || header.page_count > header.record_count) {
    // For example, 5 records on 0 pages and 3 records on 4 pages are both refused.
    return Refuse(OpenErrorCode::kSizeMismatch,
                  std::to_string(header.record_count) + " records on " + std::to_string(header.page_count) +
                      " pages",
                  fsx::header_offset::kPageCount);
  }
  // With 3 data pages of 1024 bytes and 8-byte keys the expected length is 4 * 1024 + 3 * 8 =
  // 4120.
  if (!CheckFileSize(file, fsx::FileSize(header))) return false;
  // Set before the index is loaded, because TablePageSize and DataPageCount answer from it.
  m_header = header;
  SetFields(fsr::FsrFieldTable::FromTypes(header.field_types.data(), header.field_count,
                                          static_cast<uint16_t>(header.field_count)),
            header.collation);
  if (header.record_count == 0) return true;
  const uint64_t index_offset = (uint64_t{header.page_count} + 1) * header.page_size;
  return LoadPageIndex(file, index_offset, header.key_size, header.page_count, false);
}

bool FsxFile::ScanPage(const PagedRecordCursor& page, fsr::ByteRange key, const FsrKey& descriptor,
                       uint32_t& offset) const {
  const uint8_t* data = page.Data();
  if (data == nullptr) return false;
  const uint32_t page_size = m_header.page_size;
  // The 64-bit sum keeps an offset near the 32-bit limit from wrapping round and passing the test.
  while (uint64_t{offset} + 2 <= page_size) {
    const uint32_t length = LoadU16(data + offset);
    if (length == 0) return false;
    // A record that would run past the page is corrupt: the page ends here.
    if (uint64_t{offset} + 2 + length > page_size) return false;
    // Returning before the step leaves offset at the length word of the match, which is what
    // RecordRef expects.
    if (descriptor.Compare(key, {data + offset + 2, length}) == 0) return true;
    offset += length + 2;
  }
  return false;
}

RecordRef FsxFile::Find(fsr::ByteRange key, bool prefix) const {
  if (!IsOpen() || m_header.record_count == 0 || (key.data == nullptr && key.size != 0)) return {};
  const std::shared_ptr<const FsrKey>& descriptor = prefix ? PrefixKey() : ExactKey();
  uint32_t first = 0;
  uint32_t last = 0;
  if (!PageIndex().FindPages(key, *descriptor, first, last)) return {};
  // The index counts data pages from 0, but file page 0 is the header: index pages 2 to 3 are file
  // pages 3 to 4.
  PagedRecordCursor page(File(), first + 1);
  for (uint32_t number = first + 1;; ++number) {
    uint32_t offset = 0;
    if (ScanPage(page, key, *descriptor, offset)) {
      const auto* bytes = static_cast<const uint8_t*>(key.data);
      // The key bytes are copied, so the caller's buffer need not outlive the result.
      return RecordRef(std::move(page), offset, descriptor, std::vector<uint8_t>(bytes, bytes + key.size));
    }
    if (number >= last + 1) return {};
    page.Seek(number + 1, false);
  }
}
