// Fuzz target of the FSR reader: any file opens or is refused, and every lookup, walk and field read on an opened
// table stays inside its pages. The bytes go through a real file and the file pool, as tables from disk do.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/fsr_reader.h"
#include "foundation/fsr_writer.h"
#include "foundation/tests/fsr_test_support.h"

namespace {

const std::string& Folder() {
  static platform::testing::TempFolder folder("fsr_fuzz");
  return folder.Path();
}

// Keeps walks short on tables that claim many records.
constexpr int kMaxSteps = 4096;

void Walk(FsrRecordSet set) {
  for (int step = 0; set.IsValid() && step < kMaxSteps; ++step) {
    for (uint32_t field = 0; field < set.FieldCount(); ++field) (void)set.GetField(field).Bytes();
    set.Next();
  }
}

void Exercise(const FsrFile& table, const uint8_t* data, size_t size);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string path = Folder() + "/input.fsr";
  fsr_test::WriteFileBytes(path, std::vector<uint8_t>(data, data + size));
  // The page cache checks its invariants after every change while a corrupt table is read through it.
  const FilePoolPtr pool = FilePool::Create(1024);
  pool->Cache().SetInvariantCheckPeriod(1);
  // Every input is read twice: paged, and inside one mapped view of the whole file (the handheld's form), where an
  // address past what the header promised would leave the view.
  for (bool mapped : {false, true}) {
    FsrFile table(pool);
    if (!(mapped ? table.OpenMapped(path.c_str()) : table.Open(path.c_str()))) return 0;
    Exercise(table, data, size);
  }
  return 0;
}

namespace {

void Exercise(const FsrFile& table, const uint8_t* data, size_t size) {
  FsrCursor cursor = table.At(0);
  for (int step = 0; cursor.IsValid() && step < kMaxSteps; ++step) cursor.Next();
  Walk(table.LowerBound({data, std::min<size_t>(size, 8)}, false));
  // Keys taken from the table's own records and from the input.
  for (int32_t index : {0, 1, static_cast<int32_t>(table.RecordCount() / 2), static_cast<int32_t>(table.RecordCount()) - 1}) {
    const FsrCursor at = table.At(index);
    if (!at.IsValid()) continue;
    std::vector<uint8_t> key(at.Record(), at.Record() + at.RecordSize());
    for (bool prefix : {false, true}) {
      (void)table.Find({key.data(), key.size()}, prefix);
      Walk(table.LowerBound({key.data(), key.size()}, prefix));
      (void)table.Find({key.data(), std::min<size_t>(key.size(), 3)}, prefix);
    }
  }
}

}  // namespace

size_t FuzzSeedCount() { return 3; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  const std::string path = Folder() + "/seed.fsr";
  if (index == 0) {
    std::vector<fsr_test::IdPair> records;
    for (uint32_t i = 0; i < 300; ++i) records.push_back({i / 2, i});
    fsr_test::WriteIdTable(path, records, 1024);
  } else if (index == 1) {
    std::vector<fsr_test::IdPair> records;
    for (uint32_t i = 0; i < 200; ++i) records.push_back({i * 3, i});
    fsr_test::WriteIdTable(path, records, 1024, 1);
  } else {
    struct Row {
      char name[16];
      int16_t a;
    };
    const int32_t types[] = {9, 2};
    std::vector<Row> rows;
    for (const char* name : {"Berlin", "Bern", "M\xFCller", "Mumm", "Stra\xDF" "e", "Aachen"}) {
      Row row{};
      std::strncpy(row.name, name, sizeof row.name - 1);
      rows.push_back(row);
    }
    FsrWriter<Row>::Write(path.c_str(), "seed", 1024, 3, 0, types, 2, 2, rows.begin(), rows.end());
  }
  return fsr_test::ReadFileByteVector(path);
}
