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

MapDestination& MapDestination::Instance() {
  static MapDestination destination;
  return destination;
}
