// The link from a map set to the source map's engine: translates optimised link identifiers to source ones, and
// answers a link's street geometry, from which the network files compute crossing positions. One link serves every
// level of a map set; the store holds it counted. Tests give a table-driven link instead of an engine.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "foundation/refcnt.h"

// A street geometry: points in degrees, (x longitude, y latitude), in stored order.
using EnginePoints = std::vector<std::pair<float, float>>;

// The first and the last point of a street geometry: all that crossing positions are made of.
struct EngineEnds {
  std::pair<float, float> front;
  std::pair<float, float> back;
};

class EngineLink {
 public:
  virtual ~EngineLink() = default;
  // The source map's identifier of a link identifier (optimised identifiers are expanded through the store's id
  // tables; others come back unchanged).
  virtual int32_t TranslateId(int32_t id) = 0;
  // A source map is there to ask.
  virtual bool IsAvailable() = 0;
  // Fills `points` with the geometry of the source object `id`; false (and `points` empty) when there is none.
  virtual bool Geometry(int32_t id, EnginePoints& points) = 0;
  // The ends of the geometry of the source object `id` when it has at least two points; false otherwise. By
  // default taken from Geometry.
  virtual bool Ends(int32_t id, EngineEnds& ends);
  // The source identifiers an optimised link identifier stands for, from the crossing the link leaves onwards;
  // empty for an identifier that is not optimised or when the link cannot tell.
  virtual std::vector<int32_t> Chain(int32_t /*id*/) { return {}; }
};

// Shared by the store and every level, which may be read from several threads: counted atomically.
using EngineLinkPtr = six::RefCntPtr<EngineLink>;

// The link over a retrieval engine. The translation is the store's, handed in as a function so that the link
// does not depend on the store that owns it.
class RetrievalEngineLink final : public EngineLink {
 public:
  using Translation = std::function<int32_t(int32_t)>;
  using ChainReader = std::function<std::vector<int32_t>(int32_t)>;

  RetrievalEngineLink(six::IntfPtr<RetrievalEngine::IRetrievalEngine> engine, Translation translation,
                      ChainReader chain = {});

  // The translation and the chain of an identifier are kept while the link lives, like the ends: the store's id
  // tables do not change while it is open, and each crossing of a piece asks for the same identifier again.
  int32_t TranslateId(int32_t id) override;
  // An engine was given and it reports an open map.
  bool IsAvailable() override;
  // The shape points of the engine's object with key `id`.
  bool Geometry(int32_t id, EnginePoints& points) override;
  // The ends read from the engine once per identifier and kept while the link lives: every crossing of a street
  // piece, on every level, asks for the same piece, and the engine finds and decodes the object each time.
  bool Ends(int32_t id, EngineEnds& ends) override;
  std::vector<int32_t> Chain(int32_t id) override;

 private:
  // Ends() for identifiers without usable geometry are kept too, with `usable` false.
  struct KeptEnds {
    EngineEnds ends;
    bool usable = false;
  };

  six::IntfPtr<RetrievalEngine::IRetrievalEngine> m_engine;
  Translation m_translation;
  ChainReader m_chain;
  // Several threads may compute positions through one link; the lock guards the three kept tables.
  std::mutex m_ends_lock;
  std::unordered_map<int32_t, KeptEnds> m_ends;
  std::unordered_map<int32_t, int32_t> m_translations;
  std::unordered_map<int32_t, std::vector<int32_t>> m_chains;
};
