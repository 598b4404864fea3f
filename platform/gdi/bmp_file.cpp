// BMP and 2bp reading and writing over the shared DIB codec, bitmap resources, and whole-file reading.
#include <cstdio>
#include <cstring>

#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/pictures.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/byte_order.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/module.h"
#include "platform/kernel/paths.h"

using namespace platform::gdi;

namespace platform {
namespace {

// Moves bitmaps between BMP bytes and GDI objects. Files go through ParseBmp, which finds the DIB
// header and the bits; from there DecodeBmp fills a Picture, while LoadBmpMemory lets
// BitmapFromDib build a handle. Resources carry no file header, so LoadBitmapResource parses the
// DIB itself and joins at BitmapFromDib. Saving runs the other way: EncodeBmp writes the headers
// by hand, parses them back and has EncodeDib fill the rows. The LoadImage calls load first and
// let Adjust scale or reduce the result afterwards.
constexpr size_t kFileHeaderSize = 14;

// Parses a file: header, DIB info and the pixel bits' position.
bool ParseBmp(const uint8_t* data, size_t size, DibFormat& f, size_t& bits_offset, std::string& error) {
  // The smallest DIB header is 12 bytes, so 26 bytes is the least that can parse. The check also
  // covers the signature and the offset field at bytes 10 to 13.
  if (!data || size < kFileHeaderSize + 12) {
    error = "file too short for a bitmap";
    return false;
  }
  if (data[0] != 'B' || data[1] != 'M') {
    error = "not a bitmap file (no \"BM\" signature)";
    return false;
  }
  if (!ParseDibInfo(data + kFileHeaderSize, size - kFileHeaderSize, f, error)) return false;
  // The stored offset counts from the start of the file, while f.info_size counts from the DIB
  // header. With a 40-byte info block and no palette the lowest offset accepted is 14 + 40 = 54.
  bits_offset = LoadU32(data + 10);
  // A zero or impossible offset is common in hand-made files: the bits then follow the colour table.
  if (bits_offset < kFileHeaderSize + f.info_size || bits_offset > size) bits_offset = kFileHeaderSize + f.info_size;
  return true;
}

// Gives one of three results: a DIB section holding the raw bits, a monochrome bitmap, or a colour
// bitmap from decoded pixels. The header and bits come as separate pointers because a file may
// leave a gap between them.
HBITMAP BitmapFromDib(const DibFormat& f, const uint8_t* info, const uint8_t* bits, size_t bits_size,
                      bool dib_section) {
  std::string error;
  // A DIB section cannot hold run-length data, so RLE images are decoded below and come back as
  // ordinary bitmaps even when a section was asked for.
  if (dib_section && f.compression != BI_RLE8 && f.compression != BI_RLE4) {
    // The copy below reads ImageSize() bytes without decoding, so a shorter input has to be
    // refused here.
    if (bits_size < f.ImageSize()) return nullptr;
    // In a file the header starts at byte 14, which is not a multiple of four; the vector's copy
    // is suitably aligned to be read as a BITMAPINFO.
    std::vector<uint8_t> header(info, info + f.info_size);
    void* out = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(header.data()), DIB_RGB_COLORS, &out,
                                 nullptr, 0);
    if (!b) return nullptr;
    // The rows go in undecoded, in the DIB's own layout. AcquireTarget calls LoadFromDib before it
    // hands out the bitmap's pixels.
    std::memcpy(out, bits, f.ImageSize());
    return b;
  }
  std::vector<uint32_t> pixels;
  if (!DecodeDib(f, bits, bits_size, pixels, error)) return nullptr;
  // The palette must be exactly black, then white. A one-bit image in red and white, or with white
  // first, becomes a colour bitmap instead.
  bool mono = f.bits_per_pixel == 1 && f.palette.size() == 2 && f.palette[0] == 0 && f.palette[1] == 0xFFFFFF;
  if (mono) {
    HBITMAP b = CreateBitmap(f.width, f.height, 1, 1, nullptr);
    Lock lock(GdiMutex());
    // DecodeDib has already produced 0 and 0xFFFFFF, the two values a monochrome bitmap stores, so
    // the pixels can be put in as they are.
    if (Bitmap* bm = FindBitmap(b)) bm->pixels = pixels;
    return b;
  }
  return CreateBitmapFromPixels(f.width, f.height, pixels.data());
}

}  // namespace

// On failure `data` may hold the part read so far; it is empty when the file could not be opened.
// An empty file counts as success.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, size_t limit) {
  data.clear();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  uint8_t buffer[65536];
  size_t n;
  bool ok = true;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    // Tested before appending, so `data` never grows past the limit. With a limit of 100000, a
    // first full chunk of 65536 is kept and a second one would make 131072, so reading stops.
    if (data.size() + n > limit) {
      ok = false;
      break;
    }
    data.insert(data.end(), buffer, buffer + n);
  }
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  if (std::ferror(file)) ok = false;
  std::fclose(file);
  return ok;
}

// The picture is left alone when the headers do not parse, but it is reset before decoding, so
// after a decoding failure its old contents are gone.
bool DecodeBmp(const uint8_t* data, size_t size, Picture& picture, std::string& error) {
  DibFormat f;
  size_t offset;
  if (!ParseBmp(data, size, f, offset, error)) return false;
  picture = Picture{};
  if (!DecodeDib(f, data + offset, size - offset, picture.pixels, error)) return false;
  picture.width = f.width;
  picture.height = f.height;
  // This records the depth of the file; the decoded pixels are 32-bit words at any depth.
  picture.bits_per_pixel = f.bits_per_pixel;
  return true;
}

HBITMAP LoadBmpMemory(const void* data, size_t size, bool dib_section) {
  const auto* p = static_cast<const uint8_t*>(data);
  DibFormat f;
  size_t offset;
  std::string error;
  if (!ParseBmp(p, size, f, offset, error)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  HBITMAP b = BitmapFromDib(f, p + kFileHeaderSize, p + offset, size - offset, dib_section);
  if (!b) SetLastError(ERROR_INVALID_DATA);
  return b;
}

// Any read failure is reported as ERROR_FILE_NOT_FOUND, a file above the size limit included. An
// empty file reads well and then fails in ParseBmp as ERROR_INVALID_DATA.
HBITMAP LoadBmpFile(const std::string& host_path, bool dib_section) {
  std::vector<uint8_t> data;
  if (!ReadWholeFile(host_path, data)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return LoadBmpMemory(data.data(), data.size(), dib_section);
}

HBITMAP LoadDibPictureW(const WCHAR* path) {
  if (!path) return nullptr;
  return LoadBmpFile(HostPathW(path), true);
}

// Depth 16 is not offered. `out` is left untouched when the arguments are refused.
bool EncodeBmp(const uint32_t* pixels, int width, int height, int bpp, std::vector<uint8_t>& out) {
  if (!pixels || width <= 0 || height <= 0 || width > kMaxDibDimension || height > kMaxDibDimension ||
      !(bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32)) {
    return false;
  }
  std::vector<uint32_t> all(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
  std::vector<uint32_t> palette = bpp <= 8 ? PaletteFor(all, false, bpp) : std::vector<uint32_t>{};
  // Rows are padded to whole 32-bit words. Five pixels at 24 bits are 120 bits, (120 + 31) / 32 =
  // 4 words, so 16 bytes.
  size_t stride = ((static_cast<size_t>(width) * static_cast<size_t>(bpp) + 31) / 32) * 4;
  size_t info_size = 40 + palette.size() * 4;
  size_t offset = kFileHeaderSize + info_size;
  // The zero fill matters: fields not stored below, such as the reserved words, the compression (0
  // is BI_RGB) and the colour counts, rely on it.
  out.assign(offset + stride * static_cast<size_t>(height), 0);
  out[0] = 'B';
  out[1] = 'M';
  StoreU32(out.data() + 2, static_cast<uint32_t>(out.size()));
  StoreU32(out.data() + 10, static_cast<uint32_t>(offset));
  StoreU32(out.data() + 14, 40);
  StoreU32(out.data() + 18, static_cast<uint32_t>(width));
  // A positive height marks a DIB as bottom-up, whereas the pixels SaveBmp passes in are top-down.
  StoreU32(out.data() + 22, static_cast<uint32_t>(height));
  StoreU16(out.data() + 26, 1);
  StoreU16(out.data() + 28, static_cast<uint16_t>(bpp));
  StoreU32(out.data() + 34, static_cast<uint32_t>(stride * static_cast<size_t>(height)));
  StoreU32(out.data() + 38, 2835);  // 72 dpi
  StoreU32(out.data() + 42, 2835);
  // A palette colour 0x00RRGGBB stored low byte first gives the B, G, R, 0 order of the colour
  // table: 0x00112233 becomes 33 22 11 00.
  for (size_t i = 0; i < palette.size(); ++i) StoreU32(out.data() + kFileHeaderSize + 40 + 4 * i, palette[i]);
  DibFormat f;
  std::string error;
  // Parsing the header just written gives EncodeDib the same format that a later reader will
  // derive from the file.
  if (!ParseDibInfo(out.data() + kFileHeaderSize, info_size, f, error)) return false;
  EncodeDib(f, all.data(), out.data() + offset);
  return true;
}

// The file is replaced only after the pixels were fetched and encoded, so a bad handle or depth
// leaves an existing file as it was.
bool SaveBmp(HBITMAP bitmap, const std::string& host_path, int bpp) {
  int w, h;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> data;
  if (!BitmapPixels(bitmap, w, h, pixels) || !EncodeBmp(pixels.data(), w, h, bpp, data)) return false;
  return ReplaceFileContents(host_path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

// Bitmap resources hold a DIB without the file header: the bits follow the colour table.
HBITMAP LoadBitmapResource(HINSTANCE instance, HRSRC resource, bool dib_section) {
  // The loaders pass the result of FindResource straight in, so a failed lookup ends here with the
  // last error unchanged.
  if (!resource) return nullptr;
  DWORD size = SizeofResource(instance, resource);
  const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(instance, resource)));
  DibFormat f;
  std::string error;
  if (!data || !ParseDibInfo(data, size, f, error)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return BitmapFromDib(f, data, data + f.info_size, size - f.info_size, dib_section);
}

}  // namespace platform

namespace {

// Applies LoadImage's size and monochrome flags to a loaded bitmap (replacing it when they change anything).
HBITMAP Adjust(HBITMAP bitmap, int width, int height, UINT flags) {
  // A failed load arrives as null and passes through. Otherwise Adjust takes over the handle: the
  // caller must go on with the returned one.
  if (!bitmap || (!width && !height && !(flags & LR_MONOCHROME))) return bitmap;
  int w, h;
  std::vector<uint32_t> pixels;
  if (!platform::BitmapPixels(bitmap, w, h, pixels)) return bitmap;
  // A zero dimension keeps the source's own size and not its proportions: 0 x 20 asked of a 10 x
  // 40 image gives 10 x 20.
  int out_w = width > 0 ? width : w, out_h = height > 0 ? height : h;
  std::vector<uint32_t> scaled(static_cast<size_t>(out_w) * static_cast<size_t>(out_h));
  for (int y = 0; y < out_h; ++y) {
    for (int x = 0; x < out_w; ++x) {
      // Nearest pixel by integer division. Going from 4 columns to 2 picks columns 0 and 2; going
      // from 2 to 4 picks 0, 0, 1, 1. Since x < out_w, the index stays below w.
      uint32_t p = pixels[static_cast<size_t>(y * h / out_h) * static_cast<size_t>(w) + static_cast<size_t>(x * w / out_w)];
      scaled[static_cast<size_t>(y) * static_cast<size_t>(out_w) + static_cast<size_t>(x)] =
          (flags & LR_MONOCHROME) ? MonoPixelOf(ColorOf(p)) : p;
    }
  }
  HBITMAP out = (flags & LR_MONOCHROME) ? CreateBitmap(out_w, out_h, 1, 1, nullptr)
                                        : platform::CreateBitmapFromPixels(out_w, out_h, scaled.data());
  if (out && (flags & LR_MONOCHROME)) {
    Lock lock(GdiMutex());
    if (Bitmap* b = FindBitmap(out)) b->pixels = scaled;
  }
  // The original is deleted only once its replacement exists; if none could be made, the caller
  // gets the original back unchanged.
  if (out) DeleteObject(bitmap);
  return out ? out : bitmap;
}

// The A and W forms differ only in `find` and `path`, and one call uses just one of these. Icons
// and cursors are refused along with negative sizes.
template <class Char, class FindFn, class PathFn>
HANDLE LoadImageCommon(HINSTANCE instance, const Char* name, UINT type, int width, int height, UINT flags,
                       FindFn find, PathFn path) {
  if (type != IMAGE_BITMAP || !name || width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Adjust would replace a section with an ordinary bitmap, so a section is requested only when
  // there is nothing to scale or reduce.
  bool section = (flags & LR_CREATEDIBSECTION) && !(flags & LR_MONOCHROME) && !width && !height;
  HBITMAP bitmap = nullptr;
  if (flags & LR_LOADFROMFILE) {
    bitmap = platform::LoadBmpFile(path(name), section);
  } else {
    bitmap = platform::LoadBitmapResource(instance, find(instance, name), section);
  }
  return Adjust(bitmap, width, height, flags);
}

}  // namespace

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags) {
  return LoadImageCommon(
      instance, name, type, width, height, flags,
      [](HINSTANCE i, LPCSTR n) { return FindResourceA(i, n, RT_BITMAP); },
      [](LPCSTR n) { return platform::HostPathA(n); });
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags) {
  return LoadImageCommon(
      instance, name, type, width, height, flags,
      [](HINSTANCE i, LPCWSTR n) { return FindResourceW(i, n, RT_BITMAP); },
      [](LPCWSTR n) { return platform::HostPathW(n); });
}

// With dib_section false the DIB is decoded, and a one-bit resource with a black and white palette
// comes back monochrome.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
  return platform::LoadBitmapResource(instance, FindResourceA(instance, name, RT_BITMAP), false);
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  return platform::LoadBitmapResource(instance, FindResourceW(instance, name, RT_BITMAP), false);
}
