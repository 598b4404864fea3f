// City search over a base map whose municipality holds several places, in both index forms: every place is found
// by its own name, each result matches the typed text, and the municipality's area stands for the place of its
// name only (the others are listed by their own extent).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/name_search_key.h"
#include "foundation/file_pool.h"
#include "platform/kernel/clock.h"
#include "platform/testing/temp_folder.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/index_tables.h"
#include "tools/basemap/town_model.h"

namespace basemap {
namespace {

constexpr uint16_t kCountry = 17;
constexpr int32_t kCountryArea = 1;
constexpr int32_t kMunicipality = 2;

TownObject Town(const std::string& name, int32_t area, double x, double y) {
  TownObject town;
  MemorySource::Object& object = town.object;
  object.letter = 't';
  object.points = {IntPoint{TownModel::ToMapUnits(x), TownModel::ToMapUnits(y)}};
  object.code = kTownCode;
  object.type_byte = 10;
  object.names = {NameEntry{name, kGermanLanguage}};
  object.area_id = area;
  object.country = kCountry;
  object.postal_code = "95463";
  object.entry_point = std::make_pair(static_cast<float>(x), static_cast<float>(y));
  return town;
}

// A municipality with the place of its name and three villages (one of them named inside another's name), and a
// place that lies in no municipality.
TownModel::Content Municipality() {
  TownModel::Content content;
  content.areas.push_back({kCountryArea, -1, 0, DegreeRect{11.50f, 49.90f, 11.70f, 50.10f}, "Deutschland"});
  content.areas.push_back({kMunicipality, kCountryArea, 1, DegreeRect{11.53f, 49.97f, 11.65f, 50.03f}, "Bindlach"});
  MemorySource::Country country;
  country.code = kCountry;
  country.home_language = kGermanLanguage;
  country.own_name = "Deutschland";
  country.names = {{kGermanLanguage, "Deutschland"}, {kEnglishLanguage, "Germany"}};
  content.countries.push_back(country);
  // The village before the place of the municipality's name: the later place must not take the area from it.
  content.objects.push_back(Town("Zettlitz", kMunicipality, 11.595, 49.997));
  content.objects.push_back(Town("Bindlach", kMunicipality, 11.61, 50.00));
  content.objects.push_back(Town("Theta", kMunicipality, 11.548, 49.991));
  content.objects.push_back(Town("Hochtheta", kMunicipality, 11.559, 49.985));
  content.objects.push_back(Town("Lindenhof", kCountryArea, 11.601, 50.027));
  content.places.push_back({"95463", DegreeRect{11.53f, 49.97f, 11.65f, 50.03f}});
  return content;
}

struct Found {
  std::string name;
  int32_t area = -1;
};

std::vector<Found> Search(MapRetrievalEngine& engine, const std::string& text) {
  std::vector<Found> found;
  CityIteratorPtr cities = engine.FindCities(text, 0);
  auto* it = cities.Get();
  for (size_t steps = 0; it != nullptr && it->IsValid() && steps < 100; it->Next(), ++steps) {
    if (const CityRecordPtr city = it->Current()) found.push_back({city->Name(), city->AreaId()});
  }
  return found;
}

struct SearchCase {
  const char* text;
  std::set<std::string> tables;  // the names whose beginning matches
  std::set<std::string> tree;    // and, over the city index files, the names that hold the text elsewhere
};

TEST(CitySearchForms, EveryResultMatchesTheTypedTextAndNamesItsOwnPlace) {
  TownParameters parameters;
  parameters.levels = 1;
  const TownModel model(parameters, Municipality());
  platform::testing::TempFolder folder("basemap_city_forms");
  ASSERT_FALSE(folder.Path().empty());

  const SearchCase cases[] = {
      {"Bindlach", {"Bindlach"}, {"Bindlach"}},
      {"Bi", {"Bindlach"}, {"Bindlach"}},
      {"Zett", {"Zettlitz"}, {"Zettlitz"}},
      {"Theta", {"Theta"}, {"Theta", "Hochtheta"}},
      {"Hoch", {"Hochtheta"}, {"Hochtheta"}},
      {"Lindenhof", {"Lindenhof"}, {"Lindenhof"}},
      {"Kirch", {}, {}},
  };
  for (const IndexForm form : {IndexForm::kAreaTree, IndexForm::kTables}) {
    const bool tree = form == IndexForm::kAreaTree;
    SCOPED_TRACE(tree ? "area tree" : "tables");
    BaseMapResult result;
    std::string error;
    {
      platform::ScopedFakeClock clock(0, 134000000000000000ull);
      clock->SetAutoAdvance(true);
      // Places and areas only: there is no road for a routing network.
      ASSERT_TRUE(BuildBaseMap(model, folder.Path() + (tree ? "/tree" : "/tables"), result, &error, form,
                               WithNetwork::kNo))
          << error;
    }
    MapRetrievalEngine engine(FilePool::Create(4096));
    ASSERT_TRUE(engine.Open(result.level_list, true));
    ASSERT_EQ(engine.IndexFiles().HasAreaTree(), tree);

    for (const SearchCase& c : cases) {
      SCOPED_TRACE(std::string("search ") + c.text);
      const std::string key = MakeNameSearchKey(c.text);
      std::set<std::string> names;
      for (const Found& city : Search(engine, c.text)) {
        const std::string found_key = MakeNameSearchKey(city.name);
        if (tree) {
          EXPECT_NE(found_key.find(key), std::string::npos) << city.name;
        } else {
          EXPECT_EQ(found_key.compare(0, key.size(), key), 0) << city.name;
        }
        EXPECT_TRUE(names.insert(city.name).second) << city.name << " twice";
        // Only the place of the municipality's name stands for the municipality's area.
        EXPECT_EQ(city.area != -1, city.name == "Bindlach") << city.name;
      }
      EXPECT_EQ(names, tree ? c.tree : c.tables);
    }
  }
}

}  // namespace
}  // namespace basemap
