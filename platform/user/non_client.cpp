// The non-client area of windows: where the frame, the menu bar and the scroll bars sit, how the default
// procedure sizes the client area inside them (WM_NCCALCSIZE), draws them (WM_NCPAINT), says what lies under a
// point (WM_NCHITTEST) and answers presses on them (scroll-bar tracking, the menu bar).
#include <algorithm>

#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/rects.h"
#include "platform/user/input.h"
#include "platform/user/menu.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/scroll_bars.h"
#include "platform/user/system_colors.h"
#include "platform/user/window.h"
#include "platform/user/window_state.h"

namespace platform {

// Computes a window-relative layout from style bits and size, and bases sizing, painting,
// hit-testing and scroll-bar tracking on it, so that what is drawn and what can be clicked agree.
// NonClientLayoutOf reads the window record under the user lock and feeds LayoutNonClient, which
// peels border, menu bar, client edge and scroll bars off the window rectangle in that order; the
// rest is the client area. A press on a bar or the menu goes from NonClientButtonDown to the
// window as WM_SYSCOMMAND, from which NonClientSysCommand starts the tracking. No layout is kept
// between calls, so a changed style or size counts at the next one.
NonClientLayout LayoutNonClient(DWORD style, DWORD ex_style, bool has_menu, int width, int height) {
  NonClientLayout l;
  l.window = RECT{0, 0, std::max(width, 0), std::max(height, 0)};
  // Clamps right and bottom to the new left and top, so a window smaller than its frame yields an
  // empty rectangle, not an inverted one.
  auto shrink = [](RECT r, int left, int top, int right, int bottom) {
    r.left += left;
    r.top += top;
    r.right = std::max(r.left, r.right - right);
    r.bottom = std::max(r.top, r.bottom - bottom);
    return r;
  };
  l.border = (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) ? 1 : 0;
  l.inside_border = shrink(l.window, l.border, l.border, l.border, l.border);
  RECT r = l.inside_border;
  // Child windows have no menu bar: their menu parameter is their id.
  l.has_menu = has_menu && !(style & WS_CHILD);
  if (l.has_menu) {
    // The bar is cut at the bottom of a low window, which leaves an empty area below it.
    l.menu_bar = RECT{r.left, r.top, r.right, std::min(r.bottom, r.top + MenuBarHeight())};
    r.top = l.menu_bar.bottom;
  }
  l.edged = r;
  l.client_edge = (ex_style & WS_EX_CLIENTEDGE) ? 2 : 0;
  r = shrink(r, l.client_edge, l.client_edge, l.client_edge, l.client_edge);
  const int bar_width = GetSystemMetrics(SM_CXVSCROLL);
  const int bar_height = GetSystemMetrics(SM_CYHSCROLL);
  // Bars that do not fit are left out rather than drawn over the frame.
  l.has_vscroll = (style & WS_VSCROLL) && r.right - r.left >= bar_width;
  l.has_hscroll = (style & WS_HSCROLL) && r.bottom - r.top >= bar_height;
  if (l.has_vscroll) {
    // The vertical bar stops above the horizontal one, so has_hscroll must be known first. With
    // 16-pixel bars and an area of 1,1,199,99, the bars become 183,1,199,83 and 1,83,183,99, the
    // size box 183,83,199,99 and the client 1,1,183,83.
    l.vscroll = RECT{r.right - bar_width, r.top, r.right, r.bottom - (l.has_hscroll ? bar_height : 0)};
    r.right -= bar_width;
  }
  if (l.has_hscroll) {
    l.hscroll = RECT{r.left, r.bottom - bar_height, r.right, r.bottom};
    r.bottom -= bar_height;
  }
  if (l.has_vscroll && l.has_hscroll) {
    l.has_size_box = true;
    l.size_box = RECT{l.vscroll.left, l.hscroll.top, l.vscroll.right, l.hscroll.bottom};
  }
  l.client = r;
  return l;
}

// Returns false for an unknown window and leaves the layout untouched. A given size replaces the
// current one, which lets a size be laid out before the window has it.
bool NonClientLayoutOf(HWND hwnd, NonClientLayout& layout, POINT* window_origin_on_screen, const SIZE* size) {
  DWORD style = 0;
  DWORD ex_style = 0;
  HMENU menu = nullptr;
  int width = 0;
  int height = 0;
  {
    std::lock_guard guard(UserMutex());
    WindowRecord* w = FindRecord(hwnd);
    if (!w) return false;
    style = w->style;
    // Dropping the bits for such a class leaves the bars' space in the client area.
    if (w->cls->own_scroll_bars) style &= ~(WS_HSCROLL | WS_VSCROLL);
    ex_style = w->ex_style;
    // The id field holds the menu handle in a window that is not a child; IsMenu checks it below,
    // after the lock is released.
    if (!(style & WS_CHILD)) menu = reinterpret_cast<HMENU>(static_cast<uintptr_t>(w->id));
    width = size ? size->cx : w->window_rect.right - w->window_rect.left;
    height = size ? size->cy : w->window_rect.bottom - w->window_rect.top;
    if (window_origin_on_screen) *window_origin_on_screen = WindowOriginOnScreen(w);
  }
  layout = LayoutNonClient(style, ex_style, menu && IsMenu(menu), width, height);
  return true;
}

void NonClientCalcSize(HWND hwnd, RECT& rect) {
  // The proposed window rectangle may differ from the current one (a move or resize in progress).
  const SIZE size{rect.right - rect.left, rect.bottom - rect.top};
  NonClientLayout layout;
  if (!NonClientLayoutOf(hwnd, layout, nullptr, &size)) return;
  // The layout starts at 0,0, so the proposed corner is added back: a client of 1,1,199,99 in a
  // window at 10,20 becomes 11,21,209,119.
  rect = RECT{rect.left + layout.client.left, rect.top + layout.client.top, rect.left + layout.client.right,
              rect.top + layout.client.bottom};
}

namespace {

void DrawBar(HDC dc, HWND hwnd, int bar, const RECT& rect) {
  ScrollState state;
  if (!GetBarState(hwnd, bar, state)) return;
  DrawScrollBar(dc, rect, bar == SB_VERT, state, IsWindowEnabled(hwnd) != FALSE);
}

}  // namespace

void NonClientPaint(HWND hwnd) {
  NonClientLayout l;
  if (!NonClientLayoutOf(hwnd, l)) return;
  // The window DC has its origin at the window's top-left corner, so the layout rectangles are
  // used without an offset.
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  if (l.border > 0) FrameRect(dc, &l.window, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  if (l.has_menu) {
    DrawMenuBarItems(dc, l.menu_bar, GetMenu(hwnd), -1);
  }
  RECT ring = l.edged;
  // Each pass draws a frame one pixel thick and moves inward, so an edge of 2 gives two nested
  // rings.
  for (int i = 0; i < l.client_edge; ++i) {
    FrameRect(dc, &ring, GetSysColorBrush(COLOR_BTNSHADOW));
    InflateRect(&ring, -1, -1);
  }
  if (l.has_vscroll) DrawBar(dc, hwnd, SB_VERT, l.vscroll);
  if (l.has_hscroll) DrawBar(dc, hwnd, SB_HORZ, l.hscroll);
  if (l.has_size_box) FillRect(dc, &l.size_box, GetSysColorBrush(COLOR_BTNFACE));
  ReleaseDC(hwnd, dc);
}

void PaintWindowScrollBar(HWND hwnd, int bar) {
  if (!IsWindowVisible(hwnd)) return;
  NonClientLayout l;
  if (!NonClientLayoutOf(hwnd, l)) return;
  // A bar left out for lack of room must not be painted, even if its style bit is set.
  const bool shown = bar == SB_VERT ? l.has_vscroll : l.has_hscroll;
  if (!shown) return;
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  DrawBar(dc, hwnd, bar, bar == SB_VERT ? l.vscroll : l.hscroll);
  ReleaseDC(hwnd, dc);
}

LRESULT NonClientHitTest(HWND hwnd, POINT screen) {
  NonClientLayout l;
  POINT origin{};
  if (!NonClientLayoutOf(hwnd, l, &origin)) return HTNOWHERE;
  // Brings the screen point into the layout's window-relative coordinates.
  const POINT p{screen.x - origin.x, screen.y - origin.y};
  if (!PtInRect(&l.window, p)) return HTNOWHERE;
  if (PtInRect(&l.client, p)) return HTCLIENT;
  if (l.has_vscroll && PtInRect(&l.vscroll, p)) return HTVSCROLL;
  if (l.has_hscroll && PtInRect(&l.hscroll, p)) return HTHSCROLL;
  if (l.has_size_box && PtInRect(&l.size_box, p)) return HTSIZE;
  if (l.has_menu && PtInRect(&l.menu_bar, p)) return HTMENU;
  // Inside the window but outside inside_border means the point is on the border itself.
  if (!PtInRect(&l.inside_border, p)) {
    const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    if (!(style & WS_THICKFRAME)) return HTBORDER;
    // A sizing frame names its side, and its corners within a caption's height of them.
    const int corner = GetSystemMetrics(SM_CYCAPTION);
    const bool left = p.x < l.inside_border.left;
    const bool right = p.x >= l.inside_border.right;
    const bool top = p.y < l.inside_border.top;
    const bool bottom = p.y >= l.inside_border.bottom;
    const bool near_left = p.x < l.window.left + corner;
    const bool near_right = p.x >= l.window.right - corner;
    const bool near_top = p.y < l.window.top + corner;
    const bool near_bottom = p.y >= l.window.bottom - corner;
    // With a corner of 20 in a 200 by 100 window, 0,10 is HTTOPLEFT and 0,50 is HTLEFT. In a
    // window so small that corners overlap, the first match wins.
    if ((top && near_left) || (left && near_top)) return HTTOPLEFT;
    if ((top && near_right) || (right && near_top)) return HTTOPRIGHT;
    if ((bottom && near_left) || (left && near_bottom)) return HTBOTTOMLEFT;
    if ((bottom && near_right) || (right && near_bottom)) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    // Left and right are ruled out here, so the point is on the top or bottom edge.
    return top ? HTTOP : HTBOTTOM;
  }
  return HTBORDER;  // the client edge
}

// A double click counts as a press, so fast repeated clicks on a bar are not lost. False means
// that nothing was sent.
bool NonClientButtonDown(HWND hwnd, UINT message, WPARAM hit, LPARAM screen_point) {
  if (message != WM_NCLBUTTONDOWN && message != WM_NCLBUTTONDBLCLK) return false;
  switch (hit) {
    case HTVSCROLL: SendMessageW(hwnd, WM_SYSCOMMAND, SC_VSCROLL | HTVSCROLL, screen_point); return true;
    case HTHSCROLL: SendMessageW(hwnd, WM_SYSCOMMAND, SC_HSCROLL | HTHSCROLL, screen_point); return true;
    case HTMENU: SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU | HTMENU, screen_point); return true;
    default: return false;
  }
}

bool NonClientSysCommand(HWND hwnd, WPARAM command, LPARAM l_param) {
  // The low four bits carry the hit-test code and are masked off: SC_VSCROLL | HTVSCROLL is 0xF077
  // and gives 0xF070.
  const WPARAM kind = command & 0xFFF0;
  if (kind == SC_VSCROLL || kind == SC_HSCROLL) {
    const int bar = kind == SC_VSCROLL ? SB_VERT : SB_HORZ;
    NonClientLayout l;
    POINT origin{};
    if (!NonClientLayoutOf(hwnd, l, &origin)) return true;
    // The command counts as handled even when there is no such bar to track.
    if (!(bar == SB_VERT ? l.has_vscroll : l.has_hscroll)) return true;
    ScrollTrackTarget target;
    target.hwnd = hwnd;
    target.bar = bar;
    target.vertical = bar == SB_VERT;
    target.bar_rect = bar == SB_VERT ? l.vscroll : l.hscroll;
    // Moves the bar to screen coordinates, to match the point in l_param.
    OffsetRect(&target.bar_rect, origin.x, origin.y);
    target.notify = hwnd;
    // The macros sign-extend, so points left of or above the primary monitor stay negative.
    TrackScrollBar(target, POINT{GET_X_LPARAM(l_param), GET_Y_LPARAM(l_param)});
    return true;
  }
  if (kind == SC_MOUSEMENU) {
    TrackMenuBar(hwnd, true, POINT{GET_X_LPARAM(l_param), GET_Y_LPARAM(l_param)}, 0);
    return true;
  }
  if (kind == SC_KEYMENU) {
    // Keyboard access belongs to the top-level window with the menu bar, wherever the focus is.
    HWND top = hwnd;
    while ((static_cast<DWORD>(GetWindowLongW(top, GWL_STYLE)) & WS_CHILD) && GetParent(top)) top = GetParent(top);
    if (top != hwnd) {
      // Sent rather than tracked here, so the top-level window's own procedure sees the command
      // first.
      SendMessageW(top, WM_SYSCOMMAND, command, l_param);
      return true;
    }
    // Here l_param holds a character, not a point. Without a menu the command is still consumed.
    if (GetMenu(hwnd)) TrackMenuBar(hwnd, false, POINT{}, static_cast<WCHAR>(l_param));
    return true;
  }
  return false;
}

}  // namespace platform
