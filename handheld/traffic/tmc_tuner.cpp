// The station search.

#include "handheld/traffic/tmc_tuner.h"

#include <algorithm>

#include "platform/kernel/errors.h"
#include "platform/kernel/systime.h"

namespace traffic {

namespace {
// A worker thread waits for a stop or wake event and otherwise runs a pass after the delay that
// the previous pass returned. Each pass first evaluates reception and then, if needed, tunes the
// driver and marks a search as running. The driver's notifications don't tune: they change fields
// under the tuner lock and set the wake event, so the thread reacts on its next pass. Reset swaps
// the driver, while the end event tells whether the thread is running.
constexpr int32_t kBadRds = 3;
constexpr size_t kRecentSamples = 30;
constexpr size_t kBadRecentLimit = 30;
constexpr size_t kBadTotalLimit = 90;
constexpr uint32_t kStatusOneLimit = 6;
constexpr int kHighestPlainFrequency = 1075;  // a PI 0 notification above this is the end of the band
}  // namespace

TmcTuner::TmcTuner() : m_last_station_tick(GetTickCount()) {}

TmcTuner::~TmcTuner() {
  // The thread goes first, so no pass can be running while Reset detaches the driver.
  StopThread();
  Reset(six::RefCntPtr<GpsTmcDriver>());
}

void TmcTuner::ClearReception() {
  m_good = false;
  m_samples.clear();
  m_status1_count = 0;
}

void TmcTuner::Reset(six::RefCntPtr<GpsTmcDriver> driver, IGpsTmcDriver* operations) {
  // Disconnect outside the tuner lock: a notification running on the window's thread holds the signal's emission
  // lock and waits for the tuner lock.
  if (m_driver) {
    m_driver->station.DisconnectReceiver(this);
    m_driver->service_rejected.DisconnectReceiver(this);
  }
  CountedLockGuard guard(m_lock);
  ClearReception();
  m_driver = driver;
  m_operations = operations != nullptr ? operations : driver.Get();
  if (m_driver) {
    guard.Unlock();
    m_driver->station.Connect(this, &TmcTuner::OnStationNotification);
    m_driver->service_rejected.Connect(this, &TmcTuner::OnServiceRejected);
    guard.Lock();
  }
  // Ends the endless wait that Pass asks for when there is no driver.
  if (m_operations != nullptr) m_wake.Set();
}

bool TmcTuner::IsThreadRunning() { return m_end.Wait(0) != WAIT_OBJECT_0; }

void TmcTuner::StartThread() {
  StopThread();
  // Clears a stop request that an earlier thread ended without consuming, which would end the new
  // one at once.
  m_stop.Reset();
  m_end.Reset();
  m_thread = std::make_unique<WorkerThread>();
  if (!m_thread->Start(&TmcTuner::ThreadEntry, this)) {
    m_thread.reset();
    // Without this, the next StopThread would wait forever for a thread that never ran.
    m_end.Set();
  }
}

void TmcTuner::StopThread() {
  if (m_end.Wait(0) != WAIT_OBJECT_0) m_stop.Set();
  m_end.Wait(INFINITE);
  m_thread.reset();
}

DWORD TmcTuner::ThreadEntry(LPVOID self) {
  auto* tuner = static_cast<TmcTuner*>(self);
  tuner->ThreadBody();
  tuner->m_end.Set();
  return 0;
}

void TmcTuner::ThreadBody() {
  m_wake.Set();
  DWORD wait = kPassMs;
  Event* const events[] = {&m_stop, &m_wake};
  for (;;) {
    const DWORD result = WaitForAnyEvent(2, events, wait);
    if (result == WAIT_OBJECT_0 || result == WAIT_FAILED) return;
    wait = Pass();
  }
}

bool TmcTuner::RestartSearch() {
  CountedLockGuard guard(m_lock);
  if (m_operations == nullptr) return false;
  ClearReception();
  m_restart = true;
  m_wake.Set();
  return true;
}

int TmcTuner::Evaluate() {
  CountedLockGuard guard(m_lock);
  if (m_operations == nullptr) return 0;
  // A search still marked as running means no accepted station notification has arrived since it
  // began.
  if (m_searching || m_restart) {
    m_restart = false;
    m_operations->Retune();
    return 2;
  }
  const int32_t rds = m_operations->GetRdsHealth();
  const int status = m_operations->GetTmcHealth();
  size_t bad_total = 0;
  size_t bad_recent = 0;
  if (status == 2) {
    m_samples.push_front(rds);
    if (m_samples.size() > kMaxSamples) m_samples.pop_back();
    // The recent limit equals the recent window, so all 30 newest samples must be bad, or 90 of up
    // to 300 overall.
    for (size_t i = 0; i < m_samples.size(); ++i) {
      if (m_samples[i] < kBadRds) {
        ++bad_total;
        if (i < kRecentSamples) ++bad_recent;
      }
    }
    m_good = false;
  }
  // Without candidates every new station comes from the driver's search (step 2).
  if (status == 0 || bad_recent >= kBadRecentLimit || bad_total >= kBadTotalLimit) {
    m_samples.clear();
    return 2;
  }
  if (status == 1) {
    ++m_status1_count;
    // Six passes with status 1 are tolerated; the seventh starts a search.
    if (m_status1_count <= kStatusOneLimit) return 0;
    m_samples.clear();
    m_status1_count = 0;
    return 2;
  }
  if (status == 2) {
    m_status1_count = 0;
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps.
    if (!m_operations->HasRdsGroups() && GetTickCount() - m_last_station_tick > kNoDataMs) return 2;
  }
  m_good = true;
  return 0;
}

DWORD TmcTuner::Pass() {
  const int step = Evaluate();
  CountedLockGuard guard(m_lock);
  // Checked again because Reset may have removed the driver after Evaluate released the lock.
  if (m_operations == nullptr) return INFINITE;
  if (step == 2) {
    m_operations->Tune(64, 0);
    ClearReception();
    m_searching = true;
    return kSearchWaitMs;
  }
  return kPassMs;
}

void TmcTuner::OnStationNotification(int frequency, int pi, const std::u16string& name) {
  (void)name;
  CountedLockGuard guard(m_lock);
  // PI 0 at 1000 is ignored and the search goes on; PI 0 at 1076 ends it.
  if (pi == 0 && frequency <= kHighestPlainFrequency) return;
  m_searching = false;
  m_last_station_tick = GetTickCount();
  m_wake.Set();
}

void TmcTuner::OnServiceRejected() { RestartSearch(); }

bool TmcTuner::IsSearching() {
  CountedLockGuard guard(m_lock);
  return m_searching;
}

bool TmcTuner::IsGood() {
  CountedLockGuard guard(m_lock);
  return m_good;
}

}  // namespace traffic
