// The per-map index tables: opening them beside a map (or out of the mounted archives) and the cookie, postal-code,
// country, type, area and house-number lookups over them.
#include "BasicComp/RetrievalEngine/Code/index_file_set.h"

#include <cfloat>
#include <cstring>
#include <set>

#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/name_search_key.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "foundation/archive_binding.h"
#include "foundation/archive_pooled_file.h"
#include "foundation/fsr_page_index.h"
#include "foundation/raw_file.h"
#include "platform/kernel/codepage.h"

namespace {

using namespace index_files;

// Mode-table indexes of the pool's open (raw_file.h).
constexpr uint32_t kOpenExisting = 2;
constexpr uint32_t kAccessRead = 0;
constexpr uint32_t kShareRead = 1;

constexpr int32_t kCookie2CountryTypes[] = {4, 3, 3};
constexpr int32_t kAreaPlainTypes[] = {4, 4, 11};
constexpr int32_t kAreaBoundsTypes[] = {4, 4, 11, 4, 6, 6, 6, 6};
constexpr int32_t kTypeTypes[] = {2, 2, 11};
constexpr int32_t kEntryPointTypes[] = {4, 6, 6};
constexpr int32_t kHouseNumberTypes[] = {4, 3, 3, 3, 3, 3, 0, 0};
constexpr int32_t kCountryTypes[] = {3, 3, 11};

// Record sizes the lookups need before they read a field.
constexpr uint32_t kCountryRecordSize = 6;
constexpr uint32_t kAreaPlainSize = 72;
constexpr uint32_t kAreaBoundsSize = 92;
constexpr uint32_t kTypeRecordSize = 68;
constexpr uint32_t kEntryPointSize = 12;
constexpr uint32_t kHouseNumberSize = 16;
constexpr uint32_t kCountryNameSize = 68;
constexpr uint32_t kTextSize = 64;

template <size_t N>
bool HasLayout(const FsrFile& table, const int32_t (&types)[N]) {
  return table.IsOpen() && table.HasKeyFields(types, static_cast<uint32_t>(N));
}

uint32_t U32(const uint8_t* p) { return rid::ReadU32(p); }
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(rid::ReadU32(p)); }
uint16_t U16(const uint8_t* p) { return rid::ReadU16(p); }
float F32(const uint8_t* p) {
  float value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}

DegreeRect ReadBounds(const uint8_t* p) { return DegreeRect{F32(p), F32(p + 4), F32(p + 8), F32(p + 12)}; }

DegreeRect EmptyBounds() { return DegreeRect{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX}; }

DegreeRect NodeBounds(const AreaTreeNode& node) {
  return DegreeRect{node.bounds[0], node.bounds[1], node.bounds[2], node.bounds[3]};
}

std::array<uint8_t, 4> KeyBytes(int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

std::array<uint8_t, 2> KeyBytes16(uint16_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

// A fixed-size text field up to its first NUL.
std::string FieldText(const uint8_t* p, size_t size) {
  const char* text = reinterpret_cast<const char*>(p);
  return std::string(text, strnlen(text, size));
}

std::string Capitalised(const std::string& text) { return NameString(std::string_view(text)).Str(); }

// A decimal number as atoi reads it (leading blanks, optional sign, digits), saturating instead of overflowing.
int64_t ParseDecimal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return negative ? -value : value;
}

// The folder of a path and the separator it uses ('\' when it has none of its own).
void SplitFolder(const std::string& path, std::string& folder, char& separator) {
  const size_t last = path.find_last_of("\\/");
  folder = last == std::string::npos ? std::string() : path.substr(0, last);
  separator = last == std::string::npos ? '\\' : path[last];
}

// The whole of a file read through a raw file (disk or archive); false when it cannot be opened or read fully.
bool ReadWhole(RawFile& file, const std::string& name, std::vector<uint8_t>& bytes) {
  if (!file.Open(name.c_str(), kAccessRead, kShareRead, kOpenExisting, 0)) return false;
  const uint32_t size = file.Size();
  bytes.assign(size, 0);
  uint32_t filled = 0;
  while (filled < size) {
    const uint32_t got = file.Read(bytes.data() + filled, size - filled);
    if (got == 0) break;
    filled += got;
  }
  file.Close();
  bytes.resize(filled);
  return filled == size;
}

// The id file read again out of the archives: the map is cleared first; false when it cannot be opened or a
// record is cut short.
bool ArchiveReadIdFile(const std::string& name, IdFileMap& ids) {
  ids.clear();
  ArchiveFile file;
  std::vector<uint8_t> bytes;
  if (!ReadWhole(file, name, bytes)) return false;
  return ParseIdFile(bytes.data(), bytes.size(), ids);
}

bool OpenArchivedFsxTable(FsxFile& table, const std::string& name) {
  table.Close();
  table.ClearOpenError();
  ArchiveFile header_file;
  if (!header_file.Open(name.c_str(), kAccessRead, kShareRead, kOpenExisting, 0)) {
    table.NoteOpenFailure(name.c_str(), OpenErrorCode::kMissing, nullptr);
    return false;
  }
  const bool accepted = table.ReadHeader(header_file);
  header_file.Close();
  if (!accepted ||
      !table.AttachPagedFile(
          table.Pool()->OpenArchived(name, kOpenExisting, kAccessRead, kShareRead, table.Header().page_size))) {
    table.Close();
    table.NoteOpenFailure(name.c_str(), OpenErrorCode::kUnreadable, "the file pool cannot open it");
    return false;
  }
  return true;
}

void CloseFile(const FilePoolPtr& pool, PagedFilePtr& file) {
  if (!file) return;
  PagedFilePtr closing = std::move(file);
  file.Reset();
  if (pool) pool->CloseFile(closing);
}

}  // namespace

// ---- records and iterators ----

DegreeRect CountryRecord::Bounds() const {
  if (m_engine == nullptr) return DegreeRect();
  return m_engine->GetAreaOrMapBounds(m_code);
}

std::u16string CountryRecord::WideName() const { return platform::Cp1252ToUtf16(m_name); }

std::u16string CountryRecord::WideSecondName() const { return platform::Cp1252ToUtf16(m_second_name); }

bool TableTypeIterator::Next() {
  if (m_cursor.IsValid()) m_cursor.Next();
  return IsValid();
}

int32_t TableTypeIterator::Current() const {
  if (!m_cursor.IsValid() || m_cursor.RecordSize() < 2) return 0;
  return static_cast<int16_t>(U16(m_cursor.Record()));
}

// ---- opening and closing ----

IndexFileSet::IndexFileSet(FilePoolPtr pool)
    : m_pool(pool),
      m_cookie_area(pool),
      m_cookie_plz(pool),
      m_cookie_country(pool),
      m_areas(pool),
      m_types(pool),
      m_entry_points(pool),
      m_house_numbers(pool),
      m_countries(pool),
      m_city_search(pool),
      m_signpost_info(pool),
      m_adas(pool) {}

IndexFileSet::~IndexFileSet() {
  try {
    Close();
  } catch (const six::XLRUCache&) {
    // A handle that cannot be closed cannot be reported from a destructor; the pool forgot the file already.
  }
}

void IndexFileSet::OpenTable(FsrFile& table, const std::string& name, const int32_t* types, uint32_t count,
                             bool archives) {
  const auto accepted = [&]() { return types == nullptr || table.HasKeyFields(types, count); };
  if ((table.Open(name.c_str()) && accepted()) || !archives) return;
  OpenArchivedFsrTable(table, name.c_str());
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
  const auto file = [&prefix](const char* name) { return prefix + name; };

  // The engine installs the archive-backed pooled files when it mounts archives; without them the archive pool
  // opens plain files only.
  const bool archives = m_archive_session && m_archive_session->HasMountPoints() && ArchiveDllBinding::Load();

  OpenTable(m_cookie_area, file("Cookie2AreaId.fsr"), nullptr, 0, archives);
  OpenTable(m_cookie_plz, file("Cookie2Plz.fsr"), nullptr, 0, archives);
  OpenTable(m_types, file("ETypeI.fsr"), kTypeTypes, 3, archives);
  OpenTable(m_entry_points, file("EntryPoints.fsr"), kEntryPointTypes, 3, archives);
  OpenTable(m_house_numbers, file("HouseNumbers.fsr"), kHouseNumberTypes, 8, archives);
  OpenTable(m_countries, file("Countries.fsr"), kCountryTypes, 3, archives);
  OpenTable(m_cookie_country, file("Cookie2Country.fsr"), kCookie2CountryTypes, 3, archives);

  // The city name indexes, the area tree and, without a tree, the city tables; PLZes.fsr.
  m_city_search.Open(folder, archives);

  // With the tree present it answers for the area tables.
  m_area_lists.clear();
  m_area_variant = kAreaOther;
  if (!HasAreaTree()) {
    const auto area_variant = [this]() {
      if (HasLayout(m_areas, kAreaPlainTypes)) return kAreaPlain;
      if (HasLayout(m_areas, kAreaBoundsTypes)) return kAreaWithBounds;
      return kAreaOther;
    };
    if ((!m_areas.Open(file("EAreaI.fsr").c_str()) || area_variant() == kAreaOther) && archives) {
      OpenArchivedFsrTable(m_areas, file("EAreaI.fsr").c_str());
    }
    m_area_variant = area_variant();
    if (!ReadIdFile(file("EAreaP.fsr"), m_area_lists) && archives) ArchiveReadIdFile(file("EAreaP.fsr"), m_area_lists);
  }

  if (!ReadIdFile(file("ETypeP.fsr"), m_type_lists) && archives) ArchiveReadIdFile(file("ETypeP.fsr"), m_type_lists);

  if (!m_signpost_info.Open(file("SignpostInfo.fsx").c_str()) && archives) {
    OpenArchivedFsxTable(m_signpost_info, file("SignpostInfo.fsx"));
  }
  if (!m_adas.Open(file("ADAS.fsx").c_str()) && archives) OpenArchivedFsxTable(m_adas, file("ADAS.fsx"));

  m_sign_tables_loaded = m_sign_tables.SetFolder(file("adas"));

  const char* const column_names[2] = {"Hn1Byte.dcr", "Hn2Byte.dcr"};
  bool columns = true;
  for (size_t i = 0; i < 2 && columns; ++i) {
    m_hn_columns[i] = m_pool->Open(file(column_names[i]), kOpenExisting, kAccessRead, kShareRead, kColumnPageSize);
    columns = static_cast<bool>(m_hn_columns[i]);
  }
  if (!columns && archives) {
    for (PagedFilePtr& column : m_hn_columns) CloseFile(m_pool, column);
    columns = true;
    for (size_t i = 0; i < 2 && columns; ++i) {
      m_hn_columns[i] =
          m_pool->OpenArchived(file(column_names[i]), kOpenExisting, kAccessRead, kShareRead, kColumnPageSize);
      columns = static_cast<bool>(m_hn_columns[i]);
    }
  }
  for (const PagedFilePtr& column : m_hn_columns) {
    if (column && column->PageSize() != kColumnPageSize) {
      for (PagedFilePtr& each : m_hn_columns) CloseFile(m_pool, each);
      break;
    }
  }
}

void IndexFileSet::Close() {
  for (FsrFile* table : {&m_cookie_area, &m_cookie_plz, &m_areas, &m_types, &m_entry_points, &m_house_numbers,
                         &m_countries, &m_cookie_country}) {
    table->Close();
  }
  m_area_variant = kAreaOther;
  m_signpost_info.Close();
  m_adas.Close();
  m_city_search.Close();
  for (PagedFilePtr& column : m_hn_columns) CloseFile(m_pool, column);
}

bool IndexFileSet::HasHouseNumbers() const {
  return m_house_numbers.IsOpen() || (m_hn_columns[0] && m_hn_columns[1]);
}

// ---- cookies, postal codes, countries, types ----

int32_t IndexFileSet::GetLastCookie() const {
  return Guarded("GetLastCookie", int32_t{0}, [&]() -> int32_t {
    if (!m_cookie_area.IsOpen() || m_cookie_area.RecordCount() == 0) return 0;
    const FsrCursor last = m_cookie_area.At(static_cast<int32_t>(m_cookie_area.RecordCount() - 1));
    if (!last.IsValid() || last.RecordSize() < 4) return 0;
    return static_cast<int32_t>(U32(last.Record()) - 1);
  });
}

int32_t IndexFileSet::GetAreaId(int32_t cookie, uint32_t selector) const {
  return Guarded("GetAreaId", int32_t{-1}, [&]() -> int32_t {
    if (!m_cookie_area.IsOpen()) return -1;
    const auto key = KeyBytes(cookie);
    const FsrCursor record = m_cookie_area.Find({key.data(), key.size()}, false);
    const uint32_t offset = 4 + 4 * ((selector >> 2) & (kCookieColumns - 1));
    if (!record.IsValid() || record.RecordSize() < offset + 4) return -1;
    const uint32_t area = U32(record.Record() + offset);
    return area == 0 ? -1 : static_cast<int32_t>(area);
  });
}

bool IndexFileSet::GetPostalCode(int32_t cookie, uint32_t selector, PostalCode& code) const {
  code = PostalCode();
  return Guarded("GetPostalCode", false, [&]() {
    if (!m_cookie_plz.IsOpen()) return false;
    const auto key = KeyBytes(cookie);
    const FsrCursor record = m_cookie_plz.Find({key.data(), key.size()}, false);
    const uint32_t offset = 4 + kPostalCodeSize * ((selector >> 8) & (kCookieColumns - 1));
    if (!record.IsValid() || record.RecordSize() < offset + kPostalCodeSize) return false;
    // Up to the first zero byte, zero-padded: a code of 16 characters fills the field without a terminator.
    const uint8_t* text = record.Record() + offset;
    for (uint32_t i = 0; i < kPostalCodeSize && text[i] != 0; ++i) code.text[i] = static_cast<char>(text[i]);
    return true;
  });
}

bool IndexFileSet::GetPostalCode(int32_t cookie, uint32_t selector, std::u16string& code) const {
  PostalCode bytes;
  const bool found = GetPostalCode(cookie, selector, bytes);
  code = platform::Cp1252ToUtf16(bytes.Text());
  return found;
}

uint16_t IndexFileSet::GetCountry(int32_t cookie) const {
  return Guarded("GetCountry", uint16_t{0}, [&]() -> uint16_t {
    if (!m_cookie_country.IsOpen() || m_cookie_country.RecordSize() < kCountryRecordSize) return 0;
    const auto key = KeyBytes(cookie);
    FsrCursor record = m_cookie_country.Find({key.data(), key.size()}, false);
    if (!record.IsValid()) return 0;
    if (I32(record.Record()) == cookie) return U16(record.Record() + 4);
    // The tables list the first and the last cookie of each run: a cookie between them takes the run's code.
    record.Next();
    return record.IsValid() ? U16(record.Record() + 4) : 0;
  });
}

bool IndexFileSet::GetEntryPoints(int32_t id, std::vector<std::pair<float, float>>& points) const {
  return Guarded("GetEntryPoints", !points.empty(), [&]() {
    if (!m_entry_points.IsOpen() || m_entry_points.RecordSize() < kEntryPointSize) return !points.empty();
    const auto key = KeyBytes(id);
    for (FsrRecordSet range = m_entry_points.LowerBound({key.data(), key.size()}, false); range.IsValid();
         range.Next()) {
      points.emplace_back(F32(range.Record() + 4), F32(range.Record() + 8));
    }
    return !points.empty();
  });
}

std::string IndexFileSet::GetTypeName(int32_t code) const {
  return Guarded("GetTypeName", std::string(), [&]() -> std::string {
    if (!m_types.IsOpen() || m_types.RecordSize() < kTypeRecordSize) return {};
    const auto key = KeyBytes16(static_cast<uint16_t>(code));
    const FsrRecordSet range = m_types.LowerBound({key.data(), key.size()}, false);
    if (!range.IsValid()) return {};
    return Capitalised(FieldText(range.Record() + 4, kTextSize));
  });
}

TypeIteratorPtr IndexFileSet::EnumerateTypes() const {
  return Guarded("EnumerateTypes", TypeIteratorPtr(), [&]() {
    FsrCursor first;
    if (m_types.IsOpen() && m_types.RecordSize() >= 2 && m_types.RecordCount() > 0) first = m_types.At(0);
    return TypeIteratorPtr(new TableTypeIterator(std::move(first)));
  });
}

CountryRecordPtr IndexFileSet::GetCountryTexts(uint16_t code, uint16_t language, MapRetrievalEngine* engine) const {
  return Guarded("GetCountryTexts", CountryRecordPtr(), [&]() -> CountryRecordPtr {
    if (!m_countries.IsOpen() || m_countries.RecordSize() < kCountryNameSize) return {};
    const auto key = KeyBytes16(code);
    FsrRecordSet range = m_countries.LowerBound({key.data(), key.size()}, false);
    if (!range.IsValid()) return {};
    std::string in_language;
    std::string own_name;
    uint16_t home_language = language;
    for (; range.IsValid(); range.Next()) {
      const uint16_t record_language = U16(range.Record() + 2);
      const std::string name = Capitalised(FieldText(range.Record() + 4, kTextSize));
      if (record_language == language) in_language = name;
      if (record_language >= kOwnNameLanguage) {
        own_name = name;
        home_language = static_cast<uint16_t>(record_language - kOwnNameLanguage);
      }
    }
    if (!in_language.empty()) return CountryRecordPtr(new CountryRecord(engine, in_language, own_name, code, language));
    return CountryRecordPtr(new CountryRecord(engine, own_name, own_name, code, home_language));
  });
}

bool IndexFileSet::GetOwnCountryName(uint16_t code, std::string& name, uint16_t& home_language) const {
  return Guarded("GetOwnCountryName", false, [&]() {
    if (!m_countries.IsOpen() || m_countries.RecordSize() < kCountryNameSize) return false;
    const auto key = KeyBytes16(code);
    bool found = false;
    for (FsrRecordSet range = m_countries.LowerBound({key.data(), key.size()}, false); range.IsValid();
         range.Next()) {
      const uint16_t language = U16(range.Record() + 2);
      if (language < kOwnNameLanguage) continue;
      name = Capitalised(FieldText(range.Record() + 4, kTextSize));
      home_language = static_cast<uint16_t>(language - kOwnNameLanguage);
      found = true;
    }
    return found;
  });
}

std::vector<CountryRecordPtr> IndexFileSet::ListCountryTexts(uint16_t language, MapRetrievalEngine* engine) const {
  std::vector<CountryRecordPtr> list;
  for (uint16_t code = 0; code < kCountryCodeCount; ++code) {
    CountryRecordPtr record = GetCountryTexts(code, language, engine);
    if (record) list.push_back(std::move(record));
  }
  return list;
}

DegreeRect IndexFileSet::GetBoundsByName(const std::string& text, int32_t scope) {
  return Guarded("GetBoundsByName", DegreeRect(), [&]() {
    float bounds[4] = {0, 0, 0, 0};
    m_city_search.GetBoundsByName(text, scope, bounds);
    return DegreeRect{bounds[0], bounds[1], bounds[2], bounds[3]};
  });
}

CityIteratorPtr IndexFileSet::FindCities(const std::string& text, int32_t scope, CityPlaceLookups* lookups) {
  return Guarded("FindCities", CityIteratorPtr(),
                 [&]() { return m_city_search.FindCities(std::string_view(text), scope, lookups); });
}

NameIteratorPtr IndexFileSet::FindNames(const std::string& text, int32_t scope) {
  return Guarded("FindNames", NameIteratorPtr(),
                 [&]() { return m_city_search.FindNames(std::string_view(text), scope); });
}

// ---- areas ----

bool IndexFileSet::ReadNode(uint32_t position, AreaTreeNode& node) const {
  return ReadAreaTreeNode(m_city_search.AreaTree(), position, node);
}

IndexFileSet::AreaRecord IndexFileSet::ReadAreaRecord(const uint8_t* p) const {
  AreaRecord record;
  record.id = I32(p);
  record.parent = I32(p + 4);
  record.name = FieldText(p + 8, kTextSize);
  if (m_area_variant == kAreaWithBounds) {
    record.level = I32(p + 72);
    record.bounds = ReadBounds(p + 76);
  } else {
    record.bounds = EmptyBounds();
  }
  return record;
}

bool IndexFileSet::FindArea(int32_t id, AreaRecord& record) const {
  if (!m_areas.IsOpen() || m_area_variant == kAreaOther) return false;
  if (m_areas.RecordSize() < (m_area_variant == kAreaWithBounds ? kAreaBoundsSize : kAreaPlainSize)) return false;
  const auto key = KeyBytes(id);
  const FsrRecordSet range = m_areas.LowerBound({key.data(), key.size()}, false);
  if (!range.IsValid()) return false;
  record = ReadAreaRecord(range.Record());
  return true;
}

std::string IndexFileSet::AreaName(int32_t level, const std::string& stored, MapRetrievalEngine* engine) const {
  if (level != kCountryLevel) return Capitalised(stored);
  const int64_t code = ParseDecimal(stored);
  if (code < 0 || code > 0xFFFF) return {};
  const CountryRecordPtr country = GetCountryTexts(static_cast<uint16_t>(code), 0, engine);
  return country ? country->Name() : std::string();
}

std::string IndexFileSet::LookupTextByKey(int32_t area_id, MapRetrievalEngine* engine) const {
  return Guarded("LookupTextByKey", std::string(), [&]() -> std::string {
    if (area_id == -1) return {};
    AreaTreeNode node;
    if (ReadNode(static_cast<uint32_t>(area_id), node)) {
      std::string name = AreaName(node.level, node.name, engine);
      if (!name.empty() || node.level != kCountryLevel) return name;
    }
    AreaRecord record;
    if (FindArea(area_id, record)) return AreaName(record.level, record.name, engine);
    return {};
  });
}

DegreeRect IndexFileSet::GetAreaBounds(int32_t area_id) const {
  return Guarded("GetAreaBounds", DegreeRect(), [&]() -> DegreeRect {
    if (area_id == -1) return {};
    AreaTreeNode node;
    if (ReadNode(static_cast<uint32_t>(area_id), node)) return NodeBounds(node);
    AreaRecord record;
    if (FindArea(area_id, record)) return record.bounds;
    return {};
  });
}

int32_t IndexFileSet::GetAncestorArea(int32_t area_id, int32_t level) const {
  return Guarded("GetAncestorArea", int32_t{-1}, [&]() -> int32_t {
    // Parent chains come from the file: a chain that returns to an area or grows beyond any real hierarchy is
    // corrupt and has no ancestor at the level.
    std::set<int32_t> visited;
    int32_t id = area_id;
    if (HasAreaTree()) {
      for (int step = 0; step < kMaxAreaDepth; ++step) {
        if (id == -1 || !visited.insert(id).second) return -1;
        AreaTreeNode node;
        if (!ReadNode(static_cast<uint32_t>(id), node)) return id;
        if (node.level > level) return -1;
        if (node.level == level) return id;
        id = node.parent;
      }
      return -1;
    }
    if (!m_areas.IsOpen()) return -1;
    for (int step = 0; step < kMaxAreaDepth; ++step) {
      if (!visited.insert(id).second) return -1;
      AreaRecord record;
      if (!FindArea(id, record) || record.level > level) return -1;
      if (record.level == level) return id;
      id = record.parent;
    }
    return -1;
  });
}

DegreeRect IndexFileSet::GetAreaOrMapBounds(int32_t scope) const {
  return Guarded("GetAreaOrMapBounds", DegreeRect(), [&]() -> DegreeRect {
    const std::string code = std::to_string(scope & 0xFFFF);
    if (HasAreaTree()) {
      // Nodes in file order: a zero length ends a page, a zero length at the start of a page ends the file.
      bool corrupt = false;
      for (uint32_t page_number = 0; !corrupt; ++page_number) {
        const CachedPagePtr page = m_city_search.AreaTree()->GetPage(page_number);
        if (!page) break;
        uint32_t offset = 0;
        AreaTreeNode node;
        uint32_t length = 0;
        while (offset + 2 <= area_tree_node::kPageSize) {
          if (!ReadAreaTreeNodeAt(page, offset, node, length)) {
            corrupt = length != 0;
            break;
          }
          if (node.level == kCountryLevel && Capitalised(node.name) == code) return NodeBounds(node);
          offset += length;
        }
        if (offset == 0) break;
      }
    }
    if (!m_areas.IsOpen() || m_area_variant == kAreaOther) return {};
    if (m_areas.RecordSize() < (m_area_variant == kAreaWithBounds ? kAreaBoundsSize : kAreaPlainSize)) return {};
    DegreeRect merged = EmptyBounds();
    bool matched = false;
    for (FsrCursor cursor = m_areas.At(0); cursor.IsValid(); cursor.Next()) {
      const AreaRecord record = ReadAreaRecord(cursor.Record());
      if (record.level != kCountryLevel || Capitalised(record.name) != code) continue;
      matched = true;
      merged.x1 = std::min(merged.x1, record.bounds.x1);
      merged.y1 = std::min(merged.y1, record.bounds.y1);
      merged.x2 = std::max(merged.x2, record.bounds.x2);
      merged.y2 = std::max(merged.y2, record.bounds.y2);
    }
    return matched ? merged : DegreeRect();
  });
}

bool IndexFileSet::QueryInArea(int32_t area_id, std::vector<uint32_t>& ids) const {
  return Guarded("QueryInArea", false, [&]() {
    if (HasAreaTree()) {
      AreaTreeNode node;
      if (!ReadNode(static_cast<uint32_t>(area_id), node) || node.ids.empty()) return false;
      ids.insert(ids.end(), node.ids.begin(), node.ids.end());
      return true;
    }
    const auto root = m_area_lists.find(static_cast<uint32_t>(area_id));
    if (root == m_area_lists.end()) return false;
    // Depth first, each sub-area's list after the value that names it. The lists come from the file: an area met a
    // second time (a cycle, or a list shared by two parents) is not expanded again, and nesting is bounded.
    std::set<uint32_t> expanded{root->first};
    struct Frame {
      const std::vector<uint32_t>* list;
      size_t next;
    };
    std::vector<Frame> stack{{&root->second, 0}};
    ids.insert(ids.end(), root->second.begin(), root->second.end());
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == top.list->size()) {
        stack.pop_back();
        continue;
      }
      const uint32_t value = (*top.list)[top.next++];
      const auto sub = m_area_lists.find(value);
      if (sub == m_area_lists.end() || stack.size() >= static_cast<size_t>(kMaxAreaDepth) ||
          !expanded.insert(value).second) {
        continue;
      }
      ids.insert(ids.end(), sub->second.begin(), sub->second.end());
      stack.push_back({&sub->second, 0});
    }
    return true;
  });
}

CityRecordPtr IndexFileSet::GetObjectArea(uint32_t object_id, uint16_t country_code,
                                          MapRetrievalEngine& engine) const {
  uint32_t flags = 0;
  uint32_t name_offset = 0;
  {
    const IndexCursor entry = engine.ObjectRecordCursor(object_id);
    if (!entry.IsValid() || static_cast<char>(entry.Entry()[11]) != 't') return {};
    flags = U32(entry.Entry());
    name_offset = U32(entry.Entry() + 12);
  }
  int32_t area_id = -1;
  DegreeRect bounds;
  if ((flags & 1) != 0) {
    area_id = GetAreaId(static_cast<int32_t>(object_id), flags);
    if (area_id == -1) return {};
    bounds = GetAreaBounds(area_id);
  } else {
    const MapObjectHandlePtr object = engine.MakeObject(object_id);
    if (!object) return {};
    bounds = object->BoundsDegrees();
  }
  const NameFilePtr& names = engine.NameFileHandle();
  std::string selected;
  std::string first;
  uint16_t code = country_code;
  if (!names || !names->IsOpen() || !names->GetNameForCode(name_offset, selected, first, code)) return {};
  PostalCode postal_code;
  engine.GetPostalCode(object_id, postal_code);
  const float box[4] = {bounds.x1, bounds.y1, bounds.x2, bounds.y2};
  return CityRecordPtr(new CityRecord(Capitalised(selected), Capitalised(first), code,
                                      static_cast<int32_t>(object_id), area_id, postal_code, box));
}

// ---- house numbers ----

bool IndexFileSet::ReadColumnRecord(const PagedFilePtr& file, uint32_t record_size, int32_t cookie,
                                    uint8_t* out) const {
  // Cookies are index page x 128 + entry index, pages from 1: below 128 there is no record (the dense index would
  // wrap around).
  const uint32_t c = static_cast<uint32_t>(cookie);
  if (!file || c < kCookiesPerIndexPage) return false;
  uint64_t position = static_cast<uint64_t>(c - c / kCookiesPerIndexPage - (kCookiesPerIndexPage - 1)) * record_size;
  CachedPagePtr page;
  uint64_t page_number = UINT64_MAX;
  for (uint32_t i = 0; i < record_size; ++i, ++position) {
    if (position >> 13 != page_number) {
      page_number = position >> 13;
      if (page_number > UINT32_MAX) return false;
      // A read-only file has no page past its end.
      page = file->GetPage(static_cast<uint32_t>(page_number));
      if (!page) return false;
    }
    out[i] = page->Data()[position & (kColumnPageSize - 1)];
  }
  return true;
}

bool IndexFileSet::GetHouseNumbers(int32_t cookie, HouseNumberInfo& info) const {
  return Guarded("GetHouseNumbers", false, [&]() {
    const auto set_types = [&info](int32_t left, int32_t right) {
      info.scheme = 0;
      info.left_type = left;
      info.right_type = right;
      info.interpolate =
          HouseNumberInfo::CountsAllNumbers(left) || HouseNumberInfo::CountsAllNumbers(right) ? 1 : 0;
    };
    if (m_house_numbers.IsOpen()) {
      if (m_house_numbers.RecordSize() < kHouseNumberSize) return false;
      const auto key = KeyBytes(cookie);
      FsrRecordSet range = m_house_numbers.LowerBound({key.data(), key.size()}, false);
      if (!range.IsValid()) return false;
      for (; range.IsValid(); range.Next()) {
        const uint8_t* p = range.Record();
        set_types(U16(p + 6), U16(p + 8));
        const int16_t left = static_cast<int16_t>(U16(p + 10));
        const int16_t right = static_cast<int16_t>(U16(p + 12));
        if (info.interpolate != 0 || (left != 0 && left != -1)) info.left.push_back({static_cast<uint16_t>(left), p[14]});
        if (info.interpolate != 0 || (right != 0 && right != -1)) {
          info.right.push_back({static_cast<uint16_t>(right), p[15]});
        }
      }
      return true;
    }
    if (!m_hn_columns[0] || !m_hn_columns[1]) return false;
    uint8_t record[kHn2RecordSize] = {};
    const auto take = [&](uint32_t first, uint32_t last, HouseNumberArray& side, uint32_t none) {
      for (const uint32_t number : {first, last}) {
        if (info.interpolate != 0 || (number != 0 && number != none)) {
          side.push_back({static_cast<uint16_t>(number), 0});
        }
      }
    };
    if (ReadColumnRecord(m_hn_columns[0], kHn1RecordSize, cookie, record) && record[0] != 0) {
      set_types(record[0] & 0x0F, record[0] >> 4);
      take(record[1], record[2], info.left, 0);
      take(record[3], record[4], info.right, 0);
      return true;
    }
    if (ReadColumnRecord(m_hn_columns[1], kHn2RecordSize, cookie, record) && record[0] != 0) {
      set_types(record[0] & 0x0F, record[0] >> 4);
      take(U16(record + 1), U16(record + 3), info.left, 0xFFFF);
      take(U16(record + 5), U16(record + 7), info.right, 0xFFFF);
      return true;
    }
    return false;
  });
}

// ---- signposts and driver-assistance records ----

namespace {

template <class Entry>
bool SignpostsOf(const IndexFileSet& set, uint32_t opened, const FsxFile& table, int32_t id,
                 std::vector<Entry>& list) {
  list.clear();
  if (opened == 0) return false;
  // A walk cut short by a reported cache failure hands out nothing rather than part of the list.
  if (!set.Guarded("GetSignposts", false, [&]() { return ReadSignposts(table, id, list); })) list.clear();
  return !list.empty();
}

}  // namespace

bool IndexFileSet::GetSignposts(int32_t id, std::vector<NarrowSignpostEntry>& list) const {
  return SignpostsOf(*this, m_opened, m_signpost_info, id, list);
}

bool IndexFileSet::GetSignposts(int32_t id, std::vector<WideSignpostEntry>& list) const {
  return SignpostsOf(*this, m_opened, m_signpost_info, id, list);
}

AdasRecordPtr IndexFileSet::GetAdasRecord(int32_t id) {
  if (m_opened == 0) return {};
  return Guarded("GetAdasRecord", AdasRecordPtr(), [&]() {
    return ReadAdasRecord(m_adas, m_sign_tables_loaded ? &m_sign_tables : nullptr, id);
  });
}
