// The levels of an extract: how many, which files, the level list, and the stage's failures.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "desktop/export/export_files.h"
#include "desktop/export/export_job.h"
#include "desktop/export/tests/export_fixture.h"
#include "foundation/progress_consumer.h"

namespace {

using export_test::BaseMap;
using export_test::EngineOf;
using export_test::SharedBaseMap;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CutAndGenerate : public ::testing::Test {
 protected:
  // A job on a fresh target with its three folders made, as stage 2 leaves them.
  std::unique_ptr<ExportJob> MakeJob(const BaseMap& map) {
    m_target = m_folder.Path() + "/extract" + std::to_string(++m_count);
    std::filesystem::create_directories(m_target + "/maps");
    std::filesystem::create_directories(m_target + "/db");
    std::filesystem::create_directories(m_target + "/kwa");
    auto job = std::make_unique<ExportJob>(EngineOf(map), map.folder, m_target);
    job->SetProgress(&m_progress);
    return job;
  }

  platform::testing::TempFolder m_folder{"export_cut"};
  std::string m_target;
  int m_count = 0;
  RecordingProgress m_progress;
};

// The number of levels follows the extract's extent in metres per pixel of a 240 pixel view: level 0 (20 m/pixel)
// alone up to 4.8 km, then level 1 (200 m/pixel) up to 48 km, then level 2; a base whose last level is still too
// fine ends there.
TEST_F(CutAndGenerate, LevelCountFollowsTheExtent) {
  const BaseMap* three = SharedBaseMap(12, 3, false);
  ASSERT_TRUE(three != nullptr);
  const BaseMap* wide = SharedBaseMap(12, 3, false, 0.005);  // 6 km high
  ASSERT_TRUE(wide != nullptr);
  const BaseMap* wider = SharedBaseMap(12, 3, false, 0.05);  // 60 km high
  ASSERT_TRUE(wider != nullptr);
  const BaseMap* one = SharedBaseMap(12, 1, false, 0.005);
  ASSERT_TRUE(one != nullptr);
  // Rectangles inside the maps: a rectangle that covers a whole map is taken as the extract's bounds as it is.
  const DegreeRect six_km{11.5f, 50.0f, 11.55f, 50.055f};
  const DegreeRect sixty_km{11.5f, 50.0f, 12.0f, 50.55f};
  const struct {
    const BaseMap* map;
    DegreeRect rect;
    std::vector<float> thresholds;
    std::vector<std::string> lines;
  } cases[] = {
      {three, {11.5f, 50.0f, 11.506f, 50.006f}, {0, 21}, {"mapa.rid level0.sty 20 level0_night.sty"}},
      {wide,
       six_km,
       {0, 21, 201},
       {"mapa.rid level0.sty 20 level0_night.sty", "Omapa.rid level1.sty 200 level1_night.sty"}},
      {wider,
       sixty_km,
       {0, 21, 201, 2001},
       {"mapa.rid level0.sty 20 level0_night.sty", "Omapa.rid level1.sty 200 level1_night.sty",
        "OOmapa.rid level2.sty 2000 level2_night.sty"}},
      {one, six_km, {0, 21}, {"mapa.rid level0.sty 20 level0_night.sty"}},
  };
  for (const auto& c : cases) {
    auto job = MakeJob(*c.map);
    DegreeRect rect = c.rect;
    ASSERT_TRUE(job->CutAndGenerate(rect, 0, nullptr, nullptr, 0)) << job->FailureText();
    SCOPED_TRACE(c.map->folder + " bounds " + std::to_string(rect.x1) + " " + std::to_string(rect.y1) + " " +
                 std::to_string(rect.x2) + " " + std::to_string(rect.y2));
    EXPECT_EQ(job->LevelThresholds(), c.thresholds);
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    EXPECT_EQ(ReadText(m_target + "/maps/mapa.lvl"), expected);
    // The rectangle now holds the bounds of level 0: what was asked, widened by the objects crossing its edge.
    EXPECT_LE(rect.x1, c.rect.x1);
    EXPECT_LE(rect.y1, c.rect.y1);
    EXPECT_GE(rect.x2, c.rect.x2);
    EXPECT_GE(rect.y2, c.rect.y2);
    EXPECT_GT(job->LevelZeroObjects(), 0u);
    // Coarser levels were remapped and lost their object lists; level 0 keeps its list for the signposts.
    const std::vector<std::string> lists = MatchingFiles(m_target + "/maps", "*.txt");
    EXPECT_EQ(lists, std::vector<std::string>{"mapa.txt"});
    EXPECT_TRUE(MatchingFiles(m_target + "/maps", "*.atr").empty());
    for (const char* style : {"level0.sty", "level0_night.sty", "ETypeI.fsr", "Cookie2Country.fsr", "S2C.fsr"}) {
      EXPECT_TRUE(std::filesystem::exists(m_target + "/maps/" + style)) << style;
    }
    EXPECT_TRUE(std::filesystem::exists(m_target + "/db/DATABASE.TXT"));
  }
}

TEST_F(CutAndGenerate, ExtentUsesTheExactDegreeConstant) {
  // 0.01 degree of latitude: 6367444 * 0.01 * 0.017453292519944444 / 240 metres per pixel.
  const double q = ExportJob::MetresPerPixel({11.0f, 50.0f, 11.0f, 50.01f});
  EXPECT_NEAR(q, 6367444.0 * (50.01f - 50.0f) * 0.017453292519944444 / 240.0, 1e-6);
  EXPECT_EQ(ExportJob::MetresPerPixel({11.0f, 50.0f, 11.0f, 50.0f}), 0.0);
}

// A rectangle beside the map selects nothing: level 0 without objects ends the stage.
TEST_F(CutAndGenerate, EmptyLevelZeroFails) {
  const BaseMap* map = SharedBaseMap(12, 1, false);
  ASSERT_TRUE(map != nullptr);
  auto job = MakeJob(*map);
  DegreeRect rect{1.0f, 1.0f, 1.01f, 1.01f};
  EXPECT_FALSE(job->CutAndGenerate(rect, 0, nullptr, nullptr, 0));
  EXPECT_NE(job->FailureText().find("holds no object"), std::string::npos) << job->FailureText();
}

// Stage 2: an existing maps folder ends the export after "Preparing" and nothing is removed.
TEST_F(CutAndGenerate, ExistingOutputFolderIsRefused) {
  const BaseMap* map = SharedBaseMap(12, 1, false);
  ASSERT_TRUE(map != nullptr);
  const std::string target = m_folder.Path() + "/existing";
  std::filesystem::create_directories(target + "/maps");
  std::ofstream(target + "/maps/keep.txt") << "mine";
  ExportJob job(EngineOf(*map), map->folder, target);
  RecordingProgress progress;
  job.SetProgress(&progress);
  DegreeRect rect{11.5f, 50.0f, 11.506f, 50.006f};
  EXPECT_FALSE(job.RunArea(rect));
  EXPECT_EQ(progress.step_position, 1);
  EXPECT_EQ(progress.step_text, "Preparing");
  EXPECT_NE(job.FailureText().find("exists already"), std::string::npos) << job.FailureText();
  EXPECT_EQ(ReadText(target + "/maps/keep.txt"), "mine");
  EXPECT_FALSE(std::filesystem::exists(target + "/db"));
}

}  // namespace
