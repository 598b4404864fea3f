// DIB decoding and encoding at every depth, with every size checked before use.
#include "platform/gdi/dib.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/kernel/byte_order.h"

namespace platform::gdi {
namespace {

int MaskShift(uint32_t mask) {
  // Without this guard a zero mask would keep the loop below shifting past bit 31, as there is no
  // set bit to stop it.
  if (!mask) return 0;
  int s = 0;
  while (!((mask >> s) & 1)) ++s;
  return s;
}

int MaskBits(uint32_t mask) {
  int n = 0;
  // Each pass clears the lowest set bit, so the loop runs once per set bit.
  for (; mask; mask &= mask - 1) ++n;
  return n;
}

// Scales a masked field to 8 bits, replicating high bits into the low ones so the maximum becomes 255.
uint32_t Expand(uint32_t value, uint32_t mask) {
  if (!mask) return 0;
  uint32_t v = (value & mask) >> MaskShift(mask);
  int bits = MaskBits(mask);
  // A field of 8 bits or more keeps only its top 8 bits.
  if (bits >= 8) return v >> (bits - 8);
  uint32_t out = 0;
  int filled = 0;
  // The field is repeated until at least 8 bits are filled, then the surplus low bits are dropped.
  // For a 5-bit field holding 16, one repeat gives 16 << 5 | 16 = 528 with 10 bits filled, and 528
  // >> 2 is 132; a field of 31 gives 1023 >> 2 = 255.
  while (filled < 8) {
    out = (out << bits) | v;
    filled += bits;
  }
  return out >> (filled - 8);
}

// The reverse of Expand for one channel. Narrow fields truncate instead of rounding, so 132 in a
// 5-bit field becomes 132 >> 3 = 16, the value Expand made it from.
uint32_t Pack(uint32_t c8, uint32_t mask) {
  if (!mask) return 0;
  int bits = MaskBits(mask);
  uint32_t v = bits >= 8 ? c8 << (bits - 8) : c8 >> (8 - bits);
  return (v << MaskShift(mask)) & mask;
}

bool ContiguousMask(uint32_t mask) {
  if (!mask) return true;
  uint32_t shifted = mask >> MaskShift(mask);
  // With the trailing zeros gone, a single run of ones plus 1 shares no bit with itself: 0x7C00
  // gives 0x1F & 0x20 = 0, while a mask of 5 gives 5 & 6 = 4 and is refused. A full 32-bit mask
  // wraps to 0 and passes.
  return (shifted & (shifted + 1)) == 0;
}

uint32_t FromMasks(const DibFormat& f, uint32_t v) {
  return (Expand(v, f.masks[0]) << 16) | (Expand(v, f.masks[1]) << 8) | Expand(v, f.masks[2]);
}

uint32_t ToMasks(const DibFormat& f, uint32_t p) {
  return Pack((p >> 16) & 0xFF, f.masks[0]) | Pack((p >> 8) & 0xFF, f.masks[1]) | Pack(p & 0xFF, f.masks[2]);
}

uint32_t PaletteAt(const DibFormat& f, unsigned index) {
  // The table may hold fewer entries than the depth can index, because ParseDibInfo accepts a
  // smaller colour count. Indexes past its end read as black.
  return index < f.palette.size() ? f.palette[index] : 0;
}

// Maps a DIB row to a row of the top-down image. In a bottom-up DIB of height 10, row 0 is image
// row 9. The mapping is its own inverse, so decoding and encoding share it.
int ImageRow(const DibFormat& f, int dib_row) { return f.top_down ? dib_row : f.height - 1 - dib_row; }

void DecodeRow(const DibFormat& f, const uint8_t* row, uint32_t* out) {
  int bpp = f.bits_per_pixel;
  for (int x = 0; x < f.width; ++x) {
    uint32_t p = 0;
    switch (bpp) {
      // Below 8 bpp the leftmost pixel sits in the highest bits of its byte. At 2 bpp, pixel 5 is
      // in byte 1, shifted down by 6 - 2 * 1 = 4.
      case 1: p = PaletteAt(f, (row[x >> 3] >> (7 - (x & 7))) & 1); break;
      case 2: p = PaletteAt(f, (row[x >> 2] >> (6 - 2 * (x & 3))) & 3); break;
      case 4: p = PaletteAt(f, (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15); break;
      case 8: p = PaletteAt(f, row[x]); break;
      case 16: p = FromMasks(f, LoadU16(row + 2 * x)); break;
      // 24 bpp stores blue, green, red in that byte order and uses no masks.
      case 24: p = (row[3 * x + 2] << 16) | (row[3 * x + 1] << 8) | row[3 * x]; break;
      case 32: p = FromMasks(f, LoadU32(row + 4 * x)); break;
    }
    out[x] = p;
  }
}

void EncodeRow(const DibFormat& f, const uint32_t* in, uint8_t* row) {
  int bpp = f.bits_per_pixel;
  // The packed depths OR their pixels into the row, so old bits must be cleared first.
  if (bpp < 8) std::memset(row, 0, f.stride);
  // Remembers the palette search for each distinct colour of this row, as NearestIndex scans the
  // table linearly.
  std::map<uint32_t, int> cache;
  auto index = [&](uint32_t p) {
    auto it = cache.find(p);
    if (it != cache.end()) return it->second;
    int i = NearestIndex(f.palette, p);
    cache.emplace(p, i);
    return i;
  };
  for (int x = 0; x < f.width; ++x) {
    // Dropping the top byte keeps equal colours under one cache key.
    uint32_t p = in[x] & 0xFFFFFF;
    switch (bpp) {
      case 1: row[x >> 3] |= static_cast<uint8_t>((index(p) & 1) << (7 - (x & 7))); break;
      case 2: row[x >> 2] |= static_cast<uint8_t>((index(p) & 3) << (6 - 2 * (x & 3))); break;
      case 4: row[x >> 1] |= static_cast<uint8_t>((index(p) & 15) << ((x & 1) ? 0 : 4)); break;
      case 8: row[x] = static_cast<uint8_t>(index(p)); break;
      case 16: {
        StoreU16(row + 2 * x, static_cast<uint16_t>(ToMasks(f, p)));
        break;
      }
      case 24:
        row[3 * x] = p & 0xFF;
        row[3 * x + 1] = (p >> 8) & 0xFF;
        row[3 * x + 2] = (p >> 16) & 0xFF;
        break;
      case 32: {
        StoreU32(row + 4 * x, ToMasks(f, p));
        break;
      }
    }
  }
}

// Runs the RLE stream with a cursor (x, y) in DIB rows. Pixels it never reaches keep the value the
// caller filled in, and truncated data ends decoding without being reported as an error.
bool DecodeRle(const DibFormat& f, const uint8_t* bits, size_t size, std::vector<uint32_t>& pixels) {
  bool rle4 = f.compression == BI_RLE4;
  int x = 0, y = 0;  // y counts DIB rows
  size_t i = 0;
  auto put = [&](unsigned index) {
    // Pixels past the right edge are dropped, but x still advances: an overlong run is cut and
    // does not wrap into the next row.
    if (x < f.width && y < f.height) {
      pixels[static_cast<size_t>(ImageRow(f, y)) * static_cast<size_t>(f.width) + static_cast<size_t>(x)] =
          PaletteAt(f, index);
    }
    ++x;
  };
  while (i + 1 < size && y < f.height) {
    uint8_t count = bits[i], value = bits[i + 1];
    i += 2;
    if (count > 0) {
      // An RLE4 run alternates the two nibbles, high one first: count 3 with value 0x12 writes
      // indexes 1, 2, 1.
      for (int k = 0; k < count; ++k) put(rle4 ? ((k & 1) ? value & 15 : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      if (i + 1 >= size) break;
      // A delta moves the cursor right and on by whole DIB rows; the pixels skipped stay as they
      // were.
      x += bits[i];
      y += bits[i + 1];
      i += 2;
    } else {  // absolute run of `value` pixels, padded to a word
      size_t bytes = rle4 ? (value + 1u) / 2u : value;
      // A literal run whose bytes are not all present is dropped whole, before any of it is read.
      if (i + bytes > size) break;
      for (int k = 0; k < value; ++k) {
        uint8_t b = bits[i + (rle4 ? static_cast<size_t>(k / 2) : static_cast<size_t>(k))];
        put(rle4 ? ((k & 1) ? b & 15 : b >> 4) : b);
      }
      // Skips the pad byte that follows an odd byte count. Five RLE4 pixels take 3 bytes and
      // advance i by 4.
      i += (bytes + 1) & ~size_t{1};
    }
  }
  return true;
}

}  // namespace

std::vector<uint32_t> DefaultPalette(int bpp) {
  switch (bpp) {
    case 1: return {0x000000, 0xFFFFFF};
    case 2: return {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF};
    case 4:
    case 8: {
      std::vector<uint32_t> p = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
      if (bpp == 4) return p;
      // The cube takes indexes 16 to 231, at 16 + 36r + 6g + b, with channel steps of 51 so that
      // level 5 is 255.
      for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
          for (int b = 0; b < 6; ++b) p.push_back(static_cast<uint32_t>((r * 51) << 16 | (g * 51) << 8 | (b * 51)));
        }
      }
      while (p.size() < 256) {
        // The last 24 entries run from black at index 232 to white at 255, where 23 * 255 / 23 =
        // 255.
        uint32_t v = static_cast<uint32_t>((p.size() - 232) * 255 / 23);
        p.push_back(v << 16 | v << 8 | v);
      }
      return p;
    }
    default: return {};
  }
}

int NearestIndex(const std::vector<uint32_t>& palette, uint32_t p) {
  int best = 0;
  // A negative distance marks that no entry has been tried yet. An empty palette therefore yields
  // index 0.
  long best_d = -1;
  for (size_t i = 0; i < palette.size(); ++i) {
    long dr = long((p >> 16) & 0xFF) - long((palette[i] >> 16) & 0xFF);
    long dg = long((p >> 8) & 0xFF) - long((palette[i] >> 8) & 0xFF);
    long db = long(p & 0xFF) - long(palette[i] & 0xFF);
    long d = dr * dr + dg * dg + db * db;
    // The strict comparison lets the lowest index win a tie, which matters because the default
    // 256-colour table holds some colours twice, such as pure red at 9 and 196.
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = static_cast<int>(i);
      if (d == 0) break;
    }
  }
  return best;
}

std::vector<uint32_t> PaletteFor(const std::vector<uint32_t>& pixels, bool mono, int bpp) {
  if (mono) {
    std::vector<uint32_t> p = {0x000000, 0xFFFFFF};
    // Entries beyond black and white are filled with black so the table has the full size of the
    // depth.
    p.resize(size_t{1} << bpp, 0);
    return p;
  }
  size_t limit = size_t{1} << bpp;
  std::vector<uint32_t> seen;
  // The map answers whether a colour was met before; the vector keeps the order of appearance,
  // which the map would lose.
  std::map<uint32_t, bool> known;
  for (uint32_t px : pixels) {
    if (known.emplace(px & 0xFFFFFF, true).second) {
      seen.push_back(px & 0xFFFFFF);
      // Tested after the insertion, so exactly 1 << bpp colours still fit: at 4 bpp the 17th
      // distinct colour switches to the default table.
      if (seen.size() > limit) return DefaultPalette(bpp);
    }
  }
  seen.resize(limit, 0);
  return seen;
}

// Checks run in dependency order: each size is verified before the bytes it covers are read. A
// failure up to the plane check leaves `f` untouched, while a later one leaves it partly filled,
// so use it only after true.
bool ParseDibInfo(const void* info, size_t available, DibFormat& f, std::string& error) {
  const auto* p = static_cast<const uint8_t*>(info);
  if (!p || available < 4) {
    error = "bitmap header missing";
    return false;
  }
  uint32_t header_size = LoadU32(p);
  if (header_size != 12 && (header_size < 40 || header_size > 1024)) {
    error = "unknown bitmap header size " + std::to_string(header_size);
    return false;
  }
  if (available < header_size) {
    error = "bitmap header truncated";
    return false;
  }
  // 64-bit values let a height of -2147483648 be negated below without overflow.
  long long width, height;
  int planes, bpp;
  uint32_t compression = BI_RGB, colors_used = 0;
  size_t entry_size = 4;
  // The 12-byte header has 16-bit sizes, 3-byte colour entries and no compression or colour count,
  // so those two keep their defaults.
  if (header_size == 12) {
    width = LoadU16(p + 4);
    height = static_cast<int16_t>(LoadU16(p + 6));
    planes = LoadU16(p + 8);
    bpp = LoadU16(p + 10);
    entry_size = 3;
  } else {
    width = static_cast<int32_t>(LoadU32(p + 4));
    height = static_cast<int32_t>(LoadU32(p + 8));
    planes = LoadU16(p + 12);
    bpp = LoadU16(p + 14);
    compression = LoadU32(p + 16);
    colors_used = LoadU32(p + 32);
  }
  if (planes != 1) {
    error = "bitmap has " + std::to_string(planes) + " planes";
    return false;
  }
  f = DibFormat{};
  f.top_down = height < 0;
  if (height < 0) height = -height;
  // Both sides can be within the limit and still hold too many pixels: 8192 x 8192 is exactly the
  // 1 << 26 allowed, while 32767 x 32767 is refused.
  if (width <= 0 || height <= 0 || width > kMaxDibDimension || height > kMaxDibDimension ||
      static_cast<size_t>(width) * static_cast<size_t>(height) > kMaxDibPixels) {
    error = "bitmap size " + std::to_string(width) + " x " + std::to_string(height) + " out of range";
    return false;
  }
  f.width = static_cast<int>(width);
  f.height = static_cast<int>(height);
  f.bits_per_pixel = bpp;
  f.compression = compression;
  switch (bpp) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: error = "unsupported bit depth " + std::to_string(bpp); return false;
  }
  bool ok_compression = compression == BI_RGB || (compression == BI_BITFIELDS && (bpp == 16 || bpp == 32)) ||
                        (compression == BI_RLE8 && bpp == 8) || (compression == BI_RLE4 && bpp == 4);
  if (!ok_compression) {
    error = "unsupported compression " + std::to_string(compression) + " at " + std::to_string(bpp) + " bpp";
    return false;
  }
  if (f.top_down && (compression == BI_RLE8 || compression == BI_RLE4)) {
    error = "compressed bitmaps cannot be top-down";
    return false;
  }
  // Rounds the row up to whole 32-bit words: 5 pixels at 24 bpp are 120 bits, (120 + 31) / 32 = 4
  // words, 16 bytes.
  f.stride = ((static_cast<size_t>(f.width) * static_cast<size_t>(bpp) + 31) / 32) * 4;
  size_t offset = header_size;
  if (compression == BI_BITFIELDS) {
    // Masks follow a 40-byte header; larger headers carry them inside.
    if (header_size == 40) {
      if (available < offset + 12) {
        error = "bit-field masks truncated";
        return false;
      }
      for (int i = 0; i < 3; ++i) f.masks[i] = LoadU32(p + offset + 4 * i);
      offset += 12;
    } else {
      // The masks occupy bytes 40 to 51, so a header shorter than 52 bytes cannot hold them.
      if (header_size < 52) {
        error = "bit-field masks missing";
        return false;
      }
      for (int i = 0; i < 3; ++i) f.masks[i] = LoadU32(p + 40 + 4 * i);
    }
    uint32_t limit = bpp == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    for (uint32_t m : f.masks) {
      // A zero mask passes, and its channel then decodes as 0. Masks with gaps are refused because
      // Expand and Pack treat a field as one run of bits.
      if ((m & ~limit) || !ContiguousMask(m)) {
        error = "bad bit-field mask";
        return false;
      }
    }
  } else if (bpp == 16) {
    f.masks[0] = 0x7C00;
    f.masks[1] = 0x03E0;
    f.masks[2] = 0x001F;
  } else if (bpp == 32) {
    f.masks[0] = 0xFF0000;
    f.masks[1] = 0x00FF00;
    f.masks[2] = 0x0000FF;
  }
  if (bpp <= 8) {
    size_t max_colors = size_t{1} << bpp;
    // A colour count of 0 stands for the full table of the depth.
    size_t count = colors_used ? colors_used : max_colors;
    if (count > max_colors) {
      error = "colour table of " + std::to_string(count) + " entries for " + std::to_string(bpp) + " bpp";
      return false;
    }
    if (available != SIZE_MAX && available < offset + count * entry_size) {
      error = "colour table truncated";
      return false;
    }
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* e = p + offset + i * entry_size;
      // Entries are stored blue, green, red; the fourth byte of a 4-byte entry is ignored.
      f.palette.push_back(static_cast<uint32_t>(e[2] << 16 | e[1] << 8 | e[0]));
    }
    offset += count * entry_size;
  }
  f.info_size = offset;
  return true;
}

bool DecodeDib(const DibFormat& f, const uint8_t* bits, size_t size, std::vector<uint32_t>& pixels,
               std::string& error) {
  pixels.assign(static_cast<size_t>(f.width) * static_cast<size_t>(f.height), 0);
  // Compressed data has no fixed length, so it must branch off before the size check.
  if (f.compression == BI_RLE8 || f.compression == BI_RLE4) return DecodeRle(f, bits, size, pixels);
  if (size < f.ImageSize()) {
    error = "pixel data truncated: " + std::to_string(size) + " of " + std::to_string(f.ImageSize()) + " bytes";
    return false;
  }
  DecodeDibRows(f, bits, 0, f.height, pixels.data());
  return true;
}

// `bits` points at row `first`, not at row 0, and must hold a full stride for each row decoded; no
// length is checked here.
void DecodeDibRows(const DibFormat& f, const uint8_t* bits, int first, int count, uint32_t* pixels) {
  for (int r = first; r < first + count && r < f.height; ++r) {
    // Rows before the image are skipped, yet their bytes still count: with `first` at -2, row 0 is
    // read from 2 * stride.
    if (r < 0) continue;
    DecodeRow(f, bits + static_cast<size_t>(r - first) * f.stride,
              pixels + static_cast<size_t>(ImageRow(f, r)) * static_cast<size_t>(f.width));
  }
}

void EncodeDib(const DibFormat& f, const uint32_t* pixels, uint8_t* bits) { EncodeDibRows(f, pixels, 0, f.height, bits); }

void EncodeDibRows(const DibFormat& f, const uint32_t* pixels, int first, int count, uint8_t* bits) {
  for (int r = first; r < first + count && r < f.height; ++r) {
    if (r < 0) continue;
    // Mirrors DecodeDibRows: in a bottom-up DIB of height 10 with `first` 2, row 3 takes image row
    // 6 and is written one stride into `bits`.
    EncodeRow(f, pixels + static_cast<size_t>(ImageRow(f, r)) * static_cast<size_t>(f.width),
              bits + static_cast<size_t>(r - first) * f.stride);
  }
}

}  // namespace platform::gdi
