/*
 * Lists the points of one category around the current GPS position and resolves the one picked to
 * a city and country. Creating the page fills the category and radius boxes. Confirming either box
 * runs Search, which rebuilds the list box and m_pois in step, so that a list index is also an
 * index into m_pois. OK, the select command or Return leads to TakeSelection, which looks up the
 * city by area name and closes the page. Search leaves the category's type range in the engine's
 * query options, and TakeSelection resets it before it looks for the city.
 */
#include "handheld/navigation/nearest_poi_page.h"

#include <algorithm>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/frame/units.h"
#include "handheld/toolkit/custom_controls.h"
#include "handheld/toolkit/resource_instance.h"
#include "handheld/toolkit/wait_cursor.h"
#include "platform/controls/control_types.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/debug.h"
#include "platform/user/user.h"

namespace {

constexpr COLORREF kTextColour = 0xFFFFFF;
// A combo box's selection was confirmed.
constexpr WORD kSelectionConfirmed = 9;
constexpr int kTypeLabelId = 1233;
constexpr int kRadiusLabelId = 1230;
constexpr unsigned kAnyCategoryId = 1231;
constexpr unsigned kDistanceSuffixId = 1232;
constexpr int kTypeBoxRows = 11;

// The point's town: its area's ancestor of level 2, or its own area where the map keeps no ancestors (a town's
// points then lie in the town's area itself).
int32_t TownArea(GeoMolecule& poi) {
  const int32_t ancestor = poi.AncestorArea(2);
  if (ancestor != -1) return ancestor;
  // Callers test for -1 alone, so an own area id of 0 or below is turned into -1 as well.
  const int32_t own = poi.AreaId();
  return own > 0 ? own : -1;
}

}  // namespace

// The distance unit is read once and holds for the life of the page: a setting of 0 means miles,
// and a missing one defaults to 1, kilometres.
NearestPOIPage::NearestPOIPage(Onboard::IOnboardServerPtr server, const PoiTypeList& types, const GpsData* position)
    : ListPage(u"NearestPOIPage"),
      m_server(std::move(server)),
      m_records(types.Records()),
      m_position(position),
      m_miles(IniReadInt(u"Preferences", u"DistanceUnitKilometres", SettingsIniPath(), 1) == 0) {
  MessageMap& messages = Record().Messages();
  messages.Connect(WM_CREATE, this, &NearestPOIPage::OnCreate);
  messages.Connect(WM_SIZE, this, &NearestPOIPage::OnSize);
  messages.Connect(WM_COMMAND, this, &NearestPOIPage::OnCommand);
  messages.Connect(WM_KEYDOWN, this, &NearestPOIPage::OnKeyDown);
  messages.Connect(WM_SETFOCUS, this, &NearestPOIPage::OnSetFocus);
  messages.Connect(WM_ACTIVATE, this, &NearestPOIPage::OnActivate);
}

NearestPOIPage::~NearestPOIPage() { ReleaseListPage(); }

std::vector<int32_t> NearestPOIPage::Radii(bool miles) {
  // Both sets are in metres because Search compares them with a distance in metres; a mile is
  // about 1609.34 m, so 3 miles become 4828.
  return miles ? std::vector<int32_t>{4828, 9656, 14484} : std::vector<int32_t>{5000, 10000, 15000};
}

void NearestPOIPage::OnCreate(WPARAM, LPARAM, LRESULT*, bool*) {
  CreateStatic(u"TypeStatic", kTypeLabelId, kTextColour, static_cast<COLORREF>(-1), 0);
  m_type_box = CreateControl(u"TypeCb", kTypeBoxId, true, false, 0, 0);
  if (m_type_box) {
    SendMessageW(m_type_box, kComboSetVisibleRows, kTypeBoxRows, 0);
    SendMessageW(m_type_box, kComboSetReadOnly, 1, 0);
  }
  CreateStatic(u"RadiusStatic", kRadiusLabelId, kTextColour, static_cast<COLORREF>(-1), 0);
  m_radius_box = CreateControl(u"RadiusCb", kRadiusBoxId, true, false, 0, 0);
  if (m_radius_box) SendMessageW(m_radius_box, kComboSetReadOnly, 1, 0);
  CreateList(kListId);
  CreateControl(u"Cancel", kCancelId, true, false, 0, 0);
  CreateControl(u"OK", kOkId, true, false, 0, 0);
  CreateIndicatorAndLogo();
  FocusList() = {kListId, kOkId, kCancelId};
  // OK stays disabled until a search has listed a point, so the focus starts on Cancel.
  SetFocusId(kCancelId);
  FillTypeBox();
  FillRadiusBox();
  EnableOk();
}

void NearestPOIPage::FillTypeBox() {
  if (!m_type_box) return;
  SendMessageW(m_type_box, CB_RESETCONTENT, 0, 0);
  // Entry 0 is only a caption: Search requires an entry of 1 or more, so confirming this one
  // empties the list and queries nothing.
  const std::u16string any = LoadResourceString(kAnyCategoryId, 57);
  SendMessageW(m_type_box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(any.c_str()));
  // Every category of the file from its third record on (not only the current city's): entry t is record t + 1.
  for (size_t number = 2; number < m_records.size() && number <= kLastRecordNumber; ++number) {
    SendMessageW(m_type_box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_records[number].name.c_str()));
  }
  SendMessageW(m_type_box, CB_SETCURSEL, 0, 0);
}

void NearestPOIPage::FillRadiusBox() {
  // Box entry i stands for m_radii[i], and Search uses the selected index directly, so both must
  // keep the same order. The radii are set even when the box could not be created.
  m_radii = Radii(m_miles);
  if (!m_radius_box) return;
  SendMessageW(m_radius_box, CB_RESETCONTENT, 0, 0);
  for (int32_t radius : m_radii) {
    const std::u16string text = frame::FormatDistanceText(radius, m_miles);
    SendMessageW(m_radius_box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  SendMessageW(m_radius_box, CB_SETCURSEL, 0, 0);
}

void NearestPOIPage::OnSize(WPARAM, LPARAM l_param, LRESULT*, bool*) { ApplySize(l_param); }

void NearestPOIPage::OnActivate(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  const WORD state = LOWORD(w_param);
  if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
    EnableOk();
    OutputDebugStringA("page: NearestPOIPage shown");
  }
  if (state == WA_ACTIVE) ShowIndicator();
}

void NearestPOIPage::OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*) { SetFocus(GetHwnd()); }

void NearestPOIPage::OnCommand(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  const int id = LOWORD(w_param);
  const WORD code = HIWORD(w_param);
  // A focus advance carries the id of the control being left, so it has to be sorted out before
  // the id tests; otherwise moving on from Cancel would close the page.
  if (code == kFocusAdvance) {
    AdvanceFocus(w_param, l_param);
    return;
  }
  // Either box searches with the current choice of both. A radius confirmed while the category box
  // still stands on entry 0 therefore just clears the list.
  if ((id == kTypeBoxId || id == kRadiusBoxId) && code == kSelectionConfirmed) {
    Search();
  } else if (id == kCancelId) {
    Close();
  } else if (id == kOkId || id == kSelectId) {
    TakeSelection();
  }
}

void NearestPOIPage::OnKeyDown(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  // Not marked handled: the page window's own key handling runs as well.
  if (OnMoveKey(w_param)) return;
  if (w_param == VK_ESCAPE) Close();
  // Return takes the selected point, as OK does, while OK is enabled (the list pages take their selection on
  // Return).
  if (w_param == VK_RETURN && IsControlEnabled(kOkId)) TakeSelection();
}

void NearestPOIPage::Search() {
  WaitCursor cursor;
  // The list and m_pois are emptied before any condition is tested, so a search that cannot run
  // leaves no old results behind, and EnableOk at the end sees the empty list.
  if (List()) SendMessageW(List()->GetHwnd(), LB_RESETCONTENT, 0, 0);
  m_pois.clear();
  const int type = m_type_box ? static_cast<int>(SendMessageW(m_type_box, CB_GETCURSEL, 0, 0)) : -1;
  const int radius = m_radius_box ? static_cast<int>(SendMessageW(m_radius_box, CB_GETCURSEL, 0, 0)) : -1;
  // Without a selection, type is -1 and the sum wraps round to record 0; the test for type >= 1
  // below rejects that case. Entry 1 gives record 2, the first real category.
  const size_t record = static_cast<size_t>(type) + 1;
  RouteEnginePtr engine = m_server ? m_server->QueryRetrievalEngine() : RouteEnginePtr();
  if (engine && List() && m_position && type >= 1 && record < m_records.size() && radius >= 0 &&
      static_cast<size_t>(radius) < m_radii.size()) {
    // A copy, so that the query and every distance in this search start from the same fix even if
    // the controller's position changes meanwhile.
    const GpsData position = *m_position;
    // The options are read, changed and written back so that the other settings survive. The
    // category's range is half-open: its last code is exclusive.
    QueryOptions options = engine->GetQueryOptions();
    options.type_low = m_records[record].first;
    options.type_end = m_records[record].last;
    engine->SetQueryOptions(options);
    for (ResultSetPtr it = engine->QueryAroundPoint(position.fix.longitude, position.fix.latitude,
                                                    m_radii[static_cast<size_t>(radius)], EngineString());
         it && it->IsValid(); it->Next()) {
      GeoMoleculePtr poi = it->Current();
      if (!poi) continue;
      // The engine searches the square around the position (on maps without a name list it tests no distance):
      // the corners, up to 1.4 times the radius away, are not within the radius the box offers.
      const double metres = DistanceMetres(*engine, *poi, position);
      // With a radius of 5000 m, a point 4 km east and 4 km north lies in the square but about
      // 5657 m away, and is dropped; one exactly at the radius stays.
      if (metres > m_radii[static_cast<size_t>(radius)]) continue;
      const std::u16string text = EntryText(*engine, *poi, metres);
      // The point and its list entry are added together, and skipped results add neither.
      // TakeSelection relies on this pairing, so the list box must keep the order of insertion.
      m_pois.push_back(poi);
      SendMessageW(List()->GetHwnd(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    Select(0);
  }
  EnableOk();
}

double NearestPOIPage::DistanceMetres(RetrievalEngine::IRetrievalEngine& engine, GeoMolecule& poi,
                                      const GpsData& position) {
  // x and y start as the position itself and are replaced only when the first member's object has
  // a point. A point without members, object or coordinates thus counts as 0 m away and passes the
  // radius test.
  float x = position.fix.longitude;
  float y = position.fix.latitude;
  if (!poi.MemberIds().empty()) {
    if (MapObjectHandlePtr object = engine.GetObjectByKey(static_cast<int32_t>(poi.MemberIds().front()))) {
      if (object->PointCount() > 0) object->PointDegrees(0, x, y);
    }
  }
  return GreatCircleDistance(position.fix.longitude, position.fix.latitude, x, y);
}

std::u16string NearestPOIPage::EntryText(RetrievalEngine::IRetrievalEngine& engine, GeoMolecule& poi, double metres) {
  std::u16string text;
  const int32_t place = TownArea(poi);
  if (place != -1) text = engine.GetAreaName(place);
  const int32_t region = poi.AncestorArea(1);
  if (region != -1) text += u", " + std::u16string(engine.GetAreaName(region));
  // Both line breaks are added even when no area was found, so the name is always the second line
  // and the distance the third.
  text += u'\n';
  text += ToEngineText(poi.Name());
  text += u'\n';
  // The cast drops the fraction of a metre: 1234.9 is formatted from 1234.
  text += frame::FormatDistanceText(static_cast<int32_t>(metres), m_miles);
  text += u' ';
  text += LoadResourceString(kDistanceSuffixId, 255);
  return text;
}

void NearestPOIPage::TakeSelection() {
  WaitCursor cursor;
  const int selection = Selection();
  // With nothing valid selected the page closes without setting a point, so HasResult stays false.
  if (selection < 0 || static_cast<size_t>(selection) >= m_pois.size()) {
    Close();
    return;
  }
  // The point is kept before the city is known; HasResult needs both, so a failed city lookup
  // below still yields no result.
  m_poi = m_pois[static_cast<size_t>(selection)];
  int32_t area = TownArea(*m_poi);
  // Without a town the name of the next wider area is used, first level 1, then level 0.
  if (area == -1) area = m_poi->AncestorArea(1);
  if (area == -1) area = m_poi->AncestorArea(0);
  if (RouteEnginePtr engine = m_server ? m_server->QueryRetrievalEngine() : RouteEnginePtr()) {
    QueryOptions options = engine->GetQueryOptions();
    options.type_low = -1;
    options.type_end = -1;
    engine->SetQueryOptions(options);
    const std::u16string name = engine->GetAreaName(area);
    for (CityIteratorPtr cities = engine->FindCities(MapText(EngineString(name)), 0); cities && cities->IsValid();
         cities->Next()) {
      CityRecordPtr city = cities->Current();
      // Only the lengths are compared; the match of the text itself is left to FindCities. For
      // "Essen" a longer "Essenheim" (9 characters against 5) is passed over, and the first city
      // of equal length is taken.
      if (city && city->WideName().size() == name.size()) {
        m_city = city;
        break;
      }
    }
    if (m_city) {
      // The country is read from the city's place object. If that object is missing, m_country
      // stays empty while HasResult is still true, so users of the result must allow for a null
      // country.
      if (MapObjectHandlePtr place = engine->GetObjectByKey(m_city->PlaceId())) {
        m_country = engine->GetCountryRecord(place->Country(), static_cast<uint16_t>(m_server->GetLanguage()));
      }
    }
  }
  Close();
  cursor.Restore();
  ShowPage(*this, false);
}

// OnKeyDown also uses this state to decide whether Return takes the selection, so it must be
// refreshed after each change of the list.
void NearestPOIPage::EnableOk() { EnableControl(kOkId, Count() >= 1); }
