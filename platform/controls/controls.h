// The public functions of the dialog manager and the standard controls: dialogs from in-memory templates, modal
// and modeless, the dialog-item helpers, keyboard navigation, dialog units and common-control initialisation
// (scroll bars and the classic 3-D drawing come with the windowing layer, see control_types.h). Programs, the
// toolkit's dialogs and the MFC-style wrappers call these.
//
// Deliberate differences from Win32:
// - Controls are Unicode windows. Their string messages (LB_ADDSTRING, CB_GETLBTEXT, EM_REPLACESEL, EM_GETLINE, ...)
//   sent through the A functions carry 8-bit text, converted by the windowing layer like WM_SETTEXT / WM_GETTEXT
//   (platform/user/text_messages.h); lists drawn by their owner without LBS_HASSTRINGS / CBS_HASSTRINGS pass
//   lParam through as item data. A *GETTEXTLEN sent through an A function returns the UTF-16 length, an upper
//   bound of the 8-bit one. The tree view has its distinct A and W messages.
// - List boxes and tree views draw their own bar inside their client area (not as window scroll bars).
#pragma once

#include <vector>

#include "platform/controls/control_types.h"

// ---- Dialogs ----
// Modeless: returns the dialog window (NULL on failure). The dialog is shown when the template has WS_VISIBLE.
HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATE dialog_template, HWND owner, DLGPROC proc,
                                LPARAM init_param);
HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATE dialog_template, HWND owner, DLGPROC proc,
                                LPARAM init_param);
inline HWND CreateDialogIndirectA(HINSTANCE instance, LPCDLGTEMPLATE t, HWND owner, DLGPROC proc) {
  return CreateDialogIndirectParamA(instance, t, owner, proc, 0);
}
inline HWND CreateDialogIndirectW(HINSTANCE instance, LPCDLGTEMPLATE t, HWND owner, DLGPROC proc) {
  return CreateDialogIndirectParamW(instance, t, owner, proc, 0);
}
// Modal: disables the owner's top-level window while the dialog's own message loop runs, re-enables it when the
// dialog ends, and returns the EndDialog value (-1 when the dialog cannot be created). A WM_QUIT arriving in the
// loop ends it and is posted again for the outer loop. Each time the loop is idle it calls the modal-loop hook
// (platform/user/modal_hook.h), through which the script driver answers the dialog. A dialog without a DLGPROC
// ends on WM_COMMAND IDOK or IDCANCEL with that id.
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATE dialog_template, HWND owner, DLGPROC proc,
                                LPARAM init_param);
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATE dialog_template, HWND owner, DLGPROC proc,
                                LPARAM init_param);
inline INT_PTR DialogBoxIndirectA(HINSTANCE instance, LPCDLGTEMPLATE t, HWND owner, DLGPROC proc) {
  return DialogBoxIndirectParamA(instance, t, owner, proc, 0);
}
inline INT_PTR DialogBoxIndirectW(HINSTANCE instance, LPCDLGTEMPLATE t, HWND owner, DLGPROC proc) {
  return DialogBoxIndirectParamW(instance, t, owner, proc, 0);
}
// The same from the module's RT_DIALOG resource `name` (an id or a name). A missing resource fails as Win32 does
// (NULL / -1, the last error from FindResource); a template that does not parse within the resource's size fails
// with ERROR_INVALID_DATA.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM init_param);
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM init_param);
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM init_param);
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM init_param);
// Ends a modal dialog's loop with `result`; a modeless dialog is hidden (its owner destroys it).
BOOL EndDialog(HWND dialog, INT_PTR result);
// The dialog class's procedure: calls the DLGPROC first, then the default dialog behaviour (WM_CLOSE -> IDCANCEL,
// DM_GETDEFID / DM_SETDEFID, WM_CTLCOLOR* in the 3-D face colour, focus kept across activation).
LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM w_param, LPARAM l_param);
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM w_param, LPARAM l_param);
// Keyboard interface of a dialog: Tab / Shift+Tab through WS_TABSTOP items, arrows within a WS_GROUP group,
// Enter -> the focused push button or the default button (IDOK when none), Esc -> IDCANCEL, each unless the
// focus window asks for the key through WM_GETDLGCODE. Messages for other windows return FALSE; every other
// message of the dialog is translated and dispatched here and TRUE returned.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg);
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);

// Base units of the system font: MAKELONG(8, 16) at 96 dpi, scaled with the configured dpi.
LONG GetDialogBaseUnits();
// Dialog units of the dialog's font to pixels: x * base_x / 4, y * base_y / 8.
BOOL MapDialogRect(HWND dialog, LPRECT rect);

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
// Leading and trailing blanks are skipped; anything else but digits (and one leading '-' when signed), or a
// value out of range, gives 0 with *translated FALSE.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first_id, int last_id, int check_id);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM w_param, LPARAM l_param);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM w_param, LPARAM l_param);
// `control` may be any window inside the dialog (a combo box's edit counts as the combo box).
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// ---- Common controls ----
// Registers the progress bar and tree view classes (the standard classes are always registered).
void InitCommonControls();
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

namespace platform {

// Registers the system control classes ("Button", "Static", "Edit", "ListBox", "ComboBox", "ComboLBox",
// "ScrollBar", "msctls_progress32", "SysTreeView32", "tooltips_class32") and the dialog class "#32770".
// Idempotent and thread-safe; the dialog functions call it, programs may call it early.
void RegisterSystemControls();

// The font of controls that were given none with WM_SETFONT: "MS Sans Serif" 8 points.
HFONT DefaultControlFont();

// The modal dialogs running on the calling thread, innermost last.
std::vector<HWND> ActiveModalDialogs();

}  // namespace platform
