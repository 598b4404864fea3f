// Wording of traffic messages (where, then what), their country, road number and jam category, and the road
// elements they concern, including the objects around the junction of an exit or entry restriction.

#include <algorithm>
#include <set>

#include "handheld/traffic/tmc_message.h"
#include "platform/kernel/codepage.h"
#include "routing/network/element_reference.h"

namespace traffic {

namespace {

// Event codes of traffic jams; a-b stands for every code from a to b.
bool IsJamEvent(uint32_t code) {
  // Both ends of a pair are inclusive, and a single code is written as a pair of equal values.
  // Code 26 falls in {24, 28} and counts as a jam; 29 lies between that pair and {101, 106} and
  // does not.
  static const std::pair<uint16_t, uint16_t> kRanges[] = {
      {16, 16},     {24, 28},     {101, 106},   {129, 129},   {133, 133},   {138, 140},   {215, 220},
      {240, 240},   {250, 255},   {278, 283},   {303, 303},   {313, 313},   {323, 323},   {348, 348},
      {352, 352},   {356, 356},   {360, 360},   {369, 369},   {379, 379},   {401, 402},   {405, 408},
      {410, 415},   {438, 443},   {469, 478},   {485, 485},   {492, 492},   {495, 495},   {498, 498},
      {521, 526},   {546, 546},   {556, 556},   {566, 566},   {576, 581},   {604, 604},   {614, 614},
      {638, 638},   {643, 643},   {651, 651},   {654, 654},   {710, 715},   {735, 735},   {750, 755},
      {783, 783},   {799, 799},   {812, 812},   {818, 818},   {825, 825},   {925, 926},   {928, 928},
      {938, 938},   {943, 943},   {945, 945},   {947, 947},   {949, 949},   {956, 957},   {961, 961},
      {965, 965},   {969, 969},   {980, 980},   {982, 982},   {987, 987},   {993, 993},   {995, 995},
      {1020, 1020}, {1035, 1036}, {1338, 1338}, {1485, 1485}, {1517, 1517}, {1527, 1527}, {1531, 1531},
      {1541, 1541}, {1545, 1545}, {1555, 1555}, {1559, 1559}, {1563, 1563}, {1567, 1567}, {1571, 1571},
      {1580, 1580}, {1701, 1701}, {1807, 1807}, {1820, 1820}, {2000, 2000}};
  for (const auto& [low, high] : kRanges) {
    if (code >= low && code <= high) return true;
  }
  return false;
}

struct Country {
  const char* name;
  uint32_t number;
};

// Names are code page 1252 bytes, which CountryNameOf converts to UTF-16. Number 0 marks a country
// that could not be determined.
Country CountryOf(uint32_t pi_country, uint32_t table) {
  switch (pi_country) {
    case 1:
      return {"Deutschland", 17};
    case 4:
      return {"Schweiz", 45};
    case 5:
      return {"Italien", 24};
    case 6:
      return {"Belgien", 6};
    case 8:
      return {"Niederlande", 33};
    case 9:
      return {"D\xE4nemark", 12};
    case 10:
      return {"\xD6sterreich", 4};
    case 12:
      return {"England", 48};
    case 14:
      // The country codes 14 and 15 are each used by two countries here, so the location table
      // number decides. Code 14 with table 33 gives Sweden; with a table other than 17 or 33 it
      // drops to the "Europa" result.
      if (table == 17) return {"Spanien", 43};
      if (table == 33) return {"Sweden", 44};
      break;
    case 15:
      if (table == 32) return {"Frankreich", 16};
      if (table == 49) return {"Norwegen", 34};
      break;
    default:
      break;
  }
  return {"Europa", 0};
}

using Points = std::vector<std::pair<float, float>>;

// Attribute bit that JunctionSearch requires before it accepts an object found on the map.
constexpr uint32_t kIntersectionBit = 1u << 26;

}  // namespace

// Works for a single call and keeps no results of its own: it writes through the reference into
// the message, which must outlive it. The wording is built in m_scratch as code page 1252 text and
// converted to UTF-16 once complete.
class TmcTextComposer {
 public:
  explicit TmcTextComposer(TmcMessage& message) : m(message) {}

  void Compose() {
    // A message is composed once; later calls return here and leave its text and elements as they
    // are.
    if (m.m_prepared) return;
    // One event with directionality 1 is enough to make the message one-way, and a message without
    // events stays bidirectional. A swapped direction inverts the result. The flag must be stored
    // before the location is handled, because NetworkElements and Arrow depend on it.
    bool bidirectional = true;
    for (const TmcEventPtr& event : m.m_events) {
      if (event->Directionality() == 1) bidirectional = false;
    }
    if (m.DirectionSwapped()) bidirectional = !bidirectional;
    m.m_bidirectional = bidirectional;
    const uint16_t code = m.LocationCode();
    // These two codes are not looked up in the tables, so location stays null and no place wording
    // or elements are added.
    m.m_special_location = code == 65533 || code == 65534;
    TmcLocationPtr location;
    if (!m.m_special_location && m.m_tables) location = m.m_tables->GetLocation(m.FullLocationId());
    if (location) {
      location->NetworkElements(m.DirectionBit(), m.MessageExtent(), m.m_affected, false, m.m_bidirectional);
      LocationText(*location);
    }
    CountryNameOf();
    m.m_scratch += ": ";
    bool jam = false;
    // Names are held back until the loop ends, since a jam event may follow other events. If there
    // is a jam, the update class names of all events go to the category, not just that of the jam
    // event.
    std::vector<std::string> names;
    for (const TmcEventPtr& event : m.m_events) {
      if (IsJamEvent(event->Code())) {
        m.m_category.Set(0, 5);
        jam = true;
      }
      names.push_back(event->UpdateClassName());
      m.m_scratch += " ";
      m.m_scratch += event->Text();
      m.m_scratch += ";";
    }
    if (jam) {
      for (const std::string& name : names) m.m_category.AddName(name);
    }
    // Each event ends in ";", so this removes the last one: "place: first; second;" becomes
    // "place: first; second". Without events it removes the space after the colon instead.
    if (!m.m_scratch.empty()) m.m_scratch.pop_back();
    m.m_text = platform::Cp1252ToUtf16(m.m_scratch);
    m.m_scratch.clear();
    // Must follow the NetworkElements call above, because for exit and entry restrictions it
    // discards those elements and collects others.
    RestrictionElements(location);
    m.m_prepared = true;
  }

 private:
  const char* Arrow() const { return m.m_bidirectional ? "<->" : "->"; }

  void LocationText(const TmcLocation& location) {
    uint8_t location_class = 0;
    if (!location.Class(location_class)) return;
    switch (location_class) {
      case 0:
        PointLocationText(location);
        break;
      case 1:
        LineLocationText(location);
        break;
      case 2:
        AreaLocationText(location);
        break;
      default:
        break;
    }
  }

  // The area's name and its parents' names, nearest first, without the topmost. A chain of parents that leads
  // back to an area already named, or runs longer than kMaxLinkSteps, ends there.
  void AreaLocationText(const TmcLocation& location) {
    m.m_scratch = location.FirstName();
    uint32_t p = location.Area();
    if (p == 0) return;
    TmcLocationPtr parent = m.m_tables->GetLocation(p);
    uint32_t q = parent ? parent->Area() : 0;
    std::set<uint32_t> seen = {location.Identifier()};
    // q runs one step ahead of p: it is the parent of the area about to be named, so an area
    // without a parent is never appended. For X inside P1 inside P2, with P2 topmost, the first
    // round adds P1 and sets q to 0, giving "X, P1". A nonzero q also implies that parent was
    // found.
    for (int step = 0; q != 0 && step < kMaxLinkSteps; ++step) {
      if (!seen.insert(p).second) break;
      m.m_scratch += ", ";
      m.m_scratch += parent ? parent->FirstName() : std::string();
      p = q;
      parent = m.m_tables->GetLocation(p);
      q = parent ? parent->Area() : 0;
    }
  }

  void LineLocationText(const TmcLocation& location) {
    uint8_t type = 0;
    if (!location.Type(type)) return;
    m.m_scratch = location.RoadNumber();
    // Taken while m_scratch holds nothing but the road number; the following lines append the rest
    // of the wording.
    m.m_road_number = platform::Cp1252ToUtf16(m.m_scratch);
    m.m_scratch += ", ";
    const std::string road_name = location.RoadName();
    if (!road_name.empty()) m.m_scratch += road_name + ", ";
    std::string a = location.FirstName();
    std::string b;
    const uint32_t extent = m.MessageExtent();
    // With extent 0 both names come from this location. Otherwise the second name is that of the
    // last location in the chain, so the wording covers the whole stretch.
    if (extent == 0) {
      b = location.SecondName();
    } else {
      std::vector<uint32_t> chain;
      if (!location.Chain(m.DirectionBit(), extent, chain)) return;
      TmcLocationPtr last = m.m_tables->GetLocation(chain.back());
      b = last ? last->SecondName() : std::string();
    }
    // The names are stored in one fixed order, and a direction bit of 0 reverses them. With a =
    // "North" and b = "South" the text is "South->North", or "South<->North" when bidirectional.
    if (!m.DirectionBit()) std::swap(a, b);
    m.m_scratch += a + Arrow() + b;
  }

  // The line reference and its ancestors, until a reference is 0, unknown, seen before or kMaxLinkSteps deep.
  std::vector<uint32_t> LineAncestors(uint32_t line) const {
    // Ordered from the line itself outwards, which PointLocationText relies on to find the nearest
    // shared line. A reference is added before it is looked up, so one that the tables don't know
    // still appears as the last entry.
    std::vector<uint32_t> list;
    while (line != 0 && list.size() < static_cast<size_t>(kMaxLinkSteps) &&
           std::find(list.begin(), list.end(), line) == list.end()) {
      list.push_back(line);
      TmcLocationPtr location = m.m_tables->GetLocation(line);
      if (!location) break;
      line = location->Line();
    }
    return list;
  }

  void PointLocationText(const TmcLocation& location) {
    const std::string r = location.RoadName();
    const std::string f = location.FirstName();
    // s1 is the road number, s2 and s3 are the end names of the line, and s4 is the name of the
    // point at the far end of the extent. The text reads "s1, r, s2->s3, s4->f", leaving out r and
    // s4 when they are empty.
    std::string s1, s2, s3, s4;
    const uint32_t extent = m.MessageExtent();
    if (extent == 0) {
      TmcLocationPtr line = m.m_tables->GetLocation(location.Line());
      if (line) {
        s1 = line->RoadNumber();
        s2 = line->FirstName();
        s3 = line->SecondName();
      }
    } else {
      std::vector<uint32_t> chain;
      // Nothing has been written yet at this point, so a failed chain leaves the message without
      // place wording.
      if (!location.Chain(m.DirectionBit(), extent, chain)) return;
      const uint32_t a = location.Line();
      TmcLocationPtr end = m.m_tables->GetLocation(chain.back());
      const uint32_t b = end ? end->Line() : 0;
      uint32_t common = 0;
      if (a == 0) {
        common = 0;
      } else if (a == b || b == 0) {
        common = a;
      } else {
        const std::vector<uint32_t> a_list = LineAncestors(a);
        // Stays in force when the two lists share nothing, so the wording then names the line of
        // the starting point.
        common = a;
        // The first match ends the search, so the shared line closest to b wins over wider ones
        // above it.
        for (uint32_t candidate : LineAncestors(b)) {
          if (std::find(a_list.begin(), a_list.end(), candidate) != a_list.end()) {
            common = candidate;
            break;
          }
        }
      }
      s4 = end ? end->FirstName() : std::string();
      if (common != 0) {
        TmcLocationPtr line = m.m_tables->GetLocation(common);
        if (line) {
          s1 = line->RoadNumber();
          s2 = line->FirstName();
          s3 = line->SecondName();
        }
      } else {
        // Reached only when the point belongs to no line; its own road number is used and the line
        // names stay empty.
        s1 = location.RoadNumber();
      }
    }
    if (!m.DirectionBit()) std::swap(s2, s3);
    m.m_road_number = platform::Cp1252ToUtf16(s1);
    m.m_scratch = s1 + ", ";
    if (!r.empty()) m.m_scratch += r + ", ";
    m.m_scratch += s2 + Arrow() + s3 + ", ";
    if (!s4.empty()) m.m_scratch += s4 + Arrow();
    m.m_scratch += f;
  }

  void CountryNameOf() {
    const Country country = CountryOf(m.PiCountry(), m.LocationTableNumber());
    m.m_country_name = platform::Cp1252ToUtf16(country.name);
    m.m_country_number = country.number;
    // The built-in name is kept unless the map has a non-empty name for this country in the
    // message's language. Number 0 is not looked up.
    if (m.m_map && country.number != 0) {
      const std::u16string name =
          m.m_map->CountryName(static_cast<uint16_t>(country.number), static_cast<uint16_t>(m.m_language));
      if (!name.empty()) m.m_country_name = name;
    }
  }

  // The location's elements with the message's direction and links flag.
  std::vector<uint32_t> Elements(const TmcLocation& location, uint32_t extent) const {
    std::vector<uint32_t> out;
    // The extent is a parameter and not the message's own, because the restriction search compares
    // extents 0 and 1.
    location.NetworkElements(m.DirectionBit(), extent, out, false, m.m_bidirectional);
    return out;
  }

  // Joins the points of the referenced objects in one list, skipping objects the map can't supply.
  // It uses m_map without a check, so callers test it first.
  Points Geometry(const std::vector<uint32_t>& references) const {
    Points points;
    for (uint32_t reference : references) {
      Points object;
      if (m.m_map->ObjectPoints(static_cast<int32_t>(element_reference::Id(reference)), object)) {
        points.insert(points.end(), object.begin(), object.end());
      }
    }
    return points;
  }

  // Finds the first point of the first list that also occurs in the second. The comparison is
  // exact, so the objects must store identical coordinates where they meet. When nothing matches,
  // at is left unchanged.
  static bool Junction(const Points& first, const Points& second, std::pair<float, float>& at) {
    for (const auto& point : first) {
      for (const auto& other : second) {
        if (point.first == other.first && point.second == other.second) {
          at = point;
          return true;
        }
      }
    }
    return false;
  }

  // Widens a square around the junction until objects of the searched types marked as part of an intersection
  // turn up, or the half-width passes 0.01 degrees.
  void JunctionSearch(std::pair<float, float> at) {
    const double x = at.first;
    const double y = at.second;
    // Grows by 0.0001 degrees a round, about a hundred rounds at most. Around x = 8.5 the first
    // square spans 8.4999 to 8.5001. The bounds are computed in double and rounded to float only
    // for the query.
    for (double h = 0.0001; h <= 0.01; h += 0.0001) {
      bool found = false;
      const float x1 = static_cast<float>(x - h), y1 = static_cast<float>(y - h);
      const float x2 = static_cast<float>(x + h), y2 = static_cast<float>(y + h);
      m.m_map->QueryObjects(x1, y1, x2, y2, kJunctionSearchTypes.first, kJunctionSearchTypes.end,
                            [&](uint32_t identifier, uint32_t attributes) {
                              if ((attributes & kIntersectionBit) == 0) return;
                              m.m_affected.push_back(element_reference::Link(identifier));
                              found = true;
                            });
      // Tested after the query has finished, so all matching objects of the smallest successful
      // square are kept, not just the first.
      if (found) return;
    }
  }

  void RestrictionElements(const TmcLocationPtr& location) {
    // Update class 7 stands for exit restrictions and 8 for entry restrictions. A message may
    // carry both, and then both searches add to the same element list.
    const bool exit = m.m_update_classes.count(7) != 0;
    const bool entry = m.m_update_classes.count(8) != 0;
    if (!exit && !entry) return;
    // Cleared before the location is tested, so a restriction without a known location ends up
    // with no elements.
    m.m_affected.clear();
    if (!location) return;
    std::pair<float, float> at;
    if (exit) {
      // The junction is the first point of the elements at extent 0 that also belongs to the
      // elements at extent 1.
      const std::vector<uint32_t> a = Elements(*location, 0);
      if (m.m_map) {
        const std::vector<uint32_t> b = Elements(*location, 1);
        if (Junction(Geometry(a), Geometry(b), at)) JunctionSearch(at);
      }
    }
    if (entry) {
      std::vector<uint32_t> chain;
      // Steps one location against the message's direction. The return value is not needed,
      // because an empty chain already means there is no previous location.
      location->Chain(!m.DirectionBit(), 1, chain);
      TmcLocationPtr previous = chain.empty() ? TmcLocationPtr() : m.m_tables->GetLocation(chain.back());
      std::vector<uint32_t> d = previous ? Elements(*previous, 1) : std::vector<uint32_t>();
      const std::vector<uint32_t> e = Elements(*location, 0);
      // Elements present in both lists are dropped first. Such an element would match itself at
      // its very first point, and that point would be taken for the junction. Comparing by Id
      // ignores whatever else the reference encodes.
      d.erase(std::remove_if(d.begin(), d.end(),
                             [&e](uint32_t reference) {
                               return std::any_of(e.begin(), e.end(), [reference](uint32_t other) {
                                 return element_reference::Id(other) == element_reference::Id(reference);
                               });
                             }),
              d.end());
      if (m.m_map && Junction(Geometry(d), Geometry(e), at)) JunctionSearch(at);
    }
  }

  TmcMessage& m;
};

void ComposeTmcMessageText(TmcMessage& message) { TmcTextComposer(message).Compose(); }

}  // namespace traffic
