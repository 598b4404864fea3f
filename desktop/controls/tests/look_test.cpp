// The desktop look: the fonts and colour answers of UiResources and PanelColors, the button schemes, GIF pictures
// from resources, and the owner-drawn button's faces, clicks, images and tool tip, checked by chosen pixels whose
// colours follow from the scheme rules.
#include <cstdlib>
#include <cstring>
#include <string>

#include "desktop/controls/owner_draw_button.h"
#include "desktop/controls/ui_resources.h"
#include "desktop/resources/gif_writer.h"
#include "kit_fixture.h"
#include "platform/gdi/bitmaps.h"
#include "platform/kernel/clock.h"

namespace kittest {
namespace {

// Types 0 and 1 have fonts for sizes 0 to 2 and give null for the sizes 3 and -1 tried here, while
// the symbol types 2 to 4 answer even for sizes such as 9 and -1. Type 7 gets the same face and
// weight as type 1. A negative height is a character height without the internal leading.
TEST(UiResourcesTest, FontsByTypeAndSize) {
  struct Case {
    int type, size;
    const char* face;  // null: no font
    int height, weight;
  };
  const Case cases[] = {
      {0, 0, "Verdana", -10, FW_BOLD},          {1, 1, "Verdana", -11, FW_NORMAL},
      {7, 2, "Verdana", -12, FW_NORMAL},        {0, 2, "Verdana", -12, FW_BOLD},
      {2, 9, "WingDings", -26, FW_NORMAL},      {3, 2, "WingDings 2", -24, FW_NORMAL},
      {4, -1, "WingDings 3", -25, FW_NORMAL},   {0, 3, nullptr, 0, 0},
      {1, -1, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    CFont* font = UiResources::Instance().GetFont(c.type, c.size);
    // A case without a face ends here, because the checks below need a font to read.
    if (c.face == nullptr) {
      EXPECT_EQ(font, nullptr) << c.type << "," << c.size;
      continue;
    }
    ASSERT_NE(font, nullptr) << c.type << "," << c.size;
    LOGFONTA logfont{};
    ASSERT_NE(font->GetLogFont(&logfont), 0);
    EXPECT_STREQ(logfont.lfFaceName, c.face);
    EXPECT_EQ(logfont.lfHeight, c.height);
    EXPECT_EQ(logfont.lfWeight, c.weight);
  }
  EXPECT_EQ(&UiResources::Instance(), &UiResources::Instance());
  EXPECT_EQ(UiResources::Instance().Object(11), nullptr);
}

TEST(PanelColorsTest, ColourAnswersByKind) {
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  UiResources& resources = UiResources::Instance();
  struct Case {
    UINT kind;
    HBRUSH brush;
    COLORREF text;  // CLR_INVALID: left as it was
  };
  // A colour that none of the answers uses. It is set again before each case, so a kind that
  // leaves the text colour alone can be told from one that sets it.
  const COLORREF untouched = RGB(1, 2, 3);
  const Case cases[] = {
      {CTLCOLOR_EDIT, *resources.WhiteBrush(), kDarkColor},
      {CTLCOLOR_LISTBOX, *resources.PanelBrush(), kWhiteColor},
      {CTLCOLOR_STATIC, *resources.PanelBrush(), kWhiteColor},
      {CTLCOLOR_DLG, *resources.PanelBrush(), untouched},
      {CTLCOLOR_BTN, nullptr, untouched},
      {CTLCOLOR_SCROLLBAR, nullptr, untouched},
  };
  for (const Case& c : cases) {
    dc.SetTextColor(untouched);
    dc.SetBkMode(OPAQUE);
    EXPECT_EQ(PanelColors::OnCtlColor(&dc, nullptr, c.kind), c.brush) << c.kind;
    EXPECT_EQ(dc.GetTextColor(), c.text) << c.kind;
    // A null brush means the kind is not handled, and the background mode is then left unchecked.
    if (c.brush != nullptr) {
      EXPECT_EQ(GetBkMode(dc), TRANSPARENT) << c.kind;
    }
  }
}

TEST(PanelColorsTest, ButtonSchemes) {
  // One row for each scheme, in the button's colour index order. Schemes 0 and 1 differ only at
  // indexes 3 and 5, pale against white. Scheme 2 repeats one pair from index 0 to 7, and index 8,
  // the frame, is pale in all three.
  const COLORREF expected[3][9] = {
      {kFrameColor, kWhiteColor, kPanelColor, kPaleColor, kPanelColor, kPaleColor, kDarkColor, kAmberColor,
       kPaleColor},
      {kFrameColor, kWhiteColor, kPanelColor, kWhiteColor, kPanelColor, kWhiteColor, kDarkColor, kAmberColor,
       kPaleColor},
      {kFrameColor, kWhiteColor, kFrameColor, kWhiteColor, kFrameColor, kWhiteColor, kFrameColor, kWhiteColor,
       kPaleColor},
  };
  for (int scheme = 0; scheme < 3; ++scheme) {
    // A new button for each scheme, so that no colour left by the scheme before can pass for a set
    // one.
    OwnerDrawButton button;
    PanelColors::ApplyToButton(button, scheme);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(button.GetColor(i), expected[scheme][i]) << scheme << "/" << i;
  }
  // Another scheme number sets the frame colour only.
  OwnerDrawButton other;
  // Read before the call, to show that scheme 7 leaves the face as it was.
  const COLORREF face = other.GetColor(OwnerDrawButton::kNormalBack);
  PanelColors::ApplyToButton(other, 7);
  EXPECT_EQ(other.GetColor(OwnerDrawButton::kNormalBack), face);
  EXPECT_EQ(other.GetColor(OwnerDrawButton::kFrame), kPaleColor);
  // Valid indexes run from 0 to 8. The refused call must not spill into the last one, which the
  // next line reads back.
  EXPECT_EQ(other.SetColor(9, RGB(1, 1, 1)), OwnerDrawButton::kBadIndex);
  EXPECT_EQ(other.GetColor(8), kPaleColor);
}

// ---- GIF pictures ----

const std::vector<uint8_t>& PanelGif() {
  // Registered resources must outlive the process.
  static const std::vector<uint8_t> gif = desktop_resources::EncodeGif(
      3, 2, {0xFF0000, 0x00FF00, 0xFF00FF, 0x0000FF, 0x0000FF, 0x0000FF}, 0xFF00FF);
  return gif;
}

class GifPictureTest : public KitTest {};

TEST_F(GifPictureTest, LoadsDrawsAndReplaces) {
  platform::RegisterResource("", "KITPANEL", "GIF", PanelGif().data(), PanelGif().size());
  // The first 24 bytes are too few for the whole picture, so the resource is found but cannot be
  // decoded. It is static because the registration must stay valid after the test.
  static const std::vector<uint8_t> cut(PanelGif().begin(), PanelGif().begin() + 24);
  platform::RegisterResource("", "KITCUT", "GIF", cut.data(), cut.size());
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  CBitmap target;
  // Mid-grey differs from each colour in the picture, so a pixel that was not drawn can be
  // recognised.
  std::vector<uint32_t> grey(8 * 4, 0x808080);
  target.Attach(platform::CreateBitmapFromPixels(8, 4, grey.data()));
  CBitmap* old = dc.SelectObject(&target);

  GifPicture picture;
  // Before a successful load, drawing fails and the size is 0 by 0.
  EXPECT_FALSE(picture.Load("GIF", "NOSUCHPICTURE"));
  EXPECT_FALSE(picture.Draw(&dc, 0, 0));
  EXPECT_EQ(picture.GetSize(&dc), CSize(0, 0));
  ASSERT_TRUE(picture.Load("GIF", "KITPANEL"));
  EXPECT_EQ(picture.GetSize(&dc), CSize(3, 2));
  // At (1, 1) the 3 x 2 picture covers x 1 to 3 and y 1 to 2. Its first row is red, green and the
  // transparent colour, its second row blue.
  ASSERT_TRUE(picture.Draw(&dc, 1, 1));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 2, 1), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 3, 1), RGB(128, 128, 128));  // transparent
  EXPECT_EQ(GetPixel(dc, 1, 2), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 4, 1), RGB(128, 128, 128));  // natural size: nothing beyond
  // A damaged picture leaves the object empty, the old picture released.
  EXPECT_FALSE(picture.Load("GIF", "KITCUT"));
  EXPECT_FALSE(picture.IsLoaded());
  EXPECT_EQ(picture.GetSize(&dc), CSize(0, 0));
  // Takes the target out of the DC before its destructor runs, since GDI does not delete a bitmap
  // that is still selected.
  dc.SelectObject(old);
}

// ---- the owner-drawn button ----

class ButtonTest : public KitTest {
 protected:
  // Makes the child as a system button first and then subclasses it. Scheme 0 is applied here, and
  // the face and text colours expected in the tests below come from it.
  HWND MakeButton(OwnerDrawButton& button, DWORD style, int id, const char* text, int width = 100, int y = 20) {
    HWND hwnd = Child("BUTTON", style | WS_TABSTOP, id, 20, y, width, 30, text);
    EXPECT_TRUE(button.SubclassWindow(hwnd));
    PanelColors::ApplyToButton(button, 0);
    Pump();
    return hwnd;
  }
  // The sum of the three channel differences, from 0 to 765: RGB(10, 20, 30) and RGB(12, 20, 25)
  // are 7 apart.
  static int Distance(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
           std::abs(GetBValue(a) - GetBValue(b));
  }
  // Pixels of about `color` (text is smoothed: its inner pixels come near the colour, its edges blend).
  int CountPixels(HWND hwnd, COLORREF color, int inset) {
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RECT client{};
    ::GetClientRect(hwnd, &client);
    HDC dc = ::GetDC(hwnd);
    int count = 0;
    // The inset leaves out the frame, which has the same pale colour as the normal text and would
    // otherwise be counted with it.
    for (int y = inset; y < client.bottom - inset; ++y) {
      // Below 24 in sum is less than 8 per channel on average, which takes in smoothed text pixels
      // close to the full colour.
      for (int x = inset; x < client.right - inset; ++x) count += Distance(::GetPixel(dc, x, y), color) < 24;
    }
    ::ReleaseDC(hwnd, dc);
    return count;
  }
};

TEST_F(ButtonTest, FacesFollowTheStateWhateverTheScheme) {
  OwnerDrawButton button;
  HWND hwnd = MakeButton(button, BS_PUSHBUTTON, 101, "Go");
  button.SetFont(UiResources::Instance().GetFont(UiResources::kBold, 2));
  // Subclassing has replaced the push button type with owner-draw, so the original kind can no
  // longer be read from the style bits.
  EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
  // The point (5, 5) lies inside the frame and away from the centred text, so it shows the plain
  // face; the later checks use it in the same way.
  EXPECT_EQ(Pixel(hwnd, 5, 5), kPanelColor);
  EXPECT_EQ(Pixel(hwnd, 0, 0), kPaleColor);  // the one-pixel frame
  EXPECT_GT(CountPixels(hwnd, kPaleColor, 2), 0);  // the text
  MoveTo(hwnd, Centre(hwnd));
  EXPECT_TRUE(button.IsHovered());
  EXPECT_EQ(Pixel(hwnd, 5, 5), kFrameColor);
  EXPECT_GT(CountPixels(hwnd, kWhiteColor, 2), 0);
  // The button covers x 20 to 119 and y 20 to 49 of the panel, so this point is well outside it.
  MoveTo(m_panel.m_hWnd, POINT{300, 250});
  EXPECT_FALSE(button.IsHovered());
  EXPECT_EQ(Pixel(hwnd, 5, 5), kPanelColor);

  button.EnableWindow(FALSE);
  EXPECT_EQ(Pixel(hwnd, 5, 5), kDisabledFaceColor);
  EXPECT_GT(CountPixels(hwnd, kDisabledTextColor, 2), 0);
  // None of the normal text colour may remain inside the frame once the button is disabled.
  EXPECT_EQ(CountPixels(hwnd, kPaleColor, 2), 0);
  // The disabled face does not come from the scheme's colours, so changing the normal face has no
  // effect on it.
  button.SetColor(OwnerDrawButton::kNormalBack, RGB(0, 200, 0));
  EXPECT_EQ(Pixel(hwnd, 5, 5), kDisabledFaceColor);
}

TEST_F(ButtonTest, CheckStyleTogglesAndTheParentStillGetsEveryClick) {
  // The clock stands still unless advanced, so both clicks below fall within the double-click
  // time.
  platform::ScopedFakeClock clock(1000);
  OwnerDrawButton check;
  HWND hwnd = MakeButton(check, BS_AUTOCHECKBOX, 102, "Option");
  ASSERT_TRUE(check.IsCheckStyle());
  Click(hwnd, Centre(hwnd));
  EXPECT_EQ(m_panel.ClicksOf(102), 1);
  EXPECT_EQ(check.GetCheck(), 1);
  // The check state must also be readable by message, for code that knows only the window handle.
  EXPECT_EQ(check.SendMessage(BM_GETCHECK), BST_CHECKED);
  // Moves the pointer away first, so that the next pixel shows the checked face and not the
  // hovered one.
  MoveTo(m_panel.m_hWnd, POINT{300, 250});
  EXPECT_EQ(Pixel(hwnd, 5, 5), kDarkColor);  // drawn pressed while checked
  // A second click at once (a double click's time) is a click too.
  Click(hwnd, Centre(hwnd));
  EXPECT_EQ(m_panel.ClicksOf(102), 2);
  EXPECT_EQ(check.GetCheck(), 0);
  MoveTo(m_panel.m_hWnd, POINT{300, 250});
  EXPECT_EQ(Pixel(hwnd, 5, 5), kPanelColor);

  OwnerDrawButton push;
  // Placed at y 80, below the first button, which ends at y 50.
  HWND push_hwnd = MakeButton(push, BS_DEFPUSHBUTTON, 103, "OK", 100, 80);
  EXPECT_TRUE(push.IsDefault());
  EXPECT_FALSE(push.IsCheckStyle());
  // The owner-draw type hides the default style, so the dialog code is how a dialog can still
  // learn of it.
  EXPECT_TRUE(push.SendMessage(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON);
  Click(push_hwnd, Centre(push_hwnd));
  Click(push_hwnd, Centre(push_hwnd));
  EXPECT_EQ(m_panel.ClicksOf(103), 2);
  // Two clicks reach the parent, yet a push button keeps no check state.
  EXPECT_EQ(push.GetCheck(), 0);
}

HBITMAP Solid(COLORREF color, bool transparent_corner) {
  // A COLORREF holds red in its lowest byte, while the pixels hold it in the third, so the
  // channels change places: RGB(255, 0, 0) is 0x0000FF and becomes 0xFF0000.
  const uint32_t rgb = (static_cast<uint32_t>(GetRValue(color)) << 16) | (GetGValue(color) << 8) | GetBValue(color);
  std::vector<uint32_t> pixels(100, rgb);
  // Only the top left pixel gets the transparent colour, so one point is enough to test it.
  if (transparent_corner) pixels[0] = 0xFF00FF;
  return platform::CreateBitmapFromPixels(10, 10, pixels.data());
}

TEST_F(ButtonTest, ImagesByStateWithTheirTransparentColour) {
  OwnerDrawButton button;
  HWND hwnd = MakeButton(button, BS_PUSHBUTTON, 104, "", 40);
  const COLORREF magenta = RGB(255, 0, 255);
  // Image 1 is red with a transparent corner and image 2 solid green, so a single pixel tells
  // which one was drawn.
  ASSERT_EQ(button.SetBitmaps(Solid(RGB(255, 0, 0), true), magenta, Solid(RGB(0, 255, 0), false), magenta),
            OwnerDrawButton::kOk);
  ASSERT_TRUE(button.HasBitmaps());
  // 10 x 10, centred in 40 x 30: at (15, 10).
  EXPECT_EQ(Pixel(hwnd, 20, 15), RGB(255, 0, 0));
  EXPECT_EQ(Pixel(hwnd, 15, 10), kPanelColor);  // the transparent pixel shows the face
  MoveTo(hwnd, POINT{20, 15});
  EXPECT_EQ(Pixel(hwnd, 20, 15), RGB(0, 255, 0));  // hovered: bitmap 2
  Press(hwnd, POINT{20, 15});
  EXPECT_EQ(Pixel(hwnd, 20, 15), RGB(255, 0, 0));  // pressed without bitmap 3: bitmap 1
  EXPECT_EQ(Pixel(hwnd, 15, 10), kDarkColor);
  Release(hwnd, POINT{20, 15});

  // The background copy needs the transparent switch and a DC.
  CClientDC panel_dc(&m_panel);
  // Refused although the DC is valid, because the transparent switch is still off; the second
  // refusal has the switch but no DC.
  EXPECT_EQ(button.UpdateBackground(&panel_dc), OwnerDrawButton::kNoBackground);
  button.SetTransparent();
  EXPECT_EQ(button.UpdateBackground(nullptr), OwnerDrawButton::kNoBackground);
  EXPECT_EQ(button.UpdateBackground(&panel_dc), OwnerDrawButton::kOk);

  // No bitmap can be loaded for these ids. The failed call also drops the images set earlier.
  EXPECT_EQ(button.SetBitmaps(9991u, magenta, 9992u, magenta), OwnerDrawButton::kBadBitmapSize);
  EXPECT_FALSE(button.HasBitmaps());
  // A null handle is a valid way to ask for no images, not an error.
  EXPECT_EQ(button.SetBitmaps(static_cast<HBITMAP>(nullptr), magenta), OwnerDrawButton::kOk);
  EXPECT_FALSE(button.HasBitmaps());
}

TEST_F(ButtonTest, ToolTipShowsAfterTheHoverDelay) {
  platform::ScopedFakeClock clock(1000);
  OwnerDrawButton button;
  HWND hwnd = MakeButton(button, BS_PUSHBUTTON, 105, "Help");
  // A null text is accepted and reports no error.
  EXPECT_EQ(button.SetTooltipText(nullptr), OwnerDrawButton::kOk);
  button.SetTooltipText("Opens the help");
  ASSERT_NE(button.ToolTip(), nullptr);
  EXPECT_EQ(button.ToolTip()->GetToolCount(), 1);
  // A second text replaces the first on the same tool, so the count stays at 1.
  button.SetTooltipText("Opens the help page");
  EXPECT_EQ(button.ToolTip()->GetToolCount(), 1);
  MoveTo(hwnd, Centre(hwnd));
  EXPECT_FALSE(button.ToolTip()->IsWindowVisible());
  // The delay passes on the fake clock, with no real waiting; the pump that follows lets the due
  // timer run and show the tip.
  clock->Advance(kToolTipInitialDelayMs);
  Pump();
  EXPECT_TRUE(button.ToolTip()->IsWindowVisible());
  // Pressing the button hides a tip that is already showing.
  Press(hwnd, Centre(hwnd));
  EXPECT_FALSE(button.ToolTip()->IsWindowVisible());
  Release(hwnd, Centre(hwnd));
}

}  // namespace
}  // namespace kittest
