// FsrWriter: the checks, the page layout and the file output shared by every instance of the typed writer.
#include "foundation/fsr_writer.h"

#include <cstdio>
#include <numeric>
#include <string>

#include "platform/kernel/atomic_file.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/systime.h"

namespace fsr {

namespace {

// Builds a table in three steps: PrepareLayout checks the request and derives the sizes and the
// ordering key, the records are sorted by that key, and EmitTable streams the data pages, the page
// index and finally the header. WriteRecordBytes runs all three steps for records sized at run
// time, while the typed templates call the first and last themselves. EmitTable does not check the
// order, so its caller must supply records already in key order.
constexpr char kInvalidPageSize[] = "Invalid page size.";
constexpr char kInvalidKeyFields[] = "Invalid number of key fields.";
constexpr char kInvalidFields[] = "Invalid number of fields.";
constexpr char kInvalidCollation[] = "Invalid collation variant.";
constexpr char kWrongStructSize[] = "Struct not compiled with correct size.";
constexpr char kCannotCreate[] = "Cannot create file.";
constexpr char kCannotWrite[] = "Cannot write to file.";
constexpr char kWrongPageCount[] = "Wrong hash table calculation.";

// The header's creation time: seconds since 1970 on the layer's clock, 0 before 1970.
uint32_t NowUnixSeconds() {
  const int64_t seconds = platform::UnixTimeNow();
  return seconds <= 0 ? 0 : static_cast<uint32_t>(seconds);
}

bool Fail(const char* reason, const char* file) {
  ReportWriteError(reason, file);
  return false;
}

}  // namespace

void ReportWriteError(const char* reason, const char* file) {
  // A null name becomes an empty text, since a std::string must not be built from a null pointer.
  const std::string name = file != nullptr ? file : "";
  std::string text = std::string("FSR import error:\r\n") + reason + "\r\nin file:\r\n" + name;
  MessageBoxA(nullptr, text.c_str(), "Fatal error!", MB_OK);
}

bool PrepareLayout(const WriteRequest& request, size_t record_type_size, TableLayout& layout) {
  const char* file = request.file;
  if (static_cast<int16_t>(request.page_size) % static_cast<int>(kPageSizeUnit) != 0) {
    return Fail(kInvalidPageSize, file);
  }
  // More fields than the header has slots for, or a type code outside the format, would write a table no reader
  // accepts.
  if (request.field_count > kMaxFields || (request.field_count > 0 && request.types == nullptr)) {
    return Fail(kInvalidFields, file);
  }
  FsrHeader& header = layout.header;
  header = FsrHeader{};
  header.version = kVersion;
  header.creation_time = NowUnixSeconds();
  header.description = request.description != nullptr ? request.description : kDefaultDescription;
  if (header.description.size() > kDescriptionSize - 1) header.description.resize(kDescriptionSize - 1);
  header.page_size = request.page_size;
  header.field_count = request.field_count;
  header.key_field_count = request.key_field_count;
  header.scrambled = request.scramble != 0;
  // The word is stored in the header, but the seeds used in EmitTable do not depend on it; only
  // zero or non-zero matters there.
  header.scramble_word = request.scramble;
  std::vector<uint16_t> types(request.field_count);
  for (uint16_t i = 0; i < request.field_count; ++i) {
    // The range is tested before narrowing to 16 bits, where 65540 would otherwise turn into the
    // valid code 4.
    if (request.types[i] < 0 || request.types[i] > kMaxTypeCode) return Fail(kInvalidFields, file);
    types[i] = static_cast<uint16_t>(request.types[i]);
    header.field_types[i] = types[i];
  }
  if (request.key_field_count > request.field_count) return Fail(kInvalidKeyFields, file);
  auto fields = FsrFieldTable::FromTypes(types.data(), types.size(), request.key_field_count);
  header.record_size = fields->RecordSize();
  header.key_size = fields->KeySize();
  // At least one record must fit on a page, because EmitTable copies whole records into a single
  // page buffer and the reader divides by this count.
  if (header.RecordsPerPage() == 0) return Fail(kInvalidFields, file);
  // Catches padding too: field types adding up to 6 bytes do not match a struct padded to 8.
  if (header.record_size != record_type_size) return Fail(kWrongStructSize, file);
  if (request.collation < 0 || request.collation > kMaxCollationVariant) return Fail(kInvalidCollation, file);
  header.collation = static_cast<uint32_t>(request.collation);
  layout.fields = fields;
  layout.key = std::make_shared<const FsrKey>(header.collation, *fields, false);
  return true;
}

bool EmitTable(const WriteRequest& request, const TableLayout& layout, size_t count,
               const std::function<const void*(size_t)>& record_at) {
  const char* file = request.file;
  FsrHeader header = layout.header;
  if (count > UINT32_MAX) return Fail(kInvalidFields, file);
  header.record_count = static_cast<uint32_t>(count);
  const uint32_t page_size = header.page_size;
  const uint32_t record_size = header.record_size;
  const uint32_t per_page = header.RecordsPerPage();

  platform::AtomicOutput output;
  if (file == nullptr || !output.OpenA(file)) return Fail(kCannotCreate, file);

  std::vector<uint8_t> page(page_size, 0);
  // Page 0 is reserved now and receives the header last.
  if (!output.Write(page.data(), page.size())) return Fail(kCannotWrite, file);

  std::vector<uint8_t> index;
  uint32_t pages_written = 0;
  auto flush_page = [&](uint32_t used) {
    // The buffer is reused for every page, so the unused tail must be cleared or a partly filled
    // last page would carry bytes of the page before it.
    std::fill(page.begin() + used, page.end(), uint8_t{0});
    // The seed takes the file page number, which is one more than the pages written so far; the
    // reader uses the same number to undo the scrambling. The count must therefore go up only
    // afterwards.
    if (header.scrambled) ScramblePage(page, DataPageSeed(pages_written + 1));
    ++pages_written;
    return output.Write(page.data(), page.size());
  };
  uint32_t fill = 0;
  for (size_t i = 0; i < count; ++i) {
    const auto* record = static_cast<const uint8_t*>(record_at(i));
    // A full page is written only when another record arrives. With 100 per page, 200 records
    // cause one flush here and one after the loop, so no empty third page follows.
    if (fill == per_page) {
      if (!flush_page(fill * record_size)) return Fail(kCannotWrite, file);
      fill = 0;
    }
    // The first record of each page supplies that page's index entry. The key fields lead the
    // record, so its first key_size bytes are the key.
    if (fill == 0) index.insert(index.end(), record, record + header.key_size);
    std::memcpy(page.data() + fill * record_size, record, record_size);
    ++fill;
  }
  if (fill > 0 && !flush_page(fill * record_size)) return Fail(kCannotWrite, file);

  // For 250 records at 100 per page this expects 3 pages and 3 keys. The product is widened to 64
  // bits so that it cannot wrap.
  if (pages_written != header.PageCount() || index.size() != uint64_t{pages_written} * header.key_size) {
    return Fail(kWrongPageCount, file);
  }
  if (header.scrambled) ScramblePage(index, scrambler::kIndexSeed);
  if (!index.empty() && !output.Write(index.data(), index.size())) return Fail(kCannotWrite, file);

  std::array<uint8_t, kHeaderSize> header_bytes;
  SerializeHeader(header, header_bytes);
  // The header overwrites the start of the reserved page; whatever it does not cover there stays
  // zero.
  if (!output.Rewind() || !output.Write(header_bytes.data(), header_bytes.size())) return Fail(kCannotWrite, file);
  if (!output.Commit()) return Fail(kCannotWrite, file);
  return true;
}

bool WriteRecordBytes(const WriteRequest& request, size_t record_size, std::vector<uint8_t>& records) {
  TableLayout layout;
  if (!PrepareLayout(request, record_size, layout)) return false;
  const size_t count = record_size == 0 ? 0 : records.size() / record_size;
  // Sorts record numbers instead of records, because the record size is unknown at compile time.
  // An order of {2, 0, 1} then copies record 2 to the front.
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), size_t{0});
  const FsrKey& key = *layout.key;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return key.Compare({&records[a * record_size], record_size}, {&records[b * record_size], record_size}) < 0;
  });
  std::vector<uint8_t> sorted(count * record_size);
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(&sorted[i * record_size], &records[order[i] * record_size], record_size);
  }
  // The swap comes before EmitTable because the callback reads from records; the caller therefore
  // sees the sorted order even if the write fails.
  records.swap(sorted);
  return EmitTable(request, layout, count, [&](size_t i) -> const void* { return &records[i * record_size]; });
}

}  // namespace fsr
