// The map a per-map engine has open (or none): its object file (".dat"), spatial index (".rid"), name file (".nam")
// and index tables, opened through the engine's file pool, and the lock-free reads over them. MapRetrievalEngine
// owns one for its whole life and keeps the lock and the interface; the object handles, the geometry result sets,
// the engine's molecule source, the crawler, the index tables' place lookup and the engine's own locked operations
// read the map through it.
//
// Nothing here takes the engine's lock except where a member says so: Open and Close run under the engine's writer
// lock, every other member under its reader lock (or while the caller owns the engine alone). Lock() hands out the
// owning engine's lock to the handles, result sets and molecules that step later on their own. Those refer to the
// map without a count: the engine, and so its map, must outlive them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/archive_session.h"
#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "BasicComp/RetrievalEngine/Code/clipped_object_query.h"
#include "BasicComp/RetrievalEngine/Code/cookie_tables.h"
#include "BasicComp/RetrievalEngine/Code/engine_lock.h"
#include "BasicComp/RetrievalEngine/Code/index_file_set.h"
#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"
#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "BasicComp/RetrievalEngine/Code/name_file.h"
#include "BasicComp/RetrievalEngine/Code/object_query.h"
#include "BasicComp/RetrievalEngine/Code/rid_file.h"
#include "foundation/file_pool.h"
#include "foundation/int_geometry.h"

using NameFilePtr = six::RefCntPtr<NameFile, six::PlainModel>;

class OpenedMap;
class EngineMoleculeSource;
class NameListCandidateStore;
class MoleculeSource;
struct QuerySpec;

// What the city search asks about a place, answered from the map's objects, name file and index tables. Takes no
// lock: the search starts under the engine's reader lock, and its iterators are stepped by their holder, who must
// not let them outlive the engine.
class EnginePlaceLookups final : public CityPlaceLookups {
 public:
  explicit EnginePlaceLookups(OpenedMap& map) : m_map(map) {}
  bool PlacePostalCode(int32_t place_id, PostalCode& code) override;
  bool PlaceBounds(int32_t place_id, float bounds[4]) override;
  bool PlaceNames(int32_t place_id, std::string& selected, std::string& first, uint16_t& code) override;
  bool PlaceName(int32_t place_id, std::string& text) override;
  void AreaBounds(int32_t area_id, float bounds[4]) override;

 private:
  OpenedMap& m_map;
};

class OpenedMap final : public ObjectLookups, public CountryBoundsSource {
 public:
  // Object-file pages: an object reference r names byte r & 0x1FFF of page r >> 13.
  static constexpr uint32_t kObjectPageSize = 8192;

  // `lock` is the owning engine's; it must outlive the map.
  OpenedMap(FilePoolPtr pool, ReaderLock& lock);
  ~OpenedMap() override;
  OpenedMap(const OpenedMap&) = delete;
  OpenedMap& operator=(const OpenedMap&) = delete;

  // Opens a map file (any extension; the base path is the path before its last '.'), or the first map of a level
  // list. `use_archives` lets the spatial index come from the archives when it is not on disk; `read_only` false
  // opens the spatial index writable. Closes first. False when the level list, the object file or the spatial index
  // cannot be opened or is refused, or when the name file or an index table is there but refused (a damaged file
  // would leave names, postal codes or types blank without a word); LastOpenError names the file and the reason.
  // Missing name files and missing index tables keep their fallbacks and are listed in OpenWarnings.
  bool Open(const std::string& path, bool use_archives, bool read_only);
  // Why the last Open failed; cleared by each Open.
  const OpenError& LastOpenError() const { return m_open_error; }
  // The files the last Open did without: a missing name file and the missing index tables that leave names,
  // postal codes, countries or types blank.
  const std::vector<OpenError>& OpenWarnings() const { return m_open_warnings; }
  // Closes the files and leaves the archives; counts the map as gone (MapGeneration).
  void Close();

  // The owning engine's lock, for handles, result sets and molecules that step on their own.
  ReaderLock& Lock() const { return m_lock; }
  const FilePoolPtr& Pool() const { return m_pool; }
  // Whether a map is open (its spatial index is).
  bool IsLoaded() const { return m_index.IsOpen(); }
  // Whether the map's index files were written and opened beside it.
  bool IndexFilesOpen() const { return m_index_files_open; }
  bool HasNameData() const;
  // The map's bounds in degrees; empty while no map is open or the index has none.
  DegreeRect BoundsDegrees() const;

  // The object with this id (its spatial-index position). Empty for 0, -1, an id that names no entry, or a record
  // that cannot be decoded.
  MapObjectHandlePtr MakeObject(uint32_t id);
  // The first and last point and the point count of MakeObject(id)'s object, read without making it; false when
  // MakeObject would give none.
  bool ShapeEndsOf(uint32_t id, ShapeEnds& ends) const;
  // The object queries over this map (object_query.h); invalid queries while no map is open. The area and
  // postal-code queries ask this map's lookups, so they must not outlive it.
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
  const RidFile& Index() const { return m_index; }
  PagedFilePtr ObjectFile() const { return m_object_file; }
  const NameFilePtr& NameFileHandle() const { return m_name_file; }
  IndexFileSet& IndexFiles() { return *m_index_files; }
  const std::string& BasePath() const { return m_base_path; }
  int32_t IndexStage() const { return m_index_stage; }
  // Counts the maps closed so far: what was made over one map (result sets) can tell that it is gone.
  uint64_t MapGeneration() const { return m_map_generation.load(); }
  // Sets the stage word in the index header and the map's copy; false unless opened for update.
  bool SetIndexStage(uint32_t stage);

  // Per-object lookups of the index tables. The object's own lookups read its index entry's attribute word (area
  // column in bits 2-7, postal-code slot in bits 8-13); the cookie forms take the selector. 0 / false when the
  // map's index files are not open.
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
  // What the handle of object `id` answers for AreaAncestor(level), read from its index entry without loading the
  // object; -1 for an id that names no object.
  int32_t ObjectAreaAncestor(uint32_t id, int32_t level);
  // A country's bounds when the scope's low 16 bits name one, else the map's own bounds.
  DegreeRect GetAreaOrMapBounds(int32_t scope) override;
  DegreeRect GetAreaBounds(int32_t area_id) { return m_index_files->GetAreaBounds(area_id); }
  DegreeRect GetBoundsByName(const std::string& text, int32_t scope) {
    return m_index_files->GetBoundsByName(text, scope);
  }
  // The place a point object stands for (the city search's record of it); empty for other objects.
  CityRecordPtr GetObjectAreaRecord(uint32_t id, uint16_t country_code);
  // Appends the points (degrees) of the object of `key`; false for key 0 or -1 or no such object.
  bool PointsOfKey(int32_t key, std::vector<std::pair<float, float>>& points);

  // The source the map's molecules read it through.
  MoleculeSource& Molecules();
  // What the city search asks about the map's places.
  CityPlaceLookups* PlaceLookups() { return m_place_lookups.get(); }
  // The query core: a geometry result set over `request`, or empty while no map is loaded.
  ResultSetPtr RunQuery(const QuerySpec& request);

 private:
  // Records the error, closes what was opened and answers false.
  bool Refuse(const OpenError& error);

  ReaderLock& m_lock;
  MapArchiveSessionPtr m_archive_session;
  std::set<std::string> m_mount_points;  // the mount points this map counts as a user of
  RidFile m_index;
  FilePoolPtr m_pool;
  PagedFilePtr m_object_file;
  NameFilePtr m_name_file;
  std::unique_ptr<IndexFileSet> m_index_files;
  std::unique_ptr<EnginePlaceLookups> m_place_lookups;
  std::unique_ptr<EngineMoleculeSource> m_molecule_source;
  std::unique_ptr<NameListCandidateStore> m_candidates;
  std::string m_base_path;
  IntRect m_bounds;
  bool m_has_bounds = false;
  bool m_index_files_open = false;
  int32_t m_index_stage = 0;
  std::atomic<uint64_t> m_map_generation{0};
  OpenError m_open_error;
  std::vector<OpenError> m_open_warnings;
};
