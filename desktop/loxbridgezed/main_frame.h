// The export tool's one window: the settings under the shared registry key, the language of the texts and the help
// file, and a switchable splitter with the main menu, the map view and the panels. The frame wires the views to
// each other with signals and switches the program between its modes (main menu, area, viewer hand-over).
#pragma once

#include <memory>
#include <string>

#include "desktop/loxbridgezed/panel_owner.h"
#include "desktop/shell/desktop_frame.h"
#include "foundation/signal.h"
#include "platform/mfc/afx.h"

class CMainMenu;
class CMapView;
class CStdMapsView;
class CStdMapsAction;
class CAreaAction;
class CPoiAction;
class CPoisView;
class CRouteAction;
class ExtProgressDialogProxy;
struct ExportThreadParam;
enum class ExportKind;

class CMainFrame : public CDesktopFrame, public PanelOwner {
  DECLARE_DYNCREATE(CMainFrame)

 public:
  static constexpr int kModeMainMenu = 0;
  static constexpr int kModeArea = 1;
  static constexpr int kModeRoute = 2;
  static constexpr int kModePois = 3;
  static constexpr int kModeViewer = 4;

  CMainFrame();
  ~CMainFrame() override;

  HandlerList& Links() { return m_links; }
  Signal<int> ModeChanged;
  Signal<bool> ExportRunning;

  void ShowMainMenu() override;
  void ShowAreaPanel() override;
  void ShowRoutePanel() override;
  void ShowPoiPanel() override;
  void SwitchToViewer() override;
  void ShowAbout() override;
  void ShowHelp() override { WinHelp(0, HELP_CONTEXT); }
  // The export start: false (with the refusal shown) when the estimate is too large or the disk too full.
  bool CheckExportSize(float megabytes);
  NewMapCheck CheckNewMap(float megabytes, const CString& name) override;
  void StartAreaExport(int area) override;
  void StartRouteExport() override;
  void OnBaseMapChanged(CString folder);
  bool IsExporting() const { return m_export != nullptr; }

  void LoadSettings();
  void SaveSettings() override;
  void SaveLastMap(const char* name);
  void LoadTexts();
  void OnLanguageChanged(int language);
  void OnMapViewBusy(bool busy) { SetBusy(busy); }
  void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT) override;

  int Mode() const { return m_mode; }
  int Language() const override { return m_language; }
  const CString& HelpPath() const { return m_help_path; }
  CString Text(UINT id) const;
  CMainMenu* MainMenu() const { return m_main_menu; }
  CMapView* MapView() const { return m_map_view; }
  CAreaAction* AreaPanel() const { return m_area_action; }
  CPoiAction* PoiPanel() const { return m_poi_action; }
  CRouteAction* RoutePanel() const { return m_route_action; }

  // The settings read at start.
  CString m_base_map;
  CString m_custom_maps;
  CString m_pois_dir;
  CString m_install_dir;
  bool m_fuzzy_index = true;
  bool m_resize_dat = true;
  bool m_write_stats = false;
  bool m_low_export_priority = false;

 protected:
  BOOL OnCreateClient(LPCREATESTRUCTA cs, CCreateContext* context) override;
  afx_msg BOOL OnHelpInfo(HELPINFO*) { return TRUE; }
  afx_msg LRESULT OnExportFinished(WPARAM w_param, LPARAM l_param);
  DECLARE_MESSAGE_MAP()

 private:
  // The common part of the area and route switches; false when the base map could not be opened.
  bool ShowMapPanel(int mode, int panel_index);
  void SetMode(int mode);
  void Connect();
  // Creates the staging folder, opens the progress window and starts the worker; false after a refusal shown.
  bool StartExport(ExportKind kind, int area, const std::string& name, const std::string& target);
  // Copies of the corridor's region and route points into a route export's record.
  void FillRouteRecord(ExportThreadParam& record);
  void OnPlaceSearchRequested();
  void AskAfterExport();
  void WriteExportStats(const std::string& name, const char* kind, long elapsed);

  HandlerList m_links;
  int m_std_maps_view = -1;
  int m_map_view_index = -1;
  int m_main_menu_index = -1;
  int m_std_maps_action = -1;
  int m_area_action_index = -1;
  int m_route_action_index = -1;
  int m_language = 0;
  int m_mode = kModeMainMenu;
  CString m_help_path;
  CMainMenu* m_main_menu = nullptr;
  CMapView* m_map_view = nullptr;
  CStdMapsView* m_std_maps_view_ptr = nullptr;
  CStdMapsAction* m_std_maps_action_ptr = nullptr;
  CAreaAction* m_area_action = nullptr;
  int m_pois_view_index = -1;
  int m_poi_action_index = -1;
  CPoisView* m_pois_view = nullptr;
  CPoiAction* m_poi_action = nullptr;
  CRouteAction* m_route_action = nullptr;
  std::unique_ptr<ExtProgressDialogProxy> m_proxy;
  std::unique_ptr<ExportThreadParam> m_export;
};
