// Fuzz target of house-number texts: any UTF-16 text parses into a number and a side list, and matching a number
// against sides made from such texts stays inside them, in every scheme.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "handheld/address/house_numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  HouseNumber wanted;
  const size_t end = server::ParseHouseNumber(text, wanted);
  if (end > text.size()) __builtin_trap();
  const size_t half = text.size() / 2;
  for (int32_t scheme : {0, 1, 2, 3, 4, 5}) {
    HouseNumberInfo info = server::MakeHouseNumberInfo(scheme, std::u16string_view(text).substr(0, half),
                                                       std::u16string_view(text).substr(half));
    info.left_type = data[0] % 16;
    info.right_type = data[1] % 16;
    info.interpolate = static_cast<uint8_t>(data[0] & 1);
    if (info.left.size() > 2 || info.right.size() > 2) __builtin_trap();
    HouseNumberPosition position;
    (void)info.Locate(wanted, position);
    (void)server::ContainsHouseNumber(info, wanted, position);
    (void)server::AllEven(info.left);
    (void)server::AllOdd(info.right);
  }
  return 0;
}

size_t FuzzSeedCount() { return 2; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  const std::u16string text = index == 0 ? u"12a 2 20 1 15" : u"  -5 70000 3b 7";
  std::vector<uint8_t> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}
