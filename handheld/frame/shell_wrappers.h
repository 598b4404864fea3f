// The handheld program's calls into its shell: task bar and input-panel button, the soft input panel, fitting a
// window to the work area, the help viewer, and the stretched transparent draw of skinned bitmaps. Pages, the main
// window, edit controls and bitmap buttons rely on them.
#pragma once

#include <string>

#include "display/transparent_picture.h"
#include "platform/gdi/gdi_types.h"
#include "platform/kernel/types.h"
#include "platform/user/user_types.h"

// The full-screen call with SHFS_SHOWTASKBAR when `show` is set, SHFS_HIDETASKBAR otherwise; true when it
// returned 1.
bool SetShellFullScreen(HWND window, bool show);

// 0 for a null window (the shell is not called); otherwise the full-screen call's result with SHFS_HIDETASKBAR
// when `hide` is set, SHFS_SHOWTASKBAR otherwise.
BOOL ShowTaskBar(HWND window, bool hide);

// 0 for a null window. Otherwise the full-screen call's result with SHFS_SHOWSIPBUTTON, except that with `flag`
// set and no [Perix] Simulation in TX.ini (SettingsIniPath) the input-panel button is hidden (SHFS_HIDESIPBUTTON).
BOOL SetFullScreen(HWND window, bool flag);

// Shows or hides the soft input panel; false when its state could not be read or written.
bool SetInputPanel(bool show);

// 0 for a null window; otherwise moves the window to (0, 0) with the work area's right and bottom as its size
// and returns MoveWindow's result.
BOOL FitWindowToWorkArea(HWND window);

// Starts the help viewer "peghelp.exe" of the program folder with the command line "file:" + `topic` (a help
// file, "#" and an anchor). Nothing waits for it; false when it could not be started.
bool ShowHelp(const WCHAR* topic);

// Draws `picture` stretched into `rect` of `dc`, leaving the destination visible where the mask is transparent.
// Nothing is drawn (false) when either bitmap is missing, the picture or the rectangle is empty, or a temporary
// object cannot be made.
bool DrawTransparentStretched(const TransparentPicture& picture, HDC dc, const RECT& rect);
