// The traffic messages' view of the handheld map engine: country names from its country table, the points of the
// object of a key, and its object query over a rectangle. The engine must outlive the access (the onboard server,
// or the tool that opened it, holds both).
#pragma once

#include <string>

#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "handheld/traffic/tmc_manager.h"
#include "handheld/traffic/tmc_map_access.h"

namespace traffic {

class EngineMapAccess : public TmcMapAccess {
 public:
  explicit EngineMapAccess(RetrievalEngine::IRetrievalEngine& engine) : m_engine(engine) {}
  std::u16string CountryName(uint16_t country, uint16_t language) override;
  bool ObjectPoints(int32_t key, std::vector<std::pair<float, float>>& points) override;
  void QueryObjects(float x1, float y1, float x2, float y2, int32_t type_low, int32_t type_end,
                    const std::function<void(uint32_t identifier, uint32_t attributes)>& found) override;

 private:
  RetrievalEngine::IRetrievalEngine& m_engine;
};

// The manager's OpenTables over an engine: the tables share the engine's file pool (and so its cache budget), and
// the messages reach the map through an EngineMapAccess.
bool OpenTablesWithEngine(TmcManager& manager, const std::u16string& mount_directory,
                          const std::u16string& data_directory, RetrievalEngine::IRetrievalEngine& engine,
                          int language);

}  // namespace traffic
