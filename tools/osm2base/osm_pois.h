// The points of interest osm2base takes from OpenStreetMap: which tag makes which point-of-interest code
// (BasicComp/RetrievalEngine/Code/poi_types.h). Nodes, ways and areas with one of these tags and a name become
// points of interest; the first matching row of the table decides, so specific values come before the rows that
// take any value of a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/osm2base/osm_data.h"

namespace osm2base {

struct OsmPoiTag {
  const char* key;
  const char* value;  // nullptr: any value of the key
  int32_t code;
};

// The table, in the order it is matched.
const OsmPoiTag* OsmPoiTags(size_t& count);

// Whether tags of this key can make a point of interest.
bool IsPoiKey(const std::string& key);

// The point-of-interest code the tags make, or 0 when they make none. The name is not looked at.
int32_t PoiCodeOf(const OsmTags& tags);

}  // namespace osm2base
