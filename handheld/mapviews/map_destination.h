// The destination the user picked on the map. The map window hands each pick to its owner page (MapPick, through
// MapWindowListener); the page's controller keeps the MapDestination, and its pages and dialogs reach it through the
// controller: the entry pages and the destination lists write it, the controllers read it and clear its set flag.
// Everything runs on the user-interface thread; the lock is there for a reader on another thread.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/counted_lock.h"
#include "routing/access/position_query.h"

// What one pick on the map yields.
struct MapPick {
  PositionQueryPtr route_point;
  std::wstring city;
  std::wstring street;
};

struct MapDestination {
  uint8_t set = 0;
  uint8_t has_street = 0;
  PositionQueryPtr route_point;
  std::wstring city;
  std::wstring street;
  // A third text the map window leaves alone; the entry pages use it.
  std::wstring third;
  CountedLock lock;

  // Clears everything but the lock.
  void Clear();
  // Takes a pick and sets the set flag; a pick without a street clears the has-street flag an earlier pick may have
  // set. The third text stays.
  void Take(const MapPick& pick);
  bool IsSet();
  void ClearSetFlag();
};
