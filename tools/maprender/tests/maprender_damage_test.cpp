// maprender on damaged copies of a base map: each file the map needs, cut or emptied, makes the tool fail with one
// line that names the file and the reason; a missing optional table is a warning and the view is still drawn.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tools/basemap/tests/damaged_map.h"

namespace {

using damaged_map::Damage;
using damaged_map::Harm;

constexpr char kSuiteFolder[] = "maprender_damage_test";

class MaprenderDamageTest : public damaged_map::GoodMapTest<kSuiteFolder> {
 protected:
  // Draws a view of the level list in `maps`; the exit status, the tool's messages in `output`.
  static int Render(const std::string& maps, std::string& output) {
    return RunCommand(std::string(MAPRENDER_COMMAND) + " \"" + maps +
                          "/basemap.lvl\" --centre 11.507,50.006 --scale 5 --size 64x48 -o \"" + Folder() +
                          "/view.png\"",
                      output);
  }
};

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
