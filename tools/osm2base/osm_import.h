// Turns OpenStreetMap data into the content of a town model, the same model the synthetic grid fills, so that one
// builder writes both base maps: roads split at shared nodes into street pieces, places, administrative areas and
// countries, postal codes, house numbers on the nearest piece of their street, turn restrictions. The road rules
// that shape the routing network are decided here too: pieces closed to motor vehicles, and motorway links that keep
// the motorway class only between two motorways. osm2base and its tests use it.
#pragma once

#include <cstdint>
#include <string>

#include "tools/basemap/town_model.h"
#include "tools/osm2base/osm_data.h"

namespace osm2base {

struct ImportOptions {
  uint32_t levels = 2;       // levels of the base map (1 to basemap::kMaxLevels)
  std::string country = "DE";  // the country of everything outside every country boundary of the data
  bool pois = true;            // the named points of interest, after every other object
  // Area outlines reaching out of the extract's own bounds are cut to them. Off by default: a cut outline has
  // another rectangle, and the level's spatial order (its bounds and every object's rectangle) then gives every
  // object of the map, streets and points of interest included, another id than the uncut map does.
  bool cut_outlines = false;
};

struct ImportCounts {
  size_t streets = 0;          // street pieces
  size_t named_streets = 0;    // of which with a name
  size_t long_way_splits = 0;  // pieces cut only so that their record fits a block
  size_t closed_pieces = 0;    // pieces closed to motor vehicles (access tags "no" or "private")
  size_t demoted_links = 0;    // motorway_link pieces that do not join two motorways, made main roads
  size_t places = 0;
  size_t municipality_places = 0;  // of which made for a municipality without a place node
  // Places outside every country boundary of the data: of the country their tags name (is_in:country_code,
  // addr:country), or of the --country one.
  size_t towns_country_from_tags = 0;
  size_t towns_in_default_country = 0;
  size_t areas = 0;  // administrative areas (countries included)
  size_t boundaries_closed_across_gaps = 0;  // boundaries the extract cut, closed by straight lines
  size_t land_areas = 0;  // water and forest
  size_t countries = 0;
  size_t postal_codes = 0;
  size_t house_numbers = 0;       // numbers placed on a street piece
  size_t unplaced_addresses = 0;  // addresses without a piece of their street nearby
  size_t restrictions = 0;
  size_t pois = 0;          // points of interest
  size_t pois_outside = 0;  // named points of interest outside the box of every other object, left out
  size_t unresolved_restrictions = 0;  // restrictions whose ways or junction are not in the data
  uint64_t nodes_outside_range = 0;
  uint64_t objects_without_id = 0;   // objects of id 0, left out
  uint64_t members_without_ref = 0;  // relation members of ref 0, left out
  uint64_t members_missing = 0;      // boundary members naming ways the data does not hold
};

// Whether osm2base knows the country of this two-letter code.
bool IsKnownCountry(const std::string& iso_code);

// Fills `content` from `data`. False with the reason in `error` for options it cannot follow (unknown country,
// levels out of range).
bool ConvertOsm(const OsmData& data, const ImportOptions& options, basemap::TownModel::Content& content,
                ImportCounts& counts, std::string* error);

}  // namespace osm2base
