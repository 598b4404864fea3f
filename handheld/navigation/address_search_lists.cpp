#include "handheld/navigation/address_search_lists.h"

#include <algorithm>
#include <cwctype>
#include <optional>
#include <utility>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/toolkit/resource_instance.h"
#include "handheld/toolkit/wait_cursor.h"
#include "platform/controls/control_types.h"
#include "platform/user/user.h"

namespace {

constexpr char16_t kPreferences[] = u"Preferences";
constexpr char16_t kLastKnownCountry[] = u"LastKnownCountry";
// The street type the box never lists: motorway pieces carry no addresses.
constexpr uint16_t kMotorwayType = 1010;
// Street boxes without a category list only street pieces (the types the engine's streets are made of).
constexpr int32_t kStreetTypeLow = static_cast<int32_t>(kFirstStreetType);
constexpr int32_t kStreetTypeEnd = static_cast<int32_t>(kLastStreetType) + 1;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int CompareNoCase(const std::u16string& a, const std::u16string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = std::towlower(static_cast<wint_t>(a[i]));
    const auto y = std::towlower(static_cast<wint_t>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
  if (prefix.size() > text.size()) return false;
  return CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

void SetText(HWND window, const std::u16string& text) {
  if (window) SetWindowTextW(window, text.c_str());
}

void AddString(HWND box, const std::u16string& text) {
  if (box) SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The second name of a record, when it says more than the name.
std::u16string SecondNameSuffix(const std::u16string& name, const std::u16string& second) {
  if (second.empty() || second == name) return {};
  return u" (" + second + u")";
}

// The area a place object names: its area of level 0, else of level 1, else of level 2, else its own area (maps
// whose objects lie directly in their town's area).
int32_t PlaceArea(GeoMolecule& object) {
  for (int32_t level : {0, 1, 2}) {
    const int32_t area = object.AncestorArea(level);
    if (area != -1) return area;
  }
  const int32_t own = object.AreaId();
  return own > 0 ? own : -1;
}

// The selection of a box when it is the last of its entries and more can be fetched.
bool LastEntrySelected(HWND box, size_t& selected) {
  if (!box) return false;
  const LRESULT selection = SendMessageW(box, CB_GETCURSEL, 0, 0);
  if (selection < 0) return false;
  selected = static_cast<size_t>(selection);
  return static_cast<size_t>(SendMessageW(box, CB_GETCOUNT, 0, 0)) == selected + 1;
}

void KeepSelection(HWND box, size_t selected) {
  SendMessageW(box, CB_SETTOPINDEX, static_cast<WPARAM>(selected), 0);
  SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// A change of a search box's text: the drop-down is opened, and emptied for a new search of the typed text; a text
// too long to search leaves it as it is (nothing returned).
std::optional<std::u16string> TakeTypedText(HWND box) {
  if (!box) return std::nullopt;
  const std::u16string text = ReadBoxText(box);
  if (text.size() >= kNoSearchLength) {
    SendMessageW(box, CB_SHOWDROPDOWN, TRUE, 0);
    return std::nullopt;
  }
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  SendMessageW(box, CB_SHOWDROPDOWN, TRUE, 0);
  return text;
}

}  // namespace

bool IsPostalSearch(std::u16string_view text, uint16_t country) {
  if (text.empty() || country == 0) return false;
  size_t decides = 0;
  if (country == kPrefixedPostalCountry) decides = std::min<size_t>(text.size(), 3) - 1;
  return IsDigit(text[decides]);
}

std::u16string ReadBoxText(HWND box) {
  if (!box) return {};
  WCHAR buffer[kMaxSearchText + 1] = {};
  const int length = GetWindowTextW(box, buffer, static_cast<int>(kMaxSearchText + 1));
  return std::u16string(reinterpret_cast<const char16_t*>(buffer),
                        static_cast<size_t>(std::clamp(length, 0, static_cast<int>(kMaxSearchText))));
}

std::u16string CityDisplaySuffix(RetrievalEngine::IRetrievalEngine& engine, const CityRecord& city) {
  std::u16string suffix = SecondNameSuffix(city.WideName(), city.WideSecondText());
  int32_t region = -1;
  if (city.HasArea()) {
    region = engine.LookupValue(city.AreaId(), 3);
  } else if (MapObjectHandlePtr place = engine.GetObjectByKey(city.PlaceId())) {
    region = place->AreaAncestor(3);
  }
  if (region != -1) {
    const std::u16string name = engine.GetAreaName(region);
    if (!name.empty()) suffix += u", " + name;
  }
  return suffix;
}

std::u16string StreetDisplaySuffix(RetrievalEngine::IRetrievalEngine& engine, GeoMolecule& street) {
  std::u16string suffix = SecondNameSuffix(ToEngineText(street.Name()), ToEngineText(street.SecondText()));
  const int32_t place = street.AncestorArea(1);
  if (place != -1 && place != street.AncestorArea(2)) {
    const std::u16string name = engine.GetAreaName(place);
    if (!name.empty()) suffix += u", " + name;
  }
  return suffix;
}

std::u16string CityEntryText(RetrievalEngine::IRetrievalEngine& engine, const CityRecord& city) {
  std::u16string text = city.WideName();
  if (!text.empty() && IsDigit(text[0])) return text;
  return text + CityDisplaySuffix(engine, city);
}

std::u16string StreetEntryText(RetrievalEngine::IRetrievalEngine& engine, GeoMolecule& street) {
  std::u16string text = ToEngineText(street.Name());
  if (!text.empty() && IsDigit(text[0])) return text;
  return text + StreetDisplaySuffix(engine, street);
}

// ---- countries ----

void CountryList::Fill() {
  m_records.clear();
  RouteEnginePtr engine = m_server ? m_server->QueryRetrievalEngine() : RouteEnginePtr();
  if (engine) {
    const auto language = static_cast<uint16_t>(m_server->GetLanguage());
    for (CountryRecordPtr& record : engine->ListCountries(language)) {
      if (!record) continue;
      if (record->CountryCode() == 0) {
        m_records.insert(m_records.begin(), std::move(record));
      } else {
        m_records.push_back(std::move(record));
      }
    }
  }
  if (m_records.size() >= 2) {
    const auto first = m_records.begin() + (m_records.front()->CountryCode() == 0 ? 1 : 0);
    std::stable_sort(first, m_records.end(), [](const CountryRecordPtr& a, const CountryRecordPtr& b) {
      return CompareNoCase(a->WideName(), b->WideName()) < 0;
    });
  }
  const int stored = IniReadInt(kPreferences, kLastKnownCountry, SettingsIniPath(), 0);
  // A stored value outside the codes' range names no country: the first entry is taken.
  Select(stored >= 0 && stored <= 0xFFFF ? static_cast<uint16_t>(stored) : 0);
}

void CountryList::Select(uint16_t code) {
  if (m_records.empty()) {
    SetText(m_city_label, LoadResourceString(kCityLabelId, 128));
    return;
  }
  size_t index = 0;
  const auto found = std::find_if(m_records.begin(), m_records.end(),
                                  [&](const CountryRecordPtr& r) { return r->CountryCode() == code; });
  if (found != m_records.end()) {
    index = static_cast<size_t>(found - m_records.begin());
  } else {
    code = m_records.front()->CountryCode();
  }
  m_selected = index;
  SetText(m_city_label, LoadResourceString(code == 0 ? kCityLabelId : kCityOrPostalLabelId, 128));
  if (m_box) SendMessageW(m_box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  IniWriteInt(kPreferences, kLastKnownCountry, code, SettingsIniPath());
}

bool CountryList::GetAt(size_t index, CountryRecordPtr& record) const {
  if (index >= m_records.size()) return false;
  record = m_records[index];
  return true;
}

void CountryList::AddToBox() const {
  for (size_t i = 0; i < m_records.size() && i < kMaxCountryEntries; ++i) AddString(m_box, m_records[i]->WideName());
}

// ---- postal codes ----

void PostalCityBuffer::Reset() {
  m_engine = nullptr;
  m_codes = nullptr;
  m_taken.clear();
  m_cities.clear();
  m_texts.clear();
  m_cursor = 0;
}

void PostalCityBuffer::Start(RouteEnginePtr engine, std::u16string_view text, uint16_t country) {
  Reset();
  m_engine = std::move(engine);
  m_country = country;
  if (!m_engine) return;
  m_codes = m_engine->FindNames(MapText(EngineString(text)), country);
  Refill();
}

bool PostalCityBuffer::AddArea(int32_t area, const std::u16string& code) {
  if (area == -1 || m_taken.count(area) != 0) return false;
  const std::u16string name = m_engine->GetAreaName(area);
  if (name.empty()) return false;
  for (CityIteratorPtr it = m_engine->FindCities(MapText(name), 0); it && it->IsValid(); it->Next()) {
    CityRecordPtr city = it->Current();
    if (!city || city->WideName().size() != name.size() || city->AreaId() != area) continue;
    m_taken.insert(area);
    m_cities.push_back(std::move(city));
    m_texts.push_back(code + u" " + name);
    return true;
  }
  return false;
}

bool PostalCityBuffer::Refill() {
  if (!m_engine) return false;
  WaitCursor wait;
  const QueryOptions saved = m_engine->GetQueryOptions();
  int count = 0;
  while (m_codes && m_codes->IsValid() && count < kPostalRefillCities) {
    m_taken.clear();
    const PostalCodeRecordPtr record = m_codes->Current();
    const std::u16string code = record ? record->WideText() : std::u16string();
    if (!code.empty()) {
      QueryOptions places = saved;
      places.type_low = kPlaceTypeLow;
      places.type_end = kPlaceTypeEnd;
      places.types.clear();
      m_engine->SetQueryOptions(places);
      for (ResultSetPtr it = m_engine->QueryInNamedPlace(code, m_country, EngineString());
           it && it->IsValid() && count < kPostalRefillCities; it->Next()) {
        GeoMoleculePtr object = it->Current();
        if (!object) continue;
        const int32_t area = PlaceArea(*object);
        if (AddArea(area, code)) ++count;
      }
      // Then any object of the place: a code whose places carry no place object still gives its town.
      QueryOptions any = saved;
      any.type_low = -1;
      any.type_end = -1;
      any.types.clear();
      m_engine->SetQueryOptions(any);
      if (count < kPostalRefillCities) {
        for (ResultSetPtr it = m_engine->QueryInNamedPlace(code, m_country, EngineString()); it && it->IsValid();
             it->Next()) {
          GeoMoleculePtr object = it->Current();
          if (!object) continue;
          const int32_t area = PlaceArea(*object);
          if (area == -1 || m_taken.count(area) != 0) continue;
          if (AddArea(area, code)) ++count;
          break;
        }
      }
    }
    m_codes->Next();
  }
  m_engine->SetQueryOptions(saved);
  return count > 0;
}

bool PostalCityBuffer::Next(CityRecordPtr& city, std::u16string& text) {
  if (m_cursor >= m_cities.size() && !Refill()) return false;
  if (m_cursor >= m_cities.size()) return false;
  city = m_cities[m_cursor];
  text = m_texts[m_cursor];
  ++m_cursor;
  return true;
}

// ---- cities ----

void CityList::Reset() {
  m_cities = nullptr;
  m_cache.clear();
  m_postal_texts.clear();
  m_postal_buffer.Reset();
  m_postal = false;
}

void CityList::Search(std::u16string_view text) {
  Reset();
  RouteEnginePtr engine = Engine();
  if (!engine) return;
  const uint16_t country = (m_country != nullptr && *m_country) ? (*m_country)->CountryCode() : 0;
  m_postal = IsPostalSearch(text, country);
  if (m_postal) {
    m_postal_buffer.Start(engine, text, country);
  } else {
    m_cities = engine->FindCities(MapText(EngineString(text)), country);
  }
}

void CityList::OnEditChange() {
  if (const std::optional<std::u16string> text = TakeTypedText(m_box)) {
    Search(*text);
    FillPage(0);
  }
}

bool CityList::GetAt(size_t index, CityRecordPtr& city) {
  if (m_postal) {
    while (index >= m_cache.size()) {
      CityRecordPtr next;
      std::u16string text;
      if (!m_postal_buffer.Next(next, text)) break;
      m_cache.push_back(std::move(next));
      m_postal_texts.push_back(std::move(text));
    }
  } else {
    while (m_cities && m_cities->IsValid() && index >= m_cache.size()) {
      if (CityRecordPtr current = m_cities->Current()) m_cache.push_back(std::move(current));
      m_cities->Next();
    }
  }
  if (index >= m_cache.size()) return false;
  city = m_cache[index];
  return true;
}

void CityList::FillPage(size_t start) {
  RouteEnginePtr engine = Engine();
  if (!engine) return;
  for (size_t i = start; i < start + kCityPageSize; ++i) {
    CityRecordPtr city;
    if (!GetAt(i, city)) break;
    AddString(m_box, m_postal ? m_postal_texts[i] : CityEntryText(*engine, *city));
  }
}

bool CityList::CanFetchMore() const {
  if (m_postal) return m_postal_buffer.HasMore();
  return m_cities && m_cities->IsValid();
}

void CityList::OnSelChange() {
  size_t selected = 0;
  if (!LastEntrySelected(m_box, selected) || !CanFetchMore()) return;
  FillPage(selected + 1);
  KeepSelection(m_box, selected);
}

void CityList::SetCity(const CityRecordPtr& city) {
  Reset();
  if (!city) return;
  m_cache.push_back(city);
  if (!m_box) return;
  SendMessageW(m_box, CB_RESETCONTENT, 0, 0);
  RouteEnginePtr engine = Engine();
  AddString(m_box, city->WideName() + (engine ? CityDisplaySuffix(*engine, *city) : std::u16string()));
  SendMessageW(m_box, CB_SETCURSEL, 0, 0);
}

// ---- streets ----

void StreetList::Reset() {
  m_streets = nullptr;
  m_cache.clear();
  m_prefix.clear();
}

void StreetList::Refill() {
  Reset();
  if (m_box) {
    SendMessageW(m_box, CB_RESETCONTENT, 0, 0);
    SetText(m_box, u"");
  }
  if (m_house_number) {
    SetText(m_house_number, u"");
    EnableWindow(m_house_number, FALSE);
  }
  const bool streets = m_city != nullptr && *m_city && (*m_city)->PlaceId() != (*m_city)->AreaId();
  if (!streets) {
    if (m_box) EnableWindow(m_box, FALSE);
    return;
  }
  if (m_box) {
    EnableWindow(m_box, TRUE);
    SetFocus(m_box);
  }
  Search(u"");
  FillPage(0);
}

void StreetList::Search(std::u16string_view prefix) {
  m_cache.clear();
  m_streets = nullptr;
  m_prefix.assign(prefix);
  RouteEnginePtr engine = Engine();
  if (!engine) return;
  QueryOptions options = engine->GetQueryOptions();
  options.types.clear();
  if (m_type.first == -1) {
    options.type_low = kStreetTypeLow;
    options.type_end = kStreetTypeEnd;
  } else {
    options.type_low = m_type.first;
    options.type_end = m_type.last;
  }
  engine->SetQueryOptions(options);
  if (m_city == nullptr || !*m_city) return;
  // The street index is kept per place: the record of the city's place object names the area searched.
  if (CityRecordPtr place = engine->GetObjectArea(static_cast<uint32_t>((*m_city)->PlaceId()), 0)) *m_city = place;
  m_streets = engine->QueryInArea((*m_city)->AreaId(), EngineString(prefix));
}

void StreetList::OnEditChange() {
  if (const std::optional<std::u16string> text = TakeTypedText(m_box)) {
    Search(*text);
    FillPage(0);
  }
}

bool StreetList::GetAt(size_t index, GeoMoleculePtr& street) {
  while (m_streets && m_streets->IsValid() && index >= m_cache.size()) {
    GeoMoleculePtr current = m_streets->Current();
    // The area query may hand back every named object within the bounds of the town's area, the typed text not
    // applied and neighbouring towns' streets included (a map without name lists): the prefix and the town decide.
    if (current && current->TypeCode() != kMotorwayType && StartsWithNoCase(ToEngineText(current->Name()), m_prefix) &&
        InChosenTown(*current)) {
      m_cache.push_back(std::move(current));
    }
    m_streets->Next();
  }
  if (index >= m_cache.size()) return false;
  street = m_cache[index];
  return true;
}

bool StreetList::InChosenTown(GeoMolecule& object) const {
  if (m_city == nullptr || !*m_city) return true;
  const int32_t town = (*m_city)->AreaId();
  if (town == -1 || object.AreaId() == town) return true;
  for (int32_t level = 0; level <= 3; ++level) {
    if (object.AncestorArea(level) == town) return true;
  }
  return false;
}

void StreetList::FillPage(size_t start) {
  RouteEnginePtr engine = Engine();
  if (!engine) return;
  for (size_t i = start; i < start + kStreetPageSize; ++i) {
    GeoMoleculePtr street;
    if (!GetAt(i, street)) break;
    AddString(m_box, StreetEntryText(*engine, *street));
  }
}

void StreetList::OnSelChange() {
  size_t selected = 0;
  if (!LastEntrySelected(m_box, selected) || !HasSearch() || !m_streets->IsValid()) return;
  FillPage(selected + 1);
  KeepSelection(m_box, selected);
}

void StreetList::SetStreet(const GeoMoleculePtr& street) {
  Reset();
  if (!street) return;
  m_cache.push_back(street);
  if (!m_box) return;
  SendMessageW(m_box, CB_RESETCONTENT, 0, 0);
  RouteEnginePtr engine = Engine();
  AddString(m_box, engine ? ToEngineText(street->Name()) + StreetDisplaySuffix(*engine, *street)
                          : ToEngineText(street->Name()));
  SendMessageW(m_box, CB_SETCURSEL, 0, 0);
}
