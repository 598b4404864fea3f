// Shared pieces of the standard controls: state slots, notifications, colours, fonts, measuring, paint buffer
// and scroll-bar geometry.
#include "platform/controls/control_support.h"

#include <algorithm>
#include <mutex>

#include "platform/controls/controls.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/rects.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/kernel/codepage.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace platform {

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

LRESULT NotifyParent(HWND control, WORD code, HWND target) {
  HWND parent = target ? target : GetParent(control);
  if (!parent) return 0;
  return SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                      reinterpret_cast<LPARAM>(control));
}

HBRUSH ControlColor(HWND control, HDC dc, UINT message, HWND target) {
  HWND parent = target ? target : GetParent(control);
  HBRUSH brush = nullptr;
  if (parent) {
    brush = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
  }
  if (brush) return brush;
  // No parent or no answer: the colours the default procedure would have set.
  const bool window_colours = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(window_colours ? COLOR_WINDOW : COLOR_3DFACE));
  return GetSysColorBrush(window_colours ? COLOR_WINDOW : COLOR_3DFACE);
}

HFONT ControlFont::Get() const { return font ? font : DefaultControlFont(); }

HFONT DefaultControlFont() {
  static std::once_flag once;
  static HFONT font = nullptr;
  std::call_once(once, [] {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    LOGFONTW lf{};
    lf.lfHeight = -MulDiv(8, dpi > 0 ? dpi : 96, 72);
    lf.lfWeight = FW_NORMAL;
    const std::u16string face = u"MS Sans Serif";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    font = CreateFontIndirectW(&lf);
  });
  return font;
}

std::u16string WindowTextW(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

std::vector<int> TextExtents(HDC dc, std::u16string_view text) {
  std::vector<int> extents(text.size(), 0);
  if (text.empty()) return extents;
  SIZE size{};
  GetTextExtentExPointW(dc, text.data(), static_cast<int>(text.size()), 0, nullptr, extents.data(), &size);
  return extents;
}

int TextWidth(HDC dc, std::u16string_view text) {
  if (text.empty()) return 0;
  SIZE size{};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

int FontHeight(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  DeleteDC(dc);
  return metrics.tmHeight > 0 ? metrics.tmHeight : 13;
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = Utf16Upper(a[i]);
    const char16_t y = Utf16Upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

ControlPaint::ControlPaint(HWND hwnd) : m_hwnd(hwnd) {
  BeginPaint(hwnd, &m_paint);
  GetClientRect(hwnd, &m_client);
  m_memory = CreateCompatibleDC(m_paint.hdc);
  m_bitmap = CreateCompatibleBitmap(m_paint.hdc, std::max<LONG>(m_client.right, 1), std::max<LONG>(m_client.bottom, 1));
  m_old_bitmap = SelectObject(m_memory, m_bitmap);
}

ControlPaint::~ControlPaint() {
  BitBlt(m_paint.hdc, 0, 0, m_client.right, m_client.bottom, m_memory, 0, 0, SRCCOPY);
  SelectObject(m_memory, m_old_bitmap);
  DeleteObject(m_bitmap);
  DeleteDC(m_memory);
  EndPaint(m_hwnd, &m_paint);
}

void FillSolid(HDC dc, const RECT& rect, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void DrawLine(HDC dc, std::u16string_view text, RECT rect, UINT format) {
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect, format | DT_SINGLELINE | DT_VCENTER);
}

int ClampScrollPos(const ScrollState& s, int pos) {
  int top = s.max;
  if (s.page > 0) top = s.max - static_cast<int>(s.page) + 1;
  top = std::max(top, s.min);
  return std::clamp(pos, s.min, top);
}

void ScrollThumb(const ScrollState& s, int length, int arrow, int& thumb_start, int& thumb_length) {
  const int track = std::max(length - 2 * arrow, 0);
  const long long range = static_cast<long long>(s.max) - s.min + 1;
  if (range <= 0 || track <= 0) {
    thumb_start = arrow;
    thumb_length = 0;
    return;
  }
  thumb_length = s.page > 0 ? static_cast<int>(track * static_cast<long long>(s.page) / range) : arrow;
  thumb_length = std::clamp(thumb_length, std::min(8, track), track);
  const int pos = s.tracking ? s.track_pos : s.pos;
  const long long movable = range - std::max<long long>(s.page, 1);
  const int free_pixels = track - thumb_length;
  const int offset = movable > 0 ? static_cast<int>((pos - s.min) * static_cast<long long>(free_pixels) / movable) : 0;
  thumb_start = arrow + std::clamp(offset, 0, free_pixels);
}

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

int ScrollPosFromDrag(const ScrollState& s, int length, int arrow, int start_pos, int delta) {
  int thumb_start = 0;
  int thumb_length = 0;
  ScrollThumb(s, length, arrow, thumb_start, thumb_length);
  const int free_pixels = std::max(length - 2 * arrow - thumb_length, 1);
  const long long movable = static_cast<long long>(s.max) - s.min + 1 - std::max<long long>(s.page, 1);
  const int pos = start_pos + static_cast<int>(delta * movable / free_pixels);
  return ClampScrollPos(s, pos);
}

void DrawScrollBar(HDC dc, const RECT& rect, bool vertical, const ScrollState& s, bool enabled) {
  const int length = vertical ? rect.bottom - rect.top : rect.right - rect.left;
  const int breadth = vertical ? rect.right - rect.left : rect.bottom - rect.top;
  const int arrow = std::min(breadth, length / 2);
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
  const UINT inactive = enabled ? 0 : DFCS_INACTIVE;
  DrawFrameControl(dc, &first, DFC_SCROLL, (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | inactive);
  DrawFrameControl(dc, &second, DFC_SCROLL, (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | inactive);
  if (!enabled) return;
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

int ScrollTarget(const ScrollState& s, WORD code, int thumb, int page) {
  switch (code) {
    case SB_LINEUP: return s.pos - 1;
    case SB_LINEDOWN: return s.pos + 1;
    case SB_PAGEUP: return s.pos - std::max(page, 1);
    case SB_PAGEDOWN: return s.pos + std::max(page, 1);
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return thumb;
    case SB_TOP: return s.min;
    case SB_BOTTOM: return s.max;
    default: return s.pos;
  }
}

}  // namespace platform
