// Blits, the colour/monochrome conversion rules, the transparent-bitmap and mask sequences built on them, DIB
// round trips at every depth and DIB sections.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gdi/tests/gdi_test_support.h"

using namespace gdi_test;

namespace {

const std::map<COLORREF, char> kLegend{{kWhite, '.'}, {kBlack, '#'}, {kRed, 'r'}, {kGreen, 'g'}, {kBlue, 'b'}};

// Paints a picture given as characters ('.' white, '#' black, 'r', 'g', 'b').
void Paint(Canvas& c, const std::vector<std::string>& rows) {
  for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
    for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
      for (auto [color, ch] : kLegend) {
        if (ch == rows[y][x]) SetPixel(c.dc, x, y, color);
      }
    }
  }
}

TEST(Conversion, ColourToMonoMakesTheSourceBackgroundColourOne) {
  Canvas colour(4, 1);
  Paint(colour, {"rgbr"});
  Canvas mono(4, 1, true);
  SetBkColor(colour.dc, kRed);  // the SOURCE DC's background colour decides
  SetBkColor(mono.dc, kGreen);  // the destination's does not
  BitBlt(mono.dc, 0, 0, 4, 1, colour.dc, 0, 0, SRCCOPY);
  ExpectPicture(mono, {".##."}, kLegend, "colour_to_mono");
}

TEST(Conversion, MonoToColourUsesTheDestinationTextAndBackgroundColours) {
  Canvas mono(4, 1, true);
  Paint(mono, {".#.#"});
  Canvas colour(4, 1);
  SetTextColor(colour.dc, kRed);   // 0 bits
  SetBkColor(colour.dc, kBlue);    // 1 bits
  SetTextColor(mono.dc, kGreen);   // the source DC's colours play no part
  SetBkColor(mono.dc, kGreen);
  BitBlt(colour.dc, 0, 0, 4, 1, mono.dc, 0, 0, SRCCOPY);
  ExpectPicture(colour, {"brbr"}, kLegend, "mono_to_colour");
}

// The classic transparent blit: a mask from the key colour, the sprite's key pixels blackened, the destination
// punched with the mask (SRCAND) and the sprite merged in (SRCPAINT).
TEST(Transparency, MaskSequenceWithSrcAndAndSrcPaint) {
  Canvas sprite(4, 3);
  Paint(sprite, {"grrg", "rbbr", "grrg"});  // green is the key colour
  Canvas mask(4, 3, true);
  SetBkColor(sprite.dc, kGreen);
  BitBlt(mask.dc, 0, 0, 4, 3, sprite.dc, 0, 0, SRCCOPY);
  ExpectPicture(mask, {".##.", "####", ".##."}, kLegend, "mask");

  // Key pixels of the sprite to black: mask 1 -> background (black), 0 -> text (white), ANDed.
  SetBkColor(sprite.dc, kBlack);
  SetTextColor(sprite.dc, kWhite);
  BitBlt(sprite.dc, 0, 0, 4, 3, mask.dc, 0, 0, SRCAND);
  ExpectPicture(sprite, {"#rr#", "rbbr", "#rr#"}, kLegend, "sprite_blackened");

  Canvas dest(4, 3, false, kBlue);
  SetBkColor(dest.dc, kWhite);
  SetTextColor(dest.dc, kBlack);
  BitBlt(dest.dc, 0, 0, 4, 3, mask.dc, 0, 0, SRCAND);
  ExpectPicture(dest, {"b##b", "####", "b##b"}, kLegend, "dest_punched");
  BitBlt(dest.dc, 0, 0, 4, 3, sprite.dc, 0, 0, SRCPAINT);
  ExpectPicture(dest, {"brrb", "rbbr", "brrb"}, kLegend, "transparent_result");
}

TEST(Transparency, DSnaClearsTheDestinationWhereTheMaskIsSet) {
  Canvas mask(3, 1, true);
  Paint(mask, {".#."});
  Canvas dest(3, 1, false, kRed);
  // Mask 1 -> background white, so D AND NOT S clears it; mask 0 -> text black keeps D.
  BitBlt(dest.dc, 0, 0, 3, 1, mask.dc, 0, 0, DSna);
  ExpectPicture(dest, {"#r#"}, kLegend, "dsna");
}

TEST(Transparency, TransparentBltLeavesTheKeyColourOut) {
  Canvas sprite(3, 1);
  Paint(sprite, {"grg"});
  Canvas dest(3, 1, false, kBlue);
  TransparentBlt(dest.dc, 0, 0, 3, 1, sprite.dc, 0, 0, 3, 1, kGreen);
  ExpectPicture(dest, {"brb"}, kLegend, "transparent_blt");
}

TEST(Rop3, EveryCodeFollowsItsTruthTable) {
  // Pattern, source and destination each take both values in one of eight pixels.
  for (unsigned table = 0; table < 256; ++table) {
    DWORD rop = table << 16;
    Canvas src(8, 1), dest(8, 1);
    HBRUSH pattern_brush = nullptr;
    for (int i = 0; i < 8; ++i) {
      SetPixel(src.dc, i, 0, (i & 2) ? kWhite : kBlack);
      SetPixel(dest.dc, i, 0, (i & 1) ? kWhite : kBlack);
    }
    // A pattern brush whose columns 4..7 are white: with the default colours 1 bits draw white.
    WORD rows[8];
    for (WORD& r : rows) r = 0x0F;
    HBITMAP bits = CreateBitmap(8, 8, 1, 1, rows);
    pattern_brush = CreatePatternBrush(bits);
    HGDIOBJ old = SelectObject(dest.dc, pattern_brush);
    BitBlt(dest.dc, 0, 0, 8, 1, src.dc, 0, 0, rop);
    for (int i = 0; i < 8; ++i) {
      bool expected = (table >> i) & 1;
      EXPECT_EQ(dest.At(i, 0), expected ? kWhite : kBlack) << "rop table " << table << " index " << i;
    }
    SelectObject(dest.dc, old);
    DeleteObject(pattern_brush);
    DeleteObject(bits);
  }
}

TEST(Blits, PatBltAndStretchBltWithNegativeSourceOrigin) {
  Canvas c(4, 2);
  HBRUSH red = CreateSolidBrush(kRed);
  SelectObject(c.dc, red);
  PatBlt(c.dc, 1, 0, 2, 2, PATCOPY);
  PatBlt(c.dc, 0, 1, 4, 1, DSTINVERT);
  ExpectPicture(c, {".rr.", "#gg#"}, {{kWhite, '.'}, {kBlack, '#'}, {kRed, 'r'}, {RGB(0, 255, 255), 'g'}},
                "patblt");
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);

  Canvas src(2, 2);
  Paint(src, {"rg", "bb"});
  Canvas dest(4, 4);
  // The source rectangle starts outside the bitmap: only the part that exists is drawn, scaled by 2.
  StretchBlt(dest.dc, 0, 0, 4, 4, src.dc, -1, -1, 2, 2, SRCCOPY);
  ExpectPicture(dest, {"....", "....", "..rr", "..rr"}, kLegend, "stretch_negative_origin");
  Canvas mirrored(2, 2);
  // A negative width spans [x + width, x).
  StretchBlt(mirrored.dc, 2, 0, -2, 2, src.dc, 0, 0, 2, 2, SRCCOPY);
  ExpectPicture(mirrored, {"gr", "bb"}, kLegend, "stretch_mirror");
}

TEST(Blits, UnstretchedCopyFromPartlyOutsideTheSource) {
  Canvas src(2, 2);
  Paint(src, {"rg", "bb"});
  Canvas dest(4, 3);
  BitBlt(dest.dc, 0, 0, 4, 3, src.dc, -1, 0, SRCCOPY);
  ExpectPicture(dest, {".rg.", ".bb.", "...."}, kLegend, "bitblt_partly_outside");
  // A 3 x 3 tile surface read at an offset, as the motion surface does.
  Canvas tiles(6, 6);
  SetPixel(tiles.dc, 4, 5, kRed);
  Canvas view(2, 2);
  BitBlt(view.dc, 0, 0, 2, 2, tiles.dc, 3, 4, SRCCOPY);
  ExpectPicture(view, {"..", ".r"}, kLegend, "bitblt_offset");
}

// A window-sized copy (large enough to be written past the caches) leaves every pixel a plain copy leaves: from
// an odd column into an odd one (the rows' stores start unaligned), an odd width, the pixels around it untouched.
TEST(Blits, WindowSizedCopyMovesEveryPixel) {
  constexpr int kWidth = 700, kHeight = 420;  // 294,000 pixels
  std::vector<uint32_t> pattern(static_cast<size_t>(kWidth) * kHeight);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  HBITMAP source_bitmap = platform::CreateBitmapFromPixels(kWidth, kHeight, pattern.data());
  ASSERT_NE(source_bitmap, nullptr);
  HDC source = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(source, source_bitmap);
  Canvas dest(kWidth + 8, kHeight + 2);
  ASSERT_TRUE(BitBlt(dest.dc, 3, 1, kWidth - 1, kHeight, source, 1, 0, SRCCOPY));
  SelectObject(source, old);
  DeleteDC(source);
  DeleteObject(source_bitmap);

  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(platform::BitmapPixels(dest.bitmap, width, height, pixels));
  ASSERT_EQ(width, kWidth + 8);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool copied = y >= 1 && y < kHeight + 1 && x >= 3 && x < kWidth + 2;
      const uint32_t expected =
          copied ? pattern[static_cast<size_t>(y - 1) * kWidth + (x - 2)] : 0xFFFFFF;
      ASSERT_EQ(pixels[static_cast<size_t>(y) * width + x], expected) << "at " << x << "," << y;
    }
  }
}

TEST(Blits, OverlappingBlitWithinOneBitmap) {
  Canvas c(4, 1);
  Paint(c, {"rgb."});
  BitBlt(c.dc, 1, 0, 3, 1, c.dc, 0, 0, SRCCOPY);
  ExpectPicture(c, {"rrgb"}, kLegend, "overlap");
}

// A DIB of `bpp` bits holding the four corner colours of a 5 x 3 picture, with a palette for low depths.
struct TestDib {
  std::vector<uint8_t> info;
  std::vector<uint8_t> bits;
  BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(info.data()); }
};

// Colours exactly representable at every depth (5-bit channels expand 0 and 31 to 0 and 255).
const COLORREF kDibColors[4] = {kRed, kGreen, kBlue, kWhite};

TestDib MakeDib(int bpp, bool top_down, DWORD compression) {
  TestDib dib;
  int palette = bpp <= 8 ? (1 << bpp) : 0;
  int masks = compression == BI_BITFIELDS ? 3 : 0;
  dib.info.assign(sizeof(BITMAPINFOHEADER) + 4 * static_cast<size_t>(palette + masks), 0);
  BITMAPINFOHEADER& h = dib.Info()->bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = 5;
  h.biHeight = top_down ? -3 : 3;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bpp);
  h.biCompression = compression;
  uint8_t* table = dib.info.data() + sizeof(BITMAPINFOHEADER);
  if (bpp == 1) {
    const uint8_t bw[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    std::memcpy(table, bw, 8);
  } else if (palette) {
    for (int i = 0; i < 4; ++i) {
      RGBQUAD q{GetBValue(kDibColors[i]), GetGValue(kDibColors[i]), GetRValue(kDibColors[i]), 0};
      std::memcpy(table + 4 * i, &q, 4);
    }
  }
  if (masks) {
    uint32_t m[3] = {0xF800, 0x07E0, 0x001F};
    if (bpp == 32) {
      m[0] = 0x00FF0000;
      m[1] = 0x0000FF00;
      m[2] = 0x000000FF;
    }
    std::memcpy(table, m, 12);
  }
  size_t stride = ((5 * static_cast<size_t>(bpp) + 31) / 32) * 4;
  dib.bits.assign(stride * 3, 0);
  return dib;
}

TEST(Dibs, RoundTripAtEveryDepthAndOrientation) {
  struct Case {
    int bpp;
    DWORD compression;
  } cases[] = {{1, BI_RGB}, {2, BI_RGB},  {4, BI_RGB},       {8, BI_RGB},
               {16, BI_RGB}, {16, BI_BITFIELDS}, {24, BI_RGB}, {32, BI_RGB}, {32, BI_BITFIELDS}};
  for (const Case& k : cases) {
    for (bool top_down : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.bpp << " bpp, compression " << k.compression
                                      << (top_down ? ", top-down" : ", bottom-up"));
      // Draw a picture, read it as a DIB, write that DIB into a fresh bitmap, compare.
      Canvas source(5, 3);
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
          COLORREF color = k.bpp == 1 ? ((x + y) % 2 ? kWhite : kBlack) : kDibColors[(x + 2 * y) % 4];
          SetPixel(source.dc, x, y, color);
        }
      }
      TestDib dib = MakeDib(k.bpp, top_down, k.compression);
      ASSERT_EQ(GetDIBits(source.dc, source.bitmap, 0, 3, dib.bits.data(), dib.Info(), DIB_RGB_COLORS), 3);
      EXPECT_EQ(dib.Info()->bmiHeader.biHeight, top_down ? -3 : 3);
      Canvas copy(5, 3);
      ASSERT_EQ(SetDIBits(copy.dc, copy.bitmap, 0, 3, dib.bits.data(), dib.Info(), DIB_RGB_COLORS), 3);
      EXPECT_EQ(copy.Rows(kLegend), source.Rows(kLegend));
      // The same bits through StretchDIBits land the same way up.
      Canvas drawn(5, 3);
      StretchDIBits(drawn.dc, 0, 0, 5, 3, 0, 0, 5, 3, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY);
      EXPECT_EQ(drawn.Rows(kLegend), source.Rows(kLegend));
    }
  }
}

TEST(Dibs, GetDIBitsDescribesTheBitmapWhenAskedForNoBits) {
  Canvas c(7, 5);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  ASSERT_NE(GetDIBits(c.dc, c.bitmap, 0, 5, nullptr, &info, DIB_RGB_COLORS), 0);
  EXPECT_EQ(info.bmiHeader.biWidth, 7);
  EXPECT_EQ(info.bmiHeader.biHeight, 5);
  EXPECT_EQ(info.bmiHeader.biBitCount, 32);
  EXPECT_EQ(info.bmiHeader.biSizeImage, 7u * 4u * 5u);
}

TEST(Dibs, BottomUpRowsArePaddedAndStoredLastRowFirst) {
  TestDib dib = MakeDib(24, false, BI_RGB);
  // Stride 16 bytes for 5 pixels of 3 bytes; the first stored row is the bottom one.
  ASSERT_EQ(dib.bits.size(), 48u);
  dib.bits[0] = 0xFF;  // blue channel of bottom-left pixel
  Canvas c(5, 3, false, kBlack);
  SetDIBits(c.dc, c.bitmap, 0, 3, dib.bits.data(), dib.Info(), DIB_RGB_COLORS);
  EXPECT_EQ(c.At(0, 2), kBlue);
  EXPECT_EQ(c.At(0, 0), kBlack);
}

TEST(Dibs, CreateDIBitmapFollowsTheDcAndMonochromeMasksReadAsBlackAndWhite) {
  TestDib dib = MakeDib(1, true, BI_RGB);
  dib.bits[0] = 0x80;  // first pixel white
  Canvas screen_like(1, 1);
  HBITMAP colour = CreateDIBitmap(screen_like.dc, &dib.Info()->bmiHeader, CBM_INIT, dib.bits.data(), dib.Info(),
                                  DIB_RGB_COLORS);
  BITMAP bm{};
  GetObject(colour, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 5);
  EXPECT_EQ(bm.bmHeight, 3);
  EXPECT_NE(bm.bmBitsPixel, 1);
  HDC fresh = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateDIBitmap(fresh, &dib.Info()->bmiHeader, CBM_INIT, dib.bits.data(), dib.Info(), DIB_RGB_COLORS);
  GetObject(mono, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1) << "compatible with a fresh memory DC means monochrome";
  HGDIOBJ old = SelectObject(fresh, mono);
  EXPECT_EQ(GetPixel(fresh, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(fresh, 1, 0), kBlack);
  SelectObject(fresh, old);
  DeleteDC(fresh);
  DeleteObject(mono);
  DeleteObject(colour);
}

TEST(Dibs, DibSectionBitsAndDrawingStayInStep) {
  TestDib dib = MakeDib(16, true, BI_RGB);
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, dib.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(section);
  ASSERT_TRUE(bits);
  auto* words = static_cast<uint16_t*>(bits);
  words[1] = 0x7C00;  // pixel (1, 0) red in 5-5-5
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, section);
  EXPECT_EQ(GetPixel(dc, 1, 0), kRed);
  RECT r{0, 1, 5, 2};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  size_t stride_words = 6;  // 10 bytes padded to 12
  EXPECT_EQ(words[stride_words + 2], 0x7FFF) << "drawing reaches the caller's bits";
  DIBSECTION ds{};
  ASSERT_EQ(GetObject(section, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  EXPECT_EQ(ds.dsBmih.biBitCount, 16);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(section);
}

TEST(Bitmaps, SelectingIntoSecondDcFailsAndGetObjectGivesSize) {
  HBITMAP b = CreateBitmap(7, 3, 1, 32, nullptr);
  HDC one = CreateCompatibleDC(nullptr);
  HDC two = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(one, b);
  EXPECT_EQ(SelectObject(two, b), nullptr) << "a bitmap is selected into one DC at a time";
  EXPECT_FALSE(DeleteObject(b));
  BITMAP bm{};
  GetObject(b, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 7);
  EXPECT_EQ(bm.bmHeight, 3);
  SelectObject(one, old);
  EXPECT_TRUE(DeleteObject(b));
  DeleteDC(one);
  DeleteDC(two);
}

}  // namespace
