// Registration of the system control classes and the dialog class, and the common-control initialisation
// functions. Classes are registered when the library loads and again on demand (RegisterSystemControls), so a
// CreateWindow("Edit", ...) works wherever the library is linked.
#include "platform/controls/system_classes.h"

#include <mutex>

#include "platform/controls/control_support.h"
#include "platform/controls/controls.h"
#include "platform/user/input.h"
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
    {u"#32770", DefDlgProcW, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA, kIdcArrow},
};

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
}

}  // namespace platform

void InitCommonControls() { platform::RegisterSystemControls(); }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  platform::RegisterSystemControls();
  return TRUE;
}
