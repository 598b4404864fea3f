// A vehicle matched in the middle of a route item's first segment, heading along it: the position the server tests
// hand the route requests that start from the vehicle.
#pragma once

#include <cmath>
#include <cstdint>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "handheld/positioning/gps_data.h"
#include "routing/network/network_types.h"

inline GpsData VehicleOnItem(const RouteItem& item) {
  GpsData vehicle;
  vehicle.Clear();
  vehicle.segment_a = item.shape[0];
  vehicle.segment_b = item.shape[1];
  vehicle.matched = item.shape[0] + (item.shape[1] - item.shape[0]) * 0.5f;
  vehicle.segment_id = item.link_id;
  vehicle.direction = static_cast<int16_t>(std::lround(FlatBearing(item.shape[0], item.shape[1])) % 360);
  return vehicle;
}
