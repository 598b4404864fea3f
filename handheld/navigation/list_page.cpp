/*
 * Keeps the list box, its font and the GPS indicator for the derived list pages. The selection
 * lives in the list box and is read and set by messages, so no member has to be kept in step with
 * it.
 */
#include "handheld/navigation/list_page.h"

#include <algorithm>

#include "handheld/toolkit/custom_controls.h"
#include "handheld/toolkit/gps_status.h"
#include "platform/controls/control_types.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

ListPage::ListPage(std::u16string_view section) : PageWindow(section) {}

ListPage::~ListPage() { ReleaseListPage(); }

void ListPage::ReleaseListPage() {
  m_links.Clear();
  // The list box goes before the font, which it may still be drawing with.
  m_list.reset();
  if (m_list_font) DeleteObject(m_list_font);
  // Cleared because the base destructor releases again after a derived one, and the font must not
  // be deleted twice.
  m_list_font = nullptr;
}

void ListPage::CreateList(int id) {
  m_list = std::make_unique<ListBoxControl>(GetHwnd(), id, kListColour, 0);
  AddControl(u"Items", m_list->GetHwnd());
}

void ListPage::CreateIndicatorAndLogo() {
  m_gps_indicator = CreateGpsIndicator();
  ShowIndicator();
  CreateLogoBox();
}

void ListPage::ShowIndicator() { GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator); }

void ListPage::ApplySize(LPARAM l_param) {
  // A size of zero by zero, as on minimising, leaves the fonts alone.
  if (LOWORD(l_param) == 0 && HIWORD(l_param) == 0) return;
  ApplyListPageFonts(kTitleTextId, m_list ? m_list->GetHwnd() : nullptr, m_list_font);
}

void ListPage::AdvanceFocus(WPARAM w_param, LPARAM l_param) {
  HWND from = reinterpret_cast<HWND>(l_param);
  MoveFocus(from != nullptr ? GetDlgCtrlID(from) : LOWORD(w_param));
}

bool ListPage::OnMoveKey(WPARAM key) {
  switch (static_cast<int>(key)) {
    case VK_TAB:
      MoveFocus(GetFocusId());
      return true;
    case VK_UP:
      Select(std::max(Selection() - 1, 0));
      return true;
    case VK_DOWN:
      // With five entries and index 4 selected, min(5, 4) stays at 4. Without a selection, -1 + 1
      // gives the first entry. The count test keeps an empty list from being sent index -1.
      if (Count() > 0) Select(std::min(Selection() + 1, Count() - 1));
      return true;
    default:
      return false;
  }
}

int ListPage::Count() const { return m_list ? m_list->Count() : 0; }

int ListPage::Selection() const {
  return m_list ? static_cast<int>(SendMessageW(m_list->GetHwnd(), LB_GETCURSEL, 0, 0)) : LB_ERR;
}

void ListPage::Select(int index) {
  if (m_list) SendMessageW(m_list->GetHwnd(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void ListPage::Close() {
  if (GetHwnd()) PostMessageW(GetHwnd(), WM_CLOSE, 0, 0);
}
