// The handheld's combo box: an edit, a drop-down button and the pop-up list, and the CB_ messages the pages send.
#include "handheld/toolkit/custom_controls.h"

#include <algorithm>
#include <memory>
#include <string>

#include "handheld/toolkit/custom_control_helpers.h"
#include "platform/controls/control_types.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace {

using custom_controls::ClientOf;
using custom_controls::FillTriangle;
using custom_controls::Inside;
using custom_controls::kComboClass;
using custom_controls::LParamOf;
using custom_controls::Outline;
using custom_controls::PointOf;

// A window's rectangle in the client coordinates of `parent` (screen coordinates when `parent` is null).
RECT RectIn(HWND window, HWND parent) {
  // The rectangle starts empty, so a null window, or one already destroyed, gives a rectangle that
  // Inside finds no point in.
  RECT r{0, 0, 0, 0};
  GetWindowRect(window, &r);
  // MapWindowPoints treats the RECT as two points, left/top and right/bottom, hence the count of
  // 2.
  if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace

// ---- ComboBoxControl ----

ComboBoxControl::ComboBoxControl(HWND parent, int id, COLORREF colour, DWORD style)
    : CustomControl(parent, id, colour, kComboClass, style, 0xFFFFFF), m_style(style), m_colour(colour) {
  // The list comes before the edit because the selection and arrow colour below are copied from
  // it. It is created as a child like every CustomControl and only then turned into a pop-up.
  m_list = std::make_unique<ListBoxControl>(parent, id, colour, style);
  if (HWND list = m_list->GetHwnd()) {
    // The drop-down floats above the page: a top-level pop-up, hidden until dropped down.
    SetParent(list, nullptr);
    // The base constructor adds WS_CHILD to every control; a window without a parent needs
    // WS_POPUP in its place. The other style bits are kept.
    SetWindowLongPtrW(list, GWL_STYLE, (GetWindowLongPtrW(list, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_CHILD)) |
                                           static_cast<LONG_PTR>(WS_POPUP));
    ShowWindow(list, SW_HIDE);
  }
  m_list->SetOwner(this);
  m_selection = m_list->Selection();
  m_arrow_colour = m_list->ScrollColour();
  m_list->SetMinimumThumb(5);
  // The edit is a sibling of the box's window, a child of the same parent, not a child of the box.
  // OnSize therefore places it in the parent's coordinates. ES_AUTOHSCROLL lets text longer than
  // the edit scroll sideways.
  m_edit = std::make_unique<EditControl>(parent, id, colour, style | ES_AUTOHSCROLL);
  if (m_edit->GetHwnd()) ShowWindow(m_edit->GetHwnd(), SW_SHOW);
  m_edit->SetOwner(this);

  // The box's window has existed since the base constructor ran, but these handlers are connected
  // only now, when the list and edit they pass messages to are in place.
  MessageMap& own = Own();
  own.Connect(WM_PAINT, this, &ComboBoxControl::OnPaint);
  own.Connect(WM_LBUTTONDOWN, this, &ComboBoxControl::OnButtonDown);
  own.Connect(WM_LBUTTONUP, this, &ComboBoxControl::OnButtonUp);
  own.Connect(WM_MOUSEMOVE, this, &ComboBoxControl::OnMouseMove);
  own.Connect(WM_SIZE, this, &ComboBoxControl::OnSize);
  own.Connect(WM_GETTEXT, this, &ComboBoxControl::OnGetText);
  own.Connect(WM_SETTEXT, this, &ComboBoxControl::OnSetText);
  own.Connect(WM_SETFONT, this, &ComboBoxControl::OnSetFont);
  own.Connect(WM_KILLFOCUS, this, &ComboBoxControl::OnKillFocus);
  own.Connect(WM_SETFOCUS, this, &ComboBoxControl::OnSetFocus);
  own.Connect(WM_ENABLE, this, &ComboBoxControl::OnEnable);
  own.Connect(CB_ADDSTRING, this, &ComboBoxControl::OnAddString);
  own.Connect(kComboAddStrings, this, &ComboBoxControl::OnAddStrings);
  own.Connect(CB_DELETESTRING, this, &ComboBoxControl::OnDeleteString);
  own.Connect(CB_GETCOUNT, this, &ComboBoxControl::OnGetCount);
  own.Connect(CB_GETCURSEL, this, &ComboBoxControl::OnGetCurSel);
  own.Connect(CB_GETLBTEXT, this, &ComboBoxControl::OnGetLbText);
  own.Connect(CB_GETLBTEXTLEN, this, &ComboBoxControl::OnGetLbTextLen);
  own.Connect(CB_RESETCONTENT, this, &ComboBoxControl::OnResetContent);
  own.Connect(CB_SETCURSEL, this, &ComboBoxControl::OnSetCurSel);
  own.Connect(CB_SHOWDROPDOWN, this, &ComboBoxControl::OnShowDropDown);
  own.Connect(CB_SETTOPINDEX, this, &ComboBoxControl::OnSetTopIndex);
  own.Connect(kComboSetVisibleRows, this, &ComboBoxControl::OnSetVisibleRows);
  own.Connect(kComboSetReadOnly, this, &ComboBoxControl::OnSetReadOnly);
}

ComboBoxControl::~ComboBoxControl() {
  // The box is unbound and destroyed before its parts, so none of its handlers runs while the edit
  // and list go. The base destructor calls DestroyControl again and then finds no window left.
  DestroyControl();
  m_edit.reset();
  m_list.reset();
}

int ComboBoxControl::GetItemText(int index, WCHAR* buffer, int count) const {
  return m_list ? m_list->GetItemText(index, buffer, count) : CB_ERR;
}

// Posted, not sent: the parent handles the notification after the current handler has finished,
// and sees the state the box has by then. Several calls in a row arrive in the order they were
// made.
void ComboBoxControl::Notify(WORD code) {
  PostMessageW(Parent(), WM_COMMAND, MAKEWPARAM(Id(), code), reinterpret_cast<LPARAM>(GetHwnd()));
}

void ComboBoxControl::ShowDropDown(bool show) {
  HWND list = m_list ? m_list->GetHwnd() : nullptr;
  if (show) {
    Notify(CBN_DROPDOWN);
    if (list) ShowWindow(list, SW_SHOW);
    m_dropped = true;
    // Puts the list above all ordinary windows; the flags leave its position and size as OnSize
    // set them.
    if (list) SetWindowPos(list, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  } else {
    // OnShowDropDown gives the list the mouse capture. It has to be given back before the list is
    // hidden, or stylus input would go on to a window nobody can see.
    ReleaseCapture();
    if (list) ShowWindow(list, SW_HIDE);
    m_dropped = false;
    Notify(CBN_CLOSEUP);
  }
}

// Closes without choosing. The highlight returns to the selected row, so the row the user was
// hovering over is not still marked at the next opening. The parent gets CBN_SELENDCANCEL first,
// then CBN_CLOSEUP.
void ComboBoxControl::CancelDropDown() {
  if (m_list) m_list->SetHotIndex(m_list->Selection());
  Notify(CBN_SELENDCANCEL);
  ShowDropDown(false);
}

// Takes over the list's selection, which the caller must have set before. The parent receives
// CBN_CLOSEUP, CBN_SELENDOK and CBN_SELCHANGE in that order, and by then the new selection and
// text are in place.
void ComboBoxControl::SelectAndClose() {
  ShowDropDown(false);
  // Going through CB_SETCURSEL updates m_selection, the list and the edit's text in one place.
  // Without a list it sends -1, which clears the selection.
  SendMessageW(GetHwnd(), CB_SETCURSEL, static_cast<WPARAM>(m_list ? m_list->Selection() : -1), 0);
  InvalidateRect(GetHwnd(), nullptr, TRUE);
  Notify(CBN_SELENDOK);
  Notify(CBN_SELCHANGE);
}

void ComboBoxControl::Refresh() {
  InvalidateRect(GetHwnd(), nullptr, TRUE);
  if (!m_list) return;
  m_list->Repaint();
  // With no selection the edit is left alone, so typed text survives a refresh; OnSetCurSel
  // empties the edit itself when the selection is cleared.
  if (m_list->Selection() >= 0 && m_edit) {
    const std::u16string& text = m_list->ItemText(m_list->Selection());
    WCHAR current[1024] = {};
    GetWindowTextW(m_edit->GetHwnd(), current, 1024);
    // Setting the text moves the caret back to the start, so it is done only when the text
    // differs.
    if (text != current) SetWindowTextW(m_edit->GetHwnd(), text.c_str());
  }
  if (m_edit) InvalidateRect(m_edit->GetHwnd(), nullptr, TRUE);
}

// Draws the button into a bitmap and copies it in one step, which avoids flicker. With an arrow
// unit of 6 the picture is 18 wide, its triangle runs (0,6), (12,6), (6,12), and it lands at the
// right edge of the box. The touch area in m_button is wider: four units.
void ComboBoxControl::PaintButton(HDC dc) {
  const int u = m_list ? m_list->ArrowUnit() : 0;
  const RECT client = ClientOf(GetHwnd());
  // Before the first layout the unit is 0; the bitmap is still kept at least one pixel in each
  // direction.
  const int width = std::max(1, 3 * u);
  const int height = std::max(1, static_cast<int>(client.bottom));
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all{0, 0, width, height};
  HBRUSH brush = CreateSolidBrush(m_colour);
  FillRect(memory, &all, brush);
  DeleteObject(brush);
  FillTriangle(memory, {0, u}, {2 * u, u}, {u, 2 * u}, m_arrow_colour);
  Outline(memory, all, m_button_pressed, m_arrow_colour);
  BitBlt(dc, client.right - 3 * u, 0, width, height, memory, 0, 0, SRCCOPY);
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

void ComboBoxControl::OnPaint(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled) {
  *result = DefWindowProcW(GetHwnd(), WM_PAINT, w_param, l_param);
  // The default procedure has already erased the background and validated the window; without
  // that, WM_PAINT would keep coming. The button goes on top through a device context that is not
  // limited to the update region, so it is drawn whole each time.
  HDC dc = GetDC(GetHwnd());
  PaintButton(dc);
  ReleaseDC(GetHwnd(), dc);
  *handled = true;
}

void ComboBoxControl::OnButtonDown(WPARAM w_param, LPARAM l_param, LRESULT*, bool* handled) {
  *handled = true;
  const POINT p = PointOf(l_param);
  HWND list = m_list ? m_list->GetHwnd() : nullptr;
  HWND edit = m_edit ? m_edit->GetHwnd() : nullptr;
  POINT screen = p;
  ClientToScreen(GetHwnd(), &screen);
  // The open list is tested first because it floats above everything else. Its point is converted
  // through screen coordinates, as it is no child of the box.
  if (list && m_dropped && Inside(RectIn(list, nullptr), screen)) {
    POINT in_list = screen;
    ScreenToClient(list, &in_list);
    SendMessageW(list, WM_LBUTTONDOWN, w_param, LParamOf(in_list));
    return;
  }
  // The edit takes the focus before the list opens, so keys typed while it is open reach the edit.
  // Tapping the button of an open list only draws it pressed; it does not close the list.
  if (Inside(m_button, p)) {
    if (edit) SetFocus(edit);
    m_button_pressed = true;
    Refresh();
    if (!m_dropped) SendMessageW(GetHwnd(), CB_SHOWDROPDOWN, TRUE, 0);
    return;
  }
  // OnSize puts the edit at the box's own top-left corner, so the point is passed on unchanged.
  if (!m_dropped && edit && Inside(RectIn(edit, nullptr), screen)) {
    SendMessageW(edit, WM_LBUTTONDOWN, w_param, l_param);
    return;
  }
  if (m_dropped) CancelDropDown();
}

void ComboBoxControl::OnButtonUp(WPARAM w_param, LPARAM l_param, LRESULT*, bool* handled) {
  *handled = true;
  // Cleared wherever the stylus is lifted, so the button cannot stay drawn as pressed.
  m_button_pressed = false;
  const POINT p = PointOf(l_param);
  POINT screen = p;
  ClientToScreen(GetHwnd(), &screen);
  HWND list = m_list ? m_list->GetHwnd() : nullptr;
  HWND edit = m_edit ? m_edit->GetHwnd() : nullptr;
  if (list && m_dropped && Inside(RectIn(list, nullptr), screen)) {
    POINT in_list = screen;
    ScreenToClient(list, &in_list);
    SendMessageW(list, WM_LBUTTONUP, w_param, LParamOf(in_list));
    return;
  }
  // Repaints at once, so the button springs back without waiting for the message loop.
  if (!edit || !Inside(RectIn(edit, nullptr), screen)) {
    InvalidateRect(GetHwnd(), nullptr, TRUE);
    UpdateWindow(GetHwnd());
  }
  // When the tap that opened the list ends on the button, the list captures the stylus again, so
  // it also receives taps outside its own window.
  if (Inside(m_button, p) && list && IsWindowVisible(list)) SetCapture(list);
}

void ComboBoxControl::OnMouseMove(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  HWND list = m_list ? m_list->GetHwnd() : nullptr;
  POINT screen = PointOf(l_param);
  ClientToScreen(GetHwnd(), &screen);
  if (list && m_dropped && Inside(RectIn(list, nullptr), screen)) {
    ScreenToClient(list, &screen);
    SendMessageW(list, WM_MOUSEMOVE, w_param, LParamOf(screen));
  }
}

// The edit and list pass their input here. Keys are acted on directly; a stylus message is sent on
// to the part under the point, in that part's own coordinates.
void ComboBoxControl::OnChildInput(UINT message, WPARAM w_param, LPARAM l_param) {
  if (message == WM_KEYDOWN) {
    if (!m_list) return;
    // The edit has the focus while the list is open, so the arrow keys are handed to the list
    // here. CBN_SELCHANGE follows every such key, even one that moves nothing.
    if (w_param == VK_UP || w_param == VK_DOWN) {
      SendMessageW(m_list->GetHwnd(), WM_KEYDOWN, w_param, l_param);
      Notify(CBN_SELCHANGE);
    } else if (w_param == VK_RETURN) {
      // Enter chooses the highlighted row, not the selected one. It must become the list's
      // selection first, because SelectAndClose reads it from there.
      m_selection = m_list->HotIndex();
      SendMessageW(m_list->GetHwnd(), LB_SETCURSEL, static_cast<WPARAM>(m_selection), 0);
      SelectAndClose();
    } else if (w_param == VK_ESCAPE) {
      // Goes through the message so that Escape does nothing when the list is already closed.
      SendMessageW(GetHwnd(), CB_SHOWDROPDOWN, FALSE, 0);
    } else if (w_param != VK_TAB) {
      // Every other key except Tab is reported as an edit, including keys such as Home that leave
      // the text as it was.
      Notify(CBN_EDITCHANGE);
    }
    return;
  }
  if (message != WM_MOUSEMOVE && message != WM_LBUTTONDOWN && message != WM_LBUTTONUP) return;
  // The point arrives in screen coordinates; every rectangle is compared in the parent's client coordinates.
  POINT p = PointOf(l_param);
  ScreenToClient(Parent(), &p);
  const RECT combo = RectIn(GetHwnd(), Parent());
  HWND list = m_list ? m_list->GetHwnd() : nullptr;
  HWND edit = m_edit ? m_edit->GetHwnd() : nullptr;
  // The list is a top-level window but is mapped into the parent's coordinates too, so one point
  // can be compared with all three rectangles.
  RECT list_rect = list ? RectIn(list, Parent()) : RECT{0, 0, 0, 0};
  const RECT edit_rect = edit ? RectIn(edit, Parent()) : RECT{0, 0, 0, 0};
  const bool in_combo = Inside(combo, p);
  const bool in_list = list && m_dropped && Inside(list_rect, p);
  const bool in_edit = Inside(edit_rect, p);
  // A press on the edit, or outside both box and list, closes an open list. The press is still
  // delivered: on the edit it goes to the box, whose OnButtonDown now finds the list closed and
  // passes it to the edit.
  if (message == WM_LBUTTONDOWN && m_dropped && (in_edit || (!in_combo && !in_list))) CancelDropDown();
  // Makes the point relative to the target: (120,50) with a target at (100,40) arrives as (20,10).
  auto send = [&](HWND target, const RECT& rect) {
    SendMessageW(target, message, w_param, MAKELPARAM(p.x - rect.left, p.y - rect.top));
  };
  if (in_combo) {
    send(GetHwnd(), combo);
  } else if (in_list) {
    send(list, list_rect);
  } else if (in_edit && message != WM_LBUTTONDOWN) {
    send(edit, edit_rect);
  }
  // The box hears of every release, even one outside it, so it can end the pressed state of its
  // button. Coordinates may then be negative; PointOf restores their sign.
  if (message == WM_LBUTTONUP && !in_combo) send(GetHwnd(), combo);
  if (message == WM_LBUTTONDOWN) Refresh();
}

// Lays out all parts from the box's size. For 200 by 23 with 3 rows: the drop-down is (23+1)*3 =
// 72 high, the unit is 23/4 = 5, the edit is 200-20 = 180 wide, and the button covers x 180 to 200
// and y 0 to 20.
void ComboBoxControl::OnSize(WPARAM, LPARAM l_param, LRESULT*, bool*) {
  const int width = LOWORD(l_param);
  const int height = HIWORD(l_param);
  m_drop_height = (height + 1) * m_rows;
  const int unit = height / 4;
  const RECT in_parent = RectIn(GetHwnd(), Parent());
  const RECT on_screen = RectIn(GetHwnd(), nullptr);
  if (m_list) {
    m_list->SetItemHeight(height);
    m_list->SetScrollUnit(unit);
    // The list is a top-level window, so it is placed in screen coordinates, directly below the
    // box and as wide.
    MoveWindow(m_list->GetHwnd(), on_screen.left, on_screen.bottom, on_screen.right - on_screen.left, m_drop_height,
               FALSE);
    m_list->SetScrollUnit(unit);
  }
  if (m_edit) {
    MoveWindow(m_edit->GetHwnd(), in_parent.left, in_parent.top, in_parent.right - 4 * unit - in_parent.left, height,
               FALSE);
    SetWindowPos(m_edit->GetHwnd(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
    if (m_list && m_list->Selection() >= 0) {
      SetWindowTextW(m_edit->GetHwnd(), m_list->ItemText(m_list->Selection()).c_str());
    }
  }
  m_button = RECT{width - 4 * unit, 0, width, 4 * unit};
}

void ComboBoxControl::OnGetText(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled) {
  *handled = true;
  *result = m_edit ? GetWindowTextW(m_edit->GetHwnd(), reinterpret_cast<LPWSTR>(l_param), static_cast<int>(w_param))
                   : 0;
}

void ComboBoxControl::OnSetText(WPARAM, LPARAM l_param, LRESULT* result, bool* handled) {
  *handled = true;
  // A null text empties the edit. The selection does not change, so while an item is selected the
  // next Refresh puts that item's text back.
  const WCHAR* text = reinterpret_cast<const WCHAR*>(l_param);
  *result = m_edit ? SetWindowTextW(m_edit->GetHwnd(), text ? text : u"") : FALSE;
}

void ComboBoxControl::OnSetFont(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (m_list) SendMessageW(m_list->GetHwnd(), WM_SETFONT, w_param, TRUE);
  if (m_edit) SendMessageW(m_edit->GetHwnd(), WM_SETFONT, w_param, TRUE);
}

void ComboBoxControl::OnKillFocus(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  // The focus passing between the box and its own edit (the box hands it on at once) stays in the box.
  const HWND gaining = reinterpret_cast<HWND>(w_param);
  // A null `gaining` means the focus leaves for a window of another thread or for none; that
  // counts as leaving the box.
  if (gaining != nullptr && (gaining == GetHwnd() || (m_edit && gaining == m_edit->GetHwnd()))) return;
  SendMessageW(GetHwnd(), CB_SHOWDROPDOWN, FALSE, 0);
  Notify(CBN_KILLFOCUS);
}

void ComboBoxControl::OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*) {
  if (m_edit) SetFocus(m_edit->GetHwnd());
}

void ComboBoxControl::OnEnable(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (m_edit) EnableWindow(m_edit->GetHwnd(), static_cast<BOOL>(w_param));
  if (m_list) EnableWindow(m_list->GetHwnd(), static_cast<BOOL>(w_param));
}

void ComboBoxControl::OnAddString(WPARAM, LPARAM l_param, LRESULT* result, bool* handled) {
  *handled = true;
  *result = m_list ? SendMessageW(m_list->GetHwnd(), LB_ADDSTRING, 0, l_param) : CB_ERR;
}

void ComboBoxControl::OnAddStrings(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled) {
  *handled = true;
  if (!m_list) {
    *result = CB_ERR;
    return;
  }
  // `w_param` must be the number of strings in the array. A null array adds nothing, but the count
  // is still returned.
  if (l_param != 0) m_list->AddRows(reinterpret_cast<const std::u16string*>(l_param), static_cast<size_t>(w_param));
  *result = m_list->Count();
}

void ComboBoxControl::OnDeleteString(WPARAM w_param, LPARAM, LRESULT* result, bool* handled) {
  *handled = true;
  *result = m_list ? SendMessageW(m_list->GetHwnd(), LB_DELETESTRING, w_param, 0) : CB_ERR;
}

void ComboBoxControl::OnSetTopIndex(WPARAM w_param, LPARAM, LRESULT* result, bool* handled) {
  *handled = true;
  const auto index = static_cast<int>(w_param);
  if (!m_list || index < 0 || index >= m_list->Count()) {
    *result = CB_ERR;
    return;
  }
  // As near the top as the list can scroll: the last page stays full.
  m_list->m_top = std::min(index, m_list->MaxTopIndex());
  m_list->Repaint();
  *result = 0;
}

void ComboBoxControl::OnGetCount(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  *handled = true;
  *result = m_list ? SendMessageW(m_list->GetHwnd(), LB_GETCOUNT, 0, 0) : -1;
}

// Answers from the box's own m_selection, not from the list, so a row that is merely highlighted
// is not reported.
void ComboBoxControl::OnGetCurSel(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  *handled = true;
  *result = m_selection;
}

void ComboBoxControl::OnGetLbText(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled) {
  *handled = true;
  *result = m_list ? SendMessageW(m_list->GetHwnd(), LB_GETTEXT, w_param, l_param) : CB_ERR;
}

void ComboBoxControl::OnGetLbTextLen(WPARAM w_param, LPARAM, LRESULT* result, bool* handled) {
  *handled = true;
  *result = m_list ? SendMessageW(m_list->GetHwnd(), LB_GETTEXTLEN, w_param, 0) : CB_ERR;
}

void ComboBoxControl::OnResetContent(WPARAM, LPARAM, LRESULT*, bool* handled) {
  *handled = true;
  m_selection = -1;
  if (!m_list) return;
  // Emptying leaves no selection; the list is drawn again empty at the next paint, not with its old rows now.
  SendMessageW(m_list->GetHwnd(), LB_RESETCONTENT, 0, 0);
  InvalidateRect(m_list->GetHwnd(), nullptr, FALSE);
}

void ComboBoxControl::OnSetCurSel(WPARAM w_param, LPARAM, LRESULT* result, bool* handled) {
  *handled = true;
  // Narrowing to 32 bits makes -1 out of both a full-width -1 and 0xFFFFFFFF.
  const int index = static_cast<int>(static_cast<int32_t>(w_param));
  // -1 is valid and clears the selection; with 3 items, -1 to 2 are accepted. A rejected index
  // changes nothing.
  if (m_list && (index < -1 || index >= m_list->Count())) {
    *result = CB_ERR;
    return;
  }
  m_selection = index;
  if (m_list) SendMessageW(m_list->GetHwnd(), LB_SETCURSEL, w_param, 0);
  // Refresh writes text only for a selected item, so the edit is emptied here. No notification is
  // posted for a selection set by message; SelectAndClose adds those for a choice by the user.
  if (index == -1 && m_edit) SetWindowTextW(m_edit->GetHwnd(), u"");
  Refresh();
  *result = index;
}

void ComboBoxControl::OnShowDropDown(WPARAM w_param, LPARAM, LRESULT*, bool* handled) {
  *handled = true;
  if (w_param) {
    ShowDropDown(true);
    // While the list is open, keys go to the edit and the stylus to the list.
    if (m_edit) SetFocus(m_edit->GetHwnd());
    if (m_list) SetCapture(m_list->GetHwnd());
  } else if (m_dropped) {
    // Only an open list ends unchosen: a closed one has nothing to cancel (its owner would take the
    // cancellation for the user's and act on it).
    CancelDropDown();
  }
}

// Only stores the number. The drop-down's height is computed from it in OnSize, so it shows at the
// next resize of the box; send it before sizing.
void ComboBoxControl::OnSetVisibleRows(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  m_rows = static_cast<int>(w_param);
}

void ComboBoxControl::OnSetReadOnly(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  if (m_edit) SendMessageW(m_edit->GetHwnd(), EM_SETREADONLY, w_param, l_param);
}
