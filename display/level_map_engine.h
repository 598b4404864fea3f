// The multi-level map engine's data side: one per-map engine per zoom level, read from a level list (".lvl"),
// presented as one engine through RetrievalEngine::IRetrievalEngine (retrieval_engine.h). Queries and lookups go
// to the first level; the level for a scale is the first whose scale is not below it, else the last. It loads no
// style set and draws nothing, so the programs that only read maps (routes, networks) link no drawing code and no
// GDI: the display's LevelEngine (level_engine.h) adds the styles, drawing and picking on top of it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/engine_lock.h"
#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "display/display_flavour.h"
#include "foundation/file_pool.h"
#include "foundation/open_error.h"
#include "foundation/refcnt.h"

// One zoom level's map and the names of its style sets. Releasing the last reference releases its engine (which
// closes its map).
struct LevelRecord {
  MapRetrievalEnginePtr engine;
  std::string styleFile;
  std::string altStyleFile;
  float scale = 0;
};
using LevelRecordPtr = six::RefCntPtr<LevelRecord, six::PlainModel>;

class LevelMapEngine : public RetrievalEngine::IRetrievalEngine {
 public:
  // What the per-map engine answers for an object's area.
  using ObjectAreaResult = decltype(std::declval<IMapQuery&>().GetObjectArea(0u, 0));

  explicit LevelMapEngine(uint32_t cache_kb, DisplayFlavour flavour = kBuildDisplayFlavour);
  ~LevelMapEngine() override;
  LevelMapEngine(const LevelMapEngine&) = delete;
  LevelMapEngine& operator=(const LevelMapEngine&) = delete;
  // IMapQuery: the first level's answers; the empty answer while no map is open.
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
  ObjectAreaResult GetObjectArea(uint32_t id, int32_t value) override;
  int32_t LookupValue(int32_t area_id, int32_t level) override;

  // ObjectQuerySource
  ResultSetIteratorPtr QueryObjects(const DegreeRect& rect, int32_t type_low, int32_t type_end) override;

  // IMapRetrievalEngine
  bool IsOpen() override;
  bool IsDataOpen() override;
  bool HasHouseNumberData() override;
  // Opens a level list: every line up to the first empty one, the first containing ".iso" or the end adds a
  // level. Opening the path already open changes nothing. False for a path that is not a ".lvl" file, a list
  // that cannot be read or a level whose map (or, for the display's engine, style set) cannot be opened; the
  // engine then holds no level.
  bool Open(const std::string& path) override;
  // The handheld's form: a UTF-16 path, opened as the same path in UTF-8 (the form of file names on disk).
  bool Open(std::u16string_view path);
  bool HasMaps() override;
  void Close() override;
  DegreeRect GetBounds() override;
  // The object of the key through the first level's key table; a map without index tables has none, and its keys
  // are the object ids themselves. Empty without a map or for a key that names no object.
  MapObjectHandlePtr GetObjectByKey(int32_t key) override;
  bool GetObjectEndsByKey(int32_t key, ObjectEnds& ends) override;
  int32_t GetObjectAncestorByKey(int32_t key, int32_t level) override;
  // The engine's one pool: every level opens its files on it, so one page cache sized by the budget serves all.
  FilePoolPtr GetFilePool() override;

  // IRetrievalEngine. The data side draws nothing and picks nothing (false and empty), and loads no style: a
  // style variant is only recorded as wanted (false: nothing loaded).
  bool Draw(DrawContext& context, float scale, EngineListener* listener) override;
  MapObjectHandlePtr PickObject(float x1, float y1, float x2, float y2, float scale) override;
  MapRetrievalEngine* SelectLevel(float scale, float* level_scale) override;
  const char* GetLevelStyleFile(float scale, bool alternate) override;
  bool SetStyleVariant(float scale, bool alternate) override;
  bool ReservedQuery(int32_t) override { return false; }
  void ReservedSetting(int32_t) override {}
  void ReservedReset() override {}
  std::vector<CountryRecordPtr> ListCountries(uint16_t language) override;
  CountryRecordPtr GetCountryRecord(uint16_t country, uint16_t language) override;
  std::set<int32_t> GetPoiTypeCodes(int32_t area_id) override;
  EngineString GetAreaName(int32_t area_id) override;
  EngineString GetTypeText(int32_t type) override;

  // The handheld's level selection: the level for `scale` (null without a map), with the night flag recorded as
  // the wanted style variant (the alternate style set) for every level drawn from now on, with or without a map.
  MapRetrievalEngine* SelectLevel(float scale, bool night);
  // The export job's name for GetLevelStyleFile: `which` 0 the primary, 1 the alternate style-set path; null for
  // any other value or without a map.
  const char* GetStyleFile(float scale, int which);

  // Why the last Open or AddLevel failed, naming the file at fault (the level list, a map file or a style set);
  // cleared by each of them. Also set by an Open that succeeds with a list that names no level.
  const OpenError& LastOpenError() const override { return m_open_error; }
  // The files the open levels do without (a missing name file or index table), each file once, in level order.
  std::vector<OpenError> OpenWarnings() const;

  // Adds a level (paths as given); false, with nothing added, when its map (or the display's style set) cannot be
  // opened.
  bool AddLevel(const std::string& map_file, const std::string& style_file, float scale,
                const std::string& alt_style_file);

  // The levels in list order (for the export job and tests); valid until the next Open or Close.
  const std::vector<LevelRecordPtr>& Levels() const { return m_levels; }
  uint8_t WantedVariant() const { return m_wanted_variant; }
  DisplayFlavour Flavour() const { return m_flavour; }
  const std::string& Path() const { return m_path; }
  ReaderLock& Lock() { return m_lock; }

 protected:
  // Called by AddLevel under the writer side, with the level's map open, before the level is entered as number
  // `index`: false (with `error` set) refuses the level. The data side accepts every level.
  virtual bool AttachLevel(size_t index, LevelRecord& level, OpenError& error);
  // Called under the writer side when every level has been let go of (Open of another list, Close). Not called
  // for the levels still held when the engine is destroyed.
  virtual void LevelsReleased() {}

  // The number of the level for `scale`, or Levels().size() when no map is open. The caller holds the lock.
  size_t LevelIndexFor(float scale) const;
  // The level for `scale`, or null when no map is open. The caller holds the lock.
  LevelRecord* LevelFor(float scale) const;
  // The first level's engine, or null when no map is open. The caller holds the lock.
  MapRetrievalEngine* First() const;

  // Set by readers (the variant and night-flag selections) while others draw.
  std::atomic<uint8_t> m_wanted_variant{0};

 private:
  bool IsMapOpen() const { return m_current < m_levels.size(); }
  void ReleaseLevels();
  // Runs `call` on the first level's engine under the reader side; `empty` while no map is open.
  template <class Result, class Call>
  Result ForwardToFirst(Result empty, Call call);

  FilePoolPtr m_pool;
  ReaderLock m_lock;
  DisplayFlavour m_flavour;
  std::vector<LevelRecordPtr> m_levels;
  // Position of the current level in m_levels; m_levels.size() while no map is open.
  size_t m_current = 0;
  std::string m_path;
  OpenError m_open_error;
};

using LevelMapEnginePtr = six::RefCntPtr<LevelMapEngine>;

// A new data-side level engine with a page cache of `cache_kb` KB; empty when it or its pool cannot be allocated.
LevelMapEnginePtr CreateLevelMapEngine(uint32_t cache_kb, DisplayFlavour flavour = kBuildDisplayFlavour);
