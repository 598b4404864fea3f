// Windows of several threads: sends back and forth between two threads that both wait in SendMessage, a window
// created on a worker thread, ReplyMessage releasing the sender early, state changes marshalled as sends.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/kernel/handles.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/threads.h"
#include "recording_window.h"

using usertest::ClearLog;
using usertest::MakeTopLevel;
using usertest::MessagesOf;

namespace {

// Runs the calling thread's loop until `done` is set (by a message handler).
void LoopUntil(const std::atomic<bool>& done) {
  MSG msg;
  while (!done && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

TEST(CrossThread, SendsBackAndForthDoNotDeadlock) {
  ClearLog();
  HWND ui = MakeTopLevel(0, 0, 10, 10);
  usertest::Pump();
  std::atomic<HWND> worker_window{nullptr};
  std::atomic<bool> ui_done{false};
  LRESULT nested_answer = 0;
  usertest::SetHook([&](HWND hwnd, UINT message, WPARAM w_param, LPARAM, LRESULT& result) {
    if (hwnd == ui && message == WM_USER + 1) {
      // The worker is blocked in its SendMessage to us; our send to its window is served there.
      nested_answer = SendMessageW(worker_window.load(), WM_USER + 2, w_param + 1, 0);
      result = nested_answer + 1;
      return true;
    }
    if (message == WM_USER + 2) {
      result = static_cast<LRESULT>(w_param * 10);
      return true;
    }
    if (hwnd == ui && message == WM_USER + 3) {
      ui_done = true;
      return true;
    }
    return false;
  });
  LRESULT answer = 0;
  std::thread worker([&] {
    worker_window = MakeTopLevel(0, 0, 5, 5, WS_POPUP);
    answer = SendMessageW(ui, WM_USER + 1, 4, 0);
    PostMessageW(ui, WM_USER + 3, 0, 0);
    DestroyWindow(worker_window.load());
  });
  LoopUntil(ui_done);
  worker.join();
  usertest::SetHook(nullptr);
  EXPECT_EQ(nested_answer, 50);
  EXPECT_EQ(answer, 51);
  DestroyWindow(ui);
}

TEST(CrossThread, WindowOfAWorkerThreadIsServedByItsOwnLoop) {
  ClearLog();
  std::atomic<HWND> window{nullptr};
  std::atomic<bool> quit{false};
  std::atomic<DWORD> served_on{0};
  DWORD worker_id = 0;
  usertest::SetHook([&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& result) {
    if (hwnd == window.load() && message == WM_USER) {
      served_on = GetCurrentThreadId();
      result = 7;
      return true;
    }
    return false;
  });
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread worker([&] {
    worker_id = GetCurrentThreadId();
    window = MakeTopLevel(0, 0, 5, 5, WS_POPUP);
    SetEvent(ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    quit = true;
    DestroyWindow(window.load());
  });
  ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(GetWindowThreadProcessId(window.load(), nullptr), worker_id);
  EXPECT_EQ(SendMessageW(window.load(), WM_USER, 0, 0), 7);
  EXPECT_EQ(served_on.load(), worker_id);
  // Disabling from another thread marshals WM_ENABLE to the owner thread.
  EnableWindow(window.load(), FALSE);
  EXPECT_FALSE(IsWindowEnabled(window.load()));
  // DestroyWindow belongs to the owner thread.
  EXPECT_FALSE(DestroyWindow(window.load()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  PostThreadMessageW(worker_id, WM_QUIT, 0, 0);
  PostMessageW(window.load(), WM_NULL, 0, 0);
  worker.join();
  usertest::SetHook(nullptr);
  EXPECT_TRUE(quit);
  EXPECT_FALSE(IsWindow(window.load()));
  std::vector<UINT> enable = MessagesOf(nullptr, {WM_ENABLE});
  EXPECT_EQ(enable.size(), 1u);
  CloseHandle(ready);
}

TEST(CrossThread, ReplyMessageReleasesTheSenderEarly) {
  ClearLog();
  HWND ui = MakeTopLevel(0, 0, 10, 10);
  usertest::Pump();
  std::atomic<bool> sender_released{false};
  std::atomic<bool> handler_saw_release{false};
  std::atomic<bool> done{false};
  usertest::SetHook([&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& result) {
    if (hwnd != ui || message != WM_USER) return false;
    EXPECT_TRUE(ReplyMessage(99));
    EXPECT_EQ(InSendMessageEx(nullptr), ISMEX_SEND | ISMEX_REPLIED);
    // The sender goes on while this handler still runs.
    for (int i = 0; i < 2000 && !sender_released; ++i) Sleep(1);
    handler_saw_release = sender_released.load();
    result = 5;
    done = true;
    PostMessageW(ui, WM_NULL, 0, 0);  // A served send does not end GetMessage; this message does.
    return true;
  });
  LRESULT answer = 0;
  std::thread worker([&] {
    answer = SendMessageW(ui, WM_USER, 0, 0);
    sender_released = true;
  });
  LoopUntil(done);
  worker.join();
  usertest::SetHook(nullptr);
  EXPECT_EQ(answer, 99);
  EXPECT_TRUE(handler_saw_release);
  DestroyWindow(ui);
}

}  // namespace
