#include "handheld/navigation/map_list_dialog.h"

#include <algorithm>
#include <cstring>

#include "handheld/toolkit/custom_controls.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/wait_cursor.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace {

constexpr COLORREF kTitleColour = 0xFFFFFF;
constexpr COLORREF kListColour = 0x78571E;
// The toolkit's notification that the user moves the keyboard focus on from a control.
constexpr WORD kFocusAdvance = 1031;
// The title text's control id: the page's title font goes to it.
constexpr int kTitleTextId = 1;
constexpr DWORD kExplorerFlags = 0x00400000;

}  // namespace

MapListDlg::MapListDlg(Onboard::IOnboardServerPtr server)
    : PageWindow(u"MapListDlg"), m_server(std::move(server)) {
  if (m_server) m_datasets = m_server->GetDatasetList();
  MessageMap& messages = Record().Messages();
  messages.Connect(WM_CREATE, this, &MapListDlg::OnCreate);
  messages.Connect(WM_SIZE, this, &MapListDlg::OnSize);
  messages.Connect(WM_COMMAND, this, &MapListDlg::OnCommand);
  messages.Connect(WM_KEYDOWN, this, &MapListDlg::OnKeyDown);
  messages.Connect(WM_SETFOCUS, this, &MapListDlg::OnSetFocus);
  messages.Connect(WM_ACTIVATE, this, &MapListDlg::OnActivate);
}

MapListDlg::~MapListDlg() {
  m_links.Clear();  // the list box goes first: none of its messages may reach this page any more
  m_list.reset();
  if (m_list_font) DeleteObject(m_list_font);
}

std::u16string MapListDlg::ListText(const std::u16string& folder) {
  std::u16string text = folder;
  const size_t separator = text.find_last_of(u"\\/");
  if (separator != std::u16string::npos) text[separator] = u'\n';
  return text;
}

void MapListDlg::OnCreate(WPARAM, LPARAM, LRESULT*, bool*) {
  CreateStatic(u"Title", kTitleId, kTitleColour, static_cast<COLORREF>(-1), 0);
  m_list = std::make_unique<ListBoxControl>(GetHwnd(), kListId, kListColour, 0);
  AddControl(u"Items", m_list->GetHwnd());
  CreateControl(u"Cancel", kCancelId, true, false, 0, 0);
  CreateControl(u"OK", kOkId, true, false, 0, 0);
  m_gps_indicator = CreateGpsIndicator();
  GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
  CreateLogoBox();
  FocusList() = {kListId, kOkId, kCancelId};
  SetFocusId(kListId);
}

void MapListDlg::OnSize(WPARAM, LPARAM l_param, LRESULT*, bool*) {
  if (l_param == 0) return;
  ApplyListPageFonts(kTitleTextId, m_list ? m_list->GetHwnd() : nullptr, m_list_font);
}

void MapListDlg::OnActivate(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (LOWORD(w_param) != WA_ACTIVE) return;
  GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
  FillList();
}

void MapListDlg::OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*) { SetFocus(GetHwnd()); }

void MapListDlg::OnCommand(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  const int id = LOWORD(w_param);
  if (HIWORD(w_param) == kFocusAdvance) {
    MoveFocus(id);
    return;
  }
  if (id == kCancelId) {
    Close();
  } else if (id == kOkId || id == kSelectId) {
    Select();
    ShowPage(*this, false);
  }
}

void MapListDlg::OnKeyDown(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  // Not marked handled: the page window's own key handling runs as well.
  switch (static_cast<int>(w_param)) {
    case VK_ESCAPE:
      Close();
      break;
    case VK_RETURN:
      // Closes without switching: only OK itself (or its second command) selects.
      if (IsControlEnabled(kOkId)) Close();
      break;
    case VK_TAB:
      MoveFocus(GetFocusId());
      break;
    case VK_UP:
      if (m_list) SendMessageW(m_list->GetHwnd(), LB_SETCURSEL, static_cast<WPARAM>(std::max(Selection() - 1, 0)), 0);
      break;
    case VK_DOWN:
      if (m_list) {
        const int count = static_cast<int>(SendMessageW(m_list->GetHwnd(), LB_GETCOUNT, 0, 0));
        SendMessageW(m_list->GetHwnd(), LB_SETCURSEL, static_cast<WPARAM>(std::min(Selection() + 1, count - 1)), 0);
      }
      break;
    default:
      break;
  }
}

void MapListDlg::FillList() {
  if (!m_list) return;
  HWND list = m_list->GetHwnd();
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  int current = 0;
  int count = 0;
  if (m_datasets) {
    for (const server::MapDatasetPtr& dataset : *m_datasets) {
      ++count;
      if (!dataset) continue;
      if (dataset->IsCurrent()) current = count;
      const std::u16string text = ListText(dataset->GetFolder());
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
  }
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(current - 1), 0);
}

void MapListDlg::Select() {
  const int selection = Selection();
  if (m_datasets && selection >= 0 && static_cast<size_t>(selection) < m_datasets->size()) {
    WaitCursor cursor;
    if (const server::MapDatasetPtr& dataset = (*m_datasets)[static_cast<size_t>(selection)]) dataset->Select();
  }
  Close();
}

int MapListDlg::Selection() const {
  return m_list ? static_cast<int>(SendMessageW(m_list->GetHwnd(), LB_GETCURSEL, 0, 0)) : LB_ERR;
}

void MapListDlg::Close() {
  if (GetHwnd()) PostMessageW(GetHwnd(), WM_CLOSE, 0, 0);
}

std::unique_ptr<DatasetListHandle> CreateMapListDlg(const Onboard::IOnboardServerPtr& server) {
  return std::make_unique<MapListDlg>(server);
}

FileChoiceDialog::FileChoiceDialog(HWND owner, const char16_t* prompt) {
  m_request.hwndOwner = owner;
  m_request.Flags = kExplorerFlags;
  if (prompt != nullptr) {
    size_t length = 0;
    while (length + 1 < kTextLength && prompt[length] != 0) ++length;
    std::copy(prompt, prompt + length, m_prompt);
  }
}

bool FileChoiceDialog::Run() {
  static constexpr char16_t kFilter[] = u"All files\0*.*\0";
  const HWND owner = m_request.hwndOwner;
  // The chosen path lands in a scratch buffer first: a cancel leaves the earlier choice untouched.
  char16_t chosen[kTextLength] = {};
  m_request = OPENFILENAMEW{};
  m_request.Flags = kExplorerFlags;
  m_request.lpstrFile = chosen;
  m_request.nMaxFile = kTextLength;
  m_request.lpstrFilter = kFilter;
  m_request.lStructSize = 76;
  // The owner and the prompt go into the request after it is cleared, so the dialog is owned and titled.
  m_request.hwndOwner = owner;
  m_request.lpstrTitle = m_prompt[0] != 0 ? m_prompt : nullptr;
  const bool chose = GetOpenFileNameW(&m_request) != 0;
  if (chose) std::copy(std::begin(chosen), std::end(chosen), m_path);
  m_request.lpstrFile = m_path;
  return chose;
}
