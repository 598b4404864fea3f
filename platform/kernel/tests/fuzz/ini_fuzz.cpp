// Fuzz target of the ini reader and editor: any bytes decode without a crash and encode back to the same bytes;
// every listed section and key can be looked up; a value set survives an encode and decode.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/ini_text.h"

namespace {

using namespace std::string_view_literals;

// String views, not C strings: the UTF-16 seed holds zero bytes.
constexpr std::string_view kSeeds[] = {
    "; data.ini\r\n[MapSpecific]\r\nZoom=3\r\nCenter = \"7,8\" \r\n\r\n[DB]\r\nFileName='x.txt'\r\n"sv,
    "orphan=1\n[ Map 0 ]\nPage Size=4096\nNoEquals\n[map 0]\nx=y\n[Unclosed\nk=v"sv,
    "\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0\xE9\0\r\0\n\0"sv,
};

}  // namespace

size_t FuzzSeedCount() { return sizeof kSeeds / sizeof kSeeds[0]; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  return std::vector<uint8_t>(kSeeds[index].begin(), kSeeds[index].end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  platform::IniText text = platform::IniText::Decode(bytes);
  if (!(text.IsUtf16() && size % 2 == 1) && text.Encode() != bytes) std::abort();
  for (const std::u16string& section : text.SectionNames()) {
    for (const std::u16string& key : text.Keys(section)) {
      if (!text.Value(section, key)) std::abort();
    }
    text.SectionLines(section);
  }
  text.SetValue(u"Fuzz Section", u"Key", u"value");
  const platform::IniText reread = platform::IniText::Decode(text.Encode());
  const auto value = reread.Value(u"fuzz section", u"KEY");
  if (!value || *value != u"value") std::abort();
  return 0;
}
