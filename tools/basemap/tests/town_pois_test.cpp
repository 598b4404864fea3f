// Points of interest of the synthetic town: one of each category in every district, appended so that every other
// object keeps its level-0 id, read back from the map as the model holds them; the style sets' symbols, one per
// category on the street level; and the towns' other options: the two countries' codes and further towns.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/object_record.h"
#include "BasicComp/RetrievalEngine/Code/poi_types.h"
#include "display/style_set.h"
#include "foundation/file_pool.h"
#include "platform/kernel/clock.h"
#include "platform/testing/temp_folder.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/command_line.h"
#include "tools/basemap/map_info.h"
#include "tools/basemap/town_model.h"

namespace basemap {
namespace {

// Ten columns split into five per country and nine rows into blocks of six and three, so the town
// has four districts; with ten categories that makes 40 points of interest.
TownParameters PoiTown(bool pois) {
  TownParameters parameters;
  parameters.columns = 10;
  parameters.rows = 9;
  parameters.spacing = 0.002;
  parameters.origin_x = 8.4;
  parameters.origin_y = 49.0;
  parameters.levels = 2;
  parameters.seed = 5;
  parameters.pois = pois;
  return parameters;
}

// Both towns share one seed. BuildPois runs last and draws from its own generator, so switching
// the points on must leave the objects before them unchanged.
TEST(TownPois, EveryDistrictHasOnePointOfEachCategoryAfterEveryOtherObject) {
  const TownModel plain(PoiTown(false));
  const TownModel town(PoiTown(true));
  const std::vector<TownObject>& objects = town.Objects();
  ASSERT_GT(objects.size(), plain.Objects().size());
  std::map<int32_t, IntRect> districts;
  for (const TownObject& object : plain.Objects()) {
    if (object.object.code != kDistrictAreaCode) continue;
    const std::vector<IntPoint>& corners = object.object.points;
    // Corners 0 and 2 of a district outline are opposite ones, lowest x and y and highest x and y,
    // so these two give the whole box.
    districts[object.object.area_id] = IntRect{corners[0].x, corners[0].y, corners[2].x, corners[2].y};
  }
  ASSERT_GE(districts.size(), 2u);
  // The town without points of interest is the first part of the town with them.
  for (size_t i = 0; i < plain.Objects().size(); ++i) {
    // These stop the test on failure because the loop over the appended objects takes the plain
    // town's object count as its starting index.
    ASSERT_EQ(objects[i].object.code, plain.Objects()[i].object.code) << i;
    ASSERT_EQ(objects[i].object.points, plain.Objects()[i].object.points) << i;
  }
  // The set compares addresses, so it relies on PoiCategoryOf returning the same pointer for
  // different kinds of one category.
  std::map<int32_t, std::set<const poi::PoiCategory*>> categories;  // by district
  std::map<int32_t, std::string> postal_codes;
  for (const TownObject& object : plain.Objects()) {
    if (object.object.code == kDistrictAreaCode) postal_codes[object.object.area_id] = object.object.postal_code;
  }
  for (size_t i = plain.Objects().size(); i < objects.size(); ++i) {
    const MemorySource::Object& object = objects[i].object;
    SCOPED_TRACE(object.names.empty() ? std::string("?") : object.names[0].text);
    ASSERT_TRUE(IsPoiTypeCode(object.code));
    const poi::PoiCategory* category = poi::PoiCategoryOf(object.code);
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(object.letter, 't');
    // The town has two levels, and its places and larger roads reach level 1; the points must stay
    // on the street level.
    EXPECT_EQ(objects[i].top_level, 0u);
    // Without this check, operator[] below would add an empty box for an unknown area, and the
    // later count of districts would be wrong.
    ASSERT_EQ(districts.count(object.area_id), 1u);
    const IntRect& box = districts[object.area_id];
    // The comparison can be strict: with a spacing of 200 units the first cell's point lies 150
    // units inside the district's edge, which is 50 past the nearest junction.
    EXPECT_TRUE(object.points[0].x > box.x1 && object.points[0].x < box.x2 && object.points[0].y > box.y1 &&
                object.points[0].y < box.y2);
    EXPECT_EQ(object.postal_code, postal_codes[object.area_id]);
    EXPECT_FALSE(object.names.empty());
    EXPECT_TRUE(categories[object.area_id].insert(category).second) << "a category twice in one district";
  }
  for (const auto& [district, seen] : categories) EXPECT_EQ(seen.size(), std::size(poi::kPoiCategories)) << district;
  // A district that received no point has no entry in the map, so the loop above would pass over
  // it; comparing the counts catches it.
  EXPECT_EQ(categories.size(), districts.size());
}

// Reads every object of one level through a rectangle that spans the whole coordinate range. A map
// that fails to open gives an empty result, and a repeated id keeps only its last object; the
// caller's size check catches both.
std::map<uint32_t, ObjectInfo> ObjectsById(const std::string& level_path) {
  MapRetrievalEngine engine(FilePool::Create(4096));
  std::map<uint32_t, ObjectInfo> objects;
  if (!engine.Open(level_path + ".rid", true)) return objects;
  const IntRect everything{object_record::kMinCoordinate, object_record::kMinCoordinate,
                           object_record::kMaxCoordinate, object_record::kMaxCoordinate};
  for (const ObjectInfo& info : ObjectsInRect(engine, everything)) objects[info.id] = info;
  return objects;
}

TEST(TownPois, TheMapHoldsThemAndEveryOtherObjectKeepsItsId) {
  platform::testing::TempFolder folder("town_pois");
  platform::ScopedFakeClock clock(0, 134000000000000000ull);
  clock->SetAutoAdvance(true);
  // Both arrays are indexed by the bool of the loop: 0 is the town without points of interest, 1
  // the one with them.
  std::map<uint32_t, ObjectInfo> maps[2];
  std::vector<uint32_t> ids[2];
  for (const bool pois : {false, true}) {
    const TownModel model(PoiTown(pois));
    BaseMapResult result;
    std::string error;
    ASSERT_TRUE(BuildBaseMap(model, folder.Path() + (pois ? "/with" : "/without"), result, &error,
                             IndexForm::kAreaTree, WithNetwork::kNo))
        << error;
    maps[pois] = ObjectsById(result.level_paths[0]);
    ids[pois] = result.level_zero_ids;
    // LevelObjects(0) returns the whole model, since no top level is below 0, so equal sizes mean
    // that no object was lost and no two share an id.
    ASSERT_EQ(maps[pois].size(), model.LevelObjects(0).size());
    // Each point of interest reads back with the model's code, point and name.
    for (size_t i = 0; i < model.Objects().size(); ++i) {
      const MemorySource::Object& object = model.Objects()[i].object;
      if (!IsPoiTypeCode(object.code)) continue;
      // The ids are matched to the model's objects by index. An id missing from the map yields a
      // default object here, which then fails the comparisons.
      const ObjectInfo& read = maps[pois][ids[pois][i]];
      EXPECT_EQ(read.code, object.code);
      EXPECT_EQ(read.points, object.points);
      EXPECT_EQ(read.name, object.names[0].text);
    }
  }
  size_t pois = 0;
  const TownModel town(PoiTown(true));
  for (const TownObject& object : town.Objects()) pois += IsPoiTypeCode(object.object.code);
  // Two districts' worth is only a lower bound, 20 points for ten categories; this town has 40.
  EXPECT_GE(pois, 2 * std::size(poi::kPoiCategories));
  EXPECT_EQ(maps[1].size(), maps[0].size() + pois);
  // The order counts as well as the values: the ids of the shorter list must be the exact
  // beginning of the longer one.
  EXPECT_EQ(std::vector<uint32_t>(ids[1].begin(), ids[1].begin() + ids[0].size()), ids[0]);
  for (const auto& [id, object] : maps[0]) {
    ASSERT_EQ(maps[1].count(id), 1u) << id;
    // Compares the whole object as read back, not just its code and points; the assertion before
    // it keeps operator[] from adding an empty entry.
    EXPECT_EQ(maps[1][id], object) << id;
  }
}

TEST(TownPois, StreetLevelStylesGiveEachCategoryItsOwnSymbol) {
  for (const StylePalette palette : {StylePalette::kDay, StylePalette::kNight}) {
    StyleSet street;
    MakeStyleSet(0, palette, street);
    // Collected anew for each palette, so day and night may use the same images; only categories
    // within one palette must differ.
    std::set<std::vector<uint8_t>> symbols;
    for (const poi::PoiCategory& category : poi::kPoiCategories) {
      SCOPED_TRACE(category.name);
      const std::vector<uint8_t>* first = nullptr;
      for (int32_t k = 0; k < category.kind_count; ++k) {
        ASSERT_NE(street.pointStyles->PositionOf(static_cast<uint32_t>(category.kinds[k])), -1) << category.kinds[k];
        const PointStyle& symbol = street.pointStyles->Find(static_cast<uint32_t>(category.kinds[k]));
        EXPECT_FALSE(symbol.image.empty());
        EXPECT_GT(symbol.maxScale, 0.0f);
        // A symbol may not stay visible beyond the scale of level 0, the only level that holds the
        // points.
        EXPECT_LE(symbol.maxScale, static_cast<float>(LevelScale(0)));
        // The pointer is used after this pass of the loop, so it relies on Find returning a
        // reference into the style table, which lives as long as the style set.
        if (first == nullptr) first = &symbol.image;
        EXPECT_EQ(symbol.image, *first) << "kinds of one category share its symbol";
      }
      symbols.insert(*first);
    }
    // Equal images collapse into one set entry, so the count matches only if no two categories
    // share a symbol.
    EXPECT_EQ(symbols.size(), std::size(poi::kPoiCategories));
    StyleSet coarse;
    MakeStyleSet(1, palette, coarse);
    // A position of -1 means the table has no style for the code; one kind stands as a sample for
    // the coarser level.
    EXPECT_EQ(coarse.pointStyles->PositionOf(static_cast<uint32_t>(poi::kRestaurant)), -1);
  }
}

TEST(TownPois, MkbasemapTakesPoisYesOrNo) {
  const std::vector<std::string> base = {"--grid", "4x4", "--spacing", "0.002", "--origin", "8.4,49", "--out", "d"};
  struct Case {
    std::vector<std::string> extra;
    bool ok;
    bool pois;
  };
  // Leaving the option out means no points. A value other than the two words fails, and so does
  // the option as the last argument with no value after it.
  const Case cases[] = {
      {{}, true, false},
      {{"--pois", "yes"}, true, true},
      {{"--pois", "no"}, true, false},
      {{"--pois", "1"}, false, false},
      {{"--pois"}, false, false},
  };
  for (const Case& test : cases) {
    std::vector<std::string> args = base;
    args.insert(args.end(), test.extra.begin(), test.extra.end());
    MkbasemapOptions options;
    std::string error;
    EXPECT_EQ(ParseMkbasemapArguments(args, options, &error), test.ok) << error;
    // The parsed options are looked at only after success; a rejected command line makes no
    // promise about them.
    if (test.ok) {
      EXPECT_EQ(options.town.pois, test.pois);
    }
  }
}

TEST(TownOptions, CountryCodesAndFurtherTownsAreThoseAsked) {
  TownParameters parameters = PoiTown(false);
  const TownModel plain(parameters);
  parameters.country_codes = {48, 4};
  // Sixteen stems and twelve endings give 192 names, of which the four district towns take four.
  // The other 188 do not cover 300 towns, so 112 numbered names are needed too.
  parameters.extra_towns = 300;
  const TownModel town(parameters);
  std::vector<uint16_t> countries;
  for (const MemorySource::Country& country : town.Countries()) countries.push_back(country.code);
  EXPECT_EQ(countries, (std::vector<uint16_t>{48, 4}));
  // Every object of the plain town is there in the same order, the west's in country 48.
  ASSERT_EQ(town.Objects().size(), plain.Objects().size() + 300);
  std::map<int32_t, const MemorySource::Object*> districts;
  for (size_t i = 0; i < plain.Objects().size(); ++i) {
    const MemorySource::Object& object = town.Objects()[i].object;
    ASSERT_EQ(object.points, plain.Objects()[i].object.points) << i;
    // Only the west's code changes. The east's is expected as in the plain town, so this also
    // relies on 4 being the default there.
    const uint16_t expected = plain.Objects()[i].object.country == 17 ? 48 : plain.Objects()[i].object.country;
    EXPECT_EQ(object.country, expected) << i;
    if (object.code == kDistrictAreaCode) districts[object.area_id] = &object;
  }
  // The further towns: at junctions, each in the district around it, named once.
  std::set<std::string> names;
  for (const TownObject& object : plain.Objects()) {
    // Starting with the district towns' names makes the insertion below fail for a further town
    // that repeats one of them, not only for two further towns alike.
    if (object.object.code == kTownCode) names.insert(object.object.names[0].text);
  }
  const int32_t step = TownModel::ToMapUnits(parameters.spacing);
  const int32_t x0 = TownModel::ToMapUnits(parameters.origin_x);
  const int32_t y0 = TownModel::ToMapUnits(parameters.origin_y);
  for (size_t i = plain.Objects().size(); i < town.Objects().size(); ++i) {
    const MemorySource::Object& object = town.Objects()[i].object;
    SCOPED_TRACE(object.names.at(0).text);
    EXPECT_EQ(object.code, kTownCode);
    EXPECT_EQ(object.object_word, kPlaceHasArea);
    const IntPoint at = object.points.at(0);
    // With a step of 200 and an origin at 840000, a town at x 840600 is 600 units along, the
    // fourth column; a remainder would put it between junctions.
    EXPECT_EQ((at.x - x0) % step, 0);
    EXPECT_EQ((at.y - y0) % step, 0);
    ASSERT_EQ(districts.count(object.area_id), 1u);
    const std::vector<IntPoint>& corners = districts[object.area_id]->points;
    // District borders run half a step beyond the outer junctions, so a junction is never on one:
    // the first district spans x 839900 to 840900 around junctions 840000 to 840800.
    EXPECT_TRUE(at.x > corners[0].x && at.x < corners[2].x && at.y > corners[0].y && at.y < corners[2].y);
    EXPECT_EQ(object.postal_code, districts[object.area_id]->postal_code);
    EXPECT_TRUE(names.insert(object.names[0].text).second) << "named twice";
  }

  struct Case {
    std::vector<std::string> extra;
    bool ok;
  };
  // The codes sit on both sides of the range Validate accepts, 1 to 99, and the pair must be
  // complete, whole and different. Twenty thousand towns on a 4x4 grid share 16 junctions, which
  // is allowed: only their names must be unique.
  const Case cases[] = {
      {{"--country-codes", "48,4", "--towns", "20000"}, true},
      {{"--country-codes", "99,1"}, true},
      {{"--country-codes", "17"}, false},
      {{"--country-codes", "17,17"}, false},
      {{"--country-codes", "0,4"}, false},
      {{"--country-codes", "100,4"}, false},
      {{"--country-codes", "17.5,4"}, false},
      {{"--towns", "-1"}, false},
      {{"--towns", "x"}, false},
      {{"--towns", "1000001"}, false},
  };
  for (const Case& test : cases) {
    std::vector<std::string> args = {"--grid", "4x4", "--spacing", "0.002", "--origin", "8.4,49", "--out", "d"};
    args.insert(args.end(), test.extra.begin(), test.extra.end());
    MkbasemapOptions options;
    std::string error;
    // The message reads the second extra argument, so each case in this table must give its option
    // a value.
    EXPECT_EQ(ParseMkbasemapArguments(args, options, &error), test.ok) << test.extra[1] << ": " << error;
  }
}

}  // namespace
}  // namespace basemap
