// Parsing, parity and distance of house numbers.
#include "handheld/address/house_numbers.h"

#include <algorithm>

#include "platform/kernel/codepage.h"
#include "platform/kernel/strings.h"

namespace server {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

size_t ParseHouseNumber(std::u16string_view text, HouseNumber& number) {
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
    negative = text[at] == u'-';
    ++at;
  }
  const size_t digits = at;
  // The conversion saturates at the long's limits; only the low 16 bits are kept, which saturation leaves 0xFFFF
  // (no number) for a positive overflow and 0 (no number) for a negative one, as the device's 32-bit long does.
  constexpr int64_t kLongMax = 0x7FFFFFFF;
  int64_t value = 0;
  bool overflow = false;
  while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
    if (!overflow) {
      value = value * 10 + (text[at] - u'0');
      if (value > kLongMax + (negative ? 1 : 0)) overflow = true;
    }
    ++at;
  }
  if (at == digits) {
    number.number = 0;
    return 0;
  }
  if (overflow) value = negative ? kLongMax + 1 : kLongMax;
  if (negative) value = -value;
  number.number = static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFF);
  if (number.IsValid() && at < text.size() && IsCharAlphaW(text[at]) != FALSE) {
    const int code = platform::UnicodeToCp1252(platform::Utf16Upper(text[at]));
    if (code > 0) number.suffix = static_cast<uint8_t>(code);
  }
  return at;
}

void ParseHouseNumberList(HouseNumberArray& side, std::u16string_view text) {
  HouseNumber lowest{0xFFFF, 0};
  HouseNumber highest{0, 0};
  size_t at = 0;
  while (at < text.size()) {
    HouseNumber number;
    ParseHouseNumber(text.substr(at), number);
    if (number.IsValid()) {
      if (number < lowest) lowest = number;
      if (number > highest) highest = number;
    }
    // The rest of the word does not count: on to the next blank.
    while (at < text.size() && text[at] != u' ') ++at;
    if (at < text.size()) ++at;
  }
  if (lowest.IsValid()) {
    side.push_back(lowest);
    if (highest.IsValid() && highest > lowest) side.push_back(highest);
  }
}

bool AllEven(const HouseNumberArray& side) {
  return !side.empty() && std::none_of(side.begin(), side.end(), [](HouseNumber h) { return h.IsValid() && IsOdd(h); });
}

bool AllOdd(const HouseNumberArray& side) {
  return !side.empty() && std::none_of(side.begin(), side.end(), [](HouseNumber h) { return h.IsValid() && IsEven(h); });
}

int32_t HouseNumberDistance(HouseNumber a, HouseNumber b) {
  if (a.number == b.number) return HouseNumberDifference(a, b);
  if (a.suffix == 0) return int32_t{a.number} - int32_t{b.number};
  return int32_t{a.number} + int32_t{a.suffix} - 64 - int32_t{b.number};
}

HouseNumberInfo MakeHouseNumberInfo(int32_t scheme, std::u16string_view first_side, std::u16string_view second_side) {
  HouseNumberInfo info;
  info.scheme = scheme;
  info.left_type = 0;
  info.right_type = 0;
  info.interpolate = 1;
  ParseHouseNumberList(info.left, first_side);
  ParseHouseNumberList(info.right, second_side);
  return info;
}

}  // namespace server
