// mapinfo --check on a good base map and on damaged copies of it: silence and exit 0 for the good map, a line
// naming the damaged file and exit 1 for each damage.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "archive/vxa_writer.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/command_line.h"
#include "tools/basemap/map_check.h"
#include "tools/basemap/tests/damaged_map.h"

namespace basemap {
namespace {

using damaged_map::Damage;
using damaged_map::Harm;

constexpr char kSuiteFolder[] = "map_check_test";

class MapCheckTest : public damaged_map::GoodMapTest<kSuiteFolder> {
 protected:
  // Runs mapinfo --check on `map`; its exit status, its output in `output`.
  static int RunCheck(const std::string& map, std::string& output) {
    return RunCommand(std::string(MAPINFO_COMMAND) + " --check \"" + map + "\"", output);
  }
};

TEST_F(MapCheckTest, AGoodMapHasNoProblems) {
  EXPECT_TRUE(CheckMap(GoodMaps()).empty());
  std::string output;
  EXPECT_EQ(RunCheck(GoodMaps() + "/basemap.lvl", output), 0);
  EXPECT_EQ(output, "");
}

TEST_F(MapCheckTest, EachDamageIsNamedWithItsFile) {
  const Damage damages[] = {
      {"basemap.lvl", Harm::kEmpty, "names no level"},
      {"level0.rid", Harm::kCutOneByte, "truncated page table"},
      {"level0.rid", Harm::kEmpty, "no header page"},
      {"level0.dat", Harm::kEmpty, "empty file"},
      {"level0.dat", Harm::kCutOneByte, "the last block is cut short"},
      {"level0.nam", Harm::kCutOneByte, "the last block is cut short"},
      {"level0.nam", Harm::kRemove, "names level0.nam, which the map does not have"},
      {"level0.sty", Harm::kCutOneByte, "area style table cut or refused"},
      {"level0_night.sty", Harm::kRemove, "names level0_night.sty, which the map does not have"},
      {"Countries.fsr", Harm::kCutOneByte, "truncated"},
      {"Countries.fsr", Harm::kRemove, "Countries.fsr: cannot open: no such file"},
      {"Cookie2AreaId.fsr", Harm::kCutOneByte, "truncated"},
      {"Cookie2Plz.fsr", Harm::kEmpty, "short header"},
      {"Cookie2Country.fsr", Harm::kRemove, "Cookie2Country.fsr: cannot open: no such file"},
      {"ETypeI.fsr", Harm::kCutOneByte, "truncated"},
      {"EntryPoints.fsr", Harm::kCutOneByte, "truncated"},
      {"PLZes.fsr", Harm::kCutOneByte, "truncated"},
      {"S2C.fsr", Harm::kCutOneByte, "truncated"},
      {"SignpostInfo.fsx", Harm::kCutOneByte, "truncated"},
      {"ADAS.fsx", Harm::kEmpty, "short header"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(std::string(damage.file) + ": " + damage.reason);
    ASSERT_TRUE(damaged_map::MakeDamagedCopy(GoodMaps(), CopyMaps(), damage));
    std::string output;
    EXPECT_NE(RunCheck(CopyMaps(), output), 0);
    EXPECT_NE(output.find(damage.file), std::string::npos) << output;
    EXPECT_NE(output.find(damage.reason), std::string::npos) << output;
    EXPECT_FALSE(CheckMap(CopyMaps()).empty());
  }
}

// The tables moved into an archive: checked inside it, and a corrupt block of the archive is named.
TEST_F(MapCheckTest, ArchivedTablesAreCheckedInsideTheArchive) {
  ASSERT_TRUE(damaged_map::MakeDamagedCopy(GoodMaps(), CopyMaps(), {"Countries.fsr", Harm::kRemove, ""}));
  vxa::ArchiveWriter writer;
  for (const char* name : {"Countries.fsr", "ETypeI.fsr"}) {
    vxa::ArchiveWriter::Entry entry;
    entry.stored_path = name;
    entry.data = damaged_map::ReadFileByteVector(GoodMaps() + "/" + name);
    entry.size = static_cast<uint32_t>(entry.data.size());
    ASSERT_EQ(writer.Add(entry, -1), vxa::ArchiveWriter::AddResult::kAdded);
  }
  std::filesystem::remove(CopyMaps() + "/ETypeI.fsr");
  // The folder is rearranged on purpose: it is checked by its structure, without the builder's manifest.
  std::filesystem::remove(CopyMaps() + "/manifest.txt");
  const std::string archive = CopyMaps() + "/tables.vxa";
  std::string error;
  ASSERT_TRUE(writer.Write(archive, &error)) << error;
  std::string output;
  EXPECT_EQ(RunCheck(CopyMaps(), output), 0) << output;

  std::vector<uint8_t> bytes = damaged_map::ReadFileByteVector(archive);
  ASSERT_GT(bytes.size(), 100u);
  bytes[bytes.size() - 40] ^= 0xFF;  // inside the last coded block
  damaged_map::WriteFileBytes(archive, bytes);
  EXPECT_NE(RunCheck(CopyMaps(), output), 0);
  EXPECT_NE(output.find("tables.vxa"), std::string::npos) << output;
}

// An entry whose name climbs out of the archive's folder is refused by name, never unpacked outside the scratch.
TEST_F(MapCheckTest, AnArchiveEntryNamedOutsideItsFolderIsRefused) {
  ASSERT_TRUE(damaged_map::MakeDamagedCopy(GoodMaps(), CopyMaps(), {"Countries.fsr", Harm::kRemove, ""}));
  vxa::ArchiveWriter writer;
  vxa::ArchiveWriter::Entry entry;
  entry.stored_path = "..\\..\\..\\Countries.fsr";
  entry.data = damaged_map::ReadFileByteVector(GoodMaps() + "/Countries.fsr");
  entry.size = static_cast<uint32_t>(entry.data.size());
  if (writer.Add(entry, -1) != vxa::ArchiveWriter::AddResult::kAdded) GTEST_SKIP() << "the writer refuses the name";
  std::filesystem::remove(CopyMaps() + "/manifest.txt");
  std::string error;
  ASSERT_TRUE(writer.Write(CopyMaps() + "/tables.vxa", &error)) << error;
  std::string output;
  EXPECT_NE(RunCheck(CopyMaps(), output), 0);
  EXPECT_NE(output.find("entry name leads outside the archive's folder"), std::string::npos) << output;
}

// One rule for the report and the check: a folder is a map when it or its maps folder holds a level list or an
// archived map; any other folder fails both ways with one line naming it.
TEST_F(MapCheckTest, AFolderIsAMapByOneRuleForReportAndCheck) {
  const std::string not_map = Folder() + "/only readme";
  std::filesystem::create_directories(not_map + "/maps");
  ASSERT_TRUE(damaged_map::WriteFileBytes(not_map + "/readme.txt", std::string_view("hi")));
  struct Case {
    std::string folder;
    bool is_map;
  };
  const Case cases[] = {{Folder() + "/good", true}, {GoodMaps(), true}, {not_map, false}, {not_map + "/maps", false}};
  for (const Case& one : cases) {
    for (const char* mode : {" --check ", " "}) {
      SCOPED_TRACE(one.folder + mode);
      std::string output;
      const int status = RunCommand(std::string(MAPINFO_COMMAND) + mode + "\"" + one.folder + "\"", output);
      if (one.is_map) {
        EXPECT_EQ(status, 0) << output;
        continue;
      }
      EXPECT_NE(status, 0);
      EXPECT_EQ(output, "mapinfo: " + one.folder +
                            " is not a map: no level list (*.lvl) and no archived map (*.vxa) in it or in its maps "
                            "folder\n");
    }
  }
}

TEST(MapinfoCheckArguments, TakeTheMapAndNothingElse) {
  MapinfoOptions options;
  ASSERT_TRUE(ParseMapinfoArguments({"--check", "maps"}, options, nullptr));
  EXPECT_TRUE(options.check);
  EXPECT_EQ(options.map, "maps");
  EXPECT_FALSE(ParseMapinfoArguments({"--check"}, options, nullptr));
  EXPECT_FALSE(ParseMapinfoArguments({"--check", "maps", "other"}, options, nullptr));
  EXPECT_FALSE(ParseMapinfoArguments({"--check", "maps", "--object", "1"}, options, nullptr));
  ASSERT_TRUE(ParseMapinfoArguments({"m.lvl"}, options, nullptr));
  EXPECT_FALSE(options.check);
}

}  // namespace
}  // namespace basemap
