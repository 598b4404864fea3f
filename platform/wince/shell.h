// The handheld shell's full-screen and soft-input-panel calls, simulated: the program's pages hide the task bar
// and the input-panel button, and edit controls show the input panel. Also the shell's menu bar (an empty hidden
// one), its special folder, its picture loader and the COM start-up the program calls. Tests read the simulated
// state through platform::ShellState().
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

constexpr DWORD SHCMBF_EMPTYBAR = 0x0001;
constexpr DWORD SHCMBF_HIDDEN = 0x0002;
constexpr DWORD SHCMBF_HIDESIPBUTTON = 0x0004;

// The menu bar request. cbSize must be sizeof(SHMENUBARINFO): 32 bytes on a 32-bit device, more on a 64-bit host.
struct SHMENUBARINFO {
  DWORD cbSize;
  HWND hwndParent;
  DWORD dwFlags;
  UINT nToolBarId;
  HINSTANCE hInstRes;
  int nBmpId;
  int cBmpImages;
  HWND hwndMB;  // receives the bar
};

// Creates the window's command bar: always an empty, hidden bar (tool bar resources are not drawn on this host),
// a popup owned by hwndParent and destroyed with it, returned in hwndMB and recorded in ShellState(). FALSE with
// ERROR_INVALID_PARAMETER for a NULL record or a wrong cbSize, with ERROR_INVALID_WINDOW_HANDLE for a parent that
// is no window.
BOOL SHCreateMenuBar(SHMENUBARINFO* info);

constexpr int CSIDL_PERSONAL = 5;

// CSIDL_PERSONAL gives "\My Documents" (created on the device when `create` is TRUE); every other folder id is
// FALSE with ERROR_INVALID_PARAMETER. `path` holds at least MAX_PATH characters.
BOOL SHGetSpecialFolderPath(HWND owner, LPWSTR path, int csidl, BOOL create);

// A ".bmp" or ".2bp" picture as a DIB section (LoadDibPictureW); NULL when missing, unreadable, or larger than
// kMaxShellPicture in either direction (refused before it is decoded).
HBITMAP SHLoadDIBitmap(LPCWSTR path);

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// Counted only (no COM exists here): CoInitializeEx answers S_OK and CoUninitialize undoes one call; the balance is
// ShellState().com_initialized.
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();

namespace platform {

// The largest picture SHLoadDIBitmap takes, in pixels each way.
constexpr int kMaxShellPicture = 2048;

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
  int menu_bar_calls = 0;
  HWND menu_bar = nullptr;  // the last bar made
  DWORD menu_bar_flags = 0;
  int com_initialized = 0;  // CoInitializeEx calls not yet undone by CoUninitialize
};

ShellStateInfo ShellState();
// Back to the start-up state (everything shown, panel off, no calls counted).
void ResetShellState();

}  // namespace platform
