// The per-map index tables (areas, postal codes, countries, types, entry points, house numbers, city indexes,
// signposts, driver-assistance data, sign tables) and the lookups over them. Every per-map engine owns one set; the
// engine opens it beside the map when the map's index files were written and forwards its address and attribute
// lookups to it. The city search (city name indexes, area tree, city tables, PLZes.fsr) is a CitySearch the set
// holds: it opens those files, and the set's area lookups read the area tree it opened.
//
// Every file is optional: a missing or refused file leaves its member closed and each lookup gives its answer for
// no record (-1, 0, false, an empty text, empty bounds). Files missing on disk are looked for in the mounted
// archives. The area hierarchy comes either from the area tree file EAreaI.tre (area ids are node positions) or
// from EAreaI.fsr with EAreaP.fsr (area ids are table keys); with the tree present the tables are not opened.
//
// Locking: Open and Close run under the engine's writer lock and take no lock here. The lookups run under the
// engine's reader lock, possibly on several threads, and serialise their table reads on the set's own recursive
// lock (page cursors and pooled files are not safe for concurrent use). Walks over file data (area parents, area
// lists, tree nodes) carry a visited set and a bound, so corrupt data ends them.
//
// The two engine builds differ in one seam, the failure policy of the engine's pool: under kThrow (desktop) a
// page-cache failure (six::XLRUCache) inside a lookup passes to the caller; under kReport (handheld) it is written
// to the debug output and the lookup gives its no-record value.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/adas_record.h"
#include "BasicComp/RetrievalEngine/Code/archive_session.h"
#include "BasicComp/RetrievalEngine/Code/area_tree_node.h"
#include "BasicComp/RetrievalEngine/Code/city_record.h"
#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "BasicComp/RetrievalEngine/Code/compile_source.h"
#include "BasicComp/RetrievalEngine/Code/house_number_info.h"
#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "BasicComp/RetrievalEngine/Code/sign_tables.h"
#include "BasicComp/RetrievalEngine/Code/signpost_info.h"
#include "foundation/file_pool.h"
#include "foundation/fsr_reader.h"
#include "foundation/fsx_file.h"
#include "foundation/id_file.h"
#include "foundation/lru_cache.h"
#include "foundation/xlru_cache.h"

class MapRetrievalEngine;

namespace index_files {

constexpr int32_t kCountryLevel = 10;
// Area hierarchies are about ten levels deep; a parent chain or list nesting longer than this is corrupt data.
constexpr int kMaxAreaDepth = 256;
// Columns of Cookie2AreaId and slots of Cookie2Plz.
constexpr uint32_t kCookieColumns = 64;
constexpr uint32_t kPostalCodeSize = 16;
// Countries are listed by code 0 to 50.
constexpr uint16_t kCountryCodeCount = 51;
// A Countries.fsr language code of 100 or more marks the country's own name.
constexpr uint16_t kOwnNameLanguage = 100;
// House-number column files.
constexpr uint32_t kColumnPageSize = 8192;
constexpr uint32_t kHn1RecordSize = 5;
constexpr uint32_t kHn2RecordSize = 9;
constexpr uint32_t kCookiesPerIndexPage = 128;

// The layout variants of EAreaI.fsr; kAreaOther for a table whose layout matches no accepted list (its records
// are not read).
enum AreaVariant : int32_t { kAreaPlain = 0, kAreaWithBounds = 1, kAreaOther = 2 };

}  // namespace index_files

// One country's names in one language, as the country lookups hand them out. The bounds come from the engine that
// made it (its country bounds, or the map's own).
class CountryRecord {
 public:
  CountryRecord(MapRetrievalEngine* engine, std::string name, std::string second_name, uint16_t code,
                uint16_t language)
      : m_engine(engine),
        m_name(std::move(name)),
        m_second_name(std::move(second_name)),
        m_code(code),
        m_language(language) {}
  virtual ~CountryRecord() = default;
  virtual const std::string& Name() const { return m_name; }
  virtual const std::string& SecondName() const { return m_second_name; }
  virtual uint16_t Language() const { return m_language; }
  virtual uint16_t CountryCode() const { return m_code; }
  // Four floats in degrees; all zero without an engine.
  virtual DegreeRect Bounds() const;
  // The handheld's texts: the names converted to UTF-16.
  std::u16string WideName() const;
  std::u16string WideSecondName() const;

 private:
  MapRetrievalEngine* m_engine;
  std::string m_name;
  std::string m_second_name;
  uint16_t m_code;
  uint16_t m_language;
};
using CountryRecordPtr = six::RefCntPtr<CountryRecord, six::PlainModel>;

// The type iterator over the whole ETypeI table, record by record in table order.
class TableTypeIterator : public TypeIterator {
 public:
  explicit TableTypeIterator(FsrCursor cursor) : m_cursor(std::move(cursor)) {}
  bool Next();
  // The current record's type code, sign-extended; 0 when invalid.
  int32_t Current() const;
  bool IsValid() const { return m_cursor.IsValid(); }

 private:
  FsrCursor m_cursor;
};

class IndexFileSet {
 public:
  explicit IndexFileSet(FilePoolPtr pool);
  ~IndexFileSet();
  IndexFileSet(const IndexFileSet&) = delete;
  IndexFileSet& operator=(const IndexFileSet&) = delete;

  // Opens every table found beside the map (only the folder of `map_path` is used). `mode` is stored as the opened
  // flag. Replaces what an earlier Open opened. Reports nothing: a missing file leaves its member closed.
  void Open(const std::string& map_path, uint32_t mode = 1);
  // Closes every file. The id lists, the sign tables and the opened flag stay until the next Open replaces them.
  void Close();
  bool IsOpen() const { return m_opened != 0; }

  // What is open.
  bool HasAreaTable() const { return m_cookie_area.IsOpen(); }
  bool HasPostalCodeTable() const { return m_cookie_plz.IsOpen(); }
  bool HasCountryTable() const { return m_cookie_country.IsOpen(); }
  bool HasAreaTree() const { return static_cast<bool>(m_city_search.AreaTree()); }
  // Whole tables for the generators that copy them (the name browser): every record of the type table, of the area
  // table (open only when the map has no area tree), and the area tree file itself; empty when absent.
  FsrRecordSet TypeRecords() const { return m_types.RecordsFrom(0); }
  FsrRecordSet AreaRecords() const { return m_areas.RecordsFrom(0); }
  uint32_t AreaRecordSize() const { return m_areas.IsOpen() ? m_areas.RecordSize() : 0; }
  const PagedFilePtr& AreaTree() const { return m_city_search.AreaTree(); }
  // HouseNumbers.fsr, or both column files.
  bool HasHouseNumbers() const;
  bool HasSignTables() const { return m_sign_tables_loaded; }

  // ---- cookies, postal codes, countries, types ----

  // The id is the cookie once the set has been opened; 0 before.
  int32_t MapToCookie(int32_t id) const { return m_opened != 0 ? id : 0; }
  // The map's last cookie: the key of Cookie2AreaId's end record minus 1; 0 without the table.
  int32_t GetLastCookie() const;
  // Column (selector >> 2) & 63 of the record serving the cookie; -1 for none, a stored 0 or no table.
  int32_t GetAreaId(int32_t cookie, uint32_t selector) const;
  // Slot (selector >> 8) & 63 of the record serving the cookie, as 16 bounded bytes; false (code zeroed) when
  // there is no table or no record.
  bool GetPostalCode(int32_t cookie, uint32_t selector, PostalCode& code) const;
  // The handheld's form: the same 16 bytes converted to UTF-16 (at most 16 characters); empty when false.
  bool GetPostalCode(int32_t cookie, uint32_t selector, std::u16string& code) const;
  // The country code of the record at the cookie, else of the record after the one before it; 0 for none.
  uint16_t GetCountry(int32_t cookie) const;
  // Appends the entry points of the id (x, y in degrees) in table order; true when the list is not empty after.
  bool GetEntryPoints(int32_t id, std::vector<std::pair<float, float>>& points) const;
  // The capitalised name of the type code (its low 16 bits); empty when unknown.
  std::string GetTypeName(int32_t code) const;
  // A TableTypeIterator over all of ETypeI; invalid when the table is closed or empty.
  TypeIteratorPtr EnumerateTypes() const;
  // The country's name in `language` with its own name as second name (or its own name twice with its home
  // language); empty when Countries.fsr has no record of the code.
  CountryRecordPtr GetCountryTexts(uint16_t code, uint16_t language, MapRetrievalEngine* engine) const;
  // The country's own name (from its record of language 100 or more) and its home language; false when it has
  // none.
  bool GetOwnCountryName(uint16_t code, std::string& name, uint16_t& home_language) const;
  // GetCountryTexts of codes 0 to 50, the found ones in code order.
  std::vector<CountryRecordPtr> ListCountryTexts(uint16_t language, MapRetrievalEngine* engine) const;
  // The postal code's bounds from PLZes.fsr (country scope & 0xFFFF for tables keyed by country); zero when the
  // code is unknown or the table carries no bounds.
  DegreeRect GetBoundsByName(const std::string& text, int32_t scope);

  // ---- the city search ----

  // The cities whose names begin with the text, in the country of scope's low 16 bits (0: all); `lookups`
  // answers the per-place questions and must outlive the iterator.
  CityIteratorPtr FindCities(const std::string& text, int32_t scope, CityPlaceLookups* lookups);
  // The postal codes that begin with the text.
  NameIteratorPtr FindNames(const std::string& text, int32_t scope);
  CitySearch& Cities() { return m_city_search; }

  // ---- areas ----

  // The area's name; a country area (level 10) answers with the country's name in language 0.
  std::string LookupTextByKey(int32_t area_id, MapRetrievalEngine* engine) const;
  // The area's bounds in degrees; zero for -1 or an unknown area.
  DegreeRect GetAreaBounds(int32_t area_id) const;
  // The area's ancestor (itself included) at `level`; -1 when the walk passes above the level, reaches no parent,
  // or runs into a cycle.
  int32_t GetAncestorArea(int32_t area_id, int32_t level) const;
  // The bounds of the country whose code is scope & 0xFFFF; zero when it has no area.
  DegreeRect GetAreaOrMapBounds(int32_t scope) const;
  // Appends the ids of the area (and, over EAreaP, of its sub-areas depth first); true when the area was found
  // with ids.
  bool QueryInArea(int32_t area_id, std::vector<uint32_t>& ids) const;
  // The place that the point object stands for; empty for a line or area object, an object without name, or an
  // area id that cannot be had.
  CityRecordPtr GetObjectArea(uint32_t object_id, uint16_t country_code, MapRetrievalEngine& engine) const;

  // ---- house numbers ----

  // Appends the street element's numbers; overwrites the scalar fields. False when none were found.
  bool GetHouseNumbers(int32_t cookie, HouseNumberInfo& info) const;

  // ---- signposts and driver-assistance records ----

  // Empties `list`, then lists the object's signposts in file order; true when there is one. The 8-bit form is
  // the desktop's, the UTF-16 form the handheld's. Nothing before Open or without SignpostInfo.fsx.
  bool GetSignposts(int32_t id, std::vector<NarrowSignpostEntry>& list) const;
  bool GetSignposts(int32_t id, std::vector<WideSignpostEntry>& list) const;
  // The object's driver-assistance record, with the object's sign text when the sign tables are loaded; empty
  // before Open, without ADAS.fsx or without a record of the id.
  AdasRecordPtr GetAdasRecord(int32_t id);

  // ---- what the signpost and driver-assistance lookups read ----

  const FsxFile& SignpostInfo() const { return m_signpost_info; }
  const FsxFile& Adas() const { return m_adas; }
  SignTables& Signs() { return m_sign_tables; }
  const IdFileMap& AreaLists() const { return m_area_lists; }
  const IdFileMap& TypeLists() const { return m_type_lists; }
  int32_t AreaVariant() const { return m_area_variant; }

  // The set's lock, for searches that start under it: held from construction to destruction of the guard.
  // Recursive; Depth() counts the entries of the threads inside.
  class LockGuard {
   public:
    explicit LockGuard(const IndexFileSet& set) : m_set(set) {
      m_set.m_lock.lock();
      ++m_set.m_depth;
    }
    ~LockGuard() {
      --m_set.m_depth;
      m_set.m_lock.unlock();
    }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

   private:
    const IndexFileSet& m_set;
  };
  int32_t Depth() const { return m_depth.load(); }

  // Runs `body` under the set's lock. Under the pool's kReport policy a page-cache failure is reported and turned
  // into `fallback`.
  template <class Result, class Body>
  Result Guarded(const char* what, Result fallback, Body&& body) const;

 private:
  // An EAreaI record in the common form (level -1 and empty bounds for the plain variant).
  struct AreaRecord {
    int32_t id = 0;
    int32_t parent = -1;
    std::string name;
    int32_t level = -1;
    DegreeRect bounds;
  };

  void OpenTable(FsrFile& table, const std::string& name, const int32_t* types, uint32_t count, bool archives);
  // The node at a packed position of the map's area tree (the city search holds the tree file).
  bool ReadNode(uint32_t position, AreaTreeNode& node) const;
  bool FindArea(int32_t id, AreaRecord& record) const;
  AreaRecord ReadAreaRecord(const uint8_t* record) const;
  std::string AreaName(int32_t level, const std::string& stored, MapRetrievalEngine* engine) const;
  bool ReadColumnRecord(const PagedFilePtr& file, uint32_t record_size, int32_t cookie, uint8_t* out) const;

  FilePoolPtr m_pool;
  uint32_t m_opened = 0;
  MapArchiveSessionPtr m_archive_session;
  FsrFile m_cookie_area;
  FsrFile m_cookie_plz;
  FsrFile m_cookie_country;
  int32_t m_area_variant = index_files::kAreaOther;
  FsrFile m_areas;
  IdFileMap m_area_lists;
  FsrFile m_types;
  IdFileMap m_type_lists;
  FsrFile m_entry_points;
  FsrFile m_house_numbers;
  FsrFile m_countries;
  CitySearch m_city_search;
  FsxFile m_signpost_info;
  FsxFile m_adas;
  SignTables m_sign_tables;
  bool m_sign_tables_loaded = false;
  PagedFilePtr m_hn_columns[2];  // Hn1Byte.dcr, Hn2Byte.dcr
  mutable std::atomic<int32_t> m_depth{0};
  mutable std::recursive_mutex m_lock;
};

template <class Result, class Body>
Result IndexFileSet::Guarded(const char* what, Result fallback, Body&& body) const {
  LockGuard guard(*this);
  if (!m_pool || m_pool->Cache().Policy() == CacheFailurePolicy::kThrow) return body();
  try {
    return body();
  } catch (const six::XLRUCache& failure) {
    RaiseStorageFailure(CacheFailurePolicy::kReport, failure.GetCode(), what);
    return fallback;
  }
}
