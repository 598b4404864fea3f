// The level engine as each display build makes it, and its answers without a map. Compiled into the test binary of
// each build against that build's library (the handheld one links no map compiler, so nothing here opens a map);
// every test states what its own build must do.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "display/level_engine.h"
#include "BasicComp/RetrievalEngine/Code/tests/engine_signal_counter.h"

namespace {

TEST(LevelEngineFlavour, IsMadeInTheBuildsFlavourWithOnePoolOfTheBudget) {
  static_assert((kBuildDisplayFlavour == DisplayFlavour::kHandheld) == kHandheldEngine);
  static_assert(std::is_same_v<decltype(&LevelMapEngine::QueryInArea),
                               ResultSetPtr (LevelMapEngine::*)(int32_t, const EngineString&)>,
                "the level engine takes the texts of its users in the build's form (UTF-16 on the handheld)");
  static_assert(std::is_same_v<decltype(&LevelMapEngine::LookupTextByKey),
                               EngineString (LevelMapEngine::*)(const std::string&)>);
  const LevelEnginePtr engine = CreateLevelEngine(300);
  ASSERT_TRUE(engine);
  EXPECT_EQ(engine->Flavour(), kBuildDisplayFlavour);
  const FilePoolPtr pool = engine->GetFilePool();
  ASSERT_TRUE(pool);
  EXPECT_EQ(pool->CacheKB(), 300u);
  // The handheld's caches report a failure and go on where the desktop's throw.
  EXPECT_EQ(pool->Cache().Policy(), FailurePolicyOf(kBuildDisplayFlavour));
  EXPECT_EQ(engine->GetFilePool().Get(), pool.Get()) << "one pool for the engine's life";
}

TEST(LevelEngineFlavour, AnswersEmptyWithoutAMap) {
  const LevelEnginePtr engine = CreateLevelEngine(64);
  ASSERT_TRUE(engine);
  EXPECT_FALSE(engine->HasMaps());
  float level_scale = 7.5f;
  EXPECT_EQ(engine->SelectLevel(10, &level_scale), nullptr);
  EXPECT_EQ(level_scale, 7.5f) << "the out value is not written without levels";
  EXPECT_EQ(engine->GetStyleFile(10, 0), nullptr);
  EXPECT_EQ(engine->GetStyleFile(10, 1), nullptr);
  EXPECT_EQ(engine->LookupValue(3, 2), -1);
  EXPECT_FALSE(engine->GetCountryRecord(5, 1));
  EXPECT_TRUE(engine->ListCountries(1).empty());
  EXPECT_FALSE(engine->GetObjectByKey(128));
  EXPECT_EQ(engine->GetBounds(), DegreeRect());
  EXPECT_FALSE(engine->PickObject(0, 0, 1, 1, 10));
  EXPECT_EQ(engine->GetQueryOptions(), QueryOptions());
  ObjectQuerySource& second = *engine;
  EXPECT_FALSE(second.QueryObjects(DegreeRect{-180, -90, 180, 90}, -1, -1));
  // The night flag is kept for the drawings of the map opened later.
  EXPECT_EQ(engine->SelectLevel(10, true), nullptr);
  EXPECT_EQ(engine->WantedVariant(), 1);
  EXPECT_EQ(engine->SelectLevel(10, false), nullptr);
  EXPECT_EQ(engine->WantedVariant(), 0);
}

TEST(LevelEngineFlavour, EveryCloseIsSignalledOnTheSecondInterface) {
  EngineSignalCounter counter;
  LevelEnginePtr engine = CreateLevelEngine(64);
  ASSERT_TRUE(engine);
  // The holders the engine is handed out in: the engine interface and the second one, each keeping it alive.
  six::IntfPtr<RetrievalEngine::IRetrievalEngine> first(engine);
  six::IntfPtr<ObjectQuerySource> second(engine);
  engine.Reset();
  second->opened.Connect(&counter, &EngineSignalCounter::OnOpened);
  second->closed.Connect(&counter, &EngineSignalCounter::OnClosed);
  first->Close();
  EXPECT_EQ(counter.closed, 1) << "also without a map";
  // A failed Open passes through Close as well, and opens nothing.
  EXPECT_FALSE(first->Open("no-such-folder/map.lvl"));
  EXPECT_FALSE(first->Open("no-such-folder/map.dat"));
  EXPECT_EQ(counter.closed, 3);
  EXPECT_EQ(counter.opened, 0);
  first.Reset();
  EXPECT_EQ(counter.closed, 3);
  second.Reset();
  EXPECT_EQ(counter.closed, 4) << "destruction closes";
}

// The engine names its files in the 8-bit code page, which the layer's A functions turn into the UTF-8 name on
// disk: a UTF-16 path is opened by its code-page form (its UTF-8 bytes read as 1252 would name "KÃ¤se").
TEST(LevelEngineFlavour, OpensAUtf16PathByItsCodePageName) {
  const LevelEnginePtr engine = CreateLevelEngine(64);
  ASSERT_TRUE(engine);
  EXPECT_FALSE(engine->Open(u"no-such-folder/K\u00E4se.LVL"));
  EXPECT_EQ(engine->Path(), "no-such-folder/K\xE4se.LVL");
}

}  // namespace
