// EmfWriter: records laid out little-endian as the published enhanced-metafile format defines them.
#include "handheld/toolkit/emf_writer.h"

#include <algorithm>
#include <cstring>

namespace {

// Builds an enhanced metafile in memory, one record per drawing or state call. Such a call lays
// out its payload as 32-bit words and hands it to Record, which frames it and appends it to a body
// shared by the whole object; Raw appends bytes without framing. The calls that create objects
// also raise the handle count. Finish puts a header in front of the body, computed from the size,
// record count and handle count gathered so far. Records play back in call order, so the window
// mapping comes before what is drawn through it, and an object is created before it is selected.
uint16_t Short(long value) { return static_cast<uint16_t>(static_cast<int16_t>(std::clamp<long>(value, -32768, 32767))); }

// A POINTS: x in the low half, y in the high half.
uint32_t Packed(const POINT& point) { return Short(point.x) | static_cast<uint32_t>(Short(point.y)) << 16; }

}  // namespace

EmfWriter::EmfWriter(int width, int height) : m_width(width), m_height(height) {}

// Shifting the bytes out gives little-endian order on any host: 0x10000 becomes 00 00 01 00.
// Negative coordinates arrive cast to unsigned and keep their two's-complement bits, which
// EmfPicture reads back as signed.
void EmfWriter::Word(std::vector<uint8_t>& out, uint32_t value) const {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The header's count is one above the highest slot created, because EmfPicture accepts only slots
// below it: slots 1 to 3 need a count of 4. Slots from 0xFFFF up are not counted, as slot + 1
// would no longer fit the header's 16-bit field.
void EmfWriter::NoteSlot(uint32_t slot) {
  if (slot < 0xFFFF) m_handles = std::max(m_handles, slot + 1);
}

// The size field covers the 8 bytes of type and size plus the payload rounded up to 4. A 74-byte
// payload is padded to 76 and gives a size of 84. EmfPicture stops at a size that is not a
// multiple of 4.
void EmfWriter::Record(uint32_t type, const std::vector<uint8_t>& payload) {
  const size_t padded = (payload.size() + 3) / 4 * 4;
  Word(m_body, type);
  Word(m_body, static_cast<uint32_t>(8 + padded));
  m_body.insert(m_body.end(), payload.begin(), payload.end());
  m_body.resize(m_body.size() + (padded - payload.size()), 0);
  ++m_records;
}

// Neither padded nor counted in m_records, so the header's record count leaves these bytes out.
void EmfWriter::Raw(const std::vector<uint8_t>& bytes) { m_body.insert(m_body.end(), bytes.begin(), bytes.end()); }

void EmfWriter::SetWindowOrg(int x, int y) {
  std::vector<uint8_t> p;
  Word(p, static_cast<uint32_t>(x));
  Word(p, static_cast<uint32_t>(y));
  Record(kSetWindowOrgEx, p);
}

// EmfPicture skips moves, drawing, pens and fonts while either extent is 0, and maps coordinates
// when a record plays, so this record has to precede them.
void EmfWriter::SetWindowExt(int cx, int cy) {
  std::vector<uint8_t> p;
  Word(p, static_cast<uint32_t>(cx));
  Word(p, static_cast<uint32_t>(cy));
  Record(kSetWindowExtEx, p);
}

void EmfWriter::SetBkMode(int mode) {
  std::vector<uint8_t> p;
  Word(p, static_cast<uint32_t>(mode));
  Record(kSetBkMode, p);
}

void EmfWriter::SetTextAlign(uint32_t flags) {
  std::vector<uint8_t> p;
  Word(p, flags);
  Record(kSetTextAlign, p);
}

void EmfWriter::MoveTo(int x, int y) {
  std::vector<uint8_t> p;
  Word(p, static_cast<uint32_t>(x));
  Word(p, static_cast<uint32_t>(y));
  Record(kMoveToEx, p);
}

// Starts at the position left by the last MoveTo or LineTo, and its end becomes the next start.
void EmfWriter::LineTo(int x, int y) {
  std::vector<uint8_t> p;
  Word(p, static_cast<uint32_t>(x));
  Word(p, static_cast<uint32_t>(y));
  Record(kLineTo, p);
}

void EmfWriter::CreatePen(uint32_t slot, int style, int width, COLORREF colour) {
  NoteSlot(slot);
  std::vector<uint8_t> p;
  Word(p, slot);
  Word(p, static_cast<uint32_t>(style));
  Word(p, static_cast<uint32_t>(width));  // lopnWidth.x
  Word(p, 0);                             // lopnWidth.y, unused
  Word(p, colour);
  Record(kCreatePen, p);
}

void EmfWriter::CreateBrush(uint32_t slot, uint32_t style, COLORREF colour, uint32_t hatch) {
  NoteSlot(slot);
  std::vector<uint8_t> p;
  Word(p, slot);
  Word(p, style);
  Word(p, colour);
  Word(p, hatch);
  Record(kCreateBrushIndirect, p);
}

void EmfWriter::CreateFont(uint32_t slot, const LOGFONTW& font) {
  NoteSlot(slot);
  std::vector<uint8_t> p;
  Word(p, slot);
  uint8_t bytes[sizeof(LOGFONTW)];
  std::memcpy(bytes, &font, sizeof(bytes));
  p.insert(p.end(), bytes, bytes + sizeof(bytes));
  Record(kExtCreateFontIndirectW, p);
}

// The slot is not noted here: only the create calls raise the handle count.
void EmfWriter::SelectObject(uint32_t slot) {
  std::vector<uint8_t> p;
  Word(p, slot);
  Record(kSelectObject, p);
}

void EmfWriter::SelectStockObject(int stock) {
  std::vector<uint8_t> p;
  // The high bit marks a stock object instead of a slot.
  Word(p, 0x80000000u | static_cast<uint32_t>(stock));
  Record(kSelectObject, p);
}

void EmfWriter::DeleteObject(uint32_t slot) {
  std::vector<uint8_t> p;
  Word(p, slot);
  Record(kDeleteObject, p);
}

void EmfWriter::Rectangle(const RECT& box) {
  std::vector<uint8_t> p;
  for (LONG v : {box.left, box.top, box.right, box.bottom}) Word(p, static_cast<uint32_t>(v));
  Record(kRectangle, p);
}

void EmfWriter::Ellipse(const RECT& box) {
  std::vector<uint8_t> p;
  for (LONG v : {box.left, box.top, box.right, box.bottom}) Word(p, static_cast<uint32_t>(v));
  Record(kEllipse, p);
}

namespace {

// rclBounds of a point set: the inclusive box of its points.
RECT BoundsOf(const std::vector<POINT>& points) {
  // With right and bottom below left and top, an inclusive box holds no point; all zeros would
  // hold the point (0, 0).
  if (points.empty()) return RECT{0, 0, -1, -1};
  RECT box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const POINT& p : points) {
    box.left = std::min(box.left, p.x);
    box.top = std::min(box.top, p.y);
    box.right = std::max(box.right, p.x);
    box.bottom = std::max(box.bottom, p.y);
  }
  return box;
}

}  // namespace

void EmfWriter::Points16(uint32_t type, const std::vector<POINT>& points) {
  std::vector<uint8_t> p;
  const RECT box = BoundsOf(points);
  for (LONG v : {box.left, box.top, box.right, box.bottom}) Word(p, static_cast<uint32_t>(v));
  Word(p, static_cast<uint32_t>(points.size()));
  for (const POINT& point : points) Word(p, Packed(point));
  Record(type, p);
}

// Two groups of 3 and 4 points are written as 2, 7, 3, 4 and then the 7 points in one run; a
// reader splits the run by the counts. An empty group keeps its count of 0.
void EmfWriter::Groups16(uint32_t type, const std::vector<std::vector<POINT>>& groups) {
  std::vector<POINT> all;
  for (const auto& group : groups) all.insert(all.end(), group.begin(), group.end());
  std::vector<uint8_t> p;
  const RECT box = BoundsOf(all);
  for (LONG v : {box.left, box.top, box.right, box.bottom}) Word(p, static_cast<uint32_t>(v));
  Word(p, static_cast<uint32_t>(groups.size()));
  Word(p, static_cast<uint32_t>(all.size()));
  for (const auto& group : groups) Word(p, static_cast<uint32_t>(group.size()));
  for (const POINT& point : all) Word(p, Packed(point));
  Record(type, p);
}

void EmfWriter::Polygon16(const std::vector<POINT>& points) { Points16(kPolygon16, points); }
void EmfWriter::Polyline16(const std::vector<POINT>& points) { Points16(kPolyline16, points); }
void EmfWriter::PolyPolygon16(const std::vector<std::vector<POINT>>& polygons) { Groups16(kPolyPolygon16, polygons); }
void EmfWriter::PolyPolyline16(const std::vector<std::vector<POINT>>& lines) { Groups16(kPolyPolyline16, lines); }

// The point is the reference point for the alignment set by SetTextAlign. The count is in UTF-16
// units, so a surrogate pair counts as two.
void EmfWriter::TextOut(int x, int y, const std::u16string& text, uint32_t options, const RECT& box) {
  constexpr uint32_t kStringOffset = 76;  // record offset of the text: the fixed part of EMR_EXTTEXTOUTW
  std::vector<uint8_t> p;
  for (LONG v : {box.left, box.top, box.right, box.bottom}) Word(p, static_cast<uint32_t>(v));  // rclBounds
  Word(p, 1);           // iGraphicsMode: GM_COMPATIBLE
  Word(p, 0);           // exScale
  Word(p, 0);           // eyScale
  Word(p, static_cast<uint32_t>(x));
  Word(p, static_cast<uint32_t>(y));
  Word(p, static_cast<uint32_t>(text.size()));
  Word(p, kStringOffset);
  Word(p, options);
  for (LONG v : {box.left, box.top, box.right, box.bottom}) Word(p, static_cast<uint32_t>(v));  // rcl
  Word(p, 0);           // offDx: no spacing array
  for (char16_t c : text) {
    p.push_back(static_cast<uint8_t>(c));
    p.push_back(static_cast<uint8_t>(c >> 8));
  }
  Record(kExtTextOutW, p);
}

// Leaves the body untouched, so it can be called again after more records. The end record is built
// first because the total size in the header includes it.
std::vector<uint8_t> EmfWriter::Finish(bool with_eof) const {
  std::vector<uint8_t> eof;
  if (with_eof) {
    Word(eof, kEof);
    Word(eof, 20);
    Word(eof, 0);   // nPalEntries
    Word(eof, 16);  // offPalEntries
    Word(eof, 20);  // nSizeLast
  }
  std::vector<uint8_t> out;
  const uint32_t total = static_cast<uint32_t>(kHeaderSize + m_body.size() + eof.size());
  Word(out, kHeader);
  // The 22 words from kHeader to szlMillimeters make 88 bytes; the size stated here must equal
  // that, since a reader finds the first record by it.
  Word(out, kHeaderSize);
  for (int v : {0, 0, m_width - 1, m_height - 1}) Word(out, static_cast<uint32_t>(v));  // rclBounds
  // rclFrame in 0.01 mm at 96 pixels per inch.
  for (int v : {0, 0, m_width * 2540 / 96, m_height * 2540 / 96}) Word(out, static_cast<uint32_t>(v));
  Word(out, kSignature);
  Word(out, 0x10000);  // nVersion
  Word(out, total);
  // The header and the end record count too: 5 body records give 7.
  Word(out, m_records + 1 + (with_eof ? 1 : 0));
  Word(out, m_handles & 0xFFFF);  // nHandles, sReserved 0
  Word(out, 0);                   // nDescription
  Word(out, 0);                   // offDescription
  Word(out, 0);                   // nPalEntries
  Word(out, static_cast<uint32_t>(m_width));   // szlDevice
  Word(out, static_cast<uint32_t>(m_height));
  // Integer division drops the fraction: 240 pixels give 63, not 63.5.
  Word(out, static_cast<uint32_t>(m_width * 254 / 960));  // szlMillimeters
  Word(out, static_cast<uint32_t>(m_height * 254 / 960));
  out.insert(out.end(), m_body.begin(), m_body.end());
  out.insert(out.end(), eof.begin(), eof.end());
  return out;
}
