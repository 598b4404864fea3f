// Fuzz target of the signpost and driver-assistance readers: the input is opened as a variable-record table and
// read as signposts and as driver-assistance records; every record walk, sign text, item walk and item text stays
// inside its page and record, and every walk ends.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/adas_record.h"
#include "BasicComp/RetrievalEngine/Code/signpost_info.h"
#include "BasicComp/RetrievalEngine/Code/tests/reference_tables.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

const std::string& Folder() {
  static platform::testing::TempFolder folder("references_fuzz");
  return folder.Path();
}

void WriteFile(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream out(Folder() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  WriteFile("table.fsx", data, size);
  const FilePoolPtr pool = FilePool::Create(64);
  FsxFile table(pool);
  if (!table.Open((Folder() + "/table.fsx").c_str())) return 0;
  // One table read both ways: as signposts in each text form and as driver-assistance records.
  for (const int32_t id : {0, 5, 7, 8, 9, -1}) {
    std::vector<NarrowSignpostEntry> narrow;
    std::vector<WideSignpostEntry> wide;
    (void)ReadSignposts(table, id, narrow);
    (void)ReadSignposts(table, id, wide);
    for (const NarrowSignpostEntry& entry : narrow) (void)entry.CodeText();
    const AdasRecordPtr record = ReadAdasRecord(table, nullptr, id);
    if (!record) continue;
    (void)(record->ValueA() + record->ValueB() + record->ValueC() + record->ValueD());
    (void)record->SignedValue();
    (void)record->Notes();
    const AdasItemIteratorPtr items = record->Items();
    for (; items && items->IsValid(); items->Next()) (void)items->Current();
  }
  return 0;
}

size_t FuzzSeedCount() { return 2; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  using namespace reference_tables;
  const std::string path = Folder() + "/seed.fsx";
  const bool ok = index == 0
                      ? Write(path, {Signpost(5, 1, "A1", std::string(300, 'a')), Signpost(7, 2, "B2", "exit"),
                                     Signpost(7, 3, "", std::string(700, 'b')), Signpost(7, 4, "C", "north")},
                              1024)
                      : Write(path, {Adas(7, 3, 0xB0F12345u, {{5, "lane"}, {9, ""}}), Adas(8, 1, 0x12345678u),
                                     Adas(9, 2, 0, {{1, std::string(40, 'c')}})},
                              1024);
  if (!ok) return {};
  return platform::testing::ReadFileByteVector(path);
}
