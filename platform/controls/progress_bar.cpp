// The progress bar ("msctls_progress32"): range, position, step, bar and background colours, drawn as blocks or
// smooth (PBS_SMOOTH), horizontal or vertical.
#include <algorithm>

#include "platform/controls/control_support.h"
#include "platform/controls/controls.h"
#include "platform/controls/system_classes.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/rects.h"
#include "platform/user/paint.h"
#include "platform/user/system_colors.h"
#include "platform/user/window.h"

namespace platform {
namespace {

struct ProgressState {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
  COLORREF bar = CLR_DEFAULT;
  COLORREF background = CLR_DEFAULT;
};

void Redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

int Clamp(const ProgressState* s, long long pos) {
  return static_cast<int>(std::clamp<long long>(pos, s->low, std::max(s->high, s->low)));
}

// The bar's inside: the client area less the sunken edge.
RECT BarRect(HWND hwnd) {
  RECT rect{};
  GetClientRect(hwnd, &rect);
  InflateRect(&rect, -2, -2);
  return rect;
}

// How many pixels of the bar are filled; -1 when nothing is filled for want of a range or a size.
int FilledPixels(DWORD style, const ProgressState* s, const RECT& rect) {
  const long long range = static_cast<long long>(s->high) - s->low;
  if (range <= 0 || rect.right <= rect.left || rect.bottom <= rect.top) return -1;
  const int extent = (style & PBS_VERTICAL) ? rect.bottom - rect.top : rect.right - rect.left;
  return static_cast<int>((s->pos - s->low) * static_cast<long long>(extent) / range);
}

// Blocks two thirds as wide as the bar is high, with a 2-pixel gap; a started block is drawn whole.
int BlockLength(DWORD style, const RECT& rect) {
  const int breadth = (style & PBS_VERTICAL) ? rect.right - rect.left : rect.bottom - rect.top;
  return std::max(breadth * 2 / 3, 2);
}

// Repaints the part of the bar whose pixels differ between the fills `before` and `after`: a smooth bar's pixels
// between them, a block bar's blocks that start between them; the whole bar when either had nothing to fill.
void RedrawFill(HWND hwnd, DWORD style, const RECT& rect, int before, int after) {
  if (before < 0 || after < 0) return Redraw(hwnd);
  int from = std::min(before, after);
  int to = std::max(before, after);
  if ((style & PBS_SMOOTH) == 0) {
    const int pitch = BlockLength(style, rect) + 2;
    from = from / pitch * pitch;
    to = to + pitch;
  }
  RECT band = rect;
  if (style & PBS_VERTICAL) {
    band.top = std::max<LONG>(rect.bottom - to, rect.top);
    band.bottom = rect.bottom - from;
  } else {
    band.left = rect.left + from;
    band.right = std::min<LONG>(rect.left + to, rect.right);
  }
  InvalidateRect(hwnd, &band, FALSE);
}

// A copy feeds the bar once per chunk: thousands of positions that mostly fill the same pixels. Only a change of
// the filled pixels repaints, and only those pixels.
template <typename Change>
void ChangeFill(HWND hwnd, ProgressState* s, Change change) {
  const RECT rect = BarRect(hwnd);
  const DWORD style = Style(hwnd);
  const int before = FilledPixels(style, s, rect);
  change();
  const int after = FilledPixels(style, s, rect);
  if (after != before) RedrawFill(hwnd, style, rect, before, after);
}

LRESULT SetPos(HWND hwnd, ProgressState* s, long long pos) {
  const int old = s->pos;
  ChangeFill(hwnd, s, [&] { s->pos = Clamp(s, pos); });
  return old;
}

// Paints straight into the window, each pixel once, so nothing flickers: the edge, the ring inside it, and along
// the bar its filled pieces and the gaps between them. A position change repaints a band of a few pixels
// (RedrawFill), and the window's clip keeps every fill to that band: a bitmap of the whole bar to copy would cost
// more than the band for each of a copy's thousands of chunks. For the same reason a piece outside the update
// area is not drawn at all (the clip would drop all of its pixels), and the default colours come from the
// system's brushes instead of brushes made and deleted for each paint.
void Paint(HWND hwnd, ProgressState* s) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(hwnd, &paint);
  if (dc == nullptr) return;
  const RECT area = paint.rcPaint;
  RECT rect{};
  GetClientRect(hwnd, &rect);
  const auto reaches = [&area](LONG left, LONG top, LONG right, LONG bottom) {
    return left < right && top < bottom && left < area.right && area.left < right && top < area.bottom &&
           area.top < bottom;
  };
  // A colour of the bar's own gets a brush only when a piece in that colour is drawn.
  struct Colour {
    COLORREF own;
    int system;
    HBRUSH made = nullptr;
    HBRUSH Get() {
      if (own == CLR_DEFAULT) return GetSysColorBrush(system);
      if (made == nullptr) made = CreateSolidBrush(own);
      return made;
    }
    ~Colour() {
      if (made != nullptr) DeleteObject(made);
    }
  };
  Colour background{s->background, COLOR_3DFACE};
  Colour bar{s->bar, COLOR_HIGHLIGHT};
  const auto fill = [dc, &reaches](LONG left, LONG top, LONG right, LONG bottom, Colour& colour) {
    if (!reaches(left, top, right, bottom)) return;
    const RECT part{left, top, right, bottom};
    FillRect(dc, &part, colour.Get());
  };
  // The sunken edge is the client area's outermost pixel on each side; inside it lies the rest.
  const RECT client = rect;
  if (rect.right > rect.left && rect.bottom > rect.top) InflateRect(&rect, -1, -1);
  if (reaches(client.left, client.top, client.right, client.bottom) &&
      !(rect.left <= area.left && area.right <= rect.right && rect.top <= area.top && area.bottom <= rect.bottom)) {
    RECT edge = client;
    DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
  }
  RECT inner = rect;
  InflateRect(&inner, -1, -1);
  const DWORD style = Style(hwnd);
  const int filled = FilledPixels(style, s, inner);
  if (inner.right <= inner.left || inner.bottom <= inner.top) {
    fill(rect.left, rect.top, rect.right, rect.bottom, background);
  } else {
    fill(rect.left, rect.top, rect.right, inner.top, background);
    fill(rect.left, inner.bottom, rect.right, rect.bottom, background);
    fill(rect.left, inner.top, inner.left, inner.bottom, background);
    fill(inner.right, inner.top, rect.right, inner.bottom, background);
    const bool vertical = style & PBS_VERTICAL;
    const int extent = vertical ? inner.bottom - inner.top : inner.right - inner.left;
    // Pixels [from, to) along the bar, counted from its start (the bottom of a vertical bar).
    const auto piece = [&](int from, int to, Colour& colour) {
      if (vertical) {
        fill(inner.left, inner.bottom - to, inner.right, inner.bottom - from, colour);
      } else {
        fill(inner.left + from, inner.top, inner.left + to, inner.bottom, colour);
      }
    };
    const int done = std::max(filled, 0);
    if (style & PBS_SMOOTH) {
      piece(0, done, bar);
      piece(done, extent, background);
    } else {
      const int block = BlockLength(style, inner);
      int at = 0;
      for (; at < done; at += block + 2) {
        const int end = std::min(at + block, extent);
        piece(at, end, bar);
        piece(end, std::min(at + block + 2, extent), background);
      }
      piece(std::min(at, extent), extent, background);
    }
  }
  EndPaint(hwnd, &paint);
}

}  // namespace

LRESULT ProgressBarProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  LRESULT common = 0;
  if (CommonControlMessage<ProgressState>(hwnd, message, w_param, l_param, common)) return common;
  ProgressState* s = ControlState<ProgressState>(hwnd);
  switch (message) {
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      const LRESULT old = MAKELRESULT(s->low, s->high);
      ChangeFill(hwnd, s, [&] {
        if (message == PBM_SETRANGE) {
          s->low = static_cast<SHORT>(LOWORD(l_param));
          s->high = static_cast<SHORT>(HIWORD(l_param));
        } else {
          s->low = static_cast<int>(w_param);
          s->high = static_cast<int>(l_param);
        }
        s->pos = Clamp(s, s->pos);
      });
      return old;
    }
    case PBM_GETRANGE: {
      if (l_param) *reinterpret_cast<PBRANGE*>(l_param) = PBRANGE{s->low, s->high};
      return w_param ? s->low : s->high;
    }
    case PBM_SETPOS:
      return SetPos(hwnd, s, static_cast<int>(w_param));
    case PBM_DELTAPOS:
      return SetPos(hwnd, s, static_cast<long long>(s->pos) + static_cast<int>(w_param));
    case PBM_GETPOS:
      return s->pos;
    case PBM_SETSTEP: {
      const int old = s->step;
      s->step = static_cast<int>(w_param);
      return old;
    }
    case PBM_STEPIT: {
      // Past the end the bar starts over from the beginning.
      const int old = s->pos;
      long long next = static_cast<long long>(s->pos) + s->step;
      const long long range = static_cast<long long>(s->high) - s->low;
      if (range > 0 && next > s->high) next = s->low + (next - s->low) % range;
      if (range > 0 && next < s->low) next = s->high - (s->low - next) % range;
      SetPos(hwnd, s, next);
      return old;
    }
    case PBM_SETBARCOLOR: {
      const COLORREF old = s->bar;
      s->bar = static_cast<COLORREF>(l_param);
      Redraw(hwnd);
      return static_cast<LRESULT>(old);
    }
    case PBM_SETBKCOLOR: {
      const COLORREF old = s->background;
      s->background = static_cast<COLORREF>(l_param);
      Redraw(hwnd);
      return static_cast<LRESULT>(old);
    }
    default:
      return DefWindowProcW(hwnd, message, w_param, l_param);
  }
}


}  // namespace platform
