// Fuzz target of the group text: any bytes through the hexadecimal group parser and the RDS-TMC decoder, in pieces
// whose sizes the input's first byte chooses; every finished record is taken.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "handheld/traffic/rds_tmc_decoder.h"

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kSeeds[] = {
    "\x07" "D301300001400000\nD3018008C0650123\n08C0650123\n"sv,
    "\x03" "D301800380650123\nD30180037111111\nD301800322222222\nD301800313333333\nD301800304444444\n"sv,
    "\x05" "d3018008c065012\nD3018008C065012399999\nD3018808C0650123 D3018018C0650123\0\0"sv,
};

}  // namespace

size_t FuzzSeedCount() { return sizeof kSeeds / sizeof kSeeds[0]; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  return std::vector<uint8_t>(kSeeds[index].begin(), kSeeds[index].end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 17;
  traffic::RdsTmcDecoder decoder;
  traffic::HexGroupParser parser;
  for (size_t at = 1; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    size_t used = 0;
    while (used < n) {
      used += decoder.Decode(data + at + used, n - used);
      if (decoder.IsReady()) (void)decoder.TakeMessage();
    }
    for (size_t i = 0; i < n; ++i) {
      if (parser.Feed(data[at + i])) {
        uint8_t group[8];
        parser.GetGroup(group);
      }
    }
  }
  return 0;
}
