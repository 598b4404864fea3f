// Window classes, creation and destruction order, the tree, geometry, window data, texts and subclassing.
#include <gtest/gtest.h>

#include "platform/gdi/surface.h"
#include "platform/kernel/settings.h"
#include "platform/user/window_host.h"
#include "recording_window.h"

using usertest::ClearLog;
using usertest::MakeChild;
using usertest::MakeTopLevel;
using usertest::MessagesOf;

namespace {

// Fixture that clears the log and the hook before each test and afterwards destroys every
// top-level window it can enumerate, so tests need not keep track of their own.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearLog();
    usertest::SetHook(nullptr);
  }
  void TearDown() override {
    // Dropped before the windows go, since a hook may refer to locals of the finished test and
    // DestroyWindow still sends messages.
    usertest::SetHook(nullptr);
    // The handles are collected into a vector before the first is destroyed, so the window list
    // does not change while it is being enumerated.
    for (HWND h : ChildrenOfDesktop()) DestroyWindow(h);
  }
  static std::vector<HWND> ChildrenOfDesktop() {
    std::vector<HWND> result;
    // A lambda without captures converts to the plain callback pointer, so the vector travels
    // through the LPARAM. Returning TRUE keeps the enumeration going.
    EnumWindows([](HWND h, LPARAM p) { reinterpret_cast<std::vector<HWND>*>(p)->push_back(h); return TRUE; },
                reinterpret_cast<LPARAM>(&result));
    return result;
  }
};

TEST_F(WindowTest, SecondRegistrationFailsAndNamesIgnoreCase) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "WindowTestTwice";
  EXPECT_NE(RegisterClassA(&wc), 0);
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  WNDCLASSW wide{};
  // The class was registered through the 8-bit call in mixed case and is found through the wide
  // call in capitals, so both flavours share one set of names.
  EXPECT_TRUE(GetClassInfoW(nullptr, u"WINDOWTESTTWICE", &wide));
  // The procedure comes back as the very pointer that was registered, not as a converting wrapper.
  EXPECT_EQ(wide.lpfnWndProc, DefWindowProcA);
  // Possible because no window of this class exists. Afterwards both the lookup and a creation
  // must fail.
  EXPECT_TRUE(UnregisterClassA("WindowTestTwice", nullptr));
  WNDCLASSA info{};
  EXPECT_FALSE(GetClassInfoA(nullptr, "WindowTestTwice", &info));
  EXPECT_EQ(CreateWindowExA(0, "WindowTestTwice", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
}

TEST_F(WindowTest, CreationSendsNcCreateFirstWithTheCreationParameter) {
  int object = 0;
  void* seen_at_nccreate = nullptr;
  // Returning false lets the default procedure answer WM_NCCREATE. Taking the message over with a
  // result of 0 would make the creation fail.
  usertest::SetHook([&](HWND, UINT message, WPARAM, LPARAM l_param, LRESULT&) {
    if (message == WM_NCCREATE) seen_at_nccreate = reinterpret_cast<CREATESTRUCTA*>(l_param)->lpCreateParams;
    return false;
  });
  HWND hwnd = CreateWindowExA(0, usertest::RecordingClass(), "title", WS_POPUP, 0, 0, 50, 40, nullptr, nullptr,
                              nullptr, &object);
  ASSERT_NE(hwnd, nullptr);
  // These messages arrived before CreateWindowExA returned, but they were recorded with the final
  // handle, so they can be looked up by it.
  std::vector<UINT> messages = MessagesOf(hwnd);
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages[0], WM_NCCREATE);
  EXPECT_EQ(messages[1], WM_NCCALCSIZE);
  EXPECT_EQ(messages[2], WM_CREATE);
  EXPECT_EQ(seen_at_nccreate, &object);
  EXPECT_EQ(MessagesOf(hwnd, {WM_SIZE}).size(), 1u);
  char text[16];
  EXPECT_EQ(GetWindowTextA(hwnd, text, sizeof text), 5);
  EXPECT_STREQ(text, "title");
}

TEST_F(WindowTest, CreateReturningMinusOneFailsAndDestroys) {
  usertest::SetHook([](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
    if (message != WM_CREATE) return false;
    // An answer of -1 to WM_CREATE cancels the creation, while every other message takes the
    // default path.
    result = -1;
    return true;
  });
  HWND hwnd = CreateWindowExA(0, usertest::RecordingClass(), "", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr,
                              nullptr);
  EXPECT_EQ(hwnd, nullptr);
  // The caller never received a handle, so the log is searched over all windows.
  std::vector<UINT> all = MessagesOf(nullptr, {WM_DESTROY, WM_NCDESTROY});
  EXPECT_EQ(all, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(WindowTest, DefaultSizeFillsTheWorkArea) {
  // Both settings must be in place before the window is created, because its default size is
  // worked out from them.
  platform::ScopedSetting width("screen.width", "240");
  platform::ScopedSetting height("screen.height", "320");
  // The style has neither WS_POPUP nor WS_CHILD, which makes this an overlapped window, the kind
  // for which CW_USEDEFAULT has a meaning.
  HWND hwnd = MakeTopLevel(CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, WS_VISIBLE);
  RECT r;
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 240);
  EXPECT_EQ(r.bottom, 320);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  RECT desktop;
  EXPECT_TRUE(GetWindowRect(GetDesktopWindow(), &desktop));
  EXPECT_EQ(desktop.bottom, 320);
  RECT work;
  EXPECT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  // The work area is as tall as the screen: no strip is kept back for a task bar.
  EXPECT_EQ(work.bottom, 320);
}

TEST_F(WindowTest, DestroyGoesParentsFirstThenNcDestroyChildrenFirstAndClearsFocusAndCapture) {
  HWND top = MakeTopLevel(0, 0, 100, 100);
  HWND child = MakeChild(top, 1, 0, 0, 50, 50);
  HWND grandchild = MakeChild(child, 2, 0, 0, 10, 10);
  // Focus and capture are put on two different descendants, while only the top window is destroyed
  // below. Both must be cleared as part of the tree's destruction.
  SetFocus(grandchild);
  SetCapture(child);
  ASSERT_EQ(GetFocus(), grandchild);
  ClearLog();
  EXPECT_TRUE(DestroyWindow(top));
  std::vector<usertest::Received> log = usertest::Log();
  // Pairs of window and message are needed because MessagesOf would drop the handles, and the
  // order among the windows is the point here.
  std::vector<std::pair<HWND, UINT>> order;
  for (const auto& r : log) {
    if (r.message == WM_DESTROY || r.message == WM_NCDESTROY) order.emplace_back(r.hwnd, r.message);
  }
  // WM_DESTROY runs down the tree while all windows still exist; WM_NCDESTROY comes back up, so a
  // parent outlives its children.
  std::vector<std::pair<HWND, UINT>> expected = {{top, WM_DESTROY},          {child, WM_DESTROY},
                                                 {grandchild, WM_DESTROY},   {grandchild, WM_NCDESTROY},
                                                 {child, WM_NCDESTROY},      {top, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(grandchild));
}

TEST_F(WindowTest, WindowMayDestroyItselfInItsOwnHandler) {
  HWND hwnd = MakeTopLevel(0, 0, 10, 10);
  usertest::SetHook([](HWND h, UINT message, WPARAM, LPARAM, LRESULT&) {
    // The hook then returns false, so the default procedure is still called with a handle that has
    // just been destroyed. It has to cope with that and answer 0.
    if (message == WM_KEYDOWN) DestroyWindow(h);
    return false;
  });
  EXPECT_EQ(SendMessageA(hwnd, WM_KEYDOWN, VK_ESCAPE, 0), 0);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(WindowTest, TreeGeometryAndIds) {
  // Has no border, so its client area starts at its own corner, (10,20), and child positions
  // simply add to that.
  HWND top = MakeTopLevel(10, 20, 200, 100);
  HWND bordered = MakeChild(top, 7, 5, 6, 50, 40, WS_CHILD | WS_VISIBLE | WS_BORDER);
  HWND second = MakeChild(top, 8, 60, 0, 10, 10);
  EXPECT_EQ(GetParent(bordered), top);
  EXPECT_EQ(GetDlgItem(top, 7), bordered);
  EXPECT_EQ(GetDlgCtrlID(second), 8);
  EXPECT_EQ(SetDlgCtrlID(second, 9), 8);
  EXPECT_EQ(GetDlgItem(top, 9), second);
  // Children keep creation order from the top of the z-order: the first created is GW_CHILD.
  EXPECT_EQ(GetWindow(top, GW_CHILD), bordered);
  EXPECT_EQ(GetWindow(bordered, GW_HWNDNEXT), second);
  RECT window;
  GetWindowRect(bordered, &window);
  // 10 + 5 across and 20 + 6 down.
  EXPECT_EQ(window.left, 15);
  EXPECT_EQ(window.top, 26);
  RECT client;
  GetClientRect(bordered, &client);
  // The border takes one pixel on each side: 50 - 2 = 48 and 40 - 2 = 38.
  EXPECT_EQ(client.right, 48);
  EXPECT_EQ(client.bottom, 38);
  POINT p{0, 0};
  ClientToScreen(bordered, &p);
  // The client area starts inside the border, at 15 + 1 and 26 + 1.
  EXPECT_EQ(p.x, 16);
  EXPECT_EQ(p.y, 27);
  ScreenToClient(top, &p);
  // Back in the client area of top: 16 - 10 = 6 and 27 - 20 = 7.
  EXPECT_EQ(p.x, 6);
  EXPECT_EQ(p.y, 7);
  POINT q{1, 1};
  MapWindowPoints(bordered, second, &q, 1);
  // Point 1 in bordered is 6 + 1 = 7 in top, and second starts at 60, which gives -53. Negative
  // results are valid.
  EXPECT_EQ(q.x, 6 + 1 - 60);
  EXPECT_TRUE(MoveWindow(bordered, 0, 0, 30, 30, TRUE));
  GetWindowRect(bordered, &window);
  EXPECT_EQ(window.right - window.left, 30);
  // Returns the former parent. The window keeps its place on the screen, 10 + 60 = 70, rather than
  // its old offset of 60.
  EXPECT_EQ(SetParent(second, nullptr), top);
  EXPECT_EQ(GetParent(second), nullptr);
  GetWindowRect(second, &window);
  EXPECT_EQ(window.left, 70);
}

TEST_F(WindowTest, ShowEnableAndVisibility) {
  HWND top = MakeTopLevel(0, 0, 50, 50, WS_POPUP);
  HWND child = MakeChild(top, 1, 0, 0, 10, 10);
  EXPECT_FALSE(IsWindowVisible(child));  // The parent is hidden.
  // ShowWindow returns the earlier visibility, not success: FALSE here because the window was
  // hidden, TRUE for the SW_HIDE below.
  EXPECT_FALSE(ShowWindow(top, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_EQ(MessagesOf(top, {WM_SHOWWINDOW}).size(), 1u);
  ClearLog();
  // Returns whether the window was disabled before, so FALSE is right for the first call.
  EXPECT_FALSE(EnableWindow(child, FALSE));
  EXPECT_FALSE(IsWindowEnabled(child));
  EXPECT_EQ(MessagesOf(child, {WM_ENABLE}), std::vector<UINT>{WM_ENABLE});
  // A disabled window cannot take the focus, so the request is refused.
  EXPECT_EQ(SetFocus(child), nullptr);
  EXPECT_NE(GetFocus(), child);
  EXPECT_TRUE(ShowWindow(top, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(top));
}

TEST_F(WindowTest, SetWindowPosSendsPositionChangedSizeAndMoveAndHandlesTopmost) {
  HWND a = MakeTopLevel(0, 0, 10, 10);
  HWND b = MakeTopLevel(0, 0, 10, 10);
  ClearLog();
  // Changes z-order, position and size in one call, so all three messages are expected from it.
  EXPECT_TRUE(SetWindowPos(a, HWND_TOPMOST, 5, 5, 20, 30, SWP_NOACTIVATE));
  EXPECT_EQ(MessagesOf(a, {WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}),
            (std::vector<UINT>{WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}));
  EXPECT_TRUE(GetWindowLongA(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // A topmost window stays above others that are raised afterwards.
  BringWindowToTop(b);
  // Window a covers 5 to 24 across and b covers 0 to 9, so the point lies in both and the z-order
  // decides.
  EXPECT_EQ(WindowFromPoint(POINT{6, 6}), a);
  ClearLog();
  // The flags switch off every change, so the zero position and size must be ignored and announce
  // nothing.
  EXPECT_TRUE(SetWindowPos(b, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
  EXPECT_TRUE(MessagesOf(b, {WM_SIZE, WM_MOVE}).empty());
}

// A window the user may resize is asked for its limits before each size change and kept within them; pop-ups
// (tool tips, drop-down lists) and children are never asked.
TEST_F(WindowTest, SizableTopLevelWindowsKeepTheMinimumTheirProcedureGives) {
  MINMAXINFO asked{};
  usertest::SetHook([&](HWND, UINT message, WPARAM, LPARAM l_param, LRESULT&) {
    if (message != WM_GETMINMAXINFO) return false;
    auto* info = reinterpret_cast<MINMAXINFO*>(l_param);
    // Copies the values offered by the windowing layer before they are overwritten, so the
    // defaults can be checked further down.
    asked = *info;
    info->ptMinTrackSize = POINT{800, 600};
    info->ptMaxTrackSize = POINT{1000, 900};
    // Counts as handled, so the default procedure does not see the message and the limits set here
    // stand.
    return true;
  });
  const struct {
    const char* name;
    DWORD style;
    bool limited;
  } kinds[] = {{"overlapped", WS_OVERLAPPEDWINDOW, true},
               {"pop-up with a sizing frame", WS_POPUP | WS_THICKFRAME, true},
               {"plain pop-up", WS_POPUP, false}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    // 900 by 700 already lies between the limits of 800 by 600 and 1000 by 900, so the starting
    // size fits for every kind.
    HWND top = MakeTopLevel(0, 0, 900, 700, kind.style);
    // Has a sizing frame too, which shows that the frame alone is not enough: a child is never
    // asked.
    HWND child = MakeChild(top, 1, 0, 0, 10, 10, WS_CHILD | WS_THICKFRAME);
    // Width and height are limited separately: 799 by 650 is only widened to 800, 850 by 601
    // passes unchanged, and 1280 by 1024 is cut to 1000 by 900.
    const struct {
      int width, height;   // asked for
      int kept_w, kept_h;  // with the limits
    } sizes[] = {{300, 200, 800, 600}, {799, 650, 800, 650}, {850, 601, 850, 601}, {1280, 1024, 1000, 900}};
    for (const auto& size : sizes) {
      // Cleared for every size so that the expected list covers a single MoveWindow.
      ClearLog();
      ASSERT_TRUE(MoveWindow(top, 10, 20, size.width, size.height, TRUE));
      RECT rect{};
      GetWindowRect(top, &rect);
      EXPECT_EQ(rect.right - rect.left, kind.limited ? size.kept_w : size.width) << size.width;
      EXPECT_EQ(rect.bottom - rect.top, kind.limited ? size.kept_h : size.height) << size.height;
      // Asked first, before the change is announced.
      const std::vector<UINT> expected =
          kind.limited ? std::vector<UINT>{WM_GETMINMAXINFO, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}
                       : std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED};
      EXPECT_EQ(MessagesOf(top, {WM_GETMINMAXINFO, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}), expected);
    }
    POINT minimum{-1, -1};
    // The minimum it reports is the one the window's procedure gives, 800 by 600 from the hook.
    EXPECT_EQ(platform::SizableTopLevel(top, &minimum), kind.limited);
    if (kind.limited) {
      EXPECT_EQ(minimum.x, 800);
      EXPECT_EQ(minimum.y, 600);
      // The layer's own defaults add no limit: the work area as the maximised place, no minimum.
      EXPECT_EQ(asked.ptMinTrackSize.x, 0);
      // The default maximum is at least 1280, so the cut from 1280 to 1000 above came from the
      // hook's limit.
      EXPECT_GE(asked.ptMaxTrackSize.x, 1280);
      EXPECT_GT(asked.ptMaxSize.x, 0);
    }
    // A move alone and a child's size change ask nothing.
    ClearLog();
    // SWP_NOSIZE makes the two zeros irrelevant; only the position changes.
    SetWindowPos(top, nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    MoveWindow(child, 0, 0, 5, 5, TRUE);
    EXPECT_TRUE(MessagesOf(nullptr, {WM_GETMINMAXINFO}).empty());
    EXPECT_FALSE(platform::SizableTopLevel(child, nullptr));
    DestroyWindow(top);
  }
}

TEST_F(WindowTest, FindWindowByTitleAndClass) {
  HWND hwnd = MakeTopLevel(0, 0, 10, 10);
  SetWindowTextW(hwnd, u"Zielführung");
  EXPECT_EQ(FindWindowW(nullptr, u"Zielführung"), hwnd);
  // The same title in the 8-bit code page, where 0xFC is the u with two dots. It was set through
  // the wide call, so the search has to convert.
  EXPECT_EQ(FindWindowA("UserTestWindow", "Zielf\xFC" "hrung"), hwnd);
  EXPECT_EQ(FindWindowA("UserTestWindow", "other"), nullptr);
  WCHAR wide[32];
  EXPECT_EQ(GetWindowTextW(hwnd, wide, 32), 11);
  EXPECT_EQ(std::u16string(wide), u"Zielführung");
  EXPECT_EQ(GetWindowTextLengthA(hwnd), 11);
  char small[5];
  // Five bytes hold four characters and the terminator, and the return value counts only the
  // characters.
  EXPECT_EQ(GetWindowTextA(hwnd, small, sizeof small), 4);
  EXPECT_STREQ(small, "Ziel");
}

// One store into the window's data; ok tells whether the index is expected to be accepted.
struct DataCase {
  int index;
  LONG_PTR value;
  bool ok;
};

TEST_F(WindowTest, WindowDataSlotsHoldPointers) {
  HWND hwnd = MakeTopLevel(0, 0, 10, 10);
  int objects[3];
  // The class reserves 16 bytes, so offset 12 is the last with four bytes left, and 13 would run
  // past the end.
  const DataCase cases[] = {
      {0, reinterpret_cast<LONG_PTR>(&objects[0]), true},
      {4, reinterpret_cast<LONG_PTR>(&objects[1]), true},   // Neighbouring offsets do not overlap.
      {12, reinterpret_cast<LONG_PTR>(&objects[2]), true},  // The last 4-byte offset still holds a pointer.
      {13, 1, false},
      {-100, 1, false},
      {GWL_USERDATA, reinterpret_cast<LONG_PTR>(&objects[2]), true},
  };
  for (const DataCase& c : cases) {
    // The setter returns the previous value, which is 0 for a fresh slot as well as on failure.
    // Only the last error tells them apart, so it has to be cleared first.
    SetLastError(0);
    SetWindowLongPtrA(hwnd, c.index, c.value);
    EXPECT_EQ(GetLastError() == 0, c.ok) << c.index;
  }
  // Reads back in a second pass, after all stores, so that a write to offset 4 spilling into the
  // pointer at offset 0 would be noticed.
  for (const DataCase& c : cases) {
    if (c.ok) {
      EXPECT_EQ(GetWindowLongPtrA(hwnd, c.index), c.value) << c.index;
    }
  }
  EXPECT_EQ(SetWindowLongA(hwnd, 8, -5), 0);
  EXPECT_EQ(GetWindowLongA(hwnd, 8), -5);
  // The 32-bit store is widened with its sign: reading it as a pointer-sized value gives -5 and
  // not a large positive number.
  EXPECT_EQ(GetWindowLongPtrA(hwnd, 8), -5);
  EXPECT_EQ(GetWindowLongA(hwnd, GWL_STYLE) & WS_POPUP, static_cast<LONG>(WS_POPUP));
}

// A window procedure is a plain function pointer and cannot capture anything, so the previous
// procedure and the call count live at file scope.
WNDPROC g_previous = nullptr;
int g_subclass_calls = 0;

// Passes every message on to the previous procedure and adds 42 to the answer for WM_USER + 1. The
// default answer is 0, so the sender sees exactly 42.
LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  if (message == WM_USER + 1) {
    ++g_subclass_calls;
    return 42 + CallWindowProcA(g_previous, hwnd, message, w_param, l_param);
  }
  return CallWindowProcA(g_previous, hwnd, message, w_param, l_param);
}

TEST_F(WindowTest, SubclassingReplacesTheProcedureAndChainsToThePrevious) {
  HWND hwnd = MakeTopLevel(0, 0, 10, 10);
  // The setter returns the procedure being replaced, which SubclassProc needs for chaining.
  g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  ASSERT_NE(g_previous, nullptr);
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(SubclassProc));
  ClearLog();
  EXPECT_EQ(SendMessageA(hwnd, WM_USER + 1, 0, 0), 42);
  EXPECT_EQ(g_subclass_calls, 1);
  // The previous (recording) procedure still saw the message.
  EXPECT_EQ(MessagesOf(hwnd, {WM_USER + 1}).size(), 1u);
  // Text messages reach the default procedure through the chain.
  SetWindowTextA(hwnd, "abc");
  char text[8];
  GetWindowTextA(hwnd, text, sizeof text);
  EXPECT_STREQ(text, "abc");
}

TEST_F(WindowTest, WideAndEightBitTextsConvertBetweenFlavours) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"WideTestWindow";
  RegisterClassW(&wc);
  // Created through the 8-bit call although the class is a wide one. The literal is split because
  // "e" is a hex digit and would otherwise be read as part of the escape.
  HWND hwnd = CreateWindowExA(0, "WideTestWindow", "Stra\xDF" "e", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(hwnd, nullptr);
  WCHAR wide[16];
  GetWindowTextW(hwnd, wide, 16);
  EXPECT_EQ(std::u16string(wide), u"Straße");
  char narrow[16];
  GetWindowTextA(hwnd, narrow, 16);
  EXPECT_STREQ(narrow, "Stra\xDF" "e");
}

TEST_F(WindowTest, TopLevelWindowsHaveASurfaceOfTheirSize) {
  HWND hwnd = MakeTopLevel(0, 0, 64, 48);
  auto surface = platform::WindowSurface(hwnd);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->Width(), 64);
  EXPECT_EQ(surface->Height(), 48);
  MoveWindow(hwnd, 0, 0, 32, 16, TRUE);
  // Read through the surface fetched before the move, so resizing has to change that same surface
  // and not put a new one in its place.
  EXPECT_EQ(surface->Width(), 32);
  // A child has no surface of its own, since it draws into that of its top-level window. PixelAt
  // therefore needs a top-level handle.
  EXPECT_EQ(platform::WindowSurface(MakeChild(hwnd, 1, 0, 0, 5, 5)), nullptr);
}

}  // namespace
