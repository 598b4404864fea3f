// InfoWindow: its family's class, placement, sizing to the text and paint.
#include "handheld/toolkit/info_window.h"

#include <map>
#include <mutex>

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace {

constexpr UINT kFamilyStyle = 0x4008;
constexpr DWORD kWindowStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_BORDER;
// DT_WORDBREAK | DT_EXTERNALLEADING | DT_NOCLIP | DT_NOPREFIX, with DT_CALCRECT to measure and DT_VCENTER to draw.
constexpr UINT kMeasureFlags = 0xF10;
constexpr UINT kDrawFlags = 0xB14;
// Longest text OnPaint draws; the rest of a longer one is cut off.
constexpr int kTextLimit = 1024;

// One brush per background colour: windows of one colour share one class, and a class's brush lives as long as
// the class (for the process).
HBRUSH FamilyBrush(COLORREF colour) {
  static std::mutex mutex;
  static std::map<COLORREF, HBRUSH> brushes;
  std::lock_guard guard(mutex);
  // operator[] adds a null handle for a new colour, so the brush is made on first use, and a
  // creation that failed is tried again at the next call.
  HBRUSH& brush = brushes[colour];
  if (brush == nullptr) brush = CreateSolidBrush(colour);
  return brush;
}

WNDCLASSA FamilyTemplate(COLORREF background) {
  WNDCLASSA family{};
  family.style = kFamilyStyle;
  family.hbrBackground = FamilyBrush(background);
  return family;
}

// The template lives until the end of the constructor's full expression; WindowBase copies it.
const WNDCLASSA* Pointer(const WNDCLASSA& family) { return &family; }

}  // namespace

InfoWindow::InfoWindow(HWND owner, COLORREF background, HINSTANCE instance)
    : m_window(DisplayFlavour::kHandheld, Pointer(FamilyTemplate(background)), instance) {
  // Connected before the window is made, so the handlers are in place for its first messages.
  MessageMap& map = m_window.Messages();
  map.Connect(WM_TIMER, this, &InfoWindow::OnTimer);
  map.Connect(WM_PAINT, this, &InfoWindow::OnPaint);
  map.Connect(WM_SETTEXT, this, &InfoWindow::OnSetText);
  // Without an owner the caller must call Create itself; until then ShowText returns 0.
  if (owner != nullptr) Create(owner, nullptr, 0);
}

InfoWindow::~InfoWindow() {
  Hide();
  Destroy();
  // Deleted after the window, whose painting and measuring select it.
  if (m_font != nullptr) DeleteObject(m_font);
}

HWND InfoWindow::Create(HWND owner, const WCHAR* face_name, int point_size) {
  if (m_window.Handle() != nullptr) return m_window.Handle();
  m_owner = owner;
  m_window.Create(WS_EX_TOPMOST, kWindowStyle, RECT{0, 0, 0, 0}, owner, nullptr);
  // The font is made once. A window created again after Destroy keeps it, whatever face and size
  // are passed then.
  if (m_font == nullptr) {
    HDC screen = GetDC(nullptr);
    const int pixels_per_inch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    LOGFONTW font{};
    // At 96 pixels per inch a size of 0 gives 96 * -12 / -72 = 16, a positive cell height, while
    // size 9 gives 96 * 9 / -72 = -12, a character height. Multiplying first keeps the integer
    // division from losing the fraction early.
    font.lfHeight = pixels_per_inch * (point_size == 0 ? -12 : point_size) / -72;
    font.lfCharSet = 0;
    font.lfClipPrecision = 2;
    font.lfQuality = 0;
    if (face_name != nullptr) {
      // Stops one short of the array, so the zeroed structure always leaves a terminator.
      for (int i = 0; i < LF_FACESIZE - 1 && face_name[i] != 0; ++i) font.lfFaceName[i] = face_name[i];
    } else {
      font.lfPitchAndFamily = FF_SWISS;
    }
    m_font = CreateFontIndirectW(&font);
  }
  return m_window.Handle();
}

int InfoWindow::ShowText(POINT point, const WCHAR* text, UINT alignment) {
  HWND hwnd = m_window.Handle();
  if (hwnd == nullptr) return 0;
  // Holds 300 characters and the terminator. A longer text never compares equal, so it is placed
  // and timed anew on each call.
  WCHAR current[301] = {};
  GetWindowTextW(hwnd, current, 301);
  // The text already on show keeps its hide time. Once hidden, the same text shows again: the window keeps its
  // last text, and comparing against a hidden one would refuse that text for good.
  if (IsWindowVisible(hwnd) && std::u16string(current) == std::u16string(text != nullptr ? text : u"")) return 0;
  Hide();
  UpdateWindow(hwnd);
  if (text == nullptr || text[0] == 0) return 0;
  // The order matters: setting the text sends WM_SETTEXT, where OnSetText measures with
  // m_alignment and resizes the window, and Place needs that new width to centre it.
  m_alignment = alignment;
  SetWindowTextW(hwnd, text);
  Place(point);
  SetTimer(hwnd, kHideTimer, m_display_ms, nullptr);
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  return 1;
}

void InfoWindow::Hide() {
  HWND hwnd = m_window.Handle();
  if (hwnd == nullptr) return;
  KillTimer(hwnd, kHideTimer);
  ShowWindow(hwnd, SW_HIDE);
}

void InfoWindow::Destroy() { m_window.Destroy(); }

void InfoWindow::Place(POINT point) {
  HWND hwnd = m_window.Handle();
  if (hwnd == nullptr) return;
  if (m_owner != nullptr) ClientToScreen(m_owner, &point);
  if (point.x < 0) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    // With x at -120 and a window 80 wide the left edge becomes 120 - 40 = 80, so the window spans
    // 80 to 160 around 120.
    point.x = -point.x - (rect.right - rect.left) / 2;
  }
  SetWindowPos(hwnd, nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void InfoWindow::SetRoundedFrame(bool on, const RECT& frame) {
  m_rounded = on;
  m_frame = frame;
}

void InfoWindow::OnTimer(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  // Hide also stops the timer, so it fires once per text shown.
  if (w_param == kHideTimer) Hide();
}

void InfoWindow::OnSetText(WPARAM, LPARAM l_param, LRESULT*, bool*) {
  HWND hwnd = m_window.Handle();
  const auto* text = reinterpret_cast<const WCHAR*>(l_param);
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  // Only the size of this rectangle counts. It is 1000 wider than the window is now, so lines wrap
  // at that width and not at the width the last text left.
  RECT measure{rect.left, rect.top, rect.right + 1000, rect.bottom + 1000};
  HDC dc = GetDC(hwnd);
  HGDIOBJ old_font = m_font != nullptr ? SelectObject(dc, m_font) : nullptr;
  if (text != nullptr) DrawTextW(dc, text, -1, &measure, m_alignment | kMeasureFlags);
  if (old_font != nullptr) SelectObject(dc, old_font);
  ReleaseDC(hwnd, dc);
  // The rounded margins match OnPaint, which moves the text in by 12 at the left and 6 at top and
  // bottom. A text of 100 x 16 makes a window of 124 x 28, or 106 x 20 without the frame.
  const int width = measure.right - measure.left + (m_rounded ? 24 : 6);
  const int height = measure.bottom - measure.top + (m_rounded ? 12 : 4);
  MoveWindow(hwnd, rect.left, rect.top, width, height, TRUE);
  // Left unhandled: the default procedure stores the text.
}

void InfoWindow::OnPaint(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  HWND hwnd = m_window.Handle();
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(hwnd, &paint);
  if (dc != nullptr) {
    RECT client{};
    GetClientRect(hwnd, &client);
    if (m_rounded) {
      client.left += 12;
      client.top += 6;
      client.bottom -= 6;
      // The null brush keeps RoundRect from filling, so only the outline is drawn over the
      // background.
      HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
      RoundRect(dc, m_frame.left - 1, m_frame.top - 1, m_frame.right - 2, m_frame.bottom - 2, 24, 24);
      SelectObject(dc, old_brush);
    }
    HGDIOBJ old_font = m_font != nullptr ? SelectObject(dc, m_font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0);
    WCHAR text[kTextLimit + 1] = {};
    // The window itself holds the text: OnSetText leaves its message unhandled so that it is
    // stored there.
    const int length = GetWindowTextW(hwnd, text, kTextLimit + 1);
    DrawTextW(dc, text, length, &client, m_alignment | kDrawFlags);
    if (old_font != nullptr) SelectObject(dc, old_font);
  }
  EndPaint(hwnd, &paint);
  *result = 0;
  *handled = true;
}
