// Invalidation and painting: update regions per window, WM_PAINT / WM_ERASEBKGND / WM_NCPAINT, paint and window
// device contexts over the top-level window's surface. Views paint through BeginPaint/EndPaint and draw outside
// WM_PAINT through GetDC.
//
// The paint DC of BeginPaint is clipped to the window's update region (its clip box is the region's box).
// Invalidating a window without WS_CLIPCHILDREN also invalidates the overlapped parts of its visible children,
// because the parent's painting covers them; a WS_CLIPCHILDREN parent's DCs exclude its visible children.
#pragma once

#include "platform/user/user_types.h"

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);  // NULL hwnd: every top-level window.
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL ValidateRgn(HWND hwnd, HRGN region);
BOOL UpdateWindow(HWND hwnd);  // Sends WM_PAINT now when the window has an update region (children too).
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
BOOL LockWindowUpdate(HWND hwnd);  // Accepted and ignored: painting is never deferred here.

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// GetDC(NULL) is the screen: drawing on it lands in no window. Window DCs draw into the top-level window's
// surface at the window's place, clipped to it and its ancestors; they are thread-safe as the surface is.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
HWND WindowFromDC(HDC dc);
