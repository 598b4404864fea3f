// The simulated handheld shell: task bar, input-panel button, start icon and input panel. Used by the page and
// edit-control wrappers of the handheld program and by their tests.
#include "platform/wince/shell.h"

#include <mutex>

#include "platform/kernel/errors.h"
#include "platform/user/input.h"

namespace {

struct Shell {
  std::mutex mutex;
  platform::ShellStateInfo state;
};

Shell& TheShell() {
  static Shell shell;
  return shell;
}

// Applies one show/hide pair of SHFS_ bits to `shown`; hide wins when both are given.
void ApplyPair(DWORD state, DWORD show_bit, DWORD hide_bit, bool& shown) {
  if ((state & show_bit) != 0) shown = true;
  if ((state & hide_bit) != 0) shown = false;
}

void FillSipInfo(SIPINFO& info, bool panel_on) {
  const RECT work = platform::WorkArea();
  const int panel_top = work.bottom - platform::kInputPanelHeight > work.top
                            ? static_cast<int>(work.bottom) - platform::kInputPanelHeight
                            : static_cast<int>(work.top);
  info.fdwFlags = panel_on ? SIPF_ON : SIPF_OFF;
  info.rcSipRect = RECT{work.left, panel_top, work.right, work.bottom};
  info.rcVisibleDesktop = work;
  if (panel_on) info.rcVisibleDesktop.bottom = panel_top;
  info.dwImDataSize = 0;
  info.pvImData = nullptr;
}

}  // namespace

BOOL SHFullScreen(HWND hwnd, DWORD state) {
  const bool valid = hwnd != nullptr && IsWindow(hwnd);
  Shell& shell = TheShell();
  std::lock_guard lock(shell.mutex);
  ++shell.state.full_screen_calls;
  shell.state.last_full_screen_state = state;
  if (!valid) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  ApplyPair(state, SHFS_SHOWTASKBAR, SHFS_HIDETASKBAR, shell.state.task_bar_shown);
  ApplyPair(state, SHFS_SHOWSIPBUTTON, SHFS_HIDESIPBUTTON, shell.state.sip_button_shown);
  ApplyPair(state, SHFS_SHOWSTARTICON, SHFS_HIDESTARTICON, shell.state.start_icon_shown);
  return TRUE;
}

BOOL SHSipInfo(UINT action, UINT, void* info, UINT) {
  Shell& shell = TheShell();
  std::lock_guard lock(shell.mutex);
  ++shell.state.sip_info_calls;
  auto* sip = static_cast<SIPINFO*>(info);
  if (sip == nullptr || sip->cbSize != sizeof(SIPINFO) || (action != SPI_GETSIPINFO && action != SPI_SETSIPINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (action == SPI_SETSIPINFO) {
    shell.state.input_panel_on = (sip->fdwFlags & SIPF_ON) != 0;
  } else {
    FillSipInfo(*sip, shell.state.input_panel_on);
  }
  return TRUE;
}

namespace platform {

ShellStateInfo ShellState() {
  Shell& shell = TheShell();
  std::lock_guard lock(shell.mutex);
  return shell.state;
}

void ResetShellState() {
  Shell& shell = TheShell();
  std::lock_guard lock(shell.mutex);
  shell.state = ShellStateInfo{};
}

}  // namespace platform
