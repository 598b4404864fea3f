// The "ComboBox" class: a drop-down list (CBS_DROPDOWNLIST) or an edit with a drop-down list (CBS_DROPDOWN), the
// list being a pop-up "ComboLBox" shown below the field. CB_ messages go to the list; CBN_ notifications go to
// the parent. CBS_SIMPLE is treated as CBS_DROPDOWN. In a CBS_DROPDOWN box the caret keys act in the edit.
#include <algorithm>

#include "platform/controls/control_support.h"
#include "platform/controls/controls.h"
#include "platform/controls/system_classes.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/rects.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace platform {
namespace {

// Runs a drop-down box whose items, selection and item data live in a separate pop-up list window;
// the box itself keeps the window handles, the open flag and the selection from before the list
// opened. Opening records that selection, and closing compares against it, then either shows the
// new item and tells the parent or puts the old selection back. Text that the box itself writes
// into its edit must not reach the parent as typing, so such writes are muted. A notification runs
// the parent's code, which may destroy the box; Drop and CloseUp therefore test the window again
// before they go on.
constexpr int kBorder = 2;

// Per-window state. A null edit is what marks a drop-down list: painting, focus, text and clicks
// all branch on it rather than on the window style.
struct ComboState {
  HWND edit = nullptr;
  HWND list = nullptr;
  bool dropped = false;
  bool focused = false;
  // Mutes EN_CHANGE and EN_UPDATE but leaves the edit's focus notices working, unlike the cleared
  // edit handle in UpdateField, which mutes them all.
  bool setting_text = false;  // WM_SETTEXT is passing the text on to the edit
  // List index when the list was opened, or CB_ERR for no selection. CloseUp uses it to detect a
  // change and to restore the selection on cancel.
  LRESULT sel_before_drop = CB_ERR;
  // Greatest height in pixels the open list may take. Drop makes a short list smaller without
  // changing this value.
  int dropped_height = 0;
  ControlFont font;
};

// The low two style bits hold the type. The value 3 is CBS_DROPDOWNLIST; the remaining values give
// CBS_DROPDOWN and therefore an edit.
DWORD Kind(HWND hwnd) {
  const DWORD kind = Style(hwnd) & 3;
  return kind == CBS_DROPDOWNLIST ? CBS_DROPDOWNLIST : CBS_DROPDOWN;
}

int ButtonWidth() {
  const int width = GetSystemMetrics(SM_CXVSCROLL);
  // A system width of zero would leave no button to click, so 16 pixels stand in.
  return width > 0 ? width : 16;
}

// Client height of the closed box, without the window frame. A font height of 16 gives 16 + 4 + 4
// = 24.
int FieldHeight(const ComboState* s) { return FontHeight(s->font.Get()) + 2 * kBorder + 4; }

RECT ButtonRect(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  // Measured from the right edge inside the border. A client of 120 by 24 with a 16 pixel button
  // gives left 102, top 2, right 118, bottom 22. Paint and the click test share this rectangle, so
  // what is drawn is also what reacts.
  return RECT{client.right - kBorder - ButtonWidth(), kBorder, client.right - kBorder, client.bottom - kBorder};
}

// Sets the box to one field's height, keeping its width and position, then fits the edit beside
// the button. It must run again after a font change, because the height follows the font.
void Layout(HWND hwnd, ComboState* s) {
  RECT window_rect{};
  RECT client{};
  GetWindowRect(hwnd, &window_rect);
  GetClientRect(hwnd, &client);
  // Height taken by the window's frame. SetWindowPos wants the outer height, while FieldHeight
  // gives the inner one.
  const int frame = (window_rect.bottom - window_rect.top) - client.bottom;
  // This passes through WM_WINDOWPOSCHANGING, which works out the same field height; since the
  // requested height is then not greater than the field, dropped_height is left alone.
  SetWindowPos(hwnd, nullptr, 0, 0, window_rect.right - window_rect.left, FieldHeight(s) + frame,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (s->edit) {
    // Read again because the resize above has changed the client area.
    GetClientRect(hwnd, &client);
    // With a client of 120 by 24 and a 16 pixel button the edit starts at 3,3 and is 98 by 18, so
    // it ends at 101, one pixel before the button. WM_SIZE uses the same numbers, and the two must
    // stay in step.
    MoveWindow(s->edit, kBorder + 1, kBorder + 1, client.right - 2 * kBorder - ButtonWidth() - 2,
               client.bottom - 2 * kBorder - 2, TRUE);
  }
}

LRESULT ListSend(ComboState* s, UINT message, WPARAM w_param, LPARAM l_param) {
  return SendMessageW(s->list, message, w_param, l_param);
}

// Asks for the length first and then fetches the text into a buffer of that size. An index the
// list refuses, such as -1, yields an empty string.
std::u16string ItemText(ComboState* s, LRESULT index) {
  const LRESULT length = ListSend(s, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return {};
  // LB_GETTEXT writes a terminator as well, so one extra character is reserved here and cut off
  // again below.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  ListSend(s, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// The field shows the selected item: the edit's text, or the drawn text of a drop-down list.
void UpdateField(HWND hwnd, ComboState* s) {
  if (s->edit) {
    const LRESULT sel = ListSend(s, LB_GETCURSEL, 0, 0);
    // With nothing selected the edit is emptied rather than left with the text of a former item.
    const std::u16string text = sel >= 0 ? ItemText(s, sel) : std::u16string();
    // Set without the edit's change notifications reaching the parent as typing.
    HWND edit = s->edit;
    // While the handle is null the WM_COMMAND case ignores what the edit sends, so a selection
    // made by code is not reported as CBN_EDITCHANGE. The handle must be put back straight after
    // the text is set.
    s->edit = nullptr;
    SetWindowTextW(edit, text.c_str());
    s->edit = edit;
    // Selects the whole text, so the next typed character replaces it.
    SendMessageW(edit, EM_SETSEL, 0, -1);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
}

// Opens the list under the field. It does nothing when the list is already open or the box is
// disabled.
void Drop(HWND hwnd, ComboState* s) {
  if (s->dropped || !IsWindowEnabled(hwnd)) return;
  // Sent before the list is measured, so a parent that fills the list in answer to CBN_DROPDOWN
  // gets a list sized for the new items.
  NotifyParent(hwnd, CBN_DROPDOWN);
  if (!IsWindow(hwnd)) return;
  // Taken after the notification, so a selection the parent made there counts as the starting
  // point and not as the user's change.
  s->sel_before_drop = ListSend(s, LB_GETCURSEL, 0, 0);
  RECT window_rect{};
  GetWindowRect(hwnd, &window_rect);
  const LRESULT count = std::max<LRESULT>(ListSend(s, LB_GETCOUNT, 0, 0), 1);
  const int item_height = static_cast<int>(std::max<LRESULT>(ListSend(s, LB_GETITEMHEIGHT, 0, 0), 1));
  // Five items of height 16 want 82 pixels, and with a dropped_height of 96 the list gets 82;
  // fifty items want 802 and get 96. Counting at most 1000 items keeps the product small, and an
  // empty list is sized as if it held one item.
  const int wanted = static_cast<int>(std::min<LRESULT>(count, 1000)) * item_height + 2;
  // At least one item stays visible even if dropped_height is smaller than that.
  const int height = std::max(std::min(wanted, s->dropped_height), item_height + 2);
  SetWindowPos(s->list, HWND_TOPMOST, window_rect.left, window_rect.bottom, window_rect.right - window_rect.left,
               height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  // Scrolls the selected item to the top of the list, or as near as the list can bring it.
  if (s->sel_before_drop >= 0) ListSend(s, LB_SETTOPINDEX, static_cast<WPARAM>(s->sel_before_drop), 0);
  s->dropped = true;
  // With the capture the list also receives clicks made outside it, which would otherwise go to
  // the window under the mouse.
  SetCapture(s->list);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// Closes the list and settles the selection. With accept, a changed selection goes to the field
// and the parent; without it, the selection from before opening returns and the field's text is
// not touched.
void CloseUp(HWND hwnd, ComboState* s, bool accept) {
  if (!s->dropped) return;
  // Cleared first, because hiding the list, moving the activation and notifying the parent can all
  // lead back here; the nested call then returns at once.
  s->dropped = false;
  ShowWindow(s->list, SW_HIDE);
  // The capture is given up only if the list still holds it, so a capture taken by another window
  // meanwhile is left alone.
  if (GetCapture() == s->list) ReleaseCapture();
  if (GetActiveWindow() == s->list) {
    // A child window cannot be active, so the walk goes up through the parents to the first window
    // without WS_CHILD.
    HWND top = hwnd;
    while (top && (Style(top) & WS_CHILD)) top = GetParent(top);
    if (top) SetActiveWindow(top);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  const LRESULT sel = ListSend(s, LB_GETCURSEL, 0, 0);
  if (accept) {
    // Reopening the list and accepting the same item sends no CBN_SELCHANGE and leaves text typed
    // in the edit as it is.
    if (sel != s->sel_before_drop) {
      UpdateField(hwnd, s);
      NotifyParent(hwnd, CBN_SELCHANGE);
      if (!IsWindow(hwnd)) return;
    }
    NotifyParent(hwnd, CBN_SELENDOK);
  } else {
    // A sel_before_drop of -1 makes LB_SETCURSEL clear the selection, which restores the state
    // with nothing selected.
    if (sel != s->sel_before_drop) ListSend(s, LB_SETCURSEL, static_cast<WPARAM>(s->sel_before_drop), 0);
    NotifyParent(hwnd, CBN_SELENDCANCEL);
  }
  // Sent last on both paths, and only if the parent did not destroy the box during the notice
  // before it.
  if (IsWindow(hwnd)) NotifyParent(hwnd, CBN_CLOSEUP);
}

// Moves the selection for a caret key. While the list is open only the list changes, and the field
// and the parent wait for CloseUp; while it is closed both learn of it at once.
void SelectByKey(HWND hwnd, ComboState* s, int key) {
  const LRESULT count = ListSend(s, LB_GETCOUNT, 0, 0);
  if (count <= 0) return;
  const LRESULT cur = ListSend(s, LB_GETCURSEL, 0, 0);
  LRESULT target = cur;
  switch (key) {
    case VK_UP:
    // With nothing selected, an arrow key in either direction picks the first item.
    case VK_LEFT: target = cur < 0 ? 0 : cur - 1; break;
    case VK_DOWN:
    case VK_RIGHT: target = cur < 0 ? 0 : cur + 1; break;
    // A page is seven items. Without a selection the count starts from item 0, so VK_NEXT goes to
    // item 7 if there is one.
    case VK_PRIOR: target = std::max<LRESULT>(cur, 0) - 7; break;
    case VK_NEXT: target = std::max<LRESULT>(cur, 0) + 7; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = count - 1; break;
    default: return;
  }
  // Keeps the target in the list: with 5 items and item 3 selected, VK_NEXT asks for 10 and gets
  // 4. At either end the target then equals the current item, and no notification is sent.
  target = std::clamp<LRESULT>(target, 0, count - 1);
  if (target == cur) return;
  ListSend(s, LB_SETCURSEL, static_cast<WPARAM>(target), 0);
  if (s->dropped) return;
  UpdateField(hwnd, s);
  NotifyParent(hwnd, CBN_SELCHANGE);
}

void Paint(HWND hwnd, ComboState* s) {
  ControlPaint paint(hwnd);
  HDC dc = paint.Dc();
  RECT client = paint.Client();
  const bool enabled = IsWindowEnabled(hwnd);
  SelectObject(dc, s->font.Get());
  // The parent is asked for the colours of an edit or of a list, depending on what the field
  // shows.
  HBRUSH brush = ControlColor(hwnd, dc, s->edit ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX);
  FillRect(dc, &client, brush);
  // BF_ADJUST shrinks client to the area inside the edge, and the field rectangle below relies on
  // that.
  DrawEdge(dc, &client, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  RECT button = ButtonRect(hwnd);
  DrawFrameControl(dc, &button, DFC_SCROLL,
                   DFCS_SCROLLCOMBOBOX | (s->dropped ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE));
  // The edit is a window of its own and paints its text itself; the rest of this method serves the
  // drop-down list.
  if (s->edit) return;
  RECT field{client.left + 1, client.top + 1, button.left - 1, client.bottom - 1};
  const LRESULT sel = ListSend(s, LB_GETCURSEL, 0, 0);
  const DWORD style = Style(hwnd);
  // While the list is open the highlight belongs to the list, so the field is drawn plain.
  const bool highlight = s->focused && !s->dropped;
  if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    // With no selection this becomes the unsigned form of -1, the value by which owner-draw code
    // recognises an empty field.
    item.itemID = static_cast<UINT>(sel);
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = ODS_COMBOBOXEDIT | (highlight ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
    item.hwndItem = hwnd;
    item.hDC = dc;
    item.rcItem = field;
    item.itemData = sel >= 0 ? static_cast<ULONG_PTR>(ListSend(s, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0)) : 0;
    if (HWND parent = GetParent(hwnd)) SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    return;
  }
  if (highlight) {
    FillRect(dc, &field, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else if (!enabled) {
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  }
  SetBkMode(dc, TRANSPARENT);
  if (sel >= 0) {
    RECT text_rect = field;
    text_rect.left += 2;
    DrawLine(dc, ItemText(s, sel), text_rect, DT_LEFT | DT_NOPREFIX);
  }
  if (highlight) DrawFocusRect(dc, &field);
}

// The edit and the list get the font before Layout runs, which then resizes the field to the new
// font height.
void SetComboFont(HWND hwnd, ComboState* s, WPARAM w_param, LPARAM l_param) {
  s->font.font = reinterpret_cast<HFONT>(w_param);
  if (s->edit) SendMessageW(s->edit, WM_SETFONT, w_param, l_param);
  ListSend(s, WM_SETFONT, w_param, l_param);
  Layout(hwnd, s);
  if (l_param) InvalidateRect(hwnd, nullptr, FALSE);
}

}  // namespace

LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  // Handled ahead of the shared messages, because the font here must also reach two other windows
  // and change the box's height.
  if (message == WM_SETFONT) {
    if (ComboState* combo = ControlState<ComboState>(hwnd)) SetComboFont(hwnd, combo, w_param, l_param);
    return 0;
  }
  LRESULT common = 0;
  if (CommonControlMessage<ComboState>(hwnd, message, w_param, l_param, common)) return common;
  ComboState* s = ControlState<ComboState>(hwnd);
  switch (message) {
    case WM_CREATE: {
      const CREATESTRUCTW* cs = reinterpret_cast<const CREATESTRUCTW*>(l_param);
      const DWORD style = Style(hwnd);
      // The height given at creation covers field and list together. With a font height of 16, a
      // height of 120 leaves 120 - 24 = 96 for the list; a height of 30 would leave 6, so the
      // minimum of three lines, 3 * 16 + 2 = 50, applies.
      s->dropped_height = std::max(cs->cy - FieldHeight(s), FontHeight(s->font.Get()) * 3 + 2);
      DWORD list_style = WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY;
      if (style & CBS_SORT) list_style |= LBS_SORT;
      if (style & CBS_OWNERDRAWFIXED) list_style |= LBS_OWNERDRAWFIXED;
      if (style & CBS_OWNERDRAWVARIABLE) list_style |= LBS_OWNERDRAWVARIABLE;
      if (style & CBS_HASSTRINGS) list_style |= LBS_HASSTRINGS;
      s->list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"ComboLBox", nullptr, list_style, 0, 0, cs->cx,
                                s->dropped_height, hwnd,
                                reinterpret_cast<HMENU>(static_cast<uintptr_t>(kComboListId)), cs->hInstance, hwnd);
      // Returning -1 from WM_CREATE makes the window's creation fail, so a box without its list
      // never comes into use.
      if (!s->list) return -1;
      if (Kind(hwnd) == CBS_DROPDOWN) {
        const DWORD edit_style =
            WS_CHILD | WS_VISIBLE | ((style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0);
        s->edit = CreateWindowExW(0, u"Edit", cs->lpszName, edit_style, 0, 0, 10, 10, hwnd,
                                  reinterpret_cast<HMENU>(static_cast<uintptr_t>(kComboEditId)), cs->hInstance,
                                  nullptr);
        if (!s->edit) return -1;
      }
      Layout(hwnd, s);
      return 0;
    }
    case WM_WINDOWPOSCHANGING: {
      // A size given later is the field and its list together, as at creation: the box stays one field high and
      // the rest becomes the list's height. A box left as tall as its list would cover the controls under it.
      WINDOWPOS* pos = reinterpret_cast<WINDOWPOS*>(l_param);
      // Until WM_CREATE has made the list, the size is left alone, so the full creation height can
      // still be read there.
      if (!s->list || pos == nullptr || (pos->flags & SWP_NOSIZE)) return 0;
      RECT window_rect{};
      RECT client{};
      GetWindowRect(hwnd, &window_rect);
      GetClientRect(hwnd, &client);
      const int field = FieldHeight(s) + (window_rect.bottom - window_rect.top) - client.bottom;
      // With a field of 24, a new height of 150 makes the list height 126. A height of 24 or less
      // says nothing about the list, and the old value stays.
      if (pos->cy > field) s->dropped_height = std::max(pos->cy - field, FontHeight(s->font.Get()) * 3 + 2);
      pos->cy = field;
      return 0;
    }
    case WM_DESTROY:
      // The list is a pop-up and not a child, so it is destroyed here explicitly; IsWindow covers
      // the case where it has already gone.
      if (s->list && IsWindow(s->list)) DestroyWindow(s->list);
      s->list = nullptr;
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      const MSG* msg = reinterpret_cast<const MSG*>(l_param);
      // Enter and Escape are claimed only while the list is open, where they close it; otherwise
      // they keep their usual meaning in a dialog.
      if (s->dropped && msg && msg->message == WM_KEYDOWN &&
          (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        code |= DLGC_WANTMESSAGE;
      }
      return code;
    }
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    case WM_SIZE:
      if (s->edit) {
        RECT client{};
        GetClientRect(hwnd, &client);
        MoveWindow(s->edit, kBorder + 1, kBorder + 1, client.right - 2 * kBorder - ButtonWidth() - 2,
                   client.bottom - 2 * kBorder - 2, TRUE);
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_ENABLE:
      if (s->edit) EnableWindow(s->edit, static_cast<BOOL>(w_param));
      // A disabled box must not keep an open list, so it closes as a cancel.
      if (!w_param) CloseUp(hwnd, s, false);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETFOCUS:
      if (s->edit) {
        // The box passes the focus on to its edit. The parent hears of it through EN_SETFOCUS
        // below, so no notification is sent here.
        SetFocus(s->edit);
        return 0;
      }
      s->focused = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyParent(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      CloseUp(hwnd, s, false);
      // With an edit, the box loses the focus merely by handing it on in WM_SETFOCUS. That is no
      // loss for the parent, which gets CBN_KILLFOCUS from EN_KILLFOCUS instead.
      if (!s->edit) {
        s->focused = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        NotifyParent(hwnd, CBN_KILLFOCUS);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(s->edit ? s->edit : hwnd);
      const RECT button = ButtonRect(hwnd);
      const POINT point{GET_X_LPARAM(l_param), GET_Y_LPARAM(l_param)};
      // A drop-down list opens from a click anywhere in it; with an edit only the button does,
      // since the rest is for text.
      if (!s->edit || PtInRect(&button, point)) {
        if (s->dropped) {
          CloseUp(hwnd, s, false);
        } else {
          Drop(hwnd, s);
        }
      }
      return 0;
    }
    case WM_KEYDOWN: {
      const int key = static_cast<int>(w_param);
      if (key == VK_F4) {
        if (s->dropped) {
          // F4 accepts the highlighted item when it closes the list, as Enter does; Escape
          // cancels.
          CloseUp(hwnd, s, true);
        } else {
          Drop(hwnd, s);
        }
      } else if (s->dropped && key == VK_RETURN) {
        CloseUp(hwnd, s, true);
      } else if (s->dropped && key == VK_ESCAPE) {
        CloseUp(hwnd, s, false);
      } else {
        SelectByKey(hwnd, s, key);
      }
      return 0;
    }
    case WM_SYSKEYDOWN:
      // Alt with the up or down arrow arrives as a system key and toggles the list, accepting on
      // close.
      if (w_param == VK_DOWN || w_param == VK_UP) {
        if (s->dropped) {
          CloseUp(hwnd, s, true);
        } else {
          Drop(hwnd, s);
        }
        return 0;
      }
      return DefWindowProcW(hwnd, message, w_param, l_param);
    case WM_CHAR: {
      // An edit deals with typed text itself, and control characters such as Enter or Escape
      // select nothing.
      if (s->edit || w_param < u' ') return 0;
      const char16_t prefix[2] = {static_cast<char16_t>(w_param), 0};
      const LRESULT cur = ListSend(s, LB_GETCURSEL, 0, 0);
      // LB_FINDSTRING starts after the given index and wraps round, so pressing the same letter
      // again steps through the items that begin with it. An index of -1 starts at the top.
      const LRESULT found = ListSend(s, LB_FINDSTRING, static_cast<WPARAM>(cur), reinterpret_cast<LPARAM>(prefix));
      if (found >= 0 && found != cur) {
        ListSend(s, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
        if (!s->dropped) {
          UpdateField(hwnd, s);
          NotifyParent(hwnd, CBN_SELCHANGE);
        }
      }
      return 0;
    }
    case WM_COMMAND:
      if (s->edit && reinterpret_cast<HWND>(l_param) == s->edit) {
        switch (HIWORD(w_param)) {
          case EN_CHANGE:
            if (!s->setting_text) NotifyParent(hwnd, CBN_EDITCHANGE);
            break;
          case EN_UPDATE:
            if (!s->setting_text) NotifyParent(hwnd, CBN_EDITUPDATE);
            break;
          case EN_SETFOCUS: NotifyParent(hwnd, CBN_SETFOCUS); break;
          case EN_KILLFOCUS:
            CloseUp(hwnd, s, false);
            NotifyParent(hwnd, CBN_KILLFOCUS);
            break;
          default: break;
        }
      }
      return 0;
    case kComboListClose:
      // A nonzero w_param accepts the list's selection, and zero cancels it.
      CloseUp(hwnd, s, w_param != 0);
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      // The edit's and the drop-down list's questions go on to the parent with the asking window's handle.
      if (reinterpret_cast<HWND>(l_param) == s->edit || reinterpret_cast<HWND>(l_param) == s->list) {
        return reinterpret_cast<LRESULT>(
            ControlColor(reinterpret_cast<HWND>(l_param), reinterpret_cast<HDC>(w_param), message, GetParent(hwnd)));
      }
      return DefWindowProcW(hwnd, message, w_param, l_param);
    case WM_MOUSEWHEEL:
      // The wheel reaches the focus (the edit, which passes it up here); an open list scrolls with it.
      if (s->dropped && s->list) return SendMessageW(s->list, message, w_param, l_param);
      return DefWindowProcW(hwnd, message, w_param, l_param);
    case WM_SETTEXT: {
      DefWindowProcW(hwnd, message, w_param, l_param);
      if (s->edit) {
        // Text the program sets is no typing: the edit's change notices are not passed on, as on the desktop.
        s->setting_text = true;
        const LRESULT result = SetWindowTextW(s->edit, reinterpret_cast<LPCWSTR>(l_param));
        s->setting_text = false;
        return result;
      }
      // A drop-down list has no free text: setting it selects the item whose whole text matches,
      // ignoring case. Without a match the selection stays and CB_ERR is returned.
      const LRESULT found = ListSend(s, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), l_param);
      if (found < 0) return CB_ERR;
      ListSend(s, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
      UpdateField(hwnd, s);
      return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      if (s->edit) return SendMessageW(s->edit, message, w_param, l_param);
      const LRESULT sel = ListSend(s, LB_GETCURSEL, 0, 0);
      const std::u16string text = sel >= 0 ? ItemText(s, sel) : std::u16string();
      if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
      LPWSTR buffer = reinterpret_cast<LPWSTR>(l_param);
      if (!buffer || w_param == 0) return 0;
      // One character is kept for the terminator: a buffer of 4 receives 3 characters of a longer
      // text, and the returned length does not count the terminator.
      const size_t n = std::min(text.size(), static_cast<size_t>(w_param) - 1);
      std::copy_n(text.begin(), n, buffer);
      buffer[n] = u'\0';
      return static_cast<LRESULT>(n);
    }
    // The list's result goes back unchanged, since LB_ERR and CB_ERR are both -1, and LB_ERRSPACE
    // and CB_ERRSPACE are both -2.
    case CB_ADDSTRING: return ListSend(s, LB_ADDSTRING, w_param, l_param);
    case CB_INSERTSTRING: return ListSend(s, LB_INSERTSTRING, w_param, l_param);
    case CB_DELETESTRING: {
      // Read before the deletion, because afterwards it could not be told whether the deleted item
      // was the selected one. Removing another item leaves the field's text valid.
      const LRESULT sel = ListSend(s, LB_GETCURSEL, 0, 0);
      const LRESULT result = ListSend(s, LB_DELETESTRING, w_param, l_param);
      if (result >= 0 && sel == static_cast<LRESULT>(w_param)) UpdateField(hwnd, s);
      return result;
    }
    case CB_GETCOUNT: return ListSend(s, LB_GETCOUNT, 0, 0);
    case CB_GETCURSEL: return ListSend(s, LB_GETCURSEL, 0, 0);
    case CB_SETCURSEL: {
      const LRESULT result = ListSend(s, LB_SETCURSEL, w_param, 0);
      // Done even when the list returns an error, since an index of -1 clears the selection and
      // the field must be emptied. The program made this change, so no CBN_SELCHANGE is sent.
      UpdateField(hwnd, s);
      return result;
    }
    case CB_GETLBTEXT: return ListSend(s, LB_GETTEXT, w_param, l_param);
    case CB_GETLBTEXTLEN: return ListSend(s, LB_GETTEXTLEN, w_param, l_param);
    case CB_RESETCONTENT:
      ListSend(s, LB_RESETCONTENT, 0, 0);
      UpdateField(hwnd, s);
      return CB_OKAY;
    case CB_FINDSTRING: return ListSend(s, LB_FINDSTRING, w_param, l_param);
    case CB_FINDSTRINGEXACT: return ListSend(s, LB_FINDSTRINGEXACT, w_param, l_param);
    case CB_SELECTSTRING: {
      const LRESULT result = ListSend(s, LB_SELECTSTRING, w_param, l_param);
      if (result >= 0) UpdateField(hwnd, s);
      return result;
    }
    case CB_GETITEMDATA: return ListSend(s, LB_GETITEMDATA, w_param, l_param);
    case CB_SETITEMDATA: return ListSend(s, LB_SETITEMDATA, w_param, l_param);
    case CB_SETITEMHEIGHT:
      if (static_cast<INT_PTR>(w_param) == -1) return CB_OKAY;  // the field follows the font
      return ListSend(s, LB_SETITEMHEIGHT, w_param, l_param);
    case CB_GETITEMHEIGHT:
      if (static_cast<INT_PTR>(w_param) == -1) return FieldHeight(s);
      return ListSend(s, LB_GETITEMHEIGHT, w_param, l_param);
    case CB_GETTOPINDEX: return ListSend(s, LB_GETTOPINDEX, 0, 0);
    case CB_SETTOPINDEX: return ListSend(s, LB_SETTOPINDEX, w_param, 0);
    case CB_SHOWDROPDOWN:
      if (w_param) {
        Drop(hwnd, s);
      } else {
        CloseUp(hwnd, s, false);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE: return s->dropped;
    case CB_GETDROPPEDCONTROLRECT: {
      if (!l_param) return CB_ERR;
      RECT* rect = reinterpret_cast<RECT*>(l_param);
      GetWindowRect(hwnd, rect);
      // Adds the full allowed list height to the field's rectangle, even when Drop would open a
      // shorter list for few items.
      rect->bottom += s->dropped_height;
      return CB_OKAY;
    }
    case CB_LIMITTEXT:
      if (!s->edit) return CB_ERR;
      SendMessageW(s->edit, EM_LIMITTEXT, w_param, 0);
      return TRUE;
    case CB_GETEDITSEL:
      return s->edit ? SendMessageW(s->edit, EM_GETSEL, w_param, l_param) : CB_ERR;
    case CB_SETEDITSEL:
      if (!s->edit) return CB_ERR;
      // Both halves are sign-extended so that -1 keeps its meaning: start 0 with end 0xFFFF
      // becomes 0 and -1, which selects the whole text.
      SendMessageW(s->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(l_param))),
                   static_cast<SHORT>(HIWORD(l_param)));
      return TRUE;
    default:
      return DefWindowProcW(hwnd, message, w_param, l_param);
  }
}


}  // namespace platform
