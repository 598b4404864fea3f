/*
 * Implements what all option pages have in common around one process-wide page index, which is
 * copied into a page's selector whenever that page is shown, hidden or given the focus. A derived
 * page calls CreateFrameControls when it is created and passes its commands to OnFrameCommand
 * before looking at them itself. A choice in the selector is stored in the index and reported to
 * the parent, which does the actual switching. Ok and Cancel reset the index and then ask the
 * parent to close.
 */
#include "handheld/navigation/option_page.h"

#include <atomic>

#include "handheld/toolkit/custom_controls.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/resource_instance.h"
#include "platform/controls/control_types.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/user/user.h"

namespace {

// The notification codes the frame reads from its controls.
constexpr WORD kSelectionChanged = 1;
constexpr WORD kEditChanged = 6;
constexpr WORD kSelectionConfirmed = 9;
constexpr int kSelectorRows = 6;
// An entry holds one blank and at most 63 characters of its string.
constexpr int kMaxEntryLength = 63;

// The static is made on first use and starts at 0, the first selector entry.
std::atomic<int>& SharedIndex() {
  static std::atomic<int> index{0};
  return index;
}

}  // namespace

int OptionPage::CurrentPageIndex() { return SharedIndex().load(); }
void OptionPage::SetCurrentPageIndex(int index) { SharedIndex().store(index); }

OptionPage::OptionPage(OptionPageParent* parent, std::u16string_view section) : PageWindow(section), m_parent(parent) {
  SetFocusId(kSelectorId);
  // After the page window's own handlers of the same messages.
  MessageMap& messages = Record().Messages();
  messages.Connect(WM_SIZE, this, &OptionPage::OnSize);
  messages.Connect(WM_SHOWWINDOW, this, &OptionPage::OnShowWindow);
  messages.Connect(WM_SETFOCUS, this, &OptionPage::OnSetFocus);
  messages.Connect(WM_ACTIVATE, this, &OptionPage::OnActivate);
  messages.Connect(WM_CLOSE, this, &OptionPage::OnClose);
}

OptionPage::~OptionPage() { m_links.Clear(); }

void OptionPage::CreateFrameControls() {
  m_selector = CreateControl(u"Combo", kSelectorId, true, false, 0, 0);
  if (m_selector) {
    SendMessageW(m_selector, kComboSetReadOnly, 1, 0);
    SendMessageW(m_selector, kComboSetVisibleRows, kSelectorRows, 0);
  }
  FillSelector();
  m_gps_indicator = CreateGpsIndicator();
  // Other option pages register their own indicator in the same GpsStatus instance, so OnActivate
  // registers this one again when the page becomes active.
  GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
  CreateLogoBox();
  CreateControl(u"Ok", kOkId, true, false, 0, 0);
  CreateControl(u"Cancel", kCancelId, true, false, 0, 0);
}

void OptionPage::FillSelector() {
  if (!m_selector) return;
  // Entries are added in the order of kPageTitleIds, so a selector index is a page index. The box
  // is not emptied first: a second call would list every page twice.
  for (int id : kPageTitleIds) {
    const std::u16string entry = u" " + LoadResourceString(static_cast<unsigned>(id), kMaxEntryLength + 1);
    SendMessageW(m_selector, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }
  SendMessageW(m_selector, CB_SETCURSEL, static_cast<WPARAM>(CurrentPageIndex()), 0);
}

void OptionPage::SelectPage() {
  const int index = m_selector ? static_cast<int>(SendMessageW(m_selector, CB_GETCURSEL, 0, 0)) : CB_ERR;
  // Stored before the parent is told, because a page shown as a result reads the index in
  // OnShowWindow. Without a selector or a selection the value is CB_ERR (-1), which is stored and
  // passed on as it is.
  SetCurrentPageIndex(index);
  if (m_parent) m_parent->SelectPage(index);
}

// Every command from a frame control returns true, even with a code that has no effect here. After
// true the derived page should return at once without touching its members, since Ok or Cancel may
// have led the parent to destroy it.
bool OptionPage::OnFrameCommand(WPARAM w_param) {
  const int id = LOWORD(w_param);
  const WORD code = HIWORD(w_param);
  switch (id) {
    case kSelectorId:
      if (code == kEditChanged) {
        // A change to the selector's text is undone by selecting the current page's entry again.
        SendMessageW(m_selector, CB_SETCURSEL, static_cast<WPARAM>(CurrentPageIndex()), 0);
      } else if (code == kSelectionChanged || code == kSelectionConfirmed) {
        SelectPage();
      } else if (code == kFocusAdvance) {
        SetInitialFocus();
      }
      return true;
    case kCancelId:
      // Any code other than a focus advance counts as a press of the button; Ok below works the
      // same way.
      if (code == kFocusAdvance) {
        FocusControl(kSelectorId);
      } else {
        // The index goes back first: the parent may destroy this page when it closes the presettings.
        SetCurrentPageIndex(0);
        if (m_parent) m_parent->Close(false);
      }
      return true;
    case kOkId:
      if (code == kFocusAdvance) {
        FocusControl(kCancelId);
      } else {
        SetCurrentPageIndex(0);
        if (m_parent) m_parent->Close(true);
      }
      return true;
    default:
      return false;
  }
}

void OptionPage::FocusOk() { FocusControl(kOkId); }

void OptionPage::FocusControl(int id) {
  // The id is recorded before the focus moves and even when the control does not exist, so
  // OnSetFocus can find its way back to it later.
  SetFocusId(id);
  if (HWND control = GetDlgItem(GetHwnd(), id)) SetFocus(control);
}

void OptionPage::OnSize(WPARAM, LPARAM l_param, LRESULT*, bool*) {
  Rescale(LOWORD(l_param), HIWORD(l_param));
  // The font is requested after Rescale, so the selector gets what TitleFont returns for the new
  // size.
  if (m_selector) SendMessageW(m_selector, WM_SETFONT, reinterpret_cast<WPARAM>(TitleFont()), TRUE);
}

void OptionPage::OnShowWindow(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (!m_selector) return;
  // Runs on hiding as well (wParam 0), so a selector left on another entry is brought back to the
  // shared index.
  SendMessageW(m_selector, CB_SETCURSEL, static_cast<WPARAM>(CurrentPageIndex()), 0);
  if (w_param == 0) return;
  OutputDebugStringA(("page: " + platform::Utf16ToUtf8(Name()) + " shown").c_str());
  if (GetFocusId() == kSelectorId) {
    SetFocus(m_selector);
  } else {
    SetInitialFocus();
  }
}

void OptionPage::OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*) {
  if (m_selector) SendMessageW(m_selector, CB_SETCURSEL, static_cast<WPARAM>(CurrentPageIndex()), 0);
  // The three frame controls can be focused directly; any other id belongs to the derived page's
  // groups, which only its SetInitialFocus can resolve.
  const int id = GetFocusId();
  if (id == kSelectorId || id == kCancelId || id == kOkId) {
    if (HWND control = GetDlgItem(GetHwnd(), id)) SetFocus(control);
  } else {
    SetInitialFocus();
  }
}

void OptionPage::OnActivate(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (LOWORD(w_param) == WA_ACTIVE) GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
}

// Marking the message handled keeps it from the default window procedure, which would destroy the
// window.
void OptionPage::OnClose(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  // Only Ok, Cancel or the owner close the presettings.
  *result = 0;
  *handled = true;
}
