// Calls that run a fixed time after they were scheduled, on a one-shot timer thread: the guidance state uses it to
// send a traffic notice some time after the last of a burst of messages, pushing the call further out while the
// burst goes on (Reschedule).
//
// The timer thread exists only while calls are pending. ScheduleCall and Reschedule stop it (waking it and waiting
// until it has ended), change the entries and start it again for the earliest deadline, so the entries need no
// lock of their own: the owner serialises its calls of ScheduleCall and Reschedule (one lock of the owner), and the
// calls run on the timer thread with no lock of the queue held.
//
// Deadlines are on the layer's 32-bit tick count (GetTickCount, so the fake clock drives them) and are compared by
// their signed 32-bit difference, so entries either side of the tick wrap keep their order; a deadline already
// passed waits 0 ms instead of the 49.7 days its unsigned difference would be.
//
// A call that schedules or reschedules on its own queue (from the timer thread) changes the entries in place and
// the timer thread picks the new front up when the call returns; stopping the timer from there would wait for
// itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/kernel/types.h"

namespace server {

class DelayedCallQueue {
 public:
  // What a scheduled call runs: the owner's function with the argument byte given at scheduling.
  using Call = std::function<void(uint8_t argument)>;

  DelayedCallQueue();
  // Stops the timer thread (a call in progress finishes first) and drops the pending calls unrun.
  ~DelayedCallQueue();
  DelayedCallQueue(const DelayedCallQueue&) = delete;
  DelayedCallQueue& operator=(const DelayedCallQueue&) = delete;

  // Runs call(argument) delay_ms from now. Returns the entry's identifier (the first is 1).
  uint32_t ScheduleCall(uint32_t delay_ms, Call call, uint8_t argument);
  // The owner's member function form.
  template <class T>
  uint32_t ScheduleCall(T* object, uint32_t delay_ms, void (T::*function)(uint8_t), uint8_t argument) {
    return ScheduleCall(delay_ms, [object, function](uint8_t value) { (object->*function)(value); }, argument);
  }
  // Moves a pending entry's deadline to delay_ms from now (not from its first scheduling). False, with nothing
  // changed, when no pending entry has the identifier (it ran already, or never existed).
  bool Reschedule(uint32_t identifier, uint32_t delay_ms);

  // Entries not yet run.
  size_t PendingCount() const;
  // Whether no timer thread runs (the idle event is set).
  bool IsIdle() const;

 private:
  struct Entry {
    uint32_t identifier;
    uint32_t deadline;
    Call call;
    uint8_t argument;
  };

  // Orders the entries by deadline (signed difference), earliest first; a stable sort keeps equal deadlines in
  // scheduling order.
  void Reorder();
  // Starts the timer thread, waiting until the tick `deadline` (the front entry's); false when one still runs or
  // none could be made.
  bool StartTimerThread(uint32_t deadline);
  // Wakes a running timer thread and waits until it has ended.
  void Stop();
  // The timer thread: waits, runs what is due, waits for the next deadline, ends when the queue is empty or it is
  // woken.
  static DWORD ThreadMain(LPVOID parameter);
  void Run();
  // Runs every entry that is due; false when the queue is then empty, else the next deadline.
  bool RunDue(uint32_t& next_deadline);
  bool OnTimerThread() const;

  // The entries' own small lock makes PendingCount safe from any thread and orders the timer thread's removals
  // with the owner's changes; it is never held while a call runs.
  mutable std::mutex m_entries_lock;
  std::deque<Entry> m_entries;
  uint32_t m_counter = 0;
  HANDLE m_idle = nullptr;  // manual reset, set while no timer thread runs
  HANDLE m_wake = nullptr;  // manual reset
  HANDLE m_thread = nullptr;
  std::atomic<DWORD> m_thread_id{0};  // the running timer thread's id, 0 when none
  uint32_t m_wait_until = 0;  // tick of the timer thread's first wake-up
};

}  // namespace server
