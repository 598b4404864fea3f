// The viewer's one window: the map view on the left and the custom-maps panel on the right of a switchable
// splitter, the settings it shares with the export tool under HKCU "Software\Quorvil\Dorvane", the language of the
// texts and the help file, and the hand-over to the export tool. The settings key is opened, never created: without
// it nothing is read or saved.
#pragma once

#include <string>

#include "desktop/dorvane/panel_owner.h"
#include "desktop/shell/desktop_frame.h"
#include "foundation/signal.h"
#include "platform/mfc/afx.h"

class CCustomMapsAction;
class CMapView;

class CMainFrame : public CDesktopFrame, public ViewerPanelOwner {
  DECLARE_DYNAMIC(CMainFrame)

 public:
  static constexpr char kHelpTopic[] = "::/Verwaltung_eigener_Karten.htm";
  static constexpr char kExportTool[] = "LoxbridgeZed.exe";

  CMainFrame();
  ~CMainFrame() override;

  HandlerList& Links() { return m_links; }

  void LoadSettings();
  void SaveSettings() override;
  // Saves the settings, starts the export tool from the program folder and closes the viewer; a failed start
  // keeps the viewer open (the cause goes to the debug log).
  void StartExportTool() override;
  // Opens the viewer's help topic whatever is asked.
  void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT) override;

  // The loaded language library whose texts the panel shows; null: the program's own texts.
  HINSTANCE LanguageLibrary() const override { return m_language_library; }
  const std::string& InstallDir() const override { return m_install_dir; }
  const std::string& InstallSource() const override { return m_install_source; }
  int Language() const { return m_language; }
  CMapView* MapView() const { return m_map_view; }
  CCustomMapsAction* Panel() const { return m_panel; }

 protected:
  BOOL OnCreateClient(LPCREATESTRUCTA cs, CCreateContext* context) override;
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg BOOL OnHelpInfo(HELPINFO*) { return TRUE; }
  afx_msg LRESULT OnSelectLastMap(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  static constexpr UINT kSelectLastMap = WM_APP + 1;

  void OnPanelBusy(bool busy) { SetBusy(busy); }

  HandlerList m_links;
  CMapView* m_map_view = nullptr;
  CCustomMapsAction* m_panel = nullptr;
  int m_panel_index = -1;
  int m_map_view_index = -1;
  int m_language = 0;
  HINSTANCE m_language_library = nullptr;
  std::string m_help_file;
  std::string m_last_map;
  std::string m_custom_maps;
  std::string m_install_dir;
  std::string m_install_source;
};
