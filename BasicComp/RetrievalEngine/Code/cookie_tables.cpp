// The cookie and country tables of one map's index files: opening them and the cookie, postal-code, country,
// entry-point and type lookups over them.
#include "BasicComp/RetrievalEngine/Code/cookie_tables.h"

#include "platform/kernel/codepage.h"
#include "foundation/byte_order.h"

namespace {

using namespace index_files;

// The three lists below each have three entries, the count Open passes beside them, so a change in
// length has to be made in both places.
constexpr int32_t kCookie2CountryTypes[] = {4, 3, 3};
constexpr int32_t kTypeTypes[] = {2, 2, 11};
constexpr int32_t kEntryPointTypes[] = {4, 6, 6};
constexpr int32_t kCountryTypes[] = {3, 3, 11};

// Record sizes the lookups need before they read a field.
constexpr uint32_t kCountryRecordSize = 6;
// GetTypeName answers an empty string for a table with shorter records, so its read of the text at
// offset 4 stays inside the record.
constexpr uint32_t kTypeRecordSize = 68;
// Four key bytes and two 4-byte floats, at offsets 4 and 8.
constexpr uint32_t kEntryPointSize = 12;
constexpr uint32_t kCountryNameSize = 68;

}  // namespace

// ---- records and iterators ----

DegreeRect CountryRecord::Bounds() const {
  // The record keeps a plain pointer to its source, so the source has to stay alive as long as
  // Bounds may be called.
  if (m_bounds_source == nullptr) return DegreeRect();
  return m_bounds_source->GetAreaOrMapBounds(m_code);
}

std::u16string CountryRecord::WideName() const { return platform::Cp1252ToUtf16(m_name); }

std::u16string CountryRecord::WideSecondName() const { return platform::Cp1252ToUtf16(m_second_name); }

bool TableTypeIterator::Next() {
  // The iterator starts on the first record, so a caller reads Current before the first Next. At
  // the end a further Next moves nothing and answers false again.
  if (m_cursor.IsValid()) m_cursor.Next();
  return IsValid();
}

int32_t TableTypeIterator::Current() const {
  if (!m_cursor.IsValid() || m_cursor.RecordSize() < 2) return 0;
  // The stored 16 bits are read as signed: 0xFFFF gives -1. GetTypeName casts the code back to 16
  // bits, so the value can be handed to it unchanged.
  return static_cast<int16_t>(LoadU16(m_cursor.Record()));
}

// ---- opening and closing ----

CookieTables::CookieTables(FilePoolPtr pool, const IndexTableGuard& guard)
    : m_guard(guard),
      m_cookie_area(pool),
      m_cookie_plz(pool),
      m_cookie_country(pool),
      m_types(pool),
      m_entry_points(pool),
      m_countries(pool) {}

void CookieTables::Open(const std::string& prefix, bool archives, std::vector<OpenError>* problems) {
  const auto file = [&prefix](const char* name) { return prefix + name; };
  // The area and postal-code tables are opened without a column type list. Their lookups check the
  // size of the record they found before they read a column.
  OpenTable(m_cookie_area, file("Cookie2AreaId.fsr"), nullptr, 0, archives, problems);
  OpenTable(m_cookie_plz, file("Cookie2Plz.fsr"), nullptr, 0, archives, problems);
  OpenTable(m_types, file("ETypeI.fsr"), kTypeTypes, 3, archives, problems);
  OpenTable(m_entry_points, file("EntryPoints.fsr"), kEntryPointTypes, 3, archives, problems);
  OpenTable(m_countries, file("Countries.fsr"), kCountryTypes, 3, archives, problems);
  OpenTable(m_cookie_country, file("Cookie2Country.fsr"), kCookie2CountryTypes, 3, archives, problems);
  // The file under the prefix is tried first; the archives are read only when that fails and the
  // caller allowed them.
  if (!ReadIdFile(file("ETypeP.fsr"), m_type_lists) && archives) ArchiveReadIdFile(file("ETypeP.fsr"), m_type_lists);
}

void CookieTables::Close() {
  for (FsrFile* table : {&m_cookie_area, &m_cookie_plz, &m_types, &m_entry_points, &m_countries, &m_cookie_country}) {
    table->Close();
  }
}

// ---- lookups ----

int32_t CookieTables::GetLastCookie() const {
  return Guarded("GetLastCookie", int32_t{0}, [&]() -> int32_t {
    // The test for an empty table has to come before the subtraction below, which would otherwise
    // wrap below zero.
    if (!m_cookie_area.IsOpen() || m_cookie_area.RecordCount() == 0) return 0;
    const FsrCursor last = m_cookie_area.At(static_cast<int32_t>(m_cookie_area.RecordCount() - 1));
    if (!last.IsValid() || last.RecordSize() < 4) return 0;
    // The answer is one less than the number in the last record: 501 there gives 500.
    return static_cast<int32_t>(LoadU32(last.Record()) - 1);
  });
}

int32_t CookieTables::GetAreaId(int32_t cookie, uint32_t selector) const {
  return Guarded("GetAreaId", int32_t{-1}, [&]() -> int32_t {
    if (!m_cookie_area.IsOpen()) return -1;
    const auto key = KeyBytes(cookie);
    // The key of the found record is not compared with the cookie, unlike in GetCountry: whichever
    // valid record Find answers supplies the area.
    const FsrCursor record = m_cookie_area.Find({key.data(), key.size()}, false);
    // The column number sits in the selector from bit 2 up, and the mask works only while
    // kCookieColumns is a power of two. With at least two columns, selector 4 picks column 1 at
    // offset 8, and the record must then have 12 bytes.
    const uint32_t offset = 4 + 4 * ((selector >> 2) & (kCookieColumns - 1));
    if (!record.IsValid() || record.RecordSize() < offset + 4) return -1;
    const uint32_t area = LoadU32(record.Record() + offset);
    // A stored zero means no area and becomes -1, the same answer as for a missing record or
    // column.
    return area == 0 ? -1 : static_cast<int32_t>(area);
  });
}

bool CookieTables::GetPostalCode(int32_t cookie, uint32_t selector, PostalCode& code) const {
  // Cleared before anything can fail, so the caller never keeps the code of an earlier lookup.
  code = PostalCode();
  return Guarded("GetPostalCode", false, [&]() {
    if (!m_cookie_plz.IsOpen()) return false;
    const auto key = KeyBytes(cookie);
    const FsrCursor record = m_cookie_plz.Find({key.data(), key.size()}, false);
    // The postal-code column sits from bit 8 up, apart from the area column's bits, so one
    // selector can carry both. With 16-byte fields and at least two columns, selector 0x100 picks
    // column 1 at offset 20, which needs a record of 36 bytes.
    const uint32_t offset = 4 + kPostalCodeSize * ((selector >> 8) & (kCookieColumns - 1));
    if (!record.IsValid() || record.RecordSize() < offset + kPostalCodeSize) return false;
    // Up to the first zero byte, zero-padded: a code of 16 characters fills the field without a terminator.
    const uint8_t* text = record.Record() + offset;
    for (uint32_t i = 0; i < kPostalCodeSize && text[i] != 0; ++i) code.text[i] = static_cast<char>(text[i]);
    // A blank field also answers true with an empty code; false means that there was no table,
    // record or column.
    return true;
  });
}

bool CookieTables::GetPostalCode(int32_t cookie, uint32_t selector, std::u16string& code) const {
  PostalCode bytes;
  const bool found = GetPostalCode(cookie, selector, bytes);
  // Converted whether or not a code was found, so a failed lookup leaves an empty string here too.
  code = platform::Cp1252ToUtf16(bytes.Text());
  return found;
}

uint16_t CookieTables::GetCountry(int32_t cookie) const {
  return Guarded("GetCountry", uint16_t{0}, [&]() -> uint16_t {
    // One check of the table's record size covers both reads below: four bytes of cookie and two
    // of country code.
    if (!m_cookie_country.IsOpen() || m_cookie_country.RecordSize() < kCountryRecordSize) return 0;
    const auto key = KeyBytes(cookie);
    FsrCursor record = m_cookie_country.Find({key.data(), key.size()}, false);
    if (!record.IsValid()) return 0;
    // An exact match has to be answered before the step below: on the last cookie of a run, the
    // next record already belongs to another run.
    if (LoadI32(record.Record()) == cookie) return LoadU16(record.Record() + 4);
    // The tables list the first and the last cookie of each run: a cookie between them takes the run's code.
    record.Next();
    // With records 100 and 200 both holding code 49, cookie 150 is found at 100, steps to 200 and
    // answers 49. When no record follows, the answer is 0.
    return record.IsValid() ? LoadU16(record.Record() + 4) : 0;
  });
}

bool CookieTables::GetEntryPoints(int32_t id, std::vector<std::pair<float, float>>& points) const {
  // Points are appended and the vector is never cleared, so the result says whether it holds any
  // point at all. Pass an empty vector to learn whether this id has some.
  return Guarded("GetEntryPoints", !points.empty(), [&]() {
    if (!m_entry_points.IsOpen() || m_entry_points.RecordSize() < kEntryPointSize) return !points.empty();
    const auto key = KeyBytes(id);
    // The loop compares no keys and relies on the record set to end after the last record of the
    // id.
    for (FsrRecordSet range = m_entry_points.LowerBound({key.data(), key.size()}, false); range.IsValid();
         range.Next()) {
      points.emplace_back(LoadF32(range.Record() + 4), LoadF32(range.Record() + 8));
    }
    return !points.empty();
  });
}

std::string CookieTables::GetTypeName(int32_t code) const {
  return Guarded("GetTypeName", std::string(), [&]() -> std::string {
    if (!m_types.IsOpen() || m_types.RecordSize() < kTypeRecordSize) return {};
    // Only the low 16 bits count: -1 looks up key 0xFFFF.
    const auto key = KeyBytes16(static_cast<uint16_t>(code));
    const FsrRecordSet range = m_types.LowerBound({key.data(), key.size()}, false);
    if (!range.IsValid()) return {};
    // Only the first record of the code is read, even if the table holds several.
    return Capitalised(FieldText(range.Record() + 4, kTextSize));
  });
}

TypeIteratorPtr CookieTables::EnumerateTypes() const {
  return Guarded("EnumerateTypes", TypeIteratorPtr(), [&]() {
    FsrCursor first;
    // When the table is closed or empty the cursor stays unset, and the caller gets an iterator
    // that is invalid from the start, not a null pointer.
    if (m_types.IsOpen() && m_types.RecordSize() >= 2 && m_types.RecordCount() > 0) first = m_types.At(0);
    return TypeIteratorPtr(new TableTypeIterator(std::move(first)));
  });
}

CountryRecordPtr CookieTables::GetCountryTexts(uint16_t code, uint16_t language,
                                               CountryBoundsSource* bounds_source) const {
  return Guarded("GetCountryTexts", CountryRecordPtr(), [&]() -> CountryRecordPtr {
    if (!m_countries.IsOpen() || m_countries.RecordSize() < kCountryNameSize) return {};
    const auto key = KeyBytes16(code);
    FsrRecordSet range = m_countries.LowerBound({key.data(), key.size()}, false);
    if (!range.IsValid()) return {};
    std::string in_language;
    std::string own_name;
    // Stays at the requested language when the country has no own-name record.
    uint16_t home_language = language;
    for (; range.IsValid(); range.Next()) {
      const uint16_t record_language = LoadU16(range.Record() + 2);
      const std::string name = Capitalised(FieldText(range.Record() + 4, kTextSize));
      // One pass collects both names, whatever the order of the records; of several records for
      // the same language the last one wins.
      if (record_language == language) in_language = name;
      // Own names are stored under kOwnNameLanguage plus the language they are in, so a record
      // with kOwnNameLanguage + 7 sets the home language to 7.
      if (record_language >= kOwnNameLanguage) {
        own_name = name;
        home_language = static_cast<uint16_t>(record_language - kOwnNameLanguage);
      }
    }
    if (!in_language.empty()) {
      return CountryRecordPtr(new CountryRecord(bounds_source, in_language, own_name, code, language));
    }
    // Without a name in the requested language the own name fills both fields and the record
    // reports the home language, by which a caller can tell the substitute. If there is no own
    // name either, both names are empty.
    return CountryRecordPtr(new CountryRecord(bounds_source, own_name, own_name, code, home_language));
  });
}

// On false, name and home_language keep what the caller had in them.
bool CookieTables::GetOwnCountryName(uint16_t code, std::string& name, uint16_t& home_language) const {
  return Guarded("GetOwnCountryName", false, [&]() {
    if (!m_countries.IsOpen() || m_countries.RecordSize() < kCountryNameSize) return false;
    const auto key = KeyBytes16(code);
    bool found = false;
    for (FsrRecordSet range = m_countries.LowerBound({key.data(), key.size()}, false); range.IsValid();
         range.Next()) {
      const uint16_t language = LoadU16(range.Record() + 2);
      // Names in ordinary languages are passed over; the subtraction below relies on this test to
      // stay at zero or above.
      if (language < kOwnNameLanguage) continue;
      name = Capitalised(FieldText(range.Record() + 4, kTextSize));
      home_language = static_cast<uint16_t>(language - kOwnNameLanguage);
      found = true;
    }
    return found;
  });
}

std::vector<CountryRecordPtr> CookieTables::ListCountryTexts(uint16_t language,
                                                             CountryBoundsSource* bounds_source) const {
  std::vector<CountryRecordPtr> list;
  // The counter has 16 bits, so kCountryCodeCount must not exceed 0xFFFF or the loop would never
  // end. Codes without a record leave no gap in the list, which is in ascending code order.
  for (uint16_t code = 0; code < kCountryCodeCount; ++code) {
    CountryRecordPtr record = GetCountryTexts(code, language, bounds_source);
    if (record) list.push_back(std::move(record));
  }
  return list;
}
