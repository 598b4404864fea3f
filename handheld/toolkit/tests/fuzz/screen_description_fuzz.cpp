// Fuzz target of the screen description's values: any text as a size and as a control rectangle with its style, and
// the kind of every style number the text reads as.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "handheld/toolkit/screen_description.h"

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kSeeds[] = {
    "10,20,110,50"sv, "10,20,110,50,8"sv, " -7 ,x,99999999999,4,260,1"sv, ",,,,"sv, "240,320"sv,
};

}  // namespace

size_t FuzzSeedCount() { return sizeof kSeeds / sizeof kSeeds[0]; }

std::vector<uint8_t> FuzzSeed(size_t index) { return std::vector<uint8_t>(kSeeds[index].begin(), kSeeds[index].end()); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bytes widened one to one, and pairs read as UTF-16: the description reaches the reader in either way.
  std::u16string narrow(data, data + size);
  std::u16string wide(size / 2, u'\0');
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  for (const std::u16string& value : {narrow, wide}) {
    (void)ParseScreenSize(value);
    ControlKind kind = ControlKind::kNone;
    const RECT rect = ParseControlRect(value, &kind);
    (void)StyleToKind(static_cast<int32_t>(rect.left ^ rect.bottom));
  }
  return 0;
}
