// OpenStreetMap reading through libosmium in one pass with the node locations kept in memory: the nodes as they come,
// the ways and relations kept until the relations (boundary assembly and turn restrictions) are known, then the ways
// and the assembled boundaries.
#include "tools/osm2base/osm_reader.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include <osmium/area/assembler.hpp>
#include <osmium/area/multipolygon_manager.hpp>
#include <osmium/builder/osm_object_builder.hpp>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/memory/buffer.hpp>
#include <osmium/osm/area.hpp>
#include <osmium/tags/tags_filter.hpp>
#include <osmium/visitor.hpp>

#include "BasicComp/RetrievalEngine/Code/object_record.h"
#include "tools/basemap/town_model.h"
#include "tools/osm2base/osm_pois.h"

namespace osm2base {
namespace {

const std::set<std::string>& KeptKeys() {
  static const std::set<std::string> keys = {
      "highway",   "name",        "alt_name",    "name:de",          "name:en",          "ref",
      "oneway",    "junction",    "toll",        "addr:housenumber", "addr:street",      "addr:postcode",
      "place",     "boundary",    "admin_level", "postal_code",      "ISO3166-1",        "ISO3166-1:alpha2",
      "type",      "restriction", "natural",     "landuse",          "waterway",         "restriction:motorcar",
      "access",    "vehicle",     "motor_vehicle", "motorcar",         "de:place",
      // Points of interest (tools/osm2base/osm_pois.cpp).
      "amenity",   "shop",        "craft",       "tourism",          "historic",         "leisure",
      "railway",   "office",
      // The contacts store's addresses (tools/osm2base/osm_contacts.cpp).
      "addr:city",
      // The country of a town outside every country boundary.
      "is_in:country_code", "addr:country"};
  return keys;
}

// Whether the tags name a point of interest: a name and a tag of the point-of-interest table.
bool IsNamedPoi(const osmium::TagList& list) {
  const char* name = list["name"];
  if (name == nullptr || *name == '\0') return false;
  for (const osmium::Tag& tag : list) {
    if (IsPoiKey(tag.key())) return true;
  }
  return false;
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

bool IsLand(const OsmTags& tags) {
  const auto is = [&tags](const char* key, const char* value) {
    const auto found = tags.find(key);
    return found != tags.end() && found->second == value;
  };
  return is("natural", "water") || is("natural", "wood") || is("landuse", "forest") || is("landuse", "reservoir") ||
         is("waterway", "riverbank");
}

// Chains of (node id, point) joined into one outline: ways that share an end node are joined there (turned where
// needed); what stays apart is bridged from the end of the outline to the nearest end of another chain.
std::vector<IntPoint> JoinChains(std::vector<std::vector<std::pair<int64_t, IntPoint>>> chains) {
  std::vector<std::pair<int64_t, IntPoint>> outline = std::move(chains.front());
  chains.erase(chains.begin());
  while (!chains.empty()) {
    const auto& end = outline.back();
    size_t best = 0;
    bool reverse = false;
    double best_distance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < chains.size(); ++i) {
      for (bool at_back : {false, true}) {
        const auto& candidate = at_back ? chains[i].back() : chains[i].front();
        const double dx = static_cast<double>(candidate.second.x) - end.second.x;
        const double dy = static_cast<double>(candidate.second.y) - end.second.y;
        // A shared node joins before any bridge.
        const double distance = candidate.first == end.first ? -1.0 : dx * dx + dy * dy;
        if (distance < best_distance) {
          best_distance = distance;
          best = i;
          reverse = at_back;
        }
      }
    }
    std::vector<std::pair<int64_t, IntPoint>> next = std::move(chains[best]);
    chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(best));
    if (reverse) std::reverse(next.begin(), next.end());
    size_t from = next.front().first == outline.back().first ? 1 : 0;
    outline.insert(outline.end(), next.begin() + static_cast<std::ptrdiff_t>(from), next.end());
  }
  std::vector<IntPoint> ring;
  for (const auto& [node, point] : outline) {
    if (ring.empty() || ring.back() != point) ring.push_back(point);
  }
  while (ring.size() > 1 && ring.back() == ring.front()) ring.pop_back();
  return ring;
}

OsmRelation Kept(const osmium::Relation& relation) {
  OsmRelation kept;
  kept.id = relation.id();
  kept.tags = KeptTags(relation.tags());
  for (const osmium::RelationMember& member : relation.members()) {
    const osmium::item_type type = member.type();
    const char letter = type == osmium::item_type::node ? 'n' : type == osmium::item_type::way ? 'w' : 'r';
    kept.members.push_back(OsmMember{letter, member.ref(), member.role()});
  }
  return kept;
}

// Collects the turn restrictions and the boundary relations while the boundary manager reads the relations.
class RelationCollector : public osmium::handler::Handler {
 public:
  explicit RelationCollector(OsmData& data) : m_data(data) {}

  void relation(const osmium::Relation& relation) {
    const char* type = relation.tags()["type"];
    if (type == nullptr) return;
    if (std::strcmp(type, "restriction") == 0) {
      m_data.restrictions.push_back(Kept(relation));
      return;
    }
    const char* boundary = relation.tags()["boundary"];
    if ((std::strcmp(type, "boundary") == 0 || std::strcmp(type, "multipolygon") == 0) && boundary != nullptr &&
        (std::strcmp(boundary, "administrative") == 0 || std::strcmp(boundary, "postal_code") == 0)) {
      m_boundaries.push_back(Kept(relation));
    }
  }

  const std::vector<OsmRelation>& Boundaries() const { return m_boundaries; }

 private:
  OsmData& m_data;
  std::vector<OsmRelation> m_boundaries;
};

class ContentHandler : public osmium::handler::Handler {
 public:
  explicit ContentHandler(OsmData& data) : m_data(data) {}

  void osm_object(const osmium::OSMObject& object) {
    const osmium::Timestamp time = object.timestamp();
    if (time.valid()) m_data.newest_timestamp = std::max<uint64_t>(m_data.newest_timestamp, time.seconds_since_epoch());
  }

  void node(const osmium::Node& node) {
    const osmium::TagList& tags = node.tags();
    const bool place = tags.has_key("place") && tags.has_key("name");
    const bool address = tags.has_key("addr:housenumber");
    const bool poi = IsNamedPoi(tags);
    if (!place && !address && !poi) return;
    const std::optional<OsmPosition> position = PositionOf(node.location());
    if (!position) {
      if (node.location().valid()) ++m_data.nodes_outside_range;
      return;
    }
    OsmPoint point{node.id(), *position, KeptTags(tags)};
    if (poi && PoiCodeOf(point.tags) != 0) m_data.pois.push_back(point);
    if (place || address) m_data.points.push_back(std::move(point));
  }

  void way(const osmium::Way& way) {
    const osmium::TagList& tags = way.tags();
    const auto member = m_member_ways.find(way.id());
    if (member != m_member_ways.end()) {
      m_arrived_member_ways.insert(way.id());
      // Only the located part: a way the extract cut ends where its nodes stop.
      for (const osmium::NodeRef& ref : way.nodes()) {
        if (PositionOf(ref.location())) member->second.emplace_back(ref.ref(), Rounded(ref.location()));
      }
    }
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
    const bool address = tags.has_key("addr:housenumber");
    const bool poi = IsNamedPoi(tags);
    if (!address && !poi) return;
    // A building's address and a point of interest drawn as a way stand at the mean of its corners (the closing
    // node counted once).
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
    OsmPoint point{way.id(), OsmPosition{sum.x / located, sum.y / located}, KeptTags(tags)};
    if (poi && PoiCodeOf(point.tags) != 0) m_data.pois.push_back(point);
    if (address) m_data.points.push_back(std::move(point));
  }

  void area(const osmium::Area& area) {
    if (!IsBoundaryOrLand(area.tags())) {
      // A point of interest drawn as a multipolygon stands at the mean of its outer corners; one drawn as a closed
      // way came with the ways already.
      if (!area.from_way()) AddPoiArea(area);
      return;
    }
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
    if (boundary.polygons.empty()) return;
    if (IsLand(boundary.tags)) {
      m_data.land.push_back(std::move(boundary));
    } else {
      if (!area.from_way()) m_assembled.insert(boundary.id);
      m_data.boundaries.push_back(std::move(boundary));
    }
  }

  // Counts the boundary members naming ways the data does not hold (the relation manager never hands such a
  // relation to the assembler: it waits for every member). Then closes the boundary relations the assembler could
  // not close that still have at least half of their ways: those joined end to end, the gaps between them bridged
  // by straight lines.
  void CloseIncompleteBoundaries(const std::vector<OsmRelation>& relations) {
    for (const OsmRelation& relation : relations) {
      for (const OsmMember& member : relation.members) {
        if (member.type == 'w' && !m_arrived_member_ways.count(member.ref)) ++m_data.members_missing;
      }
      if (m_assembled.count(relation.id)) continue;
      std::vector<std::vector<std::pair<int64_t, IntPoint>>> chains;
      size_t ways = 0;
      for (const OsmMember& member : relation.members) {
        if (member.type != 'w' || (member.role != "outer" && !member.role.empty())) continue;
        ++ways;
        const auto found = m_member_ways.find(member.ref);
        if (found != m_member_ways.end() && found->second.size() >= 2) chains.push_back(found->second);
      }
      // With less than half of its ways the outline would be more guess than boundary.
      if (chains.empty() || 2 * chains.size() < ways) continue;
      std::vector<IntPoint> ring = JoinChains(std::move(chains));
      if (ring.size() < 3) continue;
      ring.push_back(ring.front());
      OsmBoundary boundary;
      boundary.id = relation.id;
      boundary.tags = relation.tags;
      boundary.closed_across_gaps = true;
      boundary.polygons.push_back(OsmPolygon{std::move(ring), {}});
      m_data.boundaries.push_back(std::move(boundary));
    }
  }

  // Whether the way is a member of a boundary relation whose outline may have to be joined here.
  void WantMemberWay(int64_t id) { m_member_ways.emplace(id, std::vector<std::pair<int64_t, IntPoint>>{}); }

 private:
  static bool IsBoundaryOrLand(const osmium::TagList& tags) {
    const char* boundary = tags["boundary"];
    if (boundary != nullptr &&
        (std::strcmp(boundary, "administrative") == 0 || std::strcmp(boundary, "postal_code") == 0)) {
      return true;
    }
    return IsLand(KeptTags(tags));
  }

  void AddPoiArea(const osmium::Area& area) {
    if (!IsNamedPoi(area.tags())) return;
    OsmPosition sum;
    size_t located = 0;
    for (const osmium::OuterRing& outer : area.outer_rings()) {
      // The closing corner repeats the first.
      for (size_t i = 0; i + 1 < outer.size(); ++i) {
        const std::optional<OsmPosition> position = PositionOf(outer[i].location());
        if (!position) continue;
        sum.x += position->x;
        sum.y += position->y;
        ++located;
      }
    }
    if (located == 0) return;
    OsmPoint point{area.orig_id(), OsmPosition{sum.x / located, sum.y / located}, KeptTags(area.tags())};
    if (PoiCodeOf(point.tags) != 0) m_data.pois.push_back(std::move(point));
  }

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
  std::set<int64_t> m_assembled;  // relations the assembler closed
  std::set<int64_t> m_arrived_member_ways;  // member ways the data holds
  std::map<int64_t, std::vector<std::pair<int64_t, IntPoint>>> m_member_ways;  // node ids and points
};

bool HasMemberWithoutRef(const osmium::Relation& relation) {
  for (const osmium::RelationMember& member : relation.members()) {
    if (member.ref() == 0) return true;
  }
  return false;
}

// `relation` without its members of ref 0, in `scratch` (emptied first).
osmium::Relation& WithoutMembersOfRefZero(const osmium::Relation& relation, osmium::memory::Buffer& scratch,
                                          OsmData& data) {
  scratch.clear();
  {
    osmium::builder::RelationBuilder builder{scratch};
    builder.set_id(relation.id());
    builder.add_item(relation.tags());
    osmium::builder::RelationMemberListBuilder members{builder};
    for (const osmium::RelationMember& member : relation.members()) {
      if (member.ref() == 0) {
        ++data.members_without_ref;
        continue;
      }
      members.add_member(member.type(), member.ref(), member.role());
    }
  }
  scratch.commit();
  return scratch.get<osmium::Relation>(0);
}

// Whether the relation manager and the area assembler may see `object` as it is. They take id 0 and ref 0 for "no
// object" and "member not wanted", and trust every id and reference they are given (a way of id 0 completes a
// relation whose members of ref 0 name nothing, and the assembler then works on ways that are not there). Objects of
// id 0 are left out (null); a relation with members of ref 0 is replaced by a copy without them, in a new buffer at
// the end of `copies`.
osmium::OSMObject* Valid(osmium::OSMObject& object, std::deque<osmium::memory::Buffer>& copies, OsmData& data) {
  if (object.id() == 0) {
    ++data.objects_without_id;
    return nullptr;
  }
  if (object.type() == osmium::item_type::relation) {
    const auto& relation = static_cast<const osmium::Relation&>(object);
    if (HasMemberWithoutRef(relation)) {
      copies.emplace_back(1024, osmium::memory::Buffer::auto_grow::yes);
      return &WithoutMembersOfRefZero(relation, copies.back(), data);
    }
  }
  return &object;
}

bool Read(const osmium::io::File& file, OsmData& data, std::string* error) {
  data = OsmData{};
  try {
    osmium::TagsFilter filter{false};
    filter.add_rule(true, osmium::TagMatcher{"boundary", "administrative"});
    filter.add_rule(true, osmium::TagMatcher{"boundary", "postal_code"});
    filter.add_rule(true, osmium::TagMatcher{"natural", "water"});
    filter.add_rule(true, osmium::TagMatcher{"natural", "wood"});
    filter.add_rule(true, osmium::TagMatcher{"landuse", "forest"});
    filter.add_rule(true, osmium::TagMatcher{"landuse", "reservoir"});
    filter.add_rule(true, osmium::TagMatcher{"waterway", "riverbank"});
    // Points of interest drawn as areas: their centre.
    size_t poi_rows = 0;
    const OsmPoiTag* poi_tags = OsmPoiTags(poi_rows);
    for (size_t i = 0; i < poi_rows; ++i) {
      if (poi_tags[i].value == nullptr) {
        filter.add_rule(true, osmium::TagMatcher{poi_tags[i].key});
      } else {
        filter.add_rule(true, osmium::TagMatcher{poi_tags[i].key, poi_tags[i].value});
      }
    }
    osmium::area::Assembler::config_type assembler_config;
    osmium::area::MultipolygonManager<osmium::area::Assembler> boundaries{assembler_config, filter};
    RelationCollector relations{data};
    ContentHandler content{data};
    using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
    Index index;
    osmium::handler::NodeLocationsForWays<Index> locations{index};
    // Ways of an extract name nodes outside it: those nodes simply have no location.
    locations.ignore_errors();
    auto& assembly = boundaries.handler([&content](osmium::memory::Buffer&& buffer) {
      osmium::apply(buffer, content);
    });

    // One read of the file. The boundaries need the relations, which come last, before the ways that make them:
    // everything from the first way or relation on is kept (the ways with the node locations known at their place
    // in the file, in the reader's own buffers) and handed on once the relations are in, in the order of the file.
    // The nodes before it, the bulk of the data, go to the content at once: the multipolygon manager has no use for
    // nodes.
    std::vector<osmium::memory::Buffer> buffers;
    std::deque<osmium::memory::Buffer> copies;
    std::vector<osmium::OSMObject*> kept;
    osmium::io::Reader reader{file};
    while (osmium::memory::Buffer buffer = reader.read()) {
      const size_t kept_before = kept.size();
      for (osmium::OSMObject& item : buffer.select<osmium::OSMObject>()) {
        osmium::OSMObject* object = Valid(item, copies, data);
        if (object == nullptr) continue;
        osmium::apply_item(*object, locations);
        if (kept.empty() && object->type() == osmium::item_type::node) {
          osmium::apply_item(*object, content);
        } else {
          kept.push_back(object);
        }
      }
      // A moved buffer keeps its memory where it was.
      if (kept.size() > kept_before) buffers.push_back(std::move(buffer));
    }
    const osmium::Box box = reader.header().joined_boxes();
    if (box.valid()) {
      auto units = [](double degrees) {
        return std::clamp(basemap::TownModel::ToMapUnits(degrees), object_record::kMinCoordinate,
                          object_record::kMaxCoordinate);
      };
      data.bounds = IntRect{units(box.bottom_left().lon()), units(box.bottom_left().lat()),
                            units(box.top_right().lon()), units(box.top_right().lat())};
    }
    reader.close();
    for (osmium::OSMObject* object : kept) {
      if (object->type() == osmium::item_type::relation) osmium::apply_item(*object, boundaries, relations);
    }
    osmium::apply_flush(boundaries, relations);
    boundaries.prepare_for_lookup();
    for (const OsmRelation& relation : relations.Boundaries()) {
      for (const OsmMember& member : relation.members) {
        if (member.type == 'w') content.WantMemberWay(member.ref);
      }
    }
    for (osmium::OSMObject* object : kept) osmium::apply_item(*object, content, assembly);
    osmium::apply_flush(locations, content, assembly);
    content.CloseIncompleteBoundaries(relations.Boundaries());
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
      "living_street", "service",       "road",         "pedestrian"};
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
