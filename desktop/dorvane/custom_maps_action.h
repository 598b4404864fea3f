// The viewer's custom-maps panel: the extracts of the custom-maps folder with their sizes, sorted by name; the
// selected one is shown in the map view. Rename and delete work on the selected extract.
#pragma once

#include <string>

#include "desktop/shell/form_view.h"

class CMapView;

class CCustomMapsAction : public CQuorvilFormView {
  DECLARE_DYNCREATE(CCustomMapsAction)

 public:
  CCustomMapsAction();

  // The folder of the extracts and the view that shows the selected one; then fills the list.
  void Attach(const std::string& folder, CMapView* view);
  void Refill();
  // Selects the extract of that name and shows it; an empty name selects nothing.
  bool SelectMapByName(const std::string& name);
  // The selected extract's name; empty when none is selected.
  std::string SelectedMap() const;

 protected:
  afx_msg void OnSelectMap();
  afx_msg void OnRename();
  afx_msg void OnDelete();
  DECLARE_MESSAGE_MAP()

 private:
  void ShowSelected();

  std::string m_folder;
  CMapView* m_view = nullptr;
};
