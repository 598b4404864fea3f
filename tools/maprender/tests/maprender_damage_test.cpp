// maprender on damaged copies of a base map: each file the map needs, cut or emptied, makes the tool fail with one
// line that names the file and the reason; a missing optional table is a warning and the view is still drawn.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/temp_folder.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/tests/damaged_map.h"
#include "tools/basemap/tests/small_town.h"

namespace {

using damaged_map::Damage;
using damaged_map::Harm;

class MaprenderDamageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = new platform::testing::TempFolder("maprender_damage_test");
    ASSERT_FALSE(s_folder->Path().empty());
    // With signposts and driver-assistance records, so that every kind of table is there to damage.
    basemap::TownParameters parameters = basemap::SmallTown();
    parameters.guidance = true;
    const basemap::TownModel model(parameters);
    basemap::BaseMapResult result;
    std::string error;
    ASSERT_TRUE(basemap::BuildBaseMap(model, s_folder->Path() + "/good", result, &error)) << error;
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }
  static std::string GoodMaps() { return s_folder->Path() + "/good/maps"; }
  static std::string CopyMaps() { return s_folder->Path() + "/copy"; }

  // Draws a view of the level list in `maps`; the exit status, the tool's messages in `output`.
  static int Render(const std::string& maps, std::string& output) {
    const std::string log = s_folder->Path() + "/render.log";
    const std::string command = std::string(MAPRENDER_COMMAND) + " \"" + maps +
                                "/basemap.lvl\" --centre 11.507,50.006 --scale 5 --size 64x48 -o \"" +
                                s_folder->Path() + "/view.png\"";
    const int status = std::system((command + " > \"" + log + "\" 2>&1").c_str());
    const std::vector<uint8_t> bytes = damaged_map::ReadFile(log);
    output.assign(bytes.begin(), bytes.end());
    return status;
  }

  static platform::testing::TempFolder* s_folder;
};

platform::testing::TempFolder* MaprenderDamageTest::s_folder = nullptr;

TEST_F(MaprenderDamageTest, EachDamagedFileIsNamedWithItsReason) {
  std::string output;
  ASSERT_EQ(Render(GoodMaps(), output), 0) << output;
  EXPECT_EQ(output, "");
  const Damage damages[] = {
      {"basemap.lvl", Harm::kEmpty, "basemap.lvl: names no level"},
      {"level0.rid", Harm::kCutOneByte, "level0.rid: truncated page table"},
      {"level0.dat", Harm::kEmpty, "level0.dat: empty file"},
      {"level0.nam", Harm::kEmpty, "level0.nam: empty file"},
      {"level0.sty", Harm::kCutOneByte, "level0.sty: area style table cut or refused at offset "},
      {"Countries.fsr", Harm::kCutOneByte, "Countries.fsr: truncated"},
      {"Cookie2AreaId.fsr", Harm::kCutOneByte, "Cookie2AreaId.fsr: truncated"},
      {"Cookie2Plz.fsr", Harm::kCutOneByte, "Cookie2Plz.fsr: truncated"},
      {"Cookie2Country.fsr", Harm::kCutOneByte, "Cookie2Country.fsr: truncated"},
      {"ETypeI.fsr", Harm::kCutOneByte, "ETypeI.fsr: truncated"},
      {"EntryPoints.fsr", Harm::kCutOneByte, "EntryPoints.fsr: truncated"},
      {"SignpostInfo.fsx", Harm::kCutOneByte, "SignpostInfo.fsx: truncated"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.file);
    ASSERT_TRUE(damaged_map::MakeDamagedCopy(GoodMaps(), CopyMaps(), damage));
    EXPECT_NE(Render(CopyMaps(), output), 0);
    // One line: the tool's name, the file at fault and the reason.
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
    EXPECT_EQ(output.rfind("maprender: ", 0), 0u) << output;
    EXPECT_NE(output.find(damage.reason), std::string::npos) << output;
  }
}

// A missing table keeps its fallback (blank names, postal codes or types), and the tool says which one.
TEST_F(MaprenderDamageTest, AMissingTableIsAWarningAndTheViewIsDrawn) {
  for (const char* table : {"Countries.fsr", "Cookie2Plz.fsr", "ETypeI.fsr"}) {
    SCOPED_TRACE(table);
    ASSERT_TRUE(damaged_map::MakeDamagedCopy(GoodMaps(), CopyMaps(), {table, Harm::kRemove, ""}));
    std::string output;
    EXPECT_EQ(Render(CopyMaps(), output), 0) << output;
    EXPECT_EQ(output.rfind("maprender: warning: ", 0), 0u) << output;
    EXPECT_NE(output.find(std::string(table) + ": cannot open: no such file"), std::string::npos) << output;
  }
}

}  // namespace
