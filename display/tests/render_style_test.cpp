// The render style: lookups by type code, the record conversions (pens, symbols with their masks, fonts,
// brushes), loading from a style-set file and reloading, in both flavours.
#include "display/render_style.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/map_object_painter.h"
#include "display/polyline_batch.h"
#include "display/tests/render_fixture.h"
#include "display/tests/style_samples.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/tests/gdi_test_support.h"
#include "platform/testing/temp_folder.h"

namespace {

// Answers -1 for a missing or deleted pen, which keeps it apart from a real pen of width 0.
int PenWidth(HPEN pen) {
  LOGPEN logpen{};
  if (pen == nullptr || GetObjectA(pen, sizeof(logpen), &logpen) == 0) return -1;
  return logpen.lopnWidth.x;
}

// Builds a line record with fixed colours, so that a pen can be told by its width and the overlay
// pen by its own colour. An overlay width of 0 means no second pen.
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
  // Rows of 4 x 3 = 12 bytes need no padding, and both rows are equal, so the bottom-up order has
  // no influence on the result.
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
  // A monochrome mask blitted to a colour canvas takes the text colour for its 0 bits and the
  // background colour for its 1 bits. With black and white set, the mask arrives as all zeros or
  // all ones, as the raster operations below need it.
  SetTextColor(canvas.dc, 0);
  SetBkColor(canvas.dc, 0xFFFFFF);
  HGDIOBJ old = SelectObject(source, symbol.imageBitmap.Get());
  // Where the mask is 0, the two XORs with the image cancel out and the canvas stays. Where it is
  // 1, the middle step clears the pixel and the last XOR puts the image there. Thus red on green
  // first becomes yellow and ends as green or red, depending on the mask.
  BitBlt(canvas.dc, 0, 0, symbol.width, symbol.height, source, 0, 0, SRCINVERT);
  SelectObject(source, symbol.maskBitmap.Get());
  BitBlt(canvas.dc, 0, 0, symbol.width, symbol.height, source, 0, 0, 0x220326);
  SelectObject(source, symbol.imageBitmap.Get());
  BitBlt(canvas.dc, 0, 0, symbol.width, symbol.height, source, 0, 0, SRCINVERT);
  // Takes the symbol's bitmap out of the device context before that is deleted; a bitmap can be
  // selected into only one context at a time, and the symbol still owns it.
  SelectObject(source, old);
  DeleteDC(source);
  return canvas.Snapshot();
}

// The table spans the ids 10 to 13 without holes: 11 and 12 have no record but get entries filled
// with the default. FindById therefore finds them, while 9 and 14 lie outside and get a default
// from Lookup only. Width 9 occurs in no appended record and so marks the default.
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
  // The largest type value is included because range arithmetic on unsigned numbers could wrap
  // there.
  const Case cases[] = {{9, 9, false}, {10, 2, true}, {11, 9, true}, {12, 9, true}, {13, 3, true}, {14, 9, false},
                        {0xFFFFFFFF, 9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(PenWidth(lines.Lookup(c.type).pen.Get()), c.width);
    EXPECT_EQ(lines.FindById(c.type) != nullptr, c.by_id);
  }

  // A table without records looks every type up as its default.
  const StyleLookup<AreaBrush>& areas = *style.areaTable;
  // The smallest id above the largest makes an empty range, so no type, not even 0, falls inside
  // it.
  EXPECT_EQ(areas.minId, 0xFFFFFFFFu);
  EXPECT_EQ(areas.maxId, 0u);
  EXPECT_TRUE(areas.InvariantsHold());
  // Addresses are compared, which proves that the default entry itself is returned and not an
  // equal copy.
  EXPECT_EQ(&areas.Lookup(0), &areas.defaultEntry);
  EXPECT_EQ(&areas.Lookup(5), &areas.defaultEntry);
  EXPECT_EQ(areas.FindById(0), nullptr);
}

TEST(RenderStyleRecords, LinePensHaveAnOverlayOnlyWithASecondWidth) {
  const LinePens single = MakeLinePens(Line(1, 3));
  EXPECT_FALSE(single.hasOverlay);
  EXPECT_FALSE(single.overlayPen);
  EXPECT_EQ(PenWidth(single.pen.Get()), 3);
  // GDI draws a pen of width 0 one pixel wide at any mapping.
  EXPECT_EQ(PenWidth(single.thinPen.Get()), 0);
  // The widened pen is not made along with the others, since its width depends on the scale of the
  // drawing; until then it is empty.
  EXPECT_FALSE(single.widenedPen);
  const LinePens twice = MakeLinePens(Line(1, 5, 2));
  EXPECT_TRUE(twice.hasOverlay);
  EXPECT_EQ(PenWidth(twice.overlayPen.Get()), 2);
  LOGPEN logpen{};
  GetObjectA(twice.overlayPen.Get(), sizeof(logpen), &logpen);
  EXPECT_EQ(logpen.lopnColor, RGB(200, 200, 0));
}

// Only a negative size becomes a height, cut towards zero: -11.7 gives -11. A size above 0 gives
// 0, and one too large for the integer stops at INT32_MIN instead of overflowing. The face name
// keeps 31 characters, as the 32 places of lfFaceName include the terminator.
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

// The size is 1 x 1 and not zero even without an image, so the empty bitmaps, not the size, tell
// that there is nothing to draw.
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

// The style has no mask of its own, so one is derived from the image: pixels of the transparent
// colour let the canvas through and the others cover it. The result is judged by drawing, which
// leaves each flavour free to store its bitmaps in its own way.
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
      // The packed mask stays at 1 bit per pixel and is not widened to the depth of the image.
      EXPECT_EQ(symbol.maskDib.Info()->bmiHeader.biBitCount, 1);
      EXPECT_EQ(symbol.imageDib.Width(), 4);
    }
  }
}

// The stored mask contradicts what the image would give: column 0 has the transparent colour but
// is opaque, and column 3 is red but transparent. A derived mask would show the opposite in both
// places.
TEST(RenderStyleRecords, AStoredMaskIsUsedAsItIs) {
  PointStyle style;
  style.SetDefaults();
  style.image = HalfTransparentImage();
  // A 1-bit mask, opaque only in column 0 (rows padded to 4 bytes; bottom-up).
  style.mask = style_samples::BitmapHeader(4, 2, 1, 2);
  // The two palette entries, black for 0 and white for 1, stand between the header and the rows.
  AppendU32(style.mask, 0x000000);
  AppendU32(style.mask, 0xFFFFFF);
  // The value is written low byte first, so 0x80 is the row's first byte and its top bit is the
  // leftmost pixel; the other three bytes are padding.
  for (int row = 0; row < 2; ++row) AppendU32(style.mask, 0x80);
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
  // Lopsided in rows and columns: a pattern drawn mirrored or upside down shows.
  patterned.pattern = AreaPattern{{0x01, 0x06, 0, 0, 0, 0, 0, 0x80}};
  const RECT all{0, 0, 8, 8};
  const AreaBrush solid_brush = MakeAreaBrush(solid);
  EXPECT_EQ(solid_brush.fillColor, RGB(0, 0, 200));
  FillRect(canvas.dc, &all, solid_brush.brush.Get());
  EXPECT_EQ(canvas.At(3, 5), RGB(0, 0, 200));
  const AreaBrush pattern_brush = MakeAreaBrush(patterned);
  // The pattern brush takes its two colours from the device context at the time of the fill, so
  // they must be set before FillRect. The blue is the style's fill colour.
  SetTextColor(canvas.dc, RGB(0, 0, 200));
  SetBkColor(canvas.dc, RGB(255, 255, 255));
  FillRect(canvas.dc, &all, pattern_brush.brush.Get());
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Pixel takes the row first, At takes x first.
      const COLORREF expected = patterned.pattern->Pixel(y, x) == 0xFFFFFF ? RGB(255, 255, 255) : RGB(0, 0, 200);
      EXPECT_EQ(canvas.At(x, y), expected) << x << "," << y;
    }
  }
  // The loop compares the brush with Pixel only; these two lines pin down the actual colours at
  // both ends of the top row.
  EXPECT_EQ(canvas.At(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(7, 0), RGB(0, 0, 200));
}

// Raw handles of the first style are kept across the reload to see whether their objects are gone.
// A failed load has to leave everything alone, including the memory of the selected pen; a
// successful one replaces the tables and clears that memory, because the pen it refers to no
// longer exists.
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
  // The flag and the pen must agree in every entry, including the ones that fill gaps between ids.
  for (const LinePens& pens : style.lineTable->entries) EXPECT_EQ(pens.hasOverlay, pens.overlayPen.Get() != nullptr);

  std::vector<HGDIOBJ> objects;
  for (const LinePens& pens : style.lineTable->entries) objects.push_back(pens.pen.Get());
  for (const PointSymbol& symbol : style.pointTable->entries) {
    // A symbol without an image has no bitmaps; a null handle in the list would make the check for
    // living objects fail.
    if (symbol.imageBitmap) objects.push_back(symbol.imageBitmap.Get());
    if (symbol.maskBitmap) objects.push_back(symbol.maskBitmap.Get());
  }
  for (const AreaBrush& area : style.areaTable->entries) objects.push_back(area.brush.Get());
  objects.push_back(style.lineTable->defaultEntry.thinPen.Get());
  // GetObjectType answers 0 for a handle that is not alive. Without this check, handles that were
  // never valid would pass the same question after the reload.
  for (HGDIOBJ object : objects) ASSERT_NE(GetObjectType(object), 0u);

  // An arbitrary value that only a successful load may change.
  style.selectedPenType = 31;
  EXPECT_FALSE(style.Load((folder.Path() + "/missing.sty").c_str()));
  EXPECT_EQ(style.selectedPenType, 31);
  ASSERT_TRUE(style.Load(second_path.c_str()));
  EXPECT_EQ(style.selectedPenType, 0);
  EXPECT_EQ(style.backgroundColor, RGB(9, 8, 7));
  EXPECT_EQ(style.lineTable->Count(), second.lineStyles->Count() - 1);
  for (HGDIOBJ object : objects) EXPECT_EQ(GetObjectType(object), 0u);

  // Reset leaves empty tables behind, not null ones, so they can still be asked for their count.
  style.Reset();
  EXPECT_EQ(style.backgroundColor, 0xFFFFFFu);
  EXPECT_EQ(style.lineTable->Count(), 0u);
  EXPECT_EQ(style.scaleTable.Count(), 0u);
}

}  // namespace

// With a second pen the casing grows by (k - 1) times the overlay width and not by the factor k.
// For k = 4 that is 3 + 3 x 2 = 9 around an inner line of 8, so the casing is still one pixel
// wider than the inner line, just as 3 is to 2 before widening.
TEST(RenderStylePens, BatchPensAreWidenedBelowTheWideningScaleAndThinBeyondTheLabelScale) {
  StyleSet set;
  set.Reset();
  LineStyle single = Line(1, 3);
  LineStyle cased = Line(2, 3, 2);
  for (LineStyle* line : {&single, &cased}) line->labelScale = 10.0f;
  set.lineStyles->Append(single);
  set.lineStyles->Append(cased);
  RenderStyle style;
  style.Build(set);
  enum class Pen { kPlain, kWidened, kThin };
  struct Case {
    float scale;
    uint8_t widen;
    uint16_t type;
    Pen first;
    int first_width;
    int overlay_width;  // -1: no second pen drawn
  } cases[] = {
      // k = 4.0 / 1.0 + 0.5 = 4: 3 x 4 without a second pen; 3 + 3 x 2 casing and 2 x 4 inner line with one.
      {1.0f, 1, 1, Pen::kWidened, 12, -1},
      {1.0f, 1, 2, Pen::kWidened, 9, 8},
      // k = 4.0 / 3.0 + 0.5 = 1: widened in name only.
      {3.0f, 1, 2, Pen::kWidened, 3, 2},
      {1.0f, 0, 2, Pen::kPlain, 3, 2},
      // Beyond the label scale: the one-pixel pen, and no second pen.
      {20.0f, 1, 2, Pen::kThin, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " type " << c.type << " widen " << int{c.widen});
    render_fixture::Canvas canvas(40, 40, IntPoint{1000000, 5000000}, c.scale);
    canvas.options->widenPens = c.widen;
    canvas.options->widenBelowScale = 4.0f;
    auto context = canvas.Context();
    // A reference into the table, not a copy: the widened pen is filled in while drawing and is
    // read from this entry afterwards.
    LinePens& pens = style.lineTable->Lookup(c.type);
    style.selectedPenType = 0;
    // No segment has been added here. What counts is the pen that the call leaves selected in the
    // device context.
    DrawBatchLine(style, *context, c.type, BatchOf(*context).Points());
    const HGDIOBJ first = GetCurrentObject(context->dc, OBJ_PEN);
    const HPEN expected = c.first == Pen::kPlain ? pens.pen.Get() : c.first == Pen::kThin ? pens.thinPen.Get()
                                                                                          : pens.widenedPen.Get();
    // Handles are compared as well as widths, because at scale 3 the widened and the plain pen are
    // both 3 wide and only the handle tells them apart.
    EXPECT_EQ(first, expected);
    EXPECT_EQ(PenWidth(static_cast<HPEN>(first)), c.first_width);
    EXPECT_EQ(style.selectedPenType, c.type);
    // The first call has recorded the type as selected; the overlay starts from a cleared record
    // again.
    style.selectedPenType = 0;
    const bool overlay = DrawBatchOverlay(style, *context, c.type, BatchOf(*context).Points());
    EXPECT_EQ(overlay, c.overlay_width >= 0);
    if (overlay) {
      EXPECT_EQ(PenWidth(static_cast<HPEN>(GetCurrentObject(context->dc, OBJ_PEN))), c.overlay_width);
    }
    // The style's pens outlive the context: leave the stock pen selected.
    SelectObject(context->dc, GetStockObject(BLACK_PEN));
  }
}

// The size is header + colours or masks + rows padded to 4 bytes. Three pixels take 4 bytes a row
// at 1 or 8 bits, 8 at 16 bits, and 12 at 24 or 32 bits. The 8-bit image with three colours thus
// has its rows at 40 + 3 x 4 = 52 and ends at 60. A size of 40 marks the case that must give no
// bitmap.
TEST(PackedDib, MeasuresItsBlockAndKeepsOrBorrowsIt) {
  // A 16- or 32-bit bitfield image keeps its three masks between the header and the rows.
  const auto bitfields = [](uint16_t bit_count) {
    std::vector<uint8_t> bytes = style_samples::PackedBitmap(3, 2, bit_count, 0, 9);
    // Byte 16 is the low byte of the header's compression field.
    bytes[16] = 3;  // BI_BITFIELDS
    const uint8_t masks[12] = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    // The masks follow the 40-byte header directly and push the rows back by 12 bytes.
    bytes.insert(bytes.begin() + 40, masks, masks + 12);
    return bytes;
  };
  struct Case {
    std::vector<uint8_t> bytes;
    size_t bits_at;
    size_t size;
  } cases[] = {
      {style_samples::PackedBitmap(3, 2, 1, 0, 1), 40, 40},  // 1 bit without its two colours: cut short, none
      {style_samples::PackedBitmap(3, 2, 1, 2, 1), 48, 48 + 4 * 2},
      {style_samples::PackedBitmap(3, 2, 8, 3, 1), 52, 52 + 4 * 2},
      {style_samples::PackedBitmap(3, 2, 24, 0, 1), 40, 40 + 12 * 2},
      {bitfields(16), 52, 52 + 8 * 2},
      {bitfields(32), 52, 52 + 12 * 2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes");
    // One byte short of the rows is no bitmap; bytes beyond the rows are not part of it.
    EXPECT_TRUE(PackedDib::FromBytes(c.bytes.data(), c.size - 1).IsEmpty());
    // The extra byte has to be added before any block is taken, since growing the vector may move
    // the bytes that the borrowed block points to.
    c.bytes.push_back(0xEE);
    const PackedDib owned = PackedDib::FromBytes(c.bytes.data(), c.bytes.size());
    if (c.size == 40) {
      EXPECT_TRUE(owned.IsEmpty());
      continue;
    }
    ASSERT_FALSE(owned.IsEmpty());
    EXPECT_EQ(owned.Size(), c.size);
    // Bits points at the first row, behind the colours or masks, and Data at the header.
    EXPECT_EQ(owned.Bits() - owned.Data(), static_cast<std::ptrdiff_t>(c.bits_at));
    EXPECT_EQ(std::vector<uint8_t>(owned.Data(), owned.Data() + owned.Size()),
              std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(c.size)));
    // A copy of an owned block is a block of its own; a copy of a borrowed one borrows the same block.
    const PackedDib copy = owned;
    EXPECT_NE(copy.Data(), owned.Data());
    EXPECT_EQ(copy.Size(), owned.Size());
    // A borrowed block refers to the caller's bytes, which must stay in place as long as it or a
    // copy of it is in use. Its size leaves out the surplus byte too.
    const PackedDib borrowed = PackedDib::Borrow(c.bytes.data(), c.bytes.size());
    const PackedDib borrowed_again = borrowed;
    EXPECT_EQ(borrowed_again.Data(), c.bytes.data());
    EXPECT_EQ(borrowed_again.Size(), c.size);
  }
}

TEST(PackedDib, ReadsABitmapBackAtItsOwnOrAGivenDepth) {
  // 2 x 2, 24 bits, bottom-up: blue, green / red, white (rows padded to 8 bytes).
  std::vector<uint8_t> bytes = style_samples::BitmapHeader(2, 2, 24, 0);
  // The first 8 bytes are the bottom row, blue and green, and the next 8 the top row, red and
  // white. Each row is 6 bytes of colour in the order blue, green, red, and 2 of padding.
  const uint8_t rows[16] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
  bytes.insert(bytes.end(), rows, rows + 16);
  const PackedDib image = PackedDib::FromBytes(bytes.data(), bytes.size());
  ASSERT_FALSE(image.IsEmpty());
  HBITMAP bitmap = image.ToBitmap(nullptr);
  ASSERT_NE(bitmap, nullptr);
  // A null bitmap gives an empty block.
  EXPECT_TRUE(PackedDib::FromBitmap(nullptr, 24).IsEmpty());
  // Depth 0 asks for the bitmap's own depth.
  for (const int depth : {24, 32, 0}) {
    SCOPED_TRACE(depth);
    const PackedDib back = PackedDib::FromBitmap(bitmap, depth);
    ASSERT_FALSE(back.IsEmpty());
    EXPECT_EQ(back.Width(), 2);
    EXPECT_EQ(back.Height(), 2);
    // Drawn 1:1 onto a canvas, the read-back copy shows the image's pixels.
    gdi_test::Canvas canvas(2, 2, false, RGB(0, 0, 0));
    back.StretchTo(canvas.dc, 0, 0, 2, 2, SRCCOPY);
    // y = 1 is the bottom row on the canvas, so the row stored first has to appear here; an
    // upside-down copy would show red and white.
    EXPECT_EQ(GetPixel(canvas.dc, 0, 1), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(canvas.dc, 1, 1), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 1, 0), RGB(255, 255, 255));
  }
  // The bitmap made by ToBitmap belongs to the caller, and the copies read from it do not delete
  // it.
  DeleteObject(bitmap);
}
