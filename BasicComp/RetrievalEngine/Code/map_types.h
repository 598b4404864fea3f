// Ranges of map object type codes that callers of the engine ask QueryObjects for, in the engine's half-open form:
// a range holds `first` and every code above it up to, not including, `end`. The routing's position query, the
// handheld's map matcher and the tools that walk streets share the street range, so a position placed by one is a
// street to the others.
#pragma once

#include <cstdint>

struct TypeRange {
  int32_t first = 0;
  int32_t end = 0;  // not in the range

  constexpr bool Contains(int64_t type) const { return first <= type && type < end; }
};

// The street pieces: types 1001 to 1099. Type 1100 follows them but is no street (a route point is never placed on
// it, and a junction never takes an arm from it), so the range ends before it.
inline constexpr TypeRange kStreetTypes{1001, 1100};
