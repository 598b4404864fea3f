// Thread handles, exit codes, suspension, priorities, TLS and Sleep on the fake clock.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/threads.h"

namespace {

// Tests threads created through the Win32-style calls, together with thread-local slots and Sleep.
// Thread functions receive a pointer to data on the test's stack, so a test waits for its thread,
// or for the event it sets last, before that data goes away. Threads are held back by an event or
// by being created suspended, which lets a test look at a thread that is certain not to have
// finished. Sleep is measured on a fake clock instead of in real time.
struct WorkerState {
  HANDLE go = nullptr;
  DWORD seen_id = 0;
  bool unwound = false;
  bool use_exit_thread = false;
};

// Its destructor marks that the thread function's stack was unwound, which tells an orderly end
// from a thread that was simply cut off.
struct SetOnDestruction {
  bool& flag;
  ~SetOnDestruction() { flag = true; }
};

// Records its id, parks until the test sets go, and then ends in one of two ways so that both can
// be compared.
DWORD Worker(LPVOID parameter) {
  auto& state = *static_cast<WorkerState*>(parameter);
  SetOnDestruction guard{state.unwound};
  state.seen_id = GetCurrentThreadId();
  WaitForSingleObject(state.go, INFINITE);
  // ExitThread has to run the destructor of guard as well, since the test expects unwound to be
  // true on this path too.
  if (state.use_exit_thread) ExitThread(7);
  return 42;
}

TEST(Threads, HandleSignalsAtExitWithTheExitCode) {
  const struct {
    bool use_exit_thread;
    DWORD exit_code;
  } kCases[] = {{false, 42}, {true, 7}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.use_exit_thread ? "ExitThread" : "return");
    WorkerState state;
    // While this event is not set, the worker cannot finish, which makes the STILL_ACTIVE and
    // timeout checks below certain.
    state.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    state.use_exit_thread = c.use_exit_thread;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, Worker, &state, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());

    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    SetEvent(state.go);
    // After this wait the worker no longer touches state, so its fields can be read here without a
    // lock.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // Stays signalled.
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, c.exit_code);
    EXPECT_EQ(state.seen_id, id);
    EXPECT_TRUE(state.unwound);
    EXPECT_TRUE(CloseHandle(thread));
    CloseHandle(state.go);
  }
}

// Answers on the second event once the first is set, so a test can see the thread's progress
// without a thread handle.
DWORD SignalWhenReleased(LPVOID parameter) {
  auto* events = static_cast<HANDLE*>(parameter);
  WaitForSingleObject(events[0], INFINITE);
  SetEvent(events[1]);
  return 0;
}

TEST(Threads, ClosingTheHandleDoesNotStopTheThread) {
  HANDLE events[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  HANDLE thread = CreateThread(nullptr, 0, SignalWhenReleased, events, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // The thread cannot have ended yet, because events[0] is not set. Its later signal on events[1]
  // shows that it outlived the handle.
  EXPECT_TRUE(CloseHandle(thread));
  SetEvent(events[0]);
  EXPECT_EQ(WaitForSingleObject(events[1], INFINITE), WAIT_OBJECT_0);
  for (HANDLE event : events) CloseHandle(event);
}

DWORD RaiseFlag(LPVOID parameter) {
  static_cast<std::atomic<bool>*>(parameter)->store(true);
  return 3;
}

TEST(Threads, SuspendedThreadRunsOnlyAfterResume) {
  std::atomic<bool> ran{false};
  HANDLE thread = CreateThread(nullptr, 0, RaiseFlag, &ran, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(ran.load());
  // ResumeThread returns the suspend count from before the call: 1 for a thread created suspended,
  // and 0 below for one that has ended.
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(ResumeThread(thread), 0u);
  CloseHandle(thread);
  // A closed handle gives 0xFFFFFFFF, which cannot be confused with a real count.
  EXPECT_EQ(ResumeThread(thread), 0xFFFFFFFFu);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Threads, PrioritiesAreRecordedPerThread) {
  std::atomic<bool> ran{false};
  // Created suspended so that it cannot end while its priority is being read and changed.
  HANDLE thread = CreateThread(nullptr, 0, RaiseFlag, &ran, CREATE_SUSPENDED, nullptr);
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL));
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_BELOW_NORMAL);
  // A refused value must leave the earlier priority in place, as the next read checks.
  EXPECT_FALSE(SetThreadPriority(thread, 5));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_BELOW_NORMAL);
  ResumeThread(thread);
  // ran lives on this stack, so the test may not return before the thread has stored to it.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);

  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
  int other = 0;
  // A new thread starts at normal priority even though its creator was just raised.
  std::thread([&] { other = GetThreadPriority(GetCurrentThread()); }).join();
  EXPECT_EQ(other, THREAD_PRIORITY_NORMAL);
  // Puts the test thread back to normal, since later tests may run on it.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
  EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
}

TEST(Threads, IdsAreStableAndDistinct) {
  const DWORD mine = GetCurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(GetCurrentThreadId(), mine);
  DWORD other = 0;
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
  EXPECT_NE(GetCurrentProcessId(), 0u);
}

TEST(Tls, ValuesAreIsolatedBetweenThreadsAndFreedSlotsReadNull) {
  const DWORD index = TlsAlloc();
  ASSERT_NE(index, TLS_OUT_OF_INDEXES);
  int mine = 1, theirs = 2;
  // Plants an error to show that a successful read clears it; that is how a caller tells an empty
  // slot from a failed call, as both return null.
  SetLastError(ERROR_INVALID_HANDLE);
  EXPECT_EQ(TlsGetValue(index), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  ASSERT_TRUE(TlsSetValue(index, &mine));

  // Both variables start with values other than the expected ones, so a thread body that did
  // nothing would be noticed.
  LPVOID seen_first = &mine, seen_after = nullptr;
  std::thread([&] {
    seen_first = TlsGetValue(index);
    TlsSetValue(index, &theirs);
    seen_after = TlsGetValue(index);
  }).join();
  EXPECT_EQ(seen_first, nullptr);
  EXPECT_EQ(seen_after, &theirs);
  EXPECT_EQ(TlsGetValue(index), &mine);

  ASSERT_TRUE(TlsFree(index));
  EXPECT_EQ(TlsGetValue(index), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(TlsFree(index));
  // Valid indexes end just below TLS_MINIMUM_AVAILABLE, so this is the first one out of range.
  EXPECT_FALSE(TlsSetValue(TLS_MINIMUM_AVAILABLE, &mine));

  // Every slot can be taken once, then allocation fails; a slot handed out again starts empty.
  std::vector<DWORD> taken;
  for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;) {
    // Fills each slot so that the reuse check below proves the old value was cleared.
    TlsSetValue(slot, &mine);
    taken.push_back(slot);
  }
  EXPECT_LE(taken.size(), TLS_MINIMUM_AVAILABLE);
  EXPECT_FALSE(taken.empty());
  ASSERT_TRUE(TlsFree(taken.back()));
  // A single slot is free at this point, so the allocation has to return that one.
  const DWORD reused = TlsAlloc();
  EXPECT_EQ(reused, taken.back());
  EXPECT_EQ(TlsGetValue(reused), nullptr);
  taken.back() = reused;
  for (DWORD slot : taken) TlsFree(slot);
}

TEST(Sleep, AutoAdvanceClockJumpsAndReturnsAtOnce) {
  platform::ScopedFakeClock clock(5000);
  // Sleep moves the clock forward itself in this mode, from 5000 to 5250, so no second thread is
  // needed to wake it.
  clock->SetAutoAdvance(true);
  Sleep(250);
  EXPECT_EQ(clock->MonotonicMs(), 5250u);
  Sleep(0);
  EXPECT_EQ(clock->MonotonicMs(), 5250u);
}

TEST(Sleep, WaitsForFakeClockTime) {
  platform::ScopedFakeClock clock(0);
  const size_t blocked_before = platform::BlockedWaiterCount();
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    Sleep(100);
    woke = true;
  });
  // The sleeper must be parked at time 0 before the clock moves, or its deadline would come later
  // than 100.
  ASSERT_TRUE(platform::AwaitBlockedWaiters(blocked_before + 1));
  clock->Advance(99);
  EXPECT_FALSE(woke.load());
  // Takes the clock from 99 to 100, exactly the deadline, which must be enough to wake the
  // sleeper.
  clock->Advance(1);
  sleeper.join();
  EXPECT_TRUE(woke.load());
}

}  // namespace
