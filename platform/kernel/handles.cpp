// The handle table and the wait mechanism shared by every waitable kernel object.

#include "platform/kernel/handles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <unordered_map>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/errors.h"

namespace platform {

namespace {
// Handle values step by 4 like Win32 ones and start high enough never to look like a small integer or a
// pseudo-handle.
constexpr uintptr_t kFirstHandle = 0x1000;
constexpr uintptr_t kHandleStep = 4;

struct HandleTable {
  std::mutex mutex;
  uintptr_t next = kFirstHandle;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // Never destroyed: handles may be closed from static destructors.
  return *table;
}

std::mutex& WaitMutexInstance() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

std::atomic<size_t> g_blocked_waiters{0};

// A thread blocked in WaitFor, listed (under WaitMutex()) so that whoever wakes waiters can tell which of them will
// run: the test is the waiter's own, made under the same lock the waiter makes it under.
struct BlockedWaiter {
  const std::function<bool()>* ready;
  uint64_t fake_deadline;  // UINT64_MAX: no deadline on the fake clock
  bool released = false;   // counted in g_running since a notification found it ready or expired
};

// Guarded by WaitMutex(): the blocked waiters, and the threads released from a wait that have not blocked in one
// again (counted while still asleep, from the notification on, so a release is never missed between the two).
std::vector<BlockedWaiter*>& BlockedWaiters() {
  static auto* waiters = new std::vector<BlockedWaiter*>;
  return *waiters;
}
size_t g_running = 0;

std::condition_variable& SettleCondition() {
  static auto* cv = new std::condition_variable;
  return *cv;
}

// Whether this thread is counted in g_running; it stops counting when it blocks again or ends.
struct RunningMark {
  bool counted = false;
  ~RunningMark() {
    if (!counted) return;
    std::lock_guard lock(WaitMutexInstance());
    --g_running;
    counted = false;
    SettleCondition().notify_all();
  }
};
thread_local RunningMark t_running;

// With WaitMutex() held.
void StopRunning() {
  if (!t_running.counted) return;
  t_running.counted = false;
  --g_running;
  SettleCondition().notify_all();
}

void StartRunning() {
  if (t_running.counted) return;
  t_running.counted = true;
  ++g_running;
}

// Counts the calling thread as blocked while it waits on the condition; `lock` holds WaitMutex().
template <class Wait>
auto Blocked(const std::function<bool()>& ready, uint64_t fake_deadline, Wait&& wait) {
  BlockedWaiter self{&ready, fake_deadline};
  StopRunning();
  auto& waiters = BlockedWaiters();
  waiters.push_back(&self);
  ++g_blocked_waiters;
  auto result = wait();
  --g_blocked_waiters;
  waiters.erase(std::find(waiters.begin(), waiters.end(), &self));
  if (self.released) {
    // The count taken for this thread by the notification becomes its own.
    t_running.counted = true;
  }
  return result;
}

std::condition_variable& WaitCondition() {
  static std::condition_variable* cv = new std::condition_variable;
  return *cv;
}
}  // namespace

HANDLE NewHandle(std::shared_ptr<KernelObject> object) {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  const uintptr_t value = table.next;
  table.next += kHandleStep;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> HandleObject(HANDLE handle) {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == table.objects.end() ? nullptr : it->second;
}

size_t OpenHandleCount() {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  return table.objects.size();
}

std::mutex& WaitMutex() { return WaitMutexInstance(); }

void NotifyWaiters() {
  // Taking the lock orders the notification after any waiter's test of the state it just changed. Under it, every
  // waiter this change releases is counted as running before it even wakes, so SettleReleasedThreads cannot end
  // between this thread blocking and the released one waking.
  {
    std::lock_guard lock(WaitMutexInstance());
    // The fake clock's own reading, not the overridable one: a test's clock that moves itself when read would
    // advance and notify again from here.
    Clock& clock = CurrentClock();
    const uint64_t now = clock.IsFake() ? static_cast<FakeClock&>(clock).FakeClock::MonotonicMs() : 0;
    for (BlockedWaiter* waiter : BlockedWaiters()) {
      if (waiter->released) continue;
      if ((waiter->fake_deadline != UINT64_MAX && now >= waiter->fake_deadline) || (*waiter->ready)()) {
        waiter->released = true;
        ++g_running;
      }
    }
  }
  WaitCondition().notify_all();
}

bool WaitFor(std::unique_lock<std::mutex>& lock, DWORD milliseconds, const std::function<bool()>& ready) {
  if (ready()) return true;
  if (milliseconds == 0) return false;
  // Leaving a wait this thread blocked in, it runs until it blocks again (whatever ended the wait).
  bool blocked = false;
  struct Leave {
    bool& blocked;
    ~Leave() {
      if (blocked) StartRunning();
    }
  } leave{blocked};
  auto& cv = WaitCondition();
  if (milliseconds == INFINITE) {
    while (!ready()) {
      blocked = true;
      Blocked(ready, UINT64_MAX, [&] { cv.wait(lock); return 0; });
    }
    return true;
  }
  Clock& clock = CurrentClock();
  if (!clock.IsFake()) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!ready()) {
      blocked = true;
      if (Blocked(ready, UINT64_MAX, [&] { return cv.wait_until(lock, deadline); }) == std::cv_status::timeout)
        return ready();
    }
    return true;
  }
  // Fake time: the clock reads atomics, and Advance() notifies after taking the wait lock, so no wake-up is lost.
  auto& fake = static_cast<FakeClock&>(clock);
  const uint64_t deadline = fake.MonotonicMs() + milliseconds;
  while (!ready()) {
    const uint64_t now = fake.MonotonicMs();
    if (now >= deadline) return false;
    if (fake.AutoAdvance()) {
      lock.unlock();
      fake.Advance(deadline - now);
      lock.lock();
      continue;
    }
    blocked = true;
    Blocked(ready, deadline, [&] { cv.wait(lock); return 0; });
  }
  return true;
}

bool SettleReleasedThreads(DWORD watchdog_real_ms) {
  std::unique_lock lock(WaitMutexInstance());
  const auto settled = [] { return g_running <= (t_running.counted ? 1u : 0u); };
  return SettleCondition().wait_for(lock, std::chrono::milliseconds(watchdog_real_ms), settled);
}

size_t ReleasedThreadCount() {
  std::lock_guard lock(WaitMutexInstance());
  return g_running - (t_running.counted ? 1u : 0u);
}

size_t BlockedWaiterCount() { return g_blocked_waiters.load(); }

bool AwaitBlockedWaiters(size_t count) {
  for (int i = 0; i < 5000; ++i) {
    if (g_blocked_waiters.load() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace platform

using platform::KernelObject;

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;
  {
    auto& table = platform::Table();
    std::lock_guard lock(table.mutex);
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == table.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    object = std::move(it->second);
    table.objects.erase(it);
  }
  if (!object->Close()) return FALSE;
  return TRUE;
}

namespace platform {
namespace {

// The wait itself, on objects looked up and kept alive by the caller.
DWORD WaitOnObjects(const std::shared_ptr<KernelObject>* objects, DWORD count, BOOL wait_all, DWORD milliseconds) {
  DWORD released = WAIT_TIMEOUT;
  std::unique_lock lock(WaitMutex());
  // The lowest signalled index wins, as callers rely on to give priority to their first handle.
  const auto ready = [&] {
    if (wait_all) {
      for (DWORD i = 0; i < count; ++i) {
        if (!objects[i]->IsSignalled()) return false;
      }
      released = WAIT_OBJECT_0;
      return true;
    }
    for (DWORD i = 0; i < count; ++i) {
      if (objects[i]->IsSignalled()) {
        released = WAIT_OBJECT_0 + i;
        return true;
      }
    }
    return false;
  };
  // Mostly what is waited for is signalled already (a free lock): taken without setting up a timed wait.
  if (!ready() && !WaitFor(lock, milliseconds, ready)) return WAIT_TIMEOUT;
  if (wait_all) {
    for (DWORD i = 0; i < count; ++i) {
      if (objects[i]->IsAbandoned()) released = WAIT_ABANDONED_0 + i;
      objects[i]->Acquire();
    }
  } else {
    const DWORD index = released - WAIT_OBJECT_0;
    if (objects[index]->IsAbandoned()) released = WAIT_ABANDONED_0 + index;
    objects[index]->Acquire();
  }
  lock.unlock();
  // Acquiring may have reset a signal other waiters were watching; nothing new became signalled, so no wake-up.
  return released;
}

}  // namespace
}  // namespace platform

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // Held on the stack: a lock taken and released many times a second (a progress window's) allocates nothing, and
  // a wait on one object (most are) fills no array of them.
  const auto look_up = [](HANDLE handle, std::shared_ptr<KernelObject>& object) {
    object = platform::HandleObject(handle);
    if (object && object->IsWaitable()) return true;
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  };
  if (count == 1) {
    std::shared_ptr<KernelObject> object;
    if (!look_up(handles[0], object)) return WAIT_FAILED;
    return platform::WaitOnObjects(&object, 1, wait_all, milliseconds);
  }
  std::array<std::shared_ptr<KernelObject>, MAXIMUM_WAIT_OBJECTS> objects;
  for (DWORD i = 0; i < count; ++i) {
    if (!look_up(handles[i], objects[i])) return WAIT_FAILED;
  }
  return platform::WaitOnObjects(objects.data(), count, wait_all, milliseconds);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}
