// The turn and manoeuvre restrictions of a network being built: the import (and the clip) collect them by street
// id, the crossing writer places them into the crossings where their streets meet.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"

// A forced or extended prohibited manoeuvre: its class code and the street ids of its steps in reverse travel order
// (the last step first). It is filed under its first id here, the street where the manoeuvre ends: at the crossing
// where that street meets the previous one, step 0 is the leaving link and step 1 the arriving one.
struct ManoeuvreEntry {
  int32_t class_code = 0;
  std::vector<int32_t> reversed_ids;
  friend bool operator==(const ManoeuvreEntry&, const ManoeuvreEntry&) = default;
};

// A blocked passage or a direction restriction of a street, recorded at the crossing at `position`.
struct PassageEntry {
  int32_t street_id = 0;
  int32_t class_code = 0;
  int32_t direction_code = 0;
  GeoPoint position;
};

class RestrictionSet {
 public:
  // Files a manoeuvre given in travel order under its last id. A list with fewer than two ids cannot be placed at a
  // crossing and is not filed (false).
  bool AddForced(int32_t class_code, const std::vector<int32_t>& travel_ids);
  bool AddExtendedProhibition(int32_t class_code, const std::vector<int32_t>& travel_ids);
  void AddTurnPair(int32_t from, int32_t to) { m_turn_pairs.emplace(from, to); }
  void AddDirection(int32_t key_street_id, const PassageEntry& entry) { m_directions.emplace(key_street_id, entry); }
  void AddBlockedPassage(int32_t key_street_id, const PassageEntry& entry) { m_blocked.emplace(key_street_id, entry); }
  // Adds every entry of `other`, as filed there.
  void Merge(const RestrictionSet& other);

  const std::multimap<int32_t, ManoeuvreEntry>& ExtendedProhibitions() const { return m_extended; }
  const std::multimap<int32_t, int32_t>& TurnPairs() const { return m_turn_pairs; }
  const std::multimap<int32_t, ManoeuvreEntry>& Forced() const { return m_forced; }
  const std::multimap<int32_t, PassageEntry>& Directions() const { return m_directions; }
  const std::multimap<int32_t, PassageEntry>& BlockedPassages() const { return m_blocked; }

 private:
  static bool File(std::multimap<int32_t, ManoeuvreEntry>& map, int32_t class_code,
                   const std::vector<int32_t>& travel_ids);

  std::multimap<int32_t, ManoeuvreEntry> m_extended;
  std::multimap<int32_t, int32_t> m_turn_pairs;
  std::multimap<int32_t, ManoeuvreEntry> m_forced;
  std::multimap<int32_t, PassageEntry> m_directions;
  std::multimap<int32_t, PassageEntry> m_blocked;
};
