// Focus, activation, capture and key state, and the routing of host input to windows.
#include <gtest/gtest.h>

#include "platform/kernel/clock.h"
#include "platform/user/window_host.h"
#include "recording_window.h"

using usertest::ClearLog;
using usertest::MakeChild;
using usertest::MakeTopLevel;
using usertest::MessagesOf;

namespace {

// Checks how injected mouse and key input becomes window messages, and how focus, activation,
// capture, cursor and key state change with it. A test makes its windows, empties the shared
// message log, injects input or calls the function under test, pumps the queue, and then reads the
// log. The order matters: creating and showing windows logs messages too, and injected input
// reaches the handlers only while pumping. A hook can answer a message in place of the recording
// window, or just watch it by returning false. Top-level windows are listed in the fixture and
// destroyed after each test.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearLog();
    usertest::SetHook(nullptr);
  }
  void TearDown() override {
    // Runs even when a failed ASSERT_ leaves a test early, so capture and windows do not pass to
    // the next test. The pump afterwards takes out messages still queued.
    ReleaseCapture();
    for (HWND h : m_windows) DestroyWindow(h);
    usertest::Pump();
  }
  // Lists the window for TearDown. Children need no entry, since destroying a parent destroys
  // them. With the default style the window is visible and becomes active on creation, so the last
  // one made is the active one.
  HWND Top(int x, int y, int w, int h, DWORD style = WS_POPUP | WS_VISIBLE) {
    HWND hwnd = MakeTopLevel(x, y, w, h, style);
    m_windows.push_back(hwnd);
    return hwnd;
  }
  std::vector<HWND> m_windows;
};

TEST_F(InputTest, FocusMovesWithKillFocusThenSetFocus) {
  HWND top = Top(0, 0, 100, 100);
  HWND a = MakeChild(top, 1, 0, 0, 10, 10);
  HWND b = MakeChild(top, 2, 20, 0, 10, 10);
  SetFocus(a);
  // Drops the messages of the first SetFocus, leaving just those of the move from a to b.
  ClearLog();
  EXPECT_EQ(SetFocus(b), a);
  std::vector<usertest::Received> log;
  for (const auto& r : usertest::Log()) {
    if (r.message == WM_KILLFOCUS || r.message == WM_SETFOCUS) log.push_back(r);
  }
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].hwnd, a);
  EXPECT_EQ(log[0].message, WM_KILLFOCUS);
  // Each message names the other side: the window losing the focus is told who gets it, and the
  // one gaining it who had it.
  EXPECT_EQ(log[0].w_param, reinterpret_cast<WPARAM>(b));
  EXPECT_EQ(log[1].hwnd, b);
  EXPECT_EQ(log[1].message, WM_SETFOCUS);
  EXPECT_EQ(log[1].w_param, reinterpret_cast<WPARAM>(a));
  EXPECT_EQ(GetFocus(), b);
}

TEST_F(InputTest, ActivationSendsInactiveThenActiveAndMovesTheFocus) {
  HWND first = Top(0, 0, 50, 50);
  // Made without WS_VISIBLE, so first stays active until ShowWindow is called below.
  HWND second = Top(60, 0, 50, 50, WS_POPUP);
  EXPECT_EQ(GetActiveWindow(), first);
  ClearLog();
  ShowWindow(second, SW_SHOW);
  EXPECT_EQ(GetActiveWindow(), second);
  EXPECT_EQ(GetForegroundWindow(), second);
  std::vector<usertest::Received> activations;
  for (const auto& r : usertest::Log()) {
    if (r.message == WM_ACTIVATE) activations.push_back(r);
  }
  ASSERT_EQ(activations.size(), 2u);
  EXPECT_EQ(activations[0].hwnd, first);
  // The low word of wParam holds the activation code, the high word the minimized flag, so just
  // the low word is compared. lParam names the other window of the change.
  EXPECT_EQ(LOWORD(activations[0].w_param), WA_INACTIVE);
  EXPECT_EQ(activations[0].l_param, reinterpret_cast<LPARAM>(second));
  EXPECT_EQ(activations[1].hwnd, second);
  EXPECT_EQ(LOWORD(activations[1].w_param), WA_ACTIVE);
  // The default procedure gives the activated window the focus.
  EXPECT_EQ(GetFocus(), second);
  // SW_SHOWNA shows without activating.
  HWND third = Top(0, 60, 10, 10, WS_POPUP);
  ShowWindow(third, SW_SHOWNA);
  EXPECT_EQ(GetActiveWindow(), second);
  EXPECT_TRUE(SetForegroundWindow(first));
  EXPECT_EQ(GetActiveWindow(), first);
}

TEST_F(InputTest, ClickActivatesWithClickActive) {
  HWND first = Top(0, 0, 50, 50);
  HWND second = Top(100, 0, 50, 50);
  // The window created last holds the activation, so the click at (10, 10), inside first, has to
  // move it.
  ASSERT_EQ(GetActiveWindow(), second);
  ClearLog();
  platform::InjectMouseButton(POINT{10, 10}, platform::MouseButton::kLeft, true);
  platform::InjectMouseButton(POINT{10, 10}, platform::MouseButton::kLeft, false);
  usertest::Pump();
  EXPECT_EQ(GetActiveWindow(), first);
  bool click_active = false;
  for (const auto& r : usertest::Log()) {
    if (r.hwnd == first && r.message == WM_ACTIVATE) click_active = LOWORD(r.w_param) == WA_CLICKACTIVE;
  }
  EXPECT_TRUE(click_active);
}

// The four answers pair the two decisions in each combination, so activation and delivery of the
// press are checked independently. Each round builds its own windows.
TEST_F(InputTest, MouseActivateAnswerDecidesActivationAndWhetherThePressCounts) {
  struct Case {
    LRESULT answer;
    bool activates;
    bool press_delivered;
  };
  const Case cases[] = {
      {MA_ACTIVATE, true, true},
      {MA_ACTIVATEANDEAT, true, false},
      {MA_NOACTIVATE, false, true},
      {MA_NOACTIVATEANDEAT, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    HWND clicked = Top(0, 0, 50, 50);
    HWND child = MakeChild(clicked, 1, 10, 10, 20, 20);
    HWND other = Top(100, 0, 50, 50);
    ASSERT_EQ(GetActiveWindow(), other);
    // The parent answers for its child through the default procedure.
    usertest::SetHook([&](HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, LRESULT& result) {
      if (message != WM_MOUSEACTIVATE || hwnd != clicked) return false;
      // wParam is the top-level window even though the question went to the child first; lParam
      // packs the hit-test code and the mouse message that caused it.
      EXPECT_EQ(reinterpret_cast<HWND>(w_param), clicked);
      EXPECT_EQ(l_param, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
      result = c.answer;
      return true;
    });
    ClearLog();
    // (15, 15) lies in the child, which covers 10 to 30 both ways, so the child is asked first and
    // its parent's answer comes back through it.
    platform::InjectMouseButton(POINT{15, 15}, platform::MouseButton::kLeft, true);
    platform::InjectMouseButton(POINT{15, 15}, platform::MouseButton::kLeft, false);
    usertest::Pump();
    usertest::SetHook(nullptr);
    EXPECT_EQ(MessagesOf(child, {WM_MOUSEACTIVATE}).size(), 1u);
    EXPECT_EQ(GetActiveWindow(), c.activates ? clicked : other);
    EXPECT_EQ(MessagesOf(child, {WM_LBUTTONDOWN}).size(), c.press_delivered ? 1u : 0u);
    // Eating applies to the press alone: the release arrives for each of the four answers.
    EXPECT_EQ(MessagesOf(child, {WM_LBUTTONUP}).size(), 1u);
    // No question once the window is active.
    SetActiveWindow(clicked);
    ClearLog();
    platform::InjectMouseButton(POINT{15, 15}, platform::MouseButton::kLeft, true);
    platform::InjectMouseButton(POINT{15, 15}, platform::MouseButton::kLeft, false);
    usertest::Pump();
    EXPECT_TRUE(MessagesOf(child, {WM_MOUSEACTIVATE}).empty());
    // The next round puts windows at the same places, so the old ones must go first. Clearing the
    // list keeps TearDown from destroying them again.
    for (HWND h : m_windows) DestroyWindow(h);
    m_windows.clear();
  }
}

TEST_F(InputTest, CaptureTakesAllMouseInputInClientCoordinates) {
  HWND top = Top(0, 0, 200, 200);
  HWND left = MakeChild(top, 1, 10, 10, 50, 50);
  HWND right = MakeChild(top, 2, 100, 10, 50, 50);
  usertest::Pump();
  EXPECT_EQ(SetCapture(left), nullptr);
  ClearLog();
  // The point is over right, but left holds the capture. Left's client origin is (10, 10), so
  // (120, 30) arrives as (110, 20).
  platform::InjectMouseMove(POINT{120, 30});
  usertest::Pump();
  ASSERT_EQ(MessagesOf(left, {WM_MOUSEMOVE}).size(), 1u);
  EXPECT_TRUE(MessagesOf(right, {WM_MOUSEMOVE}).empty());
  EXPECT_TRUE(MessagesOf(left, {WM_SETCURSOR}).empty());  // No cursor question while captured.
  // Refers to an entry inside the log, so it must be read before the next ClearLog.
  const usertest::Received& move = usertest::Log().back();
  EXPECT_EQ(GET_X_LPARAM(move.l_param), 110);
  EXPECT_EQ(GET_Y_LPARAM(move.l_param), 20);
  ClearLog();
  EXPECT_EQ(SetCapture(right), left);
  // Taking the capture from another window notifies the loser, just as ReleaseCapture does below.
  EXPECT_EQ(MessagesOf(left, {WM_CAPTURECHANGED}).size(), 1u);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(MessagesOf(right, {WM_CAPTURECHANGED}).size(), 1u);
  // Without capture the window under the point gets the input again.
  ClearLog();
  platform::InjectMouseMove(POINT{120, 30});
  usertest::Pump();
  // The cursor question comes ahead of the move it belongs to.
  EXPECT_EQ(MessagesOf(right, {WM_SETCURSOR, WM_MOUSEMOVE}), (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE}));
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));  // The class cursor, set by the default procedure.
}

TEST_F(InputTest, WhileCapturedTheButtonUpOverNoWindowReachesTheCaptureWindow) {
  // The window sits at (10, 20); (300, 250) and (-40, 5) lie over no window.
  struct Case {
    const char* name;
    bool capture_before;  // held before any input (else the press handler takes it, as a drag loop does)
    POINT release;
  };
  const Case cases[] = {
      {"held capture, below right", true, {300, 250}},
      {"held capture, left of the screen", true, {-40, 5}},
      {"taken by the press, below right", false, {300, 250}},
      {"taken by the press, left of the screen", false, {-40, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND top = Top(10, 20, 100, 80);
    usertest::Pump();
    if (c.capture_before) SetCapture(top);
    // Returns false throughout, so the messages still get their normal handling after the capture
    // is taken or released.
    usertest::SetHook([&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT&) {
      if (hwnd == top && message == WM_LBUTTONDOWN && !c.capture_before) SetCapture(hwnd);
      if (hwnd == top && message == WM_LBUTTONUP) ReleaseCapture();
      return false;
    });
    ClearLog();
    // All input goes in before the program looks at any of it.
    platform::InjectMouseButton(POINT{20, 30}, platform::MouseButton::kLeft, true);
    // In the "taken by the press" cases nobody holds the capture yet at this point. The release
    // finds its window only if the target is chosen when the message is retrieved, not when the
    // input is injected.
    platform::InjectMouseMove(c.release);
    platform::InjectMouseButton(c.release, platform::MouseButton::kLeft, false);
    usertest::Pump();
    std::vector<usertest::Received> ups;
    std::vector<usertest::Received> moves;
    for (const auto& r : usertest::Log()) {
      // Collected from whichever window got it, so a count of one also shows that no second window
      // received the release.
      if (r.message == WM_LBUTTONUP) ups.push_back(r);
      if (r.message == WM_MOUSEMOVE && r.hwnd == top) moves.push_back(r);
    }
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].hwnd, top);
    // Client coordinates, outside the client area as the point is.
    EXPECT_EQ(GET_X_LPARAM(ups[0].l_param), c.release.x - 10);
    // With the window at (10, 20), a release at (300, 250) gives (290, 230) and one at (-40, 5)
    // gives (-50, -15). The GET_ macros keep the sign, which LOWORD and HIWORD would lose.
    EXPECT_EQ(GET_Y_LPARAM(ups[0].l_param), c.release.y - 20);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(GET_X_LPARAM(moves.back().l_param), c.release.x - 10);
    EXPECT_EQ(GetCapture(), nullptr);
    // GetKeyState sets the top bit while a button is down, so a value that is not negative means
    // it is up.
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
    usertest::SetHook(nullptr);
    ReleaseCapture();
    for (HWND h : m_windows) DestroyWindow(h);
    m_windows.clear();
  }
  // Without capture a release over no window reaches nobody, and the button state still comes up.
  HWND top = Top(10, 20, 100, 80);
  usertest::Pump();
  ClearLog();
  platform::InjectMouseButton(POINT{20, 30}, platform::MouseButton::kLeft, true);
  platform::InjectMouseButton(POINT{300, 250}, platform::MouseButton::kLeft, false);
  usertest::Pump();
  EXPECT_EQ(MessagesOf(top, {WM_LBUTTONDOWN}).size(), 1u);
  EXPECT_TRUE(MessagesOf(nullptr, {WM_LBUTTONUP}).empty());
  EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
}

TEST_F(InputTest, DisabledAndHiddenChildrenPassTheClickToTheParent) {
  HWND top = Top(0, 0, 100, 100);
  HWND disabled = MakeChild(top, 1, 0, 0, 50, 50, WS_CHILD | WS_VISIBLE | WS_DISABLED);
  HWND hidden = MakeChild(top, 2, 50, 0, 50, 50, WS_CHILD);
  usertest::Pump();
  ClearLog();
  // (10, 10) falls on the disabled child and (60, 10) on the hidden one; both presses must end up
  // at the parent.
  platform::InjectMouseButton(POINT{10, 10}, platform::MouseButton::kLeft, true);
  platform::InjectMouseButton(POINT{60, 10}, platform::MouseButton::kLeft, true);
  platform::InjectMouseButton(POINT{60, 10}, platform::MouseButton::kLeft, false);
  usertest::Pump();
  EXPECT_TRUE(MessagesOf(disabled, {WM_LBUTTONDOWN}).empty());
  EXPECT_TRUE(MessagesOf(hidden, {WM_LBUTTONDOWN}).empty());
  EXPECT_EQ(MessagesOf(top, {WM_LBUTTONDOWN}).size(), 2u);
  // A disabled top-level window (a modal dialog's owner) gets nothing.
  EnableWindow(top, FALSE);
  ClearLog();
  platform::InjectMouseButton(POINT{10, 10}, platform::MouseButton::kLeft, true);
  platform::InjectMouseButton(POINT{10, 10}, platform::MouseButton::kLeft, false);
  usertest::Pump();
  EXPECT_TRUE(MessagesOf(top, {WM_LBUTTONDOWN}).empty());
}

TEST_F(InputTest, DoubleClickNeedsTheClassStyle) {
  // A fake clock keeps the time between the two clicks independent of how fast the test runs.
  platform::ScopedFakeClock clock(5000);
  HWND top = Top(0, 0, 100, 100);
  usertest::Pump();
  ClearLog();
  for (int i = 0; i < 2; ++i) {
    platform::InjectMouseButton(POINT{5, 5}, platform::MouseButton::kLeft, true);
    platform::InjectMouseButton(POINT{5, 5}, platform::MouseButton::kLeft, false);
  }
  usertest::Pump();
  // The second press arrives as WM_LBUTTONDBLCLK in place of WM_LBUTTONDOWN. A window class
  // without CS_DBLCLKS would get two plain presses.
  EXPECT_EQ(MessagesOf(top, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}));
}

TEST_F(InputTest, KeyStateAndAsyncPressedBit) {
  // The steps build on each other, so their order matters. In the async value 0x8000 means down
  // now and 0x0001 pressed since the last call: a press reads 0x8001, asking again while held
  // 0x8000, and a quick tap 0x0001 once, then 0.
  struct Case {
    const char* step;
    int action;  // 1 press, -1 release, 0 none
    SHORT async_expected;
    bool key_state_negative;
  };
  const Case cases[] = {
      {"pressed and held", 1, static_cast<SHORT>(0x8001), true},
      {"still held, bit consumed", 0, static_cast<SHORT>(0x8000), true},
      {"released", -1, 0, false},
      {"pressed and released before asking", 2, 0x0001, false},
      {"asked again", 0, 0, false},
  };
  // Uses up a pressed bit that may remain from earlier, which would otherwise upset the expected
  // values.
  GetAsyncKeyState(VK_ESCAPE);
  for (const Case& c : cases) {
    if (c.action == 1) platform::InjectKey(VK_ESCAPE, true);
    if (c.action == -1) platform::InjectKey(VK_ESCAPE, false);
    // Action 2 is a full tap within one step, so the key is already up when it is asked about.
    if (c.action == 2) {
      platform::InjectKey(VK_ESCAPE, true);
      platform::InjectKey(VK_ESCAPE, false);
    }
    // GetKeyState follows the key messages the thread has retrieved, so the queue must be pumped
    // before asking.
    usertest::Pump();
    EXPECT_EQ(GetKeyState(VK_ESCAPE) < 0, c.key_state_negative) << c.step;
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), c.async_expected) << c.step;
  }
  usertest::Pump();
}

TEST_F(InputTest, ClipCursorKeepsTheCursorInside) {
  RECT clip{10, 10, 20, 20};
  EXPECT_TRUE(ClipCursor(&clip));
  RECT got;
  EXPECT_TRUE(GetClipCursor(&got));
  EXPECT_EQ(got.left, 10);
  EXPECT_EQ(got.right, 20);
  platform::InjectMouseMove(POINT{100, 0});
  POINT pos;
  GetCursorPos(&pos);
  // The right and bottom edges are exclusive: x 100 is cut to 19, one less than 20, while y 0 is
  // raised to the inclusive top, 10.
  EXPECT_EQ(pos.x, 19);
  EXPECT_EQ(pos.y, 10);
  // Null lifts the limit, after which the reported rectangle reaches the screen's width again.
  // Left in place, it would hold the cursor in later tests.
  ClipCursor(nullptr);
  GetClipCursor(&got);
  EXPECT_EQ(got.right, GetSystemMetrics(SM_CXSCREEN));
  usertest::Pump();
}

TEST_F(InputTest, CursorIsState) {
  HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  EXPECT_NE(wait, arrow);
  SetCursor(arrow);
  // SetCursor returns the cursor it replaces, which shows that the earlier call took effect.
  EXPECT_EQ(SetCursor(wait), arrow);
  EXPECT_EQ(GetCursor(), wait);
  EXPECT_TRUE(MessageBeep(0xFFFFFFFF));
  EXPECT_EQ(platform::RecordedBeeps().back(), 0xFFFFFFFFu);
}

}  // namespace
