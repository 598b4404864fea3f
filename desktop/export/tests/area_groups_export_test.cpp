// An export from a base map whose area table lists more districts under its country than one record of the area
// tree can hold (as a table written before the base-map builder grouped its lists): the extract still gets its
// area tree and city name indexes instead of falling back to the plain tables.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/export/export_job.h"
#include "desktop/export/tests/export_fixture.h"
#include "desktop/indexgen/area_tree_writer.h"
#include "desktop/indexgen/name_browser_records.h"
#include "foundation/fsr_reader.h"
#include "foundation/fsr_writer.h"

namespace {

using export_test::ArchiveListing;
using name_browser::AreaRecord;
using name_browser::CopyText;

// Rewrites the base map's EAreaI.fsr with `extra` more districts under its first country, listed directly under
// it, every one inside `box`.
void AddUngroupedDistricts(const std::string& table, size_t extra, const DegreeRect& box) {
  std::vector<AreaRecord> rows;
  {
    FsrFile reader(FilePool::Create(64));
    ASSERT_TRUE(reader.Open(table.c_str()));
    ASSERT_EQ(reader.RecordSize(), sizeof(AreaRecord));
    for (FsrCursor cursor = reader.At(0); cursor.IsValid(); cursor.Next()) {
      AreaRecord row;
      std::memcpy(&row, cursor.Record(), sizeof row);
      rows.push_back(row);
    }
  }
  const auto country = std::find_if(rows.begin(), rows.end(), [](const AreaRecord& row) { return row.parent < 0; });
  ASSERT_NE(country, rows.end());
  const int32_t parent = country->id;
  int32_t next_id = 0;
  for (const AreaRecord& row : rows) next_id = std::max(next_id, row.id + 1);
  for (size_t i = 0; i < extra; ++i) {
    AreaRecord district;
    district.id = next_id++;
    district.parent = parent;
    district.level = 9;
    CopyText(district.name, sizeof district.name, "Neudorf " + std::to_string(i));
    district.SetBox({box.x1, box.y1, box.x2, box.y2});
    rows.push_back(district);
  }
  ASSERT_TRUE(FsrWriter<AreaRecord>::Write(table.c_str(), "", name_browser::kTablePageSize,
                                           name_browser::kTableCollation, 0, name_browser::kAreaFieldTypes, 8, 1,
                                           rows.begin(), rows.end()));
}

TEST(AreaGroupsExport, AnUngroupedBaseAreaListStillGivesTheExtractItsAreaTree) {
  platform::testing::TempFolder folder("area_groups_export");
  ASSERT_FALSE(folder.Path().empty());
  const std::string base = folder.Path() + "/base";
  const basemap::TownModel model(export_test::Grid(6, 1, false, 0.002));
  basemap::BaseMapResult result;
  std::string error;
  ASSERT_TRUE(basemap::BuildBaseMap(model, base, result, &error, basemap::IndexForm::kTables)) << error;
  DegreeRect rect{11.501f, 50.001f, 11.509f, 50.009f};
  AddUngroupedDistricts(base + "/maps/" + area_tree::kAreaTable, 5000, {11.503f, 50.003f, 11.504f, 50.004f});
  if (HasFatalFailure()) return;

  LevelEnginePtr engine = CreateLevelEngine(4096);
  ASSERT_TRUE(engine && engine->Open(result.level_list));
  const std::string target = folder.Path() + "/extract";
  std::filesystem::create_directories(target);
  ExportJob job(six::IntfPtr<RetrievalEngine::IRetrievalEngine>(engine), base, target);
  job.SetFuzzyIndex(true);
  ASSERT_TRUE(job.RunArea(rect)) << job.FailureText();

  const std::string packed = ArchiveListing(target + "/maps/maps.VXA");
  for (const char* name : {"eareai.tre", "allcitiesbyname.idx"}) {
    EXPECT_NE(packed.find(name), std::string::npos) << name << " in\n" << packed;
  }
  EXPECT_EQ(packed.find("eareai.fsr"), std::string::npos) << "the rebuild replaced the plain area table";
}

}  // namespace
