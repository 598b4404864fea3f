// Windows' own scroll bars and the non-client area: SetScrollInfo semantics, the client area the bars leave,
// hit-test codes, presses on each part of a bar, auto-repeat on the fake clock, and that the bars are drawn.
#include <gtest/gtest.h>

#include "platform/kernel/clock.h"
#include "platform/user/window_host.h"
#include "recording_window.h"

using usertest::ClearLog;
using usertest::PixelAt;
using usertest::SurfaceColour;
using usertest::MakeTopLevel;

namespace {


std::vector<usertest::Received> Scrolls(HWND hwnd) {
  std::vector<usertest::Received> result;
  for (const auto& r : usertest::Log()) {
    if (r.hwnd == hwnd && (r.message == WM_VSCROLL || r.message == WM_HSCROLL)) result.push_back(r);
  }
  return result;
}

void PressAndRelease(POINT screen) {
  platform::InjectMouseButton(screen, platform::MouseButton::kLeft, true);
  platform::InjectMouseButton(screen, platform::MouseButton::kLeft, false);
  usertest::Pump();
}

class NonClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearLog();
    usertest::SetHook(nullptr);
  }
  void TearDown() override {
    usertest::SetHook(nullptr);
    platform::OnModalLoop(nullptr);
    ReleaseCapture();
    for (HWND h : m_windows) DestroyWindow(h);
    usertest::Pump();
  }
  HWND Top(int x, int y, int w, int h, DWORD style) {
    HWND hwnd = MakeTopLevel(x, y, w, h, style);
    m_windows.push_back(hwnd);
    usertest::Pump();
    return hwnd;
  }
  std::vector<HWND> m_windows;
};

TEST_F(NonClientTest, SetScrollInfoClampsAndShowsOrHidesTheBar) {
  struct Case {
    UINT mask;
    int min;
    int max;
    UINT page;
    int pos;
    int expected_pos;
    UINT expected_page;
    bool shown;
  };
  // Each case starts from range 0..100, page 0, position 0 with the bar shown.
  const Case cases[] = {
      {SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 50, 50, 10, true},
      {SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 95, 91, 10, true},    // nMax - nPage + 1
      {SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, -5, 0, 10, true},
      {SIF_POS, 0, 0, 0, 100, 100, 0, true},                             // no page: the whole range
      {SIF_PAGE, 0, 0, 500, 0, 0, 101, false},                           // page cut to the range, nothing to scroll
      {SIF_RANGE | SIF_PAGE, 5, 5, 0, 0, 5, 0, false},                   // an empty range hides the bar
      {SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 5, 5, 0, 0, 5, 0, true},  // ... unless it may only disable it
      {SIF_RANGE, 20, 10, 0, 0, 20, 0, false},                           // nMax below nMin is taken as nMin
      {SIF_RANGE | SIF_PAGE | SIF_POS, 0, 32768, 100, 40000, 32669, 100, true},
  };
  HWND hwnd = Top(0, 0, 120, 100, WS_POPUP | WS_VISIBLE | WS_BORDER | WS_VSCROLL);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  for (const Case& c : cases) {
    SCROLLINFO reset{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 0, 0, 0};
    SetScrollInfo(hwnd, SB_VERT, &reset, TRUE);
    ASSERT_TRUE(GetWindowLongW(hwnd, GWL_STYLE) & WS_VSCROLL);
    SCROLLINFO info{sizeof(SCROLLINFO), c.mask, c.min, c.max, c.page, c.pos, 0};
    EXPECT_EQ(SetScrollInfo(hwnd, SB_VERT, &info, TRUE), c.expected_pos) << c.mask << " " << c.pos;
    SCROLLINFO read{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(hwnd, SB_VERT, &read));
    EXPECT_EQ(read.nPos, c.expected_pos);
    EXPECT_EQ(read.nPage, c.expected_page);
    const bool shown = (GetWindowLongW(hwnd, GWL_STYLE) & WS_VSCROLL) != 0;
    EXPECT_EQ(shown, c.shown) << c.mask << " " << c.min << ".." << c.max;
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 120 - 2 - (c.shown ? bar : 0));
  }
  // SetScrollPos answers the position before; SetScrollRange keeps the position inside the new range.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 30, 0};
  SetScrollInfo(hwnd, SB_VERT, &info, FALSE);
  EXPECT_EQ(SetScrollPos(hwnd, SB_VERT, 60, TRUE), 30);
  EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 60);
  EXPECT_TRUE(SetScrollRange(hwnd, SB_VERT, 0, 40, TRUE));
  EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 31);
}

TEST_F(NonClientTest, BarsAndMenuTakeTheirRoomAndHitTestsNameEachPart) {
  HWND hwnd = Top(100, 100, 200, 150, WS_POPUP | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL);
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, 1, "&File");
  ClearLog();
  ASSERT_TRUE(SetMenu(hwnd, menu));
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  const int menu_height = GetSystemMetrics(SM_CYMENU);
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 200 - 2 - bar);
  EXPECT_EQ(client.bottom, 150 - 2 - menu_height - bar);
  EXPECT_FALSE(usertest::MessagesOf(hwnd, {WM_SIZE}).empty());  // the menu bar shrank the client area
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  EXPECT_EQ(origin.x, 101);
  EXPECT_EQ(origin.y, 101 + menu_height);
  struct Case {
    POINT screen;
    LRESULT code;
  };
  const Case cases[] = {
      {{150, 160}, HTCLIENT},      {{110, 105}, HTMENU},          {{100 + 200 - 5, 160}, HTVSCROLL},
      {{150, 100 + 150 - 5}, HTHSCROLL}, {{100 + 200 - 5, 100 + 150 - 5}, HTSIZE}, {{100, 160}, HTBORDER},
      {{99, 160}, HTNOWHERE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(c.screen.x, c.screen.y)), c.code)
        << c.screen.x << "," << c.screen.y;
  }
  // A sizing frame names its sides and corners.
  HWND sizable = Top(400, 100, 100, 100, WS_POPUP | WS_VISIBLE | WS_THICKFRAME);
  const Case frame_cases[] = {{{400, 100}, HTTOPLEFT}, {{499, 199}, HTBOTTOMRIGHT}, {{400, 150}, HTLEFT},
                              {{450, 100}, HTTOP},     {{499, 150}, HTRIGHT},       {{450, 150}, HTCLIENT}};
  for (const Case& c : frame_cases) {
    EXPECT_EQ(SendMessageW(sizable, WM_NCHITTEST, 0, MAKELPARAM(c.screen.x, c.screen.y)), c.code)
        << c.screen.x << "," << c.screen.y;
  }
  // Hiding a bar gives its room back to the client area.
  ShowScrollBar(hwnd, SB_BOTH, FALSE);
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 200 - 2);
  EXPECT_EQ(client.bottom, 150 - 2 - menu_height);
}

// A window at (0, 0), 200 x 200, with a border and both bars: the vertical bar spans x 183..198 and y 1..182, the
// horizontal one x 1..182 and y 183..198. With range 0..100, page 10 and position 50 the vertical thumb covers
// bar offsets 90..103 (y 91..104).
class ScrollBarPressTest : public NonClientTest {
 protected:
  HWND MakeScrolled() {
    HWND hwnd = Top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 50, 0};
    SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
    SetScrollInfo(hwnd, SB_HORZ, &info, TRUE);
    usertest::Pump();
    ClearLog();
    return hwnd;
  }
};

TEST_F(ScrollBarPressTest, EachPartSendsItsCodeThenEndScroll) {
  HWND hwnd = MakeScrolled();
  struct Case {
    POINT screen;
    UINT message;
    WORD code;
  };
  const Case cases[] = {
      {{190, 5}, WM_VSCROLL, SB_LINEUP},     {{190, 178}, WM_VSCROLL, SB_LINEDOWN},
      {{190, 40}, WM_VSCROLL, SB_PAGEUP},    {{190, 150}, WM_VSCROLL, SB_PAGEDOWN},
      {{5, 190}, WM_HSCROLL, SB_LINELEFT},   {{178, 190}, WM_HSCROLL, SB_LINERIGHT},
      {{40, 190}, WM_HSCROLL, SB_PAGELEFT},  {{150, 190}, WM_HSCROLL, SB_PAGERIGHT},
  };
  for (const Case& c : cases) {
    ClearLog();
    PressAndRelease(c.screen);
    const auto scrolls = Scrolls(hwnd);
    ASSERT_EQ(scrolls.size(), 2u) << c.screen.x << "," << c.screen.y;
    EXPECT_EQ(scrolls[0].message, c.message);
    EXPECT_EQ(LOWORD(scrolls[0].w_param), c.code);
    EXPECT_EQ(scrolls[0].l_param, 0);  // a window's own bar names no control
    EXPECT_EQ(LOWORD(scrolls[1].w_param), SB_ENDSCROLL);
    // The press went to the frame, never to the client area.
    EXPECT_TRUE(usertest::MessagesOf(hwnd, {WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
    EXPECT_EQ(usertest::MessagesOf(hwnd, {WM_NCLBUTTONDOWN}).size(), 1u);
  }
  EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 50);  // the window moves its bar itself
}

TEST_F(ScrollBarPressTest, DraggingTheThumbTracksAndEndsWithItsPosition) {
  HWND hwnd = MakeScrolled();
  // While the thumb moves, the window reads the full tracked position (programs past 16 bits rely on it).
  std::vector<int> track_positions;
  usertest::SetHook([&](HWND h, UINT message, WPARAM w_param, LPARAM, LRESULT&) {
    if (h == hwnd && message == WM_VSCROLL && LOWORD(w_param) == SB_THUMBTRACK) {
      SCROLLINFO info{sizeof(SCROLLINFO), SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
      GetScrollInfo(hwnd, SB_VERT, &info);
      track_positions.push_back(info.nTrackPos);
      EXPECT_EQ(info.nPos, 50);
    }
    return false;
  });
  platform::InjectMouseButton(POINT{190, 97}, platform::MouseButton::kLeft, true);
  platform::InjectMouseMove(POINT{190, 117});
  platform::InjectMouseMove(POINT{190, 137});
  platform::InjectMouseButton(POINT{190, 137}, platform::MouseButton::kLeft, false);
  usertest::Pump();
  const auto scrolls = Scrolls(hwnd);
  ASSERT_EQ(scrolls.size(), 4u);
  // 40 pixels of 136 free ones move the thumb by 40 * 91 / 136 positions.
  EXPECT_EQ(LOWORD(scrolls[0].w_param), SB_THUMBTRACK);
  EXPECT_EQ(HIWORD(scrolls[0].w_param), 50 + 20 * 91 / 136);
  EXPECT_EQ(LOWORD(scrolls[1].w_param), SB_THUMBTRACK);
  EXPECT_EQ(HIWORD(scrolls[1].w_param), 50 + 40 * 91 / 136);
  EXPECT_EQ(LOWORD(scrolls[2].w_param), SB_THUMBPOSITION);
  EXPECT_EQ(HIWORD(scrolls[2].w_param), 50 + 40 * 91 / 136);
  EXPECT_EQ(LOWORD(scrolls[3].w_param), SB_ENDSCROLL);
  EXPECT_TRUE(usertest::MessagesOf(hwnd, {WM_MOUSEMOVE, WM_LBUTTONUP}).empty());
  EXPECT_EQ(track_positions, (std::vector<int>{50 + 20 * 91 / 136, 50 + 40 * 91 / 136}));
}

TEST_F(ScrollBarPressTest, HoldingAnArrowRepeatsOnTheTimersUntilRelease) {
  platform::ScopedFakeClock clock(1000);
  HWND hwnd = MakeScrolled();
  int idle = 0;
  // Each time the tracking loop waits, the clock moves on: the first repeat after the delay, then one per interval.
  platform::OnModalLoop([&](HWND) {
    ++idle;
    if (idle == 1) {
      clock->Advance(platform::kScrollRepeatDelayMs);
    } else if (idle <= 3) {
      clock->Advance(platform::kScrollRepeatIntervalMs);
    } else if (idle == 4) {
      platform::InjectMouseButton(POINT{190, 178}, platform::MouseButton::kLeft, false);
    } else {
      return false;
    }
    return true;
  });
  platform::InjectMouseButton(POINT{190, 178}, platform::MouseButton::kLeft, true);
  usertest::Pump();
  const auto scrolls = Scrolls(hwnd);
  ASSERT_EQ(scrolls.size(), 5u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(LOWORD(scrolls[i].w_param), SB_LINEDOWN) << i;
  EXPECT_EQ(LOWORD(scrolls[4].w_param), SB_ENDSCROLL);
  // The loop is over: time passing sends nothing more.
  clock->Advance(1000);
  usertest::Pump();
  EXPECT_EQ(Scrolls(hwnd).size(), 5u);
}

TEST_F(ScrollBarPressTest, DisabledArrowsAndBarsTakeNoPresses) {
  HWND hwnd = MakeScrolled();
  EXPECT_TRUE(EnableScrollBar(hwnd, SB_VERT, ESB_DISABLE_DOWN));
  EXPECT_FALSE(EnableScrollBar(hwnd, SB_VERT, ESB_DISABLE_DOWN));  // no change
  PressAndRelease(POINT{190, 178});
  EXPECT_TRUE(Scrolls(hwnd).empty());
  PressAndRelease(POINT{190, 5});
  EXPECT_EQ(Scrolls(hwnd).size(), 2u);
  ClearLog();
  EnableWindow(hwnd, FALSE);
  EnableWindow(hwnd, TRUE);
  EnableScrollBar(hwnd, SB_BOTH, ESB_DISABLE_BOTH);
  PressAndRelease(POINT{190, 5});
  PressAndRelease(POINT{5, 190});
  EXPECT_TRUE(Scrolls(hwnd).empty());
}

TEST_F(ScrollBarPressTest, BarsAreDrawnInTheFrame) {
  HWND hwnd = MakeScrolled();
  const uint32_t face = SurfaceColour(COLOR_BTNFACE);
  const uint32_t track = SurfaceColour(COLOR_SCROLLBAR);
  EXPECT_EQ(PixelAt(hwnd, 186, 4), face);    // inside the up arrow's raised edge, clear of its triangle
  EXPECT_EQ(PixelAt(hwnd, 190, 40), track);  // the track above the thumb
  EXPECT_EQ(PixelAt(hwnd, 190, 97), face);   // the thumb
  EXPECT_EQ(PixelAt(hwnd, 190, 150), track);
  EXPECT_EQ(PixelAt(hwnd, 190, 190), face);  // the size box between the bars
  EXPECT_EQ(PixelAt(hwnd, 100, 100), 0xFFFFFFu);  // the client area keeps the class background
  // Moving the position moves the thumb; without redraw only when the frame is painted next.
  SetScrollPos(hwnd, SB_VERT, 0, FALSE);
  EXPECT_EQ(PixelAt(hwnd, 190, 97), face);
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
  EXPECT_EQ(PixelAt(hwnd, 190, 97), track);
  EXPECT_EQ(PixelAt(hwnd, 190, 20), face);
  SetScrollPos(hwnd, SB_VERT, 50, TRUE);
  EXPECT_EQ(PixelAt(hwnd, 190, 97), face);
}

}  // namespace
