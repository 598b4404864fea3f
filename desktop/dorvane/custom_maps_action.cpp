// The custom-maps panel (custom_maps_action.h).
#include "desktop/dorvane/custom_maps_action.h"

#include "desktop/dorvane/custom_maps.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/resources/viewer_resources.h"
#include "desktop/shell/map_view.h"
#include "desktop/shell/shell_dialogs.h"
#include "platform/controls/controls.h"
#include "platform/kernel/debug.h"

namespace dr = desktop_resources;

namespace {

// The extract's name of a list item text ("name - [1.23MB]").
std::string NameOfItem(const std::string& text) {
  const size_t end = text.rfind(" - [");
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

IMPLEMENT_DYNCREATE(CCustomMapsAction, CQuorvilFormView)

BEGIN_MESSAGE_MAP(CCustomMapsAction, CQuorvilFormView)
  ON_LBN_SELCHANGE(dr::kIdcCustomMaps, OnSelectMap)
  ON_BN_CLICKED(dr::kIdcRenameMap, OnRename)
  ON_BN_CLICKED(dr::kIdcDeleteMap, OnDelete)
END_MESSAGE_MAP()

CCustomMapsAction::CCustomMapsAction() : CQuorvilFormView(dr::kIddViewerPanel) {}

void CCustomMapsAction::Attach(const std::string& folder, CMapView* view) {
  m_folder = folder;
  m_view = view;
  Refill();
}

void CCustomMapsAction::Refill() {
  ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_RESETCONTENT, 0, 0);
  if (m_folder.empty()) return;
  for (const CustomMapRecord& record : FindCustomMaps(m_folder)) {
    const std::string text = CustomMapItemText(record);
    ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

bool CCustomMapsAction::SelectMapByName(const std::string& name) {
  if (name.empty()) return false;
  const LRESULT count = ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char text[512] = {};
    const LRESULT length = ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETTEXTLEN, i, 0);
    if (length < 0 || length >= static_cast<LRESULT>(sizeof text)) continue;
    ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    if (NameOfItem(text) == name) {
      ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_SETCURSEL, i, 0);
      ShowSelected();
      return true;
    }
  }
  return false;
}

std::string CCustomMapsAction::SelectedMap() const {
  const LRESULT index = ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETCURSEL, 0, 0);
  if (index < 0) return {};
  const LRESULT length = ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETTEXTLEN, index, 0);
  if (length < 0 || length >= 512) return {};
  char text[512] = {};
  ::SendDlgItemMessageA(m_hWnd, dr::kIdcCustomMaps, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
  return NameOfItem(text);
}

void CCustomMapsAction::ShowSelected() {
  const std::string name = SelectedMap();
  if (m_view == nullptr || name.empty()) return;
  const std::string folder = m_folder + "/" + name;
  if (!m_view->SetBaseMap(folder.c_str())) {
    const std::string line = "dorvane: cannot show the map " + folder + "\n";
    ::OutputDebugStringA(line.c_str());
  }
}

void CCustomMapsAction::OnSelectMap() { ShowSelected(); }

void CCustomMapsAction::OnRename() {
  const std::string name = SelectedMap();
  if (name.empty()) return;
  FolderNameDialog dialog(this);
  if (dialog.DoModal() != IDOK) return;
  const std::string new_name = static_cast<const char*>(dialog.GetName());
  if (new_name == name) return;
  std::string reason;
  if (!RenameCustomMap(m_folder, name, new_name, &reason)) {
    const std::string line = "dorvane: rename of " + name + " failed: " + reason + "\n";
    ::OutputDebugStringA(line.c_str());
    return;
  }
  Refill();
  SelectMapByName(new_name);
}

void CCustomMapsAction::OnDelete() {
  const std::string name = SelectedMap();
  if (name.empty()) return;
  // Nothing goes without the user's yes.
  MessageText text(2);
  text.SetCaption("L\xf6schen");
  text.SetLine(("Soll die Karte " + name + " gel\xf6scht werden?").c_str(), 0);
  text.SetLine("Sie kann nicht wiederhergestellt werden.", 1);
  text.SetOrigin(10, 10);
  text.SetSize(400, 58);
  MessageDialog question(this, dr::kIddMessage);
  question.SetMode(MessageDialog::kTwoButtons);
  question.SetTitle("Frage");
  question.SetOkText("Ja");
  question.SetCancelText("Nein");
  question.SetText(&text);
  if (question.DoModal() != IDOK) return;
  if (m_view != nullptr) m_view->CloseMap();
  std::string reason;
  if (DeleteCustomMap(m_folder + "/" + name, &reason) != DeleteMapResult::kDeleted) {
    const std::string line = "dorvane: delete of " + name + " failed: " + reason + "\n";
    ::OutputDebugStringA(line.c_str());
  }
  Refill();
}
