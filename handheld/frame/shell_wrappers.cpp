// Shell, help-viewer and transparent-draw wrappers of the handheld program over the platform layer.
#include "handheld/frame/shell_wrappers.h"

#include <string>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/process.h"
#include "platform/user/input.h"
#include "platform/user/window.h"
#include "platform/wince/shell.h"

// Passes window and page requests on to the shell, the window manager, the process launcher and
// GDI, keeping no state between calls. The shell functions mostly choose a flag and return the
// outcome, while SetInputPanel first reads the panel's state and writes it back changed.
// DrawTransparentStretched composes its picture off screen and copies it to the target in one
// step.
bool SetShellFullScreen(HWND window, bool show) {
  return SHFullScreen(window, show ? SHFS_SHOWTASKBAR : SHFS_HIDETASKBAR) == 1;
}

// The flag runs opposite to SetShellFullScreen: true hides the task bar here and shows it there.
BOOL ShowTaskBar(HWND window, bool hide) {
  if (window == nullptr) return 0;
  return SHFullScreen(window, hide ? SHFS_HIDETASKBAR : SHFS_SHOWTASKBAR);
}

BOOL SetFullScreen(HWND window, bool flag) {
  if (window == nullptr) return 0;
  DWORD state = SHFS_SHOWSIPBUTTON;
  // The desktop simulation keeps the input-panel button on every page.
  if (flag && IniReadInt(u"Perix", u"Simulation", SettingsIniPath(), 0) == 0) state = SHFS_HIDESIPBUTTON;
  return SHFullScreen(window, state);
}

bool SetInputPanel(bool show) {
  SIPINFO info{};
  // The size must be set before the call, since it tells the shell which structure it is given.
  // Reading the state first keeps the other flags and fields unchanged when it is written back.
  info.cbSize = sizeof info;
  if (!SHSipInfo(SPI_GETSIPINFO, 0, &info, 0)) return false;
  if (show) {
    info.fdwFlags |= SIPF_ON;
  } else {
    info.fdwFlags &= ~SIPF_ON;
  }
  return SHSipInfo(SPI_SETSIPINFO, 0, &info, 0) != FALSE;
}

BOOL FitWindowToWorkArea(HWND window) {
  if (window == nullptr) return 0;
  RECT work{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return FALSE;
  return MoveWindow(window, 0, 0, work.right, work.bottom, TRUE);
}

bool ShowHelp(const WCHAR* topic) {
  std::u16string command_line = u"file:";
  if (topic != nullptr) command_line += topic;
  PROCESS_INFORMATION process{};
  // The command line is passed as a writable buffer, which CreateProcessW requires. Closing both
  // returned handles afterwards does not end the viewer.
  if (!CreateProcessW(u"peghelp.exe", command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                      &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool DrawTransparentStretched(const TransparentPicture& picture, HDC dc, const RECT& rect) {
  if (picture.colour == nullptr || picture.mask == nullptr || dc == nullptr) return false;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0 || picture.width <= 0 || picture.height <= 0) return false;

  HDC work_dc = CreateCompatibleDC(dc);
  HDC picture_dc = CreateCompatibleDC(dc);
  HBITMAP work = CreateCompatibleBitmap(dc, width, height);
  bool drawn = false;
  if (work_dc != nullptr && picture_dc != nullptr && work != nullptr) {
    HGDIOBJ old_work = SelectObject(work_dc, work);
    // The work bitmap starts as a copy of the target, so pixels the picture leaves alone come back
    // unchanged in the final copy.
    BitBlt(work_dc, 0, 0, width, height, dc, rect.left, rect.top, SRCCOPY);
    HGDIOBJ old_picture = SelectObject(picture_dc, picture.mask);
    // Keeps target bits where the mask is 0 and clears them where it is 1; the OR that follows
    // adds the colours. A target byte 0xC8 under mask 0xFF becomes 0 and then takes colour 0x40;
    // under mask 0 it stays 0xC8 only if the colour bitmap is black there.
    StretchBlt(work_dc, 0, 0, width, height, picture_dc, 0, 0, picture.width, picture.height, DSna);
    SelectObject(picture_dc, picture.colour);
    StretchBlt(work_dc, 0, 0, width, height, picture_dc, 0, 0, picture.width, picture.height, SRCPAINT);
    drawn = BitBlt(dc, rect.left, rect.top, width, height, work_dc, 0, 0, SRCCOPY) != FALSE;
    // The original objects go back first: a bitmap still selected into a DC cannot be deleted, and
    // the picture's bitmaps must outlive this DC.
    SelectObject(picture_dc, old_picture);
    SelectObject(work_dc, old_work);
  }
  if (work != nullptr) DeleteObject(work);
  if (picture_dc != nullptr) DeleteDC(picture_dc);
  if (work_dc != nullptr) DeleteDC(work_dc);
  return drawn;
}
