// The distance bar. The fraction and the bar top are the only values shared with the feeding thread; both live
// under the bar's lock, and that thread only invalidates, so the paint is the one reader on the UI thread.

#include "handheld/mapviews/distance_bar.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/threads.h"
#include "platform/user/user.h"

namespace {

constexpr char16_t kSection[] = u"DistanceBar";
constexpr int32_t kFramePenWidth = 2 * DistanceBar::kInset;

// A colour of the section; a key missing or 0 gives the default.
COLORREF ReadColour(std::u16string_view key, COLORREF fallback) {
  const int value = IniReadInt(kSection, key, ScreenDescriptionFile(), static_cast<int>(fallback));
  return value == 0 ? fallback : static_cast<COLORREF>(value);
}

bool OnWindowThread(HWND window) {
  return window != nullptr && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

}  // namespace

std::unique_ptr<DistanceBarOverlay> CreateDistanceBar(std::function<void()> on_tap) {
  return std::unique_ptr<DistanceBarOverlay>(new (std::nothrow) DistanceBar(std::move(on_tap)));
}

DistanceBar::DistanceBar(std::function<void()> on_tap)
    : ResizingScreen(&m_record, kSection, ScreenDescriptionFile()),
      m_on_tap(std::move(on_tap)),
      m_back_color(ReadColour(u"BackColor", kDefaultBackColor)),
      m_bar_color(ReadColour(u"BarColor", kDefaultBarColor)),
      m_frame_color(ReadColour(u"FrameColor", kDefaultFrameColor)) {
  MessageMap& messages = m_record.Messages();
  messages.Connect(WM_PAINT, this, &DistanceBar::OnPaint);
  messages.Connect(WM_ERASEBKGND, this, &DistanceBar::OnEraseBackground);
  messages.Connect(WM_LBUTTONDOWN, this, &DistanceBar::OnButtonDown);
}

DistanceBar::~DistanceBar() { m_record.Destroy(); }

int32_t DistanceBar::BarTop(const RECT& client, double fraction) {
  const int32_t bottom = client.bottom - kInset;
  const double inner = static_cast<double>(bottom - (client.top + kInset));
  // A fraction out of 0..1 (or not a number) from the feeding side must not push the bar out of its frame.
  const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  return bottom - static_cast<int32_t>(inner * clamped);
}

bool DistanceBar::Create(const RECT& rect, HWND parent) {
  if (m_record.Handle() == nullptr &&
      m_record.Create(0, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER, rect, parent, nullptr) == nullptr) {
    return false;
  }
  HWND window = m_record.Handle();
  MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  Show();
  return true;
}

void DistanceBar::SetZOrder(HWND insert_after) {
  if (HWND window = m_record.Handle()) {
    SetWindowPos(window, insert_after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

bool DistanceBar::SetValue(double fraction) {
  CountedLockGuard guard(m_lock);
  // NaN never equals itself: taken as 0, so a broken value hides the bar once and then is a repeat.
  if (std::isnan(fraction)) fraction = 0;
  if (fraction == m_fraction) return false;
  m_fraction = fraction;
  const bool was_visible = m_visible;
  HWND window = m_record.Handle();
  if (fraction > 0) {
    m_visible = true;
    RECT client{};
    if (window != nullptr) GetClientRect(window, &client);
    const int32_t bar_bottom = client.bottom - kInset;
    const int32_t top = BarTop(client, fraction);
    if (window != nullptr) {
      if (top > m_bar_top) {
        InvalidateRect(window, nullptr, FALSE);
      } else {
        // The bar grew: only the band between the new top and the old one changes.
        const RECT band{client.left + kInset, top, client.right - kInset, std::min(m_bar_top + 1, bar_bottom)};
        InvalidateRect(window, &band, FALSE);
      }
    }
    m_bar_top = top;
  } else {
    m_visible = false;
  }
  const bool changed = m_visible != was_visible;
  if (changed && OnWindowThread(window)) ShowWindow(window, m_visible ? SW_SHOW : SW_HIDE);
  return changed;
}

void DistanceBar::Show() {
  CountedLockGuard guard(m_lock);
  if (HWND window = m_record.Handle()) ShowWindow(window, m_visible ? SW_SHOW : SW_HIDE);
}

bool DistanceBar::IsShown() {
  CountedLockGuard guard(m_lock);
  return m_visible;
}

double DistanceBar::Fraction() {
  CountedLockGuard guard(m_lock);
  return m_fraction;
}

void DistanceBar::OnPaint(WPARAM, LPARAM, LRESULT*, bool* handled) {
  *handled = true;
  HWND window = m_record.Handle();
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window, &paint);
  if (dc == nullptr) return;
  RECT client{};
  GetClientRect(window, &client);

  auto fill = [dc](const RECT& rect, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(brush);
    DeleteObject(pen);
  };
  fill(client, m_back_color);
  double fraction = 0;
  {
    CountedLockGuard guard(m_lock);
    fraction = m_fraction;
  }
  const RECT bar{client.left, BarTop(client, fraction), client.right, client.bottom - kInset};
  if (bar.top < bar.bottom) fill(bar, m_bar_color);

  HPEN frame = CreatePen(PS_SOLID, kFramePenWidth, m_frame_color);
  HGDIOBJ old_pen = SelectObject(dc, frame);
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
  Rectangle(dc, client.left, client.top, client.right, client.bottom);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(frame);
  EndPaint(window, &paint);
}

void DistanceBar::OnEraseBackground(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  *result = 1;
  *handled = true;
}

void DistanceBar::OnButtonDown(WPARAM, LPARAM, LRESULT*, bool* handled) {
  *handled = true;
  if (m_on_tap) m_on_tap();
}
