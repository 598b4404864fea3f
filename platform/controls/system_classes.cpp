// Registration of the system control classes and the dialog class, and the common-control initialisation
// functions. Classes are registered when the library loads and again on demand (RegisterSystemControls), so a
// CreateWindow("Edit", ...) works wherever the library is linked.
#include "platform/controls/system_classes.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "platform/controls/control_support.h"
#include "platform/controls/controls.h"
#include "platform/user/input.h"
#include "platform/user/modal_hook.h"
#include "platform/user/text_messages.h"
#include "platform/user/window.h"

namespace platform {
namespace {

struct ClassInfo {
  const char16_t* name;
  WNDPROC proc;
  UINT style;
  int extra;
  WORD cursor;
};

// Buttons take no CS_DBLCLKS: two quick clicks are two clicks.
const ClassInfo kClasses[] = {
    {u"Button", ButtonProc, 0, kControlExtraBytes, kIdcArrow},
    {u"Static", StaticProc, CS_DBLCLKS, kControlExtraBytes, kIdcArrow},
    {u"Edit", EditProc, CS_DBLCLKS, kControlExtraBytes, kIdcIbeam},
    {u"ListBox", ListBoxProc, CS_DBLCLKS, kControlExtraBytes, kIdcArrow},
    {u"ComboLBox", ComboListProc, CS_SAVEBITS, kControlExtraBytes, kIdcArrow},
    {u"ComboBox", ComboBoxProc, CS_DBLCLKS, kControlExtraBytes, kIdcArrow},
    {u"ScrollBar", ScrollBarProc, CS_DBLCLKS, kControlExtraBytes, kIdcArrow},
    {u"msctls_progress32", ProgressBarProc, 0, kControlExtraBytes, kIdcArrow},
    {u"SysTreeView32", TreeViewProc, CS_DBLCLKS, kControlExtraBytes, kIdcArrow},
    {u"tooltips_class32", ToolTipProc, CS_SAVEBITS, kControlExtraBytes, kIdcArrow},
    {u"#32770", DefDlgProcW, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA, kIdcArrow},
};

// The string messages of a list (the list box's LB_ or the combo box's CB_ set). A list keeps strings unless its
// items are drawn by the owner from their item data alone.
struct ListTextMessages {
  UINT input[5];  // add, insert, find, find exact, select
  UINT get_text;
  UINT get_text_length;
  DWORD owner_draw_styles;
  DWORD has_strings_style;
};

constexpr ListTextMessages kListBoxText{
    {LB_ADDSTRING, LB_INSERTSTRING, LB_FINDSTRING, LB_FINDSTRINGEXACT, LB_SELECTSTRING}, LB_GETTEXT, LB_GETTEXTLEN,
    LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE, LBS_HASSTRINGS};
constexpr ListTextMessages kComboBoxText{
    {CB_ADDSTRING, CB_INSERTSTRING, CB_FINDSTRING, CB_FINDSTRINGEXACT, CB_SELECTSTRING}, CB_GETLBTEXT,
    CB_GETLBTEXTLEN, CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE, CBS_HASSTRINGS};

TextParamInfo ListTextParams(HWND hwnd, UINT message, const ListTextMessages& list) {
  TextParamInfo info;
  if (message == list.get_text) {
    info = {TextParam::kOutput, list.get_text_length};
  } else if (message == list.get_text_length) {
    info = {TextParam::kOutputLength, 0};
  } else if (std::find(std::begin(list.input), std::end(list.input), message) != std::end(list.input)) {
    info = {TextParam::kInput, 0};
  } else {
    return {};
  }
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  bool keeps_strings = !(style & list.owner_draw_styles) || (style & list.has_strings_style);
  return keeps_strings ? info : TextParamInfo{};
}

TextParamInfo ListBoxTextParams(HWND hwnd, UINT message) { return ListTextParams(hwnd, message, kListBoxText); }
TextParamInfo ComboBoxTextParams(HWND hwnd, UINT message) { return ListTextParams(hwnd, message, kComboBoxText); }

TextParamInfo EditTextParams(HWND, UINT message) {
  if (message == EM_REPLACESEL) return {TextParam::kInput, 0};
  if (message == EM_GETLINE) return {TextParam::kLineOutput, 0};
  return {};
}

const bool kRegisteredAtLoad = (RegisterSystemControls(), true);

}  // namespace

void RegisterSystemControls() {
  static std::mutex mutex;
  std::lock_guard guard(mutex);
  for (const ClassInfo& info : kClasses) {
    WNDCLASSW existing{};
    if (GetClassInfoW(nullptr, info.name, &existing)) continue;
    WNDCLASSW wc{};
    wc.style = info.style | CS_GLOBALCLASS;
    wc.lpfnWndProc = info.proc;
    wc.cbWndExtra = info.extra;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(info.cursor));
    wc.lpszClassName = info.name;
    RegisterClassW(&wc);
  }
  SetClassTextParams(u"ListBox", ListBoxTextParams);
  SetClassTextParams(u"ComboLBox", ListBoxTextParams);
  SetClassTextParams(u"ComboBox", ComboBoxTextParams);
  SetClassTextParams(u"Edit", EditTextParams);
  // The lists and the tree view draw their scroll bar inside their client area.
  for (const WCHAR* name : {u"ListBox", u"ComboLBox", u"ComboBox", u"SysTreeView32"}) SetClassDrawsOwnScrollBars(name);
  SetModalMessageFilter(IsDialogMessageW);
}

}  // namespace platform

void InitCommonControls() { platform::RegisterSystemControls(); }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  platform::RegisterSystemControls();
  return TRUE;
}
