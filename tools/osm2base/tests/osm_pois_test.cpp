// Points of interest and pedestrian zones in osm2base: small .osm texts with nodes, ways and multipolygons of
// points of interest, unnamed ones, a postal region, and the proof that the points of interest leave every other
// object at its level-0 number.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <variant>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/poi_types.h"
#include "foundation/file_pool.h"
#include "platform/testing/temp_folder.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/base_network.h"
#include "tools/basemap/map_info.h"
#include "tools/basemap/town_model.h"
#include "tools/osm2base/osm_import.h"
#include "tools/osm2base/osm_reader.h"
#include "tools/osm2base/testing/osm_text.h"

namespace osm2base {
namespace {

using basemap::TownModel;
using basemap::TownObject;

// Converts small OpenStreetMap texts to town content and checks how points of interest and
// pedestrian zones come out. Import runs the reader and the converter on a text in memory and
// keeps the content, the counts and the first error together. The village text serves two tests:
// one checks the converted objects directly, the other builds maps with and without points of
// interest and reads them back through the retrieval engine. The remaining tests send a generated
// grid through the .osm form and back, and follow a pedestrian street into the road network.
struct Imported {
  bool ok = false;
  std::string error;
  TownModel::Content content;
  ImportCounts counts;
};

Imported Import(const std::string& text, ImportOptions options = {}) {
  Imported imported;
  OsmData data;
  // The conversion runs only if the text could be read, so error comes from the step that failed.
  // On a read failure the content and counts stay as they were made, which is why callers assert
  // ok first.
  imported.ok = ReadOsmBuffer(text.data(), text.size(), "osm", data, &imported.error) &&
                ConvertOsm(data, options, imported.content, imported.counts, &imported.error);
  return imported;
}

// A municipality with a postal code west of x = 1001000, a street in it and one east of it, and the points of
// interest: drawn as nodes, closed ways and a multipolygon, with and without a name, one with an address.
std::string VillageWithPois() {
  OsmText osm;
  // The postal code sits on the boundary and not on the points: a point inside takes 6020 from it,
  // while one east of x = 1001000 lies in no municipality.
  osm.Boundary({{1000000, 5000000}, {1001000, 5000000}, {1001000, 5001000}, {1000000, 5001000}},
               {{"boundary", "administrative"}, {"admin_level", "8"}, {"name", "Westdorf"}, {"postal_code", "6020"}});
  osm.Node(1000500, 5000500, {{"place", "village"}, {"name", "Westdorf"}});
  const int64_t a = osm.Node(1000100, 5000400);
  const int64_t b = osm.Node(1000900, 5000400);
  const int64_t c = osm.Node(1001500, 5000400);
  osm.Way({a, b}, {{"highway", "residential"}, {"name", "Dorfweg"}});
  osm.Way({b, c}, {{"highway", "residential"}, {"name", "Feldweg"}});
  osm.Node(1000200, 5000450, {{"amenity", "restaurant"}, {"name", "Zur Linde"}});
  osm.Node(1000300, 5000450, {{"amenity", "cafe"}});  // no name: left out
  // This one object plays two parts: it becomes a point of interest, and its number and street
  // also count as a house number on Dorfweg.
  osm.Node(1000400, 5000450,
           {{"shop", "craft"}, {"craft", "carpenter"}, {"name", "Holzwerk"}, {"addr:housenumber", "3"},
            {"addr:street", "Dorfweg"}});
  // A parking lot drawn as a closed way: its corners' mean.
  const int64_t p1 = osm.Node(1000600, 5000600);
  const int64_t p2 = osm.Node(1000700, 5000600);
  const int64_t p3 = osm.Node(1000700, 5000700);
  const int64_t p4 = osm.Node(1000600, 5000700);
  // The first corner is listed again to close the way but must count once: x is (600 + 700 + 700 +
  // 600) / 4 = 650 past 1000000, where counting it twice would give 640.
  osm.Way({p1, p2, p3, p4, p1}, {{"amenity", "parking"}, {"name", "Am Anger"}});
  // A school drawn as a multipolygon, east of the municipality: its postal code comes from its address.
  const int64_t s1 = osm.Node(1001200, 5000600);
  const int64_t s2 = osm.Node(1001400, 5000600);
  const int64_t s3 = osm.Node(1001400, 5000800);
  const int64_t s4 = osm.Node(1001200, 5000800);
  // The ring has no tags of its own, so the school can only come from the relation that names it
  // as outer.
  const int64_t ring = osm.Way({s1, s2, s3, s4, s1}, {});
  osm.Relation({{'w', ring, "outer"}},
               {{"type", "multipolygon"}, {"amenity", "school"}, {"name", "Grundschule"}, {"addr:postcode", "6030"}});
  // Lies east of the municipality and has no address, so it ends up in the country with an empty
  // postal code.
  osm.Node(1001300, 5000300, {{"railway", "halt"}, {"name", "Ostdorf"}});
  // Enough lanes that the spatial index sorts its entries instead of keeping them as added.
  for (int lane = 0; lane < 80; ++lane) {
    const double y = 5000100 + lane * 10;
    // The lanes end at x = 1000090, short of Dorfweg's start at 1000100, and have no names, so
    // they add objects without touching the street or the points of interest.
    osm.Way({osm.Node(1000050, y), osm.Node(1000090, y)}, {{"highway", "service"}});
  }
  return osm.Text();
}

TEST(Osm2basePois, NamedPointsOfInterestBecomePointsAfterEveryOtherObject) {
  const Imported imported = Import(VillageWithPois());
  ASSERT_TRUE(imported.ok) << imported.error;
  const std::vector<TownObject>& objects = imported.content.objects;
  // The municipality, and the country the conversion puts around the whole extract.
  int32_t westdorf = -1;
  int32_t country = -1;
  for (const MemorySource::Area& area : imported.content.areas) {
    if (area.name == "Westdorf") westdorf = area.id;
    // The country is recognised by having no parent, since the text itself gives it no name to
    // look for.
    if (area.parent == -1) country = area.id;
  }
  ASSERT_NE(westdorf, -1);
  ASSERT_NE(country, -1);

  struct Expected {
    const char* name;
    int32_t code;
    IntPoint at;
    int32_t area_id;
    const char* postal_code;
  };
  const Expected expected[] = {
      {"Zur Linde", poi::kRestaurant, {1000200, 5000450}, westdorf, "6020"},
      {"Holzwerk", poi::kCraft, {1000400, 5000450}, westdorf, "6020"},
      {"Am Anger", poi::kParking, {1000650, 5000650}, westdorf, "6020"},
      {"Ostdorf", poi::kRailwayHalt, {1001300, 5000300}, country, ""},
      {"Grundschule", poi::kSchool, {1001300, 5000700}, country, "6030"},
  };
  std::map<std::string, const TownObject*> pois;
  // The object count stands for "none seen yet". Once a point of interest has been met the value
  // is smaller, and the check in the loop then fails for an ordinary object that follows.
  size_t first_poi = objects.size();
  for (size_t i = 0; i < objects.size(); ++i) {
    if (!IsPoiTypeCode(objects[i].object.code)) {
      EXPECT_EQ(first_poi, objects.size()) << "a point of interest before object " << i;
      continue;
    }
    first_poi = std::min(first_poi, i);
    ASSERT_FALSE(objects[i].object.names.empty());
    // Keyed by name, so two points of the same name would fall together. Comparing both the
    // converter's count and the map's size with the expected five catches a duplicate as well as a
    // missing one.
    pois[objects[i].object.names[0].text] = &objects[i];
  }
  EXPECT_EQ(imported.counts.pois, std::size(expected));
  ASSERT_EQ(pois.size(), std::size(expected));
  for (const Expected& poi : expected) {
    SCOPED_TRACE(poi.name);
    ASSERT_EQ(pois.count(poi.name), 1u);
    const TownObject& placed = *pois[poi.name];
    EXPECT_EQ(placed.object.letter, 't');
    EXPECT_EQ(placed.object.code, poi.code);
    // Comparing the whole list shows that a way or multipolygon is reduced to a single point and
    // does not keep its outline.
    EXPECT_EQ(placed.object.points, std::vector<IntPoint>{poi.at});
    EXPECT_EQ(placed.object.area_id, poi.area_id);
    EXPECT_EQ(placed.object.postal_code, poi.postal_code);
    EXPECT_EQ(placed.object.type_byte, basemap::kPoiLayer);
    EXPECT_EQ(placed.top_level, 0u);
  }
  // The craft shop with an address still numbers its street.
  EXPECT_EQ(imported.counts.house_numbers, 1u);

  ImportOptions without;
  without.pois = false;
  const Imported plain = Import(VillageWithPois(), without);
  ASSERT_TRUE(plain.ok) << plain.error;
  EXPECT_EQ(plain.counts.pois, 0u);
  // Since the points of interest come last, the index of the first one equals the number of other
  // objects, which is what a conversion without them must give.
  EXPECT_EQ(plain.content.objects.size(), first_poi);
}

// Each object of a map read back by its level-0 id.
std::map<uint32_t, basemap::ObjectInfo> ObjectsById(const std::string& level_path) {
  MapRetrievalEngine engine(FilePool::Create(4096));
  std::map<uint32_t, basemap::ObjectInfo> objects;
  // A map that does not open gives an empty result instead of an error, so the caller has to check
  // that something was read.
  if (!engine.Open(level_path + ".rid", true)) return objects;
  // The rectangle spans the full coordinate range of the record format, so the query leaves no
  // object out because of its position.
  const IntRect everything{object_record::kMinCoordinate, object_record::kMinCoordinate,
                           object_record::kMaxCoordinate, object_record::kMaxCoordinate};
  for (const basemap::ObjectInfo& info : basemap::ObjectsInRect(engine, everything)) objects[info.id] = info;
  return objects;
}

TEST(Osm2basePois, EveryOtherObjectKeepsItsLevelZeroId) {
  platform::testing::TempFolder folder("osm2base_pois");
  std::map<uint32_t, basemap::ObjectInfo> maps[2];
  std::vector<uint32_t> ids[2];
  // The flag doubles as the index into both arrays: 0 holds the map without points of interest, 1
  // the map with them.
  for (const bool pois : {false, true}) {
    ImportOptions options;
    options.pois = pois;
    const Imported imported = Import(VillageWithPois(), options);
    ASSERT_TRUE(imported.ok) << imported.error;
    basemap::TownParameters parameters;
    parameters.levels = 2;
    const TownModel model(parameters, imported.content);
    basemap::BaseMapResult result;
    std::string error;
    // Each build gets its own folder, so the second does not write over the first map's files. The
    // network is left out because only the objects' ids are compared.
    ASSERT_TRUE(basemap::BuildBaseMap(model, folder.Path() + (pois ? "/with" : "/without"), result, &error,
                                      basemap::IndexForm::kAreaTree, basemap::WithNetwork::kNo))
        << error;
    maps[pois] = ObjectsById(result.level_paths[0]);
    ids[pois] = result.level_zero_ids;
  }
  // Without this, two maps that both failed to open would leave the comparison loop with nothing
  // to check.
  ASSERT_FALSE(maps[0].empty());
  ASSERT_EQ(maps[1].size(), maps[0].size() + 5);
  // Also guards the next check, which takes as many ids from the longer list as the shorter one
  // has.
  ASSERT_LT(ids[0].size(), ids[1].size());
  // The ids follow the order of the model's objects, so with the points of interest at the end the
  // shorter list must be an exact beginning of the longer one.
  EXPECT_EQ(std::vector<uint32_t>(ids[1].begin(), ids[1].begin() + ids[0].size()), ids[0]);
  for (const auto& [id, object] : maps[0]) {
    SCOPED_TRACE(id);
    ASSERT_EQ(maps[1].count(id), 1u);
    // Compares the whole record and not just the id, so an id that passed to a different object
    // would show.
    EXPECT_EQ(maps[1][id], object);
  }
  size_t pois = 0;
  for (const auto& [id, object] : maps[1]) pois += IsPoiTypeCode(static_cast<int32_t>(object.code)) ? 1 : 0;
  EXPECT_EQ(pois, 5u);
}

// A point of interest as a line of text: what the map takes of it, the area by name.
std::vector<std::string> DescribePois(const std::vector<TownObject>& objects,
                                      const std::vector<MemorySource::Area>& areas) {
  std::map<int32_t, std::string> area_names;
  // Areas are compared by name because the grid and the import may number the same area
  // differently.
  for (const MemorySource::Area& area : areas) area_names[area.id] = area.name;
  std::vector<std::string> lines;
  for (const TownObject& placed : objects) {
    const MemorySource::Object& object = placed.object;
    if (!IsPoiTypeCode(object.code)) continue;
    // The line holds the values that must survive the way through .osm, so one string comparison
    // covers them all and a failure prints both sides in readable form.
    std::string line = std::string(1, object.letter) + " " + std::to_string(object.code) + " " +
                       std::to_string(object.type_byte) + " " + std::to_string(object.object_word) + " top " +
                       std::to_string(placed.top_level) + " " + std::to_string(object.points.at(0).x) + "," +
                       std::to_string(object.points.at(0).y) + " '" + area_names[object.area_id] + "' '" +
                       object.postal_code + "' " + std::to_string(object.country);
    for (const NameEntry& entry : object.names) line += " '" + entry.text + "'/" + std::to_string(entry.code);
    lines.push_back(line);
  }
  return lines;
}

TEST(Osm2basePois, GridPointsOfInterestWrittenAsOsmComeBackAsTheGridHasThem) {
  basemap::TownParameters parameters;
  parameters.columns = 8;
  parameters.rows = 8;
  parameters.spacing = 0.002;
  parameters.origin_x = 11.5;
  parameters.origin_y = 49.9;
  parameters.seed = 3;
  parameters.pois = true;
  const TownModel grid(parameters);
  const Imported imported = Import(GridAsOsm(grid));
  ASSERT_TRUE(imported.ok) << imported.error;
  const std::vector<std::string> expected = DescribePois(grid.Objects(), grid.Areas());
  // Asks for at least twice as many points as there are categories, so the comparison below cannot
  // pass on two empty or nearly empty lists.
  ASSERT_GE(expected.size(), 2 * std::size(poi::kPoiCategories));
  // Compares the lists in order, so the points must also come back in the grid's sequence.
  EXPECT_EQ(DescribePois(imported.content.objects, imported.content.areas), expected);
  EXPECT_EQ(imported.counts.pois, expected.size());
}

TEST(Osm2basePois, PedestrianZoneIsAStreetPieceOfTheNetwork) {
  OsmText osm;
  const int64_t a = osm.Node(1000000, 5000000);
  const int64_t b = osm.Node(1000300, 5000000);
  const int64_t c = osm.Node(1000600, 5000000);
  osm.Way({a, b}, {{"highway", "residential"}, {"name", "Bahnhofstraße"}});
  // Shares node b with the residential street, so the two meet at one point, as pieces of a
  // network do.
  osm.Way({b, c}, {{"highway", "pedestrian"}, {"name", "Marktplatz"}});
  osm.Way({c, osm.Node(1000900, 5000000)}, {{"highway", "footway"}, {"name", "Pfad"}});
  const Imported imported = Import(osm.Text());
  ASSERT_TRUE(imported.ok) << imported.error;
  std::vector<const TownObject*> zones;
  for (const TownObject& object : imported.content.objects) {
    // The footway must not become an object at all. An object without a name is compared as an
    // empty string, so names[0] is not read from an empty list.
    EXPECT_NE(object.object.names.empty() ? std::string() : object.object.names[0].text, "Pfad");
    if (object.object.code == basemap::kPedestrianCode) zones.push_back(&object);
  }
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(zones[0]->object.names[0].text, "Marktplatz");
  EXPECT_EQ(zones[0]->object.points, (std::vector<IntPoint>{{1000300, 5000000}, {1000600, 5000000}}));
  // The residential street and the pedestrian zone count; the footway does not.
  EXPECT_EQ(imported.counts.streets, 2u);

  const TownModel model(basemap::TownParameters{}, imported.content);
  std::vector<uint32_t> ids(model.Objects().size());
  // No map is built here, so the objects get made-up ids from 1 upwards, one for each in the
  // model's order.
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<uint32_t>(i + 1);
  std::vector<SourceItem> items;
  std::string error;
  ASSERT_TRUE(basemap::BaseNetworkItems(model, ids, items, &error)) << error;
  bool found = false;
  for (const SourceItem& item : items) {
    // The items are of several kinds, and get_if gives null for those that are not street pieces,
    // so they are passed over.
    if (const auto* piece = std::get_if<SourceStreetPiece>(&item)) found = found || piece->type == basemap::kPedestrianCode;
  }
  EXPECT_TRUE(found) << "the pedestrian zone is not in the network";
}

}  // namespace
}  // namespace osm2base
