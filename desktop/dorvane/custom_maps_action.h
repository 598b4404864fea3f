// The viewer's panel: the custom extracts of the custom-maps folder with their sizes and the standard maps of the
// installation medium, each list sorted by name; the selected map is shown in the map view. Rename and delete work
// on the selected extract, the two copies (to the handheld, to a folder) on the selected map; they ask and report
// through message dialogs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/controls/owner_draw_button.h"
#include "desktop/controls/text_controls.h"
#include "desktop/dorvane/map_copy.h"
#include "desktop/dorvane/panel_owner.h"
#include "desktop/dorvane/standard_maps.h"
#include "desktop/shell/form_view.h"
#include "foundation/signal.h"

class CCustomMapsAction : public CQuorvilFormView {
  DECLARE_DYNCREATE(CCustomMapsAction)

 public:
  CCustomMapsAction();
  ~CCustomMapsAction() override;

  HandlerList& Links() { return m_links; }
  void SetOwner(ViewerPanelOwner* owner) { m_owner = owner; }

  // Show the map held in this folder (empty: no map). The frame connects the map view.
  Signal<const char*> ShowMapSignal;
  // True while a delete, a rename or a copy runs (the copies pump messages meanwhile).
  Signal<bool> BusySignal;

  void OnInitialUpdate() override;
  // Stores the folder of the extracts and lists them.
  void ListCustomMaps(const std::string& folder);
  // Selects the extract of that name and shows it; an empty name selects nothing.
  bool SelectMapByName(const std::string& name);
  // The selected map's name and size text (a custom selection first); empty when none is selected.
  std::string GetSelectedMapName() const;
  std::string GetSelectedMapSize() const;
  // The folder holding the selected map's folder: the custom-maps folder, or where the standard map is found (which
  // may ask for the medium); empty when nothing is selected or the user cancels.
  std::string GetSelectedMapFolder();
  // Disables the lists and buttons while busy; delete and rename follow only without a standard selection.
  void EnableControls(bool busy);
  bool IsBusy() const { return m_busy; }

 protected:
  static constexpr UINT kShowSelectedMap = WM_APP + 1;
  static constexpr UINT kShowStandardMap = WM_APP + 2;

  void OnDraw(CDC* dc) override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnSelectMap();
  afx_msg LRESULT OnShowSelectedMap(WPARAM, LPARAM);
  afx_msg void OnSelectStandardMap();
  afx_msg LRESULT OnShowStandardMap(WPARAM, LPARAM);
  afx_msg void OnRenameMap();
  afx_msg void OnDeleteMap();
  afx_msg void OnCopyToDevice();
  afx_msg void OnCopyToFolder();
  afx_msg void OnMainMenu();
  afx_msg void OnHelp();
  DECLARE_MESSAGE_MAP()

 private:
  class BusyScope;

  void LoadTexts();
  void ReadStandardMaps();
  bool LocateStandardMap(std::string& folder);
  StandardMapEntry* SelectedStandardMap() const;
  void ShowMap(const std::string& folder);
  std::string ItemText(int index) const;
  int FindItem(const std::string& name) const;
  CString Text(UINT id) const;
  // A question (true for Ja) or a notice with a heading and up to two lines; `title` is the dialog's caption.
  bool Ask(UINT heading, const std::string& line1, const std::string& line2, int height);
  void Notify(UINT title, const std::string& heading, const std::string& line1, int height);
  // One copy of the selected map into `chosen` (a device path or a folder on disk) under the progress window, the
  // user asked before an older copy is replaced; `copy` is the copy proper.
  using CopyFunction = std::function<MapCopyResult(const MapCopyRequest& request, IExtendedProgressConsumer* progress,
                                                   const AskOverwrite& ask, std::string* reason)>;
  MapCopyResult RunCopy(const std::string& folder, const std::string& name, const std::string& chosen,
                        const CopyFunction& copy, std::string* reason);
  void ReportCopy(MapCopyResult result, const std::string& name, const std::string& reason);
  void SetControlsEnabled(bool enable);

  HandlerList m_links;
  ViewerPanelOwner* m_owner = nullptr;
  std::string m_folder;
  bool m_busy = false;
  bool m_initialized = false;
  std::vector<std::unique_ptr<StandardMapEntry>> m_standard_maps;
  OwnerDrawButton m_copy_to_folder;
  OwnerDrawButton m_rename;
  OwnerDrawButton m_delete;
  OwnerDrawButton m_help;
  OwnerDrawButton m_main_menu;
  OwnerDrawButton m_copy_to_device;
  TextLabel m_title;
  TextLabel m_custom_label;
  TextLabel m_standard_label;
};
