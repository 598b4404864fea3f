// What osm2base keeps of an OpenStreetMap file: roads, place and address points, assembled boundaries and turn
// restrictions, with the few tags the conversion reads. The reader fills it, the conversion to the town model reads
// it; tests build it from small .osm texts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/int_geometry.h"

namespace osm2base {

// Tag values by key (UTF-8), only for the keys the conversion reads.
using OsmTags = std::map<std::string, std::string>;

// Whether the conversion reads tags of this key.
bool IsKeptKey(const std::string& key);

// The value of `key`, or an empty text.
const std::string& TagValue(const OsmTags& tags, const std::string& key);

// A point in map units (1e-5 degree), not yet rounded: house numbers are projected with the exact position.
struct OsmPosition {
  double x = 0.0;
  double y = 0.0;
};

// A way with its nodes; a node without a usable location (missing from the extract or outside the maps' range) has
// no point.
struct OsmWay {
  int64_t id = 0;
  std::vector<int64_t> nodes;
  std::vector<std::optional<IntPoint>> points;  // rounded to map units, one per node
  OsmTags tags;
};

// A tagged node, or the centre of a tagged building outline.
struct OsmPoint {
  int64_t id = 0;
  OsmPosition position;
  OsmTags tags;
};

struct OsmPolygon {
  std::vector<IntPoint> outer;  // closed: the last point repeats the first
  std::vector<std::vector<IntPoint>> inners;
};

// An administrative or postal-code boundary assembled from its relation (or a closed way), or a water or forest
// area.
struct OsmBoundary {
  int64_t id = 0;
  std::vector<OsmPolygon> polygons;
  OsmTags tags;
  // The relation lacks member ways (the extract cut it): its outline joins the ways it has by straight lines.
  bool closed_across_gaps = false;
};

struct OsmMember {
  char type = 'n';  // 'n' node, 'w' way, 'r' relation
  int64_t ref = 0;
  std::string role;
};

struct OsmRelation {
  int64_t id = 0;
  std::vector<OsmMember> members;
  OsmTags tags;
};

struct OsmData {
  std::vector<OsmWay> highways;
  std::vector<OsmPoint> points;  // places and addresses
  // Named points of interest: nodes, and the centres of ways and areas (a node or building with an address is in
  // `points` as well).
  std::vector<OsmPoint> pois;
  std::vector<OsmBoundary> boundaries;
  std::vector<OsmBoundary> land;  // water and forest
  std::vector<OsmRelation> restrictions;
  uint64_t nodes_outside_range = 0;  // located nodes whose map units do not fit the maps' coordinates
  // Left out before anything reached the area assembler, which trusts ids and references: objects of id 0,
  // relation members of ref 0, and boundary members naming ways the data does not hold.
  uint64_t objects_without_id = 0;
  uint64_t members_without_ref = 0;
  uint64_t members_missing = 0;
  // The newest object's time stamp, seconds since 1970 (0: none carried one): the map's date.
  uint64_t newest_timestamp = 0;
  // The extract's own bounds in map units (<bounds> of an .osm file, the header box of a .pbf), when it has them.
  std::optional<IntRect> bounds;
};

}  // namespace osm2base
