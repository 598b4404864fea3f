// OpenStreetMap data into town-model content: areas and countries first (everything else looks up the area it lies
// in), then places, street pieces, house numbers, postal codes and turn restrictions.
#include "tools/osm2base/osm_import.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/object_record.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "desktop/compiler/batch_rect_index.h"
#include "platform/kernel/codepage.h"
#include "tools/osm2base/osm_pois.h"

namespace osm2base {
namespace {

using basemap::TownObject;

// A record of n points takes 8 + (2n - 2) * w bytes with deltas of w <= 3 bytes: pieces of at most this many points
// stay inside one block of the object file whatever their deltas (a record of exactly a block would cost a second
// block of padding).
constexpr size_t kMaxRecordPoints =
    (BatchRectIndex::kBlockSize - object_record::kHeaderSize - 1) / (2 * object_record::kMaxDeltaWidth) + 1;
// Name texts are cut to this many bytes: an entry after the first must not be 124 bytes long (its length byte
// would read as the record's end), and a record of a few such entries stays far below a block.
constexpr size_t kMaxNameText = 123;
constexpr size_t kMaxNameEntries = 8;
// An address further than this from every piece of its street (map units, 300 to 500 metres) is another street of
// the same name, outside the extract.
constexpr double kMaxAddressDistance = 500.0;
// House numbers beyond this are no house numbers (years, kilometre posts).
constexpr uint32_t kMaxHouseNumber = 65534;
// Side code of a side whose numbers have both parities: every number counts, step 1.
constexpr uint8_t kMixedSide = 4;
// The admin levels of countries and of municipalities (of Germany and its neighbours).
constexpr int kCountryAdminLevel = 2;
constexpr int kMunicipalityLevel = 8;
// Bit 30 of a street's flags word marks a roundabout: the engine's road attributes show it as their bit 4.
constexpr uint32_t kRoundaboutWord = 1u << 30;
// Bit 20 marks a piece that is part of an intersection (a slip road): the engine's road attributes show it as their
// bit 26, which the traffic messages' junction search looks for.
constexpr uint32_t kIntersectionWord = 1u << 20;

struct CountryInfo {
  const char* iso;
  uint16_t code;
  uint8_t home_language;
  const char* own_name;  // UTF-8
  const char* english_name;
};

// Codes of the countries around the first extracts; the grid town uses 17 and 4 as well. Every code lies between
// 1 and kMaxCountryCode.
const CountryInfo kCountries[] = {
    {"DE", 17, basemap::kGermanLanguage, "Deutschland", "Germany"},
    {"AT", 4, basemap::kGermanLanguage, "Österreich", "Austria"},
    {"CH", 41, basemap::kGermanLanguage, "Schweiz", "Switzerland"},
    {"LI", 42, basemap::kGermanLanguage, "Liechtenstein", "Liechtenstein"},
    {"LU", 43, basemap::kGermanLanguage, "Luxemburg", "Luxembourg"},
    {"CZ", 44, basemap::kEnglishLanguage, "Czechia", "Czechia"},
    {"PL", 45, basemap::kEnglishLanguage, "Poland", "Poland"},
    {"DK", 46, basemap::kEnglishLanguage, "Denmark", "Denmark"},
    {"NL", 47, basemap::kEnglishLanguage, "Netherlands", "Netherlands"},
    {"BE", 48, basemap::kEnglishLanguage, "Belgium", "Belgium"},
    {"FR", 49, basemap::kEnglishLanguage, "France", "France"},
    {"IT", 50, basemap::kEnglishLanguage, "Italy", "Italy"},
};

// The engine lists the countries of codes 0 to 50 only (0: the entry without a country): a country of a higher
// code would never reach the handheld's country box.
constexpr uint16_t kMaxCountryCode = 50;

const CountryInfo* FindCountry(const std::string& iso) {
  for (const CountryInfo& info : kCountries) {
    if (iso == info.iso) return &info;
  }
  return nullptr;
}

const CountryInfo* FindCountryByCode(uint16_t code) {
  for (const CountryInfo& info : kCountries) {
    if (code == info.code) return &info;
  }
  return nullptr;
}

std::string Cp1252(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }

// The map's area level of an administrative boundary, from its admin level (as Germany and its neighbours use
// them): country, state, county, municipality (a town) and the parts of a municipality (its districts), with the
// levels in between kept in their order. A county that is a town of its own (a county-free city) is a town. No
// level for a grouping of municipalities (admin level 7): the tree has none between county and town, and at the
// county's level it would stand in for the county of each of its municipalities.
std::optional<int32_t> AreaLevelOf(int admin_level, const OsmTags& tags) {
  switch (admin_level) {
    case kCountryAdminLevel: return basemap::kCountryAreaLevel;
    case 3: return basemap::kCountryAreaLevel - 1;
    case 4: return basemap::kStateAreaLevel;
    case 5: return basemap::kStateAreaLevel - 1;
    case 6: {
      for (const char* key : {"place", "de:place"}) {
        const std::string& place = TagValue(tags, key);
        if (place == "city" || place == "town") return basemap::kTownAreaLevel;
      }
      return basemap::kCountyAreaLevel;
    }
    case kMunicipalityLevel: return basemap::kTownAreaLevel;
    case 9:
    case 10:
    case 11: return basemap::kDistrictAreaLevel;
    default: return std::nullopt;
  }
}

// What a highway value makes of a street piece.
struct RoadClass {
  uint16_t code = 0;
  // Levels the class reaches: all of them, up to level 1, or level 0 only.
  enum class Reach { kAll, kOne, kZero } reach = Reach::kZero;
};

std::optional<RoadClass> ClassOf(std::string highway, bool& slip_road) {
  slip_road = false;
  const std::string suffix = "_link";
  if (highway.size() > suffix.size() && highway.compare(highway.size() - suffix.size(), suffix.size(), suffix) == 0) {
    highway.resize(highway.size() - suffix.size());
    slip_road = true;
  }
  using Reach = RoadClass::Reach;
  static const std::map<std::string, RoadClass> kClasses = {
      {"motorway", {basemap::kHighwayCode, Reach::kAll}},
      {"trunk", {basemap::kMainRoadCode, Reach::kAll}},
      {"primary", {basemap::kMainRoadCode, Reach::kAll}},
      {"secondary", {basemap::kMajorRoadCode, Reach::kOne}},
      {"tertiary", {basemap::kMajorRoadCode, Reach::kOne}},
      {"unclassified", {basemap::kStreetCode, Reach::kZero}},
      {"residential", {basemap::kResidentialCode, Reach::kZero}},
      {"living_street", {basemap::kResidentialCode, Reach::kZero}},
      {"service", {basemap::kResidentialCode, Reach::kZero}},
      {"road", {basemap::kResidentialCode, Reach::kZero}},
      {"pedestrian", {basemap::kPedestrianCode, Reach::kZero}},
  };
  const auto found = kClasses.find(highway);
  if (found == kClasses.end()) return std::nullopt;
  return found->second;
}

uint32_t TopLevel(RoadClass::Reach reach, uint32_t levels) {
  const uint32_t top = levels - 1;
  switch (reach) {
    case RoadClass::Reach::kAll:
      return top;
    case RoadClass::Reach::kOne:
      return std::min(1u, top);
    case RoadClass::Reach::kZero:
      break;
  }
  return 0;
}

// Whether a way's access tags close it to motor vehicles. The most specific tag that is present decides (motorcar
// over motor_vehicle over vehicle over access), so access=no with motor_vehicle=yes stays open. Only "no" and
// "private" close; any other value (yes, destination, delivery, ...) leaves the way open, since cars may use it for
// some trips.
bool ClosedToMotorVehicles(const OsmTags& tags) {
  for (const char* key : {"motorcar", "motor_vehicle", "vehicle", "access"}) {
    const std::string& value = TagValue(tags, key);
    if (!value.empty()) return value == "no" || value == "private";
  }
  return false;
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    while (!part.empty() && part.front() == ' ') part.erase(part.begin());
    while (!part.empty() && part.back() == ' ') part.pop_back();
    if (!part.empty()) parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

// A tag's text as a name entry holds it: 8-bit, cut to kMaxNameText bytes.
std::string NameText(const std::string& utf8) {
  std::string text = Cp1252(utf8);
  if (text.size() > kMaxNameText) text.resize(kMaxNameText);
  return text;
}

// The name entries of a tagged object: the name (with the road number after a '/' when `with_ref`), then the
// alternative names, the German and the English name, each text once per language: an English name that reads
// like the name is still the English name.
std::vector<NameEntry> NamesOf(const OsmTags& tags, bool with_ref) {
  std::vector<NameEntry> entries;
  auto add = [&entries](const std::string& utf8, uint8_t code) {
    const std::string text = NameText(utf8);
    if (text.empty() || entries.size() >= kMaxNameEntries) return;
    for (const NameEntry& entry : entries) {
      if (entry.text == text && entry.code == code) return;
    }
    entries.push_back(NameEntry{text, code});
  };
  std::string primary = TagValue(tags, "name");
  const std::string& ref = TagValue(tags, "ref");
  // A road with only a number is named "/NUMBER": the name reads as the number, and the number still comes after
  // the slash, where the map display finds what goes into the road's number box.
  if (with_ref && !ref.empty()) primary = primary + "/" + ref;
  add(primary, basemap::kGermanLanguage);
  if (entries.empty()) return entries;  // alternative names only beside a name
  for (const std::string& alternative : SplitList(TagValue(tags, "alt_name")))
    add(alternative, basemap::kGermanLanguage);
  add(TagValue(tags, "name:de"), basemap::kGermanLanguage);
  add(TagValue(tags, "name:en"), basemap::kEnglishLanguage);
  return entries;
}

// The numbers of an addr:housenumber value: "12", "12a", "12-16" (both ends), "12;14", "12,14".
std::vector<uint32_t> HouseNumbersOf(const std::string& text) {
  std::vector<uint32_t> numbers;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) {
      // Letters right after a number are its suffix; a word before any digit makes no number.
      if (std::isalpha(static_cast<unsigned char>(text[i])) && numbers.empty()) return numbers;
      ++i;
    }
    uint64_t value = 0;
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      if (value <= kMaxHouseNumber) value = value * 10 + static_cast<uint32_t>(text[i] - '0');
      digits = true;
      ++i;
    }
    if (digits && value >= 1 && value <= kMaxHouseNumber) numbers.push_back(static_cast<uint32_t>(value));
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
  }
  return numbers;
}

IntRect BoxOf(const std::vector<IntPoint>& points) {
  IntRect box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const IntPoint& p : points) rid::Widen(box, IntRect{p.x, p.y, p.x, p.y});
  return box;
}

bool BoxContains(const IntRect& box, double x, double y) {
  return x >= box.x1 && x <= box.x2 && y >= box.y1 && y <= box.y2;
}

// Twice the signed area of a ring (positive: counter-clockwise).
double SignedArea2(const std::vector<IntPoint>& ring) {
  double sum = 0.0;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    sum += static_cast<double>(ring[j].x) * ring[i].y - static_cast<double>(ring[i].x) * ring[j].y;
  }
  return sum;
}

bool InRing(const std::vector<IntPoint>& ring, double x, double y) {
  bool inside = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const double xi = ring[i].x, yi = ring[i].y, xj = ring[j].x, yj = ring[j].y;
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// A boundary's polygons with what the lookups need.
struct Region {
  std::vector<OsmPolygon> polygons;
  IntRect box;
  double size = 0.0;  // area in square map units

  explicit Region(const std::vector<OsmPolygon>& source) : polygons(source) {
    box = BoxOf(polygons.front().outer);
    for (const OsmPolygon& polygon : polygons) {
      rid::Widen(box, BoxOf(polygon.outer));
      size += std::fabs(SignedArea2(polygon.outer)) / 2.0;
      for (const auto& inner : polygon.inners) size -= std::fabs(SignedArea2(inner)) / 2.0;
    }
  }

  bool Contains(double x, double y) const {
    if (!BoxContains(box, x, y)) return false;
    for (const OsmPolygon& polygon : polygons) {
      if (!InRing(polygon.outer, x, y)) continue;
      bool in_hole = false;
      for (const auto& inner : polygon.inners) in_hole = in_hole || InRing(inner, x, y);
      if (!in_hole) return true;
    }
    return false;
  }

  // A point inside: the middle of the box when it lies inside, else the mean of the first ring's corners, else
  // its first corner.
  std::pair<double, double> Inside() const {
    const double mx = box.x1 + (static_cast<double>(box.x2) - box.x1) / 2.0;
    const double my = box.y1 + (static_cast<double>(box.y2) - box.y1) / 2.0;
    if (Contains(mx, my)) return {mx, my};
    const std::vector<IntPoint>& ring = polygons.front().outer;
    double sx = 0.0, sy = 0.0;
    for (const IntPoint& p : ring) {
      sx += p.x;
      sy += p.y;
    }
    sx /= static_cast<double>(ring.size());
    sy /= static_cast<double>(ring.size());
    if (Contains(sx, sy)) return {sx, sy};
    return {ring.front().x, ring.front().y};
  }
};

struct AdminArea {
  int32_t id = 0;
  int admin_level = 0;
  const OsmBoundary* boundary = nullptr;
  Region region;
  uint16_t country = 0;
  int32_t parent = -1;
  int level = 0;
};

struct PostalRegion {
  std::string code;
  Region region;
};

// A ring as an area object keeps it: without the closing point, counter-clockwise, starting at its lowest corner
// (the westmost of them), at most kMaxRecordPoints corners (a longer ring keeps every k-th corner).
std::vector<IntPoint> AreaOutline(std::vector<IntPoint> ring) {
  std::vector<IntPoint> points;
  for (const IntPoint& p : ring) {
    if (points.empty() || points.back() != p) points.push_back(p);
  }
  while (points.size() > 1 && points.back() == points.front()) points.pop_back();
  if (points.size() < 3) return {};
  if (SignedArea2(points) < 0) std::reverse(points.begin(), points.end());
  const auto lowest = std::min_element(points.begin(), points.end(), [](const IntPoint& a, const IntPoint& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  std::rotate(points.begin(), lowest, points.end());
  if (points.size() > kMaxRecordPoints) {
    const size_t step = (points.size() + kMaxRecordPoints - 1) / kMaxRecordPoints;
    std::vector<IntPoint> thinned;
    for (size_t i = 0; i < points.size(); i += step) thinned.push_back(points[i]);
    points = std::move(thinned);
  }
  return points;
}

// The part of a ring inside a box (Sutherland-Hodgman, one edge of the box at a time): empty when the ring lies
// wholly outside, the ring itself when it lies wholly inside.
std::vector<IntPoint> ClipRing(const std::vector<IntPoint>& ring, const IntRect& box) {
  struct Edge {
    bool x_axis;  // the edge bounds x (else y)
    double limit;
    bool keep_above;
  };
  const Edge edges[] = {{true, static_cast<double>(box.x1), true},
                        {true, static_cast<double>(box.x2), false},
                        {false, static_cast<double>(box.y1), true},
                        {false, static_cast<double>(box.y2), false}};
  std::vector<std::pair<double, double>> points;
  for (const IntPoint& p : ring) points.emplace_back(p.x, p.y);
  for (const Edge& edge : edges) {
    if (points.empty()) break;
    auto inside = [&edge](const std::pair<double, double>& p) {
      const double value = edge.x_axis ? p.first : p.second;
      return edge.keep_above ? value >= edge.limit : value <= edge.limit;
    };
    std::vector<std::pair<double, double>> kept;
    for (size_t i = 0; i < points.size(); ++i) {
      const auto& from = points[i == 0 ? points.size() - 1 : i - 1];
      const auto& to = points[i];
      if (inside(from) != inside(to)) {
        const double a = edge.x_axis ? from.first : from.second;
        const double b = edge.x_axis ? to.first : to.second;
        const double t = (edge.limit - a) / (b - a);
        const std::pair<double, double> cut{from.first + t * (to.first - from.first),
                                            from.second + t * (to.second - from.second)};
        kept.push_back(edge.x_axis ? std::make_pair(edge.limit, cut.second) : std::make_pair(cut.first, edge.limit));
      }
      if (inside(to)) kept.push_back(to);
    }
    points = std::move(kept);
  }
  std::vector<IntPoint> clipped;
  for (const auto& [x, y] : points) {
    const IntPoint p{static_cast<int32_t>(std::llround(x)), static_cast<int32_t>(std::llround(y))};
    if (clipped.empty() || clipped.back() != p) clipped.push_back(p);
  }
  return clipped;
}

// One street piece while the conversion works on it.
struct Piece {
  size_t object = 0;  // model index
  size_t way = 0;     // index into OsmData::highways
  int64_t first_node = 0;
  int64_t last_node = 0;
};

// A house number's place on a piece: side 1 left of the piece's direction, side 2 right of it.
struct PlacedNumber {
  double along = 0.0;
  uint32_t number = 0;
};

struct PieceNumbers {
  std::vector<PlacedNumber> sides[2];
  std::map<std::string, size_t> postal_codes;  // addr:postcode of the numbers, counted
};

uint8_t SideCode(const std::vector<PlacedNumber>& side) {
  bool odd = false, even = false;
  for (const PlacedNumber& placed : side) (placed.number % 2 ? odd : even) = true;
  if (odd && even) return kMixedSide;
  return odd ? basemap::kOddSide : basemap::kEvenSide;
}

class Converter {
 public:
  Converter(const OsmData& data, const ImportOptions& options, basemap::TownModel::Content& content,
            ImportCounts& counts)
      : m_data(data), m_options(options), m_content(content), m_counts(counts) {}

  bool Run(std::string* error) {
    const CountryInfo* fallback = FindCountry(m_options.country);
    if (fallback == nullptr) {
      if (error) *error = "unknown country code '" + m_options.country + "'";
      return false;
    }
    if (m_options.levels < 1 || m_options.levels > basemap::kMaxLevels) {
      if (error) *error = "the number of levels must be between 1 and " + std::to_string(basemap::kMaxLevels);
      return false;
    }
    m_fallback_country = fallback->code;
    m_content = basemap::TownModel::Content{};
    m_counts = ImportCounts{};
    m_counts.nodes_outside_range = m_data.nodes_outside_range;
    m_counts.objects_without_id = m_data.objects_without_id;
    m_counts.members_without_ref = m_data.members_without_ref;
    m_counts.members_missing = m_data.members_missing;
    for (const OsmBoundary& boundary : m_data.boundaries)
      m_counts.boundaries_closed_across_gaps += boundary.closed_across_gaps;
    if (!BuildAreas(error)) return false;
    BuildLand();
    BuildPlaces();
    BuildMunicipalityPlaces();
    BuildStreets();
    PlaceHouseNumbers();
    AssignTownPostalCodes();
    BuildPostalPlaces();
    AddCountries();
    ResolveRestrictions();
    // Last: every other object keeps the position number it has in a map without points of interest.
    if (m_options.pois) BuildPois();
    return true;
  }

  // Each named point of interest as a point object of level 0, in the smallest area that holds it, with the postal
  // code of its region (else of its address). One outside the box of every other object is left out: it would
  // widen the map's bounds, which place every object in the spatial index, and so move every other object's id.
  void BuildPois() {
    std::optional<IntRect> box;
    for (const TownObject& placed : m_content.objects) {
      for (const IntPoint& p : placed.object.points) {
        if (box) {
          rid::Widen(*box, IntRect{p.x, p.y, p.x, p.y});
        } else {
          box = IntRect{p.x, p.y, p.x, p.y};
        }
      }
    }
    if (!box) return;
    for (const OsmPoint& point : m_data.pois) {
      const int32_t code = PoiCodeOf(point.tags);
      std::vector<NameEntry> names = NamesOf(point.tags, false);
      if (code == 0 || names.empty()) continue;
      const IntPoint at{static_cast<int32_t>(std::llround(point.position.x)),
                        static_cast<int32_t>(std::llround(point.position.y))};
      if (at.x < box->x1 || at.x > box->x2 || at.y < box->y1 || at.y > box->y2) {
        ++m_counts.pois_outside;
        continue;
      }
      const Location location = LocationAt(at.x, at.y);
      TownObject placed;
      MemorySource::Object& object = placed.object;
      object.letter = 't';
      object.points = {at};
      object.code = static_cast<uint16_t>(code);
      object.type_byte = basemap::kPoiLayer;
      object.names = std::move(names);
      object.area_id = location.area_id;
      object.postal_code =
          location.postal_code.empty() ? Cp1252(TagValue(point.tags, "addr:postcode")) : location.postal_code;
      object.country = location.country;
      placed.top_level = 0;
      m_content.objects.push_back(std::move(placed));
      ++m_counts.pois;
    }
  }

 private:
  struct Location {
    int32_t area_id = -1;
    std::string postal_code;
    uint16_t country = 0;
  };

  // The smallest administrative area, the smallest postal-code region and the country at a point.
  Location LocationAt(double x, double y) const {
    Location location;
    location.country = m_fallback_country;
    const AdminArea* smallest = nullptr;
    for (const AdminArea& area : m_areas) {
      if (!area.region.Contains(x, y)) continue;
      if (smallest == nullptr || area.region.size < smallest->region.size) smallest = &area;
    }
    if (smallest != nullptr) {
      location.area_id = smallest->id;
      location.country = smallest->country;
    }
    const PostalRegion* postal = nullptr;
    for (const PostalRegion& region : m_postal_regions) {
      if (!region.region.Contains(x, y)) continue;
      if (postal == nullptr || region.region.size < postal->region.size) postal = &region;
    }
    if (postal != nullptr) location.postal_code = postal->code;
    return location;
  }

  void UseCountry(uint16_t code) { m_used_countries.insert(code); }

  // Whether a country boundary of the data holds the point (the country osm2base puts round an extract without
  // one does not count).
  bool InCountryBoundary(double x, double y) const {
    return std::any_of(m_areas.begin(), m_areas.end(), [&](const AdminArea& area) {
      return area.admin_level == kCountryAdminLevel && area.boundary != &m_fallback_boundary &&
             area.region.Contains(x, y);
    });
  }

  // The country that is_in:country_code or addr:country names: the table's, else that of a country boundary of
  // the data with the same ISO code. None for tags without a code osm2base can place.
  std::optional<uint16_t> TaggedCountry(const OsmTags& tags) const {
    for (const char* key : {"is_in:country_code", "addr:country"}) {
      std::string iso = TagValue(tags, key);
      for (char& c : iso) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (iso.empty()) continue;
      if (const CountryInfo* info = FindCountry(iso)) return info->code;
      for (const AdminArea& area : m_areas) {
        if (area.admin_level != kCountryAdminLevel) continue;
        const OsmTags& boundary = area.boundary->tags;
        if (TagValue(boundary, "ISO3166-1:alpha2") == iso || TagValue(boundary, "ISO3166-1") == iso)
          return area.country;
      }
    }
    return std::nullopt;
  }

  // False with the reason in `error` when a country finds no code.
  bool BuildAreas(std::string* error) {
    std::vector<const OsmBoundary*> admin;
    for (const OsmBoundary& boundary : m_data.boundaries) {
      if (!IsUsable(boundary)) continue;
      const std::string& postal_code = TagValue(boundary.tags, "postal_code");
      if (!postal_code.empty())
        m_postal_regions.push_back(PostalRegion{Cp1252(postal_code), Region(boundary.polygons)});
      if (TagValue(boundary.tags, "boundary") != "administrative") continue;
      const int level = std::atoi(TagValue(boundary.tags, "admin_level").c_str());
      if (!AreaLevelOf(level, boundary.tags) || TagValue(boundary.tags, "name").empty()) continue;
      admin.push_back(&boundary);
    }
    // An extract seldom holds its country's boundary. The country then stands around the whole extract, so that
    // the area tree has its country above the areas of the extract and every object lies in an area.
    const bool has_country = std::any_of(admin.begin(), admin.end(), [](const OsmBoundary* boundary) {
      return std::atoi(TagValue(boundary->tags, "admin_level").c_str()) == kCountryAdminLevel;
    });
    if (!has_country) {
      if (const std::optional<IntRect> bounds = DataBounds()) {
        const CountryInfo& info = *FindCountry(m_options.country);
        const IntRect& box = *bounds;
        m_fallback_boundary.id = 0;
        m_fallback_boundary.polygons = {OsmPolygon{{{box.x1, box.y1}, {box.x2, box.y1}, {box.x2, box.y2},
                                                    {box.x1, box.y2}, {box.x1, box.y1}}, {}}};
        m_fallback_boundary.tags = {{"boundary", "administrative"}, {"admin_level", "2"}, {"name", info.own_name},
                                    {"name:en", info.english_name}, {"ISO3166-1", info.iso}};
        admin.insert(admin.begin(), &m_fallback_boundary);
      }
    }
    // Ids in the order of the admin levels, so that every parent is known before its children.
    std::sort(admin.begin(), admin.end(), [](const OsmBoundary* a, const OsmBoundary* b) {
      const int la = std::atoi(TagValue(a->tags, "admin_level").c_str());
      const int lb = std::atoi(TagValue(b->tags, "admin_level").c_str());
      return la != lb ? la < lb : a->id < b->id;
    });
    for (const OsmBoundary* boundary : admin) {
      const int admin_level = std::atoi(TagValue(boundary->tags, "admin_level").c_str());
      AdminArea area{static_cast<int32_t>(m_areas.size() + 1), admin_level, boundary, Region(boundary->polygons)};
      area.level = *AreaLevelOf(admin_level, boundary->tags);
      // The parent: the smallest area of a higher admin level around the area, of an area level that keeps the
      // engine's walk up the tree going (a municipality inside a county-free city hangs below what is above the
      // city).
      const auto [x, y] = area.region.Inside();
      const AdminArea* parent = nullptr;
      for (const AdminArea& other : m_areas) {
        if (other.admin_level >= area.admin_level || other.level <= area.level || !other.region.Contains(x, y))
          continue;
        if (parent == nullptr || other.region.size < parent->region.size) parent = &other;
      }
      area.country = parent != nullptr ? parent->country : m_fallback_country;
      if (parent != nullptr) area.parent = parent->id;
      if (area.admin_level == kCountryAdminLevel) {
        const std::optional<uint16_t> code = CountryCodeOf(*boundary);
        if (!code) {
          if (error) {
            *error = "too many countries: no country code from 1 to " + std::to_string(kMaxCountryCode) +
                     " is left for '" + Cp1252(TagValue(boundary->tags, "name")) + "' (relation " +
                     std::to_string(boundary->id) + ")";
          }
          return false;
        }
        area.country = *code;
      }
      m_areas.push_back(std::move(area));
    }

    const uint32_t top = m_options.levels - 1;
    for (const AdminArea& area : m_areas) {
      const OsmTags& tags = area.boundary->tags;
      const bool country = area.admin_level == kCountryAdminLevel;
      const std::vector<NameEntry> names = NamesOf(tags, false);
      m_content.areas.push_back(MemorySource::Area{area.id, area.parent, area.level,
                                                   DegreeRect::FromMapUnits(area.region.box), names.front().text});
      UseCountry(area.country);
      ++m_counts.areas;
      const Location location{area.id, Cp1252(TagValue(tags, "postal_code")), area.country};
      AddAreaObjects(area.boundary->polygons, country ? basemap::kCountryAreaCode : basemap::kDistrictAreaCode,
                     country ? basemap::kCountryLayer : basemap::kDistrictLayer, names, location, country ? top : 0);
    }
    return true;
  }

  // The box of every located point of the data; none for data without one.
  std::optional<IntRect> DataBounds() const {
    std::optional<IntRect> box;
    auto widen = [&box](const IntPoint& p) {
      if (box) {
        rid::Widen(*box, IntRect{p.x, p.y, p.x, p.y});
      } else {
        box = IntRect{p.x, p.y, p.x, p.y};
      }
    };
    for (const OsmWay& way : m_data.highways) {
      for (const std::optional<IntPoint>& point : way.points) {
        if (point) widen(*point);
      }
    }
    for (const OsmPoint& point : m_data.points) {
      widen(IntPoint{static_cast<int32_t>(std::llround(point.position.x)),
                     static_cast<int32_t>(std::llround(point.position.y))});
    }
    for (const OsmBoundary& boundary : m_data.boundaries) {
      for (const OsmPolygon& polygon : boundary.polygons) {
        for (const IntPoint& p : polygon.outer) widen(p);
      }
    }
    // One unit of margin (inside the coordinate range): points on the box's north and east edges would otherwise
    // lie outside, and an extract of one point or one line still has an inside.
    if (box) {
      box->x1 = std::max(box->x1 - 1, object_record::kMinCoordinate);
      box->y1 = std::max(box->y1 - 1, object_record::kMinCoordinate);
      box->x2 = std::min(box->x2 + 1, object_record::kMaxCoordinate);
      box->y2 = std::min(box->y2 + 1, object_record::kMaxCoordinate);
    }
    return box;
  }

  static bool IsUsable(const OsmBoundary& boundary) {
    if (boundary.polygons.empty()) return false;
    for (const OsmPolygon& polygon : boundary.polygons) {
      if (polygon.outer.size() < 3) return false;
      for (const auto& inner : polygon.inners) {
        if (inner.size() < 3) return false;
      }
    }
    return true;
  }

  // The code of a country boundary: the table's for its ISO code, else the first code from 1 to kMaxCountryCode
  // that neither the table nor another country of the data uses. None when every such code is taken.
  std::optional<uint16_t> CountryCodeOf(const OsmBoundary& boundary) {
    std::string iso = TagValue(boundary.tags, "ISO3166-1:alpha2");
    if (iso.empty()) iso = TagValue(boundary.tags, "ISO3166-1");
    if (const CountryInfo* info = FindCountry(iso)) return info->code;
    const auto known = m_other_countries.find(boundary.id);
    if (known != m_other_countries.end()) return known->second;
    std::set<uint16_t> taken;
    for (const auto& [id, code] : m_other_countries) taken.insert(code);
    for (uint16_t code = 1; code <= kMaxCountryCode; ++code) {
      if (FindCountryByCode(code) != nullptr || taken.count(code)) continue;
      m_other_countries.emplace(boundary.id, code);
      return code;
    }
    return std::nullopt;
  }

  // One area object per outer ring; answers how many.
  size_t AddAreaObjects(const std::vector<OsmPolygon>& polygons, uint16_t code, uint8_t layer,
                        const std::vector<NameEntry>& names, const Location& location, uint32_t top_level) {
    size_t added = 0;
    for (const OsmPolygon& polygon : polygons) {
      // With cut_outlines an outline reaching out of the extract (a boundary the extract cut, closed by a straight
      // line) is cut to the extract's own bounds, which so bound the map; one wholly outside stays whole.
      std::vector<IntPoint> outline;
      if (m_options.cut_outlines && m_data.bounds) outline = AreaOutline(ClipRing(polygon.outer, *m_data.bounds));
      if (outline.empty()) outline = AreaOutline(polygon.outer);
      if (outline.empty()) continue;
      TownObject placed;
      MemorySource::Object& object = placed.object;
      object.letter = 'y';
      object.points = std::move(outline);
      object.code = code;
      object.type_byte = layer;
      object.names = names;
      object.area_id = location.area_id;
      object.postal_code = location.postal_code;
      object.country = location.country;
      placed.top_level = top_level;
      m_content.objects.push_back(std::move(placed));
      ++added;
    }
    return added;
  }

  void BuildLand() {
    for (const OsmBoundary& land : m_data.land) {
      if (!IsUsable(land)) continue;
      const bool water = TagValue(land.tags, "natural") == "water" || TagValue(land.tags, "landuse") == "reservoir" ||
                         TagValue(land.tags, "waterway") == "riverbank";
      const Region region(land.polygons);
      const auto [x, y] = region.Inside();
      const Location location = LocationAt(x, y);
      // Drawn above the districts, water above forest.
      m_counts.land_areas +=
          AddAreaObjects(land.polygons, water ? basemap::kWaterCode : basemap::kForestCode,
                         water ? basemap::kWaterLayer : basemap::kForestLayer, NamesOf(land.tags, false), location, 0);
    }
  }

  // A municipality without a place node of its name gets one inside its outline: a city search finds every
  // municipality of the data.
  void BuildMunicipalityPlaces() {
    for (const AdminArea& area : m_areas) {
      if (area.level != basemap::kTownAreaLevel) continue;
      std::vector<NameEntry> names = NamesOf(area.boundary->tags, false);
      bool has_place = false;
      for (const TownObject& placed : m_content.objects) {
        const MemorySource::Object& object = placed.object;
        if (object.code != basemap::kTownCode || object.names.empty() || object.names[0].text != names[0].text)
          continue;
        has_place = has_place || area.region.Contains(object.points[0].x, object.points[0].y);
      }
      if (has_place) continue;
      const auto [x, y] = area.region.Inside();
      AddPlace(IntPoint{static_cast<int32_t>(std::llround(x)), static_cast<int32_t>(std::llround(y))},
               std::move(names), RoadClass::Reach::kOne, area.boundary->tags);
      ++m_counts.municipality_places;
    }
  }

  // A town outside every country boundary of the data (of the --country country) takes the country its tags name.
  // Its postal code: its region's, else its own addr:postcode (AssignTownPostalCodes may choose another).
  void AddPlace(const IntPoint& at, std::vector<NameEntry> names, RoadClass::Reach reach, const OsmTags& tags) {
    Location location = LocationAt(at.x, at.y);
    if (location.country == m_fallback_country && !InCountryBoundary(at.x, at.y)) {
      if (const std::optional<uint16_t> tagged = TaggedCountry(tags)) {
        location.country = *tagged;
        ++m_counts.towns_country_from_tags;
      } else {
        ++m_counts.towns_in_default_country;
      }
    }
    const std::string postal_code = Cp1252(TagValue(tags, "addr:postcode"));
    TownObject placed;
    MemorySource::Object& object = placed.object;
    object.letter = 't';
    object.points = {at};
    object.code = basemap::kTownCode;
    object.type_byte = basemap::kTownLayer;
    object.names = std::move(names);
    object.area_id = location.area_id;
    object.postal_code = location.postal_code.empty() ? postal_code : location.postal_code;
    object.country = location.country;
    if (location.area_id != -1) object.object_word = basemap::kPlaceHasArea;
    object.entry_point = std::make_pair(MapUnitsToDegrees(at.x), MapUnitsToDegrees(at.y));
    placed.top_level = TopLevel(reach, m_options.levels);
    UseCountry(location.country);
    m_content.objects.push_back(std::move(placed));
    ++m_counts.places;
  }

  void BuildPlaces() {
    static const std::map<std::string, RoadClass::Reach> kPlaces = {{"city", RoadClass::Reach::kAll},
                                                                    {"town", RoadClass::Reach::kOne},
                                                                    {"village", RoadClass::Reach::kZero},
                                                                    {"suburb", RoadClass::Reach::kZero},
                                                                    {"hamlet", RoadClass::Reach::kZero}};
    for (const OsmPoint& point : m_data.points) {
      const auto kind = kPlaces.find(TagValue(point.tags, "place"));
      if (kind == kPlaces.end()) continue;
      std::vector<NameEntry> names = NamesOf(point.tags, false);
      if (names.empty()) continue;
      const IntPoint at{static_cast<int32_t>(std::llround(point.position.x)),
                        static_cast<int32_t>(std::llround(point.position.y))};
      AddPlace(at, std::move(names), kind->second, point.tags);
    }
  }

  void BuildStreets() {
    // How many times the roads pass each node; the closing node of a closed way counts once.
    std::unordered_map<int64_t, uint32_t> uses;
    for (const OsmWay& way : m_data.highways) {
      const size_t count = IsClosed(way) ? way.nodes.size() - 1 : way.nodes.size();
      for (size_t i = 0; i < count; ++i) {
        if (way.points[i]) ++uses[way.nodes[i]];
      }
    }
    const std::vector<bool> demoted = LinksNotBetweenMotorways();
    for (size_t w = 0; w < m_data.highways.size(); ++w) {
      const OsmWay& way = m_data.highways[w];
      bool slip_road = false;
      std::optional<RoadClass> road = ClassOf(TagValue(way.tags, "highway"), slip_road);
      if (!road) continue;
      if (demoted[w]) road->code = basemap::kMainRoadCode;
      std::vector<IntPoint> points;
      int64_t first_node = 0;
      int64_t last_node = 0;
      auto finish = [&]() {
        if (points.size() >= 2) AddPiece(w, *road, slip_road, points, first_node, last_node);
        points.clear();
      };
      // A closed way (a roundabout) is cut at its junctions only: it starts at its first junction instead of the
      // node it happens to be drawn from.
      std::vector<size_t> order(way.nodes.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      if (IsClosed(way)) {
        for (size_t start = 1; start + 1 < way.nodes.size(); ++start) {
          if (!way.points[start] || uses[way.nodes[start]] < 2) continue;
          order.clear();
          for (size_t i = start; i + 1 < way.nodes.size(); ++i) order.push_back(i);
          for (size_t i = 0; i <= start; ++i) order.push_back(i);
          break;
        }
      }
      for (size_t k = 0; k < order.size(); ++k) {
        const size_t i = order[k];
        if (!way.points[i]) {
          // The way leaves the extract here: what lies beyond is unknown.
          finish();
          continue;
        }
        const IntPoint point = *way.points[i];
        if (points.empty()) first_node = way.nodes[i];
        last_node = way.nodes[i];
        if (points.empty() || points.back() != point) points.push_back(point);
        const bool inner = k > 0 && k + 1 < order.size();
        const bool junction = inner && uses[way.nodes[i]] > 1;
        const bool full = points.size() >= kMaxRecordPoints;
        if (inner && (junction || full)) {
          if (full && !junction) ++m_counts.long_way_splits;
          finish();
          points.push_back(point);
          first_node = way.nodes[i];
        }
      }
      finish();
    }
  }

  // By way index: the motorway_link ways that do not join two motorways (a link from a motorway down to a primary
  // road, or one the extract cut). They become main roads, so that the motorway class leads only from motorway to
  // motorway. An end of a link meets a motorway when a motorway way passes through its end node, or when other
  // motorway_link ways, joined to each other at any shared node, lead from the end node to a node a motorway passes
  // through. Node ids decide, located or not.
  std::vector<bool> LinksNotBetweenMotorways() const {
    std::unordered_set<int64_t> motorway_nodes;
    std::unordered_map<int64_t, std::vector<size_t>> links_at;  // node -> motorway_link ways through it
    for (size_t w = 0; w < m_data.highways.size(); ++w) {
      const OsmWay& way = m_data.highways[w];
      const std::string& highway = TagValue(way.tags, "highway");
      if (highway == "motorway") motorway_nodes.insert(way.nodes.begin(), way.nodes.end());
      if (highway == "motorway_link") {
        for (int64_t node : way.nodes) {
          std::vector<size_t>& ways = links_at[node];
          if (ways.empty() || ways.back() != w) ways.push_back(w);
        }
      }
    }
    // Whether `start` leads to a motorway without passing along the link `own`.
    auto meets_motorway = [&](int64_t start, size_t own) {
      std::vector<int64_t> pending = {start};
      std::unordered_set<int64_t> seen_nodes = {start};
      std::unordered_set<size_t> seen_links = {own};
      while (!pending.empty()) {
        const int64_t node = pending.back();
        pending.pop_back();
        if (motorway_nodes.count(node)) return true;
        const auto links = links_at.find(node);
        if (links == links_at.end()) continue;
        for (size_t link : links->second) {
          if (!seen_links.insert(link).second) continue;
          for (int64_t next : m_data.highways[link].nodes) {
            if (seen_nodes.insert(next).second) pending.push_back(next);
          }
        }
      }
      return false;
    };
    std::vector<bool> demoted(m_data.highways.size(), false);
    for (size_t w = 0; w < m_data.highways.size(); ++w) {
      const OsmWay& way = m_data.highways[w];
      if (way.nodes.empty() || TagValue(way.tags, "highway") != "motorway_link") continue;
      demoted[w] = !meets_motorway(way.nodes.front(), w) || !meets_motorway(way.nodes.back(), w);
    }
    return demoted;
  }

  static bool IsClosed(const OsmWay& way) { return way.nodes.size() > 2 && way.nodes.front() == way.nodes.back(); }

  void AddPiece(size_t way_index, const RoadClass& road, bool slip_road, const std::vector<IntPoint>& points,
                int64_t first_node, int64_t last_node) {
    const OsmTags& tags = m_data.highways[way_index].tags;
    TownObject piece;
    MemorySource::Object& object = piece.object;
    object.points = points;
    object.letter = points.size() == 2 ? 'l' : 'p';  // the source picks the segment letter
    object.code = road.code;
    object.type_byte = basemap::RoadLayer(road.code);
    object.names = NamesOf(tags, true);

    const std::string& oneway = TagValue(tags, "oneway");
    const std::string& junction = TagValue(tags, "junction");
    const std::string& highway = TagValue(tags, "highway");
    const bool roundabout = junction == "roundabout" || junction == "circular";
    uint32_t direction = basemap::kBothWays;
    if (ClosedToMotorVehicles(tags)) {
      // Closed in both directions whatever its one-way tags say; it stays on the map and in the name search.
      direction = basemap::kClosedToMotorVehicles;
      ++m_counts.closed_pieces;
    } else if (oneway == "yes" || oneway == "1" || oneway == "true") {
      direction = basemap::kOneWayForward;
    } else if (oneway == "-1" || oneway == "reverse") {
      direction = basemap::kOneWayBackward;
    } else if (oneway.empty() && (roundabout || highway == "motorway" || highway == "motorway_link")) {
      // Roundabouts, motorways and their links run one way unless tagged otherwise; a link made a main road keeps
      // its direction.
      direction = basemap::kOneWayForward;
    }
    if (highway == "motorway_link" && road.code != basemap::kHighwayCode) ++m_counts.demoted_links;
    object.object_word = direction | (roundabout ? kRoundaboutWord : 0) | (slip_road ? kIntersectionWord : 0);
    if (roundabout) piece.street_attributes |= basemap::kRoundabout;
    if (slip_road) piece.street_attributes |= basemap::kSlipRoad;
    if (TagValue(tags, "toll") == "yes") piece.street_attributes |= basemap::kToll;

    const IntPoint a = points.front();
    const IntPoint b = points.back();
    const Location location = LocationAt(a.x + (b.x - a.x) / 2, a.y + (b.y - a.y) / 2);
    object.area_id = location.area_id;
    object.postal_code = location.postal_code;
    object.country = location.country;
    UseCountry(location.country);
    piece.top_level = TopLevel(road.reach, m_options.levels);

    const std::string& name = TagValue(tags, "name");
    m_pieces.push_back(Piece{m_content.objects.size(), way_index, first_node, last_node});
    if (!name.empty()) m_pieces_by_street[name].push_back(m_pieces.size() - 1);
    ++m_counts.streets;
    if (!object.names.empty()) ++m_counts.named_streets;
    m_content.objects.push_back(std::move(piece));
  }

  void PlaceHouseNumbers() {
    std::vector<PieceNumbers> numbers(m_pieces.size());
    for (const OsmPoint& point : m_data.points) {
      const std::string& text = TagValue(point.tags, "addr:housenumber");
      if (text.empty()) continue;
      const std::vector<uint32_t> values = HouseNumbersOf(text);
      if (values.empty()) continue;
      const auto street = m_pieces_by_street.find(TagValue(point.tags, "addr:street"));
      if (street == m_pieces_by_street.end()) {
        ++m_counts.unplaced_addresses;
        continue;
      }
      // The nearest segment of the street's pieces; the side from the segment's direction.
      const double px = point.position.x, py = point.position.y;
      double best = std::numeric_limits<double>::infinity();
      size_t best_piece = 0;
      double best_along = 0.0;
      int best_side = 0;
      for (size_t p : street->second) {
        const std::vector<IntPoint>& line = m_content.objects[m_pieces[p].object].object.points;
        double along = 0.0;
        for (size_t i = 0; i + 1 < line.size(); ++i) {
          const double ax = line[i].x, ay = line[i].y;
          const double dx = line[i + 1].x - ax, dy = line[i + 1].y - ay;
          const double length2 = dx * dx + dy * dy;
          const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.0, 1.0);
          const double qx = ax + t * dx - px, qy = ay + t * dy - py;
          const double distance = std::sqrt(qx * qx + qy * qy);
          const double length = std::sqrt(length2);
          if (distance < best) {
            best = distance;
            best_piece = p;
            best_along = along + t * length;
            best_side = dx * (py - ay) - dy * (px - ax) >= 0 ? 0 : 1;
          }
          along += length;
        }
      }
      if (best > kMaxAddressDistance) {
        ++m_counts.unplaced_addresses;
        continue;
      }
      PieceNumbers& placed = numbers[best_piece];
      for (uint32_t value : values) placed.sides[best_side].push_back(PlacedNumber{best_along, value});
      const std::string& postcode = TagValue(point.tags, "addr:postcode");
      if (!postcode.empty()) {
        const std::string code = Cp1252(postcode);
        ++placed.postal_codes[code];
        ++m_area_postal_codes[m_content.objects[m_pieces[best_piece].object].object.area_id][code];
      }
      m_counts.house_numbers += values.size();
    }
    for (size_t p = 0; p < m_pieces.size(); ++p) {
      PieceNumbers& placed = numbers[p];
      MemorySource::Object& object = m_content.objects[m_pieces[p].object].object;
      if (object.postal_code.empty() && !placed.postal_codes.empty()) {
        object.postal_code = std::max_element(placed.postal_codes.begin(), placed.postal_codes.end(),
                                              [](const auto& a, const auto& b) { return a.second < b.second; })
                                 ->first;
      }
      if (placed.sides[0].empty() && placed.sides[1].empty()) continue;
      SourceHouseNumbers house_numbers;
      std::vector<uint32_t>* lists[2] = {&house_numbers.side1, &house_numbers.side2};
      uint8_t* codes[2] = {&house_numbers.side1_code, &house_numbers.side2_code};
      for (int side = 0; side < 2; ++side) {
        std::vector<PlacedNumber>& list = placed.sides[side];
        if (list.empty()) continue;
        std::stable_sort(list.begin(), list.end(),
                         [](const PlacedNumber& a, const PlacedNumber& b) { return a.along < b.along; });
        *codes[side] = SideCode(list);
        lists[side]->push_back(list.front().number);
        if (list.size() > 1) lists[side]->push_back(list.back().number);
      }
      object.house_numbers = house_numbers;
    }
  }

  // A town in an area of its own (a municipality or a district) takes the postal code that most addresses on the
  // streets of that area carry; without such addresses it keeps the one it has.
  void AssignTownPostalCodes() {
    for (TownObject& placed : m_content.objects) {
      MemorySource::Object& object = placed.object;
      if (object.code != basemap::kTownCode || object.area_id < 1) continue;
      if (static_cast<size_t>(object.area_id) > m_areas.size()) continue;
      const int level = m_areas[static_cast<size_t>(object.area_id) - 1].level;
      if (level != basemap::kTownAreaLevel && level != basemap::kDistrictAreaLevel) continue;
      const auto counted = m_area_postal_codes.find(object.area_id);
      if (counted == m_area_postal_codes.end()) continue;
      object.postal_code = std::max_element(counted->second.begin(), counted->second.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; })
                               ->first;
    }
  }

  // One place per postal code: the box of its regions, or else of the objects that carry it.
  void BuildPostalPlaces() {
    std::map<std::string, IntRect> boxes;
    for (const PostalRegion& region : m_postal_regions) {
      const auto found = boxes.find(region.code);
      if (found == boxes.end()) {
        boxes.emplace(region.code, region.region.box);
      } else {
        rid::Widen(found->second, region.region.box);
      }
    }
    std::map<std::string, IntRect> from_objects;
    for (const TownObject& placed : m_content.objects) {
      const MemorySource::Object& object = placed.object;
      if (object.postal_code.empty() || boxes.count(object.postal_code)) continue;
      const IntRect box = BoxOf(object.points);
      const auto found = from_objects.find(object.postal_code);
      if (found == from_objects.end()) {
        from_objects.emplace(object.postal_code, box);
      } else {
        rid::Widen(found->second, box);
      }
    }
    boxes.insert(from_objects.begin(), from_objects.end());
    for (const auto& [code, box] : boxes) {
      basemap::TownPlace place;
      place.postal_code = code;
      place.bounds = DegreeRect::FromMapUnits(box);
      m_content.places.push_back(place);
      ++m_counts.postal_codes;
    }
  }

  // Each country of the map, named in its own words and in each program language. A country boundary names it:
  // its name is the own name, name:de and name:en the German and English names. Without one (or without those
  // tags) the table's names stand in, and else the own name.
  void AddCountries() {
    for (uint16_t code : m_used_countries) {
      MemorySource::Country country;
      country.code = code;
      country.home_language = basemap::kGermanLanguage;
      country.own_name = std::to_string(code);
      if (const CountryInfo* info = FindCountryByCode(code)) {
        country.home_language = info->home_language;
        country.own_name = Cp1252(info->own_name);
        country.names = {{basemap::kGermanLanguage, info->home_language == basemap::kGermanLanguage
                                                        ? country.own_name
                                                        : Cp1252(info->english_name)},
                         {basemap::kEnglishLanguage, Cp1252(info->english_name)}};
      }
      for (const AdminArea& area : m_areas) {
        if (area.admin_level != kCountryAdminLevel || area.country != code) continue;
        const OsmTags& tags = area.boundary->tags;
        country.own_name = NameText(TagValue(tags, "name"));
        country.names[country.home_language] = country.own_name;
        for (const auto& [key, language] : {std::make_pair("name:de", basemap::kGermanLanguage),
                                            std::make_pair("name:en", basemap::kEnglishLanguage)}) {
          const std::string text = NameText(TagValue(tags, key));
          if (!text.empty()) country.names[language] = text;
        }
      }
      for (const uint8_t language : {basemap::kEnglishLanguage, basemap::kGermanLanguage})
        country.names.emplace(language, country.own_name);
      m_content.countries.push_back(country);
      ++m_counts.countries;
    }
  }

  // The piece of way `way_id` that ends (first or last node) at `node`, or none.
  std::optional<size_t> PieceAt(int64_t way_id, int64_t node) const {
    const auto pieces = m_pieces_by_way.find(way_id);
    if (pieces == m_pieces_by_way.end()) return std::nullopt;
    for (size_t p : pieces->second) {
      if (m_pieces[p].first_node == node || m_pieces[p].last_node == node) return p;
    }
    return std::nullopt;
  }

  void ResolveRestrictions() {
    for (size_t p = 0; p < m_pieces.size(); ++p) m_pieces_by_way[m_data.highways[m_pieces[p].way].id].push_back(p);
    for (const OsmRelation& relation : m_data.restrictions) {
      std::string kind = TagValue(relation.tags, "restriction");
      if (kind.empty()) kind = TagValue(relation.tags, "restriction:motorcar");
      const bool only = kind.rfind("only_", 0) == 0;
      if (!only && kind.rfind("no_", 0) != 0) continue;
      std::optional<int64_t> from, to, via_node;
      std::vector<int64_t> via_ways;
      for (const OsmMember& member : relation.members) {
        if (member.role == "from" && member.type == 'w') from = member.ref;
        if (member.role == "to" && member.type == 'w') to = member.ref;
        if (member.role == "via" && member.type == 'n') via_node = member.ref;
        if (member.role == "via" && member.type == 'w') via_ways.push_back(member.ref);
      }
      std::optional<basemap::TownRestriction> restriction;
      if (from && to && via_node && via_ways.empty()) {
        restriction = ViaNode(*from, *via_node, *to);
      } else if (from && to && !via_node && !via_ways.empty()) {
        restriction = ViaWays(*from, via_ways, *to);
      }
      if (!restriction) {
        ++m_counts.unresolved_restrictions;
        continue;
      }
      restriction->only = only;
      m_content.restrictions.push_back(*restriction);
      ++m_counts.restrictions;
    }
  }

  std::optional<basemap::TownRestriction> ViaNode(int64_t from, int64_t node, int64_t to) const {
    const std::optional<size_t> a = PieceAt(from, node);
    const std::optional<size_t> b = PieceAt(to, node);
    if (!a || !b) return std::nullopt;
    basemap::TownRestriction restriction;
    restriction.from = static_cast<uint32_t>(m_pieces[*a].object);
    restriction.to = static_cast<uint32_t>(m_pieces[*b].object);
    return restriction;
  }

  // From a piece touching the via pieces, over every via piece, into a piece touching them.
  std::optional<basemap::TownRestriction> ViaWays(int64_t from, const std::vector<int64_t>& via_ways,
                                                  int64_t to) const {
    basemap::TownRestriction restriction;
    std::set<int64_t> ends;
    for (int64_t way : via_ways) {
      const auto pieces = m_pieces_by_way.find(way);
      if (pieces == m_pieces_by_way.end()) return std::nullopt;
      for (size_t p : pieces->second) {
        restriction.via.push_back(static_cast<uint32_t>(m_pieces[p].object));
        ends.insert(m_pieces[p].first_node);
        ends.insert(m_pieces[p].last_node);
      }
    }
    std::optional<size_t> a, b;
    for (int64_t node : ends) {
      if (!a) a = PieceAt(from, node);
      if (!b) b = PieceAt(to, node);
    }
    if (!a || !b) return std::nullopt;
    restriction.from = static_cast<uint32_t>(m_pieces[*a].object);
    restriction.to = static_cast<uint32_t>(m_pieces[*b].object);
    return restriction;
  }

  const OsmData& m_data;
  const ImportOptions& m_options;
  basemap::TownModel::Content& m_content;
  ImportCounts& m_counts;
  uint16_t m_fallback_country = 0;
  OsmBoundary m_fallback_boundary;  // the country around an extract without a country boundary
  std::vector<AdminArea> m_areas;
  std::vector<PostalRegion> m_postal_regions;
  std::set<uint16_t> m_used_countries;
  std::map<int64_t, uint16_t> m_other_countries;  // boundary id -> code, for countries the table does not hold
  std::vector<Piece> m_pieces;
  std::map<std::string, std::vector<size_t>> m_pieces_by_street;  // by the name tag
  std::map<int64_t, std::vector<size_t>> m_pieces_by_way;
  // By area id: the postal codes of the addresses placed on the streets of the area, counted.
  std::map<int32_t, std::map<std::string, size_t>> m_area_postal_codes;
};

}  // namespace

bool IsKnownCountry(const std::string& iso_code) { return FindCountry(iso_code) != nullptr; }

bool ConvertOsm(const OsmData& data, const ImportOptions& options, basemap::TownModel::Content& content,
                ImportCounts& counts, std::string* error) {
  return Converter(data, options, content, counts).Run(error);
}

}  // namespace osm2base
