// Tests of the address-index rebuild: the rewritten tables, the files it puts in place, and that every failure,
// a second run included, leaves the extract as it was.
#include <gtest/gtest.h>

#include <sstream>

#include "desktop/indexgen/address_index_rebuild.h"
#include "desktop/indexgen/city_index_writer.h"
#include "desktop/indexgen/tests/index_fixtures.h"
#include "foundation/address_index_rewrite.h"
#include "foundation/fsr_reader.h"
#include "foundation/fsr_temporary_output.h"
#include "platform/kernel/tests/helpers/temp_folder.h"

namespace {

using index_fixtures::Area;
using index_fixtures::FileBytes;
using index_fixtures::Snapshot;

constexpr uint32_t kNone = 0xFFFFFFFF;

TEST(DbFolder, ReplacesTheLastPathComponentByDb) {
  EXPECT_EQ(DbFolderOf("/x/extract/maps"), "/x/extract/db");
  EXPECT_EQ(DbFolderOf("C:\\out\\maps"), "C:\\out/db");
  EXPECT_EQ(DbFolderOf("a/b\\maps"), "a/b/db");
  EXPECT_EQ(DbFolderOf("maps"), "maps/db");
}

// An extract: LAND (10) holds two TOWN areas (11, 12: one node) and VILLAGE (13).
class RebuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    std::filesystem::create_directories(Maps());
    std::filesystem::create_directories(Db());
    ASSERT_TRUE(index_fixtures::WriteAreas(Maps(), {Area{10, "LAND", 5, {0, 0, 9, 9}},
                                                   Area{11, "TOWN", 3, {1, 1, 2, 2}},
                                                   Area{12, "TOWN", 3, {3, 3, 4, 4}},
                                                   Area{13, "VILLAGE", 3, {5, 5, 6, 6}}}));
    ASSERT_TRUE(index_fixtures::WriteLists(Maps(), {{kNone, {10}}, {10, {11, 12, 13}}}));
    ASSERT_TRUE(index_fixtures::WriteCities(Maps(), {{0, "TOWN", 11, 500, 1}, {0, "VILLAGE", 13, 13, 2}},
                                            {{44, "TOWN", 12, 501, 1}}));
    ASSERT_TRUE(index_fixtures::WriteCookie2AreaId(Maps(), {{128, 11, 12, 0, kNone, 13, 10}, {200, 99}, {300}}));
    std::vector<XoAnRecord> an{{13, "A", 1}, {11, "B", 2}};
    const int32_t an_types[] = {4, 9, 4};
    ASSERT_TRUE(FsrWriter<XoAnRecord>::Write((Db() + "/XO_AN.fsr").c_str(), "", 8192, 3, 0, an_types, 3, 2,
                                             an.begin(), an.end()));
    std::vector<XoAtRecord> at{{10, 1, "C", 2}};
    const int32_t at_types[] = {4, 4, 9, 4};
    ASSERT_TRUE(FsrWriter<XoAtRecord>::Write((Db() + "/XO_AT.fsr").c_str(), "", 8192, 3, 0, at_types, 4, 3,
                                             at.begin(), at.end()));
  }
  void TearDown() override { fsr::SetWriteFaultForTesting(-1); }

  std::string Maps() const { return m_temp.Path() + "/maps"; }
  std::string Db() const { return m_temp.Path() + "/db"; }
  bool Rebuild() {
    m_errors.str("");
    return RebuildAddressIndexes(Maps().c_str(), m_errors);
  }
  template <typename Record>
  std::vector<Record> Rows(const std::string& path) {
    std::vector<Record> rows;
    FsrFile table;
    EXPECT_TRUE(table.Open(path.c_str())) << path;
    for (FsrCursor cursor = table.At(0); cursor.IsValid(); cursor.Next()) {
      Record row;
      std::memcpy(&row, cursor.Record(), sizeof row);
      rows.push_back(row);
    }
    return rows;
  }

  platform::testing::TempFolder m_temp{"address_rebuild"};
  std::ostringstream m_errors;
};

TEST_F(RebuildTest, PutsTreeIndexesAndOffsetTablesInPlace) {
  // What the two steps give on their own, for comparison.
  AreaOffsetMap map;
  std::vector<uint8_t> tree;
  CityIndexFiles cities;
  std::ostringstream ignored;
  ASSERT_TRUE(BuildAreaTree(Maps(), false, map, tree, ignored));
  ASSERT_TRUE(BuildCityIndexes(map, Maps(), tree, cities, ignored));
  const std::vector<uint8_t> old_cookies = FileBytes(Maps() + "/Cookie2AreaId.fsr");

  ASSERT_TRUE(Rebuild()) << m_errors.str();
  EXPECT_EQ(FileBytes(Maps() + "/EAreaI.tre"), tree);
  EXPECT_EQ(FileBytes(Maps() + "/AllCitiesByName.idx"), cities.by_name);
  EXPECT_EQ(FileBytes(Maps() + "/AllCitiesByCountry.idx"), cities.by_country);
  EXPECT_EQ(FileBytes(Maps() + "/OldCookie2AreaId.fsr"), old_cookies);
  EXPECT_EQ(map.at(11), map.at(12));

  FsrFile table;
  ASSERT_TRUE(table.Open((Maps() + "/Cookie2AreaId.fsr").c_str()));
  EXPECT_EQ(table.PageSize(), 8192u);
  EXPECT_EQ(table.Header().collation, 3u);
  EXPECT_EQ(table.Header().description, "");
  EXPECT_EQ(table.Header().key_field_count, 1u);
  EXPECT_FALSE(table.IsScrambled());
  const auto rows = Rows<Cookie2AreaIdSlots>(Maps() + "/Cookie2AreaId.fsr");
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<uint32_t> first(reinterpret_cast<const uint32_t*>(rows[0].values),
                                    reinterpret_cast<const uint32_t*>(rows[0].values) + 7);
  // Merged towns share an offset; 0 and 0xFFFFFFFF mean no area; 99 is no area of the tree.
  EXPECT_EQ(first, (std::vector<uint32_t>{128, map.at(11), map.at(11), kNone, kNone, map.at(13), map.at(10)}));
  for (const auto& row : rows) {
    for (int i = (&row == &rows[0] ? 7 : 1); i < 65; ++i) EXPECT_EQ(static_cast<uint32_t>(row.values[i]), kNone);
  }
  EXPECT_EQ(rows[1].values[0], 200);
  EXPECT_EQ(rows[2].values[0], 300);
  EXPECT_NE(m_errors.str().find("Id: 99 not processed"), std::string::npos);

  const auto an = Rows<XoAnRecord>(Db() + "/XO_AN.fsr");
  ASSERT_EQ(an.size(), 2u);
  std::set<std::pair<uint32_t, std::string>> an_rows;
  for (const auto& row : an) an_rows.insert({static_cast<uint32_t>(row.area_id), row.text});
  EXPECT_EQ(an_rows, (std::set<std::pair<uint32_t, std::string>>{{map.at(13), "A"}, {map.at(11), "B"}}));
  EXPECT_TRUE(std::filesystem::exists(Db() + "/OldXO_AN.fsr"));
  const auto at = Rows<XoAtRecord>(Db() + "/XO_AT.fsr");
  ASSERT_EQ(at.size(), 1u);
  EXPECT_EQ(static_cast<uint32_t>(at[0].area_id), map.at(10));

  // No staged or backup file is left behind.
  for (const auto& [path, bytes] : Snapshot(m_temp.Path())) {
    EXPECT_EQ(path.find(".new"), std::string::npos) << path;
    EXPECT_EQ(path.find(".old"), std::string::npos) << path;
    EXPECT_EQ(path.find(".tmp"), std::string::npos) << path;
  }
}

TEST_F(RebuildTest, ASecondRunFailsAtTheOldTableAndChangesNothing) {
  ASSERT_TRUE(Rebuild());
  const auto before = Snapshot(m_temp.Path());
  EXPECT_FALSE(Rebuild());
  EXPECT_NE(m_errors.str().find("Cannot move " + Maps() + "\\Cookie2AreaId.fsr to " + Maps() +
                                "\\OldCookie2AreaId.fsr"),
            std::string::npos)
      << m_errors.str();
  EXPECT_EQ(Snapshot(m_temp.Path()), before);
}

TEST_F(RebuildTest, AMoveThatFailsHalfwayPutsBackWhatMovedBefore) {
  // Cookie2AreaId.fsr is swapped first; then the earlier tree cannot move aside, since a folder holds its backup
  // name.
  std::ofstream(Maps() + "/EAreaI.tre") << "earlier tree";
  std::filesystem::create_directories(Maps() + "/EAreaI.tre.old/in_the_way");
  const auto before = Snapshot(m_temp.Path());
  EXPECT_FALSE(Rebuild());
  EXPECT_EQ(Snapshot(m_temp.Path()), before);
  EXPECT_FALSE(std::filesystem::exists(Maps() + "/OldCookie2AreaId.fsr"));
}

TEST_F(RebuildTest, MissingInputsFailWithoutWritingAnything) {
  for (const char* missing : {"Cookie2AreaId.fsr", "AllCitiesByCountry.fsr", "EAreaP.fsr", "EAreaI.fsr"}) {
    std::filesystem::remove(Maps() + "/" + missing);
    const auto before = Snapshot(m_temp.Path());
    EXPECT_FALSE(Rebuild()) << missing;
    EXPECT_EQ(Snapshot(m_temp.Path()), before) << missing;
  }
}

TEST_F(RebuildTest, AWriteFailureAnywhereLeavesTheExtractAsItWas) {
  // A previous tree and name index stand in for an earlier rebuild's, so their restoring is seen too.
  {
    std::ofstream(Maps() + "/EAreaI.tre") << "earlier tree";
    std::ofstream(Maps() + "/AllCitiesByName.idx") << "earlier index";
  }
  const std::string pristine = m_temp.Path() + "_pristine";
  std::filesystem::copy(m_temp.Path(), pristine, std::filesystem::copy_options::recursive);
  const auto before = Snapshot(m_temp.Path());
  bool finished = false;
  for (int fault = 0; fault < 200 && !finished; ++fault) {
    std::filesystem::remove_all(m_temp.Path());
    std::filesystem::copy(pristine, m_temp.Path(), std::filesystem::copy_options::recursive);
    fsr::SetWriteFaultForTesting(fault);
    const bool ok = Rebuild();
    fsr::SetWriteFaultForTesting(-1);
    if (!ok) {
      EXPECT_EQ(Snapshot(m_temp.Path()), before) << "write " << fault;
      continue;
    }
    // Past the maps folder's files, only an XO table can have failed, and it is then as it was.
    EXPECT_TRUE(std::filesystem::exists(Maps() + "/OldCookie2AreaId.fsr")) << fault;
    for (const char* name : {"XO_AN.fsr", "XO_AT.fsr"}) {
      const std::string path = Db() + "/" + name;
      if (!std::filesystem::exists(Db() + "/Old" + name)) {
        EXPECT_EQ(FileBytes(path), before.at(path)) << fault;
      }
    }
    finished = std::filesystem::exists(Db() + "/OldXO_AT.fsr") && std::filesystem::exists(Db() + "/OldXO_AN.fsr");
  }
  EXPECT_TRUE(finished);
  std::filesystem::remove_all(pristine);
}

}  // namespace
