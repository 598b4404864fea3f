// The synthetic town: streets, districts, towns and countries generated from the parameters and the seed.
#include "tools/basemap/town_model.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "BasicComp/RetrievalEngine/Code/object_record.h"
#include "BasicComp/RetrievalEngine/Code/poi_types.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "platform/kernel/codepage.h"

namespace basemap {
namespace {

// Districts are blocks of this many junctions in each direction, cut at the border between the countries.
constexpr uint32_t kDistrictSpan = 6;
// The driver-assistance record of a residential street: value A 30 (the speed), a note of kind 1 that shows the
// object's traffic sign (bits 28 and 31), and the sign's code in the sign tables.
constexpr uint32_t kZone30Word = 30u | (1u << 28) | (1u << 31);
constexpr uint16_t kZone30Sign = 274;
// House numbers per side of one street piece (between two junctions).
constexpr uint32_t kNumbersPerSide = 12;
// Smallest junction spacing in map units: a bent piece needs room for its shape points between two junctions.
constexpr int32_t kMinStep = 8;

constexpr int32_t kWestCountryArea = 1;
constexpr int32_t kEastCountryArea = 2;
constexpr int32_t kFirstDistrictArea = 3;

// Name parts (UTF-8 here, stored in the maps' 8-bit code page).
const char* const kStreetStems[] = {
    "Linden", "Goethe",  "Schiller", "Kirch",   "Schul",   "Berg",     "Garten",    "Mühlen",
    "Wald",   "Wiesen",  "Rosen",    "Birken",  "Eichen",  "Ahorn",    "Feld",      "Post",
    "Markt",  "Park",    "Sonnen",   "Brunnen", "Schloss", "Mozart",   "Beethoven", "Kant",
    "Lessing", "Uhland", "Hebel",    "Tulpen",  "Nelken",  "Kastanien"};
const char* const kStreetKinds[] = {"straße", "weg", "gasse", "allee", "ring", "steig"};
const char* const kTownStems[] = {"Linden", "Birken", "Eichen", "Rosen", "Berg",  "Wald", "Mühl",   "Kirch",
                                  "Stein",  "Buch",   "Hohen",  "Frei",  "Sonnen", "Tann", "Schön", "Alten"};
const char* const kTownKinds[] = {"au",   "dorf", "heim",  "berg",   "feld",  "hausen",
                                  "stadt", "bach", "thal", "brunn", "hofen", "ingen"};

std::string Cp1252(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }

// Stem-and-kind names in an order the seed shuffles; when they run out, numbered names follow.
std::vector<std::string> Names(std::mt19937& random, const char* const* stems, size_t stem_count,
                               const char* const* kinds, size_t kind_count, const std::string& numbered,
                               size_t wanted, const std::vector<std::string>& taken) {
  std::vector<std::string> names;
  for (size_t s = 0; s < stem_count; ++s) {
    for (size_t k = 0; k < kind_count; ++k) {
      std::string name = Cp1252(std::string(stems[s]) + kinds[k]);
      if (std::find(taken.begin(), taken.end(), name) == taken.end()) names.push_back(name);
    }
  }
  // A Fisher-Yates shuffle on the generator's raw output: the distributions of the standard library differ between
  // implementations, the generator does not.
  for (size_t i = names.size(); i > 1; --i) std::swap(names[i - 1], names[random() % i]);
  for (size_t n = 1; names.size() < wanted; ++n) names.push_back(numbered + " " + std::to_string(n));
  names.resize(wanted);
  return names;
}

DegreeRect ToDegrees(const IntRect& rect) {
  return DegreeRect{static_cast<float>(rect.x1 * 0.00001), static_cast<float>(rect.y1 * 0.00001),
                    static_cast<float>(rect.x2 * 0.00001), static_cast<float>(rect.y2 * 0.00001)};
}

std::vector<IntPoint> Corners(const IntRect& rect) {
  return {{rect.x1, rect.y1}, {rect.x2, rect.y1}, {rect.x2, rect.y2}, {rect.x1, rect.y2}};
}

// An area or place object with its names and the area, postal code and country it belongs to.
TownObject PlacedObject(char letter, std::vector<IntPoint> points, uint16_t code, uint8_t layer,
                        std::vector<NameEntry> names, int32_t area_id, const std::string& postal_code,
                        uint16_t country, uint32_t top_level) {
  TownObject placed;
  MemorySource::Object& object = placed.object;
  object.letter = letter;
  object.points = std::move(points);
  object.code = code;
  object.type_byte = layer;
  object.names = std::move(names);
  object.area_id = area_id;
  object.postal_code = postal_code;
  object.country = country;
  placed.top_level = top_level;
  return placed;
}

IntRect BoxOf(const std::vector<IntPoint>& points) {
  IntRect box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const IntPoint& p : points) rid::Widen(box, IntRect{p.x, p.y, p.x, p.y});
  return box;
}

}  // namespace

int32_t TownModel::ToMapUnits(double degrees) { return static_cast<int32_t>(std::llround(degrees * 100000.0)); }

bool TownModel::Validate(const TownParameters& p, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (p.columns < kMinGridSize || p.columns > kMaxGridSize || p.rows < kMinGridSize || p.rows > kMaxGridSize) {
    return fail("the grid must be between " + std::to_string(kMinGridSize) + " and " + std::to_string(kMaxGridSize) +
                " junctions in each direction");
  }
  if (p.levels < 1 || p.levels > kMaxLevels) {
    return fail("the number of levels must be between 1 and " + std::to_string(kMaxLevels));
  }
  // The city index keeps codes from 100 on in another form.
  for (const uint16_t code : p.country_codes) {
    if (code < 1 || code > 99) return fail("a country code must be between 1 and 99");
  }
  if (p.country_codes[0] == p.country_codes[1]) return fail("the two countries need different codes");
  if (p.extra_towns > kMaxExtraTowns) {
    return fail("at most " + std::to_string(kMaxExtraTowns) + " further towns");
  }
  if (!std::isfinite(p.spacing) || !std::isfinite(p.origin_x) || !std::isfinite(p.origin_y) ||
      std::fabs(p.spacing) > 1000.0 || std::fabs(p.origin_x) > 1000.0 || std::fabs(p.origin_y) > 1000.0) {
    return fail("the spacing and the origin must be numbers of degrees");
  }
  const int64_t step = ToMapUnits(p.spacing);
  if (step < kMinStep) return fail("the spacing must be at least 0.00008 degrees");
  // Districts and countries reach half a spacing beyond the outer junctions.
  const int64_t x1 = ToMapUnits(p.origin_x) - step / 2;
  const int64_t y1 = ToMapUnits(p.origin_y) - step / 2;
  const int64_t x2 = ToMapUnits(p.origin_x) + static_cast<int64_t>(p.columns - 1) * step + step / 2;
  const int64_t y2 = ToMapUnits(p.origin_y) + static_cast<int64_t>(p.rows - 1) * step + step / 2;
  if (std::min(x1, y1) < object_record::kMinCoordinate || std::max(x2, y2) > object_record::kMaxCoordinate) {
    return fail("the town does not fit the map coordinate range (about 83.8 degrees either side of 0)");
  }
  return true;
}

TownModel::TownModel(const TownParameters& parameters) : m_parameters(parameters) {
  m_x0 = ToMapUnits(parameters.origin_x);
  m_y0 = ToMapUnits(parameters.origin_y);
  m_step = ToMapUnits(parameters.spacing);
  std::mt19937 random(parameters.seed);
  // Areas and towns come first, so that anyone walking the objects in model order meets the areas before the roads.
  BuildAreas();
  BuildTowns();
  BuildStreets(random);
  BuildExtraTowns();
  if (parameters.pois) BuildPois();
  m_bounds = BoxOf(m_objects.front().object.points);
  for (const TownObject& object : m_objects) rid::Widen(m_bounds, BoxOf(object.object.points));
}

TownModel::TownModel(const TownParameters& parameters, Content content)
    : m_parameters(parameters),
      m_objects(std::move(content.objects)),
      m_areas(std::move(content.areas)),
      m_countries(std::move(content.countries)),
      m_places(std::move(content.places)),
      m_restrictions(std::move(content.restrictions)) {
  bool first = true;
  for (const TownObject& object : m_objects) {
    if (object.object.points.empty()) continue;
    const IntRect box = BoxOf(object.object.points);
    if (first) m_bounds = box;
    rid::Widen(m_bounds, box);
    first = false;
  }
}

void TownModel::BuildStreets(std::mt19937& random) {
  const uint32_t street_count = m_parameters.rows + m_parameters.columns;
  const std::vector<std::string> special = {Cp1252("Hauptstraße"), Cp1252("Landstraße")};
  const std::vector<std::string> names = Names(random, kStreetStems, std::size(kStreetStems), kStreetKinds,
                                               std::size(kStreetKinds), Cp1252("Straße"), street_count, special);
  const uint32_t top = m_parameters.levels - 1;
  const uint32_t middle_row = m_parameters.rows / 2;
  const uint32_t middle_column = m_parameters.columns / 2;
  // One piece between each two neighbouring junctions: reserved at once, a large town is not held twice while the
  // list grows.
  m_objects.reserve(m_objects.size() + size_t{m_parameters.rows} * (m_parameters.columns - 1) +
                    size_t{m_parameters.columns} * (m_parameters.rows - 1));
  std::vector<SharedHouseNumbers> numbers_of_piece;
  for (uint32_t s = 0; s < street_count; ++s) {
    const bool horizontal = s < m_parameters.rows;
    const uint32_t index = horizontal ? s : s - m_parameters.rows;
    const uint32_t junctions = horizontal ? m_parameters.columns : m_parameters.rows;
    // Road class, name and direction hold for the whole street.
    uint16_t code = random() % 3 == 0 ? kResidentialCode : kStreetCode;
    std::string name = names[s];
    if (index % 4 == 0) code = kMajorRoadCode;
    if (horizontal && index == middle_row) {
      code = kMainRoadCode;
      name = special[0];
    } else if (!horizontal && index == middle_column) {
      code = kMainRoadCode;
      name = special[1] + "/B 27";
    }
    uint32_t direction = kBothWays;
    if (code >= kStreetCode && random() % 5 == 0) direction = random() % 2 == 0 ? kOneWayForward : kOneWayBackward;
    const uint32_t top_level = code == kMainRoadCode ? top : code == kMajorRoadCode ? std::min(1u, top) : 0;
    auto junction = [&](uint32_t along) {
      return horizontal ? IntPoint{m_x0 + static_cast<int32_t>(along) * m_step,
                                   m_y0 + static_cast<int32_t>(index) * m_step}
                        : IntPoint{m_x0 + static_cast<int32_t>(index) * m_step,
                                   m_y0 + static_cast<int32_t>(along) * m_step};
    };
    for (uint32_t k = 0; k + 1 < junctions; ++k) {
      const IntPoint a = junction(k);
      const IntPoint b = junction(k + 1);
      TownObject piece;
      MemorySource::Object& object = piece.object;
      object.points.push_back(a);
      // A third of the pieces bend: shape points between the junctions, off the straight line by up to a sixth
      // of the spacing.
      if (random() % 3 == 0) {
        const uint32_t inner = 1 + random() % 3;
        const int32_t amplitude = m_step / 6;
        for (uint32_t i = 1; i <= inner; ++i) {
          const int32_t along = static_cast<int32_t>(static_cast<int64_t>(m_step) * i / (inner + 1));
          const int32_t offset = static_cast<int32_t>(random() % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
          object.points.push_back(horizontal ? IntPoint{a.x + along, a.y + offset}
                                             : IntPoint{a.x + offset, a.y + along});
        }
      }
      object.points.push_back(b);
      object.letter = object.points.size() == 2 ? 'l' : 'p';  // the source picks the segment letter
      object.code = code;
      object.type_byte = RoadLayer(code);
      object.object_word = direction;
      object.names = {NameEntry{name, kGermanLanguage}};
      // Numbers rise along the street, twelve per side and piece: long streets pass 255. The k-th pieces of all
      // streets have the same numbers and share one list.
      if (k >= numbers_of_piece.size()) {
        SourceHouseNumbers numbers;
        numbers.side1_code = kOddSide;
        numbers.side2_code = kEvenSide;
        for (uint32_t n = 0; n < kNumbersPerSide; ++n) {
          numbers.side1.push_back(2 * kNumbersPerSide * k + 2 * n + 1);
          numbers.side2.push_back(2 * kNumbersPerSide * k + 2 * n + 2);
        }
        numbers_of_piece.emplace_back(std::move(numbers));
      }
      object.house_numbers = numbers_of_piece[k];
      Attach(object, IntPoint{a.x + (b.x - a.x) / 2, a.y + (b.y - a.y) / 2});
      // The next piece of the same road, beyond b, is the next object.
      if (m_parameters.guidance) {
        AddGuidance(piece, horizontal, b, k + 2 < junctions ? static_cast<int64_t>(m_objects.size()) + 1 : -1);
      }
      piece.top_level = top_level;
      m_objects.push_back(std::move(piece));
    }
  }
}

void TownModel::BuildAreas() {
  const uint32_t west_columns = m_parameters.columns / 2;
  const uint32_t country_columns[2] = {west_columns, m_parameters.columns - west_columns};
  const uint32_t district_rows = (m_parameters.rows + kDistrictSpan - 1) / kDistrictSpan;
  const int32_t half = m_step / 2;
  auto column_x = [&](uint32_t column) { return m_x0 + static_cast<int32_t>(column) * m_step; };
  auto row_y = [&](uint32_t row) { return m_y0 + static_cast<int32_t>(row) * m_step; };
  const uint32_t top = m_parameters.levels - 1;

  // The area objects come first: countries, then their districts.
  const std::string country_names[2][2] = {{Cp1252("Deutschland"), "Germany"}, {Cp1252("Österreich"), "Austria"}};
  const uint16_t codes[2] = {m_parameters.country_codes[0], m_parameters.country_codes[1]};
  const int32_t ids[2] = {kWestCountryArea, kEastCountryArea};
  int32_t next_area = kFirstDistrictArea;
  uint32_t first_column = 0;
  for (int c = 0; c < 2; ++c) {
    const uint32_t last_column = first_column + country_columns[c] - 1;
    const IntRect country_rect{column_x(first_column) - half, row_y(0) - half, column_x(last_column) + half,
                               row_y(m_parameters.rows - 1) + half};
    MemorySource::Country country;
    country.code = codes[c];
    country.home_language = kGermanLanguage;
    country.own_name = country_names[c][0];
    country.names = {{kGermanLanguage, country_names[c][0]}, {kEnglishLanguage, country_names[c][1]}};
    m_countries.push_back(country);
    m_areas.push_back(MemorySource::Area{ids[c], -1, kCountryAreaLevel, ToDegrees(country_rect), country_names[c][0]});
    m_objects.push_back(PlacedObject('y', Corners(country_rect), kCountryAreaCode, kCountryLayer,
                                     {NameEntry{country_names[c][0], kGermanLanguage},
                                      NameEntry{country_names[c][1], kEnglishLanguage}},
                                     ids[c], "", codes[c], top));

    const uint32_t district_columns = (country_columns[c] + kDistrictSpan - 1) / kDistrictSpan;
    m_district_columns[c] = district_columns;
    for (uint32_t dy = 0; dy < district_rows; ++dy) {
      for (uint32_t dx = 0; dx < district_columns; ++dx) {
        const uint32_t col1 = first_column + dx * kDistrictSpan;
        const uint32_t col2 = std::min(col1 + kDistrictSpan, first_column + country_columns[c]) - 1;
        const uint32_t row1 = dy * kDistrictSpan;
        const uint32_t row2 = std::min(row1 + kDistrictSpan, m_parameters.rows) - 1;
        District district;
        district.area_id = next_area++;
        district.country = codes[c];
        district.bounds = IntRect{column_x(col1) - half, row_y(row1) - half, column_x(col2) + half, row_y(row2) + half};
        const uint32_t number = static_cast<uint32_t>(m_districts.size());
        // Five-digit codes in the west, four-digit ones in the east.
        district.postal_code = c == 0 ? std::to_string(70110 + 10 * number) : std::to_string(6010 + 10 * number);
        m_districts.push_back(district);
      }
    }
    first_column += country_columns[c];
  }
  m_district_rows = district_rows;
}

void TownModel::BuildTowns() {
  std::mt19937 random(m_parameters.seed ^ 0x5EEDu);
  const std::vector<std::string> towns =
      Names(random, kTownStems, std::size(kTownStems), kTownKinds, std::size(kTownKinds), "Neudorf",
            m_districts.size(), {});
  const uint32_t top = m_parameters.levels - 1;
  for (size_t i = 0; i < m_districts.size(); ++i) {
    District& district = m_districts[i];
    district.town = towns[i];
    const int32_t parent = district.country == m_parameters.country_codes[0] ? kWestCountryArea : kEastCountryArea;
    m_areas.push_back(MemorySource::Area{district.area_id, parent, kGridDistrictAreaLevel, ToDegrees(district.bounds),
                                         district.town});
    m_places.push_back(TownPlace{district.postal_code, ToDegrees(district.bounds)});

    const std::vector<NameEntry> names = {NameEntry{district.town, kGermanLanguage}};
    m_objects.push_back(PlacedObject('y', Corners(district.bounds), kDistrictAreaCode, kDistrictLayer, names,
                                     district.area_id, district.postal_code, district.country, 0));

    // The town's centre is the junction nearest to the middle of its district; its entry point lies there too.
    const IntPoint middle{district.bounds.x1 + (district.bounds.x2 - district.bounds.x1) / 2,
                          district.bounds.y1 + (district.bounds.y2 - district.bounds.y1) / 2};
    const int32_t column = (middle.x - m_x0 + m_step / 2) / m_step;
    const int32_t row = (middle.y - m_y0 + m_step / 2) / m_step;
    const IntPoint centre{m_x0 + column * m_step, m_y0 + row * m_step};
    TownObject town = PlacedObject('t', {centre}, kTownCode, kTownLayer, names, district.area_id, district.postal_code,
                                   district.country, std::min(1u, top));
    // A place's flags word says that it has an area: its area lookup then names the district.
    town.object.object_word = kPlaceHasArea;
    town.object.entry_point =
        std::make_pair(static_cast<float>(centre.x * 0.00001), static_cast<float>(centre.y * 0.00001));
    m_objects.push_back(std::move(town));
  }
}

void TownModel::BuildExtraTowns() {
  if (m_parameters.extra_towns == 0) return;
  std::mt19937 random(m_parameters.seed ^ 0x70E5u);
  std::vector<std::string> taken;
  for (const District& district : m_districts) taken.push_back(district.town);
  const std::vector<std::string> towns = Names(random, kTownStems, std::size(kTownStems), kTownKinds,
                                               std::size(kTownKinds), "Neustadt", m_parameters.extra_towns, taken);
  m_objects.reserve(m_objects.size() + towns.size());
  for (const std::string& name : towns) {
    const IntPoint at{m_x0 + static_cast<int32_t>(random() % m_parameters.columns) * m_step,
                      m_y0 + static_cast<int32_t>(random() % m_parameters.rows) * m_step};
    const District& district = m_districts[DistrictAt(at)];
    TownObject town = PlacedObject('t', {at}, kTownCode, kTownLayer, {NameEntry{name, kGermanLanguage}},
                                   district.area_id, district.postal_code, district.country, 0);
    town.object.object_word = kPlaceHasArea;
    town.object.entry_point = std::make_pair(static_cast<float>(at.x * 0.00001), static_cast<float>(at.y * 0.00001));
    m_objects.push_back(std::move(town));
  }
}

void TownModel::BuildPois() {
  // Name words by category, in the order of poi::kPoiCategories.
  static const char* const kWords[] = {"Hotel",     "Gasthaus", "Tankstelle", "Parkplatz", "Autohaus",
                                       "Markt",     "Apotheke", "Rathaus",    "Burg",      "Bahnhof"};
  static_assert(std::size(kWords) == std::size(poi::kPoiCategories));
  std::mt19937 random(m_parameters.seed ^ 0x9017u);
  for (const District& district : m_districts) {
    // Inside the blocks, a quarter of a spacing from the nearest junction, so no point lies on a street; the
    // district's cells are filled row by row.
    const int32_t columns = std::max(1, (district.bounds.x2 - district.bounds.x1) / m_step);
    const int32_t rows = std::max(1, (district.bounds.y2 - district.bounds.y1) / m_step);
    for (size_t k = 0; k < std::size(poi::kPoiCategories); ++k) {
      const poi::PoiCategory& category = poi::kPoiCategories[k];
      const int32_t column = static_cast<int32_t>(k) % columns;
      const int32_t row = static_cast<int32_t>(k) / columns % rows;
      const IntPoint at{district.bounds.x1 + column * m_step + m_step * 3 / 4,
                        district.bounds.y1 + row * m_step + m_step * 3 / 4};
      const int32_t kind = category.kinds[random() % static_cast<uint32_t>(category.kind_count)];
      const std::vector<NameEntry> names = {NameEntry{std::string(kWords[k]) + " " + district.town, kGermanLanguage}};
      m_objects.push_back(PlacedObject('t', {at}, static_cast<uint16_t>(kind), kPoiLayer, names, district.area_id,
                                       district.postal_code, district.country, 0));
    }
  }
}

void TownModel::AddGuidance(TownObject& piece, bool horizontal, const IntPoint& end, int64_t next_piece) const {
  MemorySource::Object& object = piece.object;
  if (object.code == kMainRoadCode) {
    // A main road is signposted towards the town of the district its piece leads into; the avenue carries its
    // road number.
    piece.signposts.push_back(TownSignpost{next_piece, horizontal ? "" : "B 27", m_districts[DistrictAt(end)].town});
    object.object_word |= kHasSignposts;
  } else if (object.code == kResidentialCode) {
    static const SharedValue<TownAdas> zone30(TownAdas{kZone30Word, kZone30Sign, "Zone 30"});
    piece.adas = zone30;
    object.object_word |= kHasAdasRecord;
  }
}

size_t TownModel::DistrictAt(const IntPoint& point) const {
  // The nearest junction decides; the countries meet between two columns of junctions.
  const uint32_t west_columns = m_parameters.columns / 2;
  const auto nearest = [&](int32_t value, int32_t origin, uint32_t count) {
    const int64_t at = (static_cast<int64_t>(value) - origin + m_step / 2) / m_step;
    return static_cast<uint32_t>(std::clamp<int64_t>(at, 0, count - 1));
  };
  const uint32_t column = nearest(point.x, m_x0, m_parameters.columns);
  const uint32_t dy = nearest(point.y, m_y0, m_parameters.rows) / kDistrictSpan;
  if (column < west_columns) return dy * m_district_columns[0] + column / kDistrictSpan;
  return m_district_columns[0] * m_district_rows + dy * m_district_columns[1] + (column - west_columns) / kDistrictSpan;
}

void TownModel::Attach(MemorySource::Object& object, const IntPoint& anchor) const {
  const District& district = m_districts[DistrictAt(anchor)];
  object.area_id = district.area_id;
  object.postal_code = district.postal_code;
  object.country = district.country;
}

std::vector<const TownObject*> TownModel::LevelObjects(uint32_t level) const {
  std::vector<const TownObject*> objects;
  for (const TownObject& object : m_objects) {
    if (object.top_level >= level) objects.push_back(&object);
  }
  return objects;
}

bool TownModel::Fill(uint32_t level, MemorySource& source, std::string* error, std::vector<uint32_t>* positions,
                     const std::vector<uint32_t>* object_words) const {
  if (positions) positions->assign(m_objects.size(), MemorySource::kNoPosition);
  // The source refers to the model's objects instead of copying them: a large map is then held once.
  source.Reserve(static_cast<size_t>(std::count_if(m_objects.begin(), m_objects.end(), [level](const TownObject& o) {
    return o.top_level >= level;
  })));
  for (size_t i = 0; i < m_objects.size(); ++i) {
    const TownObject& object = m_objects[i];
    if (object.top_level < level) continue;
    const uint32_t word =
        object_words && i < object_words->size() ? (*object_words)[i] : object.object.object_word;
    const uint32_t position = source.AddObjectByReference(object.object, word);
    if (position == MemorySource::kNoPosition) {
      if (error) {
        *error = "the compile source refused object '" + std::string(1, object.object.letter) + "' of type " +
                 std::to_string(object.object.code) + " with " + std::to_string(object.object.points.size()) +
                 " points";
      }
      return false;
    }
    if (positions) (*positions)[i] = position;
  }
  for (const MemorySource::Area& area : m_areas) source.AddArea(area);
  for (const MemorySource::Country& country : m_countries) source.AddCountry(country);
  for (const TownPlace& place : m_places) source.AddPlace(place.postal_code, 0, place.bounds);
  source.SetBounds(ToDegrees(m_bounds));
  return true;
}

}  // namespace basemap
