// The GPS records: the fix a receiver emits for every complete cycle of sentences, and the matched position (the
// fix followed by the map matcher's fields) that the GPS component emits to its listeners (guidance, the onboard
// server, the map views). The routing module does not read these records: it takes a MatchedPosition
// (routing/access/position_query.h), which the onboard server fills from them. Plain values, copied whole; no code
// depends on their byte sizes.
#pragma once

#include <cstdint>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "handheld/frame/gps_reading.h"

struct GpsFix {
  float longitude = 0.0f;  // degrees, east positive
  float latitude = 0.0f;   // degrees, north positive
  uint16_t position_flag = kFieldAbsent;  // 0 when both coordinates were present and valid
  uint16_t reserved_flag = kFieldAbsent;
  uint16_t satellites = kFieldAbsent;
  int16_t course = 0;  // degrees after the receiver description's scaling
  uint16_t course_flag = kFieldAbsent;
  int16_t speed = 0;  // after the description's scaling (km/h for the shipped descriptions)
  uint16_t speed_flag = kFieldAbsent;
  float hdop = kHdopAbsent;
  uint32_t utc_time = 0;  // seconds since 1970-01-01 (local date joined to the sentence's time of day); 0 absent
  uint32_t tick = 0;      // GetTickCount when the cycle was parsed (wraps after 49.7 days)

  // The cleared fix: coordinates, time and tick 0, flags and satellites absent, course and speed 0, hdop -3.
  void Clear() { *this = GpsFix(); }
  bool HasPosition() const { return position_flag == 0; }
  // What the screens show of the fix.
  GpsReading Reading() const { return GpsReading{longitude, latitude, satellites, hdop, utc_time}; }
};

// The matched position. Before the first match: a cleared fix, zero points, ids -1, direction and speed 0, off
// the street.
struct GpsData {
  GpsFix fix;
  GeoPoint matched;    // the point on the street, or the fix position when unmatched
  GeoPoint segment_a;  // the matched segment's ends in the direction of travel; zero when unmatched
  GeoPoint segment_b;
  int32_t segment_id = -1;  // map object id of the matched street piece
  int32_t segment_id_copy = -1;
  int16_t direction = 0;  // degrees, 0 north, clockwise
  int16_t speed = 0;
  uint8_t on_street = 0;

  void Clear() { *this = GpsData(); }
};
