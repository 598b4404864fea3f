// The compile source over an opened map: what the map compiler, the spatial index writer and the level
// finalisation read when an export compiles a new map from a base map. Entries, objects and records come from the
// engine's spatial index and object file, names from its name file, lookups from its index tables (absent while
// the map has none).
//
// Each call takes the engine's reader lock; walks keep their own counts of the files and pages they stand on.
// Objects come from the calling thread's object pool: use a walk on the thread that made it.
#pragma once

#include <memory>
#include <string>

#include "BasicComp/RetrievalEngine/Code/compile_source.h"
#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"

class EngineCompileSource : public CompileSource {
 public:
  // The engine must outlive the source and every walk made from it.
  explicit EngineCompileSource(MapRetrievalEngine& engine) : m_engine(engine) {}

  bool GetBounds(DegreeRect& bounds) override;
  bool HasIndexData() override;
  bool HasNameIndex() override;

  std::unique_ptr<SourceWalk> QueryRect(const IntRect& rect) override;
  std::unique_ptr<SourceWalk> QueryRegion(const ClipRegion& region) override;
  std::unique_ptr<SourceWalk> QueryArea(const IntRect& rect, int32_t area_id) override;
  std::unique_ptr<SourceWalk> QueryPostalCode(const IntRect& rect, const PostalCode& code) override;

  bool GetObject(uint32_t id, SourceObject& object) override;
  std::string GetName(uint32_t name_ref, bool record_form) override;

  int32_t GetAreaId(uint32_t id) override;
  bool GetPostalCode(uint32_t id, PostalCode& code) override;
  uint16_t GetCountry(uint32_t id) override;
  bool GetHouseNumbers(uint32_t id, SourceHouseNumbers& numbers) override;
  bool GetEntryPoint(uint32_t id, float& x, float& y) override;

  int32_t GetParentArea(int32_t area_id, int level) override;
  bool GetAreaBounds(int32_t area_id, DegreeRect& bounds) override;
  bool GetBoundsByName(const std::string& text, int kind, DegreeRect& bounds) override;

  bool GetCountryName(uint16_t country, int language, SourceCountryName& name) override;

 private:
  MapRetrievalEngine& m_engine;
};
