// The GDI object table, stock objects, pens and brushes, the selected-object model (SelectObject, DeleteObject)
// and GetObject.
#include "platform/gdi/gdi_object.h"

#include <array>
#include <cstring>
#include <unordered_map>

#include "platform/gdi/bitmaps.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/regions.h"
#include "platform/gdi/text.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"

namespace platform::gdi {
namespace {

// Owns each GDI object through a shared pointer keyed by its handle value. Access is made under
// GdiMutex.
struct Table {
  // Hashed: every drawing call looks up its DC and objects, and a program holds thousands of them.
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
  // Handle values are never reused while the process runs, so a stale handle is refused.
  uintptr_t next = 0x10000;
  // Indexed directly by the stock constants. An index that EnsureStock does not fill stays null,
  // and GetStockObject returns that null.
  std::array<HGDIOBJ, DC_PEN + 1> stock{};
  // Also the mark that the stock objects exist: EnsureStock returns at once when it is set.
  HBITMAP default_bitmap = nullptr;
};

Table& TheTable() {
  static Table* table = new Table;  // lives until exit: objects may be released from static destructors
  return *table;
}

// The flag makes DeleteObject report success without removing the object, and keeps it out of
// LiveGdiObjectCount.
HGDIOBJ MakeStock(std::shared_ptr<Object> o) {
  o->stock = true;
  return AddObject(std::move(o));
}

HGDIOBJ StockPen(int style, COLORREF c) {
  auto pen = std::make_shared<Pen>();
  pen->style = style;
  pen->color = c;
  return MakeStock(pen);
}

HGDIOBJ StockBrush(UINT style, COLORREF c) {
  auto brush = std::make_shared<Brush>();
  brush->style = style;
  brush->color = c;
  return MakeStock(brush);
}

HGDIOBJ StockFont(const char16_t* face, LONG height, LONG weight) {
  auto font = std::make_shared<Font>();
  font->log.lfHeight = height;
  font->log.lfWeight = weight;
  // Copies at most LF_FACESIZE - 1 units, leaving the last one for the terminator.
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) font->log.lfFaceName[i] = face[i];
  return MakeStock(font);
}

// Runs under the GDI lock held by its callers. Creation goes through AddObject, which must not
// call back here; Find and the other entry points call this first, so a stock handle is there
// before it is looked up.
void EnsureStock() {
  Table& t = TheTable();
  if (t.default_bitmap) return;
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->mono = true;
  bitmap->bits_per_pixel = 1;
  bitmap->pixels.assign(1, 0);
  bitmap->stock = true;
  t.default_bitmap = static_cast<HBITMAP>(AddObject(bitmap));
  t.stock[WHITE_BRUSH] = StockBrush(BS_SOLID, RGB(255, 255, 255));
  t.stock[LTGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(192, 192, 192));
  t.stock[GRAY_BRUSH] = StockBrush(BS_SOLID, RGB(128, 128, 128));
  t.stock[DKGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(64, 64, 64));
  t.stock[BLACK_BRUSH] = StockBrush(BS_SOLID, RGB(0, 0, 0));
  t.stock[NULL_BRUSH] = StockBrush(BS_NULL, 0);
  t.stock[WHITE_PEN] = StockPen(PS_SOLID, RGB(255, 255, 255));
  t.stock[BLACK_PEN] = StockPen(PS_SOLID, RGB(0, 0, 0));
  t.stock[NULL_PEN] = StockPen(PS_NULL, 0);
  t.stock[OEM_FIXED_FONT] = StockFont(u"Courier New", 12, FW_NORMAL);
  t.stock[ANSI_FIXED_FONT] = StockFont(u"Courier New", 13, FW_NORMAL);
  // Negative heights are em sizes, while the positive ones of the neighbouring fonts are cell
  // heights that Realize converts.
  t.stock[ANSI_VAR_FONT] = StockFont(u"MS Sans Serif", -11, FW_NORMAL);
  t.stock[SYSTEM_FONT] = StockFont(u"System", 16, FW_BOLD);
  t.stock[DEVICE_DEFAULT_FONT] = StockFont(u"System", 16, FW_BOLD);
  t.stock[SYSTEM_FIXED_FONT] = StockFont(u"Courier New", 16, FW_NORMAL);
  t.stock[DEFAULT_GUI_FONT] = StockFont(u"MS Sans Serif", -11, FW_NORMAL);
  t.stock[DC_BRUSH] = StockBrush(BS_SOLID, RGB(255, 255, 255));
  t.stock[DC_PEN] = StockPen(PS_SOLID, RGB(0, 0, 0));
}

// Fixed 8 x 8 hatch patterns, one byte per row, bit 7 leftmost; 1 bits are the hatch lines.
constexpr uint8_t kHatch[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

// Implements the GetObject size convention: without a buffer the result is the size needed,
// otherwise the number of bytes copied. A short buffer gets a truncated structure; a size of 0
// with a buffer copies nothing and returns 0.
int CopyOut(const void* value, int size, int buffer_size, void* buffer) {
  if (!buffer) return size;
  int n = buffer_size < size ? buffer_size : size;
  if (n <= 0) return 0;
  std::memcpy(buffer, value, static_cast<size_t>(n));
  return n;
}

// Shared by the A and W entry points; `wide` matters only for fonts, the one kind here that
// carries text. The lock is held throughout because `o` is a plain pointer into the table.
int GetObjectCommon(HGDIOBJ object, int size, LPVOID buffer, bool wide) {
  Lock lock(GdiMutex());
  Object* o = Find(object);
  if (!o || size < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  switch (o->kind) {
    case Kind::Pen: {
      auto* pen = static_cast<Pen*>(o);
      LOGPEN lp{static_cast<UINT>(pen->style), POINT{pen->width, 0}, pen->color};
      return CopyOut(&lp, sizeof lp, size, buffer);
    }
    case Kind::Brush: {
      auto* brush = static_cast<Brush*>(o);
      // lbHatch has two uses: the source bitmap's handle for a pattern brush, the hatch index for
      // the others. CreateBrushIndirect reads it the same way.
      LOGBRUSH lb{brush->style, brush->color,
                  brush->style == BS_PATTERN ? reinterpret_cast<ULONG_PTR>(brush->pattern_source)
                                             : static_cast<ULONG_PTR>(brush->hatch)};
      return CopyOut(&lb, sizeof lb, size, buffer);
    }
    case Kind::Bitmap: {
      auto* bitmap = static_cast<Bitmap*>(o);
      BITMAP bm{};
      bm.bmWidth = bitmap->width;
      bm.bmHeight = bitmap->height;
      bm.bmPlanes = 1;
      bm.bmBitsPixel = static_cast<WORD>(bitmap->bits_per_pixel);
      // Rows are rounded up to 16 bits: 17 pixels at 1 bit take (17 + 15) / 16 = 2 words, or 4
      // bytes.
      bm.bmWidthBytes = ((bitmap->width * bitmap->bits_per_pixel + 15) / 16) * 2;
      if (bitmap->dib_section) {
        const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(bitmap->dib_info.data());
        // DIB rows are rounded up to 32 bits instead, using the header's own depth: 10 pixels at
        // 24 bits take (240 + 31) / 32 = 8 units, or 32 bytes.
        bm.bmWidthBytes = ((bitmap->width * h->biBitCount + 31) / 32) * 4;
        bm.bmBits = bitmap->dib_bits.get();
        // The larger DIBSECTION is given only if the buffer can hold all of it. A smaller buffer,
        // or a query without one, gets the plain BITMAP and its size.
        if (buffer && size >= static_cast<int>(sizeof(DIBSECTION))) {
          DIBSECTION ds{};
          ds.dsBm = bm;
          ds.dsBmih = *h;
          // With BI_BITFIELDS three 4-byte colour masks follow the header; the size test keeps the
          // 12-byte copy within the stored data.
          if (h->biCompression == BI_BITFIELDS && bitmap->dib_info.size() >= sizeof(BITMAPINFOHEADER) + 12) {
            std::memcpy(ds.dsBitfields, bitmap->dib_info.data() + sizeof(BITMAPINFOHEADER), 12);
          }
          return CopyOut(&ds, sizeof ds, size, buffer);
        }
      }
      return CopyOut(&bm, sizeof bm, size, buffer);
    }
    case Kind::Font: {
      auto* font = static_cast<Font*>(o);
      if (wide) return CopyOut(&font->log, sizeof(LOGFONTW), size, buffer);
      LOGFONTA la{};
      // LOGFONTA and LOGFONTW have the same layout up to the face name, so that part is copied as
      // bytes and only the name is converted.
      std::memcpy(&la, &font->log, offsetof(LOGFONTA, lfFaceName));
      std::string face = Utf16ToCp1252(std::u16string_view(font->log.lfFaceName));
      // `la` starts zeroed and at most LF_FACESIZE - 1 characters are written, so the name stays
      // terminated even when cut.
      std::strncpy(la.lfFaceName, face.c_str(), LF_FACESIZE - 1);
      return CopyOut(&la, sizeof la, size, buffer);
    }
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
  }
}

HBRUSH AddBrush(std::shared_ptr<Brush> brush) {
  Lock lock(GdiMutex());
  return static_cast<HBRUSH>(AddObject(std::move(brush)));
}

}  // namespace

// Recursive because GDI functions call one another while holding it: CreatePatternBrush locks,
// then calls AddBrush and AddObject, which lock again. It is never destroyed, like the table, so
// it can still be used during static destruction.
std::recursive_mutex& GdiMutex() {
  static std::recursive_mutex* mutex = new std::recursive_mutex;
  return *mutex;
}

// Hands out values from 0x10000 in steps of 4 and takes over a share of the object. A new object
// has no selections to count, so nothing else is recorded. EnsureStock is not called here, since
// it builds the stock objects through this function.
HGDIOBJ AddObject(std::shared_ptr<Object> object) {
  Lock lock(GdiMutex());
  Table& t = TheTable();
  uintptr_t value = t.next;
  t.next += 4;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HGDIOBJ>(value);
}

namespace {

// Under the GDI lock, with the stock objects made.
Object* FindLocked(HGDIOBJ handle) {
  auto& objects = TheTable().objects;
  auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == objects.end() ? nullptr : it->second.get();
}

}  // namespace

// Returns null for an unknown handle. The pointer carries no ownership: a caller must hold the GDI
// lock while using it, or another thread could delete the object in between.
Object* Find(HGDIOBJ handle) {
  Lock lock(GdiMutex());
  EnsureStock();
  return FindLocked(handle);
}

// Drops the table's share only; the object lives on while another shared pointer holds it. Neither
// the stock flag nor the selection count is checked here, as DeleteObject does that first. An
// unknown handle is ignored.
void RemoveObject(HGDIOBJ handle) {
  Lock lock(GdiMutex());
  TheTable().objects.erase(reinterpret_cast<uintptr_t>(handle));
}

// Resets every field and puts the default objects in place, but leaves their selection counts
// alone; counting is the work of ReferenceState.
void InitDcState(DcState& state) {
  Lock lock(GdiMutex());
  EnsureStock();
  Table& t = TheTable();
  state = DcState{};
  state.pen = static_cast<HPEN>(t.stock[BLACK_PEN]);
  state.brush = static_cast<HBRUSH>(t.stock[WHITE_BRUSH]);
  state.font = static_cast<HFONT>(t.stock[SYSTEM_FONT]);
  state.bitmap = t.default_bitmap;
}

// Adds `delta` to the selection count of the state's four objects. Calls have to balance, because
// DeleteObject refuses an object whose count is above zero. Null handles and objects no longer in
// the table are skipped.
void ReferenceState(const DcState& state, int delta) {
  // Every DC made and deleted comes here twice: one lock for its four objects.
  Lock lock(GdiMutex());
  EnsureStock();
  for (HGDIOBJ h : {static_cast<HGDIOBJ>(state.pen), static_cast<HGDIOBJ>(state.brush),
                    static_cast<HGDIOBJ>(state.font), static_cast<HGDIOBJ>(state.bitmap)}) {
    if (h == nullptr) continue;
    if (Object* o = FindLocked(h)) o->select_count += delta;
  }
}

uint32_t MonoPixelOf(COLORREF c) {
  // Rec. 601 luma, the usual weighting for a nearest-of-two choice.
  unsigned luma = (GetRValue(c) * 299u + GetGValue(c) * 587u + GetBValue(c) * 114u) / 1000u;
  // The weights add up to 1000, so a grey keeps its own value and 128 is the first to turn white.
  // Pure green gives 149 and becomes white; pure red gives 76 and becomes black.
  return luma >= 128 ? 0xFFFFFF : 0;
}

}  // namespace platform::gdi

using namespace platform::gdi;

HPEN CreatePen(int style, int width, COLORREF color) {
  // Separates the dash style from the other style bits, which are dropped here; ExtCreatePen
  // stores them itself.
  int base = style & PS_STYLE_MASK;
  if (base > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto pen = std::make_shared<Pen>();
  pen->style = base;
  pen->width = width < 0 ? 0 : width;
  // Keeps the 24 colour bits and drops the top byte of the COLORREF. The brush functions do the
  // same.
  pen->color = color & 0xFFFFFF;
  // Wide pens cannot be dashed: the desktop draws them solid.
  if (pen->width > 1 && base >= PS_DASH && base <= PS_DASHDOTDOT) pen->style = PS_SOLID;
  return static_cast<HPEN>(AddObject(std::move(pen)));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

// Accepts only solid and null brushes, a null brush giving a PS_NULL pen. The two unnamed
// parameters, the custom dash lengths, are ignored.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD, const DWORD*) {
  if (!brush || (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int base = brush->lbStyle == BS_NULL ? PS_NULL : static_cast<int>(style & PS_STYLE_MASK);
  HPEN handle = CreatePen(base, static_cast<int>(width), brush->lbColor);
  Lock lock(GdiMutex());
  // If CreatePen refused the style, the handle is null, no pen is found, and the null goes back to
  // the caller with the error already set.
  if (Pen* pen = FindPen(handle)) pen->ext_style = style & ~static_cast<DWORD>(PS_STYLE_MASK);
  return handle;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto brush = std::make_shared<Brush>();
  brush->color = color & 0xFFFFFF;
  return AddBrush(std::move(brush));
}

// The brush takes its own copy of the size and pixels, so later drawing on the bitmap, or deleting
// it, does not change the pattern. The handle is kept only as a value for GetObject to report.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  Lock lock(GdiMutex());
  Bitmap* source = FindBitmap(bitmap);
  if (!source) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  source->LoadFromDib();
  auto brush = std::make_shared<Brush>();
  brush->style = BS_PATTERN;
  brush->pattern_source = bitmap;
  brush->pattern_width = source->width;
  brush->pattern_height = source->height;
  brush->pattern_mono = source->mono;
  brush->pattern = source->pixels;
  if (source->mono) {
    // Reduces monochrome pixels to 0 and 1, the form CreateHatchBrush also produces, so both kinds
    // of pattern can be read alike.
    for (uint32_t& p : brush->pattern) p = p ? 1 : 0;
  }
  return AddBrush(std::move(brush));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  // The range check also guards the index into kHatch, whose rows follow the order of the HS_
  // constants.
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto brush = std::make_shared<Brush>();
  brush->style = BS_HATCHED;
  brush->color = color & 0xFFFFFF;
  brush->hatch = hatch;
  brush->pattern_width = 8;
  brush->pattern_height = 8;
  brush->pattern_mono = true;
  brush->pattern.resize(64);
  for (int y = 0; y < 8; ++y) {
    // Bit 7 is the leftmost pixel, so x counts down from it: a row of 0x08 sets only x = 4.
    for (int x = 0; x < 8; ++x) brush->pattern[static_cast<size_t>(y * 8 + x)] = (kHatch[hatch][y] >> (7 - x)) & 1;
  }
  return AddBrush(std::move(brush));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  switch (brush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(brush->lbColor);
    // Returns the shared stock brush rather than a new one. The caller may still pass it to
    // DeleteObject, which leaves stock objects in place.
    case BS_NULL: return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

HGDIOBJ GetStockObject(int index) {
  Lock lock(GdiMutex());
  EnsureStock();
  if (index < 0 || index > DC_PEN) return nullptr;
  return TheTable().stock[static_cast<size_t>(index)];
}

// The object's kind decides which slot of the DC is replaced, and the old handle is returned so
// that the caller can put it back. Selection counts move with the handles, and DeleteObject
// depends on them.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  Object* o = Find(object);
  if (!d || !o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ* slot = nullptr;
  switch (o->kind) {
    case Kind::Pen: slot = reinterpret_cast<HGDIOBJ*>(&d->state.pen); break;
    case Kind::Brush: slot = reinterpret_cast<HGDIOBJ*>(&d->state.brush); break;
    case Kind::Font: slot = reinterpret_cast<HGDIOBJ*>(&d->state.font); break;
    case Kind::Bitmap: {
      auto* bitmap = static_cast<Bitmap*>(o);
      if (!d->memory) return nullptr;
      // A bitmap can be selected in one DC at a time; selecting it again in the same DC is
      // allowed. The stock bitmap is exempt because each new DC state starts with it.
      if (!bitmap->stock && bitmap->selected_in && bitmap->selected_in != dc) return nullptr;
      // The old bitmap is released before the new one is marked. In the other order, reselecting
      // the current bitmap would clear the mark just set.
      if (Bitmap* old = FindBitmap(d->state.bitmap)) old->selected_in = nullptr;
      if (!bitmap->stock) bitmap->selected_in = dc;
      slot = reinterpret_cast<HGDIOBJ*>(&d->state.bitmap);
      break;
    }
    case Kind::Region: {
      // Selecting a region sets the clip region; the result is the region kind.
      int kind = SelectClipRgn(dc, static_cast<HRGN>(object));
      return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(kind == ERROR ? 0 : kind));
    }
    default: return nullptr;
  }
  HGDIOBJ previous = *slot;
  // Reselecting the current object lowers and then raises the same count, leaving it unchanged.
  // The lookup allows for a previous object that has left the table.
  if (Object* old = Find(previous)) old->select_count--;
  o->select_count++;
  *slot = object;
  return previous;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  Lock lock(GdiMutex());
  Dc* d = FindDc(dc);
  if (!d) return nullptr;
  switch (type) {
    case OBJ_PEN: return d->state.pen;
    case OBJ_BRUSH: return d->state.brush;
    case OBJ_FONT: return d->state.font;
    case OBJ_BITMAP: return d->state.bitmap;
    default: return nullptr;
  }
}

// DCs are refused as invalid handles. A stock object reports success and stays; an object still
// selected somewhere reports failure and also stays, so callers must select something else first.
BOOL DeleteObject(HGDIOBJ object) {
  Lock lock(GdiMutex());
  Object* o = Find(object);
  if (!o || o->kind == Kind::Dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (o->stock) return TRUE;
  if (o->select_count > 0) return FALSE;
  RemoveObject(object);
  return TRUE;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) { return GetObjectCommon(object, size, buffer, false); }
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) { return GetObjectCommon(object, size, buffer, true); }

DWORD GetObjectType(HGDIOBJ object) {
  Lock lock(GdiMutex());
  Object* o = Find(object);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Font: return OBJ_FONT;
    case Kind::Region: return OBJ_REGION;
    case Kind::Palette: return OBJ_PAL;
    case Kind::Dc: {
      const Dc* d = static_cast<Dc*>(o);
      if (d->parked) break;  // released: no DC for its callers
      return d->memory ? OBJ_MEMDC : OBJ_DC;
    }
  }
  return 0;
}

// Counts the table's entries except stock objects and parked DCs, so the figure does not depend on
// whether EnsureStock has run. A DC in use counts as one object.
size_t platform::LiveGdiObjectCount() {
  using namespace platform::gdi;
  Lock lock(GdiMutex());
  size_t count = 0;
  for (const auto& entry : TheTable().objects) {
    const Object& o = *entry.second;
    const bool parked = o.kind == Kind::Dc && static_cast<const Dc&>(o).parked;
    count += o.stock || parked ? 0 : 1;
  }
  return count;
}
