#include "handheld/navigation/address_search_lists.h"

#include <algorithm>
#include <cwctype>
#include <limits>
#include <optional>
#include <utility>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/toolkit/custom_controls.h"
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
// The deepest area level a listed object's town is looked for at.
constexpr int32_t kLastAncestorLevel = 3;
// No area id is this low (-1 is "none"): a level of a known area not yet asked.
constexpr int32_t kAncestorNotAsked = std::numeric_limits<int32_t>::min();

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

// Appends a page of entries in one step: the box lays its list out and repaints it once, not once per entry. A box
// without the one-step message takes them one by one.
void AddStrings(HWND box, const std::vector<std::u16string>& texts) {
  if (!box || texts.empty()) return;
  if (SendMessageW(box, kComboAddStrings, texts.size(), reinterpret_cast<LPARAM>(texts.data())) > 0) return;
  for (const std::u16string& text : texts) AddString(box, text);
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

namespace {

// The region of a city: the area of level 3 above its own area, else above its place object's area; -1 when none.
int32_t CityRegion(RetrievalEngine::IRetrievalEngine& engine, const CityRecord& city) {
  constexpr int32_t kRegionLevel = 3;
  if (city.HasArea()) return engine.LookupValue(city.AreaId(), kRegionLevel);
  // Most places have no area of their own: their object's area is looked up by key, the object itself not made.
  return engine.GetObjectAncestorByKey(city.PlaceId(), kRegionLevel);
}

// CityDisplaySuffix for a city whose name is `name` (converted once by the caller).
std::u16string CitySuffix(RetrievalEngine::IRetrievalEngine& engine, const CityRecord& city,
                          const std::u16string& name) {
  // Equal stored texts convert to equal names: most places' second text is their name, and it is not converted.
  const std::string& second = city.SecondText();
  std::u16string suffix =
      second.empty() || second == city.Name() ? std::u16string() : SecondNameSuffix(name, city.WideSecondText());
  if (const int32_t region = CityRegion(engine, city); region != -1) {
    const std::u16string region_name = engine.GetAreaName(region);
    if (!region_name.empty()) suffix += u", " + region_name;
  }
  return suffix;
}

// StreetDisplaySuffix for a street named `name`, lying in the level-1 area `place` and the level-2 area `district`.
std::u16string StreetSuffix(RetrievalEngine::IRetrievalEngine& engine, GeoMolecule& street, const std::u16string& name,
                            int32_t place, int32_t district) {
  // Equal stored texts convert to equal names.
  const std::string& second = street.SecondText();
  std::u16string suffix =
      second.empty() || second == street.Name() ? std::u16string() : SecondNameSuffix(name, ToEngineText(second));
  if (place != -1 && place != district) {
    const std::u16string place_name = engine.GetAreaName(place);
    if (!place_name.empty()) suffix += u", " + place_name;
  }
  return suffix;
}

}  // namespace

std::u16string CityDisplaySuffix(RetrievalEngine::IRetrievalEngine& engine, const CityRecord& city) {
  return CitySuffix(engine, city, city.WideName());
}

std::u16string StreetDisplaySuffix(RetrievalEngine::IRetrievalEngine& engine, GeoMolecule& street) {
  return StreetSuffix(engine, street, ToEngineText(street.Name()), street.AncestorArea(1), street.AncestorArea(2));
}

std::u16string CityEntryText(RetrievalEngine::IRetrievalEngine& engine, const CityRecord& city) {
  std::u16string text = city.WideName();
  if (!text.empty() && IsDigit(text[0])) return text;
  std::u16string suffix = CitySuffix(engine, city, text);
  return text += suffix;
}

std::u16string StreetEntryText(RetrievalEngine::IRetrievalEngine& engine, GeoMolecule& street) {
  std::u16string text = ToEngineText(street.Name());
  if (!text.empty() && IsDigit(text[0])) return text;
  std::u16string suffix = StreetSuffix(engine, street, text, street.AncestorArea(1), street.AncestorArea(2));
  return text += suffix;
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
  std::vector<std::u16string> names;
  names.reserve(std::min(m_records.size(), kMaxCountryEntries));
  for (size_t i = 0; i < m_records.size() && i < kMaxCountryEntries; ++i) names.push_back(m_records[i]->WideName());
  AddStrings(m_box, names);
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
  std::vector<std::u16string> texts;
  texts.reserve(kCityPageSize);
  for (size_t i = start; i < start + kCityPageSize; ++i) {
    CityRecordPtr city;
    if (!GetAt(i, city)) break;
    texts.push_back(m_postal ? m_postal_texts[i] : CityEntryText(*engine, *city));
  }
  AddStrings(m_box, texts);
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
  m_cache_areas.clear();
  m_ancestors.clear();
  m_search_engine = nullptr;
  m_prefix.clear();
}

void StreetList::Refill() {
  Reset();
  if (m_box) {
    SendMessageW(m_box, CB_RESETCONTENT, 0, 0);
    // An empty box is not emptied again: its edit would redraw and notify the page for nothing.
    if (!ReadBoxText(m_box).empty()) SetText(m_box, u"");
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
  m_cache_areas.clear();
  m_ancestors.clear();
  m_search_engine = nullptr;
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
  // The engine hands back only objects of the query's types: a category without the motorway type needs no object's
  // type asked.
  m_motorways_possible = options.type_low <= kMotorwayType && kMotorwayType < options.type_end;
  engine->SetQueryOptions(options);
  if (m_city == nullptr || !*m_city) return;
  // The street index is kept per place: the record of the city's place object names the area searched. A city that
  // is already that record (another category of the same town) is not looked up again.
  if (*m_city != m_place) {
    if (CityRecordPtr place = engine->GetObjectArea(static_cast<uint32_t>((*m_city)->PlaceId()), 0)) *m_city = place;
    m_place = *m_city;
  }
  m_streets = engine->QueryInArea((*m_city)->AreaId(), EngineString(prefix));
  m_search_engine = engine;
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
    if (current && (!m_motorways_possible || current->TypeCode() != kMotorwayType) &&
        (m_prefix.empty() || StartsWithNoCase(ToEngineText(current->Name()), m_prefix))) {
      const int32_t area = current->AreaId();
      if (InChosenTown(area)) {
        m_cache.push_back(std::move(current));
        m_cache_areas.push_back(area);
      }
    }
    m_streets->Next();
  }
  if (index >= m_cache.size()) return false;
  street = m_cache[index];
  return true;
}

bool StreetList::InChosenTown(int32_t area) {
  if (m_city == nullptr || !*m_city) return true;
  const int32_t town = (*m_city)->AreaId();
  if (town == -1 || area == town) return true;
  for (int32_t level = 0; level <= kLastAncestorLevel; ++level) {
    if (AncestorOf(area, level) == town) return true;
  }
  return false;
}

int32_t StreetList::AncestorOf(int32_t area, int32_t level) {
  if (!m_search_engine) return -1;
  auto known = std::find_if(m_ancestors.begin(), m_ancestors.end(),
                            [area](const AreaAncestors& entry) { return entry.area == area; });
  if (known == m_ancestors.end()) {
    AreaAncestors entry{area, {}};
    entry.levels.fill(kAncestorNotAsked);
    known = m_ancestors.insert(m_ancestors.end(), entry);
  }
  int32_t& ancestor = known->levels[static_cast<size_t>(level)];
  if (ancestor == kAncestorNotAsked) ancestor = m_search_engine->LookupValue(area, level);
  return ancestor;
}

void StreetList::FillPage(size_t start) {
  RouteEnginePtr engine = Engine();
  if (!engine) return;
  std::vector<std::u16string> texts;
  texts.reserve(kStreetPageSize);
  for (size_t i = start; i < start + kStreetPageSize; ++i) {
    GeoMoleculePtr street;
    if (!GetAt(i, street)) break;
    std::u16string text = ToEngineText(street->Name());
    if (text.empty() || !IsDigit(text[0])) {
      const int32_t area = m_cache_areas[i];
      text += StreetSuffix(*engine, *street, text, AncestorOf(area, 1), AncestorOf(area, 2));
    }
    texts.push_back(std::move(text));
  }
  AddStrings(m_box, texts);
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
  m_cache_areas.push_back(street->AreaId());
  if (!m_box) return;
  SendMessageW(m_box, CB_RESETCONTENT, 0, 0);
  RouteEnginePtr engine = Engine();
  AddString(m_box, engine ? ToEngineText(street->Name()) + StreetDisplaySuffix(*engine, *street)
                          : ToEngineText(street->Name()));
  SendMessageW(m_box, CB_SETCURSEL, 0, 0);
}
