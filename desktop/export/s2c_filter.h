// What the export hands the road network optimiser: a filter that translates base-map element ids into the
// extract's level-0 object numbers through the extract's S2C table (ids the table lacks are not taken), and the
// auxiliary object that carries the base map's level-0 engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "desktop/optimiser/optimiser_job.h"
#include "foundation/fsr_reader.h"

class MapRetrievalEngine;

// Looks an object key of the base map up in an S2C table (key u32, position number u32).
class S2CTable {
 public:
  // Opens the table on a private pool of 2048 KB; false when it does not open or is not an S2C table.
  bool Open(const std::string& path);
  // The extract's number of the base key; false when the table does not hold it.
  bool Lookup(uint32_t key, uint32_t& number) const;

 private:
  std::unique_ptr<FsrFile> m_table;
};

class S2CIdFilter final : public IdFilter {
 public:
  bool Open(const std::string& path) { return m_table.Open(path); }
  // The extract's number with `accepted` 1, or -1 with `accepted` 0 for an id the table does not hold.
  uint32_t Filter(uint32_t id, bool* accepted) override;

 private:
  S2CTable m_table;
};

// Holds the base map's level-0 engine as a plain pointer, and the base's level engine through which the map sets the
// optimiser opens find their positions. No map set opened with a clone outlives the export.
class BaseMapAuxObject final : public AuxObject {
 public:
  BaseMapAuxObject(MapRetrievalEngine* level_zero, EngineHandle engine)
      : m_level_zero(level_zero), m_engine(std::move(engine)) {}
  std::unique_ptr<AuxObject> Clone() const override {
    return std::make_unique<BaseMapAuxObject>(m_level_zero, m_engine);
  }
  EngineHandle Engine() const override { return m_engine; }
  MapRetrievalEngine* LevelZero() const { return m_level_zero; }

 private:
  MapRetrievalEngine* m_level_zero;
  EngineHandle m_engine;
};
