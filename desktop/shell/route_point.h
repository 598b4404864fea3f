// The route point record of the export tool: made by the place search and by a pick on the map, owned by a row of
// the route list, ordered and edited by the route panel, walked leg by leg by the route corridor and written into a
// route extract's data.ini. Passed by value and copied whole.
#pragma once

#include <cstdint>
#include <string>

struct RoutePoint {
  // The radius a new point gets and the limits its row's radius edit keeps it in, whole kilometres.
  static constexpr int32_t kDefaultRadiusKm = 10;
  static constexpr int32_t kMinimumRadiusKm = 3;
  static constexpr int32_t kMaximumRadiusKm = 250;

  // Identifying numbers of the place the point was made from; carried along, never read by the route code.
  uint32_t place[3] = {0, 0, 0};
  // Set for a point picked on the map: data.ini marks such a point as user-defined.
  uint8_t user_defined = 0;
  // The eight texts, in the order the destination strings and the list rows name them. `town` is the point's name in
  // the progress text; `state` and `spare` are carried only.
  std::string state;
  std::string town;  // area level 2
  std::string town_name;
  std::string district;
  std::string street;  // or the name of the place found
  std::string postal_code;
  std::string house_number;
  std::string spare;
  float longitude = 0.0f;
  float latitude = 0.0f;
  uint32_t carried = 0;
  int32_t radius_km = kDefaultRadiusKm;
  int32_t radius_min_km = kMinimumRadiusKm;
  int32_t radius_max_km = kMaximumRadiusKm;
  // The leg that ends at this point: metres and seconds, -1 while not calculated; the first point never gets one.
  int32_t leg_length = 0;
  int32_t leg_time = 0;

  bool operator==(const RoutePoint&) const = default;
};
