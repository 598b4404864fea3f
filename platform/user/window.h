// Window classes and windows: registration, creation and destruction, the window tree and z-order, geometry,
// styles, window data slots, texts, default and subclassed window procedures. Every window of the programs and
// the dialog manager and controls built on this layer go through these functions.
//
// Deliberate differences from Win32:
// - Window data (Get/SetWindowLong*, Get/SetClassLong*) is pointer-sized on this 64-bit host: each offset into
//   the cbWndExtra (cbClsExtra) bytes names its own pointer-sized slot, so an object pointer stored with
//   SetWindowLongPtr at an offset counted in 4-byte steps survives, and neighbouring offsets never overlap.
//   Valid offsets are 0 .. cbWndExtra - 4; others fail with ERROR_INVALID_INDEX. SetWindowLong stores its 32-bit
//   value sign-extended and GetWindowLong returns the low 32 bits; the bytes of a slot cannot be read piecewise.
// - The non-client area: WS_BORDER, WS_DLGFRAME and WS_THICKFRAME each leave a one-pixel frame around the window,
//   a top-level window's menu bar comes below it (menu.h), WS_EX_CLIENTEDGE leaves two more pixels inside, and the
//   standard scroll bars sit inside those (scroll_bars.h). Captions take no room: the SDL2 host shows the caption
//   as the host window's title, so WM_NCHITTEST never answers HTCAPTION.
// - Windows are owned by the thread that created them, like Win32. Calls from other threads are allowed for
//   everything that does not run a window procedure; messages cross threads through SendMessage/PostMessage.
#pragma once

#include "platform/kernel/errors.h"
#include "platform/user/user_types.h"

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_INVALID_INDEX = 1413;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;

// Classes. Names compare without regard to case. A class is found by name whatever hInstance is passed (every
// module of the process shares one class table). RegisterClass fails with 0 when the name is taken.
ATOM RegisterClassA(const WNDCLASSA* wc);
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE instance);
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR class_name, WNDCLASSA* wc);
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR class_name, WNDCLASSW* wc);
int GetClassNameA(HWND hwnd, LPSTR buffer, int size);
int GetClassNameW(HWND hwnd, LPWSTR buffer, int size);
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index);
ULONG_PTR GetClassLongPtrW(HWND hwnd, int index);
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value);
ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value);
DWORD GetClassLongA(HWND hwnd, int index);
DWORD GetClassLongW(HWND hwnd, int index);
DWORD SetClassLongA(HWND hwnd, int index, LONG value);
DWORD SetClassLongW(HWND hwnd, int index, LONG value);

// Creation. Messages sent inside the call, in this order: WM_NCCREATE (CREATESTRUCT, lpCreateParams first; it is
// the window's first message, since programs attach their window objects there, so WM_GETMINMAXINFO is not sent
// before it), WM_NCCALCSIZE, WM_CREATE (-1 fails the creation and destroys the window), WM_SIZE (client size) and
// WM_MOVE, then for WS_VISIBLE windows what ShowWindow sends (WM_SHOWWINDOW; activation of top-level windows).
// CW_USEDEFAULT as x puts a top-level window at the work area's origin; as width it sizes it to the work area.
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
inline HWND CreateWindowA(LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y, int width, int height,
                          HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExA(0, class_name, window_name, style, x, y, width, height, parent, menu, instance, param);
}
inline HWND CreateWindowW(LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                          int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExW(0, class_name, window_name, style, x, y, width, height, parent, menu, instance, param);
}
// Sends WM_DESTROY to the window, then to its children (parents before children, as Win32 does), then
// WM_NCDESTROY children first. Clears focus, capture and activation held by any destroyed window; owned pop-ups
// are destroyed first. A window may destroy itself from inside its own procedure. Only the thread that created
// the window may destroy it (another thread gets FALSE and ERROR_ACCESS_DENIED, as on Win32).
BOOL DestroyWindow(HWND hwnd);

BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);  // The window and all its ancestors carry WS_VISIBLE.
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int command);  // Returns whether the window was visible before.
BOOL EnableWindow(HWND hwnd, BOOL enable);  // Returns whether the window was disabled before.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD process_id);

// Geometry. Window rectangles of children are kept relative to the parent's client area; GetWindowRect reports
// screen coordinates. The desktop window's rectangles are the screen. Before the size of a top-level window that
// the user may resize (WS_THICKFRAME, or overlapped: neither WS_POPUP nor WS_CHILD) changes, and it is not
// minimised, SetWindowPos (and so MoveWindow and a maximise) sends WM_GETMINMAXINFO, then WM_WINDOWPOSCHANGING, and
// the new size is kept between ptMinTrackSize and ptMaxTrackSize. The layer adds no limits of its own: the message
// comes with ptMaxSize and ptMaxPosition set to the work area, ptMinTrackSize 0 x 0 and ptMaxTrackSize 32767 x 32767.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL BringWindowToTop(HWND hwnd);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL ClientToScreen(HWND hwnd, LPPOINT point);
BOOL ScreenToClient(HWND hwnd, LPPOINT point);
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
HWND WindowFromPoint(POINT screen_point);
HWND ChildWindowFromPoint(HWND parent, POINT client_point);

// The tree.
HWND GetParent(HWND hwnd);  // The parent of a child window, the owner of a pop-up.
HWND SetParent(HWND hwnd, HWND new_parent);  // NULL makes the window top-level.
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetTopWindow(HWND hwnd);
HWND GetDesktopWindow();
HWND GetDlgItem(HWND parent, int id);  // The first child in z-order with the id.
int GetDlgCtrlID(HWND hwnd);
int SetDlgCtrlID(HWND hwnd, int id);  // Returns the previous id.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM l_param);
BOOL EnumWindows(WNDENUMPROC callback, LPARAM l_param);
BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC callback, LPARAM l_param);
HWND FindWindowA(LPCSTR class_name, LPCSTR window_name);
HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name);

// Texts go through WM_SETTEXT / WM_GETTEXT / WM_GETTEXTLENGTH, which the default procedure answers from the
// window's stored text.
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextA(HWND hwnd, LPSTR buffer, int size);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size);
int GetWindowTextLengthA(HWND hwnd);
int GetWindowTextLengthW(HWND hwnd);

// Window data (see the header note on slot width).
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG GetWindowLongA(HWND hwnd, int index);
LONG GetWindowLongW(HWND hwnd, int index);
// GWL_WNDPROC through the 32-bit functions cannot carry a procedure pointer on this host: reading it returns the
// low 32 bits, and writing it fails with ERROR_INVALID_INDEX (use SetWindowLongPtr).
LONG SetWindowLongA(HWND hwnd, int index, LONG value);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);

// Window procedures. The A/W flavour of a window follows the registering function and the function that last
// replaced its procedure; text messages (WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH, WM_NCCREATE/WM_CREATE names)
// are converted between Windows-1252 and UTF-16 when a caller of the other flavour sends them.
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
// Default behaviours: WM_NCCREATE stores the creation text and accepts; WM_SETTEXT/WM_GETTEXT/WM_GETTEXTLENGTH
// use the stored text; WM_CLOSE destroys the window; WM_PAINT validates (BeginPaint/EndPaint); WM_ERASEBKGND
// fills the update area with the class brush and returns 1 (0 without a brush); WM_NCPAINT draws the frame, the
// menu bar and the scroll bars; WM_NCCALCSIZE insets the client area by them; WM_NCHITTEST names the part under
// the point (HTCLIENT, HTMENU, HTVSCROLL, HTHSCROLL, HTSIZE, HTBORDER or a sizing frame's side, HTNOWHERE);
// WM_NCLBUTTONDOWN on a bar or the menu sends WM_SYSCOMMAND SC_VSCROLL / SC_HSCROLL / SC_MOUSEMENU, whose default
// runs the bar's tracking or the menu loop; Alt or F10 released alone and WM_SYSCHAR send SC_KEYMENU;
// WM_CTLCOLOR* return the white brush with black text; WM_SETCURSOR sets the class cursor (the arrow outside the
// client area); WM_GETMINMAXINFO keeps the defaults; WM_SHOWWINDOW, other keys and mouse do nothing;
// WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE; WM_ACTIVATE with WA_ACTIVE/WA_CLICKACTIVE puts the focus on the window
// when it has none of its own; everything else returns 0.
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
