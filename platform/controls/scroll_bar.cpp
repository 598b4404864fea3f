// The "ScrollBar" class: SBS_HORZ / SBS_VERT controls that send WM_HSCROLL / WM_VSCROLL to their parent with
// SB_LINE*, SB_PAGE*, SB_THUMBTRACK, SB_THUMBPOSITION and SB_ENDSCROLL. Its values, drawing and mouse tracking are
// the windowing layer's, shared with windows' own bars (platform/user/scroll_bars.h); the SBM_ messages reach them.
#include <algorithm>

#include "platform/controls/control_support.h"
#include "platform/controls/controls.h"
#include "platform/controls/system_classes.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace platform {
namespace {

// The values live with the window (GetBarState); the control keeps nothing of its own.
struct ScrollBarControl {};

bool Vertical(HWND hwnd) { return Style(hwnd) & SBS_VERT; }

// This is a copy: changing it has no effect on the window until SetBarState stores it back, as
// Update does.
ScrollState Values(HWND hwnd) {
  ScrollState state;
  GetBarState(hwnd, SB_CTL, state);
  return state;
}

// Reports the code without touching the bar's values; moving the thumb is left to the parent. The
// bar's handle in lParam tells the parent this is a control, as a window's own bars send zero
// there.
void Send(HWND hwnd, WORD code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  SendMessageW(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(hwnd));
}

void Paint(HWND hwnd) {
  ControlPaint paint(hwnd);
  ControlColor(hwnd, paint.Dc(), WM_CTLCOLORSCROLLBAR);
  // The values are read afresh on each paint, so invalidating after SetBarState is enough to show
  // a change.
  DrawScrollBar(paint.Dc(), paint.Client(), Vertical(hwnd), Values(hwnd), IsWindowEnabled(hwnd) != FALSE);
}

void OnKey(HWND hwnd, int key) {
  const bool vertical = Vertical(hwnd);
  // 0xFFFF stands for "nothing to send". Arrow keys across the bar's direction keep it: VK_LEFT
  // sends SB_LINELEFT from a horizontal bar and nothing from a vertical one.
  WORD code = 0xFFFF;
  switch (key) {
    case VK_UP: code = vertical ? SB_LINEUP : 0xFFFF; break;
    case VK_DOWN: code = vertical ? SB_LINEDOWN : 0xFFFF; break;
    case VK_LEFT: code = vertical ? 0xFFFF : SB_LINELEFT; break;
    case VK_RIGHT: code = vertical ? 0xFFFF : SB_LINERIGHT; break;
    // These need no test of the direction, because the horizontal codes (SB_PAGELEFT, SB_LEFT and
    // so on) have the same values.
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_HOME: code = SB_TOP; break;
    case VK_END: code = SB_BOTTOM; break;
    default: break;
  }
  if (code == 0xFFFF) return;
  Send(hwnd, code);
  // The first message runs the parent's handler to its end, and that may destroy the bar.
  if (IsWindow(hwnd)) Send(hwnd, SB_ENDSCROLL);
}

// Changes the values and redraws when asked; returns the position before.
template <class Change>
int Update(HWND hwnd, bool redraw, Change change) {
  // The change works on the whole current state, so fields it leaves alone keep their values when
  // the state is stored back.
  ScrollState state = Values(hwnd);
  const int old = state.pos;
  change(state);
  SetBarState(hwnd, SB_CTL, state);
  if (redraw) InvalidateRect(hwnd, nullptr, FALSE);
  return old;
}

}  // namespace

LRESULT ScrollBarProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  LRESULT common = 0;
  if (CommonControlMessage<ScrollBarControl>(hwnd, message, w_param, l_param, common)) return common;
  switch (message) {
    case WM_GETDLGCODE:
      // Keeps a dialog from using the arrow keys to move the focus, so that they arrive at OnKey.
      return DLGC_WANTARROWS;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two quick presses arrives as a double click; it
    // must scroll like the first.
    case WM_LBUTTONDBLCLK: {
      if (Style(hwnd) & WS_TABSTOP) SetFocus(hwnd);
      ScrollTrackTarget target;
      target.hwnd = hwnd;
      target.bar = SB_CTL;
      target.vertical = Vertical(hwnd);
      GetWindowRect(hwnd, &target.bar_rect);
      target.notify = GetParent(hwnd);
      target.control = hwnd;
      POINT screen{GET_X_LPARAM(l_param), GET_Y_LPARAM(l_param)};
      // GetWindowRect gives screen coordinates, so the click has to match: with the client origin
      // at (100, 50), a click at (5, 8) becomes (105, 58).
      ClientToScreen(hwnd, &screen);
      TrackScrollBar(target, screen);
      return 0;
    }
    case WM_KEYDOWN:
      OnKey(hwnd, static_cast<int>(w_param));
      return 0;
    case SBM_SETPOS:
      return Update(hwnd, l_param != 0,
                    [&](ScrollState& s) { s.pos = ClampScrollPos(s, static_cast<int>(w_param)); });
    case SBM_GETPOS:
      return Values(hwnd).pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
      return Update(hwnd, message == SBM_SETRANGEREDRAW, [&](ScrollState& s) {
        // The SIF_RANGE mask limits the change to the range; the zeros after it are not a new page
        // or position.
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, static_cast<int>(w_param), static_cast<int>(l_param), 0, 0, 0};
        ApplyScrollInfo(s, info);
      });
    case SBM_GETRANGE: {
      const ScrollState s = Values(hwnd);
      if (w_param) *reinterpret_cast<LPINT>(w_param) = s.min;
      if (l_param) *reinterpret_cast<LPINT>(l_param) = s.max;
      return 0;
    }
    case SBM_SETSCROLLINFO: {
      const SCROLLINFO* info = reinterpret_cast<const SCROLLINFO*>(l_param);
      if (!info) return Values(hwnd).pos;
      Update(hwnd, w_param != 0, [&](ScrollState& s) { ApplyScrollInfo(s, *info); });
      // Reads the position again because Update returns the one from before the change, while this
      // message answers with the resulting one.
      return Values(hwnd).pos;
    }
    case SBM_GETSCROLLINFO: {
      SCROLLINFO* info = reinterpret_cast<SCROLLINFO*>(l_param);
      if (!info) return FALSE;
      FillScrollInfo(Values(hwnd), *info);
      return TRUE;
    }
    case SBM_ENABLE_ARROWS: {
      // Bits other than the two arrow flags are dropped first, so they cannot make an unchanged
      // setting look new. Zero enables both arrows.
      const UINT arrows = static_cast<UINT>(w_param) & ESB_DISABLE_BOTH;
      const ScrollState s = Values(hwnd);
      if (s.disabled_arrows == arrows) return FALSE;
      Update(hwnd, true, [&](ScrollState& state) { state.disabled_arrows = arrows; });
      return TRUE;
    }
    default:
      return DefWindowProcW(hwnd, message, w_param, l_param);
  }
}

}  // namespace platform
