// The "ScrollBar" class (SBS_HORZ / SBS_VERT controls that send WM_HSCROLL / WM_VSCROLL to their parent with
// SB_LINE*, SB_PAGE*, SB_THUMBTRACK, SB_THUMBPOSITION and SB_ENDSCROLL) and the scroll-bar functions, which also
// keep the state of windows' own SB_HORZ / SB_VERT bars.
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/controls/control_support.h"
#include "platform/controls/controls.h"
#include "platform/controls/system_classes.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/rects.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace platform {
namespace {

struct ScrollBarState {
  ScrollState bar;
  bool dragging = false;
  int drag_origin = 0;      // mouse offset along the bar where the drag started
  int drag_start_pos = 0;
  bool visible = true;
};

bool Vertical(HWND hwnd) { return Style(hwnd) & SBS_VERT; }

int Length(HWND hwnd, int& breadth) {
  RECT client{};
  GetClientRect(hwnd, &client);
  breadth = Vertical(hwnd) ? client.right : client.bottom;
  return Vertical(hwnd) ? client.bottom : client.right;
}

int Arrow(HWND hwnd) {
  int breadth = 0;
  const int length = Length(hwnd, breadth);
  return std::min(breadth, length / 2);
}

void Send(HWND hwnd, WORD code, int pos) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  SendMessageW(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
               reinterpret_cast<LPARAM>(hwnd));
}

int Along(HWND hwnd, LPARAM l_param) { return Vertical(hwnd) ? GET_Y_LPARAM(l_param) : GET_X_LPARAM(l_param); }

// Applies a SCROLLINFO to a bar's state; returns the new position.
int Apply(ScrollState& bar, const SCROLLINFO& info) {
  if (info.fMask & SIF_RANGE) {
    bar.min = info.nMin;
    bar.max = std::max(info.nMax, info.nMin);
  }
  if (info.fMask & SIF_PAGE) {
    const long long range = static_cast<long long>(bar.max) - bar.min + 1;
    bar.page = static_cast<UINT>(std::min<long long>(info.nPage, range));
  }
  if (info.fMask & SIF_POS) bar.pos = info.nPos;
  bar.pos = ClampScrollPos(bar, bar.pos);
  return bar.pos;
}

void Fill(const ScrollState& bar, SCROLLINFO& info) {
  if (info.fMask & SIF_RANGE) {
    info.nMin = bar.min;
    info.nMax = bar.max;
  }
  if (info.fMask & SIF_PAGE) info.nPage = bar.page;
  if (info.fMask & SIF_POS) info.nPos = bar.pos;
  if (info.fMask & SIF_TRACKPOS) info.nTrackPos = bar.tracking ? bar.track_pos : bar.pos;
}

void Paint(HWND hwnd, ScrollBarState* s) {
  ControlPaint paint(hwnd);
  ControlColor(hwnd, paint.Dc(), WM_CTLCOLORSCROLLBAR);
  const long long range = static_cast<long long>(s->bar.max) - s->bar.min;
  DrawScrollBar(paint.Dc(), paint.Client(), Vertical(hwnd), s->bar,
                IsWindowEnabled(hwnd) && range > 0 && static_cast<long long>(s->bar.page) <= range);
}

void OnKey(HWND hwnd, int key) {
  const bool vertical = Vertical(hwnd);
  WORD code = 0xFFFF;
  switch (key) {
    case VK_UP: code = vertical ? SB_LINEUP : 0xFFFF; break;
    case VK_DOWN: code = vertical ? SB_LINEDOWN : 0xFFFF; break;
    case VK_LEFT: code = vertical ? 0xFFFF : SB_LINELEFT; break;
    case VK_RIGHT: code = vertical ? 0xFFFF : SB_LINERIGHT; break;
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_HOME: code = SB_TOP; break;
    case VK_END: code = SB_BOTTOM; break;
    default: break;
  }
  if (code == 0xFFFF) return;
  Send(hwnd, code, 0);
  if (IsWindow(hwnd)) Send(hwnd, SB_ENDSCROLL, 0);
}

}  // namespace

LRESULT ScrollBarProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  LRESULT common = 0;
  if (CommonControlMessage<ScrollBarState>(hwnd, message, w_param, l_param, common)) return common;
  ScrollBarState* s = ControlState<ScrollBarState>(hwnd);
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (Style(hwnd) & WS_TABSTOP) SetFocus(hwnd);
      int breadth = 0;
      const int length = Length(hwnd, breadth);
      const int offset = Along(hwnd, l_param);
      const WORD part = ScrollHitTest(s->bar, length, Arrow(hwnd), offset);
      if (part == SB_THUMBTRACK) {
        s->dragging = true;
        s->drag_origin = offset;
        s->drag_start_pos = s->bar.pos;
        s->bar.tracking = true;
        s->bar.track_pos = s->bar.pos;
        SetCapture(hwnd);
        return 0;
      }
      Send(hwnd, part, 0);
      if (IsWindow(hwnd)) Send(hwnd, SB_ENDSCROLL, 0);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->dragging) {
        int breadth = 0;
        const int length = Length(hwnd, breadth);
        const int pos =
            ScrollPosFromDrag(s->bar, length, Arrow(hwnd), s->drag_start_pos, Along(hwnd, l_param) - s->drag_origin);
        if (pos != s->bar.track_pos) {
          s->bar.track_pos = pos;
          InvalidateRect(hwnd, nullptr, FALSE);
          Send(hwnd, SB_THUMBTRACK, pos);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->dragging) {
        const int pos = s->bar.track_pos;
        s->dragging = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        s->bar.tracking = false;
        Send(hwnd, SB_THUMBPOSITION, pos);
        if (IsWindow(hwnd)) Send(hwnd, SB_ENDSCROLL, 0);
        if (IsWindow(hwnd)) InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_CAPTURECHANGED:
      if (s->dragging) {
        s->dragging = false;
        s->bar.tracking = false;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_KEYDOWN:
      OnKey(hwnd, static_cast<int>(w_param));
      return 0;
    case SBM_SETPOS: {
      const int old = s->bar.pos;
      s->bar.pos = ClampScrollPos(s->bar, static_cast<int>(w_param));
      if (l_param) InvalidateRect(hwnd, nullptr, FALSE);
      return old;
    }
    case SBM_GETPOS:
      return s->bar.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      const int old = s->bar.pos;
      s->bar.min = static_cast<int>(w_param);
      s->bar.max = std::max(static_cast<int>(l_param), s->bar.min);
      s->bar.pos = ClampScrollPos(s->bar, s->bar.pos);
      if (message == SBM_SETRANGEREDRAW) InvalidateRect(hwnd, nullptr, FALSE);
      return old;
    }
    case SBM_GETRANGE:
      if (w_param) *reinterpret_cast<LPINT>(w_param) = s->bar.min;
      if (l_param) *reinterpret_cast<LPINT>(l_param) = s->bar.max;
      return 0;
    case SBM_SETSCROLLINFO: {
      const SCROLLINFO* info = reinterpret_cast<const SCROLLINFO*>(l_param);
      if (!info) return s->bar.pos;
      const int pos = Apply(s->bar, *info);
      if (w_param) InvalidateRect(hwnd, nullptr, FALSE);
      return pos;
    }
    case SBM_GETSCROLLINFO: {
      SCROLLINFO* info = reinterpret_cast<SCROLLINFO*>(l_param);
      if (!info) return FALSE;
      Fill(s->bar, *info);
      return TRUE;
    }
    default:
      return DefWindowProcW(hwnd, message, w_param, l_param);
  }
}

namespace {

// The state of windows' own bars, by window and bar. Entries of destroyed windows are dropped when the table is
// next changed.
struct WindowBars {
  ScrollState bars[2];
  bool shown[2] = {true, true};
};

std::mutex& BarsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<HWND, WindowBars>& Bars() {
  static std::map<HWND, WindowBars> bars;
  return bars;
}

WindowBars& BarsOf(HWND hwnd) {
  auto& bars = Bars();
  for (auto it = bars.begin(); it != bars.end();) {
    if (it->first != hwnd && !IsWindow(it->first)) {
      it = bars.erase(it);
    } else {
      ++it;
    }
  }
  return bars[hwnd];
}

bool IsControl(HWND hwnd, int bar) { return bar == SB_CTL && IsWindow(hwnd); }

}  // namespace

}  // namespace platform

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!info || !IsWindow(hwnd)) return 0;
  if (bar == SB_CTL) return static_cast<int>(SendMessageW(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
  if (bar != SB_HORZ && bar != SB_VERT) return 0;
  std::lock_guard guard(platform::BarsMutex());
  return platform::Apply(platform::BarsOf(hwnd).bars[bar], *info);
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!info || !IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL) return static_cast<BOOL>(SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
  if (bar != SB_HORZ && bar != SB_VERT) return FALSE;
  std::lock_guard guard(platform::BarsMutex());
  platform::Fill(platform::BarsOf(hwnd).bars[bar], *info);
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  if (platform::IsControl(hwnd, bar)) return static_cast<int>(SendMessageW(hwnd, SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(hwnd, bar, &info);
  const int old = info.nPos;
  info.nPos = pos;
  SetScrollInfo(hwnd, bar, &info, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hwnd, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min_pos, int max_pos, BOOL redraw) {
  if (platform::IsControl(hwnd, bar)) {
    SendMessageW(hwnd, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(min_pos), max_pos);
    return TRUE;
  }
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, min_pos, max_pos, 0, 0, 0};
  return SetScrollInfo(hwnd, bar, &info, redraw) >= 0 && IsWindow(hwnd);
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT min_pos, LPINT max_pos) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hwnd, bar, &info)) return FALSE;
  if (min_pos) *min_pos = info.nMin;
  if (max_pos) *max_pos = info.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL) {
    ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  std::lock_guard guard(platform::BarsMutex());
  platform::WindowBars& bars = platform::BarsOf(hwnd);
  if (bar == SB_HORZ || bar == SB_BOTH) bars.shown[SB_HORZ] = show != FALSE;
  if (bar == SB_VERT || bar == SB_BOTH) bars.shown[SB_VERT] = show != FALSE;
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (!IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL) EnableWindow(hwnd, arrows != 3);  // ESB_DISABLE_BOTH
  return TRUE;
}
