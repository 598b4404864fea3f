// The behaviour that differs between the two engine builds. This file is compiled into the test binary of each
// build against that build's library, and every test states what its own build must do.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/engine_flavour.h"
#include "BasicComp/RetrievalEngine/Code/index_file_set.h"
#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "BasicComp/RetrievalEngine/Code/object_geometry.h"
#include "BasicComp/RetrievalEngine/Code/tests/reference_tables.h"
#include "platform/testing/temp_folder.h"

namespace {

using namespace reference_tables;

TEST(EngineFlavour, TextsComeInTheBuildsForm) {
  static_assert(std::is_same_v<EngineChar, std::conditional_t<kHandheldEngine, char16_t, char>>);
  const EngineString text = ToEngineText("Stra\xDF" "e \x80");
  if constexpr (kHandheldEngine) {
    EXPECT_EQ(text, u"Stra\u00DFe \u20AC");  // Windows-1252 0x80 is the euro sign
  } else {
    EXPECT_EQ(text, "Stra\xDF" "e \x80");
  }
  // The query texts the engine's users pass come back to the map's own form for comparison with its names.
  EXPECT_EQ(MapText(text), "Stra\xDF" "e \x80");
  if constexpr (kHandheldEngine) {
    EXPECT_EQ(MapText(EngineString(1, static_cast<EngineChar>(0x4E2D))), "?")
        << "a character the code page cannot hold matches no name";
  }
  static_assert(std::is_same_v<decltype(&IMapQuery::QueryRectDegrees),
                               ResultSetPtr (IMapQuery::*)(float, float, float, float, const EngineString&)>,
                "the name-grouped queries take their filter text in the build's text form");
}

TEST(EngineFlavour, StreetsAreResampledThroughTheConverterOnlyOnTheDesktop) {
  const std::unique_ptr<PolylineResampler> resampler = MakeEngineResampler();
  ASSERT_TRUE(resampler);
  EXPECT_EQ(dynamic_cast<SphereResampler*>(resampler.get()) != nullptr, kHandheldEngine);
  EXPECT_EQ(kHasCoordinateConverter, !kHandheldEngine);
  // Either plane measures a 0.01 degree piece of meridian as about 1.1 km.
  resampler->SetPolyline({{10.0, 50.0}, {10.0, 50.01}});
  EXPECT_NEAR(resampler->Length(), 1112.0, 5.0);
}

class EngineFlavourTablesTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return m_folder.Path() + "/" + name; }
  // The set over the folder's tables, on a pool of this build's policy.
  IndexFileSet& Open(uint32_t cache_kb = 64) {
    m_set = std::make_unique<IndexFileSet>(CreateEngineFilePool(cache_kb));
    m_set->Open(Path("map.rid"));
    return *m_set;
  }

  platform::testing::TempFolder m_folder{"engine_flavour"};
  std::unique_ptr<IndexFileSet> m_set;
};

TEST_F(EngineFlavourTablesTest, SignpostsCarryTheBuildsTextAndCode) {
  ASSERT_TRUE(Write(Path("SignpostInfo.fsx"), {Signpost(7, 12, std::string("A1\0X5", 5), "ausfahrt k\xF6ln-s\xFC" "d")}));
  IndexFileSet& set = Open();
  std::vector<SignpostEntry> list;
  ASSERT_TRUE(set.GetSignposts(7, list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].value, 12u);
  EXPECT_EQ(list[0].text, ToEngineText("Ausfahrt K\xF6ln-S\xFC" "d"));
  EXPECT_EQ(list[0].CodeText(), "A1");
  // The handheld copies the code as strncpy does: nothing after its zero byte survives.
  const std::array<char, 6> desktop_code{'A', '1', 0, 'X', '5', 0};
  const std::array<char, 6> handheld_code{'A', '1', 0, 0, 0, 0};
  EXPECT_EQ(list[0].code, kHandheldEngine ? handheld_code : desktop_code);
}

TEST_F(EngineFlavourTablesTest, LevelFilesAreMappedOnTheHandheldOnly) {
  EXPECT_EQ(kEngineMapsLevelFiles, kHandheldEngine);
  ASSERT_TRUE(Write(Path("SignpostInfo.fsx"), {Signpost(7, 12, "A9", "exit")}));
  const FilePoolPtr pool = CreateEngineFilePool(64);
  EXPECT_EQ(pool->MapsReadOnlyFiles(), kHandheldEngine);
  IndexFileSet set(pool);
  set.Open(Path("map.rid"));
  std::vector<SignpostEntry> list;
  ASSERT_TRUE(set.GetSignposts(7, list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].value, 12u);
  // The table as the set opened it: one view of the whole file on the handheld, pages on the desktop.
  const PagedFilePtr table = pool->Find(Path("SignpostInfo.fsx"));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->IsOneView(), kHandheldEngine);
}

TEST_F(EngineFlavourTablesTest, AFullCacheFailsTheLookupOnTheDesktopOnly) {
  ASSERT_TRUE(Write(Path("SignpostInfo.fsx"), {Signpost(7, 1, "", "exit")}));
  ASSERT_TRUE(Write(Path("ADAS.fsx"), {Adas(7, 1, 5)}));
  IndexFileSet& set = Open(1);
  // The record holds its page; the signpost lookup needs a second one in a cache with room for one.
  const AdasRecordPtr held = set.GetAdasRecord(7);
  ASSERT_TRUE(held);
  std::vector<SignpostEntry> list;
  if constexpr (kHandheldEngine) {
    EXPECT_TRUE(set.GetSignposts(7, list));
  } else {
    EXPECT_THROW(set.GetSignposts(7, list), six::XLRUCache);
  }
  EXPECT_EQ(set.Depth(), 0);
}

}  // namespace
