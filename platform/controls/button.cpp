// The "Button" class: push and default push buttons, check boxes, radio buttons (plain and automatic, three-state),
// group boxes and owner-drawn buttons that the parent draws through WM_DRAWITEM. A click sends BN_CLICKED once.
#include <algorithm>

#include "platform/controls/control_support.h"
#include "platform/controls/controls.h"
#include "platform/controls/system_classes.h"
#include "platform/gdi/bitmaps.h"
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

// ButtonProc receives the window's messages and keeps what they change in one ButtonState per
// window. Mouse, space bar and BM_CLICK all end in Click, which updates automatic types by sending
// BM_SETCHECK to the window itself and then notifies the parent. State changes only invalidate the
// window; Paint later draws from the stored state, and UpdateWindow is called where a pressed look
// must show at once. The mouse path depends on capture, so losing capture or focus cancels a press
// without a click.
constexpr int kCheckSize = 13;

// mouse_down and pushed are separate because a press continues while the pointer is dragged off
// the button: pushed then turns false, and true again when the pointer returns.
struct ButtonState {
  WPARAM check = BST_UNCHECKED;
  bool pushed = false;       // drawn pressed
  bool mouse_down = false;   // pressed with the mouse, capture held
  bool space_down = false;   // pressed with the space bar
  bool focused = false;
  // Belongs to the caller: BM_SETIMAGE hands the previous handle back and nothing here deletes it.
  HBITMAP image = nullptr;
  ControlFont font;
};

// The type is a number in the low style bits, not a set of flags, so it has to be masked and
// compared as a whole.
DWORD Type(HWND hwnd) { return Style(hwnd) & BS_TYPEMASK; }

bool IsPushLike(DWORD type) {
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW || type == BS_PUSHBOX ||
         type == BS_USERBUTTON;
}
bool IsCheck(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

void SetPushed(HWND hwnd, ButtonState* s, bool pushed) {
  // Mouse moves call this continually during a press; returning early avoids a repaint for each of
  // them.
  if (s->pushed == pushed) return;
  s->pushed = pushed;
  InvalidateRect(hwnd, nullptr, FALSE);
}

// Unchecks the other automatic radio buttons of the group.
void UncheckGroup(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  HWND start = hwnd;
  // The group enumeration wraps around, so arriving back at the starting button ends the walk. The
  // starting button itself is not unchecked.
  for (HWND item = GetNextDlgGroupItem(parent, start, FALSE); item && item != start;
       item = GetNextDlgGroupItem(parent, item, FALSE)) {
    // The dialog code is asked first, because the low style bits mean something else in windows
    // that are not buttons.
    if ((SendMessageW(item, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) &&
        (Style(item) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
      SendMessageW(item, BM_SETCHECK, BST_UNCHECKED, 0);
    }
  }
}

// Types that are not automatic keep their check state here, and the parent has to change it in
// response to BN_CLICKED.
void Click(HWND hwnd, ButtonState* s) {
  const DWORD type = Type(hwnd);
  if (type == BS_AUTOCHECKBOX) {
    SendMessageW(hwnd, BM_SETCHECK, s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
  } else if (type == BS_AUTO3STATE) {
    // Cycles through unchecked (0), checked (1) and indeterminate (2): from 2, (2 + 1) % 3 leads
    // back to 0.
    SendMessageW(hwnd, BM_SETCHECK, (s->check + 1) % 3, 0);
  } else if (type == BS_AUTORADIOBUTTON) {
    SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
    UncheckGroup(hwnd);
  }
  // Sent after the state has changed, so a parent that asks for BM_GETCHECK in its handler gets
  // the new value.
  NotifyParent(hwnd, BN_CLICKED);
}

void DrawOwner(HWND hwnd, ButtonState* s, HDC dc, const RECT& client) {
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = (s->pushed ? ODS_SELECTED : 0) | (s->focused ? ODS_FOCUS : 0) |
                   (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
  item.hwndItem = hwnd;
  item.hDC = dc;
  item.rcItem = client;
  HWND parent = GetParent(hwnd);
  // SendMessageW returns only after the parent has drawn, so the structure on the stack and the DC
  // stay valid for as long as the parent needs them.
  if (parent) SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
}

void DrawImage(HDC dc, HBITMAP image, const RECT& area, int shift) {
  BITMAP info{};
  if (!GetObjectW(image, sizeof info, &info)) return;
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, image);
  // Centres the bitmap: in an area 100 wide starting at 0, a bitmap 40 wide with shift 1 lands at
  // 30 + 1 = 31. A bitmap larger than the area starts before its edge.
  const int x = area.left + (area.right - area.left - info.bmWidth) / 2 + shift;
  const int y = area.top + (area.bottom - area.top - info.bmHeight) / 2 + shift;
  BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
  // The caller's bitmap must be deselected before the DC is deleted, so that it can be used
  // elsewhere again.
  SelectObject(source, old);
  DeleteDC(source);
}

UINT TextAlignment(DWORD style, UINT fallback) {
  // BS_CENTER is the combination of the BS_LEFT and BS_RIGHT bits, so masking with it separates
  // all the cases. With neither bit set, the button type's usual alignment applies.
  switch (style & BS_CENTER) {
    case BS_LEFT: return DT_LEFT;
    case BS_RIGHT: return DT_RIGHT;
    case BS_CENTER: return DT_CENTER;
    default: return fallback;
  }
}

void Paint(HWND hwnd, ButtonState* s) {
  ControlPaint paint(hwnd);
  HDC dc = paint.Dc();
  const RECT client = paint.Client();
  const DWORD style = Style(hwnd);
  const DWORD type = style & BS_TYPEMASK;
  const bool enabled = IsWindowEnabled(hwnd);
  const std::u16string text = WindowTextW(hwnd);
  SelectObject(dc, s->font.Get());
  HBRUSH background = ControlColor(hwnd, dc, WM_CTLCOLORBTN);

  if (type == BS_OWNERDRAW) {
    // The background is filled first, so areas the parent leaves undrawn don't show old content.
    FillRect(dc, &client, background);
    DrawOwner(hwnd, s, dc, client);
    return;
  }
  SetBkMode(dc, TRANSPARENT);
  if (IsPushLike(type)) {
    RECT face = client;
    if (type == BS_DEFPUSHBUTTON) {
      FrameRect(dc, &face, GetSysColorBrush(COLOR_WINDOWFRAME));
      // Makes room for the dark frame of the default button, so that the raised edge is drawn
      // inside it and not over it.
      InflateRect(&face, -1, -1);
    }
    // BF_ADJUST shrinks face to the area inside the edge; the image, label and focus rectangle
    // below are all placed in that reduced area.
    DrawEdge(dc, &face, s->pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    const int shift = s->pushed ? 1 : 0;
    if (s->image) {
      DrawImage(dc, s->image, face, shift);
    } else {
      RECT label = face;
      OffsetRect(&label, shift, shift);
      SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
      DrawLine(dc, text, label, TextAlignment(style, DT_CENTER));
    }
    if (s->focused) {
      RECT focus = face;
      InflateRect(&focus, -2, -2);
      DrawFocusRect(dc, &focus);
    }
    return;
  }
  FillRect(dc, &client, background);
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  if (type == BS_GROUPBOX) {
    const int height = FontHeight(s->font.Get());
    // The top line runs through the middle of the caption's height: with a font height of 16 the
    // frame starts 8 pixels down.
    RECT frame{client.left, client.top + height / 2, client.right, client.bottom};
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!text.empty()) {
      // This strip erases the frame line behind the caption, with 2 pixels to spare on each side.
      // A text 50 wide gives a strip from 8 to 62 and text from 10 to 60.
      RECT label{client.left + 8, client.top, client.left + 8 + TextWidth(dc, text) + 4, client.top + height};
      FillRect(dc, &label, background);
      label.left += 2;
      DrawLine(dc, text, label, DT_LEFT);
    }
    return;
  }
  // Check boxes and radio buttons: the mark on the left (right with BS_LEFTTEXT), the text beside it.
  const bool left_text = style & BS_LEFTTEXT;
  // Centres the mark vertically: a client height of 21 gives (21 - 13) / 2 = 4.
  const int top = (client.bottom - kCheckSize) / 2;
  RECT box{left_text ? client.right - kCheckSize : client.left, top, 0, top + kCheckSize};
  box.right = box.left + kCheckSize;
  UINT state = IsRadio(type) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
  if (s->check == BST_CHECKED) state |= DFCS_CHECKED;
  if (s->check == BST_INDETERMINATE) state |= DFCS_CHECKED | DFCS_BUTTON3STATE;
  if (s->pushed) state |= DFCS_PUSHED;
  if (!enabled) state |= DFCS_INACTIVE;
  DrawFrameControl(dc, &box, DFC_BUTTON, state);
  RECT label = client;
  if (left_text) {
    label.right = box.left - 4;
  } else {
    label.left = box.right + 4;
  }
  DrawLine(dc, text, label, TextAlignment(style, DT_LEFT));
  if (s->focused && !text.empty()) {
    RECT focus = label;
    // DT_CALCRECT draws nothing and resizes focus to fit the text. The lines below centre it
    // vertically again and add a pixel on each side: with client height 20 and text height 12, top
    // is 3 and bottom is 17.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &focus, DT_SINGLELINE | DT_CALCRECT);
    const int height = focus.bottom - focus.top;
    focus.top = (client.bottom - height) / 2 - 1;
    focus.bottom = focus.top + height + 2;
    focus.left -= 1;
    focus.right += 1;
    DrawFocusRect(dc, &focus);
  }
}

// The dialog manager uses these codes to tell which push button is the default, and UncheckGroup
// uses the radio code to recognise group members.
LRESULT DlgCode(HWND hwnd) {
  switch (Type(hwnd)) {
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON:
    case BS_PUSHBOX:
    case BS_OWNERDRAW:
    case BS_USERBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
    default: return DLGC_BUTTON;
  }
}

}  // namespace

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  LRESULT common = 0;
  // Messages handled there don't reach the switch below.
  if (CommonControlMessage<ButtonState>(hwnd, message, w_param, l_param, common)) return common;
  ButtonState* s = ControlState<ButtonState>(hwnd);
  switch (message) {
    case WM_GETDLGCODE:
      return DlgCode(hwnd);
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    case WM_SETTEXT: {
      // The default procedure stores the new text, which Paint reads back from the window, so it
      // runs before the repaint is requested.
      const LRESULT result = DefWindowProcW(hwnd, message, w_param, l_param);
      InvalidateRect(hwnd, nullptr, FALSE);
      return result;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETFOCUS:
      s->focused = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      if (Style(hwnd) & BS_NOTIFY) NotifyParent(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      // Without this, releasing the space bar after focus has come back could still count as a
      // click.
      s->space_down = false;
      if (s->mouse_down && GetCapture() == hwnd) ReleaseCapture();
      SetPushed(hwnd, s, false);
      InvalidateRect(hwnd, nullptr, FALSE);
      if (Style(hwnd) & BS_NOTIFY) NotifyParent(hwnd, BN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    // The second press of a double click arrives as this message, so treating it as a normal press
    // keeps fast clicking from losing clicks.
    case WM_LBUTTONDBLCLK:
      if (Type(hwnd) == BS_GROUPBOX) return 0;
      SetFocus(hwnd);
      SetCapture(hwnd);
      s->mouse_down = true;
      SetPushed(hwnd, s, true);
      UpdateWindow(hwnd);
      return 0;
    case WM_MOUSEMOVE:
      if (s->mouse_down) {
        RECT client{};
        GetClientRect(hwnd, &client);
        // With capture held, the pointer may be left of or above the window. The coordinates are
        // then negative, which the GET_X_LPARAM and GET_Y_LPARAM macros preserve.
        SetPushed(hwnd, s, PtInRect(&client, POINT{GET_X_LPARAM(l_param), GET_Y_LPARAM(l_param)}));
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!s->mouse_down) return 0;
      RECT client{};
      GetClientRect(hwnd, &client);
      const bool inside = PtInRect(&client, POINT{GET_X_LPARAM(l_param), GET_Y_LPARAM(l_param)});
      // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED to
      // this window, and that handler would otherwise treat the press as cancelled.
      s->mouse_down = false;
      SetPushed(hwnd, s, false);
      if (GetCapture() == hwnd) ReleaseCapture();
      UpdateWindow(hwnd);
      // Comes last: the parent may destroy the window in response, and s is not touched after this
      // call.
      if (inside) Click(hwnd, s);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Reached with mouse_down set when the capture goes elsewhere during a press; the button
      // pops up and no click is sent.
      if (s->mouse_down) {
        s->mouse_down = false;
        SetPushed(hwnd, s, false);
      }
      return 0;
    case WM_KEYDOWN:
      if (w_param == VK_SPACE && Type(hwnd) != BS_GROUPBOX) {
        s->space_down = true;
        // A held key repeats this message, but SetPushed ignores the repeats, and the click waits
        // for the key to be released.
        SetPushed(hwnd, s, true);
      }
      return 0;
    case WM_KEYUP:
      // A release counts only if the press was also seen here, so a space bar pressed in another
      // window and released in this one does nothing.
      if (w_param == VK_SPACE && s->space_down) {
        s->space_down = false;
        SetPushed(hwnd, s, false);
        Click(hwnd, s);
      }
      return 0;
    case WM_CHAR:
      return 0;
    case BM_CLICK:
      if (!IsWindowEnabled(hwnd) || Type(hwnd) == BS_GROUPBOX) return 0;
      SetPushed(hwnd, s, true);
      // Painting between the two changes makes the press visible; otherwise both would merge into
      // a single repaint of the released state.
      UpdateWindow(hwnd);
      SetPushed(hwnd, s, false);
      UpdateWindow(hwnd);
      Click(hwnd, s);
      return 0;
    case BM_GETCHECK:
      return static_cast<LRESULT>(s->check);
    case BM_SETCHECK: {
      const DWORD type = Type(hwnd);
      if (!IsCheck(type) && !IsRadio(type)) return 0;
      WPARAM check = w_param;
      // Two-state types have no indeterminate look, so they become checked. Values beyond the
      // known three, such as 5, are also treated as checked.
      if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) check = BST_CHECKED;
      if (check > BST_INDETERMINATE) check = BST_CHECKED;
      if (s->check != check) {
        s->check = check;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      // A checked radio button becomes the group's tab stop, as the dialog manager expects.
      if (IsRadio(type)) {
        const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
        if (check == BST_CHECKED && !(style & WS_TABSTOP)) {
          SetWindowLongPtrW(hwnd, GWL_STYLE, style | WS_TABSTOP);
        } else if (check != BST_CHECKED && (style & WS_TABSTOP) && !(style & WS_GROUP)) {
          // A button with WS_GROUP keeps its tab stop even when unchecked, so the Tab key can
          // still reach a group in which nothing is checked.
          SetWindowLongPtrW(hwnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_TABSTOP));
        }
      }
      return 0;
    }
    case BM_GETSTATE:
      // The values don't overlap: the check state takes the two lowest bits, pushed is 4 and focus
      // is 8. A checked button with focus returns 1 + 8 = 9.
      return static_cast<LRESULT>(s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0));
    case BM_SETSTATE:
      SetPushed(hwnd, s, w_param != 0);
      return 0;
    case BM_SETSTYLE: {
      const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
      // Replaces only the low 16 bits, which hold the button styles; the window styles above them,
      // such as visible and disabled, are preserved.
      SetWindowLongPtrW(hwnd, GWL_STYLE, (style & ~static_cast<LONG_PTR>(0xFFFF)) | (w_param & 0xFFFF));
      if (l_param) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case BM_SETIMAGE: {
      if (w_param != IMAGE_BITMAP) return 0;
      HBITMAP old = s->image;
      s->image = reinterpret_cast<HBITMAP>(l_param);
      InvalidateRect(hwnd, nullptr, FALSE);
      // Returns the replaced bitmap, or null if there was none, so that the caller can free it.
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
      return w_param == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(s->image) : 0;
    default:
      return DefWindowProcW(hwnd, message, w_param, l_param);
  }
}


}  // namespace platform
