// Enhanced-metafile pictures: the handheld cannot play metafiles, so the program plays them itself. The records its
// pictures use (window origin and extent, pens, brushes, fonts, stock objects, rectangles, ellipses, lines, the
// 16-bit poly records and text) are drawn mapped into a rectangle of a DC; every other record is skipped. Pictures
// of the screen descriptions whose name is not a bitmap (bitmap_image.h) and the start-up check rely on it.
//
// The bytes come from the device and are not trusted: Load accepts a file only with a header record that lies
// inside it and carries the " EMF" signature; Draw walks records only while each lies inside the bytes (size at
// least 8 and a multiple of 4) and stops at the end record or the end of the bytes, reads no field outside its
// record, takes object slots only below the header's handle count, and draws nothing while an extent is 0. The
// DC's state is saved and restored around a draw, and every object the metafile made is deleted at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/kernel/types.h"

class EmfPicture {
 public:
  // Larger files are refused: the pictures of a 240 x 320 screen are a few kilobytes.
  static constexpr size_t kMaxBytes = size_t{4} << 20;

  EmfPicture() = default;
  virtual ~EmfPicture() = default;
  EmfPicture(const EmfPicture&) = delete;
  EmfPicture& operator=(const EmfPicture&) = delete;

  // Reads the whole file (a device path); false, and nothing loaded, when it cannot be read, is larger than
  // kMaxBytes or is no metafile.
  virtual bool Load(const WCHAR* path);
  // The same over bytes in memory (copied).
  bool Load(const uint8_t* data, size_t size);
  // Plays the records into `rect`: the window origin maps to its top-left corner and the window extent to its size.
  // False when nothing is loaded.
  virtual bool Draw(HDC dc, const RECT& rect) const;

  bool IsLoaded() const { return !m_bytes.empty(); }

 private:
  std::vector<uint8_t> m_bytes;
  uint32_t m_handle_count = 0;
};
