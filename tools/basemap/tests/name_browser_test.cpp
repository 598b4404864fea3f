// The name-browser builder on a grid base map, as the export runs it: the base map's level 0 serves as base engine
// and, copied without its address tables, as the extract. The builder must write its seven tables and DATABASE.TXT,
// give areas and postal codes the extents of the model's objects, mark the extract's index as complete, and the
// engine's city search over the new tables must find every town by the beginning of its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "desktop/indexgen/name_browser_generator.h"
#include "foundation/fsr_reader.h"
#include "foundation/progress_consumer.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug.h"
#include "platform/testing/temp_folder.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/tests/small_town.h"
#include "tools/basemap/town_model.h"

namespace basemap {
namespace {

namespace fs = std::filesystem;
using name_browser::FloatBox;

// The files the name browser writes, and the address files of an extract that it does not write (the export's
// address-index rebuild makes those from its tables).
const char* const kOutputs[] = {"EAreaI.fsr", "EAreaP.fsr", "ETypeI.fsr", "ETypeP.fsr", "AllCitiesByName.fsr",
                                "AllCitiesByCountry.fsr", "PLZes.fsr"};
const char* const kRebuilt[] = {"EAreaI.tre", "AllCitiesByName.idx", "AllCitiesByCountry.idx"};

template <typename Record>
std::vector<Record> ReadTable(const std::string& path) {
  FsrFile table(FilePool::Create(64));
  std::vector<Record> rows;
  if (!table.Open(path.c_str()) || table.RecordSize() != sizeof(Record)) return rows;
  for (FsrCursor cursor = table.At(0); cursor.IsValid(); cursor.Next()) {
    Record row;
    std::memcpy(&row, cursor.Record(), sizeof row);
    rows.push_back(row);
  }
  return rows;
}

FloatBox BoxOf(const MemorySource::Object& object) {
  FloatBox box;
  for (const IntPoint& p : object.points) {
    const float x = static_cast<float>(p.x * 0.00001);
    const float y = static_cast<float>(p.y * 0.00001);
    box.Unite(FloatBox{x, y, x, y});
  }
  return box;
}

TEST(NameBrowserOnGrid, WritesTheTablesAndTheCitySearchFindsEveryTown) {
  const TownModel model(SmallTown());
  platform::testing::TempFolder folder("name_browser_grid");
  ASSERT_FALSE(folder.Path().empty());

  // What the model says: each area's extent over its objects (passed up to its parents) and each postal code's.
  std::map<int32_t, FloatBox> area_boxes;
  std::map<std::pair<uint16_t, std::string>, FloatBox> postal_boxes;
  std::map<int32_t, int32_t> parents;
  for (const MemorySource::Area& area : model.Areas()) parents[area.id] = area.parent;
  for (const TownObject* town_object : model.LevelObjects(0)) {
    const MemorySource::Object& object = town_object->object;
    if (object.letter == 'y') continue;
    const FloatBox box = BoxOf(object);
    if (!object.postal_code.empty()) postal_boxes[{object.country, object.postal_code}].Unite(box);
    for (int32_t area = object.area_id; area > 0 && parents.count(area); area = parents[area]) {
      area_boxes[area].Unite(box);
    }
  }

  for (const IndexForm form : {IndexForm::kTables, IndexForm::kAreaTree}) {
    const bool tables = form == IndexForm::kTables;
    SCOPED_TRACE(tables ? "base map with plain tables" : "base map with the area tree");
    const std::string base_folder = folder.Path() + (tables ? "/base_tables" : "/base_tree");
    BaseMapResult result;
    std::string error;
    {
      platform::ScopedFakeClock clock(0, 134000000000000000ull);
      clock->SetAutoAdvance(true);
      ASSERT_TRUE(BuildBaseMap(model, base_folder, result, &error, form)) << error;
    }
    const std::string target = base_folder + "_extract";
    fs::create_directories(target + "/db");
    fs::copy(result.maps_folder, target + "/maps", fs::copy_options::recursive);
    for (const char* name : kOutputs) fs::remove(target + "/maps/" + name);
    for (const char* name : kRebuilt) fs::remove(target + "/maps/" + name);
    const std::string level0 = target + "/maps/" + LevelBaseName(0);

    MapRetrievalEngine base(FilePool::Create(4096));
    ASSERT_TRUE(base.Open(result.level_paths[0] + ".rid", false));
    name_browser::NameBrowserGenerator generator;
    generator.Reset();
    ASSERT_TRUE(generator.Open(level0 + ".rid"));
    EXPECT_TRUE(generator.Open(level0 + ".rid")) << "the open map is kept";
    RecordingProgress progress;
    platform::ClearRecordedMessageBoxes();
    const bool generated = generator.Generate(base, model.Bounds(), target, &progress);
    for (const auto& box : platform::RecordedMessageBoxes()) ADD_FAILURE() << box.text;
    ASSERT_TRUE(generated);
    generator.CloseEngine();
    for (const char* name : kOutputs) EXPECT_TRUE(fs::exists(target + "/maps/" + name)) << name;
    EXPECT_EQ(fs::file_size(target + "/db/DATABASE.TXT"), 31u);
    EXPECT_GT(progress.polls, 0) << "the object scan asks for the cancel";

    // Extents: every area with objects has the box of its objects; every postal code of the model is listed.
    const auto areas = ReadTable<name_browser::AreaRecord>(target + "/maps/EAreaI.fsr");
    ASSERT_FALSE(areas.empty());
    size_t areas_checked = 0;
    for (const name_browser::AreaRecord& area : areas) {
      const std::string name = name_browser::FieldText(area.name, sizeof area.name);
      if (!tables) continue;  // tree ids are offsets: the box check below is by model id
      const auto expected = area_boxes.find(int32_t{area.id});
      if (expected == area_boxes.end()) continue;
      EXPECT_EQ(area.Box(), expected->second) << name;
      ++areas_checked;
    }
    if (tables) {
      EXPECT_EQ(areas_checked, area_boxes.size());
    }
    const auto postal = ReadTable<name_browser::PostalRecord>(target + "/maps/PLZes.fsr");
    ASSERT_EQ(postal.size(), postal_boxes.size());
    for (const name_browser::PostalRecord& record : postal) {
      const auto key = std::make_pair(uint16_t{record.country}, name_browser::FieldText(record.code, 16));
      ASSERT_TRUE(postal_boxes.count(key)) << key.second;
      EXPECT_EQ((FloatBox{record.x1, record.y1, record.x2, record.y2}), postal_boxes[key]) << key.second;
    }

    // The extract's index says the build completed.
    MapRetrievalEngine extract(FilePool::Create(4096));
    ASSERT_TRUE(extract.Open(level0 + ".rid", false));
    EXPECT_EQ(extract.IndexStage(), static_cast<int32_t>(name_browser::kStageComplete));
    size_t representatives = 0;
    for (IndexCursor cursor = extract.AllObjects(); cursor.IsValid(); cursor.Next()) {
      if (cursor.Info().object_word & name_browser::kRepresentativeFlag) ++representatives;
    }
    EXPECT_GT(representatives, 0u);

    // Every town by the first three letters of its name, placed where the model has it.
    size_t towns = 0;
    for (size_t i = 0; i < model.Objects().size(); ++i) {
      const MemorySource::Object& object = model.Objects()[i].object;
      if (object.code != kTownCode) continue;
      const std::string name = object.names.front().text;
      SCOPED_TRACE("town " + name);
      std::set<int32_t> found;
      CityIteratorPtr cities = extract.FindCities(name.substr(0, 3), 0);
      auto* it = cities.Get();
      for (size_t steps = 0; it != nullptr && it->IsValid() && steps < 1000; it->Next(), ++steps) {
        if (const CityRecordPtr city = it->Current()) found.insert(city->PlaceId());
      }
      EXPECT_TRUE(found.count(static_cast<int32_t>(result.level_zero_ids[i])));
      ++towns;
    }
    EXPECT_EQ(towns, model.Places().size());
  }
}

}  // namespace
}  // namespace basemap
