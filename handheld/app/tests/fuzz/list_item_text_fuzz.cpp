// Fuzz target of the traffic list's display text: any UTF-16 text through the line rules and the wrapping measured on
// a memory DC, and any road-number text classed for every country the store knows (and one it does not).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "handheld/app/list_item_store.h"
#include "platform/gdi/dc.h"

namespace {

const char16_t* const kSeeds[] = {
    u"A9, Berlin - M\u00fcnchen, Bindlacher Berg: Stau; 3 km -> Ende",
    u",;:<>-<-->,,::;;",
    u"x:WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW/WWWWWWWW-WWWW\\",
};

}  // namespace

size_t FuzzSeedCount() { return sizeof kSeeds / sizeof kSeeds[0]; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  const std::u16string text(kSeeds[index]);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  return std::vector<uint8_t>(bytes, bytes + text.size() * sizeof(char16_t));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  HDC dc = CreateCompatibleDC(nullptr);
  (void)ListItemStore::FormatText(text, dc);
  DeleteDC(dc);
  for (uint32_t country : {17u, 4u, 45u, 24u, 16u, 6u, 12u, 48u, 33u, 43u, 44u, 0u}) {
    (void)ListItemStore::ClassifyRoad(country, text);
  }
  return 0;
}
