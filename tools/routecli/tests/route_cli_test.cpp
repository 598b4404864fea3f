/*
 * Checks the argument rules, the choice of map files, turn angles, GeoJSON text and result texts
 * of routecli without opening a map. Larger groups of cases are tables run in a loop, where
 * SCOPED_TRACE names the failing row. Only the folder test touches the disk: it creates tiny
 * placeholder files, because just their names matter, and briefly changes the current directory of
 * the whole process.
 */
#include "tools/routecli/route_cli.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/temp_folder.h"
#include "tools/routecli/route_text.h"

namespace routecli {
namespace {

// One Options object goes through all the parses in a row, so the test also shows that
// ParseArguments clears what an earlier command line had set.
TEST(RouteCliArguments, EveryCommandWithItsOptions) {
  Options options;
  std::string error;
  ASSERT_TRUE(ParseArguments({"route", "B", "--from", "11.5,50.0", "--to", "11.6,49.9", "--via", "11.55,50.0",
                              "--via", "11.57,49.95", "--shortest", "--vehicle", "12", "--avoid-motorways",
                              "--geojson", "r.geojson", "--stats", "--rd", "other.rd"},
                             options, &error))
      << error;
  EXPECT_EQ(options.command, Command::kRoute);
  EXPECT_EQ(options.folder, "B");
  EXPECT_EQ(options.description, "other.rd");
  // ASSERT instead of EXPECT, because the next check reads the second element and must not run on
  // a shorter list.
  ASSERT_EQ(options.vias.size(), 2u);
  EXPECT_DOUBLE_EQ(options.vias[1].lat, 49.95);
  EXPECT_EQ(options.route_type, 0);
  EXPECT_EQ(options.vehicle, 12);
  EXPECT_TRUE(options.avoid_motorways && options.stats);
  const RouteOptions route_options = RequestOptions(options);
  EXPECT_EQ(route_options.route_type, 0);
  EXPECT_EQ(route_options.vehicle_type, 12);
  for (int road_class = 0; road_class < 16; ++road_class) {
    // With --avoid-motorways, road classes 0 and 8 get factor index 3 and the other fourteen stay
    // at 0.
    EXPECT_EQ(route_options.class_factor_index[road_class], road_class == 0 || road_class == 8 ? 3 : 0) << road_class;
  }

  ASSERT_TRUE(ParseArguments({"leg", "B", "--from", "11.5,50.0,1234,17.5", "--to", "11.6,49.9", "--first-attempt",
                              "--reuse"},
                             options, &error))
      << error;
  // The four-part form fills link and offset. The two-part form of --to leaves the link at -1, the
  // value for no link.
  EXPECT_EQ(options.from.link, 1234);
  EXPECT_FLOAT_EQ(options.from.offset, 17.5f);
  EXPECT_EQ(options.to.link, -1);
  EXPECT_TRUE(options.first_attempt && options.reuse);
  // The first command line set type 0 with --shortest. This one names neither type, so 1 shows
  // both the default and that the old choice is gone.
  EXPECT_EQ(RequestOptions(options).route_type, 1);

  // `leg` with --cases takes no --from, so this parse succeeds only if the points of the previous
  // one no longer count.
  ASSERT_TRUE(ParseArguments({"leg", "B", "--cases"}, options, &error)) << error;
  EXPECT_TRUE(options.cases);
  ASSERT_TRUE(ParseArguments({"pairs", "B", "--count", "30", "--seed", "4294967295", "--bands", "5,40"}, options,
                             &error))
      << error;
  EXPECT_EQ(options.count, 30u);
  // The largest 32-bit unsigned value: a parser going through a signed 32-bit number could not
  // deliver it.
  EXPECT_EQ(options.seed, 4294967295u);
  EXPECT_EQ(options.bands_km, (std::vector<double>{5.0, 40.0}));
  ASSERT_TRUE(ParseArguments({"batch", "B", "--pairs", "p.txt", "--fastest"}, options, &error)) << error;
  EXPECT_EQ(options.pairs, "p.txt");
  // Points the module must answer for itself are handed on.
  ASSERT_TRUE(ParseArguments({"route", "B", "--from", "nan,50", "--to", "200,95"}, options, &error)) << error;
  EXPECT_TRUE(std::isnan(options.from.lon));
}

// The reasons are matched as substrings, so the wording around them may change, but the named
// option or phrase has to remain in the message.
TEST(RouteCliArguments, UsageErrorsNameTheirReason) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  // The rows also mark differences between commands. Four numbers after --from are refused for
  // `route`, while `leg` accepts that form and here rejects only a negative link and a NaN offset.
  // The bands "40,5" are the accepted "5,40" in falling order.
  const Case cases[] = {
      {{}, "command is missing"},
      {{"drive", "B"}, "unknown command"},
      {{"route"}, "needs a map folder"},
      {{"route", "B", "C", "--from", "1,2", "--to", "3,4"}, "unexpected argument"},
      {{"route", "B", "--from", "1,2"}, "needs --from and --to"},
      {{"route", "B", "--from", "1", "--to", "3,4"}, "--from takes LON,LAT"},
      {{"route", "B", "--from", "1,2,3,4", "--to", "3,4"}, "--from takes LON,LAT"},
      {{"route", "B", "--from", "1,2", "--to", "3,4", "--via"}, "--via needs"},
      {{"route", "B", "--from", "1,2", "--to", "3,4", "--fastest", "--shortest"}, "exclude each other"},
      {{"route", "B", "--from", "1,2", "--to", "3,4", "--vehicle", "x"}, "--vehicle takes"},
      {{"route", "B", "--from", "1,2", "--to", "3,4", "--cases"}, "does not take --cases"},
      {{"leg", "B", "--from", "1,2,-3,0", "--to", "3,4"}, "LON,LAT[,LINK,OFFSET]"},
      {{"leg", "B", "--from", "1,2,3,nan", "--to", "3,4"}, "LON,LAT[,LINK,OFFSET]"},
      {{"leg", "B", "--cases", "--from", "1,2"}, "takes no --from"},
      {{"leg", "B", "--from", "1,2", "--to", "3,4", "--via", "2,3"}, "does not take --via"},
      {{"pairs", "B", "--seed", "1"}, "--count"},
      {{"pairs", "B", "--count", "0", "--seed", "1"}, "--count"},
      {{"pairs", "B", "--count", "5"}, "--seed"},
      {{"pairs", "B", "--count", "5", "--seed", "1", "--bands", "40,5"}, "ascending"},
      {{"pairs", "B", "--count", "5", "--seed", "1", "--stats"}, "does not take --stats"},
      {{"batch", "B"}, "--pairs FILE"},
      {{"batch", "B", "--pairs", "p", "--geojson", "x"}, "does not take --geojson"},
      {{"route", "B", "--from", "1,2", "--to", "3,4", "--bogus"}, "--bogus"},
  };
  for (const Case& c : cases) {
    // The joined arguments become the trace text, since the rows have no names of their own.
    std::string joined;
    for (const std::string& arg : c.args) joined += arg + " ";
    SCOPED_TRACE(joined);
    // Fresh for each row, so a value or message left by the row before cannot make this one pass.
    Options options;
    std::string error;
    EXPECT_FALSE(ParseArguments(c.args, options, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// The list is written by hand: a new option is checked against the usage text only once it is
// added here.
TEST(RouteCliArguments, UsageListsEveryOption) {
  for (const char* option : {"--from", "--to", "--via", "--fastest", "--shortest", "--vehicle", "--avoid-motorways",
                             "--geojson", "--stats", "--first-attempt", "--reuse", "--cases", "--count", "--seed",
                             "--bands", "--pairs", "--rd"}) {
    EXPECT_NE(std::string(kUsage).find(option), std::string::npos) << option;
  }
}

TEST(MapFolderRule, BaseMapFirstThenExtract) {
  platform::testing::TempFolder folder("routecli_folders");
  namespace fs = std::filesystem;
  // One folder for each situation: only basemap.lvl, only mapa.lvl, and both together.
  const std::string base = folder.Path() + "/base", extract = folder.Path() + "/extract", both = folder.Path() + "/both";
  for (const auto& [dir, names] : std::vector<std::pair<std::string, std::vector<const char*>>>{
           {base, {"basemap.lvl"}}, {extract, {"mapa.lvl"}}, {both, {"mapa.lvl", "basemap.lvl"}}}) {
    fs::create_directories(dir + "/maps");
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // lookup starts. In `both`, mapa.lvl is created first, so creation order cannot be what makes
    // basemap.lvl win.
    for (const char* name : names) std::ofstream(dir + "/maps/" + name) << "x";
  }
  struct Case {
    std::string folder;
    std::string rd;
    std::string level_list;
    std::string description;
  };
  // No kwa/mapa.rd is ever created, so these rows also show that the description path is put
  // together without the file having to exist. A description given by the caller replaces that
  // path as it stands.
  const Case cases[] = {
      {base, "", base + "/maps/basemap.lvl", base + "/kwa/mapa.rd"},
      {extract, "", extract + "/maps/mapa.lvl", extract + "/kwa/mapa.rd"},
      {both, "", both + "/maps/basemap.lvl", both + "/kwa/mapa.rd"},
      {extract, "/elsewhere/m.rd", extract + "/maps/mapa.lvl", "/elsewhere/m.rd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    MapFolder files;
    std::string error;
    ASSERT_TRUE(FindMapFolder(c.folder, c.rd, files, &error)) << error;
    EXPECT_EQ(files.level_list, c.level_list);
    EXPECT_EQ(files.description, c.description);
  }
  MapFolder files;
  std::string error;
  // The parent of the three folders has no maps folder of its own, so neither level list can be
  // found.
  EXPECT_FALSE(FindMapFolder(folder.Path(), "", files, &error));
  EXPECT_NE(error.find("neither maps/basemap.lvl nor maps/mapa.lvl"), std::string::npos) << error;

  // A relative folder is named from the root in the files: the current directory is joined once, here.
  const fs::path previous = fs::current_path();
  fs::current_path(folder.Path());
  // Read back from the system instead of taken from `folder.Path()`: if the temporary path leads
  // through a symbolic link, the two spellings can differ.
  const std::string here = fs::current_path().string();
  MapFolder relative;
  const bool found = FindMapFolder("base", "", relative, &error);
  // Restored before the ASSERT below, which leaves the function on failure and would otherwise
  // keep later tests in a temporary folder that is about to go.
  fs::current_path(previous);
  ASSERT_TRUE(found) << error;
  EXPECT_EQ(relative.level_list, here + "/base/maps/basemap.lvl");
  EXPECT_EQ(relative.description, here + "/base/kwa/mapa.rd");
}

TEST(TurnDegrees, SignedChangeOfHeadingPositiveToTheRight) {
  // Near the equator the flat bearing is the plain compass bearing of the degree differences.
  const GeoPoint o{0.0f, 0.0f}, east{0.01f, 0.0f}, south{0.0f, -0.01f};
  // These points lie 0.01 degrees apart in a grid around `east`, so the headings built from them
  // are multiples of 90 degrees.
  const GeoPoint far_east{0.02f, 0.0f}, north_east{0.01f, 0.01f}, south_east{0.01f, -0.01f};
  struct Case {
    const char* what;
    std::vector<GeoPoint> previous, next;
    int turn;
  };
  // With compass bearings, left is 0 - 90 = -90 and back is 270 - 90 = 180. North then west is 270
  // - 0 = 270, which wraps to -90. In the row across north, 0.001763 / 0.01 is the tangent of 10
  // degrees, so the shape leans 10 degrees west and then 10 east. In the last two rows one side
  // has no usable segment, which gives 0 just like going straight on.
  const Case cases[] = {
      {"straight on", {o, east}, {east, far_east}, 0},
      {"left: heading east, then north", {o, east}, {east, north_east}, -90},
      {"right: heading east, then south", {o, east}, {east, south_east}, 90},
      {"back", {o, east}, {east, o}, 180},
      {"across north: from 350 to 10 degrees is 20 right",
       {GeoPoint{0.0f, 0.0f}, GeoPoint{-0.001763f, 0.01f}}, {GeoPoint{-0.001763f, 0.01f}, GeoPoint{0.0f, 0.02f}}, 20},
      {"repeated end points are skipped", {o, east, east}, {east, east, south_east}, 90},
      {"heading north, then west", {south, o}, {o, GeoPoint{-0.01f, 0.0f}}, -90},
      {"no previous segment", {east}, {east, far_east}, 0},
      {"a shape of one repeated point", {o, east}, {east, east}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TurnDegrees(c.previous, c.next), c.turn);
  }
}

TEST(RouteGeoJson, StartFirstDestinationLastItemsWithTheirProperties) {
  GeoJsonItem first;
  first.shape = {GeoPoint{11.5f, 50.0f}, GeoPoint{11.51f, 50.0f}};
  first.link = 17;
  // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
  // and the "e" of the name is one. The quotes in the name exercise the escaping.
  first.name = "Bayreuther Stra\xC3\x9F" "e \"alt\"";
  first.ref = "B 85";
  first.length_m = 716;
  first.time_s = 43;
  GeoJsonItem lone;
  // A single point, which the expected text shows twice in its LineString. Name and ref stay unset
  // and must appear as empty strings.
  lone.shape = {GeoPoint{11.51f, 50.0f}};
  lone.link = 18;
  lone.turn_deg = -90;
  const std::string json = RouteGeoJson(GeoPoint{11.5f, 50.0f}, {first, lone}, GeoPoint{11.51f, 50.0f});
  // 11.5 and 50 are exact as floats, but 11.51 is not: the nearest float prints as 11.5100002 with
  // seven decimals, so that is the text to expect.
  const std::string expected =
      "{\"type\":\"FeatureCollection\",\"features\":[\n"
      "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[11.5000000,50.0000000]},"
      "\"properties\":{\"role\":\"start\"}},\n"
      "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[11.5000000,50.0000000],"
      "[11.5100002,50.0000000]]},\"properties\":{\"item\":0,\"link\":17,\"name\":\"Bayreuther Stra\xC3\x9F"
      "e \\\"alt\\\"\",\"ref\":\"B 85\",\"length_m\":716,\"time_s\":43,\"turn_deg\":0}},\n"
      "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[11.5100002,50.0000000],"
      "[11.5100002,50.0000000]]},\"properties\":{\"item\":1,\"link\":18,\"name\":\"\",\"ref\":\"\",\"length_m\":0,"
      "\"time_s\":0,\"turn_deg\":-90}},\n"
      "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[11.5100002,50.0000000]},"
      "\"properties\":{\"role\":\"destination\"}}\n"
      "]}\n";
  EXPECT_EQ(json, expected);
  // Covers the three escape forms apart from quotes: a doubled backslash, the numeric form for
  // 0x01, which has no short one here, and the short form for a newline.
  EXPECT_EQ(JsonEscaped(std::string("a\\b\x01\n")), "a\\\\b\\u0001\\n");
}

// The fallback text matters beyond this test: the fuzz target of route requests compares with
// "unknown kind" to detect a result outside the table, so a change here has to be made there too.
TEST(RouteKindText, OneTextPerKind) {
  EXPECT_STREQ(RouteKindText(RouteResultKind::kFound), "route found");
  EXPECT_STREQ(RouteKindText(RouteResultKind::kNoNetwork), "no network");
  EXPECT_STREQ(RouteKindText(RouteResultKind::kDestinationUnusable), "destination usable at neither end");
  // Values outside the enum, as a damaged or newer peer could hand over.
  EXPECT_STREQ(RouteKindText(static_cast<RouteResultKind>(-1)), "unknown kind");
  // The count is the first value past the table, the one that a bound check with > in place of >=
  // would let through.
  EXPECT_STREQ(RouteKindText(static_cast<RouteResultKind>(kRouteResultKindCount)), "unknown kind");
}

}  // namespace
}  // namespace routecli
