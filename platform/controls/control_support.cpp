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

// Sends synchronously, so the parent's handler has finished before this returns its answer. The id
// goes in the low word of wParam and the code in the high word; with neither target nor parent the
// result is 0.
LRESULT NotifyParent(HWND control, WORD code, HWND target) {
  HWND parent = target ? target : GetParent(control);
  if (!parent) return 0;
  return SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                      reinterpret_cast<LPARAM>(control));
}

// A parent that returns a brush is expected to have set the text and background colours on the DC
// itself. Callers must not delete the result: it belongs to the parent or is a shared system
// brush.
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
  // Built on first use and then shared by every control without its own font, so no caller may
  // delete it.
  std::call_once(once, [] {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    LOGFONTW lf{};
    // A negative height asks for character height rather than cell height. 8 points at 96 dpi is 8
    // * 96 / 72 = 10.67, rounded by MulDiv to 11, giving -11.
    lf.lfHeight = -MulDiv(8, dpi > 0 ? dpi : 96, 72);
    lf.lfWeight = FW_NORMAL;
    const std::u16string face = u"MS Sans Serif";
    // Copies no terminator; the zeroed LOGFONTW supplies it.
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    font = CreateFontIndirectW(&lf);
  });
  return font;
}

std::u16string WindowTextW(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  // One extra unit for the terminator GetWindowTextW writes; the resize below drops it and trims
  // to what was really copied.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

std::vector<int> TextExtents(HDC dc, std::u16string_view text) {
  std::vector<int> extents(text.size(), 0);
  if (text.empty()) return extents;
  SIZE size{};
  // With a null fit pointer the maximum extent of 0 is ignored, so all characters are measured.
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

// Compares upper-cased UTF-16 units by value, not by locale. When the common part is equal the
// shorter text sorts first: "ab" against "ABC" gives -1.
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
  // The size test comes first so a shorter text fails; an empty prefix matches any text.
  return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// Calls BeginPaint, so create it only while handling WM_PAINT and let it go out of scope before
// the handler returns.
ControlPaint::ControlPaint(HWND hwnd) : m_hwnd(hwnd) {
  BeginPaint(hwnd, &m_paint);
  GetClientRect(hwnd, &m_client);
  m_memory = CreateCompatibleDC(m_paint.hdc);
  // Made from the window's DC because a fresh memory DC is monochrome. The minimum of 1 keeps the
  // bitmap valid for an empty client area.
  m_bitmap = CreateCompatibleBitmap(m_paint.hdc, std::max<LONG>(m_client.right, 1), std::max<LONG>(m_client.bottom, 1));
  m_old_bitmap = SelectObject(m_memory, m_bitmap);
}

ControlPaint::~ControlPaint() {
  BitBlt(m_paint.hdc, 0, 0, m_client.right, m_client.bottom, m_memory, 0, 0, SRCCOPY);
  // The bitmap must be deselected before it can be deleted.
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
  // The length is passed because a view need not be terminated, and DT_VCENTER works only together
  // with DT_SINGLELINE.
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect, format | DT_SINGLELINE | DT_VCENTER);
}

// The result is not clamped: SB_LINEUP at position 0 returns -1, so the caller must limit it to
// its range.
int ScrollTarget(const ScrollState& s, WORD code, int thumb, int page) {
  switch (code) {
    case SB_LINEUP: return s.pos - 1;
    case SB_LINEDOWN: return s.pos + 1;
    // A page of 0 still moves by one line.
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
