// The export tool's frame (main_frame.h).
#include "desktop/loxbridgezed/main_frame.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "desktop/loxbridgezed/area_action.h"
#include "desktop/loxbridgezed/export_start.h"
#include "desktop/loxbridgezed/main_menu.h"
#include "desktop/loxbridgezed/poi_action.h"
#include "desktop/loxbridgezed/pois_view.h"
#include "desktop/loxbridgezed/route_action.h"
#include "desktop/progress/ext_progress_dialog.h"
#include "desktop/loxbridgezed/std_maps.h"
#include "desktop/resources/loxbridgezed_resources.h"
#include "desktop/resources/shell_resources.h"
#include "desktop/shell/form_view.h"
#include "desktop/shell/map_view.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/module.h"
#include "platform/kernel/process.h"
#include "platform/kernel/registry.h"
#include "platform/mfc/htmlhelp.h"

namespace dr = desktop_resources;

namespace {

HINSTANCE g_language_library = nullptr;

constexpr int kColumnViewWidth = 448;
constexpr int kViewHeight = 600;
// Longer string values count as absent.
constexpr DWORD kStringBuffer = 500;

bool ReadString(HKEY key, const char* name, CString& value) {
  char buffer[kStringBuffer] = {};
  DWORD type = 0;
  DWORD size = kStringBuffer - 1;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  buffer[kStringBuffer - 1] = '\0';
  value = buffer;
  return true;
}

bool ReadDword(HKEY key, const char* name, DWORD& value) {
  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof(data);
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(data)) {
    return false;
  }
  value = data;
  return true;
}

void WriteString(HKEY key, const char* name, const char* value) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(std::strlen(value) + 1));
}

void WriteDword(HKEY key, const char* name, DWORD value) {
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// The wait cursor for the length of a switch.
class WaitCursor {
 public:
  WaitCursor() { AfxGetApp()->DoWaitCursor(1); }
  ~WaitCursor() { AfxGetApp()->DoWaitCursor(-1); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

bool ParseWindowRect(const char* text, int screen_width, int screen_height, RECT& rect) {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  char rest = 0;
  if (std::sscanf(text, "%d %d %d %d %c", &top, &left, &bottom, &right, &rest) != 4) return false;
  if (right <= left || bottom <= top) return false;
  if (right <= 0 || bottom <= 0 || left >= screen_width || top >= screen_height) return false;
  rect = RECT{left, top, right, bottom};
  return true;
}

HINSTANCE LanguageLibrary() { return g_language_library; }
void SetLanguageLibrary(HINSTANCE library) { g_language_library = library; }

LanguageFiles LanguageFilesOf(int language) {
  switch (language) {
    case 1: return {1, "English.dll", "Loxbridge_ENG.chm"};
    case 2: return {2, "German.dll", "Loxbridge_GER.chm"};
    case 3: return {3, "French.dll", "Loxbridge_FRE.chm"};
    case 4: return {4, "Spanish.dll", "Loxbridge_SPA.chm"};
    case 5: return {5, "Italian.dll", "Loxbridge_ITA.chm"};
    case 6: return {6, "Dutch.dll", "Loxbridge_NLD.chm"};
    case -1: return {-1, "Language.dll", "Loxbridge.chm"};
    default: return {2, "German.dll", "Loxbridge_GER.chm"};
  }
}

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
  ON_WM_CLOSE()
  ON_WM_SIZE()
  ON_WM_GETMINMAXINFO()
  ON_WM_HELPINFO()
  ON_WM_SYSCOMMAND()
  ON_MESSAGE(kExportFinishedMessage, OnExportFinished)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() {
  // A worker still running is told to stop and waited for before the job goes.
  if (m_export && m_export->thread != nullptr) {
    HoldingProgress::Release();
    ::WaitForSingleObject(m_export->thread->m_hThread, INFINITE);
    delete m_export->thread;
    m_export->thread = nullptr;
  }
  m_export.reset();
  m_proxy.reset();
}

CString CMainFrame::Text(UINT id) const { return LoadLanguageText(g_language_library, id); }

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTA& cs) {
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  cs.lpszClass = AfxRegisterWndClass(0);
  return TRUE;
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCTA, CCreateContext* context) {
  LockWindowUpdate();
  LoadSettings();
  const LanguageFiles files = LanguageFilesOf(m_language);
  m_language = files.language;
  m_help_path = m_install_dir + "\\" + files.help_file;
  g_language_library = ::LoadLibraryA(files.library);
  LoadTexts();

  if (!m_splitter.Create(this, nullptr, nullptr, context, true)) return FALSE;
  m_main_menu = static_cast<CMainMenu*>(
      m_splitter.AddView(0, RUNTIME_CLASS(CMainMenu), kColumnViewWidth, kViewHeight, context, m_main_menu_index));
  m_std_maps_view_ptr = static_cast<CStdMapsView*>(
      m_splitter.AddView(0, RUNTIME_CLASS(CStdMapsView), kColumnViewWidth, kViewHeight, context, m_std_maps_view));
  m_map_view = static_cast<CMapView*>(
      m_splitter.AddView(0, RUNTIME_CLASS(CMapView), kColumnViewWidth, kViewHeight, context, m_map_view_index));
  m_pois_view = static_cast<CPoisView*>(
      m_splitter.AddView(0, RUNTIME_CLASS(CPoisView), kColumnViewWidth, kViewHeight, context, m_pois_view_index));
  m_std_maps_action_ptr = static_cast<CStdMapsAction*>(
      m_splitter.AddView(1, RUNTIME_CLASS(CStdMapsAction), kPanelWidth, kViewHeight, context, m_std_maps_action));
  m_area_action = static_cast<CAreaAction*>(
      m_splitter.AddView(1, RUNTIME_CLASS(CAreaAction), kPanelWidth, kViewHeight, context, m_area_action_index));
  m_route_action = static_cast<CRouteAction*>(
      m_splitter.AddView(1, RUNTIME_CLASS(CRouteAction), kPanelWidth, kViewHeight, context, m_route_action_index));
  m_poi_action = static_cast<CPoiAction*>(
      m_splitter.AddView(1, RUNTIME_CLASS(CPoiAction), kPanelWidth, kViewHeight, context, m_poi_action_index));
  if (m_main_menu == nullptr || m_map_view == nullptr || m_area_action == nullptr || m_route_action == nullptr ||
      m_poi_action == nullptr) {
    return FALSE;
  }
  for (int pane = 0; pane < 2; ++pane) {
    for (int i = 0; i < m_splitter.ViewCount(pane); ++i) {
      if (auto* view = dynamic_cast<CView*>(m_splitter.View(pane, i))) view->OnInitialUpdate();
    }
  }

  m_splitter.ShowView(0, m_main_menu_index);
  m_splitter.ShowView(1, m_std_maps_action);
  m_splitter.ToggleColumn(1);
  m_map_view->SetLanguage(m_language);
  if (CMenu* menu = GetMenu()) {
    menu->DestroyMenu();
    SetMenu(nullptr);
  }
  PlaceWindow();
  m_main_menu->m_base_map = m_base_map;
  m_main_menu->m_custom_maps = m_custom_maps;
  m_main_menu->m_poi_folder = m_pois_dir;
  m_main_menu->UpdateData(FALSE);
  Connect();
  UnlockWindowUpdate();
  BringWindowToTop();
  return TRUE;
}

void CMainFrame::PlaceWindow() {
  if (m_zoomed) {
    ShowWindow(SW_SHOWMAXIMIZED);
  } else {
    MoveWindow(m_window.left, m_window.top, m_window.right - m_window.left, m_window.bottom - m_window.top);
  }
}

void CMainFrame::Connect() {
  ModeChanged.Connect(m_map_view, &CMapView::SetPanelMode);
  ExportRunning.Connect(m_map_view, &CMapView::SetBusy);
  ExportRunning.Connect(m_area_action, &CAreaAction::OnExportRunning);
  m_main_menu->BaseMapChanged.Connect(this, &CMainFrame::OnBaseMapChanged);
  m_main_menu->LanguageChanged.Connect(this, &CMainFrame::OnLanguageChanged);
  m_main_menu->LanguageChanged.Connect(m_map_view, &CMapView::SetLanguage);
  m_main_menu->LanguageChanged.Connect(m_area_action, &CAreaAction::OnLanguageChanged);
  m_map_view->SelectionChanged.Connect(m_area_action, &CAreaAction::OnSelectionChanged);
  m_map_view->BusyChanged.Connect(m_area_action, &CAreaAction::OnBusyChanged);
  m_map_view->BusyChanged.Connect(this, &CMainFrame::OnMapViewBusy);
  m_area_action->AutoEstimateChanged.Connect(m_map_view, &CMapView::SetAutoEstimate);
  m_area_action->EstimateRequested.Connect(m_map_view, &CMapView::EstimateSize);
  m_area_action->ValidateMapName.Connect(m_main_menu, &CMainMenu::OnValidateMapName);
  m_area_action->FocusMapRequested.Connect(m_map_view, &CMapView::FocusMap);
  m_main_menu->PoiFolderChanged.Connect(m_poi_action, &CPoiAction::SetPoiFolder);
  m_main_menu->LanguageChanged.Connect(m_poi_action, &CPoiAction::OnLanguageChanged);
  m_poi_action->BusyChanged.Connect(this, &CMainFrame::OnMapViewBusy);

  ExportRunning.Connect(m_route_action, &CRouteAction::OnBusyChanged);
  m_main_menu->LanguageChanged.Connect(m_route_action, &CRouteAction::OnLanguageChanged);
  m_map_view->BusyChanged.Connect(m_route_action, &CRouteAction::OnBusyChanged);
  m_map_view->RoutePointPicked.Connect(m_route_action, &CRouteAction::OnRoutePointPicked);
  m_map_view->PaintRoutePoints.Connect(m_route_action, &CRouteAction::PaintMarkers);
  m_route_action->RoutePointsChanged.Connect(m_map_view, &CMapView::OnRouteChanged);
  m_route_action->MarkerInvalidated.Connect(m_map_view, &CMapView::InvalidateLabel);
  m_route_action->CentreOnPointRequested.Connect(m_map_view, &CMapView::ShowPoint);
  m_route_action->FocusMapRequested.Connect(m_map_view, &CMapView::FocusMap);
  m_route_action->RouteRequested.Connect(m_map_view, &CMapView::CalculateCorridor);
  m_route_action->PlaceSearchRequested.Connect(this, &CMainFrame::OnPlaceSearchRequested);
  m_route_action->RouteCorridorRequested.Connect(m_map_view, &CMapView::GetCorridor);
  m_route_action->ZoomToRouteRequested.Connect(m_map_view, &CMapView::ZoomToCorridor);
  m_route_action->ValidateMapName.Connect(m_main_menu, &CMainMenu::OnValidateMapName);
  m_route_action->EstimateRequested.Connect(m_map_view, &CMapView::EstimateCorridorSize);
  m_route_action->MapToolSelected.Connect(m_map_view, &CMapView::SelectTool);
}

void CMainFrame::OnPlaceSearchRequested() {
  // The map view's own place search command (its toolbar button 13).
  m_map_view->SendMessage(WM_COMMAND, MAKEWPARAM(13, BN_CLICKED), 0);
}

void CMainFrame::LoadSettings() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  CString window;
  ReadString(key, "BaseMap", m_base_map);
  if (ReadString(key, "WinPosSize", window)) {
    ParseWindowRect(window, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN), m_window);
  }
  ReadString(key, "CustomMaps", m_custom_maps);
  ReadString(key, "POIsDir", m_pois_dir);
  ReadString(key, "InstallDir", m_install_dir);
  DWORD value = 0;
  if (ReadDword(key, "Zoomed", value)) m_zoomed = value != 0;
  if (ReadDword(key, "FuzzyIndex", value)) m_fuzzy_index = value != 0;
  if (ReadDword(key, "ResizeDat", value)) m_resize_dat = value != 0;
  if (ReadDword(key, "WriteStats", value)) m_write_stats = value != 0;
  if (ReadDword(key, "LowExportPriority", value)) m_low_export_priority = value != 0;
  if (ReadDword(key, "Language", value)) m_language = static_cast<int>(value);
  RegCloseKey(key);
}

void CMainFrame::SaveSettings() {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, &disposition) != ERROR_SUCCESS) {
    return;
  }
  const bool zoomed = IsZoomed() != FALSE;
  if (!zoomed && !IsIconic()) {
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d %d", static_cast<int>(m_window.top), static_cast<int>(m_window.left),
                  static_cast<int>(m_window.bottom), static_cast<int>(m_window.right));
    WriteString(key, "WinPosSize", text);
  }
  WriteDword(key, "Zoomed", zoomed ? 1 : 0);
  if (m_main_menu != nullptr) {
    if (!m_main_menu->m_custom_maps.IsEmpty()) WriteString(key, "CustomMaps", m_main_menu->m_custom_maps);
    if (!m_main_menu->m_base_map.IsEmpty()) WriteString(key, "BaseMap", m_main_menu->m_base_map);
    if (!m_main_menu->m_poi_folder.IsEmpty()) WriteString(key, "POIsDir", m_main_menu->m_poi_folder);
  }
  WriteDword(key, "Language", static_cast<DWORD>(m_language));
  RegCloseKey(key);
}

void CMainFrame::SaveLastMap(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  WriteString(key, "LastMap", name);
  RegCloseKey(key);
}

void CMainFrame::LoadTexts() { SetWindowText(Text(dr::kIdsTitle)); }

void CMainFrame::OnLanguageChanged(int language) {
  m_language = language;
  LoadTexts();
}

void CMainFrame::WinHelp(DWORD_PTR, UINT) {
  static const char* const kTopics[] = {"::/Hauptmenue_des_Loxbridge_Tool.htm", "::/Auswahl_eines_Gebiets.htm",
                                        "::/Auswahl_einer_Route_mit_Korridor.htm", "::/Adresboekjes.htm",
                                        "::/Verwaltung_eigener_Karten.htm"};
  const char* topic = m_mode >= 0 && m_mode <= 4 ? kTopics[m_mode] : "::/Eigenschaften_des_Loxbridge_Tool.htm";
  const CString path = m_help_path + topic;
  HtmlHelpA(nullptr, path, HH_DISPLAY_TOPIC, 0);
}

void CMainFrame::ShowAbout() {
  MessageText text(3);
  text.SetCaption(Text(dr::kIdsAboutCaption));
  text.SetLine(m_main_menu != nullptr ? m_main_menu->m_build_date : CString(), 0);
  text.SetLine(Text(dr::kIdsAboutLine1), 1);
  text.SetLine(Text(dr::kIdsAboutLine2), 2);
  text.SetOrigin(10, 10);
  text.SetSize(430, 75);
  MessageDialog dialog(this, dr::kIddMessage);
  dialog.SetMode(MessageDialog::kOkOnly);
  dialog.SetTitle(Text(dr::kIdsTitle));
  dialog.SetOkText("OK");
  dialog.SetText(&text);
  dialog.DoModal();
}

void CMainFrame::OnClose() {
  if (m_busy) return;
  GetWindowRect(&m_window);
  SaveSettings();
  CFrameWnd::OnClose();
}

void CMainFrame::OnSize(UINT type, int cx, int cy) {
  CFrameWnd::OnSize(type, cx, cy);
  if (m_splitter.m_hWnd == nullptr) return;
  // The layer's frame leaves its client area to the program: the splitter fills it.
  m_splitter.MoveWindow(0, 0, cx, cy);
  m_splitter.SetFirstColumnWidth(cx > kPanelWidth ? cx - kPanelWidth : 0);
  m_splitter.RecalcLayout();
}

void CMainFrame::OnGetMinMaxInfo(MINMAXINFO* info) {
  CFrameWnd::OnGetMinMaxInfo(info);
  info->ptMinTrackSize.x = kMinWidth;
  info->ptMinTrackSize.y = kMinHeight;
}

void CMainFrame::OnSysCommand(UINT id, LPARAM l_param) {
  CFrameWnd::OnSysCommand(id, l_param);
  // A window that started maximized gets its saved normal place on the first restore.
  if ((id & 0xFFF0) == SC_RESTORE && m_zoomed) {
    MoveWindow(m_window.left, m_window.top, m_window.right - m_window.left, m_window.bottom - m_window.top);
    m_zoomed = false;
  }
}

void CMainFrame::SetMode(int mode) {
  m_mode = mode;
  // Sessions follow the switches in the debug log.
  const std::string line = "loxbridgezed: mode " + std::to_string(mode) + "\n";
  ::OutputDebugStringA(line.c_str());
  ModeChanged.Emit(mode);
}

bool CMainFrame::ShowMapPanel(int mode, int panel_index) {
  WaitCursor wait;
  LockWindowUpdate();
  SetMode(mode);
  GetWindowRect(&m_window);
  if (m_splitter.IsHidden(1)) m_splitter.ToggleColumn(1);
  m_splitter.ShowView(0, m_map_view_index);
  m_splitter.ShowView(1, panel_index);
  m_splitter.SetFirstColumnWidth(m_window.right - m_window.left - kPanelWidth);
  const CString& folder = m_main_menu->m_base_map;
  if (m_map_view->IsMapOpen(folder) || m_map_view->SetBaseMap(folder)) {
    UnlockWindowUpdate();
    return true;
  }
  ShowMainMenu();
  return false;
}

void CMainFrame::ShowAreaPanel() { ShowMapPanel(kModeArea, m_area_action_index); }

void CMainFrame::ShowRoutePanel() { ShowMapPanel(kModeRoute, m_route_action_index); }

void CMainFrame::ShowPoiPanel() {
  WaitCursor wait;
  LockWindowUpdate();
  SetMode(kModePois);
  GetWindowRect(&m_window);
  if (m_splitter.IsHidden(1)) m_splitter.ToggleColumn(1);
  m_splitter.ShowView(0, m_pois_view_index);
  m_splitter.ShowView(1, m_poi_action_index);
  m_splitter.SetFirstColumnWidth(m_window.right - m_window.left - kPanelWidth);
  // The panel lists the sets of the folder the main menu holds (from the settings or chosen there).
  m_poi_action->SetPoiFolder(m_main_menu->m_poi_folder);
  UnlockWindowUpdate();
}

void CMainFrame::ShowMainMenu() {
  WaitCursor wait;
  LockWindowUpdate();
  SetMode(kModeMainMenu);
  m_splitter.ShowView(0, m_main_menu_index);
  if (!m_splitter.IsHidden(1)) m_splitter.ToggleColumn(1);
  UnlockWindowUpdate();
}

void CMainFrame::SwitchToViewer() {
  WaitCursor wait;
  SetMode(kModeViewer);
  GetWindowRect(&m_window);
  SaveSettings();
  char command_line[] = "dorvane.exe";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION process = {};
  if (CreateProcessA(nullptr, command_line, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS | CREATE_NEW_CONSOLE,
                     nullptr, nullptr, &startup, &process)) {
    const std::string line =
        "loxbridgezed: started dorvane.exe (process " + std::to_string(process.dwProcessId) + ")\n";
    ::OutputDebugStringA(line.c_str());
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    AfxGetMainWnd()->PostMessage(WM_COMMAND, ID_APP_EXIT, 0);
    return;
  }
  // The export tool stays when the viewer cannot be started: back to the main menu.
  const std::string line = "loxbridgezed: cannot start dorvane.exe (error " + std::to_string(GetLastError()) + ")\n";
  ::OutputDebugStringA(line.c_str());
  ShowMainMenu();
}

void CMainFrame::OnBaseMapChanged(CString) { m_map_view->CloseMap(); }
