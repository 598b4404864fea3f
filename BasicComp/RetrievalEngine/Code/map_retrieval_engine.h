// The retrieval engine of one map file set (one zoom level): its object file (".dat"), spatial index (".rid"),
// name file (".nam") and index tables, opened through one shared file pool, found directly, through a level list
// (".lvl") or inside the ".vxa" archives of the map's folder. Callers reach it through IMapRetrievalEngine; the
// level engine holds one per zoom level, the export's generators and the compile source use it directly.
//
// Every interface operation runs under the engine's ReaderLock: queries and lookups as readers, Open and Close as
// writers; `opened` and `closed` are emitted after the lock has been left. The members below the interface
// (GetObject, MakeObject, the lookups, Index, ObjectFile) take no lock: their callers hold it or own the engine
// alone.
//
// The index-table lookups and the city and postal-code searches forward to the map's IndexFileSet. The
// name-grouped queries (slots 7 to 11) hand out geometry result sets (geometry_result_set.h), QueryObjects an
// object iterator (result_set_iterator.h); molecules are made on the engine's one EngineMoleculeSource. Result
// sets, iterators and molecules refer to the engine without a count: the engine must outlive them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/archive_session.h"
#include "BasicComp/RetrievalEngine/Code/clipped_object_query.h"
#include "BasicComp/RetrievalEngine/Code/index_file_set.h"
#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "BasicComp/RetrievalEngine/Code/name_file.h"
#include "BasicComp/RetrievalEngine/Code/object_query.h"
#include "BasicComp/RetrievalEngine/Code/rid_file.h"
#include "BasicComp/RetrievalEngine/Code/engine_lock.h"
#include "foundation/file_pool.h"
#include "foundation/int_geometry.h"

using NameFilePtr = six::RefCntPtr<NameFile, six::PlainModel>;

class MapRetrievalEngine;
class EngineMoleculeSource;
class NameListCandidateStore;
class MoleculeSource;
struct QuerySpec;

// What the city search asks about a place, answered from the engine's objects, name file and index tables. Takes
// no lock: the search starts under the engine's reader lock, and its iterators are stepped by their holder, who
// must not let them outlive the engine.
class EnginePlaceLookups final : public CityPlaceLookups {
 public:
  explicit EnginePlaceLookups(MapRetrievalEngine& engine) : m_engine(engine) {}
  bool PlacePostalCode(int32_t place_id, PostalCode& code) override;
  bool PlaceBounds(int32_t place_id, float bounds[4]) override;
  bool PlaceNames(int32_t place_id, std::string& selected, std::string& first, uint16_t& code) override;
  bool PlaceName(int32_t place_id, std::string& text) override;
  void AreaBounds(int32_t area_id, float bounds[4]) override;

 private:
  MapRetrievalEngine& m_engine;
};

class MapRetrievalEngine : public IMapRetrievalEngine, public ObjectLookups {
 public:
  // Object-file pages: an object reference r names byte r & 0x1FFF of page r >> 13.
  static constexpr uint32_t kObjectPageSize = 8192;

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
  ResultSetIteratorPtr QueryObjects(const DegreeRect& rect, int32_t type_low, int32_t type_high) override;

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

  // Opens a map file (any extension; the base path is the path before its last '.'), or the first map of a level
  // list. `use_archives` lets the spatial index come from the archives when it is not on disk. Closes first.
  bool Open(const std::string& path, bool use_archives);
  // Opens a map on disk with its spatial index writable: entries rewritten through ObjectRecordCursor or
  // AllObjects, and the header words, reach the file when the engine closes (the name-browser builder's open).
  bool OpenForUpdate(const std::string& path);

  // The object with this id (its spatial-index position), under the reader lock. Empty for 0, -1, an id that
  // names no entry, or a record that cannot be decoded.
  MapObjectHandlePtr GetObject(uint32_t id);

  // Without locking: for callers that hold the lock already (queries, the compile source, the level engine).
  MapObjectHandlePtr MakeObject(uint32_t id);
  // The object queries over this map (object_query.h); invalid queries while no map is open. The area and
  // postal-code queries ask this engine's lookups, so they must not outlive it.
  RectQuery QueryRect(const IntRect& rect) const;
  RegionQuery QueryRegion(const ClipRegion& region) const;
  AreaQuery QueryArea(const IntRect& rect, int32_t area_id);
  PostalCodeQuery QueryPostalCode(const IntRect& rect, const PostalCode& code);
  ClippedObjectQuery QueryClipped(const ClipRegion& region) const;
  // A cursor on the object's spatial-index entry (invalid when the id names none); it keeps the entry page alive.
  IndexCursor ObjectRecordCursor(uint32_t id) const { return m_index.OpenCursor(id); }
  // The walk over every entry of the spatial index, entry page by entry page.
  IndexCursor AllObjects() const { return m_index.OpenWalk(); }
  RidFile& Index() { return m_index; }
  PagedFilePtr ObjectFile() const { return m_object_file; }
  const NameFilePtr& NameFileHandle() const { return m_name_file; }
  IndexFileSet& IndexFiles() { return *m_index_files; }
  const std::string& BasePath() const { return m_base_path; }
  int32_t IndexStage() const { return m_index_stage; }
  // Counts the maps closed so far: what was made over one map (result sets) can tell that it is gone.
  uint64_t MapGeneration() const { return m_map_generation.load(); }
  // Sets the stage word in the index header and the engine's copy; false unless opened for update.
  bool SetIndexStage(uint32_t stage);
  ReaderLock& Lock() { return m_lock; }

  // Per-object lookups of the index tables, without locking. The object's own lookups read its index entry's
  // attribute word (area column in bits 2-7, postal-code slot in bits 8-13); the cookie forms take the selector.
  // 0 / false when the map's index files are not open.
  int32_t GetAreaId(uint32_t id) override;
  int32_t GetCookieAreaId(int32_t cookie, uint32_t selector);  // -1 without index files
  bool GetPostalCode(uint32_t id, PostalCode& code) override;
  bool GetCookiePostalCode(int32_t cookie, uint32_t selector, PostalCode& code);
  // 0 when the map has no country table.
  uint16_t GetCountry(uint32_t id);
  bool GetHouseNumbers(uint32_t id, HouseNumberInfo& info);
  // Appends the object's entry points (degrees); true when the list is not empty afterwards.
  bool GetEntryPoints(uint32_t id, std::vector<std::pair<float, float>>& points);
  bool HasAreaIndex() const { return m_index_files->HasAreaTable(); }
  // The map's last object id; 0 without Cookie2AreaId.
  int32_t GetLastCookie() const { return m_index_files->GetLastCookie(); }
  // The area's ancestor at `level`; -1 when there is none or the index files are not open.
  int32_t GetParentArea(int32_t area_id, int level) override;
  // A country's bounds when the scope's low 16 bits name one, else the map's own bounds.
  DegreeRect GetAreaOrMapBounds(int32_t scope);
  DegreeRect GetAreaBounds(int32_t area_id) { return m_index_files->GetAreaBounds(area_id); }
  DegreeRect GetBoundsByName(const std::string& text, int32_t scope) {
    return m_index_files->GetBoundsByName(text, scope);
  }
  // The place a point object stands for (the city search's record of it); empty for other objects.
  CityRecordPtr GetObjectAreaRecord(uint32_t id, uint16_t country_code);
  // Appends the points (degrees) of the object of `key`; false for key 0 or -1 or no such object.
  bool PointsOfKey(int32_t key, std::vector<std::pair<float, float>>& points);
  // The request QueryInArea runs: the area's bounds, its listed ids and itself, ascending; false (the query is empty)
  // when the area has no bounds.
  bool MakeAreaSpec(int32_t area_id, const EngineString& filter, QuerySpec& request);
  // The source the engine's molecules read the map through.
  MoleculeSource& Molecules();

 private:
  bool OpenMap(const std::string& path, bool use_archives, bool read_only);
  void CloseMap();
  bool HasNameData() const;
  DegreeRect BoundsDegrees() const;

  // The query core: a geometry result set over `request`, or empty while no map is loaded.
  ResultSetPtr RunQuery(const QuerySpec& request);
  // A request over `rect` with `filter` and a copy of the query options.
  QuerySpec MakeSpec(const IntRect& rect, const EngineString& filter) const;

  ReaderLock m_lock;
  MapArchiveSessionPtr m_archive_session;
  std::set<std::string> m_mount_points;  // the mount points this engine counts as a user of
  RidFile m_index;
  FilePoolPtr m_pool;
  PagedFilePtr m_object_file;
  NameFilePtr m_name_file;
  std::unique_ptr<IndexFileSet> m_index_files;
  std::unique_ptr<EnginePlaceLookups> m_place_lookups;
  std::unique_ptr<EngineMoleculeSource> m_molecule_source;
  std::unique_ptr<NameListCandidateStore> m_candidates;
  QueryOptions m_query_options;
  std::string m_base_path;
  IntRect m_bounds;
  bool m_has_bounds = false;
  bool m_index_files_open = false;
  int32_t m_index_stage = 0;
  std::atomic<uint64_t> m_map_generation{0};
};

using MapRetrievalEnginePtr = six::RefCntPtr<MapRetrievalEngine>;
