// Builders of small picture files for the tests and the fuzz seeds: a 2-bpp "2bp" file, an RLE8 bitmap and a
// GIF with literal-only LZW codes.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/kernel/byte_order.h"

namespace gdi_test {

using platform::AppendU16;
using platform::AppendU32;

// File header + BITMAPINFOHEADER + colour table (0x00RRGGBB entries) + bits.
inline std::vector<uint8_t> BmpFile(int width, int height, int bpp, uint32_t compression,
                                    const std::vector<uint32_t>& palette, const std::vector<uint8_t>& bits) {
  std::vector<uint8_t> f{'B', 'M'};
  uint32_t offset = 14 + 40 + 4 * static_cast<uint32_t>(palette.size());
  AppendU32(f, offset + static_cast<uint32_t>(bits.size()));
  AppendU32(f, 0);
  AppendU32(f, offset);
  AppendU32(f, 40);
  AppendU32(f, static_cast<uint32_t>(width));
  AppendU32(f, static_cast<uint32_t>(height));
  AppendU16(f, 1);
  AppendU16(f, static_cast<uint32_t>(bpp));
  AppendU32(f, compression);
  AppendU32(f, static_cast<uint32_t>(bits.size()));
  AppendU32(f, 0);
  AppendU32(f, 0);
  AppendU32(f, static_cast<uint32_t>(palette.size()));
  AppendU32(f, 0);
  for (uint32_t c : palette) AppendU32(f, c);
  f.insert(f.end(), bits.begin(), bits.end());
  return f;
}

// A 5 x 2 picture at 2 bpp, bottom-up, greys 0..3 along the rows: the handheld's "2bp" format.
inline std::vector<uint8_t> TwoBppFile() {
  // Row bytes: pixels 0,1,2,3 | 0 -> 0b00011011, 0b00000000, padded to 4 bytes.
  std::vector<uint8_t> bits = {0x1B, 0x00, 0, 0,   // bottom row: 0 1 2 3 0
                               0xE4, 0xC0, 0, 0};  // top row: 3 2 1 0 3
  return BmpFile(5, 2, 2, 0, {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF}, bits);
}

// A 4 x 2 RLE8 picture: bottom row four pixels of index 1, top row absolute run 0 1 and a run of two 2s.
inline std::vector<uint8_t> Rle8File() {
  std::vector<uint8_t> bits = {4, 1, 0, 0,           // run, end of line
                               0, 3, 0, 1, 2, 0,     // absolute run of three (padded)
                               1, 2, 0, 1};          // one more pixel, end of bitmap
  return BmpFile(4, 2, 8, 1, {0x000000, 0xFF0000, 0x0000FF}, bits);
}

// A GIF of `width` x `height` with a 4-entry global table and the given indices; each code is a literal and a
// clear code follows every two literals so the code width never grows.
// With `interlaced` the indices are given in transmission order (rows 0, 8, ..., 4, ..., 2, ..., 1, 3, ...).
inline std::vector<uint8_t> GifFile(int width, int height, const std::vector<uint8_t>& indices, int transparent,
                                    bool interlaced = false) {
  std::vector<uint8_t> f{'G', 'I', 'F', '8', '9', 'a'};
  AppendU16(f, static_cast<uint32_t>(width));
  AppendU16(f, static_cast<uint32_t>(height));
  f.push_back(0x81);  // global table of 4 entries
  f.push_back(0);
  f.push_back(0);
  const uint8_t table[12] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  f.insert(f.end(), table, table + 12);
  if (transparent >= 0) {
    const uint8_t gce[8] = {0x21, 0xF9, 4, 1, 0, 0, static_cast<uint8_t>(transparent), 0};
    f.insert(f.end(), gce, gce + 8);
  }
  f.push_back(0x2C);
  AppendU16(f, 0);
  AppendU16(f, 0);
  AppendU16(f, static_cast<uint32_t>(width));
  AppendU16(f, static_cast<uint32_t>(height));
  f.push_back(interlaced ? 0x40 : 0);
  const int min_code_size = 2, clear = 4, end = 5, width_bits = 3;
  std::vector<int> codes{clear};
  for (size_t i = 0; i < indices.size(); ++i) {
    codes.push_back(indices[i]);
    if (i % 2 == 1) codes.push_back(clear);
  }
  codes.push_back(end);
  std::vector<uint8_t> data;
  uint32_t acc = 0;
  int bits = 0;
  for (int code : codes) {
    acc |= static_cast<uint32_t>(code) << bits;
    bits += width_bits;
    while (bits >= 8) {
      data.push_back(acc & 0xFF);
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits) data.push_back(acc & 0xFF);
  f.push_back(min_code_size);
  for (size_t i = 0; i < data.size(); i += 255) {
    size_t n = std::min<size_t>(255, data.size() - i);
    f.push_back(static_cast<uint8_t>(n));
    f.insert(f.end(), data.begin() + static_cast<ptrdiff_t>(i), data.begin() + static_cast<ptrdiff_t>(i + n));
  }
  f.push_back(0);
  f.push_back(0x3B);
  return f;
}

}  // namespace gdi_test
