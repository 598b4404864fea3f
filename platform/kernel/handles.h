// Kernel handles: one table maps HANDLE values to counted kernel objects (files, events, threads, processes,
// mappings, serial ports), and one wait mechanism serves every waitable kind.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/kernel/types.h"

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
// WAIT_TIMEOUT (258) is in errors.h: it doubles as an error code.

BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds);

namespace platform {

// Base of everything a kernel HANDLE stands for. Waitable kinds override IsSignalled and Acquire; both are called
// with WaitMutex() held, and a kind that changes its signal state calls NotifyWaiters() afterwards.
class KernelObject {
 public:
  virtual ~KernelObject() = default;
  virtual bool IsWaitable() const { return false; }
  virtual bool IsSignalled() const { return false; }
  // Consumes the signal for the waiter that was released (auto-reset event, mutex ownership).
  virtual void Acquire() {}
  // True when the signal comes from an owner thread that ended without releasing the object (an abandoned
  // mutex); read just before Acquire, the wait then reports WAIT_ABANDONED_0 + index.
  virtual bool IsAbandoned() const { return false; }
  // Called by CloseHandle before the handle is dropped; its result is CloseHandle's (a file whose last write
  // fails reports it here). The object itself lives on while a waiter or an operation still holds it.
  virtual bool Close() { return true; }
};

// Enters an object in the handle table. Handle values are never 0 or INVALID_HANDLE_VALUE and are not reused
// while the process runs, so a stale handle is refused instead of reaching another object.
HANDLE NewHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> HandleObject(HANDLE handle);
template <class T>
std::shared_ptr<T> HandleObjectAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(HandleObject(handle));
}
// Number of open handles (tests check that nothing leaks).
size_t OpenHandleCount();

// The lock under which signal states are read and changed.
std::mutex& WaitMutex();
// Wakes every waiter to re-test its objects. Call without holding WaitMutex().
void NotifyWaiters();
// With WaitMutex() held through `lock`: waits until `ready()` is true or `milliseconds` pass on the layer's clock.
// Returns ready()'s last value. INFINITE waits without limit; 0 only tests.
bool WaitFor(std::unique_lock<std::mutex>& lock, DWORD milliseconds, const std::function<bool()>& ready);
// Threads blocked in WaitFor right now. Tests wait for it to rise before they advance a fake clock, so the
// waiter's deadline is taken before time moves.
size_t BlockedWaiterCount();
// Waits until every thread a wait released (by a signal, or by a fake clock's Advance reaching its time-out) has
// blocked in a wait again or ended, the calling thread excepted; threads released in turn by those count too. A
// driver that advances a fake clock calls it so that receivers and timers reach their next wait before it goes on.
// `watchdog_real_ms` of real time bound it against a thread that never waits again; false when it ran out.
bool SettleReleasedThreads(DWORD watchdog_real_ms);
// Threads released from a wait that have not blocked again, the calling thread excepted.
size_t ReleasedThreadCount();
// Polls (with short real sleeps) until BlockedWaiterCount() reaches `count`; false after about five seconds.
bool AwaitBlockedWaiters(size_t count);

}  // namespace platform
