// The menu loop: a menu bar driven by the mouse and by the keyboard, TrackPopupMenu, the messages the owner
// gets, and that bar and pop-up are drawn.
#include <gtest/gtest.h>

#include "platform/user/window_host.h"
#include "recording_window.h"

using usertest::ClearLog;
using usertest::PixelAt;
using usertest::SurfaceColour;
using usertest::MakeTopLevel;

namespace {

constexpr UINT kOpen = 101;
constexpr UINT kExit = 102;
constexpr UINT kUndo = 201;
constexpr UINT kCopy = 202;
constexpr UINT kDeep = 301;
constexpr UINT kHelp = 401;



// Commands the window received, in order.
std::vector<WORD> Commands(HWND hwnd) {
  std::vector<WORD> ids;
  for (const auto& r : usertest::Log()) {
    if (r.hwnd == hwnd && r.message == WM_COMMAND) ids.push_back(LOWORD(r.w_param));
  }
  return ids;
}

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

void ClickAt(POINT screen) {
  platform::InjectMouseButton(screen, platform::MouseButton::kLeft, true);
  platform::InjectMouseButton(screen, platform::MouseButton::kLeft, false);
}

void Keys(const std::vector<int>& keys) {
  for (int key : keys) {
    platform::InjectKey(key, true);
    platform::InjectKey(key, false);
  }
}

class MenuLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearLog();
    usertest::SetHook(nullptr);
    m_window = MakeTopLevel(20, 20, 300, 200, WS_POPUP | WS_VISIBLE | WS_BORDER);
    // File: Open, separator, Exit. Edit: Undo (grey), Copy (checked), Sub > Deep. Help: a command on the bar.
    m_file = CreatePopupMenu();
    AppendMenuA(m_file, MF_STRING, kOpen, "&Open\tCtrl+O");
    AppendMenuA(m_file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(m_file, MF_STRING, kExit, "E&xit");
    m_sub = CreatePopupMenu();
    AppendMenuA(m_sub, MF_STRING, kDeep, "&Deep");
    m_edit = CreatePopupMenu();
    AppendMenuA(m_edit, MF_STRING | MF_GRAYED, kUndo, "&Undo");
    AppendMenuA(m_edit, MF_STRING | MF_CHECKED, kCopy, "&Copy");
    AppendMenuA(m_edit, MF_POPUP, reinterpret_cast<UINT_PTR>(m_sub), "Su&b");
    m_bar = CreateMenu();
    AppendMenuA(m_bar, MF_POPUP, reinterpret_cast<UINT_PTR>(m_file), "&File");
    AppendMenuA(m_bar, MF_POPUP, reinterpret_cast<UINT_PTR>(m_edit), "&Edit");
    AppendMenuA(m_bar, MF_STRING, kHelp, "&Help");
    SetMenu(m_window, m_bar);
    SetActiveWindow(m_window);
    usertest::Pump();
    ClearLog();
  }
  void TearDown() override {
    usertest::SetHook(nullptr);
    platform::OnModalLoop(nullptr);
    ReleaseCapture();
    DestroyWindow(m_window);
    usertest::Pump();
  }
  HWND m_window = nullptr;
  HMENU m_bar = nullptr;
  HMENU m_file = nullptr;
  HMENU m_edit = nullptr;
  HMENU m_sub = nullptr;
};

TEST_F(MenuLoopTest, ClickingABarItemThenAPopupItemSendsItsCommand) {
  RECT file{};
  ASSERT_TRUE(GetMenuItemRect(m_window, m_bar, 0, &file));
  EXPECT_EQ(file.top, 21);
  EXPECT_EQ(file.left, 21);
  int idle = 0;
  uint32_t popup_background = 0;
  uint32_t bar_item = 0;
  platform::OnModalLoop([&](HWND shown) {
    if (++idle > 1) return false;
    // The pop-up is open under the bar item, which is highlighted.
    RECT exit{};
    EXPECT_TRUE(GetMenuItemRect(m_window, m_file, 2, &exit));
    EXPECT_GE(exit.top, file.bottom);
    popup_background = PixelAt(shown, 1 + 2, 3 + 2);  // inside the pop-up's raised edge
    bar_item = PixelAt(m_window, file.left - 20 + 3, file.top - 20 + 2);
    ClickAt(Centre(exit));
    return true;
  });
  ClickAt(Centre(file));
  usertest::Pump();
  EXPECT_EQ(Commands(m_window), std::vector<WORD>{static_cast<WORD>(kExit)});
  EXPECT_EQ(popup_background, SurfaceColour(COLOR_MENU));
  EXPECT_EQ(bar_item, SurfaceColour(COLOR_HIGHLIGHT));
  // The owner heard of the loop, the bar and the pop-up before the command arrived.
  const std::vector<UINT> order = usertest::MessagesOf(
      m_window, {WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND});
  EXPECT_EQ(order, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND}));
  for (const auto& r : usertest::Log()) {
    if (r.message == WM_INITMENUPOPUP) {
      EXPECT_EQ(r.w_param, reinterpret_cast<WPARAM>(m_file));
    }
  }
  // After the loop the bar is drawn plain again and no pop-up is left.
  usertest::Pump();
  EXPECT_EQ(PixelAt(m_window, file.left - 20 + 3, file.top - 20 + 2), SurfaceColour(COLOR_MENU));
  EXPECT_FALSE(platform::MenuLoopActive());
}

TEST_F(MenuLoopTest, KeysDriveTheBarAndThePopups) {
  struct Case {
    const char* keys_name;
    std::vector<int> keys;
    std::vector<WORD> commands;
  };
  const Case cases[] = {
      {"Alt Down Down Return", {VK_MENU, VK_DOWN, VK_DOWN, VK_RETURN}, {kExit}},  // the separator is passed over
      {"F10 Return Return", {VK_F10, VK_RETURN, VK_RETURN}, {kOpen}},
      {"F10 Right Right Return", {VK_F10, VK_RIGHT, VK_RIGHT, VK_RETURN}, {kHelp}},
      {"F10 Left Return", {VK_F10, VK_LEFT, VK_RETURN}, {kHelp}},                  // wraps around
      {"Alt E C", {VK_MENU, 'E', 'C'}, {kCopy}},
      {"Alt E B D", {VK_MENU, 'E', 'B', 'D'}, {kDeep}},
      {"Alt E Up Right Return", {VK_MENU, 'E', VK_UP, VK_RIGHT, VK_RETURN}, {kDeep}},
      {"Alt E U Esc Esc Esc", {VK_MENU, 'E', 'U', VK_ESCAPE, VK_ESCAPE, VK_ESCAPE}, {}},  // grey: not chosen
      {"Alt F Esc Esc", {VK_MENU, 'F', VK_ESCAPE, VK_ESCAPE}, {}},
      {"Alt Q Esc", {VK_MENU, 'Q', VK_ESCAPE}, {}},  // no such mnemonic
  };
  for (const Case& c : cases) {
    ClearLog();
    Keys(c.keys);
    usertest::Pump();
    EXPECT_EQ(Commands(m_window), c.commands) << c.keys_name;
    EXPECT_FALSE(platform::MenuLoopActive()) << c.keys_name;
  }
  // Alt held with a mnemonic opens that menu directly.
  ClearLog();
  platform::InjectKey(VK_MENU, true);
  Keys({'E'});
  platform::InjectKey(VK_MENU, false);
  Keys({'C'});
  usertest::Pump();
  EXPECT_EQ(Commands(m_window), std::vector<WORD>{static_cast<WORD>(kCopy)});
}

TEST_F(MenuLoopTest, TrackPopupMenuReturnsTheCommandOrPostsIt) {
  struct Case {
    UINT flags;
    std::vector<int> keys;
    BOOL result;
    std::vector<WORD> posted;
  };
  const Case cases[] = {
      {TPM_RETURNCMD, {VK_DOWN, VK_RETURN}, static_cast<BOOL>(kOpen), {}},
      {TPM_RETURNCMD, {VK_UP, VK_RETURN}, static_cast<BOOL>(kExit), {}},
      {TPM_RETURNCMD, {VK_ESCAPE}, 0, {}},
      {TPM_RETURNCMD, {'X'}, static_cast<BOOL>(kExit), {}},
      {0, {VK_DOWN, VK_RETURN}, TRUE, {kOpen}},
  };
  for (const Case& c : cases) {
    ClearLog();
    Keys(c.keys);
    EXPECT_EQ(TrackPopupMenu(m_file, c.flags | TPM_RIGHTALIGN, 200, 100, 0, m_window, nullptr), c.result);
    usertest::Pump();
    EXPECT_EQ(Commands(m_window), c.posted);
  }
  // By mouse: the pop-up opens left of the point (TPM_RIGHTALIGN); a nested call is refused meanwhile.
  BOOL nested = TRUE;
  DWORD nested_error = 0;
  platform::OnModalLoop([&](HWND shown) {
    RECT window{};
    GetWindowRect(shown, &window);
    EXPECT_EQ(window.right, 200);
    nested = TrackPopupMenu(m_edit, TPM_RETURNCMD, 0, 0, 0, m_window, nullptr);
    nested_error = GetLastError();
    RECT open{};
    if (!GetMenuItemRect(m_window, m_file, 0, &open)) return false;
    ClickAt(Centre(open));
    return true;
  });
  EXPECT_EQ(TrackPopupMenu(m_file, TPM_RETURNCMD | TPM_RIGHTALIGN, 200, 100, 0, m_window, nullptr),
            static_cast<BOOL>(kOpen));
  EXPECT_FALSE(nested);
  EXPECT_EQ(nested_error, ERROR_POPUP_ALREADY_ACTIVE);
  // A press outside the menu dismisses it.
  platform::OnModalLoop([&](HWND) {
    if (!platform::MenuLoopActive()) return false;
    ClickAt(POINT{5, 5});
    return true;
  });
  EXPECT_EQ(TrackPopupMenu(m_file, TPM_RETURNCMD, 100, 100, 0, m_window, nullptr), 0);
  EXPECT_FALSE(TrackPopupMenu(nullptr, 0, 0, 0, 0, m_window, nullptr));
}

}  // namespace
