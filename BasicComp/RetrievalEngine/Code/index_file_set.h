// The per-map index tables (areas, postal codes, countries, types, entry points, house numbers, city indexes,
// signposts, driver-assistance data, sign tables) and the lookups over them. Every opened map of a per-map engine
// owns one set; it opens the set beside the map when the map's index files were written, and the engine forwards
// its address and attribute lookups to it. The set is the facade of four table groups it owns: the cookie and
// country tables (cookie_tables.h), the area tables with the city search over them (area_tables.h), the house
// numbers (house_number_tables.h) and the guidance tables (index_guidance_tables.h).
//
// Every file is optional: a missing or refused file leaves its member closed and each lookup gives its answer for
// no record (-1, 0, false, an empty text, empty bounds). Files missing on disk are looked for in the mounted
// archives. The area hierarchy comes either from the area tree file EAreaI.tre (area ids are node positions) or
// from EAreaI.fsr with EAreaP.fsr (area ids are table keys); with the tree present the tables are not opened.
//
// Locking: Open and Close run under the engine's writer lock and take no lock here. The lookups run under the
// engine's reader lock, possibly on several threads, and serialise their table reads on the set's own recursive
// lock, which the four groups share (index_table_files.h: page cursors and pooled files are not safe for
// concurrent use). Walks over file data (area parents, area lists, tree nodes) carry a visited set and a bound, so
// corrupt data ends them.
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
#include "BasicComp/RetrievalEngine/Code/area_tables.h"
#include "BasicComp/RetrievalEngine/Code/area_tree_node.h"
#include "BasicComp/RetrievalEngine/Code/city_record.h"
#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "BasicComp/RetrievalEngine/Code/cookie_tables.h"
#include "BasicComp/RetrievalEngine/Code/house_number_info.h"
#include "BasicComp/RetrievalEngine/Code/house_number_tables.h"
#include "BasicComp/RetrievalEngine/Code/index_guidance_tables.h"
#include "BasicComp/RetrievalEngine/Code/index_table_files.h"
#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "BasicComp/RetrievalEngine/Code/postal_code.h"
#include "BasicComp/RetrievalEngine/Code/sign_tables.h"
#include "BasicComp/RetrievalEngine/Code/signpost_info.h"
#include "foundation/file_pool.h"
#include "foundation/fsr_reader.h"
#include "foundation/fsx_file.h"
#include "foundation/id_file.h"
#include "foundation/lru_cache.h"
#include "foundation/xlru_cache.h"

class OpenedMap;

class IndexFileSet {
 public:
  explicit IndexFileSet(FilePoolPtr pool);
  ~IndexFileSet();
  IndexFileSet(const IndexFileSet&) = delete;
  IndexFileSet& operator=(const IndexFileSet&) = delete;

  // Opens every table found beside the map (only the folder of `map_path` is used). `mode` is stored as the opened
  // flag. Replaces what an earlier Open opened. A missing or refused table leaves its member closed (its lookups
  // answer their fallback) and is listed in OpenProblems.
  void Open(const std::string& map_path, uint32_t mode = 1);
  // The open errors of the tables the last Open left closed: missing ones and refused ones.
  const std::vector<OpenError>& OpenProblems() const { return m_open_problems; }
  // Closes every file. The id lists, the sign tables and the opened flag stay until the next Open replaces them.
  void Close();
  bool IsOpen() const { return m_opened != 0; }

  // What is open.
  bool HasAreaTable() const { return m_cookies.HasAreaTable(); }
  bool HasPostalCodeTable() const { return m_cookies.HasPostalCodeTable(); }
  bool HasCountryTable() const { return m_cookies.HasCountryTable(); }
  bool HasAreaTree() const { return m_areas.HasAreaTree(); }
  // Whole tables for the generators that copy them (the name browser): every record of the type table, of the area
  // table (open only when the map has no area tree), and the area tree file itself; empty when absent.
  FsrRecordSet TypeRecords() const { return m_cookies.TypeRecords(); }
  FsrRecordSet AreaRecords() const { return m_areas.AreaRecords(); }
  uint32_t AreaRecordSize() const { return m_areas.AreaRecordSize(); }
  const PagedFilePtr& AreaTree() const { return m_areas.AreaTree(); }
  // HouseNumbers.fsr, or both column files.
  bool HasHouseNumbers() const { return m_house_numbers.HasHouseNumbers(); }
  bool HasSignTables() const { return m_guidance.HasSignTables(); }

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
  CountryRecordPtr GetCountryTexts(uint16_t code, uint16_t language, CountryBoundsSource* bounds_source) const;
  // The country's own name (from its record of language 100 or more) and its home language; false when it has
  // none.
  bool GetOwnCountryName(uint16_t code, std::string& name, uint16_t& home_language) const;
  // GetCountryTexts of codes 0 to 50, the found ones in code order.
  std::vector<CountryRecordPtr> ListCountryTexts(uint16_t language, CountryBoundsSource* bounds_source) const;
  // The postal code's bounds from PLZes.fsr (country scope & 0xFFFF for tables keyed by country); zero when the
  // code is unknown or the table carries no bounds.
  DegreeRect GetBoundsByName(const std::string& text, int32_t scope);

  // ---- the city search ----

  // The cities whose names begin with the text, in the country of scope's low 16 bits (0: all); `lookups`
  // answers the per-place questions and must outlive the iterator.
  CityIteratorPtr FindCities(const std::string& text, int32_t scope, CityPlaceLookups* lookups);
  // The postal codes that begin with the text.
  NameIteratorPtr FindNames(const std::string& text, int32_t scope);
  CitySearch& Cities() { return m_areas.Cities(); }

  // ---- areas ----

  // The area's name; a country area (level 10) answers with the country's name in language 0.
  std::string LookupTextByKey(int32_t area_id, CountryBoundsSource* bounds_source) const;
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
  CityRecordPtr GetObjectArea(uint32_t object_id, uint16_t country_code, OpenedMap& map) const;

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

  const FsxFile& SignpostInfo() const { return m_guidance.SignpostInfo(); }
  const FsxFile& Adas() const { return m_guidance.Adas(); }
  SignTables& Signs() { return m_guidance.Signs(); }
  const IdFileMap& AreaLists() const { return m_areas.AreaLists(); }
  const IdFileMap& TypeLists() const { return m_cookies.TypeLists(); }
  int32_t AreaVariant() const { return m_areas.AreaVariant(); }

  // The set's lock, for searches that start under it: held from construction to destruction of the guard.
  // Recursive; Depth() counts the entries of the threads inside.
  class LockGuard {
   public:
    explicit LockGuard(const IndexFileSet& set) : m_guard(set.m_guard) {}

   private:
    IndexTableGuard::LockGuard m_guard;
  };
  int32_t Depth() const { return m_guard.Depth(); }

  // Runs `body` under the set's lock. Under the pool's kReport policy a page-cache failure is reported and turned
  // into `fallback`.
  template <class Result, class Body>
  Result Guarded(const char* what, Result fallback, Body&& body) const {
    return m_guard.Guarded(what, std::move(fallback), std::forward<Body>(body));
  }

 private:
  uint32_t m_opened = 0;
  MapArchiveSessionPtr m_archive_session;
  // The lock of the four groups: constructed before them, destroyed after them.
  IndexTableGuard m_guard;
  CookieTables m_cookies;
  AreaTables m_areas;
  HouseNumberTables m_house_numbers;
  GuidanceTables m_guidance;
  std::vector<OpenError> m_open_problems;
};
