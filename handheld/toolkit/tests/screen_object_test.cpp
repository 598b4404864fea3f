// Screens laid out from their section: the number rules of sizes and rectangles, the kinds styles select, and the
// scaling of registered windows and areas on WM_SIZE.
#include "handheld/toolkit/screen_object.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "archive/tests/archive_fixture.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/rects.h"
#include "platform/host/host.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

namespace {

// Follows a section's values from text to pixels. ParseControlRect and StyleToKind turn a value
// into a rectangle and a control kind; ResizingScreen takes the section's Size as the design size,
// and a rescale, direct or through the page's WM_SIZE, derives one factor per axis from it and
// places the registered controls. The layout tests share a small description file written by their
// fixture, whose sections cover a usable, an absent and a zero design size.
std::u16string U(const char* utf8) { return platform::Utf8ToUtf16(utf8); }

TEST(ScreenDescription, ParsesRectanglesAndStyles) {
  struct Case {
    const char* value;
    RECT rect;
    ControlKind kind;
  } cases[] = {
      {"10,20,110,50", {10, 20, 110, 50}, ControlKind::kBitmapButton},
      {"10,20,110,50,8", {10, 20, 110, 50}, ControlKind::kComboBox},
      {"10,20,110,50,32", {10, 20, 110, 50}, ControlKind::kEdit},
      {"10,20,110,50,3", {10, 20, 110, 50}, ControlKind::kBitmapButton},  // two bits: a bitmap button
      {"10,20,110,50,0x10", {10, 20, 110, 50}, ControlKind::kBitmapButton},  // "0x10" reads as 0
      {"1,2,3,4,260", {1, 2, 3, 4}, ControlKind::kButton3},  // the low byte decides: 260 & 0xFF = 4
      {"1,2,3,4,128", {1, 2, 3, 4}, ControlKind::kButton8},
      {" 7 , -2,x,9", {7, -2, 0, 9}, ControlKind::kBitmapButton},
      {"5,6", {5, 6, 0, 0}, ControlKind::kBitmapButton},
      {"", {0, 0, 0, 0}, ControlKind::kNone},
  };
  // Numbers that are missing or unreadable count as 0 and blanks around them are ignored. A value
  // without a style still gives a bitmap button; only the empty value leaves no kind.
  for (const Case& c : cases) {
    ControlKind kind = ControlKind::kNone;
    const RECT rect = ParseControlRect(U(c.value), &kind);
    EXPECT_EQ(rect.left, c.rect.left) << c.value;
    EXPECT_EQ(rect.top, c.rect.top) << c.value;
    EXPECT_EQ(rect.right, c.rect.right) << c.value;
    EXPECT_EQ(rect.bottom, c.rect.bottom) << c.value;
    EXPECT_EQ(kind, c.kind) << c.value;
  }
  const int32_t styles[] = {1, 2, 4, 8, 16, 32, 64, 128};
  // Ties the enum's numeric order to the style bits: bit i selects kind i + 1, so style 8, bit 3,
  // is kind 4. Reordering ControlKind breaks this.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<int>(StyleToKind(styles[i])), i + 1);
  EXPECT_EQ(ParseScreenSize(U("240,320")).cx, 240);
  EXPECT_EQ(ParseScreenSize(U("240,320")).cy, 320);
  EXPECT_EQ(ParseScreenSize(U("")).cx, 0);
}

class ScreenLayoutTest : public ::testing::Test {
 protected:
  ScreenLayoutTest() {
    platform::SetSetting("host", "headless");
    platform::StartHost();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a screen reads it.
    std::ofstream(m_file) << "[Page]\r\nSize=240,294\r\nButton=10,20,110,50\r\nArea=0,0,240,30\r\nHtp=page.htc\r\n"
                             "[NoSize]\r\nButton=10,20,110,50\r\n[Zero]\r\nSize=0,0\r\nButton=10,20,110,50\r\n";
  }
  ~ScreenLayoutTest() override { platform::StopHost(); }

  // Must stay ahead of m_file, whose initialiser uses the folder; members are initialised in
  // declaration order.
  vxa_test::ScratchFolder m_folder;
  std::string m_file = m_folder / "ScreenDescEngCE.dat";
  platform::ScriptDriver m_driver;
};

// Turns screen coordinates into ones relative to the parent's outer corner. They match client
// coordinates here because the page is a popup without a frame.
RECT WindowPlace(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  RECT parent{};
  GetWindowRect(GetParent(window), &parent);
  OffsetRect(&rect, -parent.left, -parent.top);
  return rect;
}

TEST_F(ScreenLayoutTest, ScalesControlsAndAreasWithTheClientSize) {
  WindowBase page;
  // The screen is tied to the page object before its window exists; the WM_SIZE messages sent
  // later reach it through that object.
  ResizingScreen screen(&page, u"Page", U(m_file.c_str()));
  EXPECT_EQ(screen.ButtonFont(), nullptr);  // fonts exist only after the first rescale
  ASSERT_TRUE(page.Create(0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 294}, nullptr, nullptr));
  WindowBase button;
  ASSERT_TRUE(button.Create(0, WS_CHILD | WS_VISIBLE, RECT{0, 0, 1, 1}, page.Handle(), nullptr));
  screen.AddControl(u"Button", button.Handle());
  screen.AddArea(u"Area", 11);
  EXPECT_EQ(screen.HelpTopic(), u"page.htc");
  EXPECT_EQ(screen.FindArea(11).right, 240);  // areas take the scale of the moment they are added
  EXPECT_EQ(screen.FindArea(99).right, 0);   // an unknown area is all zero

  // The order of the cases matters: the third has width 0 and expects the place the second left
  // behind.
  struct Case {
    int width, height;
    RECT place;
  } cases[] = {
      {240, 294, {10, 20, 110, 50}},
      {480, 588, {20, 40, 220, 100}},
      {0, 100, {20, 40, 220, 100}},  // a minimised window leaves every control where it was
      {180, 220, {8, 15, 83, 37}},   // 0.75: 10 -> 7.5+0.5 = 8, 20 -> 15 (0.748..: 14.96+0.5), 110 -> 82.5+0.5 = 83
  };
  for (const Case& c : cases) {
    // The page window itself keeps its size; the new client size is only in lParam, width in the
    // low word and height in the high word.
    SendMessageW(page.Handle(), WM_SIZE, 0, MAKELPARAM(c.width, c.height));
    const RECT place = WindowPlace(button.Handle());
    EXPECT_EQ(place.left, c.place.left) << c.width;
    EXPECT_EQ(place.top, c.place.top) << c.width;
    EXPECT_EQ(place.right, c.place.right) << c.width;
    EXPECT_EQ(place.bottom, c.place.bottom) << c.width;
    // The rectangle the screen remembers must agree with the window's real place.
    EXPECT_EQ(screen.FindControlRect(button.Handle()).right, c.place.right) << c.width;
  }
  // Fonts stay 11 pixels high at any scale.
  LOGFONTW log{};
  // GetObjectW returns the number of bytes it stored, so this also proves that the font exists.
  ASSERT_EQ(GetObjectW(screen.ButtonFont(), sizeof log, &log), static_cast<int>(sizeof log));
  // A negative height asks for the character height, without the internal leading.
  EXPECT_EQ(log.lfHeight, -11);
  EXPECT_EQ(log.lfWeight, 700);
}

TEST_F(ScreenLayoutTest, EdgesRoundHalfUpFromSinglePrecision) {
  WindowBase page;
  ResizingScreen screen(&page, u"Page", U(m_file.c_str()));
  // No window is needed to set the factors: 180 / 240 = 0.75 across and 294 / 294 = 1 down.
  screen.Rescale(180, 294);
  // 3 x 0.75 = 2.25 -> 2; 2 x 0.75 = 1.5 -> 2.
  EXPECT_EQ(screen.ScaleRect(RECT{3, 0, 2, 0}).left, 2);
  EXPECT_EQ(screen.ScaleRect(RECT{3, 0, 2, 0}).right, 2);
}

// With no design size to divide by, both factors stay at 1. The size passed in would double the
// width factor of a 240 wide design, so a wrongly applied rescale would show.
TEST_F(ScreenLayoutTest, SectionsWithoutADesignSizeAreNeverRescaled) {
  for (const char* section : {"NoSize", "Zero", "Missing"}) {
    WindowBase page;
    ResizingScreen screen(&page, U(section), U(m_file.c_str()));
    screen.Rescale(480, 640);
    EXPECT_EQ(screen.ScaleX(), 1.0f) << section;
    EXPECT_EQ(screen.ScaleY(), 1.0f) << section;
  }
}

}  // namespace
