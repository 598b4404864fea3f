// AddressDatabase: opening and closing over the table set, the own answers, and the calls handed to the engine.
#include "handheld/address/address_database.h"

#include <new>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/cookie_tables.h"
#include "BasicComp/RetrievalEngine/Code/name_search_key.h"
#include "handheld/address/address_results.h"
#include "handheld/address/address_sources.h"
#include "platform/kernel/codepage.h"

namespace server {

namespace {

// Runs `call` on the engine, or gives `empty` when the database has none.
template <class Result, class Call>
Result Forward(const AddressSourcesPtr& sources, Result empty, Call call) {
  // The engine is looked up on each call, and null sources count the same as no engine, so the
  // forwarding methods need no check of their own for it.
  RetrievalEngine::IRetrievalEngine* engine = sources ? sources->Engine() : nullptr;
  // The type of `empty` fixes the return type, which is why callers pass a typed value such as
  // int32_t{-1} or ResultSetPtr() and not a bare constant.
  return engine != nullptr ? call(*engine) : std::move(empty);
}

// The key is the value's raw bytes in the machine's own order, built with an explicit length so
// that zero bytes stay in it: on a little-endian machine 5 becomes 05 00 00 00. KeyInt16 does the
// same with two bytes.
std::string KeyInt32(int32_t value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }
std::string KeyInt16(int16_t value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }

// The name an area of type 10 holds is a number: its leading digits.
uint16_t LeadingNumber(const std::string& text) {
  // Text without a leading digit, or empty text, gives 0, and "49 x" gives 49. The bound on
  // `value` ends the loop once it passes 65535, so the sum reaches at most 655359 and cannot
  // overflow 32 bits however many digits follow.
  uint32_t value = 0;
  for (size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9' && value <= 0xFFFF; ++i) {
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  return static_cast<uint16_t>(value);
}

// The text is widened first because CapitaliseName changes a wide string in place.
EngineString NormalisedEngineText(const std::string& text) {
  EngineString wide = ToEngineText(text);
  CapitaliseName(wide);
  return wide;
}

}  // namespace

AddressDatabase::AddressDatabase(FilePoolPtr pool, EngineInterface engine)
    : m_sources(six::MakeRefCnt<AddressSources>(std::move(pool), std::move(engine))) {}

// Dropping the reference alone would not close the tables, since results given out earlier may
// still hold the sources. The explicit Close makes them turn to the engine from here on.
AddressDatabase::~AddressDatabase() { Close(); }

IAddressDatabasePtr CreateAddressDatabase(const FilePoolPtr& pool, const EngineInterface& engine) {
  // Two allocations can fail here: the database itself, and the sources its constructor makes,
  // which show as an empty Sources().
  auto* database = new (std::nothrow) AddressDatabase(pool, engine);
  if (database == nullptr) return IAddressDatabasePtr();
  if (!database->Sources()) {
    // No counted pointer holds the object yet, so it is deleted directly.
    delete database;
    return IAddressDatabasePtr();
  }
  return IAddressDatabasePtr(database);
}

bool AddressDatabase::Open(const std::u16string& folder, const std::u16string& section) {
  return m_sources && m_sources->Tables().Open(folder, section);
}

bool AddressDatabase::IsOpen() { return m_sources && m_sources->Tables().IsOpen(); }

void AddressDatabase::Close() {
  // Only the tables are closed; m_sources itself stays, so the database can be opened again and
  // the forwarded calls go on working.
  if (m_sources) m_sources->Tables().Close();
}

bool AddressDatabase::HasCountryIndex() {
  return Forward(m_sources, false, [](auto& e) { return e.HasCountryIndex(); });
}

bool AddressDatabase::IsLoaded() { return m_sources && m_sources->HasObjectIndex(); }

GeoMoleculePtr AddressDatabase::GetGeoMolecule(uint32_t id, uint32_t kind) {
  // The id is not looked up here: even an unknown one gets a molecule, which reads its record on
  // first use and then answers with its not-found texts. The engine is not asked as a second
  // choice.
  if (IsLoaded()) return GeoMoleculePtr(new (std::nothrow) DatasetGeoMolecule(m_sources, id, kind));
  return Forward(m_sources, GeoMoleculePtr(), [&](auto& e) { return e.GetGeoMolecule(id, kind); });
}

GeoMoleculePtr AddressDatabase::GetGeoMoleculeByKey(int32_t key, const std::string& text, int kind) {
  return Forward(m_sources, GeoMoleculePtr(), [&](auto& e) { return e.GetGeoMoleculeByKey(key, text, kind); });
}

// From here on m_sources is used without a check in several methods. That rests on
// CreateAddressDatabase, which gives out no database whose sources are empty.
void AddressDatabase::SetQueryOptions(const QueryOptions& options) { m_sources->SetQueryOptions(options); }

const QueryOptions& AddressDatabase::GetQueryOptions() { return m_sources->StoredQueryOptions(); }

ResultSetPtr AddressDatabase::QueryAlongPolyline(const PolylineSourcePtr& polyline, int width_metres,
                                                 const EngineString& filter) {
  return Forward(m_sources, ResultSetPtr(),
                 [&](auto& e) { return e.QueryAlongPolyline(polyline, width_metres, filter); });
}

ResultSetPtr AddressDatabase::QueryInNamedPlace(const EngineString& place, int kind, const EngineString& filter) {
  int32_t first = -1;
  int32_t last = -1;
  m_sources->AreaLevels(first, last);
  // The key joins the place and the name filter in the order of the record's fields, each brought
  // to its field form by FieldKeyText. Swapping them would search for the filter among the places.
  if (first == -1 && m_sources->Has(AddressTable::kObjectsByPlaceName)) {
    // The kind does not narrow the places.
    const std::string key = FieldKeyText(MapText(place), kShortTextSize) + FieldKeyText(MapText(filter), kShortTextSize);
    // One search makes one run, so the iterator has nothing to merge. The 1 passed to it is the
    // name's field, behind the place in field 0.
    std::vector<DatasetRecord> runs{m_sources->Find(AddressTable::kObjectsByPlaceName, key)};
    return ResultSetPtr(new (std::nothrow) DatabaseObjectIterator(m_sources, std::move(runs), 1));
  }
  return Forward(m_sources, ResultSetPtr(), [&](auto& e) { return e.QueryInNamedPlace(place, kind, filter); });
}

ResultSetPtr AddressDatabase::QueryInArea(int32_t area_id, const EngineString& filter) {
  // The options' type range is read as the first and last area level here (see the header).
  int32_t first = -1;
  int32_t last = -1;
  m_sources->AreaLevels(first, last);
  // Built ahead of the choice of table because both kinds of key end with it.
  const std::string text = FieldKeyText(MapText(filter), kShortTextSize);
  if (first == -1 && m_sources->Has(AddressTable::kObjectsByAreaName)) {
    std::vector<DatasetRecord> runs{m_sources->Find(AddressTable::kObjectsByAreaName, KeyInt32(area_id) + text)};
    return ResultSetPtr(new (std::nothrow) DatabaseObjectIterator(m_sources, std::move(runs), 1));
  }
  // Equal levels other than -1 fail this test and go to the engine. The test has to come before
  // the cut below, which makes a pair such as 2 and 3 into 2 and 2 for a single search; levels 2
  // and 5 make four searches.
  if (first != -1 && last != first && m_sources->Has(AddressTable::kObjectsByAreaText)) {
    // One search per level, first to last (none when last < first); first + 1 == last searches the first alone.
    if (last == first + 1) last = first;
    // The layout with 16-bit levels keys them as 16 bits.
    const bool narrow = m_sources->Table(AddressTable::kObjectsByAreaText).Variant() == 1;
    std::vector<DatasetRecord> runs;
    // The counter is 64 bits wide so that the loop still ends when `last` is the largest 32-bit
    // value. With last < first no run is added, and the caller gets an iterator that is invalid
    // from the start, not an empty pointer.
    for (int64_t level = first; level <= last; ++level) {
      const std::string key = KeyInt32(area_id) +
                              (narrow ? KeyInt16(static_cast<int16_t>(level)) : KeyInt32(static_cast<int32_t>(level))) +
                              text;
      // A level without a match may be added all the same: the iterator drops invalid runs before
      // it reads them.
      runs.push_back(m_sources->Find(AddressTable::kObjectsByAreaText, key));
    }
    // The name is field 2 here, behind the area id and the level.
    return ResultSetPtr(new (std::nothrow) DatabaseObjectIterator(m_sources, std::move(runs), 2));
  }
  return Forward(m_sources, ResultSetPtr(), [&](auto& e) { return e.QueryInArea(area_id, filter); });
}

ResultSetPtr AddressDatabase::QueryAroundPoint(float x, float y, int distance_metres, const EngineString& filter) {
  return Forward(m_sources, ResultSetPtr(),
                 [&](auto& e) { return e.QueryAroundPoint(x, y, distance_metres, filter); });
}

ResultSetPtr AddressDatabase::QueryRectDegrees(float x1, float y1, float x2, float y2, const EngineString& filter) {
  return Forward(m_sources, ResultSetPtr(), [&](auto& e) { return e.QueryRectDegrees(x1, y1, x2, y2, filter); });
}

EngineString AddressDatabase::LookupTextByKey(const std::string& key) {
  return Forward(m_sources, EngineString(), [&](auto& e) { return e.LookupTextByKey(key); });
}

std::string AddressDatabase::GetTypeName(int32_t type) {
  // GetTypeText gives the wide text and MapText narrows it, so both forms come from the same table
  // record.
  if (IsLoaded()) return MapText(GetTypeText(type));
  return Forward(m_sources, std::string(), [&](auto& e) { return e.GetTypeName(type); });
}

std::vector<std::string> AddressDatabase::ListCountryTexts(int code) {
  return Forward(m_sources, std::vector<std::string>(), [&](auto& e) { return e.ListCountryTexts(code); });
}

CityIteratorPtr AddressDatabase::FindCities(const std::string& prefix, int32_t scope) {
  // Only the low 16 bits of `scope` are the country: 0x00020031 means country 49, and 0x00020000
  // means none. The engine still gets the whole value.
  const auto country = static_cast<uint16_t>(scope & 0xFFFF);
  const std::string text = FieldKeyText(prefix, kLongTextSize);
  if (country == 0 && m_sources->Has(AddressTable::kCitiesByName)) {
    return CityIteratorPtr(new (std::nothrow) DatabaseCityIterator(
        m_sources, m_sources->Find(AddressTable::kCitiesByName, text), false));
  }
  // With a country given but no table by country, the engine answers; the table of all cities is
  // not used in its place, as it would list cities of other countries too.
  if (country != 0 && m_sources->Has(AddressTable::kCitiesByCountry)) {
    return CityIteratorPtr(new (std::nothrow) DatabaseCityIterator(
        m_sources, m_sources->Find(AddressTable::kCitiesByCountry, KeyInt16(static_cast<int16_t>(country)) + text),
        true));
  }
  return Forward(m_sources, CityIteratorPtr(), [&](auto& e) { return e.FindCities(prefix, scope); });
}

NameIteratorPtr AddressDatabase::FindNames(const std::string& text, int kind) {
  if (m_sources->Has(AddressTable::kPostalCodes)) {
    // The table with countries keys them first; the others hold the code alone.
    const uint32_t variant = m_sources->Table(AddressTable::kPostalCodes).Variant();
    // `kind` counts as a country only in variant 2, where its low 16 bits go in front of the code.
    // In the other variants it has no effect on the search.
    std::string key = FieldKeyText(text, kShortTextSize);
    if (variant == 2) key = KeyInt16(static_cast<int16_t>(kind & 0xFFFF)) + key;
    return NameIteratorPtr(new (std::nothrow) DatabasePostalCodeIterator(
        m_sources->Find(AddressTable::kPostalCodes, key), variant));
  }
  return Forward(m_sources, NameIteratorPtr(), [&](auto& e) { return e.FindNames(text, kind); });
}

TypeIteratorPtr AddressDatabase::EnumerateTypes() {
  if (m_sources->Has(AddressTable::kTypes)) {
    const FsrFile& types = m_sources->Table(AddressTable::kTypes).File();
    FsrCursor first;
    // An empty table has no record 0 to stand on, so the cursor stays as constructed and the
    // caller still gets an iterator, not an empty pointer.
    if (types.RecordCount() > 0) first = types.At(0);
    return TypeIteratorPtr(new (std::nothrow) TableTypeIterator(std::move(first)));
  }
  return Forward(m_sources, TypeIteratorPtr(), [](auto& e) { return e.EnumerateTypes(); });
}

bool AddressDatabase::GetCountryTexts(int country, int code, std::string& first, std::string& second) {
  // Cleared first so that no earlier text stays in the caller's strings when there is no engine to
  // fill them.
  first.clear();
  second.clear();
  return Forward(m_sources, false, [&](auto& e) { return e.GetCountryTexts(country, code, first, second); });
}

CityRecordPtr AddressDatabase::GetObjectArea(uint32_t id, int32_t country_code) {
  return Forward(m_sources, CityRecordPtr(), [&](auto& e) { return e.GetObjectArea(id, country_code); });
}

int32_t AddressDatabase::LookupValue(int32_t area_id, int32_t level) {
  return Forward(m_sources, int32_t{-1}, [&](auto& e) { return e.LookupValue(area_id, level); });
}

EngineString AddressDatabase::GetAreaName(int32_t area_id) {
  // -1 is what AncestorArea returns for no area, so neither source is asked about it.
  if (area_id == -1) return EngineString();
  if (IsLoaded()) {
    AreaIndexRecord area;
    // An area missing from the index has an empty name; the engine is not asked for it.
    if (!m_sources->AreaRecord(area_id, area)) return EngineString();
    // An area of type 10 is named by a number: the first text of that country's record.
    if (area.type == 10) {
      // An area named "49" leads to GetCountryRecord(49, 0). That call is forwarded, so even with
      // the tables loaded such an area has a name only when there is an engine. The country's text
      // is used as it comes, without the capitalising done below.
      const CountryRecordPtr country = GetCountryRecord(LeadingNumber(area.name), 0);
      return country ? ToEngineText(country->Name()) : EngineString();
    }
    return NormalisedEngineText(area.name);
  }
  return Forward(m_sources, EngineString(), [&](auto& e) { return e.GetAreaName(area_id); });
}

EngineString AddressDatabase::GetTypeText(int32_t type) {
  if (IsLoaded()) {
    std::string text;
    // An unknown type gives empty text here, while DatasetGeoMolecule::TypeText gives a not-found
    // text for it.
    return m_sources->TypeText(type, text) ? NormalisedEngineText(text) : EngineString();
  }
  return Forward(m_sources, EngineString(), [&](auto& e) { return e.GetTypeText(type); });
}

std::set<int32_t> AddressDatabase::GetPoiTypeCodes(int32_t area_id) {
  return Forward(m_sources, std::set<int32_t>(), [&](auto& e) { return e.GetPoiTypeCodes(area_id); });
}

CountryRecordPtr AddressDatabase::GetCountryRecord(uint16_t country, uint16_t language) {
  return Forward(m_sources, CountryRecordPtr(), [&](auto& e) { return e.GetCountryRecord(country, language); });
}

}  // namespace server
