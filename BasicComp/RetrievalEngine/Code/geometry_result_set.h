// The result sets of the engine's name-grouped queries: they hand out geometry objects (GeoMolecule) one at a
// time, each street once. SpatialResultSet walks the objects of the query rectangle and makes a molecule of every
// name component (maps of index stage below 15); NameListResultSet evaluates the query into named candidates,
// orders them by filter text, distance and name, and hands them out in that order (stage 15 and above). Both share
// a visit-mark table with their crawler: once a street is gathered under a component, its other objects are
// skipped. The per-map engine makes them (MakeGeometryResultSet) and keeps the NameListCandidateStore.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"
#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "BasicComp/RetrievalEngine/Code/object_filter.h"
#include "BasicComp/RetrievalEngine/Code/query_spec.h"
#include "BasicComp/RetrievalEngine/Code/rte_crawler.h"

class OpenedMap;

// The index stage from which a map's queries use the name-list kind.
constexpr int32_t kNameListIndexStage = 15;

// One name component of a hit of the name-list evaluation.
struct NameListCandidate {
  std::string text;
  uint32_t cookie = 0;
  int16_t type_code = 0;  // the entry's type code, signed
  // The number of '/' in front of the component in the stored name text: the crawler, the id word and the
  // molecule's name all count components so.
  int16_t component = 0;
  bool later = false;      // not the first component of the stored text
  GeoPoint position;       // centre of the object's box, degrees
  float distance = -1.0f;  // metres; -1 when not computed
};

// What the name-list evaluation of the last query found, kept by the engine so that the next query over the same
// region reuses it. Guarded by its own mutex: queries run concurrently under the engine's reader lock.
class NameListCandidateStore {
 public:
  // Forgets the candidates (the map was closed or replaced).
  void Clear();

 private:
  friend class NameListResultSet;
  friend void EvaluateNameListQuery(OpenedMap& map, NameListCandidateStore& store,
                                    const QuerySpec& query);
  friend void AddCandidate(OpenedMap& map, NameListCandidateStore& store, const uint8_t* entry,
                           uint32_t cookie, GeoPoint position);

  // Whether the candidates were evaluated for exactly what `query` asks of the evaluation (everything but the
  // filter text and the options, which only the ordering reads).
  bool Matches(const QuerySpec& query) const;

  std::mutex m_mutex;
  bool m_evaluated = false;
  QuerySpec m_query;  // the evaluated request (filter text and options not used)
  std::vector<NameListCandidate> m_candidates;
  uint32_t m_smallest = 0xFFFFFFFF;
  uint32_t m_largest = 0;
};

// Fills `store` with the named hits of `query` (rectangle, radius, area ids, place, or the corridor along the
// polyline). Takes no lock: the caller holds the engine's reader lock and the store's mutex.
void EvaluateNameListQuery(OpenedMap& map, NameListCandidateStore& store, const QuerySpec& query);
// Splits the stored name of the hit with index entry `entry` into candidates, one per non-empty component (up to
// component 15: an id word has four bits for it).
void AddCandidate(OpenedMap& map, NameListCandidateStore& store, const uint8_t* entry, uint32_t cookie,
                  GeoPoint position);
// Whether `name` begins with `pattern`, both compared as name search keys (name_search_key.h: upper case, accents
// dropped, AE OE UE SS read as A O U S), so that "MUELLER" matches "Müller" and "STRASSE" "Straße". An empty
// pattern matches.
bool NameStartsWith(const std::string& name, const std::string& pattern);

// What both kinds share: the current molecule, the engine's opened map, the visit marks and the crawler over them.
class GeometryResultSet : public ResultSet {
 public:
  GeometryResultSet(OpenedMap& map, MoleculeSource& molecules);
  GeometryResultSet(const GeometryResultSet&) = delete;
  GeometryResultSet& operator=(const GeometryResultSet&) = delete;

  // Takes the engine's reader lock for the step. A set whose map has been closed since it was made ends.
  bool Next() override;
  GeoMoleculePtr Current() override { return m_current; }
  bool IsValid() override { return static_cast<bool>(m_current); }
  const VisitMarks& Marks() const { return m_marks; }

 protected:
  // One step without locking; the query core calls it inside the engine's lock.
  virtual bool Step() = 0;
  // A new molecule of `cookie`'s component `component` named `name`, made current; its members are the crawl's
  // when `crawl` (CrawlError when the crawl fails), else gathered on first use.
  void HandOut(uint32_t cookie, int32_t component, const std::string& name, bool crawl, int32_t area_filter);
  void Finish() { m_current.Reset(); }

  OpenedMap& m_map;
  MoleculeSource& m_molecules;
  uint64_t m_map_generation;
  GeoMoleculePtr m_current;
  VisitMarks m_marks;
  RTECrawler m_crawler;
};

class SpatialResultSet final : public GeometryResultSet {
 public:
  SpatialResultSet(OpenedMap& map, MoleculeSource& molecules, const QuerySpec& query);
  // Clears the visit marks and moves onto the first molecule.
  bool Reset();

 protected:
  bool Step() override;

 private:
  struct Piece {
    int32_t component;
    std::string text;
  };

  FilteredObjectQuery m_cursor;
  bool m_started = false;
  uint32_t m_cookie = 0;  // of the cursor's current hit
  // The components of the current hit, each name once.
  std::vector<Piece> m_pending;
  size_t m_next_piece = 0;
};

class NameListResultSet final : public GeometryResultSet {
 public:
  NameListResultSet(OpenedMap& map, MoleculeSource& molecules);
  // Evaluates `query` into `store` unless the store holds its candidates already, orders them and moves onto the
  // first molecule.
  bool Reset(const QuerySpec& query, NameListCandidateStore& store);

 protected:
  bool Step() override;

 private:
  // Groups kept sorted so that the candidate to hand out next is at the back.
  std::vector<NameListCandidate> m_group_a;
  std::vector<NameListCandidate> m_group_b;
};

// The query core: a spatial or a name-list result set (by the engine's index stage) standing on its first
// molecule. Empty when it cannot be allocated. The caller holds the engine's reader lock.
ResultSetPtr MakeGeometryResultSet(OpenedMap& map, MoleculeSource& molecules,
                                   NameListCandidateStore& store, const QuerySpec& query);
