// Tests of the expiry queue and its timer thread over the layer's fake clock.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "handheld/traffic/tmc_expiry.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/handles.h"

namespace {

using traffic::ExpiryNow;
using traffic::TmcExpiryQueue;

// 2026-01-01 00:00 UTC as a FILETIME.
constexpr uint64_t kStartUtc = 134116128000000000ull;

// Lets time run: waits that are not satisfied jump the clock, and the waiters already blocked wake to do so.
void RunClock(platform::FakeClock& clock) {
  clock.SetAutoAdvance(true);
  clock.Advance(0);
}

// Polls in host time until the queue is empty (the entry goes after its action returns); false after 10 s.
bool Drained(TmcExpiryQueue& queue) {
  for (int i = 0; i < 10000 && queue.Size() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return queue.Size() == 0;
}

// Records (label, local seconds, clock ms) of every action; waits in host time with a watchdog.
class Recorder {
 public:
  TmcExpiryQueue::Action Make(int label) {
    return [this, label]() {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_runs.push_back({label, ExpiryNow(), platform::CurrentClock().MonotonicMs()});
      m_changed.notify_all();
    };
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> guard(m_mutex);
    return m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_runs.size() >= count; });
  }
  struct Run {
    int label;
    uint32_t seconds;
    uint64_t ms;
  };
  std::vector<Run> Runs() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_runs;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Run> m_runs;
};

TEST(TmcExpiryQueue, RunsInDeadlineOrderAndCountsIdentifiersFromOne) {
  platform::ScopedFakeClock clock(0, kStartUtc);
  const uint32_t start = ExpiryNow();
  Recorder recorder;
  TmcExpiryQueue queue;
  EXPECT_EQ(queue.Schedule(10000, recorder.Make(10)), 1u);
  EXPECT_EQ(queue.Schedule(5000, recorder.Make(5)), 2u);
  EXPECT_EQ(queue.DeadlineOf(1), start + 10);
  EXPECT_EQ(queue.DeadlineOf(2), start + 5);
  EXPECT_FALSE(queue.Reschedule(99, 1000));
  RunClock(*clock);
  ASSERT_TRUE(recorder.WaitFor(2));
  const auto runs = recorder.Runs();
  EXPECT_EQ(runs[0].label, 5);
  EXPECT_EQ(runs[0].seconds, start + 5);
  EXPECT_EQ(runs[1].label, 10);
  EXPECT_EQ(runs[1].seconds, start + 10);
  EXPECT_TRUE(Drained(queue));
}

TEST(TmcExpiryQueue, ShortDelaysRunAtOnceAndFarDeadlinesAtTheirTime) {
  platform::ScopedFakeClock clock(0, kStartUtc);
  const uint32_t start = ExpiryNow();
  Recorder recorder;
  TmcExpiryQueue queue;
  // Below one second: the deadline is now, and the action runs without the clock moving.
  queue.Schedule(999, recorder.Make(0));
  ASSERT_TRUE(recorder.WaitFor(1));
  EXPECT_EQ(recorder.Runs()[0].seconds, start);

  // Ten minutes away: the thread sleeps at most a minute at a time and runs it when due, not before.
  const uint32_t far = queue.Schedule(600000, recorder.Make(600));
  EXPECT_EQ(far, 2u);
  RunClock(*clock);
  ASSERT_TRUE(recorder.WaitFor(2));
  EXPECT_EQ(recorder.Runs()[1].seconds, start + 600);
}

TEST(TmcExpiryQueue, RescheduleUnscheduleAndClear) {
  platform::ScopedFakeClock clock(0, kStartUtc);
  const uint32_t start = ExpiryNow();
  Recorder recorder;
  TmcExpiryQueue queue;
  const uint32_t a = queue.Schedule(5000, recorder.Make(1));
  const uint32_t b = queue.Schedule(8000, recorder.Make(2));
  const uint32_t c = queue.Schedule(9000, recorder.Make(3));
  EXPECT_TRUE(queue.Reschedule(a, 20000));  // now the latest
  queue.Unschedule(b);
  queue.Unschedule(12345);  // unknown: nothing happens
  EXPECT_EQ(queue.Size(), 2u);
  RunClock(*clock);
  ASSERT_TRUE(recorder.WaitFor(2));
  const auto runs = recorder.Runs();
  EXPECT_EQ(runs[0].label, 3);
  EXPECT_EQ(runs[0].seconds, start + 9);
  EXPECT_EQ(runs[1].label, 1);
  EXPECT_EQ(runs[1].seconds, start + 20);
  (void)c;

  // Clear ends the thread; the next Schedule starts it again.
  clock->SetAutoAdvance(false);
  queue.Schedule(60000, recorder.Make(4));
  EXPECT_TRUE(queue.TimerRunning());
  queue.Clear();
  EXPECT_FALSE(queue.TimerRunning());
  EXPECT_EQ(queue.Size(), 0u);
  queue.Schedule(0, recorder.Make(5));
  EXPECT_TRUE(recorder.WaitFor(3));
  EXPECT_EQ(recorder.Runs()[2].label, 5);
}

TEST(TmcExpiryQueue, DeadlinesFollowTheLocalClock) {
  // Deadlines are local-time seconds: moving the time zone an hour ahead makes an hour's deadline due at the
  // next wake of the thread (at most a minute later), not an hour of running time later.
  platform::ScopedFakeClock clock(0, kStartUtc);
  Recorder recorder;
  TmcExpiryQueue queue;
  queue.Schedule(3600000, recorder.Make(1));
  clock->SetTimeZoneBias(-60);
  RunClock(*clock);
  ASSERT_TRUE(recorder.WaitFor(1));
  EXPECT_LE(recorder.Runs()[0].ms, 60000u);
}

TEST(TmcExpiryQueue, FarDeadlineIsLookedAtAgainEveryMinute) {
  // The local clock jumps past a deadline ten minutes away without the thread being told: the thread notices it
  // at its next wake, which comes after a minute of waiting, not before and not ten minutes later.
  platform::ScopedFakeClock clock(0, kStartUtc);
  Recorder recorder;
  TmcExpiryQueue queue;
  queue.Schedule(600000, recorder.Make(1));
  ASSERT_TRUE(platform::AwaitBlockedWaiters(1)) << "the timer thread waits";
  clock->SetUtcFileTime(kStartUtc + 700ull * 10000000ull);
  clock->Advance(59999);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(recorder.Runs().empty()) << "ran before the minute was over";
  clock->Advance(1);
  ASSERT_TRUE(recorder.WaitFor(1));
  EXPECT_EQ(recorder.Runs()[0].ms, 60000u);
}

TEST(TmcExpiryQueue, UnscheduleCancelsAnEntryTheTimerThreadHasTaken) {
  platform::ScopedFakeClock clock(0, kStartUtc);
  Recorder recorder;
  TmcExpiryQueue queue;
  // The timer thread stops between taking the entry and running it until the test lets it go on.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uint32_t> taken;
  bool release = false;
  queue.SetTakenObserver([&](uint32_t identifier) {
    std::unique_lock<std::mutex> guard(mutex);
    taken.push_back(identifier);
    changed.notify_all();
    changed.wait(guard, [&] { return release; });
  });
  const uint32_t due = queue.Schedule(0, recorder.Make(1));
  queue.Schedule(5000, recorder.Make(2));
  {
    std::unique_lock<std::mutex> guard(mutex);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return !taken.empty(); }));
    EXPECT_EQ(taken.front(), due);
  }
  queue.Unschedule(due);
  EXPECT_EQ(queue.Size(), 1u);
  {
    std::lock_guard<std::mutex> guard(mutex);
    release = true;
    changed.notify_all();
  }
  RunClock(*clock);
  ASSERT_TRUE(recorder.WaitFor(1));
  EXPECT_TRUE(Drained(queue));
  const auto runs = recorder.Runs();
  ASSERT_EQ(runs.size(), 1u) << "the cancelled entry ran";
  EXPECT_EQ(runs[0].label, 2);
  queue.Clear();
}

}  // namespace
