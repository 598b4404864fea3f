// The dialog manager: dialogs from in-memory templates (modeless and modal), the dialog class procedure, dialog
// units from the dialog font, EndDialog and the modal-dialog hook of the script driver.
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/controls/controls.h"
#include "platform/controls/dialog_state.h"
#include "platform/controls/dialog_template.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/rects.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/pictures.h"
#include "platform/controls/control_support.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/text.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/modal_hook.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace platform {
namespace {

// Templates in memory carry no size. A well-formed template ends long before this; the bound only keeps a
// damaged one from being read without end.
constexpr size_t kMaxTemplateBytes = size_t{1} << 20;

// A function-local static is built on first use, so the lock also works when a dialog is created
// during the start-up of another module.
std::mutex& RecordMutex() {
  static std::mutex mutex;
  return mutex;
}

// Call this only with RecordMutex held; the map itself has no locking.
std::map<HWND, std::shared_ptr<DialogRecord>>& Records() {
  static std::map<HWND, std::shared_ptr<DialogRecord>> records;
  return records;
}

void AddRecord(HWND dialog, std::shared_ptr<DialogRecord> record) {
  std::lock_guard guard(RecordMutex());
  Records()[dialog] = std::move(record);
}

// Drops only the map's reference. A caller that still holds the shared pointer, such as RunModal,
// can go on reading the record after the window is gone.
void RemoveRecord(HWND dialog) {
  std::lock_guard guard(RecordMutex());
  Records().erase(dialog);
}

// One stack per thread, so it needs no lock. Nested modal dialogs are appended, which leaves the
// innermost at the end.
thread_local std::vector<HWND> t_modal_dialogs;

// Climbs from a child control to the window that can be disabled and activated as a whole. Null
// stays null, and a window without WS_CHILD is returned as it is.
HWND TopLevelOwner(HWND hwnd) {
  while (hwnd && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)) hwnd = GetParent(hwnd);
  return hwnd;
}

// Selects the messages whose handled result is the DLGPROC's own return value, for example the
// brush for a WM_CTLCOLOR message. For others the result is taken from DWLP_MSGRESULT. The range
// test relies on the WM_CTLCOLOR numbers being consecutive.
bool IsDirectResult(UINT message) {
  return (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) || message == WM_COMPAREITEM ||
         message == WM_VKEYTOITEM || message == WM_CHARTOITEM || message == WM_QUERYDRAGICON ||
         message == WM_INITDIALOG;
}

// Returns hwnd only when it lies inside the dialog. The dialog itself does not count, so a focus
// on the bare dialog is treated as no focus and gets passed on to a control.
HWND FocusableChild(HWND dialog, HWND hwnd) {
  return hwnd && IsChild(dialog, hwnd) ? hwnd : nullptr;
}

void FocusControl(HWND control) {
  if (!control) return;
  SetFocus(control);
  // Selects the whole text, so that typing replaces it, but only in controls that say they
  // understand EM_SETSEL.
  if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
}

// Puts the focus on the remembered control, else the first tab stop.
void RestoreFocus(HWND dialog, DialogRecord* record) {
  HWND target = record ? FocusableChild(dialog, record->saved_focus) : nullptr;
  // The remembered control may have been hidden or disabled since it was saved; the search then
  // falls back to the first tab stop.
  if (target && (!IsWindowVisible(target) || !IsWindowEnabled(target))) target = nullptr;
  if (!target) target = GetNextDlgTabItem(dialog, nullptr, FALSE);
  if (target) {
    FocusControl(target);
  }
}

HFONT CreateDialogFont(const DialogTemplate& t) {
  LOGFONTW lf{};
  // Points to pixels, negative so that the font mapper matches the character height and not the
  // cell height. For 8 points at 96 dpi, 8 * 96 / 72 = 10.67 rounds to 11 and lfHeight becomes
  // -11.
  lf.lfHeight = -MulDiv(t.point_size, CurrentScreenMetrics().dpi, 72);
  lf.lfWeight = t.weight ? t.weight : FW_NORMAL;
  lf.lfItalic = t.italic;
  lf.lfCharSet = t.charset;
  // Copies at most LF_FACESIZE - 1 units into the zeroed structure, which keeps the face name
  // terminated.
  const size_t n = std::min<size_t>(t.face.size(), LF_FACESIZE - 1);
  std::copy_n(t.face.begin(), n, lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

// Converts the edges, not the size, so that neighbouring items meet without gaps. With base_x 6,
// an item at x 3 and 3 units wide runs from 4.5, rounded to 5, up to 9, and an item at x 6 starts
// exactly at 9.
RECT MapUnits(const DialogRecord& record, short x, short y, short cx, short cy) {
  return RECT{MulDiv(x, record.base_x, 4), MulDiv(y, record.base_y, 8), MulDiv(x + cx, record.base_x, 4),
              MulDiv(y + cy, record.base_y, 8)};
}

// Builds the dialog hidden, in a fixed order: units and font, window, record and procedure, final
// size, controls, WM_INITDIALOG, and only then showing it. Returns null on failure. A modal dialog
// is left hidden for RunModal to show.
HWND CreateDialogCore(HINSTANCE instance, LPCDLGTEMPLATE dialog_template, HWND owner, DLGPROC proc,
                      LPARAM init_param, bool modal) {
  RegisterSystemControls();
  DialogTemplate t;
  if (!ParseDialogTemplate(dialog_template, kMaxTemplateBytes, t, nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto record = std::make_shared<DialogRecord>();
  record->modal = modal;
  const LONG system_units = GetDialogBaseUnits();
  // The system units are the starting value. They stay in force when the template has no font or
  // the font cannot be created or measured.
  record->base_x = LOWORD(system_units);
  record->base_y = HIWORD(system_units);
  if (t.has_font) {
    record->font = CreateDialogFont(t);
    record->own_font = record->font != nullptr;
    if (record->font) FontBaseUnits(record->font, record->base_x, record->base_y);
  }

  RECT rect = MapUnits(*record, t.x, t.y, t.cx, t.cy);
  const DWORD style = t.style;
  // A child's position is already relative to its parent's client area, so only owned windows that
  // are not children are moved to the owner's client origin.
  if (!(style & WS_CHILD) && owner && !(style & DS_ABSALIGN)) {
    POINT origin{0, 0};
    ClientToScreen(owner, &origin);
    OffsetRect(&rect, origin.x, origin.y);
  }
  const std::u16string class_name = t.class_name.empty() ? std::u16string(u"#32770") : t.class_name;
  DWORD ex_style = t.ex_style;
  if (style & DS_MODALFRAME) ex_style |= WS_EX_DLGMODALFRAME;
  if (style & DS_CONTROL) ex_style |= WS_EX_CONTROLPARENT;
  // WS_VISIBLE is held back, since the size is still without the frame and the controls do not
  // exist yet. Showing the window now would make both changes visible.
  HWND dialog = CreateWindowExW(ex_style, class_name.c_str(), t.title.c_str(), style & ~WS_VISIBLE, rect.left,
                                rect.top, rect.right - rect.left, rect.bottom - rect.top, owner, nullptr, instance,
                                nullptr);
  if (!dialog) {
    // The record is not in the map yet, so the WM_NCDESTROY handling could not find it; the font
    // has to be released here.
    if (record->own_font) DeleteObject(record->font);
    return nullptr;
  }
  // From here on the destruction of the window releases the record and its font, so later failure
  // paths only call DestroyWindow.
  AddRecord(dialog, record);
  // The procedure is stored after the window exists, so it does not see the messages sent during
  // CreateWindowExW, such as WM_CREATE.
  SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));

  // The template gives the client size; grow the window by its frame.
  RECT window_rect{};
  RECT client{};
  GetWindowRect(dialog, &window_rect);
  GetClientRect(dialog, &client);
  // The frame is what the window has beyond its client area. If a window created 200 wide has a
  // client width of 194, the frame is 6, and a final width of 206 gives the 200 the template asked
  // for.
  const int frame_x = (window_rect.right - window_rect.left) - client.right;
  const int frame_y = (window_rect.bottom - window_rect.top) - client.bottom;
  int width = rect.right - rect.left + frame_x;
  int height = rect.bottom - rect.top + frame_y;
  int left = rect.left;
  int top = rect.top;
  if (style & DS_CENTER) {
    RECT area{};
    if (owner) {
      GetWindowRect(owner, &area);
    } else {
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    }
    // Halves the space left over: a 400 pixel wide dialog on an area from 0 to 1000 starts at 300.
    // A dialog larger than the area gets a start outside it.
    left = area.left + (area.right - area.left - width) / 2;
    top = area.top + (area.bottom - area.top - height) / 2;
  }
  SetWindowPos(dialog, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

  if (record->font) SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(record->font), FALSE);

  for (const DialogItemTemplate& item : t.items) {
    const RECT r = MapUnits(*record, item.x, item.y, item.cx, item.cy);
    // Points into the local template, which is gone when this function returns. A control must use
    // or copy the data while it is being created.
    void* data = item.creation_data.empty() ? nullptr : const_cast<BYTE*>(item.creation_data.data());
    // WS_CHILD is forced whatever the template says, and WS_EX_NOPARENTNOTIFY spares the dialog a
    // WM_PARENTNOTIFY for each control.
    HWND control = CreateWindowExW(item.ex_style | WS_EX_NOPARENTNOTIFY, item.class_name.c_str(),
                                   item.title.c_str(), item.style | WS_CHILD, r.left, r.top, r.right - r.left,
                                   r.bottom - r.top, dialog, reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)),
                                   instance, data);
    if (!control) {
      if (style & DS_NOFAILCREATE) continue;
      // Takes down the controls made so far, and through WM_NCDESTROY also the record, the font
      // and the loaded bitmaps.
      DestroyWindow(dialog);
      return nullptr;
    }
    if (record->font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(record->font), FALSE);
    // Applies only to static bitmap controls whose title is a resource ordinal. The record owns
    // each loaded picture; when loading fails, the control simply stays without one.
    if (item.title_is_ordinal && (item.style & SS_TYPEMASK) == SS_BITMAP &&
        CompareNoCase(item.class_name, u"Static") == 0) {
      if (HBITMAP picture = LoadBitmapW(instance, MAKEINTRESOURCEW(item.title_ordinal))) {
        record->item_images.push_back(picture);
        SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
      }
    }
  }

  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  const LRESULT set_focus =
      SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init_param);
  // The handler of WM_INITDIALOG may have destroyed the dialog, and the handle must not be used
  // after that.
  if (!IsWindow(dialog)) return nullptr;
  // A nonzero answer asks for the default focus. The first tab stop is remembered for when the
  // dialog is shown, unless a focus has been saved in the meantime.
  if (set_focus && !record->saved_focus) record->saved_focus = first;
  // A dialog that was already ended during WM_INITDIALOG is not shown.
  if ((style & WS_VISIBLE) && !modal && !record->ended) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    UpdateWindow(dialog);
    // When the handler answered zero and put the focus on a control of its own choice, that choice
    // is kept.
    if (set_focus || !FocusableChild(dialog, GetFocus())) RestoreFocus(dialog, record.get());
  }
  return dialog;
}

INT_PTR RunModal(HINSTANCE instance, LPCDLGTEMPLATE dialog_template, HWND owner, DLGPROC proc, LPARAM init_param) {
  HWND owner_top = TopLevelOwner(owner);
  HWND dialog = CreateDialogCore(instance, dialog_template, owner_top, proc, init_param, true);
  if (!dialog) return -1;
  // Holding this reference keeps `ended` and `result` readable after the window and its map entry
  // are gone.
  std::shared_ptr<DialogRecord> record = FindDialogRecord(dialog);
  if (!record) return -1;
  bool disabled_owner = false;
  // Disables the owner only if it was enabled, and remembers that. In nested dialogs, the inner
  // one therefore does not enable a window that an outer one had disabled.
  if (owner_top && IsWindowEnabled(owner_top)) {
    EnableWindow(owner_top, FALSE);
    disabled_owner = true;
  }
  t_modal_dialogs.push_back(dialog);
  if (!record->ended) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    UpdateWindow(dialog);
    if (!FocusableChild(dialog, GetFocus())) RestoreFocus(dialog, record.get());
  }
  bool quit = false;
  // Runs until EndDialog sets the flag or the window is destroyed by other means. When the dialog
  // was ended in WM_INITDIALOG, the loop body does not run at all.
  while (!record->ended && IsWindow(dialog)) {
    // The hook may have ended the dialog, so the loop condition is tested again before
    // GetMessageW, which would otherwise block on an empty queue.
    if (ThreadQueueIsIdle() && RunModalLoopHook(dialog)) continue;
    MSG msg{};
    // GetMessageW returns 0 for WM_QUIT, which removes it from the queue. Posting it again with
    // the same exit code lets the outer loop end too.
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      quit = true;
      break;
    }
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  t_modal_dialogs.erase(std::remove(t_modal_dialogs.begin(), t_modal_dialogs.end(), dialog), t_modal_dialogs.end());
  // The owner is enabled before the dialog disappears. While it is still disabled, the system
  // could not activate it and would bring some other window to the front.
  if (disabled_owner && IsWindow(owner_top)) EnableWindow(owner_top, TRUE);
  if (IsWindow(dialog)) {
    ShowWindow(dialog, SW_HIDE);
    DestroyWindow(dialog);
  }
  if (owner_top && IsWindow(owner_top)) SetActiveWindow(owner_top);
  // A result given to EndDialog wins even when a quit arrived as well. Otherwise a quit returns 0,
  // and a dialog destroyed without EndDialog returns -1.
  if (record->ended) return record->result;
  return quit ? 0 : -1;
}

// Sets the colours on the DC and returns the matching background brush as the message result. It
// is a system brush, so the receiver must not delete it.
LRESULT DefaultColor(HDC dc, bool window_colours) {
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(window_colours ? COLOR_WINDOW : COLOR_3DFACE));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(window_colours ? COLOR_WINDOW : COLOR_3DFACE));
}

// Takes the default look from the old button, stores the new id, then marks the new button. Both
// controls are asked for their dialog code first, so an id that is not a push button is stored but
// not restyled. Id 0 clears the default.
void SetDefaultButton(HWND dialog, DialogRecord& record, WORD id) {
  HWND old_button = record.default_id ? GetDlgItem(dialog, record.default_id) : nullptr;
  if (old_button && (SendMessageW(old_button, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) {
    SendMessageW(old_button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  }
  record.default_id = id;
  HWND new_button = id ? GetDlgItem(dialog, id) : nullptr;
  if (new_button && (SendMessageW(new_button, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON)) {
    SendMessageW(new_button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  }
}

// Returns the id of the first direct child that reports itself as the default button, or 0.
// Buttons inside nested child dialogs are not searched.
WORD FindDefaultButton(HWND dialog) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (SendMessageW(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) {
      return static_cast<WORD>(GetDlgCtrlID(child));
    }
  }
  return 0;
}

LRESULT DefaultDialogBehaviour(HWND dialog, UINT message, WPARAM w_param, LPARAM l_param, bool unicode) {
  // Can be null, as for messages that arrive while the window is still being created; the cases
  // that use the record check for that.
  std::shared_ptr<DialogRecord> record = FindDialogRecord(dialog);
  switch (message) {
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(w_param);
      // Sent through the window and not computed here, so that the DLGPROC can supply its own
      // background brush.
      HBRUSH brush = reinterpret_cast<HBRUSH>(
          SendMessageW(dialog, WM_CTLCOLORDLG, w_param, reinterpret_cast<LPARAM>(dialog)));
      if (!brush) brush = GetSysColorBrush(COLOR_3DFACE);
      RECT client{};
      GetClientRect(dialog, &client);
      FillRect(dc, &client, brush);
      return 1;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
      return DefaultColor(reinterpret_cast<HDC>(w_param), false);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      return DefaultColor(reinterpret_cast<HDC>(w_param), true);
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      // A disabled Cancel button means the dialog may not be cancelled now, so closing only beeps.
      // Otherwise closing becomes an IDCANCEL command, and the dialog ends only if that command's
      // handler ends it.
      if (cancel && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return 0;
      }
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID: {
      if (!record) return 0;
      const WORD id = record->default_id ? record->default_id : FindDefaultButton(dialog);
      return id ? MAKELRESULT(id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
      if (!record) return FALSE;
      // Finds the default that came from the template's styles before it is replaced; otherwise
      // the old button would keep its default look next to the new one.
      if (!record->default_id) record->default_id = FindDefaultButton(dialog);
      SetDefaultButton(dialog, *record, static_cast<WORD>(w_param));
      return TRUE;
    case WM_SETFONT:
      if (record) {
        // Creation sends the dialog its own font through this message; being the same handle, it
        // stays owned. A different font releases the old one, and the new one belongs to the
        // sender.
        if (record->own_font && record->font != reinterpret_cast<HFONT>(w_param)) {
          DeleteObject(record->font);
          record->own_font = false;
        }
        record->font = reinterpret_cast<HFONT>(w_param);
      }
      return 0;
    case WM_GETFONT:
      return record ? reinterpret_cast<LRESULT>(record->font) : 0;
    case WM_SETFOCUS:
      RestoreFocus(dialog, record.get());
      return 0;
    case WM_ACTIVATE:
      // On deactivation the focused control is remembered. On activation the focus is restored
      // only when it is not already inside the dialog.
      if (LOWORD(w_param) == WA_INACTIVE) {
        if (record && FocusableChild(dialog, GetFocus())) record->saved_focus = GetFocus();
      } else if (!FocusableChild(dialog, GetFocus())) {
        RestoreFocus(dialog, record.get());
      }
      return 0;
    case WM_SHOWWINDOW:
      if (!w_param && record && FocusableChild(dialog, GetFocus())) record->saved_focus = GetFocus();
      break;
    case WM_NEXTDLGCTL: {
      HWND target = nullptr;
      // With a nonzero low word in lParam, wParam is the window to focus; with zero, wParam is the
      // direction, where nonzero means the previous tab stop.
      if (LOWORD(l_param)) {
        target = reinterpret_cast<HWND>(w_param);
      } else {
        target = GetNextDlgTabItem(dialog, GetFocus(), w_param != 0);
      }
      if (target) FocusControl(target);
      return 0;
    }
    case WM_NCDESTROY:
      if (record) {
        if (record->own_font) DeleteObject(record->font);
        // The flag and the list are cleared because RunModal may still hold this record, and
        // nothing should release the handles twice.
        record->own_font = false;
        for (HBITMAP picture : record->item_images) DeleteObject(picture);
        record->item_images.clear();
      }
      RemoveRecord(dialog);
      break;
    default:
      break;
  }
  return unicode ? DefWindowProcW(dialog, message, w_param, l_param)
                 : DefWindowProcA(dialog, message, w_param, l_param);
}

// Gives the DLGPROC the first look at each message and runs the default behaviour when it returns
// zero. Without a procedure, a small built-in one starts with the default focus and ends on OK or
// Cancel.
LRESULT DialogProcedure(HWND dialog, UINT message, WPARAM w_param, LPARAM l_param, bool unicode) {
  DLGPROC proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
  if (proc) {
    // Cleared each time, so a procedure that handles a message without setting a result yields 0.
    // A nested message to the same dialog clears it too, so a procedure should set its result
    // last, right before returning.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
    INT_PTR handled = proc(dialog, message, w_param, l_param);
    // A BOOL travels in the low byte for these two; some procedures return wider values.
    if (message == WM_INITDIALOG || message == WM_COMMAND) handled &= 0xFF;
    // Returned even when zero, because the zero itself tells CreateDialogCore to leave the focus
    // alone. Only the low byte counts, so a value of 0x100 becomes 0.
    if (message == WM_INITDIALOG) return handled;
    if (handled) {
      if (IsDirectResult(message)) return handled;
      // The procedure may have destroyed the dialog while handling the message, and then its
      // window slots cannot be read.
      return IsWindow(dialog) ? GetWindowLongPtrW(dialog, DWLP_MSGRESULT) : 0;
    }
    if (!IsWindow(dialog)) return 0;
  } else if (message == WM_INITDIALOG) {
    return TRUE;
  } else if (message == WM_COMMAND && (LOWORD(w_param) == IDOK || LOWORD(w_param) == IDCANCEL)) {
    // Without a procedure nobody else can end the dialog.
    EndDialog(dialog, LOWORD(w_param));
    return 0;
  }
  return DefaultDialogBehaviour(dialog, message, w_param, l_param, unicode);
}

}  // namespace

// Measures the base units of a font: the average width of the letters and the cell height.
void FontBaseUnits(HFONT font, int& base_x, int& base_y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  SIZE size{};
  static const char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const bool ok = GetTextMetricsW(dc, &metrics) && GetTextExtentPoint32W(dc, kLetters, 52, &size);
  // The font is taken out of the DC before the DC is deleted, as GDI expects, and so that the
  // caller can delete the font later.
  SelectObject(dc, old);
  DeleteDC(dc);
  // On failure the caller's values stay as they were, which is how the system units survive in
  // CreateDialogCore.
  if (!ok || metrics.tmHeight <= 0 || size.cx <= 0) return;
  // Average width of the 52 letters, rounded to the nearest pixel with integers. A width of 312
  // gives 312 / 26 = 12, then 13 / 2 = 6; a width of 338 gives 13, then 14 / 2 = 7.
  base_x = (size.cx / 26 + 1) / 2;
  base_y = metrics.tmHeight;
}

// Hands out a shared reference taken under the lock, or null for an unknown window. The lock
// protects the map only, not the fields of the record.
std::shared_ptr<DialogRecord> FindDialogRecord(HWND dialog) {
  std::lock_guard guard(RecordMutex());
  auto it = Records().find(dialog);
  return it == Records().end() ? nullptr : it->second;
}

std::vector<HWND> ActiveModalDialogs() { return t_modal_dialogs; }

}  // namespace platform

// Does the same as the W form, since the strings in a template are UTF-16 in both cases.
HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATE dialog_template, HWND owner, DLGPROC proc,
                                LPARAM init_param) {
  return platform::CreateDialogCore(instance, dialog_template, owner, proc, init_param, false);
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATE dialog_template, HWND owner, DLGPROC proc,
                                LPARAM init_param) {
  return platform::CreateDialogCore(instance, dialog_template, owner, proc, init_param, false);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATE dialog_template, HWND owner, DLGPROC proc,
                                LPARAM init_param) {
  return platform::RunModal(instance, dialog_template, owner, proc, init_param);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATE dialog_template, HWND owner, DLGPROC proc,
                                LPARAM init_param) {
  return platform::RunModal(instance, dialog_template, owner, proc, init_param);
}

// Only marks the dialog as ended. RunModal destroys a modal one when its loop sees the flag, so
// the window is still valid when this returns. Calling it again before then replaces the result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  std::shared_ptr<platform::DialogRecord> record = platform::FindDialogRecord(dialog);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  record->ended = true;
  record->result = result;
  if (record->modal) {
    // The flag is set before this post, so the woken loop finds it; without a message the loop
    // could stay blocked in GetMessageW.
    PostMessageW(dialog, WM_NULL, 0, 0);  // wakes the dialog's loop
  } else {
    ShowWindow(dialog, SW_HIDE);
  }
  return TRUE;
}

// The A and W forms differ only in which default window procedure gets the messages left over at
// the end.
LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM w_param, LPARAM l_param) {
  return platform::DialogProcedure(dialog, message, w_param, l_param, false);
}

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM w_param, LPARAM l_param) {
  return platform::DialogProcedure(dialog, message, w_param, l_param, true);
}

LONG GetDialogBaseUnits() {
  const int dpi = platform::CurrentScreenMetrics().dpi;
  // At 120 dpi this gives 8 * 120 / 96 = 10 and 16 * 120 / 96 = 20.
  return MAKELONG(static_cast<WORD>(MulDiv(8, dpi, 96)), static_cast<WORD>(MulDiv(16, dpi, 96)));
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (!rect) return FALSE;
  std::shared_ptr<platform::DialogRecord> record = platform::FindDialogRecord(dialog);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Converted in place with the units measured for this dialog's font. With base_x 6 and base_y
  // 13, a left of 50 becomes 75, and a top of 14 becomes 22.75, rounded to 23.
  rect->left = MulDiv(rect->left, record->base_x, 4);
  rect->right = MulDiv(rect->right, record->base_x, 4);
  rect->top = MulDiv(rect->top, record->base_y, 8);
  rect->bottom = MulDiv(rect->bottom, record->base_y, 8);
  return TRUE;
}
