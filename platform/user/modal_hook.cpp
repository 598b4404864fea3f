// The modal-loop hook: one process-wide callback, called outside any lock so that it may pump messages.
#include "platform/user/modal_hook.h"

#include <atomic>
#include <mutex>

namespace platform {
namespace {

std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}

ModalLoopCallback& Hook() {
  static ModalLoopCallback hook;
  return hook;
}

std::atomic<ModalMessageFilter> g_filter{nullptr};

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

void SetModalMessageFilter(ModalMessageFilter filter) { g_filter = filter; }

bool FilterModalMessage(HWND dialog, LPMSG msg) {
  ModalMessageFilter filter = g_filter;
  return filter && dialog && filter(dialog, msg);
}

}  // namespace platform
