// The compile source over an opened map engine.
#include "BasicComp/RetrievalEngine/Code/engine_compile_source.h"

#include <utility>

namespace {

using Side = ReaderLock::Side;

// A source walk over one of the engine's object queries.
template <class Query>
class QueryWalk final : public SourceWalk {
 public:
  // The walk owns its query, so it can outlive the call that made it.
  explicit QueryWalk(Query query) : m_query(std::move(query)) {}
  // An entry whose object is missing also makes the walk invalid. ObjectBounds dereferences the
  // object untested, so callers check IsValid first.
  bool IsValid() const override { return m_query.IsValid() && static_cast<bool>(m_query.Object()); }
  uint32_t CurrentId() const override { return m_query.CurrentId(); }
  rid::OldInfo Entry() const override { return m_query.Info(); }
  IntRect ObjectBounds() const override { return m_query.Object()->Bounds(); }
  void Next() override {
    // One step takes both calls, in this order. Neither runs when the walk is made, so the query
    // has to arrive already standing on its first entry.
    m_query.Next();
    m_query.Advance();
  }

 private:
  Query m_query;
};

// Each kind of engine query gets its own QueryWalk type, deduced here, and callers see only the
// SourceWalk interface.
template <class Query>
std::unique_ptr<SourceWalk> Walk(Query query) {
  return std::make_unique<QueryWalk<Query>>(std::move(query));
}

}  // namespace

bool EngineCompileSource::GetBounds(DegreeRect& bounds) {
  // On false the caller's bounds stay as they were.
  if (!m_engine.IsLoaded()) return false;
  bounds = m_engine.GetBounds();
  return true;
}

// The two questions rest on different engine states: index data needs IsOpen, the name index
// IsLoaded.
bool EngineCompileSource::HasIndexData() { return m_engine.IsOpen(); }

bool EngineCompileSource::HasNameIndex() { return m_engine.IsLoaded(); }

// The guard covers making the query and wrapping it, and is released on return; later steps of the
// walk take no lock here. A thread that already holds a reader entry gets in without waiting, so
// these calls may nest inside one another even while a writer waits.
std::unique_ptr<SourceWalk> EngineCompileSource::QueryRect(const IntRect& rect) {
  ReaderLockGuard guard(m_engine.Lock(), Side::kReader);
  return Walk(m_engine.QueryRect(rect));
}

std::unique_ptr<SourceWalk> EngineCompileSource::QueryRegion(const ClipRegion& region) {
  ReaderLockGuard guard(m_engine.Lock(), Side::kReader);
  return Walk(m_engine.QueryRegion(region));
}

std::unique_ptr<SourceWalk> EngineCompileSource::QueryArea(const IntRect& rect, int32_t area_id) {
  ReaderLockGuard guard(m_engine.Lock(), Side::kReader);
  return Walk(m_engine.QueryArea(rect, area_id));
}

std::unique_ptr<SourceWalk> EngineCompileSource::QueryPostalCode(const IntRect& rect, const PostalCode& code) {
  ReaderLockGuard guard(m_engine.Lock(), Side::kReader);
  return Walk(m_engine.QueryPostalCode(rect, code));
}

bool EngineCompileSource::GetObject(uint32_t id, SourceObject& object) {
  ReaderLockGuard guard(m_engine.Lock(), Side::kReader);
  // The handle has to stay in scope to the end of the method, since map_object is a reference
  // obtained through it.
  const MapObjectHandlePtr handle = m_engine.MakeObject(id);
  if (!handle) return false;
  const MapObjectPtr& map_object = handle->Object();
  object.entry = rid::OldInfo::Read(map_object->Entry());
  object.bounds = map_object->Bounds();
  // The record's bytes are copied, so the result stays usable after the handle and the lock are
  // gone.
  object.record.assign(map_object->Geometry(), map_object->Geometry() + map_object->RecordLength());
  return true;
}

std::string EngineCompileSource::GetName(uint32_t name_ref, bool record_form) {
  ReaderLockGuard guard(m_engine.Lock(), Side::kReader);
  std::string bytes;
  const NameFilePtr& names = m_engine.NameFileHandle();
  // An empty string stands for no name, no name file and a failed read alike. The null test has to
  // come before IsOpen.
  if (name_ref == NameFile::kNoName || !names || !names->IsOpen()) return bytes;
  // Drops whatever a failed read may have left in the buffer.
  if (!names->GetRecord(name_ref, bytes, record_form)) bytes.clear();
  return bytes;
}

int32_t EngineCompileSource::GetAreaId(uint32_t id) {
  ReaderLockGuard guard(m_engine.Lock(), Side::kReader);
  const int32_t area = m_engine.GetAreaId(id);
  // Zero and negative answers all become -1, so callers have one value for no area.
  return area > 0 ? area : -1;
}

bool EngineCompileSource::GetPostalCode(uint32_t id, PostalCode& code) {
  ReaderLockGuard guard(m_engine.Lock(), Side::kReader);
  return m_engine.GetPostalCode(id, code);
}

uint16_t EngineCompileSource::GetCountry(uint32_t id) {
  ReaderLockGuard guard(m_engine.Lock(), Side::kReader);
  return m_engine.GetCountry(id);
}

bool EngineCompileSource::GetHouseNumbers(uint32_t id, SourceHouseNumbers& numbers) {
  ReaderLockGuard guard(m_engine.Lock(), Side::kReader);
  HouseNumberInfo info;
  if (!m_engine.GetHouseNumbers(id, info)) return false;
  // Reset only after the lookup succeeded: a failure leaves the caller's data alone, while a
  // reused structure does not keep old numbers in front of the new ones.
  numbers = SourceHouseNumbers();
  // Left becomes side 1 and right side 2, here and in the loops below. The casts keep only the low
  // eight bits of the type.
  numbers.side1_code = static_cast<uint8_t>(info.left_type);
  numbers.side2_code = static_cast<uint8_t>(info.right_type);
  for (const HouseNumber& number : info.left) numbers.side1.push_back(number.number);
  for (const HouseNumber& number : info.right) numbers.side2.push_back(number.number);
  return true;
}

bool EngineCompileSource::GetEntryPoint(uint32_t id, float& x, float& y) {
  ReaderLockGuard guard(m_engine.Lock(), Side::kReader);
  // Has to start empty: CookieTables::GetEntryPoints appends and answers whether the vector holds
  // anything, so a true answer means there is a front element to read.
  std::vector<std::pair<float, float>> points;
  if (!m_engine.GetEntryPoints(id, points)) return false;
  x = points.front().first;
  y = points.front().second;
  return true;
}

int32_t EngineCompileSource::GetParentArea(int32_t area_id, int level) {
  ReaderLockGuard guard(m_engine.Lock(), Side::kReader);
  return m_engine.GetParentArea(area_id, level);
}

// The bounds lookups answer zero bounds for an unknown area or code.
bool EngineCompileSource::GetAreaBounds(int32_t area_id, DegreeRect& bounds) {
  // Bounds are overwritten even when the answer is false; the caller then finds the zero rectangle
  // in them.
  ReaderLockGuard guard(m_engine.Lock(), Side::kReader);
  bounds = m_engine.GetAreaBounds(area_id);
  return bounds != DegreeRect();
}

// As in GetAreaBounds, a miss is recognised by the zero rectangle, which is also left in bounds.
bool EngineCompileSource::GetBoundsByName(const std::string& text, int kind, DegreeRect& bounds) {
  ReaderLockGuard guard(m_engine.Lock(), Side::kReader);
  bounds = m_engine.GetBoundsByName(text, kind);
  return bounds != DegreeRect();
}

bool EngineCompileSource::GetCountryName(uint16_t country, int language, SourceCountryName& name) {
  ReaderLockGuard guard(m_engine.Lock(), Side::kReader);
  IndexFileSet& tables = m_engine.IndexFiles();
  // Language 0 asks for the country's own name, and this is the only branch that sets
  // home_language; the other leaves that field untouched.
  if (language == 0) {
    uint16_t home_language = 0;
    if (!tables.GetOwnCountryName(country, name.name, home_language)) return false;
    name.home_language = static_cast<uint8_t>(home_language);
    return true;
  }
  // Tested before the cast to 16 bits, which would turn 0x10007 into language 7 and answer a name
  // nobody asked for.
  if (language < 0 || language > 0xFFFF) return false;
  // If language 9 is asked for and the country has only an own name in language 7, the record
  // reports 7 and is refused below. The test for an empty name catches a country with neither
  // name, whose record still reports the requested language.
  const CountryRecordPtr record = tables.GetCountryTexts(country, static_cast<uint16_t>(language), &m_engine);
  // Without a record of the language the lookup answers the own name, which is not a name in that language.
  if (!record || record->Language() != language || record->Name().empty()) return false;
  name.name = record->Name();
  return true;
}
