// The per-map engine: construction, the locked forwarders to its opened map, and the query requests.
#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"

#include <algorithm>

#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "BasicComp/RetrievalEngine/Code/query_spec.h"
#include "BasicComp/RetrievalEngine/Code/result_set_iterator.h"

namespace {

using Side = ReaderLock::Side;

// An area key as the lookup slot passes it: the area id in decimal, optionally signed.
bool ParseAreaKey(const std::string& key, int32_t& area_id) {
  // Each refusal returns before area_id is written, so the caller's value survives a bad key.
  if (key.empty()) return false;
  size_t i = key[0] == '-' ? 1 : 0;
  // A lone "-" leaves no digits to read. Without this test the loop below would run zero times and
  // the key would parse as area 0.
  if (i == key.size()) return false;
  int64_t value = 0;
  for (; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return false;
    value = value * 10 + (key[i] - '0');
    // Testing after each digit keeps value at 4294967295 or less before the next multiplication,
    // so even a very long run of digits cannot overflow the 64-bit sum. "4294967295" passes and
    // becomes -1, the same id that "-1" gives; "4294967296" is refused.
    if (value > 0xFFFFFFFFLL) return false;
  }
  // Area ids are tree positions or table keys: unsigned values above 2^31 are the same 32 bits as negative ones.
  area_id = static_cast<int32_t>(static_cast<uint32_t>(key[0] == '-' ? -value : value));
  return true;
}

// The level engine's keys: the object's key while the index files are open, else the object's id itself.
uint32_t ObjectIdOfKey(OpenedMap& map, int32_t key) {
  // Callers hold the lock, so the test for open index files and the translation of the key see the
  // same map. Without index files the cast keeps the bits: key -2 becomes id 4294967294.
  return static_cast<uint32_t>(map.IndexFilesOpen() ? map.IndexFiles().MapToCookie(key) : key);
}

}  // namespace

MapRetrievalEngine::MapRetrievalEngine(FilePoolPtr pool) : m_map(std::move(pool), m_lock) {}

MapRetrievalEngine::~MapRetrievalEngine() = default;

// ---- forwarders: readers ----

bool MapRetrievalEngine::HasCountryIndex() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_map.IndexFiles().HasCountryTable();
}

bool MapRetrievalEngine::IsLoaded() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_map.IsLoaded();
}

GeoMoleculePtr MapRetrievalEngine::GetGeoMolecule(uint32_t id, uint32_t kind) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  // Molecules load lazily; without a map there is nothing for one to stand for.
  if (!m_map.IsLoaded()) return {};
  return m_map.Molecules().Molecule(id, kind);
}

GeoMoleculePtr MapRetrievalEngine::GetGeoMoleculeByKey(int32_t key, const std::string& text, int kind) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  if (!m_map.IsLoaded()) return {};
  return m_map.Molecules().MoleculeByKey(key, text, kind);
}

void MapRetrievalEngine::SetQueryOptions(const QueryOptions& options) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  m_query_options = options;
}

const QueryOptions& MapRetrievalEngine::GetQueryOptions() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_query_options;
}

ResultSetPtr MapRetrievalEngine::QueryAlongPolyline(const PolylineSourcePtr& polyline, int width_metres,
                                                    const EngineString& filter) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  // The null test must come before the source is dereferenced below. A width of zero or less would
  // leave no corridor, so it also ends with an empty pointer.
  if (!polyline || width_metres <= 0) return {};
  std::vector<GeoPoint> points = CollectPolyline(*polyline);
  // A source without points leaves nothing to widen into a corridor.
  if (points.empty()) return {};
  QuerySpec request = MakeSpec(WidenedBox(points, width_metres), filter);
  request.distance = width_metres;
  // The move empties the local vector, so it has to follow WidenedBox, which still reads the
  // points. The request then holds both the enclosing box and the line itself with its width.
  request.polyline = std::move(points);
  return m_map.RunQuery(request);
}

ResultSetPtr MapRetrievalEngine::QueryInNamedPlace(const EngineString& place, int kind, const EngineString& filter) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  const DegreeRect bounds = m_map.GetBoundsByName(MapText(place), kind);
  // Four zeros stand for "no bounds" here, so the query ends before a request is built.
  // MakeAreaSpec applies the same test to an area's bounds.
  if (bounds == DegreeRect()) return {};
  QuerySpec request = MakeSpec(StoredRect(bounds.x1, bounds.y1, bounds.x2, bounds.y2), filter);
  request.place = place;
  return m_map.RunQuery(request);
}

ResultSetPtr MapRetrievalEngine::QueryInArea(int32_t area_id, const EngineString& filter) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  QuerySpec request;
  // MakeAreaSpec takes no lock of its own. The guard above spans both the building and the running
  // of the request, so the area ids and the objects come from the same opened map.
  if (!MakeAreaSpec(area_id, filter, request)) return {};
  return m_map.RunQuery(request);
}

ResultSetPtr MapRetrievalEngine::QueryAroundPoint(float x, float y, int distance_metres, const EngineString& filter) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  if (distance_metres < 1) return {};
  QuerySpec request = MakeSpec(AroundPointRect(GeoPoint{x, y}, distance_metres), filter);
  // QueryAlongPolyline fills distance as well, but as a corridor width and without this flag. Here
  // the distance is measured around the point.
  request.radius = true;
  request.distance = distance_metres;
  return m_map.RunQuery(request);
}

ResultSetPtr MapRetrievalEngine::QueryRectDegrees(float x1, float y1, float x2, float y2,
                                                  const EngineString& filter) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_map.RunQuery(MakeSpec(StoredRect(x1, y1, x2, y2), filter));
}

// No guard is taken here: parsing touches no map state, and AreaName enters the lock itself.
EngineString MapRetrievalEngine::LookupTextByKey(const std::string& key) {
  int32_t area_id = 0;
  if (!ParseAreaKey(key, area_id)) return {};
  return AreaName(area_id);
}

EngineString MapRetrievalEngine::AreaName(int32_t area_id) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return ToEngineText(m_map.IndexFiles().LookupTextByKey(area_id, &m_map));
}

std::string MapRetrievalEngine::GetTypeName(int32_t type) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_map.IndexFiles().GetTypeName(type);
}

std::vector<std::string> MapRetrievalEngine::ListCountryTexts(int code) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  // The names are gathered as plain strings while the lock is held, so the caller's list does not
  // depend on the map staying open.
  std::vector<std::string> names;
  for (const CountryRecordPtr& country : m_map.IndexFiles().ListCountryTexts(static_cast<uint16_t>(code), &m_map)) {
    names.push_back(country->Name());
  }
  return names;
}

CityIteratorPtr MapRetrievalEngine::FindCities(const std::string& prefix, int32_t scope) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_map.IndexFiles().FindCities(prefix, scope, m_map.PlaceLookups());
}

NameIteratorPtr MapRetrievalEngine::FindNames(const std::string& text, int kind) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_map.IndexFiles().FindNames(text, kind);
}

TypeIteratorPtr MapRetrievalEngine::EnumerateTypes() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_map.IndexFiles().EnumerateTypes();
}

bool MapRetrievalEngine::GetCountryTexts(int country, int code, std::string& first, std::string& second) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  // Both outputs are cleared before any test, so a false return leaves them empty rather than
  // holding texts from an earlier call.
  first.clear();
  second.clear();
  // The range test must precede the 16-bit casts: 65537 would otherwise wrap to 1 and fetch the
  // texts of another country.
  if (country < 0 || country > 0xFFFF || code < 0 || code > 0xFFFF) return false;
  const CountryRecordPtr record =
      m_map.IndexFiles().GetCountryTexts(static_cast<uint16_t>(country), static_cast<uint16_t>(code), &m_map);
  if (!record) return false;
  first = record->Name();
  second = record->SecondName();
  return true;
}

CityRecordPtr MapRetrievalEngine::GetObjectArea(uint32_t id, int32_t country_code) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  // Country codes are 16-bit: a value outside that range names no country of the map.
  if (country_code < 0 || country_code > 0xFFFF || !m_map.IsLoaded()) return {};
  return m_map.GetObjectAreaRecord(id, static_cast<uint16_t>(country_code));
}

int32_t MapRetrievalEngine::LookupValue(int32_t area_id, int32_t level) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_map.GetParentArea(area_id, level);
}

ResultSetIteratorPtr MapRetrievalEngine::QueryObjects(const DegreeRect& rect, int32_t type_low, int32_t type_end) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  // This query bypasses RunQuery and MakeSpec, so the stored query options play no part in it. The
  // object file is tested separately because it is handed straight to the iterator.
  if (!m_map.IsLoaded() || !m_map.ObjectFile()) return {};
  return MakeResultSetIterator(m_map.Index(), m_map.ObjectFile(), StoredRect(rect.x1, rect.y1, rect.x2, rect.y2),
                               type_low, type_end);
}

bool MapRetrievalEngine::IsOpen() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  // Asks about the index files, not the map as IsLoaded does. ObjectIdOfKey makes the same test to
  // decide how a key is read.
  return m_map.IndexFilesOpen();
}

bool MapRetrievalEngine::IsDataOpen() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_map.HasNameData();
}

bool MapRetrievalEngine::HasHouseNumberData() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_map.IndexFiles().HasHouseNumbers();
}

bool MapRetrievalEngine::HasMaps() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_map.IsLoaded();
}

DegreeRect MapRetrievalEngine::GetBounds() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_map.BoundsDegrees();
}

MapObjectHandlePtr MapRetrievalEngine::GetObjectByKey(int32_t key) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  // The key is translated whether or not the index files are open; GetObjectByKeyOrId is the
  // variant that falls back to taking the key as an id.
  return m_map.MakeObject(static_cast<uint32_t>(m_map.IndexFiles().MapToCookie(key)));
}

MapObjectHandlePtr MapRetrievalEngine::GetObjectByKeyOrId(int32_t key) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  // One guard covers the choice and the fetch. With separate calls to IsOpen and GetObjectByKey, a
  // Close on another thread could fall between them.
  return m_map.MakeObject(ObjectIdOfKey(m_map, key));
}

bool MapRetrievalEngine::GetObjectEndsByKeyOrId(int32_t key, ObjectEnds& ends) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  ShapeEnds stored;
  // On failure `ends` is left as the caller passed it. On success the coordinates become degrees,
  // for example 1234567 units give about 12.34567, while the count is passed on unchanged.
  if (!m_map.ShapeEndsOf(ObjectIdOfKey(m_map, key), stored)) return false;
  ends = ObjectEnds{MapUnitsToDegrees(stored.first.x), MapUnitsToDegrees(stored.first.y),
                    MapUnitsToDegrees(stored.last.x), MapUnitsToDegrees(stored.last.y), stored.count};
  return true;
}

int32_t MapRetrievalEngine::GetObjectAncestorByKeyOrId(int32_t key, int32_t level) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_map.ObjectAreaAncestor(ObjectIdOfKey(m_map, key), level);
}

FilePoolPtr MapRetrievalEngine::GetFilePool() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_map.Pool();
}

MapObjectHandlePtr MapRetrievalEngine::GetObject(uint32_t id) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_map.MakeObject(id);
}

// ---- forwarders: writers ----

bool MapRetrievalEngine::Open(const std::string& path, bool use_archives) {
  ReaderLockGuard guard(m_lock, Side::kWriter);
  // The result is kept in a local because another thread may open or close the map once the guard
  // is released, so asking m_map again could give a different answer.
  const bool opened_map = m_map.Open(path, use_archives, true);
  guard.Release();
  // A failed open emits nothing. Releasing first means that other threads need not wait for the
  // listeners to finish.
  if (opened_map) opened.Emit();
  return opened_map;
}

bool MapRetrievalEngine::OpenForUpdate(const std::string& path) {
  ReaderLockGuard guard(m_lock, Side::kWriter);
  // The first false keeps the archives out, since the index to be rewritten has to be a file on
  // disk.
  const bool opened_map = m_map.Open(path, false, false);
  guard.Release();
  if (opened_map) opened.Emit();
  return opened_map;
}

void MapRetrievalEngine::Close() {
  ReaderLockGuard guard(m_lock, Side::kWriter);
  m_map.Close();
  guard.Release();
  // Emitted on each call, even when no map was open, so listeners must tolerate a repeated
  // `closed`.
  closed.Emit();
}

// ---- query requests ----

bool MapRetrievalEngine::MakeAreaSpec(int32_t area_id, const EngineString& filter, QuerySpec& request) {
  const DegreeRect bounds = m_map.GetAreaBounds(area_id);
  if (bounds == DegreeRect()) return false;
  // This replaces the whole request, so it must come before the area ids are filled in. When the
  // area has no bounds, the return above leaves the request untouched.
  request = MakeSpec(StoredRect(bounds.x1, bounds.y1, bounds.x2, bounds.y2), filter);
  m_map.IndexFiles().QueryInArea(area_id, request.area_ids);
  request.area_ids.push_back(static_cast<uint32_t>(area_id));
  // The area's own id was appended last, so the sort must follow it: listed ids 12 and 30 with
  // area 20 give 12, 30, 20, then 12, 20, 30. Duplicates are not removed.
  std::sort(request.area_ids.begin(), request.area_ids.end());
  return true;
}

// Sets only what the queries have in common; place, distance, radius, polyline and area ids keep
// their defaults until the calling query fills them. It reads m_query_options, so callers hold the
// lock.
QuerySpec MapRetrievalEngine::MakeSpec(const IntRect& rect, const EngineString& filter) const {
  QuerySpec request;
  request.rect = rect;
  request.filter = filter;
  // The options are copied, so a later SetQueryOptions does not alter a request already built.
  request.options = m_query_options;
  return request;
}
