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
std::mutex g_clock_mutex;
std::shared_ptr<Clock> g_clock;

std::shared_ptr<Clock> HostClockInstance() {
  static std::shared_ptr<Clock> host = std::make_shared<HostClock>();
  return host;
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
  std::lock_guard lock(g_clock_mutex);
  if (!g_clock) g_clock = HostClockInstance();
  return *g_clock;
}

void SetClock(std::shared_ptr<Clock> clock) {
  {
    std::lock_guard lock(g_clock_mutex);
    g_clock = clock ? std::move(clock) : HostClockInstance();
  }
  NotifyWaiters();
}

ScopedFakeClock::ScopedFakeClock(uint64_t start_ms, uint64_t utc_filetime, int32_t bias_minutes)
    : m_clock(std::make_shared<FakeClock>(start_ms, utc_filetime, bias_minutes)) {
  SetClock(m_clock);
}

ScopedFakeClock::~ScopedFakeClock() { SetClock(nullptr); }

}  // namespace platform
