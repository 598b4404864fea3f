// A dialog holding each standard control (static, edit, check box, radio buttons, group box, combo box, list box,
// tree view, scroll bar, progress bar, owner-drawn and default push buttons), built from an in-memory template.
// With a display it runs until the dialog is closed; headless it paints once, saves a PNG and ends.
//
// Usage: controlsdemo [--out file.png] [--script file]
//   --out     where the headless run saves its screenshot (default controlsdemo.png in the current folder)
//   --script  script-driver commands to run before the screenshot (see platform/host/script_driver.h)

#include <cstdio>
#include <optional>
#include <string>

#include "platform/controls/controls.h"
#include "platform/controls/dialog_template.h"
#include "platform/controls/message_box.h"
#include "platform/controls/tree_view.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/host/host.h"
#include "platform/host/tool_session.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"
#include "tools/common/command_line.h"

namespace {

constexpr WORD kNameId = 100;
constexpr WORD kShowMapId = 101;
// CheckRadioButton in Fill treats kFastId to kShortId as one range and clears each button in it
// but the chosen one. An id placed between these two would therefore join the group.
constexpr WORD kFastId = 102;
constexpr WORD kShortId = 103;
constexpr WORD kComboId = 104;
constexpr WORD kListId = 105;
constexpr WORD kTreeId = 106;
constexpr WORD kScrollId = 107;
constexpr WORD kProgressId = 108;
constexpr WORD kOwnerId = 109;
constexpr WORD kNoteId = 110;
// The id of the label and the group box, which no message here addresses, so the two can share it.
// It is -1 as a WORD, the usual id for such controls.
constexpr WORD kStatic = 0xFFFF;

// Appends one item below `parent` and returns its handle, which the caller passes back as the
// parent of the next level. TVI_LAST keeps siblings in call order. The cast is needed because the
// item structure also serves for reading text back, so its pointer is not const.
HTREEITEM AddTreeItem(HWND tree, HTREEITEM parent, const char16_t* text) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT;
  insert.item.pszText = const_cast<WCHAR*>(text);
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// Runs from WM_INITDIALOG, when the template's controls exist and can take messages.
void Fill(HWND dialog) {
  for (const char16_t* city : {u"Hamburg", u"Berlin", u"Munich", u"Cologne"}) {
    SendDlgItemMessageW(dialog, kComboId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(city));
  }
  // The index counts sorted entries, since the combo box has CBS_SORT: Berlin, Cologne, Hamburg,
  // Munich. Index 1 is therefore Cologne, not the second string added.
  SendDlgItemMessageW(dialog, kComboId, CB_SETCURSEL, 1, 0);
  for (const char16_t* item : {u"Main street 1", u"Harbour road", u"Station square", u"Old town", u"Park lane",
                               u"River bank"}) {
    SendDlgItemMessageW(dialog, kListId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  // The list box has no sort style, so index 2 is the third string as added, "Station square".
  SendDlgItemMessageW(dialog, kListId, LB_SETCURSEL, 2, 0);
  HWND tree = GetDlgItem(dialog, kTreeId);
  HTREEITEM maps = AddTreeItem(tree, TVI_ROOT, u"Maps");
  AddTreeItem(tree, maps, u"Germany");
  AddTreeItem(tree, maps, u"Austria");
  HTREEITEM routes = AddTreeItem(tree, TVI_ROOT, u"Routes");
  AddTreeItem(tree, routes, u"Home");
  // An item without children cannot be expanded, so this has to follow the two inserts below
  // "Maps". "Routes" stays collapsed.
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(maps));
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(maps));
  // Range 0 to 100, page 20, position 30. With a page set, a scroll bar's last position is max -
  // page + 1, here 81.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 20, 30, 0};
  SetScrollInfo(GetDlgItem(dialog, kScrollId), SB_CTL, &info, TRUE);
  // 60 is only the starting picture. The first WM_HSCROLL replaces it with the scroll bar's own
  // position, which starts at 30.
  SendDlgItemMessageW(dialog, kProgressId, PBM_SETPOS, 60, 0);
  CheckDlgButton(dialog, kShowMapId, BST_CHECKED);
  CheckRadioButton(dialog, kFastId, kShortId, kFastId);
}

// Repaints the whole button for each request, whatever part of its state changed. The background
// goes first, since the text is drawn over it.
void DrawOwnerButton(const DRAWITEMSTRUCT* item) {
  const bool pressed = item->itemState & ODS_SELECTED;
  HBRUSH brush = CreateSolidBrush(pressed ? RGB(0, 120, 200) : RGB(30, 87, 120));
  FillRect(item->hDC, &item->rcItem, brush);
  DeleteObject(brush);
  // Without this the text would be drawn on a box in the device context's background colour.
  SetBkMode(item->hDC, TRANSPARENT);
  SetTextColor(item->hDC, RGB(255, 255, 255));
  // DrawTextW takes a rectangle it may write to, while the item is const, so it gets a copy.
  // DT_VCENTER only takes effect together with DT_SINGLELINE.
  RECT rect = item->rcItem;
  DrawTextW(item->hDC, u"Owner-drawn", -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// TRUE tells the dialog manager that the message was handled; FALSE leaves it to the default
// handling. The exception is WM_INITDIALOG, where TRUE asks for the keyboard focus to be set to
// the default control.
INT_PTR DemoProc(HWND dialog, UINT message, WPARAM w_param, LPARAM l_param) {
  switch (message) {
    case WM_INITDIALOG:
      Fill(dialog);
      return TRUE;
    case WM_DRAWITEM:
      if (w_param == kOwnerId) {
        DrawOwnerButton(reinterpret_cast<const DRAWITEMSTRUCT*>(l_param));
        return TRUE;
      }
      return FALSE;
    case WM_HSCROLL: {
      HWND bar = reinterpret_cast<HWND>(l_param);
      int pos = GetScrollPos(bar, SB_CTL);
      switch (LOWORD(w_param)) {
        case SB_LINELEFT: pos -= 1; break;
        case SB_LINERIGHT: pos += 1; break;
        case SB_PAGELEFT: pos -= 20; break;
        case SB_PAGERIGHT: pos += 20; break;
        case SB_THUMBTRACK:
        // Only the two thumb codes carry a position, in the high word. The cast through SHORT
        // keeps the sign of a negative one.
        case SB_THUMBPOSITION: pos = static_cast<SHORT>(HIWORD(w_param)); break;
        default: break;
      }
      // `pos` may have left the range, for example two pages left from 30 give -10. The bar limits
      // it to 0, and reading the position back below gives the progress bar the limited value.
      SetScrollPos(bar, SB_CTL, pos, TRUE);
      SendDlgItemMessageW(dialog, kProgressId, PBM_SETPOS, static_cast<WPARAM>(GetScrollPos(bar, SB_CTL)), 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(w_param) == kOwnerId) {
        MessageBoxW(dialog, u"The owner-drawn button was clicked.", u"Controls demo", MB_OK | MB_ICONASTERISK);
        return TRUE;
      }
      // IDCANCEL also arrives without the Cancel button: the Esc key and the caption's close box
      // are turned into it.
      if (LOWORD(w_param) == IDOK || LOWORD(w_param) == IDCANCEL) {
        // The dialog is modeless, so it is destroyed rather than ended with EndDialog, and the
        // quit message is what stops the message loop.
        DestroyWindow(dialog);
        PostQuitMessage(0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

HWND CreateDemo(platform::DialogTemplateBuilder& b) {
  const DWORD tab = WS_TABSTOP | WS_VISIBLE;
  // The order of the items is also the tab order. WS_GROUP on "Fast route" opens the radio group
  // and WS_GROUP on the combo box closes it; "Short route" has no tab stop of its own because the
  // arrow keys move within the group. Positions are in dialog units: the right column ends at 150
  // + 110 = 260, inside the width of 268 given in main.
  b.Font(8, u"MS Sans Serif")
      .Item(kDialogClassStatic, u"Name:", kStatic, SS_LEFT | WS_VISIBLE, 5, 7, 30, 8)
      .Item(kDialogClassEdit, u"Travonix", kNameId, ES_AUTOHSCROLL | WS_BORDER | tab, 38, 5, 104, 12)
      .Item(kDialogClassButton, u"Options", kStatic, BS_GROUPBOX | WS_VISIBLE, 5, 22, 137, 50)
      .Item(kDialogClassButton, u"Show the map", kShowMapId, BS_AUTOCHECKBOX | tab, 12, 33, 120, 10)
      .Item(kDialogClassButton, u"Fast route", kFastId, BS_AUTORADIOBUTTON | WS_GROUP | tab, 12, 45, 120, 10)
      .Item(kDialogClassButton, u"Short route", kShortId, BS_AUTORADIOBUTTON | WS_VISIBLE, 12, 57, 120, 10)
      .Item(kDialogClassComboBox, u"", kComboId, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_GROUP | tab, 150, 5,
            110, 80)
      .Item(kDialogClassListBox, u"", kListId, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | tab, 150, 22, 110, 50)
      .Item(u"SysTreeView32", u"", kTreeId, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | WS_BORDER | tab, 5, 77,
            137, 70)
      .Item(kDialogClassScrollBar, u"", kScrollId, SBS_HORZ | tab, 150, 77, 110, 10)
      .Item(u"msctls_progress32", u"", kProgressId, WS_VISIBLE, 150, 92, 110, 10)
      .Item(kDialogClassStatic, u"A static text wraps its words across the lines it is given.", kNoteId,
            SS_LEFT | WS_VISIBLE, 150, 107, 110, 40)
      .Item(kDialogClassButton, u"", kOwnerId, BS_OWNERDRAW | tab, 5, 155, 70, 14)
      .Item(kDialogClassButton, u"OK", IDOK, BS_DEFPUSHBUTTON | tab, 155, 155, 50, 14)
      .Item(kDialogClassButton, u"Cancel", IDCANCEL, BS_PUSHBUTTON | tab, 210, 155, 50, 14);
  // Returns as soon as the dialog exists, without running a message loop; main supplies that.
  return CreateDialogIndirectParamW(nullptr, b.Template(), nullptr, DemoProc, 0);
}

}  // namespace

int main(int argc, char** argv) {
  // The screenshot and the script are host (UTF-8) names.
  const tools::Tool tool("controlsdemo",
                         "usage: controlsdemo [--out file.png] [--script file]\n       controlsdemo --help\n",
                         tools::ArgumentText::kUtf8);
  platform::ToolOptions options{"controlsdemo.png", ""};
  // A value is an exit code and ends the run before any window or host exists.
  if (const std::optional<int> done = tools::StartWindowDemo(tool, argc, argv, options.out, options.script)) {
    return *done;
  }
  // The dialog needs more than the handheld's default screen.
  if (!platform::Setting("screen.width")) platform::SetSetting("screen.width", "480");
  // Width and height are filled in separately, so a width set beforehand is kept while a missing
  // height still becomes 360. Both are in place before StartHost.
  if (!platform::Setting("screen.height")) platform::SetSetting("screen.height", "360");
  platform::HostKind host = platform::StartHost();
  platform::InstallMessageBoxDialogs();
  platform::DialogTemplateBuilder builder(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME, 4, 4, 268,
                                          176, u"Controls demo");
  HWND dialog = CreateDemo(builder);
  if (!dialog) {
    std::fprintf(stderr, "controlsdemo: cannot create the dialog\n");
    return 1;
  }
  platform::ToolLoop loop;
  // The dialog can be gone while messages are still coming in, hence the IsWindow test.
  // IsDialogMessageW supplies Tab, arrow, Enter and Esc handling and returns true for a message it
  // has already processed.
  loop.filter = [dialog](MSG& msg) { return IsWindow(dialog) && IsDialogMessageW(dialog, &msg); };
  loop.finish = [dialog] {
    // After OK or Cancel the window no longer exists; when the session ends any other way it still
    // has to be destroyed here.
    if (IsWindow(dialog)) DestroyWindow(dialog);
    platform::UninstallMessageBoxDialogs();
  };
  return platform::RunToolSession("controlsdemo", options, host, loop);
}
