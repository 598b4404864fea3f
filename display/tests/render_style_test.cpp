// The render style: lookups by type code, the record conversions (pens, symbols with their masks, fonts,
// brushes), loading from a style-set file and reloading, in both flavours.
#include "display/render_style.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/tests/style_samples.h"
#include "platform/gdi/tests/gdi_test_support.h"
#include "platform/kernel/tests/helpers/temp_folder.h"

namespace {

int PenWidth(HPEN pen) {
  LOGPEN logpen{};
  if (pen == nullptr || GetObjectA(pen, sizeof(logpen), &logpen) == 0) return -1;
  return logpen.lopnWidth.x;
}

LineStyle Line(uint16_t id, uint16_t width, uint16_t overlay_width = 0) {
  LineStyle style;
  style.SetDefaults();
  style.id = id;
  style.width = width;
  style.color = RGB(10, 20, 30);
  style.overlayWidth = overlay_width;
  style.overlayColor = RGB(200, 200, 0);
  return style;
}

// A 4 x 2 image at 24 bits per pixel: the left half the transparent colour, the right half red.
std::vector<uint8_t> HalfTransparentImage() {
  std::vector<uint8_t> bytes = style_samples::BitmapHeader(4, 2, 24, 0);
  for (int row = 0; row < 2; ++row) {
    for (int x = 0; x < 4; ++x) {
      const COLORREF color = x < 2 ? kTransparentSymbolColor : RGB(255, 0, 0);
      bytes.push_back(GetBValue(color));
      bytes.push_back(GetGValue(color));
      bytes.push_back(GetRValue(color));
    }
  }
  return bytes;
}

// Draws a symbol the way the object drawing does (image XOR, mask AND NOT, image XOR) onto a green canvas.
std::vector<COLORREF> DrawSymbol(const PointSymbol& symbol) {
  gdi_test::Canvas canvas(symbol.width, symbol.height, false, RGB(0, 255, 0));
  HDC source = CreateCompatibleDC(canvas.dc);
  SetTextColor(canvas.dc, 0);
  SetBkColor(canvas.dc, 0xFFFFFF);
  HGDIOBJ old = SelectObject(source, symbol.imageBitmap.Get());
  BitBlt(canvas.dc, 0, 0, symbol.width, symbol.height, source, 0, 0, SRCINVERT);
  SelectObject(source, symbol.maskBitmap.Get());
  BitBlt(canvas.dc, 0, 0, symbol.width, symbol.height, source, 0, 0, 0x220326);
  SelectObject(source, symbol.imageBitmap.Get());
  BitBlt(canvas.dc, 0, 0, symbol.width, symbol.height, source, 0, 0, SRCINVERT);
  SelectObject(source, old);
  DeleteDC(source);
  return canvas.Snapshot();
}

TEST(StyleLookup, TypesWithoutRecordAndOutsideTheRangeGetTheDefault) {
  StyleSet set;
  set.Reset();
  set.lineStyles->DefaultStyle() = Line(0, 9);
  set.lineStyles->Append(Line(10, 1));
  set.lineStyles->Append(Line(13, 3));
  set.lineStyles->Append(Line(10, 2));  // a later record with the same id wins
  RenderStyle style;
  style.Build(set);
  ASSERT_TRUE(style.IsLoaded());
  const StyleLookup<LinePens>& lines = *style.lineTable;
  EXPECT_EQ(lines.minId, 10u);
  EXPECT_EQ(lines.maxId, 13u);
  EXPECT_TRUE(lines.InvariantsHold());
  struct Case {
    uint32_t type;
    int width;
    bool by_id;
  };
  const Case cases[] = {{9, 9, false}, {10, 2, true}, {11, 9, true}, {12, 9, true}, {13, 3, true}, {14, 9, false},
                        {0xFFFFFFFF, 9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(PenWidth(lines.Lookup(c.type).pen.Get()), c.width);
    EXPECT_EQ(lines.FindById(c.type) != nullptr, c.by_id);
  }

  // A table without records looks every type up as its default.
  const StyleLookup<AreaBrush>& areas = *style.areaTable;
  EXPECT_EQ(areas.minId, 0xFFFFFFFFu);
  EXPECT_EQ(areas.maxId, 0u);
  EXPECT_TRUE(areas.InvariantsHold());
  EXPECT_EQ(&areas.Lookup(0), &areas.defaultEntry);
  EXPECT_EQ(&areas.Lookup(5), &areas.defaultEntry);
  EXPECT_EQ(areas.FindById(0), nullptr);
}

TEST(RenderStyleRecords, LinePensHaveAnOverlayOnlyWithASecondWidth) {
  const LinePens single = MakeLinePens(Line(1, 3));
  EXPECT_FALSE(single.hasOverlay);
  EXPECT_FALSE(single.overlayPen);
  EXPECT_EQ(PenWidth(single.pen.Get()), 3);
  EXPECT_EQ(PenWidth(single.thinPen.Get()), 0);
  EXPECT_FALSE(single.widenedPen);
  const LinePens twice = MakeLinePens(Line(1, 5, 2));
  EXPECT_TRUE(twice.hasOverlay);
  EXPECT_EQ(PenWidth(twice.overlayPen.Get()), 2);
  LOGPEN logpen{};
  GetObjectA(twice.overlayPen.Get(), sizeof(logpen), &logpen);
  EXPECT_EQ(logpen.lopnColor, RGB(200, 200, 0));
}

TEST(RenderStyleRecords, TextFontsFromSizeFlagsAndFaceName) {
  struct Case {
    float size;
    uint8_t flags;
    std::string face;
    LONG height;
    LONG weight;
    BYTE italic;
    std::string kept_face;
  };
  const std::string long_face(40, 'F');
  const Case cases[] = {
      {12.0f, 0, "Arial", 0, 400, 0, "Arial"},        // above 0: the font mapper's default height
      {-11.7f, kTextBold, "Arial", -11, 700, 0, "Arial"},
      {0.0f, kTextItalic, "Verdana", 0, 400, 1, "Verdana"},
      {-8.0f, kTextBold | kTextItalic, long_face, -8, 700, 1, std::string(31, 'F')},
      {-1e30f, 0, "", INT32_MIN, 400, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TextStyle style;
    style.SetDefaults();
    style.size = c.size;
    style.flags = c.flags;
    style.faceName = c.face;
    style.textColor = RGB(1, 2, 3);
    style.haloColor = RGB(4, 5, 6);
    const TextFont font = MakeTextFont(style);
    EXPECT_EQ(font.font.lfHeight, c.height);
    EXPECT_EQ(font.font.lfWeight, c.weight);
    EXPECT_EQ(font.font.lfItalic, c.italic);
    EXPECT_EQ(std::string(font.font.lfFaceName), c.kept_face);
    EXPECT_EQ(font.textColor, RGB(1, 2, 3));
    EXPECT_EQ(font.haloColor, RGB(4, 5, 6));
  }
}

TEST(RenderStyleRecords, SymbolWithoutImageIsOnePixelWithoutBitmaps) {
  PointStyle style;
  style.SetDefaults();
  const PointSymbol symbol = MakePointSymbol(style, DisplayFlavour::kDesktop);
  EXPECT_EQ(symbol.width, 1);
  EXPECT_EQ(symbol.height, 1);
  EXPECT_FALSE(symbol.imageBitmap);
  EXPECT_FALSE(symbol.maskBitmap);
  EXPECT_TRUE(symbol.imageDib.IsEmpty());
}

TEST(RenderStyleRecords, DerivedMaskLeavesTheTransparentColourTransparentInBothFlavours) {
  PointStyle style;
  style.SetDefaults();
  style.image = HalfTransparentImage();
  for (DisplayFlavour flavour : {DisplayFlavour::kDesktop, DisplayFlavour::kHandheld}) {
    SCOPED_TRACE(flavour == DisplayFlavour::kDesktop ? "desktop" : "handheld");
    const PointSymbol symbol = MakePointSymbol(style, flavour);
    ASSERT_EQ(symbol.width, 4);
    ASSERT_EQ(symbol.height, 2);
    ASSERT_TRUE(symbol.imageBitmap);
    ASSERT_TRUE(symbol.maskBitmap);
    const std::vector<COLORREF> drawn = DrawSymbol(symbol);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) EXPECT_EQ(drawn[y * 4 + x], x < 2 ? RGB(0, 255, 0) : RGB(255, 0, 0)) << x;
    }
    // Packed copies only on the desktop, at the bitmaps' own depth.
    EXPECT_EQ(symbol.imageDib.IsEmpty(), flavour == DisplayFlavour::kHandheld);
    EXPECT_EQ(symbol.maskDib.IsEmpty(), flavour == DisplayFlavour::kHandheld);
    if (flavour == DisplayFlavour::kDesktop) {
      EXPECT_EQ(symbol.maskDib.Info()->bmiHeader.biBitCount, 1);
      EXPECT_EQ(symbol.imageDib.Width(), 4);
    }
  }
}

TEST(RenderStyleRecords, AStoredMaskIsUsedAsItIs) {
  PointStyle style;
  style.SetDefaults();
  style.image = HalfTransparentImage();
  // A 1-bit mask, opaque only in column 0 (rows padded to 4 bytes; bottom-up).
  style.mask = style_samples::BitmapHeader(4, 2, 1, 2);
  style_samples::PutLe(style.mask, 0x000000, 4);
  style_samples::PutLe(style.mask, 0xFFFFFF, 4);
  for (int row = 0; row < 2; ++row) style_samples::PutLe(style.mask, 0x80, 4);
  const PointSymbol symbol = MakePointSymbol(style, DisplayFlavour::kDesktop);
  const std::vector<COLORREF> drawn = DrawSymbol(symbol);
  EXPECT_EQ(drawn[0], kTransparentSymbolColor);  // opaque by the mask, whatever its colour
  EXPECT_EQ(drawn[1], RGB(0, 255, 0));
  EXPECT_EQ(drawn[3], RGB(0, 255, 0));
}

TEST(RenderStyleRecords, AreaBrushesFillSolidOrWithTheirPattern) {
  gdi_test::Canvas canvas(8, 8);
  AreaStyle solid;
  solid.SetDefaults();
  solid.fillColor = RGB(0, 0, 200);
  AreaStyle patterned = solid;
  patterned.pattern = AreaPattern{{0xFF, 0, 0, 0, 0, 0, 0, 0}};
  const RECT all{0, 0, 8, 8};
  const AreaBrush solid_brush = MakeAreaBrush(solid);
  EXPECT_EQ(solid_brush.fillColor, RGB(0, 0, 200));
  FillRect(canvas.dc, &all, solid_brush.brush.Get());
  EXPECT_EQ(canvas.At(3, 5), RGB(0, 0, 200));
  const AreaBrush pattern_brush = MakeAreaBrush(patterned);
  SetTextColor(canvas.dc, RGB(0, 0, 200));
  SetBkColor(canvas.dc, RGB(255, 255, 255));
  FillRect(canvas.dc, &all, pattern_brush.brush.Get());
  EXPECT_EQ(canvas.At(3, 0), patterned.pattern->Pixel(0, 3) == 0xFFFFFF ? RGB(255, 255, 255) : RGB(0, 0, 200));
  EXPECT_NE(canvas.At(3, 0), canvas.At(3, 5));
}

TEST(RenderStyle, LoadsAFileAndAReloadDeletesEveryObjectOfTheFirst) {
  platform::testing::TempFolder folder("render_style");
  ASSERT_FALSE(folder.Path().empty());
  const std::string first_path = folder.Path() + "/first.sty";
  const std::string second_path = folder.Path() + "/second.sty";
  StyleSet first;
  style_samples::FillSample(first, 6);
  ASSERT_TRUE(first.Save(first_path.c_str()));
  StyleSet second;
  style_samples::FillSample(second, 2);
  second.backgroundColor = RGB(9, 8, 7);
  ASSERT_TRUE(second.Save(second_path.c_str()));

  RenderStyle style;
  EXPECT_FALSE(style.IsLoaded());
  EXPECT_FALSE(style.Load((folder.Path() + "/missing.sty").c_str()));
  EXPECT_FALSE(style.IsLoaded());  // a failed load changes nothing
  ASSERT_TRUE(style.Load(first_path.c_str()));
  EXPECT_EQ(style.backgroundColor, first.backgroundColor);
  // The sample's hidden line record (order -1) is never written.
  EXPECT_EQ(style.lineTable->Count(), first.lineStyles->Count() - 1);
  EXPECT_EQ(style.pointTable->Count(), first.pointStyles->Count());
  EXPECT_EQ(style.textTable->Count(), first.textStyles->Count());
  EXPECT_EQ(style.areaTable->Count(), first.areaStyles->Count());
  EXPECT_EQ(style.scaleTable.Count(), 10u + 3u * 5u + 2u + 1u);
  for (const LinePens& pens : style.lineTable->entries) EXPECT_EQ(pens.hasOverlay, pens.overlayPen.Get() != nullptr);

  std::vector<HGDIOBJ> objects;
  for (const LinePens& pens : style.lineTable->entries) objects.push_back(pens.pen.Get());
  for (const PointSymbol& symbol : style.pointTable->entries) {
    if (symbol.imageBitmap) objects.push_back(symbol.imageBitmap.Get());
    if (symbol.maskBitmap) objects.push_back(symbol.maskBitmap.Get());
  }
  for (const AreaBrush& area : style.areaTable->entries) objects.push_back(area.brush.Get());
  objects.push_back(style.lineTable->defaultEntry.thinPen.Get());
  for (HGDIOBJ object : objects) ASSERT_NE(GetObjectType(object), 0u);

  style.selectedPenType = 31;
  EXPECT_FALSE(style.Load((folder.Path() + "/missing.sty").c_str()));
  EXPECT_EQ(style.selectedPenType, 31);
  ASSERT_TRUE(style.Load(second_path.c_str()));
  EXPECT_EQ(style.selectedPenType, 0);
  EXPECT_EQ(style.backgroundColor, RGB(9, 8, 7));
  EXPECT_EQ(style.lineTable->Count(), second.lineStyles->Count() - 1);
  for (HGDIOBJ object : objects) EXPECT_EQ(GetObjectType(object), 0u);

  style.Reset();
  EXPECT_EQ(style.backgroundColor, 0xFFFFFFu);
  EXPECT_EQ(style.lineTable->Count(), 0u);
  EXPECT_EQ(style.scaleTable.Count(), 0u);
}

}  // namespace
