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
  entry.reversed_ids.assign(travel_ids.rbegin(), travel_ids.rend());
  map.emplace(entry.reversed_ids.front(), std::move(entry));
  return true;
}
