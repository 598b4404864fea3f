// The station search of the traffic receiver: while the receiver driver is the source and the search is on, the
// tuner starts the driver's own search for a station with TMC, watches RDS and TMC reception once one is found,
// and searches again when reception stays poor, the station has no TMC, no usable data arrives for five minutes,
// or the driver rejects the service. It runs on a thread of its own; the driver's notifications arrive on the
// thread that pumps the binding's window. The tuner lock guards every field, and the tuner thread takes no other
// lock, so the receiver may stop it while holding its own.
//
// The list of candidate frequencies is left out: nothing fills it, and an empty list means the driver's search.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "foundation/counted_lock.h"
#include "foundation/link.h"
#include "foundation/refcnt.h"
#include "handheld/devices/gps_tmc_driver.h"
#include "handheld/frame/platform_wrappers.h"

namespace traffic {

class TmcTuner {
 public:
  static constexpr size_t kMaxSamples = 300;
  static constexpr uint32_t kNoDataMs = 300000;
  static constexpr DWORD kSearchWaitMs = 60000;
  static constexpr DWORD kPassMs = 1000;

  TmcTuner();
  ~TmcTuner();
  TmcTuner(const TmcTuner&) = delete;
  TmcTuner& operator=(const TmcTuner&) = delete;

  // Binds to the driver (or to none), connecting to its station and service-rejected signals; clears the
  // reception state. `operations` lets a test stand in for the driver's tuner and health calls (null: the
  // driver's own).
  void Reset(six::RefCntPtr<GpsTmcDriver> driver, IGpsTmcDriver* operations = nullptr);
  void StartThread();
  void StopThread();
  bool IsThreadRunning();
  // Starts a new search at the next pass; false without a driver.
  bool RestartSearch();

  // One evaluation under the lock: the step (0 wait, 1 tune the next candidate, 2 the driver's search).
  int Evaluate();
  // One pass of the thread's work: evaluates and acts; returns the wait before the next pass.
  DWORD Pass();

  void OnStationNotification(int frequency, int pi, const std::u16string& name);
  void OnServiceRejected();

  bool IsSearching();
  bool IsGood();
  HandlerList& Links() { return m_links; }

 private:
  static DWORD ThreadEntry(LPVOID self);
  void ThreadBody();
  void ClearReception();

  HandlerList m_links;
  six::RefCntPtr<GpsTmcDriver> m_driver;
  IGpsTmcDriver* m_operations = nullptr;
  CountedLock m_lock;
  Event m_wake{false, false};
  Event m_stop{false, false};
  Event m_end{true, true};
  std::unique_ptr<WorkerThread> m_thread;
  std::deque<int32_t> m_samples;  // newest first
  bool m_good = false;
  bool m_searching = false;
  bool m_restart = false;
  uint32_t m_last_station_tick;
  uint32_t m_status1_count = 0;
};

}  // namespace traffic
