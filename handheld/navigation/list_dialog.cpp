/*
 * Presents a list of texts under a message and turns the user's choice into an index. Construction
 * stores the arguments and connects the handlers, WM_CREATE builds the controls, and the first
 * activation copies the texts into the list box. OK, Cancel, Escape and Return end in one function
 * that stores the result and then posts WM_CLOSE, so the index can be read after the modal run.
 */
#include "handheld/navigation/list_dialog.h"

#include <algorithm>
#include <cstring>

#include "handheld/toolkit/custom_controls.h"
#include "platform/controls/control_types.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/debug.h"
#include "platform/user/user.h"

namespace {

constexpr COLORREF kTitleColour = 0xFFFFFF;
constexpr int kItemHeight = 12;

}  // namespace

ListDlg::ListDlg(const std::vector<std::u16string>* items, std::u16string message, int title_id)
    : ListPage(u"ListDlg"), m_title_id(title_id), m_message(std::move(message)), m_items(items) {
  MessageMap& messages = Record().Messages();
  messages.Connect(WM_CREATE, this, &ListDlg::OnCreate);
  messages.Connect(WM_SIZE, this, &ListDlg::OnSize);
  messages.Connect(WM_COMMAND, this, &ListDlg::OnCommand);
  messages.Connect(WM_KEYDOWN, this, &ListDlg::OnKeyDown);
  messages.Connect(WM_SETFOCUS, this, &ListDlg::OnSetFocus);
  messages.Connect(WM_ACTIVATE, this, &ListDlg::OnActivate);
}

ListDlg::~ListDlg() { ReleaseListPage(); }

void ListDlg::OnCreate(WPARAM, LPARAM, LRESULT*, bool*) {
  // The caption string is replaced by the caller's message at once: the message is the title.
  CreateTextStatic(m_message, u"Title", kTitleTextId, kTitleColour, static_cast<COLORREF>(-1), 0);
  CreateList(kListId);
  // For rows of equal height the item index must be zero, and the height, in pixels, holds for the
  // whole list.
  SendMessageW(List()->GetHwnd(), LB_SETITEMHEIGHT, 0, kItemHeight);
  CreateControl(u"Cancel", kCancelId, true, false, 0, 0);
  CreateControl(u"OK", kOkId, true, false, 0, 0);
  CreateIndicatorAndLogo();
  FocusList() = {kListId, kOkId, kCancelId};
  SetFocusId(kListId);
}

void ListDlg::OnSize(WPARAM, LPARAM l_param, LRESULT*, bool*) { ApplySize(l_param); }

void ListDlg::OnActivate(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  const WORD state = LOWORD(w_param);
  // The whole wParam is compared, so an activation with the minimised flag in its high word leaves
  // the fill pending for a later one.
  if ((w_param == WA_ACTIVE || w_param == WA_CLICKACTIVE) && m_fill_pending && List()) {
    HWND list = List()->GetHwnd();
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    if (m_items != nullptr) {
      for (const std::u16string& item : *m_items) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
      }
    }
    // On an empty list this selects nothing, and OK then yields -1.
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    // Filling once keeps the user's selection when the page is activated again.
    m_fill_pending = false;
  }
  SetFocusId(kListId);
  if (state == WA_ACTIVE) {
    ShowIndicator();
    OutputDebugStringA("page: ListDlg shown");
  }
}

void ListDlg::OnCommand(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  const int id = LOWORD(w_param);
  const WORD code = HIWORD(w_param);
  // Tested before the ids, because the low word can name a control here too: moving the focus off
  // OK must not count as pressing it.
  if (code == kFocusAdvance) {
    AdvanceFocus(w_param, l_param);
    return;
  }
  if (id == kOkId || id == kSelectId) {
    Finish(Selection());
  } else if (id == kCancelId) {
    Finish(-1);
  }
}

void ListDlg::OnKeyDown(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  // Not marked handled: the page window's own key handling runs as well.
  const int key = static_cast<int>(w_param);
  // Virtual key codes of letters equal the capital letters, and the comparison is exact, so
  // entries beginning with a small letter are not found.
  if (key >= 'A' && key <= 'Z') JumpToLetter(static_cast<char16_t>(key));
  switch (key) {
    case VK_ESCAPE:
      Finish(-1);
      break;
    case VK_RETURN:
      // The first enabled of Cancel, OK and the second select command; Cancel is always enabled here.
      if (IsControlEnabled(kCancelId)) {
        Finish(-1);
      } else if (IsControlEnabled(kOkId) || IsControlEnabled(kSelectId)) {
        Finish(Selection());
      }
      break;
    default:
      OnMoveKey(w_param);
      break;
  }
}

void ListDlg::OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*) {
  if (HWND control = GetDlgItem(GetHwnd(), GetFocusId())) SetFocus(control);
}

void ListDlg::Finish(int32_t result) {
  // Stored before the close is posted, so the result is in place whenever WM_CLOSE is processed.
  m_result = result;
  PostMessageW(GetHwnd(), WM_CLOSE, 0, 0);
}

void ListDlg::JumpToLetter(char16_t letter) {
  if (!List()) return;
  const int count = Count();
  const auto starts_with = [&](int index) {
    const std::u16string& text = List()->ItemText(index);
    return !text.empty() && text.front() == letter;
  };
  const int current = Selection();
  int from = 0;
  // With Aachen, Aalen and Berlin and the first selected, A searches from index 1 and takes Aalen.
  // Pressed again, it finds Berlin next, so the search restarts at 0 and returns to Aachen.
  if (current >= 0 && current < count && starts_with(current) && current + 1 < count && starts_with(current + 1)) {
    from = current + 1;
  }
  for (int index = from; index < count; ++index) {
    if (starts_with(index)) {
      Select(index);
      return;
    }
  }
}
