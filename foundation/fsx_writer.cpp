// FSX writer: page layout of length-prefixed records and the first-key page index.
#include "foundation/fsx_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/fsr_format.h"
#include "foundation/fsr_key.h"
#include "platform/kernel/atomic_file.h"
#include "foundation/fsx_file.h"

namespace fsx {

namespace {

// Builds a table file from records in memory. WriteTable checks the request and every record
// before it creates any output, sorts the records, then writes a zero page in the header's place,
// the data pages and the page index. Page and record counts are known only at the end, so it then
// rewinds and writes the real header over the start. Commit comes last, and each failure before it
// returns through Fail, which stores the reason if the caller asked for one.
bool Fail(std::string* error, const char* text) {
  if (error != nullptr) *error = text;
  return false;
}

}  // namespace

bool WriteTable(const FsxWriteRequest& request, std::vector<std::vector<uint8_t>>& records, std::string* error) {
  if (request.file == nullptr) return Fail(error, "no file name");
  if (request.page_size == 0 || request.page_size % fsr::kPageSizeUnit != 0) return Fail(error, "invalid page size");
  if (request.field_count == 0 || request.field_count > kMaxFields || request.types == nullptr) {
    return Fail(error, "invalid number of fields");
  }
  if (request.collation > fsr::kMaxCollationVariant) return Fail(error, "invalid collation variant");
  FsxHeader header;
  header.page_size = request.page_size;
  header.field_count = request.field_count;
  header.collation = request.collation;
  std::vector<uint16_t> types(request.field_count);
  for (uint16_t i = 0; i < request.field_count; ++i) {
    // Tested while still 32 bits wide, since narrowing first could turn a bad code into a valid
    // one.
    if (request.types[i] < 0 || request.types[i] > fsr::kMaxTypeCode) return Fail(error, "invalid field type");
    types[i] = static_cast<uint16_t>(request.types[i]);
    header.field_types[i] = types[i];
  }
  const auto fields = fsr::FsrFieldTable::FromTypes(types.data(), types.size(), request.field_count);
  header.key_size = fields->RecordSize();
  const uint32_t page_size = header.page_size;
  // A record needs its length word, and the page its closing zero word.
  const uint32_t max_length = std::min<uint32_t>(page_size - 4, 0xFFFF);
  // Each record must hold its whole key, because the index later copies key_size bytes from its
  // start.
  for (const auto& record : records) {
    if (record.size() < header.key_size || record.size() > max_length) return Fail(error, "record size out of range");
  }
  const FsrKey key(header.collation, *fields, false);
  // Records with equal keys keep the caller's order, which is also the order RecordRef::Next meets
  // them in.
  std::stable_sort(records.begin(), records.end(), [&key](const auto& a, const auto& b) {
    return key.Compare({a.data(), a.size()}, {b.data(), b.size()}) < 0;
  });

  platform::AtomicOutput output;
  if (!output.OpenA(request.file)) return Fail(error, "cannot create file");
  std::vector<uint8_t> page(page_size, 0);
  if (!output.Write(page.data(), page.size())) return Fail(error, "cannot write to file");
  std::vector<uint8_t> index;
  uint32_t offset = 0;
  uint32_t pages = 0;
  // Clearing the buffer matters: the bytes after a page's last record must be zero to form its
  // closing length word.
  auto flush = [&] {
    ++pages;
    const bool written = output.Write(page.data(), page.size());
    std::fill(page.begin(), page.end(), uint8_t{0});
    offset = 0;
    return written;
  };
  for (const auto& record : records) {
    const auto length = static_cast<uint32_t>(record.size());
    // On a 1024-byte page at offset 1000, a 20-byte record still fits (1022), while 21 bytes start
    // a new page.
    if (offset > 0 && offset + length + 2 > page_size - 2) {
      if (!flush()) return Fail(error, "cannot write to file");
    }
    // Offset 0 marks a page's first record, so the index gets exactly one key per data page.
    if (offset == 0) index.insert(index.end(), record.begin(), record.begin() + header.key_size);
    StoreU16(page.data() + offset, static_cast<uint16_t>(length));
    std::memcpy(page.data() + offset + 2, record.data(), length);
    offset += length + 2;
  }
  // Writes the last, partly filled page; with no records there is none, and the page count stays
  // 0.
  if (offset > 0 && !flush()) return Fail(error, "cannot write to file");
  if (!index.empty() && !output.Write(index.data(), index.size())) return Fail(error, "cannot write to file");
  header.page_count = pages;
  header.record_count = static_cast<uint32_t>(records.size());
  std::array<uint8_t, kHeaderSize> header_bytes;
  SerializeHeader(header, header_bytes);
  if (!output.Rewind() || !output.Write(header_bytes.data(), header_bytes.size())) {
    return Fail(error, "cannot write to file");
  }
  if (!output.Commit()) return Fail(error, "cannot replace file");
  return true;
}

}  // namespace fsx
