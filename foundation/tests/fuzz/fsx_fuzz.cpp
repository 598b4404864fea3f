// Fuzz target of the variable-record table reader: any file opens or is refused, paged or mapped, and every page
// scan and record walk stays inside its page whatever the length words say.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/fsx_file.h"
#include "foundation/fsx_writer.h"
#include "foundation/tests/fsr_test_support.h"

namespace {

const std::string& Folder() {
  static platform::testing::TempFolder folder("fsx_fuzz");
  return folder.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string path = Folder() + "/input.fsx";
  fsr_test::WriteFileBytes(path, std::vector<uint8_t>(data, data + size));
  // Paged, and mapped whole (one view: a record walk must still end at its table page, not run on to the view's
  // end). The page cache checks its invariants after every change while a corrupt table is read through it.
  for (const bool mapped : {false, true}) {
    const FilePoolPtr pool = FilePool::Create(1024);
    pool->Cache().SetInvariantCheckPeriod(1);
    FsxFile table(pool);
    if (!(mapped ? table.OpenMapped(path.c_str()) : table.Open(path.c_str()))) continue;
    const uint32_t key_size = table.Header().key_size;
    const uint32_t page_size = table.Header().page_size;
    std::vector<uint8_t> key(key_size, 0);
    for (uint32_t i = 0; i < table.PageIndex().EntryCount() && i < 64; ++i) {
      const fsr::ByteRange entry = table.PageIndex().Entry(i);
      std::memcpy(key.data(), entry.data, entry.size);
      for (bool prefix : {false, true}) {
        RecordRef ref = table.Find({key.data(), key.size()}, prefix);
        for (int step = 0; step < 64 && ref.IsValid(); ++step, ref.Next()) {
          if (ref.Offset() + 2u + ref.Length() > page_size) __builtin_trap();
        }
      }
    }
    (void)table.Find({data, std::min<size_t>(size, key_size)}, false);
  }
  return 0;
}

size_t FuzzSeedCount() { return 2; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  const std::string path = Folder() + "/seed.fsx";
  std::vector<std::vector<uint8_t>> records;
  for (int32_t key = 0; key < 60; ++key) {
    std::vector<uint8_t> record(4 + static_cast<size_t>(key % 23), static_cast<uint8_t>(key));
    const int32_t stored = index == 0 ? key : key / 3;
    std::memcpy(record.data(), &stored, 4);
    records.push_back(record);
  }
  const int32_t types[] = {4};
  fsx::FsxWriteRequest request;
  request.file = path.c_str();
  request.page_size = 1024;
  request.types = types;
  request.field_count = 1;
  fsx::WriteTable(request, records);
  return fsr_test::ReadFileByteVector(path);
}
