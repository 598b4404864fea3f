// The engine link over a retrieval engine: identifier translation through the store, geometry from the engine.
#include "routing/network/engine_link.h"

RetrievalEngineLink::RetrievalEngineLink(six::IntfPtr<RetrievalEngine::IRetrievalEngine> engine,
                                         Translation translation, ChainReader chain)
    : m_engine(std::move(engine)), m_translation(std::move(translation)), m_chain(std::move(chain)) {}

int32_t RetrievalEngineLink::TranslateId(int32_t id) { return m_translation ? m_translation(id) : id; }

std::vector<int32_t> RetrievalEngineLink::Chain(int32_t id) { return m_chain ? m_chain(id) : std::vector<int32_t>{}; }

bool RetrievalEngineLink::IsAvailable() {
  RetrievalEngine::IRetrievalEngine* engine = m_engine.Get();
  return engine != nullptr && engine->IsOpen();
}

bool RetrievalEngineLink::Geometry(int32_t id, EnginePoints& points) {
  points.clear();
  RetrievalEngine::IRetrievalEngine* engine = m_engine.Get();
  if (engine == nullptr) return false;
  const MapObjectHandlePtr object = engine->GetObjectByKey(id);
  if (!object) return false;
  if (!object->ShapePoints(points)) {
    points.clear();
    return false;
  }
  return true;
}
