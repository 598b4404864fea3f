// The delayed-call queue on the layer's fake clock: deadline order, rescheduling from its own time, the tick wrap,
// overdue fronts, calls that schedule on their own queue, and destruction with calls pending.
#include "handheld/onboard/delayed_call_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/systime.h"

namespace {

// Devices count ticks from boot; tests start well away from 0.
constexpr uint64_t kStartMs = 1000000;

struct Run {
  uint8_t argument;
  uint32_t tick;
};

class Recorder {
 public:
  void Record(uint8_t argument) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_runs.push_back({argument, GetTickCount()});
  }
  std::vector<Run> Runs() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_runs;
  }
  size_t Count() { return Runs().size(); }

 private:
  std::mutex m_lock;
  std::vector<Run> m_runs;
};

// Moves the fake clock in steps until `done` holds; false after 10 s of real time (a watchdog, not a timing test).
bool AdvanceUntil(platform::ScopedFakeClock& clock, const std::function<bool()>& done, uint64_t step_ms = 1000) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    clock->Advance(step_ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(DelayedCallQueue, CallsRunInDeadlineOrderAndTheTimerEnds) {
  platform::ScopedFakeClock clock(kStartMs);
  Recorder recorder;
  server::DelayedCallQueue queue;
  EXPECT_TRUE(queue.IsIdle());
  EXPECT_EQ(queue.ScheduleCall(&recorder, 60000, &Recorder::Record, 1), 1u);
  EXPECT_EQ(queue.ScheduleCall(&recorder, 30000, &Recorder::Record, 2), 2u);
  EXPECT_FALSE(queue.IsIdle());
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return recorder.Count() == 2; }));
  const auto runs = recorder.Runs();
  EXPECT_EQ(runs[0].argument, 2);
  EXPECT_EQ(runs[1].argument, 1);
  // Never early (the clock moves on in steps while a call runs, so how late is not asserted).
  EXPECT_GE(runs[0].tick, kStartMs + 30000);
  EXPECT_GE(runs[1].tick, kStartMs + 60000);
  ASSERT_TRUE(WaitUntil([&] { return queue.IsIdle(); }));
  EXPECT_EQ(queue.PendingCount(), 0u);
}

TEST(DelayedCallQueue, RescheduleCountsFromItsOwnTime) {
  platform::ScopedFakeClock clock(kStartMs);
  Recorder recorder;
  server::DelayedCallQueue queue;
  const uint32_t id = queue.ScheduleCall(&recorder, 60000, &Recorder::Record, 7);
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return GetTickCount() >= kStartMs + 30000; }));
  const uint32_t rescheduled_at = GetTickCount();
  EXPECT_TRUE(queue.Reschedule(id, 60000));
  // Past the first deadline the call is still pending: it counts from the reschedule.
  clock->Advance(kStartMs + 61000 - rescheduled_at);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(recorder.Count(), 0u);
  EXPECT_EQ(queue.PendingCount(), 1u);
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return recorder.Count() == 1; }));
  EXPECT_GE(recorder.Runs()[0].tick, rescheduled_at + 60000);
  // An identifier that ran (or never existed) is not found and changes nothing.
  EXPECT_FALSE(queue.Reschedule(id, 1000));
  EXPECT_FALSE(queue.Reschedule(99, 1000));
  EXPECT_EQ(queue.PendingCount(), 0u);
  ASSERT_TRUE(WaitUntil([&] { return queue.IsIdle(); }));
}

TEST(DelayedCallQueue, DeadlinesAcrossTheTickWrapKeepTheirOrder) {
  // 10 s before the 32-bit tick wraps: one deadline lies before the wrap, the other after it.
  const uint64_t start = 0xFFFFFFFFull - 10000;
  platform::ScopedFakeClock clock(start);
  Recorder recorder;
  server::DelayedCallQueue queue;
  queue.ScheduleCall(&recorder, 20000, &Recorder::Record, 1);  // deadline wraps past 0
  queue.ScheduleCall(&recorder, 5000, &Recorder::Record, 2);
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return recorder.Count() == 2; }));
  const auto runs = recorder.Runs();
  EXPECT_EQ(runs[0].argument, 2);
  EXPECT_EQ(runs[1].argument, 1);
  // The wrapped deadline ran once the clock passed it, not 49.7 days later.
  EXPECT_GE(runs[1].tick, 9999u);
  EXPECT_LT(runs[1].tick, 0x80000000u);
}

TEST(DelayedCallQueue, OverdueFrontRunsAtOnce) {
  platform::ScopedFakeClock clock(kStartMs);
  Recorder recorder;
  server::DelayedCallQueue queue;
  queue.ScheduleCall(&recorder, 0, &Recorder::Record, 3);
  ASSERT_TRUE(WaitUntil([&] { return recorder.Count() == 1; }));
  EXPECT_EQ(recorder.Runs()[0].tick, kStartMs);
}

TEST(DelayedCallQueue, CallMayScheduleOnItsOwnQueue) {
  platform::ScopedFakeClock clock(kStartMs);
  Recorder recorder;
  server::DelayedCallQueue queue;
  uint32_t follow_up = 0;
  queue.ScheduleCall(
      1000,
      [&](uint8_t) {
        recorder.Record(1);
        follow_up = queue.ScheduleCall(&recorder, 2000, &Recorder::Record, 2);
        queue.Reschedule(follow_up, 3000);
      },
      0);
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return recorder.Count() == 2; }, 500));
  const auto runs = recorder.Runs();
  EXPECT_EQ(follow_up, 2u);
  EXPECT_GE(runs[1].tick, runs[0].tick + 3000);
}

TEST(DelayedCallQueue, DestructionDropsPendingCallsAndWaitsForARunningOne) {
  platform::ScopedFakeClock clock(kStartMs);
  Recorder recorder;
  {
    server::DelayedCallQueue queue;
    queue.ScheduleCall(&recorder, 60000, &Recorder::Record, 1);
  }
  EXPECT_EQ(recorder.Count(), 0u);

  std::mutex gate;
  std::unique_lock<std::mutex> held(gate);
  bool finished = false;
  std::thread destroyer;
  {
    auto queue = std::make_unique<server::DelayedCallQueue>();
    queue->ScheduleCall(
        0,
        [&](uint8_t) {
          recorder.Record(9);
          std::lock_guard<std::mutex> wait_for_release(gate);
          finished = true;
        },
        0);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count() == 1; }));
    destroyer = std::thread([q = std::move(queue)]() mutable { q.reset(); });
  }
  held.unlock();
  destroyer.join();
  EXPECT_TRUE(finished);
}

}  // namespace
