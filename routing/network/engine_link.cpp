// The engine link over a retrieval engine: identifier translation through the store, geometry from the engine.
#include "routing/network/engine_link.h"

// Answers identifier and geometry questions from the given functions and the engine, and remembers
// part of the answers. TranslateId, Chain and the engine-backed Ends look in their own table under
// one mutex, release it for the slow call and take it again to insert. Two threads may therefore
// work out the same answer, and emplace keeps the first. This base version of Ends leaves `ends`
// untouched when it fails.
bool EngineLink::Ends(int32_t id, EngineEnds& ends) {
  EnginePoints points;
  if (!Geometry(id, points) || points.size() < 2) return false;
  ends = EngineEnds{points.front(), points.back()};
  return true;
}

RetrievalEngineLink::RetrievalEngineLink(six::IntfPtr<RetrievalEngine::IRetrievalEngine> engine,
                                         Translation translation, ChainReader chain)
    : m_engine(std::move(engine)), m_translation(std::move(translation)), m_chain(std::move(chain)) {}

int32_t RetrievalEngineLink::TranslateId(int32_t id) {
  if (!m_translation) return id;
  {
    std::lock_guard guard(m_ends_lock);
    const auto kept = m_translations.find(id);
    if (kept != m_translations.end()) return kept->second;
  }
  // Runs without the lock: std::mutex is not recursive, so a function that came back into this
  // link would otherwise deadlock.
  const int32_t translated = m_translation(id);
  std::lock_guard guard(m_ends_lock);
  m_translations.emplace(id, translated);
  return translated;
}

std::vector<int32_t> RetrievalEngineLink::Chain(int32_t id) {
  if (!m_chain) return {};
  {
    std::lock_guard guard(m_ends_lock);
    const auto kept = m_chains.find(id);
    if (kept != m_chains.end()) return kept->second;
  }
  std::vector<int32_t> chain = m_chain(id);
  std::lock_guard guard(m_ends_lock);
  m_chains.emplace(id, chain);
  return chain;
}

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
  // A failed read may leave points behind; clearing them keeps the promise that false comes with
  // an empty vector.
  if (!object->ShapePoints(points)) {
    points.clear();
    return false;
  }
  return true;
}

bool RetrievalEngineLink::Ends(int32_t id, EngineEnds& ends) {
  {
    std::lock_guard guard(m_ends_lock);
    const auto kept = m_ends.find(id);
    if (kept != m_ends.end()) {
      ends = kept->second.ends;
      return kept->second.usable;
    }
  }
  RetrievalEngine::IRetrievalEngine* engine = m_engine.Get();
  if (engine == nullptr) return false;
  // Only the two ends are read, without making the object (the same points ShapePoints gives).
  ObjectEnds read;
  // A missing object is not kept: the engine may not have the map open yet.
  if (!engine->GetObjectEndsByKey(id, read)) return false;
  // An object with fewer than two points is kept with these defaults, so later requests skip the
  // engine. `ends` then receives zero coordinates, and only the false result tells them from a
  // real position.
  KeptEnds found;
  if (read.count >= 2) {
    found.ends = EngineEnds{{read.first_x, read.first_y}, {read.last_x, read.last_y}};
    found.usable = true;
  }
  std::lock_guard guard(m_ends_lock);
  m_ends.emplace(id, found);
  ends = found.ends;
  return found.usable;
}
