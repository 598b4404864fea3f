// Seeded start and destination pairs for route tests, the route benchmark and `routecli batch`: each point lies at
// the middle of a street piece (a level-0 object of the street types) and carries that piece's object id, which is
// the routing network's element id. The same seed over the same map gives the same pairs on every host: the draw
// uses only the 32-bit Mersenne twister's raw output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "BasicComp/RetrievalEngine/Code/map_types.h"
#include "BasicComp/RetrievalEngine/Code/map_units.h"

namespace routecli {

// A point in degrees on a street piece.
struct StreetPoint {
  double lon = 0.0;
  double lat = 0.0;
  uint32_t element = 0;  // the piece's object id; 0 for a point not on a known piece
};

struct RoutePair {
  StreetPoint from;
  StreetPoint to;
  double straight_m = 0.0;  // great-circle distance between the two points
  int band = 0;             // index of the distance band (0 without bands)
};

// The middles of every street piece of the rectangle, in the engine's order (pieces without two distinct points
// are left out). The middle is the point at half the piece's length along its shape.
std::vector<StreetPoint> StreetMiddles(ObjectQuerySource& engine, const DegreeRect& bounds);

// The point at half the length of a polyline (degrees, measured by great-circle distance); the first point when
// the line has no length. `points` must not be empty.
StreetPoint PolylineMiddle(const std::vector<StreetPoint>& points);

struct PairOptions {
  size_t count = 0;
  uint32_t seed = 0;
  // Ascending band limits in km: with k limits, count / (k + 1) pairs below the first, between each two and above
  // the last (the remainder goes to the lower bands). Empty: any distance.
  std::vector<double> bands_km;
};

// Draws `options.count` pairs of two different pieces. False with the reason in `error` when there are fewer than
// two pieces, the bands are not ascending and positive, or a band cannot be filled (the map is too small for it).
bool DrawPairs(const std::vector<StreetPoint>& streets, const PairOptions& options, std::vector<RoutePair>& pairs,
               std::string* error);

// The text form, one pair a line: "FROM_LON,FROM_LAT,FROM_ELEMENT TO_LON,TO_LAT,TO_ELEMENT STRAIGHT_M BAND";
// lines starting with '#' are comments. Coordinates with seven decimals (about 1 cm).
std::string FormatPairs(const std::vector<RoutePair>& pairs);
// False with the line number and reason in `error` for a line that is not of that form or a coordinate outside
// -180..180 / -90..90.
bool ParsePairs(const std::string& text, std::vector<RoutePair>& pairs, std::string* error);

// The band of a distance under ascending limits in km: the number of limits at or below it.
int BandOf(double straight_m, const std::vector<double>& bands_km);

}  // namespace routecli
