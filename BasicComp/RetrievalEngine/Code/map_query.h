// The interfaces through which every caller reaches a map engine: IMapQuery (queries and lookups), ObjectQuerySource
// (the raw object query and the opened/closed signals) and IMapRetrievalEngine (both, plus opening and closing).
// The per-map engine implements them; the level engine repeats the same operations in the same order.
//
// The slot order is fixed: operations are declared in it, and new ones are appended, never inserted.
//
// The result types of the name-grouped queries, the city and name searches and the type enumeration (ResultSet,
// ResultSetIterator, PolylineSource, CityIterator, NameIterator, TypeIterator) are declared here only as far as
// the signatures need them: a map without index tables answers each of these operations with an empty
// pointer, and that is what the engine answers until the index-table lookups and the grouped result sets exist.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/compile_source.h"
#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"
#include "foundation/file_pool.h"
#include "foundation/refcnt.h"
#include "foundation/signal.h"

// A counted result set of GeoMolecules.
class ResultSet {
 public:
  virtual ~ResultSet() = default;
};
using ResultSetPtr = six::RefCntPtr<ResultSet>;

// The counted iterator over the single objects of a rectangle.
class ResultSetIterator {
 public:
  virtual ~ResultSetIterator() = default;
};
using ResultSetIteratorPtr = six::RefCntPtr<ResultSetIterator>;

// The points of a route or track that a corridor query follows.
class PolylineSource {
 public:
  virtual ~PolylineSource() = default;
};
using PolylineSourcePtr = six::RefCntPtr<PolylineSource>;

// Iterators of the city search, the name search and the type table.
class CityIterator {
 public:
  virtual ~CityIterator() = default;
};
using CityIteratorPtr = six::RefCntPtr<CityIterator>;

class NameIterator {
 public:
  virtual ~NameIterator() = default;
};
using NameIteratorPtr = six::RefCntPtr<NameIterator>;

class TypeIterator {
 public:
  virtual ~TypeIterator() = default;
};
using TypeIteratorPtr = six::RefCntPtr<TypeIterator>;

class MapObjectHandle;
using MapObjectHandlePtr = six::RefCntPtr<MapObjectHandle>;

// What every query of an engine copies: an optional range of type codes, a set of type codes, and the three
// switches the name-list result sets read.
struct QueryOptions {
  int32_t type_low = -1;   // -1: no type range
  int32_t type_high = -1;
  std::set<int32_t> types;
  uint8_t types_flag = 0;       // stored with the set
  uint8_t contained_names = 1;  // also names that contain the filter text after their start
  uint8_t distance_order = 0;   // candidates ordered by distance
  uint8_t street_marking = 1;   // visit marks sized over the candidates' id range
  friend bool operator==(const QueryOptions&, const QueryOptions&) = default;
};

class IMapQuery {
 public:
  virtual ~IMapQuery() = default;

  virtual bool HasCountryIndex() = 0;                                                             // 1
  virtual bool IsLoaded() = 0;                                                                    // 2
  // Empty for id 0 or -1.
  virtual GeoMoleculePtr GetGeoMolecule(uint32_t id, uint32_t kind) = 0;                          // 3
  virtual GeoMoleculePtr GetGeoMoleculeByKey(int32_t key, const std::string& text, int kind) = 0;  // 4
  virtual void SetQueryOptions(const QueryOptions& options) = 0;                                  // 5
  // The engine's own record, not a copy.
  virtual const QueryOptions& GetQueryOptions() = 0;                                              // 6
  virtual ResultSetPtr QueryAlongPolyline(const PolylineSourcePtr& polyline, int width_metres,
                                          const std::string& filter) = 0;                         // 7
  virtual ResultSetPtr QueryInNamedPlace(const std::string& place, int kind, const std::string& filter) = 0;  // 8
  virtual ResultSetPtr QueryInArea(int32_t area_id, const std::string& filter) = 0;                           // 9
  virtual ResultSetPtr QueryAroundPoint(float x, float y, int distance_metres, const std::string& filter) = 0;  // 10
  virtual ResultSetPtr QueryRectDegrees(float x1, float y1, float x2, float y2, const std::string& filter) = 0;  // 11
  virtual std::string LookupTextByKey(const std::string& key) = 0;                                // 12
  virtual std::string GetTypeName(int32_t type) = 0;                                              // 13
  virtual std::vector<std::string> ListCountryTexts(int code) = 0;                                // 14
  virtual CityIteratorPtr FindCities(const std::string& prefix, int32_t scope) = 0;               // 15
  virtual NameIteratorPtr FindNames(const std::string& text, int kind) = 0;                       // 16
  virtual TypeIteratorPtr EnumerateTypes() = 0;                                                   // 17
  // Two texts of up to 64 characters; false (texts empty) when the country has none.
  virtual bool GetCountryTexts(int country, int code, std::string& first, std::string& second) = 0;  // 18
  virtual ResultSetPtr GetObjectArea(uint32_t id, int32_t value) = 0;                             // 19
  // The area's ancestor at `level`; -1 when there is none or the index files are not open.
  virtual int32_t LookupValue(int32_t area_id, int32_t level) = 0;                                // 20
};

// The second base of every engine: the raw object query and the two signals, emitted on the caller's thread after
// the engine's lock has been left.
class ObjectQuerySource {
 public:
  virtual ~ObjectQuerySource() = default;
  // Objects of the rectangle (degrees), optionally with a type range; empty when no map is loaded.
  virtual ResultSetIteratorPtr QueryObjects(const DegreeRect& rect, int32_t type_low, int32_t type_high) = 0;

  Signal<> opened;  // after an Open that succeeded
  Signal<> closed;  // after every Close
};

class IMapRetrievalEngine : public IMapQuery, public ObjectQuerySource {
 public:
  // Whether the map's name and index files were written (and the index tables opened).
  virtual bool IsOpen() = 0;                          // 21
  virtual bool IsDataOpen() = 0;                      // 22
  virtual bool HasHouseNumberData() = 0;              // 23
  virtual bool Open(const std::string& path) = 0;     // 24
  virtual bool HasMaps() = 0;                         // 25
  virtual void Close() = 0;                           // 26
  // Degrees; all zero when no map is loaded.
  virtual DegreeRect GetBounds() = 0;                 // 27
  virtual MapObjectHandlePtr GetObjectByKey(int32_t key) = 0;  // 28
  virtual FilePoolPtr GetFilePool() = 0;              // 29
};
