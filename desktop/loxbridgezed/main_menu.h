// The export tool's start screen: the switches to the viewer and to the area mode, the folders of the custom maps
// and of the base map, the about box, the help and the end of the program. It answers the panels' question whether
// a map may be made under a name, and tells the others when the base-map folder or the language changes.
#pragma once

#include <array>

#include "desktop/controls/owner_draw_button.h"
#include "desktop/controls/text_controls.h"
#include "desktop/loxbridgezed/panel_owner.h"
#include "desktop/shell/form_view.h"
#include "foundation/signal.h"

class CMainMenu : public CQuorvilFormView {
  DECLARE_DYNCREATE(CMainMenu)

 public:
  static constexpr int kPanelWidth = 760;
  static constexpr int kPanelHeight = 523;

  CMainMenu();
  ~CMainMenu() override;

  HandlerList& Links() { return m_links; }
  void SetOwner(PanelOwner* owner) { m_owner = owner; }
  Signal<CString> BaseMapChanged;
  Signal<CString> PoiFolderChanged;
  Signal<int> LanguageChanged;

  // False (with the name-exists message) when the folder of that name already holds a map.
  void OnValidateMapName(CString name, bool* ok);
  void OnInitialUpdate() override;
  void SetTexts();

  CString m_base_map;
  CString m_custom_maps;
  CString m_build_date;
  CString m_poi_folder;
  RECT PanelRect() const { return m_panel; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnDraw(CDC* dc) override;
  BOOL OnCommand(WPARAM w_param, LPARAM l_param) override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  void FolderMessage(UINT first_line, const CString& folder);
  void OnChooseCustomMaps();
  void OnChooseBaseMap();
  void OnChoosePoiFolder();
  void OnLanguage(int id);
  void PlaceControls();

  HandlerList m_links;
  PanelOwner* m_owner = nullptr;
  std::array<OwnerDrawButton, 20> m_buttons;
  RECT m_panel = {0, 0, kPanelWidth, kPanelHeight};
  std::array<TextLabel, 12> m_labels;
  CFont m_font10;
  CFont m_font11;
  CString m_folder_prompt;
  CString m_name_exists_heading;
  CString m_name_exists;
  CString m_folder_heading;
  CString m_custom_maps_text;
  CString m_base_map_text;
  CString m_folder_hint;
  bool m_initialised = false;
};
