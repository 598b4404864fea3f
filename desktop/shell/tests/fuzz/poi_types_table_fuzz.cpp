// Fuzz target of the POI type tables: arbitrary bytes as a table file decipher and parse without reading outside
// the file, and every record they give reads back as a table the writer accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/shell/poi_types_table.h"

namespace {
constexpr PoiKey kKey = {'1', '2', '3', '4', '5', '6', '7', '8'};
}

// A table the writer made, one cut inside a block and one of plain text that was never enciphered.
size_t FuzzSeedCount() { return 3; }
std::vector<uint8_t> FuzzSeed(size_t index) {
  const std::vector<PoiRecord> records = {{"Tankstelle", 7311, 7311}, {"Hotel", -1, 7314}};
  std::vector<uint8_t> table = WritePoiTable(records, kKey).value_or(std::vector<uint8_t>{});
  if (index % 3 == 1) table.resize(table.size() / 2 + 3);
  if (index % 3 == 2) {
    const std::string plain = "A|1|2#B|3|4#";
    table.assign(plain.begin(), plain.end());
  }
  return table;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const PoiTable table = PoiTypeTableReader::Decode(std::vector<uint8_t>(data, data + size), kKey);
  for (const PoiRecord& record : table.records) {
    if (record.name.empty() || record.first < -1 || record.second < -1) std::abort();
  }
  if (!table.records.empty() && !WritePoiTable(table.records, kKey)) std::abort();
  return 0;
}
