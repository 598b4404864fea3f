// Variable-length numbers of the name-browser files: a 32-bit value in 7-bit groups, least significant first, every
// byte with its top bit set (so the bytes never contain 0 and can sit inside zero-terminated texts).
#pragma once

#include <cstdint>
#include <vector>

// Appends at least one byte; 0 gives the single byte 0x80.
inline void AppendVarInt(uint32_t value, std::vector<uint8_t>& buffer) {
  do {
    buffer.push_back(static_cast<uint8_t>((value & 0x7F) | 0x80));
    value >>= 7;
  } while (value != 0);
}
