/*
 * Builds OpenStreetMap XML in memory as test input for the reader, either from a town model or as
 * a fixed strip of three small countries. Both builders work through OsmText, whose Node, Way and
 * Relation append an element to a stream of their own and return its id, so an element has to be
 * added before another can refer to it. Boundary combines all three calls. Text then joins the
 * streams with nodes first, then ways, then relations, whatever the order of the calls.
 * Coordinates are map units, 100000 to a degree, with x as longitude and y as latitude.
 */
#include "tools/osm2base/testing/osm_text.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>

#include "BasicComp/RetrievalEngine/Code/poi_types.h"
#include "platform/kernel/codepage.h"
#include "tools/osm2base/osm_pois.h"

namespace osm2base {
namespace {

using basemap::TownModel;

// Covers what a double-quoted attribute needs; an apostrophe may stay as it is. Each input
// character is handled once, so the ampersand of an inserted entity is not escaped again. UTF-8
// bytes pass through unchanged.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string TagLines(const Tags& tags) {
  std::string lines;
  for (const auto& [key, value] : tags)
    lines += "    <tag k=\"" + Escaped(key) + "\" v=\"" + Escaped(value) + "\"/>\n";
  return lines;
}
// Finishes a start tag that the caller left open: without tags by `empty_end`, such as "/>",
// otherwise by ">", the tag lines and the closing tag of `element`.
std::string TagText(const Tags& tags, const std::string& empty_end, const std::string& element) {
  if (tags.empty()) return empty_end;
  return ">\n" + TagLines(tags) + "  </" + element + ">";
}

// The four-iterator form of std::equal also returns false when the lists differ in length.
bool SameNames(const std::vector<NameEntry>& a, const std::vector<NameEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const NameEntry& x, const NameEntry& y) { return x.text == y.text && x.code == y.code; });
}

// The tag osm2base reads as this point-of-interest code: the first row of its table with the code; a row that takes
// any value of its key gets "yes".
std::pair<std::string, std::string> PoiTagOf(int32_t code) {
  size_t count = 0;
  const OsmPoiTag* rows = OsmPoiTags(count);
  for (size_t i = 0; i < count; ++i) {
    // Codes with several rows come back as the first: kCarRepair gives shop=car_repair, not
    // shop=tyres. The value "yes" equals no specific value in the table, so shop=yes reaches the
    // row for any shop.
    if (rows[i].code == code) return {rows[i].key, rows[i].value != nullptr ? rows[i].value : "yes"};
  }
  // No row matches amenity=yes, so a code missing from the table becomes a node that PoiCodeOf
  // answers with 0.
  return {"amenity", "yes"};
}

}  // namespace

// Writes areas, points of interest and towns in a first pass and the streets in a second. Each
// object whose letter is neither 'y' nor 't' is taken as a street piece and needs at least two
// points, a code listed in kHighways and house numbers on both sides.
std::string GridAsOsm(const TownModel& model) {
  OsmText osm;
  // The model's names are in code page 1252, while the XML declares UTF-8.
  auto utf8 = [](const std::string& text) { return platform::Cp1252ToUtf8(text); };
  const auto& objects = model.Objects();
  // Streets meet in OpenStreetMap by sharing a node id, not by equal coordinates, so each street
  // point gets one node that is reused wherever the point occurs again. Boundary corners, towns
  // and addresses get nodes of their own.
  std::map<std::pair<int32_t, int32_t>, int64_t> street_nodes;
  auto street_node = [&](const IntPoint& p) {
    const auto found = street_nodes.find({p.x, p.y});
    if (found != street_nodes.end()) return found->second;
    const int64_t id = osm.Node(p.x, p.y);
    street_nodes.emplace(std::make_pair(p.x, p.y), id);
    return id;
  };
  for (size_t i = 0; i < objects.size(); ++i) {
    const MemorySource::Object& object = objects[i].object;
    if (object.letter == 'y') {
      std::vector<std::pair<double, double>> corners;
      for (const IntPoint& p : object.points) corners.emplace_back(p.x, p.y);
      Tags tags = {{"boundary", "administrative"}, {"name", utf8(object.names[0].text)}};
      // A country needs a second name for name:en, since at(1) throws without one. Country 17 is
      // written as DE and any other as AT.
      if (object.code == basemap::kCountryAreaCode) {
        tags.push_back({"admin_level", "2"});
        tags.push_back({"name:en", utf8(object.names.at(1).text)});
        tags.push_back({"ISO3166-1", object.country == 17 ? "DE" : "AT"});
      } else {
        // The admin level just below a country's, which osm2base gives the grid's district level.
        tags.push_back({"admin_level", "3"});
        tags.push_back({"postal_code", object.postal_code});
      }
      // Boundary closes the ring itself.
      osm.Boundary(corners, tags);
    } else if (object.letter == 't' && IsPoiTypeCode(object.code)) {
      osm.Node(object.points[0].x, object.points[0].y,
               {PoiTagOf(object.code), {"name", utf8(object.names[0].text)}});
    } else if (object.letter == 't') {
      osm.Node(object.points[0].x, object.points[0].y, {{"place", "town"}, {"name", utf8(object.names[0].text)}});
    }
  }
  static const std::map<uint16_t, std::string> kHighways = {{basemap::kMainRoadCode, "primary"},
                                                           {basemap::kMajorRoadCode, "secondary"},
                                                           {basemap::kStreetCode, "unclassified"},
                                                           {basemap::kResidentialCode, "residential"}};
  // The header does not advance i: a skipped object moves it by one, a street moves it past its
  // last piece.
  for (size_t i = 0; i < objects.size();) {
    const MemorySource::Object& first = objects[i].object;
    if (first.letter == 'y' || first.letter == 't') {
      ++i;
      continue;
    }
    // One street: the following pieces that continue it.
    size_t end = i + 1;
    // Only neighbours in the object list are joined. Pieces A-B, B-C and D-E of one name make a
    // way A-B-C and a second way D-E.
    while (end < objects.size() && SameNames(objects[end].object.names, first.names) &&
           objects[end].object.points.front() == objects[end - 1].object.points.back()) {
      ++end;
    }
    std::vector<int64_t> nodes = {street_node(first.points.front())};
    for (size_t k = i; k < end; ++k) {
      const std::vector<IntPoint>& points = objects[k].object.points;
      // Starts at the second point because the first is the previous piece's last, already in the
      // list. Two pieces of two points each give three nodes.
      for (size_t p = 1; p < points.size(); ++p) nodes.push_back(street_node(points[p]));
    }
    // The part after the first slash is the road number: "Name/B3" becomes name "Name" and ref
    // "B3". Without a slash, substr with npos keeps the whole text.
    const std::string text = utf8(first.names[0].text);
    const size_t slash = text.find('/');
    const std::string name = text.substr(0, slash);
    Tags tags = {{"highway", kHighways.at(first.code)}, {"name", name}};
    if (slash != std::string::npos) tags.push_back({"ref", text.substr(slash + 1)});
    // The low two bits of the object word hold the direction, and the first piece decides it for
    // the whole way. The value -1 means traffic runs against the order of the nodes.
    if ((first.object_word & 3) == basemap::kOneWayForward) tags.push_back({"oneway", "yes"});
    if ((first.object_word & 3) == basemap::kOneWayBackward) tags.push_back({"oneway", "-1"});
    osm.Way(nodes, tags);
    for (size_t k = i; k < end; ++k) {
      const MemorySource::Object& piece = objects[k].object;
      const std::vector<IntPoint>& points = piece.points;
      // First numbers a quarter along the first segment, last numbers three quarters along the last one, a
      // tenth of the segment's length to its left (side 1) or right (side 2).
      auto beside = [&](size_t segment, double t, int side, uint32_t number) {
        const IntPoint a = points[segment], b = points[segment + 1];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double sign = side == 0 ? 1.0 : -1.0;
        // The offset is the segment turned by a right angle. From (0,0) to (100,0) with t 0.25,
        // side index 0 gives (25,10) on the left and index 1 gives (25,-10) on the right.
        osm.Node(a.x + t * dx - sign * 0.1 * dy, a.y + t * dy + sign * 0.1 * dx,
                 {{"addr:housenumber", std::to_string(number)}, {"addr:street", name}});
      };
      // Both lists must hold a number, because front and back are read without a check.
      const std::vector<uint32_t>* sides[2] = {&piece.house_numbers->side1, &piece.house_numbers->side2};
      for (int side = 0; side < 2; ++side) {
        beside(0, 0.25, side, sides[side]->front());
        // Numbers between the first and the last are not written. A side with a single number gets
        // it at both places.
        beside(points.size() - 2, 0.75, side, sides[side]->back());
      }
    }
    i = end;
  }
  return osm.Text();
}

// The countries touch along their north-south borders, and one main road crosses all of them, so
// the text covers border crossings as well as differing names, postal codes and street name forms.
std::string BorderCountriesAsOsm() {
  struct Country {
    Tags tags;
    const char* towns[2];
    const char* postal_codes[2];
    // A street is named after its town between these two parts: "Wiltzgasse", "Valletta Street",
    // "Carrer de Encamp".
    const char* street_before;
    const char* street_after;
  };
  // The country code stands under ISO3166-1 for two countries and under ISO3166-1:alpha2 for
  // Malta; the reader keeps both keys.
  const Country countries[] = {
      {{{"name", "Lëtzebuerg"}, {"name:de", "Luxemburg"}, {"name:en", "Luxembourg"}, {"ISO3166-1", "LU"}},
       {"Wiltz", "Vianden"},
       {"9530", "9410"},
       "",
       "gasse"},
      {{{"name", "Malta"}, {"name:en", "Malta"}, {"ISO3166-1:alpha2", "MT"}},
       {"Valletta", "Mdina"},
       {"1010", "2090"},
       "",
       " Street"},
      {{{"name", "Andorra"}, {"ISO3166-1", "AD"}}, {"Encamp", "Ordino"}, {"200", "300"}, "Carrer de ", ""},
  };
  // Map units: each country 3000 wide and 2000 high; the main road runs along the middle, a town's street leaves
  // it northwards (the western town) or southwards (the eastern town).
  constexpr double kWest = 600000, kSouth = 4960000, kWidth = 3000, kHeight = 2000;
  const double road_y = kSouth + kHeight / 2;
  OsmText osm;
  std::vector<int64_t> road = {osm.Node(kWest + 100, road_y)};
  for (size_t c = 0; c < std::size(countries); ++c) {
    const Country& country = countries[c];
    const double x0 = kWest + kWidth * static_cast<double>(c);
    Tags tags = {{"boundary", "administrative"}, {"admin_level", "2"}};
    tags.insert(tags.end(), country.tags.begin(), country.tags.end());
    osm.Boundary({{x0, kSouth}, {x0 + kWidth, kSouth}, {x0 + kWidth, kSouth + kHeight}, {x0, kSouth + kHeight}},
                 tags);
    for (int t = 0; t < 2; ++t) {
      const double x = x0 + (t == 0 ? 800 : 2200);
      const double north = t == 0 ? 1 : -1;
      // The town area reaches 100 units across the main road and 900 along its own street. For the
      // eastern town y1 is the larger value, hence the min and max below.
      const double y1 = road_y - 100 * north, y2 = road_y + 900 * north;
      osm.Boundary({{x - 600, std::min(y1, y2)}, {x + 600, std::min(y1, y2)}, {x + 600, std::max(y1, y2)},
                    {x - 600, std::max(y1, y2)}},
                   {{"boundary", "administrative"}, {"admin_level", "8"}, {"name", country.towns[t]}});
      osm.Node(x + 200, road_y + 300 * north, {{"place", "town"}, {"name", country.towns[t]}});
      const std::string street = std::string(country.street_before) + country.towns[t] + country.street_after;
      const int64_t junction = osm.Node(x, road_y);
      // The same node goes into the main road and the street, which connects them. The western
      // town comes first, so the road's nodes stay in order from west to east.
      road.push_back(junction);
      osm.Way({junction, osm.Node(x, road_y + 400 * north), osm.Node(x, road_y + 800 * north)},
              {{"highway", "residential"}, {"name", street}});
      // Odd numbers west of the street, even numbers east of it, from the main road on.
      for (uint32_t number = 1; number <= 6; ++number) {
        const double side = number % 2 == 1 ? -1 : 1;
        // Integer division pairs the numbers: 1 and 2 stand 150 units from the main road, 3 and 4
        // at 300, 5 and 6 at 450.
        const double along = 150.0 * static_cast<double>((number + 1) / 2);
        osm.Node(x + 25 * side, road_y + along * north,
                 {{"addr:housenumber", std::to_string(number)}, {"addr:street", street},
                  {"addr:postcode", country.postal_codes[t]}});
      }
    }
  }
  road.push_back(osm.Node(kWest + kWidth * std::size(countries) - 100, road_y));
  osm.Way(road, {{"highway", "primary"}, {"ref", "N1"}});
  return osm.Text();
}

int64_t OsmText::Node(double x, double y, const Tags& tags) {
  char location[96];
  // Seven decimals are OpenStreetMap's own precision: x 600100 becomes lon 6.0010000.
  std::snprintf(location, sizeof location, "lat=\"%.7f\" lon=\"%.7f\"", y / 100000.0, x / 100000.0);
  // Nodes, ways and relations count separately, so one number may name one of each. The reader
  // drops objects of id 0, so no counter may hand out 0.
  const int64_t id = m_next_node++;
  m_nodes << "  <node id=\"" << id << "\" version=\"1\" " << location << TagText(tags, "/>", "node") << "\n";
  return id;
}

// The ids are written in the given order and are not checked against the nodes added so far.
int64_t OsmText::Way(const std::vector<int64_t>& nodes, const Tags& tags) {
  const int64_t id = m_next_way++;
  m_ways << "  <way id=\"" << id << "\" version=\"1\">\n";
  for (int64_t node : nodes) m_ways << "    <nd ref=\"" << node << "\"/>\n";
  m_ways << TagLines(tags) << "  </way>\n";
  return id;
}

int64_t OsmText::Relation(const std::vector<std::tuple<char, int64_t, std::string>>& members, const Tags& tags) {
  const int64_t id = m_next_relation++;
  m_relations << "  <relation id=\"" << id << "\" version=\"1\">\n";
  for (const auto& [type, ref, role] : members) {
    const char* name = type == 'n' ? "node" : type == 'w' ? "way" : "relation";
    m_relations << "    <member type=\"" << name << "\" ref=\"" << ref << "\" role=\"" << role << "\"/>\n";
  }
  m_relations << TagLines(tags) << "  </relation>\n";
  return id;
}

// Returns the id of the relation, not of the way. Give the corners without repeating the first,
// and at least three of them, since the reader refuses rings of fewer than four points.
int64_t OsmText::Boundary(const std::vector<std::pair<double, double>>& corners, const Tags& tags) {
  std::vector<int64_t> ring;
  for (const auto& [x, y] : corners) ring.push_back(Node(x, y));
  // Closes the ring by repeating the node id; a second node at the same place would leave the way
  // open. Four corners make four nodes and five references.
  ring.push_back(ring.front());
  // The way stays untagged because the relation carries the tags.
  const int64_t way = Way(ring, {});
  Tags all = {{"type", "boundary"}};
  all.insert(all.end(), tags.begin(), tags.end());
  return Relation({{'w', way, "outer"}}, all);
}

// Takes the south-west corner first, then the north-east one. The text is only stored, so the call
// may come at any time and a later one replaces it.
void OsmText::SetBounds(double x1, double y1, double x2, double y2) {
  char text[160];
  std::snprintf(text, sizeof text, "  <bounds minlat=\"%.7f\" minlon=\"%.7f\" maxlat=\"%.7f\" maxlon=\"%.7f\"/>\n",
                y1 / 100000.0, x1 / 100000.0, y2 / 100000.0, x2 / 100000.0);
  m_bounds = text;
}

// The reader looks up node locations as each way arrives and passes on at once only the nodes
// before the first way or relation, so nodes must come first. The streams are left as they are, so
// more elements can be added afterwards.
std::string OsmText::Text() const {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"test\">\n" + m_bounds +
         m_nodes.str() + m_ways.str() + m_relations.str() + "</osm>\n";
}

}  // namespace osm2base
