// The interfaces through which every caller reaches a map engine: IMapQuery (queries and lookups), ObjectQuerySource
// (the raw object query and the opened/closed signals) and IMapRetrievalEngine (both, plus opening and closing).
// The per-map engine implements them; the level engine repeats the same operations in the same order.
//
// The slot order is fixed: operations are declared in it, and new ones are appended, never inserted. The same holds
// for the result types declared here (ResultSet, ResultSetIterator, PolylineSource): other implementations (the
// route graph's walker) follow their slot order.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/city_record.h"
#include "BasicComp/RetrievalEngine/Code/engine_flavour.h"
#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"
#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "foundation/file_pool.h"
#include "foundation/refcnt.h"
#include "foundation/signal.h"

// A counted result set of GeoMolecules, as the name-grouped queries hand it out: created standing on its first
// molecule (or exhausted), moved forward only. It keeps the pages it reads alive, but refers to its engine without a
// count: the engine must outlive it; once the engine's map is closed or replaced, Next ends the set. Use and release
// it on the thread that made it (it may hold a map object of that thread's pool).
//
// Next and the first step inside the query may throw CrawlError (rte_crawler.h) when the objects of a found
// name cannot be gathered (the start object cannot be built or no longer carries the name): only a corrupt map or
// an exhausted object pool does that, and the holder decides whether to go on. The handheld build reports such a
// crawl and hands the molecule out all the same.
class ResultSet {
 public:
  virtual ~ResultSet() = default;
  // Moves to the next molecule; false (and invalid from then on) when there is none.
  virtual bool Next() = 0;
  // A new count of the current molecule; empty when there is none.
  virtual GeoMoleculePtr Current() = 0;
  virtual bool IsValid() = 0;
};
using ResultSetPtr = six::RefCntPtr<ResultSet>;

// The counted iterator over the single objects of a rectangle (QueryObjects), optionally restricted to a range of
// type codes. It stands on its first object when made, moves forward only, and holds the index and object-file
// pages of its current object, so it stays usable after the engine's lock has been left. It holds a map object of
// the calling thread's pool: use and release it on the thread that made it.
class ResultSetIterator {
 public:
  virtual ~ResultSetIterator() = default;
  // Moves to the next object and answers IsValid.
  virtual bool Next() = 0;
  // The same as CurrentId.
  virtual uint32_t Id() const = 0;
  // True while the iterator stands on an object.
  virtual bool IsValid() const = 0;
  // The same move as Next, without an answer.
  virtual void Step() = 0;
  // The object id of the current object; 0 when there is none.
  virtual uint32_t CurrentId() const = 0;
  // Byte 10 of the current index entry: the drawing layer.
  virtual uint8_t Layer() const = 0;
  // 0 for a point ('t'), 2 for an area ('y', 'z'), 1 otherwise.
  virtual int Kind() const = 0;
  virtual DegreeRect BoundsDegrees() const = 0;
  virtual uint32_t PointCount() const = 0;
  // Point `index` of the current object in degrees; an index past the last point gives the last point.
  virtual void PointDegrees(uint32_t index, float& x, float& y) const = 0;
  virtual uint32_t TypeCode() const = 0;
  // The road attribute word (road_attributes.h) of the current entry's attribute word.
  virtual uint32_t RoadAttributes() const = 0;

  // The names the routing and guidance code reads them by.
  uint32_t Type() const { return TypeCode(); }
  uint32_t AttributeWord() const { return RoadAttributes(); }
};
using ResultSetIteratorPtr = six::RefCntPtr<ResultSetIterator>;

// The parts of a polyline, enumerated once: while HasPart, PartPoints gives the current part's points (degrees),
// Next moves on.
class PolylineParts {
 public:
  virtual ~PolylineParts() = default;
  virtual bool HasPart() = 0;
  virtual std::vector<GeoPoint> PartPoints() = 0;
  virtual void Next() = 0;
};
using PolylinePartsPtr = six::RefCntPtr<PolylineParts>;

// A route or track that a corridor query follows: a sequence of parts, where each part after the first starts at
// the point the previous one ended (the query drops that repeated point). PointListPolyline (query_spec.h) is the
// plain implementation.
class PolylineSource {
 public:
  virtual ~PolylineSource() = default;
  // A fresh enumeration of the parts; empty when there is nothing to enumerate.
  virtual PolylinePartsPtr EnumerateParts() = 0;
};
using PolylineSourcePtr = six::RefCntPtr<PolylineSource>;

// The walks of the city search (FindCities), the postal-code search (FindNames) and the type table
// (EnumerateTypes). Each stands on its first entry when made (not valid when there is none) and moves forward only.
class CityIterator {
 public:
  virtual ~CityIterator() = default;
  // Moves on; true when a place is current afterwards.
  virtual bool Next() = 0;
  // A new count of the current place's record; empty when none.
  virtual CityRecordPtr Current() = 0;
  virtual bool IsValid() const = 0;
};
using CityIteratorPtr = six::RefCntPtr<CityIterator>;

class NameIterator {
 public:
  virtual ~NameIterator() = default;
  // Moves on; true when a postal code is current afterwards.
  virtual bool Next() = 0;
  // A new count of the current postal code's record; empty when none.
  virtual PostalCodeRecordPtr Current() = 0;
  virtual bool IsValid() const = 0;
};
using NameIteratorPtr = six::RefCntPtr<NameIterator>;

class TypeIterator {
 public:
  virtual ~TypeIterator() = default;
  // Moves on; true when a type is current afterwards.
  virtual bool Next() = 0;
  // The current type code; 0 when none.
  virtual int32_t Current() const = 0;
  virtual bool IsValid() const = 0;
};
using TypeIteratorPtr = six::RefCntPtr<TypeIterator>;

class MapObjectHandle;
using MapObjectHandlePtr = six::RefCntPtr<MapObjectHandle>;

// What every query of an engine copies: an optional range of type codes, a set of type codes, and the three
// switches the name-list result sets read.
struct QueryOptions {
  int32_t type_low = -1;   // -1: no type range
  int32_t type_end = -1;   // the range is [type_low, type_end): type_end itself is not in it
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

  virtual bool HasCountryIndex() = 0;
  virtual bool IsLoaded() = 0;
  // Empty for id 0 or -1.
  virtual GeoMoleculePtr GetGeoMolecule(uint32_t id, uint32_t kind) = 0;
  virtual GeoMoleculePtr GetGeoMoleculeByKey(int32_t key, const std::string& text, int kind) = 0;
  virtual void SetQueryOptions(const QueryOptions& options) = 0;
  // The engine's own record, not a copy.
  virtual const QueryOptions& GetQueryOptions() = 0;
  virtual ResultSetPtr QueryAlongPolyline(const PolylineSourcePtr& polyline, int width_metres,
                                          const EngineString& filter) = 0;
  virtual ResultSetPtr QueryInNamedPlace(const EngineString& place, int kind, const EngineString& filter) = 0;
  virtual ResultSetPtr QueryInArea(int32_t area_id, const EngineString& filter) = 0;
  virtual ResultSetPtr QueryAroundPoint(float x, float y, int distance_metres, const EngineString& filter) = 0;
  virtual ResultSetPtr QueryRectDegrees(float x1, float y1, float x2, float y2, const EngineString& filter) = 0;
  // The area's name in the build's text form (UTF-16 on the handheld); the key is the area id in decimal.
  virtual EngineString LookupTextByKey(const std::string& key) = 0;
  virtual std::string GetTypeName(int32_t type) = 0;
  virtual std::vector<std::string> ListCountryTexts(int code) = 0;
  virtual CityIteratorPtr FindCities(const std::string& prefix, int32_t scope) = 0;
  virtual NameIteratorPtr FindNames(const std::string& text, int kind) = 0;
  virtual TypeIteratorPtr EnumerateTypes() = 0;
  // Two texts of up to 64 characters; false (texts empty) when the country has none.
  virtual bool GetCountryTexts(int country, int code, std::string& first, std::string& second) = 0;
  // The place a point object stands for (its area's bounds when it has one, else its own); empty for other
  // objects and on maps without name data.
  virtual CityRecordPtr GetObjectArea(uint32_t id, int32_t country_code) = 0;
  // The area's ancestor at `level`; -1 when there is none or the index files are not open.
  virtual int32_t LookupValue(int32_t area_id, int32_t level) = 0;
};

// The second base of every engine: the raw object query and the two signals, emitted on the caller's thread after
// the engine's lock has been left.
class ObjectQuerySource {
 public:
  virtual ~ObjectQuerySource() = default;
  // Objects of the rectangle (degrees) whose type lies in [type_low, type_end) (type_end itself excluded); every
  // type when type_low is not below type_end. Empty when no map is loaded.
  virtual ResultSetIteratorPtr QueryObjects(const DegreeRect& rect, int32_t type_low, int32_t type_end) = 0;

  Signal<> opened;  // after an Open that succeeded
  Signal<> closed;  // after every Close
};

class IMapRetrievalEngine : public IMapQuery, public ObjectQuerySource {
 public:
  // Whether the map's name and index files were written (and the index tables opened).
  virtual bool IsOpen() = 0;
  virtual bool IsDataOpen() = 0;
  virtual bool HasHouseNumberData() = 0;
  virtual bool Open(const std::string& path) = 0;
  virtual bool HasMaps() = 0;
  virtual void Close() = 0;
  // Degrees; all zero when no map is loaded.
  virtual DegreeRect GetBounds() = 0;
  virtual MapObjectHandlePtr GetObjectByKey(int32_t key) = 0;
  virtual FilePoolPtr GetFilePool() = 0;
};
