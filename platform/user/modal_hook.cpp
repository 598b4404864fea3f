// The modal-loop hook: one process-wide callback, called outside any lock so that it may pump messages.
#include "platform/user/modal_hook.h"

#include <atomic>
#include <mutex>

#include "platform/kernel/threads.h"

namespace platform {
namespace {

// Holds two replaceable callbacks behind one mutex and a message filter in an atomic pointer. The
// Run functions copy the callback under the lock and call the copy after the lock is released. A
// callback may therefore install another one without deadlocking on the non-recursive mutex, and
// stays alive if it is replaced while it runs.
std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}

ModalLoopCallback& Hook() {
  static ModalLoopCallback hook;
  return hook;
}

std::atomic<ModalMessageFilter> g_filter{nullptr};

struct IdleHook {
  ThreadIdleCallback callback;
  DWORD thread_id = 0;
};

IdleHook& TheIdleHook() {
  static IdleHook hook;
  return hook;
}

}  // namespace

ModalLoopCallback OnModalLoop(ModalLoopCallback callback) {
  std::lock_guard guard(HookMutex());
  ModalLoopCallback previous = std::move(Hook());
  Hook() = std::move(callback);
  return previous;
}

bool RunModalLoopHook(HWND dialog) {
  ModalLoopCallback hook;
  {
    std::lock_guard guard(HookMutex());
    hook = Hook();
  }
  return hook ? hook(dialog) : false;
}

ThreadIdleCallback OnThreadIdle(ThreadIdleCallback callback) {
  std::lock_guard guard(HookMutex());
  IdleHook& hook = TheIdleHook();
  ThreadIdleCallback previous = std::move(hook.callback);
  hook.callback = std::move(callback);
  // Ties the hook to the installing thread; removing the callback clears the id.
  hook.thread_id = hook.callback ? GetCurrentThreadId() : 0;
  return previous;
}

DWORD RunThreadIdleHook() {
  ThreadIdleCallback callback;
  {
    std::lock_guard guard(HookMutex());
    const IdleHook& hook = TheIdleHook();
    if (!hook.callback || hook.thread_id != GetCurrentThreadId()) return INFINITE;
    callback = hook.callback;
  }
  return callback();
}

void SetModalMessageFilter(ModalMessageFilter filter) { g_filter = filter; }

bool FilterModalMessage(HWND dialog, LPMSG msg) {
  // A single load, so the null test and the call use the same pointer even if another thread
  // changes the filter.
  ModalMessageFilter filter = g_filter;
  return filter && dialog && filter(dialog, msg);
}

}  // namespace platform
