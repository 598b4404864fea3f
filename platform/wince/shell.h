// The handheld shell's full-screen and soft-input-panel calls, simulated: the program's pages hide the task bar
// and the input-panel button, and edit controls show the input panel. Tests read the simulated state through
// platform::ShellState().
//
// Deliberately not reproduced: hiding the task bar or showing the panel does not change the work area
// (SPI_GETWORKAREA keeps its configured value), and no window is moved or repainted.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/kernel/types.h"
#include "platform/user/user_types.h"
#include "platform/user/window.h"

constexpr DWORD SHFS_SHOWTASKBAR = 0x0001;
constexpr DWORD SHFS_HIDETASKBAR = 0x0002;
constexpr DWORD SHFS_SHOWSIPBUTTON = 0x0004;
constexpr DWORD SHFS_HIDESIPBUTTON = 0x0008;
constexpr DWORD SHFS_SHOWSTARTICON = 0x0010;
constexpr DWORD SHFS_HIDESTARTICON = 0x0020;

// Applies every SHFS_ bit of `state` (a hide bit wins over the show bit of the same item). TRUE for an existing
// window; FALSE with ERROR_INVALID_WINDOW_HANDLE for NULL or a destroyed window (the state is then unchanged).
BOOL SHFullScreen(HWND hwnd, DWORD state);

constexpr UINT SPI_SETSIPINFO = 224;
constexpr UINT SPI_GETSIPINFO = 225;
constexpr DWORD SIPF_OFF = 0x0;
constexpr DWORD SIPF_ON = 0x1;

// The input panel's state. cbSize must be sizeof(SIPINFO): 48 bytes on a 32-bit device, 56 on a 64-bit host
// (the image pointer is wider).
struct SIPINFO {
  DWORD cbSize;
  DWORD fdwFlags;
  RECT rcVisibleDesktop;
  RECT rcSipRect;
  DWORD dwImDataSize;
  void* pvImData;
};

// SPI_GETSIPINFO fills `info` (fdwFlags: SIPF_ON when the panel shows; rcSipRect: the panel at the bottom of the
// work area; rcVisibleDesktop: the work area above the panel when it shows, else the whole work area).
// SPI_SETSIPINFO shows or hides the panel from SIPF_ON of fdwFlags (the rectangles are not taken). Both fail with
// ERROR_INVALID_PARAMETER when `info` is NULL or cbSize is not sizeof(SIPINFO); other actions fail the same way.
BOOL SHSipInfo(UINT action, UINT param, void* info, UINT win_ini);

namespace platform {

// Height of the simulated input panel in pixels.
constexpr int kInputPanelHeight = 80;

struct ShellStateInfo {
  bool task_bar_shown = true;
  bool sip_button_shown = true;
  bool start_icon_shown = true;
  bool input_panel_on = false;
  // Every SHFullScreen call counts, failed ones too; `last_full_screen_state` is the state argument of the last.
  int full_screen_calls = 0;
  DWORD last_full_screen_state = 0;
  int sip_info_calls = 0;
};

ShellStateInfo ShellState();
// Back to the start-up state (everything shown, panel off, no calls counted).
void ResetShellState();

}  // namespace platform
