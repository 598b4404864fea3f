// Fuzz target of the point-of-interest table parser: arbitrary deciphered bytes give records that hold the
// format's rules, read nothing outside the buffer, and write back into a table that parses to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/blowfish.h"
#include "foundation/poi_table.h"

namespace {

const PoiKey kKey = {'0', '8', '1', '5', '4', '7', '1', '1'};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so a read past its end is seen by the sanitizer.
  const std::vector<uint8_t> bytes(data, data + size);
  const PoiTable table = ParsePoiTable(bytes);
  for (const PoiRecord& record : table.records) {
    Check(!record.name.empty() && record.name.size() <= kMaxPoiNameBytes);
    Check(record.name.find_first_of(std::string("#|\0", 3)) == std::string::npos);
    Check(record.first >= -1 && record.second >= -1);
  }
  for (const PoiSkippedPiece& piece : table.skipped) Check(piece.offset < size);

  const auto written = WritePoiTable(table.records, kKey);
  Check(written.has_value() && written->size() % Blowfish::kBlockBytes == 0);
  std::vector<uint8_t> plain = *written;
  Blowfish(kKey.data(), kKey.size()).DecryptInPlace(plain.data(), plain.size(), Blowfish::kElectronicCodeBook);
  const PoiTable again = ParsePoiTable(plain);
  Check(again.records == table.records && again.skipped.empty());
  return 0;
}

size_t FuzzSeedCount() { return 3; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  std::string text;
  if (index == 0) text = "Tankstelle|1|2#Hotel|-1|5#Bad|12a|3#";
  if (index == 1) text = "a" + std::string(100, '|') + "1|2##x|1|1#";
  if (index == 2) text = std::string("Name|3|4#\0\0\0\0\0\0\0", 16);
  return {text.begin(), text.end()};
}
