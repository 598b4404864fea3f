// The handheld's address database: destination entry asks it for cities, postal codes, areas, types, the objects
// of an area or named place and house-number positions. It answers from the fourteen tables of an address database
// folder (AddressTableSet) when it is open and the table an operation needs is there, and hands every other call,
// unchanged, to the map engine it was made with, so a caller cannot tell which source answered. The onboard server
// makes one per server and opens it with the configuration's database folder.
//
// IAddressDatabase is the engine's query interface (IMapQuery) plus what the handheld's engine interface has beyond
// it, then Open, IsOpen and Close. Which source answers each operation (the handheld's own numbering first, then
// the operation here; "own" answers from the tables when the condition holds, else forwards):
//    1 HasCountryIndex      forwarded                 (false without an engine)
//    2 IsLoaded             own: open and XO_I.fsr available
//    3 GetGeoMolecule       own when IsLoaded (the database's molecule), else forwarded
//    4 GetGeoMoleculeByKey  forwarded
//    5 SetQueryOptions      own (stored; its type range is read as the first and last area level)
//    6 GetQueryOptions      own
//    7 QueryAlongPolyline   forwarded
//    8 QueryInNamedPlace    own from XO_PN.fsr when the first area level is -1, else forwarded
//    9 QueryInArea          own from XO_AN.fsr or XO_AT.fsr by the area levels; forwarded when both are equal
//                           and not -1
//   10 QueryAroundPoint     forwarded
//   11 QueryRectDegrees     forwarded
//   12 LookupTextByKey      forwarded
//   13 GetAreaName          own from EAreaI.fsr when IsLoaded, else forwarded (GetTypeName's 8-bit form follows
//   14 GetTypeText          own from ETypeI.fsr when IsLoaded, else forwarded  GetTypeText)
//   15 ListCountryTexts     forwarded                 (GetCountryTexts too)
//   16 FindCities           own from AllCitiesByName.fsr (scope 0) or AllCitiesByCountry.fsr, else forwarded
//   17 FindNames            own from PLZes.fsr (the postal codes), else forwarded
//   18 EnumerateTypes       own from ETypeI.fsr, else forwarded
//   19 GetPoiTypeCodes      forwarded                 (empty set)
//   20 GetCountryRecord     forwarded                 (empty)
//   21 GetObjectArea        forwarded                 (empty)
//   22 LookupValue          forwarded                 (-1)
//   23 Open, 24 IsOpen, 25 Close: own.
// A forwarded call without an engine gives the empty answer of its result type (-1 for LookupValue).
//
// Results (iterators, entries, molecules) hold a counted reference to the database's tables and engine, so they
// stay usable after the caller released the database; once it is closed they answer from the engine.
//
// Locks: Open and Close take the table set's lock, then the description's and the table locks, a table lock
// before the file pool's. Queries take no database-wide lock.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "foundation/file_pool.h"
#include "foundation/refcnt.h"

namespace server {

class AddressSources;
using AddressSourcesPtr = six::RefCntPtr<AddressSources>;

class IAddressDatabase : public IMapQuery {
 public:
  // The handheld engine interface's operations beyond IMapQuery.
  virtual EngineString GetAreaName(int32_t area_id) = 0;
  virtual EngineString GetTypeText(int32_t type) = 0;
  virtual std::set<int32_t> GetPoiTypeCodes(int32_t area_id) = 0;
  virtual CountryRecordPtr GetCountryRecord(uint16_t country, uint16_t language) = 0;

  // Mounts the folder's archives, then reads its DATABASE.TXT (table keys of `section`, or of "Default" when it is
  // empty). False when the database is open already (new archives of the folder are mounted all the same) or the
  // folder has no DATABASE.TXT. Tables open on first use.
  virtual bool Open(const std::u16string& folder, const std::u16string& section) = 0;
  // Whether a DATABASE.TXT was found.
  virtual bool IsOpen() = 0;
  // Unmounts the archives and closes every table; the engine and the query options are kept.
  virtual void Close() = 0;
};
using IAddressDatabasePtr = six::RefCntPtr<IAddressDatabase>;
using EngineInterface = six::IntfPtr<RetrievalEngine::IRetrievalEngine>;

class AddressDatabase final : public IAddressDatabase {
 public:
  // Every table shares `pool` and its page cache. `engine` may be empty: forwarded calls then answer empty.
  AddressDatabase(FilePoolPtr pool, EngineInterface engine);
  // Closes.
  ~AddressDatabase() override;
  AddressDatabase(const AddressDatabase&) = delete;
  AddressDatabase& operator=(const AddressDatabase&) = delete;

  // IMapQuery
  bool HasCountryIndex() override;
  bool IsLoaded() override;
  GeoMoleculePtr GetGeoMolecule(uint32_t id, uint32_t kind) override;
  GeoMoleculePtr GetGeoMoleculeByKey(int32_t key, const std::string& text, int kind) override;
  void SetQueryOptions(const QueryOptions& options) override;
  const QueryOptions& GetQueryOptions() override;
  ResultSetPtr QueryAlongPolyline(const PolylineSourcePtr& polyline, int width_metres,
                                  const EngineString& filter) override;
  ResultSetPtr QueryInNamedPlace(const EngineString& place, int kind, const EngineString& filter) override;
  ResultSetPtr QueryInArea(int32_t area_id, const EngineString& filter) override;
  ResultSetPtr QueryAroundPoint(float x, float y, int distance_metres, const EngineString& filter) override;
  ResultSetPtr QueryRectDegrees(float x1, float y1, float x2, float y2, const EngineString& filter) override;
  EngineString LookupTextByKey(const std::string& key) override;
  std::string GetTypeName(int32_t type) override;
  std::vector<std::string> ListCountryTexts(int code) override;
  CityIteratorPtr FindCities(const std::string& prefix, int32_t scope) override;
  NameIteratorPtr FindNames(const std::string& text, int kind) override;
  TypeIteratorPtr EnumerateTypes() override;
  bool GetCountryTexts(int country, int code, std::string& first, std::string& second) override;
  CityRecordPtr GetObjectArea(uint32_t id, int32_t country_code) override;
  int32_t LookupValue(int32_t area_id, int32_t level) override;

  // IAddressDatabase
  EngineString GetAreaName(int32_t area_id) override;
  EngineString GetTypeText(int32_t type) override;
  std::set<int32_t> GetPoiTypeCodes(int32_t area_id) override;
  CountryRecordPtr GetCountryRecord(uint16_t country, uint16_t language) override;
  bool Open(const std::u16string& folder, const std::u16string& section) override;
  bool IsOpen() override;
  void Close() override;

  // The tables and engine the database and its results share.
  const AddressSourcesPtr& Sources() const { return m_sources; }

 private:
  AddressSourcesPtr m_sources;
};

// The database as a counted interface; empty when memory runs out. Nothing is opened yet.
IAddressDatabasePtr CreateAddressDatabase(const FilePoolPtr& pool, const EngineInterface& engine);

}  // namespace server
