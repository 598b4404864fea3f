// The retrieval engine of one map file set (one zoom level): its object file (".dat"), spatial index (".rid"),
// name file (".nam") and index tables, opened through one shared file pool, found directly, through a level list
// (".lvl") or inside the ".vxa" archives of the map's folder. Callers reach it through IMapRetrievalEngine; the
// level engine holds one per zoom level, the export's generators and the compile source use it directly.
//
// The engine keeps the lock and the interface; the files and the lock-free reads over them belong to its one
// OpenedMap (opened_map.h). Every interface operation runs under the engine's ReaderLock: queries and lookups as
// readers, Open and Close as writers; `opened` and `closed` are emitted after the lock has been left. The
// unlocked members (MakeObject, the lookups, Index, ObjectFile) only forward to the opened map, for callers that
// hold the lock or own the engine alone; Map() hands out the map itself.
//
// The index-table lookups and the city and postal-code searches forward to the map's IndexFileSet. The
// name-grouped queries (slots 7 to 11) hand out geometry result sets (geometry_result_set.h), QueryObjects an
// object iterator (result_set_iterator.h); molecules are made on the map's one EngineMoleculeSource. Result sets,
// iterators and molecules refer to the map without a count: the engine must outlive them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/archive_session.h"
#include "BasicComp/RetrievalEngine/Code/clipped_object_query.h"
#include "BasicComp/RetrievalEngine/Code/engine_lock.h"
#include "BasicComp/RetrievalEngine/Code/index_file_set.h"
#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "BasicComp/RetrievalEngine/Code/name_file.h"
#include "BasicComp/RetrievalEngine/Code/object_query.h"
#include "BasicComp/RetrievalEngine/Code/opened_map.h"
#include "BasicComp/RetrievalEngine/Code/rid_file.h"
#include "foundation/file_pool.h"
#include "foundation/int_geometry.h"

struct QuerySpec;

class MapRetrievalEngine : public IMapRetrievalEngine, public CountryBoundsSource {
 public:
  // Object-file pages: an object reference r names byte r & 0x1FFF of page r >> 13.
  static constexpr uint32_t kObjectPageSize = OpenedMap::kObjectPageSize;

  explicit MapRetrievalEngine(FilePoolPtr pool);
  ~MapRetrievalEngine() override;
  MapRetrievalEngine(const MapRetrievalEngine&) = delete;
  MapRetrievalEngine& operator=(const MapRetrievalEngine&) = delete;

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

  // ObjectQuerySource
  ResultSetIteratorPtr QueryObjects(const DegreeRect& rect, int32_t type_low, int32_t type_end) override;

  // IMapRetrievalEngine
  bool IsOpen() override;
  bool IsDataOpen() override;
  bool HasHouseNumberData() override;
  bool Open(const std::string& path) override { return Open(path, true); }
  bool HasMaps() override;
  void Close() override;
  DegreeRect GetBounds() override;
  MapObjectHandlePtr GetObjectByKey(int32_t key) override;
  FilePoolPtr GetFilePool() override;

  // The level engine's look-up by key in one entry of the lock: GetObjectByKey while the index files are open
  // (IsOpen), else GetObject of the key taken as the object's id.
  MapObjectHandlePtr GetObjectByKeyOrId(int32_t key);
  // The ends of that object (GetObjectEndsByKey) in the same entry of the lock.
  bool GetObjectEndsByKeyOrId(int32_t key, ObjectEnds& ends);
  // That object's area ancestor at `level` (GetObjectAncestorByKey) in the same entry of the lock.
  int32_t GetObjectAncestorByKeyOrId(int32_t key, int32_t level);
  // The name of an area id, as LookupTextByKey gives it for the id's decimal key: the level engine's area names,
  // asked once per listed city, without writing and parsing the key.
  EngineString AreaName(int32_t area_id);

  // Opens a map file (any extension; the base path is the path before its last '.'), or the first map of a level
  // list. `use_archives` lets the spatial index come from the archives when it is not on disk. Closes first.
  bool Open(const std::string& path, bool use_archives);
  // Opens a map on disk with its spatial index writable: entries rewritten through ObjectRecordCursor or
  // AllObjects, and the header words, reach the file when the engine closes (the name-browser builder's open).
  bool OpenForUpdate(const std::string& path);
  // Why the last Open failed, naming the file at fault (not the level list that led to it), and the missing files
  // the map does without (OpenedMap). For the thread that opened, until the next Open.
  const OpenError& LastOpenError() const { return m_map.LastOpenError(); }
  const std::vector<OpenError>& OpenWarnings() const { return m_map.OpenWarnings(); }

  // The object with this id (its spatial-index position), under the reader lock. Empty for 0, -1, an id that
  // names no entry, or a record that cannot be decoded.
  MapObjectHandlePtr GetObject(uint32_t id);

  // The map this engine has open (or none), with the lock-free reads over it.
  OpenedMap& Map() { return m_map; }
  ReaderLock& Lock() { return m_lock; }

  // ---- unlocked forwarders to the opened map (opened_map.h), for callers that hold the lock already (queries,
  // the compile source, the level engine) or own the engine alone ----

  MapObjectHandlePtr MakeObject(uint32_t id) { return m_map.MakeObject(id); }
  RectQuery QueryRect(const IntRect& rect) const { return m_map.QueryRect(rect); }
  RegionQuery QueryRegion(const ClipRegion& region) const { return m_map.QueryRegion(region); }
  AreaQuery QueryArea(const IntRect& rect, int32_t area_id) { return m_map.QueryArea(rect, area_id); }
  PostalCodeQuery QueryPostalCode(const IntRect& rect, const PostalCode& code) {
    return m_map.QueryPostalCode(rect, code);
  }
  ClippedObjectQuery QueryClipped(const ClipRegion& region) const { return m_map.QueryClipped(region); }
  IndexCursor ObjectRecordCursor(uint32_t id) const { return m_map.ObjectRecordCursor(id); }
  IndexCursor AllObjects() const { return m_map.AllObjects(); }
  RidFile& Index() { return m_map.Index(); }
  PagedFilePtr ObjectFile() const { return m_map.ObjectFile(); }
  const NameFilePtr& NameFileHandle() const { return m_map.NameFileHandle(); }
  IndexFileSet& IndexFiles() { return m_map.IndexFiles(); }
  const std::string& BasePath() const { return m_map.BasePath(); }
  int32_t IndexStage() const { return m_map.IndexStage(); }
  // Sets the stage word in the index header and the engine's copy; false unless opened for update.
  bool SetIndexStage(uint32_t stage) { return m_map.SetIndexStage(stage); }
  int32_t GetAreaId(uint32_t id) { return m_map.GetAreaId(id); }
  bool GetPostalCode(uint32_t id, PostalCode& code) { return m_map.GetPostalCode(id, code); }
  uint16_t GetCountry(uint32_t id) { return m_map.GetCountry(id); }
  bool GetHouseNumbers(uint32_t id, HouseNumberInfo& info) { return m_map.GetHouseNumbers(id, info); }
  bool GetEntryPoints(uint32_t id, std::vector<std::pair<float, float>>& points) {
    return m_map.GetEntryPoints(id, points);
  }
  bool HasAreaIndex() const { return m_map.HasAreaIndex(); }
  int32_t GetLastCookie() const { return m_map.GetLastCookie(); }
  int32_t GetParentArea(int32_t area_id, int level) { return m_map.GetParentArea(area_id, level); }
  DegreeRect GetAreaOrMapBounds(int32_t scope) override { return m_map.GetAreaOrMapBounds(scope); }
  DegreeRect GetAreaBounds(int32_t area_id) { return m_map.GetAreaBounds(area_id); }
  DegreeRect GetBoundsByName(const std::string& text, int32_t scope) { return m_map.GetBoundsByName(text, scope); }
  bool PointsOfKey(int32_t key, std::vector<std::pair<float, float>>& points) {
    return m_map.PointsOfKey(key, points);
  }
  MoleculeSource& Molecules() { return m_map.Molecules(); }

  // The request QueryInArea runs: the area's bounds, its listed ids and itself, ascending; false (the query is empty)
  // when the area has no bounds.
  bool MakeAreaSpec(int32_t area_id, const EngineString& filter, QuerySpec& request);

 private:
  // A request over `rect` with `filter` and a copy of the query options.
  QuerySpec MakeSpec(const IntRect& rect, const EngineString& filter) const;

  ReaderLock m_lock;
  // After the lock, which it refers to: constructed after it, destroyed (closing the map) before it.
  OpenedMap m_map;
  QueryOptions m_query_options;
};

using MapRetrievalEnginePtr = six::RefCntPtr<MapRetrievalEngine>;
