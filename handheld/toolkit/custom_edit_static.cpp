// The handheld's edit and static text: an edit that raises the input panel while it is writable, selects all at a
// double tap and hands the stylus and keys on to the combo box it belongs to; a static text in the page's colours.
#include "handheld/toolkit/custom_controls.h"

#include "handheld/frame/shell_wrappers.h"
#include "handheld/toolkit/custom_control_helpers.h"
#include "platform/controls/control_types.h"
#include "platform/user/user.h"

namespace {

using custom_controls::ClientOf;
using custom_controls::Inside;
using custom_controls::kRepeatTimer;
using custom_controls::LParamOf;
using custom_controls::PointOf;

constexpr UINT kDoubleTapMs = 1000;

}  // namespace

// ---- EditControl ----

EditControl::EditControl(HWND parent, int id, COLORREF colour, DWORD extra_style)
    : CustomControl(parent, id, colour, u"Edit", extra_style, 0xFFFFFF) {
  MessageMap& own = Own();
  own.Connect(WM_LBUTTONDOWN, this, &EditControl::OnButtonDown);
  own.Connect(WM_LBUTTONUP, this, &EditControl::OnButtonUp);
  own.Connect(WM_MOUSEMOVE, this, &EditControl::OnMouseMove);
  own.Connect(WM_KEYDOWN, this, &EditControl::OnKeyDown);
  own.Connect(WM_KILLFOCUS, this, &EditControl::OnKillFocus);
  own.Connect(WM_SETFOCUS, this, &EditControl::OnSetFocus);
  own.Connect(WM_LBUTTONDBLCLK, this, &EditControl::OnDoubleClick);
  own.Connect(WM_TIMER, this, &EditControl::OnTimer);
}

void EditControl::Forward(UINT message, WPARAM w_param, LPARAM l_param) {
  if (!m_owner) return;
  POINT p = PointOf(l_param);
  ClientToScreen(GetHwnd(), &p);
  m_owner->OnChildInput(message, w_param, LParamOf(p));
}

void EditControl::OnButtonDown(WPARAM w_param, LPARAM l_param, LRESULT*, bool* handled) {
  const POINT p = PointOf(l_param);
  if (!Inside(ClientOf(GetHwnd()), p) && m_owner) Forward(WM_LBUTTONDOWN, w_param, l_param);
  if (m_pending && p.x == m_tap.x && p.y == m_tap.y) {
    SendMessageW(GetHwnd(), WM_LBUTTONDBLCLK, w_param, l_param);
    *handled = true;
  } else if (!m_pending) {
    m_tap = p;
    m_pending = true;
    SetTimer(GetHwnd(), kRepeatTimer, kDoubleTapMs, nullptr);
  }
}

void EditControl::OnTimer(WPARAM w_param, LPARAM, LRESULT*, bool* handled) {
  if (w_param != kRepeatTimer) return;
  m_tap = POINT{-1, -1};
  m_pending = false;
  KillTimer(GetHwnd(), kRepeatTimer);
  *handled = true;
}

void EditControl::OnDoubleClick(WPARAM, LPARAM, LRESULT*, bool* handled) {
  SendMessageW(GetHwnd(), EM_SETSEL, 0, -1);
  *handled = true;
}

void EditControl::OnButtonUp(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  Forward(WM_LBUTTONUP, w_param, l_param);
}

void EditControl::OnMouseMove(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  if (!Inside(ClientOf(GetHwnd()), PointOf(l_param))) Forward(WM_MOUSEMOVE, w_param, l_param);
}

void EditControl::OnKeyDown(WPARAM w_param, LPARAM l_param, LRESULT*, bool* handled) {
  if (w_param == VK_CONTROL) return;
  if (w_param == VK_UP || w_param == VK_DOWN) {
    SendMessageW(GetParent(GetHwnd()), WM_COMMAND, w_param, l_param);
    *handled = true;
  }
  if (m_owner) m_owner->OnChildInput(WM_KEYDOWN, w_param, l_param);
  if (GetWindowLongPtrW(GetHwnd(), GWL_STYLE) & ES_RIGHT) InvalidateRect(GetHwnd(), nullptr, FALSE);
}

void EditControl::OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*) {
  if (!(GetWindowLongPtrW(GetHwnd(), GWL_STYLE) & ES_READONLY)) SetInputPanel(true);
  if (m_owner) m_owner->Notify(CBN_SETFOCUS);
}

void EditControl::OnKillFocus(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  // The focus given to the edit's own box comes straight back (the box hands it on), and a writable edit raises the
  // panel again then: it is left up instead of taken down first, one question of the shell's state instead of two.
  const bool returns = m_owner && reinterpret_cast<HWND>(w_param) == m_owner->GetHwnd() &&
                       !(GetWindowLongPtrW(GetHwnd(), GWL_STYLE) & ES_READONLY);
  if (!returns) SetInputPanel(false);
  if (m_owner) SendMessageW(m_owner->GetHwnd(), WM_KILLFOCUS, w_param, l_param);
}

// ---- StaticControl ----

StaticControl::StaticControl(HWND parent, int id, COLORREF background, COLORREF text_colour, DWORD extra_style)
    : CustomControl(parent, id, background, u"Static", extra_style, text_colour) {}
