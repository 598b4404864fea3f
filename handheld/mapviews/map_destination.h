// The destination the user picked on the map: one record for the whole process. The map window writes it when a
// point is picked; the navigation controllers and entry pages read it and clear its set flag. Both sides run on the
// user-interface thread; the lock is there for a reader on another thread.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/counted_lock.h"
#include "routing/access/position_query.h"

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

  // The process-wide record, made on first use and kept until exit.
  static MapDestination& Instance();
};
