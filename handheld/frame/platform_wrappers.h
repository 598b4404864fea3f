// Thin wrappers through which the handheld program and the route calculator reach threads, events and the clock:
// Event, WaitForAnyEvent, WorkerThread, CurrentTimeSeconds. The locks of the same family are CountedLock and
// ScopedLock (counted_lock.h); the file object is `File` (raw_file.h).
#pragma once

#include <cstdint>

#include "platform/kernel/handles.h"
#include "platform/kernel/threads.h"
#include "platform/kernel/types.h"

// One unnamed event handle, created by the owner with its reset mode and initial state, closed with the object.
class Event {
 public:
  Event(bool manual_reset, bool initially_set);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  bool Set();
  bool Reset();
  // WaitForSingleObject's result: WAIT_OBJECT_0 when set, WAIT_TIMEOUT, WAIT_FAILED.
  DWORD Wait(DWORD timeout_ms);
  HANDLE Handle() const { return m_handle; }
  bool IsValid() const { return m_handle != nullptr; }

 private:
  HANDLE m_handle;
};

// Waits until any one of the events is set: WAIT_OBJECT_0 + index of the lowest set one, WAIT_TIMEOUT or
// WAIT_FAILED.
DWORD WaitForAnyEvent(DWORD count, Event* const* events, DWORD timeout_ms);

// A thread with its own automatic-reset event (created unset). Stopping is the owner's protocol: typically set a
// stop event, then WaitForExit.
class WorkerThread {
 public:
  WorkerThread();
  // Closes the event and the thread handle (closing the handle does not stop the thread; owners stop it first).
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts function(parameter) on a new thread; true when it got an id. Refused (false, the running thread's handle
  // and id kept) while the thread of an earlier start still runs. On failure the handle stays as it was.
  bool Start(LPTHREAD_START_ROUTINE function, LPVOID parameter);
  // WaitForSingleObject on the thread handle; WAIT_FAILED when not started.
  DWORD WaitForExit(DWORD timeout_ms);
  HANDLE ThreadHandle() const { return m_thread; }
  DWORD ThreadId() const { return m_thread_id; }
  HANDLE EventHandle() const { return m_event; }
  bool SignalEvent();
  DWORD WaitEvent(DWORD timeout_ms);

 private:
  HANDLE m_thread = nullptr;
  DWORD m_thread_id = 0;
  HANDLE m_event = nullptr;
};

// Seconds since 1970-01-01 00:00:00 local time (not UTC): the clock of the trip logbook and of traffic-message
// expiry. The low 32 bits are also stored through `low_part` when it is not null.
int64_t CurrentTimeSeconds(uint32_t* low_part = nullptr);
// |a - b| of two unsigned second counts.
double TimeDifference(uint32_t a, uint32_t b);
