#include "handheld/navigation/list_dialog.h"

#include <algorithm>
#include <cstring>

#include "handheld/toolkit/custom_controls.h"
#include "handheld/toolkit/gps_status.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace {

constexpr COLORREF kTitleColour = 0xFFFFFF;
constexpr COLORREF kListColour = 0x78571E;
constexpr int kItemHeight = 12;
// The toolkit's notification that the user moves the keyboard focus on from a control.
constexpr WORD kFocusAdvance = 1031;
// The title text's control id: the page's title font goes to it.
constexpr int kTitleTextId = 1;


}  // namespace

ListDlg::ListDlg(const std::vector<std::u16string>* items, std::u16string message, int title_id)
    : PageWindow(u"ListDlg"), m_title_id(title_id), m_message(std::move(message)), m_items(items) {
  MessageMap& messages = Record().Messages();
  messages.Connect(WM_CREATE, this, &ListDlg::OnCreate);
  messages.Connect(WM_SIZE, this, &ListDlg::OnSize);
  messages.Connect(WM_COMMAND, this, &ListDlg::OnCommand);
  messages.Connect(WM_KEYDOWN, this, &ListDlg::OnKeyDown);
  messages.Connect(WM_SETFOCUS, this, &ListDlg::OnSetFocus);
  messages.Connect(WM_ACTIVATE, this, &ListDlg::OnActivate);
}

ListDlg::~ListDlg() {
  m_links.Clear();  // the list box goes first: none of its messages may reach this page any more
  m_list.reset();
  if (m_list_font) DeleteObject(m_list_font);
}

void ListDlg::OnCreate(WPARAM, LPARAM, LRESULT*, bool*) {
  // The caption string is replaced by the caller's message at once: the message is the title.
  CreateTextStatic(m_message, u"Title", kTitleTextId, kTitleColour, static_cast<COLORREF>(-1), 0);
  m_list = std::make_unique<ListBoxControl>(GetHwnd(), kListId, kListColour, 0);
  SendMessageW(m_list->GetHwnd(), LB_SETITEMHEIGHT, 0, kItemHeight);
  AddControl(u"Items", m_list->GetHwnd());
  CreateControl(u"Cancel", kCancelId, true, false, 0, 0);
  CreateControl(u"OK", kOkId, true, false, 0, 0);
  m_gps_indicator = CreateGpsIndicator();
  GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
  CreateLogoBox();
  FocusList() = {kListId, kOkId, kCancelId};
  SetFocusId(kListId);
}

void ListDlg::OnSize(WPARAM, LPARAM l_param, LRESULT*, bool*) {
  if (LOWORD(l_param) == 0 && HIWORD(l_param) == 0) return;
  ApplyListPageFonts(kTitleTextId, m_list ? m_list->GetHwnd() : nullptr, m_list_font);
}

void ListDlg::OnActivate(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  const WORD state = LOWORD(w_param);
  if ((w_param == WA_ACTIVE || w_param == WA_CLICKACTIVE) && m_fill_pending && m_list) {
    HWND list = m_list->GetHwnd();
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    if (m_items != nullptr) {
      for (const std::u16string& item : *m_items) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
      }
    }
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    m_fill_pending = false;
  }
  SetFocusId(kListId);
  if (state == WA_ACTIVE) GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
}

void ListDlg::OnCommand(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  const int id = LOWORD(w_param);
  const WORD code = HIWORD(w_param);
  if (code == kFocusAdvance) {
    HWND from = reinterpret_cast<HWND>(l_param);
    MoveFocus(from != nullptr ? GetDlgCtrlID(from) : id);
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
    case VK_TAB:
      MoveFocus(GetFocusId());
      break;
    case VK_UP:
      Select(std::max(Selection() - 1, 0));
      break;
    case VK_DOWN: {
      const int count = m_list ? static_cast<int>(SendMessageW(m_list->GetHwnd(), LB_GETCOUNT, 0, 0)) : 0;
      if (count > 0) Select(std::min(Selection() + 1, count - 1));
      break;
    }
    default:
      break;
  }
}

void ListDlg::OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*) {
  if (HWND control = GetDlgItem(GetHwnd(), GetFocusId())) SetFocus(control);
}

void ListDlg::Finish(int32_t result) {
  m_result = result;
  PostMessageW(GetHwnd(), WM_CLOSE, 0, 0);
}

int ListDlg::Selection() const {
  return m_list ? static_cast<int>(SendMessageW(m_list->GetHwnd(), LB_GETCURSEL, 0, 0)) : LB_ERR;
}

void ListDlg::Select(int index) {
  if (m_list) SendMessageW(m_list->GetHwnd(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void ListDlg::JumpToLetter(char16_t letter) {
  if (!m_list) return;
  const int count = m_list->Count();
  const auto starts_with = [&](int index) {
    const std::u16string& text = m_list->ItemText(index);
    return !text.empty() && text.front() == letter;
  };
  const int current = Selection();
  int from = 0;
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
