// The place search of the map view (place_search_dialog.h).
#include "desktop/shell/place_search_dialog.h"

#include <algorithm>

#include "desktop/controls/ui_resources.h"
#include "desktop/resources/map_view_resources.h"
#include "desktop/resources/place_search_resources.h"
#include "desktop/shell/form_view.h"
#include "platform/mfc/htmlhelp.h"

namespace dr = desktop_resources;

namespace {

// The dialog and its static texts share this colour through one brush, so transparent label text
// blends into the window.
constexpr COLORREF kBackground = RGB(75, 105, 146);
// Area levels of a place's chain: district, town, county, state, country.
constexpr int32_t kDistrictLevel = 1;
constexpr int32_t kTownLevel = 2;
constexpr int32_t kCountyLevel = 3;
constexpr int32_t kStateLevel = 8;
constexpr int32_t kCountryLevel = 10;
// The type range of the objects that place a postal code (the engine's first place types).
constexpr int32_t kPlaceFirstType = 1001;
constexpr int32_t kPlaceTypeEnd = 1080;

// One row of the layout: the control and its place in pixels of the dialog's client area, as
// MoveWindow takes it.
struct Placement {
  int id;
  int x, y, width, height;  // width 0: the control keeps its size
};
constexpr Placement kPlacements[] = {
    {dr::kIdcSearchCountryLabel, 27, 19, 0, 0},   {dr::kIdcSearchCountry, 27, 33, 220, 122},
    {dr::kIdcSearchTownLabel, 27, 70, 0, 0},      {dr::kIdcSearchTown, 27, 84, 220, 122},
    {dr::kIdcSearchDetailsLabel, 27, 128, 0, 0},  {dr::kIdcSearchStreetMode, 278, 18, 0, 0},
    {dr::kIdcSearchStreet, 297, 33, 220, 122},    {dr::kIdcSearchNumberLabel, 410, 66, 0, 0},
    {dr::kIdcSearchNumberPicture, 440, 63, 15, 15}, {dr::kIdcSearchNumber, 461, 60, 56, 22},
    {dr::kIdcSearchPoiMode, 278, 128, 0, 0},      {dr::kIdcSearchCategory, 297, 143, 220, 122},
    {dr::kIdcSearchNameLabel, 299, 176, 0, 0},    {dr::kIdcSearchPoiName, 297, 190, 220, 122},
    {dr::kIdcSearchShow, 60, 275, 140, 28},       {dr::kIdcSearchRoutePoint, 210, 275, 140, 28},
    {dr::kIdcSearchClose, 360, 275, 140, 28},
};

// Gives the name of the area at the given level of the object's chain. A null object and an object
// without an area at that level (-1) both give an empty text, so callers can test the result with
// empty() alone.
std::string AreaName(const EngineAccess& source, const MapObjectHandlePtr& object, int32_t level) {
  if (!object) return {};
  const int32_t area = object->AreaAncestor(level);
  return area != -1 ? source.LookupTextByKey(area) : std::string();
}

}  // namespace

// The town, street, category and POI name entries have no line here: they report a choice through
// OnCommand with their own code. The country list sends the ordinary combo box notification
// instead.
BEGIN_MESSAGE_MAP(PlaceSearchDialog, CDialog)
  ON_CBN_SELENDOK(dr::kIdcSearchCountry, OnCountryChosen)
  ON_BN_CLICKED(dr::kIdcSearchStreetMode, OnModeChosen)
  ON_BN_CLICKED(dr::kIdcSearchPoiMode, OnModeChosen)
  ON_EN_UPDATE(dr::kIdcSearchNumber, OnNumberUpdate)
  ON_BN_CLICKED(dr::kIdcSearchShow, OnShow)
  ON_BN_CLICKED(dr::kIdcSearchRoutePoint, OnRoutePoint)
  ON_BN_CLICKED(dr::kIdcSearchClose, OnClose)
  ON_WM_HELPINFO()
  ON_WM_PAINT()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

PlaceSearchDialog::PlaceSearchDialog() {
  // Both brushes and both bitmaps live as long as the dialog object, not just its window, because
  // OnCtlColor and ShowNumberPicture hand out their handles without giving up ownership.
  m_background.CreateSolidBrush(kBackground);
  m_white.CreateSolidBrush(RGB(255, 255, 255));
  HINSTANCE own = AfxFindResourceHandle(MAKEINTRESOURCEA(dr::kIdbNumberNotFound), RT_BITMAP);
  m_pictures[0] = LoadBitmapA(own, MAKEINTRESOURCEA(dr::kIdbNumberNotFound));
  m_pictures[1] = LoadBitmapA(own, MAKEINTRESOURCEA(dr::kIdbNumberFound));
  // Of the three entries of the same class only this one is switched to town entry; its choice
  // then narrows what the other two search (QueryOfTown).
  m_town.SetTownEntry(true);
  m_street.SetTownEntry(false);
  m_poi_name.SetTownEntry(false);
}

PlaceSearchDialog::~PlaceSearchDialog() {
  // The window goes first, while the control members it is subclassed to still exist and before
  // the bitmaps shown by the picture control are deleted.
  if (m_hWnd != nullptr) DestroyWindow();
  for (HBITMAP& picture : m_pictures) {
    if (picture != nullptr) DeleteObject(picture);
    picture = nullptr;
  }
}

// OnInitDialog runs inside this call and already reads the language, the POI folder and the
// language library, so those settings must be made before it.
BOOL PlaceSearchDialog::Create(CWnd* parent) { return CDialog::Create(dr::kIddPlaceSearch, parent); }

void PlaceSearchDialog::SetLanguage(int code) {
  m_language = code;
  m_countries.SetScope(0);
}

void PlaceSearchDialog::SetSearchSource(const EngineAccess& source) {
  m_source = source;
  m_countries.SetEngine(source);
  m_town.SetSource(source);
  m_street.SetSource(source);
  m_poi_name.SetSource(source);
  // Before Create the entries only remember the source. What follows works on real controls and
  // needs their windows.
  if (m_hWnd == nullptr) return;
  m_countries.EnableWindow(TRUE);
  ResetTown();
}

CString PlaceSearchDialog::NumberText() const {
  // Five digits are kept; a longer text is being cleaned and only its first characters count.
  char text[64] = {};
  // Without a window the text stays empty, which HouseNumberValue turns into 0, so
  // GetChoicePosition can ask at any time.
  if (m_hWnd != nullptr) ::GetDlgItemTextA(m_hWnd, dr::kIdcSearchNumber, text, static_cast<int>(sizeof(text)));
  return CString(text);
}

CString PlaceSearchDialog::Text(UINT id) const { return LoadLanguageText(m_language_library, id); }

// A control the dialog template lacks is passed over silently.
void PlaceSearchDialog::EnableItem(int id, bool enable) {
  if (CWnd* item = GetDlgItem(id)) item->EnableWindow(enable ? TRUE : FALSE);
}

// Builds the window's state in dependent steps: the controls are subclassed first, then the lists
// filled, the street mode set, the labels loaded and the first country applied. The country step
// comes after the labels because UpdateDetails composes its lines from m_labels.
BOOL PlaceSearchDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_countries.SubclassDlgItem(dr::kIdcSearchCountry, this);
  m_town.SubclassDlgItem(dr::kIdcSearchTown, this);
  m_street.SubclassDlgItem(dr::kIdcSearchStreet, this);
  m_poi_name.SubclassDlgItem(dr::kIdcSearchPoiName, this);
  m_categories.SubclassDlgItem(dr::kIdcSearchCategory, this);
  m_show.SubclassDlgItem(dr::kIdcSearchShow, this);
  m_route_button.SubclassDlgItem(dr::kIdcSearchRoutePoint, this);
  m_close.SubclassDlgItem(dr::kIdcSearchClose, this);

  // SWP_NOZORDER makes the call ignore the null insert-after argument, so only position and size
  // change.
  SetWindowPos(nullptr, kLeft, kTop, kWidth, kHeight, SWP_NOZORDER);
  ShowWindow(SW_SHOW);
  m_details.SetSize(220, 97);
  m_details.SetOrigin(27, 147);

  m_countries.Init();
  // Decided once, when the window is made, from the filled list. LayOut, the first details line
  // and the choice of start country all depend on it.
  m_multi_country = m_countries.GetCount() > 1;
  m_categories.Fill(m_language, m_poi_folder);

  UiResources& ui = UiResources::Instance();
  for (OwnerDrawButton* button : {&m_show, &m_route_button, &m_close}) {
    PanelColors::ApplyToButton(*button, 0);
    button->SetFont(ui.GetFont(UiResources::kBold, 10));
  }
  for (int id : {dr::kIdcSearchCountryLabel, dr::kIdcSearchTownLabel, dr::kIdcSearchDetailsLabel,
                 dr::kIdcSearchStreetMode, dr::kIdcSearchNumberLabel, dr::kIdcSearchPoiMode,
                 dr::kIdcSearchCategoryLabel, dr::kIdcSearchNameLabel}) {
    if (CWnd* item = GetDlgItem(id)) item->SetFont(ui.GetFont(UiResources::kBold, 11));
  }
  for (CWnd* entry : std::initializer_list<CWnd*>{&m_countries, &m_town, &m_street, &m_categories, &m_poi_name}) {
    entry->SetFont(ui.GetFont(UiResources::kNormal, 11));
  }
  if (CWnd* street = GetDlgItem(dr::kIdcSearchStreetMode)) {
    // BM_SETCHECK sends no click notification, so OnModeChosen does not run and m_street_mode has
    // to be set by hand below.
    street->SendMessage(BM_SETCHECK, BST_CHECKED);
  }
  m_street_mode = true;
  m_countries.EnableWindow(TRUE);
  ResetTown();

  SetWindowText(Text(dr::kIdsPlaceSearch));
  const UINT labels[7] = {dr::kIdsSearchDetails, dr::kIdsSearchCountry,  dr::kIdsSearchState,
                          dr::kIdsSearchCounty,  dr::kIdsSearchTown,     dr::kIdsSearchDistrict,
                          dr::kIdsSearchDestination};
  for (int i = 0; i < 7; ++i) m_labels[i] = Text(labels[i]);
  const struct {
    int control;
    UINT text;
  } texts[] = {
      {dr::kIdcSearchCountryLabel, dr::kIdsSearchCountry},
      {dr::kIdcSearchTownLabel, dr::kIdsSearchTarget},
      {dr::kIdcSearchDetailsLabel, dr::kIdsSearchDetails},
      {dr::kIdcSearchStreetMode, dr::kIdsSearchStreet},
      {dr::kIdcSearchNumberLabel, dr::kIdsSearchNumber},
      {dr::kIdcSearchPoiMode, dr::kIdsSearchPoi},
      {dr::kIdcSearchCategoryLabel, dr::kIdsSearchCategory},
      {dr::kIdcSearchNameLabel, dr::kIdsSearchName},
      {dr::kIdcSearchShow, dr::kIdsSearchShow},
      {dr::kIdcSearchRoutePoint, dr::kIdsSearchRoutePoint},
      {dr::kIdcSearchClose, dr::kIdsSearchClose},
  };
  for (const auto& t : texts) {
    if (CWnd* item = GetDlgItem(t.control)) item->SetWindowText(Text(t.text));
  }
  m_details.SetCaption("");
  // With a single country the first line stays blank instead of being left out, so the other lines
  // keep their indexes.
  m_details.SetLine(m_multi_country ? m_labels[1] + ": " : CString(), 0);
  for (int line = 1; line < kDetailLines; ++line) m_details.SetLine(m_labels[line + 1] + ": ", line);

  if (m_multi_country) {
    OnCountryChosen();
  } else {
    // With one country there is no selection to read, so code 0 goes to the town entry and to
    // every later query. The entry is enabled here because ResetTown above disabled it.
    m_country = 0;
    m_town.SetCountry(0);
    m_town.EnableWindow(TRUE);
  }
  LayOut();
  return TRUE;
}

// Places the controls from the table, then rearranges the left column if there is only one
// country. The second part must follow the loop, which would otherwise move the town label and
// entry back down.
void PlaceSearchDialog::LayOut() {
  for (const Placement& p : kPlacements) {
    CWnd* item = GetDlgItem(p.id);
    if (item == nullptr) continue;
    int width = p.width;
    int height = p.height;
    if (width == 0) {
      // The rectangle is in screen coordinates, but only its width and height are used, so it
      // needs no conversion to the dialog's coordinates.
      CRect rect;
      item->GetWindowRect(&rect);
      width = rect.Width();
      height = rect.Height();
    }
    item->MoveWindow(p.x, p.y, width, height);
  }
  if (!m_multi_country) {
    // One country: its list goes, and the town entry takes its place.
    for (int id : {dr::kIdcSearchCountryLabel, dr::kIdcSearchCountry}) {
      if (CWnd* item = GetDlgItem(id)) item->ShowWindow(SW_HIDE);
    }
    if (CWnd* label = GetDlgItem(dr::kIdcSearchTownLabel)) {
      CRect rect;
      label->GetWindowRect(&rect);
      label->MoveWindow(27, 19, rect.Width(), rect.Height());
    }
    m_town.MoveWindow(27, 33, 220, 122);
  }
}

// Before the button is subclassed the call does nothing and is not remembered, so the owner has to
// call it after Create.
void PlaceSearchDialog::ShowRoutePointButton(bool show) {
  if (m_route_button.m_hWnd == nullptr) return;
  m_route_button.ShowWindow(show ? SW_SHOW : SW_HIDE);
  Invalidate();
}

void PlaceSearchDialog::SetBusy(bool busy) {
  if (m_hWnd != nullptr) EnableWindow(busy ? FALSE : TRUE);
}

// ---- reset chain ----

void PlaceSearchDialog::ResetTown() {
  // The resets follow the dependency of the entries: the town clears the street, the street clears
  // the house number, and the town also clears the POI side. Each step leaves its controls
  // disabled, and the caller enables again what the new choice allows.
  m_town.EnableWindow(FALSE);
  m_town.Reset();
  ResetStreet();
  ResetPoi();
}

void PlaceSearchDialog::ResetStreet() {
  EnableItem(dr::kIdcSearchStreetMode, false);
  m_street.EnableWindow(FALSE);
  m_street.Reset();
  ResetNumber();
}

void PlaceSearchDialog::ResetNumber() {
  // Setting an edit's text sends EN_UPDATE at once, from inside the call. The flag makes
  // OnNumberUpdate return, so a reset does not start a number lookup and a details refresh in the
  // middle of the chain.
  m_cleaning = true;
  ::SetDlgItemTextA(m_hWnd, dr::kIdcSearchNumber, "");
  m_cleaning = false;
  EnableItem(dr::kIdcSearchNumber, false);
  ShowNumberPicture(false);
}

void PlaceSearchDialog::ResetPoi() {
  EnableItem(dr::kIdcSearchPoiMode, false);
  m_categories.EnableWindow(FALSE);
  m_poi_name.EnableWindow(FALSE);
  m_poi_name.Reset();
}

// Keeps the flag behind NumberFound and the picture in step; a change to one alone would let them
// disagree.
void PlaceSearchDialog::ShowNumberPicture(bool found) {
  m_number_found = found;
  if (CWnd* picture = GetDlgItem(dr::kIdcSearchNumberPicture)) {
    picture->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_pictures[found ? 1 : 0]));
  }
}

// ---- choices ----

BOOL PlaceSearchDialog::OnCommand(WPARAM w_param, LPARAM l_param) {
  // The entries send this code as the whole WPARAM with their window handle in LPARAM, so the
  // sender is told apart by handle and not by control id. A handled message returns TRUE and does
  // not reach the message map; one from another sender goes on to the base class.
  if (w_param == AutoComboBox::kSelectionChanged) {
    const HWND from = reinterpret_cast<HWND>(l_param);
    if (from == m_town.m_hWnd) {
      OnTownChosen();
    } else if (from == m_street.m_hWnd) {
      OnStreetChosen();
    } else if (from == m_categories.m_hWnd) {
      OnCategoryChosen();
    } else if (from == m_poi_name.m_hWnd) {
      UpdateDetails();
    }
    if (from == m_town.m_hWnd || from == m_street.m_hWnd || from == m_categories.m_hWnd ||
        from == m_poi_name.m_hWnd) {
      return TRUE;
    }
  }
  return CDialog::OnCommand(w_param, l_param);
}

// The entries below are cleared while they still belong to the old country, and the details are
// rebuilt only after m_country is set, since UpdateDetails looks up the country name and the
// postal code with it.
void PlaceSearchDialog::OnCountryChosen() {
  ResetTown();
  m_country = m_countries.GetSelectedCode();
  m_town.SetCountry(m_country);
  m_town.EnableWindow(TRUE);
  UpdateDetails();
}

// Limits an entry to the current country and town. No chosen town (-1) is passed as 0. The town's
// name goes along only after a search by postal code; otherwise the key alone names the town.
void PlaceSearchDialog::QueryOfTown(AutoComboBox& entry) {
  const int32_t town = m_town.ChosenTown() != -1 ? m_town.ChosenTown() : 0;
  entry.SetCountry(m_country);
  entry.SetQuery(town, m_town.SearchedByPostalCode() ? m_town.TownName() : CString());
}

void PlaceSearchDialog::OnTownChosen() {
  ResetStreet();
  CString typed;
  m_town.GetWindowText(typed);
  // A typed text without a chosen town is enough, because a postal code can be searched without a
  // town key. With an empty entry the street side stays disabled after the reset above.
  if (m_town.ChosenTown() != -1 || !typed.IsEmpty()) {
    QueryOfTown(m_street);
    // This enables the POI name entry whatever the mode is, so ApplyMode must come after it to
    // disable that entry again in street mode.
    OnCategoryChosen();
    EnableItem(dr::kIdcSearchStreetMode, true);
    EnableItem(dr::kIdcSearchPoiMode, true);
    ApplyMode();
  }
  // With an empty town entry none of the calls above has refreshed the details, so the old town
  // would stay on display without this.
  UpdateDetails();
}

void PlaceSearchDialog::OnStreetChosen() {
  ResetNumber();
  // The number edit opens only for a street that has house numbers; in the other case it stays
  // empty and disabled from the reset.
  if (m_street.HasHouseNumbers()) EnableItem(dr::kIdcSearchNumber, true);
  UpdateDetails();
}

void PlaceSearchDialog::OnCategoryChosen() {
  m_poi_name.Reset();
  QueryOfTown(m_poi_name);
  // A null range means that no category is selected; -1 is then passed for both ends.
  const PoiTypeRange* range = m_categories.Selection();
  m_poi_name.SetTypeRange(range != nullptr ? range->first : -1, range != nullptr ? range->second : -1);
  m_poi_name.EnableWindow(TRUE);
  UpdateDetails();
}

// Both radio buttons lead here, so the mode is read from the street button and not from the
// sender. If that button does not exist, street mode holds.
void PlaceSearchDialog::OnModeChosen() {
  CWnd* street = GetDlgItem(dr::kIdcSearchStreetMode);
  m_street_mode = street == nullptr || street->SendMessage(BM_GETCHECK) == BST_CHECKED;
  ApplyMode();
}

// Enables one side and disables the other without clearing the street or POI already chosen, so
// switching back finds it again. The house number is not kept: it is emptied on each switch, and
// only OnStreetChosen can enable its edit again.
void PlaceSearchDialog::ApplyMode() {
  m_street.EnableWindow(m_street_mode);
  for (int id : {dr::kIdcSearchCategory, dr::kIdcSearchPoiName, dr::kIdcSearchCategoryLabel,
                 dr::kIdcSearchNameLabel}) {
    EnableItem(id, !m_street_mode);
  }
  ResetNumber();
  if (m_street_mode) {
    OnStreetChosen();
  } else {
    UpdateDetails();
  }
}

// ---- house number ----

CString PlaceSearchDialog::CleanHouseNumber(const CString& typed) {
  std::string digits;
  const std::string text = typed.Str();
  // The limit counts characters looked at, not digits kept: "12a4567" is read as "12a45" and gives
  // "1245".
  for (size_t i = 0; i < text.size() && i < static_cast<size_t>(kNumberDigits); ++i) {
    if (text[i] >= '0' && text[i] <= '9') digits += text[i];
  }
  // Zeros alone give an empty text, so "000" means no number and not number 0.
  const size_t first = digits.find_first_not_of('0');
  return CString(first == std::string::npos ? "" : digits.substr(first).c_str());
}

uint16_t PlaceSearchDialog::HouseNumberValue(const CString& text) {
  // Five digits reach 99999: clamped into the numbers a house can have, never wrapped into 16 bits.
  int value = 0;
  const std::string digits = text.Str();
  for (size_t i = 0; i < digits.size() && i < static_cast<size_t>(kNumberDigits); ++i) {
    if (digits[i] < '0' || digits[i] > '9') break;
    value = value * 10 + (digits[i] - '0');
  }
  // 0 is kept for "no number", so only other values are clamped: "70000" becomes 65534, where a
  // plain cast to 16 bits would give 4464.
  return value == 0 ? 0 : static_cast<uint16_t>(std::clamp(value, 1, 65534));
}

// Runs on each change of the number edit: it rewrites the text if cleaning changes it, then asks
// the chosen street whether it has the number and refreshes picture and details.
void PlaceSearchDialog::OnNumberUpdate() {
  if (m_cleaning) return;
  const CString typed = NumberText();
  const CString cleaned = CleanHouseNumber(typed);
  if (cleaned != typed) {
    CWnd* edit = GetDlgItem(dr::kIdcSearchNumber);
    int start = 0;
    int end = 0;
    // The caret must be read before the text is replaced, since setting the text moves it.
    if (edit != nullptr) edit->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    m_cleaning = true;
    ::SetDlgItemTextA(m_hWnd, dr::kIdcSearchNumber, cleaned);
    m_cleaning = false;
    if (edit != nullptr) {
      // The caret steps back over the character just removed: typing "a" after "12" leaves it at
      // 3, and it returns to 2 in "12". The clamp covers cases where cleaning shortened the text
      // by more than one character.
      const int caret = std::clamp(start > 1 ? start - 1 : start, 0, cleaned.GetLength());
      edit->SendMessage(EM_SETSEL, static_cast<WPARAM>(caret), static_cast<LPARAM>(caret));
      edit->SendMessage(EM_SCROLLCARET);
    }
  }
  bool found = false;
  const uint16_t number = HouseNumberValue(cleaned);
  // With no number or no chosen street there is nothing to look up, and the picture shows "not
  // found".
  if (number != 0 && m_street.ChosenItem() != -1) {
    GeoMoleculePtr street = m_source.GetGeoMolecule(static_cast<uint32_t>(m_street.ChosenItem()), 0);
    HouseNumber wanted;
    wanted.number = number;
    found = street && street->HasHouseNumber(wanted);
  }
  ShowNumberPicture(found);
  UpdateDetails();
}

// ---- details ----

void PlaceSearchDialog::UpdateDetails() {
  // The texts are rebuilt from nothing, because the branches below fill only what they find and
  // the fallbacks test for empty. A value left from the previous choice would pass for a current
  // one.
  for (std::string* text : {&m_postal_code, &m_house_number, &m_target, &m_town_level, &m_town_name, &m_district,
                            &m_county, &m_state, &m_country_name}) {
    text->clear();
  }
  MapObjectHandlePtr place;
  if (m_town.SearchedByPostalCode()) {
    if (PostalCodeRecordPtr typed = m_town.LookupTyped()) {
      m_postal_code = typed->Text();
      m_town_name = typed->Text();
      // The place of a postal code: the first named object of its area, whose area chain names the rest.
      QueryOptions options;
      options.type_low = kPlaceFirstType;
      options.type_end = kPlaceTypeEnd;
      options.contained_names = 1;
      options.distance_order = 0;
      options.street_marking = 1;
      // The options belong to the engine access and not to the query call, so they have to be set
      // before it.
      m_source.SetQueryOptions(options);
      ResultSetPtr objects = m_source.QueryInNamedPlace(typed->Text(), m_country, "");
      if (objects && objects->IsValid()) {
        if (GeoMoleculePtr first = objects->Current()) {
          // The molecule's id is reduced by the mask to the part that GetObjectById takes as its
          // key.
          place = m_source.GetObjectById(static_cast<int32_t>(first->Id() & kMoleculeCookieMask));
        }
      }
    }
    m_district = m_town.GetSelectedText();
  } else {
    place = m_town.CurrentItem();
    if (place) {
      m_town_name = place->Name();
      // Only a first value: a chosen street or POI replaces it below with its own postal code.
      m_postal_code = m_town_name;
    }
  }
  if (m_street_mode) {
    CString text;
    m_street.GetWindowText(text);
    // The entry's text is taken even when no item is chosen, so the details follow what is typed;
    // postal code and district need a chosen item.
    m_target = text.Str();
    if (m_street.ChosenItem() != -1) {
      if (GeoMoleculePtr street = m_source.GetGeoMolecule(static_cast<uint32_t>(m_street.ChosenItem()), 0)) {
        m_postal_code = street->PostalCode().Text();
        const int32_t area = street->AncestorArea(kDistrictLevel);
        if (area != -1) m_district = m_source.LookupTextByKey(area);
      }
    }
  } else {
    CString text;
    m_poi_name.GetWindowText(text);
    m_target = text.Str();
    if (m_poi_name.ChosenItem() != -1) {
      if (GeoMoleculePtr poi = m_source.GetGeoMolecule(static_cast<uint32_t>(m_poi_name.ChosenItem()), 0)) {
        m_postal_code = poi->PostalCode().Text();
      }
    }
  }
  // The name in the dialog's language comes first; if the place's own area chain names a country,
  // that name replaces it further down.
  if (CountryRecordPtr country = m_source.LookupCodeTexts(m_country, m_language)) m_country_name = country->Name();
  if (place) {
    // A district found through the street or the postal code entry is more exact than the place's
    // own, so the chain fills it only when it is still empty.
    if (m_district.empty()) m_district = AreaName(m_source, place, kDistrictLevel);
    m_town_level = AreaName(m_source, place, kTownLevel);
    m_county = AreaName(m_source, place, kCountyLevel);
    m_state = AreaName(m_source, place, kStateLevel);
    const std::string country = AreaName(m_source, place, kCountryLevel);
    if (!country.empty()) m_country_name = country;
    if (m_town_name.empty() && !m_town_level.empty()) {
      // The town's own name: the city listed under exactly the name of its level-2 area.
      for (CityIteratorPtr cities = m_source.FindCities(m_town_level, 0); cities && cities->IsValid(); cities->Next()) {
        CityRecordPtr city = cities->Current();
        if (city && city->Name().size() == m_town_level.size()) {
          m_town_name = city->Name();
          break;
        }
      }
    }
  }
  // Without a district the town's level name stands in, which also holds for the district of a
  // route point.
  if (m_district.empty()) m_district = m_town_level;
  const CString number = NumberText();
  m_house_number = number.Str();

  auto line = [this](int label, const std::string& text) { return m_labels[label] + ": " + CString(text.c_str()); };
  m_details.SetLine(m_multi_country ? line(1, m_country_name) : CString(), 0);
  m_details.SetLine(line(2, m_state), 1);
  m_details.SetLine(line(3, m_county), 2);
  m_details.SetLine(line(4, m_town_name + " " + m_town_level), 3);
  m_details.SetLine(line(5, m_postal_code + " " + m_district), 4);
  m_details.SetLine(line(6, m_target + " " + m_house_number), 5);
  const RECT rect = m_details.GetRect();
  // Only the details block is redrawn. The erase flag matters, since the new text may be shorter
  // than the old one.
  InvalidateRect(&rect, TRUE);
}

// ---- the buttons ----

bool PlaceSearchDialog::GetChoicePosition(double& x, double& y) const {
  const CString text = NumberText();
  const int number = m_street_mode ? HouseNumberValue(text) : 0;
  const AutoComboBox& entry = m_street_mode ? m_street : m_poi_name;
  if (entry.GetPosition(number, x, y)) return true;
  return m_town.GetPosition(number, x, y);
}

void PlaceSearchDialog::OnShow() {
  double x = 0;
  double y = 0;
  // The coordinates are not used here; the calls only test whether a street or POI has a position.
  // The town is shown only if neither has one.
  const bool chosen = m_street.GetPosition(0, x, y) || m_poi_name.GetPosition(0, x, y);
  if (!chosen && m_town.GetPosition(0, x, y)) {
    // A town object comes before a typed postal code; the code's area is asked for only when the
    // entry has no current item.
    if (MapObjectHandlePtr town = m_town.CurrentItem()) {
      ZoomToObjectRequested.Emit(town);
    } else if (PostalCodeRecordPtr area = m_town.LookupTyped()) {
      ZoomToAreaRequested.Emit(area);
    }
    return;
  }
  const CString text = NumberText();
  const int32_t key = m_street_mode ? m_street.ChosenItem() : m_poi_name.ChosenItem();
  if (key == -1) return;
  ShowObjectRequested.Emit(key, m_street_mode ? HouseNumberValue(text) : 0);
}

std::string PlaceSearchDialog::CutBracket(const std::string& text) {
  const size_t bracket = text.find('(');
  // The limit leaves names with a very short front part whole and keeps bracket - 1 from going
  // below zero. "Neustadt (Nord)" has its bracket at 9 and gives the first 8 characters,
  // "Neustadt"; "Au (Nord)" has it at 3 and stays as it is.
  if (bracket == std::string::npos || bracket <= 3) return text;
  return text.substr(0, bracket - 1);
}

// Fills the route point from the working texts of the details and sends it out. Without a position
// for the street, POI or town nothing is sent and the focus stays.
void PlaceSearchDialog::OnRoutePoint() {
  double x = 0;
  double y = 0;
  if (!GetChoicePosition(x, y)) return;
  // The fields below are copied from the members this call rebuilds, so it must come before them.
  UpdateDetails();
  m_route_point.longitude = static_cast<float>(x);
  m_route_point.latitude = static_cast<float>(y);
  const int32_t item = m_street_mode ? m_street.ChosenItem() : m_poi_name.ChosenItem();
  // If only the town gave the position, the key is -1 and is stored here as 0xFFFFFFFF.
  m_route_point.place[0] = static_cast<uint32_t>(item);
  m_route_point.place[1] = static_cast<uint32_t>(m_town.ChosenTown());
  m_route_point.state = m_state;
  m_route_point.town = CutBracket(m_town_level);
  m_route_point.town_name = m_town_name;
  m_route_point.district = CutBracket(m_district);
  m_route_point.street = CutBracket(m_target);
  m_route_point.postal_code = m_postal_code;
  m_route_point.house_number = m_house_number;
  // The receivers get a copy; the member stays as it is for PendingRoutePoint.
  RoutePointChosen.Emit(RoutePoint(m_route_point));
  FocusMapRequested.Emit();
}

void PlaceSearchDialog::OnClose() { ShowWindow(SW_HIDE); }

BOOL PlaceSearchDialog::OnHelpInfo(HELPINFO*) {
  CString path;
  HelpFileRequested.Emit(&path);
  // The topic begins with "::/", the form HTML Help expects after a file name, so the receiver
  // must have written the path before Emit returns.
  path += kHelpTopic;
  HtmlHelpA(nullptr, path, HH_DISPLAY_TOPIC, 0);
  return TRUE;
}

void PlaceSearchDialog::OnPaint() {
  // The paint context has to be created even if nothing is drawn: it validates the window, and
  // without it WM_PAINT would keep coming.
  CPaintDC dc(this);
  m_details.Draw(&dc);
}

// The returned brush stays the dialog's property; Windows only paints with it. Dialog and static
// texts are answered here, other controls by the panel colours, and a null brush from those leads
// to the default.
HBRUSH PlaceSearchDialog::OnCtlColor(CDC* dc, CWnd* control, UINT type) {
  if (type == CTLCOLOR_DLG) return static_cast<HBRUSH>(m_background.GetSafeHandle());
  if (type == CTLCOLOR_STATIC) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(255, 255, 255));
    return static_cast<HBRUSH>(m_background.GetSafeHandle());
  }
  if (HBRUSH brush = PanelColors::OnCtlColor(dc, control, type)) return brush;
  return CDialog::OnCtlColor(dc, control, type);
}
