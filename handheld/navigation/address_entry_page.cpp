/*
 * Lets the user put a destination together from country, city, type, street and house number, or
 * take it from a list, the nearest points of interest, the vehicle's position or a point picked on
 * the map. The parts are written through the pointers of a record owned by the caller, and
 * choosing a country, city or type drops the street and point chosen before. Choices in the boxes
 * arrive through OnCommand, while the other sources fill the record and then call Refresh to bring
 * the boxes in line. GPS states are posted to the page's window, so that controls are changed on
 * its own thread. Two variants supply the bottom buttons, the focus order and the rules for
 * enabling them.
 */
#include "handheld/navigation/address_entry_page.h"

#include <cassert>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "handheld/address/house_numbers.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/shell_wrappers.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/mapviews/page_controller.h"
#include "handheld/navigation/destination_list_page.h"
#include "handheld/navigation/destination_resolve.h"
#include "handheld/navigation/nearest_poi_page.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/message_dialogs.h"
#include "handheld/toolkit/resource_instance.h"
#include "handheld/toolkit/wait_cursor.h"
#include "platform/controls/control_types.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/user/input.h"
#include "platform/user/user.h"
#include "platform/user/user_types.h"

namespace {

constexpr unsigned kCityStaticId = 586;
constexpr unsigned kCountryStaticId = 1214;
constexpr unsigned kTypeStaticId = 587;
constexpr unsigned kStreetStaticId = 588;
constexpr unsigned kHouseNumberStaticId = 592;
constexpr unsigned kDestinationStaticId = 593;
constexpr unsigned kPickedOnMapId = 1196;
constexpr unsigned kPersonalCaptionId = 1243;
constexpr int kRecentTitle = 103;
constexpr int kPersonalTitle = 521;
constexpr int kMapSpecificTitle = 525;
constexpr COLORREF kLabelColour = 0xFFFFFF;
constexpr COLORREF kTransparent = static_cast<COLORREF>(-1);
// A fix: the GpsStatus state at which the position can be used.
constexpr int kGpsFix = 2;
// The road element of a GpsData without one.
constexpr int32_t kNoElement = -1;

// The commands after which the page is left: a wait cursor still shown would stay over the next page.
bool LeavesPage(int id) {
  switch (id) {
    case AddressEntryPage::kTourCancelId:
    case AddressEntryPage::kNavigationCancelId:
    case AddressEntryPage::kTakeOnId:
    case AddressEntryPage::kFinishId:
    case AddressEntryPage::kShowOnMapId:
    case AddressEntryPage::kCurrentPositionId:
      return true;
    default:
      return false;
  }
}

// The area a road element lies in for its city: its level-2 area, else its level-1 area, else (maps whose street
// pieces lie directly in their town's area) its own area.
int32_t ElementCityArea(MapObjectHandle& element) {
  for (int32_t level : {2, 1}) {
    const int32_t area = element.AreaAncestor(level);
    if (area != -1) return area;
  }
  // An own area of 0 or below counts as none and becomes -1, the single value the caller has to
  // test for.
  const int32_t own = element.AreaId();
  return own > 0 ? own : -1;
}

// The first city FindCities gives for the name of `area` whose own area is `area`.
CityRecordPtr CityOfArea(RetrievalEngine::IRetrievalEngine& engine, int32_t area) {
  const std::u16string name = engine.GetAreaName(area);
  if (name.empty()) return {};
  // The search goes by name and can give several towns of the same name; the area id picks the
  // right one. Empty entries are passed over.
  for (CityIteratorPtr it = engine.FindCities(MapText(name), 0); it && it->IsValid(); it->Next()) {
    CityRecordPtr city = it->Current();
    if (city && city->AreaId() == area) return city;
  }
  return {};
}

// The first number of a side in decimal; empty when the side has none or it names no house.
std::u16string FirstHouseNumber(const HouseNumberArray& numbers) {
  if (numbers.empty() || !numbers.front().IsValid()) return {};
  std::u16string text;
  // Decimal digits are plain ASCII, so widening them one by one gives correct UTF-16.
  for (char c : std::to_string(numbers.front().number)) text += static_cast<char16_t>(c);
  return text;
}

}  // namespace

// No value means that the dialog was left without OK, and nothing is then saved. An empty label
// confirmed with OK is a value and is passed on.
std::optional<std::u16string> DeviceAddressEntryQuestions::AskLabel(HWND owner) {
  ValueDlg1 dialog(static_cast<int32_t>(kPersonalCaptionId), u"", u"PersonalDestDlg");
  if (dialog.DoModal(owner) != IDOK) return std::nullopt;
  return dialog.Text();
}

void DeviceAddressEntryQuestions::TellSaved(HWND owner) {
  DestSavedMsgBox box;
  box.DoModal(owner);
}

// The record's pointers belong to the caller and must outlive the page. City and street lists are
// handed the pointers to country and city, not the values of the moment. Without a questions
// object the page asks through its own device dialogs.
AddressEntryPage::AddressEntryPage(std::u16string_view section, int title_id, Onboard::IOnboardServerPtr server,
                                   EntryRecordMembers record, IPageController* controller,
                                   AddressEntryQuestions* questions)
    : PageWindow(section),
      m_server(std::move(server)),
      m_record(record),
      m_controller(controller),
      m_countries(m_server),
      m_cities(m_server, record.country),
      m_streets(m_server, record.city),
      m_type_source(m_server),
      m_types(m_type_source),
      m_title_id(title_id),
      m_questions(questions != nullptr ? questions : &m_device_questions) {
  // These five are dereferenced without a further test throughout the page, so a caller must
  // supply each of them, even if what it points to is still empty.
  assert(m_record.city && m_record.street && m_record.house_number_text && m_record.point && m_record.country);
  MessageMap& messages = Record().Messages();
  messages.Connect(WM_CREATE, this, &AddressEntryPage::OnCreate);
  messages.Connect(WM_COMMAND, this, &AddressEntryPage::OnCommand);
  messages.Connect(WM_SETFOCUS, this, &AddressEntryPage::OnSetFocus);
  messages.Connect(WM_ACTIVATE, this, &AddressEntryPage::OnActivate);
  messages.Connect(WM_KEYDOWN, this, &AddressEntryPage::OnKeyDown);
  messages.Connect(WM_CLOSE, this, &AddressEntryPage::OnClose);
  messages.Connect(kGpsStateMessage, this, &AddressEntryPage::OnGpsStateMessage);
  // Connected last, when the message handlers are in place. A state may arrive from here on,
  // before the window exists; OnGpsState drops it then, and OnCreate asks for the current state
  // itself.
  GpsStatus::Instance().Connect(this, &AddressEntryPage::OnGpsState);
}

AddressEntryPage::~AddressEntryPage() {
  // First: a state emitted on the dispatch thread must not reach a page half gone.
  GpsStatus::Instance().DisconnectReceiver(this);
  // Another page may have registered its own indicator in the meantime, so the entry is cleared
  // only while it is still this page's.
  if (GpsStatus::Instance().GetIndicatorWindow() == m_gps_indicator) GpsStatus::Instance().SetIndicatorWindow(nullptr);
}

// Ids with a button object go through the page's own button handling, the rest through their
// window. An id with neither is passed over, so shared code may name a control that one of the
// variants does not create.
void AddressEntryPage::Enable(int id, bool enable) {
  if (FindButton(id) != nullptr) {
    EnableControl(id, enable);
    return;
  }
  if (HWND control = ControlWindow(id)) EnableWindow(control, enable ? TRUE : FALSE);
}

int AddressEntryPage::BoxCount(int id) const {
  HWND box = ControlWindow(id);
  return box ? static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0)) : 0;
}

// A missing box answers CB_ERR, like a box without a selection, so callers need the one test for
// an index of 0 or more.
int AddressEntryPage::BoxSelection(int id) const {
  HWND box = ControlWindow(id);
  return box ? static_cast<int>(SendMessageW(box, CB_GETCURSEL, 0, 0)) : CB_ERR;
}

// A city is enough, without street or number. A point also counts by itself.
bool AddressEntryPage::IsDestinationComplete() const {
  return static_cast<bool>(*m_record.city) || static_cast<bool>(*m_record.point);
}

// Runs on the window message, not in the constructor, so the virtual calls below reach the
// variant's own versions. Countries are filled before the city is set, and the bottom buttons
// exist before the focus order and the enabling rules use them.
void AddressEntryPage::OnCreate(WPARAM, LPARAM, LRESULT*, bool*) {
  CreateStatic(u"CityStatic", static_cast<int>(kCityStaticId), kLabelColour, kTransparent, 0);
  HWND city_box = CreateControl(u"CityCb", kCityBoxId, true, false, 0, 0);
  CreateStatic(u"CountryStatic", static_cast<int>(kCountryStaticId), kLabelColour, kTransparent, 0);
  HWND country_box = CreateControl(u"CountryCb", kCountryBoxId, true, false, 0, 0);
  m_countries.SetWindows(country_box, ControlWindow(static_cast<int>(kCityStaticId)));
  m_cities.SetComboBox(city_box);
  m_countries.Fill();
  CountryRecordPtr country;
  if (m_countries.HasEntries()) {
    m_countries.AddToBox();
    // The last known country, chosen by the fill before the box had entries.
    if (m_countries.GetAt(m_countries.Selected(), country)) *m_record.country = country;
  } else {
    Enable(static_cast<int>(kCountryStaticId), false);
    Enable(kCountryBoxId, false);
  }
  // Code 0 stands for no known country. This follows the filling of the box, since an entry must
  // be there before it can be chosen.
  m_countries.Select(*m_record.country ? (*m_record.country)->CountryCode() : 0);
  if (country_box) SendMessageW(country_box, kComboSetReadOnly, 1, 0);

  CreateStatic(u"TypeStatic", static_cast<int>(kTypeStaticId), kLabelColour, kTransparent, 0);
  HWND type_box = CreateControl(u"TypeCb", kTypeBoxId, true, false, 0, 0);
  m_types.SetComboBox(type_box);
  m_types.Load();
  m_types.FillBox(0);
  if (type_box) SendMessageW(type_box, kComboSetReadOnly, 1, 0);

  CreateStatic(u"StreetStatic", static_cast<int>(kStreetStaticId), kLabelColour, kTransparent, 0);
  HWND street_box = CreateControl(u"StreetCb", kStreetBoxId, true, false, 0, 0);
  if (street_box) EnableWindow(street_box, FALSE);
  CreateStatic(u"HNumStatic", static_cast<int>(kHouseNumberStaticId), kLabelColour, kTransparent, 0);
  m_house_number = CreateControl(u"HNum", kHouseNumberId, true, false, 0, 0);
  m_streets.SetWindows(street_box, m_house_number);

  CreateControl(u"Recent", kRecentId, true, false, 0, 0);
  CreateControl(u"Personal", kPersonalId, true, false, 0, 0);
  CreateControl(u"MapSpec", kMapSpecificId, true, false, 0, 0);
  CreateControl(u"SaveAs", kSaveAsId, true, false, 0, 0);
  CreateControl(u"ExtContact", kContactId, true, false, 0, 0);
  CreateControl(u"NearestPOI", kNearestPoiId, true, false, 0, 0);
  EnableListButtons();
  // Stays off until UpdateSaveAs finds a complete destination, which happens after a notification
  // of the city or street box.
  Enable(kSaveAsId, false);
  // The nearest points are searched around the vehicle: only with a fix (ApplyGpsState).
  Enable(kNearestPoiId, false);

  m_gps_indicator = CreateGpsIndicator();
  GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
  CreateLogoBox();

  // The city must be in the box before CitySelected runs, because that method empties the record's
  // city and reads it back from the box selection. TypeSelected then fills the streets for the
  // chosen type, and the record's street and point are empty afterwards.
  m_cities.SetCity(*m_record.city);
  if (*m_record.city) CitySelected();
  TypeSelected();

  CreateStatic(u"Ziel", static_cast<int>(kDestinationStaticId), kLabelColour, kTransparent, 0);
  CreateBottomControls();
  SetFocusOrder();
  EnableDestinationButtons(static_cast<bool>(*m_record.city));
  // Applies the state known at this moment. Later ones arrive as kGpsStateMessage.
  ApplyGpsState(GpsStatus::Instance().GetState());
  // Done for the first creation of the window only; later activations repeat the call in
  // OnActivate.
  if (!m_created_once) {
    m_created_once = true;
    HWND foreground = GetForegroundWindow();
    SetShellFullScreen(foreground ? foreground : GetHwnd(), false);
  }
}

void AddressEntryPage::EnableListButtons() {
  if (m_controller == nullptr) return;
  Enable(kRecentId, m_controller->HasRecent());
  Enable(kPersonalId, m_controller->HasPersonal());
  Enable(kMapSpecificId, m_controller->HasMapSpecific(MapSpecificIniPath()));
}

// The first dataset marked as current gives the folder: a folder \Maps\South leads to
// \Maps\South\data.ini. Without a server or a current dataset the bare name at the root is
// answered.
std::u16string AddressEntryPage::MapSpecificIniPath() const {
  server::MapDatasetListPtr datasets = m_server ? m_server->GetDatasetList() : server::MapDatasetListPtr();
  if (datasets) {
    for (const server::MapDatasetPtr& dataset : *datasets) {
      if (dataset && dataset->IsCurrent()) return dataset->GetFolder() + u"\\data.ini";
    }
  }
  return u"\\data.ini";
}

void AddressEntryPage::UpdateSaveAs() { Enable(kSaveAsId, IsDestinationComplete()); }

void AddressEntryPage::OpenDropDownWhenFilled(int id) {
  if (BoxCount(id) > 0) SendMessageW(ControlWindow(id), CB_SHOWDROPDOWN, TRUE, 0);
}

// The selected index of the box is used as the index into m_types, so the two must keep the same
// order. Without a selection the streets keep the type they had.
void AddressEntryPage::CopySelectedType() {
  const int selection = BoxSelection(kTypeBoxId);
  PoiTypeRecord type;
  if (selection >= 0 && m_types.GetAt(static_cast<size_t>(selection), type)) m_streets.SetType(type);
}

void AddressEntryPage::OnCommand(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  const int id = LOWORD(w_param);
  const WORD code = HIWORD(w_param);
  if (LeavesPage(id) && GetCursor() == LoadCursorW(nullptr, MAKEINTRESOURCEW(kIdcWait))) SetCursor(nullptr);
  // A request to move the focus, not a box notification, so it is dealt with before the switch.
  // Leaving the city box this way also takes over the city selected there.
  if (code == kFocusAdvance) {
    MoveFocus(id);
    if (id == kCityBoxId) CitySelected();
    return;
  }
  switch (id) {
    case kCityBoxId:
      switch (code) {
        case CBN_EDITCHANGE: m_cities.OnEditChange(); break;
        case CBN_SELENDOK:
          CitySelected();
          OpenDropDownWhenFilled(kStreetBoxId);
          break;
        case CBN_SELCHANGE: m_cities.OnSelChange(); break;
        case CBN_SETFOCUS: SetFocusId(kCityBoxId); break;
        // Closing the list without a choice still leads to a city, namely the first of the list;
        // see CityListClosed.
        case CBN_SELENDCANCEL: CityListClosed(); break;
        default: break;
      }
      // Follows whichever notification came, since several of them can change the record's city
      // and with it whether there is something to save.
      UpdateSaveAs();
      break;
    case kStreetBoxId:
      switch (code) {
        case CBN_EDITCHANGE: m_streets.OnEditChange(); break;
        case CBN_SELENDOK: StreetSelected(); break;
        case CBN_SELCHANGE: m_streets.OnSelChange(); break;
        case CBN_SETFOCUS: SetFocusId(kStreetBoxId); break;
        default: break;
      }
      UpdateSaveAs();
      break;
    case kHouseNumberId:
      if (code == EN_CHANGE) {
        *m_record.house_number_text = ReadBoxText(m_house_number);
        CheckHouseNumber();
      }
      break;
    case kTypeBoxId:
      if (code == CBN_SELENDOK) {
        TypeSelected();
        OpenDropDownWhenFilled(kStreetBoxId);
      } else if (code == CBN_SELCHANGE) {
        m_types.OnSelChange();
      } else if (code == CBN_SETFOCUS) {
        SetFocusId(kStreetBoxId);
      }
      break;
    case kCountryBoxId:
      if (code == CBN_SELENDOK) CountrySelected();
      break;
    case kRecentId: RunList(u"Recent", kRecentTitle, {}); break;
    case kPersonalId: RunList(u"Personal", kPersonalTitle, PersonalIniPath()); break;
    case kMapSpecificId: RunList(u"MapSpecific", kMapSpecificTitle, MapSpecificIniPath()); break;
    case kSaveAsId: SaveAsPersonal(); break;
    case kNearestPoiId: RunNearestPoi(); break;
    case kContactId:
      // The street box may be disabled at this point, and a disabled window cannot take the focus,
      // so it is enabled first.
      Enable(kStreetBoxId, true);
      SetFocus(ControlWindow(kStreetBoxId));
      if (m_controller) m_controller->SwitchPage(kContactCommand, GetHwnd());
      break;
    case kCurrentPositionId:
      // The flag must go before UseCurrentPosition, whose Refresh would otherwise still treat the
      // destination as picked on the map.
      ClearMapDestinationFlag();
      Enable(kStreetBoxId, true);
      SetFocus(ControlWindow(kStreetBoxId));
      UseCurrentPosition();
      break;
    case kFinishId:
      if (m_controller) m_controller->SwitchPage(kFinishCommand, GetHwnd());
      break;
    case kTakeOnId:
      if (m_controller) m_controller->SwitchPage(kTakeOnCommand, GetHwnd());
      break;
    case kShowOnMapId:
      if (m_controller) m_controller->SwitchPage(kShowOnMapCommand, GetHwnd());
      break;
    case kTourCancelId:
      // A point picked on the map but not yet taken over is dropped with the cancel; otherwise the
      // next activation of the page would apply it.
      ClearMapDestinationFlag();
      if (m_controller) m_controller->SwitchPage(kTourCancelCommand, GetHwnd());
      break;
    case kNavigationCancelId:
      ClearMapDestinationFlag();
      if (m_controller) m_controller->Hide(false);
      break;
    default: break;
  }
}

// If the selection gives no country the old one stays, but city, street and point are dropped in
// either case.
void AddressEntryPage::CountrySelected() {
  const int selection = BoxSelection(kCountryBoxId);
  CountryRecordPtr country;
  if (selection >= 0 && m_countries.GetAt(static_cast<size_t>(selection), country)) {
    *m_record.country = country;
    m_countries.Select(country->CountryCode());
  }
  *m_record.city = CityRecordPtr();
  m_cities.Reset();
  m_streets.Reset();
  if (HWND box = ControlWindow(kStreetBoxId)) SendMessageW(box, CB_RESETCONTENT, 0, 0);
  if (HWND box = ControlWindow(kCityBoxId)) {
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    SetWindowTextW(box, u"");
  }
  // The city box is empty now, so this finds no selection. It clears street and point, loads the
  // types without a city and updates the buttons.
  CitySelected();
}

// The box decides, not the record: the record's city, street and point are emptied first, and the
// city is set again only from a valid selection. Callers that know the city must therefore put it
// into the box beforehand.
void AddressEntryPage::CitySelected() {
  WaitCursor wait;
  *m_record.street = AddressObjectPtr();
  *m_record.city = CityRecordPtr();
  *m_record.point = PositionQueryPtr();
  // The filter -1 means no city. With a city it is that city's area id.
  int32_t filter = -1;
  const int selection = BoxSelection(kCityBoxId);
  CityRecordPtr city;
  if (selection >= 0 && m_cities.GetAt(static_cast<size_t>(selection), city)) {
    *m_record.city = city;
    filter = city->AreaId();
  }
  // The types depend on the city and the streets on the type, so the order is fixed: reload the
  // types, hand the selected one to the streets, then fill them.
  m_types.RefreshForCity(filter);
  CopySelectedType();
  m_streets.Refill();
  wait.Restore();
  EnableDestinationButtons(static_cast<bool>(*m_record.city));
  // A city chosen here takes the place of a point picked on the map, which must not be applied
  // later.
  ClearMapDestinationFlag();
}

void AddressEntryPage::CityListClosed() {
  // Set by UseCurrentPosition and good for one closing of the list. Without it, that closing would
  // put the list's city over the one found for the vehicle.
  if (m_suppress_city_close) {
    m_suppress_city_close = false;
    return;
  }
  if (BoxCount(kCityBoxId) <= 0) return;
  // With entries but no selection the first entry is taken. Setting the selection by message sends
  // no notification to the page, so CitySelected is called explicitly.
  if (BoxSelection(kCityBoxId) < 0) SendMessageW(ControlWindow(kCityBoxId), CB_SETCURSEL, 0, 0);
  CitySelected();
  OpenDropDownWhenFilled(kStreetBoxId);
  UpdateSaveAs();
}

void AddressEntryPage::TypeSelected() {
  *m_record.point = PositionQueryPtr();
  *m_record.street = AddressObjectPtr();
  CopySelectedType();
  m_streets.Refill();
  // Street and point are gone but the city stays, and a city alone is a usable destination.
  EnableDestinationButtons(static_cast<bool>(*m_record.city));
}

void AddressEntryPage::StreetSelected() {
  const int selection = BoxSelection(kStreetBoxId);
  GeoMoleculePtr street;
  // An index alone is not enough: the street list must have a search behind it or the record a
  // street already, and the lookup must then succeed.
  const bool chosen = selection >= 0 && (m_streets.HasSearch() || *m_record.street) &&
                      m_streets.GetAt(static_cast<size_t>(selection), street);
  if (chosen) {
    *m_record.street = MakeAddressObject(street);
    EnableDestinationButtons(true);
    // The number field is usable just for streets that have house numbers, and the focus then goes
    // straight to it so that the user can type on.
    const bool numbers = street->HasHouseNumbers();
    Enable(kHouseNumberId, numbers);
    if (numbers && m_house_number) SetFocus(m_house_number);
  } else {
    EnableDestinationButtons(static_cast<bool>(*m_record.city));
    Enable(kHouseNumberId, false);
  }
  ClearMapDestinationFlag();
  // A number typed earlier stays in the record, so it is checked against the newly chosen street
  // at once.
  CheckHouseNumber();
}

void AddressEntryPage::ReturnOnStreetBox() {
  // Nothing happens when the box is empty or has a selection already. Otherwise the first street
  // is taken as if the user had chosen it.
  if (BoxCount(kStreetBoxId) <= 0 || BoxSelection(kStreetBoxId) >= 0) return;
  SendMessageW(ControlWindow(kStreetBoxId), CB_SETCURSEL, 0, 0);
  StreetSelected();
  UpdateSaveAs();
}

// Without a street or a text the state is unchecked and the normal colour applies. A text that
// does not parse as a number counts as not found, just like a number the street lacks.
void AddressEntryPage::CheckHouseNumber() {
  int state = kNumberUnchecked;
  GeoMoleculePtr street = AddressMolecule(*m_record.street);
  if (street && !m_record.house_number_text->empty()) {
    HouseNumber number;
    const bool parsed = server::ParseHouseNumber(*m_record.house_number_text, number) > 0 && number.IsValid();
    state = parsed && street->HasHouseNumber(number) ? kNumberFound : kNumberNotFound;
  }
  const COLORREF colour = state == kNumberNotFound ? kNumberNotFoundColour : kNumberColour;
  // Every checked text is logged with the colour it leaves, not only a change: "1" and then "12" both find their
  // number, and a test of the typed "12" would otherwise see the line of "1".
  if (state != kNumberUnchecked) {
    char colour_text[32];
    std::snprintf(colour_text, sizeof colour_text, ", colour 0x%06X", static_cast<unsigned>(colour));
    OutputDebugStringW((u"house number: " + *m_record.house_number_text +
                        (state == kNumberFound ? u" found" : u" not found") + platform::Utf8ToUtf16(colour_text))
                           .c_str());
  }
  // The field is recoloured and redrawn on a change of state only, so typing "1" and then "12",
  // both found, causes one redraw at most.
  if (state == m_house_number_state) return;
  m_house_number_state = state;
  if (!m_house_number) return;
  SendMessageW(m_house_number, kSetTextColour, colour, 0);
  InvalidateRect(m_house_number, nullptr, TRUE);
}

void AddressEntryPage::RunList(const char16_t* list_name, int32_t title_id, const std::u16string& ini_path) {
  Enable(kStreetBoxId, true);
  SetFocus(ControlWindow(kStreetBoxId));
  ShowWindow(GetHwnd(), SW_HIDE);
  auto page = std::make_unique<AddressPage>(m_server, m_controller ? &m_controller->PickedDestination() : nullptr,
                                            list_name, title_id, m_title_id, ini_path);
  // Points to the list page while it runs, so that ActivateChild can pass an activation on to it.
  // It is cleared right after the modal run, before the page object goes out of scope.
  m_list_page = page.get();
  RunPageModal(*page);
  m_list_page = nullptr;
  ShowWindow(GetHwnd(), SW_SHOW);
  // A city in the list page means that an entry was chosen; its parts then replace the record as a
  // whole. Without one the record is untouched, and the focus goes to the city box if there is
  // still no destination.
  if (page->City()) {
    *m_record.country = page->Country();
    *m_record.city = page->City();
    *m_record.street = MakeAddressObject(page->Street());
    *m_record.house_number_text = page->HouseNumberText();
    *m_record.point = page->Point();
    Refresh();
  } else if (!IsDestinationComplete()) {
    SetFocus(ControlWindow(kCityBoxId));
  }
}

void AddressEntryPage::RunNearestPoi() {
  ShowWindow(GetHwnd(), SW_HIDE);
  // The page gets the type list of this page and the current position, which is null without a
  // controller.
  auto page = std::make_unique<NearestPOIPage>(m_server, m_types, m_controller ? m_controller->GetGpsData() : nullptr);
  m_list_page = page.get();
  RunPageModal(*page);
  m_list_page = nullptr;
  ShowWindow(GetHwnd(), SW_SHOW);
  // Without a town for the point the destination stays as it was.
  if (!page->HasResult()) return;
  ClearMapDestinationFlag();
  *m_record.country = page->ResultCountry();
  *m_record.city = page->ResultCity();
  *m_record.street = MakeAddressObject(page->ResultPoi());
  // Number and point belong to the earlier destination. With the point left in place, Refresh
  // would show the result as picked on the map and not as the chosen point of interest.
  m_record.house_number_text->clear();
  *m_record.point = PositionQueryPtr();
  Refresh();
}

void AddressEntryPage::SaveAsPersonal() {
  // The dialog comes before anything is changed, so a cancel leaves both the stored list and the
  // buttons as they were.
  const std::optional<std::u16string> label = m_questions->AskLabel(GetHwnd());
  if (!label) return;
  if (m_controller) m_controller->SaveDestination(u"Personal", kMaxPersonalDestinations, label->c_str());
  m_questions->TellSaved(GetHwnd());
  Enable(kPersonalId, true);
}

bool AddressEntryPage::ActivateChild() {
  // Applies while a list or nearest-point page is running and visible. False tells the caller that
  // the activation was for this page itself.
  if (m_list_page == nullptr || !IsWindowVisible(m_list_page->GetHwnd())) return false;
  SendMessageW(m_list_page->GetHwnd(), WM_ACTIVATE, 0x10001, reinterpret_cast<LPARAM>(GetForegroundWindow()));
  SetForegroundWindow(m_list_page->GetHwnd());
  return true;
}

void AddressEntryPage::ClearMapDestinationFlag() {
  if (m_controller != nullptr) m_controller->PickedDestination().ClearSetFlag();
}

bool AddressEntryPage::MapDestinationPending() {
  return m_controller != nullptr && m_controller->PickedDestination().IsSet();
}

void AddressEntryPage::ApplyMapDestination() {
  RouteEnginePtr engine = m_server ? m_server->QueryRetrievalEngine() : RouteEnginePtr();
  if (!engine) return;
  std::u16string city_name;
  PositionQueryPtr point;
  if (m_controller != nullptr) {
    MapDestination& destination = m_controller->PickedDestination();
    // Name and point are copied under the destination's lock, so that they belong to the same
    // pick, and the lock is released before the engine is searched.
    CountedLockGuard guard(destination.lock);
    city_name.assign(destination.city.begin(), destination.city.end());
    point = destination.route_point;
  }
  if (city_name.empty() || !point) return;
  MapObjectHandlePtr object = engine->GetObjectByKey(point->SingleElementId());
  if (!object) return;
  for (CityIteratorPtr it = engine->FindCities(MapText(city_name), 0); it && it->IsValid(); it->Next()) {
    CityRecordPtr city = it->Current();
    // A candidate whose name has another length is passed over: for "Neustadt" a longer "Neustadt
    // Nord" does not count. Towns of the same name are told apart by the areas below.
    if (!city || city->WideName().size() != city_name.size()) continue;
    // The object's areas of level 1, 2 and 0, and its own area: on maps whose street pieces lie directly in their
    // town's area that is the town.
    bool inside = object->AreaId() == city->AreaId();
    for (int32_t level : {1, 2, 0}) inside = inside || object->AreaAncestor(level) == city->AreaId();
    if (!inside) continue;
    *m_record.city = city;
    // The country is taken from the place object of the city found. If there is no such object,
    // the record keeps its country.
    if (MapObjectHandlePtr area = engine->GetObjectByKey(city->PlaceId())) {
      *m_record.country =
          engine->GetCountryRecord(area->Country(), static_cast<uint16_t>(m_server->GetLanguage()));
    }
    *m_record.street = AddressObjectPtr();
    m_record.house_number_text->clear();
    *m_record.point = point;
    // The point is set by now, so Refresh takes its branch for picked points. The first matching
    // town ends the search; without a match the record stays as it was.
    Refresh();
    return;
  }
}

// Shows the record in the boxes, and the order of the branches is a ranking: a picked point first,
// then a street with its city, then a city alone. Without a city none of the three applies.
void AddressEntryPage::Refresh() {
  WaitCursor wait;
  const bool picked = MapDestinationPending() || *m_record.point;
  if (picked && *m_record.city) {
    m_cities.SetCity(*m_record.city);
    if (HWND box = ControlWindow(kStreetBoxId)) {
      SetWindowTextW(box, LoadResourceString(kPickedOnMapId, 128).c_str());
    }
    if (m_house_number) SetWindowTextW(m_house_number, m_record.house_number_text->c_str());
    // A picked point has no street to choose, so the box shows a fixed text and is locked together
    // with the number field, while the destination buttons are on.
    Enable(kStreetBoxId, false);
    Enable(kHouseNumberId, false);
    EnableDestinationButtons(true);
  } else if (*m_record.street && *m_record.city) {
    m_cities.SetCity(*m_record.city);
    m_streets.SetStreet(AddressMolecule(*m_record.street));
    *m_record.point = PositionQueryPtr();
    // Enabled before it gets the focus, which a disabled box would not take.
    Enable(kStreetBoxId, true);
    SetFocus(ControlWindow(kStreetBoxId));
    // The street and number of the record survive the street's own selection handling.
    const std::u16string number = *m_record.house_number_text;
    StreetSelected();
    *m_record.house_number_text = number;
    if (m_house_number) SetWindowTextW(m_house_number, number.c_str());
    CheckHouseNumber();
    EnableDestinationButtons(static_cast<bool>(*m_record.city));
  } else if (*m_record.city) {
    Enable(kStreetBoxId, false);
    m_cities.SetCity(*m_record.city);
    CitySelected();
  }
  if (*m_record.country) m_countries.Select((*m_record.country)->CountryCode());
  // Tested again here because CitySelected may have emptied the city when the box gave no
  // selection.
  if (*m_record.city) {
    m_types.RefreshForCity((*m_record.city)->AreaId());
    CopySelectedType();
  }
}

void AddressEntryPage::Clear() {
  *m_record.city = CityRecordPtr();
  m_cities.Reset();
  m_streets.Reset();
  for (int id : {kStreetBoxId, kCityBoxId}) {
    if (HWND box = ControlWindow(id)) {
      SendMessageW(box, CB_RESETCONTENT, 0, 0);
      SetWindowTextW(box, u"");
    }
  }
  if (m_house_number) SetWindowTextW(m_house_number, u"");
  SetFocus(ControlWindow(kCityBoxId));
  EnableDestinationButtons(false);
  // The filter -1 loads the types without a city.
  m_types.RefreshForCity(-1);
  ClearMapDestinationFlag();
}

// Leads from the vehicle's road element to its area, from there to the city, and then to the
// street and a house number. Each step needs the one before: if no city is found, the record is
// left without city, street and number, and if no street is found, the city still counts.
void AddressEntryPage::UseCurrentPosition() {
  m_suppress_city_close = true;
  *m_record.city = CityRecordPtr();
  *m_record.street = AddressObjectPtr();
  m_record.house_number_text->clear();
  RouteEnginePtr engine = m_server ? m_server->QueryRetrievalEngine() : RouteEnginePtr();
  const GpsData* fix = m_controller ? m_controller->GetGpsData() : nullptr;
  const int32_t key = fix ? fix->segment_id : kNoElement;
  MapObjectHandlePtr element = (engine && key != kNoElement) ? engine->GetObjectByKey(key) : MapObjectHandlePtr();
  const int32_t area = element ? ElementCityArea(*element) : -1;
  if (area != -1) {
    if (CityRecordPtr city = CityOfArea(*engine, area)) {
      *m_record.city = city;
      const std::u16string name = element->NameText();
      // Just the part before the first slash is used: "Main Street/B4" becomes "Main Street".
      // Without a slash, find answers npos and substr keeps the whole name.
      const std::u16string street_name = name.substr(0, name.find(u'/'));
      GeoMoleculePtr street = engine->GetGeoMoleculeByKey(key, MapText(street_name), 0);
      if (street) {
        *m_record.street = MakeAddressObject(street);
        HouseNumberInfo info;
        if (street->HasHouseNumbers() && element->GetHouseNumbers(info)) {
          // The right side's first number is preferred and the left side's is the fallback. The
          // text stays empty if neither side names a house.
          std::u16string text = FirstHouseNumber(info.right);
          if (text.empty()) text = FirstHouseNumber(info.left);
          *m_record.house_number_text = text;
        }
      }
    }
  }
  Refresh();
}

void AddressEntryPage::OnActivate(WPARAM w_param, LPARAM, LRESULT*, bool* handled) {
  const WORD state = LOWORD(w_param);
  if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
    // When a list page is open on top, the activation goes to it and counts as handled. The steps
    // below still run for this page.
    if (ActivateChild()) *handled = true;
    EnableListButtons();
    // This is how a point picked on the map gets into the record: the map sets the flag, and the
    // page takes it over when it becomes active again.
    if (MapDestinationPending()) ApplyMapDestination();
    HWND foreground = GetForegroundWindow();
    SetShellFullScreen(foreground ? foreground : GetHwnd(), false);
    std::string line = "page: ";
    for (char16_t c : Name()) line += static_cast<char>(c);
    OutputDebugStringA((line + " shown").c_str());
  }
  if (state == WA_ACTIVE) GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
}

void AddressEntryPage::OnKeyDown(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (w_param != VK_RETURN) return;
  // Return in the city box does the same as closing its list, and in the street box it takes the
  // first street if none is selected.
  if (GetFocusId() == kCityBoxId) CityListClosed();
  else if (GetFocusId() == kStreetBoxId) ReturnOnStreetBox();
}

void AddressEntryPage::OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*) {
  // The page window itself has no use for the focus and passes it on to the control that the focus
  // list names as current.
  if (HWND control = ControlWindow(GetFocusId())) SetFocus(control);
}

void AddressEntryPage::OnClose(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  // The page is only hidden by its controller; a close request leaves it open.
  *result = 0;
  *handled = true;
}

// May run on the dispatch thread, so it touches no control and merely posts the state to the
// window. A state that comes before the window exists is dropped.
void AddressEntryPage::OnGpsState(int state) {
  HWND window = GetHwnd();
  if (window) PostMessageW(window, kGpsStateMessage, static_cast<WPARAM>(state), 0);
}

void AddressEntryPage::OnGpsStateMessage(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  ApplyGpsState(static_cast<int>(w_param));
}

// ---- the navigation variant ----

NavigMainPage::NavigMainPage(Onboard::IOnboardServerPtr server, CityRecordPtr* city, MapObjectHandlePtr* second,
                             AddressObjectPtr* street, std::u16string* house_number_text, PositionQueryPtr* point,
                             CountryRecordPtr* country, IPageController* controller, AddressEntryQuestions* questions)
    : AddressEntryPage(u"NavigMainPage", kTitleId, std::move(server),
                       EntryRecordMembers{city, second, street, house_number_text, point, country}, controller,
                       questions) {}

void NavigMainPage::CreateBottomControls() {
  CreateControl(u"Finish", kFinishId, true, false, 0, 0);
  CreateControl(u"ShowOnMap", kShowOnMapId, true, false, 0, 0);
  CreateControl(u"Cancel", kNavigationCancelId, true, false, 0, 0);
}

void NavigMainPage::SetFocusOrder() {
  FocusList() = {kCountryBoxId, kCityBoxId, kTypeBoxId,   kStreetBoxId, kHouseNumberId, kFinishId,  kShowOnMapId,
                 kSaveAsId,     kNavigationCancelId, kNearestPoiId, kContactId, kPersonalId, kRecentId};
  // The city box is where the user starts, although the country comes before it in the order.
  SetFocusId(kCityBoxId);
}

// Both buttons need a destination and nothing else, so they are switched together.
void NavigMainPage::EnableDestinationButtons(bool ready) {
  Enable(kFinishId, ready);
  Enable(kShowOnMapId, ready);
}

// The position can be used from state 2 on; in state 1 the nearest-point button is off, while
// Finish still follows the destination alone. The finish rule does not depend on the GPS state in
// either branch.
void NavigMainPage::ApplyGpsState(int state) {
  if (state < kGpsFix) {
    Enable(kCurrentPositionId, false);
    Enable(kFinishId, IsDestinationComplete());
  } else {
    EnableDestinationButtons(IsDestinationComplete());
    Enable(kCurrentPositionId, true);
  }
  Enable(kNearestPoiId, state >= kGpsFix);
}

// ---- the tour variant ----

TourMainPage::TourMainPage(Onboard::IOnboardServerPtr server, CityRecordPtr* city, MapObjectHandlePtr* second,
                           AddressObjectPtr* street, std::u16string* house_number_text, PositionQueryPtr* point,
                           CountryRecordPtr* country, IPageController* controller, AddressEntryQuestions* questions)
    : AddressEntryPage(u"TourMainPage", kTitleId, std::move(server),
                       EntryRecordMembers{city, second, street, house_number_text, point, country}, controller,
                       questions) {}

void TourMainPage::CreateBottomControls() {
  CreateControl(u"TakeOn", kTakeOnId, true, false, 0, 0);
  CreateControl(u"CurrentPos", kCurrentPositionId, true, false, 0, 0);
  CreateControl(u"ShowOnMap", kShowOnMapId, true, false, 0, 0);
  CreateControl(u"Cancel", kTourCancelId, true, false, 0, 0);
}

void TourMainPage::SetFocusOrder() {
  FocusList() = {kCountryBoxId, kCityBoxId,    kTypeBoxId,    kStreetBoxId, kHouseNumberId,
                 kTakeOnId,     kShowOnMapId,  kCurrentPositionId, kTourCancelId, kRecentId,
                 kPersonalId,   kContactId,    kSaveAsId,     kNearestPoiId};
  SetFocusId(kCityBoxId);
}

// Besides the two buttons that need a destination, this sets the button for the current position
// from the GPS state, whatever `ready` says.
void TourMainPage::EnableDestinationButtons(bool ready) {
  Enable(kCurrentPositionId, GpsStatus::Instance().GetState() == kGpsFix);
  Enable(kTakeOnId, ready);
  Enable(kShowOnMapId, ready);
}

// Just the two functions that start from the vehicle's position depend on the state. The buttons
// that need a destination are left as they are.
void TourMainPage::ApplyGpsState(int state) {
  Enable(kCurrentPositionId, state >= kGpsFix);
  Enable(kNearestPoiId, state >= kGpsFix);
}
