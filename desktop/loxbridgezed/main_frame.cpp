// The export tool's frame (main_frame.h).
#include "desktop/loxbridgezed/main_frame.h"

#include <string>

#include "desktop/loxbridgezed/area_action.h"
#include "desktop/loxbridgezed/export_start.h"
#include "desktop/loxbridgezed/main_menu.h"
#include "desktop/loxbridgezed/panel_support.h"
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
#include "platform/mfc/htmlhelp.h"

namespace dr = desktop_resources;

namespace {

// Creation sizes only: ShowMapPanel and ShowPoiPanel later set the first column's real width from
// the frame window's width.
constexpr int kColumnViewWidth = 448;
constexpr int kViewHeight = 600;

}  // namespace

IMPLEMENT_DYNCREATE(CMainFrame, CDesktopFrame)

BEGIN_MESSAGE_MAP(CMainFrame, CDesktopFrame)
  ON_WM_HELPINFO()
  ON_MESSAGE(kExportFinishedMessage, OnExportFinished)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;
// Closing the program during an export blocks here without a time limit until the worker has
// ended, so the worker cannot touch a record that is already freed. The destructor also has to
// live in this file: the header only forward-declares the two types held by unique_ptr, and
// deleting them needs their full definitions.
CMainFrame::~CMainFrame() {
  // A worker still running is told to stop and waited for before the job goes.
  if (m_export && m_export->thread != nullptr) {
    // A worker parked by the export-hold script command has to be let go first, or the endless
    // wait below would not return.
    HoldingProgress::Release();
    ::WaitForSingleObject(m_export->thread->m_hThread, INFINITE);
    // The thread object goes only after the wait, since the handle being waited on is read from
    // it.
    delete m_export->thread;
    m_export->thread = nullptr;
  }
  // The record goes before the proxy, the same order the members' own destruction would take, as
  // m_export is declared last.
  m_export.reset();
  m_proxy.reset();
}

// Looks the text up in the current language library on every call and caches nothing, so a text
// fetched after a language switch is in the new language.
CString CMainFrame::Text(UINT id) const { return LoadLanguageText(LanguageLibrary(), id); }

// Builds the whole window in a fixed order: settings, language library, views, owners, first
// updates, folders, signals. Each step uses what the ones before it set up. A FALSE result makes
// LoadFrame fail, and InitInstance then ends the program.
BOOL CMainFrame::OnCreateClient(LPCREATESTRUCTA, CCreateContext* context) {
  LockWindowUpdate();
  LoadSettings();
  // The stored number is replaced by the one that belongs to the files found, so m_language, the
  // help file and the text library agree.
  const LanguageFiles files = LanguageFilesOf(m_language);
  m_language = files.language;
  m_help_path = m_install_dir + "\\" + files.help_file;
  // Must come before the views are made and updated, because the title and the menu's SetTexts
  // read from this library.
  SetLanguageLibrary(::LoadLibraryA(files.library));
  LoadTexts();

  if (!m_splitter.Create(this, nullptr, nullptr, context, true)) return FALSE;
  // The last argument receives the view's index within its pane. ShowView takes that index later,
  // so it has to be kept beside the pointer.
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
  // These five are used without a null test from here on, in Connect and in the mode switches. A
  // missing standard maps panel is tolerated, which is why its pointer is tested before SetOwner.
  if (m_main_menu == nullptr || m_map_view == nullptr || m_area_action == nullptr || m_route_action == nullptr ||
      m_poi_action == nullptr) {
    return FALSE;
  }
  // The panels ask the frame through its owner interface from their first update on.
  m_main_menu->SetOwner(this);
  if (m_std_maps_action_ptr != nullptr) m_std_maps_action_ptr->SetOwner(this);
  m_area_action->SetOwner(this);
  m_route_action->SetOwner(this);
  m_poi_action->SetOwner(this);
  // The main menu ticks the button of the current language by asking its owner during this update.
  // Its own flag makes it ignore a repeated initial update.
  for (int pane = 0; pane < 2; ++pane) {
    for (int i = 0; i < m_splitter.ViewCount(pane); ++i) {
      if (auto* view = dynamic_cast<CView*>(m_splitter.View(pane, i))) view->OnInitialUpdate();
    }
  }

  m_splitter.ShowView(0, m_main_menu_index);
  m_splitter.ShowView(1, m_std_maps_action);
  // The program starts with the menu alone, so the second column is folded away. ToggleColumn
  // flips the state, which is why the mode switches ask IsHidden first.
  m_splitter.ToggleColumn(1);
  // Handed over directly because the LanguageChanged link is only made in Connect further down.
  m_map_view->SetLanguage(m_language);
  if (CMenu* menu = GetMenu()) {
    menu->DestroyMenu();
    SetMenu(nullptr);
  }
  PlaceWindow();
  // From here on the menu's copies are the live ones: ShowMapPanel, ShowPoiPanel and SaveSettings
  // read the menu's fields, not the frame's. UpdateData(FALSE) only fills the edit boxes and runs
  // no folder check.
  m_main_menu->m_base_map = m_base_map;
  m_main_menu->m_custom_maps = m_custom_maps;
  m_main_menu->m_poi_folder = m_pois_dir;
  m_main_menu->UpdateData(FALSE);
  Connect();
  UnlockWindowUpdate();
  BringWindowToTop();
  return TRUE;
}

// Views do not call each other; each link here joins a sender's signal to a receiver's method. All
// the views must exist by now, as none of the pointers is tested.
void CMainFrame::Connect() {
  ModeChanged.Connect(m_map_view, &CMapView::SetPanelMode);
  ExportRunning.Connect(m_map_view, &CMapView::SetBusy);
  ExportRunning.Connect(m_area_action, &CAreaAction::OnExportRunning);
  m_main_menu->BaseMapChanged.Connect(this, &CMainFrame::OnBaseMapChanged);
  // The menu installs the new library before it emits, so every receiver of this signal can reload
  // its texts at once.
  m_main_menu->LanguageChanged.Connect(this, &CMainFrame::OnLanguageChanged);
  m_main_menu->LanguageChanged.Connect(m_map_view, &CMapView::SetLanguage);
  m_main_menu->LanguageChanged.Connect(m_area_action, &CAreaAction::OnLanguageChanged);
  // Area panel and map view form a loop: a new selection goes to the panel, and the panel's
  // estimate requests go back to the map view.
  m_map_view->SelectionChanged.Connect(m_area_action, &CAreaAction::OnSelectionChanged);
  m_map_view->BusyChanged.Connect(m_area_action, &CAreaAction::OnBusyChanged);
  m_map_view->BusyChanged.Connect(this, &CMainFrame::OnMapViewBusy);
  m_area_action->AutoEstimateChanged.Connect(m_map_view, &CMapView::SetAutoEstimate);
  m_area_action->EstimateRequested.Connect(m_map_view, &CMapView::EstimateSize);
  m_area_action->FocusMapRequested.Connect(m_map_view, &CMapView::FocusMap);
  m_main_menu->PoiFolderChanged.Connect(m_poi_action, &CPoiAction::SetPoiFolder);
  m_main_menu->LanguageChanged.Connect(m_poi_action, &CPoiAction::OnLanguageChanged);
  m_poi_action->BusyChanged.Connect(this, &CMainFrame::OnMapViewBusy);

  // The route panel has one busy handler for both a running export and a busy map view, while the
  // area panel has a separate one for each.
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
  m_route_action->EstimateRequested.Connect(m_map_view, &CMapView::EstimateCorridorSize);
  m_route_action->MapToolSelected.Connect(m_map_view, &CMapView::SelectTool);
}

// Sent rather than posted, so the search command has been handled when this method returns.
void CMainFrame::OnPlaceSearchRequested() {
  // The map view's own place search command (its toolbar button 13).
  m_map_view->SendMessage(WM_COMMAND, MAKEWPARAM(13, BN_CLICKED), 0);
}

// Opens the key without creating it. With no key, every member keeps its default from the header.
void CMainFrame::LoadSettings() {
  const SettingsKey key(kSettingsKey, false);
  if (!key.IsOpen()) return;
  ReadPlacement(key);
  key.ReadString("BaseMap", m_base_map);
  key.ReadString("CustomMaps", m_custom_maps);
  key.ReadString("POIsDir", m_pois_dir);
  key.ReadString("InstallDir", m_install_dir);
  // Shared by the reads below. A value that cannot be read leaves its member alone: without
  // "FuzzyIndex" m_fuzzy_index stays true, and any stored number other than 0 also gives true.
  DWORD value = 0;
  if (key.ReadDword("FuzzyIndex", value)) m_fuzzy_index = value != 0;
  if (key.ReadDword("ResizeDat", value)) m_resize_dat = value != 0;
  if (key.ReadDword("WriteStats", value)) m_write_stats = value != 0;
  if (key.ReadDword("LowExportPriority", value)) m_low_export_priority = value != 0;
  if (key.ReadDword("Language", value)) m_language = static_cast<int>(value);
}

// Writes the window placement, the three folders and the language. The four switches and the
// install folder are only read by LoadSettings and are not written back here.
void CMainFrame::SaveSettings() {
  // The export tool makes the key when it is missing (the viewer only opens it).
  SettingsKey key(kSettingsKey, true);
  if (!key.IsOpen()) return;
  WritePlacement(key);
  if (m_main_menu != nullptr) {
    // An empty field is skipped, so clearing a folder in the menu keeps the value stored earlier.
    if (!m_main_menu->m_custom_maps.IsEmpty()) key.WriteString("CustomMaps", m_main_menu->m_custom_maps);
    if (!m_main_menu->m_base_map.IsEmpty()) key.WriteString("BaseMap", m_main_menu->m_base_map);
    if (!m_main_menu->m_poi_folder.IsEmpty()) key.WriteString("POIsDir", m_main_menu->m_poi_folder);
  }
  key.WriteDword("Language", static_cast<DWORD>(m_language));
}

void CMainFrame::SaveLastMap(const char* name) {
  SettingsKey key(kSettingsKey, false);
  key.WriteString("LastMap", name);
}

void CMainFrame::LoadTexts() { SetWindowText(Text(dr::kIdsTitle)); }

void CMainFrame::OnLanguageChanged(int language) {
  m_language = language;
  LoadTexts();
}

// Ignores its arguments and picks the help page by the current mode. In mode 1 the path is the
// help file followed by "::/Auswahl_eines_Gebiets.htm".
void CMainFrame::WinHelp(DWORD_PTR, UINT) {
  static const char* const kTopics[] = {"::/Hauptmenue_des_Loxbridge_Tool.htm", "::/Auswahl_eines_Gebiets.htm",
                                        "::/Auswahl_einer_Route_mit_Korridor.htm", "::/Adresboekjes.htm",
                                        "::/Verwaltung_eigener_Karten.htm"};
  // The mode is the index into kTopics, so the table must keep the order of the kMode constants. A
  // mode outside 0 to 4 gets the general page.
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
  // The dialog gets a pointer, so the text object has to outlive DoModal.
  dialog.SetText(&text);
  dialog.DoModal();
}

// The mode is stored before the signal goes out, so a receiver that asks Mode() already gets the
// new value. The signal is sent even when the mode stays the same.
void CMainFrame::SetMode(int mode) {
  m_mode = mode;
  // Sessions follow the switches in the debug log.
  const std::string line = "loxbridgezed: mode " + std::to_string(mode) + "\n";
  ::OutputDebugStringA(line.c_str());
  ModeChanged.Emit(mode);
}

// Switches the mode and the views first and opens the map last. If the map fails to open,
// ShowMainMenu takes the whole switch back, including the mode.
bool CMainFrame::ShowMapPanel(int mode, int panel_index) {
  FrameWaitCursor wait;
  LockWindowUpdate();
  SetMode(mode);
  CRect window;
  GetWindowRect(&window);
  if (m_splitter.IsHidden(1)) m_splitter.ToggleColumn(1);
  m_splitter.ShowView(0, m_map_view_index);
  m_splitter.ShowView(1, panel_index);
  m_splitter.SetFirstColumnWidth(window.Width() - kPanelWidth);
  const CString& folder = m_main_menu->m_base_map;
  // The map is opened only when this folder is not open already, so going to the menu and back
  // keeps the loaded map.
  if (m_map_view->IsMapOpen(folder) || m_map_view->SetBaseMap(folder)) {
    UnlockWindowUpdate();
    return true;
  }
  ShowMainMenu();
  return false;
}

// The result can be dropped, since ShowMapPanel has already gone back to the main menu on failure.
void CMainFrame::ShowAreaPanel() { ShowMapPanel(kModeArea, m_area_action_index); }

void CMainFrame::ShowRoutePanel() { ShowMapPanel(kModeRoute, m_route_action_index); }

// Does not go through ShowMapPanel because this mode shows the POI view instead of the map and
// needs no base map.
void CMainFrame::ShowPoiPanel() {
  FrameWaitCursor wait;
  LockWindowUpdate();
  SetMode(kModePois);
  CRect window;
  GetWindowRect(&window);
  if (m_splitter.IsHidden(1)) m_splitter.ToggleColumn(1);
  m_splitter.ShowView(0, m_pois_view_index);
  m_splitter.ShowView(1, m_poi_action_index);
  m_splitter.SetFirstColumnWidth(window.Width() - kPanelWidth);
  // The panel lists the sets of the folder the main menu holds (from the settings or chosen there).
  m_poi_action->SetPoiFolder(m_main_menu->m_poi_folder);
  UnlockWindowUpdate();
}

void CMainFrame::ShowMainMenu() {
  FrameWaitCursor wait;
  LockWindowUpdate();
  SetMode(kModeMainMenu);
  m_splitter.ShowView(0, m_main_menu_index);
  // Tested first, so calling this while the menu is already showing does not bring the second
  // column back.
  if (!m_splitter.IsHidden(1)) m_splitter.ToggleColumn(1);
  UnlockWindowUpdate();
}

void CMainFrame::SwitchToViewer() {
  FrameWaitCursor wait;
  SetMode(kModeViewer);
  // Saved before the viewer starts, because the viewer reads the same registry key.
  SaveSettings();
  DWORD process = 0;
  DWORD error = 0;
  if (StartProgram("dorvane.exe", process, error)) {
    const std::string line = "loxbridgezed: started dorvane.exe (process " + std::to_string(process) + ")\n";
    ::OutputDebugStringA(line.c_str());
    // Posted, so the button handler that led here can finish before the program begins to close.
    AfxGetMainWnd()->PostMessage(WM_COMMAND, ID_APP_EXIT, 0);
    return;
  }
  // The export tool stays when the viewer cannot be started: back to the main menu.
  const std::string line = "loxbridgezed: cannot start dorvane.exe (error " + std::to_string(error) + ")\n";
  ::OutputDebugStringA(line.c_str());
  ShowMainMenu();
}

// With the old map closed, the next ShowMapPanel finds nothing open and loads the new folder,
// which it reads from the menu; the argument is therefore not needed.
void CMainFrame::OnBaseMapChanged(CString) { m_map_view->CloseMap(); }
