// The viewer's custom-maps panel: the extracts of the custom-maps folder with their sizes, sorted by name; the
// selected one is shown in the map view. Rename, delete and the two copies (to the handheld, to a folder) work on
// the selected extract and ask and report through message dialogs.
#pragma once

#include <string>

#include "desktop/dorvane/map_copy.h"
#include "desktop/shell/form_view.h"
#include "foundation/signal.h"

class CMapView;

class CCustomMapsAction : public CQuorvilFormView {
  DECLARE_DYNCREATE(CCustomMapsAction)

 public:
  CCustomMapsAction();

  // Stores the folder of the extracts and lists them; the view shows the selected one.
  void ListCustomMaps(const std::string& folder, CMapView* view);
  // Selects the extract of that name and shows it; an empty name selects nothing.
  bool SelectMapByName(const std::string& name);
  // The selected extract's name and size text; empty when none is selected.
  std::string GetSelectedMapName() const;
  std::string GetSelectedMapSize() const;
  bool IsBusy() const { return m_busy; }

  // True while a delete, a rename or a copy runs (the copies pump messages meanwhile).
  Signal<bool> BusyChanged;

 protected:
  static constexpr UINT kShowSelectedMap = WM_APP + 1;

  afx_msg void OnSelectMap();
  afx_msg LRESULT OnShowSelectedMap(WPARAM, LPARAM);
  afx_msg void OnRenameMap();
  afx_msg void OnDeleteMap();
  afx_msg void OnCopyToDevice();
  afx_msg void OnCopyToFolder();
  DECLARE_MESSAGE_MAP()

 private:
  class BusyScope;

  void ShowMap(const std::string& name);
  std::string ItemText(int index) const;
  int FindItem(const std::string& name) const;
  CString Text(UINT id) const;
  // A question (true for Ja) or a notice with a heading and up to two lines; `title` is the dialog's caption.
  bool Ask(UINT heading, const std::string& line1, const std::string& line2, int height);
  void Notify(UINT title, const std::string& heading, const std::string& line1, int height);
  void EnableControls(bool enable);
  void ReportCopy(MapCopyResult result, const std::string& name, const std::string& reason);

  std::string m_folder;
  CMapView* m_view = nullptr;
  bool m_busy = false;
};
