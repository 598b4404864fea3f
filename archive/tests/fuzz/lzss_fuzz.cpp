// Fuzz target: the LZSS decoder on arbitrary streams never writes past its 32 KB block, and what the encoder
// makes of the input decodes back to it.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/lzss.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> block(32768);
  const long decoded = vxa::LzssDecode(data, size, block.data(), block.size());
  if (decoded > static_cast<long>(block.size())) std::abort();

  if (size <= 32768) {
    std::vector<uint8_t> coded(2 * size + 16);
    const long n = vxa::LzssEncode(data, size, coded.data(), coded.size());
    if (n < 0) std::abort();
    const long back = vxa::LzssDecode(coded.data(), static_cast<size_t>(n), block.data(), block.size());
    if (back != static_cast<long>(size) || (size > 0 && std::memcmp(block.data(), data, size) != 0)) std::abort();
  }
  return 0;
}
