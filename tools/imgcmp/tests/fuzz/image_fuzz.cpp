// Fuzz target of imgcmp's picture reader: any bytes decode or are refused, within the size limits, without an
// overread; a decoded picture compares with itself as identical.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/imgcmp/image_compare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  imgcmp::Image image;
  std::string error;
  if (!imgcmp::DecodeImage(data, size, image, error)) return 0;
  if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) __builtin_trap();
  imgcmp::Comparison result;
  if (!imgcmp::Compare(image, image, std::nullopt, result, error) || result.differing != 0) __builtin_trap();
  return 0;
}

namespace {

const std::string kSeeds[] = {
    std::string("P6\n2 1\n255\n\xFF\x00\x00\x00\xFF\x00", 17),
    std::string("P5 2 2 65535\n\x00\x01\x02\x03\x04\x05\x06\x07", 21),
    std::string("P4\n# c\n3 1\n\xA0", 12),
    std::string("\x89PNG\r\n\x1A\n", 8),
};

}  // namespace

size_t FuzzSeedCount() { return sizeof(kSeeds) / sizeof(kSeeds[0]); }

std::vector<uint8_t> FuzzSeed(size_t index) {
  const std::string seed = index < FuzzSeedCount() ? kSeeds[index] : "";
  return std::vector<uint8_t>(seed.begin(), seed.end());
}
