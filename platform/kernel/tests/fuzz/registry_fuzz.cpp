// Fuzz target of the registry's text format: any bytes parse without a crash, and whatever was parsed formats to
// text that parses back completely to the same tree.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/registry_text.h"

namespace {

// Each seed spans several lines of source; the parentheses mark the joined literals as one seed on purpose.
const char* const kSeeds[] = {
    ("; device registry\n"
     "[Drivers\\Active\\01]\n"
     "\"Name\"=sz:\"COM3:\"\n"
     "\"Key\"=sz:\"Drivers\\\\BuiltIn\\\\GPS\"\n"
     "[Drivers\\BuiltIn\\GPS]\n"
     "\"FriendlyName\"=sz:\"GPS \\\"receiver\\\"\\t\\x01\"\n"),
    ("[]\n\"\"=sz:\"default\"\n[Software\\Quorvil\\Dorvane]\n\"Zoomed\"=dword:00000001\n"
     "\"Blob\"=hex:00,ff,7f\n\"List\"=hex(7):61,00,00,00\n\"Path\"=expand_sz:\"%ROOT%\\\\x\"\n"),
    "[Odd]name %25 %0a]\r\n\"\\\\\"=hex:\r\n",
};

}  // namespace

size_t FuzzSeedCount() { return sizeof kSeeds / sizeof kSeeds[0]; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  const std::string_view seed = kSeeds[index];
  return std::vector<uint8_t>(seed.begin(), seed.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::RegistryKey first;
  platform::ParseRegistryText(text, first);
  const std::string formatted = platform::FormatRegistryText(first);
  platform::RegistryKey second;
  if (platform::ParseRegistryText(formatted, second) != 0) std::abort();
  if (platform::FormatRegistryText(second) != formatted) std::abort();
  return 0;
}
