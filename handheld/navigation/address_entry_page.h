// The destination entry page that opens first under the navigation controller (NavigMainPage) and the tour
// controller (TourMainPage): the user composes a
// destination from country, city (by name or postal code), street or point of interest, and house number, or takes
// one from the Recent, Personal or map's lists, a contact or a point picked on the map. Every choice goes at once
// into the controller's DestinationRecord, whose members the page holds by address; the page never makes a route:
// its buttons hand a command to the controller's SwitchPage, which reads the record.
//
// The controller creates, owns and deletes the page; the page's window is made on its first show and afterwards
// only shown and hidden. All handlers run on the user-interface thread; the GpsStatus receiver runs on the GPS
// dispatch thread and only posts the state to the page's window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "BasicComp/RetrievalEngine/Code/city_record.h"
#include "BasicComp/RetrievalEngine/Code/cookie_tables.h"
#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"
#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "handheld/navigation/address_search_lists.h"
#include "handheld/navigation/poi_category.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/toolkit/page_window.h"
#include "routing/access/position_query.h"

class IPageController;
class AddressPage;

// What the page asks and tells the user in dialogs of its own; tests replace it.
class AddressEntryQuestions {
 public:
  virtual ~AddressEntryQuestions() = default;
  // The label of a personal destination ("PersonalDestDlg"); nothing when the user cancelled.
  virtual std::optional<std::u16string> AskLabel(HWND owner) = 0;
  // The notice that the destination was saved (DestSavedMsgBox).
  virtual void TellSaved(HWND owner) = 0;
};

class DeviceAddressEntryQuestions final : public AddressEntryQuestions {
 public:
  std::optional<std::u16string> AskLabel(HWND owner) override;
  void TellSaved(HWND owner) override;
};

// The members of the controller's DestinationRecord the page writes; not owned. `second` is handed over but not used.
struct EntryRecordMembers {
  CityRecordPtr* city = nullptr;
  MapObjectHandlePtr* second = nullptr;
  AddressObjectPtr* street = nullptr;
  std::u16string* house_number_text = nullptr;
  PositionQueryPtr* point = nullptr;
  CountryRecordPtr* country = nullptr;
};

class AddressEntryPage : public PageWindow {
 public:
  // Control ids.
  static constexpr int kCityBoxId = 100;
  static constexpr int kStreetBoxId = 101;
  static constexpr int kHouseNumberId = 103;
  static constexpr int kTypeBoxId = 104;
  static constexpr int kCountryBoxId = 105;
  static constexpr int kRecentId = 503;
  static constexpr int kPersonalId = 522;
  static constexpr int kMapSpecificId = 526;
  static constexpr int kSaveAsId = 582;
  static constexpr int kContactId = 1110;
  static constexpr int kNearestPoiId = 1228;
  static constexpr int kCurrentPositionId = 1109;
  static constexpr int kFinishId = 501;
  static constexpr int kTakeOnId = 473;
  static constexpr int kShowOnMapId = 552;
  static constexpr int kNavigationCancelId = 470;
  static constexpr int kTourCancelId = 320;
  // The commands the page hands to the controller's SwitchPage.
  static constexpr int32_t kFinishCommand = 2;
  static constexpr int32_t kTakeOnCommand = 5;
  static constexpr int32_t kShowOnMapCommand = 7;
  static constexpr int32_t kTourCancelCommand = 11;
  static constexpr int32_t kContactCommand = 14;
  // The house-number field's check state and colours.
  enum HouseNumberState { kNumberUnchecked = 0, kNumberFound = 1, kNumberNotFound = 2 };
  static constexpr COLORREF kNumberNotFoundColour = 0x5050FF;
  static constexpr COLORREF kNumberColour = 0xFFFFFF;
  // The personal list keeps at most this many destinations.
  static constexpr int32_t kMaxPersonalDestinations = 150;
  // The GpsStatus state, posted to the page's window (wParam: the state).
  static constexpr UINT kGpsStateMessage = WM_USER + 40;

  ~AddressEntryPage() override;

  int GetTitleId() const override { return m_title_id; }
  // The controller's two page hooks.
  void OnControllerHook() override { Refresh(); }
  bool ActivateSubPage() override { return ActivateChild(); }

  // Brings the controls in line with the record (after another page or a child page changed it).
  void Refresh();
  // When the running destination list page or nearest-POI page is visible: activates it and answers true.
  bool ActivateChild();
  // Empties the city, street and house number (the tour controller, after it took a point).
  void Clear();
  // A city, or else a point.
  bool IsDestinationComplete() const;
  int GetHouseNumberState() const { return m_house_number_state; }

  // The tour page's "CurrentPos": the city and street where the vehicle stands, with a house number there.
  void UseCurrentPosition();

  CountryList& Countries() { return m_countries; }
  CityList& Cities() { return m_cities; }
  StreetList& Streets() { return m_streets; }
  PoiTypeList& Types() { return m_types; }
  HWND ControlWindow(int id) const { return GetDlgItem(GetHwnd(), id); }

 protected:
  // `questions` null uses the program's dialogs; else it must outlive the page.
  AddressEntryPage(std::u16string_view section, int title_id, Onboard::IOnboardServerPtr server,
                   EntryRecordMembers record, IPageController* controller, AddressEntryQuestions* questions);

  virtual void CreateBottomControls() = 0;
  virtual void SetFocusOrder() = 0;
  virtual void EnableDestinationButtons(bool ready) = 0;
  // The buttons that follow the GpsStatus state (0 no receiver, 1 no fix, 2 fix).
  virtual void ApplyGpsState(int state) = 0;

  IPageController* Controller() const { return m_controller; }
  // Enables a control made by the screen (a button) or one of the page's boxes.
  void Enable(int id, bool enable);

 private:
  void OnCreate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCommand(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*);
  void OnActivate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnClose(WPARAM, LPARAM, LRESULT*, bool*);
  void OnGpsStateMessage(WPARAM, LPARAM, LRESULT*, bool*);
  // GPS dispatch thread.
  void OnGpsState(int state);

  void CountrySelected();
  void CitySelected();
  void CityListClosed();
  void TypeSelected();
  void StreetSelected();
  void ReturnOnStreetBox();
  void CheckHouseNumber();
  void RunList(const char16_t* list_name, int32_t title_id, const std::u16string& ini_path);
  void SaveAsPersonal();
  // The nearest points of interest around the vehicle; a point taken becomes the destination with its town.
  void RunNearestPoi();
  // The controller's pick on the map: its set flag cleared, whether it is set, and its town and point taken.
  void ClearMapDestinationFlag();
  bool MapDestinationPending();
  void ApplyMapDestination();
  void EnableListButtons();
  void UpdateSaveAs();
  void CopySelectedType();
  void OpenDropDownWhenFilled(int id);
  int BoxCount(int id) const;
  int BoxSelection(int id) const;
  // The data.ini of the current dataset, which holds the map's own destinations.
  std::u16string MapSpecificIniPath() const;

  Onboard::IOnboardServerPtr m_server;
  EntryRecordMembers m_record;
  // The list or nearest-points page running modally over this one (brought forward on activation).
  PageWindow* m_list_page = nullptr;
  IPageController* m_controller;
  CountryList m_countries;
  CityList m_cities;
  StreetList m_streets;
  ServerPoiCategorySource m_type_source;
  PoiTypeList m_types;
  HWND m_house_number = nullptr;
  int m_house_number_state = kNumberUnchecked;
  int m_title_id;
  bool m_suppress_city_close = false;
  HWND m_gps_indicator = nullptr;
  bool m_created_once = false;
  DeviceAddressEntryQuestions m_device_questions;
  AddressEntryQuestions* m_questions;
};

// The navigation controller's entry page (title 420): Finish, ShowOnMap and Cancel (back to the main menu).
class NavigMainPage final : public AddressEntryPage {
 public:
  static constexpr int kTitleId = 420;

  NavigMainPage(Onboard::IOnboardServerPtr server, CityRecordPtr* city, MapObjectHandlePtr* second,
                AddressObjectPtr* street, std::u16string* house_number_text, PositionQueryPtr* point,
                CountryRecordPtr* country, IPageController* controller, AddressEntryQuestions* questions = nullptr);

 protected:
  void CreateBottomControls() override;
  void SetFocusOrder() override;
  void EnableDestinationButtons(bool ready) override;
  void ApplyGpsState(int state) override;
};

// The tour controller's entry page (title 431): TakeOn (the destination becomes a tour point), CurrentPos, ShowOnMap
// and Cancel (back to the tour list).
class TourMainPage final : public AddressEntryPage {
 public:
  static constexpr int kTitleId = 431;

  TourMainPage(Onboard::IOnboardServerPtr server, CityRecordPtr* city, MapObjectHandlePtr* second,
               AddressObjectPtr* street, std::u16string* house_number_text, PositionQueryPtr* point,
               CountryRecordPtr* country, IPageController* controller, AddressEntryQuestions* questions = nullptr);

 protected:
  void CreateBottomControls() override;
  void SetFocusOrder() override;
  void EnableDestinationButtons(bool ready) override;
  void ApplyGpsState(int state) override;
};
