// The expiry queue of stored traffic messages: deadlines in whole seconds of the local-time clock, each with an
// action to run when it is due, served by one timer thread that sleeps until the earliest deadline (at most 60 s at
// a time) and is woken early when an earlier one arrives.
//
// Locks: the queue lock guards the entries; the timer lock the timer's deadline and action. Neither is held while
// an action runs, since actions take their owner's lock (the manager lock), whose holder may be scheduling at that
// moment. An entry whose action the timer thread has taken but not yet started is cancelled by Unschedule too.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/counted_lock.h"
#include "handheld/frame/platform_wrappers.h"

namespace traffic {

// Local-time seconds, the clock of every deadline here.
uint32_t ExpiryNow();

class TmcExpiryTimer {
 public:
  // Runs at the deadline; returns the next deadline, 0 for none.
  using Action = std::function<uint32_t()>;

  TmcExpiryTimer();
  ~TmcExpiryTimer();
  TmcExpiryTimer(const TmcExpiryTimer&) = delete;
  TmcExpiryTimer& operator=(const TmcExpiryTimer&) = delete;

  // Sets the deadline and the action; starts the thread when none runs, else wakes it to recompute.
  void Start(uint32_t deadline, std::shared_ptr<Action> action);
  // Ends the thread (when one runs) and waits for it.
  void StopThread();
  bool IsRunning();

 private:
  static DWORD ThreadEntry(LPVOID self);
  void ThreadBody();
  void StartThread();

  uint32_t m_deadline = 0;
  uint64_t m_generation = 0;  // counts Start calls, so a result computed before a Start does not override it
  std::shared_ptr<Action> m_action;
  Event m_stop{true, true};
  Event m_reschedule{false, false};
  Event m_end{true, true};
  std::unique_ptr<WorkerThread> m_thread;
  CountedLock m_lock;
};

class TmcExpiryQueue {
 public:
  using Action = std::function<void()>;

  TmcExpiryQueue();
  ~TmcExpiryQueue();
  TmcExpiryQueue(const TmcExpiryQueue&) = delete;
  TmcExpiryQueue& operator=(const TmcExpiryQueue&) = delete;

  // Due at now + delay / 1000 s (whole seconds). Identifiers count from 1.
  uint32_t Schedule(uint32_t delay_ms, Action action);
  // Moves an entry's deadline to now + delay; false when the identifier is unknown.
  bool Reschedule(uint32_t identifier, uint32_t delay_ms);
  // Removes an entry, also one the timer thread has taken and not yet run.
  void Unschedule(uint32_t identifier);
  // Stops the timer thread and drops every entry. Not to be called under a lock that actions take: it waits for
  // the thread, which may be waiting for that lock inside an action.
  void Clear();
  // Drops every entry (cancelling one the thread has taken) and leaves the thread waiting: safe under the owner's
  // lock.
  void RemoveAll();
  size_t Size();
  // The deadline of an entry; 0 when unknown.
  uint32_t DeadlineOf(uint32_t identifier);
  bool TimerRunning() { return m_timer.IsRunning(); }
  // Test seam: runs on the timer thread once it has taken the earliest entry, before that entry's action runs.
  void SetTakenObserver(std::function<void(uint32_t identifier)> observer);

 private:
  struct Task {
    Action action;
    std::atomic<bool> cancelled{false};
  };
  struct Entry {
    uint32_t identifier;
    uint32_t deadline;
    std::shared_ptr<Task> task;
  };

  // The timer's action: runs the earliest entry, then every other due one; returns the next deadline or 0.
  uint32_t RunDue();
  // Runs the earliest entry outside the lock and then removes that entry, whichever is earliest by then.
  void RunFront();
  void Insert(Entry entry);
  void StartTimer(uint32_t deadline);

  std::vector<Entry> m_entries;  // ordered by deadline
  std::function<void(uint32_t)> m_taken_observer;
  uint32_t m_counter = 0;
  CountedLock m_lock;
  std::shared_ptr<TmcExpiryTimer::Action> m_run_due;
  TmcExpiryTimer m_timer;
};

}  // namespace traffic
