// The whole export on a synthetic grid: what the extract folder holds, the step texts, and the failures of the
// stages after the levels.
#include <filesystem>

#include <gtest/gtest.h>

#include "archive/archive_tool.h"
#include "desktop/export/export_files.h"
#include "desktop/export/export_job.h"
#include "desktop/export/tests/export_fixture.h"
#include "foundation/progress_consumer.h"
#include "platform/kernel/profile.h"
#include "platform/testing/file_bytes.h"

namespace {

using export_test::ArchiveListing;
using export_test::BaseMap;
using export_test::EngineOf;
using export_test::SharedBaseMap;

using platform::testing::ReadFileBytes;
using platform::testing::SortedFileNames;

// Every step text in order.
class StepLog : public RecordingProgress {
 public:
  // Keeps the texts in call order for the front, back and count checks. The base call must stay,
  // since the test also reads the inherited step_count and step_position.
  void NextStep(const std::string& text) override {
    RecordingProgress::NextStep(text);
    steps.push_back(text);
  }
  std::vector<std::string> steps;
};

// Google Test builds a new fixture for each test, so temp folders are not shared. The base map
// outlives a test, so a test that changes map files works on a copy.
class ExportRun : public ::testing::Test {
 protected:
  platform::testing::TempFolder m_folder{"export_run"};
};

// Runs one complete export, then reads the target back: loose files, archive listings, the keys of
// mapa.rd, stored paths and finally the recorded steps.
TEST_F(ExportRun, ExtractHoldsTheTwoArchivesAndTheirCompanions) {
  const BaseMap* map = SharedBaseMap(12, 1, true);
  ASSERT_TRUE(map != nullptr);
  const std::string target = m_folder.Path() + "/extract";
  std::filesystem::create_directories(target);
  const auto cwd = std::filesystem::current_path();
  ExportJob job(EngineOf(*map), map->folder, target);
  job.SetFuzzyIndex(true);
  StepLog progress;
  job.SetProgress(&progress);
  DegreeRect rect{11.503f, 50.003f, 11.515f, 50.015f};
  ASSERT_TRUE(job.RunArea(rect)) << job.FailureText();
  EXPECT_EQ(std::filesystem::current_path(), cwd);

  // An exact comparison, so one extra file or folder directly in the target fails. The maps folder
  // is tested name by name instead and may hold more.
  EXPECT_EQ(SortedFileNames(target), (std::vector<std::string>{"db", "kwa", "maps"}));
  EXPECT_EQ(SortedFileNames(target + "/db"), std::vector<std::string>{"DATABASE.TXT"});
  const std::vector<std::string> maps = SortedFileNames(target + "/maps");
  for (const char* name : {"mapa.lvl", "maps.VXA", "level0.sty", "level0_night.sty"}) {
    EXPECT_NE(std::find(maps.begin(), maps.end(), name), maps.end()) << name;
  }
  for (const std::string& name : maps) {
    const std::string extension = std::filesystem::path(name).extension();
    EXPECT_TRUE(extension != ".rid" && extension != ".dat" && extension != ".nam" && extension != ".fsr") << name;
  }
  // ArchiveListing returns lower case, so the names sought here must be lower case too, while the
  // archive's path keeps its own case.
  const std::string packed = ArchiveListing(target + "/maps/maps.VXA");
  for (const char* name : {"mapa.rid", "mapa.dat", "mapa.nam", "cookie2areaid.fsr", "etypei.fsr", "mapinfo.txt"}) {
    EXPECT_NE(packed.find(name), std::string::npos) << name << " in\n" << packed;
  }
  // These are plain substring searches. "c2area.fsr" does not occur inside "cookie2areaid.fsr", so
  // the entry required above doesn't trip this check.
  for (const char* name : {"s2c.fsr", "c2area.fsr", "c2plz.fsr", "reversed.fsr"}) {
    EXPECT_EQ(packed.find(name), std::string::npos) << name;
  }
  EXPECT_NE(ArchiveListing(target + "/kwa/kwa.VXA").find("0.map"), std::string::npos);
  const std::vector<std::string> kwa = SortedFileNames(target + "/kwa");
  EXPECT_NE(std::find(kwa.begin(), kwa.end(), "kwa.VXA"), kwa.end());
  EXPECT_NE(std::find(kwa.begin(), kwa.end(), "mapa.rd"), kwa.end());
  EXPECT_EQ(std::find(kwa.begin(), kwa.end(), "data.swjob"), kwa.end());
  for (const std::string& name : kwa) EXPECT_NE(std::filesystem::path(name).extension(), ".map") << name;
  const std::string description = target + "/kwa/mapa.rd";
  EXPECT_EQ(GetPrivateProfileIntA("General", "Vxa", 0, description.c_str()), 1);
  EXPECT_TRUE(job.NetworkCompacted());
  EXPECT_EQ(GetPrivateProfileIntA("General", "DeFrag", 0, description.c_str()), 1);
  // No stored path leads outside the extract.
  for (const std::string& file : {description, target + "/maps/mapa.lvl", target + "/db/DATABASE.TXT"}) {
    EXPECT_EQ(ReadFileBytes(file).find(m_folder.Path()), std::string::npos) << file;
  }
  // The step bar ends at its count, and "Skipping..." padded it after the routing stage.
  EXPECT_EQ(progress.step_count, ExportJob::kStepCount);
  EXPECT_EQ(progress.steps.front(), "Preparing");
  EXPECT_EQ(progress.steps.back(), "Creating kwa.vxa");
  const int skipped = static_cast<int>(std::count(progress.steps.begin(), progress.steps.end(), "Skipping..."));
  EXPECT_GT(skipped, 0);
  EXPECT_EQ(progress.step_position, ExportJob::kStepCount - static_cast<int>(job.LevelThresholds().size()) - 2 + 1);
}

TEST_F(ExportRun, DamagedBaseTableIsNamedWhenTheBaseOpens) {
  const BaseMap* map = SharedBaseMap(12, 1, true);
  ASSERT_TRUE(map != nullptr);
  // Tables that are read only when a lookup needs them: cut short, each refuses the base map at its open, named, so
  // no export starts on it (the export tool and lzexport open the base before the job).
  for (const char* table : {"PLZes.fsr", "Hn1Byte.dcr", "EAreaI.tre"}) {
    // Each table is cut in a fresh copy of the base, so the shared map stays whole for other tests
    // and one cut can't cause the next refusal.
    const std::string base = m_folder.Path() + "/base_" + table;
    std::filesystem::copy(map->folder, base, std::filesystem::copy_options::recursive);
    const std::string level_list = base + "/maps/" + std::filesystem::path(map->result.level_list).filename().string();
    LevelEnginePtr engine = CreateLevelEngine(4096);
    // The undamaged copy has to open first, which ties the later refusal to the cut. The engine is
    // closed before the file changes under it and then used again.
    ASSERT_TRUE(engine && engine->Open(level_list)) << table << ": " << engine->LastOpenError().Describe();
    engine->Close();
    const std::string damaged = base + "/maps/" + table;
    ASSERT_TRUE(std::filesystem::exists(damaged)) << table;
    // file_size is unsigned, so the subtraction relies on a table of at least 3 bytes.
    std::filesystem::resize_file(damaged, std::filesystem::file_size(damaged) - 3);
    EXPECT_FALSE(engine->Open(level_list)) << table;
    EXPECT_NE(engine->LastOpenError().Describe().find(table), std::string::npos)
        << engine->LastOpenError().Describe();
  }
}

// The objects of level 0 of a level list in the rectangle.
std::vector<std::string> LevelZeroObjects(const std::string& level_list, const DegreeRect& rect) {
  // A failed open adds a non-fatal failure and returns an empty list, as the ASSERT macros need a
  // void function. Two failed reads would therefore compare equal.
  LevelEnginePtr engine = CreateLevelEngine(4096);
  if (!engine || !engine->Open(level_list)) {
    ADD_FAILURE() << "cannot open " << level_list;
    return {};
  }
  std::vector<std::string> lines = export_test::LevelZeroObjects(*engine, rect.ToMapUnits());
  engine->Close();
  return lines;
}

// The same area is exported from two bases, one with loose map files and one with them packed, and
// the level 0 objects read from both extracts must match.
TEST_F(ExportRun, ArchivedBaseGivesTheSameExtract) {
  const BaseMap* map = SharedBaseMap(12, 1, true);
  ASSERT_TRUE(map != nullptr);
  // The base's map files packed into maps.VXA, the level list and the style sets beside it.
  const std::string archived = m_folder.Path() + "/archived";
  std::filesystem::copy(map->folder, archived, std::filesystem::copy_options::recursive);
  const std::string maps = archived + "/maps";
  // Must name the same extensions as the patterns given to the tool: one listed only here would be
  // deleted without being packed, one only in the patterns would stay loose beside the archive.
  const std::vector<std::string> packed = {".rid", ".dat", ".nam", ".fsr", ".idx", ".tre", ".dcr"};
  vxa::ArchiveTool tool;
  tool.SetOutput([](std::string_view) {});
  ASSERT_TRUE(tool.Run({"c", "maps", "*.rid", "*.dat", "*.nam", "*.fsr", "*.idx", "*.tre", "*.dcr"}, maps));
  for (const auto& entry : std::filesystem::directory_iterator(maps)) {
    if (std::find(packed.begin(), packed.end(), entry.path().extension().string()) != packed.end()) {
      std::filesystem::remove(entry.path());
    }
  }
  const std::string level_list = maps + "/" + std::filesystem::path(map->result.level_list).filename().string();

  const DegreeRect area{11.503f, 50.003f, 11.515f, 50.015f};
  std::vector<std::vector<std::string>> objects;
  for (const std::string& base : {map->folder, archived}) {
    LevelEnginePtr engine = CreateLevelEngine(4096);
    ASSERT_TRUE(engine && engine->Open(base + "/maps/" + std::filesystem::path(level_list).filename().string()));
    // objects.size() is 0 for the loose base and 1 for the archived one, which gives extract0 and
    // extract1.
    const std::string target = m_folder.Path() + "/extract" + std::to_string(objects.size());
    std::filesystem::create_directories(target);
    ExportJob job(six::IntfPtr<RetrievalEngine::IRetrievalEngine>(engine), base, target);
    // A new copy for each run, so both exports start from the same values and area stays as it is
    // for the object query.
    DegreeRect rect = area;
    ASSERT_TRUE(job.RunArea(rect)) << base << ": " << job.FailureText();
    engine->Close();
    objects.push_back(LevelZeroObjects(target + "/maps/mapa.lvl", area));
  }
  // Guards the comparison below, since two empty lists would be equal too.
  EXPECT_GT(objects[0].size(), 10u);
  EXPECT_EQ(objects[1], objects[0]);
}

}  // namespace
