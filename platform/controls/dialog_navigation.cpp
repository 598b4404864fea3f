// The keyboard interface of dialogs: IsDialogMessage (Tab, arrows, Enter, Esc, WM_GETDLGCODE) and the tab and
// group order of dialog items, which follows the order the items were created in.
#include <vector>

#include "platform/controls/controls.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace {

// Turns keyboard messages into dialog navigation. The message routine asks the target window
// through WM_GETDLGCODE which keys it wants, then maps Tab and arrows to focus moves and Enter and
// Escape to WM_COMMAND; what it does not consume it translates and dispatches itself. The
// next-item searches take a fresh list of the dialog's direct children and walk it in a circle,
// skipping hidden or disabled ones. No state is kept between calls.
std::vector<HWND> Items(HWND dialog) {
  std::vector<HWND> items;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    items.push_back(child);
  }
  return items;
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

bool Usable(HWND hwnd) { return IsWindowVisible(hwnd) && IsWindowEnabled(hwnd); }

// The dialog's direct child that contains `hwnd` (a combo box for its edit), or NULL.
HWND DirectChild(HWND dialog, HWND hwnd) {
  // Climbs until the parent is the dialog. A window without WS_CHILD ends the climb, because
  // GetParent would give its owner rather than a containing window.
  while (hwnd && GetParent(hwnd) != dialog) {
    if (!(StyleOf(hwnd) & WS_CHILD)) return nullptr;
    hwnd = GetParent(hwnd);
  }
  return hwnd;
}

// Returns -1 when absent, which includes NULL from DirectChild; both searches rely on that to spot
// a missing starting point.
long IndexOf(const std::vector<HWND>& items, HWND hwnd) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == hwnd) return static_cast<long>(i);
  }
  return -1;
}

void Focus(HWND control) {
  SetFocus(control);
  // Controls that report DLGC_HASSETSEL get their whole text selected, so typing replaces it.
  if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
}

// A disabled button only beeps. An id without a button still sends the command, with a zero
// lParam, so Escape reaches a dialog that has no cancel button.
void Press(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (button && !IsWindowEnabled(button)) {
    MessageBeep(0);
    return;
  }
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// TRUE means the message was fully handled, including dispatch, so the caller must not dispatch it
// again; FALSE leaves it to the caller.
BOOL DialogMessage(HWND dialog, LPMSG msg) {
  if (!dialog || !msg || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) {
    // The message itself goes along in lParam, so a control can decide key by key.
    const LRESULT code =
        msg->hwnd ? SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) : 0;
    const int key = static_cast<int>(msg->wParam);
    if (code & DLGC_WANTMESSAGE) {
      // The focus window takes every key.
    } else if (msg->message == WM_CHAR) {
      // The characters of the keys handled below; typing them would only beep.
      if ((key == '\t' && !(code & DLGC_WANTTAB)) || key == '\r' || key == 0x1B) return TRUE;
    } else if (key == VK_TAB && !(code & DLGC_WANTTAB)) {
      // A negative key state has its high bit set, meaning Shift is down.
      const bool back = GetKeyState(VK_SHIFT) < 0;
      HWND next = GetNextDlgTabItem(dialog, GetFocus(), back);
      if (next) Focus(next);
      return TRUE;
    } else if ((key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) &&
               !(code & DLGC_WANTARROWS)) {
      HWND current = GetFocus();
      HWND next = GetNextDlgGroupItem(dialog, current, key == VK_LEFT || key == VK_UP);
      // The search returns the current item when no other in the group is usable; focus then stays
      // put, but the key is still consumed.
      if (next && next != current) {
        Focus(next);
        const LRESULT next_code = SendMessageW(next, WM_GETDLGCODE, 0, 0);
        const DWORD type = StyleOf(next) & BS_TYPEMASK;
        // Both tests are needed: the low style bits mean different things in different classes, so
        // the type value alone does not prove a radio button. The click checks the newly focused
        // button.
        if ((next_code & DLGC_RADIOBUTTON) && type == BS_AUTORADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
      }
      return TRUE;
    } else if (key == VK_RETURN) {
      HWND focus = GetFocus();
      const LRESULT focus_code = focus && IsChild(dialog, focus) ? SendMessageW(focus, WM_GETDLGCODE, 0, 0) : 0;
      int id = IDOK;
      // A focused push button takes Enter ahead of the dialog's default button.
      if (focus_code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        id = GetDlgCtrlID(focus);
      } else {
        const LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
        // Without DC_HASDEFID in the high word the low word is no valid id, and IDOK stays.
        if (HIWORD(def) == DC_HASDEFID) id = LOWORD(def);
      }
      Press(dialog, id);
      return TRUE;
    } else if (key == VK_ESCAPE) {
      Press(dialog, IDCANCEL);
      return TRUE;
    }
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

}  // namespace

BOOL IsDialogMessageA(HWND dialog, LPMSG msg) { return DialogMessage(dialog, msg); }
BOOL IsDialogMessageW(HWND dialog, LPMSG msg) { return DialogMessage(dialog, msg); }

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  const std::vector<HWND> items = Items(dialog);
  if (items.empty()) return nullptr;
  const long n = static_cast<long>(items.size());
  long start = IndexOf(items, DirectChild(dialog, control));
  if (start < 0) start = previous ? 0 : n - 1;  // so that the first step lands on the first (last) item
  // Running to n inclusive brings the search back to the starting item last, so a sole tab stop
  // finds itself.
  for (long step = 1; step <= n; ++step) {
    // The double modulo keeps the index non-negative: with n = 5, start = 0 and previous set, step
    // 1 gives -1, then 4, the last item.
    const long i = ((previous ? start - step : start + step) % n + n) % n;
    if ((StyleOf(items[i]) & WS_TABSTOP) && Usable(items[i])) return items[i];
  }
  return control && IsChild(dialog, control) ? DirectChild(dialog, control) : nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  const std::vector<HWND> items = Items(dialog);
  const long n = static_cast<long>(items.size());
  const long at = IndexOf(items, DirectChild(dialog, control));
  // With no starting point the first usable item wins, whatever the direction.
  if (at < 0) {
    for (HWND item : items) {
      if (Usable(item)) return item;
    }
    return nullptr;
  }
  // The group runs from the item with WS_GROUP at or before `at` up to the item before the next WS_GROUP.
  long first = at;
  while (first > 0 && !(StyleOf(items[first]) & WS_GROUP)) --first;
  // An exclusive end. It starts after `at`, so a WS_GROUP on the current item opens its group
  // instead of ending it.
  long last = at + 1;
  while (last < n && !(StyleOf(items[last]) & WS_GROUP)) ++last;
  const long size = last - first;
  for (long step = 1; step <= size; ++step) {
    // Wraps inside the group: for items 2 to 4 with `at` = 4, one step forward gives (2 + 1) % 3 =
    // 0, which is item 2.
    const long offset = ((at - first + (previous ? -step : step)) % size + size) % size;
    HWND item = items[first + offset];
    if (Usable(item)) return item;
  }
  return items[at];
}
