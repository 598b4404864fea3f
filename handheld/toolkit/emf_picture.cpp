// EmfPicture: the checked record walk and one handler per record type drawn.
#include "handheld/toolkit/emf_picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "handheld/toolkit/emf_writer.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/paths.h"

namespace {

// Types at and above this have no handler: skipped by their size.
constexpr uint32_t kHandledTypes = 120;
// Target sizes beyond this are clamped before they scale, so that a mapped coordinate cannot overflow 64 bits
// (a 32-bit difference times 2^24 stays below 2^57).
constexpr int64_t kMaxTargetSize = int64_t{1} << 24;

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }
int16_t I16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

int Clamped(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// One draw's state: the mapping, the current position, the text alignment and the metafile's object table.
struct PlayState {
  HDC dc = nullptr;
  int64_t left = 0;
  int64_t top = 0;
  int64_t width = 0;
  int64_t height = 0;
  int64_t origin_x = 0;
  int64_t origin_y = 0;
  int64_t extent_cx = 0;
  int64_t extent_cy = 0;
  POINT position{0, 0};
  uint32_t text_align = 0;
  uint32_t handle_count = 0;
  std::vector<HGDIOBJ> objects;  // grows up to handle_count
  // Objects a DeleteObject could not delete while selected: deleted once the DC's state is restored.
  std::vector<HGDIOBJ> pending;

  bool CanDraw() const { return extent_cx != 0 && extent_cy != 0; }
  int X(int64_t x) const { return Clamped(left + (x - origin_x) * width / extent_cx); }
  int Y(int64_t y) const { return Clamped(top + (y - origin_y) * height / extent_cy); }
  // A length along y (pen widths, font heights).
  int64_t ScaleY(int64_t value) const { return value * height / extent_cy; }

  bool ValidSlot(uint32_t slot) const { return slot != 0 && slot < handle_count; }
  void Delete(HGDIOBJ object) {
    if (object != nullptr && !DeleteObject(object)) pending.push_back(object);
  }
  // Puts a new object in its slot; the slot's earlier object is deleted (a metafile that reuses a slot without
  // deleting would otherwise leak it).
  void Store(uint32_t slot, HGDIOBJ object) {
    if (!ValidSlot(slot)) {
      Delete(object);
      return;
    }
    if (objects.size() <= slot) objects.resize(slot + 1, nullptr);
    Delete(objects[slot]);
    objects[slot] = object;
  }
};

// A record handed to its handler: its bytes and size (at least 8, inside the file).
struct RecordView {
  const uint8_t* data;
  size_t size;
  bool Has(size_t bytes) const { return size >= bytes; }
};

using Handler = void (*)(PlayState&, const RecordView&);

void SetWindowExt(PlayState& s, const RecordView& r) {
  if (!r.Has(16)) return;
  s.extent_cx = I32(r.data + 8);
  s.extent_cy = I32(r.data + 12);
}

void SetWindowOrg(PlayState& s, const RecordView& r) {
  if (!r.Has(16)) return;
  s.origin_x = I32(r.data + 8);
  s.origin_y = I32(r.data + 12);
}

void SetBk(PlayState& s, const RecordView& r) {
  if (r.Has(12)) SetBkMode(s.dc, I32(r.data + 8));
}

void SetAlign(PlayState& s, const RecordView& r) {
  if (r.Has(12)) s.text_align = U32(r.data + 8);
}

void MoveTo(PlayState& s, const RecordView& r) {
  if (!r.Has(16) || !s.CanDraw()) return;
  s.position = POINT{s.X(I32(r.data + 8)), s.Y(I32(r.data + 12))};
}

void Select(PlayState& s, const RecordView& r) {
  if (!r.Has(12)) return;
  const uint32_t index = U32(r.data + 8);
  HGDIOBJ object = nullptr;
  if ((index & 0x80000000u) != 0) {
    object = GetStockObject(static_cast<int>(index & 0xFF));
  } else if (s.ValidSlot(index) && index < s.objects.size()) {
    object = s.objects[index];
  }
  if (object != nullptr) SelectObject(s.dc, object);
}

void MakePen(PlayState& s, const RecordView& r) {
  if (!r.Has(28) || !s.CanDraw()) return;
  const uint32_t slot = U32(r.data + 8);
  if (!s.ValidSlot(slot)) return;
  LOGPEN pen{};
  pen.lopnStyle = U32(r.data + 12);
  const int64_t width = s.ScaleY(I32(r.data + 16));
  // A negative extent flips the picture; the pen keeps its thickness.
  pen.lopnWidth.x = Clamped(std::min<int64_t>(width < 0 ? -width : width, 1024));
  pen.lopnColor = U32(r.data + 24);
  s.Store(slot, CreatePenIndirect(&pen));
}

void MakeBrush(PlayState& s, const RecordView& r) {
  if (!r.Has(24)) return;
  const uint32_t slot = U32(r.data + 8);
  if (!s.ValidSlot(slot)) return;
  // Only solid brushes are drawn; hollow, hatched and pattern brushes (style 6 carries a packed DIB the pictures do
  // not use) are the null brush.
  HGDIOBJ brush = U32(r.data + 12) == BS_SOLID ? CreateSolidBrush(U32(r.data + 16)) : GetStockObject(NULL_BRUSH);
  s.Store(slot, brush);
}

void Delete(PlayState& s, const RecordView& r) {
  if (!r.Has(12)) return;
  const uint32_t slot = U32(r.data + 8);
  if (!s.ValidSlot(slot) || slot >= s.objects.size()) return;
  s.Delete(s.objects[slot]);
  s.objects[slot] = nullptr;
}

RECT MappedBox(const PlayState& s, const uint8_t* p) {
  return RECT{s.X(I32(p)), s.Y(I32(p + 4)), s.X(I32(p + 8)), s.Y(I32(p + 12))};
}

void DrawEllipse(PlayState& s, const RecordView& r) {
  if (!r.Has(24) || !s.CanDraw()) return;
  const RECT box = MappedBox(s, r.data + 8);
  Ellipse(s.dc, box.left, box.top, box.right, box.bottom);
}

void DrawRectangle(PlayState& s, const RecordView& r) {
  if (!r.Has(24) || !s.CanDraw()) return;
  const RECT box = MappedBox(s, r.data + 8);
  Rectangle(s.dc, box.left, box.top, box.right, box.bottom);
}

void LineTo(PlayState& s, const RecordView& r) {
  if (!r.Has(16) || !s.CanDraw()) return;
  const POINT to{s.X(I32(r.data + 8)), s.Y(I32(r.data + 12))};
  const POINT line[2] = {s.position, to};
  Polyline(s.dc, line, 2);
  s.position = to;
}

void MakeFont(PlayState& s, const RecordView& r) {
  if (!r.Has(12 + sizeof(LOGFONTW)) || !s.CanDraw()) return;
  const uint32_t slot = U32(r.data + 8);
  if (!s.ValidSlot(slot)) return;
  LOGFONTW font;
  std::memcpy(&font, r.data + 12, sizeof(font));
  font.lfHeight = Clamped(std::clamp<int64_t>(s.ScaleY(font.lfHeight), -4096, 4096));
  font.lfFaceName[LF_FACESIZE - 1] = 0;
  s.Store(slot, CreateFontIndirectW(&font));
}

void TextOut(PlayState& s, const RecordView& r) {
  constexpr size_t kFixed = 76;  // up to the spacing array's offset
  if (!r.Has(kFixed) || !s.CanDraw()) return;
  const uint32_t count = U32(r.data + 44);
  const uint32_t offset = U32(r.data + 48);
  if (offset < kFixed || offset > r.size || (r.size - offset) / 2 < count) return;
  std::u16string text(count, u'\0');
  for (uint32_t i = 0; i < count; ++i) text[i] = static_cast<char16_t>(r.data[offset + 2 * i] | r.data[offset + 2 * i + 1] << 8);
  const int x = s.X(I32(r.data + 36));
  const int y = s.Y(I32(r.data + 40));
  SIZE extent{0, 0};
  GetTextExtentExPointW(s.dc, text.c_str(), static_cast<int>(count), 0, nullptr, nullptr, &extent);
  int left = x;
  if ((s.text_align & TA_CENTER) == TA_CENTER) {
    left = x - extent.cx / 2;
  } else if ((s.text_align & TA_RIGHT) != 0) {
    left = x - extent.cx;
  }
  int top = y;
  if ((s.text_align & TA_CENTER) == TA_CENTER) {
    top = y - extent.cy / 2;
  } else if ((s.text_align & TA_BOTTOM) != 0) {
    top = y - extent.cy;
  }
  const RECT box = MappedBox(s, r.data + 56);
  // The reference point was placed above: the DC draws from the top-left whatever alignment it had.
  const UINT saved_align = SetTextAlign(s.dc, TA_LEFT | TA_TOP);
  ExtTextOutW(s.dc, left, top, U32(r.data + 52), &box, text.c_str(), count, nullptr);
  SetTextAlign(s.dc, saved_align);
}

// The mapped points of a 16-bit point array at `points` (already checked to lie in the record).
std::vector<POINT> MappedPoints(const PlayState& s, const uint8_t* points, size_t count) {
  std::vector<POINT> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = POINT{s.X(I16(points + 4 * i)), s.Y(I16(points + 4 * i + 2))};
  return out;
}

template <bool kPolygon>
void Poly16(PlayState& s, const RecordView& r) {
  if (!r.Has(28) || !s.CanDraw()) return;
  const uint64_t count = U32(r.data + 24);
  if (count > (r.size - 28) / 4) return;
  const std::vector<POINT> points = MappedPoints(s, r.data + 28, count);
  if (points.empty()) return;
  if (kPolygon) {
    Polygon(s.dc, points.data(), static_cast<int>(points.size()));
  } else {
    Polyline(s.dc, points.data(), static_cast<int>(points.size()));
  }
}

template <bool kPolygon>
void PolyPoly16(PlayState& s, const RecordView& r) {
  if (!r.Has(32) || !s.CanDraw()) return;
  const uint64_t groups = U32(r.data + 24);
  const uint64_t count = U32(r.data + 28);
  const uint64_t room = (r.size - 32) / 4;
  if (groups > room || count > room - groups) return;
  const uint8_t* counts = r.data + 32;
  uint64_t total = 0;
  for (uint64_t g = 0; g < groups; ++g) total += U32(counts + 4 * g);
  if (total > count) return;
  const std::vector<POINT> points = MappedPoints(s, counts + 4 * groups, count);
  size_t first = 0;
  for (uint64_t g = 0; g < groups; ++g) {
    const int n = static_cast<int>(U32(counts + 4 * g));
    if (n > 0) {
      if (kPolygon) {
        Polygon(s.dc, points.data() + first, n);
      } else {
        Polyline(s.dc, points.data() + first, n);
      }
    }
    first += static_cast<size_t>(n);
  }
}

// The handlers by record type, made once; a type without an entry is skipped.
const std::array<Handler, kHandledTypes>& RecordTable() {
  static const std::array<Handler, kHandledTypes> table = [] {
    std::array<Handler, kHandledTypes> t{};
    t[EmfWriter::kSetWindowExtEx] = SetWindowExt;
    t[EmfWriter::kSetWindowOrgEx] = SetWindowOrg;
    t[EmfWriter::kSetBkMode] = SetBk;
    t[EmfWriter::kSetTextAlign] = SetAlign;
    t[EmfWriter::kMoveToEx] = MoveTo;
    t[EmfWriter::kSelectObject] = Select;
    t[EmfWriter::kCreatePen] = MakePen;
    t[EmfWriter::kCreateBrushIndirect] = MakeBrush;
    t[EmfWriter::kDeleteObject] = Delete;
    t[EmfWriter::kEllipse] = DrawEllipse;
    t[EmfWriter::kRectangle] = DrawRectangle;
    t[EmfWriter::kLineTo] = LineTo;
    t[EmfWriter::kExtCreateFontIndirectW] = MakeFont;
    t[EmfWriter::kExtTextOutW] = TextOut;
    t[EmfWriter::kPolygon16] = Poly16<true>;
    t[EmfWriter::kPolyline16] = Poly16<false>;
    t[EmfWriter::kPolyPolyline16] = PolyPoly16<false>;
    t[EmfWriter::kPolyPolygon16] = PolyPoly16<true>;
    return t;
  }();
  return table;
}

}  // namespace

bool EmfPicture::Load(const WCHAR* path) {
  m_bytes.clear();
  m_handle_count = 0;
  if (path == nullptr) return false;
  std::vector<uint8_t> bytes;
  if (!platform::ReadWholeFile(platform::HostPathW(path), bytes, kMaxBytes)) return false;
  return Load(bytes.data(), bytes.size());
}

bool EmfPicture::Load(const uint8_t* data, size_t size) {
  m_bytes.clear();
  m_handle_count = 0;
  if (data == nullptr || size < EmfWriter::kHeaderSize || size > kMaxBytes) return false;
  const uint32_t header_size = U32(data + 4);
  if (U32(data) != EmfWriter::kHeader || header_size < EmfWriter::kHeaderSize || header_size > size ||
      header_size % 4 != 0 || U32(data + EmfWriter::kSignatureOffset) != EmfWriter::kSignature) {
    return false;
  }
  m_bytes.assign(data, data + size);
  uint16_t handles;
  std::memcpy(&handles, data + EmfWriter::kHandleCountOffset, 2);
  m_handle_count = handles;
  return true;
}

bool EmfPicture::Draw(HDC dc, const RECT& rect) const {
  if (m_bytes.empty()) return false;
  const auto& table = RecordTable();
  PlayState s;
  s.dc = dc;
  s.left = rect.left;
  s.top = rect.top;
  s.width = std::clamp<int64_t>(int64_t{rect.right} - rect.left, -kMaxTargetSize, kMaxTargetSize);
  s.height = std::clamp<int64_t>(int64_t{rect.bottom} - rect.top, -kMaxTargetSize, kMaxTargetSize);
  s.handle_count = m_handle_count;
  const int saved = SaveDC(dc);
  const size_t size = m_bytes.size();
  size_t offset = U32(m_bytes.data() + 4);  // past the header, checked by Load
  while (size - offset >= 8) {
    const uint8_t* record = m_bytes.data() + offset;
    const uint32_t type = U32(record);
    const uint32_t record_size = U32(record + 4);
    if (record_size < 8 || record_size % 4 != 0 || record_size > size - offset) break;
    if (type == EmfWriter::kEof) break;
    if (type < kHandledTypes && table[type] != nullptr) table[type](s, RecordView{record, record_size});
    offset += record_size;
  }
  // Restoring the state deselects what the metafile selected, so its objects can go.
  if (saved != 0) RestoreDC(dc, saved);
  for (HGDIOBJ object : s.objects) {
    if (object != nullptr) DeleteObject(object);
  }
  for (HGDIOBJ object : s.pending) DeleteObject(object);
  return true;
}
