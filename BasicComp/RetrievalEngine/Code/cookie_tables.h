// The cookie and country tables of one map's index files: the per-object area, postal-code and country columns
// (Cookie2AreaId, Cookie2Plz, Cookie2Country), entry points, the type table with its lists (ETypeI, ETypeP) and the
// country names (Countries.fsr). IndexFileSet owns one and forwards its cookie, postal-code, country and type
// lookups to it; the area tables read the country names through it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/index_table_files.h"
#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "BasicComp/RetrievalEngine/Code/postal_code.h"
#include "foundation/file_pool.h"
#include "foundation/fsr_reader.h"
#include "foundation/id_file.h"
#include "foundation/refcnt.h"

// What a country record asks for its bounds: the bounds of the country whose code is scope & 0xFFFF, or the map's
// own bounds.
class CountryBoundsSource {
 public:
  virtual DegreeRect GetAreaOrMapBounds(int32_t scope) = 0;

 protected:
  ~CountryBoundsSource() = default;
};

// One country's names in one language, as the country lookups hand them out. The bounds come from the source that
// made it (the engine's country bounds, or the map's own).
class CountryRecord {
 public:
  CountryRecord(CountryBoundsSource* bounds_source, std::string name, std::string second_name, uint16_t code,
                uint16_t language)
      : m_bounds_source(bounds_source),
        m_name(std::move(name)),
        m_second_name(std::move(second_name)),
        m_code(code),
        m_language(language) {}
  virtual ~CountryRecord() = default;
  virtual const std::string& Name() const { return m_name; }
  virtual const std::string& SecondName() const { return m_second_name; }
  virtual uint16_t Language() const { return m_language; }
  virtual uint16_t CountryCode() const { return m_code; }
  // Four floats in degrees; all zero without a bounds source.
  virtual DegreeRect Bounds() const;
  // The handheld's texts: the names converted to UTF-16.
  std::u16string WideName() const;
  std::u16string WideSecondName() const;

 private:
  CountryBoundsSource* m_bounds_source;
  std::string m_name;
  std::string m_second_name;
  uint16_t m_code;
  uint16_t m_language;
};
using CountryRecordPtr = six::RefCntPtr<CountryRecord, six::PlainModel>;

// The type iterator over the whole ETypeI table, record by record in table order.
class TableTypeIterator final : public TypeIterator {
 public:
  explicit TableTypeIterator(FsrCursor cursor) : m_cursor(std::move(cursor)) {}
  bool Next() override;
  // The current record's type code, sign-extended; 0 when invalid.
  int32_t Current() const override;
  bool IsValid() const override { return m_cursor.IsValid(); }

 private:
  FsrCursor m_cursor;
};

class CookieTables {
 public:
  // Every lookup runs under `guard`, which must outlive the tables.
  CookieTables(FilePoolPtr pool, const IndexTableGuard& guard);
  CookieTables(const CookieTables&) = delete;
  CookieTables& operator=(const CookieTables&) = delete;

  // Opens the tables named `prefix` + file name, out of the mounted archives too when `archives`. A missing file
  // leaves its table closed. The type lists stay until the next Open replaces them.
  // Tables that stay closed add their open errors to `problems` (when given).
  void Open(const std::string& prefix, bool archives, std::vector<OpenError>* problems = nullptr);
  void Close();

  bool HasAreaTable() const { return m_cookie_area.IsOpen(); }
  bool HasPostalCodeTable() const { return m_cookie_plz.IsOpen(); }
  bool HasCountryTable() const { return m_cookie_country.IsOpen(); }
  FsrRecordSet TypeRecords() const { return m_types.RecordsFrom(0); }
  const IdFileMap& TypeLists() const { return m_type_lists; }

  // The lookups IndexFileSet hands out; their answers for no record are documented there.
  int32_t GetLastCookie() const;
  int32_t GetAreaId(int32_t cookie, uint32_t selector) const;
  bool GetPostalCode(int32_t cookie, uint32_t selector, PostalCode& code) const;
  bool GetPostalCode(int32_t cookie, uint32_t selector, std::u16string& code) const;
  uint16_t GetCountry(int32_t cookie) const;
  bool GetEntryPoints(int32_t id, std::vector<std::pair<float, float>>& points) const;
  std::string GetTypeName(int32_t code) const;
  TypeIteratorPtr EnumerateTypes() const;
  CountryRecordPtr GetCountryTexts(uint16_t code, uint16_t language, CountryBoundsSource* bounds_source) const;
  bool GetOwnCountryName(uint16_t code, std::string& name, uint16_t& home_language) const;
  std::vector<CountryRecordPtr> ListCountryTexts(uint16_t language, CountryBoundsSource* bounds_source) const;

 private:
  template <class Result, class Body>
  Result Guarded(const char* what, Result fallback, Body&& body) const {
    return m_guard.Guarded(what, std::move(fallback), std::forward<Body>(body));
  }

  const IndexTableGuard& m_guard;
  FsrFile m_cookie_area;
  FsrFile m_cookie_plz;
  FsrFile m_cookie_country;
  FsrFile m_types;
  IdFileMap m_type_lists;
  FsrFile m_entry_points;
  FsrFile m_countries;
};
