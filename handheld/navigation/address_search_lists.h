// The lists behind the address entry page's country, city and street boxes: each asks the map engine (through the
// onboard server), keeps the records it fetched and fills its box a page of entries at a time (the countries whole,
// 6 cities, 8 streets). The city box searches by name, or by postal code when the typed text starts like one in a
// country with postal codes; the street box lists the streets of the chosen city, or its points of interest of the
// chosen category. The last chosen country is kept in TX.ini [Preferences] LastKnownCountry.
//
// Entry i of a box is entry i of its list's cache: a page adds to both. User-interface thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/city_record.h"
#include "BasicComp/RetrievalEngine/Code/cookie_tables.h"
#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"
#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "handheld/navigation/poi_category.h"
#include "handheld/onboard/onboard_server.h"
#include "platform/kernel/types.h"

// A typed search text is read up to this many characters (the old fixed buffers held 31 and a terminator).
inline constexpr size_t kMaxSearchText = 31;
// From this length on typing only opens the drop-down list: no name is that long and still ambiguous.
inline constexpr size_t kNoSearchLength = 16;
inline constexpr int kCityPageSize = 6;
inline constexpr int kStreetPageSize = 8;
// A postal refill stops after this many cities, so a short code ("9") does not walk the whole country.
inline constexpr int kPostalRefillCities = 9;
// The country box takes at most this many countries.
inline constexpr size_t kMaxCountryEntries = 1000;
// The city label's strings: without a country scope, and with one (where postal codes can be typed).
inline constexpr unsigned kCityLabelId = 586;
inline constexpr unsigned kCityOrPostalLabelId = 595;
// In this country the third typed character decides between a name and a postal code (codes with a two-letter
// prefix).
inline constexpr uint16_t kPrefixedPostalCountry = 48;
// The type codes of the place objects a postal code's place is searched for.
inline constexpr int32_t kPlaceTypeLow = 1;
inline constexpr int32_t kPlaceTypeEnd = 31;  // exclusive

// Whether `text` in country `country` is a postal code search: never without a country scope (0), else decided by
// one character (the first; in kPrefixedPostalCountry the third, or the second while two are typed).
bool IsPostalSearch(std::u16string_view text, uint16_t country);

// The text of a box's edit part, at most kMaxSearchText characters.
std::u16string ReadBoxText(HWND box);

// The texts that tell two entries of one name apart: " (second name)" when the record has a second name other than
// its name, then ", region" (the area of level 3 above it).
std::u16string CityDisplaySuffix(RetrievalEngine::IRetrievalEngine& engine, const CityRecord& city);
// " (second name)" likewise, then ", place" when the street lies in a level-1 area other than its level-2 area.
std::u16string StreetDisplaySuffix(RetrievalEngine::IRetrievalEngine& engine, GeoMolecule& street);
// The entry text: the name, with its suffix unless the name starts with a digit.
std::u16string CityEntryText(RetrievalEngine::IRetrievalEngine& engine, const CityRecord& city);
std::u16string StreetEntryText(RetrievalEngine::IRetrievalEngine& engine, GeoMolecule& street);

class CountryList {
 public:
  explicit CountryList(Onboard::IOnboardServerPtr server) : m_server(std::move(server)) {}

  void SetWindows(HWND box, HWND city_label) {
    m_box = box;
    m_city_label = city_label;
  }
  // The countries of the map in the server's language, the entry without a country scope (code 0) first and the
  // others by name; then selects the last known country.
  void Fill();
  // Selects the country of `code` (the first entry when none has it), sets the city label and remembers the code.
  void Select(uint16_t code);
  bool HasEntries() const { return !m_records.empty(); }
  // The entry Select chose last (0 before the first).
  size_t Selected() const { return m_selected; }
  size_t Count() const { return m_records.size(); }
  bool GetAt(size_t index, CountryRecordPtr& record) const;
  // CB_ADDSTRING of every name (at most kMaxCountryEntries).
  void AddToBox() const;
  const std::vector<CountryRecordPtr>& Records() const { return m_records; }

 private:
  Onboard::IOnboardServerPtr m_server;
  HWND m_box = nullptr;
  HWND m_city_label = nullptr;
  std::vector<CountryRecordPtr> m_records;
  size_t m_selected = 0;
};

// The cities of a postal code search: for each code found, the places in it whose area names a city.
class PostalCityBuffer {
 public:
  void Start(RouteEnginePtr engine, std::u16string_view text, uint16_t country);
  void Reset();
  // Finds up to kPostalRefillCities more cities; true when one was added.
  bool Refill();
  // Hands out the next city (refilling at the end); false when there is none.
  bool Next(CityRecordPtr& city, std::u16string& text);
  bool HasMore() const { return m_cursor < m_cities.size() || (m_codes && m_codes->IsValid()); }

 private:
  // Adds the city of `area` (named `code` + blank + name) unless the area was taken; true when one was added.
  bool AddArea(int32_t area, const std::u16string& code);

  RouteEnginePtr m_engine;
  NameIteratorPtr m_codes;
  uint16_t m_country = 0;
  std::set<int32_t> m_taken;
  std::vector<CityRecordPtr> m_cities;
  std::vector<std::u16string> m_texts;
  size_t m_cursor = 0;
};

class CityList {
 public:
  // `country` is the controller's country member; not owned.
  CityList(Onboard::IOnboardServerPtr server, const CountryRecordPtr* country)
      : m_server(std::move(server)), m_country(country) {}

  void SetComboBox(HWND box) { m_box = box; }
  // CBN_EDITCHANGE: a new search with the box's text and its first page.
  void OnEditChange();
  // CBN_SELCHANGE: the next page when the last entry is selected.
  void OnSelChange();
  // Searches `text` and empties the cache (the box is left alone).
  void Search(std::u16string_view text);
  // Fills entries from `start` until a page was added or no city is left.
  void FillPage(size_t start);
  // The city of box entry `index`, fetched when needed; false beyond the cities found.
  bool GetAt(size_t index, CityRecordPtr& city);
  // The box shows `city` alone (nothing with none).
  void SetCity(const CityRecordPtr& city);
  // Drops the cache, the search and the postal mode.
  void Reset();
  bool CanFetchMore() const;
  bool PostalMode() const { return m_postal; }
  size_t CachedCount() const { return m_cache.size(); }

 private:
  RouteEnginePtr Engine() const { return m_server ? m_server->QueryRetrievalEngine() : RouteEnginePtr(); }

  Onboard::IOnboardServerPtr m_server;
  const CountryRecordPtr* m_country;
  HWND m_box = nullptr;
  CityIteratorPtr m_cities;
  std::vector<CityRecordPtr> m_cache;
  std::vector<std::u16string> m_postal_texts;  // parallel to the cache in postal mode
  PostalCityBuffer m_postal_buffer;
  bool m_postal = false;
};

class StreetList {
 public:
  // `city` is the controller's city member; a search replaces it by the map's record of the city's place.
  StreetList(Onboard::IOnboardServerPtr server, CityRecordPtr* city) : m_server(std::move(server)), m_city(city) {}

  void SetWindows(HWND box, HWND house_number) {
    m_box = box;
    m_house_number = house_number;
  }
  // The category the box lists: streets for first and last -1.
  void SetType(const PoiTypeRecord& type) { m_type = type; }
  const PoiTypeRecord& Type() const { return m_type; }
  // Empties the box and the house number; with a city that has streets, lists them from the first.
  void Refill();
  void OnEditChange();
  void OnSelChange();
  void Search(std::u16string_view prefix);
  void FillPage(size_t start);
  bool GetAt(size_t index, GeoMoleculePtr& street);
  // The box shows `street` alone.
  void SetStreet(const GeoMoleculePtr& street);
  void Reset();
  bool HasSearch() const { return static_cast<bool>(m_streets); }
  size_t CachedCount() const { return m_cache.size(); }

 private:
  RouteEnginePtr Engine() const { return m_server ? m_server->QueryRetrievalEngine() : RouteEnginePtr(); }
  // Whether a listed object whose area is `area` lies in the chosen town's area (itself or below it).
  bool InChosenTown(int32_t area);
  // The ancestor of `area` at `level` (0 to 3), asked of the engine once per area and search. It is the listed
  // object's own AncestorArea: the engine's area query and its ancestor look-up both ask its first map.
  int32_t AncestorOf(int32_t area, int32_t level);

  struct AreaAncestors {
    int32_t area;
    std::array<int32_t, 4> levels;  // by level; kAncestorNotAsked until asked
  };

  Onboard::IOnboardServerPtr m_server;
  CityRecordPtr* m_city;
  HWND m_box = nullptr;
  HWND m_house_number = nullptr;
  ResultSetPtr m_streets;
  RouteEnginePtr m_search_engine;    // the engine of the current search
  CityRecordPtr m_place;             // the record a search last took for the city's place
  bool m_motorways_possible = true;  // the search's types include the motorway pieces the box leaves out
  std::u16string m_prefix;
  PoiTypeRecord m_type;
  std::vector<GeoMoleculePtr> m_cache;
  std::vector<int32_t> m_cache_areas;      // parallel to the cache: each object's area
  std::vector<AreaAncestors> m_ancestors;  // of the current search, a handful of areas
};
