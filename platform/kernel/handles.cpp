// The handle table and the wait mechanism shared by every waitable kernel object.

#include "platform/kernel/handles.h"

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

// Counts the calling thread as blocked while it waits on the condition.
template <class Wait>
auto Blocked(Wait&& wait) {
  ++g_blocked_waiters;
  auto result = wait();
  --g_blocked_waiters;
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
  // Taking the lock orders the notification after any waiter's test of the state it just changed.
  { std::lock_guard lock(WaitMutexInstance()); }
  WaitCondition().notify_all();
}

bool WaitFor(std::unique_lock<std::mutex>& lock, DWORD milliseconds, const std::function<bool()>& ready) {
  if (ready()) return true;
  if (milliseconds == 0) return false;
  auto& cv = WaitCondition();
  if (milliseconds == INFINITE) {
    while (!ready()) Blocked([&] { cv.wait(lock); return 0; });
    return true;
  }
  Clock& clock = CurrentClock();
  if (!clock.IsFake()) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!ready()) {
      if (Blocked([&] { return cv.wait_until(lock, deadline); }) == std::cv_status::timeout) return ready();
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
    Blocked([&] { cv.wait(lock); return 0; });
  }
  return true;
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

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<KernelObject>> objects;
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    auto object = platform::HandleObject(handles[i]);
    if (!object || !object->IsWaitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }

  DWORD released = WAIT_TIMEOUT;
  std::unique_lock lock(platform::WaitMutex());
  // The lowest signalled index wins, as callers rely on to give priority to their first handle.
  const auto ready = [&] {
    if (wait_all) {
      for (const auto& object : objects) {
        if (!object->IsSignalled()) return false;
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
  if (!platform::WaitFor(lock, milliseconds, ready)) return WAIT_TIMEOUT;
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

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}
