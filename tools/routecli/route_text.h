// What routecli writes besides its plain lines: the turn at a route item's start and the GeoJSON of a route.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"

namespace routecli {

// The change of heading in whole degrees where `next` begins after `previous`: the flat bearing of next's first
// segment minus that of previous's last segment, in -179..180 (180 for a turn back), positive to the right. 0 when
// either shape has no segment of non-zero length at that end.
int TurnDegrees(const std::vector<GeoPoint>& previous, const std::vector<GeoPoint>& next);

// One route item as written to GeoJSON.
struct GeoJsonItem {
  std::vector<GeoPoint> shape;
  int32_t link = -1;
  std::string name;  // UTF-8
  std::string ref;   // UTF-8
  int32_t length_m = 0;
  int32_t time_s = 0;
  int turn_deg = 0;
};

// A FeatureCollection: the located start as a Point (property "role": "start"), one LineString per item
// (properties item, link, name, ref, length_m, time_s, turn_deg), then the located destination as a Point
// ("role": "destination"); so its first coordinate is the start and its last the destination. Coordinates with
// seven decimals. An item with fewer than two points is written with its one point twice (a LineString needs two).
std::string RouteGeoJson(GeoPoint start, const std::vector<GeoJsonItem>& items, GeoPoint destination);

// `text` as the body of a JSON string (quotes, backslashes and control characters escaped).
std::string JsonEscaped(const std::string& text);

}  // namespace routecli
