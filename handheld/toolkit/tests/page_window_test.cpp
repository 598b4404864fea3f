// Pages: made on their first show and kept, run modally until WM_CLOSE is posted to them, their controls made by
// kind from the screen description, and the title drawn in the status area.
#include "handheld/toolkit/page_window.h"

#include <gtest/gtest.h>

#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/user/user.h"

namespace {

using toolkit_test::HostedToolkit;

constexpr char kSections[] =
    "[TestPage]\nSize=240,320\nStatus=0,0,240,20\nButton=10,30,110,60\nStyled=10,70,110,100,1\n"
    "Combo=10,110,200,126,8\nEdit=10,130,200,147,32\nTwoBits=10,150,110,180,3\nLabel=10,190,200,210\n";

class TestPage : public PageWindow {
 public:
  TestPage() : PageWindow(u"TestPage") { Record().Messages().Connect(WM_SIZE, this, &TestPage::CountSize); }
  int GetTitleId() const override { return 551; }
  int sizes = 0;
  HandlerList& Links() { return m_links; }

 private:
  void CountSize(WPARAM, LPARAM, LRESULT*, bool*) { ++sizes; }
  HandlerList m_links;
};

class PageTest : public HostedToolkit {
 protected:
  PageTest() { WriteDescription(kSections); }
};

TEST_F(PageTest, MadeOnTheFirstShowAndOnlyShownOrHiddenAfterwards) {
  TestPage page;
  ShowPage(page, false);
  EXPECT_EQ(page.GetHwnd(), nullptr);  // hiding a page never shown makes nothing
  ShowPage(page, true);
  ASSERT_NE(page.GetHwnd(), nullptr);
  EXPECT_TRUE(IsWindowVisible(page.GetHwnd()));
  const int sizes = page.sizes;  // the creation's own WM_SIZE and the one with the client size
  EXPECT_GE(sizes, 1);
  const HWND first = page.GetHwnd();
  ShowPage(page, false);
  EXPECT_FALSE(IsWindowVisible(first));
  ShowPage(page, true);
  EXPECT_EQ(page.GetHwnd(), first);
  EXPECT_EQ(page.sizes, sizes);
  EXPECT_EQ(page.FindArea(1).bottom, 20);  // the status area, registered at WM_CREATE
}

TEST_F(PageTest, RunsModallyUntilCloseIsPostedToIt) {
  TestPage page;
  HWND other = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // WM_CLOSE to another window is dispatched (the static's default handling destroys it); to the page it ends the
  // loop and the page never sees it.
  PostMessageW(other, WM_CLOSE, 0, 0);
  ShowPage(page, true);
  PostMessageW(page.GetHwnd(), WM_CLOSE, 0, 0);
  RunPageModal(page);
  EXPECT_FALSE(IsWindow(other));
  ASSERT_TRUE(IsWindow(page.GetHwnd()));
  EXPECT_FALSE(IsWindowVisible(page.GetHwnd()));
  // A quit arriving while a page runs modally reaches the program's own loop too.
  PostQuitMessage(3);
  RunPageModal(page);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(PageTest, ControlsAreMadeByTheKindTheirStyleSelects) {
  TestPage page;
  ShowPage(page, true);
  EXPECT_NE(page.CreateControl(u"Button", 420, true, false, 0, 0), nullptr);
  EXPECT_NE(page.CreateControl(u"Styled", 421, true, false, 0, 0), nullptr);
  EXPECT_NE(page.CreateControl(u"TwoBits", 422, false, false, 0, 0), nullptr);
  HWND combo = page.CreateControl(u"Combo", 423, true, false, 0, 0);
  HWND edit = page.CreateControl(u"Edit", 424, true, false, 0, 0);
  EXPECT_EQ(page.CreateControl(u"Missing", 425, true, false, 0, 0), nullptr);
  ASSERT_NE(combo, nullptr);
  ASSERT_NE(edit, nullptr);
  WCHAR name[32] = {};
  GetClassNameW(combo, name, 32);
  EXPECT_EQ(std::u16string(name), u"CUSTOMCOMBOBOX");
  GetClassNameW(edit, name, 32);
  EXPECT_EQ(std::u16string(name), u"Edit");
  EXPECT_NE(page.FindButton(420), nullptr);
  EXPECT_NE(page.FindButton(422), nullptr);
  EXPECT_EQ(page.FindButton(423), nullptr);  // a combo is no button
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(page.GetHwnd(), 422)));

  // Rescaled to the client: a 240 x 320 page puts the button at its design place.
  SendMessageW(page.GetHwnd(), WM_SIZE, 0, MAKELPARAM(240, 320));
  RECT place{};
  GetWindowRect(GetDlgItem(page.GetHwnd(), 420), &place);
  EXPECT_EQ(place.right - place.left, 100);
  page.EnableControl(420, false);
  EXPECT_FALSE(page.IsControlEnabled(420));
  EXPECT_FALSE(page.IsControlEnabled(999));
  page.SetControlState(421, true);
  EXPECT_TRUE(page.GetControlState(421));

  HWND label = page.CreateStatic(u"Label", 426, 0xC3B08B, static_cast<COLORREF>(-1), 0);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(page.Overlays().back().window, label);  // transparent statics are overlays
}

}  // namespace
