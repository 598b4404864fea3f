// The one clock of the layer: GetTickCount, the wall-clock time functions and every timed wait read it, so a
// test can swap in a fake clock and drive time deterministically.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; never goes backwards.
  virtual uint64_t MonotonicMs() = 0;
  // Wall-clock time in 100 ns units since 1601-01-01 UTC (the FILETIME epoch).
  virtual uint64_t UtcFileTime() = 0;
  // Minutes to add to local time to get UTC (the Win32 bias: UTC = local + bias).
  virtual int32_t TimeZoneBiasMinutes() = 0;
  // True for the fake clock: waits then measure time-outs on this clock instead of the host's.
  virtual bool IsFake() const { return false; }
};

// A clock that moves only when told to. In auto-advance mode a timed wait that is not satisfied jumps the clock
// to its deadline at once (time passes only when somebody waits), which keeps single-threaded tests instant.
class FakeClock : public Clock {
 public:
  explicit FakeClock(uint64_t start_ms = 0, uint64_t utc_filetime = 0, int32_t bias_minutes = 0);
  uint64_t MonotonicMs() override;
  uint64_t UtcFileTime() override;
  int32_t TimeZoneBiasMinutes() override;
  bool IsFake() const override { return true; }

  // Moves both readings forward and wakes every waiter so that expired time-outs end.
  void Advance(uint64_t ms);
  void SetUtcFileTime(uint64_t utc_filetime);
  void SetTimeZoneBias(int32_t bias_minutes);
  void SetAutoAdvance(bool on) { m_auto_advance = on; }
  bool AutoAdvance() const { return m_auto_advance; }

 private:
  // Atomics, not a lock: waiters read the clock while holding the wait lock.
  std::atomic<uint64_t> m_ms;
  std::atomic<uint64_t> m_utc;
  std::atomic<int32_t> m_bias;
  std::atomic<bool> m_auto_advance{false};
};

// The host's clocks: steady clock for ticks, system clock for wall time, the host's time zone
// (or the bias set by PLATFORM_TZ_BIAS, in minutes, so tests need not depend on the machine).
class HostClock : public Clock {
 public:
  uint64_t MonotonicMs() override;
  uint64_t UtcFileTime() override;
  int32_t TimeZoneBiasMinutes() override;
};

// The clock in use. Defaults to a HostClock.
Clock& CurrentClock();
// Installs a clock (nullptr restores the host clock). Not to be called while other threads wait.
void SetClock(std::shared_ptr<Clock> clock);

// Installs a FakeClock for the lifetime of the guard.
class ScopedFakeClock {
 public:
  explicit ScopedFakeClock(uint64_t start_ms = 0, uint64_t utc_filetime = 0, int32_t bias_minutes = 0);
  ~ScopedFakeClock();
  ScopedFakeClock(const ScopedFakeClock&) = delete;
  ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;
  FakeClock& operator*() { return *m_clock; }
  FakeClock* operator->() { return m_clock.get(); }

 private:
  std::shared_ptr<FakeClock> m_clock;
};

}  // namespace platform
