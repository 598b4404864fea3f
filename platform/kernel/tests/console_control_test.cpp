// Console control handlers: Ctrl-C raised in the process reaches the handlers on their own thread, the last added
// first, until one returns TRUE; a handled event leaves the process running.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/console_control.h"

namespace {

std::mutex g_mutex;
std::condition_variable g_called;
std::vector<std::string> g_calls;

void Record(const char* name, DWORD event) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.push_back(std::string(name) + (event == CTRL_C_EVENT ? " ctrl-c" : " other"));
  g_called.notify_all();
}

// The calls once there are `count` of them; emptied for the next event.
std::vector<std::string> CallsOnceThereAre(size_t count) {
  std::unique_lock<std::mutex> lock(g_mutex);
  g_called.wait(lock, [count] { return g_calls.size() >= count; });
  std::vector<std::string> calls;
  calls.swap(g_calls);
  return calls;
}

BOOL Handles(DWORD event) {
  Record("handles", event);
  return TRUE;
}

BOOL PassesOn(DWORD event) {
  Record("passes on", event);
  return FALSE;
}

TEST(ConsoleControl, CtrlCRunsTheHandlersLastAddedFirstUntilOneHandlesIt) {
  ASSERT_TRUE(SetConsoleCtrlHandler(&Handles, TRUE));
  ASSERT_TRUE(SetConsoleCtrlHandler(&PassesOn, TRUE));
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  EXPECT_EQ(CallsOnceThereAre(2), (std::vector<std::string>{"passes on ctrl-c", "handles ctrl-c"}));

  ASSERT_TRUE(SetConsoleCtrlHandler(&PassesOn, FALSE));
  EXPECT_FALSE(SetConsoleCtrlHandler(&PassesOn, FALSE)) << "no longer there";
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  EXPECT_EQ(CallsOnceThereAre(1), (std::vector<std::string>{"handles ctrl-c"}));
  EXPECT_TRUE(SetConsoleCtrlHandler(&Handles, FALSE));
}

TEST(ConsoleControl, RefusesWhatItDoesNotReproduce) {
  EXPECT_FALSE(SetConsoleCtrlHandler(nullptr, TRUE));
  EXPECT_FALSE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 7)) << "process groups";
  EXPECT_FALSE(GenerateConsoleCtrlEvent(CTRL_CLOSE_EVENT, 0));
}

}  // namespace
