// Reads an OpenStreetMap file (.osm, .osm.gz, .osm.bz2, .pbf) with libosmium into OsmData: the roads a car may use,
// place nodes, addresses of nodes and buildings, administrative and postal-code boundaries assembled into polygons
// (one read, the ways and relations kept until the relations are in) and turn restrictions. osm2base and its
// tests read through it.
#pragma once

#include <cstddef>
#include <string>

#include "tools/osm2base/osm_data.h"

namespace osm2base {

// Whether a way with this highway value is a street piece of the map: the roads for cars (slip roads included) and
// pedestrian zones, which a route may start or end on.
bool IsCarHighway(const std::string& highway);

// Reads the file at `path`; its format follows from the name. False with the reason in `error` when the file
// cannot be opened or is not valid OpenStreetMap data.
bool ReadOsmFile(const std::string& path, OsmData& data, std::string* error);

// The same for `size` bytes in `format` ("osm", "osm.gz", "pbf", ...).
bool ReadOsmBuffer(const char* bytes, size_t size, const std::string& format, OsmData& data, std::string* error);

}  // namespace osm2base
