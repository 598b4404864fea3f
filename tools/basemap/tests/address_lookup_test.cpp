// Address lookups end to end: a small grid base map in both index forms (area tree with city name index files, and
// the plain area and city tables), and every city, area, postal code, country, street, house number, signpost and
// driver-assistance record of the model found through the map engine's lookups and searches, with the expected
// answers taken from the model.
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
#include "tools/basemap/map_info.h"
#include "tools/basemap/tests/small_town.h"
#include "tools/basemap/town_model.h"

namespace basemap {
namespace {

std::string Capital(std::string text) {
  CapitaliseName(text);
  return text;
}

// What one city search gives: place id -> (name, country, postal code, area id).
struct FoundCity {
  std::string name;
  uint16_t country = 0;
  std::string postal_code;
  int32_t area = -1;
};

std::map<int32_t, FoundCity> FindCities(MapRetrievalEngine& engine, const std::string& text, int32_t scope) {
  std::map<int32_t, FoundCity> found;
  CityIteratorPtr cities = engine.FindCities(text, scope);
  auto* it = cities.Get();
  for (size_t steps = 0; it != nullptr && it->IsValid() && steps < 1000; it->Next(), ++steps) {
    const CityRecordPtr city = it->Current();
    if (city) found[city->PlaceId()] = {city->Name(), city->CountryCode(), city->Postal().Text(), city->AreaId()};
  }
  return found;
}

std::set<std::string> FindPostalCodes(MapRetrievalEngine& engine, const std::string& text, int32_t scope) {
  std::set<std::string> found;
  NameIteratorPtr names = engine.FindNames(text, scope);
  auto* it = names.Get();
  for (size_t steps = 0; it != nullptr && it->IsValid() && steps < 1000; it->Next(), ++steps) {
    if (const PostalCodeRecordPtr code = it->Current()) found.insert(code->Text());
  }
  return found;
}

bool SameBounds(const DegreeRect& a, const DegreeRect& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

struct Form {
  IndexForm form;
  const char* name;
  bool tree_files;  // the area tree and the city name index files are on disk, the area and city tables not
};

TEST(AddressLookups, EveryPlaceOfTheModelIsFoundInBothIndexForms) {
  TownParameters parameters = SmallTown();
  parameters.guidance = true;
  const TownModel model(parameters);
  platform::testing::TempFolder folder("basemap_address");
  ASSERT_FALSE(folder.Path().empty());

  // One folder, rebuilt in each form in turn: no file of the previous form may stay behind and mislead the engine.
  const Form forms[] = {{IndexForm::kAreaTree, "tree", true},
                        {IndexForm::kTables, "tables", false},
                        {IndexForm::kAreaTree, "tree again", true}};
  for (const Form& form : forms) {
    SCOPED_TRACE(std::string("index form ") + form.name);
    BaseMapResult result;
    std::string error;
    {
      platform::ScopedFakeClock clock(0, 134000000000000000ull);
      clock->SetAutoAdvance(true);
      ASSERT_TRUE(BuildBaseMap(model, folder.Path(), result, &error, form.form)) << error;
    }
    for (const char* file : {"EAreaI.tre", "AllCitiesByName.idx", "AllCitiesByCountry.idx"}) {
      EXPECT_EQ(std::filesystem::exists(result.maps_folder + "/" + file), form.tree_files) << file;
    }
    for (const char* file : {"EAreaI.fsr", "EAreaP.fsr", "AllCitiesByName.fsr", "AllCitiesByCountry.fsr"}) {
      EXPECT_EQ(std::filesystem::exists(result.maps_folder + "/" + file), !form.tree_files) << file;
    }
    MapRetrievalEngine engine(FilePool::Create(4096));
    ASSERT_TRUE(engine.Open(result.level_list, true));
    ASSERT_TRUE(engine.IsOpen());
    ASSERT_EQ(engine.IndexFiles().HasAreaTree(), form.tree_files);
    ASSERT_EQ(result.level_zero_ids.size(), model.Objects().size());

    // Areas: the model's areas by id, and the engine's id of each (the model's own in the table form, a tree
    // offset in the other), learnt from the first object that lies in it and the same for every later one.
    std::map<int32_t, const MemorySource::Area*> areas;
    for (const MemorySource::Area& area : model.Areas()) areas[area.id] = &area;
    std::map<int32_t, std::string> area_names;  // the name the engine must give each model area
    for (const MemorySource::Country& country : model.Countries()) {
      for (const TownObject& object : model.Objects()) {
        if (object.object.code == kCountryAreaCode && object.object.country == country.code) {
          area_names[object.object.area_id] = Capital(country.own_name);
        }
      }
    }
    for (const MemorySource::Area& area : model.Areas()) {
      if (area.parent >= 0) area_names[area.id] = Capital(area.name);
    }
    std::map<int32_t, int32_t> engine_area;  // model area id -> engine area id
    std::set<int32_t> engine_ids;
    size_t pieces = 0, signposted = 0, assisted = 0;
    for (size_t i = 0; i < model.Objects().size(); ++i) {
      const MemorySource::Object& object = model.Objects()[i].object;
      const uint32_t id = result.level_zero_ids[i];
      SCOPED_TRACE("object " + std::to_string(id) + " of type " + std::to_string(object.code));
      const int32_t area = engine.GetAreaId(id);
      ASSERT_NE(area, -1);
      if (form.form == IndexForm::kTables) {
        EXPECT_EQ(area, object.area_id);
      }
      const auto known = engine_area.emplace(object.area_id, area);
      EXPECT_EQ(known.first->second, area) << "one model area, two engine areas";
      if (known.second) {
        EXPECT_TRUE(engine_ids.insert(area).second) << "two model areas, one engine area";
      }
      EXPECT_EQ(engine.LookupTextByKey(std::to_string(area)), area_names.at(object.area_id));
      EXPECT_TRUE(SameBounds(engine.GetAreaBounds(area), areas.at(object.area_id)->bounds));

      PostalCode postal;
      engine.GetPostalCode(id, postal);
      EXPECT_EQ(postal.Text(), object.postal_code);
      EXPECT_EQ(engine.GetCountry(id), object.country);

      HouseNumberInfo numbers;
      EXPECT_EQ(engine.GetHouseNumbers(id, numbers), object.house_numbers.has_value());
      if (object.house_numbers) {
        const SourceHouseNumbers& h = *object.house_numbers;
        EXPECT_EQ(numbers.left_type, h.side1_code);
        EXPECT_EQ(numbers.right_type, h.side2_code);
        ASSERT_EQ(numbers.left.size(), 2u);
        ASSERT_EQ(numbers.right.size(), 2u);
        EXPECT_EQ(numbers.left[0].number, h.side1.front());
        EXPECT_EQ(numbers.left[1].number, h.side1.back());
        EXPECT_EQ(numbers.right[0].number, h.side2.front());
        EXPECT_EQ(numbers.right[1].number, h.side2.back());
        // A number in the middle of a side is found on it.
        HouseNumberPosition position;
        EXPECT_TRUE(numbers.Locate(HouseNumber{static_cast<uint16_t>(h.side1[h.side1.size() / 2]), 0}, position));
        ++pieces;
      }
      std::vector<std::pair<float, float>> entry_points;
      EXPECT_EQ(engine.GetEntryPoints(id, entry_points), object.entry_point.has_value());
      if (object.entry_point) {
        const std::vector<std::pair<float, float>> expected = {*object.entry_point};
        EXPECT_EQ(entry_points, expected);
      }
      EXPECT_EQ(engine.GetTypeName(object.code), Capital(TypeName(object.code)));

      // Signposts and driver-assistance records through the object's handle.
      const TownObject& piece = model.Objects()[i];
      const MapObjectHandlePtr handle = engine.GetObject(id);
      ASSERT_TRUE(handle);
      std::vector<SignpostEntry> signposts;
      handle->Signposts(signposts);
      ASSERT_EQ(signposts.size(), piece.signposts.size());
      for (size_t s = 0; s < signposts.size(); ++s) {
        // The value is the level-0 id of the piece the sign leads onto: the next piece of the same road.
        const int64_t onto = piece.signposts[s].leads_onto;
        EXPECT_EQ(signposts[s].value, onto >= 0 ? result.level_zero_ids.at(static_cast<size_t>(onto)) : 0u);
        if (onto >= 0) {
          EXPECT_EQ(model.Objects()[static_cast<size_t>(onto)].object.code, object.code);
        }
        EXPECT_EQ(signposts[s].CodeText(), piece.signposts[s].code);
        EXPECT_EQ(signposts[s].text, Capital(piece.signposts[s].text));
        ++signposted;
      }
      const AdasRecordPtr adas = handle->GetAdasRecord();
      ASSERT_EQ(static_cast<bool>(adas), piece.adas.has_value());
      if (adas) {
        EXPECT_EQ(adas->ValueA(), piece.adas->word & 0x3FF);
        const std::vector<AdasNote> notes = adas->Notes();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].text, piece.adas->sign_text);
        ++assisted;
      }
    }
    EXPECT_GT(pieces, 50u);
    EXPECT_GT(signposted, 0u);
    EXPECT_GT(assisted, 0u);

    // The area hierarchy: every district lies in its country, at the levels the tables store.
    for (const MemorySource::Area& area : model.Areas()) {
      const int32_t id = engine_area.at(area.id);
      const int32_t country = area.parent >= 0 ? engine_area.at(area.parent) : id;
      EXPECT_EQ(engine.LookupValue(id, kCountryAreaLevel), country) << area.name;
      EXPECT_EQ(engine.LookupValue(id, kGridDistrictAreaLevel), area.parent >= 0 ? id : -1) << area.name;
    }

    // Countries: their names in English, the own name as the second text, and the bounds of their areas.
    for (const MemorySource::Country& country : model.Countries()) {
      std::string first, second;
      ASSERT_TRUE(engine.GetCountryTexts(country.code, kEnglishLanguage, first, second));
      EXPECT_EQ(first, Capital(country.names.at(kEnglishLanguage)));
      EXPECT_EQ(second, Capital(country.own_name));
      int32_t area_id = -1;
      for (const TownObject& object : model.Objects()) {
        if (object.object.code == kCountryAreaCode && object.object.country == country.code) {
          area_id = object.object.area_id;
        }
      }
      EXPECT_TRUE(SameBounds(engine.GetAreaOrMapBounds(country.code), areas.at(area_id)->bounds)) << country.code;
    }
    EXPECT_EQ(engine.ListCountryTexts(kEnglishLanguage).size(), model.Countries().size());

    // Cities: each town by the beginning of its name, by its whole name within its country, and not within the
    // other country.
    size_t towns = 0;
    for (size_t i = 0; i < model.Objects().size(); ++i) {
      const MemorySource::Object& object = model.Objects()[i].object;
      if (object.code != kTownCode) continue;
      const int32_t place = static_cast<int32_t>(result.level_zero_ids[i]);
      const std::string name = object.names.front().text;
      SCOPED_TRACE("town " + name);
      const std::map<int32_t, FoundCity> by_prefix = FindCities(engine, name.substr(0, 3), 0);
      ASSERT_TRUE(by_prefix.count(place));
      const FoundCity& city = by_prefix.at(place);
      EXPECT_EQ(city.name, Capital(name));
      // Over the index files the record's code is that of the name entry the place's name was chosen by; the
      // country shows in the searches by country below.
      if (!form.tree_files) {
        EXPECT_EQ(city.country, object.country);
      }
      EXPECT_EQ(city.postal_code, object.postal_code);
      EXPECT_EQ(city.area, engine_area.at(object.area_id));
      EXPECT_TRUE(FindCities(engine, name, object.country).count(place));
      const uint16_t other = object.country == model.Countries()[0].code ? model.Countries()[1].code
                                                                          : model.Countries()[0].code;
      EXPECT_FALSE(FindCities(engine, name, other).count(place));
      ++towns;
    }
    EXPECT_EQ(towns, model.Places().size());

    // Postal codes: by their first digits, and their bounds.
    for (const TownPlace& place : model.Places()) {
      EXPECT_TRUE(FindPostalCodes(engine, place.postal_code.substr(0, 2), 0).count(place.postal_code));
      EXPECT_TRUE(SameBounds(engine.GetBoundsByName(place.postal_code, 0), place.bounds)) << place.postal_code;
    }

    // Streets: the objects the engine finds in each district's area are exactly the model's streets there.
    for (const MemorySource::Area& area : model.Areas()) {
      if (area.parent < 0) continue;
      std::set<std::string> expected;
      for (const TownObject& object : model.Objects()) {
        if (object.object.house_numbers && object.object.area_id == area.id) {
          std::string street = Capital(object.object.names.front().text);
          expected.insert(street);
        }
      }
      std::set<std::string> found;
      for (AreaQuery query = engine.QueryArea(model.Bounds(), engine_area.at(area.id)); query.IsValid();
           query.Next(), query.Advance()) {
        ObjectInfo info;
        ASSERT_TRUE(ReadObject(engine, query.CurrentId(), info));
        if (info.code >= kMainRoadCode) found.insert(info.name);
      }
      EXPECT_EQ(found, expected) << area.name;
      EXPECT_FALSE(found.empty());
    }
  }
}

}  // namespace
}  // namespace basemap
