// Exports from base maps whose area tables list more sub-areas under one area than one record of the area tree can
// hold. Under one parent (as a table written before the base-map builder grouped its lists) the extract still gets
// its area tree and city name indexes. Spread over sibling areas of one name and level, which the tree merges into
// one node, the rebuild refuses the node: the extract keeps the plain tables and the export says so.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/export/export_job.h"
#include "desktop/export/tests/export_fixture.h"
#include "desktop/indexgen/area_tree_writer.h"
#include "foundation/progress_consumer.h"

namespace {

using export_test::AreaRecord;
using export_test::ArchiveListing;
using export_test::FirstCountry;
using export_test::NewArea;
using export_test::ReadAreaRows;
using export_test::WriteAreaRows;

// Rewrites the base map's EAreaI.fsr with `extra` more districts under its first country, listed directly under
// it, every one inside `box`.
void AddUngroupedDistricts(const std::string& table, size_t extra, const DegreeRect& box) {
  std::vector<AreaRecord> rows = ReadAreaRows(table);
  const int32_t parent = FirstCountry(rows);
  ASSERT_GE(parent, 0);
  for (size_t i = 0; i < extra; ++i) rows.push_back(NewArea(rows, parent, 9, "Neudorf " + std::to_string(i), box));
  WriteAreaRows(table, rows);
}

// Keeps every information text, not only the last one.
struct InformationTexts : RecordingProgress {
  void SetInfo(const std::string& text) override {
    RecordingProgress::SetInfo(text);
    infos.push_back(text);
  }
  std::vector<std::string> infos;
};

constexpr DegreeRect kRect{11.501f, 50.001f, 11.509f, 50.009f};
constexpr DegreeRect kDistrictBox{11.503f, 50.003f, 11.504f, 50.004f};

// A base map of a 6 x 6 grid with the plain index tables, whose area table the test edits before the export.
class AreaGroupsExport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    const basemap::TownModel model(export_test::Grid(6, 1, false, 0.002));
    std::string error;
    ASSERT_TRUE(basemap::BuildBaseMap(model, Base(), m_base, &error, basemap::IndexForm::kTables)) << error;
  }
  std::string Base() const { return m_folder.Path() + "/base"; }
  std::string AreaTable() const { return Base() + "/maps/" + area_tree::kAreaTable; }
  // Exports kRect with fuzzy indexes; the job stays for the test to look at.
  bool Export(IExtendedProgressConsumer* progress = nullptr) {
    m_engine = CreateLevelEngine(4096);
    EXPECT_TRUE(m_engine && m_engine->Open(m_base.level_list));
    const std::string target = m_folder.Path() + "/extract";
    std::filesystem::create_directories(target);
    m_job = std::make_unique<ExportJob>(six::IntfPtr<RetrievalEngine::IRetrievalEngine>(m_engine), Base(), target);
    m_job->SetFuzzyIndex(true);
    m_job->SetProgress(progress);
    DegreeRect rect = kRect;
    const bool done = m_job->RunArea(rect);
    EXPECT_TRUE(done) << m_job->FailureText();
    return done;
  }
  // The files in the extract's maps archive, in lower case.
  std::string Packed() const { return ArchiveListing(m_folder.Path() + "/extract/maps/maps.VXA"); }

  platform::testing::TempFolder m_folder{"area_groups_export"};
  basemap::BaseMapResult m_base;
  LevelEnginePtr m_engine;
  std::unique_ptr<ExportJob> m_job;
};

TEST_F(AreaGroupsExport, AnUngroupedBaseAreaListStillGivesTheExtractItsAreaTree) {
  AddUngroupedDistricts(AreaTable(), 5000, kDistrictBox);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Export());
  EXPECT_TRUE(m_job->Warnings().empty()) << m_job->Warnings().front();

  const std::string packed = Packed();
  for (const char* name : {"eareai.tre", "allcitiesbyname.idx"}) {
    EXPECT_NE(packed.find(name), std::string::npos) << name << " in\n" << packed;
  }
  EXPECT_EQ(packed.find("eareai.fsr"), std::string::npos) << "the rebuild replaced the plain area table";
}

TEST_F(AreaGroupsExport, TwinTownsWhoseDistrictsTogetherOutgrowATreeRecordKeepThePlainTablesAndSaySo) {
  // The merged node's record: 31 + 8 ("Zwilling") + 4 x 2040 = 8199 bytes, one page holds 8192; each town's own
  // list (1020) is far inside what the grouping of long lists leaves alone.
  export_test::AddTwinTowns(AreaTable(), "Zwilling", 2040, kDistrictBox);
  if (HasFatalFailure()) return;
  InformationTexts progress;
  ASSERT_TRUE(Export(&progress));

  // Told once, with the stage, the node that does not fit and what the extract lacks; the progress window showed
  // it as its information text.
  ASSERT_EQ(m_job->Warnings().size(), 1u);
  const std::string& warning = m_job->Warnings().front();
  EXPECT_EQ(warning.rfind("Rebuilding the address indexes: Id: ", 0), 0u) << warning;
  for (const char* part : {"\"Zwilling\" holds 2040 sub-areas", "without area tree and fuzzy city index"}) {
    EXPECT_NE(warning.find(part), std::string::npos) << part << " in " << warning;
  }
  EXPECT_NE(std::find(progress.infos.begin(), progress.infos.end(), warning), progress.infos.end());

  // The documented fallback: the plain area and city tables are packed, no tree and no city index.
  const std::string packed = Packed();
  for (const char* name : {"eareai.fsr", "eareap.fsr", "allcitiesbyname.fsr", "cookie2areaid.fsr"}) {
    EXPECT_NE(packed.find(name), std::string::npos) << name << " in\n" << packed;
  }
  for (const char* name : {"eareai.tre", "allcitiesbyname.idx", "oldcookie2areaid.fsr"}) {
    EXPECT_EQ(packed.find(name), std::string::npos) << name << " in\n" << packed;
  }
}

}  // namespace
