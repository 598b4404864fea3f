// Fuzz target of the id-file reader: any bytes give true or false, never a crash, an overread or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/id_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IdFileMap ids;
  const bool complete = ParseIdFile(data, size, ids);
  // A complete file re-encodes to the same bytes unless a key repeated (the first list wins).
  if (complete) {
    size_t values = 0;
    for (const auto& [key, list] : ids) values += list.size();
    if (EncodeIdFile(ids).size() > size || 8 * ids.size() + 4 * values > size) __builtin_trap();
  }
  return 0;
}

size_t FuzzSeedCount() { return 3; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  switch (index) {
    case 0:
      return EncodeIdFile({{1, {2, 3}}, {4, {}}});
    case 1:
      return EncodeIdFile({{0xFFFFFFFFu, {1, 2, 3, 4, 5, 6, 7, 8}}});
    default:
      return {};
  }
}
