// TransparentBitmap: the mask and the blackened colour copy made with raster operations, and the
// masked draw through a temporary bitmap.
#include "display/transparent_bitmap.h"

#include "platform/user/paint.h"

namespace {

// Destination AND NOT source: clears the destination where the mask is opaque.
constexpr DWORD kClearOpaque = 0x00220326;

// A memory DC with one bitmap selected; the previous one goes back and the DC is deleted at the end.
class SelectedBitmap {
 public:
  explicit SelectedBitmap(HBITMAP bitmap) : dc(CreateCompatibleDC(nullptr)) {
    if (dc != nullptr) m_previous = SelectObject(dc, bitmap);
  }
  ~SelectedBitmap() {
    if (dc == nullptr) return;
    SelectObject(dc, m_previous);
    DeleteDC(dc);
  }
  SelectedBitmap(const SelectedBitmap&) = delete;
  SelectedBitmap& operator=(const SelectedBitmap&) = delete;
  bool IsValid() const { return dc != nullptr && m_previous != nullptr; }
  HDC dc;

 private:
  HGDIOBJ m_previous = nullptr;
};

// The mask and the colour image of `picture` from the source; false when a memory DC cannot be made.
bool FillImages(HBITMAP source, COLORREF key, const TransparentPicture& picture) {
  SelectedBitmap source_dc(source);
  SelectedBitmap mask_dc(picture.mask);
  SelectedBitmap colour_dc(picture.colour);
  if (!source_dc.IsValid() || !mask_dc.IsValid() || !colour_dc.IsValid()) return false;
  if (key == TransparentBitmap::kCornerKey) key = GetPixel(source_dc.dc, 0, 0);
  const int width = picture.width;
  const int height = picture.height;
  // Colour to monochrome: pixels of the background colour become 1, the others 0; inverted, the key is 0.
  SetBkColor(source_dc.dc, key);
  BitBlt(mask_dc.dc, 0, 0, width, height, source_dc.dc, 0, 0, NOTSRCCOPY);
  // Monochrome to colour: 0 becomes black (text colour), 1 white (background colour).
  BitBlt(colour_dc.dc, 0, 0, width, height, source_dc.dc, 0, 0, SRCCOPY);
  BitBlt(colour_dc.dc, 0, 0, width, height, mask_dc.dc, 0, 0, SRCAND);
  return true;
}

}  // namespace

TransparentBitmap::TransparentBitmap(HBITMAP source, COLORREF key) {
  BITMAP info{};
  if (source == nullptr || GetObject(source, sizeof(info), &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0) {
    return;
  }
  const int width = info.bmWidth;
  const int height = info.bmHeight;
  m_picture.mask = CreateBitmap(width, height, 1, 1, nullptr);
  HDC screen = GetDC(nullptr);
  m_picture.colour = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  if (IsEmpty()) {
    Clear();
    return;
  }
  m_picture.width = width;
  m_picture.height = height;
  if (!FillImages(source, key, m_picture)) Clear();
}

TransparentBitmap::~TransparentBitmap() { Clear(); }

void TransparentBitmap::Clear() {
  if (m_picture.mask != nullptr) DeleteObject(m_picture.mask);
  if (m_picture.colour != nullptr) DeleteObject(m_picture.colour);
  m_picture = TransparentPicture{};
}

void TransparentBitmap::Draw(HDC dc, POINT centre) const {
  if (IsEmpty() || dc == nullptr) return;
  const int width = m_picture.width;
  const int height = m_picture.height;
  const int left = centre.x - width / 2;
  const int top = centre.y - height / 2;
  HBITMAP work = CreateCompatibleBitmap(dc, width, height);
  if (work == nullptr) return;
  {
    SelectedBitmap work_dc(work);
    SelectedBitmap mask_dc(m_picture.mask);
    SelectedBitmap colour_dc(m_picture.colour);
    if (work_dc.IsValid() && mask_dc.IsValid() && colour_dc.IsValid()) {
      BitBlt(work_dc.dc, 0, 0, width, height, dc, left, top, SRCCOPY);
      BitBlt(work_dc.dc, 0, 0, width, height, mask_dc.dc, 0, 0, kClearOpaque);
      BitBlt(work_dc.dc, 0, 0, width, height, colour_dc.dc, 0, 0, SRCPAINT);
      BitBlt(dc, left, top, width, height, work_dc.dc, 0, 0, SRCCOPY);
    }
  }
  DeleteObject(work);
}
