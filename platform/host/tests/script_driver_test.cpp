// The script driver and the headless host: clicks reach the right child at the right coordinates, drags, typed
// text, modal answers through the modal-loop hook, the fake clock, screenshots and script errors.
#include "platform/host/script_driver.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/host/headless_host.h"
#include "platform/host/host.h"
#include "platform/host/screen_capture.h"
#include "platform/host/sdl_host.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/sync.h"
#include "platform/user/user.h"

namespace {

struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM w_param;
  LPARAM l_param;
};

std::vector<Seen> g_seen;
std::function<bool(HWND, UINT, WPARAM, LPARAM)> g_hook;

LRESULT TestProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  g_seen.push_back(Seen{hwnd, message, w_param, l_param});
  if (g_hook && g_hook(hwnd, message, w_param, l_param)) return 0;
  return DefWindowProcW(hwnd, message, w_param, l_param);
}

const WCHAR* TestClass() {
  static bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = TestProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = u"HostTestWindow";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  return u"HostTestWindow";
}

std::vector<Seen> Of(HWND hwnd, UINT message) {
  std::vector<Seen> result;
  for (const Seen& s : g_seen) {
    if (s.hwnd == hwnd && s.message == message) result.push_back(s);
  }
  return result;
}

class ScriptDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetSetting("host", "headless");
    ASSERT_EQ(platform::StartHost(), platform::HostKind::kHeadless);
    g_seen.clear();
    g_hook = nullptr;
    char pattern[] = "/tmp/host_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    m_top = CreateWindowExW(0, TestClass(), u"main", WS_POPUP | WS_VISIBLE, 20, 30, 120, 100, nullptr, nullptr,
                            nullptr, nullptr);
    m_left = CreateWindowExW(0, TestClass(), u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 40, 40, m_top,
                             reinterpret_cast<HMENU>(101), nullptr, nullptr);
    m_right = CreateWindowExW(0, TestClass(), u"", WS_CHILD | WS_VISIBLE, 60, 10, 40, 40, m_top,
                              reinterpret_cast<HMENU>(102), nullptr, nullptr);
    m_driver.RunUntilIdle();
    g_seen.clear();
  }
  void TearDown() override {
    g_hook = nullptr;
    DestroyWindow(m_top);
    m_driver.RunUntilIdle();
    std::filesystem::remove_all(m_folder);
    platform::StopHost();
  }
  std::string m_folder;
  HWND m_top = nullptr;
  HWND m_left = nullptr;
  HWND m_right = nullptr;
  platform::ScriptDriver m_driver;
};

TEST_F(ScriptDriverTest, ClickReachesTheChildUnderThePointInItsClientCoordinates) {
  struct Case {
    POINT screen;
    HWND* expected;
    int x;
    int y;
  };
  // The bordered child's client area starts one pixel inside its window rectangle.
  const Case cases[] = {
      {{20 + 10 + 1, 30 + 10 + 1}, &m_left, 0, 0},
      {{20 + 10 + 20, 30 + 10 + 5}, &m_left, 19, 4},
      {{20 + 60, 30 + 10}, &m_right, 0, 0},
      {{20 + 55, 30 + 5}, &m_top, 55, 5},
  };
  for (const Case& c : cases) {
    g_seen.clear();
    m_driver.ClickAt(c.screen);
    std::vector<Seen> down = Of(*c.expected, WM_LBUTTONDOWN);
    ASSERT_EQ(down.size(), 1u) << c.screen.x << "," << c.screen.y;
    EXPECT_EQ(GET_X_LPARAM(down[0].l_param), c.x);
    EXPECT_EQ(GET_Y_LPARAM(down[0].l_param), c.y);
    EXPECT_EQ(Of(*c.expected, WM_LBUTTONUP).size(), 1u);
  }
}

TEST_F(ScriptDriverTest, ClickControlByIdAndScriptClick) {
  EXPECT_TRUE(m_driver.ClickControl(m_top, 102));
  EXPECT_EQ(Of(m_right, WM_LBUTTONDOWN).size(), 1u);
  EXPECT_FALSE(m_driver.ClickControl(m_top, 999));
  g_seen.clear();
  std::string error;
  EXPECT_TRUE(m_driver.RunScript("# a comment\nclick #101 3 4\n", error)) << error;
  std::vector<Seen> down = Of(m_left, WM_LBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(down[0].l_param), 3);
  EXPECT_EQ(GET_Y_LPARAM(down[0].l_param), 4);
}

// A hidden panel made before the visible one (a frame's parked panel) holds a control of the same id: the click
// goes to the control the user sees; a control only hidden ones have is still found.
TEST_F(ScriptDriverTest, ClickByIdPrefersTheShownControlOverAHiddenOneOfTheSameId) {
  HWND shown = CreateWindowExW(0, TestClass(), u"", WS_CHILD | WS_VISIBLE, 0, 50, 100, 40, m_top,
                               reinterpret_cast<HMENU>(8), nullptr, nullptr);
  HWND parked = CreateWindowExW(0, TestClass(), u"", WS_CHILD, 0, 50, 100, 40, m_top, reinterpret_cast<HMENU>(7),
                                nullptr, nullptr);
  ::SetWindowPos(parked, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  HWND hidden_twin = CreateWindowExW(0, TestClass(), u"", WS_CHILD | WS_VISIBLE, 50, 0, 10, 10, parked,
                                     reinterpret_cast<HMENU>(104), nullptr, nullptr);
  HWND hidden_only = CreateWindowExW(0, TestClass(), u"", WS_CHILD | WS_VISIBLE, 20, 0, 10, 10, parked,
                                     reinterpret_cast<HMENU>(105), nullptr, nullptr);
  HWND button = CreateWindowExW(0, TestClass(), u"", WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, shown,
                                reinterpret_cast<HMENU>(104), nullptr, nullptr);
  ASSERT_EQ(GetWindow(m_top, GW_CHILD), parked);
  EXPECT_EQ(platform::FindControl(m_top, 104), button);
  EXPECT_EQ(platform::FindControl(m_top, 105), hidden_only);
  m_driver.RunUntilIdle();
  g_seen.clear();
  std::string error;
  EXPECT_TRUE(m_driver.RunScript("click #104\n", error)) << error;
  EXPECT_EQ(Of(button, WM_LBUTTONDOWN).size(), 1u);
  EXPECT_TRUE(Of(hidden_twin, WM_LBUTTONDOWN).empty());
}

TEST_F(ScriptDriverTest, DragWithCaptureFollowsThePointerOutsideTheWindow) {
  g_hook = [](HWND hwnd, UINT message, WPARAM, LPARAM) {
    if (message == WM_LBUTTONDOWN) SetCapture(hwnd);
    if (message == WM_LBUTTONUP) ReleaseCapture();
    return false;
  };
  m_driver.Drag(m_left, POINT{5, 5}, POINT{105, 5}, 2);
  std::vector<Seen> moves = Of(m_left, WM_MOUSEMOVE);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(GET_X_LPARAM(moves.back().l_param), 105);
  EXPECT_EQ(Of(m_left, WM_LBUTTONUP).size(), 1u);
  EXPECT_TRUE(Of(m_right, WM_MOUSEMOVE).empty());
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ScriptDriverTest, DragStepsBetweenFarApartPointsWithoutOverflow) {
  // The distance times the step number leaves 32 bits here (the sanitizer build stops on the overflow).
  const POINT from{-2000000000, 5};
  const POINT to{2000000000, -5};
  m_driver.DragAt(from, to, 4);
  POINT at{};
  GetCursorPos(&at);
  EXPECT_EQ(at.x, to.x);
  EXPECT_EQ(at.y, to.y);
  // The script's range ends well inside that: its extremes are accepted.
  std::string error;
  EXPECT_TRUE(m_driver.RunScript("drag -32768 32767 32767 -32768 3\n", error)) << error;
  GetCursorPos(&at);
  EXPECT_EQ(at.x, 32767);
  EXPECT_EQ(at.y, -32768);
}

TEST_F(ScriptDriverTest, TypedTextArrivesAsCharactersAtTheFocus) {
  SetFocus(m_right);
  m_driver.TypeText(u"aZ1-ü");
  std::u16string typed;
  for (const Seen& s : Of(m_right, WM_CHAR)) typed.push_back(static_cast<char16_t>(s.w_param));
  EXPECT_EQ(typed, u"aZ1-ü");
  g_seen.clear();
  std::string error;
  EXPECT_TRUE(m_driver.RunScript("key RETURN\n", error)) << error;
  EXPECT_EQ(Of(m_right, WM_KEYDOWN).size(), 1u);
  EXPECT_EQ(Of(m_right, WM_KEYDOWN)[0].w_param, static_cast<WPARAM>(VK_RETURN));
}

// A minimal modal loop as the dialog manager runs one: the owner is disabled, the loop pumps until the dialog
// ends, and calls the modal-loop hook whenever it is idle.
int RunMiniModal(HWND owner, HWND dialog, bool& ended, int& result) {
  EnableWindow(owner, FALSE);
  bool owner_disabled_meanwhile = !IsWindowEnabled(owner);
  while (!ended) {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      continue;
    }
    if (!platform::RunModalLoopHook(dialog)) break;
  }
  EnableWindow(owner, TRUE);
  return owner_disabled_meanwhile ? result : -1;
}

TEST_F(ScriptDriverTest, ModalDialogIsAnsweredThroughTheHookWhileItsOwnerIsDisabled) {
  HWND dialog = nullptr;
  bool ended = false;
  int result = 0;
  int modal_result = 0;
  g_hook = [&](HWND hwnd, UINT message, WPARAM w_param, LPARAM) {
    if (hwnd == m_left && message == WM_LBUTTONDOWN) {
      dialog = CreateWindowExW(0, TestClass(), u"dialog", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, m_top, nullptr,
                               nullptr, nullptr);
      modal_result = RunMiniModal(m_top, dialog, ended, result);
      DestroyWindow(dialog);
      return true;
    }
    if (hwnd == dialog && message == WM_COMMAND) {
      result = LOWORD(w_param);
      ended = true;
      return true;
    }
    return false;
  };
  std::string error;
  // The answer comes from the script line after the click, run inside the modal loop.
  EXPECT_TRUE(m_driver.RunScript("click #101\nanswer 2\n", error)) << error;
  EXPECT_TRUE(ended);
  EXPECT_EQ(modal_result, IDCANCEL);
  EXPECT_TRUE(IsWindowEnabled(m_top));
  // An answer given before the dialog opens works too.
  ended = false;
  m_driver.AnswerNextModal(IDOK);
  m_driver.ClickControl(m_top, 101);
  EXPECT_EQ(modal_result, IDOK);
  EXPECT_EQ(m_driver.PendingAnswers(), 0u);
}

// The wait for a dialog that another thread has the program open holds inside the dialog's loop, where the pending
// answer then ends the dialog and the answer ends the program: the wait succeeded, the quit after it is no failure.
TEST_F(ScriptDriverTest, AWaitThatHeldInAModalLoopSucceedsWhenTheAnswerEndsTheProgram) {
  constexpr UINT kOpen = WM_USER + 5;
  HWND dialog = nullptr;
  bool ended = false;
  int result = 0;
  std::thread worker;
  g_hook = [&](HWND hwnd, UINT message, WPARAM w_param, LPARAM) {
    if (hwnd == m_left && message == WM_LBUTTONDOWN) {
      worker = std::thread([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        PostMessageW(m_left, kOpen, 0, 0);
      });
      return true;
    }
    if (hwnd == m_left && message == kOpen) {
      dialog = CreateWindowExW(0, TestClass(), u"dialog", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, m_top, nullptr,
                               nullptr, nullptr);
      if (RunMiniModal(m_top, dialog, ended, result) == IDOK) PostQuitMessage(0);
      DestroyWindow(dialog);
      dialog = nullptr;
      return true;
    }
    if (hwnd == dialog && message == WM_COMMAND) {
      result = LOWORD(w_param);
      ended = true;
      return true;
    }
    return false;
  };
  m_driver.RegisterCondition("dialog", [&](const std::string&) { return dialog != nullptr; }, false);
  std::string error;
  EXPECT_TRUE(m_driver.RunScript("answer 1\nclick #101\nwait dialog 5\n", error)) << error;
  if (worker.joinable()) worker.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(result, IDOK);
}

TEST_F(ScriptDriverTest, AdvanceDeliversEveryTimerPeriod) {
  platform::ScopedFakeClock clock(0);
  SetTimer(m_top, 1, 100, nullptr);
  EXPECT_TRUE(m_driver.AdvanceClock(350));
  EXPECT_EQ(Of(m_top, WM_TIMER).size(), 3u);
  std::string error;
  EXPECT_TRUE(m_driver.RunScript("advance 50\n", error)) << error;
  EXPECT_EQ(Of(m_top, WM_TIMER).size(), 4u);
  KillTimer(m_top, 1);
}

TEST_F(ScriptDriverTest, ScreenshotsComposeWindowsAtTheirPlace) {
  HDC dc = GetDC(m_right);
  RECT all{0, 0, 40, 40};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, red);
  DeleteObject(red);
  ReleaseDC(m_right, dc);
  auto screen = platform::ComposeScreen();
  uint32_t at_right = screen->Pixels()[(30 + 10 + 5) * screen->Stride() + 20 + 60 + 5] & 0xFFFFFF;
  uint32_t at_top = screen->Pixels()[(30 + 60) * screen->Stride() + 20 + 5] & 0xFFFFFF;
  uint32_t outside = screen->Pixels()[5 * screen->Stride() + 5] & 0xFFFFFF;
  EXPECT_EQ(at_right, 0xFF0000u);
  EXPECT_EQ(at_top, 0xFFFFFFu);
  EXPECT_EQ(outside, 0u);
  auto capture = platform::CaptureWindow(m_right);
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(capture->Width(), 40);
  EXPECT_EQ(capture->Pixels()[0] & 0xFFFFFF, 0xFF0000u);
  std::string screen_path = m_folder + "/screen.png";
  std::string window_path = m_folder + "/window.png";
  std::string error;
  EXPECT_TRUE(m_driver.RunScript("screenshot " + screen_path + "\nsnapshot #102 " + window_path + "\n", error))
      << error;
  EXPECT_GT(std::filesystem::file_size(screen_path), 0u);
  EXPECT_GT(std::filesystem::file_size(window_path), 0u);
}

TEST_F(ScriptDriverTest, ScriptErrorsNameTheLine) {
  struct Case {
    const char* script;
    const char* error_part;
  };
  const Case cases[] = {
      {"jump 1 2\n", "line 1: unknown command 'jump'"},
      {"idle\nclick 1\n", "line 2"},
      {"key NOSUCHKEY\n", "unknown key"},
      {"click #999\n", "no control #999"},
      {"advance 10\n", "fake clock"},
      {"drag 1 2 3\n", "needs a number"},
      // Coordinates beyond what a mouse message carries are refused, naming the line and the argument.
      {"drag 0 0 6666666666 5\n", "line 1: 'drag' coordinate 6666666666 (argument 3) lies outside -32768..32767"},
      {"idle\ndrag 0 -32769 10 10\n", "line 2: 'drag' coordinate -32769 (argument 2)"},
      {"drag 0 0 99999999999999999999 5\n", "needs a number"},
      {"click 40000 1\n", "'click' coordinate 40000 (argument 1)"},
      {"rclick 1 -0x10000\n", "'rclick' coordinate -0x10000 (argument 2)"},
      {"click #101 1 32768\n", "'click' coordinate 32768 (argument 3)"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(m_driver.RunScript(c.script, error)) << c.script;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
  }
}

TEST_F(ScriptDriverTest, MenuItemsAreChosenByIdAndByTextPathThroughTheMenuLoop) {
  HMENU recent = CreatePopupMenu();
  AppendMenuW(recent, MF_STRING, 21, u"&One");
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 11, u"&Open\tCtrl+O");
  AppendMenuW(file, MF_STRING | MF_GRAYED, 12, u"&Grey");
  AppendMenuW(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), u"&Recent");
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
  AppendMenuW(bar, MF_STRING, 31, u"&Help");
  ASSERT_TRUE(SetMenu(m_top, bar));
  m_driver.RunUntilIdle();
  auto commands = [&] {
    std::vector<WORD> ids;
    for (const Seen& s : Of(m_top, WM_COMMAND)) ids.push_back(LOWORD(s.w_param));
    return ids;
  };
  g_seen.clear();
  EXPECT_TRUE(m_driver.ChooseMenuItem(m_top, 21));
  EXPECT_EQ(commands(), std::vector<WORD>{21});
  EXPECT_EQ(Of(m_top, WM_INITMENUPOPUP).size(), 2u);  // File, then Recent
  // A script names items by their texts without '&' and accelerators, or by id; answers wait for a dialog.
  g_seen.clear();
  m_driver.AnswerNextModal(IDCANCEL);
  std::string error;
  EXPECT_TRUE(m_driver.RunScript("menu File>Open\nmenu #31\n", error)) << error;
  EXPECT_EQ(commands(), (std::vector<WORD>{11, 31}));
  EXPECT_EQ(m_driver.PendingAnswers(), 1u);
  // Missing and grey items choose nothing and leave no menu open.
  g_seen.clear();
  EXPECT_FALSE(m_driver.ChooseMenuItem(m_top, 99));
  EXPECT_FALSE(m_driver.ChooseMenuPath(m_top, {u"File", u"Grey"}));
  EXPECT_FALSE(platform::MenuLoopActive());
  EXPECT_FALSE(m_driver.RunScript("idle\nmenu File>Nothing\n", error));
  EXPECT_EQ(error, "line 2: no menu item File>Nothing");
  EXPECT_TRUE(commands().empty());
}

TEST_F(ScriptDriverTest, KeyNames) {
  EXPECT_EQ(platform::VirtualKeyFromName("return"), VK_RETURN);
  EXPECT_EQ(platform::VirtualKeyFromName("F5"), VK_F5);
  EXPECT_EQ(platform::VirtualKeyFromName("a"), 'A');
  EXPECT_EQ(platform::VirtualKeyFromName("0x26"), VK_UP);
  EXPECT_EQ(platform::VirtualKeyFromName("nonsense"), 0);
}

// A program's own loop: GetMessage, then translate and dispatch; counts the mouse presses it took itself.
int RunProgramLoop(int& presses_taken) {
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_LBUTTONDOWN) ++presses_taken;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

TEST_F(ScriptDriverTest, AttachedScriptRunsAtTheIdlePointsOfTheProgramsLoops) {
  std::vector<std::string> order;
  bool nested_ended = false;
  int nesting = 0;
  // A click on the left child opens a loop of its own on GetMessage (a modal page), which the next lines must
  // reach without any hook of its own.
  g_hook = [&](HWND hwnd, UINT message, WPARAM, LPARAM) {
    if (hwnd != m_left || message != WM_LBUTTONUP) return false;
    ++nesting;
    MSG msg{};
    while (!nested_ended && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    --nesting;
    return true;
  };
  m_driver.RegisterCommand("mark", [&](const std::string& argument, std::string& error) {
    if (argument.empty()) {
      error = "mark needs a name";
      return false;
    }
    order.push_back(argument + (nesting ? " nested" : "") + (platform::ScriptedInputActive() ? " scripted" : ""));
    return true;
  });
  m_driver.RegisterCommand("leave", [&](const std::string&, std::string&) {
    nested_ended = true;
    return true;
  });
  struct Case {
    const char* script;
    std::vector<std::string> order;
    int presses;
    const char* error;
  };
  const Case cases[] = {
      {"mark first\nclick #101\nmark inside\nleave\nclick #102\nmark  last one \n",
       {"first scripted", "inside nested scripted", "last one scripted"}, 2, ""},
      {"mark first\nmark\nmark never\n", {"first scripted"}, 0, "line 2: mark needs a name"},
      {"bogus\n", {}, 0, "line 1: unknown command 'bogus'"},
  };
  for (const Case& c : cases) {
    order.clear();
    nested_ended = false;
    std::string ended_with = "not ended";
    m_driver.OnScriptEnd([&](const std::string& error) {
      ended_with = error;
      PostQuitMessage(error.empty() ? 0 : 1);
    });
    m_driver.Attach(c.script);
    EXPECT_TRUE(m_driver.ScriptRunning());
    int presses = 0;
    const int code = RunProgramLoop(presses);
    EXPECT_EQ(order, c.order) << c.script;
    EXPECT_EQ(ended_with, c.error) << c.script;
    EXPECT_EQ(code, *c.error ? 1 : 0);
    // What the clicks injected passed through the program's own loop: the second click came once the nested
    // loop had ended.
    EXPECT_EQ(presses, c.presses) << c.script;
    EXPECT_FALSE(m_driver.ScriptRunning());
    EXPECT_FALSE(platform::ScriptedInputActive());
  }
}

TEST_F(ScriptDriverTest, WaitRechecksAtEveryIdleAndItsWatchdogFailsNamingTheCondition) {
  std::atomic<bool> flag{false};
  m_driver.RegisterCondition("flag", [&](const std::string&) { return flag.load(); }, false);
  m_driver.RegisterCondition("never", [](const std::string&) { return false; }, false);
  m_driver.RegisterCondition("equals", [](const std::string& argument) { return argument == "7"; });
  OutputDebugStringA("written before the wait");
  // Another thread makes the condition true and logs a line while the UI thread has nothing to do.
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    OutputDebugStringA("worker: done 42");
    flag = true;
  });
  m_driver.RegisterCommand("say", [](const std::string& argument, std::string&) {
    OutputDebugStringA(argument.c_str());
    return true;
  });
  std::string error;
  EXPECT_TRUE(m_driver.RunScript("wait log worker: done 42 5\nwait flag\nwait equals 7\n", error)) << error;
  EXPECT_TRUE(m_driver.RunScript("say from the command\nwait logged from the command 1\n", error)) << error;
  worker.join();
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"wait never 1\n", "line 1: 'never' did not hold within 1 s"},
      // Only lines written since the command began count.
      {"idle\nwait log written before the wait 1\n", "line 2: 'log written before the wait' did not hold"},
      // `logged` counts from the line before: a line the previous command wrote, not one written before it.
      {"say from the command\nwait log from the command 1\n", "line 2: 'log from the command' did not hold"},
      {"say from the command\nidle\nwait logged from the command 1\n", "line 3: 'logged from the command'"},
      {"idle\nwait logged written before the wait 1\n", "line 2: 'logged written before the wait' did not hold"},
      {"wait\n", "'wait' needs a condition"},
      {"wait nothing 3\n", "unknown condition 'nothing'"},
      {"wait flag 0\n", "positive number of seconds"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(m_driver.RunScript(c.script, error)) << c.script;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_F(ScriptDriverTest, LinesConditionCountsTheLinesAFileHasSoFar) {
  const std::string path = m_folder + "/helper.log";
  std::string error;
  struct Case {
    std::string file;  // nothing written when empty
    std::string condition;
    bool holds;
  } cases[] = {
      {"", "lines 0 " + path, true},     {"", "lines 1 " + path, false},
      {"a\n", "lines 1 " + path, true},  {"a\nb", "lines 2 " + path, true},
      {"a\n", "lines 2 " + path, false}, {"a\n", "lines x " + path, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(path);
    if (!c.file.empty()) std::ofstream(path, std::ios::binary) << c.file;
    EXPECT_EQ(m_driver.RunScript("wait " + c.condition + " 1\n", error), c.holds) << c.condition << ": " << error;
  }
  // A device path starts at the device root.
  platform::ScopedSetting root("device_root", m_folder);
  std::ofstream(path, std::ios::binary) << "a\n";
  EXPECT_TRUE(m_driver.RunScript("wait lines 1 \\HELPER.log 1\n", error)) << error;
}

TEST_F(ScriptDriverTest, AdvanceUntilStepsTheFakeClockUntilTheConditionHolds) {
  std::string error;
  EXPECT_FALSE(m_driver.RunScript("advance-until log x 1000\n", error));
  EXPECT_NE(error.find("fake clock"), std::string::npos) << error;
  platform::ScopedFakeClock clock(1000000);
  int ticks = 0;
  g_hook = [&](HWND hwnd, UINT message, WPARAM, LPARAM) {
    if (hwnd == m_top && message == WM_TIMER) {
      ++ticks;
      if (ticks == 3) OutputDebugStringA("third tick");
    }
    return false;
  };
  SetTimer(m_top, 1, 1500, nullptr);
  // Three ticks take 4500 ms: the condition is seen after the fifth step of 1000 ms.
  EXPECT_TRUE(m_driver.RunScript("advance-until log third tick 60000\n", error)) << error;
  EXPECT_EQ(clock->MonotonicMs(), 1005000u);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(m_driver.RunScript("advance-until log fourth tick 2500\n", error));
  EXPECT_NE(error.find("line 1: 'log fourth tick' did not hold after 2500 ms of fake time"), std::string::npos)
      << error;
  EXPECT_EQ(clock->MonotonicMs(), 1007500u);
  KillTimer(m_top, 1);
}

TEST_F(ScriptDriverTest, AdvanceUntilLetsThreadsOnTheFakeClockCatchUpAfterEachStep) {
  // A receiver thread reads once a second of fake time and hands the reading to a slow dispatcher, which posts it to
  // the window; the condition holds once the window has seen five readings. Each step must end with the reading of
  // that second handled, so the condition holds after exactly five steps, run after run.
  platform::ScopedFakeClock clock(1000000);
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE reading = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const size_t blocked_before = platform::BlockedWaiterCount();
  constexpr UINT kReading = WM_USER + 7;
  int seen = 0;
  g_hook = [&](HWND hwnd, UINT message, WPARAM, LPARAM) {
    if (hwnd == m_top && message == kReading) ++seen;
    return false;
  };
  m_driver.RegisterCondition("readings", [&](const std::string& argument) { return seen >= std::stoi(argument); });
  std::thread receiver([&] {
    while (WaitForSingleObject(stop, 1000) == WAIT_TIMEOUT) SetEvent(reading);
  });
  std::thread dispatcher([&, top = m_top] {
    const HANDLE handles[2] = {stop, reading};
    while (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(3));  // slow work, not synchronisation
      PostMessageW(top, kReading, 0, 0);
    }
  });
  ASSERT_TRUE(platform::AwaitBlockedWaiters(blocked_before + 2));
  std::string error;
  for (int run = 0; run < 3; ++run) {
    const uint64_t start = clock->MonotonicMs();
    const int before = seen;
    const std::string script = "advance-until readings " + std::to_string(before + 5) + " 60000\n";
    EXPECT_TRUE(m_driver.RunScript(script, error)) << error;
    EXPECT_EQ(clock->MonotonicMs() - start, 5000u) << "run " << run;
    EXPECT_EQ(seen, before + 5) << "run " << run;
  }
  SetEvent(stop);
  receiver.join();
  dispatcher.join();
  CloseHandle(reading);
  CloseHandle(stop);
}

TEST_F(ScriptDriverTest, HandshakeSavesTheScreenAndWaitsForTheOtherSideWhenSwitchedOn) {
  const std::string name = m_folder + "/step";
  std::string error;
  EXPECT_TRUE(m_driver.RunScript("handshake " + name + "\n", error)) << error;
  EXPECT_GT(std::filesystem::file_size(name + ".png"), 0u);
  EXPECT_FALSE(std::filesystem::exists(name + ".ready"));
  std::filesystem::remove(name + ".png");

  platform::ScopedSetting handshake("script.handshake", "on");
  bool saw_ready_and_png = false;
  std::thread other([&] {
    for (int i = 0; i < 2000 && !std::filesystem::exists(name + ".ready"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    saw_ready_and_png = std::filesystem::exists(name + ".ready") && std::filesystem::exists(name + ".png");
    std::ofstream(name + ".done").put('\n');
  });
  EXPECT_TRUE(m_driver.RunScript("handshake " + name + "\n", error)) << error;
  other.join();
  EXPECT_TRUE(saw_ready_and_png);
  EXPECT_FALSE(m_driver.RunScript("handshake\n", error));
  EXPECT_NE(error.find("needs one name"), std::string::npos) << error;
}

TEST(HostSelection, HeadlessWithoutADisplayOrWhenAsked) {
  platform::ScopedSetting host("host", "headless");
  EXPECT_EQ(platform::StartHost(), platform::HostKind::kHeadless);
  EXPECT_NE(platform::CurrentWindowHost(), nullptr);
  platform::StopHost();
  EXPECT_EQ(platform::CurrentWindowHost(), nullptr);
}

}  // namespace

#if TRAVONIX_HAVE_SDL2
#include <SDL.h>

namespace {

// SDL's dummy video driver runs without a display, so the SDL2 host's paths run in CI too.
TEST(SdlHost, RunsOnTheDummyDriverAndMapsKeys) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  platform::ScopedSetting host("host", "sdl");
  if (platform::StartHost() != platform::HostKind::kSdl) {
    platform::StopHost();
    GTEST_SKIP() << "SDL video cannot start here";
  }
  HWND hwnd = CreateWindowExW(0, TestClass(), u"sdl", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(hwnd, nullptr);
  platform::ScriptDriver driver;
  EXPECT_TRUE(driver.RunUntilIdle());
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // Lets the host create and present its window.
  MoveWindow(hwnd, 5, 5, 50, 20, TRUE);
  driver.RunUntilIdle();
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);

  // The user moves and resizes the host window: the layer's window follows.
  SDL_Window* shown = nullptr;  // the host's only window
  for (Uint32 id = 1; !shown && id < 64; ++id) shown = SDL_GetWindowFromID(id);
  ASSERT_NE(shown, nullptr);
  auto post = [&](Uint8 kind, int a, int b) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(shown);
    event.window.event = kind;
    event.window.data1 = a;
    event.window.data2 = b;
    SDL_PushEvent(&event);
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the host takes its events in the queue's poll
    driver.RunUntilIdle();
  };
  post(SDL_WINDOWEVENT_MOVED, 30, 40);
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.left, 30);
  EXPECT_EQ(rect.top, 40);
  EXPECT_EQ(rect.right - rect.left, 50);
  post(SDL_WINDOWEVENT_SIZE_CHANGED, 70, 60);
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.left, 30);
  EXPECT_EQ(rect.right - rect.left, 70);
  EXPECT_EQ(rect.bottom - rect.top, 60);
  DestroyWindow(hwnd);
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  platform::StopHost();
  // SDL key codes: letters are their lower-case characters, arrows carry the scancode flag.
  EXPECT_EQ(platform::VirtualKeyFromSdl('a'), 'A');
  EXPECT_EQ(platform::VirtualKeyFromSdl('\r'), VK_RETURN);
  EXPECT_EQ(platform::VirtualKeyFromSdl(0x40000050), VK_LEFT);
  EXPECT_EQ(platform::VirtualKeyFromSdl(0x4000003A), VK_F1);
  EXPECT_EQ(platform::VirtualKeyFromSdl(0x12345), 0);
}

// Device-screen mode: one host window of the configured screen, input in screen coordinates, the user's own
// input dropped while a script runs.
TEST(SdlHost, DeviceScreenModeShowsOneScreenAndDropsUserInputDuringScripts) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  platform::ScopedSetting host("host", "sdl");
  platform::ScopedSetting layout("host.layout", "screen");
  platform::ScopedSetting width("screen.width", "240");
  platform::ScopedSetting height("screen.height", "320");
  if (platform::StartHost() != platform::HostKind::kSdl) {
    platform::StopHost();
    GTEST_SKIP() << "SDL video cannot start here";
  }
  int presses = 0;
  POINT last{};
  g_hook = [&](HWND, UINT message, WPARAM, LPARAM l_param) {
    if (message == WM_LBUTTONDOWN) {
      ++presses;
      last = POINT{GET_X_LPARAM(l_param), GET_Y_LPARAM(l_param)};
    }
    return false;
  };
  HWND hwnd = CreateWindowExW(0, TestClass(), u"device", WS_POPUP | WS_VISIBLE, 20, 40, 100, 60, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  // Painted on this thread: the screen window exists at once, before any message loop ran.
  UpdateWindow(hwnd);
  SDL_Window* shown = nullptr;
  int windows = 0;
  for (Uint32 id = 1; id < 64; ++id) {
    if (SDL_Window* window = SDL_GetWindowFromID(id)) {
      shown = window;
      ++windows;
    }
  }
  ASSERT_EQ(windows, 1);
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(shown, &w, &h);
  EXPECT_EQ(w, 240);
  EXPECT_EQ(h, 320);
  platform::ScriptDriver driver;
  auto press = [&] {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event event{};
      event.type = type;
      event.button.windowID = SDL_GetWindowID(shown);
      event.button.button = SDL_BUTTON_LEFT;
      event.button.x = 30;
      event.button.y = 50;
      SDL_PushEvent(&event);
    }
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the host takes its events in the queue's poll
    driver.RunUntilIdle();
  };
  driver.RegisterCommand("user-press", [&](const std::string&, std::string&) {
    press();
    return true;
  });
  std::string error;
  EXPECT_TRUE(driver.RunScript("user-press\n", error)) << error;
  EXPECT_EQ(presses, 0);
  press();
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(last.x, 10);  // screen (30, 50) in the window at (20, 40)
  EXPECT_EQ(last.y, 10);
  g_hook = nullptr;
  DestroyWindow(hwnd);
  driver.RunUntilIdle();
  platform::StopHost();
}

// Per-window mode (the desktop programs): the user's input is dropped while a script runs there too.
TEST(SdlHost, PerWindowModeDropsUserInputDuringScripts) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  platform::ScopedSetting host("host", "sdl");
  platform::ScopedSetting layout("host.layout", "");
  if (platform::StartHost() != platform::HostKind::kSdl) {
    platform::StopHost();
    GTEST_SKIP() << "SDL video cannot start here";
  }
  int presses = 0;
  g_hook = [&](HWND, UINT message, WPARAM, LPARAM) {
    presses += message == WM_LBUTTONDOWN ? 1 : 0;
    return false;
  };
  HWND hwnd = CreateWindowExW(0, TestClass(), u"desktop", WS_POPUP | WS_VISIBLE, 20, 40, 100, 60, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  platform::ScriptDriver driver;
  driver.RunUntilIdle();
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the host makes its window for the layer's
  SDL_Window* shown = nullptr;
  for (Uint32 id = 1; !shown && id < 64; ++id) shown = SDL_GetWindowFromID(id);
  ASSERT_NE(shown, nullptr);
  auto press = [&] {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event event{};
      event.type = type;
      event.button.windowID = SDL_GetWindowID(shown);
      event.button.button = SDL_BUTTON_LEFT;
      event.button.x = 10;
      event.button.y = 10;
      SDL_PushEvent(&event);
    }
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    driver.RunUntilIdle();
  };
  driver.RegisterCommand("user-press", [&](const std::string&, std::string&) {
    press();
    return true;
  });
  std::string error;
  EXPECT_TRUE(driver.RunScript("user-press\n", error)) << error;
  EXPECT_EQ(presses, 0);
  press();
  EXPECT_EQ(presses, 1);
  g_hook = nullptr;
  DestroyWindow(hwnd);
  driver.RunUntilIdle();
  platform::StopHost();
}

// Without a window manager the window system's focus follows the pointer, which rests where a script left it: the
// host's focus changes activate a window only outside scripts, during one the layer's own activation holds.
TEST(SdlHost, HostFocusActivatesOnlyOutsideScripts) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  platform::ScopedSetting host("host", "sdl");
  platform::ScopedSetting layout("host.layout", "");
  if (platform::StartHost() != platform::HostKind::kSdl) {
    platform::StopHost();
    GTEST_SKIP() << "SDL video cannot start here";
  }
  HWND first = CreateWindowExW(0, TestClass(), u"first", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr,
                               nullptr, nullptr);
  HWND second = CreateWindowExW(0, TestClass(), u"second", WS_POPUP | WS_VISIBLE, 60, 0, 40, 30, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  platform::ScriptDriver driver;
  driver.RunUntilIdle();
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the host makes its windows for the layer's
  SDL_Window* first_shown = nullptr;
  for (Uint32 id = 1; id < 64; ++id) {
    SDL_Window* window = SDL_GetWindowFromID(id);
    if (window != nullptr && std::string(SDL_GetWindowTitle(window)) == "first") first_shown = window;
  }
  ASSERT_NE(first_shown, nullptr);
  SetActiveWindow(second);
  driver.RunUntilIdle();
  ASSERT_EQ(GetActiveWindow(), second);
  auto focus_first = [&] {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(first_shown);
    event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&event);
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    driver.RunUntilIdle();
  };
  driver.RegisterCommand("host-focus", [&](const std::string&, std::string&) {
    focus_first();
    return true;
  });
  std::string error;
  EXPECT_TRUE(driver.RunScript("host-focus\n", error)) << error;
  EXPECT_EQ(GetActiveWindow(), second);
  focus_first();
  EXPECT_EQ(GetActiveWindow(), first);
  DestroyWindow(second);
  DestroyWindow(first);
  driver.RunUntilIdle();
  platform::StopHost();
}

}  // namespace
#endif
