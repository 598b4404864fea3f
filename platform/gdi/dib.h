// Device-independent bitmap formats: validating a BITMAPINFO, decoding rows of any depth (1, 2, 4, 8, 16, 24,
// 32 bpp, BI_RGB, BI_BITFIELDS, BI_RLE8, BI_RLE4) to 32-bit pixels and encoding pixels back. Shared by the
// DIB functions, DIB sections and the BMP reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi_types.h"

namespace platform::gdi {

// Limits a DIB must keep: enough for any screen or picture of the system, small enough that a corrupt header
// cannot ask for gigabytes.
constexpr int kMaxDibDimension = 32767;
constexpr size_t kMaxDibPixels = size_t{1} << 26;

struct DibFormat {
  int width = 0;
  int height = 0;  // rows, always positive
  bool top_down = false;
  int bits_per_pixel = 0;
  DWORD compression = BI_RGB;
  uint32_t masks[3] = {0, 0, 0};      // red, green, blue for 16 and 32 bpp
  std::vector<uint32_t> palette;      // 0x00RRGGBB for 1..8 bpp
  size_t stride = 0;                  // bytes per row, padded to 4
  size_t info_size = 0;               // header + masks + colour table in bytes
  size_t ImageSize() const { return stride * static_cast<size_t>(height); }
};

// Reads and checks a BITMAPINFO of which `available` bytes may be read (SIZE_MAX when the caller vouches for
// it). Accepts BITMAPCOREHEADER (12 bytes) and BITMAPINFOHEADER or its larger successors. Returns false with
// `error` set.
bool ParseDibInfo(const void* info, size_t available, DibFormat& format, std::string& error);

// Decodes `size` bytes of bits into top-down 0x00RRGGBB pixels (`width` x `height`). RLE data that ends early
// leaves the remaining pixels black; RLE that runs past the image is cut. False when uncompressed data is short.
bool DecodeDib(const DibFormat& format, const uint8_t* bits, size_t size, std::vector<uint32_t>& pixels,
               std::string& error);
// Decodes rows [first, first + count) in the DIB's own order (row 0 is the bottom row of a bottom-up DIB) into
// the image rows they stand for, leaving other rows alone. Uncompressed formats only.
void DecodeDibRows(const DibFormat& format, const uint8_t* bits, int first, int count, uint32_t* pixels);
// Encodes top-down pixels into uncompressed DIB bits (palette depths use the nearest palette entry).
void EncodeDib(const DibFormat& format, const uint32_t* pixels, uint8_t* bits);
void EncodeDibRows(const DibFormat& format, const uint32_t* pixels, int first, int count, uint8_t* bits);

// The default colour table of a palette depth (1: black, white; 2: four greys; 4: the 16 standard colours;
// 8: those, a 6x6x6 colour cube and a grey ramp).
std::vector<uint32_t> DefaultPalette(int bits_per_pixel);
// Index of the palette entry nearest to `pixel`.
int NearestIndex(const std::vector<uint32_t>& palette, uint32_t pixel);
// The colour table GetDIBits reports: the image's own colours in order of appearance when they fit, else the
// default palette. Monochrome bitmaps always report black, white.
std::vector<uint32_t> PaletteFor(const std::vector<uint32_t>& pixels, bool mono, int bits_per_pixel);

}  // namespace platform::gdi
