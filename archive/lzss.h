// LZSS block coder of the ".vxa" archive format: the archive tool codes 32 KB blocks with it and the archive
// library decodes them. 4 KB ring cleared to zeros, matches of 3 to 18 bytes, flag bytes read from the low bit up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vxa {

constexpr int kLzssRingSize = 4096;
constexpr int kLzssMaxMatch = 18;
// Matches of this length or shorter are sent as literals.
constexpr int kLzssThreshold = 2;

// Codes `input` into `output`. Returns the number of bytes written, or -1 when the coded stream would not fit in
// `capacity` (the caller then stores the block raw). An empty input gives 0 bytes.
long LzssEncode(const uint8_t* input, size_t length, uint8_t* output, size_t capacity);

// Decodes a coded stream into `output`, writing at most `capacity` bytes. Decoding stops at the end of the coded
// bytes; a truncated final match produces nothing. Returns the number of bytes written, or -1 when the stream would
// produce more than `capacity` bytes (corrupt data: an archive block never decodes to more than 32 KB).
long LzssDecode(const uint8_t* input, size_t length, uint8_t* output, size_t capacity);

}  // namespace vxa
