// The per-map index tables: opening the four table groups beside a map (or out of the mounted archives) and the
// lookups the set hands out over them.
#include "BasicComp/RetrievalEngine/Code/index_file_set.h"

#include <optional>

#include "BasicComp/RetrievalEngine/Code/opened_map.h"
#include "foundation/byte_order.h"
#include "foundation/archive_binding.h"
#include "foundation/raw_file.h"

namespace {

using namespace index_files;

// The byte length of a table beside the map: of `held`, the file a group opened for it (from disk or else from
// the archives, as below), so that it is not opened again; else on disk or else in the mounted archives; none when
// it is absent.
std::optional<uint32_t> TableLength(const PagedFilePtr& held, const std::string& name, bool archives) {
  if (held) {
    if (const auto* pooled = dynamic_cast<const PooledFile*>(held.Get())) return pooled->Length();
    if (held->IsOneView()) return held->PageSize();
  }
  Win32RawFile on_disk;
  if (on_disk.Open(name.c_str(), kAccessRead, kShareRead, kOpenExisting, 0)) return on_disk.SizeAtOpen();
  if (!archives) return std::nullopt;
  ArchiveFile archived;
  if (archived.Open(name.c_str(), kAccessRead, kShareRead, kOpenExisting, 0)) return archived.Size();
  return std::nullopt;
}

// The pool's file of this name, empty when it holds none.
PagedFilePtr Held(const FilePoolPtr& pool, const std::string& name) { return pool ? pool->Find(name) : PagedFilePtr(); }

// The tables whose groups keep no open error: a present one whose header or length is outside its format is added
// to `problems`, so that the map's open names the file instead of leaving the lookups to fail without a word.
void CheckUnreportedTables(const FilePoolPtr& pool, const PagedFilePtr& area_tree, const std::string& prefix,
                           bool archives, bool postal_table_open, std::vector<OpenError>& problems) {
  // A postal-code table of another record layout stays unused, as before; one the table reader refuses is named.
  if (!postal_table_open) {
    FsrFile postal_codes;
    std::vector<OpenError> refused;
    OpenTable(postal_codes, prefix + "PLZes.fsr", nullptr, 0, archives, &refused);
    for (const OpenError& error : refused) {
      if (error.Code() != OpenErrorCode::kMissing) problems.push_back(error);
    }
  }

  // The area tree is written in whole pages.
  const std::string tree = prefix + "EAreaI.tre";
  if (const std::optional<uint32_t> length = TableLength(area_tree, tree, archives);
      length && (*length == 0 || *length % area_tree_node::kPageSize != 0)) {
    problems.emplace_back(tree, OpenErrorCode::kTruncated,
                          "length " + std::to_string(*length) + " is not a whole number of tree pages");
  }

  // The house-number columns hold one record per entry each.
  const std::string narrow = prefix + "Hn1Byte.dcr";
  const std::string wide = prefix + "Hn2Byte.dcr";
  const std::optional<uint32_t> narrow_length = TableLength(Held(pool, narrow), narrow, archives);
  const std::optional<uint32_t> wide_length = TableLength(Held(pool, wide), wide, archives);
  if (narrow_length && *narrow_length % kHn1RecordSize != 0) {
    problems.emplace_back(narrow, OpenErrorCode::kTruncated, "length is not a whole number of records");
  } else if (wide_length && *wide_length % kHn2RecordSize != 0) {
    problems.emplace_back(wide, OpenErrorCode::kTruncated, "length is not a whole number of records");
  } else if (narrow_length && wide_length &&
             *narrow_length / kHn1RecordSize != *wide_length / kHn2RecordSize) {
    const bool narrow_short = *narrow_length / kHn1RecordSize < *wide_length / kHn2RecordSize;
    problems.emplace_back(narrow_short ? narrow : wide, OpenErrorCode::kSizeMismatch,
                          "holds fewer records than " + (narrow_short ? wide : narrow));
  }
}

}  // namespace

// ---- opening and closing ----

IndexFileSet::IndexFileSet(FilePoolPtr pool)
    : m_guard(pool),
      m_cookies(pool, m_guard),
      m_areas(pool, m_guard),
      m_house_numbers(pool, m_guard),
      m_guidance(pool, m_guard) {}

IndexFileSet::~IndexFileSet() {
  try {
    Close();
  } catch (const six::XLRUCache&) {
    // A handle that cannot be closed cannot be reported from a destructor; the pool forgot the file already.
  }
}

void IndexFileSet::Open(const std::string& map_path, uint32_t mode) {
  Close();
  m_opened = mode;
  MapArchiveSessionPtr session = GetArchiveBinding();
  if (session != m_archive_session) m_archive_session = session;

  std::string folder;
  char separator = '\\';
  SplitFolder(map_path, folder, separator);
  const std::string prefix = folder + separator;

  // The engine installs the archive-backed pooled files when it mounts archives; without them the archive pool
  // opens plain files only.
  const bool archives = m_archive_session && m_archive_session->HasMountPoints() && ArchiveDllBinding::Load();

  m_open_problems.clear();
  m_cookies.Open(prefix, archives, &m_open_problems);
  m_house_numbers.Open(prefix, archives, &m_open_problems);
  m_areas.Open(folder, prefix, archives, &m_open_problems);
  m_guidance.Open(prefix, archives, &m_open_problems);
  CheckUnreportedTables(m_guard.Pool(), m_areas.AreaTree(), prefix, archives,
                        m_areas.Cities().PostalTableLayout() != CitySearch::PostalLayout::kOther, m_open_problems);
}

void IndexFileSet::Close() {
  m_cookies.Close();
  m_areas.Close();
  m_guidance.Close();
  m_house_numbers.Close();
}

// ---- cookies, postal codes, countries, types ----

int32_t IndexFileSet::GetLastCookie() const { return m_cookies.GetLastCookie(); }

int32_t IndexFileSet::GetAreaId(int32_t cookie, uint32_t selector) const {
  return m_cookies.GetAreaId(cookie, selector);
}

bool IndexFileSet::GetPostalCode(int32_t cookie, uint32_t selector, PostalCode& code) const {
  return m_cookies.GetPostalCode(cookie, selector, code);
}

bool IndexFileSet::GetPostalCode(int32_t cookie, uint32_t selector, std::u16string& code) const {
  return m_cookies.GetPostalCode(cookie, selector, code);
}

uint16_t IndexFileSet::GetCountry(int32_t cookie) const { return m_cookies.GetCountry(cookie); }

bool IndexFileSet::GetEntryPoints(int32_t id, std::vector<std::pair<float, float>>& points) const {
  return m_cookies.GetEntryPoints(id, points);
}

std::string IndexFileSet::GetTypeName(int32_t code) const { return m_cookies.GetTypeName(code); }

TypeIteratorPtr IndexFileSet::EnumerateTypes() const { return m_cookies.EnumerateTypes(); }

CountryRecordPtr IndexFileSet::GetCountryTexts(uint16_t code, uint16_t language,
                                               CountryBoundsSource* bounds_source) const {
  return m_cookies.GetCountryTexts(code, language, bounds_source);
}

bool IndexFileSet::GetOwnCountryName(uint16_t code, std::string& name, uint16_t& home_language) const {
  return m_cookies.GetOwnCountryName(code, name, home_language);
}

std::vector<CountryRecordPtr> IndexFileSet::ListCountryTexts(uint16_t language,
                                                             CountryBoundsSource* bounds_source) const {
  return m_cookies.ListCountryTexts(language, bounds_source);
}

DegreeRect IndexFileSet::GetBoundsByName(const std::string& text, int32_t scope) {
  return m_areas.GetBoundsByName(text, scope);
}

// ---- the city search ----

CityIteratorPtr IndexFileSet::FindCities(const std::string& text, int32_t scope, CityPlaceLookups* lookups) {
  return m_areas.FindCities(text, scope, lookups);
}

NameIteratorPtr IndexFileSet::FindNames(const std::string& text, int32_t scope) {
  return m_areas.FindNames(text, scope);
}

// ---- areas ----

std::string IndexFileSet::LookupTextByKey(int32_t area_id, CountryBoundsSource* bounds_source) const {
  return m_areas.LookupTextByKey(area_id, m_cookies, bounds_source);
}

DegreeRect IndexFileSet::GetAreaBounds(int32_t area_id) const { return m_areas.GetAreaBounds(area_id); }

int32_t IndexFileSet::GetAncestorArea(int32_t area_id, int32_t level) const {
  return m_areas.GetAncestorArea(area_id, level);
}

DegreeRect IndexFileSet::GetAreaOrMapBounds(int32_t scope) const { return m_areas.GetAreaOrMapBounds(scope); }

bool IndexFileSet::QueryInArea(int32_t area_id, std::vector<uint32_t>& ids) const {
  return m_areas.QueryInArea(area_id, ids);
}

CityRecordPtr IndexFileSet::GetObjectArea(uint32_t object_id, uint16_t country_code,
                                          OpenedMap& map) const {
  uint32_t flags = 0;
  uint32_t name_offset = 0;
  {
    const IndexCursor entry = map.ObjectRecordCursor(object_id);
    if (!entry.IsValid() || static_cast<char>(entry.Entry()[11]) != 't') return {};
    flags = LoadU32(entry.Entry());
    name_offset = LoadU32(entry.Entry() + 12);
  }
  int32_t area_id = -1;
  DegreeRect bounds;
  if ((flags & 1) != 0) {
    area_id = GetAreaId(static_cast<int32_t>(object_id), flags);
    if (area_id == -1) return {};
    bounds = GetAreaBounds(area_id);
  } else {
    const MapObjectHandlePtr object = map.MakeObject(object_id);
    if (!object) return {};
    bounds = object->BoundsDegrees();
  }
  const NameFilePtr& names = map.NameFileHandle();
  std::string selected;
  std::string first;
  uint16_t code = country_code;
  if (!names || !names->IsOpen() || !names->GetNameForCode(name_offset, selected, first, code)) return {};
  PostalCode postal_code;
  map.GetPostalCode(object_id, postal_code);
  const float box[4] = {bounds.x1, bounds.y1, bounds.x2, bounds.y2};
  return CityRecordPtr(new CityRecord(Capitalised(selected), Capitalised(first), code,
                                      static_cast<int32_t>(object_id), area_id, postal_code, box));
}

// ---- house numbers ----

bool IndexFileSet::GetHouseNumbers(int32_t cookie, HouseNumberInfo& info) const {
  return m_house_numbers.GetHouseNumbers(cookie, info);
}

// ---- signposts and driver-assistance records ----

bool IndexFileSet::GetSignposts(int32_t id, std::vector<NarrowSignpostEntry>& list) const {
  list.clear();
  if (m_opened == 0) return false;
  return m_guidance.GetSignposts(id, list);
}

bool IndexFileSet::GetSignposts(int32_t id, std::vector<WideSignpostEntry>& list) const {
  list.clear();
  if (m_opened == 0) return false;
  return m_guidance.GetSignposts(id, list);
}

AdasRecordPtr IndexFileSet::GetAdasRecord(int32_t id) {
  if (m_opened == 0) return {};
  return m_guidance.GetAdasRecord(id);
}
