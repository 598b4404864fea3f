// Scroll bars: the SB_ / SIF_ / SBM_ values and SCROLLINFO, the functions on a window's own bars (SB_HORZ /
// SB_VERT, drawn in its non-client area) and on "ScrollBar" controls (SB_CTL), and the one geometry, drawing and
// mouse-tracking implementation both kinds share. Views that scroll, the list-like controls and the scroll-bar
// control rely on it.
//
// A window's own bars follow Win32: WS_HSCROLL / WS_VSCROLL say whether a bar is shown and take SM_CYHSCROLL /
// SM_CXVSCROLL pixels from the client area (with a size box in the corner when both are shown). SetScrollInfo with
// SIF_RANGE or SIF_PAGE shows the bar when the new values let it scroll and hides it when they do not (with
// SIF_DISABLENOSCROLL it stays and is disabled instead). A press on a bar runs a tracking loop inside the
// window's DefWindowProc until the button comes up: arrows and the track send SB_LINE* / SB_PAGE* at once and
// again while held (first repeat after kScrollRepeatDelayMs, then every kScrollRepeatIntervalMs, on the layer's
// timers), the thumb sends SB_THUMBTRACK while it moves and SB_THUMBPOSITION where it is let go; every press
// ends with SB_ENDSCROLL. The window moves the bar itself (SetScrollInfo / SetScrollPos) in answer.
#pragma once

#include "platform/user/user_types.h"

// ---- Scroll bars ----
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;

constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINELEFT = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_LINERIGHT = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGELEFT = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_PAGERIGHT = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_LEFT = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_RIGHT = 7;
constexpr WORD SB_ENDSCROLL = 8;

constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;

constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

constexpr UINT SBM_SETPOS = 0x00E0;
constexpr UINT SBM_GETPOS = 0x00E1;
constexpr UINT SBM_SETRANGE = 0x00E2;
constexpr UINT SBM_GETRANGE = 0x00E3;
constexpr UINT SBM_SETRANGEREDRAW = 0x00E6;
constexpr UINT SBM_SETSCROLLINFO = 0x00E9;
constexpr UINT SBM_GETSCROLLINFO = 0x00EA;

struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;

constexpr UINT ESB_ENABLE_BOTH = 0x0000;
constexpr UINT ESB_DISABLE_LTUP = 0x0001;
constexpr UINT ESB_DISABLE_RTDN = 0x0002;
constexpr UINT ESB_DISABLE_BOTH = 0x0003;
constexpr UINT ESB_DISABLE_LEFT = ESB_DISABLE_LTUP;
constexpr UINT ESB_DISABLE_UP = ESB_DISABLE_LTUP;
constexpr UINT ESB_DISABLE_RIGHT = ESB_DISABLE_RTDN;
constexpr UINT ESB_DISABLE_DOWN = ESB_DISABLE_RTDN;
constexpr UINT SBM_ENABLE_ARROWS = 0x00E4;

// Return the position the bar has afterwards (SetScrollInfo) or had before (SetScrollPos); 0 for a window
// without such a bar. The position is clamped to nMin .. nMax - max(nPage - 1, 0); nPage is cut to the range.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int min_pos, int max_pos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, LPINT min_pos, LPINT max_pos);
// SB_BOTH shows or hides both bars of a window (changing its client area); SB_CTL shows or hides the control.
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
// ESB_ values; TRUE when the arrows' state changed.
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

namespace platform {

constexpr UINT kScrollRepeatDelayMs = 400;
constexpr UINT kScrollRepeatIntervalMs = 50;

// The values of one bar.
struct ScrollState {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int track_pos = 0;
  bool tracking = false;
  UINT disabled_arrows = ESB_ENABLE_BOTH;  // ESB_DISABLE_LTUP / ESB_DISABLE_RTDN
  WORD pressed = 0xFFFF;  // SB_LINEUP / SB_LINEDOWN while that arrow is held down
};

int ClampScrollPos(const ScrollState& s, int pos);
// Applies a SCROLLINFO (its fMask) to a bar; returns the new position.
int ApplyScrollInfo(ScrollState& s, const SCROLLINFO& info);
void FillScrollInfo(const ScrollState& s, SCROLLINFO& info);
// Whether the values let the bar scroll at all (a range wider than one page).
bool ScrollBarCanScroll(const ScrollState& s);
// Arrows at both ends of a bar `length` pixels long and `breadth` across: square, or halves of a short bar.
int ScrollArrowLength(int length, int breadth);
// Thumb start and length along the bar of `length` pixels, arrows of `arrow` pixels at both ends.
void ScrollThumb(const ScrollState& s, int length, int arrow, int& thumb_start, int& thumb_length);
// Hit test along the bar: SB_LINEUP, SB_PAGEUP, SB_THUMBTRACK (on the thumb), SB_PAGEDOWN, SB_LINEDOWN.
WORD ScrollHitTest(const ScrollState& s, int length, int arrow, int offset);
// Position for a thumb dragged `delta` pixels from where it was at `start_pos`.
int ScrollPosFromDrag(const ScrollState& s, int length, int arrow, int start_pos, int delta);
// Arrows, track and thumb (at the tracked position while the thumb is dragged). `enabled` false, values that do
// not scroll or both arrows disabled grey the whole bar.
void DrawScrollBar(HDC dc, const RECT& rect, bool vertical, const ScrollState& s, bool enabled);

// Windows of the class draw the bars WS_HSCROLL / WS_VSCROLL ask for themselves, inside their client area (the
// list box, combo box and tree view): the frame reserves no room for them. False when there is no such class.
bool SetClassDrawsOwnScrollBars(LPCWSTR class_name);

// The values of a window's bar (SB_HORZ, SB_VERT, or SB_CTL for a scroll-bar control's own), kept with the
// window; false when the window does not exist.
bool GetBarState(HWND hwnd, int bar, ScrollState& out);
bool SetBarState(HWND hwnd, int bar, const ScrollState& state);

// Where a bar is and what it reports to: `hwnd` is the window with the bar (the control, or the window whose
// non-client bar it is); `bar_rect` its screen rectangle; `notify` the window that gets WM_HSCROLL / WM_VSCROLL
// with lParam `control` (the control for SB_CTL, else NULL).
struct ScrollTrackTarget {
  HWND hwnd = nullptr;
  int bar = SB_VERT;
  bool vertical = true;
  RECT bar_rect{};
  HWND notify = nullptr;
  HWND control = nullptr;
};
// Runs the press on a bar at `screen` until the button comes up (see the header note). The bar's values are
// read with GetScrollInfo each step, so a window that moves its bar in answer sees the thumb follow.
void TrackScrollBar(const ScrollTrackTarget& target, POINT screen);

}  // namespace platform
