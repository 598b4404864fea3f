// The house numbers of one street object as the engine hands them out: the two sides' numbers with the codes that
// say how they are numbered, and the matching of a wanted number against them. The index-file set fills it from
// HouseNumbers.fsr or the column files; the geometry objects locate a house number on a street with it.
//
// One layout serves both: the tables' scheme of side 1 is `left_type` and that of side 2 `right_type`; the
// table readers set `scheme` to 0 (the two sides are described separately). `interpolate` is the one flag byte:
// the table readers set it when either side's code is above 9 (then every stored number counts, 0 included,
// and the first two numbers of a side span a range that is interpolated); otherwise a wanted number is only
// matched exactly or between two neighbouring stored numbers.
#pragma once

#include <cstdint>
#include <vector>

struct HouseNumber {
  uint16_t number = 0;  // 1 to 65534; 0 and 65535 name no house
  uint8_t suffix = 0;   // letter, 0 for none

  bool IsValid() const { return number != 0 && number != 0xFFFF; }
  // By number, then by suffix.
  friend auto operator<=>(const HouseNumber&, const HouseNumber&) = default;
};

using HouseNumberArray = std::vector<HouseNumber>;

// Where a matched number lies on its side: entry `index` of `count` equal parts.
struct HouseNumberPosition {
  int32_t index = 0;
  int32_t count = 1;
  friend bool operator==(const HouseNumberPosition&, const HouseNumberPosition&) = default;
};

// The difference of two house numbers as positions count them: of the numbers, or of the suffixes when the numbers
// are equal and both have one, or 1 when only one has a suffix. The engine's rule.
int32_t HouseNumberDifference(HouseNumber a, HouseNumber b);
// How far `a` lies past `b` for a matcher: the engine's HouseNumberDifference, or a rule of the caller's (the
// address database counts a lettered number past the plain one).
using HouseNumberDifferenceRule = int32_t (*)(HouseNumber a, HouseNumber b);

struct HouseNumberInfo {
  int32_t scheme = 0;      // 0: each side by its own type
  int32_t left_type = 0;   // side 1
  int32_t right_type = 0;  // side 2
  HouseNumberArray left;
  HouseNumberArray right;
  uint8_t interpolate = 1;

  // A side code above 9 makes every stored number of the street object count, 0 included.
  static bool CountsAllNumbers(int32_t type) { return type > 9; }

  // Whether `wanted` is one of this street object's numbers, and where it lies. The position starts as {0, 1}.
  // Schemes 2 and 4 search both sides in range form, scheme 3 the sides whose valid numbers all have the wanted
  // number's parity; with scheme 0, types 2/12 take even numbers, 3/13 odd ones (range form), 4/14 any number
  // (step 1, then exact), 5/15 only the stored numbers. Other codes match nothing. Positions in a range count
  // with `difference`.
  bool Locate(HouseNumber wanted, HouseNumberPosition& position,
              HouseNumberDifferenceRule difference = HouseNumberDifference) const;
};
