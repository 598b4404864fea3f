// The skinned button in a parent window: taps that send WM_COMMAND or nothing, toggling, the picture of each
// state, Enter on a focused button, and a transparent picture over the parent's background.
#include "handheld/toolkit/bitmap_button.h"

#include <gtest/gtest.h>

#include <vector>

#include "handheld/toolkit/picture_problems.h"
#include "handheld/toolkit/tests/toolkit_fixture.h"
#include "platform/user/user.h"

namespace {

using namespace toolkit_test;

// Pictures are looked up relative to this id: the fixture supplies red at 420, blue at 421 and
// grey at 423, and the tests expect red at rest, blue while pressed or set, and grey when
// disabled. The same number is the control id that the parent receives in WM_COMMAND.
constexpr int kButtonId = 420;

// What the parent heard.
struct Heard {
  UINT message;
  WPARAM w_param;
  LPARAM l_param;
};
// The window procedure has no object to reach, so the log is static and outlives each test; the
// fixture empties it before use.
std::vector<Heard>& ParentLog() {
  static std::vector<Heard> log;
  return log;
}

// Only these two messages are logged, so creation and paint traffic cannot upset the counts.
LRESULT ParentProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  if (message == WM_COMMAND || message == WM_KEYDOWN) ParentLog().push_back({message, w_param, l_param});
  return DefWindowProcW(hwnd, message, w_param, l_param);
}

// The static's initializer registers the class once per process, since registering the same name
// again would fail.
const WCHAR* ParentClass() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hbrBackground = CreateSolidBrush(kGreen);
    wc.lpszClassName = u"ButtonTestParent";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  return u"ButtonTestParent";
}

// Each coordinate keeps its low 16 bits: At(-3, 5) carries 0xFFFD as x, which is -3 again only
// when read as a signed word.
LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

// A button is a local of its test body, so it goes before the destructor destroys the parent
// window. The log and the picture problems live outside the fixture and are cleared here, so that
// no test sees another's entries.
class BitmapButtonTest : public ::testing::Test {
 protected:
  BitmapButtonTest()
      : m_device({{RT_BITMAP, WORD{kButtonId}, BitmapResource(Plain(kRed))},
                  {RT_BITMAP, WORD{kButtonId + 1}, BitmapResource(Plain(kBlue))},
                  {RT_BITMAP, WORD{kButtonId + 3}, BitmapResource(Plain(kGrey))},
                  {RT_BITMAP, WORD{1140}, BitmapResource(KeyedPicture(kBlue))}}) {
    ResetPictureProblems();
    ParentLog().clear();
    m_parent = CreateWindowExW(0, ParentClass(), u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  }
  ~BitmapButtonTest() override {
    DestroyWindow(m_parent);
    ResetPictureProblems();
  }

  // The parent's posted messages, dispatched.
  void Pump() {
    // The null window takes messages for any window of this thread, and the loop ends when the
    // queue is empty instead of waiting.
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  // Pumping first matters: a WM_COMMAND that was posted reaches the log only when it is
  // dispatched. The count runs from the last time the log was cleared.
  int Commands() {
    Pump();
    int count = 0;
    for (const Heard& heard : ParentLog()) count += heard.message == WM_COMMAND;
    return count;
  }
  // The colour at a point of the parent's client area as painted.
  COLORREF Shown(int x, int y) {
    // Pending painting is done now, without a message loop; otherwise the pixel read below could
    // be from before the last change.
    UpdateWindow(m_parent);
    HDC dc = GetDC(m_parent);
    const COLORREF colour = GetPixel(dc, x, y) & 0xFFFFFF;
    ReleaseDC(m_parent, dc);
    return colour;
  }

  Device m_device;
  HWND m_parent = nullptr;
};

// The button is 30 by 30, so in its own coordinates (6, 6) is inside, (45, 5) is past the right
// edge and (-3, 5) is before the left one.
TEST_F(BitmapButtonTest, TapsInsideCommandAndTapsMovedOffDoNot) {
  struct Step {
    const char* name;
    LPARAM down;
    LPARAM up;
    int commands;
  };
  const Step steps[] = {
      {"inside", At(5, 5), At(6, 6), 1},
      {"moved off and released outside", At(5, 5), At(45, 5), 0},
      {"released left of the button", At(5, 5), At(-3, 5), 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Cleared for each step, so that the count below belongs to this tap alone.
    ParentLog().clear();
    // The third argument makes the button toggle and the fourth makes its key colour transparent;
    // both are off here.
    BitmapButton button(m_device.Instance(), kButtonId, false, false);
    HWND hwnd = button.Create(m_parent, RECT{10, 10, 40, 40}, kButtonId);
    ASSERT_NE(hwnd, nullptr);
    SendMessageW(hwnd, WM_LBUTTONDOWN, 0, step.down);
    EXPECT_TRUE(button.IsPressed());
    // With a real stylus, a release outside the button reaches it only through the capture.
    // SendMessageW addresses the button directly, so the capture needs its own check.
    EXPECT_EQ(GetCapture(), hwnd);
    SendMessageW(hwnd, WM_MOUSEMOVE, 0, step.up);
    SendMessageW(hwnd, WM_LBUTTONUP, 0, step.up);
    EXPECT_FALSE(button.IsPressed());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Commands(), step.commands);
    // Without toggling, even a tap that sends a command leaves the state unset.
    EXPECT_FALSE(button.GetState());
    if (step.commands == 1) {
      // The whole w_param equals the id, so the notification code in its high word is 0; Enter on
      // a focused button sends code 1 instead.
      EXPECT_EQ(ParentLog().back().w_param, WPARAM{kButtonId});
    }
  }
}

TEST_F(BitmapButtonTest, ToggleFlipsOnEachTapInside) {
  BitmapButton button(m_device.Instance(), kButtonId, true, false);
  HWND hwnd = button.Create(m_parent, RECT{10, 10, 40, 40}, kButtonId);
  std::vector<bool> states;
  // The state goes from false to true, then back to false. The third release at (80, 80) is
  // outside the button and changes nothing, which leaves two commands for three taps.
  for (LPARAM up : {At(5, 5), At(5, 5), At(80, 80)}) {
    SendMessageW(hwnd, WM_LBUTTONDOWN, 0, At(5, 5));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, up);
    states.push_back(button.GetState());
  }
  EXPECT_EQ(states, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(Commands(), 2);
}

TEST_F(BitmapButtonTest, EachStateShowsItsPicture) {
  BitmapButton button(m_device.Instance(), kButtonId, false, false);
  HWND hwnd = button.Create(m_parent, RECT{10, 10, 40, 40}, kButtonId);
  EXPECT_EQ(Shown(20, 20), kRed);
  SendMessageW(hwnd, WM_LBUTTONDOWN, 0, At(5, 5));
  EXPECT_EQ(Shown(20, 20), kBlue);
  // Releasing outside ends the press, so the blue expected next belongs to the set state, not to
  // the pressed one.
  SendMessageW(hwnd, WM_LBUTTONUP, 0, At(50, 50));
  button.SetState(true);
  EXPECT_EQ(Shown(20, 20), kBlue);
  EnableWindow(hwnd, FALSE);
  // The explicit invalidation makes the next Shown repaint the button in its disabled state.
  InvalidateRect(hwnd, nullptr, FALSE);
  EXPECT_EQ(Shown(20, 20), kGrey);
  // A disabled button ignores the stylus.
  SendMessageW(hwnd, WM_LBUTTONDOWN, 0, At(5, 5));
  EXPECT_FALSE(button.IsPressed());
  EXPECT_EQ(button.ButtonState(), kFaceDisabled);
}

TEST_F(BitmapButtonTest, MissingPictureLeavesTheBackgroundAndIsQueued) {
  BitmapButton button(m_device.Instance(), 700, false, false);
  button.Create(m_parent, RECT{10, 10, 40, 40}, 700);
  EXPECT_EQ(Shown(20, 20), kGreen);
  // Comparing the whole vector also shows that nothing else was queued.
  EXPECT_EQ(TakePictureProblems(), std::vector<std::u16string>{u"bitmap resource 700"});
}

TEST_F(BitmapButtonTest, MagentaCorneredPictureShowsTheBackgroundThroughItsMagenta) {
  BitmapButton button(m_device.Instance(), 1140, false, true);
  button.Create(m_parent, RECT{20, 20, 60, 60}, 1140);
  // The button is 40 wide and starts at x 20, so x 25 is 5 pixels into it, in the magenta part,
  // and x 55 is 35 pixels in, in the blue part.
  EXPECT_EQ(Shown(25, 40), kGreen);
  EXPECT_EQ(Shown(55, 40), kBlue);
}

TEST_F(BitmapButtonTest, EnterOnAFocusedButtonReachesTheParentTwice) {
  BitmapButton button(m_device.Instance(), kButtonId, false, false);
  HWND hwnd = button.Create(m_parent, RECT{10, 10, 40, 40}, kButtonId);
  // Sent directly, this exercises only the button's own handling of the message; the window focus
  // is not moved by SetFocus.
  SendMessageW(hwnd, WM_SETFOCUS, 0, 0);
  EXPECT_EQ(button.ButtonState(), kFaceFocused);
  SendMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 0);
  // Nothing has been pumped, so both messages must have been sent, not posted, and in this order:
  // command first, then the key.
  ASSERT_EQ(ParentLog().size(), 2u);
  EXPECT_EQ(ParentLog()[0].message, UINT{WM_COMMAND});
  // The high word is 1 and the low word is the id: 65536 + 420 = 65956.
  EXPECT_EQ(ParentLog()[0].w_param, MAKEWPARAM(kButtonId, 1));
  EXPECT_EQ(ParentLog()[0].l_param, reinterpret_cast<LPARAM>(hwnd));
  EXPECT_EQ(ParentLog()[1].message, UINT{WM_KEYDOWN});
  // Tab (scan code 15) takes the focus mark away; Enter then only passes on.
  ParentLog().clear();
  // Bits 16 to 23 of a key message's lParam hold the scan code, so 15 becomes 0x000F0000.
  SendMessageW(hwnd, WM_KEYDOWN, VK_TAB, LPARAM{15} << 16);
  SendMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_EQ(ParentLog().size(), 2u);
  EXPECT_EQ(ParentLog()[0].message, UINT{WM_KEYDOWN});
  EXPECT_EQ(ParentLog()[1].message, UINT{WM_KEYDOWN});
}

TEST_F(BitmapButtonTest, RadioFaceToggles) {
  // This constructor takes a face kind and no toggle argument, yet the radio face flips its state
  // on a tap.
  BitmapButton button(m_device.Instance(), 0, kButtonRadio);
  HWND hwnd = button.Create(m_parent, RECT{0, 0, 100, 30}, 5, u"Kilometer");
  SendMessageW(hwnd, WM_LBUTTONDOWN, 0, At(5, 5));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, At(5, 5));
  EXPECT_TRUE(button.GetState());
  EXPECT_EQ(Shown(50, 2), kGreen);  // no erase: the parent's background under the face
}

}  // namespace
