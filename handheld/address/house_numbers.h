// House numbers as the handheld enters and reads them: parsing a number with its letter from UTF-16 text, the
// lowest and highest number of a side's text, parity tests, the packed 32-bit form, and the distance that places a
// number inside a side's range. The types are the engine's (HouseNumber, HouseNumberArray, HouseNumberInfo, whose
// `interpolate` flag is the range mode here), so the engine and the address database hold house numbers one way.
//
// Distances: the address database counts a lettered number past the plain one ("12A" lies one after 12, so 13
// when the numbers differ); the engine's HouseNumberDifference does not. Matching a number against a street's
// sides is the engine's HouseNumberInfo::Locate, given the database's distance by ContainsHouseNumber.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "BasicComp/RetrievalEngine/Code/house_number_info.h"

namespace server {

// Reads a decimal number as the C library's wide-string-to-long conversion does (leading blanks and a sign allowed)
// and keeps its low 16 bits. When the number is valid and the character right after the digits is a letter that
// the Windows-1252 code page carries, it becomes the suffix, upper-cased; otherwise the suffix is left as it was
// (callers start from a zero house number). Returns the position after the digits (0 when none were read).
size_t ParseHouseNumber(std::u16string_view text, HouseNumber& number);

// Appends the lowest valid number of the text's blank-separated words (only each word's first number counts), then
// the highest when it is greater: a side holds nothing, one number, or its lowest and highest.
void ParseHouseNumberList(HouseNumberArray& side, std::u16string_view text);

inline bool IsOdd(HouseNumber number) { return (number.number & 1) != 0; }
inline bool IsEven(HouseNumber number) { return (number.number & 1) == 0; }
// Not empty and no valid number of the other parity (a side of invalid numbers only passes both).
bool AllEven(const HouseNumberArray& side);
bool AllOdd(const HouseNumberArray& side);

// The number in the low 16 bits, the suffix (its Windows-1252 code) in the high 16 bits.
inline uint32_t PackHouseNumber(HouseNumber number) { return uint32_t{number.number} | (uint32_t{number.suffix} << 16); }
inline HouseNumber UnpackHouseNumber(uint32_t packed) {
  return HouseNumber{static_cast<uint16_t>(packed & 0xFFFF), static_cast<uint8_t>((packed >> 16) & 0xFF)};
}

// The number of house numbers from b up to a, letters counted from A = 1: with equal numbers the suffixes'
// difference (1 when only one has a suffix, 0 when neither); otherwise a.number - b.number, plus a's letter
// position when a has one.
int32_t HouseNumberDistance(HouseNumber a, HouseNumber b);

// Whether the street's numbers hold `wanted`, and where: the engine's matching with HouseNumberDistance.
inline bool ContainsHouseNumber(const HouseNumberInfo& info, HouseNumber wanted, HouseNumberPosition& position) {
  return info.Locate(wanted, position, HouseNumberDistance);
}

// The street's side numbers from the address database's two texts and its scheme word (side schemes 0, range
// mode 1): with scheme 0 such an info never matches.
HouseNumberInfo MakeHouseNumberInfo(int32_t scheme, std::u16string_view first_side, std::u16string_view second_side);

}  // namespace server
