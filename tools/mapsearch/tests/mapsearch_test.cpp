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
#include "platform/kernel/tests/helpers/temp_folder.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/mapsearch/map_search.h"

namespace mapsearch {
namespace {

using basemap::TownModel;

struct Output {
  int status = 0;
  std::string out;
  std::string err;
};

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
  static void SetUpTestSuite() {
    s_folder = new platform::testing::TempFolder("mapsearch_test");
    basemap::TownParameters parameters;
    parameters.columns = 8;
    parameters.rows = 7;
    parameters.origin_x = 11.5;
    parameters.origin_y = 50.0;
    s_model = new TownModel(parameters);
    platform::ScopedFakeClock clock(0, 134000000000000000ull);
    clock->SetAutoAdvance(true);
    basemap::BaseMapResult result;
    std::string error;
    ASSERT_TRUE(basemap::BuildBaseMap(*s_model, s_folder->Path(), result, &error)) << error;
    s_list = new std::string(result.level_list);
    s_ids = new std::vector<uint32_t>(result.level_zero_ids);
  }
  static void TearDownTestSuite() {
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
  const std::string other_country = std::to_string(town.country == 17 ? 4 : 17);
  // A street piece of the town's district and the numbers its odd side begins with.
  std::string street;
  std::string first_numbers;
  for (const basemap::TownObject& object : s_model->Objects()) {
    if (object.object.house_numbers && object.object.area_id == town.area_id) {
      street = platform::Cp1252ToUtf8(object.object.names.front().text);
      first_numbers = "(type 3): " + std::to_string(object.object.house_numbers->side1.front()) + " " +
                      std::to_string(object.object.house_numbers->side1.back());
      break;
    }
  }
  ASSERT_FALSE(street.empty());

  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> printed;  // each must appear in the output
    std::vector<std::string> absent;
  };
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
      {{"m", "area", std::to_string(town_id)}, 0, {"area ", town_name, "postal code " + town.postal_code,
                                                     "country " + country + " "}, {}},
      {{"m", "area", "1"}, 1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Output output = RunCommand(m_engine, c.args);
    EXPECT_EQ(output.status, c.status) << output.out << output.err;
    for (const std::string& text : c.printed) EXPECT_NE(output.out.find(text), std::string::npos) << output.out;
    for (const std::string& text : c.absent) EXPECT_EQ(output.out.find(text), std::string::npos) << output.out;
    if (c.status != 0) {
      EXPECT_FALSE(output.err.empty());
    }
  }
}

TEST(MapSearchArguments, RefusesWhatItCannotRun) {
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
  };
  for (const auto& args : refused) {
    Options options;
    std::string error;
    EXPECT_FALSE(ParseArguments(args, options, &error)) << ::testing::PrintToString(args);
    EXPECT_FALSE(error.empty());
  }
  Options options;
  ASSERT_TRUE(ParseArguments({"m.lvl", "numbers", "Hauptstraße", "--city", "Lindenau", "--country", "17"}, options,
                             nullptr));
  EXPECT_EQ(options.command, "numbers");
  EXPECT_EQ(options.city, "Lindenau");
  EXPECT_EQ(options.country, 17);
}

}  // namespace
}  // namespace mapsearch
