// RenderStyle: loading a style set into lookup tables of GDI objects, the record conversions and the background.
#include "display/render_style.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <string>

#include "display/drawing_context.h"
#include "platform/user/paint.h"

template <class Entry>
bool StyleLookup<Entry>::InvariantsHold() const {
  if (entries.empty()) return byId.empty() && minId == 0xFFFFFFFF && maxId == 0;
  if (minId > maxId || byId.size() != static_cast<size_t>(maxId - minId) + 1) return false;
  for (const Entry* slot : byId) {
    const bool in_entries = !entries.empty() && slot >= entries.data() && slot < entries.data() + entries.size();
    if (slot != &defaultEntry && !in_entries) return false;
  }
  return true;
}

template class StyleLookup<LinePens>;
template class StyleLookup<PointSymbol>;
template class StyleLookup<TextFont>;
template class StyleLookup<AreaBrush>;

namespace {

// Ids span at most the 16-bit type codes the style tables hold.
template <class Entry, class Record, class Convert>
std::unique_ptr<StyleLookup<Entry>> BuildLookup(const BasicStyleTable<Record>& table, Convert convert) {
  auto lookup = std::make_unique<StyleLookup<Entry>>();
  lookup->entries.resize(table.Count());
  lookup->defaultEntry = convert(table.DefaultStyle());
  for (uint32_t i = 0; i < table.Count(); ++i) {
    const uint32_t id = table.At(i).id;
    lookup->minId = std::min(lookup->minId, id);
    lookup->maxId = std::max(lookup->maxId, id);
  }
  if (table.Count() == 0) return lookup;
  lookup->byId.assign(static_cast<size_t>(lookup->maxId - lookup->minId) + 1, &lookup->defaultEntry);
  for (uint32_t i = 0; i < table.Count(); ++i) {
    lookup->entries[i] = convert(table.At(i));
    lookup->byId[table.At(i).id - lookup->minId] = &lookup->entries[i];
  }
  // Built once per style load from a table already checked; the walk is as cheap as the build.
  assert(lookup->InvariantsHold());
  return lookup;
}

// The header of a packed bitmap the style-set reader has checked.
BITMAPINFOHEADER HeaderOf(const PackedDib& dib) {
  BITMAPINFOHEADER header{};
  std::memcpy(&header, dib.Data(), sizeof(header));
  return header;
}

HBITMAP MakeDeviceBitmap(const PackedDib& dib) { return dib.ToBitmap(nullptr); }

// A DIB section holding the packed bitmap's pixels (the handheld's symbols).
HBITMAP MakeDibSection(const PackedDib& dib) {
  if (dib.IsEmpty()) return nullptr;
  HDC screen = GetDC(nullptr);
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(screen, dib.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (section != nullptr) {
    const int32_t rows = std::abs(dib.Height());
    SetDIBits(screen, section, 0, static_cast<UINT>(rows), dib.Bits(), dib.Info(), DIB_RGB_COLORS);
  }
  ReleaseDC(nullptr, screen);
  return section;
}

// The mask of an image without one: 1 where the image is not kTransparentSymbolColor.
HBITMAP DeriveMask(HBITMAP image, int32_t width, int32_t height) {
  HDC screen = GetDC(nullptr);
  HDC image_dc = CreateCompatibleDC(screen);
  HDC mask_dc = CreateCompatibleDC(screen);
  for (HDC dc : {screen, image_dc, mask_dc}) {
    SetTextColor(dc, 0);
    SetBkColor(dc, 0xFFFFFF);
  }
  HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
  HGDIOBJ old_image = SelectObject(image_dc, image);
  HGDIOBJ old_mask = SelectObject(mask_dc, mask);
  // Colour to monochrome: pixels equal to the source's background colour become 1, all others 0; inverted, the
  // mask is 1 where the symbol is opaque.
  SetBkColor(image_dc, kTransparentSymbolColor);
  BitBlt(mask_dc, 0, 0, width, height, image_dc, 0, 0, SRCCOPY);
  BitBlt(mask_dc, 0, 0, width, height, nullptr, 0, 0, DSTINVERT);
  SelectObject(image_dc, old_image);
  SelectObject(mask_dc, old_mask);
  DeleteDC(image_dc);
  DeleteDC(mask_dc);
  ReleaseDC(nullptr, screen);
  return mask;
}

}  // namespace

LinePens MakeLinePens(const LineStyle& style) {
  LinePens pens;
  pens.hasOverlay = style.overlayWidth != 0;
  pens.pen.Reset(CreatePen(PS_SOLID, style.width, style.color));
  if (pens.hasOverlay) pens.overlayPen.Reset(CreatePen(PS_SOLID, style.overlayWidth, style.overlayColor));
  pens.thinPen.Reset(CreatePen(PS_SOLID, 0, style.color));
  return pens;
}

PointSymbol MakePointSymbol(const PointStyle& style, DisplayFlavour flavour) {
  PointSymbol symbol;
  const PackedDib image = PackedDib::Borrow(style.image.data(), style.image.size());
  if (image.IsEmpty()) return symbol;
  const BITMAPINFOHEADER header = HeaderOf(image);
  symbol.width = header.biWidth;
  // A top-down image (negative height) has as many rows as a bottom-up one of the positive height.
  symbol.height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  const PackedDib mask = PackedDib::Borrow(style.mask.data(), style.mask.size());
  const bool handheld = flavour == DisplayFlavour::kHandheld;
  symbol.imageBitmap.Reset(handheld ? MakeDibSection(image) : MakeDeviceBitmap(image));
  if (!symbol.imageBitmap) return symbol;
  if (!mask.IsEmpty()) {
    symbol.maskBitmap.Reset(handheld ? MakeDibSection(mask) : MakeDeviceBitmap(mask));
  } else {
    symbol.maskBitmap.Reset(DeriveMask(symbol.imageBitmap.Get(), symbol.width, symbol.height));
  }
  if (!handheld) {
    symbol.imageDib = PackedDib::FromBitmap(symbol.imageBitmap.Get(), 0);
    symbol.maskDib = PackedDib::FromBitmap(symbol.maskBitmap.Get(), 0);
  }
  return symbol;
}

TextFont MakeTextFont(const TextStyle& style) {
  TextFont text;
  LOGFONTA& font = text.font;
  if (!(style.size > 0)) {
    // Truncated toward zero; sizes beyond the 32-bit range (or not a number) are held at its ends (or 0).
    const double size = std::isnan(style.size) ? 0.0 : std::clamp<double>(style.size, INT32_MIN, INT32_MAX);
    font.lfHeight = static_cast<LONG>(size);
  }
  font.lfWeight = (style.flags & kTextBold) != 0 ? 700 : 400;
  font.lfItalic = (style.flags & kTextItalic) != 0 ? 1 : 0;
  // The 32-byte field keeps 31 characters and the terminator; longer names are cut.
  const size_t length = std::min(style.faceName.size(), sizeof(font.lfFaceName) - 1);
  std::memcpy(font.lfFaceName, style.faceName.data(), length);
  text.textColor = style.textColor;
  text.haloColor = style.haloColor;
  return text;
}

AreaBrush MakeAreaBrush(const AreaStyle& style) {
  AreaBrush area;
  area.fillColor = style.fillColor;
  if (style.pattern) {
    // The brush copies the pattern; the bitmap is not needed afterwards.
    OwnedGdi<HBITMAP> pattern(style.pattern->CreateBitmap());
    area.brush.Reset(CreatePatternBrush(pattern.Get()));
  } else {
    area.brush.Reset(CreateSolidBrush(style.fillColor));
  }
  return area;
}

bool RenderStyle::Load(const char* path) {
  StyleSet style_set;
  const bool loaded = style_set.Load(path);
  m_open_error = style_set.LastOpenError();
  if (!loaded) return false;
  Build(style_set);
  return true;
}

bool RenderStyle::Load(const WCHAR* path) {
  StyleSet style_set;
  const bool loaded = style_set.Load(path);
  m_open_error = style_set.LastOpenError();
  if (!loaded) return false;
  Build(style_set);
  return true;
}

void RenderStyle::Build(const StyleSet& style_set) {
  Reset();
  if (style_set.lineStyles) lineTable = BuildLookup<LinePens>(*style_set.lineStyles, MakeLinePens);
  if (style_set.pointStyles) {
    pointTable = BuildLookup<PointSymbol>(
        *style_set.pointStyles, [this](const PointStyle& style) { return MakePointSymbol(style, m_flavour); });
  }
  if (style_set.textStyles) textTable = BuildLookup<TextFont>(*style_set.textStyles, MakeTextFont);
  if (style_set.areaStyles) areaTable = BuildLookup<AreaBrush>(*style_set.areaStyles, MakeAreaBrush);
  scaleTable.Build(style_set);
  backgroundColor = style_set.backgroundColor;
}

void RenderStyle::Reset() {
  lineTable = std::make_unique<StyleLookup<LinePens>>();
  pointTable = std::make_unique<StyleLookup<PointSymbol>>();
  textTable = std::make_unique<StyleLookup<TextFont>>();
  areaTable = std::make_unique<StyleLookup<AreaBrush>>();
  backgroundColor = 0xFFFFFF;
  selectedPenType = 0;
  scaleTable = StyleScaleTable();
}

void RenderStyle::FillBackground(DrawContext& context) const {
  OwnedGdi<HBRUSH> brush(CreateSolidBrush(backgroundColor));
  FillRect(context.dc, &context.rect, brush.Get());
}
