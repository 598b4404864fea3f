// The custom-maps panel (custom_maps_action.h).
#include "desktop/dorvane/custom_maps_action.h"

#include <filesystem>
#include <memory>

#include "desktop/controls/folder_browser.h"
#include "desktop/dorvane/custom_maps.h"
#include "desktop/dorvane/map_copy.h"
#include "desktop/dorvane/viewer_texts.h"
#include "desktop/progress/ext_progress_dialog.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/resources/viewer_resources.h"
#include "desktop/shell/map_view.h"
#include "desktop/shell/rapi_session.h"
#include "desktop/shell/shell_dialogs.h"
#include "platform/controls/controls.h"
#include "platform/kernel/debug.h"
#include "platform/user/resources.h"

namespace dr = desktop_resources;

namespace {

constexpr int kMessageWidth = 430;
constexpr int kMaxItemText = 511;

// The extract's name of a list item text ("name - [1.23MB]").
std::string NameOfItem(const std::string& text) {
  const size_t end = text.rfind(" - [");
  return end == std::string::npos ? text : text.substr(0, end);
}

std::string SizeOfItem(const std::string& text) {
  const size_t begin = text.rfind(" - [");
  if (begin == std::string::npos || text.empty() || text.back() != ']') return {};
  return text.substr(begin + 4, text.size() - begin - 5);
}

void DebugLine(const std::string& text) { ::OutputDebugStringA(("dorvane: " + text + "\n").c_str()); }

}  // namespace

// Emits busy true for its lifetime, false at its end on every path.
class CCustomMapsAction::BusyScope {
 public:
  explicit BusyScope(CCustomMapsAction* panel) : m_panel(panel) {
    m_panel->m_busy = true;
    m_panel->EnableControls(false);
    m_panel->BusyChanged.Emit(true);
  }
  ~BusyScope() {
    m_panel->m_busy = false;
    m_panel->EnableControls(true);
    m_panel->BusyChanged.Emit(false);
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  CCustomMapsAction* m_panel;
};

IMPLEMENT_DYNCREATE(CCustomMapsAction, CQuorvilFormView)

BEGIN_MESSAGE_MAP(CCustomMapsAction, CQuorvilFormView)
  ON_LBN_SELCHANGE(dr::kIdcCustomMaps, OnSelectMap)
  ON_MESSAGE(kShowSelectedMap, OnShowSelectedMap)
  ON_BN_CLICKED(dr::kIdcRenameMap, OnRenameMap)
  ON_BN_CLICKED(dr::kIdcDeleteMap, OnDeleteMap)
  ON_BN_CLICKED(dr::kIdcCopyToDevice, OnCopyToDevice)
  ON_BN_CLICKED(dr::kIdcCopyToFolder, OnCopyToFolder)
END_MESSAGE_MAP()

CCustomMapsAction::CCustomMapsAction() : CQuorvilFormView(dr::kIddViewerPanel) {}

CString CCustomMapsAction::Text(UINT id) const {
  CString text;
  text.LoadString(id);
  return text;
}

void CCustomMapsAction::ListCustomMaps(const std::string& folder, CMapView* view) {
  m_folder = folder;
  m_view = view;
  ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_RESETCONTENT, 0, 0);
  if (m_folder.empty()) return;
  for (const CustomMapRecord& record : FindCustomMaps(m_folder)) {
    const std::string text = CustomMapItemText(record);
    ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

std::string CCustomMapsAction::ItemText(int index) const {
  const LRESULT length = ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETTEXTLEN, index, 0);
  if (length < 0 || length > kMaxItemText) return {};
  char text[kMaxItemText + 1] = {};
  ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
  return text;
}

int CCustomMapsAction::FindItem(const std::string& name) const {
  const LRESULT count = ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < count; ++i) {
    if (NameOfItem(ItemText(i)) == name) return i;
  }
  return -1;
}

bool CCustomMapsAction::SelectMapByName(const std::string& name) {
  if (name.empty()) return false;
  const int index = FindItem(name);
  if (index < 0) return false;
  ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_SETCURSEL, index, 0);
  ShowMap(name);
  return true;
}

std::string CCustomMapsAction::GetSelectedMapName() const {
  const LRESULT index = ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETCURSEL, 0, 0);
  return index < 0 ? std::string() : NameOfItem(ItemText(static_cast<int>(index)));
}

std::string CCustomMapsAction::GetSelectedMapSize() const {
  const LRESULT index = ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETCURSEL, 0, 0);
  return index < 0 ? std::string() : SizeOfItem(ItemText(static_cast<int>(index)));
}

void CCustomMapsAction::ShowMap(const std::string& name) {
  if (m_view == nullptr) return;
  if (name.empty()) {
    m_view->CloseMap();
    return;
  }
  const std::string folder = m_folder + "/" + name;
  if (!m_view->SetBaseMap(folder.c_str())) {
    DebugLine("cannot show the map " + folder);
    m_view->CloseMap();  // no earlier map stays on show under the refused one's name
  }
}

void CCustomMapsAction::EnableControls(bool enable) {
  for (int id : {dr::kIdcCustomMaps, dr::kIdcRenameMap, dr::kIdcDeleteMap, dr::kIdcCopyToDevice,
                 dr::kIdcCopyToFolder}) {
    ::EnableWindow(::GetDlgItem(m_hWnd, id), enable ? TRUE : FALSE);
  }
}

bool CCustomMapsAction::Ask(UINT heading, const std::string& line1, const std::string& line2, int height) {
  MessageText text(2);
  text.SetCaption(Text(heading));
  text.SetLine(line1.c_str(), 0);
  text.SetLine(line2.c_str(), 1);
  text.SetOrigin(10, 10);
  text.SetSize(kMessageWidth, height);
  MessageDialog dialog(this, dr::kIddMessage);
  dialog.SetButtons(MessageDialog::kTwoButtons);
  dialog.SetTitle(Text(kTextQuestion));
  dialog.SetOkText(Text(kTextYes));
  dialog.SetCancelText(Text(kTextNo));
  dialog.SetText(&text);
  return dialog.DoModal() == IDOK;
}

void CCustomMapsAction::Notify(UINT title, const std::string& heading, const std::string& line1, int height) {
  MessageText text(1);
  text.SetCaption(heading.c_str());
  text.SetLine(line1.c_str(), 0);
  text.SetOrigin(10, 10);
  text.SetSize(kMessageWidth, height);
  MessageDialog dialog(this, dr::kIddMessage);
  dialog.SetButtons(MessageDialog::kOkOnly);
  dialog.SetTitle(Text(title));
  dialog.SetOkText(Text(kTextOk));
  dialog.SetText(&text);
  dialog.DoModal();
}

void CCustomMapsAction::OnSelectMap() {
  // The list tells the change in the middle of its mouse handling; a refused map's message box shown from there
  // would leave the list tracking the mouse. The map is shown once the list is done.
  ::PostMessageA(m_hWnd, kShowSelectedMap, 0, 0);
}

LRESULT CCustomMapsAction::OnShowSelectedMap(WPARAM, LPARAM) {
  ShowMap(GetSelectedMapName());
  return 0;
}

void CCustomMapsAction::OnRenameMap() {
  const std::string name = GetSelectedMapName();
  if (name.empty()) return;
  BusyScope busy(this);
  MessageText text(2);
  text.SetCaption(Text(kTextNewName));
  text.SetLine(Text(kTextEnterNewName), 0);
  text.SetLine(FormatWithText(static_cast<const char*>(Text(kTextForName)), name).c_str(), 1);
  FolderNameDialog dialog(nullptr);
  dialog.SetTitle(Text(kTextNewName));
  dialog.SetName(name.c_str());
  dialog.SetText(&text);
  if (dialog.DoModal() != IDOK) return;
  const std::string new_name = static_cast<const char*>(dialog.GetName());
  if (new_name == name) return;
  const std::string new_folder = m_folder + "/" + new_name;
  std::error_code error;
  if (std::filesystem::symlink_status(new_folder, error).type() != std::filesystem::file_type::not_found &&
      !error &&
      !Ask(kTextOverwrite, FormatWithText(static_cast<const char*>(Text(kTextFolderExists)), new_folder),
           static_cast<const char*>(Text(kTextOverwriteQuestion)), 60)) {
    return;
  }
  const std::string size = GetSelectedMapSize();
  ShowMap({});  // the view lets go of the map's files
  std::string reason;
  if (!RenameCustomMap(m_folder, name, new_name, &reason)) {
    DebugLine("rename of " + name + " failed: " + reason);
    Notify(kTextProblem, FormatWithText(static_cast<const char*>(Text(kTextRenameFailed)), name), {}, 20);
    ShowMap(name);
    return;
  }
  const int old_index = FindItem(name);
  if (old_index >= 0) ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_DELETESTRING, old_index, 0);
  const std::string item = CustomMapItemText({new_name, size});
  ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  SelectMapByName(new_name);
}

void CCustomMapsAction::OnDeleteMap() {
  const std::string name = GetSelectedMapName();
  if (name.empty()) return;
  BusyScope busy(this);
  if (!Ask(kTextDelete, FormatWithText(static_cast<const char*>(Text(kTextDeleteQuestion)), name),
           static_cast<const char*>(Text(kTextDeleteQuestion2)), 60)) {
    return;
  }
  ShowMap({});  // the view lets go of the map's files
  std::string reason;
  if (DeleteCustomMap(m_folder + "/" + name, &reason) != DeleteMapResult::kDeleted) {
    DebugLine("delete of " + name + " failed: " + reason);
    Notify(kTextProblem, static_cast<const char*>(Text(kTextDelete)),
           FormatWithText(static_cast<const char*>(Text(kTextDeleteFailed)), name), 45);
    ShowMap(name);
    return;
  }
  const int index = FindItem(name);
  if (index < 0) return;
  ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_DELETESTRING, index, 0);
  const LRESULT count = ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETCOUNT, 0, 0);
  if (count <= 0) return;
  SelectMapByName(NameOfItem(ItemText(index == 0 ? 0 : index - 1)));
}

void CCustomMapsAction::OnCopyToDevice() {
  const std::string name = GetSelectedMapName();
  if (name.empty()) return;
  BusyScope busy(this);
  RapiSession session;
  if (!session.Connect()) {
    session.Disconnect();
    Notify(kTextProblem, static_cast<const char*>(Text(kTextNoConnection)), {}, 20);
    return;
  }
  DeviceFolderDialog dialog(this);
  dialog.SetSession(&session);
  dialog.SetRequiredSize(GetSelectedMapSize().c_str());
  if (dialog.DoModal() != IDOK) {
    session.Disconnect();
    return;
  }
  const std::string path = static_cast<const char*>(dialog.GetPath());
  MapCopyRequest request;
  request.source = m_folder + "/" + name;
  request.name = name;
  request.chosen = path.empty() ? std::string() : "\\" + path;
  request.folder_step_format = static_cast<const char*>(Text(kTextCreateFolder));
  MapCopyResult result;
  std::string reason;
  {
    ExtProgressDialogProxy progress(false);
    CString title = Text(kTextCopying);
    if (progress.operator->() != nullptr) progress->SetstrTitle(title);
    const AskOverwrite ask = [this](const std::string& target) {
      return Ask(kTextOverwrite, FormatWithText(static_cast<const char*>(Text(kTextFolderExists)), target),
                 static_cast<const char*>(Text(kTextOverwriteQuestion)), 60);
    };
    result = CopyMapToDevice(session, request, kDeviceCopyTries, progress.getExtConsumerInterface(), ask, &reason);
  }
  session.Disconnect();
  ReportCopy(result, name, reason);
}

void CCustomMapsAction::OnCopyToFolder() {
  const std::string name = GetSelectedMapName();
  if (name.empty()) return;
  BusyScope busy(this);
  FolderBrowser browser(m_hWnd, Text(kTextChooseFolder), true, nullptr);
  if (!browser.DoModal()) return;
  MapCopyRequest request;
  request.source = m_folder + "/" + name;
  request.name = name;
  request.chosen = browser.GetPath();
  request.folder_step_format = static_cast<const char*>(Text(kTextCreateFolder));
  MapCopyResult result;
  std::string reason;
  {
    ExtProgressDialogProxy progress(false);
    CString title = Text(kTextCopying);
    if (progress.operator->() != nullptr) progress->SetstrTitle(title);
    const AskOverwrite ask = [this](const std::string& target) {
      return Ask(kTextOverwrite, FormatWithText(static_cast<const char*>(Text(kTextFolderExists)), target),
                 static_cast<const char*>(Text(kTextOverwriteQuestion)), 60);
    };
    result = CopyMapToFolder(request, progress.getExtConsumerInterface(), ask, &reason);
  }
  ReportCopy(result, name, reason);
}

void CCustomMapsAction::ReportCopy(MapCopyResult result, const std::string& name, const std::string& reason) {
  switch (result) {
    case MapCopyResult::kDone:
      Notify(kTextDone, FormatWithText(static_cast<const char*>(Text(kTextTransferDone)), name), {}, 30);
      break;
    case MapCopyResult::kFailed:
      DebugLine("copy of " + name + " failed: " + reason);
      Notify(kTextProblem, FormatWithText(static_cast<const char*>(Text(kTextTransferFailed)), name), {}, 30);
      break;
    case MapCopyResult::kDeclined:
    case MapCopyResult::kCancelled:
      break;
  }
}
