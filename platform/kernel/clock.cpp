// Host and fake clocks, and the switch between them.

#include "platform/kernel/clock.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/kernel/handles.h"
#include "platform/kernel/systime.h"

namespace platform {

namespace {
// The switch and the host clock are never destroyed: a detached thread (a child process's reaper, which stamps the
// exit time) may still read the clock while the process's statics are being destroyed at exit.
std::mutex& ClockMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::shared_ptr<Clock>& ClockInUse() {
  static auto* clock = new std::shared_ptr<Clock>;
  return *clock;
}

std::shared_ptr<Clock> HostClockInstance() {
  static auto* host = new std::shared_ptr<Clock>(std::make_shared<HostClock>());
  return *host;
}
}  // namespace

FakeClock::FakeClock(uint64_t start_ms, uint64_t utc_filetime, int32_t bias_minutes)
    : m_ms(start_ms), m_utc(utc_filetime ? utc_filetime : kUnixEpochAsFileTime), m_bias(bias_minutes) {}

uint64_t FakeClock::MonotonicMs() { return m_ms.load(); }

uint64_t FakeClock::UtcFileTime() { return m_utc.load(); }

int32_t FakeClock::TimeZoneBiasMinutes() { return m_bias.load(); }

void FakeClock::Advance(uint64_t ms) {
  m_ms += ms;
  m_utc += ms * 10000;
  // NotifyWaiters takes the wait lock first, so a waiter that read the old time is already waiting when woken.
  NotifyWaiters();
}

void FakeClock::SetUtcFileTime(uint64_t utc_filetime) { m_utc = utc_filetime; }

void FakeClock::SetTimeZoneBias(int32_t bias_minutes) { m_bias = bias_minutes; }

uint64_t HostClock::MonotonicMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t HostClock::UtcFileTime() {
  using namespace std::chrono;
  const auto since_unix = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  return kUnixEpochAsFileTime + static_cast<uint64_t>(since_unix) * 10;
}

int32_t HostClock::TimeZoneBiasMinutes() {
  if (const char* fixed = std::getenv("PLATFORM_TZ_BIAS")) return static_cast<int32_t>(std::atoi(fixed));
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  return static_cast<int32_t>(-local.tm_gmtoff / 60);
}

Clock& CurrentClock() {
  std::lock_guard lock(ClockMutex());
  std::shared_ptr<Clock>& in_use = ClockInUse();
  if (!in_use) in_use = HostClockInstance();
  return *in_use;
}

void SetClock(std::shared_ptr<Clock> clock) {
  {
    std::lock_guard lock(ClockMutex());
    ClockInUse() = clock ? std::move(clock) : HostClockInstance();
  }
  NotifyWaiters();
}

ScopedFakeClock::ScopedFakeClock(uint64_t start_ms, uint64_t utc_filetime, int32_t bias_minutes)
    : m_clock(std::make_shared<FakeClock>(start_ms, utc_filetime, bias_minutes)) {
  SetClock(m_clock);
}

ScopedFakeClock::~ScopedFakeClock() { SetClock(nullptr); }

}  // namespace platform
