// Bitmaps, DIB sections, DIB transfers and the blits with ROP3 codes and colour/monochrome conversion.
#include "platform/gdi/bitmaps.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/gdi/dib.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/paint.h"
#include "platform/gdi/surface.h"
#include "platform/kernel/byte_order.h"
#include "platform/kernel/errors.h"

namespace platform::gdi {

// Refreshes the 32-bit working pixels from the section's own bytes, which the program can change
// at will through the pointer CreateDIBSection hands out. The methods here that read a bitmap's
// pixels by handle call it first. Ordinary bitmaps return at once, and a header that does not
// parse leaves the pixels as they were.
void Bitmap::LoadFromDib() {
  if (!dib_section) return;
  DibFormat f;
  std::string error;
  if (!ParseDibInfo(dib_info.data(), dib_info.size(), f, error)) return;
  DecodeDibRows(f, dib_bits.get(), 0, f.height, pixels.data());
}

// The opposite direction: encodes the whole working image back into the section's bytes. It must
// follow a change to the pixels, because the next LoadFromDib would otherwise overwrite that
// change with the old bytes.
void Bitmap::StoreToDib() {
  if (!dib_section) return;
  DibFormat f;
  std::string error;
  if (!ParseDibInfo(dib_info.data(), dib_info.size(), f, error)) return;
  EncodeDib(f, pixels.data(), dib_bits.get());
}

}  // namespace platform::gdi

using namespace platform::gdi;
using platform::Region;

namespace {

// Returns null for sizes that are not positive or exceed the limits; Register turns that null into
// the error. The product is taken in size_t, so it cannot wrap in int before it is compared.
std::shared_ptr<Bitmap> NewBitmap(int width, int height, bool mono) {
  if (width <= 0 || height <= 0 || width > kMaxDibDimension || height > kMaxDibDimension ||
      static_cast<size_t>(width) * static_cast<size_t>(height) > kMaxDibPixels) {
    return nullptr;
  }
  auto b = std::make_shared<Bitmap>();
  b->width = width;
  b->height = height;
  b->mono = mono;
  // This is only the depth recorded for the bitmap: the pixels take one uint32_t each at any
  // depth. CreateBitmap and CreateDIBSection replace it with the depth they were asked for.
  b->bits_per_pixel = mono ? 1 : platform::CurrentScreenMetrics().bits_per_pixel;
  b->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);  // new bitmaps are black
  return b;
}

// Accepts null so that the creating functions can pass on a failed NewBitmap and get both the
// error code and the null handle from one place.
HBITMAP Register(std::shared_ptr<Bitmap> b) {
  if (!b) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<HBITMAP>(AddObject(std::move(b)));
}

// True when the DC draws into a monochrome bitmap.
bool DcIsMono(HDC dc) {
  Dc* d = FindDc(dc);
  // An unknown handle and a DC that is not a memory DC both count as colour.
  if (!d || !d->memory) return false;
  Bitmap* b = FindBitmap(d->state.bitmap);
  return b && b->mono;
}

// A source of pixels for a blit, with the conversion into the destination's domain.
struct Source {
  // Borrowed, not owned: the buffer must outlive the Transfer call that reads it.
  const uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  // Counted in pixels, not bytes.
  int stride = 0;
  // How source pixels become destination pixels.
  enum class Convert { None, MonoToColor, ColorToMono, ColorToMonoByLuma } convert = Convert::None;
  uint32_t zero = 0;     // MonoToColor: colour of 0
  uint32_t one = 0;      // MonoToColor: colour of 1
  uint32_t src_bk = 0;   // ColorToMono: the source background colour becomes 1
  // Does no bounds check, so the caller must have tested x and y against width and height. The top
  // byte is masked off first, so that the comparison with src_bk sees the colour alone.
  uint32_t At(int x, int y) const {
    uint32_t s = pixels[static_cast<ptrdiff_t>(y) * stride + x] & 0xFFFFFF;
    switch (convert) {
      case Convert::None: return s;
      case Convert::MonoToColor: return s ? one : zero;
      // With a white background colour, source pixels of 0xFFFFFF become 0xFFFFFF and every other
      // colour becomes 0.
      case Convert::ColorToMono: return s == src_bk ? 0xFFFFFF : 0;
      case Convert::ColorToMonoByLuma: return MonoPixelOf(ColorOf(s));
    }
    return s;
  }
};

// The blit itself: dest rectangle (logical) from source rectangle (source pixels), nearest-pixel stretching,
// mirrored for negative sizes, source pixels outside the source skipped.
void Transfer(Target& t, int x, int y, int w, int h, const Source* src, int sx, int sy, int sw, int sh, DWORD rop,
              const uint32_t* transparent = nullptr) {
  // Each negative size is made positive by moving the origin, and toggles the flip of its axis.
  // For example x = 10, w = -4 becomes x = 6, w = 4, mirrored. A negative destination and a
  // negative source size on the same axis cancel out.
  bool flip_x = false, flip_y = false;
  if (w < 0) {
    x += w;
    w = -w;
    flip_x = !flip_x;
  }
  if (h < 0) {
    y += h;
    h = -h;
    flip_y = !flip_y;
  }
  if (sw < 0) {
    sx += sw;
    sw = -sw;
    flip_x = !flip_x;
  }
  if (sh < 0) {
    sy += sh;
    sh = -sh;
    flip_y = !flip_y;
  }
  // Also keeps the divisions by w and h below from dividing by zero.
  if (w == 0 || h == 0 || (src && (sw == 0 || sh == 0))) return;
  Region area = Region::FromRect(Clamp16(x), Clamp16(y), Clamp16(static_cast<long long>(x) + w),
                                 Clamp16(static_cast<long long>(y) + h));
  // From logical coordinates to target pixels, then cut to the clip region: only the spans left
  // here are written.
  area.Offset(t.dx, t.dy);
  area = area.Intersect(*t.clip);
  // Taken from the unclipped rectangle, so that clipping hides pixels without shifting which
  // source pixel belongs to which destination pixel.
  int ox = x + t.dx, oy = y + t.dy;  // destination rectangle origin in target pixels
  if (src && rop == SRCCOPY && !transparent && src->convert == Source::Convert::None && sw == w && sh == h &&
      !flip_x && !flip_y) {
    // Plain copies (double buffering) move whole rows as they are: every pixel of a colour bitmap or surface is
    // 0x00RRGGBB (each writer keeps the top byte clear), so the rows need no conversion and go through the
    // library's block copy, which moves a window-sized picture faster than a loop that clears the top byte.
    area.ForEachSpan([&](int ty, int x0, int x1) {
      int src_y = sy + (ty - oy);
      if (src_y < 0 || src_y >= src->height) return;
      // Source column 0 lands on target column ox - sx. With ox = 100, sx = -5 and a source 20
      // wide, only columns 105 to 124 have a source pixel, and column 105 reads source column 0.
      int from = std::max(x0, ox - sx);
      int to = std::min(x1, ox - sx + src->width);
      if (from >= to) return;
      const uint32_t* in = src->pixels + static_cast<ptrdiff_t>(src_y) * src->stride + (sx + from - ox);
      uint32_t* out = t.pixels + static_cast<ptrdiff_t>(ty) * t.stride + from;
      // memcpy needs buffers that do not overlap. DcBlit ensures this by copying the source when
      // both DCs share a buffer, and StretchDIBits decodes into a vector of its own.
      std::memcpy(out, in, static_cast<size_t>(to - from) * sizeof(uint32_t));
    });
    return;
  }
  const Brush* brush = FindBrush(t.dc->state.brush);
  bool use_pattern = Rop3UsesPattern(rop);
  BrushSampler sampler(t, brush);
  area.ForEachSpan([&](int ty, int x0, int x1) {
    uint32_t* row = t.pixels + static_cast<ptrdiff_t>(ty) * t.stride;
    int j = 0, src_y = 0;
    if (src) {
      // Maps the row's offset in the destination to a source row, rounding down; the product is
      // widened so that it cannot overflow int. With h = 4 and sh = 2, rows 0, 1, 2, 3 read source
      // rows 0, 0, 1, 1, or 1, 1, 0, 0 when flipped.
      j = static_cast<int>(static_cast<long long>(ty - oy) * sh / h);
      if (flip_y) j = sh - 1 - j;
      src_y = sy + j;
      // Leaves the lambda for this span only; the other spans still run.
      if (src_y < 0 || src_y >= src->height) return;
    }
    for (int tx = x0; tx < x1; ++tx) {
      uint32_t s = 0;
      if (src) {
        int i = static_cast<int>(static_cast<long long>(tx - ox) * sw / w);
        if (flip_x) i = sw - 1 - i;
        int src_x = sx + i;
        if (src_x < 0 || src_x >= src->width) continue;
        // The key is compared with the raw source pixel, before any colour/monochrome conversion,
        // and a match leaves the destination pixel untouched.
        if (transparent) {
          uint32_t raw = src->pixels[static_cast<ptrdiff_t>(src_y) * src->stride + src_x] & 0xFFFFFF;
          if (raw == *transparent) continue;
        }
        s = src->At(src_x, src_y);
      }
      uint32_t p = 0;
      // Where the brush has no colour for this pixel, the destination stands in for the pattern,
      // so a plain pattern copy leaves the pixel as it is.
      if (use_pattern && sampler.Paints() && !sampler.Sample(tx, ty, p)) p = row[tx];
      row[tx] = ApplyRop3(rop, p, s, row[tx]);
    }
  });
}

// Blits between two DCs. The source pixels are copied first when both DCs share a buffer.
BOOL DcBlit(HDC dest, int x, int y, int w, int h, HDC src_dc, int sx, int sy, int sw, int sh, DWORD rop,
            const UINT* transparent_color = nullptr) {
  Lock lock(GdiMutex());
  Target t;
  if (!AcquireTarget(dest, t)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The source DC is not looked up when the ROP code ignores it, which is what lets PatBlt pass a
  // null one.
  if (!Rop3UsesSource(rop) && !transparent_color) {
    Transfer(t, x, y, w, h, nullptr, 0, 0, 0, 0, rop);
    return TRUE;
  }
  Dc* sd = FindDc(src_dc);
  if (!sd) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  bool same_surface = !sd->memory && !t.dc->memory && sd->surface == t.dc->surface;
  Target st;
  st.read_only = true;
  // The last argument is false when both DCs draw on the same surface, or when t already holds the
  // source surface's lock, so that this lock is not taken a second time.
  if (!AcquireTarget(src_dc, st, !same_surface && !(sd->memory == false && t.lock.mutex() == &sd->surface->lock))) {
    return FALSE;
  }
  // Source coordinates are logical coordinates of the source DC.
  sx += st.dx;
  sy += st.dy;
  std::vector<uint32_t> copy;
  Source src;
  src.width = st.width;
  src.height = st.height;
  src.stride = st.stride;
  src.pixels = st.pixels;
  // Without the copy an overlapping blit would read pixels it has already written: moving a
  // picture down by one row would repeat its first row all the way down.
  if (st.pixels == t.pixels) {
    copy.assign(st.pixels, st.pixels + static_cast<ptrdiff_t>(st.stride) * st.height);
    src.pixels = copy.data();
  }
  if (st.mono && !t.mono) {
    // Both colours come from the destination DC: 0 bits take its text colour and 1 bits its
    // background colour.
    src.convert = Source::Convert::MonoToColor;
    src.zero = PixelOf(t.dc->state.text_color);
    src.one = PixelOf(t.dc->state.bk_color);
  } else if (!st.mono && t.mono) {
    // Here the source DC's background colour decides which pixels become 1.
    src.convert = Source::Convert::ColorToMono;
    src.src_bk = PixelOf(sd->state.bk_color);
  }
  uint32_t key = transparent_color ? PixelOf(*transparent_color) : 0;
  // A null pointer, not a key of 0, means that nothing is transparent, since 0 is black and a
  // valid key.
  Transfer(t, x, y, w, h, &src, sx, sy, sw, sh, rop, transparent_color ? &key : nullptr);
  return TRUE;
}

// A zero width or height gives a 1x1 monochrome bitmap, not an error; negative sizes still fail in
// NewBitmap. Callers hold GdiMutex, as the DC lookup in DcIsMono takes no lock.
std::shared_ptr<Bitmap> CompatibleBitmap(HDC dc, int width, int height) {
  if (width == 0 || height == 0) return NewBitmap(1, 1, true);
  return NewBitmap(width, height, dc && DcIsMono(dc));
}

// Writes DIB rows [start, start + lines) into a bitmap's pixels.
int PutDibRows(Bitmap& b, UINT start, UINT lines, const void* bits, const BITMAPINFO* info) {
  DibFormat f;
  std::string error;
  // The caller's info comes without a length, hence SIZE_MAX: its own header fields say how much
  // of it is read.
  if (!bits || !ParseDibInfo(info, SIZE_MAX, f, error)) return 0;
  std::vector<uint32_t> pixels;
  if (f.compression == BI_RLE8 || f.compression == BI_RLE4) {
    // The size of compressed data is in the header; nothing else bounds it.
    size_t size = info->bmiHeader.biSizeImage;
    if (!DecodeDib(f, static_cast<const uint8_t*>(bits), size, pixels, error)) return 0;
    // Compressed data is decoded as a whole image, so the requested range is replaced by all its
    // rows.
    start = 0;
    lines = static_cast<UINT>(f.height);
  } else {
    if (start >= static_cast<UINT>(f.height)) return 0;
    // With a height of 10, start = 8 and lines = 5 leave 2 lines.
    lines = std::min<UINT>(lines, static_cast<UINT>(f.height) - start);
    // Sized for the whole image even when few rows are decoded, so that the loop below can index
    // it by image row.
    pixels.assign(static_cast<size_t>(f.width) * static_cast<size_t>(f.height), 0);
    DecodeDibRows(f, static_cast<const uint8_t*>(bits), static_cast<int>(start), static_cast<int>(lines),
                  pixels.data());
  }
  // StoreToDib below encodes the whole bitmap, so the section's current bytes are loaded first;
  // otherwise what the program drew directly into the other rows would be lost.
  b.LoadFromDib();
  for (UINT r = start; r < start + lines; ++r) {
    int image_row = f.top_down ? static_cast<int>(r) : f.height - 1 - static_cast<int>(r);
    // Rows are matched from the top-left corner. What does not fit in the bitmap is dropped, and
    // bitmap pixels outside the DIB keep their value.
    if (image_row >= b.height) continue;
    for (int x = 0; x < std::min(f.width, b.width); ++x) {
      uint32_t p = pixels[static_cast<size_t>(image_row) * static_cast<size_t>(f.width) + static_cast<size_t>(x)];
      b.pixels[static_cast<size_t>(image_row) * static_cast<size_t>(b.width) + static_cast<size_t>(x)] =
          b.mono ? MonoPixelOf(ColorOf(p)) : p;
    }
  }
  b.StoreToDib();
  // Counts the scan lines taken from the DIB, including those dropped because the bitmap is lower.
  return static_cast<int>(lines);
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
  if (planes != 1 || bpp == 0 || bpp > 32) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock lock(GdiMutex());
  auto b = NewBitmap(width, height, bpp == 1);
  if (!b) return Register(nullptr);
  if (bpp != 1) b->bits_per_pixel = static_cast<int>(bpp);
  if (bits) {
    const auto* p = static_cast<const uint8_t*>(bits);
    // Rows are padded to 2 bytes here, unlike the 4 bytes of a DIB. A 24-bit row 3 pixels wide has
    // 72 bits, which gives 10 bytes.
    size_t stride = ((static_cast<size_t>(width) * bpp + 15) / 16) * 2;
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = p + static_cast<size_t>(y) * stride;
      for (int x = 0; x < width; ++x) {
        uint32_t v = 0;
        switch (bpp) {
          // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
          case 1: v = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 0xFFFFFF : 0; break;
          case 16: {
            uint32_t w = platform::LoadU16(row + 2 * x);
            // Five bits per channel, red highest, each stretched from 0..31 to 0..255: 16 becomes
            // 131 and 31 becomes 255.
            v = (((w >> 10) & 31) * 255 / 31) << 16 | (((w >> 5) & 31) * 255 / 31) << 8 | ((w & 31) * 255 / 31);
            break;
          }
          case 24: v = row[3 * x + 2] << 16 | row[3 * x + 1] << 8 | row[3 * x]; break;
          case 32: v = (row[4 * x + 2] << 16 | row[4 * x + 1] << 8 | row[4 * x]); break;
          default: v = 0; break;
        }
        b->pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = v;
      }
    }
  }
  return Register(b);
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm) return nullptr;
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  Lock lock(GdiMutex());
  // A null DC is accepted and gives a colour bitmap; only a handle that is not null and not known
  // is an error.
  if (dc && !FindDc(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return Register(CompatibleBitmap(dc, width, height));
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
  if (!header || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock lock(GdiMutex());
  int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  auto b = CompatibleBitmap(dc, header->biWidth, height);
  // CompatibleBitmap would answer a zero size with its 1x1 bitmap, so that case is refused here.
  if (!b || header->biWidth == 0 || height == 0) return Register(nullptr);
  // The result is not checked: if the bits cannot be decoded, the caller still gets a bitmap, and
  // it is black.
  if ((init & CBM_INIT) && bits && info) PutDibRows(*b, 0, static_cast<UINT>(height), bits, info);
  return Register(b);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  // Cleared before any check, so that every failure leaves the caller with a null pointer.
  if (bits) *bits = nullptr;
  DibFormat f;
  std::string error;
  if (!info || usage != DIB_RGB_COLORS || section || !ParseDibInfo(info, SIZE_MAX, f, error) ||
      f.compression == BI_RLE8 || f.compression == BI_RLE4) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock lock(GdiMutex());
  // Monochrome pixels hold only black and white, so a 1-bit section counts as monochrome just when
  // its palette is exactly black, then white. With other colours it is kept as a colour bitmap.
  bool mono = f.bits_per_pixel == 1 && f.palette.size() == 2 && f.palette[0] == 0 && f.palette[1] == 0xFFFFFF;
  auto b = NewBitmap(f.width, f.height, mono);
  if (!b) return Register(nullptr);
  b->bits_per_pixel = f.bits_per_pixel;
  b->dib_section = true;
  const auto* raw = reinterpret_cast<const uint8_t*>(info);
  // The header and colour table are copied because LoadFromDib and StoreToDib parse them again on
  // each call, long after the caller's info may be gone.
  b->dib_info.assign(raw, raw + f.info_size);
  b->dib_bits_size = f.ImageSize();
  b->dib_bits = std::make_unique<uint8_t[]>(b->dib_bits_size);
  std::memset(b->dib_bits.get(), 0, b->dib_bits_size);
  // Zeroed bits are not always black: in a palette format they mean entry 0, whatever its colour,
  // so the pixels are decoded from them.
  b->LoadFromDib();
  // The memory belongs to the bitmap, so the pointer is valid only as long as the bitmap lives.
  if (bits) *bits = b->dib_bits.get();
  return Register(b);
}

// Works in three ways: a bit count of 0 only describes the bitmap, null bits fill in the header
// and colour table and return the height, and otherwise the requested rows are encoded and
// counted. The caller's header is rewritten to the bitmap's real size.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  Lock lock(GdiMutex());
  Bitmap* b = FindBitmap(bitmap);
  if (!FindDc(dc) || !b || !info || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  b->LoadFromDib();
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  if (h.biBitCount == 0) {
    // Describe the bitmap only.
    h.biWidth = b->width;
    h.biHeight = b->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(b->mono ? 1 : 32);
    h.biCompression = BI_RGB;
    // Rows are padded to 4 bytes: a monochrome row 10 pixels wide takes 4.
    h.biSizeImage = static_cast<DWORD>(((static_cast<size_t>(b->width) * h.biBitCount + 31) / 32) * 4 * b->height);
    return 1;
  }
  int bpp = h.biBitCount;
  if (h.biWidth != b->width) h.biWidth = b->width;
  if (h.biHeight == 0) h.biHeight = b->height;
  // From the requested height only the sign is kept, which picks the row order; its size is
  // replaced by the bitmap's.
  bool top_down = h.biHeight < 0;
  h.biHeight = top_down ? -b->height : b->height;
  h.biPlanes = 1;
  if (h.biCompression != BI_BITFIELDS) h.biCompression = BI_RGB;
  if (h.biCompression == BI_BITFIELDS && bpp != 16 && bpp != 32) h.biCompression = BI_RGB;
  // The colour table or masks start right after the header, at the size it states. The caller must
  // have left room there for them.
  auto* table = reinterpret_cast<uint8_t*>(info) + h.biSize;
  if (bpp <= 8) {
    std::vector<uint32_t> palette = PaletteFor(b->pixels, b->mono, bpp);
    h.biClrUsed = 0;
    for (size_t i = 0; i < palette.size(); ++i) {
      RGBQUAD q{static_cast<BYTE>(palette[i] & 0xFF), static_cast<BYTE>((palette[i] >> 8) & 0xFF),
                static_cast<BYTE>((palette[i] >> 16) & 0xFF), 0};
      std::memcpy(table + 4 * i, &q, 4);
    }
  } else if (h.biCompression == BI_BITFIELDS) {
    uint32_t masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    if (bpp == 16) {
      masks[0] = 0xF800;
      masks[1] = 0x07E0;
      masks[2] = 0x001F;
    }
    std::memcpy(table, masks, 12);
  }
  DibFormat f;
  std::string error;
  // Parsed only now, after the table or masks are written, because f has to describe the finished
  // header for ImageSize and EncodeDibRows.
  if (!ParseDibInfo(info, SIZE_MAX, f, error)) return 0;
  h.biSizeImage = static_cast<DWORD>(f.ImageSize());
  if (!bits) return b->height;
  if (start >= static_cast<UINT>(f.height)) return 0;
  lines = std::min<UINT>(lines, static_cast<UINT>(f.height) - start);
  EncodeDibRows(f, b->pixels.data(), static_cast<int>(start), static_cast<int>(lines), static_cast<uint8_t*>(bits));
  return static_cast<int>(lines);
}

int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  Lock lock(GdiMutex());
  Bitmap* b = FindBitmap(bitmap);
  if (!b || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return PutDibRows(*b, start, lines, bits, info);
}

int StretchDIBits(HDC dc, int x, int y, int width, int height, int src_x, int src_y, int src_width, int src_height,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  Lock lock(GdiMutex());
  DibFormat f;
  std::string error;
  if (!bits || usage != DIB_RGB_COLORS || !ParseDibInfo(info, SIZE_MAX, f, error)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::vector<uint32_t> pixels;
  // The length of compressed data is known only from the header; for other formats it follows from
  // the dimensions.
  size_t size = (f.compression == BI_RLE8 || f.compression == BI_RLE4) ? info->bmiHeader.biSizeImage : f.ImageSize();
  if (!DecodeDib(f, static_cast<const uint8_t*>(bits), size, pixels, error)) return 0;
  Target t;
  if (!AcquireTarget(dc, t)) return 0;
  Source src;
  src.pixels = pixels.data();
  src.width = f.width;
  src.height = f.height;
  src.stride = f.width;
  // There is no source DC here whose background colour could decide, so brightness picks black or
  // white.
  if (t.mono) src.convert = Source::Convert::ColorToMonoByLuma;
  // DIB source coordinates count from the bottom-left corner for bottom-up DIBs.
  int sy = f.top_down ? src_y : f.height - src_y - src_height;
  // In a bottom-up DIB 100 rows high, src_y = 0 and src_height = 20 give sy = 80, the lowest 20
  // rows of the picture.
  Transfer(t, x, y, width, height, &src, src_x, sy, src_width, src_height, rop);
  return height < 0 ? -height : height;
}

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int src_x, int src_y, UINT start, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  // Only a whole image in one call is supported: a later band, or fewer lines than the header's
  // height, returns 0 and draws nothing.
  if (start != 0 || !info) return 0;
  int rows = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
  if (lines < static_cast<UINT>(rows)) return 0;
  return StretchDIBits(dc, x, y, static_cast<int>(width), static_cast<int>(height), src_x, src_y,
                       static_cast<int>(width), static_cast<int>(height), bits, info, usage, SRCCOPY)
             ? static_cast<int>(lines)
             : 0;
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
  Lock lock(GdiMutex());
  Bitmap* b = FindBitmap(bitmap);
  if (!b || !bits || size < 0) return 0;
  b->LoadFromDib();
  // Rows padded to 2 bytes, top-down: 1 bpp for monochrome bitmaps, 32 bpp otherwise.
  int bpp = b->mono ? 1 : 32;
  size_t stride = ((static_cast<size_t>(b->width) * static_cast<size_t>(bpp) + 15) / 16) * 2;
  // Built in full first, so that a caller's buffer of any size, even one ending in the middle of a
  // row, receives just the first bytes.
  std::vector<uint8_t> out(stride * static_cast<size_t>(b->height), 0);
  for (int y = 0; y < b->height; ++y) {
    for (int x = 0; x < b->width; ++x) {
      uint32_t p = b->pixels[static_cast<size_t>(y) * static_cast<size_t>(b->width) + static_cast<size_t>(x)];
      uint8_t* row = out.data() + static_cast<size_t>(y) * stride;
      if (b->mono) {
        if (p) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      } else {
        std::memcpy(row + 4 * x, &p, 4);
      }
    }
  }
  size_t n = std::min(out.size(), static_cast<size_t>(size));
  std::memcpy(bits, out.data(), n);
  return static_cast<LONG>(n);
}

BOOL GetBitmapDimensionEx(HBITMAP bitmap, LPSIZE size) {
  Lock lock(GdiMutex());
  if (!FindBitmap(bitmap) || !size) return FALSE;
  *size = SIZE{0, 0};
  return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop) {
  return DcBlit(dest, x, y, width, height, src, src_x, src_y, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                int src_height, DWORD rop) {
  return DcBlit(dest, x, y, width, height, src, src_x, src_y, src_width, src_height, rop);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  // A code that needs a source is refused, since no source DC is passed on.
  if (Rop3UsesSource(rop)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return DcBlit(dc, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                    int src_height, UINT transparent) {
  // Negative sizes are refused here, where StretchBlt would mirror the picture.
  if (width < 0 || height < 0 || src_width < 0 || src_height < 0) return FALSE;
  return DcBlit(dest, x, y, width, height, src, src_x, src_y, src_width, src_height, SRCCOPY, &transparent);
}

COLORREF GetPixel(HDC dc, int x, int y) {
  Lock lock(GdiMutex());
  Target t;
  t.read_only = true;
  if (!AcquireTarget(dc, t)) return CLR_INVALID;
  int tx = x + t.dx, ty = y + t.dy;
  if (!t.clip->Contains(tx, ty)) return CLR_INVALID;
  return ColorOf(t.pixels[static_cast<ptrdiff_t>(ty) * t.stride + tx]);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  Lock lock(GdiMutex());
  Target t;
  if (!AcquireTarget(dc, t)) return CLR_INVALID;
  int tx = x + t.dx, ty = y + t.dy;
  if (!t.clip->Contains(tx, ty)) return CLR_INVALID;
  uint32_t p = TargetPixel(t, color);
  t.pixels[static_cast<ptrdiff_t>(ty) * t.stride + tx] = p;
  // Returns the colour actually stored, which may differ from the one asked for once TargetPixel
  // has fitted it to the target.
  return ColorOf(p);
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF color) { return SetPixel(dc, x, y, color) != CLR_INVALID; }

namespace platform {

// Hands out a copy, so the caller can use it without the lock; for an unknown handle the outputs
// are left unchanged.
bool BitmapPixels(HBITMAP bitmap, int& width, int& height, std::vector<uint32_t>& pixels) {
  Lock lock(GdiMutex());
  Bitmap* b = FindBitmap(bitmap);
  if (!b) return false;
  b->LoadFromDib();
  width = b->width;
  height = b->height;
  pixels = b->pixels;
  return true;
}

HBITMAP CreateBitmapFromPixels(int width, int height, const uint32_t* pixels) {
  Lock lock(GdiMutex());
  auto b = NewBitmap(width, height, false);
  if (!b || !pixels) return Register(nullptr);
  // The array must hold width * height values, rows from the top. The top byte is cleared because
  // Transfer's plain copy moves rows unmasked and relies on it being zero.
  for (size_t i = 0; i < b->pixels.size(); ++i) b->pixels[i] = pixels[i] & 0xFFFFFF;
  return Register(b);
}

HBITMAP SelectedBitmap(HDC dc) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  // A DC that is not a memory DC gives null, just as an unknown handle does.
  return d && d->memory ? d->state.bitmap : nullptr;
}

}  // namespace platform
