// The per-map engine: construction, the locked forwarders, opening and closing a map, and object loading.
#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "BasicComp/RetrievalEngine/Code/engine_molecule_source.h"
#include "BasicComp/RetrievalEngine/Code/geometry_result_set.h"
#include "BasicComp/RetrievalEngine/Code/level_list.h"
#include "BasicComp/RetrievalEngine/Code/query_spec.h"
#include "BasicComp/RetrievalEngine/Code/result_set_iterator.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "foundation/archive_pooled_file.h"
#include "platform/kernel/files.h"

namespace {

using Side = ReaderLock::Side;

// Mode-table indexes of the pool's open (raw_file.h).
constexpr uint32_t kOpenExisting = 2;
constexpr uint32_t kAccessRead = 0;
constexpr uint32_t kShareRead = 1;

constexpr uint32_t kNoObject = 0xFFFFFFFF;
// The index state of a map whose name and index files were written.
constexpr uint32_t kIndexFilesWritten = 2;

float Degrees(int32_t stored) { return static_cast<float>(stored * 0.00001); }

// Lets the pools open files out of mounted archives; tried again until the archive library is found.
void InstallArchivedFiles() {
  static std::mutex mutex;
  static bool installed = false;
  std::lock_guard<std::mutex> guard(mutex);
  if (!installed) installed = ArchivePooledFile::Install();
}

// The path before the extension of its file name: a '.' in a folder name is not an extension.
// An area key as the lookup slot passes it: the area id in decimal, optionally signed.
bool ParseAreaKey(const std::string& key, int32_t& area_id) {
  if (key.empty()) return false;
  size_t i = key[0] == '-' ? 1 : 0;
  if (i == key.size()) return false;
  int64_t value = 0;
  for (; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return false;
    value = value * 10 + (key[i] - '0');
    if (value > 0xFFFFFFFFLL) return false;
  }
  // Area ids are tree positions or table keys: unsigned values above 2^31 are the same 32 bits as negative ones.
  area_id = static_cast<int32_t>(static_cast<uint32_t>(key[0] == '-' ? -value : value));
  return true;
}

std::string BaseOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t separator = path.find_last_of("\\/");
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return path;
  return path.substr(0, dot);
}

}  // namespace

MapRetrievalEngine::MapRetrievalEngine(FilePoolPtr pool)
    : m_index(pool),
      m_pool(pool),
      m_name_file(new NameFile(pool)),
      m_index_files(std::make_unique<IndexFileSet>(pool)),
      m_place_lookups(std::make_unique<EnginePlaceLookups>(*this)),
      m_molecule_source(std::make_unique<EngineMoleculeSource>(*this)),
      m_candidates(std::make_unique<NameListCandidateStore>()) {}

MapRetrievalEngine::~MapRetrievalEngine() { CloseMap(); }

// ---- forwarders: readers ----

bool MapRetrievalEngine::HasCountryIndex() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_index_files->HasCountryTable();
}

bool MapRetrievalEngine::IsLoaded() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_index.IsOpen();
}

GeoMoleculePtr MapRetrievalEngine::GetGeoMolecule(uint32_t id, uint32_t kind) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  // Molecules load lazily; without a map there is nothing for one to stand for.
  if (!m_index.IsOpen()) return {};
  return m_molecule_source->Molecule(id, kind);
}

GeoMoleculePtr MapRetrievalEngine::GetGeoMoleculeByKey(int32_t key, const std::string& text, int kind) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  if (!m_index.IsOpen()) return {};
  return m_molecule_source->MoleculeByKey(key, text, kind);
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
  if (!polyline || width_metres <= 0) return {};
  std::vector<GeoPoint> points = CollectPolyline(*polyline);
  // A source without points leaves nothing to widen into a corridor.
  if (points.empty()) return {};
  QuerySpec request = MakeSpec(WidenedBox(points, width_metres), filter);
  request.distance = width_metres;
  request.polyline = std::move(points);
  return RunQuery(request);
}

ResultSetPtr MapRetrievalEngine::QueryInNamedPlace(const EngineString& place, int kind, const EngineString& filter) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  const DegreeRect bounds = GetBoundsByName(MapText(place), kind);
  if (bounds == DegreeRect()) return {};
  QuerySpec request = MakeSpec(StoredRect(bounds.x1, bounds.y1, bounds.x2, bounds.y2), filter);
  request.place = place;
  return RunQuery(request);
}

ResultSetPtr MapRetrievalEngine::QueryInArea(int32_t area_id, const EngineString& filter) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  QuerySpec request;
  if (!MakeAreaSpec(area_id, filter, request)) return {};
  return RunQuery(request);
}

ResultSetPtr MapRetrievalEngine::QueryAroundPoint(float x, float y, int distance_metres, const EngineString& filter) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  if (distance_metres < 1) return {};
  QuerySpec request = MakeSpec(AroundPointRect(GeoPoint{x, y}, distance_metres), filter);
  request.radius = true;
  request.distance = distance_metres;
  return RunQuery(request);
}

ResultSetPtr MapRetrievalEngine::QueryRectDegrees(float x1, float y1, float x2, float y2,
                                                  const EngineString& filter) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return RunQuery(MakeSpec(StoredRect(x1, y1, x2, y2), filter));
}

EngineString MapRetrievalEngine::LookupTextByKey(const std::string& key) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  int32_t area_id = 0;
  if (!ParseAreaKey(key, area_id)) return {};
  return ToEngineText(m_index_files->LookupTextByKey(area_id, this));
}

std::string MapRetrievalEngine::GetTypeName(int32_t type) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_index_files->GetTypeName(type);
}

std::vector<std::string> MapRetrievalEngine::ListCountryTexts(int code) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  std::vector<std::string> names;
  for (const CountryRecordPtr& country : m_index_files->ListCountryTexts(static_cast<uint16_t>(code), this)) {
    names.push_back(country->Name());
  }
  return names;
}

CityIteratorPtr MapRetrievalEngine::FindCities(const std::string& prefix, int32_t scope) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_index_files->FindCities(prefix, scope, m_place_lookups.get());
}

NameIteratorPtr MapRetrievalEngine::FindNames(const std::string& text, int kind) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_index_files->FindNames(text, kind);
}

TypeIteratorPtr MapRetrievalEngine::EnumerateTypes() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_index_files->EnumerateTypes();
}

bool MapRetrievalEngine::GetCountryTexts(int country, int code, std::string& first, std::string& second) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  first.clear();
  second.clear();
  if (country < 0 || country > 0xFFFF || code < 0 || code > 0xFFFF) return false;
  const CountryRecordPtr record =
      m_index_files->GetCountryTexts(static_cast<uint16_t>(country), static_cast<uint16_t>(code), this);
  if (!record) return false;
  first = record->Name();
  second = record->SecondName();
  return true;
}

CityRecordPtr MapRetrievalEngine::GetObjectArea(uint32_t id, int32_t country_code) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  // Country codes are 16-bit: a value outside that range names no country of the map.
  if (country_code < 0 || country_code > 0xFFFF || !m_index.IsOpen()) return {};
  return GetObjectAreaRecord(id, static_cast<uint16_t>(country_code));
}

int32_t MapRetrievalEngine::LookupValue(int32_t area_id, int32_t level) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return GetParentArea(area_id, level);
}

ResultSetIteratorPtr MapRetrievalEngine::QueryObjects(const DegreeRect& rect, int32_t type_low, int32_t type_high) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  if (!m_index.IsOpen() || !m_object_file) return {};
  return MakeResultSetIterator(m_index, m_object_file, StoredRect(rect.x1, rect.y1, rect.x2, rect.y2), type_low,
                               type_high);
}

bool MapRetrievalEngine::IsOpen() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_index_files_open;
}

bool MapRetrievalEngine::IsDataOpen() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return HasNameData();
}

bool MapRetrievalEngine::HasHouseNumberData() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_index_files->HasHouseNumbers();
}

bool MapRetrievalEngine::HasMaps() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_index.IsOpen();
}

DegreeRect MapRetrievalEngine::GetBounds() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return BoundsDegrees();
}

MapObjectHandlePtr MapRetrievalEngine::GetObjectByKey(int32_t key) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return MakeObject(static_cast<uint32_t>(m_index_files->MapToCookie(key)));
}

FilePoolPtr MapRetrievalEngine::GetFilePool() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_pool;
}

MapObjectHandlePtr MapRetrievalEngine::GetObject(uint32_t id) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return MakeObject(id);
}

// ---- forwarders: writers ----

bool MapRetrievalEngine::Open(const std::string& path, bool use_archives) {
  ReaderLockGuard guard(m_lock, Side::kWriter);
  const bool opened_map = OpenMap(path, use_archives, true);
  guard.Release();
  if (opened_map) opened.Emit();
  return opened_map;
}

bool MapRetrievalEngine::OpenForUpdate(const std::string& path) {
  ReaderLockGuard guard(m_lock, Side::kWriter);
  const bool opened_map = OpenMap(path, false, false);
  guard.Release();
  if (opened_map) opened.Emit();
  return opened_map;
}

void MapRetrievalEngine::Close() {
  ReaderLockGuard guard(m_lock, Side::kWriter);
  CloseMap();
  guard.Release();
  closed.Emit();
}

// ---- implementations ----

bool MapRetrievalEngine::OpenMap(const std::string& path, bool use_archives, bool read_only) {
  CloseMap();
  MapArchiveSessionPtr session = GetArchiveBinding();
  if (session != m_archive_session) m_archive_session = session;
  const bool archives = m_archive_session && MountArchives(*m_archive_session, path, m_mount_points);
  if (archives) InstallArchivedFiles();

  std::string map_path = path;
  if (level_list::IsLevelListPath(path) && !level_list::FirstMapPath(path, map_path)) return false;

  m_base_path = BaseOf(map_path);
  const std::string dat = m_base_path + ".dat";
  m_object_file = m_pool->Open(dat, kOpenExisting, kAccessRead, kShareRead, kObjectPageSize);
  if (!m_object_file && archives && ArchiveDllBinding::Get() != nullptr) {
    m_object_file = m_pool->OpenArchived(dat, kOpenExisting, kAccessRead, kShareRead, kObjectPageSize);
  }
  if (!m_object_file) return false;

  // The index reader looks into mounted archives itself once archived files are installed, so a caller that
  // wants the index from disk only is answered here.
  const bool index_allowed =
      use_archives || GetFileAttributesA((m_base_path + ".rid").c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!index_allowed || !m_index.Open(m_base_path, read_only)) {
    m_pool->CloseFile(m_object_file);
    m_object_file.Reset();
    return false;
  }
  m_has_bounds = m_index.GetBounds(m_bounds);
  m_name_file->Open(m_base_path);
  m_index_files_open = m_index.IndexState() == kIndexFilesWritten;
  if (m_index_files_open) m_index_files->Open(m_base_path, true);
  m_index_stage = static_cast<int32_t>(m_index.IndexStage());
  return true;
}

bool MapRetrievalEngine::SetIndexStage(uint32_t stage) {
  if (!m_index.SetIndexStage(stage)) return false;
  m_index_stage = static_cast<int32_t>(stage);
  return true;
}

void MapRetrievalEngine::CloseMap() {
  if (m_index.IsOpen()) {
    m_name_file->Close();
    m_index_files->Close();
    m_index.Close();
    if (m_object_file) m_pool->CloseFile(m_object_file);
    m_object_file.Reset();
  }
  // Candidates name objects of this map: the next map must evaluate its own.
  m_candidates->Clear();
  ++m_map_generation;
  m_has_bounds = false;
  m_bounds = IntRect();
  m_index_files_open = false;
  m_index_stage = 0;
  // After the files: a mount point whose files are still open cannot be unmounted.
  if (m_archive_session) LeaveArchives(*m_archive_session, m_mount_points);
}

bool MapRetrievalEngine::HasNameData() const { return m_name_file && m_name_file->IsOpen(); }

DegreeRect MapRetrievalEngine::BoundsDegrees() const {
  if (!m_index.IsOpen() || !m_has_bounds) return DegreeRect();
  return DegreeRect{Degrees(m_bounds.x1), Degrees(m_bounds.y1), Degrees(m_bounds.x2), Degrees(m_bounds.y2)};
}

MapObjectHandlePtr MapRetrievalEngine::MakeObject(uint32_t id) {
  if (id == 0 || id == kNoObject || !m_object_file || !m_index.IsOpen()) return {};
  LoadedObject loaded = ::MakeObject(m_index, m_object_file, id);
  if (!loaded) return {};
  ObjectPageHolderPtr holder(new (std::nothrow) ObjectPageHolder(std::move(loaded)));
  if (!holder) return {};
  return MapObjectHandlePtr(new (std::nothrow) MapObjectHandle(std::move(holder), id, this));
}

RectQuery MapRetrievalEngine::QueryRect(const IntRect& rect) const {
  return MakeRectQuery(m_index, m_object_file, rect);
}

RegionQuery MapRetrievalEngine::QueryRegion(const ClipRegion& region) const {
  return MakeRegionQuery(m_index, m_object_file, region);
}

AreaQuery MapRetrievalEngine::QueryArea(const IntRect& rect, int32_t area_id) {
  return MakeAreaQuery(m_index, m_object_file, rect, area_id, this);
}

PostalCodeQuery MapRetrievalEngine::QueryPostalCode(const IntRect& rect, const PostalCode& code) {
  return MakePostalCodeQuery(m_index, m_object_file, rect, code, this);
}

ClippedObjectQuery MapRetrievalEngine::QueryClipped(const ClipRegion& region) const {
  return m_index.QueryClipped(m_object_file, region);
}

int32_t MapRetrievalEngine::GetAreaId(uint32_t id) {
  if (!m_index_files_open) return 0;
  const IndexCursor cursor = ObjectRecordCursor(id);
  if (!cursor.IsValid()) return -1;
  return m_index_files->GetAreaId(id, LoadU32(cursor.Entry()));
}

int32_t MapRetrievalEngine::GetCookieAreaId(int32_t cookie, uint32_t selector) {
  if (!m_index_files_open) return -1;
  return m_index_files->GetAreaId(cookie, selector);
}

bool MapRetrievalEngine::GetPostalCode(uint32_t id, PostalCode& code) {
  code = PostalCode();
  if (!m_index_files_open) return false;
  const IndexCursor cursor = ObjectRecordCursor(id);
  if (!cursor.IsValid()) return false;
  return m_index_files->GetPostalCode(static_cast<int32_t>(id), LoadU32(cursor.Entry()), code);
}

bool MapRetrievalEngine::GetCookiePostalCode(int32_t cookie, uint32_t selector, PostalCode& code) {
  code = PostalCode();
  if (!m_index_files_open) return false;
  return m_index_files->GetPostalCode(cookie, selector, code);
}

uint16_t MapRetrievalEngine::GetCountry(uint32_t id) { return m_index_files->GetCountry(static_cast<int32_t>(id)); }

bool MapRetrievalEngine::GetHouseNumbers(uint32_t id, HouseNumberInfo& info) {
  return m_index_files->GetHouseNumbers(static_cast<int32_t>(id), info);
}

bool MapRetrievalEngine::GetEntryPoints(uint32_t id, std::vector<std::pair<float, float>>& points) {
  return m_index_files->GetEntryPoints(static_cast<int32_t>(id), points);
}

DegreeRect MapRetrievalEngine::GetAreaOrMapBounds(int32_t scope) {
  if ((scope & 0xFFFF) != 0) return m_index_files->GetAreaOrMapBounds(scope);
  return BoundsDegrees();
}

CityRecordPtr MapRetrievalEngine::GetObjectAreaRecord(uint32_t id, uint16_t country_code) {
  return m_index_files->GetObjectArea(id, country_code, *this);
}

// ---- the city search's place lookups ----

bool EnginePlaceLookups::PlacePostalCode(int32_t place_id, PostalCode& code) {
  return m_engine.GetPostalCode(static_cast<uint32_t>(place_id), code);
}

bool EnginePlaceLookups::PlaceBounds(int32_t place_id, float bounds[4]) {
  const MapObjectHandlePtr object = m_engine.MakeObject(static_cast<uint32_t>(place_id));
  if (!object) return false;
  const DegreeRect box = object->BoundsDegrees();
  bounds[0] = box.x1;
  bounds[1] = box.y1;
  bounds[2] = box.x2;
  bounds[3] = box.y2;
  return true;
}

bool EnginePlaceLookups::PlaceNames(int32_t place_id, std::string& selected, std::string& first, uint16_t& code) {
  const NameFilePtr& names = m_engine.NameFileHandle();
  const IndexCursor entry = m_engine.ObjectRecordCursor(static_cast<uint32_t>(place_id));
  if (!names || !names->IsOpen() || !entry.IsValid()) return false;
  return names->GetNameForCode(LoadU32(entry.Entry() + 12), selected, first, code);
}

bool EnginePlaceLookups::PlaceName(int32_t place_id, std::string& text) {
  const NameFilePtr& names = m_engine.NameFileHandle();
  const IndexCursor entry = m_engine.ObjectRecordCursor(static_cast<uint32_t>(place_id));
  if (!names || !names->IsOpen() || !entry.IsValid()) return false;
  return names->GetName(LoadU32(entry.Entry() + 12), text);
}

void EnginePlaceLookups::AreaBounds(int32_t area_id, float bounds[4]) {
  const DegreeRect box = m_engine.GetAreaBounds(area_id);
  bounds[0] = box.x1;
  bounds[1] = box.y1;
  bounds[2] = box.x2;
  bounds[3] = box.y2;
}

bool MapRetrievalEngine::PointsOfKey(int32_t key, std::vector<std::pair<float, float>>& points) {
  if (key == 0 || key == -1) return false;
  const MapObjectHandlePtr object = MakeObject(static_cast<uint32_t>(m_index_files->MapToCookie(key)));
  if (!object) return false;
  for (uint32_t i = 0; i < object->PointCount(); ++i) {
    float x = 0.0f;
    float y = 0.0f;
    object->PointDegrees(i, x, y);
    points.emplace_back(x, y);
  }
  return true;
}

bool MapRetrievalEngine::MakeAreaSpec(int32_t area_id, const EngineString& filter, QuerySpec& request) {
  const DegreeRect bounds = GetAreaBounds(area_id);
  if (bounds == DegreeRect()) return false;
  request = MakeSpec(StoredRect(bounds.x1, bounds.y1, bounds.x2, bounds.y2), filter);
  m_index_files->QueryInArea(area_id, request.area_ids);
  request.area_ids.push_back(static_cast<uint32_t>(area_id));
  std::sort(request.area_ids.begin(), request.area_ids.end());
  return true;
}

MoleculeSource& MapRetrievalEngine::Molecules() { return *m_molecule_source; }

QuerySpec MapRetrievalEngine::MakeSpec(const IntRect& rect, const EngineString& filter) const {
  QuerySpec request;
  request.rect = rect;
  request.filter = filter;
  request.options = m_query_options;
  return request;
}

ResultSetPtr MapRetrievalEngine::RunQuery(const QuerySpec& request) {
  if (!m_index.IsOpen() || !m_object_file) return {};
  return MakeGeometryResultSet(*this, *m_molecule_source, *m_candidates, request);
}

int32_t MapRetrievalEngine::GetParentArea(int32_t area_id, int level) {
  if (!m_index_files_open) return -1;
  return m_index_files->GetAncestorArea(area_id, level);
}
