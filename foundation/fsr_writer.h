// FsrWriter: the one writer of FSR table files. Sorts a record range by its key and writes the header page, the
// data pages and the page index, optionally scrambled. Every generator of FSR tables (index generation, map
// compiler, optimiser, address index rewrite, fsrtool, test fixtures) writes through it.
//
// The file is written under "<name>.tmp" and renamed over <name> only when complete, so a failed write leaves the
// previous file as it was. Failures are shown through the layer's message sink (never a blocking box) as
// "FSR import error:\r\n<reason>\r\nin file:\r\n<name>" titled "Fatal error!", and the write returns false.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "foundation/fsr_format.h"
#include "foundation/fsr_key.h"

namespace fsr {

// The parameters of one write, as every writer call passes them.
struct WriteRequest {
  const char* file = nullptr;
  const char* description = nullptr;  // Null: "No description available."; an empty text stays empty.
  uint16_t page_size = 8192;
  int16_t collation = 0;
  uint8_t scramble = 0;  // Non-zero scrambles data pages and page index.
  const int32_t* types = nullptr;
  uint16_t field_count = 0;
  uint16_t key_field_count = 0;
};

// What the checks before the sort produce: the header to write and the key that orders the records.
struct TableLayout {
  FsrHeader header;
  std::shared_ptr<const FsrFieldTable> fields;
  std::shared_ptr<const FsrKey> key;
};

// Checks the request against the record type's size and builds the layout. On failure reports the reason through
// the message sink and returns false; nothing is touched.
bool PrepareLayout(const WriteRequest& request, size_t record_type_size, TableLayout& layout);

// Writes `count` records, taken in the given order from record_at(i) (called for i = 0, 1, ... in turn; the
// pointer is used before the next call), to request.file. Returns false after
// reporting a failure; the old file then stays as it was.
bool EmitTable(const WriteRequest& request, const TableLayout& layout, size_t count,
               const std::function<const void*(size_t)>& record_at);

// Records of a size known only at run time (fsrtool, tests): `records` holds whole records back to back and is
// sorted in place (stable) by the key, like the typed writer's range.
bool WriteRecordBytes(const WriteRequest& request, size_t record_size, std::vector<uint8_t>& records);

// Shows a writer failure through the message sink.
void ReportWriteError(const char* reason, const char* file);

}  // namespace fsr

// The typed writer: one instance per record layout; the field types must add up to sizeof(Record).
template <typename Record>
class FsrWriter {
  static_assert(std::is_trivially_copyable_v<Record>, "records are written as their bytes");

 public:
  // Sorts [first, last) in place by the key (stable: equal keys keep their order) and writes the table. When the
  // checks before the sort fail, the range is untouched.
  template <typename Iterator>
  static bool Write(const char* file, const char* description, uint16_t page_size, int16_t collation,
                    uint8_t scramble, const int32_t* types, uint16_t field_count, uint16_t key_field_count,
                    Iterator first, Iterator last) {
    const fsr::WriteRequest request{file, description, page_size, collation, scramble, types, field_count,
                                    key_field_count};
    fsr::TableLayout layout;
    if (!fsr::PrepareLayout(request, sizeof(Record), layout)) return false;
    const FsrKey& key = *layout.key;
    std::stable_sort(first, last, [&key](const Record& a, const Record& b) {
      return key.Compare({&a, sizeof(Record)}, {&b, sizeof(Record)}) < 0;
    });
    return fsr::EmitTable(request, layout, static_cast<size_t>(last - first),
                          [first](size_t i) -> const void* { return &*(first + static_cast<std::ptrdiff_t>(i)); });
  }

  // The group-list variant: one record per group, built by build(group, record) into a zeroed record, written in
  // list order without sorting (the caller's list is in key order).
  template <typename Iterator, typename Build>
  static bool WriteGroups(const char* file, const char* description, uint16_t page_size, int16_t collation,
                          uint8_t scramble, const int32_t* types, uint16_t field_count, uint16_t key_field_count,
                          Iterator first, Iterator last, Build build) {
    const fsr::WriteRequest request{file, description, page_size, collation, scramble, types, field_count,
                                    key_field_count};
    fsr::TableLayout layout;
    if (!fsr::PrepareLayout(request, sizeof(Record), layout)) return false;
    auto record = std::make_unique<Record>();
    return fsr::EmitTable(request, layout, static_cast<size_t>(std::distance(first, last)),
                          [&, it = first, index = size_t{0}](size_t i) mutable -> const void* {
                            std::advance(it, static_cast<std::ptrdiff_t>(i - index));
                            index = i;
                            std::memset(static_cast<void*>(record.get()), 0, sizeof(Record));
                            build(*it, *record);
                            return record.get();
                          });
  }
};
