// BitmapButton: its handlers and its paint.
#include "handheld/toolkit/bitmap_button.h"

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace {

// The scan code of Tab in the high word of a key message's lParam.
constexpr int kTabScanCode = 15;
// Paint's buffer has one character more for the terminator; GetWindowTextW cuts a longer caption
// to fit.
constexpr int kCaptionLength = 64;

}  // namespace

// With `id` 200 and `disabled_id` 0 the pictures are resources 200, 201 and 203; 202 is not used
// here.
BitmapButton::BitmapButton(HINSTANCE instance, WORD id, bool toggle, bool transparent, WORD disabled_id)
    : m_window(DisplayFlavour::kHandheld, nullptr, instance),
      m_normal(MakeButtonImage(instance, id, kButtonBitmap)),
      m_pressed_image(MakeButtonImage(instance, static_cast<WORD>(id + 1), kButtonBitmap)),
      m_disabled(MakeButtonImage(instance, disabled_id != 0 ? disabled_id : static_cast<WORD>(id + 3), kButtonBitmap)),
      m_toggle(toggle),
      m_transparent(transparent) {
  AddHandlers();
}

// The pressed and disabled pictures stay null, since Paint leaves through its text-face branch
// before it would use them. One face draws all states, told apart by ButtonState.
BitmapButton::BitmapButton(HINSTANCE instance, WORD id, int kind)
    : m_window(DisplayFlavour::kHandheld, nullptr, instance),
      m_normal(MakeButtonImage(instance, id, kind)),
      m_toggle(kind == kButtonRadio),
      m_text_face(true) {
  AddHandlers();
}

BitmapButton::~BitmapButton() {
  // The window goes while the handlers still exist: its last messages reach them.
  m_window.Destroy();
}

// Both constructors call this before Create can run, so the window's first messages already find
// their handlers.
void BitmapButton::AddHandlers() {
  MessageMap& map = m_window.Messages();
  map.Connect(WM_PAINT, this, &BitmapButton::OnPaint);
  map.Connect(WM_SIZE, this, &BitmapButton::OnIgnored);
  map.Connect(WM_MOUSEMOVE, this, &BitmapButton::OnIgnored);
  map.Connect(WM_LBUTTONDOWN, this, &BitmapButton::OnButtonDown);
  map.Connect(WM_LBUTTONUP, this, &BitmapButton::OnButtonUp);
  map.Connect(WM_ERASEBKGND, this, &BitmapButton::OnEraseBackground);
  map.Connect(WM_SETFONT, this, &BitmapButton::OnSetFont);
  map.Connect(WM_KEYDOWN, this, &BitmapButton::OnKeyDown);
  map.Connect(WM_SETFOCUS, this, &BitmapButton::OnSetFocus);
  map.Connect(WM_KILLFOCUS, this, &BitmapButton::OnKillFocus);
}

HWND BitmapButton::Create(HWND parent, const RECT& rect, int control_id, const WCHAR* caption, DWORD extra_style) {
  m_control_id = control_id;
  HWND hwnd = m_window.Create(0, WS_CHILD | WS_VISIBLE | extra_style, rect, parent,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(control_id)));
  if (hwnd != nullptr && caption != nullptr) SetWindowTextW(hwnd, caption);
  return hwnd;
}

// May be called before Create: the state is kept for the first paint. The handle is tested because
// InvalidateRect with a null window would repaint every window on the screen. The parent is not
// told.
void BitmapButton::SetState(bool selected) {
  m_selected = selected;
  if (m_window.Handle() != nullptr) InvalidateRect(m_window.Handle(), nullptr, FALSE);
}

// Focus outranks selection, so a text face that is both selected and focused shows the focus
// colour.
int BitmapButton::ButtonState() const {
  HWND hwnd = m_window.Handle();
  if (hwnd != nullptr && !IsWindowEnabled(hwnd)) return kFaceDisabled;
  if (m_focused) return kFaceFocused;
  if (m_selected || m_pressed) return kFaceSelected;
  return kFaceNormal;
}

// Posted, not sent, so the parent acts on the tap only after OnButtonUp has returned.
void BitmapButton::OnClick() {
  HWND hwnd = m_window.Handle();
  PostMessageW(GetParent(hwnd), WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(hwnd)), 0);
}

// UpdateWindow paints at once instead of waiting for the message queue to run empty, so even a
// short tap shows its pressed picture.
void BitmapButton::Refresh() {
  InvalidateRect(m_window.Handle(), nullptr, FALSE);
  UpdateWindow(m_window.Handle());
}

void BitmapButton::Paint(HDC dc) {
  HWND hwnd = m_window.Handle();
  RECT client{};
  GetClientRect(hwnd, &client);
  if (m_text_face) {
    if (m_normal == nullptr) return;
    WCHAR caption[kCaptionLength + 1] = {};
    const int length = GetWindowTextW(hwnd, caption, kCaptionLength + 1);
    m_normal->DrawButton(dc, client, std::u16string(caption, length > 0 ? length : 0), ButtonState());
    return;
  }
  // Picture buttons have no focused look: focus alone leaves the normal picture. Disabled is
  // tested first and hides selection.
  Image* picture = m_normal.get();
  if (!IsWindowEnabled(hwnd)) {
    picture = DisabledImage();
  } else if (m_selected || m_pressed) {
    picture = m_pressed_image.get();
  }
  if (picture != nullptr) picture->Draw(dc, client, SRCCOPY, m_transparent);
}

void BitmapButton::OnPaint(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  HWND hwnd = m_window.Handle();
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(hwnd, &paint);
  if (dc != nullptr) {
    // The font belongs to its sender, so it must not stay selected in the DC after the paint.
    HGDIOBJ old_font = m_font != nullptr ? SelectObject(dc, m_font) : nullptr;
    Paint(dc);
    if (old_font != nullptr) SelectObject(dc, old_font);
  }
  EndPaint(hwnd, &paint);
  *result = 0;
  *handled = true;
}

void BitmapButton::OnIgnored(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  *result = 0;
  *handled = true;
}

void BitmapButton::OnButtonDown(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  HWND hwnd = m_window.Handle();
  if (IsWindowEnabled(hwnd)) {
    m_pressed = true;
    // With the capture held, the release reaches this window even when the stylus has moved off
    // it.
    SetCapture(hwnd);
    Refresh();
  }
  *result = 0;
  *handled = true;
}

void BitmapButton::OnButtonUp(WPARAM, LPARAM l_param, LRESULT* result, bool* handled) {
  *result = 0;
  *handled = true;
  // A release without a press that began on this enabled button is no tap.
  if (!m_pressed) return;
  HWND hwnd = m_window.Handle();
  m_pressed = false;
  ReleaseCapture();
  RECT client{};
  GetClientRect(hwnd, &client);
  // Captured coordinates can be negative: 0xFFFB must be read as -5, not 65531, for a release left
  // of or above the button to count as outside.
  const POINT point{static_cast<int16_t>(LOWORD(l_param)), static_cast<int16_t>(HIWORD(l_param))};
  const bool inside = PtInRect(&client, point) != FALSE;
  // A button that does not toggle ends every tap unselected, even if SetState had selected it. A
  // release outside keeps the selection as it was.
  if (inside) m_selected = m_toggle ? !m_selected : false;
  // State and screen are brought up to date before OnClick, so an override that reads GetState
  // sees the new value.
  Refresh();
  if (inside) OnClick();
}

// Nothing is erased, so transparent pictures and text faces are drawn over what is already there.
void BitmapButton::OnEraseBackground(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  *result = 0;
  *handled = true;
}

void BitmapButton::OnSetFont(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled) {
  m_font = reinterpret_cast<HFONT>(w_param);
  if (l_param != 0) InvalidateRect(m_window.Handle(), nullptr, FALSE);
  *result = 0;
  *handled = true;
}

void BitmapButton::OnKeyDown(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled) {
  HWND hwnd = m_window.Handle();
  HWND parent = GetParent(hwnd);
  // The whole high word is compared, so only a plain first press matches. GetKeyState is negative
  // while Ctrl is down.
  if (HIWORD(l_param) == kTabScanCode && GetKeyState(VK_CONTROL) >= 0) {
    m_focused = false;
  } else if (m_focused && w_param == VK_RETURN) {
    // Return is sent with notification code 1 and the button's handle, where a tap posts zeros in
    // both places. The selection does not change.
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), 1), reinterpret_cast<LPARAM>(hwnd));
  }
  // The parent gets each key, Tab and Return included, after the button's own handling.
  SendMessageW(parent, WM_KEYDOWN, w_param, l_param);
  *result = 0;
  *handled = true;
}

void BitmapButton::OnSetFocus(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  m_focused = true;
  Refresh();
  *result = 0;
  *handled = true;
}

void BitmapButton::OnKillFocus(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  m_focused = false;
  Refresh();
  *result = 0;
  *handled = true;
}
