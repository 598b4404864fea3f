// The tool-tip control: the tip shows once the relayed mouse has rested over a tool for the hover delay of the
// layer clock, with the tool's current text, and a press, leaving the tool or deactivation hides it.
#include "controls_fixture.h"
#include "platform/controls/tool_tips.h"
#include "platform/kernel/clock.h"

namespace controlstest {
namespace {

class ToolTipTest : public ControlsTest {
 protected:
  void Relay(HWND tip, UINT message, HWND tool_window, POINT client) {
    MSG msg{};
    msg.hwnd = tool_window;
    msg.message = message;
    msg.lParam = MAKELPARAM(client.x, client.y);
    SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  }
  static void AddTool(HWND tip, HWND window, RECT rect, const char* text) {
    TOOLINFOA info{};
    info.cbSize = sizeof info;
    info.hwnd = window;
    info.uId = 1;
    info.rect = rect;
    info.lpszText = const_cast<char*>(text);
    ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_FALSE(SendMessageW(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));  // one tool per id
  }
  static std::string TipText(HWND tip, HWND window) {
    char buffer[80] = {};
    TOOLINFOA info{};
    info.cbSize = sizeof info;
    info.hwnd = window;
    info.uId = 1;
    info.lpszText = buffer;
    SendMessageW(tip, TTM_GETTEXTA, 0, reinterpret_cast<LPARAM>(&info));
    return buffer;
  }
};

TEST_F(ToolTipTest, ShowsAfterTheHoverDelayWithTheUpdatedTextAndHidesOnPress) {
  platform::ScopedFakeClock clock(1000);
  HWND button = Child(u"Button", BS_PUSHBUTTON, 7, 10, 10, 60, 20, u"Go");
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, m_parent, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(tip, nullptr);
  AddTool(tip, button, RECT{0, 0, 60, 20}, "first");
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  TOOLINFOA update{};
  update.cbSize = sizeof update;
  update.hwnd = button;
  update.uId = 1;
  update.lpszText = const_cast<char*>("Starts the export");
  SendMessageW(tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&update));
  EXPECT_EQ(TipText(tip, button), "Starts the export");
  EXPECT_EQ(SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 400), -1);

  Relay(tip, WM_MOUSEMOVE, button, POINT{5, 5});
  clock->Advance(kToolTipInitialDelayMs - 1);
  Pump();
  EXPECT_FALSE(IsWindowVisible(tip));
  clock->Advance(1);
  Pump();
  EXPECT_TRUE(IsWindowVisible(tip));
  RECT shown{};
  GetWindowRect(tip, &shown);
  EXPECT_GT(shown.right - shown.left, 20);

  Relay(tip, WM_LBUTTONDOWN, button, POINT{5, 5});
  EXPECT_FALSE(IsWindowVisible(tip));
  // Resting on after the press shows nothing until the mouse comes back into the tool.
  Relay(tip, WM_MOUSEMOVE, button, POINT{6, 5});
  clock->Advance(2 * kToolTipInitialDelayMs);
  Pump();
  EXPECT_FALSE(IsWindowVisible(tip));
  Relay(tip, WM_MOUSEMOVE, button, POINT{80, 5});  // outside the tool's rectangle
  Relay(tip, WM_MOUSEMOVE, button, POINT{5, 5});
  clock->Advance(kToolTipInitialDelayMs);
  Pump();
  EXPECT_TRUE(IsWindowVisible(tip));

  SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
  EXPECT_FALSE(IsWindowVisible(tip));
  Relay(tip, WM_MOUSEMOVE, button, POINT{80, 5});
  Relay(tip, WM_MOUSEMOVE, button, POINT{5, 5});
  clock->Advance(kToolTipInitialDelayMs);
  Pump();
  EXPECT_FALSE(IsWindowVisible(tip));
  DestroyWindow(tip);
}

}  // namespace
}  // namespace controlstest
