// The address database's own results.
#include "handheld/address/address_results.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/name_search_key.h"
#include "handheld/address/house_numbers.h"
#include "platform/kernel/codepage.h"

namespace server {

namespace {

// The kinds a molecule keeps; a larger one reads as -1.
constexpr uint32_t kHighestKind = 18;

const float kNoBounds[4] = {0, 0, 0, 0};

// These stand in for a missing text, so a caller that tests a name for emptiness will not notice
// that the lookup failed.
const char kNameNotFound[] = "Name id not found.";
const char kPostalCodeNotFound[] = "Postal code id not found.";
const char kTypeNotFound[] = "Type id not found.";

}  // namespace

std::string NormalisedName(std::string text) {
  // Capitalising works on wide text, so the name makes a round trip through UTF-16 and comes back
  // in code page 1252.
  std::u16string wide = platform::Cp1252ToUtf16(text);
  CapitaliseName(wide);
  return platform::Utf16ToCp1252(wide);
}

// An area equal to the element itself is stored as -1: element 1200 in area 1200 has no area above
// it. The base gets zero bounds, as GetBounds answers from the entry's own m_bounds.
DatabaseCityEntry::DatabaseCityEntry(AddressSourcesPtr sources, std::string name, uint16_t code, int32_t element,
                                     int32_t area)
    : CityRecord(name, name, code, element, area == element ? -1 : area, ::PostalCode{}, kNoBounds),
      m_sources(std::move(sources)) {}

const char* DatabaseCityEntry::PostalCodeText() const {
  if (m_postal_code_read) return m_postal_code.text;
  // Set before the lookup, so a failed one is not repeated and the code stays as constructed. The
  // pointer returned leads into this entry and must not outlive it.
  m_postal_code_read = true;
  GeoMoleculePtr molecule;
  if (m_sources->HasObjectIndex()) {
    // While the object index is there, an element without an object ends the search; the engine is
    // asked only when the index is missing.
    const int32_t object = m_sources->ObjectOfElement(static_cast<uint32_t>(PlaceId()));
    if (object != -1) molecule = GeoMoleculePtr(new DatasetGeoMolecule(m_sources, static_cast<uint32_t>(object), 0));
  } else if (RetrievalEngine::IRetrievalEngine* engine = m_sources->Engine()) {
    molecule = engine->GetGeoMoleculeByKey(PlaceId(), Name(), 0);
  }
  // The code is copied into the entry because the molecule is released on return. It may be the
  // cut not-found text of DatasetGeoMolecule::PostalCode.
  if (molecule) m_postal_code = molecule->PostalCode();
  return m_postal_code.text;
}

int32_t DatabaseCityEntry::ObjectId() const {
  if (m_sources->HasObjectIndex()) return m_sources->ObjectOfElement(static_cast<uint32_t>(PlaceId()));
  return m_sources->Engine() != nullptr ? PlaceId() : -1;
}

void DatabaseCityEntry::GetBounds(float bounds[4]) const {
  if (m_bounds[0] == 0 && m_bounds[1] == 0 && m_bounds[2] == 0 && m_bounds[3] == 0) {
    AreaIndexRecord area;
    if (m_sources->AreaRecord(AreaId(), area)) std::memcpy(m_bounds, area.bounds, sizeof m_bounds);
  }
  // The size is taken from the member array: `bounds` is a pointer as a parameter, and its sizeof
  // would be that of a pointer. Without an area record the caller gets four zeros.
  std::memcpy(bounds, m_bounds, sizeof m_bounds);
}

DatabaseCityIterator::DatabaseCityIterator(AddressSourcesPtr sources, DatasetRecord records, bool by_country)
    : m_sources(std::move(sources)), m_records(std::move(records)), m_by_country(by_country) {}

// The iterator stands on its first record from the start, so callers read Current before the first
// Next. Past the end, further calls leave the cursor alone and return false.
bool DatabaseCityIterator::Next() {
  if (m_records.IsValid()) m_records.Next();
  return m_records.IsValid();
}

CityRecordPtr DatabaseCityIterator::Current() {
  if (!m_records.IsValid()) return CityRecordPtr();
  // AllCitiesByCountry.fsr has the country in front: name, area, element and code follow.
  const uint32_t first = m_by_country ? 1 : 0;
  std::string name = NormalisedName(std::string(m_records.GetField(first).AsText()));
  const auto area = static_cast<int32_t>(m_records.GetField(first + 1).AsInt64());
  const auto element = static_cast<int32_t>(m_records.GetField(first + 2).AsInt64());
  const auto code = static_cast<uint16_t>(m_records.GetField(first + 3).AsUInt64());
  return CityRecordPtr(new DatabaseCityEntry(m_sources, std::move(name), code, element, area));
}

DatabasePostalCodeIterator::DatabasePostalCodeIterator(DatasetRecord records, uint32_t variant)
    : m_records(std::move(records)), m_variant(variant) {}

bool DatabasePostalCodeIterator::Next() {
  if (m_records.IsValid()) m_records.Next();
  return m_records.IsValid();
}

PostalCodeRecordPtr DatabasePostalCodeIterator::Current() {
  if (!m_records.IsValid()) return PostalCodeRecordPtr();
  // Variant 0: the code alone; 1: code and bounds; 2: country, code and bounds.
  const uint32_t code_field = m_variant == 2 ? 1 : 0;
  // The first two values lie above the last two, so this is an empty box that cannot be taken for
  // a real one. Variant 0 has no bounds and keeps it.
  float bounds[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
  if (m_variant != 0) {
    // Bounds follow the code directly: fields 1 to 4 in variant 1, fields 2 to 5 in variant 2.
    for (uint32_t i = 0; i < 4; ++i) bounds[i] = static_cast<float>(m_records.GetField(code_field + 1 + i).AsDouble());
  }
  return PostalCodeRecordPtr(
      new PostalCodeRecord(NormalisedName(std::string(m_records.GetField(code_field).AsText())), bounds));
}

DatabaseObjectIterator::DatabaseObjectIterator(AddressSourcesPtr sources, std::vector<DatasetRecord> runs,
                                               uint32_t name_field)
    : m_sources(std::move(sources)), m_runs(std::move(runs)), m_name_field(name_field) {
  // Puts the iterator on the smallest name before the first Next, and drops the searches that
  // found nothing.
  Choose();
}

void DatabaseObjectIterator::Choose() {
  // Every run left has a current record, so the fields below can be read. Erasing shifts the
  // positions, hence the fresh start at 0, but keeps the order of the runs, on which the rule for
  // equal names depends.
  std::erase_if(m_runs, [](const DatasetRecord& run) { return !run.IsValid(); });
  m_current = 0;
  for (size_t i = 1; i < m_runs.size(); ++i) {
    const FsrValue best = m_runs[m_current].GetField(m_name_field);
    const FsrValue name = m_runs[i].GetField(m_name_field);
    const fsr::ByteRange a = name.Bytes();
    const fsr::ByteRange b = best.Bytes();
    // The strict comparison leaves the earlier run in place on a tie: with current names BACH, ALT
    // and ALT the choice moves from run 0 to run 1 and stays there. Bytes compare as unsigned
    // values, without regard to language.
    if (std::memcmp(a.data, b.data, std::min<size_t>(std::min(a.size, b.size), kShortTextSize)) < 0) m_current = i;
  }
}

bool DatabaseObjectIterator::Next() {
  if (m_runs.empty()) return false;
  // Only the run just read moves on. With one run at A then D and another at B, A is followed by
  // B, because the first run now stands at D. The order holds as long as each run is itself sorted
  // by name.
  m_runs[m_current].Next();
  Choose();
  return IsValid();
}

bool DatabaseObjectIterator::IsValid() { return !m_runs.empty() && m_runs[m_current].IsValid(); }

GeoMoleculePtr DatabaseObjectIterator::Current() {
  if (!IsValid()) return GeoMoleculePtr();
  const DatasetRecord& record = m_runs[m_current];
  // The id is taken from the end because the tables put a different number of key fields in front
  // of it.
  const auto object = static_cast<uint32_t>(record.GetField(record.FieldCount() - 1).AsInt64());
  if (m_sources->HasObjectIndex()) return GeoMoleculePtr(new DatasetGeoMolecule(m_sources, object, 0));
  RetrievalEngine::IRetrievalEngine* engine = m_sources->Engine();
  if (engine == nullptr) return GeoMoleculePtr();
  // Without the index the engine finds the object by id and name together, so the stored name is
  // first brought to the form names are handed out in.
  return engine->GetGeoMoleculeByKey(static_cast<int32_t>(object),
                                     NormalisedName(std::string(record.GetField(m_name_field).AsText())), 0);
}

DatasetGeoMolecule::DatasetGeoMolecule(AddressSourcesPtr sources, uint32_t object, uint32_t kind)
    : m_sources(std::move(sources)), m_object(object), m_kind(static_cast<uint16_t>(kind & 0xFFFF)) {}

bool DatasetGeoMolecule::LoadRecord() {
  // An object of -1 marks a record not yet read. After one success the tables are not asked again.
  return m_record.object != -1 || m_sources->ObjectRecord(m_object, m_record);
}

const std::string& DatasetGeoMolecule::Name() {
  if (!m_name.empty()) return m_name;
  std::string text;
  if (LoadRecord() && m_sources->NameText(m_record.name, text)) {
    m_name = NormalisedName(text);
  } else {
    // The not-found text is kept like a real name: m_name is no longer empty, so the name is not
    // searched for again, even if the record could be found later.
    m_name = kNameNotFound;
  }
  return m_name;
}

uint16_t DatasetGeoMolecule::NameKind() { return m_kind <= kHighestKind ? m_kind : 0xFFFF; }

const ::PostalCode& DatasetGeoMolecule::PostalCode() {
  if (m_postal_code_read) return m_postal_code;
  std::string text;
  if (LoadRecord() && m_sources->NameText(m_record.postal_code, text)) {
    m_postal_code = ::PostalCode::From(NormalisedName(text));
    // Set only on success, unlike in DatabaseCityEntry, so that a missing code is looked up again
    // on the next call.
    m_postal_code_read = true;
  } else {
    // Cut to the 16 bytes of a postal code; a record found later replaces it.
    m_postal_code = ::PostalCode::From(kPostalCodeNotFound);
  }
  return m_postal_code;
}

const std::string& DatasetGeoMolecule::TypeText() {
  if (!m_type_text.empty()) return m_type_text;
  std::string text;
  // The type is asked for only once the record is there, since its number comes from it. The
  // not-found text is normalised too and may differ in case from the constant.
  if (!LoadRecord() || !m_sources->TypeText(m_record.type, text)) text = kTypeNotFound;
  m_type_text = NormalisedName(text);
  return m_type_text;
}

uint16_t DatasetGeoMolecule::TypeCode() {
  // The result can be ignored: without a record the type keeps its initial -1, which the cast
  // turns into 65535.
  LoadRecord();
  return static_cast<uint16_t>(m_record.type);
}

int32_t DatasetGeoMolecule::AreaId() { return AncestorArea(1); }

int32_t DatasetGeoMolecule::AncestorArea(int32_t level) {
  // The range check keeps the index below within the three stored areas: level 1 reads areas[0]
  // and level 3 reads areas[2].
  if (level < 1 || level > 3 || !LoadRecord()) return -1;
  return m_record.areas[level - 1];
}

const std::vector<uint32_t>& DatasetGeoMolecule::MemberIds() {
  // An empty list doubles as the mark for not read, so an object without elements is looked up on
  // every call.
  if (m_elements.empty()) m_elements = m_sources->ElementsOf(m_object);
  return m_elements;
}

GeoMoleculePtr DatasetGeoMolecule::EngineMolecule() {
  RetrievalEngine::IRetrievalEngine* engine = m_sources->Engine();
  // Asked for afresh on each call and not kept, with kind 0 whatever kind this molecule was made
  // with.
  return engine != nullptr ? engine->GetGeoMolecule(m_object, 0) : GeoMoleculePtr();
}

std::vector<uint32_t> DatasetGeoMolecule::CrossStreets() {
  const GeoMoleculePtr molecule = EngineMolecule();
  return molecule ? molecule->CrossStreets() : std::vector<uint32_t>();
}

MoleculePosition DatasetGeoMolecule::FindJunction(uint32_t other) {
  const GeoMoleculePtr molecule = EngineMolecule();
  return molecule ? molecule->FindJunction(other) : MoleculePosition{};
}

bool DatasetGeoMolecule::HasHouseNumbers() {
  HouseNumberInfo info;
  for (const uint32_t element : MemberIds()) {
    if (m_sources->HouseNumbersOf(element, info)) return true;
  }
  return false;
}

bool DatasetGeoMolecule::HasHouseNumber(HouseNumber number) {
  if (!number.IsValid()) return false;
  for (const uint32_t element : MemberIds()) {
    HouseNumberInfo info;
    HouseNumberPosition position;
    // The order matters: HouseNumbersOf fills `info`, which ContainsHouseNumber then searches.
    if (m_sources->HouseNumbersOf(element, info) && ContainsHouseNumber(info, number, position)) return true;
  }
  return false;
}

MoleculePosition DatasetGeoMolecule::MiddleOf(uint32_t element) {
  MoleculePosition result;
  // Set before the points are read, so an element without points is still named in the answer.
  result.cookie = static_cast<int32_t>(element);
  std::vector<GeoPoint> points;
  if (m_sources->StreetPoints(element, points)) {
    // This is the middle of the point list, not of the street's length: index 2 for five points
    // and also for four. It relies on StreetPoints giving at least one point whenever it returns
    // true.
    result.x = points[points.size() / 2].x;
    result.y = points[points.size() / 2].y;
  }
  return result;
}

MoleculePosition DatasetGeoMolecule::LocateHouseNumber(HouseNumber number) {
  const std::vector<uint32_t>& elements = MemberIds();
  if (elements.empty()) return MoleculePosition{};
  if (number.IsValid()) {
    for (const uint32_t element : elements) {
      HouseNumberInfo info;
      HouseNumberPosition position;
      if (m_sources->HouseNumbersOf(element, info) && ContainsHouseNumber(info, number, position)) {
        // The answer is the middle of the whole element; where along it the number lies is not
        // used.
        return MiddleOf(element);
      }
    }
  }
  // Reached for an invalid number or one no element holds. Of three elements the second is taken,
  // of four the third; the list is known not to be empty here.
  return MiddleOf(elements[elements.size() / 2]);
}

}  // namespace server
