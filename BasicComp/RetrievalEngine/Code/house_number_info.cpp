// Matching a house number against the numbers of one street object.
#include "BasicComp/RetrievalEngine/Code/house_number_info.h"

#include <algorithm>

namespace {

// Decides whether a wanted house number belongs to a street and how far along its side it lies.
// Locate resets the position, picks the sides and a SearchKind from the scheme or the side types,
// and Search matches against one list at a time. The left side is tried first, so a number found
// on both sides reports its left position.
enum class SearchKind { kRange, kRangeStepOne, kExact };

bool Search(const HouseNumberArray& list, HouseNumber wanted, SearchKind kind, uint8_t interpolate,
            HouseNumberDifferenceRule difference, HouseNumberPosition& position) {
  const size_t n = list.size();
  if (n == 0) return false;
  // A match on a single number, or one made without interpolation below, leaves the position
  // untouched, so the caller's reset to {0, 1} is what gets reported.
  if (n == 1) return wanted == list[0];
  if (interpolate != 1) {
    for (size_t i = 1; i < n; ++i) {
      const HouseNumber low = std::min(list[i - 1], list[i]);
      const HouseNumber high = std::max(list[i - 1], list[i]);
      if (wanted >= low && wanted <= high) return true;
    }
    return false;
  }
  if (kind == SearchKind::kExact) {
    for (size_t i = 0; i < n; ++i) {
      if (list[i].IsValid() && list[i] == wanted) {
        position = HouseNumberPosition{static_cast<int32_t>(i), static_cast<int32_t>(n)};
        return true;
      }
    }
    return false;
  }
  HouseNumber from;
  HouseNumber to;
  // The range spans the first two entries, or the last two when either of those is invalid. With
  // neither pair valid both ends stay 0, and no valid number matches.
  if (list[0].IsValid() && list[1].IsValid()) {
    from = list[0];
    to = list[1];
  } else if (list[n - 2].IsValid() && list[n - 1].IsValid()) {
    from = list[n - 2];
    to = list[n - 1];
  }
  const HouseNumber low = std::min(from, to);
  const HouseNumber high = std::max(from, to);
  if (wanted < low || wanted > high) return false;
  const bool descending = from > to;
  // A letter at either end forces step 1: 12a to 12c then has 2 / 1 + 1 = 3 places.
  const int32_t step = kind == SearchKind::kRangeStepOne || low.suffix != 0 || high.suffix != 0 ? 1 : 2;
  // The index counts from the end stored first. For 10 to 20 with step 2, wanted 14 gives index 4
  // / 2 = 2 of count 10 / 2 + 1 = 6; stored as 20 to 10, the index is 6 / 2 = 3.
  position.index = (descending ? difference(high, wanted) : difference(wanted, low)) / step;
  position.count = difference(high, low) / step + 1;
  return true;
}

bool AllOfParity(const HouseNumberArray& list, bool odd) {
  if (list.empty()) return false;
  // Invalid entries pass for either parity, so a list holding nothing else qualifies for both.
  return std::all_of(list.begin(), list.end(),
                     [odd](HouseNumber h) { return !h.IsValid() || ((h.number & 1) != 0) == odd; });
}

bool SearchSide(int32_t type, const HouseNumberArray& list, HouseNumber wanted, uint8_t interpolate,
                HouseNumberDifferenceRule difference, HouseNumberPosition& position) {
  const bool odd = (wanted.number & 1) != 0;
  switch (type) {
    case 2:
    case 12:
      return !odd && Search(list, wanted, SearchKind::kRange, interpolate, difference, position);
    case 3:
    case 13:
      return odd && Search(list, wanted, SearchKind::kRange, interpolate, difference, position);
    case 4:
    case 14:
      // The range form looks at one pair only; the exact search then finds stored numbers outside
      // it.
      return Search(list, wanted, SearchKind::kRangeStepOne, interpolate, difference, position) ||
             Search(list, wanted, SearchKind::kExact, interpolate, difference, position);
    case 5:
    case 15:
      return Search(list, wanted, SearchKind::kExact, interpolate, difference, position);
    default:
      return false;
  }
}

}  // namespace

int32_t HouseNumberDifference(HouseNumber a, HouseNumber b) {
  if (a.number != b.number) return int32_t{a.number} - int32_t{b.number};
  if (a.suffix != 0 && b.suffix != 0) return int32_t{a.suffix} - int32_t{b.suffix};
  if (a.suffix != 0 || b.suffix != 0) return 1;
  return 0;
}

bool HouseNumberInfo::Locate(HouseNumber wanted, HouseNumberPosition& position,
                             HouseNumberDifferenceRule difference) const {
  position = HouseNumberPosition{};
  if (scheme != 0) {
    if (scheme == 2 || scheme == 4) {
      return Search(left, wanted, SearchKind::kRange, interpolate, difference, position) ||
             Search(right, wanted, SearchKind::kRange, interpolate, difference, position);
    }
    if (scheme == 3) {
      const bool odd = (wanted.number & 1) != 0;
      if (AllOfParity(left, odd) && Search(left, wanted, SearchKind::kRange, interpolate, difference, position)) {
        return true;
      }
      return AllOfParity(right, odd) && Search(right, wanted, SearchKind::kRange, interpolate, difference, position);
    }
    return false;
  }
  return SearchSide(left_type, left, wanted, interpolate, difference, position) ||
         SearchSide(right_type, right, wanted, interpolate, difference, position);
}
