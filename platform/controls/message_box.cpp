// Message boxes as modal dialogs built from a template in dialog units, and their installation as the kernel's
// message-box handler.
#include "platform/controls/message_box.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/dialog_state.h"
#include "platform/controls/dialog_template.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/threads.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "platform/user/window_host.h"

namespace platform {
namespace {

// Lays out a message box as an in-memory dialog template, runs it modally and returns the id of
// the button that ended it. ShowMessageBoxDialog picks the buttons from the type, measures the
// text in pixels, converts that to dialog units and blocks in the dialog, while BoxProc turns
// commands into an answer. The two share a BoxData, which must be complete before the dialog
// starts. The installed handler takes this path only on the recorded UI thread with a window host
// present, and otherwise gives the default answer.
constexpr short kMargin = 7;
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;
constexpr short kButtonGap = 4;
constexpr short kIconSize = 20;
constexpr int kIconId = 20;
constexpr int kTextId = 0xFFFF;

struct Button {
  int id;
  const char16_t* label;
};

// Order matters: buttons are placed left to right in it, and the MB_DEFBUTTONn bits index into it.
// The list is never empty, which the width calculation and the fallback to button 0 rely on.
std::vector<Button> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
    default: return {{IDOK, u"OK"}};
  }
}

const char16_t* IconMark(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return u"X";
    case MB_ICONQUESTION: return u"?";
    case MB_ICONEXCLAMATION: return u"!";
    case MB_ICONASTERISK: return u"i";
    default: return nullptr;
  }
}

// Lives on the stack of ShowMessageBoxDialog. The dialog keeps only a raw pointer to it, valid
// because the modal call returns after the dialog has ended.
struct BoxData {
  std::vector<Button> buttons;
  int escape_answer;  // 0: Esc and the close box do nothing
  int default_id;
};

INT_PTR BoxProc(HWND dialog, UINT message, WPARAM w_param, LPARAM l_param) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, l_param);
    const BoxData* data = reinterpret_cast<const BoxData*>(l_param);
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, data->default_id)), TRUE);
    // FALSE tells the dialog manager that the focus is already set; TRUE would let it move the
    // focus to the first tab stop, overriding the MB_DEFBUTTONn choice.
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;
  const BoxData* data = reinterpret_cast<const BoxData*>(GetWindowLongPtrW(dialog, DWLP_USER));
  // A command can arrive before WM_INITDIALOG has stored the pointer.
  if (!data) return FALSE;
  int id = LOWORD(w_param);
  const bool is_button =
      std::any_of(data->buttons.begin(), data->buttons.end(), [id](const Button& b) { return b.id == id; });
  // Esc and the close box arrive as IDCANCEL even when no such button exists. A lone OK box turns
  // that into IDOK; a Yes/No box turns it into 0, so the test below fails and the box stays open.
  if (!is_button && id == IDCANCEL) id = data->escape_answer;
  if (is_button || id != 0) EndDialog(dialog, id);
  return TRUE;
}

// Pixels to dialog units, rounded up.
short ToUnitsX(int pixels, int base_x) { return static_cast<short>((pixels * 4 + base_x - 1) / base_x); }
// Eight vertical units make one base_y. With base_y 16, 17 pixels give (136 + 15) / 16 = 9 units;
// truncation would give 8 and cut off the last pixel row.
short ToUnitsY(int pixels, int base_y) { return static_cast<short>((pixels * 8 + base_y - 1) / base_y); }

// Atomic because the handler compares it on whichever thread asks for a message box; 0 matches no
// running thread.
std::atomic<DWORD> g_ui_thread{0};

}  // namespace

int ShowMessageBoxDialog(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type) {
  RegisterSystemControls();
  BoxData data{ButtonsOf(type), 0, 0};
  for (const Button& b : data.buttons) {
    if (b.id == IDCANCEL) data.escape_answer = IDCANCEL;
  }
  // Yes/No and Abort/Retry/Ignore match neither rule and keep 0.
  if (data.buttons.size() == 1) data.escape_answer = IDOK;

  HFONT font = DefaultControlFont();
  int base_x = 8;
  int base_y = 16;
  FontBaseUnits(font, base_x, base_y);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  const int max_width = std::max(GetSystemMetrics(SM_CXSCREEN) * 3 / 4, 120);
  RECT text_rect{0, 0, max_width, 0};
  const std::u16string body(text);
  // DT_CALCRECT draws nothing: it shrinks or extends text_rect to the wrapped text. DT_NOPREFIX
  // matches the SS_NOPREFIX of the text control, so an ampersand is measured as it is shown.
  DrawTextW(dc, body.c_str(), static_cast<int>(body.size()), &text_rect,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, old);
  DeleteDC(dc);

  const char16_t* mark = IconMark(type);
  // The minimum of 1 keeps the control from having zero width when the text is empty.
  const short text_cx = std::max<short>(ToUnitsX(text_rect.right - text_rect.left, base_x), 1);
  const short text_cy = std::max<short>(ToUnitsY(text_rect.bottom - text_rect.top, base_y), 8);
  const short text_x = static_cast<short>(kMargin + (mark ? kIconSize + kMargin : 0));
  // Three buttons take 3 * 50 + 2 * 4 = 158 units, so their box is at least 172 wide however short
  // the text is.
  const short buttons_cx = static_cast<short>(data.buttons.size() * kButtonWidth + (data.buttons.size() - 1) * kButtonGap);
  const short width = std::max<short>(static_cast<short>(text_x + text_cx + kMargin), static_cast<short>(buttons_cx + 2 * kMargin));
  const short content_cy = std::max<short>(text_cy, mark ? kIconSize : 0);
  // One text line of 8 units beside an icon gives content_cy 20, buttons_y 34 and a height of 55.
  const short buttons_y = static_cast<short>(kMargin + content_cy + kMargin);
  const short height = static_cast<short>(buttons_y + kButtonHeight + kMargin);

  const std::u16string title = caption.empty() ? std::u16string(u"Error") : std::u16string(caption);
  DialogTemplateBuilder builder(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, width, height,
                                title);
  builder.Font(8, u"MS Sans Serif");
  if (mark) {
    builder.Item(kDialogClassStatic, mark, kIconId, SS_CENTER | SS_CENTERIMAGE | WS_BORDER | WS_VISIBLE, kMargin,
                 kMargin, kIconSize, kIconSize);
  }
  // Centres text shorter than the icon against it: 8 units within 20 start at 7 + 6 = 13.
  builder.Item(kDialogClassStatic, body, kTextId, SS_LEFT | SS_NOPREFIX | WS_VISIBLE, text_x,
               static_cast<short>(kMargin + (content_cy - text_cy) / 2), text_cx, text_cy);
  // MB_DEFBUTTON3 is 0x200 and gives index 2; on a two-button box that is out of range and falls
  // back to the first button.
  size_t default_index = (type & MB_DEFMASK) >> 8;
  if (default_index >= data.buttons.size()) default_index = 0;
  data.default_id = data.buttons[default_index].id;
  short x = static_cast<short>((width - buttons_cx) / 2);
  for (size_t i = 0; i < data.buttons.size(); ++i) {
    // WS_GROUP on the first button alone makes the row one group for the arrow keys.
    const DWORD style = (i == default_index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP | WS_VISIBLE |
                        (i == 0 ? WS_GROUP : 0);
    builder.Item(kDialogClassButton, data.buttons[i].label, static_cast<WORD>(data.buttons[i].id), style, x,
                 buttons_y, kButtonWidth, kButtonHeight);
    x = static_cast<short>(x + kButtonWidth + kButtonGap);
  }
  const INT_PTR answer = DialogBoxIndirectParamW(nullptr, builder.Template(), owner, BoxProc,
                                                 reinterpret_cast<LPARAM>(&data));
  // Button ids are positive, so 0 or a negative result means the dialog could not be run.
  if (answer <= 0) return DefaultMessageBoxAnswer(type);
  return static_cast<int>(answer);
}

void InstallMessageBoxDialogs() {
  // Set before the handler is installed, so the handler never runs against an unset id.
  g_ui_thread = GetCurrentThreadId();
  SetMessageBoxHandler([](HWND owner, const std::string& text, const std::string& caption, UINT type) {
    if (GetCurrentThreadId() != g_ui_thread.load() || !CurrentWindowHost()) return DefaultMessageBoxAnswer(type);
    return ShowMessageBoxDialog(owner, Utf8ToUtf16(text), Utf8ToUtf16(caption), type);
  });
}

void UninstallMessageBoxDialogs() {
  SetMessageBoxHandler(nullptr);
  g_ui_thread = 0;
}

}  // namespace platform
