// Filing of manoeuvres in the restriction set.
#include "desktop/optimiser/restriction_set.h"

bool RestrictionSet::AddForced(int32_t class_code, const std::vector<int32_t>& travel_ids) {
  return File(m_forced, class_code, travel_ids);
}

bool RestrictionSet::AddExtendedProhibition(int32_t class_code, const std::vector<int32_t>& travel_ids) {
  return File(m_extended, class_code, travel_ids);
}

bool RestrictionSet::File(std::multimap<int32_t, ManoeuvreEntry>& map, int32_t class_code,
                          const std::vector<int32_t>& travel_ids) {
  if (travel_ids.size() < 2) return false;
  ManoeuvreEntry entry;
  entry.class_code = class_code;
  // Travel ids 10, 20, 30 are stored as 30, 20, 10 and filed under 30. Several manoeuvres may end
  // in the same street, and the multimap keeps them all.
  entry.reversed_ids.assign(travel_ids.rbegin(), travel_ids.rend());
  map.emplace(entry.reversed_ids.front(), std::move(entry));
  return true;
}

// Nothing is compared, so an entry held by both sets is there twice afterwards. Under an equal key
// the added entries follow those already present.
void RestrictionSet::Merge(const RestrictionSet& other) {
  m_extended.insert(other.m_extended.begin(), other.m_extended.end());
  m_turn_pairs.insert(other.m_turn_pairs.begin(), other.m_turn_pairs.end());
  m_forced.insert(other.m_forced.begin(), other.m_forced.end());
  m_directions.insert(other.m_directions.begin(), other.m_directions.end());
  m_blocked.insert(other.m_blocked.begin(), other.m_blocked.end());
}
