// Console control events over signals: the signals are blocked in every thread and taken by sigwait on one thread
// that runs the handlers, so a handler may lock, move files and log like any other code.
#include "platform/kernel/console_control.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex g_mutex;
std::vector<PHANDLER_ROUTINE>& Handlers() {
  static std::vector<PHANDLER_ROUTINE> handlers;
  return handlers;
}
bool g_thread_started = false;

sigset_t ControlSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// Ends the process as `signal_number` would have: its default action, unblocked on this thread alone.
[[noreturn]] void EndBy(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

void ReceiveSignals() {
  const sigset_t set = ControlSignals();
  for (;;) {
    int signal_number = 0;
    if (sigwait(&set, &signal_number) != 0) continue;
    const DWORD event = signal_number == SIGINT ? CTRL_C_EVENT : CTRL_CLOSE_EVENT;
    std::vector<PHANDLER_ROUTINE> handlers;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      handlers = Handlers();
    }
    bool handled = false;
    for (auto it = handlers.rbegin(); it != handlers.rend() && !handled; ++it) handled = (*it)(event) != FALSE;
    if (!handled) EndBy(signal_number);
  }
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add) {
  if (routine == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<PHANDLER_ROUTINE>& handlers = Handlers();
  if (!add) {
    const auto found = std::find(handlers.rbegin(), handlers.rend(), routine);
    if (found == handlers.rend()) return FALSE;
    handlers.erase(std::next(found).base());
    return TRUE;
  }
  handlers.push_back(routine);
  if (!g_thread_started) {
    const sigset_t set = ControlSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Started after the block: the receiving thread inherits it, as sigwait requires.
    std::thread(ReceiveSignals).detach();
    g_thread_started = true;
  }
  return TRUE;
}

BOOL GenerateConsoleCtrlEvent(DWORD ctrl_event, DWORD process_group_id) {
  if (ctrl_event != CTRL_C_EVENT || process_group_id != 0) return FALSE;
  // To the process, not to this thread: a thread-directed signal would stay pending on a thread that blocks it.
  return kill(getpid(), SIGINT) == 0 ? TRUE : FALSE;
}
