// Scroll bars: the geometry, drawing and mouse tracking shared by windows' own bars and the scroll-bar control,
// the bars' values in the window records, and the SetScrollInfo family.
#include "platform/user/scroll_bars.h"

#include <algorithm>
#include <cstdint>

#include "platform/gdi/drawing.h"
#include "platform/gdi/rects.h"
#include "platform/user/classic_drawing.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/modal_hook.h"
#include "platform/user/paint.h"
#include "platform/user/system_colors.h"
#include "platform/user/window.h"
#include "platform/user/window_state.h"

namespace platform {

// Computes, draws and tracks scroll bars from a ScrollState, with the same geometry for window
// bars and the control. ScrollThumb turns range, page and position into pixels; drawing, hit
// testing and dragging build on it, so the picture and the clicks agree. States live in the window
// records and are read or changed under UserMutex, while messages and redraws follow after the
// lock. TrackScrollBar runs a modal loop for a press and notifies the target, and SetScrollInfo
// stores values and shows or hides the bar to match.
int ClampScrollPos(const ScrollState& s, int pos) {
  long long top = s.max;
  // The last page ends at the maximum, so with a maximum of 100 and a page of 10 the highest
  // position is 91.
  if (s.page > 0) top = static_cast<long long>(s.max) - static_cast<long long>(s.page) + 1;
  // Keeps the upper bound from falling below the lower one, which std::clamp requires.
  top = std::max<long long>(top, s.min);
  return static_cast<int>(std::clamp<long long>(pos, s.min, top));
}

// Applies range, page and position in that order, because each is limited by the ones before it,
// and returns the position that results.
int ApplyScrollInfo(ScrollState& s, const SCROLLINFO& info) {
  if (info.fMask & SIF_RANGE) {
    s.min = info.nMin;
    // A maximum below the minimum collapses the range to the single value nMin.
    s.max = std::max(info.nMax, info.nMin);
  }
  if (info.fMask & SIF_PAGE) {
    const long long range = static_cast<long long>(s.max) - s.min + 1;
    // The page is at most the number of positions: a range of 0 to 99 turns a page of 200 into
    // 100.
    s.page = static_cast<UINT>(std::min<long long>(info.nPage, range));
  } else if (info.fMask & SIF_RANGE) {
    // A narrower range without a new page may leave the old page too large, so it is cut to fit.
    const long long range = static_cast<long long>(s.max) - s.min + 1;
    s.page = static_cast<UINT>(std::min<long long>(s.page, range));
  }
  if (info.fMask & SIF_POS) s.pos = info.nPos;
  // Clamped even when no position was given, since a new range or page may have put the old one
  // out of bounds.
  s.pos = ClampScrollPos(s, s.pos);
  return s.pos;
}

void FillScrollInfo(const ScrollState& s, SCROLLINFO& info) {
  if (info.fMask & SIF_RANGE) {
    info.nMin = s.min;
    info.nMax = s.max;
  }
  if (info.fMask & SIF_PAGE) info.nPage = s.page;
  if (info.fMask & SIF_POS) info.nPos = s.pos;
  // Outside a drag there is no separate track position, so the ordinary one is reported.
  if (info.fMask & SIF_TRACKPOS) info.nTrackPos = s.tracking ? s.track_pos : s.pos;
}

// The range here is one less than the number of positions. For 0 to 99 a page of 99 can still move
// between 0 and 1, while a page of 100 shows everything.
bool ScrollBarCanScroll(const ScrollState& s) {
  const long long range = static_cast<long long>(s.max) - s.min;
  return range > 0 && static_cast<long long>(s.page) <= range;
}

// Arrows are as long as the bar is broad, but two of them never exceed its length: a bar 20 long
// and 16 broad gets arrows of 10.
int ScrollArrowLength(int length, int breadth) { return std::max(std::min(breadth, length / 2), 0); }

// The start is measured from the bar's beginning, arrow included. For 0 to 99, page 10, length 232
// and arrow 16, the track is 200 and the thumb 20; position 45 gives offset 45 * 180 / 90 = 90, so
// the thumb starts at 106.
void ScrollThumb(const ScrollState& s, int length, int arrow, int& thumb_start, int& thumb_length) {
  const int track = std::max(length - 2 * arrow, 0);
  const long long range = static_cast<long long>(s.max) - s.min + 1;
  if (range <= 0 || track <= 0) {
    thumb_start = arrow;
    thumb_length = 0;
    return;
  }
  thumb_length = s.page > 0 ? static_cast<int>(track * static_cast<long long>(s.page) / range) : arrow;
  // Keeps the thumb at 8 pixels or more, unless the track itself is shorter.
  thumb_length = std::clamp(thumb_length, std::min(8, track), track);
  // During a drag the thumb follows the pointer although the stored position has not changed.
  const int pos = s.tracking ? s.track_pos : s.pos;
  // A page of 0 counts as 1, so that the maximum position puts the thumb exactly at the end of the
  // track.
  const long long movable = range - std::max<long long>(s.page, 1);
  const int free_pixels = track - thumb_length;
  const int offset =
      movable > 0 ? static_cast<int>((pos - static_cast<long long>(s.min)) * free_pixels / movable) : 0;
  thumb_start = arrow + std::clamp(offset, 0, free_pixels);
}

// The offset runs from the bar's beginning along its length. The arrows are tested first, then the
// thumb splits the track. The result serves both as the notification code and as the identity of
// the pressed part.
WORD ScrollHitTest(const ScrollState& s, int length, int arrow, int offset) {
  if (offset < arrow) return SB_LINEUP;
  if (offset >= length - arrow) return SB_LINEDOWN;
  int start = 0;
  int size = 0;
  ScrollThumb(s, length, arrow, start, size);
  if (offset < start) return SB_PAGEUP;
  if (offset >= start + size) return SB_PAGEDOWN;
  return SB_THUMBTRACK;
}

// The reverse of ScrollThumb's mapping. With 180 free pixels and 90 movable positions, dragging by
// 30 pixels adds 15. The distance counts from where the press began, so rounding does not build up
// over many moves.
int ScrollPosFromDrag(const ScrollState& s, int length, int arrow, int start_pos, int delta) {
  int thumb_start = 0;
  int thumb_length = 0;
  ScrollThumb(s, length, arrow, thumb_start, thumb_length);
  // At least 1, because it is divided by below; a thumb that fills the track would otherwise make
  // it 0.
  const int free_pixels = std::max(length - 2 * arrow - thumb_length, 1);
  const long long movable = static_cast<long long>(s.max) - s.min + 1 - std::max<long long>(s.page, 1);
  const long long pos = start_pos + delta * movable / free_pixels;
  // Limited to the int range before the cast, then to the positions the bar allows.
  return ClampScrollPos(s, static_cast<int>(std::clamp<long long>(pos, INT32_MIN, INT32_MAX)));
}

void DrawScrollBar(HDC dc, const RECT& rect, bool vertical, const ScrollState& s, bool enabled) {
  const int length = vertical ? rect.bottom - rect.top : rect.right - rect.left;
  const int breadth = vertical ? rect.right - rect.left : rect.bottom - rect.top;
  if (length <= 0 || breadth <= 0) return;
  const int arrow = ScrollArrowLength(length, breadth);
  FillRect(dc, &rect, GetSysColorBrush(COLOR_SCROLLBAR));
  RECT first = rect;
  RECT second = rect;
  if (vertical) {
    first.bottom = rect.top + arrow;
    second.top = rect.bottom - arrow;
  } else {
    first.right = rect.left + arrow;
    second.left = rect.right - arrow;
  }
  // Both arrows disabled, a disabled bar or nothing to scroll all make the bar inactive: both
  // arrows are drawn grey and the thumb is left out.
  const bool active = enabled && ScrollBarCanScroll(s) && s.disabled_arrows != ESB_DISABLE_BOTH;
  const UINT first_state = (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) |
                           ((!active || (s.disabled_arrows & ESB_DISABLE_LTUP)) ? DFCS_INACTIVE : 0) |
                           (s.pressed == SB_LINEUP ? DFCS_PUSHED : 0);
  const UINT second_state = (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) |
                            ((!active || (s.disabled_arrows & ESB_DISABLE_RTDN)) ? DFCS_INACTIVE : 0) |
                            (s.pressed == SB_LINEDOWN ? DFCS_PUSHED : 0);
  DrawFrameControl(dc, &first, DFC_SCROLL, first_state);
  DrawFrameControl(dc, &second, DFC_SCROLL, second_state);
  if (!active) return;
  int start = 0;
  int size = 0;
  ScrollThumb(s, length, arrow, start, size);
  if (size <= 0) return;
  RECT thumb = rect;
  if (vertical) {
    thumb.top = rect.top + start;
    thumb.bottom = thumb.top + size;
  } else {
    thumb.left = rect.left + start;
    thumb.right = thumb.left + size;
  }
  DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
}

namespace {

// The value is used as an index into a record's scroll array, so SB_BOTH and anything unknown has
// to be refused first.
bool ValidBar(int bar) { return bar == SB_HORZ || bar == SB_VERT || bar == SB_CTL; }

// Meaningful for the two window bars; SetScrollInfo has dealt with SB_CTL before it asks.
DWORD StyleBit(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

// Copies the state out under the lock, so the caller works on a snapshot and reads again when a
// handler may have changed it.
bool ReadState(HWND hwnd, int bar, ScrollState& out, bool* window_enabled = nullptr) {
  if (!ValidBar(bar)) return false;
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  if (!w) return false;
  out = w->scroll[bar];
  if (window_enabled) *window_enabled = !(w->style & WS_DISABLED);
  return true;
}

// The change runs with the user lock held, so it should just edit the state; callers redraw and
// send messages after it returns.
template <class Change>
bool ChangeState(HWND hwnd, int bar, Change change) {
  if (!ValidBar(bar)) return false;
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  if (!w) return false;
  change(w->scroll[bar]);
  return true;
}

void RedrawBar(HWND hwnd, int bar) {
  // The control is a window of its own and repaints through WM_PAINT, whereas a window's own bar
  // is drawn directly.
  if (bar == SB_CTL) {
    InvalidateRect(hwnd, nullptr, FALSE);
  } else {
    PaintWindowScrollBar(hwnd, bar);
  }
}

// Shows or hides window bars by their style bits; a change recomputes the frame and the client area.
void SetBarsShown(HWND hwnd, DWORD bits, bool show) {
  bool changed = false;
  {
    std::lock_guard guard(UserMutex());
    WindowRecord* w = FindRecord(hwnd);
    if (!w) return;
    const DWORD style = show ? (w->style | bits) : (w->style & ~bits);
    changed = style != w->style;
    w->style = style;
    if (style & WS_VISIBLE) WindowShown();
  }
  if (changed) {
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
}

}  // namespace

bool GetBarState(HWND hwnd, int bar, ScrollState& out) { return ReadState(hwnd, bar, out); }

bool SetClassDrawsOwnScrollBars(LPCWSTR class_name) {
  std::shared_ptr<WindowClassRecord> cls = FindClassW(class_name);
  if (!cls) return false;
  std::lock_guard guard(UserMutex());
  // Set on the shared class record, so it concerns the class as a whole and not one window.
  cls->own_scroll_bars = true;
  return true;
}

bool SetBarState(HWND hwnd, int bar, const ScrollState& state) {
  // Replaces the whole state without the limits ApplyScrollInfo enforces, so the caller has to
  // pass consistent values.
  return ChangeState(hwnd, bar, [&](ScrollState& s) { s = state; });
}

// Handles one press on a bar from button down to release and returns when it is over. Points and
// the bar rectangle are in screen coordinates. Handlers of the messages sent may change the values
// or destroy windows, so the state is read afresh and window handles are rechecked along the way.
void TrackScrollBar(const ScrollTrackTarget& target, POINT screen) {
  HWND hwnd = target.hwnd;
  ScrollState state;
  bool enabled = false;
  if (!ReadState(hwnd, target.bar, state, &enabled)) return;
  const RECT& r = target.bar_rect;
  const int length = target.vertical ? r.bottom - r.top : r.right - r.left;
  const int breadth = target.vertical ? r.right - r.left : r.bottom - r.top;
  const int arrow = ScrollArrowLength(length, breadth);
  auto along = [&](POINT p) { return target.vertical ? p.y - r.top : p.x - r.left; };
  // A disabled bar, or one whose values do not let it scroll, takes no clicks.
  if (!enabled || !ScrollBarCanScroll(state) || state.disabled_arrows == ESB_DISABLE_BOTH) return;
  const WORD part = ScrollHitTest(state, length, arrow, along(screen));
  if ((part == SB_LINEUP && (state.disabled_arrows & ESB_DISABLE_LTUP)) ||
      (part == SB_LINEDOWN && (state.disabled_arrows & ESB_DISABLE_RTDN))) {
    return;
  }
  const UINT message = target.vertical ? WM_VSCROLL : WM_HSCROLL;
  // The message has room for 16 bits of position, so 70000 arrives as 4464. During a drag the full
  // value is available through SIF_TRACKPOS. The target is checked each time because an earlier
  // message may have destroyed it.
  auto send = [&](WORD code, int pos) {
    if (IsWindow(target.notify)) {
      SendMessageW(target.notify, message, MAKEWPARAM(code, static_cast<WORD>(pos)),
                   reinterpret_cast<LPARAM>(target.control));
    }
  };
  const bool thumb = part == SB_THUMBTRACK;
  const int drag_origin = along(screen);
  const int start_pos = state.pos;
  SetCapture(hwnd);
  UINT_PTR timer = 0;
  if (thumb) {
    ChangeState(hwnd, target.bar, [&](ScrollState& s) {
      // Starting from the present position keeps the thumb in place until the pointer moves.
      s.tracking = true;
      s.track_pos = s.pos;
    });
    RedrawBar(hwnd, target.bar);
  } else {
    ChangeState(hwnd, target.bar, [&](ScrollState& s) { s.pressed = part; });
    RedrawBar(hwnd, target.bar);
    // The first step is sent at once; the timer then waits the initial delay before repeating, so
    // a short click scrolls once.
    send(part, 0);
    timer = SetTimer(nullptr, 0, kScrollRepeatDelayMs, nullptr);
  }
  POINT cursor = screen;
  for (;;) {
    // Losing the capture or the window ends the press just as releasing the button does.
    if (!IsWindow(hwnd) || GetCapture() != hwnd) break;
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Sleeps until a message arrives unless the hook returns true, in which case the queue is
      // polled again.
      if (!RunModalLoopHook(hwnd)) WaitMessage();
      continue;
    }
    if (msg.message == WM_QUIT) {
      // Posted again so that the message loop outside this one also sees the quit.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (msg.message == WM_TIMER && !msg.hwnd && timer && msg.wParam == timer) {
      // Replaces the initial delay, and after that the previous timer, with one at the repeat
      // interval.
      KillTimer(nullptr, timer);
      timer = SetTimer(nullptr, 0, kScrollRepeatIntervalMs, nullptr);
      // Repeats while the press stays on its part: a page press stops when the thumb reaches the pointer.
      ScrollState now;
      if (ReadState(hwnd, target.bar, now) && PtInRect(&r, cursor) &&
          ScrollHitTest(now, length, arrow, along(cursor)) == part) {
        send(part, 0);
      }
      continue;
    }
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
      POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      // Mouse positions are relative to the window that got the message, except for the wheel,
      // which already reports screen coordinates.
      if (msg.message != WM_MOUSEWHEEL) ClientToScreen(msg.hwnd, &p);
      cursor = p;
      if (msg.message == WM_MOUSEMOVE) {
        if (thumb) {
          ScrollState now;
          if (!ReadState(hwnd, target.bar, now)) break;
          const int pos = ScrollPosFromDrag(now, length, arrow, start_pos, along(p) - drag_origin);
          // Several pixels can map to one position, so a notification goes out just when the
          // position differs.
          if (pos != now.track_pos) {
            // Only the track position changes here; the stored position waits for the program to
            // set it.
            ChangeState(hwnd, target.bar, [&](ScrollState& s) { s.track_pos = pos; });
            RedrawBar(hwnd, target.bar);
            send(SB_THUMBTRACK, pos);
          }
        } else if (part == SB_LINEUP || part == SB_LINEDOWN) {
          ScrollState now;
          if (!ReadState(hwnd, target.bar, now)) break;
          // 0xFFFF stands for no pressed part. An arrow pops up when the pointer slides off it and
          // goes down again when it returns.
          const WORD pressed =
              (PtInRect(&r, p) && ScrollHitTest(now, length, arrow, along(p)) == part) ? part : WORD{0xFFFF};
          if (pressed != now.pressed) {
            ChangeState(hwnd, target.bar, [&](ScrollState& s) { s.pressed = pressed; });
            RedrawBar(hwnd, target.bar);
          }
        }
      } else if (msg.message == WM_LBUTTONUP) {
        break;
      }
      continue;  // other buttons are ignored while the bar is pressed
    }
    // Keyboard messages are dropped during the press, while the remaining ones below are
    // dispatched so that painting and timers go on.
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (timer) KillTimer(nullptr, timer);
  int final_pos = 0;
  // The track position is saved before tracking ends. From then on the thumb is placed by the
  // stored position again, so it springs back unless the program has set a new one by the final
  // redraw.
  ChangeState(hwnd, target.bar, [&](ScrollState& s) {
    final_pos = s.track_pos;
    s.tracking = false;
    s.pressed = 0xFFFF;
  });
  if (GetCapture() == hwnd) ReleaseCapture();
  if (thumb) send(SB_THUMBPOSITION, final_pos);
  send(SB_ENDSCROLL, 0);
  if (IsWindow(hwnd)) RedrawBar(hwnd, target.bar);
}

}  // namespace platform

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!info || !IsWindow(hwnd)) return 0;
  if (bar == SB_CTL) {
    // The control answers for itself through its window procedure; from here on just the two
    // window bars remain.
    return static_cast<int>(SendMessageW(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
  }
  if (bar != SB_HORZ && bar != SB_VERT) return 0;
  int pos = 0;
  bool shown = false;
  bool want_shown = false;
  {
    std::lock_guard guard(platform::UserMutex());
    platform::WindowRecord* w = platform::FindRecord(hwnd);
    if (!w) return 0;
    platform::ScrollState& s = w->scroll[bar];
    pos = platform::ApplyScrollInfo(s, *info);
    shown = (w->style & platform::StyleBit(bar)) != 0;
    want_shown = shown;
    // A call that sets just the position never shows or hides the bar.
    if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
      const bool can_scroll = platform::ScrollBarCanScroll(s);
      if (info->fMask & SIF_DISABLENOSCROLL) {
        // With SIF_DISABLENOSCROLL a bar with nothing to scroll stays visible but greyed. Without
        // it the bar is hidden, as for a range of 0 to 9 with a page of 10.
        s.disabled_arrows = can_scroll ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
        want_shown = true;
      } else {
        want_shown = can_scroll;
      }
    }
  }
  // Showing or hiding goes through a frame change, so the bar is painted directly only when its
  // visibility stays the same. Both happen after the lock is released.
  if (want_shown != shown) {
    platform::SetBarsShown(hwnd, platform::StyleBit(bar), want_shown);
  } else if (redraw) {
    platform::PaintWindowScrollBar(hwnd, bar);
  }
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!info || !IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL) {
    return static_cast<BOOL>(SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
  }
  if (bar != SB_HORZ && bar != SB_VERT) return FALSE;
  platform::ScrollState state;
  if (!platform::ReadState(hwnd, bar, state)) return FALSE;
  platform::FillScrollInfo(state, *info);
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  if (bar == SB_CTL && IsWindow(hwnd)) {
    return static_cast<int>(SendMessageW(hwnd, SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
  }
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hwnd, bar, &info)) return 0;
  const int old = info.nPos;
  info.nPos = pos;
  SetScrollInfo(hwnd, bar, &info, redraw);
  // Returns the position from before the call, unlike SetScrollInfo, which returns the new one.
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  // A result of 0 can be a real position or a failure.
  return GetScrollInfo(hwnd, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min_pos, int max_pos, BOOL redraw) {
  if (!IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL) {
    SendMessageW(hwnd, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(min_pos), max_pos);
    return TRUE;
  }
  if (bar != SB_HORZ && bar != SB_VERT) return FALSE;
  // With just SIF_RANGE set, the page and position are kept but cut to the new range, and the bar
  // may appear or vanish.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, min_pos, max_pos, 0, 0, 0};
  SetScrollInfo(hwnd, bar, &info, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT min_pos, LPINT max_pos) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hwnd, bar, &info)) return FALSE;
  // Either pointer may be null, and on failure neither target is written.
  if (min_pos) *min_pos = info.nMin;
  if (max_pos) *max_pos = info.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return FALSE;
  switch (bar) {
    case SB_CTL: ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE); return TRUE;
    case SB_HORZ: platform::SetBarsShown(hwnd, WS_HSCROLL, show != FALSE); return TRUE;
    case SB_VERT: platform::SetBarsShown(hwnd, WS_VSCROLL, show != FALSE); return TRUE;
    // Both bits go in one call, so the frame is recomputed once.
    case SB_BOTH: platform::SetBarsShown(hwnd, WS_HSCROLL | WS_VSCROLL, show != FALSE); return TRUE;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (!IsWindow(hwnd)) return FALSE;
  // Keeps just the two arrow bits; 0 enables both arrows.
  arrows &= ESB_DISABLE_BOTH;
  if (bar == SB_CTL) return static_cast<BOOL>(SendMessageW(hwnd, SBM_ENABLE_ARROWS, arrows, 0));
  bool changed = false;
  for (int which : {SB_HORZ, SB_VERT}) {
    if (bar != SB_BOTH && static_cast<int>(bar) != which) continue;
    platform::ChangeState(hwnd, which, [&](platform::ScrollState& s) {
      // Collected over the chosen bars, so with SB_BOTH one differing bar is enough for TRUE.
      changed = changed || s.disabled_arrows != arrows;
      s.disabled_arrows = arrows;
    });
    platform::PaintWindowScrollBar(hwnd, which);
  }
  return changed ? TRUE : FALSE;
}
