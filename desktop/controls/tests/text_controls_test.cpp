// Texts drawn by their owners: fitting a text to a width (with and without dots), the message block's cut caption
// and line positions, and the wrapping label's lines, each checked against widths measured in the same DC.
#include "desktop/controls/text_controls.h"
#include "kit_fixture.h"
#include "platform/gdi/bitmaps.h"

namespace kittest {
namespace {

class TextTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    ASSERT_TRUE(m_dc.CreateCompatibleDC(nullptr));
    std::vector<uint32_t> pixels(300 * 120, 0);
    m_bitmap.Attach(platform::CreateBitmapFromPixels(300, 120, pixels.data()));
    m_old_bitmap = m_dc.SelectObject(&m_bitmap);
    m_old_font = m_dc.SelectObject(UiResources::Instance().GetFont(UiResources::kNormal, 1));
  }
  void TearDown() override {
    m_dc.SelectObject(m_old_font);
    m_dc.SelectObject(m_old_bitmap);
    m_dc.DeleteDC();
    KitTest::TearDown();
  }
  int Width(const CString& text) { return m_dc.GetTextExtent(text).cx; }

  CDC m_dc;
  CBitmap m_bitmap;
  CBitmap* m_old_bitmap = nullptr;
  CFont* m_old_font = nullptr;
};

TEST_F(TextTest, FitTextCutsAtTheFirstPrefixThatReachesTheWidth) {
  const CString text = "Wegpunkte bearbeiten";
  const int whole = Width(text);
  const int all_but_last = Width(text.Left(text.GetLength() - 1));
  struct Case {
    int width;
    bool ellipsis;
    bool cut;
    int kept;  // characters kept
  };
  const Case cases[] = {
      {whole + 5, false, false, text.GetLength()},
      {whole, false, false, text.GetLength()},          // only the last character reaches the width
      {all_but_last + 1, false, false, text.GetLength()},
      {all_but_last, false, true, text.GetLength() - 1},
      {all_but_last, true, true, text.GetLength() - 1},
      {0, false, true, 1},
      {-1, true, true, 1},
  };
  for (const Case& c : cases) {
    CString fitted = text;
    EXPECT_EQ(FitText(&m_dc, fitted, c.width, c.ellipsis), c.cut) << c.width;
    ASSERT_EQ(fitted.GetLength(), c.kept) << c.width;
    if (c.cut) {
      EXPECT_GE(Width(text.Left(c.kept)), c.width);
      if (c.kept > 1) {
        EXPECT_LT(Width(text.Left(c.kept - 1)), c.width);
      }
    }
    const int dots = c.ellipsis && c.cut ? std::min(3, c.kept) : 0;
    EXPECT_EQ(fitted.Left(c.kept - dots), text.Left(c.kept - dots)) << c.width;
    EXPECT_EQ(fitted.Right(dots), CString('.', dots)) << c.width;
  }
  CString two = "WW";
  EXPECT_TRUE(FitText(&m_dc, two, 1, true));
  EXPECT_EQ(two, ".");
  CString empty;
  EXPECT_FALSE(FitText(&m_dc, empty, 0, true));
}

// The cut measured the plain way: each prefix on its own, from the shortest, mapped to device units.
int ShortestReachingPrefix(CDC& dc, const CString& text, int max_width) {
  for (int kept = 1; kept < text.GetLength(); ++kept) {
    const CSize extent = dc.GetTextExtent(text, kept);
    POINT corner{extent.cx, extent.cy};
    POINT origin{0, 0};
    dc.LPtoDP(&corner);
    dc.LPtoDP(&origin);
    if (corner.x - origin.x >= max_width) return kept;
  }
  return text.GetLength();
}

TEST_F(TextTest, FitTextCutsWhereMeasuringEachPrefixCuts) {
  // A negative character spacing makes longer prefixes narrower (widths that rise and fall), a moved viewport
  // origin moves both corners.
  const CString texts[] = {"Wegpunkte bearbeiten", "iiiWWWiii lll",
                           "\xC4" "rger \xFC" "ber \xF6" "de Stra\xDF" "en", "ab"};
  const int extras[] = {0, 2, -4, -12};
  for (const int extra : extras) {
    SetTextCharacterExtra(m_dc, extra);
    SetViewportOrgEx(m_dc, extra, 3, nullptr);
    for (const CString& text : texts) {
      const int whole = m_dc.GetTextExtent(text).cx;
      for (int width = std::min(-2, whole - 2); width <= std::max(whole, 0) + 2; ++width) {
        const int kept = ShortestReachingPrefix(m_dc, text, width);
        CString fitted = text;
        const bool cut = FitText(&m_dc, fitted, width, false);
        EXPECT_EQ(cut, kept < text.GetLength()) << text << " " << width << " " << extra;
        EXPECT_EQ(fitted, text.Left(kept)) << text << " " << width << " " << extra;
      }
    }
  }
  SetTextCharacterExtra(m_dc, 0);
  SetViewportOrgEx(m_dc, 0, 0, nullptr);
}

TEST_F(TextTest, MessageTextCutsItsCaptionAndPlacesItsLines) {
  MessageText box(2);
  box.SetOrigin(10, 10);
  box.SetSize(120, 45);
  const CString caption = "Eine sehr lange Überschrift, die nicht passt";
  box.SetCaption(caption);
  box.SetLine("kurz", 0);
  box.SetLine("ignored", 2);  // outside the block
  box.SetLine("ignored", -1);
  EXPECT_EQ(box.Line(1), "");
  box.Draw(&m_dc);
  const CString shown = box.Caption();
  ASSERT_LT(shown.GetLength(), caption.GetLength());
  EXPECT_EQ(shown.Right(3), "...");
  EXPECT_EQ(shown.Left(shown.GetLength() - 3), caption.Left(shown.GetLength() - 3));
  EXPECT_FALSE(box.IsChanged());
  box.Draw(&m_dc);
  EXPECT_EQ(box.Caption(), shown);  // stays cut until set again
  EXPECT_EQ(box.Line(0), "kurz");
  // The box is filled and framed.
  EXPECT_EQ(GetPixel(m_dc, 10, 10), kWhiteColor);
  EXPECT_EQ(GetPixel(m_dc, 12, 50), kFrameColor);
}

// The first row of the box's inside that holds text (a pixel neither the fill nor the frame).
int FirstTextRow(CDC& dc, const RECT& box) {
  for (int y = box.top + 1; y < box.bottom - 1; ++y) {
    for (int x = box.left + 1; x < box.right - 1; ++x) {
      if (GetPixel(dc, x, y) != kFrameColor) return y;
    }
  }
  return -1;
}

TEST_F(TextTest, WithoutCaptionTheFirstLineStartsAtTheTop) {
  MessageText box(1);
  box.SetOrigin(10, 10);
  box.SetSize(200, 60);
  box.SetLine("Hallo", 0);
  box.Draw(&m_dc);
  // The line starts at y + 7 (its glyphs a few pixels lower), well above where a caption would push it (y + 22).
  const int first = FirstTextRow(m_dc, box.GetRect());
  EXPECT_GE(first, 10 + 7);
  EXPECT_LT(first, 10 + 22 - 3);
}

TEST_F(TextTest, WrappingLabelBreaksAtSpacesAndCutsLongWords) {
  WrappingLabel label;
  label.SetWrapWidth(60);
  label.SetText("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ");
  label.Layout(&m_dc);
  ASSERT_GE(label.LineCount(), 2);
  CString joined;
  m_dc.SelectObject(UiResources::Instance().GetFont(UiResources::kNormal, 1));
  for (int i = 0; i < label.LineCount(); ++i) {
    const CString& line = label.Line(i);
    joined += line;
    if (i + 1 < label.LineCount()) {
      // Each piece just reaches the width: without its last character it would not.
      EXPECT_GE(Width(line), 60) << i;
      EXPECT_LT(Width(line.Left(line.GetLength() - 1)), 60) << i;
    }
  }
  EXPECT_EQ(joined, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ");
  EXPECT_EQ(label.GetSize().cx, 80);
  EXPECT_EQ(label.GetSize().cy, 13 * label.LineCount() + 10);

  WrappingLabel words;
  words.SetWrapWidth(90);
  words.SetText("Karte auf das Gerät übertragen und anzeigen");
  words.Layout(&m_dc);
  CString rebuilt;
  for (int i = 0; i < words.LineCount(); ++i) {
    EXPECT_NE(words.Line(i).Right(1), " ");
    rebuilt += (i > 0 ? " " : "") + words.Line(i);
  }
  EXPECT_EQ(rebuilt, "Karte auf das Gerät übertragen und anzeigen");
  EXPECT_GT(words.LineCount(), 1);
}

}  // namespace
}  // namespace kittest
