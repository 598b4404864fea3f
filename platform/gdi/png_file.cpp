// PNG writing through libpng: 8-bit RGB, fixed compression settings, encoded in memory and written through the
// kernel's atomic file replacement.
#include <png.h>

#include <csetjmp>
#include <string>

#include "platform/gdi/bitmaps.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/pictures.h"
#include "platform/kernel/atomic_file.h"

namespace platform {
namespace {

// Pixels reach disk in stages: a bitmap or DC is copied into a packed buffer of 32-bit pixels,
// EncodePng builds the complete PNG in a string, and ReplaceFileContents writes that string out.
// The bitmap and DC entry points both end in the raw-pixel SavePng, which checks the dimensions. A
// failure at one stage returns false before the next begins.
void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void NoFlush(png_structp) {}

bool EncodePng(std::string& out, const uint32_t* pixels, int width, int height, int stride) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  // With no error callback installed, libpng reports a failure in the calls below by jumping back
  // here. The row buffer is built before this point, so the jump does not skip its destructor.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* src = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      // Red sits in bits 16 to 23 and blue in the lowest byte: 0x00336699 is stored as 33 66 99
      // (hex), the top byte dropped.
      row[3 * static_cast<size_t>(x)] = (src[x] >> 16) & 0xFF;
      row[3 * static_cast<size_t>(x) + 1] = (src[x] >> 8) & 0xFF;
      row[3 * static_cast<size_t>(x) + 2] = src[x] & 0xFF;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool SavePng(const uint32_t* pixels, int width, int height, int stride, const std::string& path) {
  if (!pixels || width <= 0 || height <= 0 || stride < width) return false;
  std::string encoded;
  if (!EncodePng(encoded, pixels, width, height, stride)) return false;
  return ReplaceFileContents(path, encoded);
}

bool SavePng(HBITMAP bitmap, const std::string& path) {
  int w, h;
  std::vector<uint32_t> pixels;
  if (!BitmapPixels(bitmap, w, h, pixels)) return false;
  return SavePng(pixels.data(), w, h, w, path);
}

bool SavePngOfDC(HDC dc, const std::string& path) {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  {
    // The lock covers only the copy out of the target; the slower encoding and file write run
    // after this scope releases it.
    gdi::Lock lock(gdi::GdiMutex());
    gdi::Target t;
    t.read_only = true;
    if (!gdi::AcquireTarget(dc, t)) return false;
    w = t.width;
    h = t.height;
    for (int y = 0; y < h; ++y) {
      pixels.insert(pixels.end(), t.pixels + static_cast<ptrdiff_t>(y) * t.stride,
                    t.pixels + static_cast<ptrdiff_t>(y) * t.stride + w);
    }
  }
  return SavePng(pixels.data(), w, h, w, path);
}

}  // namespace platform
