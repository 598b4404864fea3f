// The multi-level engine's data side: opening and closing a level list, forwarding to the first level, choosing
// levels by scale.
#include "display/level_map_engine.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/level_list.h"
#include "foundation/missing_file_memo.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/paths.h"

using Side = ReaderLock::Side;

// The pool is shared by every level's map engine, so one page cache serves the whole list.
// Creating it can fail, which a constructor cannot report: m_pool then stays empty, and the
// factory functions test for that before handing the engine out.
LevelMapEngine::LevelMapEngine(uint32_t cache_kb, DisplayFlavour flavour)
    : m_pool(FilePool::Create(cache_kb, FailurePolicyOf(flavour))), m_flavour(flavour) {
  // Level files are stored as the map engine of this build stores them, whatever the display flavour.
  if (m_pool) m_pool->SetMapsReadOnlyFiles(kEngineMapsLevelFiles);
}

// During destruction a derived class's part is already gone, so the LevelsReleased call inside
// Close reaches this class's version and no override. Receivers of `closed` are still told, even
// when no level was open.
LevelMapEngine::~LevelMapEngine() { Close(); }

LevelMapEnginePtr CreateLevelMapEngine(uint32_t cache_kb, DisplayFlavour flavour) {
  try {
    LevelMapEnginePtr engine(new LevelMapEngine(cache_kb, flavour));
    // Every level opens its files on the pool: an engine without one could open no map.
    if (!engine->GetFilePool()) return {};
    return engine;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

// The pointer is borrowed from the level's record and ends with it, so callers use it only while
// they hold m_lock.
MapRetrievalEngine* LevelMapEngine::First() const { return IsMapOpen() ? m_levels.front()->engine.Get() : nullptr; }

// Walks the levels in list order and takes the first whose scale is at least the one asked for.
// With scales 10, 50 and 200, a request for 30 or 50 gives index 1, and 500 passes them all and
// falls back to index 2. A request that is not a number also ends at the last level. Without a map
// the result equals the level count, which callers must test before indexing.
size_t LevelMapEngine::LevelIndexFor(float scale) const {
  if (!IsMapOpen()) return m_levels.size();
  for (size_t index = 0; index < m_levels.size(); ++index) {
    // A scale that is not a number never compares true, so such a level is never chosen by the walk.
    if (m_levels[index]->scale >= scale) return index;
  }
  return m_levels.size() - 1;
}

LevelRecord* LevelMapEngine::LevelFor(float scale) const {
  const size_t index = LevelIndexFor(scale);
  return index < m_levels.size() ? m_levels[index].Get() : nullptr;
}

// Gathers the warnings of all levels in list order, one per file. Only the file name is compared,
// so when two levels report the same shared table the first warning stays and the second is
// dropped, even if its reason differs.
std::vector<OpenError> LevelMapEngine::OpenWarnings() const {
  std::vector<OpenError> warnings;
  for (const LevelRecordPtr& level : m_levels) {
    if (!level->engine) continue;
    for (const OpenError& warning : level->engine->OpenWarnings()) {
      const bool seen = std::any_of(warnings.begin(), warnings.end(),
                                    [&](const OpenError& known) { return known.file == warning.file; });
      if (!seen) warnings.push_back(warning);
    }
  }
  return warnings;
}

// The caller must hold the writer lock. The hook runs after the records are gone, so an override
// that keeps data per level, as LevelEngine does with its styles, drops it in step with m_levels.
void LevelMapEngine::ReleaseLevels() {
  m_levels.clear();
  m_current = 0;
  LevelsReleased();
}

// Default hook: a level needs nothing besides its map. An override that returns false must fill
// the error, because AddLevel then gives the level up and passes that error on.
bool LevelMapEngine::AttachLevel(size_t, LevelRecord&, OpenError&) { return true; }

bool LevelMapEngine::Open(const std::string& path) {
  {
    // This guard lives only in the inner block, so the lock is free again before Close runs.
    // Reopening the path that is already open succeeds at once and emits neither signal; the
    // comparison is byte for byte, so another spelling of the same file is opened anew.
    ReaderLockGuard same(m_lock, Side::kWriter);
    if (IsMapOpen() && path == m_path) return true;
  }
  // Closed outside the lock: the receivers of `closed` take their own locks, which other threads hold while they
  // wait to read the engine (the map matcher matching a fix), so emitting under the writer lock could deadlock.
  Close();
  ReaderLockGuard guard(m_lock, Side::kWriter);
  // The path is stored before anything is checked. That does not block a retry after a failure:
  // the test at the top also asks for an open map, and a failed open leaves no levels.
  m_path = path;
  m_open_error.Clear();
  if (!level_list::IsLevelListPath(path)) {
    m_open_error = OpenError(path, OpenErrorCode::kBadHeader, "not a level list (.lvl)");
    return false;
  }
  std::vector<LevelListEntry> entries;
  if (!level_list::ReadLevels(path, entries, &m_open_error)) return false;
  // A list without levels opens (the engine then has no maps), but the caller that wanted a map learns why.
  if (entries.empty()) m_open_error = OpenError(path, OpenErrorCode::kEmpty, "names no level", 0);
  // File names are appended to this folder with no separator in between, so it has to end with one
  // unless it is empty.
  const std::string folder = level_list::FolderOf(path);
  // The levels share their folder: an optional table missing beside the first is not looked for again while they
  // open (the receivers of the signals look for themselves).
  std::optional<missing_file_memo::Scope> missing_files;
  missing_files.emplace();
  // One listing of the folder answers the first look for each optional table it lacks, too.
  std::vector<std::string> names;
  // The listing is only a shortcut. If the folder is empty or cannot be read, the levels open just
  // the same and each look goes to the file system.
  if (!folder.empty() && platform::HostFolderNames(platform::Cp1252ToUtf16(folder), false, &names)) {
    missing_file_memo::NoteFolderListing(folder, names);
  }
  for (const LevelListEntry& entry : entries) {
    // Order matters here: levels are added as the list names them, and both the first level, which
    // answers the forwarded queries, and the walk by scale depend on it.
    if (!AddLevel(folder + entry.map, folder + entry.style, static_cast<float>(entry.scale),
                  folder + entry.alt_style)) {
      // Opening is all or nothing: one bad level removes those already added. Releasing leaves
      // m_open_error alone, so the reason set by AddLevel survives, and `opened` is not emitted.
      ReleaseLevels();
      return false;
    }
  }
  // The memo must end, and the lock be released, before the signal: receivers do their own file
  // lookups and take their own locks.
  missing_files.reset();
  guard.Release();
  opened.Emit();
  return true;
}

// The engine names its files in the 8-bit code page, as the layer's A functions take them.
bool LevelMapEngine::Open(std::u16string_view path) { return Open(platform::Utf16ToCp1252(path)); }

bool LevelMapEngine::AddLevel(const std::string& map_file, const std::string& style_file, float scale,
                           const std::string& alt_style_file) {
  // Open calls this with the writer side already held, so the lock has to let its own writer in
  // again.
  ReaderLockGuard guard(m_lock, Side::kWriter);
  m_open_error.Clear();
  LevelRecordPtr level(new (std::nothrow) LevelRecord);
  if (!level) return false;
  level->engine = MapRetrievalEnginePtr(new (std::nothrow) MapRetrievalEngine(m_pool));
  if (!level->engine || !level->engine->Open(map_file, true)) {
    // The engine's own error is preferred since it can name the exact file; the general one covers
    // a failure that left no error behind.
    m_open_error = level->engine && level->engine->LastOpenError().IsSet()
                       ? level->engine->LastOpenError()
                       : OpenError(map_file, OpenErrorCode::kUnreadable, "cannot open the map");
    return false;
  }
  level->styleFile = style_file;
  // Without an alternate style both variants name the same file, so switching variant still finds
  // a style to load.
  level->altStyleFile = alt_style_file.empty() ? style_file : alt_style_file;
  level->scale = scale;
  // The index passed is the one the level will get. It is attached before it is appended, so a
  // refused level never enters m_levels and an override's parallel list keeps the same numbering.
  if (!AttachLevel(m_levels.size(), *level, m_open_error)) return false;
  m_levels.push_back(level);
  m_current = m_levels.size() - 1;
  return true;
}

// Releases under the writer lock but emits after giving it up, for the deadlock reason described
// in Open. The signal goes out on every call, with or without levels, so receivers must accept it
// repeatedly.
void LevelMapEngine::Close() {
  ReaderLockGuard guard(m_lock, Side::kWriter);
  ReleaseLevels();
  guard.Release();
  closed.Emit();
}

bool LevelMapEngine::HasMaps() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return IsMapOpen();
}

// The forwarded operations: the first level's answer, or the operation's empty answer without a map.
template <class Result, class Call>
Result LevelMapEngine::ForwardToFirst(Result empty, Call call) {
  // The lock is held for the whole call, so Close cannot release the first level while it is
  // working. Results are returned by value for the same reason.
  ReaderLockGuard guard(m_lock, Side::kReader);
  MapRetrievalEngine* first = First();
  if (first == nullptr) return empty;
  return call(*first);
}

bool LevelMapEngine::HasCountryIndex() {
  return ForwardToFirst(false, [&](MapRetrievalEngine& e) { return e.HasCountryIndex(); });
}
bool LevelMapEngine::IsLoaded() {
  return ForwardToFirst(false, [&](MapRetrievalEngine& e) { return e.IsLoaded(); });
}
GeoMoleculePtr LevelMapEngine::GetGeoMolecule(uint32_t id, uint32_t kind) {
  return ForwardToFirst(GeoMoleculePtr(), [&](MapRetrievalEngine& e) { return e.GetGeoMolecule(id, kind); });
}
GeoMoleculePtr LevelMapEngine::GetGeoMoleculeByKey(int32_t key, const std::string& text, int kind) {
  return ForwardToFirst(GeoMoleculePtr(),
                        [&](MapRetrievalEngine& e) { return e.GetGeoMoleculeByKey(key, text, kind); });
}
void LevelMapEngine::SetQueryOptions(const QueryOptions& options) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  if (MapRetrievalEngine* first = First()) first->SetQueryOptions(options);
}
const QueryOptions& LevelMapEngine::GetQueryOptions() {
  // The function returns a reference, so the answer without a map needs an object that outlives
  // the call; hence the static.
  static const QueryOptions kDefaults;
  ReaderLockGuard guard(m_lock, Side::kReader);
  MapRetrievalEngine* first = First();
  return first != nullptr ? first->GetQueryOptions() : kDefaults;
}
ResultSetPtr LevelMapEngine::QueryAlongPolyline(const PolylineSourcePtr& polyline, int width_metres,
                                             const EngineString& filter) {
  return ForwardToFirst(ResultSetPtr(),
                        [&](MapRetrievalEngine& e) { return e.QueryAlongPolyline(polyline, width_metres, filter); });
}
ResultSetPtr LevelMapEngine::QueryInNamedPlace(const EngineString& place, int kind, const EngineString& filter) {
  return ForwardToFirst(ResultSetPtr(),
                        [&](MapRetrievalEngine& e) { return e.QueryInNamedPlace(place, kind, filter); });
}
ResultSetPtr LevelMapEngine::QueryInArea(int32_t area_id, const EngineString& filter) {
  return ForwardToFirst(ResultSetPtr(), [&](MapRetrievalEngine& e) { return e.QueryInArea(area_id, filter); });
}
ResultSetPtr LevelMapEngine::QueryAroundPoint(float x, float y, int distance_metres, const EngineString& filter) {
  return ForwardToFirst(ResultSetPtr(),
                        [&](MapRetrievalEngine& e) { return e.QueryAroundPoint(x, y, distance_metres, filter); });
}
ResultSetPtr LevelMapEngine::QueryRectDegrees(float x1, float y1, float x2, float y2, const EngineString& filter) {
  return ForwardToFirst(ResultSetPtr(),
                        [&](MapRetrievalEngine& e) { return e.QueryRectDegrees(x1, y1, x2, y2, filter); });
}
EngineString LevelMapEngine::LookupTextByKey(const std::string& key) {
  return ForwardToFirst(EngineString(), [&](MapRetrievalEngine& e) { return e.LookupTextByKey(key); });
}
std::string LevelMapEngine::GetTypeName(int32_t type) {
  return ForwardToFirst(std::string(), [&](MapRetrievalEngine& e) { return e.GetTypeName(type); });
}
std::vector<std::string> LevelMapEngine::ListCountryTexts(int code) {
  return ForwardToFirst(std::vector<std::string>(), [&](MapRetrievalEngine& e) { return e.ListCountryTexts(code); });
}
CityIteratorPtr LevelMapEngine::FindCities(const std::string& prefix, int32_t scope) {
  return ForwardToFirst(CityIteratorPtr(), [&](MapRetrievalEngine& e) { return e.FindCities(prefix, scope); });
}
NameIteratorPtr LevelMapEngine::FindNames(const std::string& text, int kind) {
  return ForwardToFirst(NameIteratorPtr(), [&](MapRetrievalEngine& e) { return e.FindNames(text, kind); });
}
TypeIteratorPtr LevelMapEngine::EnumerateTypes() {
  return ForwardToFirst(TypeIteratorPtr(), [&](MapRetrievalEngine& e) { return e.EnumerateTypes(); });
}
bool LevelMapEngine::GetCountryTexts(int country, int code, std::string& first_text, std::string& second_text) {
  // Cleared first, because without a map the call below never runs and the caller would otherwise
  // keep its old texts.
  first_text.clear();
  second_text.clear();
  return ForwardToFirst(
      false, [&](MapRetrievalEngine& e) { return e.GetCountryTexts(country, code, first_text, second_text); });
}
LevelMapEngine::ObjectAreaResult LevelMapEngine::GetObjectArea(uint32_t id, int32_t value) {
  return ForwardToFirst(ObjectAreaResult(), [&](MapRetrievalEngine& e) { return e.GetObjectArea(id, value); });
}
int32_t LevelMapEngine::LookupValue(int32_t area_id, int32_t level) {
  return ForwardToFirst(-1, [&](MapRetrievalEngine& e) { return e.LookupValue(area_id, level); });
}
ResultSetIteratorPtr LevelMapEngine::QueryObjects(const DegreeRect& rect, int32_t type_low, int32_t type_end) {
  return ForwardToFirst(ResultSetIteratorPtr(),
                        [&](MapRetrievalEngine& e) { return e.QueryObjects(rect, type_low, type_end); });
}
bool LevelMapEngine::IsOpen() {
  return ForwardToFirst(false, [&](MapRetrievalEngine& e) { return e.IsOpen(); });
}
bool LevelMapEngine::IsDataOpen() {
  return ForwardToFirst(false, [&](MapRetrievalEngine& e) { return e.IsDataOpen(); });
}
bool LevelMapEngine::HasHouseNumberData() {
  return ForwardToFirst(false, [&](MapRetrievalEngine& e) { return e.HasHouseNumberData(); });
}
DegreeRect LevelMapEngine::GetBounds() {
  return ForwardToFirst(DegreeRect(), [&](MapRetrievalEngine& e) { return e.GetBounds(); });
}
MapObjectHandlePtr LevelMapEngine::GetObjectByKey(int32_t key) {
  return ForwardToFirst(MapObjectHandlePtr(), [&](MapRetrievalEngine& e) { return e.GetObjectByKeyOrId(key); });
}

bool LevelMapEngine::GetObjectEndsByKey(int32_t key, ObjectEnds& ends) {
  return ForwardToFirst(false, [&](MapRetrievalEngine& e) { return e.GetObjectEndsByKeyOrId(key, ends); });
}

int32_t LevelMapEngine::GetObjectAncestorByKey(int32_t key, int32_t level) {
  return ForwardToFirst(-1, [&](MapRetrievalEngine& e) { return e.GetObjectAncestorByKeyOrId(key, level); });
}
// Records in other languages only (no own-name record) leave a country without a name to give.
static bool HasName(const CountryRecordPtr& record) { return record && !record->Name().empty(); }

std::vector<CountryRecordPtr> LevelMapEngine::ListCountries(uint16_t language) {
  return ForwardToFirst(std::vector<CountryRecordPtr>(), [&](MapRetrievalEngine& e) {
    // m_lock only keeps the level alive. The index files are reached directly here, past the
    // engine's own locking calls, so its reader lock has to be taken as well.
    ReaderLockGuard map_guard(e.Lock(), Side::kReader);
    std::vector<CountryRecordPtr> list = e.IndexFiles().ListCountryTexts(language, &e);
    std::erase_if(list, [](const CountryRecordPtr& record) { return !HasName(record); });
    return list;
  });
}

CountryRecordPtr LevelMapEngine::GetCountryRecord(uint16_t country, uint16_t language) {
  return ForwardToFirst(CountryRecordPtr(), [&](MapRetrievalEngine& e) {
    ReaderLockGuard map_guard(e.Lock(), Side::kReader);
    CountryRecordPtr record = e.IndexFiles().GetCountryTexts(country, language, &e);
    return HasName(record) ? record : CountryRecordPtr();
  });
}

// Collects the distinct type codes of the objects lying in an area or in the areas found for it.
// The rectangle query narrows the candidates, then each object's own area decides, since a
// bounding rectangle also covers parts of neighbouring areas.
std::set<int32_t> LevelMapEngine::GetPoiTypeCodes(int32_t area_id) {
  return ForwardToFirst(std::set<int32_t>(), [&](MapRetrievalEngine& e) {
    std::set<int32_t> codes;
    std::vector<uint32_t> areas;
    DegreeRect bounds;
    {
      ReaderLockGuard map_guard(e.Lock(), Side::kReader);
      if (!e.IsOpen()) return codes;
      bounds = e.GetAreaBounds(area_id);
      // Default bounds mean there is no rectangle to search, so the answer is the empty set.
      if (bounds == DegreeRect()) return codes;
      e.IndexFiles().QueryInArea(area_id, areas);
    }
    // The area itself is added so that objects assigned directly to it count; a duplicate would
    // not disturb the search. Sorting is required by the binary search below: 7 and 3 with area 5
    // become 3, 5, 7, so an object in area 7 is taken and one in area 9 is not.
    areas.push_back(static_cast<uint32_t>(area_id));
    std::sort(areas.begin(), areas.end());
    // The engine's own calls take its reader lock one at a time: a nested one could wait behind a writer forever.
    for (ResultSetIteratorPtr it = e.QueryObjects(bounds, 0, 0); it && it->IsValid(); it->Step()) {
      if (it->Kind() != 0) continue;
      int32_t object_area = 0;
      {
        ReaderLockGuard map_guard(e.Lock(), Side::kReader);
        object_area = e.GetAreaId(it->CurrentId());
      }
      // The sign is tested before the cast, as a negative value would turn into a large unsigned
      // number.
      if (object_area > 0 && std::binary_search(areas.begin(), areas.end(), static_cast<uint32_t>(object_area))) {
        codes.insert(static_cast<int32_t>(it->TypeCode()));
      }
    }
    return codes;
  });
}

EngineString LevelMapEngine::GetAreaName(int32_t area_id) {
  return ForwardToFirst(EngineString(), [&](MapRetrievalEngine& e) { return e.AreaName(area_id); });
}

EngineString LevelMapEngine::GetTypeText(int32_t type) {
  return ForwardToFirst(EngineString(), [&](MapRetrievalEngine& e) { return ToEngineText(e.GetTypeName(type)); });
}

FilePoolPtr LevelMapEngine::GetFilePool() {
  ReaderLockGuard guard(m_lock, Side::kReader);
  return m_pool;
}

// Reports the scale of the level chosen, which may differ from the one asked for: a request for 30
// answered by the level for 50 writes 50. Without a map level_scale is left untouched. The engine
// stays owned by its level, so the pointer must not be used after the levels are released.
MapRetrievalEngine* LevelMapEngine::SelectLevel(float scale, float* level_scale) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  LevelRecord* level = LevelFor(scale);
  if (level == nullptr) return nullptr;
  if (level_scale != nullptr) *level_scale = level->scale;
  return level->engine.Get();
}

// Only records the wanted variant, even when no map is open, and loads nothing. LevelEngine::Draw
// compares it with the level's active variant and loads the other style when they differ.
MapRetrievalEngine* LevelMapEngine::SelectLevel(float scale, bool night) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  m_wanted_variant = night ? 1 : 0;
  LevelRecord* level = LevelFor(scale);
  return level != nullptr ? level->engine.Get() : nullptr;
}

// The text belongs to the level's record and is valid only until the levels are released; callers
// that need it longer must copy it.
const char* LevelMapEngine::GetLevelStyleFile(float scale, bool alternate) {
  ReaderLockGuard guard(m_lock, Side::kReader);
  LevelRecord* level = LevelFor(scale);
  if (level == nullptr) return nullptr;
  return alternate ? level->altStyleFile.c_str() : level->styleFile.c_str();
}

// Values other than 0 and 1 give null, the same answer as having no map.
const char* LevelMapEngine::GetStyleFile(float scale, int which) {
  if (which != 0 && which != 1) return nullptr;
  return GetLevelStyleFile(scale, which == 1);
}

// There are no styles on the data side, so the wish is stored and false reports that nothing was
// loaded. LevelEngine overrides this to load the style at once.
bool LevelMapEngine::SetStyleVariant(float, bool alternate) {
  m_wanted_variant = alternate ? 1 : 0;
  return false;
}

// Picking needs a style's scale table to know which types are visible, so the data side finds
// nothing.
MapObjectHandlePtr LevelMapEngine::PickObject(float, float, float, float, float) { return {}; }

bool LevelMapEngine::Draw(DrawContext&, float, EngineListener*) { return false; }
