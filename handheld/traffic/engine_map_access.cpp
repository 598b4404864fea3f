// The traffic messages' view of the map engine.

#include "handheld/traffic/engine_map_access.h"

#include "platform/kernel/codepage.h"

namespace traffic {

// Answers the traffic code's questions about the map by forwarding them to the engine and turning
// its records, objects and iterators into strings, point lists and callbacks. A missing record or
// object becomes an empty name or false, so callers see no engine handles. The adapter keeps no
// state besides the engine reference.
std::u16string EngineMapAccess::CountryName(uint16_t country, uint16_t language) {
  const auto record = m_engine.GetCountryRecord(country, language);
  if (!record) return std::u16string();
  return platform::Cp1252ToUtf16(record->Name());
}

bool EngineMapAccess::ObjectPoints(int32_t key, std::vector<std::pair<float, float>>& points) {
  // Cleared before the lookup, so a key without an object leaves no points of an earlier call
  // behind.
  points.clear();
  const auto object = m_engine.GetObjectByKey(key);
  return object && object->ShapePoints(points);
}

void EngineMapAccess::QueryObjects(float x1, float y1, float x2, float y2, int32_t type_low, int32_t type_end,
                                   const std::function<void(uint32_t, uint32_t)>& found) {
  DegreeRect rect;
  rect.x1 = x1;
  rect.y1 = y1;
  rect.x2 = x2;
  rect.y2 = y2;
  // A null iterator counts as no hits, and found is then not called.
  for (auto it = m_engine.QueryObjects(rect, type_low, type_end); it && it->IsValid(); it->Next()) {
    found(it->CurrentId(), it->AttributeWord());
  }
}

bool OpenTablesWithEngine(TmcManager& manager, const std::u16string& mount_directory,
                          const std::u16string& data_directory, RetrievalEngine::IRetrievalEngine& engine,
                          int language) {
  return manager.OpenTables(mount_directory, data_directory, engine.GetFilePool(),
                            std::make_shared<EngineMapAccess>(engine), language);
}

}  // namespace traffic
