// The project's enhanced-metafile writer: the records the handheld's picture player draws, written as the
// published format lays them out (little-endian, every record a multiple of 4 bytes, a header whose byte count,
// record count and handle count match what follows, an end record). bin/uidata makes the version dialog's
// picture with it, and the player's tests and fuzz seeds make their files with it, so no metafile is committed.
// Same calls, same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi_types.h"

class EmfWriter {
 public:
  // Record types of the format, as the player knows them.
  enum RecordType : uint32_t {
    kHeader = 1,
    kSetWindowExtEx = 9,
    kSetWindowOrgEx = 10,
    kEof = 14,
    kSetBkMode = 18,
    kSetTextAlign = 22,
    kMoveToEx = 27,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrushIndirect = 39,
    kDeleteObject = 40,
    kEllipse = 42,
    kRectangle = 43,
    kLineTo = 54,
    kExtCreateFontIndirectW = 82,
    kExtTextOutW = 84,
    kPolygon16 = 86,
    kPolyline16 = 87,
    kPolyPolyline16 = 90,
    kPolyPolygon16 = 91,
  };
  // Byte offset of the signature word in the header, and its value (" EMF").
  static constexpr size_t kSignatureOffset = 40;
  static constexpr uint32_t kSignature = 0x464D4520;
  // Byte offset of the header's 16-bit handle count.
  static constexpr size_t kHandleCountOffset = 56;
  static constexpr size_t kHeaderSize = 88;

  // A picture meant for `width` x `height` device pixels (the header's bounds and device size).
  EmfWriter(int width, int height);

  void SetWindowOrg(int x, int y);
  void SetWindowExt(int cx, int cy);
  void SetBkMode(int mode);
  void SetTextAlign(uint32_t flags);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);

  // Objects live in slots 1 and up of the metafile's object table; the header's handle count covers the highest
  // slot used.
  void CreatePen(uint32_t slot, int style, int width, COLORREF colour);
  void CreateBrush(uint32_t slot, uint32_t style, COLORREF colour, uint32_t hatch = 0);
  void CreateFont(uint32_t slot, const LOGFONTW& font);
  void SelectObject(uint32_t slot);
  // One of GetStockObject's numbers (WHITE_BRUSH, NULL_PEN, ...).
  void SelectStockObject(int stock);
  void DeleteObject(uint32_t slot);

  void Rectangle(const RECT& box);
  void Ellipse(const RECT& box);
  // Points in the 16-bit forms; coordinates outside -32768..32767 are clamped.
  void Polygon16(const std::vector<POINT>& points);
  void Polyline16(const std::vector<POINT>& points);
  void PolyPolygon16(const std::vector<std::vector<POINT>>& polygons);
  void PolyPolyline16(const std::vector<std::vector<POINT>>& lines);
  // Text at the reference point (x, y), aligned by the last SetTextAlign; `box` is the record's clip and
  // opaque rectangle for the ETO_ options. No spacing array is written (its offset is 0).
  void TextOut(int x, int y, const std::u16string& text, uint32_t options = 0, const RECT& box = RECT{0, 0, 0, 0});

  // Any record: type, then `payload` padded to 4 bytes; the size field counts both.
  void Record(uint32_t type, const std::vector<uint8_t>& payload);
  // Bytes appended as they are, not counted as a record (damaged files for tests).
  void Raw(const std::vector<uint8_t>& bytes);

  // The whole file: the header, the records, and the end record unless `with_eof` is false.
  std::vector<uint8_t> Finish(bool with_eof = true) const;

 private:
  void Word(std::vector<uint8_t>& out, uint32_t value) const;
  void NoteSlot(uint32_t slot);
  void Points16(uint32_t type, const std::vector<POINT>& points);
  void Groups16(uint32_t type, const std::vector<std::vector<POINT>>& groups);

  int m_width;
  int m_height;
  uint32_t m_handles = 1;  // slot 0 is the metafile itself
  uint32_t m_records = 0;
  std::vector<uint8_t> m_body;
};
