/*
 * Takes, clears and tests the destination picked on the map, each operation under the struct's own
 * lock, so that a locked reader sees flags and texts that match.
 */
#include "handheld/mapviews/map_destination.h"

void MapDestination::Clear() {
  CountedLockGuard guard(lock);
  set = 0;
  has_street = 0;
  route_point = nullptr;
  city.clear();
  street.clear();
  third.clear();
}

void MapDestination::Take(const MapPick& pick) {
  CountedLockGuard guard(lock);
  route_point = pick.route_point;
  street = pick.street;
  city = pick.city;
  has_street = pick.street.empty() ? 0 : 1;
  set = 1;
}

bool MapDestination::IsSet() {
  CountedLockGuard guard(lock);
  return set != 0;
}

void MapDestination::ClearSetFlag() {
  CountedLockGuard guard(lock);
  set = 0;
}
