// The map a per-map engine has open: opening and closing its files, object loading, the object queries and the
// per-object lookups over its index tables.
#include "BasicComp/RetrievalEngine/Code/opened_map.h"

#include <mutex>
#include <new>

#include "BasicComp/RetrievalEngine/Code/engine_molecule_source.h"
#include "BasicComp/RetrievalEngine/Code/geometry_result_set.h"
#include "BasicComp/RetrievalEngine/Code/level_list.h"
#include "BasicComp/RetrievalEngine/Code/query_spec.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "foundation/archive_pooled_file.h"
#include "foundation/byte_order.h"
#include "platform/kernel/files.h"
#include "platform/kernel/strings.h"

namespace {

// Mode-table indexes of the pool's open (raw_file.h).
constexpr uint32_t kOpenExisting = 2;
constexpr uint32_t kAccessRead = 0;
constexpr uint32_t kShareRead = 1;

// Refused next to 0 wherever an object is loaded by id; it is also what -1 becomes when cast to an
// unsigned id.
constexpr uint32_t kNoObject = 0xFFFFFFFF;
// The index state of a map whose name and index files were written.
constexpr uint32_t kIndexFilesWritten = 2;
// The index tables whose absence leaves names, postal codes, countries or types blank: missing, they are warned of.
constexpr const char* kExpectedTables[] = {"Countries.fsr", "Cookie2AreaId.fsr", "Cookie2Plz.fsr",
                                           "Cookie2Country.fsr", "ETypeI.fsr"};

// Compares only the name after the last slash of either kind and ignores case, so the folder and
// spelling of the path don't matter.
bool IsExpectedTable(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (const char* table : kExpectedTables) {
    if (_stricmp(name.c_str(), table) == 0) return true;
  }
  return false;
}

// Stored coordinates are hundred-thousandths of a degree: 1312345 becomes 13.12345. The product is
// formed in double and narrowed to float once.
float Degrees(int32_t stored) { return static_cast<float>(stored * 0.00001); }

// Lets the pools open files out of mounted archives; tried again until the archive library is found.
void InstallArchivedFiles() {
  static std::mutex mutex;
  static bool installed = false;
  // Keeps the test and the install together, so two threads opening maps cannot both install.
  std::lock_guard<std::mutex> guard(mutex);
  if (!installed) installed = ArchivePooledFile::Install();
}

// The path before the extension of its file name: a '.' in a folder name is not an extension.
std::string BaseOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t separator = path.find_last_of("\\/");
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return path;
  return path.substr(0, dot);
}

}  // namespace

// Opens nothing. The index, the name file and the index tables share the one pool that Open also
// takes the object file from.
OpenedMap::OpenedMap(FilePoolPtr pool, ReaderLock& lock)
    : m_lock(lock),
      m_index(pool),
      m_pool(pool),
      m_name_file(new NameFile(pool)),
      m_index_files(std::make_unique<IndexFileSet>(pool)),
      m_place_lookups(std::make_unique<EnginePlaceLookups>(*this)),
      m_molecule_source(std::make_unique<EngineMoleculeSource>(*this)),
      m_candidates(std::make_unique<NameListCandidateStore>()) {}

OpenedMap::~OpenedMap() { Close(); }

// Opens in a fixed order: archives, level list, object file, index, name file, index tables. The
// object file and the index are required. A missing name file or index table still lets the map
// open, at most with a warning, but one that is present and fails to open refuses the whole map.
// On false, the reason is in m_open_error.
bool OpenedMap::Open(const std::string& path, bool use_archives, bool read_only) {
  // Runs before the archive session can be replaced below, because Close leaves the old mount
  // points through the session that mounted them.
  Close();
  m_open_error.Clear();
  m_open_warnings.clear();
  MapArchiveSessionPtr session = GetArchiveBinding();
  if (session != m_archive_session) m_archive_session = session;
  const bool archives = m_archive_session && MountArchives(*m_archive_session, path, m_mount_points);
  if (archives) InstallArchivedFiles();

  std::string map_path = path;
  // A level list is replaced by its first map; any other path is used as given.
  if (level_list::IsLevelListPath(path) && !level_list::FirstMapPath(path, map_path, &m_open_error)) return false;

  m_base_path = BaseOf(map_path);
  const std::string dat = m_base_path + ".dat";
  m_object_file = m_pool->OpenReadOnly(dat, kShareRead, kObjectPageSize);
  // The archive is only a fallback: an object file on disk wins over one in a mounted archive.
  if (!m_object_file && archives && ArchiveDllBinding::Get() != nullptr) {
    m_object_file = m_pool->OpenArchived(dat, kOpenExisting, kAccessRead, kShareRead, kObjectPageSize);
  }
  if (!m_object_file) {
    m_open_error = MissingFile(dat);
    return false;
  }
  // Its writer pads every object file to whole blocks: an empty one has lost every object.
  const auto* objects = dynamic_cast<const PooledFile*>(m_object_file.Get());
  // Applies to read-only opening alone, so a map opened for writing may start with an empty object
  // file. If the handle is not a PooledFile, its length is unknown here and the test is skipped.
  if (read_only && objects != nullptr && objects->Length() == 0) {
    m_open_error = OpenError(dat, OpenErrorCode::kEmpty, "empty file", 0);
    // Closed by hand because Close releases the object file only when the index is open, and it is
    // not open yet. The same holds for the failure branch of the index below.
    m_pool->CloseFile(m_object_file);
    m_object_file.Reset();
    return false;
  }

  // The index reader looks into mounted archives itself once archived files are installed, so a caller that
  // wants the index from disk only is answered here.
  const bool index_allowed =
      use_archives || GetFileAttributesA((m_base_path + ".rid").c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!index_allowed || !m_index.Open(m_base_path, read_only)) {
    // When the index was not tried at all, its reader has no error to report, so a missing-file
    // error is made up for it.
    m_open_error = index_allowed ? m_index.LastOpenError() : MissingFile(rid::IndexPath(m_base_path));
    m_pool->CloseFile(m_object_file);
    m_object_file.Reset();
    return false;
  }
  m_has_bounds = m_index.GetBounds(m_bounds);
  if (!m_name_file->Open(m_base_path)) {
    // From here on the index is open, so Refuse can undo everything through Close.
    if (m_name_file->LastOpenError().Code() != OpenErrorCode::kMissing) return Refuse(m_name_file->LastOpenError());
    m_open_warnings.push_back(m_name_file->LastOpenError());
  }
  // This flag guards the area and postal code lookups; in any other index state the tables are
  // never opened.
  m_index_files_open = m_index.IndexState() == kIndexFilesWritten;
  if (m_index_files_open) {
    m_index_files->Open(m_base_path, true);
    for (const OpenError& problem : m_index_files->OpenProblems()) {
      if (problem.Code() != OpenErrorCode::kMissing) return Refuse(problem);
      // Other missing tables are passed over silently and leave no warning.
      if (IsExpectedTable(problem.file)) m_open_warnings.push_back(problem);
    }
  }
  m_index_stage = static_cast<int32_t>(m_index.IndexStage());
  return true;
}

bool OpenedMap::Refuse(const OpenError& error) {
  // Copied first, since the reference may belong to the name file or the index tables that Close
  // is about to close.
  const OpenError kept = error;
  Close();
  m_open_error = kept;
  // Warnings describe a map that is open with gaps, and after a refusal none is open.
  m_open_warnings.clear();
  return false;
}

bool OpenedMap::SetIndexStage(uint32_t stage) {
  // The cached stage changes only once the index has accepted the new one, so the two stay equal.
  if (!m_index.SetIndexStage(stage)) return false;
  m_index_stage = static_cast<int32_t>(stage);
  return true;
}

// May be called at any time and repeatedly: the destructor, Open and Refuse all rely on it. With
// no map open it skips the files but still resets the rest.
void OpenedMap::Close() {
  // An open index stands for the whole set of files. Open keeps this true by closing the object
  // file itself whenever the index fails to open.
  if (m_index.IsOpen()) {
    m_name_file->Close();
    m_index_files->Close();
    m_index.Close();
    if (m_object_file) m_pool->CloseFile(m_object_file);
    m_object_file.Reset();
  }
  // Candidates name objects of this map: the next map must evaluate its own.
  m_candidates->Clear();
  // Rises on every Close, including the one at the start of Open, so a number kept from an earlier
  // map no longer matches.
  ++m_map_generation;
  m_has_bounds = false;
  m_bounds = IntRect();
  m_index_files_open = false;
  m_index_stage = 0;
  // After the files: a mount point whose files are still open cannot be unmounted.
  if (m_archive_session) LeaveArchives(*m_archive_session, m_mount_points);
}

bool OpenedMap::HasNameData() const { return m_name_file && m_name_file->IsOpen(); }

DegreeRect OpenedMap::BoundsDegrees() const {
  // With no map open, or an index that gave no bounds, the answer is a default rectangle.
  if (!m_index.IsOpen() || !m_has_bounds) return DegreeRect();
  return DegreeRect{Degrees(m_bounds.x1), Degrees(m_bounds.y1), Degrees(m_bounds.x2), Degrees(m_bounds.y2)};
}

MapObjectHandlePtr OpenedMap::MakeObject(uint32_t id) {
  if (id == 0 || id == kNoObject || !m_object_file || !m_index.IsOpen()) return {};
  // The leading :: selects the free function; without it the name would find this method.
  LoadedObject loaded = ::MakeObject(m_index, m_object_file, id);
  if (!loaded) return {};
  // The non-throwing new gives null when memory runs out, so the caller gets an empty handle, just
  // as for an object that does not load.
  ObjectPageHolderPtr holder(new (std::nothrow) ObjectPageHolder(std::move(loaded)));
  if (!holder) return {};
  return MapObjectHandlePtr(new (std::nothrow) MapObjectHandle(std::move(holder), id, this));
}

bool OpenedMap::ShapeEndsOf(uint32_t id, ShapeEnds& ends) const {
  // The same ids and states are refused as in MakeObject; ends is then left as it was.
  if (id == 0 || id == kNoObject || !m_object_file || !m_index.IsOpen()) return false;
  return LoadShapeEnds(m_index, m_object_file, id, ends);
}

RectQuery OpenedMap::QueryRect(const IntRect& rect) const {
  return MakeRectQuery(m_index, m_object_file, rect);
}

RegionQuery OpenedMap::QueryRegion(const ClipRegion& region) const {
  return MakeRegionQuery(m_index, m_object_file, region);
}

AreaQuery OpenedMap::QueryArea(const IntRect& rect, int32_t area_id) {
  return MakeAreaQuery(m_index, m_object_file, rect, area_id, this);
}

PostalCodeQuery OpenedMap::QueryPostalCode(const IntRect& rect, const PostalCode& code) {
  return MakePostalCodeQuery(m_index, m_object_file, rect, code, this);
}

ClippedObjectQuery OpenedMap::QueryClipped(const ClipRegion& region) const {
  return m_index.QueryClipped(m_object_file, region);
}

int32_t OpenedMap::GetAreaId(uint32_t id) {
  // 0 means that the map has no index tables, while -1 below means that the index has no entry for
  // this id.
  if (!m_index_files_open) return 0;
  const IndexCursor cursor = ObjectRecordCursor(id);
  if (!cursor.IsValid()) return -1;
  // The first four bytes of the object's index entry serve as the selector that GetCookieAreaId
  // gets from its caller.
  return m_index_files->GetAreaId(id, LoadU32(cursor.Entry()));
}

int32_t OpenedMap::GetCookieAreaId(int32_t cookie, uint32_t selector) {
  // Without tables the answer is -1 here, not the 0 that GetAreaId gives.
  if (!m_index_files_open) return -1;
  return m_index_files->GetAreaId(cookie, selector);
}

bool OpenedMap::GetPostalCode(uint32_t id, PostalCode& code) {
  // Cleared before any test, so a caller never sees the code of a previous object after a failure.
  code = PostalCode();
  if (!m_index_files_open) return false;
  const IndexCursor cursor = ObjectRecordCursor(id);
  if (!cursor.IsValid()) return false;
  return m_index_files->GetPostalCode(static_cast<int32_t>(id), LoadU32(cursor.Entry()), code);
}

bool OpenedMap::GetCookiePostalCode(int32_t cookie, uint32_t selector, PostalCode& code) {
  code = PostalCode();
  if (!m_index_files_open) return false;
  return m_index_files->GetPostalCode(cookie, selector, code);
}

uint16_t OpenedMap::GetCountry(uint32_t id) { return m_index_files->GetCountry(static_cast<int32_t>(id)); }

bool OpenedMap::GetHouseNumbers(uint32_t id, HouseNumberInfo& info) {
  return m_index_files->GetHouseNumbers(static_cast<int32_t>(id), info);
}

bool OpenedMap::GetEntryPoints(uint32_t id, std::vector<std::pair<float, float>>& points) {
  return m_index_files->GetEntryPoints(static_cast<int32_t>(id), points);
}

DegreeRect OpenedMap::GetAreaOrMapBounds(int32_t scope) {
  // Only the low 16 bits decide: a scope of 0x50000 has them all zero and gets the bounds of the
  // whole map.
  if ((scope & 0xFFFF) != 0) return m_index_files->GetAreaOrMapBounds(scope);
  return BoundsDegrees();
}

CityRecordPtr OpenedMap::GetObjectAreaRecord(uint32_t id, uint16_t country_code) {
  return m_index_files->GetObjectArea(id, country_code, *this);
}

// ---- the city search's place lookups ----

bool EnginePlaceLookups::PlacePostalCode(int32_t place_id, PostalCode& code) {
  return m_map.GetPostalCode(static_cast<uint32_t>(place_id), code);
}

// Fills bounds in the order x1, y1, x2, y2, in degrees. When the place's object cannot be loaded,
// the array is left untouched.
bool EnginePlaceLookups::PlaceBounds(int32_t place_id, float bounds[4]) {
  const MapObjectHandlePtr object = m_map.MakeObject(static_cast<uint32_t>(place_id));
  if (!object) return false;
  const DegreeRect box = object->BoundsDegrees();
  bounds[0] = box.x1;
  bounds[1] = box.y1;
  bounds[2] = box.x2;
  bounds[3] = box.y2;
  return true;
}

bool EnginePlaceLookups::PlaceNames(int32_t place_id, std::string& selected, std::string& first, uint16_t& code) {
  const NameFilePtr& names = m_map.NameFileHandle();
  const IndexCursor entry = m_map.ObjectRecordCursor(static_cast<uint32_t>(place_id));
  // The entry may be fetched before this test but must not be read before it.
  if (!names || !names->IsOpen() || !entry.IsValid()) return false;
  // The name code is the four-byte value at offset 12 of the object's index entry; PlaceName reads
  // the same field.
  return names->GetNameForCode(LoadU32(entry.Entry() + 12), selected, first, code);
}

bool EnginePlaceLookups::PlaceName(int32_t place_id, std::string& text) {
  const NameFilePtr& names = m_map.NameFileHandle();
  const IndexCursor entry = m_map.ObjectRecordCursor(static_cast<uint32_t>(place_id));
  if (!names || !names->IsOpen() || !entry.IsValid()) return false;
  return names->GetName(LoadU32(entry.Entry() + 12), text);
}

// Has no way to report failure: whatever rectangle the map gives for the area is copied as it is.
void EnginePlaceLookups::AreaBounds(int32_t area_id, float bounds[4]) {
  const DegreeRect box = m_map.GetAreaBounds(area_id);
  bounds[0] = box.x1;
  bounds[1] = box.y1;
  bounds[2] = box.x2;
  bounds[3] = box.y2;
}

bool OpenedMap::PointsOfKey(int32_t key, std::vector<std::pair<float, float>>& points) {
  // 0 and -1 are refused before the key is looked up in the index tables.
  if (key == 0 || key == -1) return false;
  // The cookie found for the key is used directly as an object id, so MakeObject's own refusals of
  // 0 and 0xFFFFFFFF apply to it too.
  const MapObjectHandlePtr object = MakeObject(static_cast<uint32_t>(m_index_files->MapToCookie(key)));
  if (!object) return false;
  for (uint32_t i = 0; i < object->PointCount(); ++i) {
    float x = 0.0f;
    float y = 0.0f;
    object->PointDegrees(i, x, y);
    // Points are appended, so what the vector already holds stays in front of them.
    points.emplace_back(x, y);
  }
  return true;
}

MoleculeSource& OpenedMap::Molecules() { return *m_molecule_source; }

ResultSetPtr OpenedMap::RunQuery(const QuerySpec& request) {
  // An empty pointer means that no map is open.
  if (!m_index.IsOpen() || !m_object_file) return {};
  // The candidate store outlives the single query and is passed to each one until Close clears it.
  return MakeGeometryResultSet(*this, *m_molecule_source, *m_candidates, request);
}

int32_t OpenedMap::GetParentArea(int32_t area_id, int level) {
  if (!m_index_files_open) return -1;
  return m_index_files->GetAncestorArea(area_id, level);
}

int32_t OpenedMap::ObjectAreaAncestor(uint32_t id, int32_t level) {
  // The ids MakeObject refuses before it reads the index; an id the index lacks has no area (GetAreaId: -1).
  if (id == 0 || id == kNoObject || !m_object_file || !m_index.IsOpen()) return -1;
  // Without index tables GetAreaId gives 0, but GetParentArea then answers -1 by itself, so that 0
  // never reaches the caller as an area.
  return GetParentArea(GetAreaId(id), level);
}
