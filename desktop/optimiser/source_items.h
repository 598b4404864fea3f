// The items a network importer delivers to the optimiser's import: streets, street pieces, locked pairs and forced
// or prohibited manoeuvres, with the class table and the level rules that sort streets into the three network
// levels. The import takes them one by one (SourceNetwork::Next); the tools' importers and the tests build them.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"

// A manoeuvre: a kind (the vehicle class it concerns; 0 every vehicle) and the street ids of its steps in travel
// order [from, via..., to]. The forced and the prohibited manoeuvre are twins that differ only in their sense; the
// import keeps copies of them in its RestrictionSet.
class OptimiserValueList {
 public:
  enum class Sense { kForced, kProhibited };

  OptimiserValueList(Sense sense, int32_t kind, std::vector<int32_t> ids)
      : m_sense(sense), m_kind(kind), m_ids(std::move(ids)) {}
  static OptimiserValueList Forced(int32_t kind, std::vector<int32_t> ids) {
    return OptimiserValueList(Sense::kForced, kind, std::move(ids));
  }
  static OptimiserValueList Prohibited(int32_t kind, std::vector<int32_t> ids) {
    return OptimiserValueList(Sense::kProhibited, kind, std::move(ids));
  }

  bool IsForced() const { return m_sense == Sense::kForced; }
  bool IsProhibited() const { return m_sense == Sense::kProhibited; }
  int32_t Kind() const { return m_kind; }
  const std::vector<int32_t>& Ids() const { return m_ids; }

  friend bool operator==(const OptimiserValueList&, const OptimiserValueList&) = default;

 private:
  Sense m_sense;
  int32_t m_kind;
  std::vector<int32_t> m_ids;
};

// Direction code of a street in the source coding: 0 both ways, 1 only from A to B, 2 only from B to A.
// Attribute flags: 0 and -1 mean none.
struct SourceStreet {
  float length = 0.0f;  // metres
  GeoPoint a;
  GeoPoint b;
  int32_t street_id = 0;
  int32_t value_a = 0;  // -1 means 0
  int32_t value_b = 0;
  int32_t node_a = 0;
  int32_t node_b = 0;
  int32_t attributes = 0;
  uint16_t type = 0;
  uint16_t direction = 0;
  uint16_t level_hint = 0;
  int16_t level_mask = -1;  // -1: the level rules decide; else bit L puts the street into level L
};

struct SourceLockedPair {
  int32_t from = 0;
  int32_t to = 0;
};

// A restriction carried by a street piece: a class code and a second number (the street id of the direction entry,
// the second street id of a blocked passage). The import files both under the piece's street id and point A.
struct SourceDirectionEntry {
  int32_t code = 0;
  int32_t street_id = 0;
};
struct SourceBlockedPassage {
  int32_t first = 0;
  int32_t second = 0;
};

struct SourceStreetPiece {
  int32_t length = 0;  // metres
  int32_t node_a = 0;
  int32_t node_b = 0;
  GeoPoint a;
  GeoPoint b;
  int32_t street_id = 0;
  int32_t attributes = 0;
  int32_t direction = 0;  // source coding
  int32_t type = 0;
  std::vector<SourceDirectionEntry> directions;
  std::vector<SourceBlockedPassage> blocked;
  uint16_t level_hint = 0;
};

// Something the import does not take (a source may deliver other records); it ends a pending group of prohibited
// manoeuvres.
struct SourceOther {};

// One item. The kinds answer in this order: street, locked pair, street piece, forced, prohibited manoeuvre; a
// holder has exactly one of them.
using SourceItem = std::variant<SourceStreet, SourceLockedPair, SourceStreetPiece, OptimiserValueList, SourceOther>;

// Network class of a source type: types up to 31 are their own class; the road and ferry types map through a fixed
// table; any other type has none (-1).
int NetworkClassOfType(int type);

// Whether an element belongs to network level `level` (0 to 2). A mask other than -1 decides alone (bit `level`);
// otherwise the level rules apply: level 0 takes everything, levels 1 and 2 take every nonzero hint, the road
// types 1010-1060 (level 1) or 1010-1030 (level 2) with hint 0, and the ferries 1410 and 1420. Type 1091 belongs to
// no level by rule.
bool BelongsToLevel(int level, int hint, int type, int mask);

constexpr int kNetworkLevels = 3;
