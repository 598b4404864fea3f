// The drop-down entry field of the place search: every change of the typed text searches the map (towns by name,
// towns by postal code, or streets and other named objects inside a chosen town) and the list shows the matches,
// loaded 16 lines at a time as the user scrolls towards the end. PostalCodeSearch turns a typed postal code into
// the towns of its areas, 10 at a time.
//
// The parent hears WM_COMMAND with wParam 6 after every search caused by typing and 9 after every change of the
// selection, with the combo's window in lParam. One drop-down list is open at a time: the list procedure that
// the lists had before and the combo opened last are process-wide.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/controls/engine_access.h"
#include "platform/mfc/afx.h"

class PostalCodeSearch {
 public:
  static constexpr int kBatch = 10;

  // Starts a search of `text` in `country`; true when it found candidates (the cursor stands on the first).
  bool Search(const EngineAccess& source, int country, const std::string& text, int batch = kBatch);
  void Clear();
  bool HasMore() const { return m_cursor < m_candidates.size(); }
  // Moves on; at the end it builds candidates from the following postal names.
  void Advance();
  CityRecordPtr Current() const { return HasMore() ? m_candidates[m_cursor] : CityRecordPtr{}; }
  size_t CursorIndex() const { return m_cursor; }
  // Texts of candidate `index`; empty for a bad index.
  std::string PostalCode(size_t index) const;
  std::string AreaName(size_t index) const;
  size_t CandidateCount() const { return m_candidates.size(); }

 private:
  bool Build();
  bool TryObject(const GeoMoleculePtr& object, const std::string& postal_name, bool& unmatched);

  int m_batch = kBatch;
  NameIteratorPtr m_names;
  EngineAccess m_engine;
  int m_country = 0;
  std::set<int32_t> m_used_areas;
  std::vector<CityRecordPtr> m_candidates;
  size_t m_cursor = 0;
  std::vector<std::pair<std::string, std::string>> m_texts;
};

class AutoComboBox : public CComboBox {
 public:
  static constexpr int kChunk = 16;
  static constexpr WPARAM kSearched = 6;
  static constexpr WPARAM kSelectionChanged = 9;
  // The motorway type: never offered as a street.
  static constexpr uint32_t kMotorwayType = 1010;

  AutoComboBox();
  ~AutoComboBox() override;

  void SetSource(const EngineAccess& source);
  void SetTownEntry(bool town_entry) { m_town_entry = town_entry; }
  void SetCountry(int country) { m_country = country; }
  void SetTypeRange(int first, int last) {
    m_first_type = first;
    m_last_type = last;
  }
  void Reset();
  // The street entry's town: its area key and name.
  void SetQuery(int32_t town, const CString& name);
  MapObjectHandlePtr CurrentItem() const;
  PostalCodeRecordPtr LookupTyped() const;
  std::string GetSelectedText() const;
  bool GetPosition(int house_number, double& x, double& y) const;
  bool HasHouseNumbers() const;

  // A typed text that names a postal code: a non-zero country, a digit at the rule's place (for country 48 the
  // third character, the second of two, the first of one; else the first).
  static bool IsPostalCodeText(int country, const CString& text);
  // Runs the search of the edit's text; the number of lines loaded.
  int Search();
  // Loads up to 16 more lines; the number added.
  int LoadChunk();
  int Loaded() const { return m_loaded; }
  bool SearchedByPostalCode() const { return m_postal; }
  int32_t ChosenTown() const { return m_chosen_town; }
  int32_t ChosenItem() const { return m_chosen_item; }
  const CString& TownName() const { return m_town_name; }
  HWND ListWindow() const { return m_list; }

 protected:
  afx_msg void OnEditUpdate();
  afx_msg void OnDropDown();
  afx_msg void OnSelChange();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
  DECLARE_MESSAGE_MAP()

 private:
  static LRESULT ListProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
  void Notify(WPARAM code);
  void SetEditText(const CString& text);

  EngineAccess m_source;
  CityIteratorPtr m_towns;
  PostalCodeSearch m_postal_search;
  ResultSetPtr m_streets;
  std::vector<int32_t> m_item_ids;
  std::vector<std::pair<int32_t, int32_t>> m_line_objects;
  std::vector<size_t> m_line_candidates;  // the postal candidate of each town line (postal search only)
  CString m_selected_text;
  CString m_typed;
  CString m_town_name;
  int m_loaded = 0;
  int32_t m_chosen_town = -1;
  int32_t m_chosen_item = -1;
  int m_selected_line = -1;
  int m_country = 0;
  int m_first_type = -1;
  int m_last_type = -1;
  bool m_town_entry = true;
  bool m_postal = false;
  bool m_town_by_name = false;
  bool m_updating = false;  // a search caused by typing is running: its own edit writes start none
  HWND m_list = nullptr;
};
