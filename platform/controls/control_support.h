// Internal to platform/controls: what every standard control shares: its state object in the window's extra
// bytes, notifications to the parent, WM_CTLCOLOR* colours, the control font, text measuring and the
// double-buffered paint scaffold. Nothing outside this folder includes it.
#pragma once

#include <string>
#include <vector>

#include "platform/controls/control_types.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace platform {

// Classes keep a pointer to their state in the first extra slot.
constexpr int kControlStateSlot = 0;
constexpr int kControlExtraBytes = static_cast<int>(sizeof(LONG_PTR));

template <typename State>
State* ControlState(HWND hwnd) {
  return reinterpret_cast<State*>(GetWindowLongPtrW(hwnd, kControlStateSlot));
}
template <typename State>
void SetControlState(HWND hwnd, State* state) {
  SetWindowLongPtrW(hwnd, kControlStateSlot, reinterpret_cast<LONG_PTR>(state));
}
// Frees the state on WM_NCDESTROY.
template <typename State>
void DestroyControlState(HWND hwnd) {
  delete ControlState<State>(hwnd);
  SetControlState<State>(hwnd, nullptr);
}

// The messages every control answers alike: making and freeing its state, erasing (controls paint their whole
// client area themselves) and the font. Returns true with `result` when it answered `message`.
template <typename State>
bool CommonControlMessage(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, LRESULT& result) {
  switch (message) {
    case WM_NCCREATE:
      SetControlState(hwnd, new State);
      result = DefWindowProcW(hwnd, message, w_param, l_param);
      return true;
    case WM_NCDESTROY:
      DestroyControlState<State>(hwnd);
      result = DefWindowProcW(hwnd, message, w_param, l_param);
      return true;
    case WM_ERASEBKGND:
      result = 1;
      return true;
    default:
      break;
  }
  State* s = ControlState<State>(hwnd);
  if (!s) {
    result = DefWindowProcW(hwnd, message, w_param, l_param);
    return true;
  }
  if constexpr (requires { s->font.font; }) {
    if (message == WM_SETFONT) {
      s->font.font = reinterpret_cast<HFONT>(w_param);
      if (l_param) InvalidateRect(hwnd, nullptr, FALSE);
      result = 0;
      return true;
    }
    if (message == WM_GETFONT) {
      result = reinterpret_cast<LRESULT>(s->font.font);
      return true;
    }
  }
  return false;
}

DWORD Style(HWND hwnd);
// WM_COMMAND (id, code) with lParam = the control, to `target` (the parent when NULL).
LRESULT NotifyParent(HWND control, WORD code, HWND target = nullptr);
// Sends `message` (WM_CTLCOLOR...) to `target` (the parent when NULL) with the DC; the brush it returns, or the
// default one of the message when it returns none.
HBRUSH ControlColor(HWND control, HDC dc, UINT message, HWND target = nullptr);

// The control's font: the one set with WM_SETFONT, else the default control font.
struct ControlFont {
  HFONT font = nullptr;
  HFONT Get() const;
};

std::u16string WindowTextW(HWND hwnd);
// Cumulative pixel extents after each character of `text` (size n); pixel widths of the font in `dc`.
std::vector<int> TextExtents(HDC dc, std::u16string_view text);
int TextWidth(HDC dc, std::u16string_view text);
int FontHeight(HFONT font);
// Case-insensitive comparison of the list controls (upper-case mapping of the layer).
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix);

// Paints into a client-sized memory bitmap and copies it to the window on destruction, so a control never
// flickers and draws its whole client area in one go.
class ControlPaint {
 public:
  explicit ControlPaint(HWND hwnd);
  ~ControlPaint();
  ControlPaint(const ControlPaint&) = delete;
  ControlPaint& operator=(const ControlPaint&) = delete;
  HDC Dc() const { return m_memory; }
  const RECT& Client() const { return m_client; }
  HDC PaintDc() const { return m_paint.hdc; }

 private:
  HWND m_hwnd;
  PAINTSTRUCT m_paint{};
  RECT m_client{};
  HDC m_memory = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_old_bitmap = nullptr;
};

void FillSolid(HDC dc, const RECT& rect, COLORREF color);
// Text in one line, vertically centred, clipped to `rect`.
void DrawLine(HDC dc, std::u16string_view text, RECT rect, UINT format);

// Scroll bar values and geometry (ScrollState, ScrollThumb, ScrollHitTest, DrawScrollBar ...) come with the
// windowing layer (platform/user/scroll_bars.h), shared with windows' own bars.
// The new position of a list-like control for a WM_VSCROLL code (lines of 1, pages of `page`).
int ScrollTarget(const ScrollState& s, WORD code, int thumb, int page);

}  // namespace platform
