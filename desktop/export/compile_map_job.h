// One level of an extract: turns a selection (rectangle, area, postal code or region) of one base-map level into a
// MapCompiler selection, sets up the level's spatial index writer over the selection's bounds and compiles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "BasicComp/RetrievalEngine/Code/map_units.h"

class ClipRegion;
class IExtendedProgressConsumer;
class IndexEntryFilter;
class MapRetrievalEngine;

struct CompileRequest {
  MapRetrievalEngine* engine = nullptr;
  DegreeRect rect;                  // rectangle selections only
  std::string path;                 // the level's folder and base name, without extension
  int32_t area_id = 0;              // 0: none
  const ClipRegion* region = nullptr;
  const std::string* postal_code = nullptr;
  bool first_level = false;        // level 0: collect the countries and write Countries.fsr
  uint16_t country_filter = 0;     // 0: none
  bool not_first = false;          // coarser levels: no lookup tables (no S2C) from the finalisation
};

class CompileMapJob {
 public:
  CompileMapJob() = default;

  void SetTypeFilter(std::shared_ptr<const IndexEntryFilter> filter) { m_filter = std::move(filter); }
  void SetProgress(IExtendedProgressConsumer* progress) { m_progress = progress; }

  bool RunForRect(MapRetrievalEngine* engine, const DegreeRect& rect, const std::string& path, bool first_level,
                  uint16_t country_filter, bool not_first);
  bool RunForArea(MapRetrievalEngine* engine, int32_t area_id, const std::string& path, bool first_level);
  bool RunForPostalCode(MapRetrievalEngine* engine, const std::string& postal_code, const std::string& path,
                        bool first_level);
  bool RunForRegion(MapRetrievalEngine* engine, const ClipRegion* region, const std::string& path, bool first_level,
                    uint16_t country_filter, bool not_first);
  // True when the level was compiled and its files written; false when the selection failed, the compile was
  // cancelled or the level's files could not be written (FailureText says which).
  bool Run(const CompileRequest& request);

  // The bounds of the last selection, in degrees.
  const DegreeRect& Bounds() const { return m_bounds; }
  // Objects compiled into the last level.
  uint32_t CompiledCount() const { return m_compiled; }
  const std::string& FailureText() const { return m_failure; }
  bool WasCancelled() const { return m_cancelled; }

 private:
  std::shared_ptr<const IndexEntryFilter> m_filter;
  IExtendedProgressConsumer* m_progress = nullptr;
  DegreeRect m_bounds;
  uint32_t m_compiled = 0;
  bool m_cancelled = false;
  std::string m_failure;
};
