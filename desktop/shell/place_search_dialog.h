// The place search of the map view: a modeless window in which the user looks a place up in the open base map (a
// country, then a town or postal code, then a street with a house number or a POI category and a POI by name), sees
// where it lies (country, state, county, town, district, destination) and either asks the map view to show it or
// turns it into a route point. The map view makes it on its first place search, keeps it while its map stays
// open and connects to its signals; the close button only hides it, so every entry survives until the next search.
//
// Everything runs on the user-interface thread. While the map view is busy (an estimate or a route calculation
// pumping messages) the window is disabled, so that no route point can reach the route panel meanwhile.
#pragma once

#include <cstdint>
#include <string>

#include "desktop/controls/auto_combo_box.h"
#include "desktop/controls/country_combo_box.h"
#include "desktop/controls/owner_draw_button.h"
#include "desktop/controls/text_controls.h"
#include "desktop/shell/poi_types_table.h"
#include "desktop/shell/route_point.h"
#include "display/map_projection.h"
#include "foundation/link.h"
#include "foundation/signal.h"
#include "platform/mfc/afx.h"

class PlaceSearchDialog : public CDialog {
 public:
  // Place and size of the window, pixels.
  static constexpr int kLeft = 10;
  static constexpr int kTop = 10;
  static constexpr int kWidth = 544;
  static constexpr int kHeight = 346;
  // Characters of the house number edit that are looked at.
  static constexpr int kNumberDigits = 5;
  // The details block's lines: country, state, county, town, district, destination.
  static constexpr int kDetailLines = 6;
  static constexpr const char* kHelpTopic = "::/Auswahl_einer_Route_mit_Korridor.htm#RoutenpunkteAuswaehlen";

  PlaceSearchDialog();
  ~PlaceSearchDialog() override;

  // The owner's settings, given before Create and again before every later search.
  void SetLanguageLibrary(HINSTANCE language) { m_language_library = language; }
  void SetLanguage(int code);
  void SetPoiFolder(const CString& folder) { m_poi_folder = folder; }
  // The engine the entries search; when the window exists, every entry from the town down starts again.
  void SetSearchSource(const EngineAccess& source);
  // Makes the window, modeless, with `parent` as its owner.
  BOOL Create(CWnd* parent);
  // Shows or hides the route point button (only while the route panel is shown may points be taken).
  void ShowRoutePointButton(bool show);
  // The map view's busy state: the window takes no input while it lasts.
  void SetBusy(bool busy);
  // The map view's drawing end: the marks themselves are the map view's, the window draws nothing there.
  void OnPaintSearchMarks(HDC, MapProjection*) {}

  // The typed house number as the edit keeps it: of the first five characters only the digits, without leading
  // zeros ("0123" gives "123", "1234567" gives "12345", "12a" gives "12").
  static CString CleanHouseNumber(const CString& typed);
  // The 16-bit house number of a cleaned text: 0 for none, five digits clamped to 1 to 65534.
  static uint16_t HouseNumberValue(const CString& text);
  // A text cut before its bracketed part: when "(" stands at index 4 or later, the characters before the blank
  // that precedes it stay.
  static std::string CutBracket(const std::string& text);

  // Where the choice lies (degrees): the street at the house number or the POI; else the town.
  bool GetChoicePosition(double& x, double& y) const;
  bool IsStreetMode() const { return m_street_mode; }
  bool IsMultiCountry() const { return m_multi_country; }
  bool NumberFound() const { return m_number_found; }
  const CString& DetailLine(int index) const { return m_details.Line(index); }
  const RoutePoint& PendingRoutePoint() const { return m_route_point; }
  AutoComboBox& TownEntry() { return m_town; }
  AutoComboBox& StreetEntry() { return m_street; }
  AutoComboBox& PoiNameEntry() { return m_poi_name; }
  PoiCategoryList& CategoryList() { return m_categories; }
  CountryComboBox& CountryList() { return m_countries; }

  HandlerList& Links() { return m_links; }

  // Show button with a street or POI chosen: the object's key and the house number (0 for none).
  Signal<int32_t, int32_t> ShowObjectRequested;
  // Show button with only a town chosen: the town's object.
  Signal<MapObjectHandlePtr> ZoomToObjectRequested;
  // Show button with only a postal code typed: its area.
  Signal<PostalCodeRecordPtr> ZoomToAreaRequested;
  // F1: the owner writes the help file's path.
  Signal<CString*> HelpFileRequested;
  // The route point button's end: the map takes the focus.
  Signal<> FocusMapRequested;
  Signal<RoutePoint> RoutePointChosen;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM w_param, LPARAM l_param) override;
  // Enter starts nothing; Escape and the window's close box hide the window as the close button does.
  void OnOK() override {}
  void OnCancel() override { ShowWindow(SW_HIDE); }
  afx_msg void OnCountryChosen();
  afx_msg void OnModeChosen();
  afx_msg void OnNumberUpdate();
  afx_msg void OnShow();
  afx_msg void OnRoutePoint();
  afx_msg void OnClose();
  afx_msg BOOL OnHelpInfo(HELPINFO* info);
  afx_msg void OnPaint();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
  DECLARE_MESSAGE_MAP()

 private:
  void OnTownChosen();
  void OnStreetChosen();
  void OnCategoryChosen();
  void ResetTown();
  void ResetStreet();
  void ResetNumber();
  void ResetPoi();
  void ApplyMode();
  void ShowNumberPicture(bool found);
  void QueryOfTown(AutoComboBox& entry);
  void UpdateDetails();
  void LayOut();
  CString Text(UINT id) const;
  CString NumberText() const;
  void EnableItem(int id, bool enable);

  HandlerList m_links;
  HINSTANCE m_language_library = nullptr;
  int m_language = 2;
  CString m_poi_folder;
  EngineAccess m_source;
  int m_country = 0;
  bool m_multi_country = false;
  bool m_street_mode = true;
  bool m_number_found = false;
  bool m_cleaning = false;  // the number edit is being rewritten: its own update is not a new input

  CountryComboBox m_countries;
  AutoComboBox m_town;
  AutoComboBox m_street;
  AutoComboBox m_poi_name;
  PoiCategoryList m_categories;
  OwnerDrawButton m_show;
  OwnerDrawButton m_route_button;
  OwnerDrawButton m_close;
  MessageText m_details{kDetailLines};
  HBITMAP m_pictures[2] = {};  // number not found, found

  // The working texts of the details, refreshed by every update.
  std::string m_postal_code;
  std::string m_house_number;
  std::string m_target;  // street or POI name
  std::string m_town_level;
  std::string m_town_name;
  std::string m_district;
  std::string m_county;
  std::string m_state;
  std::string m_country_name;
  CString m_labels[7];  // details, country, state, county, town, district, destination

  RoutePoint m_route_point;
  CBrush m_background;
  CBrush m_white;
};
