// The modal-loop hook: one process-wide callback, called outside any lock so that it may pump messages.
#include "platform/user/modal_hook.h"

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

}  // namespace platform
