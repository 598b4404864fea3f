// The info window: its own window family, showing and hiding by text, sizing to the text and placement.
#include "handheld/toolkit/info_window.h"

#include <gtest/gtest.h>

#include "platform/kernel/clock.h"
#include "platform/user/user.h"

namespace {

// Shows texts in info windows over a visible 240 x 320 owner and reads back class name, visibility
// and rectangle. ShowText's result is 1 when a text is newly put up and 0 when the same text is
// still showing, the text is empty or there is no window, so visibility is checked separately. The
// owner is made for each test and destroyed after the test body, when the info windows local to it
// are already gone.
class InfoWindowTest : public ::testing::Test {
 protected:
  InfoWindowTest() {
    // The static initialiser runs once per process, while the fixture is built for each test;
    // registering the same class name a second time would fail.
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = u"InfoWindowTestOwner";
      return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    m_owner = CreateWindowExW(0, u"InfoWindowTestOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                              nullptr, nullptr);
  }
  ~InfoWindowTest() override { DestroyWindow(m_owner); }
  HWND m_owner = nullptr;
};

TEST_F(InfoWindowTest, HasAFamilyOfItsOwn) {
  InfoWindow info(m_owner, 0xC0FFFF);
  InfoWindow same_colour(m_owner, 0xC0FFFF);
  WindowBase plain(DisplayFlavour::kHandheld);
  ASSERT_NE(info.GetHwnd(), nullptr);
  // Searching backwards from position 0 is a starts-with test; the style stands in the name in
  // decimal, 0x4008 = 16392.
  EXPECT_EQ(info.ClassName().rfind("Pwc16392", 0), 0u) << info.ClassName();  // style 0x4008
  EXPECT_NE(info.ClassName(), plain.ClassName());
  EXPECT_EQ(info.ClassName(), same_colour.ClassName());
  EXPECT_EQ(GetWindowLongW(info.GetHwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST, LONG{WS_EX_TOPMOST});
}

TEST_F(InfoWindowTest, TextShowsAndEmptyTextHides) {
  InfoWindow info(m_owner, 0xC0FFFF);
  HWND hwnd = info.GetHwnd();
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_EQ(info.ShowText(POINT{10, 20}, u"Tankstelle", DT_LEFT), 1);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 20);
  const LONG short_width = rect.right - rect.left;
  EXPECT_GT(short_width, 6);
  EXPECT_EQ(info.ShowText(POINT{10, 20}, u"Tankstelle", DT_LEFT), 0);  // the same text: nothing changes
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(info.ShowText(POINT{10, 20}, u"Tankstelle mit Werkstatt", DT_LEFT), 1);
  GetWindowRect(hwnd, &rect);
  EXPECT_GT(rect.right - rect.left, short_width);
  // The result is 0 as for an unchanged text, but here the window disappears.
  EXPECT_EQ(info.ShowText(POINT{10, 20}, u"", DT_LEFT), 0);
  EXPECT_FALSE(IsWindowVisible(hwnd));
}

// The same text again keeps the running hide time; another text starts it anew.
TEST_F(InfoWindowTest, HidesAfterTheDisplayTimeOfTheLastNewText) {
  platform::ScopedFakeClock clock(1000);
  InfoWindow info(m_owner, 0xFFFFFF);
  HWND hwnd = info.GetHwnd();
  // Moves the fake clock, then drains the queue so that whatever has fallen due is dispatched
  // before visibility is read.
  auto after = [&](uint64_t ms) {
    clock->Advance(ms);
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return IsWindowVisible(hwnd) != FALSE;
  };
  ASSERT_EQ(info.ShowText(POINT{0, 0}, u"Ampel", DT_LEFT), 1);
  EXPECT_TRUE(after(1000));
  EXPECT_EQ(info.ShowText(POINT{0, 0}, u"Ampel", DT_LEFT), 0);
  // Only 600 ms after the repeated call: had that call restarted the time, the window would still
  // be visible, as it is 1000 ms after a new text.
  EXPECT_FALSE(after(600));  // 1600 ms after the first showing
  ASSERT_EQ(info.ShowText(POINT{0, 0}, u"Baustelle", DT_LEFT), 1);
  EXPECT_TRUE(after(1000));
  // Replaces a text that is still showing; the next check comes 2000 ms after the first of the
  // two, so the window is visible only because the time began anew.
  ASSERT_EQ(info.ShowText(POINT{0, 0}, u"Stau", DT_LEFT), 1);
  EXPECT_TRUE(after(1000));
  EXPECT_FALSE(after(600));
  EXPECT_EQ(info.ShowText(POINT{0, 0}, u"Stau", DT_LEFT), 1);  // the hidden text once more
  EXPECT_TRUE(IsWindowVisible(hwnd));
}

// A negative x gives the centre line instead of the left edge: -120 with a width of 60 puts the
// left edge at 120 - 60 / 2 = 90. The y is used as it is. The window is first moved to a fixed
// width so that the result does not depend on any text.
TEST_F(InfoWindowTest, NegativeXCentresTheWindow) {
  InfoWindow info(m_owner, 0xFFFFFF);
  HWND hwnd = info.GetHwnd();
  MoveWindow(hwnd, 0, 0, 60, 20, FALSE);
  info.Place(POINT{-120, 30});
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.left, 90);
  EXPECT_EQ(rect.top, 30);
  EXPECT_EQ(rect.right - rect.left, 60);
}

// Without an owner no window is made, and ShowText must cope with the null handle.
TEST_F(InfoWindowTest, WithoutAWindowNothingIsShown) {
  InfoWindow info(nullptr, 0xFFFFFF);
  EXPECT_EQ(info.GetHwnd(), nullptr);
  EXPECT_EQ(info.ShowText(POINT{0, 0}, u"x", DT_LEFT), 0);
}

}  // namespace
