// The drawing form of one zoom level's style set: its four style tables turned into ready GDI objects (pens,
// symbol bitmaps, font descriptions, brushes) looked up by object type code, the map background and the per-type
// scale table. The level engine loads one per level; the renderer puts it into the drawing context, and the
// map-object drawing draws every object through its tables.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "display/display_flavour.h"
#include "display/gdi_handle.h"
#include "display/packed_dib.h"
#include "display/style_scale_table.h"
#include "display/style_set.h"
#include "platform/gdi/gdi.h"

class DrawContext;

// One style table as GDI objects. Lookup of a type code t: the entry of the record with id t when
// minId <= t <= maxId and a record has that id (the later one when two share it), else defaultEntry.
//
// Invariant: byId has maxId - minId + 1 slots (none without records, minId then 0xFFFFFFFF and maxId 0); each
// points at defaultEntry or into entries, which never reallocates after the build.
template <class Entry>
class StyleLookup {
 public:
  StyleLookup() = default;
  StyleLookup(const StyleLookup&) = delete;
  StyleLookup& operator=(const StyleLookup&) = delete;

  const Entry& Lookup(uint32_t type) const {
    const Entry* entry = FindById(type);
    return entry != nullptr ? *entry : defaultEntry;
  }
  Entry& Lookup(uint32_t type) {
    Entry* entry = FindById(type);
    return entry != nullptr ? *entry : defaultEntry;
  }
  // The byId slot of `type` (defaultEntry for an id without record inside the range); null outside minId to
  // maxId. The point drawing looks text styles up this way: outside the range a type has no text style.
  const Entry* FindById(uint32_t type) const {
    if (byId.empty() || type < minId || type > maxId) return nullptr;
    return byId[type - minId];
  }
  Entry* FindById(uint32_t type) {
    if (byId.empty() || type < minId || type > maxId) return nullptr;
    return byId[type - minId];
  }
  uint32_t Count() const { return static_cast<uint32_t>(entries.size()); }
  bool InvariantsHold() const;

  std::vector<Entry> entries;
  Entry defaultEntry;
  uint32_t minId = 0xFFFFFFFF;
  uint32_t maxId = 0;
  std::vector<Entry*> byId;
};

// The pens of one line type.
struct LinePens {
  bool hasOverlay = false;              // The style has a second pen (overlayWidth is not 0).
  OwnedGdi<HPEN> pen;                   // PS_SOLID, width, colour.
  OwnedGdi<HPEN> overlayPen;            // PS_SOLID, overlayWidth, overlayColor; null without overlay.
  OwnedGdi<HPEN> widenedOverlayPen;     // The last widened overlay pen the line drawing made.
  OwnedGdi<HPEN> widenedPen;            // The last widened pen the line drawing made.
  OwnedGdi<HPEN> thinPen;               // PS_SOLID, one pixel, colour.
};

// The symbol of one point type. Without an image the symbol is 1 x 1 and has no bitmaps.
struct PointSymbol {
  int32_t width = 1;
  int32_t height = 1;
  OwnedGdi<HBITMAP> imageBitmap;
  // 1 where the symbol is opaque: the style's own mask, or one derived from the image in which pixels of
  // kTransparentSymbolColor are transparent.
  OwnedGdi<HBITMAP> maskBitmap;
  // Copies at the bitmaps' own depth for targets whose colour depth differs from the screen's (desktop only).
  PackedDib imageDib;
  PackedDib maskDib;
};

// The label font of one point type.
struct TextFont {
  LOGFONTA font{};
  COLORREF textColor = 0;
  COLORREF haloColor = 0xFFFFFF;
};

// The fill of one area type.
struct AreaBrush {
  COLORREF fillColor = 0;
  OwnedGdi<HBRUSH> brush;  // The style's pattern brush, else a solid brush of fillColor.
};

// Conversions of single style records (the load uses them; the tests check them one by one).
LinePens MakeLinePens(const LineStyle& style);
PointSymbol MakePointSymbol(const PointStyle& style, DisplayFlavour flavour);
TextFont MakeTextFont(const TextStyle& style);
AreaBrush MakeAreaBrush(const AreaStyle& style);

// A fresh style has no tables (all four null), a white background, selectedPenType 0 and an empty scale table:
// it cannot be drawn with until a load has succeeded. The object drawing operations over these tables live with
// the map-object drawing, which reads and updates the public members below.
class RenderStyle {
 public:
  explicit RenderStyle(DisplayFlavour flavour = kBuildDisplayFlavour) : m_flavour(flavour) {}
  RenderStyle(const RenderStyle&) = delete;
  RenderStyle& operator=(const RenderStyle&) = delete;

  // Reads the style-set file and rebuilds every table from it; false (and nothing changed) when the file cannot be
  // read (LastOpenError then says why). Every GDI object of the previous tables is deleted.
  bool Load(const char* path);
  bool Load(const WCHAR* path);
  const OpenError& LastOpenError() const { return m_open_error; }
  // Rebuilds from a style set already in memory (Load after reading the file).
  void Build(const StyleSet& style_set);
  // Empty tables, white background, selectedPenType 0, empty scale table.
  void Reset();
  // Fills the context's rect on its dc with a solid brush of backgroundColor.
  void FillBackground(DrawContext& context) const;
  // True when all four tables exist (a load has succeeded).
  bool IsLoaded() const { return lineTable && pointTable && textTable && areaTable; }
  DisplayFlavour Flavour() const { return m_flavour; }

  std::unique_ptr<StyleLookup<LinePens>> lineTable;
  std::unique_ptr<StyleLookup<PointSymbol>> pointTable;
  std::unique_ptr<StyleLookup<TextFont>> textTable;
  std::unique_ptr<StyleLookup<AreaBrush>> areaTable;
  COLORREF backgroundColor = 0xFFFFFF;
  // The type code whose pen the line drawing selected last; 0 means none. The renderer clears it before every
  // layer and every second pass.
  uint16_t selectedPenType = 0;
  StyleScaleTable scaleTable;

 private:
  DisplayFlavour m_flavour;
  OpenError m_open_error;
};

extern template class StyleLookup<LinePens>;
extern template class StyleLookup<PointSymbol>;
extern template class StyleLookup<TextFont>;
extern template class StyleLookup<AreaBrush>;
