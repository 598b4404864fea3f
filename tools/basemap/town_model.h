// A seeded synthetic town: a grid of streets and avenues split at their junctions, with names, road classes,
// one-way streets, house numbers, two countries with districts, postal codes and towns, and coarser levels that keep
// the major roads only. mkbasemap compiles it into a base map; the base-map tests take their expected objects from
// it. The same parameters always give the same town.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/compile_source.h"
#include "desktop/compiler/memory_source.h"
#include "foundation/int_geometry.h"

namespace basemap {

struct TownParameters {
  uint32_t columns = 12;   // junctions from west to east: one avenue each
  uint32_t rows = 12;      // junctions from south to north: one street each
  double spacing = 0.002;  // degrees between neighbouring junctions
  double origin_x = 8.0;   // longitude of the south-west junction
  double origin_y = 48.0;  // latitude of the south-west junction
  uint32_t levels = 1;     // level 0 holds everything; each further level is coarser
  uint32_t seed = 1;
  // Signposts on the main roads and driver-assistance records (a 30 zone sign) on the residential streets.
  bool guidance = false;
  // The map's date "YYYY-MM-DD" for maps/MapInfo.txt; empty: the date of the build (the platform clock, which
  // mkbasemap sets from SOURCE_DATE_EPOCH).
  std::string map_date;
  // Points of interest: one of each category in every district, after every other object (so the other objects
  // keep the numbers they have in a town without them).
  bool pois = false;
  // The codes of the western and the eastern country (1 to 99, different).
  std::array<uint16_t, 2> country_codes = {17, 4};
  // Further towns, seeded, each at a junction of the district it lies in, after the streets (large maps for the
  // city search's benchmarks).
  uint32_t extra_towns = 0;
};

constexpr uint32_t kMaxExtraTowns = 1000000;

// A grid of 2000 x 2000 junctions already holds about eight million street pieces: more would only exhaust memory.
constexpr uint32_t kMinGridSize = 2;
constexpr uint32_t kMaxGridSize = 2000;
constexpr uint32_t kMaxLevels = 4;

// Type codes of the model's objects: road classes 1010 (most important) to 1070, then areas and towns. The codes 1
// to 30 carry names in the record form of the name file (several tagged texts).
constexpr uint16_t kCountryAreaCode = 1;
constexpr uint16_t kDistrictAreaCode = 5;
constexpr uint16_t kTownCode = 10;  // a settlement code the name browser lists cities under (1 to 19, 30)
// A pedestrian zone: a street piece a route may start or end on but not pass through.
constexpr uint16_t kPedestrianCode = 1005;
constexpr uint16_t kHighwayCode = 1010;
constexpr uint16_t kMainRoadCode = 1020;
constexpr uint16_t kMajorRoadCode = 1030;
constexpr uint16_t kStreetCode = 1050;
constexpr uint16_t kResidentialCode = 1070;
// Codes the grid itself does not use, styled for the builders that import real data into the model.
constexpr uint16_t kWaterCode = 8;
constexpr uint16_t kForestCode = 9;

// Drawing layers: the renderer draws the objects of lower layers first and places each label as its object is drawn.
// Areas lie at the bottom, water above forest; town symbols come next, so that the place names take their room
// before the road labels look for theirs (a road's number displaced by a later place name would not come back) and
// the roads run over the symbols; roads lie on top, the more important classes over the lesser ones.
constexpr uint8_t kCountryLayer = 1;
constexpr uint8_t kDistrictLayer = 2;
constexpr uint8_t kForestLayer = 3;
constexpr uint8_t kWaterLayer = 4;
constexpr uint8_t kTownLayer = 5;
// Points of interest lie above every road: their symbols mark a building beside the street and carry no label.
constexpr uint8_t kPoiLayer = 11;
constexpr uint8_t RoadLayer(uint16_t code) {
  return code == kHighwayCode     ? 10
         : code == kMainRoadCode  ? 9
         : code == kMajorRoadCode ? 8
         : code == kStreetCode    ? 7
                                  : 6;
}

// Direction codes in the two low bits of an object's flags word.
constexpr uint32_t kBothWays = 0;
constexpr uint32_t kOneWayForward = 1;
constexpr uint32_t kOneWayBackward = 2;
// A piece no motor vehicle may use in either direction (a private or closed road). It stays a map object: the map
// draws it as a two-way street and finds it by name; only the routing network closes it.
constexpr uint32_t kClosedToMotorVehicles = 3;

// Bit of a place's flags word: the place lies in an area of the index tables.
constexpr uint32_t kPlaceHasArea = 1;

// Area levels of the model's areas, as the index tables store them and the programs ask for them: a parent stands
// above its children, and a program names a place's district, town, county, state and country by asking for its
// area at these levels. A country's area is named by its country code in decimal digits.
constexpr int32_t kDistrictAreaLevel = 1;
constexpr int32_t kTownAreaLevel = 2;
constexpr int32_t kCountyAreaLevel = 3;
constexpr int32_t kStateAreaLevel = 8;
constexpr int32_t kCountryAreaLevel = 10;
// The grid's districts stand one level below their country, above the levels a place is named by: the grid names
// its towns by their place objects only.
constexpr int32_t kGridDistrictAreaLevel = kCountryAreaLevel - 1;

// Name-entry codes (languages); the countries' own names use their home language. The numbers are the programs'
// language numbers (NavServer.ini [Properties] Language, 1 English, 2 German), which the handheld hands to the
// engine's country lookups unchanged: another numbering names the country in the other language.
constexpr uint8_t kEnglishLanguage = 1;
constexpr uint8_t kGermanLanguage = 2;

// Side codes of the house numbers: odd numbers on side 1, even on side 2 (the codes a house-number search reads as
// odd and even numbers).
constexpr uint8_t kOddSide = 3;
constexpr uint8_t kEvenSide = 2;

// A signpost of a street piece: a value, a code of up to 6 bytes (a road number) and the sign's text (8-bit).
struct TownSignpost {
  // The model index of the piece the sign leads onto (the next piece beyond the junction in the signposted
  // direction), -1 when there is none. The map stores that piece's level-0 id as the signpost's value.
  int64_t leads_onto = -1;
  std::string code;
  std::string text;
};

// A driver-assistance record of a street piece: its attribute word and the code of the traffic sign it carries
// (0: none), whose text the map's sign tables give.
struct TownAdas {
  uint32_t word = 0;
  uint16_t sign = 0;
  std::string sign_text;
};

// Bits of the flags word of a street piece with guidance data.
constexpr uint32_t kHasSignposts = 1u << 25;
constexpr uint32_t kHasAdasRecord = 1u << 31;

struct TownObject {
  MemorySource::Object object;
  uint32_t top_level = 0;  // the object is part of levels 0 to top_level
  // Street pieces: what the road network needs beyond the flags word, as the bits kToll, kRoundabout and kSlipRoad.
  uint32_t street_attributes = 0;
  // Street pieces: their signposts (flags bit kHasSignposts) and driver-assistance record (flags bit
  // kHasAdasRecord), written to the map's signpost and driver-assistance tables.
  std::vector<TownSignpost> signposts;
  SharedValue<TownAdas> adas;  // every piece with a record shares the one record of its kind
};

// Bits of TownObject::street_attributes.
constexpr uint32_t kToll = 1u << 2;
constexpr uint32_t kRoundabout = 1u << 4;
constexpr uint32_t kSlipRoad = 1u << 8;

// A turn restriction between street pieces (model indices), kept for the road network: the maps' own files do not
// carry it. From `from` over the pieces `via` (none when the two meet at a junction) into `to`: forbidden, or with
// `only` the one way on allowed.
struct TownRestriction {
  uint32_t from = 0;
  std::vector<uint32_t> via;
  uint32_t to = 0;
  bool only = false;
};

// A postal code and the district it names (what a postal-code selection finds by name).
struct TownPlace {
  std::string postal_code;
  DegreeRect bounds;
};

class TownModel {
 public:
  // Whether the parameters describe a town whose every coordinate fits the maps' 24-bit range; otherwise false with
  // the reason in `error`.
  static bool Validate(const TownParameters& parameters, std::string* error);

  // Builds the town; the parameters must validate.
  explicit TownModel(const TownParameters& parameters);

  // What a town read from real map data is made of.
  struct Content {
    std::vector<TownObject> objects;
    std::vector<MemorySource::Area> areas;
    std::vector<MemorySource::Country> countries;
    std::vector<TownPlace> places;
    std::vector<TownRestriction> restrictions;
  };
  // A town of the given content; of the parameters only the number of levels counts.
  TownModel(const TownParameters& parameters, Content content);

  const TownParameters& Parameters() const { return m_parameters; }
  const std::vector<TownObject>& Objects() const { return m_objects; }
  const std::vector<MemorySource::Area>& Areas() const { return m_areas; }
  const std::vector<MemorySource::Country>& Countries() const { return m_countries; }
  const std::vector<TownPlace>& Places() const { return m_places; }
  const std::vector<TownRestriction>& Restrictions() const { return m_restrictions; }
  // The rectangle of every object's box, in map units.
  const IntRect& Bounds() const { return m_bounds; }

  // The objects of one level, in model order.
  std::vector<const TownObject*> LevelObjects(uint32_t level) const;

  // Hands the objects of `level`, the areas, the countries and the places to `source`. False, with the refused
  // object named in `error`, when the source cannot store an object. `positions`, when given, receives each
  // object's position number in the source by model index (MemorySource::kNoPosition for objects not on the
  // level). With `object_words` (by model index), the objects carry those words instead of their flags. The source
  // refers to the model's objects: the model must outlive it.
  bool Fill(uint32_t level, MemorySource& source, std::string* error, std::vector<uint32_t>* positions = nullptr,
            const std::vector<uint32_t>* object_words = nullptr) const;

  // Map units of a coordinate in degrees, rounded to the nearest unit.
  static int32_t ToMapUnits(double degrees);

 private:
  void BuildStreets(std::mt19937& random);
  void BuildAreas();
  void BuildTowns();
  void BuildPois();
  void BuildExtraTowns();
  // The district (index into m_districts) a point lies in.
  size_t DistrictAt(const IntPoint& point) const;
  void Attach(MemorySource::Object& object, const IntPoint& anchor) const;
  // The signposts or driver-assistance record of a street piece ending at `end`, by its road class.
  // `next_piece`: the model index of the piece beyond `end` on the same road, -1 at the road's end.
  void AddGuidance(TownObject& piece, bool horizontal, const IntPoint& end, int64_t next_piece) const;

  struct District {
    int32_t area_id = 0;
    uint16_t country = 0;
    IntRect bounds;
    std::string postal_code;
    std::string town;
  };

  TownParameters m_parameters;
  int32_t m_x0 = 0;
  int32_t m_y0 = 0;
  int32_t m_step = 0;
  std::vector<TownObject> m_objects;
  std::vector<MemorySource::Area> m_areas;
  std::vector<MemorySource::Country> m_countries;
  std::vector<TownPlace> m_places;
  std::vector<TownRestriction> m_restrictions;
  std::vector<District> m_districts;
  uint32_t m_district_columns[2] = {};  // per country, west first
  uint32_t m_district_rows = 0;
  IntRect m_bounds;
};

}  // namespace basemap
