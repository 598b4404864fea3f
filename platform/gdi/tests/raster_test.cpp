// Conformance of the rasteriser: the selected-object model, shapes, pens, brushes, ROP2 modes, clipping,
// regions, origins and MulDiv.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/gdi/tests/gdi_test_support.h"
#include "platform/kernel/settings.h"

using namespace gdi_test;

namespace {

// Draws small shapes through the GDI calls and checks the pixels they leave, along with what the
// query calls report. Expected pictures are rows of characters read through this legend; a colour
// missing from it prints as '?' and so matches none of them. Canvas tests draw on a memory DC,
// while surface tests draw through a DC on a shared Surface and read its pixels directly. Pens and
// brushes are swapped for others before they are deleted, because DeleteObject refuses an object
// that a DC still holds.
const std::map<COLORREF, char> kLegend{{kWhite, '.'}, {kBlack, '#'}, {kRed, 'r'}, {kGreen, 'g'}, {kBlue, 'b'}};

TEST(MulDiv, RoundsToNearestAndFailsOnOverflowOrZero) {
  // The result -1 stands for both a zero divisor and a result beyond 32 bits. The product itself
  // may exceed 32 bits: 0x7FFFFFFF * 2 / 2 must return 0x7FFFFFFF. Halves such as 5 * 1 / 2 = 2.5
  // go to 3, and -2.5 goes to -3.
  struct Case {
    int a, b, c, expected;
  } cases[] = {
      {10, 10, 3, 33},          {10, 10, 6, 17},  // 16.67 -> 17
      {-10, 10, 6, -17},        {10, -10, 6, -17}, {-10, -10, 6, 17}, {5, 1, 2, 3},  // halves away from zero
      {-5, 1, 2, -3},           {1, 1, 0, -1},     {0x7FFFFFFF, 2, 1, -1},
      {0x7FFFFFFF, 2, 2, 0x7FFFFFFF}, {300, 96, 72, 400}, {100, 254, 96, 265}, {0, 5, 7, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
  }
}

TEST(SelectedObjects, SelectReturnsPreviousAndSelectedObjectsCannotBeDeleted) {
  HDC dc = CreateCompatibleDC(nullptr);
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ previous = SelectObject(dc, red);
  EXPECT_EQ(previous, GetStockObject(BLACK_PEN));
  EXPECT_FALSE(DeleteObject(red)) << "a selected pen must survive DeleteObject";
  EXPECT_EQ(GetObjectType(red), OBJ_PEN);
  // Putting the old pen back returns the red one and releases it, so the next DeleteObject
  // succeeds.
  EXPECT_EQ(SelectObject(dc, previous), red);
  EXPECT_TRUE(DeleteObject(red));
  // A type of 0 shows that the handle is no longer valid.
  EXPECT_EQ(GetObjectType(red), 0u);
  // Deleting a stock object reports success yet does nothing, so callers need not tell stock
  // handles from their own.
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), OBJ_BRUSH) << "stock objects are never deleted";
  DeleteDC(dc);
}

TEST(SelectedObjects, MemoryDcStartsWithOneByOneMonochromeBitmap) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
  BITMAP bm{};
  // GetObject returns the number of bytes it filled in, so the full size proves the whole
  // structure was written.
  ASSERT_EQ(GetObject(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmHeight, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  // The depth of a memory DC follows its selected bitmap, not the screen.
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 1);
  // A bitmap compatible with it is monochrome too.
  HBITMAP compatible = CreateCompatibleBitmap(dc, 4, 4);
  GetObject(compatible, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  DeleteObject(compatible);
  DeleteDC(dc);
}

TEST(SelectedObjects, GetObjectReportsPensBrushesAndFonts) {
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
  LOGPEN lp{};
  ASSERT_EQ(GetObject(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_SOLID));
  // The pen width is a POINT of which only x counts.
  EXPECT_EQ(lp.lopnWidth.x, 3);
  EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
  HBRUSH brush = CreateSolidBrush(RGB(9, 8, 7));
  LOGBRUSH lb{};
  GetObject(brush, sizeof lb, &lb);
  EXPECT_EQ(lb.lbStyle, BS_SOLID);
  EXPECT_EQ(lb.lbColor, RGB(9, 8, 7));
  // Zeroing the structure matters: the bytes of the face name after "Arial" are compared too, so
  // they need a known value.
  LOGFONTA in{};
  in.lfHeight = -11;
  in.lfWeight = FW_BOLD;
  std::strcpy(in.lfFaceName, "Arial");
  HFONT font = CreateFontIndirectA(&in);
  LOGFONTA out{};
  GetObjectA(font, sizeof out, &out);
  // The font must hand back exactly what it was made from, including the negative height, with no
  // field normalised.
  EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0) << "the desktop compares LOGFONTA byte by byte";
  DeleteObject(pen);
  DeleteObject(brush);
  DeleteObject(font);
}

TEST(Shapes, RectangleDrawsPenFrameAndBrushInsideExcludingRightAndBottom) {
  Canvas c(6, 5);
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ old = SelectObject(c.dc, red);
  // The box covers columns 1 to 4 and rows 1 to 3. The black frame takes its border, leaving
  // columns 2 and 3 of row 2 for the brush.
  Rectangle(c.dc, 1, 1, 5, 4);
  ExpectPicture(c,
                {"......",
                 ".####.",
                 ".#rr#.",
                 ".####.",
                 "......"},
                kLegend, "rectangle");
  // Without a pen the filled area is one pixel smaller.
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  Canvas d(6, 5);
  SelectObject(d.dc, red);
  SelectObject(d.dc, GetStockObject(NULL_PEN));
  // The same call now fills columns 1 to 3 and rows 1 and 2 only.
  Rectangle(d.dc, 1, 1, 5, 4);
  ExpectPicture(d,
                {"......",
                 ".rrr..",
                 ".rrr..",
                 "......",
                 "......"},
                kLegend, "rectangle_null_pen");
  // The red brush is selected in both DCs and has to leave both before it can be deleted.
  SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
  SelectObject(c.dc, old);
  DeleteObject(red);
}

TEST(Shapes, LineToExcludesTheEndPointAndPolylineContinues) {
  Canvas c(6, 3);
  MoveToEx(c.dc, 0, 1, nullptr);
  // The line from 0 to 5 paints columns 0 to 4, yet the current position moves to 5. A following
  // LineTo would therefore paint the joint exactly once.
  LineTo(c.dc, 5, 1);
  POINT p;
  GetCurrentPositionEx(c.dc, &p);
  EXPECT_EQ(p.x, 5);
  ExpectPicture(c, {"......", "#####.", "......"}, kLegend, "lineto");
}

// A five-pointed star drawn as one self-intersecting polygon: ALTERNATE leaves the pentagon in the middle
// empty, WINDING fills it.
TEST(Shapes, PolygonFillModesOnASelfIntersectingStar) {
  const POINT star[] = {{20, 2}, {32, 38}, {2, 15}, {38, 15}, {8, 38}};
  // Each mode gets a new canvas, so the fill of one cannot show in the other.
  for (int mode : {ALTERNATE, WINDING}) {
    Canvas c(40, 40);
    HBRUSH red = CreateSolidBrush(kRed);
    SelectObject(c.dc, red);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SetPolyFillMode(c.dc, mode);
    Polygon(c.dc, star, 5);
    // A ray from here to the right crosses two edges, both running downwards. Two is even, so
    // ALTERNATE counts the point as outside; the winding number is 2, not zero, so WINDING counts
    // it as inside.
    COLORREF centre = c.At(20, 22);
    if (mode == ALTERNATE) {
      EXPECT_EQ(centre, kWhite) << "ALTERNATE: centre must stay empty; image " << c.Dump("star_alternate");
    } else {
      EXPECT_EQ(centre, kRed) << "WINDING: centre must be filled; image " << c.Dump("star_winding");
    }
    // The tips are wound round only once, which is odd and not zero, so the two rules agree there.
    EXPECT_EQ(c.At(20, 8), kRed) << "the top point is filled in both modes";
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
  }
}

TEST(Shapes, PolygonOutlineUsesThePenAndNullPenDrawsNone) {
  const POINT square[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
  Canvas c(7, 7);
  HBRUSH red = CreateSolidBrush(kRed);
  SelectObject(c.dc, red);
  // Polygon joins the last point to the first by itself. Unlike Rectangle it paints its far
  // vertices, so the outline spans columns and rows 1 to 5.
  Polygon(c.dc, square, 4);
  ExpectPicture(c,
                {".......",
                 ".#####.",
                 ".#rrr#.",
                 ".#rrr#.",
                 ".#rrr#.",
                 ".#####.",
                 "......."},
                kLegend, "polygon_outline");
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

TEST(Pens, WidePenHasRoundCaps) {
  Canvas c(30, 21);
  HPEN pen = CreatePen(PS_SOLID, 7, kBlack);
  SelectObject(c.dc, pen);
  MoveToEx(c.dc, 10, 10, nullptr);
  LineTo(c.dc, 20, 10);
  // Half of a 7-pixel pen is 3 on each side of the centre. The ink runs from 10 - 3 = 7 to 20 + 3
  // = 23 across and from 7 to 13 down; right and bottom are one past that.
  RECT ink = c.InkBox(kWhite);
  // The caps reach half the width beyond both end points; the line is 7 pixels thick.
  EXPECT_EQ(ink.left, 7);
  EXPECT_EQ(ink.right, 24);
  EXPECT_EQ(ink.top, 7);
  EXPECT_EQ(ink.bottom, 14);
  // Round, not square: the corners of the cap's bounding square stay empty.
  EXPECT_EQ(c.At(7, 7), kWhite);
  EXPECT_EQ(c.At(23, 13), kWhite);
  EXPECT_EQ(c.At(7, 10), kBlack);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

TEST(Pens, NullPenAndRop2Modes) {
  Canvas c(8, 3);
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  MoveToEx(c.dc, 0, 1, nullptr);
  LineTo(c.dc, 8, 1);
  // InkBox returns an empty rectangle when it finds no ink, so a right edge of 0 means nothing was
  // drawn.
  EXPECT_EQ(c.InkBox(kWhite).right, 0) << "a null pen draws nothing";
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  // R2_NOT inverts what is on the canvas and ignores the pen's colour, so white turns black first
  // and white again on the second pass.
  SetROP2(c.dc, R2_NOT);
  MoveToEx(c.dc, 0, 1, nullptr);
  LineTo(c.dc, 8, 1);
  EXPECT_EQ(c.At(3, 1), kBlack);
  MoveToEx(c.dc, 0, 1, nullptr);
  LineTo(c.dc, 8, 1);
  EXPECT_EQ(c.At(3, 1), kWhite) << "R2_NOT twice restores the drag outline's background";
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  SelectObject(c.dc, red);
  SetROP2(c.dc, R2_XORPEN);
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 8, 0);
  // White XOR red clears the red channel and leaves green and blue.
  EXPECT_EQ(c.At(2, 0), RGB(0, 255, 255));
  // R2_MASKPEN ANDs pen and canvas. Row 2 is still white, so the result is the pen's own red; each
  // mode works on a row that is white beforehand.
  SetROP2(c.dc, R2_MASKPEN);
  MoveToEx(c.dc, 0, 2, nullptr);
  LineTo(c.dc, 8, 2);
  EXPECT_EQ(c.At(2, 2), kRed);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(red);
}

TEST(Brushes, MonochromePatternDrawsZeroBitsInTextColourAndOnesInBackground) {
  // Rows alternate 0xAA / 0x55: a checkerboard whose top-left bit is 1.
  const WORD rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH brush = CreatePatternBrush(pattern);
  Canvas c(4, 2);
  SetTextColor(c.dc, kRed);
  SetBkColor(c.dc, kBlue);
  RECT r{0, 0, 4, 2};
  FillRect(c.dc, &r, brush);
  // The top row starts with bits 1 0 1 0, which gives background, text, background, text: b r b r.
  // The second row starts with 0 and is shifted by one.
  ExpectPicture(c, {"brbr", "rbrb"}, kLegend, "pattern_brush");
  DeleteObject(brush);
  DeleteObject(pattern);
}

TEST(Brushes, HatchBrushLeavesGapsInTransparentMode) {
  HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, kRed);
  Canvas c(8, 8);
  SetBkMode(c.dc, TRANSPARENT);
  RECT r{0, 0, 8, 8};
  FillRect(c.dc, &r, hatch);
  // The hatch line falls on row 4 of the 8-pixel cell and row 3 belongs to the gap. TRANSPARENT
  // leaves the gap as it was; OPAQUE below paints it in the background colour.
  EXPECT_EQ(c.At(3, 4), kRed);
  EXPECT_EQ(c.At(3, 3), kWhite);
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, kBlue);
  FillRect(c.dc, &r, hatch);
  EXPECT_EQ(c.At(3, 3), kBlue);
  DeleteObject(hatch);
}

TEST(Shapes, EllipseAndFullArc) {
  Canvas c(11, 11);
  HBRUSH red = CreateSolidBrush(kRed);
  SelectObject(c.dc, red);
  // The right and bottom edges are excluded, so the outline touches column 10 and row 10, not 11.
  Ellipse(c.dc, 0, 0, 11, 11);
  EXPECT_EQ(c.At(5, 5), kRed);
  EXPECT_EQ(c.At(0, 5), kBlack);
  EXPECT_EQ(c.At(10, 5), kBlack);
  EXPECT_EQ(c.At(5, 0), kBlack);
  EXPECT_EQ(c.At(0, 0), kWhite);
  // Mirror symmetry.
  for (int y = 0; y < 11; ++y) {
    // With 11 columns the mirror of x is 10 - x and column 5 maps to itself. A rounding bias to
    // one side would show up here.
    for (int x = 0; x < 11; ++x) EXPECT_EQ(c.At(x, y), c.At(10 - x, y)) << x << "," << y;
  }
  Canvas a(11, 11);
  // The last two points only give directions from the centre. They are equal here, which means a
  // full turn and not an empty arc.
  Arc(a.dc, 0, 0, 11, 11, 10, 5, 10, 5);
  EXPECT_EQ(a.At(0, 5), kBlack) << "equal start and end draw the whole ellipse";
  EXPECT_EQ(a.At(10, 5), kBlack);
  EXPECT_EQ(a.At(5, 0), kBlack);
  EXPECT_EQ(a.At(5, 10), kBlack);
  EXPECT_EQ(a.At(5, 5), kWhite) << "Arc draws no fill";
  Canvas h(11, 11);
  // Counter-clockwise from the right to the top: the upper-right quarter only.
  Arc(h.dc, 0, 0, 11, 11, 11, 5, 5, 0);
  EXPECT_EQ(h.At(9, 2), kBlack);
  EXPECT_EQ(h.At(1, 8), kWhite);
  EXPECT_EQ(h.At(1, 2), kWhite);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

TEST(Shapes, RoundRectCornersStayEmpty) {
  Canvas c(20, 20);
  // The corner ellipse is 10 x 10, so each corner curves over 5 pixels. The checked edge points
  // lie on the straight parts in between, and 19 is the last column inside the box.
  RoundRect(c.dc, 0, 0, 20, 20, 10, 10);
  EXPECT_EQ(c.At(0, 0), kWhite);
  EXPECT_EQ(c.At(10, 0), kBlack);
  EXPECT_EQ(c.At(0, 10), kBlack);
  EXPECT_EQ(c.At(19, 10), kBlack);
}

TEST(Clipping, ClipRegionLimitsDrawingAndGetClipRgnReportsIt) {
  Canvas c(6, 4);
  // GetClipRgn copies into a region that already exists, so an empty one is made first. It returns
  // 0 when the DC has no clip region and 1 when it has one.
  HRGN probe = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(c.dc, probe), 0) << "no clip region yet";
  IntersectClipRect(c.dc, 1, 1, 4, 3);
  EXPECT_EQ(GetClipRgn(c.dc, probe), 1);
  RECT box;
  GetRgnBox(probe, &box);
  // EqualRect takes pointers, so the expected rectangle sits in a temporary list that lives until
  // the call is over.
  EXPECT_TRUE(EqualRect(&box, std::initializer_list<RECT>{{1, 1, 4, 3}}.begin()));
  RECT all{0, 0, 6, 4};
  // The fill asks for the whole canvas but reaches only columns 1 to 3 of rows 1 and 2.
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(GetPixel(c.dc, 0, 0), CLR_INVALID) << "GetPixel outside the clip region";
  // The hole at (2, 1) is made after the fill, so that pixel stays black in the picture below:
  // clipping affects later drawing only. The bounding box does not shrink either, since the hole
  // does not remove a whole outer column or row.
  ExcludeClipRect(c.dc, 2, 1, 3, 2);
  GetClipBox(c.dc, &box);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.right, 4);
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(GetClipRgn(c.dc, probe), 0) << "SelectClipRgn(NULL) removes clipping";
  ExpectPicture(c, {"......", ".###..", ".###..", "......"}, kLegend, "clip_rect");
  GetClipBox(c.dc, &box);
  // Without a clip region the box is the whole bitmap again.
  EXPECT_EQ(box.right, 6);
  EXPECT_EQ(box.bottom, 4);
  DeleteObject(probe);
}

TEST(Clipping, ClipRegionIsInDeviceCoordinatesAndOriginsMoveDrawing) {
  Canvas c(6, 6);
  // With this origin, logical (0, 0) is device pixel (2, 2). After the reset the same pixel is
  // found under its device coordinates.
  SetViewportOrgEx(c.dc, 2, 2, nullptr);
  SetPixel(c.dc, 0, 0, kRed);
  EXPECT_EQ(c.At(0, 0), kRed) << "GetPixel also maps logical coordinates";
  SetViewportOrgEx(c.dc, 0, 0, nullptr);
  EXPECT_EQ(c.At(2, 2), kRed);
  POINT p{3, 4};
  SetWindowOrgEx(c.dc, 1, 1, nullptr);
  // Device equals logical minus window origin plus viewport origin: (3, 4) - (1, 1) + (0, 0) = (2,
  // 3). DPtoLP undoes exactly that.
  LPtoDP(c.dc, &p, 1);
  EXPECT_EQ(p.x, 2);
  EXPECT_EQ(p.y, 3);
  DPtoLP(c.dc, &p, 1);
  EXPECT_EQ(p.x, 3);
}

TEST(Regions, CombineModesAndQueries) {
  HRGN a = CreateRectRgn(0, 0, 4, 4);
  HRGN b = CreateRectRgn(2, 2, 6, 6);
  HRGN out = CreateRectRgn(0, 0, 0, 0);
  // The squares overlap in columns and rows 2 and 3. Each case gives the kind CombineRgn must
  // return, a point the result holds and one it must not. For RGN_OR the outside point (5, 0) lies
  // within the bounding box but in neither square, so a result reduced to its box would fail.
  struct Case {
    int mode;
    int kind;
    POINT inside;
    POINT outside;
  } cases[] = {
      {RGN_AND, SIMPLEREGION, {3, 3}, {1, 1}},  {RGN_OR, COMPLEXREGION, {5, 5}, {5, 0}},
      {RGN_XOR, COMPLEXREGION, {1, 1}, {3, 3}}, {RGN_DIFF, COMPLEXREGION, {1, 3}, {3, 3}},
      {RGN_COPY, SIMPLEREGION, {0, 0}, {4, 4}},
  };
  for (const Case& c : cases) {
    // The output region is reused; each call replaces its former content.
    EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.kind) << c.mode;
    EXPECT_TRUE(PtInRegion(out, c.inside.x, c.inside.y)) << c.mode;
    EXPECT_FALSE(PtInRegion(out, c.outside.x, c.outside.y)) << c.mode;
  }
  CombineRgn(out, a, b, RGN_OR);
  RECT box;
  GetRgnBox(out, &box);
  EXPECT_EQ(box.right, 6);
  OffsetRgn(out, 10, 0);
  // Point (5, 5) of the union has moved to (15, 5).
  EXPECT_TRUE(PtInRegion(out, 15, 5));
  HRGN ellipse = CreateEllipticRgn(0, 0, 10, 10);
  EXPECT_TRUE(PtInRegion(ellipse, 5, 5));
  EXPECT_FALSE(PtInRegion(ellipse, 0, 0));
  EXPECT_FALSE(PtInRegion(a, 4, 0)) << "right edge excluded";
  for (HRGN r : {a, b, out, ellipse}) DeleteObject(r);
}

TEST(SurfaceDc, DrawsAtTheOriginInsideTheDeviceClip) {
  auto surface = std::make_shared<platform::Surface>(10, 8, 0xFFFFFF);
  HRGN update = CreateRectRgn(4, 3, 8, 6);  // surface coordinates
  // The DC's origin is surface pixel (2, 1), but the region stays in surface coordinates. Seen
  // from the DC it starts at (4 - 2, 3 - 1) = (2, 2) and ends at (6, 5), which is the clip box
  // checked below.
  HDC dc = platform::CreateSurfaceDC(surface, POINT{2, 1}, update);
  RECT box;
  GetClipBox(dc, &box);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.top, 2);
  EXPECT_EQ(box.right, 6);
  EXPECT_EQ(box.bottom, 5);
  // Larger than the surface on all sides, so only the device clip can limit the fill.
  RECT all{-10, -10, 20, 20};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  int black = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 10; ++x) {
      bool inside = x >= 4 && x < 8 && y >= 3 && y < 6;
      // Rows are stepped by the stride, which need not be taken as equal to the width.
      uint32_t p = surface->Pixels()[y * surface->Stride() + x];
      EXPECT_EQ(p, inside ? 0u : 0xFFFFFFu) << x << "," << y;
      black += p == 0;
    }
  }
  // The region is 4 x 3 pixels.
  EXPECT_EQ(black, 12);
  // DC point (2, 2) is surface pixel (4, 3), the first one inside the region. DC point (0, 0) is
  // surface pixel (2, 1), which the clip hides.
  EXPECT_EQ(GetPixel(dc, 2, 2), kBlack);
  EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID) << "outside the device clip";
  DeleteDC(dc);
  DeleteObject(update);
}

void SelectClipRect(HDC dc, int left, int top, int right, int bottom) {
  HRGN region = CreateRectRgn(left, top, right, bottom);
  // SelectClipRgn copies the region, so the handle can be deleted right afterwards.
  SelectClipRgn(dc, region);
  DeleteObject(region);
}

// A call that resolves the DC to its pixels and visible region and changes nothing.
void Drawn(HDC dc) { GetPixel(dc, 0, 0); }

// A DC keeps the visible region of its last drawing call: every change of the clip, the bitmap, the surface
// or its origin after a call must still reach the next one.
TEST(Clipping, ADcThatHasDrawnSeesEveryLaterChangeOfItsVisibleRegion) {
  struct Case {
    const char* what;
    bool surface;  // a 10 x 8 surface DC at origin (2, 1), else a 12 x 10 memory DC
    // A plain function pointer, so the lambdas cannot capture; the DC and the surface arrive as
    // parameters.
    void (*change)(HDC dc, platform::Surface& surface);
    RECT black;  // where a fill of everything lands (bitmap or surface pixels)
  };
  const Case cases[] = {
      {"clip region selected", false, [](HDC dc, platform::Surface&) { SelectClipRect(dc, 2, 1, 6, 5); }, {2, 1, 6, 5}},
      {"clip rectangle intersected", false, [](HDC dc, platform::Surface&) { IntersectClipRect(dc, 3, 2, 9, 8); },
       {3, 2, 9, 8}},
      {"rectangle excluded", false, [](HDC dc, platform::Surface&) { ExcludeClipRect(dc, 0, 0, 12, 5); },
       {0, 5, 12, 10}},
      {"clip region moved", false,
       [](HDC dc, platform::Surface&) {
         // The clip 2,1,6,5 moved by (3, 2) becomes 5,3,9,7. The drawing call in between makes the
         // DC work out the old region first; without it the test could pass even if the move did
         // not refresh it.
         SelectClipRect(dc, 2, 1, 6, 5);
         Drawn(dc);
         OffsetClipRgn(dc, 3, 2);
       },
       {5, 3, 9, 7}},
      {"clip region removed", false,
       [](HDC dc, platform::Surface&) {
         SelectClipRect(dc, 2, 1, 6, 5);
         Drawn(dc);
         SelectClipRgn(dc, nullptr);
       },
       {0, 0, 12, 10}},
      {"state restored", false,
       [](HDC dc, platform::Surface&) {
         SaveDC(dc);
         IntersectClipRect(dc, 1, 1, 3, 3);
         // Drawing under the 2 x 2 clip makes that the remembered region, which RestoreDC then has
         // to drop in favour of the whole bitmap.
         Drawn(dc);
         RestoreDC(dc, -1);
       },
       {0, 0, 12, 10}},
      {"larger bitmap selected", false,
       [](HDC dc, platform::Surface&) {
         // White pixels are supplied so that parts the later fill misses have a known colour and
         // count as wrong.
         static const std::vector<uint32_t> white(20 * 14, 0xFFFFFF);
         // SelectObject returns the previous 12 x 10 bitmap, which is no longer held by the DC and
         // is deleted on the spot.
         DeleteObject(SelectObject(dc, CreateBitmap(20, 14, 1, 32, white.data())));
       },
       {0, 0, 20, 14}},
      {"origin moved under a clip", true,
       [](HDC dc, platform::Surface&) {
         // The clip is given in DC coordinates and covers surface pixels 2,1 to 5,4 at first. It
         // travels with the origin, so after the move to (5, 4) it covers 5,4 to 8,7.
         IntersectClipRect(dc, 0, 0, 3, 3);
         Drawn(dc);
         platform::SetSurfaceDCOrigin(dc, POINT{5, 4});
       },
       {5, 4, 8, 7}},
      {"device clip set", true,
       [](HDC dc, platform::Surface&) {
         // This region is in surface coordinates, so the DC's origin (2, 1) does not shift it.
         HRGN region = CreateRectRgn(1, 1, 4, 4);
         platform::SetSurfaceDCClip(dc, region);
         DeleteObject(region);
       },
       {1, 1, 4, 4}},
      {"surface grown", true, [](HDC, platform::Surface& surface) { surface.Resize(14, 9); }, {0, 0, 14, 9}},
  };
  for (const Case& c : cases) {
    auto surface = std::make_shared<platform::Surface>(10, 8, 0xFFFFFF);
    HDC dc = c.surface ? platform::CreateSurfaceDC(surface, POINT{2, 1}, nullptr) : CreateCompatibleDC(nullptr);
    // The DC's initial 1 x 1 bitmap is kept, to be put back before the larger one is deleted.
    HGDIOBJ first = c.surface ? nullptr : SelectObject(dc, CreateBitmap(12, 10, 1, 32, nullptr));
    RECT all{-50, -50, 50, 50};
    // This fill does two jobs: it gives the bitmap, created without initial bits, a known colour,
    // and it is the earlier drawing call whose region must not be reused after the change.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The change comes between the two fills, so a DC still using its old region would paint the
    // black in the wrong place.
    c.change(dc, *surface);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (c.surface) {
      width = surface->Width();
      height = surface->Height();
      pixels.assign(surface->Pixels(), surface->Pixels() + static_cast<size_t>(width * height));
    } else {
      // The bitmap is asked from the DC because a case may have selected another one.
      ASSERT_TRUE(platform::BitmapPixels(static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP)), width, height,
                                         pixels));
    }
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool inside = x >= c.black.left && x < c.black.right && y >= c.black.top && y < c.black.bottom;
        // Counts both errors: pixels inside that stayed white and pixels outside that turned
        // black. One total per case keeps the output short.
        if ((pixels[static_cast<size_t>(y * width + x)] == 0) != inside) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << c.what;
    // Deletes whichever bitmap the DC holds by now, the original or its replacement.
    if (!c.surface) DeleteObject(SelectObject(dc, first));
    DeleteDC(dc);
  }
}

TEST(DeviceCaps, ScreenDepthAndDpiComeFromSettings) {
  platform::ScopedSetting dpi("screen.dpi", "120");
  platform::ScopedSetting bpp("screen.bpp", "24");
  auto surface = std::make_shared<platform::Surface>(4, 4);
  // The settings are in place before the DC is made. The reported depth is then the configured 24,
  // whatever the surface stores.
  HDC dc = platform::CreateSurfaceDC(surface, POINT{0, 0}, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 120);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 120);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
  EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
  DeleteDC(dc);
}

}  // namespace

namespace {

// Animation threads draw on window DCs while the UI thread draws too: every call locks the surface, so the
// result is the same as drawing one after the other.
TEST(SurfaceDc, TwoThreadsDrawingOnOneSurface) {
  auto surface = std::make_shared<platform::Surface>(64, 64, 0xFFFFFF);
  // Each thread makes its own DC and brush, so the surface is the only drawing target they share.
  auto worker = [&](int column, COLORREF color) {
    // The column becomes the origin, so the same 32-pixel-wide rows land in the left half for one
    // thread and in the right half for the other.
    HDC dc = platform::CreateSurfaceDC(surface, POINT{column, 0}, nullptr);
    HBRUSH brush = CreateSolidBrush(color);
    for (int i = 0; i < 200; ++i) {
      // 200 passes over 64 rows paint each row at least three times, leaving the threads plenty of
      // chances to overlap.
      RECT r{0, i % 64, 32, i % 64 + 1};
      FillRect(dc, &r, brush);
    }
    DeleteObject(brush);
    DeleteDC(dc);
  };
  std::thread a(worker, 0, kRed), b(worker, 32, kBlue);
  // Both threads have to finish before the pixels are read directly, outside any drawing call.
  a.join();
  b.join();
  EXPECT_EQ(surface->Pixels()[10 * 64 + 5], 0xFF0000u);
  EXPECT_EQ(surface->Pixels()[10 * 64 + 40], 0x0000FFu);
}

}  // namespace

namespace {

TEST(Pens, DottedPenAlternatesAndOpaqueModeFillsTheGaps) {
  Canvas c(12, 1);
  HPEN dot = CreatePen(PS_DOT, 1, kBlack);
  SelectObject(c.dc, dot);
  SetBkMode(c.dc, TRANSPARENT);
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 12, 0);
  // A dot is three pixels and so is the gap. The transparent gaps keep the white canvas.
  ExpectPicture(c, {"###...###..."}, kLegend, "dotted_transparent");
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, kRed);
  // The position is reset to 0 because the first line left it at 12. The pattern starts anew with
  // a dot, so black falls on the same pixels.
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 12, 0);
  ExpectPicture(c, {"###rrr###rrr"}, kLegend, "dotted_opaque");
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(dot);
}

TEST(Shapes, PieAndChordFillTheirParts) {
  HBRUSH red = CreateSolidBrush(kRed);
  // The upper-right quarter: from the radial through the right edge counter-clockwise to the top.
  Canvas pie(21, 21);
  SelectObject(pie.dc, red);
  // The directions run from the centre (10, 10) to the right and to the top. One point in each
  // quarter is checked, and only the upper right may be filled.
  Pie(pie.dc, 0, 0, 21, 21, 21, 10, 10, 0);
  EXPECT_EQ(pie.At(15, 5), kRed);
  EXPECT_EQ(pie.At(5, 5), kWhite);
  EXPECT_EQ(pie.At(15, 15), kWhite);
  EXPECT_EQ(pie.At(5, 15), kWhite);
  Canvas chord(21, 21);
  SelectObject(chord.dc, red);
  Chord(chord.dc, 0, 0, 21, 21, 21, 10, 10, 0);
  // The chord joins the right end to the top, roughly along x - y = 10. Point (16, 4) gives 12 and
  // lies on the arc side; (12, 8) gives 4 and lies on the centre side, where Pie would have
  // filled.
  EXPECT_EQ(chord.At(16, 4), kRed);
  EXPECT_EQ(chord.At(12, 8), kWhite) << "the chord cuts off the corner of the quarter";
  SelectObject(pie.dc, GetStockObject(WHITE_BRUSH));
  SelectObject(chord.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

}  // namespace

namespace {

// Map geometry reaches far beyond the screen (clamped to 16-bit coordinates): only the visible part counts.
TEST(Shapes, HugeShapesDrawTheirVisiblePart) {
  Canvas c(10, 10);
  const POINT big[] = {{-16384, -16384}, {16383, -16384}, {16383, 16383}, {-16384, 16383}};
  HBRUSH red = CreateSolidBrush(kRed);
  SelectObject(c.dc, red);
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  Polygon(c.dc, big, 4);
  // Red is passed as the background, so an empty box means no pixel of another colour is left.
  EXPECT_EQ(c.InkBox(kRed).right, 0) << "every pixel filled";
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  MoveToEx(c.dc, -100000, 5, nullptr);
  // The ends lie far outside even 16-bit range, yet the ten visible pixels must all be painted.
  LineTo(c.dc, 100000, 5);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(c.At(x, 5), kBlack) << x;
  HPEN wide = CreatePen(PS_SOLID, 16, kBlue);
  SelectObject(c.dc, wide);
  SelectObject(c.dc, GetStockObject(NULL_BRUSH));
  Ellipse(c.dc, -16000, -16000, 16000, 16000);
  // Checked before the rectangle is drawn, because its frame covers this pixel as well.
  EXPECT_EQ(c.At(3, 3), kRed) << "the ellipse's outline is far away and its brush is null";
  Rectangle(c.dc, 0, 0, 10, 10);
  EXPECT_EQ(c.At(0, 0), kBlue);
  EXPECT_EQ(c.At(7, 7), kBlue) << "a 16-pixel pen frame reaches 8 pixels inside";
  EXPECT_EQ(c.At(8, 1), kBlue);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(wide);
  DeleteObject(red);
}

}  // namespace

namespace {

TEST(SelectedObjects, SaveDcAndRestoreDcBringBackObjectsColoursAndClip) {
  Canvas c(4, 4);
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  int level = SaveDC(c.dc);
  // The first saved state gets level 1, and -1 below asks for the latest one.
  EXPECT_EQ(level, 1);
  SelectObject(c.dc, red);
  SetTextColor(c.dc, kGreen);
  IntersectClipRect(c.dc, 0, 0, 1, 1);
  ASSERT_TRUE(RestoreDC(c.dc, -1));
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetTextColor(c.dc), kBlack);
  HRGN probe = CreateRectRgn(0, 0, 0, 0);
  // No clip region existed when the state was saved, so restoring has to remove the later one
  // altogether.
  EXPECT_EQ(GetClipRgn(c.dc, probe), 0);
  EXPECT_TRUE(DeleteObject(red)) << "the restored state no longer holds the pen";
  // The single saved state was used up by the first restore.
  EXPECT_FALSE(RestoreDC(c.dc, -1)) << "nothing left to restore";
  DeleteObject(probe);
}

}  // namespace
