// A bitmap drawn with one key colour left transparent, centred on a point: the markers of the map views and the
// handheld's map symbols rely on it. It builds and owns the colour image and mask of the shared picture type, so
// the stretched draw of handheld/frame/shell_wrappers.h can draw it too.
#pragma once

#include "display/transparent_picture.h"
#include "platform/gdi/gdi.h"

class TransparentBitmap {
 public:
  // The key that stands for the colour of the source's pixel at (0, 0).
  static constexpr COLORREF kCornerKey = 0x13131313;

  // The mask has 1 where the source is opaque, 0 where it has the key colour; the colour image is the source with
  // every key pixel black. A null source (or one whose images cannot be made) gives an empty object: no bitmaps,
  // width and height 0.
  TransparentBitmap(HBITMAP source, COLORREF key);
  // Deletes both images (never the source).
  ~TransparentBitmap();
  TransparentBitmap(const TransparentBitmap&) = delete;
  TransparentBitmap& operator=(const TransparentBitmap&) = delete;

  // Draws the image centred on the point (left = x - width / 2, top = y - height / 2); the target shows through
  // where the key colour was. An empty object draws nothing.
  void Draw(HDC dc, POINT centre) const;

  bool IsEmpty() const { return m_picture.colour == nullptr || m_picture.mask == nullptr; }
  int Width() const { return m_picture.width; }
  int Height() const { return m_picture.height; }
  HBITMAP Colour() const { return m_picture.colour; }
  HBITMAP Mask() const { return m_picture.mask; }
  const TransparentPicture& Picture() const { return m_picture; }

 private:
  void Clear();

  TransparentPicture m_picture;
};
