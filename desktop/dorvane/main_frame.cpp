// The viewer's frame (main_frame.h).
#include "desktop/dorvane/main_frame.h"

#include <string>

#include "desktop/dorvane/custom_maps_action.h"
#include "desktop/shell/map_view.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/module.h"
#include "platform/mfc/htmlhelp.h"

namespace {

constexpr int kMapViewWidth = 550;
constexpr int kPanelViewWidth = 250;
constexpr int kViewHeight = 480;

// The map view with the viewer flag, set before its window is made.
class CViewerMapView : public CMapView {
  DECLARE_DYNCREATE(CViewerMapView)

 public:
  CViewerMapView() { SetViewerMode(true); }
};
IMPLEMENT_DYNCREATE(CViewerMapView, CMapView)

}  // namespace

IMPLEMENT_DYNAMIC(CMainFrame, CDesktopFrame)

BEGIN_MESSAGE_MAP(CMainFrame, CDesktopFrame)
  ON_WM_SETFOCUS()
  ON_WM_HELPINFO()
  ON_MESSAGE(kSelectLastMap, OnSelectLastMap)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCTA, CCreateContext* context) {
  LoadSettings();
  const LanguageFiles language = LanguageFilesOf(m_language);
  m_language = language.language;
  // The library lives as long as the process; without it every text comes from the program's own table.
  m_language_library = ::LoadLibraryA(language.library);
  m_help_file = m_install_dir + "\\" + language.help_file;

  if (!m_splitter.Create(this, nullptr, nullptr, context, true)) return FALSE;
  m_map_view = dynamic_cast<CMapView*>(
      m_splitter.AddView(0, RUNTIME_CLASS(CViewerMapView), kMapViewWidth, kViewHeight, context, m_map_view_index));
  m_panel = dynamic_cast<CCustomMapsAction*>(m_splitter.AddView(1, RUNTIME_CLASS(CCustomMapsAction), kPanelViewWidth,
                                                                kViewHeight, context, m_panel_index));
  if (m_map_view == nullptr || m_panel == nullptr) return FALSE;
  // The panel asks the frame through its owner interface from its first update on.
  m_panel->SetOwner(this);
  m_splitter.ShowView(0, m_map_view_index);
  m_splitter.ShowView(1, m_panel_index);
  m_map_view->OnInitialUpdate();
  m_panel->OnInitialUpdate();
  m_map_view->SetLanguage(m_language);
  if (CMenu* menu = GetMenu()) {
    menu->DestroyMenu();
    SetMenu(nullptr);
  }

  m_panel->ShowMapSignal.Connect(m_map_view, &CMapView::SetBaseMap);
  m_panel->BusySignal.Connect(m_panel, &CCustomMapsAction::EnableControls);
  // A running copy pumps messages on this thread: closing meanwhile would destroy the panel under it.
  m_panel->BusySignal.Connect(this, &CMainFrame::OnPanelBusy);

  m_panel->ListCustomMaps(m_custom_maps);
  // The last map is shown once the frame is made: a map the view refuses brings its message, and a close while that
  // is up must not meet a frame still in its creation.
  PostMessage(kSelectLastMap, 0, 0);

  PlaceWindow();
  if (CWnd* main = AfxGetMainWnd()) main->BringWindowToTop();
  return TRUE;
}

LRESULT CMainFrame::OnSelectLastMap(WPARAM, LPARAM) {
  // Nothing of the frame is touched afterwards: a quit during the view's message destroys it.
  if (m_panel != nullptr) m_panel->SelectMapByName(m_last_map);
  return 0;
}

void CMainFrame::LoadSettings() {
  const SettingsKey key(kSettingsKey, false);
  if (!key.IsOpen()) return;
  ReadPlacement(key);
  key.ReadString("CustomMaps", m_custom_maps);
  key.ReadString("LastMap", m_last_map);
  key.ReadString("InstallDir", m_install_dir);
  key.ReadString("InstallSource", m_install_source);
  DWORD value = 0;
  if (key.ReadDword("Language", value)) m_language = static_cast<int>(value);
}

void CMainFrame::SaveSettings() {
  // Opened, never created: without the key nothing is saved.
  SettingsKey key(kSettingsKey, false);
  if (!key.IsOpen()) return;
  WritePlacement(key);
  key.WriteString("LastMap", m_panel != nullptr ? m_panel->GetSelectedMapName().c_str() : "");
}

void CMainFrame::StartExportTool() {
  FrameWaitCursor wait;
  SaveSettings();
  DWORD process = 0;
  DWORD error = 0;
  if (!StartProgram(kExportTool, process, error)) {
    const std::string line =
        std::string("dorvane: cannot start ") + kExportTool + " (error " + std::to_string(error) + ")\n";
    ::OutputDebugStringA(line.c_str());
    return;
  }
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ID_APP_EXIT, 0);
}

void CMainFrame::WinHelp(DWORD_PTR, UINT) {
  HtmlHelpA(nullptr, (m_help_file + kHelpTopic).c_str(), HH_DISPLAY_TOPIC, 0);
}

void CMainFrame::OnSetFocus(CWnd*) {
  if (m_map_view != nullptr && m_map_view->m_hWnd != nullptr) m_map_view->SetFocus();
}
