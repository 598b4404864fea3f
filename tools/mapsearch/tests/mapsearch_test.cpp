// mapsearch's commands on a small grid base map: each prints the model's answer (towns, postal codes, streets,
// house numbers, the area of an object), and the command line refuses what it cannot run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "foundation/file_pool.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/temp_folder.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/mapsearch/map_search.h"

namespace mapsearch {
namespace {

using basemap::TownModel;

// Runs the commands in-process against a small map built from a TownModel and compares the printed
// text with what the model says. The suite builds the map once, and each test of the fixture opens
// an engine of its own on it. RunCommand sends the arguments through ParseArguments and Run, with
// temporary files as the two streams, and hands back their contents in an Output. Expected ids,
// names and codes are mostly read from the model, so they follow its parameters. The second test
// needs no map and covers only the parser.
struct Output {
  int status = 0;
  std::string out;
  std::string err;
};

// After the command has written, the position is at the end of the file, so reading needs the
// rewind. Closing a tmpfile also deletes it: a stream can be passed here once and not used again.
std::string ReadBack(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

Output RunCommand(MapRetrievalEngine& engine, const std::vector<std::string>& args) {
  Options options;
  std::string error;
  // This has to be EXPECT: the ASSERT macros return without a value and do not compile in a
  // function that returns an Output.
  EXPECT_TRUE(ParseArguments(args, options, &error)) << error;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Output result;
  result.status = Run(engine, options, out, err);
  result.out = ReadBack(out);
  result.err = ReadBack(err);
  return result;
}

class MapSearchTest : public ::testing::Test {
 protected:
  // The results are kept in static pointers because gtest calls this without a fixture object,
  // before the first test of the suite.
  static void SetUpTestSuite() {
    s_folder = new platform::testing::TempFolder("mapsearch_test");
    basemap::TownParameters parameters;
    parameters.columns = 8;
    parameters.rows = 7;
    parameters.origin_x = 11.5;
    parameters.origin_y = 50.0;
    parameters.guidance = true;
    s_model = new TownModel(parameters);
    // The clock is replaced before the map is built and only for the rest of this function, since
    // the guard is a local object.
    platform::ScopedFakeClock clock(0, 134000000000000000ull);
    clock->SetAutoAdvance(true);
    basemap::BaseMapResult result;
    std::string error;
    ASSERT_TRUE(basemap::BuildBaseMap(*s_model, s_folder->Path(), result, &error)) << error;
    s_list = new std::string(result.level_list);
    // These ids run parallel to s_model->Objects(): entry i is the id in the map of model object
    // i. First and the search for the main street depend on that order.
    s_ids = new std::vector<uint32_t>(result.level_zero_ids);
  }
  static void TearDownTestSuite() {
    // Deletes in the reverse order of creation, with the folder that holds the map last. Pointers
    // still null after a failed set-up do no harm here.
    delete s_ids;
    delete s_list;
    delete s_model;
    delete s_folder;
  }
  void SetUp() override { ASSERT_TRUE(m_engine.Open(*s_list, true)); }

  // The first model object of a type code, with its id in the map.
  static const MemorySource::Object& First(uint16_t code, uint32_t& id) {
    for (size_t i = 0; i < s_model->Objects().size(); ++i) {
      if (s_model->Objects()[i].object.code == code) {
        id = (*s_ids)[i];
        return s_model->Objects()[i].object;
      }
    }
    // A reference has to be returned even on failure, so the test is marked as failed and goes on
    // with the first object; `id` keeps the caller's value.
    ADD_FAILURE() << "the model has no object of type " << code;
    return s_model->Objects().front().object;
  }

  static platform::testing::TempFolder* s_folder;
  static TownModel* s_model;
  static std::string* s_list;
  static std::vector<uint32_t>* s_ids;
  MapRetrievalEngine m_engine{FilePool::Create(4096)};
};
platform::testing::TempFolder* MapSearchTest::s_folder = nullptr;
TownModel* MapSearchTest::s_model = nullptr;
std::string* MapSearchTest::s_list = nullptr;
std::vector<uint32_t>* MapSearchTest::s_ids = nullptr;

TEST_F(MapSearchTest, CommandsPrintTheModelsAnswers) {
  uint32_t town_id = 0;
  const MemorySource::Object& town = First(basemap::kTownCode, town_id);
  const std::string town_name = platform::Cp1252ToUtf8(town.names.front().text);
  const std::string country = std::to_string(town.country);
  // Any code other than the town's own will do: 17 unless the town is in 17, then 4. The search
  // limited to it must not print the town.
  const std::string other_country = std::to_string(town.country == 17 ? 4 : 17);
  // A street piece of the town's district and the numbers its odd side begins with.
  std::string street;
  std::string first_numbers;
  for (const basemap::TownObject& object : s_model->Objects()) {
    // The shared area id ties the street to the town, which is how the streets and numbers
    // commands find it too.
    if (object.object.house_numbers && object.object.area_id == town.area_id) {
      street = platform::Cp1252ToUtf8(object.object.names.front().text);
      // Expects the side's last number directly behind its first, for instance "(type 3): 1 9", so
      // it fits a side that prints two numbers.
      first_numbers = "(type 3): " + std::to_string(object.object.house_numbers->side1.front()) + " " +
                      std::to_string(object.object.house_numbers->side1.back());
      break;
    }
  }
  ASSERT_FALSE(street.empty());
  // The main street (along the middle row) and the junction where it crosses the main road (the middle column).
  uint32_t main_street_id = 0;
  size_t main_street_pieces = 0;
  for (size_t i = 0; i < s_model->Objects().size(); ++i) {
    const MemorySource::Object& object = s_model->Objects()[i].object;
    // Model names are in code page 1252, so the UTF-8 literal is converted before it is compared.
    if (object.code == basemap::kMainRoadCode && object.names.front().text == platform::Utf8ToCp1252("Hauptstraße")) {
      // The id is taken from the first piece only, while the count goes on; the molecule case
      // expects that total as its number of objects.
      if (main_street_pieces++ == 0) main_street_id = (*s_ids)[i];
    }
  }
  // With a single piece, the molecule case would not show that the pieces of a street are
  // gathered.
  ASSERT_GT(main_street_pieces, 1u);
  // A town the main road through the middle column ("Landstraße/B 27") passes with house numbers.
  std::string main_road_town;
  for (const basemap::TownObject& road : s_model->Objects()) {
    if (!road.object.house_numbers || road.object.names.front().text != platform::Utf8ToCp1252("Landstraße/B 27")) {
      continue;
    }
    // The town is found through the area it shares with the road piece. A piece in an area without
    // a town leaves the name empty, and the outer loop tries the next one.
    for (const basemap::TownObject& place : s_model->Objects()) {
      if (place.object.code == basemap::kTownCode && place.object.area_id == road.object.area_id) {
        main_road_town = platform::Cp1252ToUtf8(place.object.names.front().text);
      }
    }
    if (!main_road_town.empty()) break;
  }
  ASSERT_FALSE(main_road_town.empty());
  uint32_t residential_id = 0;
  First(basemap::kResidentialCode, residential_id);
  const basemap::TownParameters& p = s_model->Parameters();
  char junction[64];
  // Integer division picks the middle lines of the grid: 8 columns give index 4 and 7 rows give
  // index 3. Five decimals match the map's unit.
  std::snprintf(junction, sizeof junction, "%.5f,%.5f", p.origin_x + (p.columns / 2) * p.spacing,
                p.origin_y + (p.rows / 2) * p.spacing);
  const std::string main_road = std::to_string(basemap::kMainRoadCode);

  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> printed;  // each must appear in the output
    // Texts that must not appear. Like `printed`, they are looked for in standard output only, not
    // in the messages.
    std::vector<std::string> absent;
  };
  // The leading "m" only fills the place of the map: Run works on the engine it is given and does
  // not read options.map.
  const Case cases[] = {
      {{"m", "cities", town_name.substr(0, 3)}, 0, {std::to_string(town_id) + " ", town.postal_code}, {}},
      {{"m", "cities", town_name, "--country", country}, 0, {", country " + country + " "}, {}},
      {{"m", "cities", town_name, "--country", other_country}, 1, {}, {std::to_string(town_id) + " "}},
      {{"m", "cities", "Qqq"}, 1, {}, {}},
      {{"m", "postal", town.postal_code.substr(0, 3)}, 0, {town.postal_code + " ["}, {}},
      {{"m", "postal", "999"}, 1, {}, {}},
      {{"m", "streets", town_name}, 0, {street + " ("}, {}},
      {{"m", "streets", "Qqq"}, 1, {}, {}},
      {{"m", "numbers", street, "--city", town_name}, 0, {street + ":", first_numbers}, {}},
      {{"m", "numbers", "Qqq", "--city", town_name}, 1, {}, {}},
      // The main road's name text is "Landstraße/B 27": asked for by either of its names, by the whole text, in
      // any case, never by a part of a name.
      {{"m", "numbers", "Landstraße", "--city", main_road_town}, 0, {" Landstraße/B 27: side 1 (type 3): "}, {}},
      {{"m", "numbers", "b 27", "--city", main_road_town}, 0, {" Landstraße/B 27: side 1 (type 3): "}, {}},
      {{"m", "numbers", "Landstraße/B 27", "--city", main_road_town}, 0, {" Landstraße/B 27: "}, {}},
      {{"m", "numbers", "Landstr", "--city", main_road_town}, 1, {}, {}},
      {{"m", "area", std::to_string(town_id)}, 0, {"area ", town_name, "postal code " + town.postal_code,
                                                     "country " + country + " "}, {}},
      {{"m", "area", "1"}, 1, {}, {}},
      {{"m", "around", junction, "--radius", "100", "--types", main_road},
       0,
       {"Hauptstraße, type " + main_road, "Landstraße, type " + main_road},
       {", type " + std::to_string(basemap::kStreetCode)}},
      // The next junctions lie about 140 m away: within 100 m only the main roads meet the point.
      {{"m", "around", junction, "--radius", "100", "--types", "1050-1070"}, 1, {}, {}},
      {{"m", "around", junction, "--radius", "250", "--types", "1050-1070"},
       0,
       {},
       {"Hauptstraße", ", type " + std::to_string(basemap::kMajorRoadCode)}},
      {{"m", "around", junction, "--radius", "100", "--types", "1"}, 0, {", type 1 Country"}, {"Hauptstraße"}},
      {{"m", "molecule", std::to_string(main_street_id)},
       0,
       {"Hauptstraße, type " + main_road + " Main Road, " + std::to_string(main_street_pieces) + " objects",
        "cross streets: ", "Landstraße", "object " + std::to_string(main_street_id) + ": ", "  signpost "},
       {"driver assistance"}},
      {{"m", "molecule", std::to_string(residential_id)}, 0, {"  driver assistance: value 30, note 1 Zone 30"}, {}},
      {{"m", "molecule", "1"}, 1, {}, {}},
  };
  // All cases run in turn on one engine, so they also show that a type filter set by one around
  // command does not disturb the commands after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Output output = RunCommand(m_engine, c.args);
    EXPECT_EQ(output.status, c.status) << output.out << output.err;
    for (const std::string& text : c.printed) EXPECT_NE(output.out.find(text), std::string::npos) << output.out;
    for (const std::string& text : c.absent) EXPECT_EQ(output.out.find(text), std::string::npos) << output.out;
    // A status other than 0 has to come with a message, whichever command it was.
    if (c.status != 0) {
      EXPECT_FALSE(output.err.empty());
    }
  }
}

TEST(MapSearchArguments, RefusesWhatItCannotRun) {
  // The lines go from a wrong number of words and unknown commands, through bad, repeated and
  // misplaced options, to the rules of around. 70000 is a well-formed number but exceeds 16 bits,
  // and 1070-1050 is a range with its ends swapped.
  const std::vector<std::vector<std::string>> refused = {
      {"m.lvl", "cities"},
      {"m.lvl", "towns", "A"},
      {"m.lvl", "cities", "A", "--country"},
      {"m.lvl", "cities", "A", "--country", "x"},
      {"m.lvl", "cities", "A", "--country", "70000"},
      {"m.lvl", "cities", "A", "--country", "1", "--country", "2"},
      {"m.lvl", "numbers", "Hauptstraße"},
      {"m.lvl", "streets", "A", "--city", "B"},
      {"m.lvl", "cities", "A", "--colour", "red"},
      {"m.lvl", "cities", "A", "B"},
      {"m.lvl", "around", "11.5,50.0"},
      {"m.lvl", "around", "11.5", "--radius", "100"},
      {"m.lvl", "around", "11.5,95", "--radius", "100"},
      {"m.lvl", "around", "11.5,50.0", "--radius", "0"},
      {"m.lvl", "around", "11.5,50.0", "--radius", "100", "--types", "1070-1050"},
      {"m.lvl", "around", "11.5,50.0", "--radius", "100", "--types", "1050,x"},
      {"m.lvl", "cities", "A", "--radius", "100"},
  };
  for (const auto& args : refused) {
    Options options;
    std::string error;
    EXPECT_FALSE(ParseArguments(args, options, &error)) << ::testing::PrintToString(args);
    // A refusal without a reason would leave the user with an empty message, so the text is
    // checked along with the result.
    EXPECT_FALSE(error.empty());
  }
  Options options;
  ASSERT_TRUE(ParseArguments({"m.lvl", "numbers", "Hauptstraße", "--city", "Lindenau", "--country", "17"}, options,
                             nullptr));
  EXPECT_EQ(options.command, "numbers");
  EXPECT_EQ(options.city, "Lindenau");
  // The country is an optional, and an empty one does not equal 17, so this also proves that the
  // option was stored.
  EXPECT_EQ(options.country, 17);
}

}  // namespace
}  // namespace mapsearch
