// Queues: posting from worker threads, cross-thread sends served while the owner waits, WM_QUIT, filters, timers
// on the fake clock, TranslateMessage, accelerators and hot keys.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/kernel/clock.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/threads.h"
#include "platform/user/window_host.h"
#include "recording_window.h"

using usertest::ClearLog;
using usertest::MakeChild;
using usertest::MakeTopLevel;
using usertest::MessagesOf;

namespace {

// Fixture whose tests act as the thread that owns the windows. Windows made through Top() are
// remembered and destroyed in TearDown, so a test that stops early at an ASSERT still leaves none
// behind. The log and the hook belong to usertest, not to the fixture, and must be reset for each
// test.
class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearLog();
    usertest::SetHook(nullptr);
    usertest::Pump();
  }
  void TearDown() override {
    // The hook goes first: a test's hook may capture its locals by reference, and these are gone
    // by now, while destroying windows still sends messages.
    usertest::SetHook(nullptr);
    for (HWND h : m_windows) DestroyWindow(h);
    usertest::Pump();
  }
  HWND Top(int w = 20, int h = 20) {
    HWND hwnd = MakeTopLevel(0, 0, w, h);
    m_windows.push_back(hwnd);
    return hwnd;
  }
  std::vector<HWND> m_windows;
};

TEST_F(MessageTest, PostQuitMessageEndsTheLoopWithItsExitCode) {
  HWND hwnd = Top();
  PostMessageA(hwnd, WM_USER, 1, 2);
  // The quit waits behind messages already posted, so the WM_USER above is dispatched before the
  // loop ends.
  PostQuitMessage(7);
  MSG msg;
  int dispatched = 0;
  BOOL result;
  // GetMessage answers 0 for WM_QUIT and -1 for an error; testing > 0 stops on both, and the check
  // for FALSE below tells them apart.
  while ((result = GetMessageA(&msg, nullptr, 0, 0)) > 0) {
    DispatchMessageA(&msg);
    ++dispatched;
  }
  EXPECT_EQ(result, FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  // Only a lower bound, since a new window may have other messages waiting; the log gives the
  // exact count for WM_USER.
  EXPECT_GE(dispatched, 1);
  EXPECT_EQ(MessagesOf(hwnd, {WM_USER}).size(), 1u);
}

TEST_F(MessageTest, PostFromAWorkerThreadArrivesInOrder) {
  HWND hwnd = Top();
  usertest::Pump();
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) PostMessageW(hwnd, WM_USER + 100, static_cast<WPARAM>(i), 0);
  });
  std::vector<WPARAM> seen;
  MSG msg;
  // The size is tested first, as a further GetMessage after the third post could block for good.
  while (seen.size() < 3 && GetMessageW(&msg, nullptr, 0, 0)) {
    if (msg.message == WM_USER + 100) seen.push_back(msg.wParam);
    DispatchMessageW(&msg);
  }
  worker.join();
  EXPECT_EQ(seen, (std::vector<WPARAM>{0, 1, 2}));
}

TEST_F(MessageTest, CrossThreadSendIsServedWhileTheOwnerWaitsInGetMessage) {
  HWND hwnd = Top();
  usertest::Pump();
  DWORD owner_thread = GetCurrentThreadId();
  DWORD served_on = 0;
  // Returning true means the hook has handled the message and `result` is the answer. The sender
  // passes 21 and so must get 42 back. InSendMessage is true here because the sender is another
  // thread.
  usertest::SetHook([&](HWND, UINT message, WPARAM w_param, LPARAM, LRESULT& result) {
    if (message != WM_USER + 5) return false;
    served_on = GetCurrentThreadId();
    result = static_cast<LRESULT>(w_param * 2);
    EXPECT_TRUE(InSendMessage());
    return true;
  });
  LRESULT answer = 0;
  std::thread worker([&] {
    answer = SendMessageW(hwnd, WM_USER + 5, 21, 0);
    // GetMessage serves a sent message without returning it, so the loop below needs a posted one
    // to end. SendMessageW returns only once it is answered, so this post also proves that the
    // send is finished.
    PostMessageW(hwnd, WM_USER + 6, 0, 0);
  });
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    DispatchMessageW(&msg);
    if (msg.message == WM_USER + 6) break;
  }
  // The worker writes `answer`, so it may be read only after the join.
  worker.join();
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(served_on, owner_thread);
  EXPECT_FALSE(InSendMessage());
}

TEST_F(MessageTest, SendWithinTheThreadIsADirectCall) {
  HWND hwnd = Top();
  // No pump runs in this test, so the 5 can only come from calling the window procedure directly.
  usertest::SetHook([](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
    result = message == WM_USER ? 5 : 0;
    return message == WM_USER;
  });
  EXPECT_EQ(SendMessageA(hwnd, WM_USER, 0, 0), 5);
  EXPECT_FALSE(InSendMessage());
}

TEST_F(MessageTest, SendTimeoutGivesUpWhenTheOwnerDoesNotPump) {
  HWND hwnd = Top();
  std::atomic<bool> done{false};
  // Starts at 1 so that the 0 checked below must come from the call that timed out.
  LRESULT ok = 1;
  std::thread worker([&] {
    DWORD_PTR result = 0;
    ok = SendMessageTimeoutW(hwnd, WM_USER, 0, 0, SMTO_NORMAL, 20, &result);
    done = true;
  });
  // The owner blocks here without serving its queue, so the send cannot be answered and the worker
  // gives up after 20 ms.
  worker.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(ok, 0);
  usertest::Pump();  // The late message is still served, its answer dropped.
  EXPECT_EQ(MessagesOf(hwnd, {WM_USER}).size(), 1u);
}

TEST_F(MessageTest, PostedSetTextCarriesACopy) {
  HWND hwnd = Top();
  char buffer[16] = "first";
  PostMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(buffer));
  // The message is still queued here; had the queue kept only the pointer, the window would get
  // the new text.
  strcpy(buffer, "overwritten");
  usertest::Pump();
  char text[16];
  GetWindowTextA(hwnd, text, sizeof text);
  EXPECT_STREQ(text, "first");
}

TEST_F(MessageTest, PeekWithFiltersAndNoRemove) {
  HWND hwnd = Top();
  usertest::Pump();
  PostMessageA(hwnd, WM_USER, 0, 0);
  PostMessageA(hwnd, WM_LBUTTONDOWN, 0, 0);
  MSG msg;
  // Equal bounds select a single message, passing over the WM_USER queued before it. PM_NOREMOVE
  // leaves it in place, so the next peek finds it again and the third finds nothing.
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_LBUTTONDOWN);
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  HWND other = Top();
  usertest::Pump();
  PostMessageA(other, WM_USER + 1, 0, 0);
  EXPECT_FALSE(PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE));
  EXPECT_TRUE(PeekMessageA(&msg, other, 0, 0, PM_REMOVE));
  // A thread message belongs to no window, so it is fetched with a null window filter and arrives
  // with a null hwnd.
  PostThreadMessageA(GetCurrentThreadId(), WM_USER + 2, 0, 0);
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.message, WM_USER + 2u);
}

// A timer procedure is a plain function pointer and cannot capture a test's locals, hence the
// global counter.
int g_timer_proc_calls = 0;
void CountingTimerProc(HWND, UINT, UINT_PTR, DWORD) { ++g_timer_proc_calls; }

TEST_F(MessageTest, TimersFireAsTheFakeClockAdvances) {
  // The clock must be faked before the timer is set. Set at 1000 with a period of 100, the timer
  // is due at 1100: advancing by 99 reaches 1099 and sends nothing, one more fires it.
  platform::ScopedFakeClock clock(1000);
  HWND hwnd = Top();
  usertest::Pump();
  EXPECT_EQ(SetTimer(hwnd, 1, 100, nullptr), 1u);
  usertest::Pump();
  EXPECT_TRUE(MessagesOf(hwnd, {WM_TIMER}).empty());
  clock->Advance(99);
  usertest::Pump();
  EXPECT_TRUE(MessagesOf(hwnd, {WM_TIMER}).empty());
  clock->Advance(1);
  usertest::Pump();
  EXPECT_EQ(MessagesOf(hwnd, {WM_TIMER}).size(), 1u);
  // A long stall produces one WM_TIMER, not one per missed period.
  clock->Advance(1000);
  usertest::Pump();
  EXPECT_EQ(MessagesOf(hwnd, {WM_TIMER}).size(), 2u);
  EXPECT_TRUE(KillTimer(hwnd, 1));
  clock->Advance(1000);
  usertest::Pump();
  EXPECT_EQ(MessagesOf(hwnd, {WM_TIMER}).size(), 2u);
  EXPECT_FALSE(KillTimer(hwnd, 1));
  // A timer procedure is called by DispatchMessage instead of the window procedure.
  SetTimer(hwnd, 2, 50, CountingTimerProc);
  clock->Advance(50);
  usertest::Pump();
  EXPECT_EQ(g_timer_proc_calls, 1);
  EXPECT_EQ(MessagesOf(hwnd, {WM_TIMER}).size(), 2u);
  KillTimer(hwnd, 2);
}

TEST_F(MessageTest, GetMessageWaitsForATimerOnTheFakeClock) {
  platform::ScopedFakeClock clock(0);
  HWND hwnd = Top();
  usertest::Pump();
  SetTimer(hwnd, 3, 500, nullptr);
  std::thread advancer([&] {
    // Time may move only once the main thread is blocked in GetMessage; otherwise the timer could
    // be due beforehand and the wake-up would go untested.
    ASSERT_TRUE(platform::AwaitBlockedWaiters(1));
    clock->Advance(500);
  });
  MSG msg;
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  advancer.join();
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 3u);
  KillTimer(hwnd, 3);
}

TEST_F(MessageTest, TranslateMessagePostsCharactersBeforeTheKeyUp) {
  HWND hwnd = Top();
  usertest::Pump();
  SetFocus(hwnd);
  platform::InjectKey('A', true);
  platform::InjectKey('A', false);
  platform::InjectKey(VK_SHIFT, true);
  platform::InjectKey('B', true);
  platform::InjectKey('B', false);
  platform::InjectKey(VK_SHIFT, false);
  // The injected keys are still queued, so this drops only what was logged earlier.
  ClearLog();
  usertest::Pump();
  std::vector<WPARAM> chars;
  for (const auto& r : usertest::Log()) {
    if (r.hwnd == hwnd && r.message == WM_CHAR) chars.push_back(r.w_param);
  }
  // Shift was already released when pumping began, so the capital B shows that translation uses
  // the key state as of each message, not the latest one.
  EXPECT_EQ(chars, (std::vector<WPARAM>{'a', 'B'}));
  // The key-up was queued before the character existed, yet the character must overtake it.
  std::vector<UINT> keys = MessagesOf(hwnd, {WM_KEYDOWN, WM_CHAR, WM_KEYUP});
  ASSERT_GE(keys.size(), 3u);
  EXPECT_EQ(keys[0], WM_KEYDOWN);
  EXPECT_EQ(keys[1], WM_CHAR);
  EXPECT_EQ(keys[2], WM_KEYUP);
}

TEST_F(MessageTest, TabKeyCarriesItsScanCode) {
  HWND hwnd = Top();
  SetFocus(hwnd);
  usertest::Pump();
  ClearLog();
  platform::InjectKey(VK_TAB, true);
  usertest::Pump();
  bool found = false;
  for (const auto& r : usertest::Log()) {
    if (r.message == WM_KEYDOWN && r.w_param == VK_TAB) {
      // The high word holds the scan code in its low byte and the key flags above it, so equality
      // with 15 also requires those flags to be clear, as on a first press.
      EXPECT_EQ(HIWORD(static_cast<DWORD>(r.l_param)), 15);
      found = true;
    }
  }
  EXPECT_TRUE(found);
  // Releases the key so that it does not stay down for later tests.
  platform::InjectKey(VK_TAB, false);
}

TEST_F(MessageTest, AcceleratorsTurnKeysIntoCommands) {
  HWND hwnd = Top();
  ACCEL entries[] = {{FVIRTKEY, VK_F5, 100}, {FVIRTKEY | FCONTROL, 'S', 101}};
  HACCEL table = CreateAcceleratorTableW(entries, 2);
  ASSERT_NE(table, nullptr);
  MSG key{hwnd, WM_KEYDOWN, VK_F5, 0, 0, {}};
  ClearLog();
  EXPECT_TRUE(TranslateAcceleratorW(hwnd, table, &key));
  ASSERT_EQ(MessagesOf(hwnd, {WM_COMMAND}).size(), 1u);
  // The high word 1 marks a command that came from an accelerator; a menu would give 0.
  EXPECT_EQ(usertest::Log().back().w_param, MAKEWPARAM(100, 1));
  MSG plain_s{hwnd, WM_KEYDOWN, 'S', 0, 0, {}};
  EXPECT_FALSE(TranslateAcceleratorW(hwnd, table, &plain_s));
  platform::InjectKey(VK_CONTROL, true);
  usertest::Pump();  // GetKeyState follows the messages taken.
  EXPECT_TRUE(TranslateAcceleratorW(hwnd, table, &plain_s));
  platform::InjectKey(VK_CONTROL, false);
  EnableWindow(hwnd, FALSE);
  EXPECT_FALSE(TranslateAcceleratorW(hwnd, table, &key));
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  usertest::Pump();
}

TEST_F(MessageTest, HotKeysReplaceTheKeyDown) {
  HWND hwnd = Top();
  SetFocus(hwnd);
  usertest::Pump();
  ASSERT_TRUE(RegisterHotKey(hwnd, 2, 0, VK_LEFT));
  ClearLog();
  platform::InjectKey(VK_LEFT, true);
  platform::InjectKey(VK_LEFT, false);
  usertest::Pump();
  // The release is left out of the filter, so the list shows just what the press became.
  EXPECT_EQ(MessagesOf(hwnd, {WM_HOTKEY, WM_KEYDOWN}), std::vector<UINT>{WM_HOTKEY});
  EXPECT_TRUE(UnregisterHotKey(hwnd, 2));
  ClearLog();
  platform::InjectKey(VK_LEFT, true);
  platform::InjectKey(VK_LEFT, false);
  usertest::Pump();
  EXPECT_EQ(MessagesOf(hwnd, {WM_HOTKEY, WM_KEYDOWN}), std::vector<UINT>{WM_KEYDOWN});
}

TEST_F(MessageTest, MsgWaitReturnsForAMessageOrAHandle) {
  HWND hwnd = Top();
  usertest::Pump();
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  PostMessageA(hwnd, WM_USER, 0, 0);
  // With one handle, WAIT_OBJECT_0 + 1 means that a message is waiting. The event is not set yet,
  // and the timeout of 0 makes this a mere poll.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  // Empties the queue so that the next wait can be ended by the event alone.
  usertest::Pump();
  SetEvent(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
  CloseHandle(event);
}

}  // namespace
