// What the screens show of a receiver's fix: its position, satellites, HDOP and time. The GPS state with its
// indicator and dialog (handheld/toolkit/gps_status.h) take nothing else; the fixes of the GPS records
// (handheld/positioning/gps_data.h) give theirs with GpsFix::Reading. A plain value, copied whole.
#pragma once

#include <cstdint>

// hdop's special values: the user interface derives its GPS state from hdop alone.
constexpr float kHdopAbsent = -3.0f;      // no hdop in the cycle
constexpr float kHdopNoData = -2.0f;      // no data from the receiver
constexpr float kHdopInvalidFix = -1.0f;  // the receiver reports no valid fix
// A 16-bit field or flag the receiver did not give.
constexpr uint16_t kFieldAbsent = 0xFFFF;

// The defaults are those of a cleared fix.
struct GpsReading {
  float longitude = 0.0f;  // degrees, east positive
  float latitude = 0.0f;   // degrees, north positive
  uint16_t satellites = kFieldAbsent;
  float hdop = kHdopAbsent;
  uint32_t utc_time = 0;  // seconds since 1970-01-01; 0 absent
};
