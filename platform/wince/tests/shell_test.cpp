// Tests of the simulated handheld shell: full-screen bits and the input panel.
#include "platform/wince/shell.h"

#include <gtest/gtest.h>

#include "platform/kernel/errors.h"
#include "platform/kernel/settings.h"
#include "platform/user/input.h"

namespace {

HWND NewWindow() {
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ShellTestWindow";
    return RegisterClassW(&wc);
  }();
  EXPECT_NE(atom, 0);
  return CreateWindowExW(0, u"ShellTestWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ResetShellState(); }
  void TearDown() override { platform::ResetShellState(); }
};

TEST_F(ShellTest, FullScreenBitsShowAndHideEachItem) {
  HWND hwnd = NewWindow();
  ASSERT_NE(hwnd, nullptr);
  struct Case {
    DWORD state;
    bool task_bar;
    bool sip_button;
    bool start_icon;
  };
  // Each row applies to the state the previous row left.
  const Case cases[] = {
      {SHFS_HIDETASKBAR, false, true, true},
      {SHFS_HIDESIPBUTTON, false, false, true},
      {SHFS_HIDESTARTICON, false, false, false},
      {SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON, true, true, false},
      {SHFS_SHOWSTARTICON, true, true, true},
      {SHFS_SHOWTASKBAR | SHFS_HIDETASKBAR, false, true, true},
      {0, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(SHFullScreen(hwnd, c.state), TRUE);
    platform::ShellStateInfo state = platform::ShellState();
    EXPECT_EQ(state.task_bar_shown, c.task_bar);
    EXPECT_EQ(state.sip_button_shown, c.sip_button);
    EXPECT_EQ(state.start_icon_shown, c.start_icon);
    EXPECT_EQ(state.last_full_screen_state, c.state);
  }
  EXPECT_EQ(platform::ShellState().full_screen_calls, 7);
  DestroyWindow(hwnd);
}

TEST_F(ShellTest, FullScreenFailsForNoWindowAndLeavesTheStateAlone) {
  HWND destroyed = NewWindow();
  ASSERT_NE(destroyed, nullptr);
  DestroyWindow(destroyed);
  for (HWND hwnd : {static_cast<HWND>(nullptr), destroyed}) {
    SetLastError(0);
    EXPECT_EQ(SHFullScreen(hwnd, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_TRUE(platform::ShellState().task_bar_shown);
    EXPECT_TRUE(platform::ShellState().sip_button_shown);
  }
  EXPECT_EQ(platform::ShellState().full_screen_calls, 2);
}

TEST_F(ShellTest, InputPanelRoundTrip) {
  SIPINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(SHSipInfo(SPI_GETSIPINFO, 0, &info, 0));
  EXPECT_EQ(info.fdwFlags & SIPF_ON, 0u);
  const RECT work = platform::WorkArea();
  EXPECT_EQ(info.rcVisibleDesktop.bottom, work.bottom);
  EXPECT_EQ(info.rcSipRect.bottom, work.bottom);

  info.fdwFlags |= SIPF_ON;
  ASSERT_TRUE(SHSipInfo(SPI_SETSIPINFO, 0, &info, 0));
  EXPECT_TRUE(platform::ShellState().input_panel_on);
  SIPINFO again{};
  again.cbSize = sizeof again;
  ASSERT_TRUE(SHSipInfo(SPI_GETSIPINFO, 0, &again, 0));
  EXPECT_EQ(again.fdwFlags & SIPF_ON, SIPF_ON);
  EXPECT_EQ(again.rcVisibleDesktop.bottom, again.rcSipRect.top);
  EXPECT_LT(again.rcSipRect.top, again.rcSipRect.bottom);

  again.fdwFlags &= ~SIPF_ON;
  ASSERT_TRUE(SHSipInfo(SPI_SETSIPINFO, 0, &again, 0));
  EXPECT_FALSE(platform::ShellState().input_panel_on);
}

TEST_F(ShellTest, InputPanelCallsRejectABadRecord) {
  struct Case {
    UINT action;
    DWORD size;
    bool null_record;
  };
  const Case cases[] = {
      {SPI_GETSIPINFO, 0, false},
      {SPI_SETSIPINFO, sizeof(SIPINFO) - 1, false},
      {SPI_GETSIPINFO, sizeof(SIPINFO) + 1, false},
      {SPI_GETSIPINFO, sizeof(SIPINFO), true},
      {SPI_GETWORKAREA, sizeof(SIPINFO), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.action << " " << c.size << " " << c.null_record);
    SIPINFO info{};
    info.cbSize = c.size;
    info.fdwFlags = SIPF_ON;
    SetLastError(0);
    EXPECT_EQ(SHSipInfo(c.action, 0, c.null_record ? nullptr : &info, 0), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(platform::ShellState().input_panel_on);
  }
}

TEST_F(ShellTest, RecordIsTheDeviceSizeOnA32BitTarget) {
  EXPECT_EQ(sizeof(SIPINFO), sizeof(void*) == 4 ? 48u : 56u);
}

}  // namespace
