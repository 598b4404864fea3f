// Fuzz target of the destination descriptor: the bytes as UTF-16LE code units (a text from a list file) into
// ParseDestinationString; the parsed fields are built into a descriptor again and parsed once more. A built
// descriptor is one line ending in '|', and building from its own fields gives it back: what the lists store
// survives any number of reads and writes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "handheld/navigation/destination.h"

namespace {

std::u16string Build(const ParsedDestination& parsed) {
  return BuildDestinationString(parsed.x, parsed.y, parsed.name, parsed.second, u"", parsed.map_city,
                                parsed.map_street, parsed.city_qualifier, parsed.object_text, parsed.user_defined,
                                parsed.label);
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

size_t FuzzSeedCount() { return 3; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  static const char16_t* const kSeeds[] = {
      u"1|11.59591|50.00551|Zuhause|Bindlach|Hauptstraße 12|Bindlach|Hauptstraße/St 2183|95463| |",
      u"2|13.40000|52.50000|Westport|Harbour Road 7|Westport| | | |<UDD>|",
      u"2|nan|1e999|a\r\nb||||",
  };
  const std::u16string text = kSeeds[index];
  std::vector<uint8_t> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));

  ParsedDestination first;
  ParseDestinationString(text, first);
  const std::u16string built = Build(first);
  Check(!built.empty() && built.back() == u'|');
  Check(built.find_first_of(u"\r\n") == std::u16string::npos);

  ParsedDestination second;
  ParseDestinationString(built, second);
  Check(Build(second) == built);
  Check(second.user_defined == first.user_defined);
  Check(second.label.empty() == first.label.empty() || first.kind != 1);
  return 0;
}
