/*
 * Offers the server's map datasets for choice and, separately, wraps the system's file-open
 * dialog. The dataset list is fetched once in the constructor, and an activation of the page
 * rebuilds the list box from it. OK selects a dataset and then closes the page by a posted
 * message, while Cancel, Escape and Return just close it. The file dialog class shares no state
 * with the page and keeps its prompt and last chosen path from one run to the next.
 */
#include "handheld/navigation/map_list_dialog.h"

#include <algorithm>

#include "handheld/toolkit/custom_controls.h"
#include "handheld/toolkit/wait_cursor.h"
#include "platform/controls/control_types.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/debug.h"
#include "platform/user/user.h"

namespace {

constexpr COLORREF kTitleColour = 0xFFFFFF;
constexpr DWORD kExplorerFlags = 0x00400000;

}  // namespace

MapListDlg::MapListDlg(Onboard::IOnboardServerPtr server)
    : ListPage(u"MapListDlg"), m_server(std::move(server)) {
  // Without a server the list pointer stays empty, and the page shows no rows.
  if (m_server) m_datasets = m_server->GetDatasetList();
  MessageMap& messages = Record().Messages();
  messages.Connect(WM_CREATE, this, &MapListDlg::OnCreate);
  messages.Connect(WM_SIZE, this, &MapListDlg::OnSize);
  messages.Connect(WM_COMMAND, this, &MapListDlg::OnCommand);
  messages.Connect(WM_KEYDOWN, this, &MapListDlg::OnKeyDown);
  messages.Connect(WM_SETFOCUS, this, &MapListDlg::OnSetFocus);
  messages.Connect(WM_ACTIVATE, this, &MapListDlg::OnActivate);
}

MapListDlg::~MapListDlg() { ReleaseListPage(); }

std::u16string MapListDlg::ListText(const std::u16string& folder) {
  std::u16string text = folder;
  const size_t separator = text.find_last_of(u"\\/");
  // For example, \Storage\Maps\Europe becomes \Storage\Maps with Europe on the line below.
  if (separator != std::u16string::npos) text[separator] = u'\n';
  return text;
}

void MapListDlg::OnCreate(WPARAM, LPARAM, LRESULT*, bool*) {
  CreateStatic(u"Title", kTitleId, kTitleColour, static_cast<COLORREF>(-1), 0);
  CreateList(kListId);
  CreateControl(u"Cancel", kCancelId, true, false, 0, 0);
  CreateControl(u"OK", kOkId, true, false, 0, 0);
  CreateIndicatorAndLogo();
  FocusList() = {kListId, kOkId, kCancelId};
  SetFocusId(kListId);
}

void MapListDlg::OnSize(WPARAM, LPARAM l_param, LRESULT*, bool*) { ApplySize(l_param); }

void MapListDlg::OnActivate(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  // A deactivation or an activation by mouse click returns here, so the rows and the user's
  // selection are not rebuilt then.
  if (LOWORD(w_param) != WA_ACTIVE) return;
  ShowIndicator();
  FillList();
  OutputDebugStringA("page: MapListDlg shown");
}

void MapListDlg::OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*) { SetFocus(GetHwnd()); }

void MapListDlg::OnCommand(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  const int id = LOWORD(w_param);
  // Checked before the ids, since a focus notification can carry the id of OK or Cancel in its low
  // word.
  if (HIWORD(w_param) == kFocusAdvance) {
    AdvanceFocus(w_param, l_param);
    return;
  }
  if (id == kCancelId) {
    Close();
  } else if (id == kOkId || id == kSelectId) {
    TakeSelection();
    // TakeSelection has only posted the close, so the window still exists for this call.
    ShowPage(*this, false);
  }
}

void MapListDlg::OnKeyDown(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  // Not marked handled: the page window's own key handling runs as well.
  if (OnMoveKey(w_param)) return;
  if (w_param == VK_ESCAPE) Close();
  // Return closes without switching: only OK itself (or its second command) selects.
  if (w_param == VK_RETURN && IsControlEnabled(kOkId)) Close();
}

void MapListDlg::FillList() {
  if (!List()) return;
  HWND list = List()->GetHwnd();
  // The page can be activated more than once, and without the reset the rows would be added again.
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  // Counts from one, so that zero can mean no current dataset. With three filled entries and the
  // last one current, the list is sent index 2; with none current it is sent -1, which clears the
  // selection.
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

void MapListDlg::TakeSelection() {
  const int selection = Selection();
  // LB_ERR is -1, so the sign is tested before the cast to an unsigned type.
  if (m_datasets && selection >= 0 && static_cast<size_t>(selection) < m_datasets->size()) {
    // Lives to the end of this block, covering the switch of datasets but not the close.
    WaitCursor cursor;
    if (const server::MapDatasetPtr& dataset = (*m_datasets)[static_cast<size_t>(selection)]) dataset->Select();
  }
  Close();
}

std::unique_ptr<DatasetListHandle> CreateMapListDlg(const Onboard::IOnboardServerPtr& server) {
  return std::make_unique<MapListDlg>(server);
}

FileChoiceDialog::FileChoiceDialog(HWND owner, const char16_t* prompt) {
  m_request.hwndOwner = owner;
  m_request.Flags = kExplorerFlags;
  if (prompt != nullptr) {
    // At most 259 characters are taken; the array starts zeroed, so its last element still ends
    // the text.
    size_t length = 0;
    while (length + 1 < kTextLength && prompt[length] != 0) ++length;
    std::copy(prompt, prompt + length, m_prompt);
  }
}

bool FileChoiceDialog::Run() {
  // Label and pattern each end in a null, and the literal's own terminator adds the extra null
  // that ends the list.
  static constexpr char16_t kFilter[] = u"All files\0*.*\0";
  const HWND owner = m_request.hwndOwner;
  // The chosen path lands in a scratch buffer first: a cancel leaves the earlier choice untouched.
  char16_t chosen[kTextLength] = {};
  m_request = OPENFILENAMEW{};
  m_request.Flags = kExplorerFlags;
  m_request.lpstrFile = chosen;
  // Counted in characters, not bytes.
  m_request.nMaxFile = kTextLength;
  m_request.lpstrFilter = kFilter;
  m_request.lStructSize = 76;
  // The owner and the prompt go into the request after it is cleared, so the dialog is owned and titled.
  m_request.hwndOwner = owner;
  // With a null title the system shows its default one.
  m_request.lpstrTitle = m_prompt[0] != 0 ? m_prompt : nullptr;
  const bool chose = GetOpenFileNameW(&m_request) != 0;
  if (chose) std::copy(std::begin(chosen), std::end(chosen), m_path);
  // The scratch buffer ends with this call, so the request, which is a member, must not keep
  // pointing at it.
  m_request.lpstrFile = m_path;
  return chose;
}
