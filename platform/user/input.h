// Focus, activation, capture, the cursor, keyboard state, hot keys, accelerators, beeps and system metrics: the
// input side of the windowing layer that the programs' views, drag loops and shortcut keys rely on.
//
// Focus, activation and capture are process-wide here (Win32 keeps them per thread input state; the programs
// run all their windows on one UI thread, where both agree).
#pragma once

#include "platform/user/user_types.h"

// Focus: WM_KILLFOCUS (wParam = the new focus) to the old window, then WM_SETFOCUS (wParam = the old focus) to the
// new one. Setting the focus on a window of another top-level window activates that one first. A disabled or
// hidden window does not take the focus (returns NULL, nothing changes).
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// Activation of top-level windows: WM_ACTIVATE WA_INACTIVE to the old window (lParam = the new one), then
// WM_ACTIVATE WA_ACTIVE (or WA_CLICKACTIVE for a click) to the new one (lParam = the old one).
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();

// Capture: mouse input goes to the capturing window in its client coordinates. Taking or releasing the capture
// sends WM_CAPTURECHANGED (lParam = the new capture) to the window that loses it.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL ClipCursor(const RECT* rect);  // NULL lifts the clip; the cursor position is kept inside the clip.
BOOL GetClipCursor(LPRECT rect);   // The screen rectangle when no clip is set.
BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);
BOOL TrackMouseEvent(TRACKMOUSEEVENT* event);  // TME_LEAVE: WM_MOUSELEAVE when the mouse leaves the window.

// Cursors are state only: the host shows the arrow or the wait cursor accordingly. With a module, LoadCursor and
// LoadIcon first look for its RT_CURSOR / RT_ICON resource of that id or name, which holds a DIB like RT_BITMAP
// (icon and cursor groups are not read): the result is a bitmap-backed handle. Otherwise the id is a system one.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
int ShowCursor(BOOL show);  // Returns the display counter; the cursor shows while it is >= 0.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);

// Keyboard state. GetKeyState (and GetKeyboardState) answer as of the last key or mouse-button message the
// program took from its queue, like Win32: negative while the key is down, low bit toggled by each press.
// GetAsyncKeyState reads the live state from the host or the script driver: high bit while down, low bit when the
// key was pressed since the previous GetAsyncKeyState call for it (the call clears it).
SHORT GetKeyState(int virtual_key);
SHORT GetAsyncKeyState(int virtual_key);
BOOL GetKeyboardState(BYTE* state256);

// Hot keys: a key press matching a registration (modifiers exact) is posted as WM_HOTKEY (wParam = id,
// lParam = MAKELPARAM(modifiers, key)) to the registering window instead of WM_KEYDOWN.
BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtual_key);
BOOL UnregisterHotKey(HWND hwnd, int id);

// Accelerators. TranslateAccelerator sends WM_COMMAND (LOWORD = command, HIWORD = 1) to `hwnd` for a
// WM_KEYDOWN / WM_SYSKEYDOWN (FVIRTKEY entries, modifiers exact) or WM_CHAR (character entries) that matches, and
// returns TRUE; a disabled window translates nothing.
HACCEL CreateAcceleratorTableA(LPACCEL entries, int count);
HACCEL CreateAcceleratorTableW(LPACCEL entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
int CopyAcceleratorTableA(HACCEL table, LPACCEL entries, int count);
int CopyAcceleratorTableW(HACCEL table, LPACCEL entries, int count);
int TranslateAcceleratorA(HWND hwnd, HACCEL table, LPMSG msg);
int TranslateAcceleratorW(HWND hwnd, HACCEL table, LPMSG msg);

BOOL MessageBeep(UINT type);  // Recorded (platform::RecordedBeeps); the SDL2 host makes no sound.

// Metrics from the configured screen (platform::CurrentScreenMetrics: settings "screen.width" / "screen.height")
// and "screen.work_bottom" (pixels at the bottom of the screen kept free of the work area for a task bar;
// default 0).
int GetSystemMetrics(int index);
BOOL SystemParametersInfoA(UINT action, UINT param, PVOID data, UINT win_ini);
BOOL SystemParametersInfoW(UINT action, UINT param, PVOID data, UINT win_ini);

#include <vector>

namespace platform {

std::vector<UINT> RecordedBeeps();
void ClearRecordedBeeps();
// The screen size the layer works with.
SIZE ScreenSize();
RECT WorkArea();

}  // namespace platform
