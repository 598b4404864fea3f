// Fonts and text: face mapping, sizes from LOGFONT heights and LOGPIXELSY, extents, rotated text, text output
// modes and DrawText formatting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/font_engine.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/tests/gdi_test_support.h"
#include "platform/kernel/settings.h"

using namespace gdi_test;

namespace {

// Checks fonts and text by measured numbers and drawn pixels, mostly through the public GDI calls
// and, for the file mapping and the glyph cache, through the font engine itself. The usual path
// builds a font from a LOGFONT, selects it into a canvas, measures or draws a string, and reads
// the canvas back as an ink box, single pixels or a snapshot. Expected values come mainly from
// extents and metrics of the same font, or from a second drawing made another way, so few pixel
// positions are fixed. A font is selected out of its canvas before it is deleted, so the order of
// the closing calls matters.
HFONT MakeFont(const char* face, LONG height, LONG weight = FW_NORMAL, LONG escapement = 0) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfEscapement = escapement;
  lf.lfOrientation = escapement;
  lf.lfQuality = ANTIALIASED_QUALITY;
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

// Returns the bare file name the engine picks. Widening char by char suits ASCII names only, and
// the name must be shorter than LF_FACESIZE because the loop has no bound of its own. A path
// without a slash comes back whole, since npos + 1 is 0.
std::string FileOf(const char* face, LONG weight, BYTE italic) {
  LOGFONTW lf{};
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  for (int i = 0; face[i]; ++i) lf.lfFaceName[i] = static_cast<WCHAR>(face[i]);
  std::string path = platform::gdi::FontFileFor(lf);
  return path.substr(path.rfind('/') + 1);
}

// Pins the face table by weight and slant. "ARIAL" shows that case is ignored, and the two
// similarly named Sans Serif faces go to different families, whose slanted files are also named
// differently (Italic and BoldOblique).
TEST(Fonts, FacesMapToTheFixedFiles) {
  struct Case {
    const char* face;
    LONG weight;
    BYTE italic;
    const char* file;
  } cases[] = {
      {"Arial", FW_NORMAL, 0, "LiberationSans-Regular.ttf"},
      {"ARIAL", FW_BOLD, 0, "LiberationSans-Bold.ttf"},
      {"MS Sans Serif", FW_NORMAL, 1, "LiberationSans-Italic.ttf"},
      {"Verdana", FW_NORMAL, 0, "DejaVuSans.ttf"},
      {"Microsoft Sans Serif", FW_BOLD, 1, "DejaVuSans-BoldOblique.ttf"},
      {"WingDings", FW_NORMAL, 0, "LiberationSans-Regular.ttf"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileOf(c.face, c.weight, c.italic), c.file) << c.face;
}

// A font's glyph cache stays within its count and its bytes however many glyphs a program draws, and a glyph
// rendered again after the cache started over is the same.
TEST(Fonts, GlyphCacheStaysWithinItsBoundsAndRendersAlike) {
  using platform::gdi::RealizedFont;
  struct Case {
    LONG height;  // sizes no other test realises, so each font starts with an empty cache
    size_t glyphs;
  };
  const Case cases[] = {
      {-23, RealizedFont::kMaxCachedGlyphs + 100},  // many small glyphs: the count bounds the cache
      {-700, 40},                                   // a few large ones: the bytes do
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    LOGFONTW log{};
    log.lfHeight = c.height;
    log.lfQuality = ANTIALIASED_QUALITY;
    // Realize and Render are called here without the public API around them, which otherwise takes
    // this lock, so the test holds it for the whole case.
    std::lock_guard lock(platform::gdi::GdiMutex());
    const std::shared_ptr<RealizedFont> font = platform::gdi::Realize(log, 96);
    ASSERT_TRUE(font->Valid());
    // Kept as a copy, because the loop below makes the cache start over and a reference into it
    // could not be relied on for the comparison at the end.
    const platform::gdi::Glyph first = font->Render(U'A', false);
    ASSERT_GT(first.width, 0);
    bool started_over = false;
    for (size_t k = 0; k < c.glyphs; ++k) {
      const size_t before = font->CachedGlyphs();
      font->Render(static_cast<char32_t>(U'B' + k), false);
      // Each k asks for a code point not drawn before in this loop, so the count should grow by
      // one. A count that stays or drops means the cache was emptied on the way.
      started_over = started_over || font->CachedGlyphs() <= before;
      EXPECT_LE(font->CachedGlyphs(), RealizedFont::kMaxCachedGlyphs);
      EXPECT_LE(font->CachedCoverageBytes(), RealizedFont::kMaxCachedCoverageBytes);
    }
    // Without this the limits above could hold simply because too few glyphs were drawn to reach
    // them.
    EXPECT_TRUE(started_over);
    const platform::gdi::Glyph& again = font->Render(U'A', false);
    EXPECT_EQ(again.left, first.left);
    EXPECT_EQ(again.top, first.top);
    EXPECT_EQ(again.width, first.width);
    EXPECT_EQ(again.height, first.height);
    EXPECT_EQ(again.coverage, first.coverage);
  }
}

TEST(Fonts, NegativeHeightIsTheCharacterHeightAndPositiveTheCell) {
  Canvas c(10, 10);
  HFONT negative = MakeFont("Arial", -20);
  HGDIOBJ old = SelectObject(c.dc, negative);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(c.dc, &tm));
  // Internal leading is the cell height less the em size, so the difference gives back the em: a
  // height of -20 must yield exactly 20.
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  HFONT positive = MakeFont("Arial", 20);
  SelectObject(c.dc, positive);
  GetTextMetricsA(c.dc, &tm);
  // A positive height asks for ascent plus descent together; one pixel of slack allows for
  // rounding to whole pixels.
  EXPECT_NEAR(tm.tmHeight, 20, 1);
  char face[LF_FACESIZE];
  GetTextFaceA(c.dc, LF_FACESIZE, face);
  // The reported face is the name from the LOGFONT, not that of the font file it maps to.
  EXPECT_STREQ(face, "Arial");
  SelectObject(c.dc, old);
  DeleteObject(negative);
  DeleteObject(positive);
}

// Measures the same string at two resolutions, first with a font sized in points by the caller,
// then with one font that stays selected while the setting changes.
TEST(Fonts, ExtentsScaleWithLogPixelsY) {
  SIZE at96{}, at192{};
  for (int dpi : {96, 192}) {
    platform::ScopedSetting setting("screen.dpi", std::to_string(dpi));
    Canvas c(10, 10);
    // Ten points give 13 pixels at 96 dpi (13.33 rounded) and 27 at 192 (26.67 rounded). The ratio
    // is 2.08 rather than 2, which the tolerance of 0.1 below has to admit.
    HFONT font = MakeFont("Arial", -MulDiv(10, GetDeviceCaps(c.dc, LOGPIXELSY), 72));
    HGDIOBJ old = SelectObject(c.dc, font);
    GetTextExtentPoint32A(c.dc, "Navigation", 10, dpi == 96 ? &at96 : &at192);
    SelectObject(c.dc, old);
    DeleteObject(font);
  }
  ASSERT_GT(at96.cx, 0);
  EXPECT_NEAR(static_cast<double>(at192.cx) / at96.cx, 2.0, 0.1);
  EXPECT_NEAR(static_cast<double>(at192.cy) / at96.cy, 2.0, 0.1);
  // A font of the default height (8 points) kept selected follows a change of the setting at once.
  Canvas c(10, 10);
  // Height 0 leaves the size to the engine, which depends on the dpi. The font remembers the dpi
  // it was realized for and is realized again at the next use when that differs, so no reselection
  // is needed between the two measurements.
  HFONT font = MakeFont("Arial", 0);
  HGDIOBJ old = SelectObject(c.dc, font);
  SIZE kept96{}, kept192{};
  {
    platform::ScopedSetting setting("screen.dpi", "96");
    GetTextExtentPoint32A(c.dc, "Navigation", 10, &kept96);
  }
  {
    platform::ScopedSetting setting("screen.dpi", "192");
    GetTextExtentPoint32A(c.dc, "Navigation", 10, &kept192);
  }
  SelectObject(c.dc, old);
  DeleteObject(font);
  ASSERT_GT(kept96.cx, 0);
  // Eight points are 10.67 pixels at 96 dpi and 21.33 at 192; neither is whole, so rounding can
  // move the ratio further from 2 than in the first half.
  EXPECT_NEAR(static_cast<double>(kept192.cx) / kept96.cx, 2.0, 0.15);
}

TEST(Fonts, BoldIsWiderAndWideAndNarrowTextsAgree) {
  Canvas c(10, 10);
  HFONT regular = MakeFont("Arial", -12);
  HFONT bold = MakeFont("Arial", -12, FW_BOLD);
  SIZE r{}, b{}, w{};
  HGDIOBJ old = SelectObject(c.dc, regular);
  // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
  // and "e" is one. The count is 9 letters, the sharp s and the e, 11 in both encodings.
  GetTextExtentPoint32A(c.dc, "Hauptstra\xDF" "e", 11, &r);
  GetTextExtentPoint32W(c.dc, u"Hauptstra\u00DFe", 11, &w);
  SelectObject(c.dc, bold);
  GetTextExtentPoint32A(c.dc, "Hauptstra\xDF" "e", 11, &b);
  EXPECT_EQ(r.cx, w.cx) << "1252 and UTF-16 texts measure alike";
  EXPECT_GT(b.cx, r.cx);
  SelectObject(c.dc, old);
  DeleteObject(regular);
  DeleteObject(bold);
}

// Covers the three results of the call: running widths, the number of characters that fit, and the
// size of the whole string.
TEST(Text, ExtentExReportsFitAndCumulativeWidths) {
  Canvas c(10, 10);
  HFONT font = MakeFont("Arial", -12);
  HGDIOBJ old = SelectObject(c.dc, font);
  const WCHAR* text = u"abcdefgh";
  int widths[8] = {};
  SIZE all{};
  // With no fit pointer the maximum extent is ignored, so the 0 cuts nothing and all eight running
  // widths are written.
  ASSERT_TRUE(GetTextExtentExPointW(c.dc, text, 8, 0, nullptr, widths, &all));
  EXPECT_EQ(widths[7], all.cx);
  for (int i = 1; i < 8; ++i) EXPECT_GT(widths[i], widths[i - 1]);
  int fit = -1;
  // widths[4] is the total after the fifth character. The limit is inclusive, so this value fits
  // five, and one pixel less fits four.
  int limit = widths[4];  // exactly five characters
  GetTextExtentExPointW(c.dc, text, 8, limit, &fit, nullptr, &all);
  EXPECT_EQ(fit, 5);
  GetTextExtentExPointW(c.dc, text, 8, limit - 1, &fit, nullptr, &all);
  EXPECT_EQ(fit, 4);
  SetTextCharacterExtra(c.dc, 2);
  SIZE spaced{};
  GetTextExtentPoint32W(c.dc, text, 8, &spaced);
  // The extra space is added after each character, the last included: 8 times 2 is 16. It is set
  // only now because it would have changed the widths measured above.
  EXPECT_EQ(spaced.cx, widths[7] + 16);
  SelectObject(c.dc, old);
  DeleteObject(font);
}

TEST(Text, TextOutDrawsInTextColourWithOpaqueOrTransparentBackground) {
  Canvas c(60, 20, false, kBlue);
  HFONT font = MakeFont("Arial", -14, FW_BOLD);
  HGDIOBJ old = SelectObject(c.dc, font);
  SetTextColor(c.dc, kBlack);
  SetBkMode(c.dc, TRANSPARENT);
  TextOutA(c.dc, 2, 2, "Hi", 2);
  RECT ink = c.InkBox(kBlue);
  EXPECT_GE(ink.left, 2);
  EXPECT_GE(ink.top, 2);
  EXPECT_GT(ink.right, ink.left);
  // Fully covered pixels take exactly the text colour (the stems of "H"); edges blend with the background.
  bool exact = false;
  for (int y = ink.top; y < ink.bottom; ++y) {
    // Full coverage stores the text colour without blending, so an exact match is expected
    // somewhere inside a bold stem.
    for (int x = ink.left; x < ink.right; ++x) exact = exact || c.At(x, y) == kBlack;
  }
  EXPECT_TRUE(exact) << c.Dump("textout");
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, kWhite);
  TextOutA(c.dc, 30, 2, "Hi", 2);
  // (30, 2) is the upper left corner of the text cell, where "H" has no ink, so it shows the
  // background fill alone.
  EXPECT_EQ(c.At(30, 2), kWhite) << "opaque mode fills the character cell";
  SelectObject(c.dc, old);
  DeleteObject(font);
}

// Text without a background blends every pixel with what lies under it alone: on stripes of two colours each pixel
// is what a canvas of its stripe's colour gets, whichever colour the glyphs meet first, the ink they were drawn in
// before, or the background drawn on before.
TEST(Text, TransparentTextBlendsEachPixelWithItsOwnBackground) {
  // Three-pixel stripes are narrower than typical glyphs of this size, so a single glyph crosses
  // both colours. That reaches both ways of blending: the cached table for one background colour,
  // and the direct blend for a pixel of another colour.
  constexpr int kWidth = 130, kHeight = 24, kStripe = 3;
  const COLORREF backgrounds[] = {RGB(240, 236, 220), RGB(20, 60, 140)};
  HFONT font = MakeFont("Arial", -15);
  // Draws the string on a fresh canvas and returns its pixels. The canvas starts in the colour of
  // `first_stripe`; if striped, the other colour is painted over the stripes at x = 3, 9, 15 and
  // so on.
  const auto draw = [&](COLORREF ink, int first_stripe, bool striped) {
    Canvas c(kWidth, kHeight, false, backgrounds[first_stripe]);
    for (int x = kStripe; striped && x < kWidth; x += 2 * kStripe) {
      const RECT stripe{x, 0, x + kStripe, kHeight};
      HBRUSH brush = CreateSolidBrush(backgrounds[1 - first_stripe]);
      FillRect(c.dc, &stripe, brush);
      DeleteObject(brush);
    }
    SetBkMode(c.dc, TRANSPARENT);
    SetTextColor(c.dc, ink);
    HGDIOBJ old = SelectObject(c.dc, font);
    TextOutA(c.dc, 3, 3, "Bayreuth Nord 42 AVWg", 21);
    SelectObject(c.dc, old);
    return c.Snapshot();
  };
  for (const COLORREF ink : {RGB(0, 0, 0), RGB(200, 30, 30)}) {
    const std::vector<COLORREF> plain[] = {draw(ink, 0, false), draw(ink, 1, false)};
    // The sum of both inks less the current one is the other ink. If both gave the same picture,
    // the comparisons below would prove nothing.
    ASSERT_NE(plain[0], draw(RGB(0, 0, 0) + RGB(200, 30, 30) - ink, 0, false)) << "the ink shows";
    // The blend table holds one pair of ink and background at a time. Other pairs have been drawn
    // since plain[0], so pixels left over from them would show here.
    EXPECT_EQ(draw(ink, 0, false), plain[0]) << "drawn again after the other background";
    for (int first = 0; first < 2; ++first) {
      const std::vector<COLORREF> striped = draw(ink, first, true);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          // Even stripes have the starting colour and odd ones the other: x = 4 lies in stripe 1
          // and is compared with the plain canvas of colour 1 - first.
          const int colour = (x / kStripe) % 2 == 0 ? first : 1 - first;
          const size_t at = static_cast<size_t>(y) * kWidth + static_cast<size_t>(x);
          ASSERT_EQ(striped[at], plain[colour][at]) << "pixel " << x << "," << y << " first stripe " << first;
        }
      }
    }
  }
  DeleteObject(font);
}

TEST(Text, TextAtTheEndsOfTheCoordinateRangeDrawsNothing) {
  // Labels of far-away objects reach the text calls with extreme coordinates: nothing is drawn, nothing overflows.
  Canvas c(20, 20, false, kBlue);
  HFONT font = MakeFont("Arial", -14, FW_BOLD);
  HGDIOBJ old = SelectObject(c.dc, font);
  SetBkMode(c.dc, TRANSPARENT);
  // The first two points are extreme on both axes; the third has a visible y, so only its x can
  // keep the text off the canvas.
  for (const POINT at : {POINT{INT32_MAX - 3, INT32_MAX - 3}, POINT{INT32_MIN, INT32_MIN}, POINT{INT32_MAX, 2}}) {
    TextOutA(c.dc, at.x, at.y, "Hi", 2);
  }
  const RECT ink = c.InkBox(kBlue);
  // An ink box with left at or beyond right is empty.
  EXPECT_GE(ink.left, ink.right) << c.Dump("far text");
  SelectObject(c.dc, old);
  DeleteObject(font);
}

TEST(Text, AlignmentMovesTheReferencePoint) {
  Canvas c(100, 40);
  HFONT font = MakeFont("Arial", -16);
  HGDIOBJ old = SelectObject(c.dc, font);
  SetBkMode(c.dc, TRANSPARENT);
  SIZE size{};
  GetTextExtentPoint32A(c.dc, "Ende", 4, &size);
  // The reference point becomes the lower right corner of the cell, so the ink must end by x = 90
  // and y = 35 and reach back no further than the measured width.
  SetTextAlign(c.dc, TA_RIGHT | TA_BOTTOM);
  TextOutA(c.dc, 90, 35, "Ende", 4);
  RECT ink = c.InkBox(kWhite);
  EXPECT_LE(ink.right, 90);
  EXPECT_GE(ink.left, 90 - size.cx);
  EXPECT_LE(ink.bottom, 35);
  EXPECT_GT(ink.bottom, 35 - size.cy);
  SelectObject(c.dc, old);
  DeleteObject(font);
}

// Text rotated by 90 degrees runs upwards from its origin: the ink is as tall as the unrotated extent is wide,
// and the extent itself is still measured unrotated.
TEST(Text, RotatedTextTurnsAboutItsOrigin) {
  Canvas c(60, 120);
  // Escapement counts tenths of a degree, so 900 is a quarter turn.
  HFONT font = MakeFont("Arial", -16, FW_NORMAL, 900);
  HGDIOBJ old = SelectObject(c.dc, font);
  SetBkMode(c.dc, TRANSPARENT);
  SIZE size{};
  GetTextExtentPoint32A(c.dc, "Rotated", 7, &size);
  EXPECT_GT(size.cx, size.cy) << "extents are unrotated";
  TextOutA(c.dc, 10, 110, "Rotated", 7);
  RECT ink = c.InkBox(kWhite);
  int ink_w = ink.right - ink.left, ink_h = ink.bottom - ink.top;
  EXPECT_GT(ink_h, ink_w) << c.Dump("rotated");
  // The ink now runs vertically along the text's length; the slack covers the blank space beside
  // the first and last glyphs, which the extent includes.
  EXPECT_NEAR(ink_h, size.cx, 4);
  EXPECT_LE(ink.bottom, 111) << "upwards from the origin";
  EXPECT_GE(ink.left, 10) << "TA_TOP: the glyphs hang to the right of an upward baseline";
  EXPECT_LE(ink.right, 10 + size.cy + 1);
  SelectObject(c.dc, old);
  DeleteObject(font);
}

TEST(Text, ExtTextOutOpaqueAndClipped) {
  Canvas c(40, 20);
  HFONT font = MakeFont("Arial", -14);
  HGDIOBJ old = SelectObject(c.dc, font);
  SetBkColor(c.dc, kRed);
  RECT r{5, 5, 15, 15};
  // The text starts at y = 3, above the rectangle, and four W's are wider than its ten pixels, so
  // clipping has work to do at the top and on the right.
  ExtTextOutW(c.dc, 5, 3, ETO_OPAQUE | ETO_CLIPPED, &r, u"WWWW", 4, nullptr);
  // Row 14 is the last inside, as the bottom edge 15 is exclusive; x = 4 in the next check is the
  // first column outside on the left.
  EXPECT_EQ(c.At(5, 14), kRed);
  EXPECT_EQ(c.At(4, 10), kWhite);
  RECT ink = c.InkBox(kWhite);
  EXPECT_GE(ink.left, 5);
  EXPECT_LE(ink.right, 15) << "ETO_CLIPPED keeps glyphs inside the rectangle";
  EXPECT_GE(ink.top, 5);
  SelectObject(c.dc, old);
  DeleteObject(font);
}

TEST(Text, ExtTextOutAdvancesByTheGivenWidths) {
  Canvas c(80, 20);
  HFONT font = MakeFont("Arial", -12);
  HGDIOBJ old = SelectObject(c.dc, font);
  SetBkMode(c.dc, TRANSPARENT);
  // These values replace the font's own advances, putting the pens at 0, 30 and 60. The last
  // stroke must therefore end beyond 60, and columns 15 and 45 lie midway between strokes.
  const INT dx[3] = {30, 30, 30};
  ExtTextOutW(c.dc, 0, 0, 0, nullptr, u"III", 3, dx);
  // Three thin strokes 30 pixels apart: ink in each of the three columns, nothing between.
  RECT ink = c.InkBox(kWhite);
  EXPECT_LT(ink.left, 10);
  EXPECT_GE(ink.right, 61);
  EXPECT_LE(ink.right, 70);
  bool gap_clean = true;
  for (int y = 0; y < 20; ++y) gap_clean = gap_clean && c.At(15, y) == kWhite && c.At(45, y) == kWhite;
  EXPECT_TRUE(gap_clean) << c.Dump("lpdx");
  SelectObject(c.dc, old);
  DeleteObject(font);
}

TEST(DrawText, CalcRectWordBreakAndPrefix) {
  Canvas c(200, 100);
  HFONT font = MakeFont("Arial", -12);
  HGDIOBJ old = SelectObject(c.dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(c.dc, &tm);
  SIZE one{};
  GetTextExtentPoint32W(c.dc, u"Zieladresse", 11, &one);
  RECT r{0, 0, 200, 0};
  // A length of -1 reads up to the terminator. The height returned is the number of lines times
  // ascent plus descent, as external leading is only added on request.
  int h = DrawTextW(c.dc, u"Zieladresse", -1, &r, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(h, tm.tmHeight);
  EXPECT_EQ(r.right, one.cx);
  EXPECT_EQ(c.InkBox(kWhite).right, 0) << "DT_CALCRECT draws nothing";

  SIZE word{};
  GetTextExtentPoint32W(c.dc, u"Zieladresse Zieladresse", 23, &word);
  // Room for one word and five pixels more: the second word overflows, and the line is cut at the
  // last space before it.
  RECT narrow{0, 0, one.cx + 5, 0};
  h = DrawTextW(c.dc, u"Zieladresse Zieladresse", -1, &narrow, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(h, 2 * tm.tmHeight) << "wraps at the space";
  RECT lines{0, 0, 200, 0};
  // "\r\n" counts as one break, so the text makes three lines, not four.
  EXPECT_EQ(DrawTextW(c.dc, u"a\nb\r\nc", -1, &lines, DT_CALCRECT), 3 * tm.tmHeight);

  SIZE file{};
  GetTextExtentPoint32W(c.dc, u"File", 4, &file);
  RECT prefixed{0, 0, 200, 0};
  DrawTextW(c.dc, u"&File", -1, &prefixed, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(prefixed.right, file.cx) << "'&' is a prefix, not text";
  RECT literal{0, 0, 200, 0};
  DrawTextW(c.dc, u"&File", -1, &literal, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_GT(literal.right, file.cx);
  SelectObject(c.dc, old);
  DeleteObject(font);
}

TEST(DrawText, CentresAndEllipsis) {
  Canvas c(100, 30);
  HFONT font = MakeFont("Arial", -12);
  HGDIOBJ old = SelectObject(c.dc, font);
  SetBkMode(c.dc, TRANSPARENT);
  RECT r{0, 0, 100, 30};
  DrawTextA(c.dc, "OK", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  RECT ink = c.InkBox(kWhite);
  // The ink is centred only roughly, because the cell is what gets centred: blank space beside the
  // glyphs shifts it sideways, and the unused descent of "OK" shifts it vertically, hence the
  // larger slack below.
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 50, 2);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 15, 3);
  Canvas e(40, 20);
  SelectObject(e.dc, font);
  RECT small{0, 0, 40, 20};
  // Characters are dropped from the end until the rest and three dots fit into the 40 pixels.
  DrawTextA(e.dc, "A very long street name", -1, &small, DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_LE(e.InkBox(kWhite).right, 40);
  // The font is selected in two canvases, and both must let go of it before it is deleted.
  SelectObject(e.dc, GetStockObject(SYSTEM_FONT));
  SelectObject(c.dc, old);
  DeleteObject(font);
}

}  // namespace

namespace {

// Map labels turn to every angle: each angle measures like the unrotated text and draws ink around the origin.
TEST(Text, EveryAngleMeasuresUnrotatedAndDrawsNearTheOrigin) {
  Canvas c(120, 120);
  SetBkMode(c.dc, TRANSPARENT);
  HFONT flat = MakeFont("Verdana", -12);
  HGDIOBJ old = SelectObject(c.dc, flat);
  SIZE reference{};
  GetTextExtentPoint32A(c.dc, "Ring", 4, &reference);
  // Steps of 3.6 degrees give 100 angles, the right angles among them, as 900 is 25 times 36.
  for (int tenths = 0; tenths < 3600; tenths += 36) {
    HFONT font = MakeFont("Verdana", -12, FW_NORMAL, tenths);
    SelectObject(c.dc, font);
    SIZE size{};
    GetTextExtentPoint32A(c.dc, "Ring", 4, &size);
    EXPECT_EQ(size.cx, reference.cx) << tenths;
    RECT all{0, 0, 120, 120};
    // Clears the previous angle's text; otherwise the ink box would cover all the drawings so far.
    FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    TextOutA(c.dc, 60, 60, "Ring", 4);
    RECT ink = c.InkBox(kWhite);
    EXPECT_GT(ink.right, ink.left) << tenths;
    // No point of the turned cell is further from its corner than the cell's diagonal, which is
    // shorter than width plus height. The 2 allows for rounding and soft edges.
    EXPECT_LE(std::max({std::abs(ink.left - 60), std::abs(ink.right - 60), std::abs(ink.top - 60),
                        std::abs(ink.bottom - 60)}),
              reference.cx + reference.cy + 2)
        << tenths;
    // The turned font has to leave the canvas before it is deleted, and the next pass selects a
    // new one.
    SelectObject(c.dc, flat);
    DeleteObject(font);
  }
  SelectObject(c.dc, old);
  DeleteObject(flat);
}

// A halo drawn in one pass must leave the pixels of the eight shifted TextOuts followed by the text itself, over
// a background of many colours (so every blend shows), with fonts whose glyphs overlap, rotations, clips,
// alignments that round at half pixels, the canvas edges, monochrome targets and the states the one pass leaves
// to the plain calls.
TEST(Text, HaloInOnePassEqualsEightShiftedTextOuts) {
  struct Font {
    const char* face;
    LONG height;
    LONG weight;
    BYTE italic;
    LONG escapement;
    BYTE quality;
    BYTE underline;
  };
  const Font fonts[] = {
      {"Arial", -12, FW_NORMAL, 0, 0, ANTIALIASED_QUALITY, 0},
      {"Verdana", -15, FW_BOLD, 0, 300, ANTIALIASED_QUALITY, 0},
      {"Times New Roman", -17, FW_NORMAL, 1, 3330, ANTIALIASED_QUALITY, 0},  // italic glyphs overlap
      {"Arial", -13, FW_BOLD, 0, 900, NONANTIALIASED_QUALITY, 0},
      {"Arial", -12, FW_NORMAL, 0, 0, ANTIALIASED_QUALITY, 1},  // underlined: drawn call by call
  };
  const char16_t* const texts[] = {u"Hauptstra\u00dfe", u"ffiW/AV|j", u"x"};
  // Each pair is the text colour followed by the halo colour.
  const COLORREF colours[][2] = {{kBlack, kWhite}, {RGB(200, 30, 90), RGB(250, 240, 120)}};
  enum Clip { kNoClip, kRectClip, kEllipseClip, kStripClip };
  struct Place {
    int x, y;
    UINT align;
    int bk_mode;
    Clip clip;
  };
  std::vector<Place> places = {
      {20, 20, TA_TOP | TA_LEFT, TRANSPARENT, kNoClip},
      {60, 40, TA_BASELINE | TA_CENTER, TRANSPARENT, kEllipseClip},
      {-6, -5, TA_TOP | TA_LEFT, TRANSPARENT, kRectClip},  // cut by the canvas and the clip
      {100, 55, TA_BOTTOM | TA_RIGHT, TRANSPARENT, kNoClip},
      {20, 20, TA_TOP | TA_LEFT, TRANSPARENT, kStripClip},  // a narrow column across the string, as a pan exposes
      {40, 30, TA_TOP | TA_LEFT, OPAQUE, kNoClip},  // an opaque background: drawn call by call
  };
  // A string of odd width centred at x = (width - 1) / 2 starts at -0.5: its shifted starts round apart.
  constexpr int kAtHalf = 1000;
  // The x values 999 to 1001 are markers, not positions; the loop below replaces them once the
  // string's width in the current font is known.
  for (int x = -1; x <= 1; ++x) places.push_back({kAtHalf + x, 10, TA_TOP | TA_CENTER, TRANSPARENT, kNoClip});
  constexpr int kWidth = 110, kHeight = 64;
  // Two bands in the halo colours: halo blends over their own colour are skipped.
  const auto paint_background = [&](Canvas& c) {
    // Twelve bands of ten pixels cover the width of 110. The computed channels stay within a byte:
    // at i = 11 they are 231, 46 and 145.
    for (int i = 0; i < 12; ++i) {
      RECT band{i * 10, 0, i * 10 + 10, kHeight};
      const COLORREF colour = i == 2   ? colours[0][1]
                              : i == 5 ? colours[1][1]
                                       : RGB(i * 21, 255 - i * 19, (i * 83) % 256);
      HBRUSH brush = CreateSolidBrush(colour);
      FillRect(c.dc, &band, brush);
      DeleteObject(brush);
    }
  };
  // Gives a canvas its background, font, alignment, colours and clip. Both canvases of a case pass
  // through it, so a difference between them can only come from how the text was drawn.
  const auto set_up = [&](Canvas& c, HFONT font, const Place& place, COLORREF text_colour) {
    paint_background(c);
    SelectObject(c.dc, font);
    SetTextAlign(c.dc, place.align);
    SetBkMode(c.dc, place.bk_mode);
    SetBkColor(c.dc, RGB(10, 20, 30));
    SetTextColor(c.dc, text_colour);
    HRGN region = place.clip == kRectClip      ? CreateRectRgn(3, 4, 70, 50)
                  : place.clip == kEllipseClip ? CreateEllipticRgn(10, 5, 100, 60)
                  : place.clip == kStripClip   ? CreateRectRgn(31, 0, 39, kHeight)
                                               : nullptr;
    // Without a clip the region is null, which leaves the whole canvas open.
    SelectClipRgn(c.dc, region);
    if (region) DeleteObject(region);
  };
  int cases = 0;
  for (bool mono : {false, true}) {
    for (const Font& f : fonts) {
      LOGFONTA lf{};
      lf.lfHeight = f.height;
      lf.lfWeight = f.weight;
      lf.lfItalic = f.italic;
      lf.lfUnderline = f.underline;
      lf.lfEscapement = f.escapement;
      lf.lfOrientation = f.escapement;
      lf.lfQuality = f.quality;
      std::strncpy(lf.lfFaceName, f.face, LF_FACESIZE - 1);
      HFONT font = CreateFontIndirectA(&lf);
      for (const char16_t* text : texts) {
        const int length = static_cast<int>(std::char_traits<char16_t>::length(text));
        const auto* wide = reinterpret_cast<LPCWSTR>(text);
        // Taken by value because x may be rewritten for this font and string; the list must keep
        // its markers for the next ones.
        for (Place place : places) {
          if (place.x >= kAtHalf - 1) {
            Canvas measure(1, 1);
            SelectObject(measure.dc, font);
            SIZE size{};
            GetTextExtentPoint32W(measure.dc, wide, length, &size);
            SelectObject(measure.dc, GetStockObject(SYSTEM_FONT));
            // For a width of 25 the marker 1000 becomes 12, and an unrotated centred string starts
            // at 12 - 12.5 = -0.5. That rounds to -1, while one pixel further right 0.5 rounds to
            // 1, a jump of two. The one pass must notice this and leave the string to the plain
            // calls.
            place.x += (size.cx - 1) / 2 - kAtHalf;
          }
          {
            // The pair alternates with each case. There are nine places, an odd number, so the
            // same place gets the other pair with the next string.
            const COLORREF* colour = colours[cases % 2];
            Canvas nine(kWidth, kHeight, mono), one(kWidth, kHeight, mono);
            set_up(nine, font, place, colour[0]);
            SetTextColor(nine.dc, colour[1]);
            // The neighbours go row by row from the upper left, the order the halo code uses.
            // Order matters, since blends of partly covered pixels build on one another.
            for (int dy = -1; dy <= 1; ++dy) {
              for (int dx = -1; dx <= 1; ++dx) {
                if (dx != 0 || dy != 0) TextOutW(nine.dc, place.x + dx, place.y + dy, wide, length);
              }
            }
            // The text itself comes last, over the finished halo.
            SetTextColor(nine.dc, colour[0]);
            TextOutW(nine.dc, place.x, place.y, wide, length);
            set_up(one, font, place, colour[0]);
            ASSERT_TRUE(platform::TextOutWithHalo(one.dc, place.x, place.y, wide, length, colour[1]));
            // When the halo is drawn call by call, the text colour is switched to the halo's for a
            // while, so it has to be back afterwards.
            EXPECT_EQ(GetTextColor(one.dc), colour[0]);
            ++cases;
            if (one.Snapshot() != nine.Snapshot()) {
              ADD_FAILURE() << f.face << " " << f.escapement << " mono " << mono << " at " << place.x << ","
                            << place.y << " text " << length << " chars; one pass written to "
                            << one.Dump("halo_one") << ", nine calls to " << nine.Dump("halo_nine");
              // Stops at the first difference, so only one pair of pictures is written.
              return;
            }
            SelectObject(one.dc, GetStockObject(SYSTEM_FONT));
            SelectObject(nine.dc, GetStockObject(SYSTEM_FONT));
          }
        }
      }
      DeleteObject(font);
    }
  }
  // Guards against a loop that ran over nothing and so compared nothing.
  EXPECT_GT(cases, 0);
}

TEST(Text, HaloInOnePassRejectsABadDcOrLength) {
  // Neither way of drawing can start without a device context: the one pass finds no target, and
  // setting the text colour then fails too.
  EXPECT_FALSE(platform::TextOutWithHalo(nullptr, 0, 0, reinterpret_cast<LPCWSTR>(u"a"), 1, kWhite));
  Canvas c(10, 10);
  // A negative length is refused outright; unlike in DrawText, it does not mean a terminated
  // string.
  EXPECT_FALSE(platform::TextOutWithHalo(c.dc, 0, 0, reinterpret_cast<LPCWSTR>(u"a"), -1, kWhite));
}

}  // namespace
