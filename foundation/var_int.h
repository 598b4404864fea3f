// Variable-length numbers of the name-browser and city index files: a 32-bit value in 7-bit groups, least
// significant first, every byte with its top bit set (so the bytes never contain 0 and can sit inside
// zero-terminated texts). The index writers encode and the city search decodes with these two functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends at least one byte; 0 gives the single byte 0x80.
inline void AppendVarInt(std::vector<uint8_t>& out, uint32_t value) {
  do {
    out.push_back(static_cast<uint8_t>((value & 0x7F) | 0x80));
    value >>= 7;
  } while (value != 0);
}

// Decodes the number whose bytes start at data[at] and never reads at or past `limit`. `end` becomes the index of
// the first byte after the number: the first byte without its top bit, or `limit` when the number runs up to it.
// Groups past the 32 bits of a value are read over and dropped, so an overlong number cannot overflow.
inline uint32_t ReadVarInt(const uint8_t* data, size_t at, size_t limit, size_t& end) {
  uint32_t value = 0;
  uint32_t shift = 0;
  size_t i = at;
  for (; i < limit && (data[i] & 0x80) != 0; ++i) {
    if (shift < 32) value |= static_cast<uint32_t>(data[i] & 0x7F) << shift;
    shift += 7;
  }
  end = i;
  return value;
}
