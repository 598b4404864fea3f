// Threads over detached POSIX threads whose handles signal at exit, TLS slots with generations, and Sleep on the
// layer's clock.

#include "platform/kernel/threads.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/kernel/clock.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/sync.h"

namespace platform {

namespace {

// Ids are ours, not the host's, so CreateThread can report the id before the thread runs.
std::atomic<DWORD> g_next_thread_id{1};
thread_local DWORD t_thread_id = 0;
thread_local DWORD t_exit_code = 0;
thread_local int t_priority = THREAD_PRIORITY_NORMAL;  // Threads not started by CreateThread.

// Signal state, exit code, suspension and priority are guarded by WaitMutex().
class ThreadObject : public KernelObject {
 public:
  ThreadObject(DWORD id, LPTHREAD_START_ROUTINE start, LPVOID parameter, bool suspended)
      : m_id(id), m_start(start), m_parameter(parameter), m_suspend_count(suspended ? 1 : 0) {}
  bool IsWaitable() const override { return true; }
  bool IsSignalled() const override { return m_ended; }

  const DWORD m_id;
  const LPTHREAD_START_ROUTINE m_start;
  const LPVOID m_parameter;
  DWORD m_suspend_count;
  DWORD m_exit_code = STILL_ACTIVE;
  bool m_ended = false;
  int m_priority = THREAD_PRIORITY_NORMAL;
};

thread_local ThreadObject* t_thread_object = nullptr;  // Set on threads started by CreateThread.

// Runs on the new thread's stack; ExitThread unwinds through it, so Finish also runs then.
void* ThreadMain(void* argument) {
  std::shared_ptr<ThreadObject> thread(std::move(*static_cast<std::shared_ptr<ThreadObject>*>(argument)));
  delete static_cast<std::shared_ptr<ThreadObject>*>(argument);
  t_thread_id = thread->m_id;
  t_thread_object = thread.get();
  {
    std::unique_lock lock(WaitMutex());
    WaitFor(lock, INFINITE, [&] { return thread->m_suspend_count == 0; });
  }
  struct Finish {
    ThreadObject& thread;
    ~Finish() {
      // Mutexes first: whoever waits for the thread must find them abandoned.
      AbandonMutexesOfThisThread();
      {
        std::lock_guard lock(WaitMutex());
        thread.m_exit_code = t_exit_code;
        thread.m_ended = true;
      }
      t_thread_object = nullptr;
      NotifyWaiters();
    }
  } finish{*thread};
  t_exit_code = thread->m_start(thread->m_parameter);
  return nullptr;
}

std::shared_ptr<ThreadObject> ThreadOf(HANDLE handle) {
  auto thread = HandleObjectAs<ThreadObject>(handle);
  if (!thread) SetLastError(ERROR_INVALID_HANDLE);
  return thread;
}

bool ValidPriority(int priority) {
  switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
      return true;
    default:
      return false;
  }
}

// A slot is in use while its generation is odd; a thread's value counts only if stored under the current
// generation, so a slot handed out again reads as null everywhere.
std::array<std::atomic<uint64_t>, TLS_MINIMUM_AVAILABLE> g_tls_generation{};
std::mutex g_tls_mutex;
struct TlsValue {
  uint64_t generation = 0;
  LPVOID value = nullptr;
};
thread_local std::array<TlsValue, TLS_MINIMUM_AVAILABLE> t_tls{};

bool TlsInUse(DWORD index, uint64_t* generation) {
  if (index >= TLS_MINIMUM_AVAILABLE) return false;
  *generation = g_tls_generation[index].load();
  return (*generation & 1) != 0;
}

// The pseudo handle of the calling thread, as Win32 defines it.
HANDLE const kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

}  // namespace

}  // namespace platform

using platform::ThreadObject;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stack_size, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creation_flags, LPDWORD thread_id) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const DWORD id = platform::g_next_thread_id++;
  auto thread = std::make_shared<ThreadObject>(id, start, parameter, (creation_flags & CREATE_SUSPENDED) != 0);

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  size_t default_stack = 0;
  pthread_attr_getstacksize(&attributes, &default_stack);
  // Only a larger stack is honoured: Win32 sizes are hints, and a small one would not survive the host's
  // libraries (or the sanitizers).
  if (stack_size > default_stack) pthread_attr_setstacksize(&attributes, stack_size);

  auto* argument = new std::shared_ptr<ThreadObject>(thread);
  pthread_t host_thread;
  const int result = pthread_create(&host_thread, &attributes, platform::ThreadMain, argument);
  pthread_attr_destroy(&attributes);
  if (result != 0) {
    delete argument;
    SetLastError(platform::ErrorFromErrno(result));
    return nullptr;
  }
  if (thread_id != nullptr) *thread_id = id;
  return platform::NewHandle(thread);
}

DWORD ResumeThread(HANDLE thread) {
  auto object = platform::ThreadOf(thread);
  if (!object) return 0xFFFFFFFF;
  DWORD previous;
  {
    std::lock_guard lock(platform::WaitMutex());
    previous = object->m_suspend_count;
    if (previous > 0) --object->m_suspend_count;
  }
  if (previous == 1) platform::NotifyWaiters();
  return previous;
}

void ExitThread(DWORD exit_code) {
  platform::t_exit_code = exit_code;
  // Unwinds the thread's stack (destructors run) and then ends it.
  pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code) {
  auto object = platform::ThreadOf(thread);
  if (!object || exit_code == nullptr) {
    if (object) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(platform::WaitMutex());
  *exit_code = object->m_exit_code;
  return TRUE;
}

DWORD GetCurrentThreadId() {
  if (platform::t_thread_id == 0) platform::t_thread_id = platform::g_next_thread_id++;
  return platform::t_thread_id;
}

HANDLE GetCurrentThread() { return platform::kCurrentThreadPseudoHandle; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (!platform::ValidPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ThreadObject* object = nullptr;
  std::shared_ptr<ThreadObject> held;
  if (thread == platform::kCurrentThreadPseudoHandle) {
    object = platform::t_thread_object;
    if (object == nullptr) {
      platform::t_priority = priority;
      return TRUE;
    }
  } else {
    held = platform::ThreadOf(thread);
    if (!held) return FALSE;
    object = held.get();
  }
  std::lock_guard lock(platform::WaitMutex());
  object->m_priority = priority;
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  ThreadObject* object = nullptr;
  std::shared_ptr<ThreadObject> held;
  if (thread == platform::kCurrentThreadPseudoHandle) {
    object = platform::t_thread_object;
    if (object == nullptr) return platform::t_priority;
  } else {
    held = platform::ThreadOf(thread);
    if (!held) return THREAD_PRIORITY_ERROR_RETURN;
    object = held.get();
  }
  std::lock_guard lock(platform::WaitMutex());
  return object->m_priority;
}

DWORD TlsAlloc() {
  std::lock_guard lock(platform::g_tls_mutex);
  for (auto& generation : platform::g_tls_generation) {
    if ((generation.load() & 1) == 0) {
      ++generation;
      return static_cast<DWORD>(&generation - platform::g_tls_generation.data());
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}

LPVOID TlsGetValue(DWORD index) {
  uint64_t generation;
  if (!platform::TlsInUse(index, &generation)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  const auto& slot = platform::t_tls[index];
  return slot.generation == generation ? slot.value : nullptr;
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
  uint64_t generation;
  if (!platform::TlsInUse(index, &generation)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  platform::t_tls[index] = {generation, value};
  return TRUE;
}

BOOL TlsFree(DWORD index) {
  std::lock_guard lock(platform::g_tls_mutex);
  uint64_t generation;
  if (!platform::TlsInUse(index, &generation)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ++platform::g_tls_generation[index];
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  if (platform::CurrentClock().IsFake()) {
    std::unique_lock lock(platform::WaitMutex());
    platform::WaitFor(lock, milliseconds, [] { return false; });
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
