// OpenStreetMap reading through libosmium: relations first (boundary assembly and turn restrictions), then nodes,
// ways and the assembled boundaries in one pass with the node locations kept in memory.
#include "tools/osm2base/osm_reader.h"

#include <osmium/area/assembler.hpp>
#include <osmium/area/multipolygon_manager.hpp>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/osm/area.hpp>
#include <osmium/tags/tags_filter.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <cstring>
#include <exception>
#include <set>

#include "BasicComp/RetrievalEngine/Code/object_record.h"
#include "tools/basemap/town_model.h"

namespace osm2base {
namespace {

const std::set<std::string>& KeptKeys() {
  static const std::set<std::string> keys = {
      "highway",      "name",        "alt_name",        "name:de",          "name:en",    "ref",
      "oneway",       "junction",    "toll",            "addr:housenumber", "addr:street", "addr:postcode",
      "place",        "boundary",    "admin_level",     "postal_code",      "ISO3166-1",  "ISO3166-1:alpha2",
      "type",         "restriction", "restriction:motorcar"};
  return keys;
}

OsmTags KeptTags(const osmium::TagList& list) {
  OsmTags tags;
  for (const osmium::Tag& tag : list) {
    if (IsKeptKey(tag.key())) tags.emplace(tag.key(), tag.value());
  }
  return tags;
}

// Map units of a location; none for an invalid location or one outside the maps' 24-bit coordinates.
std::optional<OsmPosition> PositionOf(const osmium::Location& location) {
  if (!location.valid()) return std::nullopt;
  const OsmPosition position{location.lon() * 100000.0, location.lat() * 100000.0};
  const int32_t x = basemap::TownModel::ToMapUnits(location.lon());
  const int32_t y = basemap::TownModel::ToMapUnits(location.lat());
  if (std::min(x, y) < object_record::kMinCoordinate || std::max(x, y) > object_record::kMaxCoordinate) {
    return std::nullopt;
  }
  return position;
}

IntPoint Rounded(const osmium::Location& location) {
  return IntPoint{basemap::TownModel::ToMapUnits(location.lon()), basemap::TownModel::ToMapUnits(location.lat())};
}

// Collects the turn restrictions while the boundary manager reads the relations.
class RestrictionCollector : public osmium::handler::Handler {
 public:
  explicit RestrictionCollector(OsmData& data) : m_data(data) {}

  void relation(const osmium::Relation& relation) {
    const char* type = relation.tags()["type"];
    if (type == nullptr || std::strcmp(type, "restriction") != 0) return;
    OsmRelation kept;
    kept.id = relation.id();
    kept.tags = KeptTags(relation.tags());
    for (const osmium::RelationMember& member : relation.members()) {
      const char letter = member.type() == osmium::item_type::node ? 'n' : member.type() == osmium::item_type::way ? 'w' : 'r';
      kept.members.push_back(OsmMember{letter, member.ref(), member.role()});
    }
    m_data.restrictions.push_back(std::move(kept));
  }

 private:
  OsmData& m_data;
};

class ContentHandler : public osmium::handler::Handler {
 public:
  explicit ContentHandler(OsmData& data) : m_data(data) {}

  void node(const osmium::Node& node) {
    const osmium::TagList& tags = node.tags();
    const bool place = tags.has_key("place") && tags.has_key("name");
    const bool address = tags.has_key("addr:housenumber");
    if (!place && !address) return;
    const std::optional<OsmPosition> position = PositionOf(node.location());
    if (!position) {
      if (node.location().valid()) ++m_data.nodes_outside_range;
      return;
    }
    m_data.points.push_back(OsmPoint{node.id(), *position, KeptTags(tags)});
  }

  void way(const osmium::Way& way) {
    const osmium::TagList& tags = way.tags();
    const char* highway = tags["highway"];
    if (highway != nullptr && IsCarHighway(highway)) {
      OsmWay kept;
      kept.id = way.id();
      kept.tags = KeptTags(tags);
      for (const osmium::NodeRef& ref : way.nodes()) {
        kept.nodes.push_back(ref.ref());
        if (PositionOf(ref.location())) {
          kept.points.emplace_back(Rounded(ref.location()));
        } else {
          if (ref.location().valid()) ++m_data.nodes_outside_range;
          kept.points.emplace_back(std::nullopt);
        }
      }
      m_data.highways.push_back(std::move(kept));
      return;
    }
    if (!tags.has_key("addr:housenumber")) return;
    // A building's address stands at the mean of its outline's corners (the closing node counted once).
    const osmium::WayNodeList& nodes = way.nodes();
    size_t count = nodes.size();
    if (count > 1 && nodes.is_closed()) --count;
    OsmPosition sum;
    size_t located = 0;
    for (size_t i = 0; i < count; ++i) {
      const std::optional<OsmPosition> position = PositionOf(nodes[i].location());
      if (!position) continue;
      sum.x += position->x;
      sum.y += position->y;
      ++located;
    }
    if (located == 0) return;
    m_data.points.push_back(OsmPoint{way.id(), OsmPosition{sum.x / located, sum.y / located}, KeptTags(tags)});
  }

  void area(const osmium::Area& area) {
    OsmBoundary boundary;
    boundary.id = area.orig_id();
    boundary.tags = KeptTags(area.tags());
    for (const osmium::OuterRing& outer : area.outer_rings()) {
      OsmPolygon polygon;
      if (!RingPoints(outer, polygon.outer)) return;
      for (const osmium::InnerRing& inner : area.inner_rings(outer)) {
        std::vector<IntPoint> points;
        if (!RingPoints(inner, points)) return;
        polygon.inners.push_back(std::move(points));
      }
      boundary.polygons.push_back(std::move(polygon));
    }
    if (!boundary.polygons.empty()) m_data.boundaries.push_back(std::move(boundary));
  }

 private:
  // False when a corner has no usable location: the boundary is then left out whole.
  template <typename Ring>
  bool RingPoints(const Ring& ring, std::vector<IntPoint>& points) {
    for (const osmium::NodeRef& ref : ring) {
      if (!PositionOf(ref.location())) return false;
      points.push_back(Rounded(ref.location()));
    }
    return points.size() >= 4;
  }

  OsmData& m_data;
};

bool Read(const osmium::io::File& file, OsmData& data, std::string* error) {
  data = OsmData{};
  try {
    osmium::TagsFilter filter{false};
    filter.add_rule(true, osmium::TagMatcher{"boundary", "administrative"});
    filter.add_rule(true, osmium::TagMatcher{"boundary", "postal_code"});
    osmium::area::Assembler::config_type assembler_config;
    osmium::area::MultipolygonManager<osmium::area::Assembler> boundaries{assembler_config, filter};
    RestrictionCollector restrictions{data};
    {
      osmium::io::Reader reader{file, osmium::osm_entity_bits::relation};
      osmium::apply(reader, boundaries, restrictions);
      reader.close();
    }
    boundaries.prepare_for_lookup();

    using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
    Index index;
    osmium::handler::NodeLocationsForWays<Index> locations{index};
    // Ways of an extract name nodes outside it: those nodes simply have no location.
    locations.ignore_errors();
    ContentHandler content{data};
    osmium::io::Reader reader{file};
    osmium::apply(reader, locations, content, boundaries.handler([&content](osmium::memory::Buffer&& buffer) {
      osmium::apply(buffer, content);
    }));
    reader.close();
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    data = OsmData{};
    return false;
  }
  return true;
}

}  // namespace

bool IsKeptKey(const std::string& key) { return KeptKeys().count(key) != 0; }

const std::string& TagValue(const OsmTags& tags, const std::string& key) {
  static const std::string kEmpty;
  const auto found = tags.find(key);
  return found == tags.end() ? kEmpty : found->second;
}

bool IsCarHighway(const std::string& highway) {
  static const std::set<std::string> kRoads = {
      "motorway",      "motorway_link", "trunk",        "trunk_link",  "primary",     "primary_link",
      "secondary",     "secondary_link", "tertiary",    "tertiary_link", "unclassified", "residential",
      "living_street", "service",       "road"};
  return kRoads.count(highway) != 0;
}

bool ReadOsmFile(const std::string& path, OsmData& data, std::string* error) {
  try {
    const osmium::io::File file{path};
    if (!Read(file, data, error)) {
      if (error) *error = path + ": " + *error;
      return false;
    }
  } catch (const std::exception& failure) {
    if (error) *error = path + ": " + failure.what();
    return false;
  }
  return true;
}

bool ReadOsmBuffer(const char* bytes, size_t size, const std::string& format, OsmData& data, std::string* error) {
  try {
    const osmium::io::File file{bytes, size, format};
    return Read(file, data, error);
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
}

}  // namespace osm2base
