// OLE picture object and memory stream (ole_picture.h).
#include "platform/controls/ole_picture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/pictures.h"
#include "platform/user/paint.h"

namespace {

// Implements a stream over a global memory block and a picture object that draws a decoded GIF or
// BMP. CreateStreamOnHGlobal wraps a block in a GlobalStream; OleLoadPicture reads bytes from a
// stream, decodes and checks them, and hands back a BitmapPicture holding GDI bitmaps. Both
// objects start with one reference, which belongs to the caller, and delete themselves when the
// last one is released. Picture sizes and source rectangles are exchanged in HIMETRIC, hundredths
// of a millimetre, and converted through the screen's DPI.
constexpr LONG kHimetricPerInch = 2540;

// Refuses pictures whose pixel count would not fit the layer's bitmaps; GIF and BMP headers hold 16- and 32-bit
// sizes, and no desktop picture comes near this.
constexpr int64_t kMaxPicturePixels = int64_t{1} << 26;

// The block's GlobalSize serves as the stream's length; no separate length is kept. The position
// may lie beyond the end. Only the reference count is atomic, so concurrent reads, writes and
// seeks need outside locking.
class GlobalStream final : public IStream {
 public:
  GlobalStream(HGLOBAL global, bool delete_on_release) : m_global(global), m_delete(delete_on_release) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IStream)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IStream*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++m_references; }
  ULONG Release() override {
    // Kept in a local because the members are gone after delete this.
    const ULONG left = --m_references;
    if (left == 0) {
      if (m_delete) GlobalFree(m_global);
      delete this;
    }
    return left;
  }
  HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
    const uint64_t total = GlobalSize(m_global);
    // The comparison keeps the unsigned subtraction from wrapping when a seek went past the end.
    // In a 10-byte block at position 8, a request for 4 bytes copies 2 and returns S_FALSE.
    const uint64_t available = m_position < total ? total - m_position : 0;
    const ULONG count = static_cast<ULONG>(std::min<uint64_t>(size, available));
    if (count > 0) {
      if (buffer == nullptr) return E_POINTER;
      const auto* bytes = static_cast<const uint8_t*>(GlobalLock(m_global));
      std::memcpy(buffer, bytes + m_position, count);
      GlobalUnlock(m_global);
    }
    m_position += count;
    if (read != nullptr) *read = count;
    return count < size ? S_FALSE : S_OK;
  }
  HRESULT Write(const void* buffer, ULONG size, ULONG* written) override {
    if (written != nullptr) *written = 0;
    if (size == 0) return S_OK;
    if (buffer == nullptr) return E_POINTER;
    const uint64_t end = m_position + size;
    // The block grows to exactly the end of the write: 4 bytes at position 8 of a 10-byte block
    // make it 12. If reallocation fails, the old block and the position stay as they were.
    if (end > GlobalSize(m_global)) {
      HGLOBAL grown = GlobalReAlloc(m_global, static_cast<SIZE_T>(end), GMEM_MOVEABLE);
      if (grown == nullptr) return E_OUTOFMEMORY;
      m_global = grown;
    }
    auto* bytes = static_cast<uint8_t*>(GlobalLock(m_global));
    std::memcpy(bytes + m_position, buffer, size);
    GlobalUnlock(m_global);
    m_position = end;
    if (written != nullptr) *written = size;
    return S_OK;
  }
  HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* position) override {
    int64_t base = 0;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<int64_t>(m_position); break;
      case STREAM_SEEK_END: base = static_cast<int64_t>(GlobalSize(m_global)); break;
      default: return E_INVALIDARG;
    }
    // Rejects a target before the start and leaves the position alone: with base 10, a move of -10
    // is accepted and -11 is not. A target past the end is accepted; Read then returns no bytes
    // and Write grows the block.
    if (move < -base) return E_INVALIDARG;
    m_position = static_cast<uint64_t>(base + move);
    if (position != nullptr) *position = m_position;
    return S_OK;
  }

 private:
  // Private, so the object can only end through Release.
  ~GlobalStream() = default;
  HGLOBAL m_global;
  bool m_delete;
  uint64_t m_position = 0;
  std::atomic<ULONG> m_references{1};
};

// Never returns zero or less, so callers can divide by the result; 96 stands in when there is no
// screen DC or no usable value.
int ScreenDpi(int index) {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, index) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// Owns one colour bitmap and, for transparent pictures, a monochrome mask of the same size.
// Nothing refers back to the decoded picture after construction.
class BitmapPicture final : public IPicture {
 public:
  explicit BitmapPicture(const platform::Picture& picture) : m_width(picture.width), m_height(picture.height) {
    std::vector<uint32_t> pixels = picture.pixels;
    // A mask counts only with one entry per pixel; otherwise the picture is treated as opaque and
    // m_mask stays null.
    const bool transparent = picture.transparent_mask.size() == pixels.size();
    if (transparent) {
      // The mask is white where the target shows through; the image is black there, so AND then OR composes.
      const int row_bytes = ((m_width + 15) / 16) * 2;
      // CreateBitmap expects rows padded to 16-bit words: a width of 17 needs 4 bytes a row. Bits
      // start at zero, meaning opaque.
      std::vector<uint8_t> mask(static_cast<size_t>(row_bytes) * static_cast<size_t>(m_height), 0);
      for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
          const size_t i = static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x);
          if (picture.transparent_mask[i] == 0) continue;
          pixels[i] = 0;
          // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
          mask[static_cast<size_t>(y) * static_cast<size_t>(row_bytes) + static_cast<size_t>(x / 8)] |=
              static_cast<uint8_t>(0x80 >> (x % 8));
        }
      }
      m_mask = CreateBitmap(m_width, m_height, 1, 1, mask.data());
    }
    m_bitmap = platform::CreateBitmapFromPixels(m_width, m_height, pixels.data());
  }
  // The constructor cannot return an error, so OleLoadPicture asks here before handing the object
  // out.
  bool Valid() const { return m_bitmap != nullptr; }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IPicture)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IPicture*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++m_references; }
  ULONG Release() override {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }
  // The picture keeps ownership: the bitmap is deleted with it, so the caller must neither delete
  // the handle nor use it after the last Release.
  HRESULT get_Handle(OLE_HANDLE* handle) override {
    if (handle == nullptr) return E_POINTER;
    *handle = static_cast<OLE_HANDLE>(reinterpret_cast<uintptr_t>(m_bitmap));
    return S_OK;
  }
  // At 96 DPI, 48 pixels give 48 * 2540 / 96 = 1270.
  HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) override {
    if (width == nullptr) return E_POINTER;
    *width = MulDiv(m_width, kHimetricPerInch, ScreenDpi(LOGPIXELSX));
    return S_OK;
  }
  HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) override {
    if (height == nullptr) return E_POINTER;
    *height = MulDiv(m_height, kHimetricPerInch, ScreenDpi(LOGPIXELSY));
    return S_OK;
  }
  HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC x_src, OLE_YPOS_HIMETRIC y_src,
                 OLE_XSIZE_HIMETRIC cx_src, OLE_YSIZE_HIMETRIC cy_src, const RECT*) override {
    if (dc == nullptr || cx == 0 || cy == 0 || cx_src == 0 || cy_src == 0) return E_INVALIDARG;
    OLE_XSIZE_HIMETRIC width = 0;
    OLE_YSIZE_HIMETRIC height = 0;
    get_Width(&width);
    get_Height(&height);
    // Both are divisors below, and MulDiv returns -1 on overflow.
    if (width <= 0 || height <= 0) return E_FAIL;
    // HIMETRIC y grows upwards from the bottom row: the source's pixel top is the picture height less y_src, and
    // a negative extent runs downwards on the screen (an upright copy); a positive one draws the picture mirrored.
    const int src_x = MulDiv(x_src, m_width, width);
    const int src_w = MulDiv(cx_src, m_width, width);
    // For y_src = height and cy_src = -height this gives row 0 and a positive src_h of m_height,
    // the whole picture upright.
    const int src_top = MulDiv(height - y_src, m_height, height);
    const int src_h = MulDiv(-cy_src, m_height, height);
    HDC memory = CreateCompatibleDC(dc);
    if (memory == nullptr) return E_FAIL;
    HGDIOBJ old = SelectObject(memory, m_bitmap);
    // A negative extent runs upwards from its starting row, so it must start on the last row
    // inside the source. With y_src 0 and a positive full height, a 48-row picture starts at row
    // 47, not 48.
    const int y0 = src_h >= 0 ? src_top : src_top - 1;
    BOOL done = TRUE;
    if (m_mask != nullptr) {
      HDC mask_dc = CreateCompatibleDC(dc);
      HGDIOBJ old_mask = SelectObject(mask_dc, m_mask);
      // When a monochrome bitmap is blitted to a colour target, 0 bits take the target's text
      // colour and 1 bits its background colour. Black and white are therefore needed for the AND
      // below; the caller's colours are put back afterwards.
      const COLORREF text = SetTextColor(dc, RGB(0, 0, 0));
      const COLORREF back = SetBkColor(dc, RGB(255, 255, 255));
      // The AND must come first: it blackens the opaque area and keeps the target elsewhere, then
      // the OR fills in the image, whose transparent pixels are black.
      done = StretchBlt(dc, x, y, cx, cy, mask_dc, src_x, y0, src_w, src_h, SRCAND) &&
             StretchBlt(dc, x, y, cx, cy, memory, src_x, y0, src_w, src_h, SRCPAINT);
      SetTextColor(dc, text);
      SetBkColor(dc, back);
      SelectObject(mask_dc, old_mask);
      DeleteDC(mask_dc);
    } else {
      done = StretchBlt(dc, x, y, cx, cy, memory, src_x, y0, src_w, src_h, SRCCOPY);
    }
    // The bitmap must leave the DC before the DC is deleted, as it outlives this call and is
    // selected again by the next Render.
    SelectObject(memory, old);
    DeleteDC(memory);
    return done ? S_OK : E_FAIL;
  }

 private:
  ~BitmapPicture() {
    if (m_bitmap != nullptr) DeleteObject(m_bitmap);
    if (m_mask != nullptr) DeleteObject(m_mask);
  }
  int m_width;
  int m_height;
  HBITMAP m_bitmap = nullptr;
  HBITMAP m_mask = nullptr;
  std::atomic<ULONG> m_references{1};
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL global, BOOL delete_on_release, LPSTREAM* stream) {
  if (stream == nullptr) return E_INVALIDARG;
  *stream = nullptr;
  if (global == nullptr) {
    global = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (global == nullptr) return E_OUTOFMEMORY;
    // The caller has no handle to this new block, so the stream must free it whatever was asked
    // for. It starts empty and grows with the first Write.
    delete_on_release = TRUE;
  }
  *stream = new GlobalStream(global, delete_on_release != FALSE);
  return S_OK;
}

HRESULT OleLoadPicture(LPSTREAM stream, LONG size, BOOL, REFIID iid, LPVOID* picture) {
  if (picture == nullptr) return E_POINTER;
  *picture = nullptr;
  if (stream == nullptr || size < 0) return E_INVALIDARG;
  if (!(iid == IID_IPicture)) return E_NOINTERFACE;
  std::vector<uint8_t> bytes;
  // A positive size is an upper limit, since a shorter stream returns S_FALSE, which FAILED does
  // not catch, and the buffer is cut to what arrived. Size 0 reads to the end: a short chunk stops
  // the loop, so a stream of exactly 4096 bytes takes a second read that returns nothing.
  if (size > 0) {
    bytes.resize(static_cast<size_t>(size));
    ULONG read = 0;
    if (FAILED(stream->Read(bytes.data(), static_cast<ULONG>(size), &read))) return CTL_E_INVALIDPICTURE;
    bytes.resize(read);
  } else {
    uint8_t chunk[4096];
    ULONG read = 0;
    do {
      if (FAILED(stream->Read(chunk, sizeof chunk, &read))) return CTL_E_INVALIDPICTURE;
      bytes.insert(bytes.end(), chunk, chunk + read);
    } while (read == sizeof chunk);
  }
  platform::Picture decoded;
  std::string error;
  // Anything without the GIF signature goes to the BMP decoder, which also has to reject unknown
  // formats.
  const bool gif = bytes.size() >= 3 && std::memcmp(bytes.data(), "GIF", 3) == 0;
  const bool ok = gif ? platform::DecodeGif(bytes.data(), bytes.size(), decoded, error)
                      : platform::DecodeBmp(bytes.data(), bytes.size(), decoded, error);
  // The product is taken in 64 bits because 65535 x 65535 overflows an int; 8192 x 8192 is exactly
  // the limit and passes. The match between pixel count and dimensions keeps the indexing in
  // BitmapPicture within bounds.
  if (!ok || decoded.width <= 0 || decoded.height <= 0 ||
      int64_t{decoded.width} * decoded.height > kMaxPicturePixels ||
      decoded.pixels.size() != static_cast<size_t>(decoded.width) * static_cast<size_t>(decoded.height)) {
    return CTL_E_INVALIDPICTURE;
  }
  auto* result = new BitmapPicture(decoded);
  if (!result->Valid()) {
    // Drops the only reference, which deletes the object along with a mask it may already have
    // created.
    result->Release();
    return E_OUTOFMEMORY;
  }
  *picture = static_cast<IPicture*>(result);
  return S_OK;
}
